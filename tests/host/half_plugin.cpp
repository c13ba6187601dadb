// A library that looks like the plug-in but exports only Init: the host must
// refuse it with a message, not call through a null pointer.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t Init(char* dest, int32_t maxLen) {
    if (dest && maxLen > 0) dest[0] = '\0';
    return 40;
}
