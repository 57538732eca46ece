#include "signals/ending_signals.h"

namespace {

// Some are not on every architecture, hence the conditions.
constexpr EndingSignal fixedEndingSignals[] = {
    {SIGHUP, false},    {SIGINT, false},  {SIGQUIT, false},   {SIGILL, true},   {SIGTRAP, true},
    {SIGABRT, false},   {SIGBUS, true},   {SIGFPE, true},     {SIGUSR1, false}, {SIGSEGV, true},
    {SIGUSR2, false},   {SIGPIPE, false}, {SIGALRM, false},   {SIGTERM, false},
#ifdef SIGSTKFLT
    {SIGSTKFLT, false},
#endif
    {SIGXCPU, false},   {SIGXFSZ, false}, {SIGVTALRM, false}, {SIGPROF, false},
#ifdef SIGPOLL
    {SIGPOLL, false},
#endif
#ifdef SIGPWR
    {SIGPWR, false},
#endif
    {SIGSYS, false},
};

} // namespace

EndingSignals listEndingSignals()
{
    EndingSignals list{};
    for (const EndingSignal& signal : fixedEndingSignals) {
        list.signals[list.count++] = signal;
    }
    // The real-time range is known only at run time, as the C library keeps
    // the first few of them for itself.
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) {
        list.signals[list.count++] = {number, false};
    }
    return list;
}
