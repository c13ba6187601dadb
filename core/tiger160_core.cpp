// The C interface of libtiger160-core over the front end.
#include "tiger160.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "CryptoAPI.h"
#include "CryptoUtils.h"
#include "FileReading.h"

// The C interface's ids and result codes are the front end's, passed through
// unchanged: every pair pinned.
static_assert(TIGER160_ALG_TIGER128 == ALG_TIGER128 && TIGER160_ALG_TIGER160 == ALG_TIGER160 &&
              TIGER160_ALG_TIGER192 == ALG_TIGER192);
static_assert(TIGER160_OK == HASH_OK && TIGER160_ERR_ALGORITHM == HASH_ERR_ALGORITHM &&
              TIGER160_ERR_HANDLE == HASH_ERR_HANDLE && TIGER160_ERR_CONTEXT == HASH_ERR_CONTEXT &&
              TIGER160_ERR_READ == HASH_ERR_READ && TIGER160_ERR_SIZE == HASH_ERR_SIZE);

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

namespace {

// Tiger160HashLanes: each lane's file is read in pieces of LANE_PIECE bytes
// into a buffer of its own, after the bytes of the last piece that did not
// fill a block. Small pieces stay in the processor's caches between the
// system's copy and the hashing, and keep a thread's memory small; larger
// ones took no less time. The buffers start on a cache line (LANE_BUFFER is
// a multiple of one): the system's copy into a buffer that does not is much
// slower.
constexpr size_t LANE_PIECE = 32 << 10;
constexpr size_t LANE_BUFFER = LANE_PIECE + 64;
constexpr size_t LANE_ALIGN = 64;
constexpr size_t MAX_LANES = 4;

struct TLaneFile {
    bool Busy = false;
    TTiger160File File{};
    size_t Tag = 0;
    TFileState Before;
    uint64_t Total = 0;  // bytes read
    char* Buffer = nullptr;
    size_t Tail = 0;  // bytes at Buffer's start, fewer than a block, read and not compressed
    size_t Avail = 0;  // bytes in Buffer while its whole blocks are in the lane
};

struct TLanesRun {
    size_t Length = 0;  // digest characters
    uint32_t Flags = 0;
    TTiger160NextFile Next = nullptr;
    TTiger160FileDone Done = nullptr;
    void* Context = nullptr;
    char* Scratch = nullptr;  // STACK_BUFFER bytes, for a file hashed by itself
    size_t Width = 1;
    TLaneFile Files[MAX_LANES];
    TTigerLane Lanes[MAX_LANES] = {};
};

// The file of lane l is done with `rc` (from its reading): measured again if
// it was read to its end, its digest given, the lane freed.
void FinishLane(TLanesRun& run, size_t l, int32_t rc) {
    TLaneFile& f = run.Files[l];
    TTigerLane& lane = run.Lanes[l];
    f.Busy = false;
    lane.Blocks = 0;
    if (rc == TIGER160_OK) rc = MeasureAgain(f.File, f.Before);
    char text[TIGER160_TEXT_SIZE] = "";
    if (rc == TIGER160_OK) {
        TTigerContext context;
        TigerInit(&context);
        context.A = lane.Words[0];
        context.B = lane.Words[1];
        context.C = lane.Words[2];
        context.BitCount = 8 * (f.Total - f.Tail);
        TigerUpdate(&context, f.Buffer, f.Tail, PASSES);
        WriteText(context, run.Length, text);
    }
    run.Done(run.Context, f.Tag, rc, text);
}

// Gives lane l its next piece: the bytes left of the last one moved to the
// front, then read after them until a block is whole; or ends the file, with
// the same reads and ends as ReadInto.
void RefillLane(TLanesRun& run, size_t l) {
    TLaneFile& f = run.Files[l];
    TTigerLane& lane = run.Lanes[l];
    const size_t used = f.Avail - f.Tail;  // the whole blocks just compressed
    if (f.Tail > 0 && used > 0) std::memmove(f.Buffer, f.Buffer + used, f.Tail);
    for (;;) {
        if (f.Before.Regular && f.Before.Size > 0 && f.Total == f.Before.Size) return FinishLane(run, l, TIGER160_OK);
        const int64_t n = ReadSome(f.File, f.Buffer + f.Tail, LANE_PIECE);
        if (n < 0) return FinishLane(run, l, TIGER160_ERR_READ);
        if (n == 0) return FinishLane(run, l, TIGER160_OK);
        f.Total += uint64_t(n);
        f.Avail = f.Tail + size_t(n);
        f.Tail = f.Avail % 64;
        if (f.Avail >= 64) {
            lane.Data = reinterpret_cast<const uint8_t*>(f.Buffer);
            lane.Blocks = f.Avail / 64;
            return;
        }
    }
}

// A file from `next` into free lane l: a regular file stays there (unless
// it is read ahead), any other is hashed by itself at once.
void EnterLane(TLanesRun& run, size_t l, TTiger160File file, size_t tag) {
    char text[TIGER160_TEXT_SIZE] = "";
    TFileState before;
    if (!IsValidFile(file)) return run.Done(run.Context, tag, TIGER160_ERR_HANDLE, text);
    if (!QueryFile(file, before)) return run.Done(run.Context, tag, TIGER160_ERR_READ, text);
    const bool ahead = (run.Flags & TIGER160_READ_AHEAD) && before.Size >= AHEAD_MIN_FILE;
    if (!before.Regular || ahead) {
        const int32_t rc = HashMeasured(file, before, run.Flags, run.Length, text, run.Scratch, STACK_BUFFER);
        if (rc != TIGER160_OK) text[0] = '\0';
        return run.Done(run.Context, tag, rc, text);
    }
    TLaneFile& f = run.Files[l];
    f.Busy = true;
    f.File = file;
    f.Tag = tag;
    f.Before = before;
    f.Total = 0;
    f.Tail = 0;
    f.Avail = 0;
    TTigerContext context;
    TigerInit(&context);
    run.Lanes[l] = {nullptr, 0, {context.A, context.B, context.C}};
    if (before.Size > LARGE_FILE) AdviseSequential(file);
    RefillLane(run, l);
}

// Without the lanes' memory: each file by itself, through the stack.
void HashEachByItself(TLanesRun& run) {
    char scratch[STACK_BUFFER];
    TTiger160File file{};
    size_t tag = 0;
    while (run.Next(run.Context, &file, &tag)) {
        char text[TIGER160_TEXT_SIZE] = "";
        TFileState before;
        int32_t rc = !IsValidFile(file)           ? TIGER160_ERR_HANDLE
                     : !QueryFile(file, before) ? TIGER160_ERR_READ
                                                : HashMeasured(file, before, run.Flags, run.Length, text, scratch,
                                                               sizeof scratch);
        if (rc != TIGER160_OK) text[0] = '\0';
        run.Done(run.Context, tag, rc, text);
    }
}

void RunLanes(TLanesRun& run) {
    for (;;) {
        bool more = true;  // `next` has not said "none" since this round began
        for (size_t l = 0; l < run.Width && more; ++l) {
            while (!run.Files[l].Busy) {
                TTiger160File file{};
                size_t tag = 0;
                if (!run.Next(run.Context, &file, &tag)) {
                    more = false;
                    break;
                }
                EnterLane(run, l, file, tag);
            }
        }
        bool busy = false;
        for (size_t l = 0; l < run.Width; ++l) busy = busy || run.Files[l].Busy;
        if (!busy) return;
        TigerCompressLanes(run.Lanes, run.Width);
        for (size_t l = 0; l < run.Width; ++l) {
            if (run.Files[l].Busy && run.Lanes[l].Blocks == 0) RefillLane(run, l);
        }
    }
}

}  // namespace

extern "C" size_t Tiger160LaneCount(void) { return std::min(TigerLaneWidth(), MAX_LANES); }

extern "C" int32_t Tiger160HashLanes(int32_t algorithm, uint32_t flags, TTiger160NextFile next,
                                     TTiger160FileDone done, void* context) {
    const size_t length = HashDigestLength(algorithm);
    if (length == 0) return TIGER160_ERR_ALGORITHM;
    if (!next || !done) return TIGER160_ERR_HANDLE;
    TLanesRun run;
    run.Length = length;
    run.Flags = flags;
    run.Next = next;
    run.Done = done;
    run.Context = context;
    run.Width = Tiger160LaneCount();
    std::unique_ptr<char[]> memory(new (std::nothrow) char[LANE_ALIGN + run.Width * LANE_BUFFER + STACK_BUFFER]);
    if (!memory) {
        HashEachByItself(run);
        return TIGER160_OK;
    }
    char* const buffers = memory.get() + (LANE_ALIGN - reinterpret_cast<uintptr_t>(memory.get()) % LANE_ALIGN);
    for (size_t l = 0; l < run.Width; ++l) run.Files[l].Buffer = buffers + l * LANE_BUFFER;
    run.Scratch = buffers + run.Width * LANE_BUFFER;
    RunLanes(run);
    return TIGER160_OK;
}
