// POSIX file layer. Share mode: readers take a shared advisory lock of both
// kinds Linux programs use (flock and an open-file-description lock), so a
// file under another process's exclusive lock of either kind is refused.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "FileIO.h"

namespace {

constexpr off_t SEQUENTIAL_ADVICE_MIN = 128 << 10;

int Fd(TPlatformFile file) { return static_cast<int>(file.Handle); }

// A shared lock without blocking; only a conflicting lock held elsewhere
// refuses the file (a file system without lock support does not).
bool TakeSharedLocks(int fd) {
    if (flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) return false;
#ifdef F_OFD_SETLK
    struct flock lock = {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;  // l_start = l_len = 0: the whole file
    if (fcntl(fd, F_OFD_SETLK, &lock) != 0 && (errno == EAGAIN || errno == EACCES)) return false;
#endif
    return true;
}

bool PosixOpen(const char* fileName, TPlatformFile* file) {
    // A special file is refused unopened: opening one can act on others (a
    // FIFO's waiting writer is let through, a device may reset or rewind).
    struct stat st;
    if (stat(fileName, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // Non-blocking, and checked again once open, so a FIFO or device put in
    // the file's place meanwhile cannot hang the open.
    const int fd = open(fileName, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !TakeSharedLocks(fd)) {
        close(fd);
        return false;
    }
    if (st.st_size < 0) {
        close(fd);
        return false;
    }
    // Read-ahead pays only beyond the kernel's default window; a small file
    // is spared the call.
    if (st.st_size > SEQUENTIAL_ADVICE_MIN) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    file->Handle = fd;
    file->OpenedSize = static_cast<uint64_t>(st.st_size);
    return true;
}

// The size the opening saw once open: a second fstat would only repeat it.
// A size of 0 is confirmed by a read of one byte at the start: procfs and
// similar file systems report 0 for files that hold data, whose digest would
// otherwise be the empty message's. pread leaves the file position alone.
bool PosixSize(TPlatformFile file, uint64_t* size) {
    if (file.OpenedSize == 0) {
        char probe;
        ssize_t n;
        do n = pread(Fd(file), &probe, 1, 0);
        while (n < 0 && errno == EINTR);
        if (n != 0) return false;  // data behind a size of 0, or a read error
    }
    *size = file.OpenedSize;
    return true;
}

bool PosixSeek(TPlatformFile file, uint64_t offset) {
    if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
    return lseek(Fd(file), static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

int64_t PosixRead(TPlatformFile file, void* buffer, uint32_t capacity) {
    for (;;) {
        const ssize_t n = read(Fd(file), buffer, capacity);
        if (n >= 0) return n;
        if (errno != EINTR) return -1;
    }
}

bool PosixClose(TPlatformFile file) {
    // On Linux the descriptor is released even when close reports EINTR.
    return close(Fd(file)) == 0 || errno == EINTR;
}

}  // namespace

const TFileOps PLATFORM_FILE_OPS = {PosixOpen, PosixSize, PosixSeek, PosixRead, PosixClose};
