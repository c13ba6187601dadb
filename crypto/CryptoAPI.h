// Hashing front end: algorithm ids, result codes, the digest handle, and the
// digest of a named file read through the platform file layer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "Tiger.h"

constexpr int32_t ALG_TIGER128 = 273;
constexpr int32_t ALG_TIGER160 = 274;
constexpr int32_t ALG_TIGER192 = 275;

enum THashResult : int32_t {
    HASH_OK = 0,
    HASH_ERR_ALGORITHM = 1,  // not one of the three ids
    HASH_ERR_HANDLE = 2,     // null handle
    HASH_ERR_CONTEXT = 3,    // the handle holds no engine context (or none could be made)
    HASH_ERR_READ = 4,       // opening, positioning or reading up to the expected end failed
    HASH_ERR_SIZE = 5,       // the file's size was not obtained
};

// The caller zero-fills a handle before HashInit.
struct THashHandle {
    TTigerContext* Context;  // owned while not null
    int32_t Algorithm;       // the id last given to HashInit
    int32_t Passes;          // 3
};

// Bytes read per call while hashing a file.
constexpr uint32_t HASH_READ_CHUNK = 4096;

// Characters of the digest text of an algorithm: 32, 40 or 48; 0 for an
// unsupported id.
size_t HashDigestLength(int32_t algorithm);

int32_t HashInit(THashHandle* handle, int32_t algorithm);
int32_t HashUpdate(THashHandle* handle, const void* data, size_t length);
// digestText is assigned only on HASH_OK; the context is released.
int32_t HashFinal(THashHandle* handle, std::string& digestText);

// The file's size in bytes, or -1 when it cannot be opened or measured.
int64_t GetFileSizeByName(const std::string& fileName);
// Feeds bytes [startOffset, endPosition) of the file to the handle.
bool HashFileRange(THashHandle* handle, const std::string& fileName, uint64_t startOffset,
                   uint64_t endPosition);
int32_t HashFileByName(int32_t algorithm, const std::string& fileName, std::string& digestText);
