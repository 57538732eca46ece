#pragma once

// What a program did to the display adapter, in the terms in which the
// emulated adapter logs it (VgaOperation), for a comparison of two runs: the
// host's build on the emulated adapter and a DOS image run in Unicorn, whose
// adapter accesses reach the same emulated adapter.

#include <cstdint>
#include <string>
#include <vector>

#include "host/emulated_vga.h"

// A keyboard test: after how many of the trace's operations it came, and
// whether it found a key.
struct KeyTest {
    uint32_t operationsBefore;
    bool key;
};

// The mode sets, port writes and video stores of a run, in order, and its
// key tests between them. Port reads and loads are left out: how many reads
// a retrace wait takes depends on the adapter's timing, not on the program.
// A run of equal words (fillWords, a rep stosw on DOS) is its word stores.
struct OperationTrace {
    std::vector<VgaOperation> operations;
    std::vector<KeyTest> keyTests;
};

// One step of a trace, a key test or an operation, as the comparison walks
// it; `end` past its last step.
struct TraceStep {
    enum class Kind : uint8_t { operation, keyTest, end } kind;
    VgaOperation operation;
    bool key;
};

// Append what the comparison looks at of a stretch of the adapter's log.
void appendComparable(OperationTrace& trace, const VgaOperation* log, uint32_t length);

// Steps counted as the comparison counts them: every operation and every key
// test.
uint64_t countSteps(const OperationTrace& trace);
TraceStep readStep(const OperationTrace& trace, uint64_t step);
bool isSameStep(const TraceStep& a, const TraceStep& b);

// An operation or a step as one line of text: "port write word 0x3c4 <-
// 0x0f02", "key test (no key)".
std::string describeOperation(const VgaOperation& op);
std::string describeStep(const TraceStep& step);

// Where two traces first part: the step, the pass it lies in (from 1, the
// first pass holding the set-up; passes end at key tests) and its index
// within that pass (from 0), both counted in `reference`.
struct TraceDifference {
    bool found;
    uint64_t step;
    uint32_t pass;
    uint64_t indexInPass;
};

TraceDifference findFirstDifference(const OperationTrace& tried, const OperationTrace& reference);

// The difference as lines of text for a failing test: where it lies, the
// steps just before it, which both took, and what each side did there.
// `triedName` and `referenceName` name the two sides; `triedEnd` says what
// stands where the tried trace ended early.
std::string reportDifference(const OperationTrace& tried, const OperationTrace& reference,
                             const TraceDifference& difference, const std::string& triedName,
                             const std::string& referenceName, const std::string& triedEnd);

// Collects the emulated adapter's operation log into a trace, emptying the
// log at every key test so that it need only hold one pass.
struct TraceRecorder {
    std::vector<VgaOperation> log;
    OperationTrace trace;
    // Set once the log overflowed in a pass: that pass's trace is short.
    bool overflowed = false;
    uint32_t overflowedInPass = 0;
    bool logging = false;
};

void startTraceRecorder(TraceRecorder& recorder, uint32_t capacityPerPass);
// Move the log into the trace and note a key test that found `key`.
void recordKeyTest(TraceRecorder& recorder, bool key);
// Move the rest of the log into the trace and stop logging.
void stopTraceRecorder(TraceRecorder& recorder);
