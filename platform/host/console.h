#pragma once

// The host's front end answers the program's keyboard test through a
// function that says whether a key waits. Without one, no key ever arrives.
using KeyWaitingHook = bool (*)(void* context);

void setKeyWaitingHook(KeyWaitingHook hook, void* context);
