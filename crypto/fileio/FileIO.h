// The platform file layer: the only code that calls the operating system's
// file API. One implementation per platform (FileIO_posix.cpp, FileIO_win32.cpp).
#pragma once
#include <cstddef>
#include <cstdint>

// An open file: a descriptor on POSIX, a HANDLE on Win32.
struct TPlatformFile {
    intptr_t Handle;
    uint64_t OpenedSize;  // POSIX: the size the opening's own check saw, for Size
};

// The file operations the front end uses, as one table so that tests can
// count or fail them (SetFileOpsForTesting). Production code always runs
// PLATFORM_FILE_OPS through the one indirection of FileOps().
struct TFileOps {
    // Opens an existing regular file for reading, other readers allowed and
    // writers refused as far as the platform can tell. Never blocks.
    bool (*Open)(const char* fileName, TPlatformFile* file);
    // The file's size in bytes; false where it cannot be told (on POSIX, a
    // size of 0 on a file that yields data, as procfs reports).
    bool (*Size)(TPlatformFile file, uint64_t* size);
    // Positions the file at `offset` bytes from its start.
    bool (*Seek)(TPlatformFile file, uint64_t offset);
    // Reads up to `capacity` bytes: the count delivered (0 at end of file),
    // or -1 on error. Interrupted reads are retried.
    int64_t (*Read)(TPlatformFile file, void* buffer, uint32_t capacity);
    // Closes the file; false if the platform reported an error.
    bool (*Close)(TPlatformFile file);
};

extern const TFileOps PLATFORM_FILE_OPS;

const TFileOps& FileOps();

// Replaces the file operations for tests; nullptr restores PLATFORM_FILE_OPS.
void SetFileOpsForTesting(const TFileOps* ops);
