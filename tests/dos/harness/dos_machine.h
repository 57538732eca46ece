#pragma once

// A DOS .COM program's own 16-bit code run in the Unicorn CPU emulator. The
// image is loaded as DOS loads a .COM (at offset 0x100 of one segment, a
// program segment prefix below it with the command tail) and runs until it
// ends through int 21h function 4Ch. What it asks of DOS, the video BIOS and
// the VGA is answered by as little as it needs:
//
// - int 10h function 00h (mode set) and port accesses reach the host's
//   emulated adapter (platform/host), which the host build of the same
//   sources runs on: its video BIOS, its registers, its planes and its
//   operation log. Input status 1 alone is answered here: its retrace bit
//   turns on and off from one read to the next, so that every retrace wait
//   ends after two reads whatever the adapter's clock would say, and the
//   instructions a frame do not depend on timing;
// - stores into the 0xA000 window reach the emulated adapter as its byte and
//   word stores; a 32-bit store as two word stores, the low word at its
//   offset and the high word two bytes above, as a 16-bit bus carries it.
//   A wider store, which the host's adapter cannot make, stops the run;
// - int 10h function 1Ah (a VGA with a colour monitor), int 21h functions 09h
//   and 40h (standard output only), 0Bh (the key test), 25h and 35h for the
//   break vector and 4Ch (exit). Any other interrupt stops the run;
// - the program gets a block of memory as DOS gives one, which the
//   top-of-memory word of its program segment prefix tells it: all of
//   conventional memory above it unless the settings give less. A store
//   beyond the block, into memory that would not be the program's, stops
//   the run.
//
// A key waits from a given key test on: the demo tests the keyboard once at
// the end of every pass, so a key from test N ends it after pass N.
//
// The emulated adapter is one for the process: one machine runs at a time.

#include <unicorn/unicorn.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "harness/operation_trace.h"

// Where the program's segment lies, and the linear address of its start.
constexpr uint16_t programSegment = 0x1000;
constexpr uint32_t programBase = uint32_t{programSegment} << 4;
// The paragraphs from there to the end of conventional memory at 640 KiB,
// what DOS gives a .COM when nothing else is resident above it.
constexpr uint16_t conventionalParagraphs = 0xA000 - programSegment;

using DosKeyTestHook = void (*)(uint32_t keyTests, void* context);

struct DosRunSettings {
    // The first key test that finds a key; 0 for none ever.
    uint32_t keyFromTest = 0;
    // The command tail as DOS passes it, what was typed after the program's
    // name: " 5" for "DODSNAP 5".
    std::string commandTail;
    // The size of the block that DOS gave the program, in paragraphs from
    // its program segment prefix on.
    uint16_t blockParagraphs = conventionalParagraphs;
    // Whether the adapter's operations go into the trace and the stores into
    // the emulated adapter's planes. The port writes reach it either way, as
    // the program reads registers back.
    bool recordOperations = true;
    // Called at every key test with the count of key tests so far, before
    // the test is answered.
    DosKeyTestHook keyTestHook = nullptr;
    void* keyTestContext = nullptr;
};

// What a run gave.
struct DosRun {
    OperationTrace trace;
    // The bytes written to standard output.
    std::string output;
    bool exited = false;
    uint8_t exitStatus = 0;
    uint32_t keyTests = 0;
    // Why the run stopped short of its exit; empty when it exited or was
    // stopped by stopDosMachine.
    std::string failure;
};

struct UnicornCloser {
    void operator()(uc_engine* engine) const;
};

// One loaded program and its run. The hooks hold its address, so it stays
// where it was made.
struct DosMachine {
    std::unique_ptr<uc_engine, UnicornCloser> engine;
    DosRunSettings settings;
    DosRun run;
    TraceRecorder recorder;
    bool inRetrace = false;
    bool stopped = false;
    DosMachine() = default;
    DosMachine(const DosMachine&) = delete;
    DosMachine& operator=(const DosMachine&) = delete;
};

// Load `image` with `settings` and reset the emulated adapter; false, with
// run.failure saying why, when it cannot be. Tools add hooks of their own to
// `machine.engine` in between.
bool loadDosProgram(DosMachine& machine, const std::vector<uint8_t>& image, const DosRunSettings& settings);

// Run to the exit, or to a stop; false with run.failure set when the run
// ended any other way. The trace is complete once this returns.
bool runDosProgram(DosMachine& machine);

// End the run early, from a hook, for a tool that has seen enough.
void stopDosProgram(DosMachine& machine);

// Load and run in one.
DosRun runComImage(const std::vector<uint8_t>& image, const DosRunSettings& settings);

// A file's bytes; false with `error` set when it cannot be read.
bool readImageFile(const std::string& path, std::vector<uint8_t>& image, std::string& error);
