#include "platform/console.h"

#include <cstdio>

#include "host/console.h"

namespace {

KeyWaitingHook keyWaitingHook = nullptr;
void* keyWaitingContext = nullptr;

} // namespace

void setKeyWaitingHook(KeyWaitingHook hook, void* context)
{
    keyWaitingHook = hook;
    keyWaitingContext = context;
}

bool isKeyWaiting()
{
    return keyWaitingHook != nullptr && keyWaitingHook(keyWaitingContext);
}

int16_t printText(const char* text)
{
    // Without the flush a full or closed standard output would still report
    // the whole line as written: the failure shows only at the flush.
    const int written = std::printf("%s", text);
    if (written < 0 || std::fflush(stdout) != 0) {
        return -1;
    }
    return static_cast<int16_t>(written);
}
