// dodeca-capture's PNG and GIF outputs, read back with libpng and giflib and
// held against the raw pictures and the DAC of the same run.

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int width = 320;
constexpr int height = 200;
constexpr int aspectHeight = 240;
constexpr size_t pictureBytes = size_t{width} * height;

struct CaptureRun {
    int status;
    std::string errors;
};

// A folder of its own for each test, removed afterwards.
class CaptureFormats : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/dodeca-formats-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    CaptureRun capture(const std::string& arguments) const
    {
        const std::string errors = path("stderr.txt");
        const std::string command = std::string(DODECA_CAPTURE) + " " + arguments + " >/dev/null 2>" + errors;
        const int status = std::system(command.c_str());
        std::ifstream in(errors);
        CaptureRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                       std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
        fs::remove(errors);
        return run;
    }

    fs::path dir;
};

std::vector<uint8_t> readBytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint8_t widened(uint8_t component)
{
    return static_cast<uint8_t>(component << 2 | component >> 4);
}

// Picture `pass` of a raw capture, stretched to 320x240 when asked: output
// row y shows the source row nearest its centre.
std::vector<uint8_t> expectedPicture(const std::vector<uint8_t>& raw, uint32_t pass, bool aspect)
{
    const uint8_t* picture = raw.data() + pass * pictureBytes;
    if (!aspect) {
        return std::vector<uint8_t>(picture, picture + pictureBytes);
    }
    std::vector<uint8_t> out;
    for (int y = 0; y < aspectHeight; ++y) {
        const int source = static_cast<int>(std::floor((y + 0.5) * height / aspectHeight));
        out.insert(out.end(), picture + source * width, picture + (source + 1) * width);
    }
    return out;
}

struct Png {
    uint32_t width = 0;
    uint32_t height = 0;
    int colourType = -1;
    int bitDepth = 0;
    std::vector<png_color> palette;
    std::vector<uint8_t> pixels;
};

Png readPng(const std::string& file)
{
    Png result;
    FILE* in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) {
        return result;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, in);
        png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        result.width = png_get_image_width(png, info);
        result.height = png_get_image_height(png, info);
        result.colourType = png_get_color_type(png, info);
        result.bitDepth = png_get_bit_depth(png, info);
        png_colorp colours = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &colours, &count) != 0) {
            result.palette.assign(colours, colours + count);
        }
        png_bytepp rows = png_get_rows(png, info);
        for (uint32_t y = 0; y < result.height; ++y) {
            result.pixels.insert(result.pixels.end(), rows[y], rows[y] + result.width);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(in);
    return result;
}

// The kept pictures of an N-pass run: every other one, ending on the last.
std::vector<uint32_t> gifPasses(uint32_t passes)
{
    std::vector<uint32_t> kept;
    for (uint32_t pass = (passes - 1) % 2; pass < passes; pass += 2) {
        kept.push_back(pass);
    }
    return kept;
}

bool loopsForever(const SavedImage& first)
{
    for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
        const ExtensionBlock& block = first.ExtensionBlocks[i];
        const ExtensionBlock& data = first.ExtensionBlocks[i + 1];
        if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
            std::string(reinterpret_cast<const char*>(block.Bytes), 11) == "NETSCAPE2.0") {
            return data.ByteCount == 3 && data.Bytes[0] == 1 && data.Bytes[1] == 0 && data.Bytes[2] == 0;
        }
    }
    return false;
}

} // namespace

TEST_F(CaptureFormats, PngIsThePictureOfItsPassWithTheWidenedDac)
{
    struct Case {
        uint32_t frame;
        uint32_t passes;
        bool aspect;
    };
    const Case cases[] = {{0, 1, false},     {0, 3, false}, {1, 2, false},   {100, 140, false},
                          {360, 361, false}, {1, 5, true},  {217, 218, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("frame " + std::to_string(c.frame) + (c.aspect ? " --aspect" : ""));
        // The run ends with the pass of the picture, or goes on past it.
        const uint32_t passes = c.passes;
        const CaptureRun run = capture("--passes " + std::to_string(passes) + " --raw " + path("r") +
                                       " --dac " + path("d") + " --png " + path("p.png") + " --frame " +
                                       std::to_string(c.frame) + (c.aspect ? " --aspect" : ""));
        ASSERT_EQ(run.status, 35) << run.errors;
        const std::vector<uint8_t> raw = readBytes(path("r"));
        const std::vector<uint8_t> dac = readBytes(path("d"));
        ASSERT_EQ(raw.size(), passes * pictureBytes);
        ASSERT_EQ(dac.size(), 768u);

        const Png png = readPng(path("p.png"));
        EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
        EXPECT_EQ(png.bitDepth, 8);
        EXPECT_EQ(png.width, 320u);
        EXPECT_EQ(png.height, c.aspect ? 240u : 200u);
        ASSERT_EQ(png.palette.size(), 256u);
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(png.palette[i].red, widened(dac[3 * i])) << "entry " << i;
            EXPECT_EQ(png.palette[i].green, widened(dac[3 * i + 1])) << "entry " << i;
            EXPECT_EQ(png.palette[i].blue, widened(dac[3 * i + 2])) << "entry " << i;
        }
        EXPECT_TRUE(png.pixels == expectedPicture(raw, c.frame, c.aspect));
    }
}

TEST(DacWidening, FullScaleGivesFullScale)
{
    // Blue level 63 of the first ramp and red 63 of the third: the brightest
    // colours of the picture are 255, black stays 0, and the steps are even.
    EXPECT_EQ(widened(63), 255);
    EXPECT_EQ(widened(0), 0);
    EXPECT_EQ(widened(32), 130);
    for (uint8_t v = 1; v < 64; ++v) {
        EXPECT_GT(widened(v), widened(static_cast<uint8_t>(v - 1)));
    }
}

TEST_F(CaptureFormats, GifPlaysEveryOtherPictureInLoopAtTheDemosSpeed)
{
    struct Case {
        uint32_t passes;
        bool aspect;
    };
    const Case cases[] = {{1, false}, {2, false}, {7, false}, {361, false}, {360, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.passes) + " passes" + (c.aspect ? " --aspect" : ""));
        const CaptureRun run =
            capture("--passes " + std::to_string(c.passes) + " --raw " + path("r") + " --dac " + path("d") +
                    " --gif " + path("a.gif") + (c.aspect ? " --aspect" : ""));
        ASSERT_EQ(run.status, 35) << run.errors;
        const std::vector<uint8_t> raw = readBytes(path("r"));
        const std::vector<uint8_t> dac = readBytes(path("d"));

        int error = 0;
        GifFileType* gif = DGifOpenFileName(path("a.gif").c_str(), &error);
        ASSERT_NE(gif, nullptr) << GifErrorString(error);
        ASSERT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);

        const std::vector<uint32_t> kept = gifPasses(c.passes);
        const int shownHeight = c.aspect ? aspectHeight : height;
        EXPECT_EQ(gif->SWidth, width);
        EXPECT_EQ(gif->SHeight, shownHeight);
        ASSERT_EQ(gif->ImageCount, static_cast<int>(kept.size()));
        EXPECT_TRUE(loopsForever(gif->SavedImages[0]));
        ASSERT_NE(gif->SColorMap, nullptr);
        ASSERT_EQ(gif->SColorMap->ColorCount, 256);
        for (int i = 0; i < 256; ++i) {
            const GifColorType colour = gif->SColorMap->Colors[i];
            EXPECT_EQ(colour.Red, widened(dac[3 * i]));
            EXPECT_EQ(colour.Green, widened(dac[3 * i + 1]));
            EXPECT_EQ(colour.Blue, widened(dac[3 * i + 2]));
        }

        // Lay the frames over each other as a viewer does; after frame k the
        // canvas must be kept picture k exactly.
        std::vector<uint8_t> canvas(size_t{width} * shownHeight, 0);
        int totalDelay = 0;
        for (int k = 0; k < gif->ImageCount; ++k) {
            const SavedImage& frame = gif->SavedImages[k];
            GraphicsControlBlock control;
            ASSERT_EQ(DGifSavedExtensionToGCB(gif, k, &control), GIF_OK);
            EXPECT_GE(control.DelayTime, 2) << "frame " << k;
            EXPECT_LE(control.DelayTime, 3) << "frame " << k;
            EXPECT_NE(control.DisposalMode, DISPOSE_BACKGROUND);
            EXPECT_EQ(frame.ImageDesc.ColorMap, nullptr) << "the palette never changes";
            totalDelay += control.DelayTime;
            const GifImageDesc& d = frame.ImageDesc;
            ASSERT_LE(d.Left + d.Width, width);
            ASSERT_LE(d.Top + d.Height, shownHeight);
            for (int y = 0; y < d.Height; ++y) {
                for (int x = 0; x < d.Width; ++x) {
                    const uint8_t index = frame.RasterBits[y * d.Width + x];
                    if (index != control.TransparentColor) {
                        canvas[size_t(d.Top + y) * width + d.Left + x] = index;
                    }
                }
            }
            ASSERT_TRUE(canvas == expectedPicture(raw, kept[k], c.aspect))
                << "frame " << k << " (pass " << kept[k] << ")";
        }
        // Two pictures of mode 13h (800 dots x 449 lines at 25.175 MHz) a
        // frame: the whole stays within half a hundredth of the demo's time.
        const double demoHundredths = kept.size() * 2.0 * 800 * 449 / 25175000.0 * 100;
        EXPECT_LE(std::fabs(totalDelay - demoHundredths), 0.5);
        DGifCloseFile(gif, &error);
    }
}

TEST_F(CaptureFormats, ErrorsGiveOneLineAndStatus2AndLeaveNoFile)
{
    fs::create_directory(dir / "taken.gif");
    fs::create_directory(dir / "taken.png");
    struct Case {
        const char* what;
        std::string arguments;
        const char* says;
    };
    const std::string missing = path("no-such-folder") + "/";
    const Case cases[] = {
        {"--frame without --png", "--passes 5 --raw " + path("r") + " --frame 2", "--frame needs --png"},
        {"--png without --frame", "--passes 5 --raw " + path("r") + " --png " + path("p.png"),
         "--png needs --frame"},
        {"frame past the last pass", "--passes 5 --png " + path("p.png") + " --frame 5",
         "not a pass of the run"},
        {"frame not a number", "--passes 5 --png " + path("p.png") + " --frame -1",
         "--frame needs a pass number"},
        {"frame given twice", "--passes 5 --png " + path("p.png") + " --frame 1 --frame 2",
         "--frame given twice"},
        {"--aspect given twice", "--passes 5 --gif " + path("a.gif") + " --aspect --aspect",
         "--aspect given twice"},
        {"one file for two outputs", "--passes 5 --gif " + path("x") + " --png " + path("x") + " --frame 0",
         "the same file"},
        {"png in a missing folder", "--passes 5 --raw " + path("r") + " --png " + missing + "p.png --frame 1",
         "cannot write"},
        {"gif in a missing folder", "--passes 5 --raw " + path("r") + " --gif " + missing + "a.gif",
         "cannot write"},
        // These fail only when renamed into place, after the raw output was.
        {"gif over a folder", "--passes 5 --raw " + path("r") + " --gif " + path("taken.gif"),
         "cannot write"},
        {"png over a folder",
         "--passes 5 --raw " + path("r") + " --gif " + path("a.gif") + " --png " + path("taken.png") +
             " --frame 3",
         "cannot write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CaptureRun run = capture(c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
        std::vector<std::string> left;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            if (name != "taken.gif" && name != "taken.png") {
                left.push_back(name);
            }
        }
        EXPECT_TRUE(left.empty()) << "left behind: " << left.front();
        EXPECT_TRUE(fs::is_empty(dir / "taken.gif"));
        EXPECT_TRUE(fs::is_empty(dir / "taken.png"));
    }
}
