#include "CryptoAPI.h"

#include <memory>
#include <new>

#include "FileIO.h"

namespace {

constexpr int32_t TIGER_PASSES = 3;

bool IsSupported(int32_t algorithm) { return uint32_t(algorithm) - uint32_t(ALG_TIGER128) < 3u; }

// Closes a file of the platform layer when the scope ends.
class FileCloser {
public:
    explicit FileCloser(TPlatformFile file) : File(file) {}
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;
    ~FileCloser() {
        if (Open) FileOps().Close(File);
    }
    // Closes now and reports the platform's verdict.
    bool Close() {
        Open = false;
        return FileOps().Close(File);
    }

private:
    TPlatformFile File;
    bool Open = true;
};

}  // namespace

size_t HashDigestLength(int32_t algorithm) {
    switch (algorithm) {
        case ALG_TIGER128: return 32;
        case ALG_TIGER160: return 40;
        case ALG_TIGER192: return 48;
        default: return 0;
    }
}

int32_t HashInit(THashHandle* handle, int32_t algorithm) {
    if (!handle) return HASH_ERR_HANDLE;
    handle->Algorithm = algorithm;
    if (!IsSupported(algorithm)) return HASH_ERR_ALGORITHM;
    handle->Context = new (std::nothrow) TTigerContext;
    if (!handle->Context) return HASH_ERR_CONTEXT;
    TigerInit(handle->Context);
    handle->Passes = TIGER_PASSES;
    return HASH_OK;
}

int32_t HashUpdate(THashHandle* handle, const void* data, size_t length) {
    if (!handle) return HASH_ERR_HANDLE;
    if (!handle->Context) return HASH_ERR_CONTEXT;
    if (!IsSupported(handle->Algorithm)) return HASH_ERR_ALGORITHM;
    TigerUpdate(handle->Context, data, length, uint32_t(handle->Passes));
    return HASH_OK;
}

int32_t HashFinal(THashHandle* handle, std::string& digestText) {
    if (!handle) return HASH_ERR_HANDLE;
    if (!IsSupported(handle->Algorithm)) return HASH_ERR_ALGORITHM;
    if (!handle->Context) return HASH_ERR_CONTEXT;
    // The handle gives up the context first, so it is released on every path.
    std::unique_ptr<TTigerContext> context(handle->Context);
    handle->Context = nullptr;
    const auto bits = uint16_t(4 * HashDigestLength(handle->Algorithm));  // four bits a digit
    digestText = TigerFinal(context.get(), bits, uint32_t(handle->Passes));
    return HASH_OK;
}

int64_t GetFileSizeByName(const std::string& fileName) {
    TPlatformFile file = {};
    if (!FileOps().Open(fileName.c_str(), &file)) return -1;
    FileCloser closer(file);
    uint64_t size = 0;
    const bool measured = FileOps().Size(file, &size) && size <= uint64_t(INT64_MAX);
    if (!closer.Close() || !measured) return -1;
    return int64_t(size);
}

bool HashFileRange(THashHandle* handle, const std::string& fileName, uint64_t startOffset,
                   uint64_t endPosition) {
    if (startOffset > endPosition) return false;
    TPlatformFile file = {};
    if (!FileOps().Open(fileName.c_str(), &file)) return false;
    FileCloser closer(file);
    // A file just opened stands at its first byte: only another start needs a seek.
    if (startOffset != 0 && !FileOps().Seek(file, startOffset)) return false;

    const uint64_t remaining = endPosition - startOffset;
    uint64_t done = 0;
    // Page-aligned: the kernel copies a cached page into an aligned buffer
    // markedly faster (about a fifth less time per read).
    alignas(4096) uint8_t buffer[HASH_READ_CHUNK];
    while (done < remaining) {  // an empty range needs no read
        const int64_t n = FileOps().Read(file, buffer, HASH_READ_CHUNK);
        if (n <= 0) return false;  // a read error, or the file ended early
        if (uint64_t(n) >= remaining - done) {
            // Bytes past the measured end (the file grew) are ignored.
            HashUpdate(handle, buffer, size_t(remaining - done));
            break;
        }
        HashUpdate(handle, buffer, size_t(n));
        done += uint64_t(n);
    }
    return closer.Close();
}

int32_t HashFileByName(int32_t algorithm, const std::string& fileName, std::string& digestText) {
    THashHandle handle = {};
    const int64_t size = GetFileSizeByName(fileName);
    if (size < 0) return HASH_ERR_SIZE;

    int32_t rc = HashInit(&handle, algorithm);
    // Owns the context until HashFinal takes it, also if anything throws.
    std::unique_ptr<TTigerContext> context(handle.Context);
    if (rc == HASH_OK && !HashFileRange(&handle, fileName, 0, uint64_t(size))) rc = HASH_ERR_READ;
    if (rc == HASH_OK) {
        context.release();
        rc = HashFinal(&handle, digestText);
    }
    return rc;
}
