// The C interface of libtiger160-core over the front end.
#include "tiger160.h"

#include <cstring>
#include <string>

#include "CryptoAPI.h"

static_assert(TIGER160_ALG_TIGER160 == ALG_TIGER160 && TIGER160_ERR_SIZE == HASH_ERR_SIZE);

namespace {

THashHandle Inner(const TTiger160Hash* handle) {
    return {static_cast<TTigerContext*>(handle->Context), handle->Algorithm, handle->Passes};
}

void Store(const THashHandle& inner, TTiger160Hash* handle) {
    handle->Context = inner.Context;
    handle->Algorithm = inner.Algorithm;
    handle->Passes = inner.Passes;
}

void CopyText(const std::string& digest, char* text) {
    std::memcpy(text, digest.c_str(), digest.size() + 1);
}

}  // namespace

extern "C" int32_t Tiger160HashInit(TTiger160Hash* handle, int32_t algorithm) {
    if (!handle) return HashInit(nullptr, algorithm);
    THashHandle inner = Inner(handle);
    const int32_t rc = HashInit(&inner, algorithm);
    Store(inner, handle);
    return rc;
}

extern "C" int32_t Tiger160HashUpdate(TTiger160Hash* handle, const void* data, size_t length) {
    if (!handle) return HashUpdate(nullptr, data, length);
    THashHandle inner = Inner(handle);
    const int32_t rc = HashUpdate(&inner, data, length);
    Store(inner, handle);
    return rc;
}

extern "C" int32_t Tiger160HashFinal(TTiger160Hash* handle, char* text, size_t textSize) {
    if (!handle) return TIGER160_ERR_HANDLE;
    if (handle->Context && (!text || textSize <= HashDigestLength(handle->Algorithm))) return TIGER160_ERR_BUFFER;
    THashHandle inner = Inner(handle);
    try {
        std::string digest;
        const int32_t rc = HashFinal(&inner, digest);
        Store(inner, handle);
        if (rc == HASH_OK) CopyText(digest, text);
        return rc;
    } catch (...) {  // no memory for the text; HashFinal has released the context
        Store(inner, handle);
        return TIGER160_ERR_CONTEXT;
    }
}

extern "C" int32_t Tiger160HashFile(int32_t algorithm, const char* fileName, char* text,
                                    size_t textSize) {
    const size_t length = HashDigestLength(algorithm);
    if (length == 0) return TIGER160_ERR_ALGORITHM;
    if (!text || textSize <= length) return TIGER160_ERR_BUFFER;
    try {
        std::string digest;
        const int32_t rc = HashFileByName(algorithm, fileName ? fileName : "", digest);
        if (rc == HASH_OK) CopyText(digest, text);
        return rc;
    } catch (...) {
        return TIGER160_ERR_CONTEXT;
    }
}
