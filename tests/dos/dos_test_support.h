#pragma once

// What the tests that run DOS programs in the Unicorn harness share: the
// DOS build's images, the host build's run of the demo on the emulated
// adapter, and the check of a DOS run against the host's trace.

#include <cstdint>
#include <string>
#include <vector>

#include "harness/dos_machine.h"
#include "harness/operation_trace.h"

// A program of the DOS build (build/dos), read once a process; empty, with
// a failure of the test that asked, when it cannot be read.
const std::vector<uint8_t>& loadDosImage(const std::string& name);

// The demo as the host builds it, on the emulated adapter, with a key from
// the end of pass `passes`: its trace, what it wrote to standard output and
// the exit status it returned.
struct HostDemoRun {
    OperationTrace trace;
    std::string output;
    uint8_t status;
};

HostDemoRun runHostDemo(uint32_t passes);

// Collect the emulated adapter's log of whatever the host's code does in
// between, as the harness collects a DOS run's: start, then key tests, then
// the stop that gives the trace.
void startHostTrace(TraceRecorder& recorder);
OperationTrace stopHostTrace(TraceRecorder& recorder);

// A test failure, with the first difference and its context, unless the DOS
// run `dos` of program `name` ran to its end and made the same trace as the
// host's.
void expectSameTrace(const DosRun& dos, const OperationTrace& host, const std::string& name);

// Text as DOS writes it: every "\n" as CR LF.
std::string convertToCrLf(const std::string& text);
