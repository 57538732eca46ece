/*
 * Turns an adapter log into a trace that merges two lists, operations and key tests, into one
 * numbered row of steps, then compares two such rows and words the result. A recorder is started,
 * told of each key test and stopped; each of the last two moves the log's content into the trace
 * through one shared drain. A key test stores only how many operations precede it, so its step
 * number is worked out, by search for a single step or by a cursor for a walk. The comparison
 * walks both traces with cursors, and the report reads single steps around the place found.
 */
#include "harness/operation_trace.h"

#include <algorithm>
#include <cstdio>

namespace {

// The steps before a difference that a report shows.
constexpr uint64_t contextSteps = 3;

// The step at which key test `keyTest` stands: after the operations before it
// and the key tests before it.
uint64_t locateKeyTest(const OperationTrace& trace, size_t keyTest)
{
    // With three operations and one key test before it, a key test stands at step 3 + 1 = 4.
    // Widening the first term makes the sum 64-bit.
    return uint64_t{trace.keyTests[keyTest].operationsBefore} + keyTest;
}

// How many key tests come before step `step`.
size_t countKeyTestsBefore(const OperationTrace& trace, uint64_t step)
{
    // The binary search needs locateKeyTest to rise with the index, which holds while
    // operationsBefore never falls from one key test to the next. Everything below `low` lies
    // before `step`, everything from `high` on does not.
    size_t low = 0;
    size_t high = trace.keyTests.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (locateKeyTest(trace, middle) < step) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

// A walk through a trace's steps in order, faster than readStep for each.
struct StepCursor {
    // Held by reference, so the trace must outlive the cursor.
    const OperationTrace& trace;
    size_t operation = 0;
    size_t keyTest = 0;
};

TraceStep takeNextStep(StepCursor& cursor)
{
    const OperationTrace& trace = cursor.trace;
    // A key test goes ahead of the operation with the same index, the order that locateKeyTest
    // implies. Key tests with equal operationsBefore come out one after another, since the
    // operation index stands still meanwhile.
    if (cursor.keyTest < trace.keyTests.size() &&
        trace.keyTests[cursor.keyTest].operationsBefore == cursor.operation) {
        return TraceStep{TraceStep::Kind::keyTest, {}, trace.keyTests[cursor.keyTest++].key};
    }
    if (cursor.operation < trace.operations.size()) {
        return TraceStep{TraceStep::Kind::operation, trace.operations[cursor.operation++], false};
    }
    return TraceStep{TraceStep::Kind::end, {}, false};
}

std::string format(const char* pattern, unsigned first, unsigned second = 0, unsigned third = 0)
{
    // A longer text would be cut to 95 characters, not overrun the buffer. Arguments that the
    // pattern does not use are ignored.
    char text[96];
    std::snprintf(text, sizeof text, pattern, first, second, third);
    return text;
}

// Move what the adapter's log holds into the trace and stop the log; the
// first pass in which it overflowed is kept.
void drainLog(TraceRecorder& recorder)
{
    // Makes a second drain harmless: without it the same log entries could be appended twice.
    if (!recorder.logging) {
        return;
    }
    recorder.logging = false;
    if (operationLogOverflowed() && !recorder.overflowed) {
        recorder.overflowed = true;
        // The key test that ends this pass is not in the trace yet, so the size counts finished
        // passes: with two recorded, the overflow lies in pass 3.
        recorder.overflowedInPass = static_cast<uint32_t>(recorder.trace.keyTests.size() + 1);
    }
    const uint32_t length = stopOperationLog();
    appendComparable(recorder.trace, recorder.log.data(), length);
}

} // namespace

void appendComparable(OperationTrace& trace, const VgaOperation* log, uint32_t length)
{
    for (uint32_t i = 0; i < length; ++i) {
        const VgaOperation& op = log[i];
        switch (op.kind) {
        case VgaOperationKind::readPort:
        case VgaOperationKind::loadByte: break;
        case VgaOperationKind::fillWords:
            // The offset wraps at 64 KiB, as DI does on DOS.
            for (uint32_t n = 0; n < op.count; ++n) {
                // Three words from 0xFFFC go to 0xFFFC, 0xFFFE and 0x0000; a count of 0 adds
                // nothing. The stores carry count 0 because isSameStep compares that field too.
                trace.operations.push_back(VgaOperation{VgaOperationKind::storeWord, op.mapMask,
                                                        static_cast<uint16_t>(op.address + 2 * n), op.value,
                                                        0});
            }
            break;
        default: trace.operations.push_back(op); break;
        }
    }
}

uint64_t countSteps(const OperationTrace& trace)
{
    return trace.operations.size() + trace.keyTests.size();
}

TraceStep readStep(const OperationTrace& trace, uint64_t step)
{
    const size_t keyTests = countKeyTestsBefore(trace, step);
    if (keyTests < trace.keyTests.size() && locateKeyTest(trace, keyTests) == step) {
        return TraceStep{TraceStep::Kind::keyTest, {}, trace.keyTests[keyTests].key};
    }
    // Taking off the key tests passed leaves the operation's index. With one key test after the
    // first of two operations, step 2 is operation 2 - 1 = 1, and step 3 gives index 2, past the
    // end.
    const uint64_t operation = step - keyTests;
    if (operation < trace.operations.size()) {
        return TraceStep{TraceStep::Kind::operation, trace.operations[operation], false};
    }
    return TraceStep{TraceStep::Kind::end, {}, false};
}

bool isSameStep(const TraceStep& a, const TraceStep& b)
{
    // Once the kinds agree, only the fields that this kind uses are compared; two ends are equal.
    if (a.kind != b.kind) {
        return false;
    }
    switch (a.kind) {
    case TraceStep::Kind::keyTest: return a.key == b.key;
    case TraceStep::Kind::operation:
        return a.operation.kind == b.operation.kind && a.operation.mapMask == b.operation.mapMask &&
               a.operation.address == b.operation.address && a.operation.value == b.operation.value &&
               a.operation.count == b.operation.count;
    case TraceStep::Kind::end: break;
    }
    return true;
}

std::string describeOperation(const VgaOperation& op)
{
    switch (op.kind) {
    case VgaOperationKind::setMode: return format("mode set 0x%02x", op.value);
    case VgaOperationKind::writePort: return format("port write byte 0x%03x <- 0x%02x", op.address, op.value);
    case VgaOperationKind::writePortWord:
        return format("port write word 0x%03x <- 0x%04x", op.address, op.value);
    case VgaOperationKind::readPort: return format("port read 0x%03x -> 0x%02x", op.address, op.value);
    case VgaOperationKind::storeByte:
        return format("store byte [0x%04x] = 0x%02x (Map Mask 0x%02x)", op.address, op.value, op.mapMask);
    case VgaOperationKind::storeWord:
        return format("store word [0x%04x] = 0x%04x (Map Mask 0x%02x)", op.address, op.value, op.mapMask);
    case VgaOperationKind::fillWords:
        return format("fill [0x%04x] with the word 0x%04x %u times", op.address, op.value, op.count);
    case VgaOperationKind::loadByte: return format("load byte [0x%04x] -> 0x%02x", op.address, op.value);
    }
    // Reached only by a value that none of the cases names.
    return format("operation of kind %u", static_cast<unsigned>(op.kind));
}

std::string describeStep(const TraceStep& step)
{
    switch (step.kind) {
    case TraceStep::Kind::keyTest: return step.key ? "key test (key)" : "key test (no key)";
    case TraceStep::Kind::operation: return describeOperation(step.operation);
    case TraceStep::Kind::end: break;
    }
    return "(nothing: the run had ended)";
}

TraceDifference findFirstDifference(const OperationTrace& tried, const OperationTrace& reference)
{
    StepCursor a{tried};
    StepCursor b{reference};
    // The loop ends even for traces of unequal length: the shorter one yields `end` against a real
    // step, which counts as a difference.
    for (uint64_t step = 0;; ++step) {
        const TraceStep fromTried = takeNextStep(a);
        const TraceStep fromReference = takeNextStep(b);
        if (fromTried.kind == TraceStep::Kind::end && fromReference.kind == TraceStep::Kind::end) {
            return TraceDifference{false, 0, 0, 0};
        }
        if (!isSameStep(fromTried, fromReference)) {
            // A key test that differs belongs to the pass it closes, as only those strictly before
            // `step` count. With key tests at steps 1 and 3 and a difference at step 5, two come
            // before, the pass starts at step 4, and the result is pass 3, index 1.
            const size_t keyTests = countKeyTestsBefore(reference, step);
            const uint64_t passStart = keyTests == 0 ? 0 : locateKeyTest(reference, keyTests - 1) + 1;
            return TraceDifference{true, step, static_cast<uint32_t>(keyTests + 1), step - passStart};
        }
    }
}

std::string reportDifference(const OperationTrace& tried, const OperationTrace& reference,
                             const TraceDifference& difference, const std::string& triedName,
                             const std::string& referenceName, const std::string& triedEnd)
{
    // The 2 is the gap after the longest label. For "the host" the width is 10 and labels are
    // padded to 13: two spaces, eight letters, the colon and two spaces.
    const size_t width = std::max({std::string("both").size(), triedName.size(), referenceName.size()}) + 2;
    auto label = [width](const std::string& name) {
        std::string text = "  " + name + ":";
        text.resize(width + 3, ' ');
        return text;
    };

    std::string report = triedName + " and " + referenceName + " differ at operation " +
                         std::to_string(difference.step) + " of the run: pass " +
                         std::to_string(difference.pass) +
                         (difference.pass == 1 ? " (with the set-up)" : "") + ", index " +
                         std::to_string(difference.indexInPass) + " within the pass\n";
    // The test keeps the unsigned subtraction from wrapping: step 5 starts the context at 2, step
    // 1 at 0.
    const uint64_t first = difference.step > contextSteps ? difference.step - contextSteps : 0;
    for (uint64_t step = first; step < difference.step; ++step) {
        // Either trace would do here, since they agree on every step before the difference.
        report += label("both") + describeStep(readStep(reference, step)) + "\n";
    }
    const TraceStep fromTried = readStep(tried, difference.step);
    report += label(triedName) +
              (fromTried.kind == TraceStep::Kind::end ? triedEnd : describeStep(fromTried)) + "\n";
    report += label(referenceName) + describeStep(readStep(reference, difference.step)) + "\n";
    report += "(" + triedName + " made " + std::to_string(countSteps(tried)) + " operations, " +
              referenceName + " " + std::to_string(countSteps(reference)) + ")";
    return report;
}

void startTraceRecorder(TraceRecorder& recorder, uint32_t capacityPerPass)
{
    // The vector's size doubles as the capacity that recordKeyTest hands over again, and the log
    // is written through its raw pointer, so it must not be resized while logging runs.
    recorder.log.assign(capacityPerPass, VgaOperation{});
    recorder.trace = OperationTrace{};
    recorder.overflowed = false;
    recorder.overflowedInPass = 0;
    startOperationLog(recorder.log.data(), capacityPerPass);
    recorder.logging = true;
}

void recordKeyTest(TraceRecorder& recorder, bool key)
{
    // The drain has to come first: operationsBefore is the size of the trace's operations, which
    // must already include the pass that this key test ends.
    drainLog(recorder);
    recorder.trace.keyTests.push_back(KeyTest{static_cast<uint32_t>(recorder.trace.operations.size()), key});
    startOperationLog(recorder.log.data(), static_cast<uint32_t>(recorder.log.size()));
    recorder.logging = true;
}

void stopTraceRecorder(TraceRecorder& recorder)
{
    // Picks up the operations made after the last key test, which no later key test would collect.
    drainLog(recorder);
}
