// DODECA.COM in a block of memory of each size that DOS may give it. Its
// BSS and its stack, which starts at offset 0xFFFE, need the whole 64 KiB
// segment: in a block shorter than that it must print one line and end
// with errorlevel 2 before it touches the adapter or stores anything
// beyond the block; in a block of the whole segment or more it must run the
// demo as it always does.

#include <gtest/gtest.h>

#include "dos_test_support.h"

namespace {

struct BlockCase {
    const char* name;
    uint16_t paragraphs; // 0: the smallest block that holds the image
    bool enough;
};

const BlockCase blockCases[] = {
    {"the smallest block that holds the image", 0, false},
    {"56 KB, LOADFIX -575's", 0x0E00, false},
    {"one paragraph short of the segment", 0x0FFF, false},
    {"the whole segment", 0x1000, true},
    {"one paragraph more", 0x1001, true},
    {"all of conventional memory", conventionalParagraphs, true},
};

TEST(MemoryBlock, ShortOfTheSegmentSaysSoAndEndsElseTheDemoRuns)
{
    const std::vector<uint8_t>& image = loadDosImage("DODECA.COM");
    ASSERT_FALSE(image.empty());
    for (const BlockCase& c : blockCases) {
        SCOPED_TRACE(c.name);
        DosRunSettings settings;
        settings.keyFromTest = 1;
        settings.blockParagraphs =
            c.paragraphs != 0 ? c.paragraphs : static_cast<uint16_t>((0x100 + image.size() + 15) / 16);
        const DosRun run = runComImage(image, settings);

        EXPECT_EQ(run.failure, "");
        EXPECT_TRUE(run.exited);
        if (c.enough) {
            EXPECT_EQ(run.exitStatus, 35);
            EXPECT_EQ(run.output, "3D transformations - by Vorbelkind\r\n");
            EXPECT_EQ(run.keyTests, 1u);
        } else {
            EXPECT_EQ(run.exitStatus, 2);
            EXPECT_EQ(run.output, "DODECA needs 64 KB of free conventional memory.\r\n");
            EXPECT_EQ(run.keyTests, 0u);
            EXPECT_EQ(run.trace.operations.size(), 0u);
        }
    }
}

} // namespace
