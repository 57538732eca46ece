/*
 * Loads images of the DOS build, runs the demo as the host builds it under a trace recorder, and
 * checks DOS runs against the host's trace. runHostDemo puts startHostTrace and stopHostTrace
 * around runDemo, while a key-waiting hook records each key test it answers and decides when the
 * demo finds a key. expectSameTrace then compares the two traces and reports their first
 * difference.
 */
#include "dos_test_support.h"

#include <gtest/gtest.h>

#include <map>

#include "app/run_demo.h"
#include "host/console.h"
#include "test_support.h"

namespace {

// A pass of the demo makes about 13,000 operations and the set-up 34,000.
constexpr uint32_t hostOperationsPerPass = 1u << 18;

struct HostDemo {
    TraceRecorder recorder;
    uint32_t passes = 0;
    uint32_t keyTests = 0;
};

bool keyAtEndOfLastPass(void* context)
{
    HostDemo& demo = *static_cast<HostDemo*>(context);
    ++demo.keyTests;
    // With passes at 3, tests 1 and 2 find no key and test 3 does; with 0 the first test already
    // finds one.
    const bool key = demo.keyTests >= demo.passes;
    recordKeyTest(demo.recorder, key);
    return key;
}

} // namespace

const std::vector<uint8_t>& loadDosImage(const std::string& name)
{
    static std::map<std::string, std::vector<uint8_t>> images;
    auto found = images.find(name);
    if (found == images.end()) {
        std::vector<uint8_t> image;
        std::string error;
        if (!readImageFile(std::string(DODECA_DOS_DIR) + "/" + name, image, error)) {
            ADD_FAILURE() << error << " (the DOS build makes it: cmake --build build --target dodeca_dos)";
            image.clear();
        }
        // Map nodes stay where they are, so the reference returned for one image survives the
        // loading of others.
        found = images.emplace(name, std::move(image)).first;
    }
    return found->second;
}

void startHostTrace(TraceRecorder& recorder)
{
    startTraceRecorder(recorder, hostOperationsPerPass);
}

OperationTrace stopHostTrace(TraceRecorder& recorder)
{
    stopTraceRecorder(recorder);
    EXPECT_FALSE(recorder.overflowed) << "the host made more than " << hostOperationsPerPass
                                      << " operations in pass " << recorder.overflowedInPass;
    return std::move(recorder.trace);
}

HostDemoRun runHostDemo(uint32_t passes)
{
    resetProgramState();
    HostDemo demo;
    demo.passes = passes;
    startHostTrace(demo.recorder);
    setKeyWaitingHook(keyAtEndOfLastPass, &demo);
    testing::internal::CaptureStdout();
    const int16_t result = runDemo();
    std::string output = testing::internal::GetCapturedStdout();
    // The hook holds the address of the local demo, so it is cleared before that goes out of
    // scope.
    setKeyWaitingHook(nullptr, nullptr);
    return HostDemoRun{stopHostTrace(demo.recorder), std::move(output), static_cast<uint8_t>(result)};
}

void expectSameTrace(const DosRun& dos, const OperationTrace& host, const std::string& name)
{
    EXPECT_EQ(dos.failure, "") << "the harness stopped " << name;
    const TraceDifference difference = findFirstDifference(dos.trace, host);
    if (difference.found) {
        const std::string end = dos.failure.empty()
                                    ? "(nothing: the run had ended)"
                                    : "(nothing: the harness stopped it: " + dos.failure + ")";
        ADD_FAILURE() << reportDifference(dos.trace, host, difference, name, "the host", end);
    }
}

// "a\nb" grows from three bytes to four. A '\r' already in the text is kept, so "\r\n" becomes CR
// CR LF.
std::string convertToCrLf(const std::string& text)
{
    std::string converted;
    for (const char c : text) {
        if (c == '\n') {
            converted += '\r';
        }
        converted += c;
    }
    return converted;
}
