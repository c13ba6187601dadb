#include "plugin_exports.h"

#include <string>

#include "CryptoAPI.h"

// A 32-bit Windows host may call in with the stack aligned to only 4 bytes,
// while the compiler keeps SSE values in 16-byte aligned stack slots: the
// exports realign the stack on entry, so everything below runs aligned.
#if defined(_WIN32) && defined(__i386__)
#define TIGER160_ENTRY __attribute__((force_align_arg_pointer))
#else
#define TIGER160_ENTRY
#endif

namespace {

constexpr char ALGORITHM_NAME[] = "Tiger160";
constexpr int32_t DIGEST_LENGTH = 40;

// Copies up to maxLen characters of src (stopping at its NUL), then a NUL.
// Returns the number of characters copied.
int32_t BoundedCopy(char* dest, const char* src, uint32_t maxLen) {
    uint32_t i = 0;
    for (; i < maxLen && src[i] != '\0'; ++i) dest[i] = src[i];
    dest[i] = '\0';
    return int32_t(i);
}

}  // namespace

extern "C" TIGER160_ENTRY int32_t TIGER160_CALL Init(char* dest, int32_t maxLen) {
    if (dest) BoundedCopy(dest, ALGORITHM_NAME, uint32_t(maxLen));
    return DIGEST_LENGTH;
}

extern "C" TIGER160_ENTRY int32_t TIGER160_CALL GetHash(const char* fileName, char* dest, int32_t maxLen) {
    if (!dest) return 0;
    try {
        std::string digest;
        if (HashFileByName(ALG_TIGER160, fileName ? fileName : "", digest) != HASH_OK) return 0;
        return BoundedCopy(dest, digest.c_str(), uint32_t(maxLen));
    } catch (...) {  // a failed allocation: nothing crosses into the host
        return 0;
    }
}
