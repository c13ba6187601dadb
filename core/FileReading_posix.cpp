/*
 * Measures and reads a file through plain POSIX calls on the caller's descriptor, which it neither
 * opens nor closes; a failed fstat or read leaves its reason in errno.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "FileReading.h"

// Descriptor 0, standard input, counts as valid.
bool IsValidFile(TTiger160File file) { return file >= 0; }

bool QueryFile(TTiger160File file, TFileState& state) {
    struct stat st;
    if (fstat(file, &st) != 0) return false;
    state.Regular = S_ISREG(st.st_mode);
    state.Size = uint64_t(st.st_size);
    state.Seconds = int64_t(st.st_mtim.tv_sec);
    // Can tell apart two same-size writes within one second.
    state.Nanoseconds = int64_t(st.st_mtim.tv_nsec);
    return true;
}

int64_t ReadSome(TTiger160File file, void* buffer, size_t capacity) {
    for (;;) {
        const ssize_t n = read(file, buffer, capacity);
        // EINTR means no byte was transferred yet, so reading again loses nothing.
        if (n >= 0 || errno != EINTR) return int64_t(n);
    }
}

void AdviseSequential(TTiger160File file) {
#if defined(POSIX_FADV_SEQUENTIAL)
    (void)posix_fadvise(file, 0, 0, POSIX_FADV_SEQUENTIAL);  // advice only: a refusal changes nothing
#else
    (void)file;
#endif
}

uint32_t LastSystemError() { return uint32_t(errno); }
void SetLastSystemError(uint32_t error) { errno = int(error); }
