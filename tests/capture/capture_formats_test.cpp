// dodeca-capture's PNG, GIF and PPM outputs, read back (with libpng, giflib
// and a reader of PPM images here) and held against the raw pictures and the
// DAC of the same run.

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "run_capture.h"

namespace fs = std::filesystem;

namespace {

constexpr int width = 320;
constexpr int height = 200;
// With --aspect the 200 rows become 240, so that 320x240 has the 4:3 shape with square pixels;
// each five source rows fill six output rows.
constexpr int aspectHeight = 240;
// One byte a pixel, 64000 in all. This is also the distance between two successive pictures in a
// raw file.
constexpr size_t pictureBytes = size_t{width} * height;

// A folder of its own for each test, removed afterwards.
class CaptureFormats : public ::testing::Test {
protected:
    // The tests hand the tool bare names such as "r" and read back path("r"), so runCapture has to
    // resolve relative names against the same folder.
    std::string path(const std::string& name) const { return (dir / name).string(); }

    // The runs of one test share the folder. The PNG and GIF cases use the same names again, so
    // each run has to replace the files of the run before it.
    CaptureRun capture(const std::vector<std::string>& args) const { return runCapture(dir, args); }

    // Members are initialised in the order of their declaration, so this one must stay above dir,
    // whose initialiser calls it.
    TemporaryDirectory temporary;
    const fs::path& dir = temporary.path();
};

// The DAC's 6-bit levels as the palettes of the PNG and the GIF give them:
// the six bits on top and their top two repeated below, so that 0 stays 0,
// 32 gives 130 and 63 gives 255, in steps of four or five.
constexpr uint8_t eightBitLevel[64] = {
    0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,  48,  52,  56,  60,  //
    65,  69,  73,  77,  81,  85,  89,  93,  97,  101, 105, 109, 113, 117, 121, 125, //
    130, 134, 138, 142, 146, 150, 154, 158, 162, 166, 170, 174, 178, 182, 186, 190, //
    195, 199, 203, 207, 211, 215, 219, 223, 227, 231, 235, 239, 243, 247, 251, 255,
};

using Rgb = std::array<uint8_t, 3>;

// Each colour of a palette is the DAC entry of the run, widened.
void expectWidenedDac(const std::vector<uint8_t>& dac, const std::vector<Rgb>& palette)
{
    // The loop indexes both vectors without further checks, so their sizes come first. A failed
    // ASSERT returns from this helper only; the calling test goes on.
    ASSERT_EQ(dac.size(), 768u);
    ASSERT_EQ(palette.size(), 256u);
    for (size_t i = 0; i < 256; ++i) {
        SCOPED_TRACE(testing::Message() << "entry " << i);
        for (size_t c = 0; c < 3; ++c) {
            const uint8_t level = dac[3 * i + c];
            // The level is an index into a table of 64 entries, so a larger one must stop the
            // check before the lookup.
            ASSERT_LT(level, 64);
            EXPECT_EQ(int{palette[i][c]}, eightBitLevel[level]) << "component " << c;
        }
    }
}

// Picture `pass` of a raw capture, stretched to 320x240 when asked: output
// row y shows the source row nearest its centre.
std::vector<uint8_t> expectedPicture(const std::vector<uint8_t>& raw, uint32_t pass, bool aspect)
{
    // Nothing here checks the bounds: raw must hold more than `pass` pictures.
    const uint8_t* picture = raw.data() + pass * pictureBytes;
    if (!aspect) {
        return std::vector<uint8_t>(picture, picture + pictureBytes);
    }
    std::vector<uint8_t> out;
    for (int y = 0; y < aspectHeight; ++y) {
        // The 0.5 takes the centre of the output row and makes the whole product floating point.
        // Rows 0 to 5 give 0.42, 1.25, 2.08, 2.92, 3.75 and 4.58, so they show source rows 0, 1,
        // 2, 2, 3 and 4: the third of each five is doubled. Row 239 gives 199.58, which stays on
        // the last source row, 199.
        const int source = static_cast<int>(std::floor((y + 0.5) * height / aspectHeight));
        out.insert(out.end(), picture + source * width, picture + (source + 1) * width);
    }
    return out;
}

// The starting values fit no real picture, so a file that could not be opened fails the
// comparisons in the tests instead of passing as an empty success.
struct Png {
    uint32_t width = 0;
    uint32_t height = 0;
    int colourType = -1;
    int bitDepth = 0;
    std::vector<Rgb> palette;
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
    // A libpng error jumps back to here with a nonzero value. The block is then left, and the
    // clean-up below it still frees the libpng structures and closes the file.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, in);
        // Without transforms the rows keep the palette indices as they are stored, which is what
        // the raw capture is compared with; expanding them to RGB would lose the indices.
        png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        result.width = png_get_image_width(png, info);
        result.height = png_get_image_height(png, info);
        result.colourType = png_get_color_type(png, info);
        result.bitDepth = png_get_bit_depth(png, info);
        png_colorp colours = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &colours, &count) != 0) {
            for (int i = 0; i < count; ++i) {
                result.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
            }
        }
        png_bytepp rows = png_get_rows(png, info);
        for (uint32_t y = 0; y < result.height; ++y) {
            // One byte a pixel holds for a palette picture of 8 bits, the format the test expects.
            // The rows belong to libpng and go with its structures, so they are copied out here.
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
    // The parity of the last pass sets the first one kept: 7 passes keep 0, 2, 4 and 6, while 2
    // passes keep only pass 1. For 0 passes the subtraction wraps, the start becomes 1 and the
    // list stays empty.
    for (uint32_t pass = (passes - 1) % 2; pass < passes; pass += 2) {
        kept.push_back(pass);
    }
    return kept;
}

struct PpmImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;
};

// Read the next number of a PPM header, after the whitespace before it; the
// result is false when there is none.
bool readPpmNumber(const std::string& stream, size_t& at, uint32_t& number)
{
    while (at < stream.size() && std::isspace(static_cast<unsigned char>(stream[at])) != 0) {
        ++at;
    }
    const size_t start = at;
    number = 0;
    while (at < stream.size() && stream[at] >= '0' && stream[at] <= '9' && at - start < 6) {
        number = number * 10 + static_cast<uint32_t>(stream[at] - '0');
        ++at;
    }
    return at > start;
}

// Split a stream of binary PPM images (P6, maxval 255) into its images, as
// an image pipe reads it; the result is false, with `error` set, when the
// stream is not such images from start to end.
bool readPpmStream(const std::string& stream, std::vector<PpmImage>& images, std::string& error)
{
    size_t at = 0;
    while (at < stream.size()) {
        const std::string where = "image " + std::to_string(images.size()) + ": ";
        if (stream.compare(at, 2, "P6") != 0) {
            error = where + "no P6 at byte " + std::to_string(at);
            return false;
        }
        at += 2;
        PpmImage image;
        uint32_t maxval = 0;
        if (!readPpmNumber(stream, at, image.width) || !readPpmNumber(stream, at, image.height) ||
            !readPpmNumber(stream, at, maxval) || maxval != 255) {
            error = where + "a bad header";
            return false;
        }
        // One whitespace character ends the header; the pixels follow it.
        if (at >= stream.size() || std::isspace(static_cast<unsigned char>(stream[at])) == 0) {
            error = where + "no whitespace after the header";
            return false;
        }
        ++at;
        const size_t bytes = size_t{image.width} * image.height * 3;
        if (stream.size() - at < bytes) {
            error = where + "cut short";
            return false;
        }
        image.rgb.assign(stream.begin() + static_cast<std::ptrdiff_t>(at),
                         stream.begin() + static_cast<std::ptrdiff_t>(at + bytes));
        at += bytes;
        images.push_back(std::move(image));
    }
    return true;
}

// Picture `pass` of a raw capture, in the shape asked for, in the colours of
// `dac` widened to 8 bits.
std::vector<uint8_t> expectedRgb(const std::vector<uint8_t>& raw, uint32_t pass, bool aspect,
                                 const std::vector<uint8_t>& dac)
{
    std::vector<uint8_t> rgb;
    for (const uint8_t index : expectedPicture(raw, pass, aspect)) {
        for (size_t c = 0; c < 3; ++c) {
            rgb.push_back(eightBitLevel[dac[3 * size_t{index} + c] & 63]);
        }
    }
    return rgb;
}

bool loopsForever(const SavedImage& first)
{
    // giflib keeps the application name and the data that follows it as two neighbouring blocks,
    // so they are looked at in pairs. The bound i + 1 also covers a picture with no block or just
    // one.
    for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
        const ExtensionBlock& block = first.ExtensionBlocks[i];
        const ExtensionBlock& data = first.ExtensionBlocks[i + 1];
        // The block's bytes are not a terminated string, so the length is tested first and then
        // given to the string.
        if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
            std::string(reinterpret_cast<const char*>(block.Bytes), 11) == "NETSCAPE2.0") {
            // The data is the sub-block number 1 followed by a 16-bit repeat count, low byte
            // first. A count of 0 means to repeat without end.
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
    // Frames 0 of 3, 100 of 140 and 1 of 5 have later passes after them, so a tool that simply
    // saved its last picture would not match.
    const Case cases[] = {{0, 1, false},     {0, 3, false}, {1, 2, false},   {100, 140, false},
                          {360, 361, false}, {1, 5, true},  {217, 218, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("frame " + std::to_string(c.frame) + (c.aspect ? " --aspect" : ""));
        // The run ends with the pass of the picture, or goes on past it.
        const uint32_t passes = c.passes;
        std::vector<std::string> args = {
            "--passes", std::to_string(passes), "--raw", "r", "--dac", "d", "--png", "p.png",
            "--frame",  std::to_string(c.frame)};
        if (c.aspect) {
            args.push_back("--aspect");
        }
        const CaptureRun run = capture(args);
        // A completed run ends with 35, not 0: the same value that runDemo returns, the length of
        // the banner.
        ASSERT_EQ(run.status, 35) << run.err;
        const std::vector<uint8_t> raw = readBytes(path("r"));
        const std::vector<uint8_t> dac = readBytes(path("d"));
        // The exact size also makes sure that expectedPicture stays inside the raw data for any
        // frame of the run.
        ASSERT_EQ(raw.size(), passes * pictureBytes);
        ASSERT_EQ(dac.size(), 768u);

        const Png png = readPng(path("p.png"));
        EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
        EXPECT_EQ(png.bitDepth, 8);
        EXPECT_EQ(png.width, 320u);
        EXPECT_EQ(png.height, c.aspect ? 240u : 200u);
        expectWidenedDac(dac, png.palette);
        EXPECT_TRUE(png.pixels == expectedPicture(raw, c.frame, c.aspect));
    }
}

// The palette of a PNG is the program's four ramps (blue, green, red and
// yellow, levels 0 to 63), widened: black stays black, level 63 is 255, and
// every level is brighter than the one below.
TEST_F(CaptureFormats, PngPaletteIsTheFourRampsFromBlackToFullScale)
{
    // The test above compares the palette with the DAC file of the same run. Here it is held
    // against fixed ramps, so a mistake shared by the DAC file and the PNG would still show.
    const CaptureRun run = capture({"--passes", "1", "--png", path("p.png"), "--frame", "0"});
    ASSERT_EQ(run.status, 35) << run.err;
    const Png png = readPng(path("p.png"));
    ASSERT_EQ(png.palette.size(), 256u);
    struct Ramp {
        const char* name;
        Rgb lit; // which components carry the level
    };
    const Ramp ramps[] = {
        {"blue", {0, 0, 1}}, {"green", {0, 1, 0}}, {"red", {1, 0, 0}}, {"yellow", {1, 1, 0}}};
    for (size_t r = 0; r < 4; ++r) {
        SCOPED_TRACE(ramps[r].name);
        // Ramp r starts at entry 64r: 0, 64, 128 and 192. The last entry reached is 255, which the
        // size check above covers.
        const Rgb* ramp = &png.palette[64 * r];
        for (int level = 0; level < 64; ++level) {
            for (size_t c = 0; c < 3; ++c) {
                EXPECT_EQ(int{ramp[level][c]}, ramps[r].lit[c] ? eightBitLevel[level] : 0)
                    << "level " << level << ", component " << c;
            }
        }
        EXPECT_EQ(ramp[0], (Rgb{0, 0, 0}));
        for (size_t c = 0; c < 3; ++c) {
            // These numbers are written out, not taken from eightBitLevel, so they check the table
            // as well as the picture.
            EXPECT_EQ(int{ramp[63][c]}, ramps[r].lit[c] ? 255 : 0) << "component " << c;
            EXPECT_EQ(int{ramp[32][c]}, ramps[r].lit[c] ? 130 : 0) << "component " << c;
        }
        for (int level = 1; level < 64; ++level) {
            // The bytes are added as int, so the sum for yellow can reach 510 without wrapping.
            const auto brightness = [](const Rgb& c) { return c[0] + c[1] + c[2]; };
            EXPECT_GT(brightness(ramp[level]), brightness(ramp[level - 1])) << "level " << level;
        }
    }
}

TEST_F(CaptureFormats, GifPlaysEveryOtherPictureInLoopAtTheDemosSpeed)
{
    struct Case {
        uint32_t passes;
        bool aspect;
    };
    // The short runs test the choice of pictures: 1 pass keeps pass 0, 2 passes keep pass 1. A run
    // of 361 keeps 181 even passes, and a run of 360 keeps 180 odd ones.
    const Case cases[] = {{1, false}, {2, false}, {7, false}, {361, false}, {360, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.passes) + " passes" + (c.aspect ? " --aspect" : ""));
        std::vector<std::string> args = {
            "--passes", std::to_string(c.passes), "--raw", "r", "--dac", "d", "--gif", "a.gif"};
        if (c.aspect) {
            args.push_back("--aspect");
        }
        const CaptureRun run = capture(args);
        ASSERT_EQ(run.status, 35) << run.err;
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
        // The loop below indexes kept by frame number, so the counts must agree before it starts.
        // Each case keeps at least one picture, so SavedImages[0] exists after this.
        ASSERT_EQ(gif->ImageCount, static_cast<int>(kept.size()));
        EXPECT_TRUE(loopsForever(gif->SavedImages[0]));
        ASSERT_NE(gif->SColorMap, nullptr);
        std::vector<Rgb> palette;
        for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
            const GifColorType colour = gif->SColorMap->Colors[i];
            palette.push_back({colour.Red, colour.Green, colour.Blue});
        }
        expectWidenedDac(dac, palette);

        // Lay the frames over each other as a viewer does; after frame k the
        // canvas must be kept picture k exactly.
        std::vector<uint8_t> canvas(size_t{width} * shownHeight, 0);
        int totalDelay = 0;
        for (int k = 0; k < gif->ImageCount; ++k) {
            const SavedImage& frame = gif->SavedImages[k];
            GraphicsControlBlock control;
            ASSERT_EQ(DGifSavedExtensionToGCB(gif, k, &control), GIF_OK);
            // Delays are whole hundredths of a second, but two pictures of the demo last about
            // 2.85. The delays therefore have to mix 2 and 3 to keep time.
            EXPECT_GE(control.DelayTime, 2) << "frame " << k;
            EXPECT_LE(control.DelayTime, 3) << "frame " << k;
            // A frame disposed of to the background would be erased before the next one, while the
            // canvas here keeps its pixels.
            EXPECT_NE(control.DisposalMode, DISPOSE_BACKGROUND);
            // A frame without a colour map of its own uses the one of the whole file, which was
            // checked above.
            EXPECT_EQ(frame.ImageDesc.ColorMap, nullptr) << "the palette never changes";
            totalDelay += control.DelayTime;
            const GifImageDesc& d = frame.ImageDesc;
            // A frame may cover only part of the screen. Its right and bottom edges are checked
            // before its pixels are written to the canvas.
            ASSERT_LE(d.Left + d.Width, width);
            ASSERT_LE(d.Top + d.Height, shownHeight);
            for (int y = 0; y < d.Height; ++y) {
                for (int x = 0; x < d.Width; ++x) {
                    const uint8_t index = frame.RasterBits[y * d.Width + x];
                    // The raster has rows of d.Width, the canvas rows of 320: pixel (1, 2) of a
                    // frame at left 10, top 20 goes to 22 * 320 + 11 = 7051. A transparent pixel
                    // leaves what earlier frames put there. Without transparency giflib gives -1,
                    // which no index equals, so the frame is copied whole.
                    if (index != control.TransparentColor) {
                        canvas[size_t(d.Top + y) * width + d.Left + x] = index;
                    }
                }
            }
            // Each frame builds on the canvas left by the one before, so the first mismatch ends
            // the test.
            ASSERT_TRUE(canvas == expectedPicture(raw, kept[k], c.aspect))
                << "frame " << k << " (pass " << kept[k] << ")";
        }
        // Two pictures of mode 13h (800 dots x 449 lines at 25.175 MHz) a
        // frame: the whole stays within half a hundredth of the demo's time.
        const double demoHundredths = kept.size() * 2.0 * 800 * 449 / 25175000.0 * 100;
        // For 7 passes, 4 pictures take about 11.41 hundredths, so the delays must add up to 11,
        // such as 3, 3, 3 and 2. Rounding each one to 3 would drift: 181 pictures would take 543
        // instead of about 516.5.
        EXPECT_LE(std::fabs(totalDelay - demoHundredths), 0.5);
        DGifCloseFile(gif, &error);
    }
}

// Every pass gives one image, in order, each its raw picture in the DAC's
// colours, with the header an image pipe (ffmpeg's image2pipe) expects.
TEST_F(CaptureFormats, PpmStreamHoldsEveryPictureInTheDacsColours)
{
    struct Case {
        uint32_t passes;
        bool aspect;
        bool toStandardOutput;
    };
    const Case cases[] = {
        {1, false, false}, {3, false, false}, {3, true, false}, {2, false, true}, {4, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.passes) + " passes" + (c.aspect ? " --aspect" : "") +
                     (c.toStandardOutput ? " to standard output" : ""));
        std::vector<std::string> args = {
            "--passes", std::to_string(c.passes),          "--raw", "r", "--dac", "d",
            "--ppm",    c.toStandardOutput ? "-" : "v.ppm"};
        if (c.aspect) {
            args.push_back("--aspect");
        }
        const CaptureRun run = capture(args);
        ASSERT_EQ(run.status, 35) << run.err;
        const std::vector<uint8_t> raw = readBytes(path("r"));
        const std::vector<uint8_t> dac = readBytes(path("d"));
        ASSERT_EQ(raw.size(), c.passes * pictureBytes);
        ASSERT_EQ(dac.size(), 768u);

        std::string stream = run.out;
        if (!c.toStandardOutput) {
            const std::vector<uint8_t> bytes = readBytes(path("v.ppm"));
            stream.assign(bytes.begin(), bytes.end());
        }
        const uint32_t shownHeight = c.aspect ? aspectHeight : height;
        const std::string header = "P6\n320 " + std::to_string(shownHeight) + "\n255\n";
        EXPECT_EQ(stream.compare(0, header.size(), header), 0)
            << "the stream begins " << stream.substr(0, 16);
        EXPECT_EQ(stream.size(), c.passes * (header.size() + size_t{width} * shownHeight * 3));

        std::vector<PpmImage> images;
        std::string error;
        ASSERT_TRUE(readPpmStream(stream, images, error)) << error;
        ASSERT_EQ(images.size(), c.passes);
        for (uint32_t pass = 0; pass < c.passes; ++pass) {
            EXPECT_EQ(images[pass].width, 320u) << "pass " << pass;
            EXPECT_EQ(images[pass].height, shownHeight) << "pass " << pass;
            EXPECT_TRUE(images[pass].rgb == expectedRgb(raw, pass, c.aspect, dac)) << "pass " << pass;
        }
    }
}

TEST_F(CaptureFormats, ErrorsGiveOneLineAndStatus2AndLeaveNoFile)
{
    fs::create_directory(dir / "taken.gif");
    fs::create_directory(dir / "taken.png");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {"--frame without --png", {"--passes", "5", "--raw", "r", "--frame", "2"}, "--frame needs --png"},
        {"--png without --frame", {"--passes", "5", "--raw", "r", "--png", "p.png"}, "--png needs --frame"},
        {"frame past the last pass",
         {"--passes", "5", "--png", "p.png", "--frame", "5"},
         "not a pass of the run"},
        {"frame not a number",
         {"--passes", "5", "--png", "p.png", "--frame", "-1"},
         "--frame needs a pass number"},
        {"frame given twice",
         {"--passes", "5", "--png", "p.png", "--frame", "1", "--frame", "2"},
         "--frame given twice"},
        {"--ppm without a file", {"--passes", "5", "--raw", "r", "--ppm"}, "--ppm needs a value"},
        {"--ppm with an empty name", {"--passes", "5", "--ppm", ""}, "--ppm needs a file name"},
        {"--ppm given twice", {"--passes", "5", "--ppm", "a", "--ppm", "b"}, "--ppm given twice"},
        {"one file for the PPM and the raw pictures",
         {"--passes", "5", "--raw", "x", "--ppm", "x"},
         "the same file"},
        {"ppm in a missing folder",
         {"--passes", "5", "--raw", "r", "--ppm", "no-such-folder/v.ppm"},
         "cannot write"},
        {"--aspect given twice",
         {"--passes", "5", "--gif", "a.gif", "--aspect", "--aspect"},
         "--aspect given twice"},
        {"one file for two outputs",
         {"--passes", "5", "--gif", "x", "--png", "x", "--frame", "0"},
         "the same file"},
        {"png in a missing folder",
         {"--passes", "5", "--raw", "r", "--png", "no-such-folder/p.png", "--frame", "1"},
         "cannot write"},
        {"gif in a missing folder",
         {"--passes", "5", "--raw", "r", "--gif", "no-such-folder/a.gif"},
         "cannot write"},
        // A folder where a file should go is found before the run, so the raw
        // output given with it is not written either.
        {"gif over a folder", {"--passes", "5", "--raw", "r", "--gif", "taken.gif"}, "cannot write"},
        {"png over a folder",
         {"--passes", "5", "--raw", "r", "--gif", "a.gif", "--png", "taken.png", "--frame", "3"},
         "cannot write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CaptureRun run = capture(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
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
