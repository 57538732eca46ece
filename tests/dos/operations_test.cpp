// DODECA.COM's own code in the Unicorn harness against the host's build of
// the same sources on the emulated adapter: the same key tests, mode sets,
// port writes and video stores, in the same order, operation for operation,
// over the whole cycle of 360 passes and one pass more, every angle wrapped;
// the same exit status, and the same banner, which DOS ends with CR LF. This
// is what holds the DOS build's hand-written loops to the C++ ones.

#include <gtest/gtest.h>

#include "dos_test_support.h"

namespace {

TEST(Operations, MatchTheHostOver361Passes)
{
    constexpr uint32_t passes = 361;
    const std::vector<uint8_t>& image = loadDosImage("DODECA.COM");
    ASSERT_FALSE(image.empty());
    const HostDemoRun host = runHostDemo(passes);

    DosRunSettings settings;
    settings.keyFromTest = passes;
    const DosRun dos = runComImage(image, settings);

    expectSameTrace(dos, host.trace, "DODECA.COM");
    EXPECT_EQ(dos.keyTests, passes);
    EXPECT_TRUE(dos.exited);
    EXPECT_EQ(dos.exitStatus, host.status);
    EXPECT_EQ(dos.output, convertToCrLf(host.output));
    // What both must have done, whatever the other did.
    EXPECT_EQ(host.status, 35);
    EXPECT_EQ(dos.output, "3D transformations - by Vorbelkind\r\n");
    ASSERT_EQ(host.trace.keyTests.size(), passes);
    EXPECT_TRUE(host.trace.keyTests.back().key);
    EXPECT_FALSE(host.trace.keyTests[passes - 2].key);
}

} // namespace
