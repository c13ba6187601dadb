// The C interface of libtiger160-core over the front end.
#include "tiger160.h"

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "CryptoAPI.h"
#include "CryptoUtils.h"
#include "FileReading.h"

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

// Reads of this size on the stack serve small files in one read and match
// what a pipe delivers at once. Large files get a heap buffer, whose
// allocation is nothing beside their hashing and which takes fewer reads.
constexpr size_t STACK_BUFFER = 64 << 10;
constexpr size_t HEAP_BUFFER = 256 << 10;
constexpr uint64_t LARGE_FILE = 1 << 20;
constexpr uint32_t PASSES = 3;

// Hashes what `file` yields into `context` until its end.
int32_t ReadInto(TTiger160File file, const TFileState& before, TTigerContext& context) {
    char stackBuffer[STACK_BUFFER];
    char* buffer = stackBuffer;
    size_t capacity = sizeof stackBuffer;
    std::unique_ptr<char[]> heapBuffer;
    if (before.Regular && before.Size > LARGE_FILE) {
        heapBuffer.reset(new (std::nothrow) char[HEAP_BUFFER]);
        if (heapBuffer) {
            buffer = heapBuffer.get();
            capacity = HEAP_BUFFER;
        }
        AdviseSequential(file);
    }
    for (uint64_t total = 0;;) {
        // A regular file's size reached: from wherever it started, it is at
        // its end unless it changed, which the measurement after tells.
        if (before.Regular && before.Size > 0 && total == before.Size) return TIGER160_OK;
        const int64_t n = ReadSome(file, buffer, capacity);
        if (n < 0) {
            const uint32_t error = LastSystemError();  // for the caller's message, past the buffer's release
            heapBuffer.reset();
            SetLastSystemError(error);
            return TIGER160_ERR_READ;
        }
        if (n == 0) return TIGER160_OK;
        TigerUpdate(&context, buffer, size_t(n), PASSES);
        total += uint64_t(n);
    }
}

// Read-ahead: the reading thread fills buffer i % AHEAD_BUFFERS while the
// caller hashes the ones before it; at most AHEAD_BUFFERS are held.
constexpr size_t AHEAD_BUFFER = 256 << 10;
constexpr size_t AHEAD_BUFFERS = 4;
constexpr uint64_t AHEAD_MIN_FILE = 32 << 20;

struct TReadAhead {
    TTiger160File File;
    uint64_t Size = 0;  // as measured before: reached, the file is at its end (see ReadInto)
    std::unique_ptr<char[]> Memory;
    int64_t Length[AHEAD_BUFFERS] = {};  // bytes of each filled buffer; 0: the end, -1: an error
    uint32_t Error = 0;                  // the reading thread's system error
    std::mutex Mutex;
    std::condition_variable Changed;
    size_t Filled = 0;    // buffers filled
    size_t Consumed = 0;  // buffers hashed
    bool Stop = false;

    char* Buffer(size_t i) { return Memory.get() + (i % AHEAD_BUFFERS) * AHEAD_BUFFER; }
};

void ReadAheadLoop(TReadAhead& ahead) {
    uint64_t total = 0;
    for (size_t i = 0;; ++i) {
        {
            std::unique_lock<std::mutex> lock(ahead.Mutex);
            ahead.Changed.wait(lock, [&] { return ahead.Stop || ahead.Filled - ahead.Consumed < AHEAD_BUFFERS; });
            if (ahead.Stop) return;
        }
        const int64_t n = total == ahead.Size ? 0 : ReadSome(ahead.File, ahead.Buffer(i), AHEAD_BUFFER);
        const uint32_t error = n < 0 ? LastSystemError() : 0;
        if (n > 0) total += uint64_t(n);
        {
            std::lock_guard<std::mutex> lock(ahead.Mutex);
            ahead.Length[i % AHEAD_BUFFERS] = n;
            ahead.Error = error;
            ahead.Filled = i + 1;
        }
        ahead.Changed.notify_all();
        if (n <= 0) return;
    }
}

// Hashes a large regular file read on another thread; false when that
// thread or its memory could not be had (nothing was read).
bool ReadAheadInto(TTiger160File file, const TFileState& before, TTigerContext& context, int32_t& rc) {
    TReadAhead ahead;
    ahead.File = file;
    ahead.Size = before.Size;
    ahead.Memory.reset(new (std::nothrow) char[AHEAD_BUFFERS * AHEAD_BUFFER]);
    if (!ahead.Memory) return false;
    std::thread reader;
    try {
        reader = std::thread(ReadAheadLoop, std::ref(ahead));
    } catch (...) {  // out of threads
        return false;
    }
    rc = TIGER160_OK;
    for (size_t i = 0;; ++i) {
        int64_t n = 0;
        {
            std::unique_lock<std::mutex> lock(ahead.Mutex);
            ahead.Changed.wait(lock, [&] { return ahead.Filled > i; });
            n = ahead.Length[i % AHEAD_BUFFERS];
        }
        if (n <= 0) {
            if (n < 0) rc = TIGER160_ERR_READ;
            break;
        }
        TigerUpdate(&context, ahead.Buffer(i), size_t(n), PASSES);
        {
            std::lock_guard<std::mutex> lock(ahead.Mutex);
            ahead.Consumed = i + 1;
        }
        ahead.Changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(ahead.Mutex);
        ahead.Stop = true;
    }
    ahead.Changed.notify_all();
    reader.join();
    ahead.Memory.reset();
    if (rc != TIGER160_OK) SetLastSystemError(ahead.Error);  // the reading thread's, past the buffers' release
    return true;
}

// What a regular file's two measurements say of its reading.
int32_t CompareStates(const TFileState& before, const TFileState& after) {
    if (!before.Regular || !after.Regular) return TIGER160_OK;  // pipes and devices have no version to keep
    if (after.Size < before.Size) return TIGER160_ERR_TRUNCATED;
    if (after.Size != before.Size || after.Seconds != before.Seconds || after.Nanoseconds != before.Nanoseconds) {
        return TIGER160_ERR_CHANGED;
    }
    return TIGER160_OK;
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

extern "C" int32_t Tiger160HashOpenFile(int32_t algorithm, TTiger160File file, uint32_t flags, char* text,
                                        size_t textSize) {
    const size_t length = HashDigestLength(algorithm);
    if (length == 0) return TIGER160_ERR_ALGORITHM;
    if (!text || textSize <= length) return TIGER160_ERR_BUFFER;
    if (!IsValidFile(file)) return TIGER160_ERR_HANDLE;
    TFileState before, after;
    if (!QueryFile(file, before)) return TIGER160_ERR_READ;
    TTigerContext context;
    TigerInit(&context);
    int32_t rc = TIGER160_OK;
    const bool ahead = (flags & TIGER160_READ_AHEAD) && before.Regular && before.Size >= AHEAD_MIN_FILE &&
                       ReadAheadInto(file, before, context, rc);
    if (!ahead) rc = ReadInto(file, before, context);
    if (rc != TIGER160_OK) return rc;
    if (!QueryFile(file, after)) return TIGER160_ERR_READ;
    const int32_t change = CompareStates(before, after);
    if (change != TIGER160_OK) return change;
    uint8_t digest[24];
    TigerFinalBytes(&context, PASSES, digest);
    for (size_t i = 0; i < length / 2; ++i) WriteHexLower(digest[i], 2, text + 2 * i);
    text[length] = '\0';
    return TIGER160_OK;
}
