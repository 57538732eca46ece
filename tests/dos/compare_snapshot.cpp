// Compare what DODSNAP.COM wrote at the end of pass N in DOSBox with what
// dodeca-capture gives for the same N on the emulated adapter:
//
//   dos_snapshot_compare PASSES HOST_VRAM HOST_DAC HOST_RAW DOS_VRAM DOS_DAC DOS_START
//
// The planes and the DAC must be equal byte for byte; the start address must
// be the page that the last pass showed, and the picture that it gives from
// the DOS planes must be the host's last picture. The first difference of
// each kind is named; the status is 0 only when there is none.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint32_t planeBytes = 0x10000;
constexpr uint32_t pageBytes = 0x4000;
constexpr uint32_t pictureWidth = 320;
constexpr uint32_t pictureHeight = 200;
constexpr uint32_t pictureBytes = pictureWidth * pictureHeight;
const char* const componentNames[3] = {"red", "green", "blue"};

bool readWhole(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool checkSize(const char* what, const std::vector<uint8_t>& bytes, size_t expected)
{
    if (bytes.size() != expected) {
        std::printf("%s: %zu bytes, expected %zu\n", what, bytes.size(), expected);
        return false;
    }
    return true;
}

// Where a plane byte shows: a page, and a pixel when it lies in the page's
// 200 shown rows.
std::string describePlaneByte(uint32_t plane, uint32_t offset)
{
    const uint32_t page = offset & ~(pageBytes - 1);
    const uint32_t inPage = offset - page;
    char text[96];
    if (inPage < pictureBytes / 4) {
        std::snprintf(text, sizeof text, "page 0x%04X, pixel (%u, %u)", page, (inPage % 80) * 4 + plane,
                      inPage / 80);
    } else {
        std::snprintf(text, sizeof text, "page 0x%04X, below its shown rows", page);
    }
    return text;
}

bool comparePlanes(const std::vector<uint8_t>& dos, const std::vector<uint8_t>& host)
{
    bool equal = true;
    for (uint32_t plane = 0; plane < 4; ++plane) {
        uint32_t differing = 0;
        uint32_t first = 0;
        for (uint32_t offset = 0; offset < planeBytes; ++offset) {
            const uint32_t at = plane * planeBytes + offset;
            if (dos[at] != host[at] && differing++ == 0) {
                first = offset;
            }
        }
        if (differing != 0) {
            const uint32_t at = plane * planeBytes + first;
            std::printf("plane %u differs at %u bytes; first at offset 0x%04X (%s): DOS %u, host %u\n", plane,
                        differing, first, describePlaneByte(plane, first).c_str(), dos[at], host[at]);
            equal = false;
        }
    }
    return equal;
}

bool compareDac(const std::vector<uint8_t>& dos, const std::vector<uint8_t>& host)
{
    for (uint32_t i = 0; i < dos.size(); ++i) {
        if (dos[i] != host[i]) {
            std::printf("DAC entry %u, %s: DOS %u, host %u\n", i / 3, componentNames[i % 3], dos[i], host[i]);
            return false;
        }
    }
    return true;
}

bool compareShownPicture(uint32_t start, const std::vector<uint8_t>& dosPlanes, const uint8_t* hostPicture)
{
    for (uint32_t y = 0; y < pictureHeight; ++y) {
        for (uint32_t x = 0; x < pictureWidth; ++x) {
            const uint32_t offset = (start + y * 80 + x / 4) & (planeBytes - 1);
            const uint8_t dos = dosPlanes[(x & 3) * planeBytes + offset];
            const uint8_t host = hostPicture[y * pictureWidth + x];
            if (dos != host) {
                std::printf("shown picture, pixel (%u, %u): DOS %u, host %u\n", x, y, dos, host);
                return false;
            }
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 8) {
        std::fprintf(stderr, "usage: %s PASSES HOST_VRAM HOST_DAC HOST_RAW DOS_VRAM DOS_DAC DOS_START\n",
                     argv[0]);
        return 2;
    }
    const unsigned long passes = std::strtoul(argv[1], nullptr, 10);
    std::vector<uint8_t> hostVram, hostDac, hostRaw, dosVram, dosDac, dosStart;
    if (!readWhole(argv[2], hostVram) || !readWhole(argv[3], hostDac) || !readWhole(argv[4], hostRaw) ||
        !readWhole(argv[5], dosVram) || !readWhole(argv[6], dosDac) || !readWhole(argv[7], dosStart)) {
        return 2;
    }
    if (!checkSize("host planes", hostVram, 4 * planeBytes) || !checkSize("host DAC", hostDac, 768) ||
        !checkSize("host pictures", hostRaw, passes * pictureBytes) ||
        !checkSize("DOS planes", dosVram, 4 * planeBytes) || !checkSize("DOS DAC", dosDac, 768) ||
        !checkSize("DOS start address", dosStart, 2)) {
        return 1;
    }

    bool equal = comparePlanes(dosVram, hostVram);
    equal = compareDac(dosDac, hostDac) && equal;

    // Pass n (from 1) draws the page at 0x0000 when n is odd and shows the
    // other one.
    const uint32_t start = static_cast<uint32_t>(dosStart[0] | dosStart[1] << 8);
    const uint32_t shownLast = (passes % 2 == 1) ? pageBytes : 0;
    if (start != shownLast) {
        std::printf("start address: DOS 0x%04X, the last pass showed 0x%04X\n", start, shownLast);
        equal = false;
    }
    equal = compareShownPicture(start, dosVram, hostRaw.data() + (passes - 1) * pictureBytes) && equal;

    if (equal) {
        std::printf("pass %lu: planes, DAC and start address equal\n", passes);
    }
    return equal ? 0 : 1;
}
