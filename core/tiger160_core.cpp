// The C interface of libtiger160-core over the front end.
#include "tiger160.h"

#include <algorithm>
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

// Hashes what `file` yields into `context` until its end, through
// `scratch` (the caller's, on its stack) or a heap buffer for a large file.
int32_t ReadInto(TTiger160File file, const TFileState& before, TTigerContext& context, char* scratch,
                 size_t scratchSize) {
    char* buffer = scratch;
    size_t capacity = scratchSize;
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

// The second measurement of a regular file measured `before` its reading.
int32_t MeasureAgain(TTiger160File file, const TFileState& before) {
    TFileState after;
    if (!QueryFile(file, after)) return TIGER160_ERR_READ;
    return CompareStates(before, after);
}

void WriteText(TTigerContext& context, size_t length, char* text) {
    uint8_t digest[24];
    TigerFinalBytes(&context, PASSES, digest);
    for (size_t i = 0; i < length / 2; ++i) WriteHexLower(digest[i], 2, text + 2 * i);
    text[length] = '\0';
}

// The digest text (`length` characters) of a file measured as `before`,
// read from where it stands to its end through `scratch`.
int32_t HashMeasured(TTiger160File file, const TFileState& before, uint32_t flags, size_t length, char* text,
                     char* scratch, size_t scratchSize) {
    TTigerContext context;
    TigerInit(&context);
    int32_t rc = TIGER160_OK;
    const bool ahead = (flags & TIGER160_READ_AHEAD) && before.Regular && before.Size >= AHEAD_MIN_FILE &&
                       ReadAheadInto(file, before, context, rc);
    if (!ahead) rc = ReadInto(file, before, context, scratch, scratchSize);
    if (rc == TIGER160_OK) rc = MeasureAgain(file, before);
    if (rc != TIGER160_OK) return rc;
    WriteText(context, length, text);
    return TIGER160_OK;
}

// Regular files of up to this size are read whole, two at a time at most,
// and hashed in pairs.
constexpr uint64_t PAIRED_FILE = 32 << 10;

// Reads a regular file of 1 to PAIRED_FILE bytes (as measured `before`)
// whole into `buffer` (PAIRED_FILE bytes) and measures it again: the same
// bytes, ends and results as ReadInto with the check after it. A file that
// yields more than its size said has changed.
int32_t ReadWhole(TTiger160File file, const TFileState& before, char* buffer, size_t& size) {
    size = 0;
    while (size < before.Size) {
        const int64_t n = ReadSome(file, buffer + size, PAIRED_FILE - size);
        if (n < 0) return TIGER160_ERR_READ;
        if (n == 0) break;
        size += size_t(n);
    }
    const int32_t change = MeasureAgain(file, before);
    if (change != TIGER160_OK) return change;
    return size > before.Size ? TIGER160_ERR_CHANGED : TIGER160_OK;
}

// The digest texts of two messages in memory, their whole blocks compressed
// side by side.
void HashPair(const char* first, size_t firstSize, const char* second, size_t secondSize, size_t length,
              char* firstText, char* secondText) {
    TTigerContext a, b;
    TigerInit(&a);
    TigerInit(&b);
    const size_t blocks = std::min(firstSize, secondSize) / 64;
    const auto* x = reinterpret_cast<const uint8_t*>(first);
    const auto* y = reinterpret_cast<const uint8_t*>(second);
    TigerUpdateBlocksPair(&a, x, &b, y, blocks);
    TigerUpdate(&a, x + 64 * blocks, firstSize - 64 * blocks, PASSES);
    TigerUpdate(&b, y + 64 * blocks, secondSize - 64 * blocks, PASSES);
    WriteText(a, length, firstText);
    WriteText(b, length, secondText);
}

void HashWhole(const char* data, size_t size, size_t length, char* text) {
    TTigerContext context;
    TigerInit(&context);
    TigerUpdate(&context, data, size, PASSES);
    WriteText(context, length, text);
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
    TFileState before;
    if (!QueryFile(file, before)) return TIGER160_ERR_READ;
    char scratch[STACK_BUFFER];
    return HashMeasured(file, before, flags, length, text, scratch, sizeof scratch);
}

extern "C" size_t Tiger160HashOpenFiles(int32_t algorithm, const TTiger160File* files, size_t count,
                                        uint32_t flags, char* texts, size_t textSize, int32_t* results) {
    if (!results) return 0;
    const size_t length = HashDigestLength(algorithm);
    const int32_t refused = length == 0                  ? TIGER160_ERR_ALGORITHM
                            : !texts || textSize <= length ? TIGER160_ERR_BUFFER
                            : !files                       ? TIGER160_ERR_HANDLE
                                                           : TIGER160_OK;
    if (refused != TIGER160_OK) {
        for (size_t i = 0; i < count; ++i) results[i] = refused;
        return count;
    }
    // Two halves: a small file read whole waits in the first for the next
    // one, read into the second. Any other file is read through what is free.
    char buffer[2 * PAIRED_FILE];
    size_t waiting = count, waitingSize = 0;  // waiting < count: that file's bytes are in the first half
    size_t handled = count;
    for (size_t i = 0; i < count; ++i) {
        TFileState before;
        if (!IsValidFile(files[i])) {
            results[i] = TIGER160_ERR_HANDLE;
            continue;
        }
        char* text = texts + i * textSize;
        char* spare = waiting < count ? buffer + PAIRED_FILE : buffer;
        if (!QueryFile(files[i], before)) {
            results[i] = TIGER160_ERR_READ;
        } else if (!before.Regular || before.Size == 0 || before.Size > PAIRED_FILE) {
            results[i] = HashMeasured(files[i], before, flags, length, text, spare, buffer + sizeof buffer - spare);
        } else {
            size_t size = 0;
            results[i] = ReadWhole(files[i], before, spare, size);
            if (results[i] == TIGER160_OK && waiting == count) {
                waiting = i;
                waitingSize = size;
            } else if (results[i] == TIGER160_OK) {
                HashPair(buffer, waitingSize, spare, size, length, texts + waiting * textSize, text);
                waiting = count;
            }
        }
        // The system's error of a failed reading is the caller's to read:
        // nothing more is read (the hashing below makes no system call).
        if (results[i] == TIGER160_ERR_READ) {
            handled = i + 1;
            break;
        }
    }
    if (waiting < count) HashWhole(buffer, waitingSize, length, texts + waiting * textSize);
    return handled;
}
