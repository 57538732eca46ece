// dodeca-make-floppy BOOT LOADER PROGRAM IMAGE writes a 1.44 MB floppy
// image that boots into a DOS program with no DOS: the boot sector, the
// loader in the reserved sectors after it, and a FAT12 file system that
// holds the program as a file of its own, so that DOS (or mtools) reads the
// same disk. The program's bytes go unchanged into clusters one after
// another, and the boot sector is told where: it reads them without the
// file system.

#include "boot_layout.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

// Everything happens in memory: main reads the three inputs whole, computeLayout checks them and
// works out where each part starts, makeImage fills a zeroed buffer of the whole disk from those
// numbers, and writeWhole puts it out in one go. The copying and put functions check no bounds, so
// computeLayout must have succeeded before makeImage runs. Multi-byte fields go through putWord
// and putLong, which fix the byte order.
constexpr uint32_t sectorBytes = 512;
constexpr uint32_t diskSectors = 2880;
constexpr uint32_t sectorsPerTrack = 18;
constexpr uint32_t heads = 2;
constexpr uint32_t fatCount = 2;
constexpr uint32_t fatSectors = 9;
constexpr uint32_t rootEntries = 224;
constexpr uint32_t directoryEntryBytes = 32;
// 224 entries of 32 bytes fill exactly 14 sectors; a count that is no multiple of 16 would be
// rounded down here and lose its last entries.
constexpr uint32_t rootSectors = rootEntries * directoryEntryBytes / sectorBytes;
constexpr uint8_t mediaDescriptor = 0xF0; // 3.5-inch, 1.44 MB
// The largest .COM image: the segment less the program segment prefix.
constexpr uint32_t maxProgramBytes = 0x10000 - 0x100;
// 1980-01-01 00:00, the first day DOS's dates can hold: the image's bytes
// depend on its inputs only.
constexpr uint16_t fileDate = (0 << 9) | (1 << 5) | 1;
constexpr uint16_t fileTime = 0;
constexpr uint8_t attributeArchive = 0x20;
constexpr uint8_t attributeVolumeLabel = 0x08;

// Sector numbers count from the start of the disk. A loader of 1000 bytes takes 2 sectors, so 3
// are reserved, the root directory starts at 3 + 2 * 9 = 21 and the data at 21 + 14 = 35.
struct Layout {
    uint32_t loaderSectors;
    uint32_t reservedSectors;
    uint32_t rootSector;
    uint32_t dataSector;
    uint32_t programClusters;
};

// Low byte first whatever the host's own order, as the FAT structures need; both bytes must
// already exist in the vector.
void putWord(std::vector<uint8_t>& bytes, uint32_t at, uint16_t value)
{
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void putLong(std::vector<uint8_t>& bytes, uint32_t at, uint32_t value)
{
    putWord(bytes, at, static_cast<uint16_t>(value));
    putWord(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

void putText(std::vector<uint8_t>& bytes, uint32_t at, const char* text, uint32_t length)
{
    std::memcpy(&bytes[at], text, length);
}

// Appends to bytes, so the caller passes an empty vector. An empty file counts as read;
// computeLayout is what turns it down.
bool readWhole(const char* path, std::vector<uint8_t>& bytes, std::string& error)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        error = std::string("cannot open '") + path + "': " + std::strerror(errno);
        return false;
    }
    uint8_t buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        error = std::string("cannot read '") + path + "'";
    }
    return !failed;
}

// The FAT's 12-bit entries, two in three bytes, the even one first in the
// low bits.
void putFatEntry(std::vector<uint8_t>& fat, uint32_t cluster, uint16_t value)
{
    // Clusters 2 and 3 share bytes 3 to 5: 2 starts at byte 3, 3 at byte 4. Byte 4 holds the top
    // four bits of entry 2 in its low half and the low four bits of entry 3 in its high half, so
    // each branch masks that byte to keep its neighbour's half.
    const uint32_t at = cluster * 3 / 2;
    if (cluster % 2 == 0) {
        fat[at] = static_cast<uint8_t>(value);
        fat[at + 1] = static_cast<uint8_t>((fat[at + 1] & 0xF0) | ((value >> 8) & 0x0F));
    } else {
        fat[at] = static_cast<uint8_t>((fat[at] & 0x0F) | ((value << 4) & 0xF0));
        fat[at + 1] = static_cast<uint8_t>(value >> 4);
    }
}

void writeBootSector(std::vector<uint8_t>& image, const std::vector<uint8_t>& boot, const Layout& layout)
{
    // The assembled sector goes in first, since the fields below overwrite parts of it. The boot
    // code from BPB_END on stays as assembled, apart from the two words at BOOT_PROGRAM_SECTOR,
    // which end just before the signature.
    std::memcpy(image.data(), boot.data(), sectorBytes);
    putText(image, 0x03, "DODECA  ", 8);
    putWord(image, 0x0B, sectorBytes);
    image[0x0D] = 1; // sectors a cluster
    putWord(image, BPB_RESERVED_SECTORS, static_cast<uint16_t>(layout.reservedSectors));
    image[0x10] = fatCount;
    putWord(image, 0x11, rootEntries);
    putWord(image, 0x13, diskSectors);
    image[0x15] = mediaDescriptor;
    putWord(image, 0x16, fatSectors);
    putWord(image, BPB_SECTORS_PER_TRACK, sectorsPerTrack);
    putWord(image, BPB_HEADS, heads);
    putLong(image, 0x1C, 0); // hidden sectors
    putLong(image, 0x20, 0); // the 32-bit count, unused below 65536 sectors
    image[0x24] = 0;         // drive A:
    image[0x26] = 0x29;      // the extended block's signature: ID, label and type follow
    putLong(image, 0x27, 0xD0DECA00);
    putText(image, 0x2B, "DODECA     ", 11);
    putText(image, 0x36, "FAT12   ", 8);
    putWord(image, BOOT_PROGRAM_SECTOR, static_cast<uint16_t>(layout.dataSector));
    // A count of clusters serves as a count of sectors only because a cluster is one sector here.
    putWord(image, BOOT_PROGRAM_SECTOR + 2, static_cast<uint16_t>(layout.programClusters));
}

// The name is exactly 11 characters, eight and three padded with spaces and without a dot. Fields
// not written here keep the image's zeros.
void writeDirectoryEntry(std::vector<uint8_t>& image, uint32_t at, const char* name, uint8_t attributes,
                         uint16_t cluster, uint32_t size)
{
    putText(image, at, name, 11);
    image[at + 11] = attributes;
    putWord(image, at + 22, fileTime);
    putWord(image, at + 24, fileDate);
    putWord(image, at + 26, cluster);
    putLong(image, at + 28, size);
}

std::vector<uint8_t> makeImage(const std::vector<uint8_t>& boot, const std::vector<uint8_t>& loader,
                               const std::vector<uint8_t>& program, const Layout& layout)
{
    std::vector<uint8_t> image(diskSectors * sectorBytes, 0);
    writeBootSector(image, boot, layout);
    std::memcpy(&image[sectorBytes], loader.data(), loader.size());

    std::vector<uint8_t> fat(fatSectors * sectorBytes, 0);
    // Entries 0 and 1 stand for no cluster: the first carries the media descriptor in its low
    // eight bits, and together they make the bytes F0 FF FF.
    putFatEntry(fat, 0, 0xF00 | mediaDescriptor);
    putFatEntry(fat, 1, 0xFFF);
    // Data clusters are numbered from 2. A program of 1000 bytes has clusters 2 and 3: entry 2
    // points to 3, and entry 3 gets the end mark FFF. With a single cluster the loop does not run.
    // An empty program would put the end mark in entry 1, but computeLayout refuses one.
    const uint32_t lastCluster = 2 + layout.programClusters - 1;
    for (uint32_t cluster = 2; cluster < lastCluster; ++cluster) {
        putFatEntry(fat, cluster, static_cast<uint16_t>(cluster + 1));
    }
    putFatEntry(fat, lastCluster, 0xFFF);
    for (uint32_t copy = 0; copy < fatCount; ++copy) {
        std::memcpy(&image[(layout.reservedSectors + copy * fatSectors) * sectorBytes], fat.data(),
                    fat.size());
    }

    const uint32_t root = layout.rootSector * sectorBytes;
    writeDirectoryEntry(image, root, "DODECA     ", attributeVolumeLabel, 0, 0);
    // Cluster 2 is the sector at dataSector, where the program is copied below. The size is in
    // exact bytes, so the zeros that fill up the last sector are not part of the file.
    writeDirectoryEntry(image, root + directoryEntryBytes, "DODECA  COM", attributeArchive, 2,
                        static_cast<uint32_t>(program.size()));
    std::memcpy(&image[layout.dataSector * sectorBytes], program.data(), program.size());
    return image;
}

bool computeLayout(const std::vector<uint8_t>& boot, const std::vector<uint8_t>& loader,
                   const std::vector<uint8_t>& program, Layout& layout, std::string& error)
{
    // The size is tested first, so that the signature's bytes are there to be read.
    if (boot.size() != sectorBytes || boot[BOOT_SIGNATURE] != 0x55 || boot[BOOT_SIGNATURE + 1] != 0xAA) {
        error = "the boot sector is not 512 bytes ending in 55h AAh";
        return false;
    }
    // Rounded up to whole sectors: 1000 bytes give 1511 / 512 = 2.
    layout.loaderSectors = static_cast<uint32_t>((loader.size() + sectorBytes - 1) / sectorBytes);
    if (layout.loaderSectors == 0 || layout.loaderSectors > LOADER_MAX_SECTORS) {
        error = "the loader is " + std::to_string(loader.size()) + " bytes, not 1 to " +
                std::to_string(LOADER_MAX_SECTORS * sectorBytes);
        return false;
    }
    if (program.empty() || program.size() > maxProgramBytes) {
        error = "the program is " + std::to_string(program.size()) + " bytes, not 1 to " +
                std::to_string(maxProgramBytes);
        return false;
    }
    // The boot sector counts as the first of the reserved sectors.
    layout.reservedSectors = 1 + layout.loaderSectors;
    layout.rootSector = layout.reservedSectors + fatCount * fatSectors;
    layout.dataSector = layout.rootSector + rootSectors;
    layout.programClusters = static_cast<uint32_t>((program.size() + sectorBytes - 1) / sectorBytes);
    return true;
}

bool writeWhole(const char* path, const std::vector<uint8_t>& bytes, std::string& error)
{
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        error = std::string("cannot create '") + path + "': " + std::strerror(errno);
        return false;
    }
    // A device (/dev/full, a pipe) is written to but never removed.
    struct stat status {};
    // Asked while the stream is still open, as fileno needs it.
    const bool regular = fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Bytes that fwrite only buffered reach the file here, so a full disk may show only now.
    const bool flushed = std::fflush(file) == 0;
    // Kept before fclose, which may change errno.
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !flushed || !closed) {
        error = std::string("cannot write '") + path + "': " + std::strerror(writeError);
        if (regular) {
            std::remove(path);
        }
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: dodeca-make-floppy BOOT LOADER PROGRAM IMAGE\n");
        return 2;
    }
    std::vector<uint8_t> boot;
    std::vector<uint8_t> loader;
    std::vector<uint8_t> program;
    Layout layout{};
    std::string error;
    // The order matters: each step runs only if those before it succeeded, so IMAGE is not opened,
    // and an existing one not truncated, until the inputs have been read and checked. The step
    // that fails has set error.
    if (!readWhole(argv[1], boot, error) || !readWhole(argv[2], loader, error) ||
        !readWhole(argv[3], program, error) || !computeLayout(boot, loader, program, layout, error) ||
        !writeWhole(argv[4], makeImage(boot, loader, program, layout), error)) {
        std::fprintf(stderr, "dodeca-make-floppy: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
