#pragma once

#include <csignal>
#include <cstdint>

// A signal whose default action ends the process and that a handler may
// catch: every such signal but SIGKILL and SIGSTOP.
struct EndingSignal {
    int number;
    // A fault is the kernel's answer to the instruction that a thread runs
    // (a bad address, an illegal or trapping instruction, a division by
    // zero). Blocking it does not hold it off: the kernel then ends the
    // process at once.
    bool fault;
};

// Each signal once, so they fit in NSIG, which counts every signal there is.
struct EndingSignals {
    EndingSignal signals[NSIG];
    uint32_t count;
};

// List every ending signal: those of fixed numbers, then the real-time
// signals.
EndingSignals listEndingSignals();
