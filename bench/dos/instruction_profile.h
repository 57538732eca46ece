#pragma once

// DODECA.COM's instructions counted a frame at a time, by function, as its
// real code runs in the Unicorn harness with an instruction hook.
//
// - A frame is one pass of the driver's loop, delimited by the key tests (int
//   21h function 0Bh). The set-up (start-up, mode set, palette, clearing the
//   memory) is what runs before the loop's first instruction, which a short
//   run of two passes finds: the first jump after the first key test back to
//   code run before it. What runs after the last key test is counted apart.
// - Unicorn's instruction hook sees a rep string instruction once for every
//   iteration, with the count register not yet decremented, and once more
//   with it at 0, when the instruction only ends. So each hook call with CX
//   (ECX under an address-size prefix) not 0 counts as one instruction, and
//   the last one not at all: a rep counts as its iterations, as DOSBox
//   charges it.
// - An instruction belongs to the function whose address range holds it. A
//   call is an arrival at a function's first byte from outside the function:
//   a call or a jump into it, not a loop back to its start.

#include <cstdint>
#include <string>
#include <vector>

#include "function_table.h"

// Counts by function index (function_table.h's FunctionTable).
struct FunctionCounts {
    std::vector<uint64_t> instructions;
    std::vector<uint64_t> repIterations;
    std::vector<uint64_t> calls;
};

struct InstructionProfile {
    std::vector<FunctionCounts> frames;
    FunctionCounts setup;
    bool setupFound = false;
    FunctionCounts teardown;
    // The loop's first instruction, an offset in the program's segment.
    uint16_t loopHead = 0;
};

// The offset of the driver's loop's first instruction; false with `error`
// set when the run shows none.
bool findLoopHead(const std::vector<uint8_t>& image, uint16_t& head, std::string& error);

// Count a run of `passes` passes (a key waits at the end of the last) from
// the loop head `head` on; false with `error` set when the run fails.
bool profileRun(const std::vector<uint8_t>& image, const FunctionTable& functions, uint16_t head,
                uint32_t passes, InstructionProfile& profile, std::string& error);
