/* The plug-in's whole boundary: two C functions a host loads by name. */
#ifndef TIGER160_PLUGIN_EXPORTS_H
#define TIGER160_PLUGIN_EXPORTS_H

#include <stdint.h>

#if defined(_WIN32)
#define TIGER160_CALL __stdcall
#define TIGER160_EXPORT
#else
#define TIGER160_CALL
#define TIGER160_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Copies "Tiger160" into dest (at most maxLen characters, taken unsigned, then
   a NUL) and returns 40, the length of the digest text. */
TIGER160_EXPORT int32_t TIGER160_CALL Init(char* dest, int32_t maxLen);

/* Copies the 40-character Tiger/160 digest text of the named file into dest
   (at most maxLen characters, taken unsigned, then a NUL) and returns the
   length written; 0 on any failure, with dest untouched. */
TIGER160_EXPORT int32_t TIGER160_CALL GetHash(const char* fileName, char* dest, int32_t maxLen);

typedef int32_t(TIGER160_CALL* TInitFunc)(char* dest, int32_t maxLen);
typedef int32_t(TIGER160_CALL* TGetHashFunc)(const char* fileName, char* dest, int32_t maxLen);

#ifdef __cplusplus
}
#endif

#endif
