// What Tiger160HashOpenFile needs of the system: one implementation per
// platform (FileReading_posix.cpp, FileReading_win32.cpp).
#pragma once
#include <cstddef>
#include <cstdint>

#include "tiger160.h"

// A file as measured before and after its reading.
struct TFileState {
    bool Regular = false;  // a file with a size and a time that mean something
    uint64_t Size = 0;
    int64_t Seconds = 0;      // modification time
    int64_t Nanoseconds = 0;  // within the second (Windows: its 100 ns steps)
};

bool IsValidFile(TTiger160File file);

// False with the system's error left as the failing call set it.
bool QueryFile(TTiger160File file, TFileState& state);

// Reads up to `capacity` bytes: the count read, 0 at the end, -1 on error
// (the system's error kept). Interrupted reads are retried.
int64_t ReadSome(TTiger160File file, void* buffer, size_t capacity);

// Tells the system that the file will be read once, start to end.
void AdviseSequential(TTiger160File file);

// The system's last error (errno, GetLastError), to keep it across the
// calls made after a failure.
uint32_t LastSystemError();
void SetLastSystemError(uint32_t error);
