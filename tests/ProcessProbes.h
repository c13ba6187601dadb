// What a test can see of its own process: open descriptors or handles.
#pragma once
#include <string>

#ifdef _WIN32
#include <windows.h>

// The number of open handles of the process (wine always reports 0;
// FileIsClosed below still sees a handle left open there).
inline int OpenDescriptorCount() {
    DWORD n = 0;
    return GetProcessHandleCount(GetCurrentProcess(), &n) ? int(n) : -1;
}

// A handle that does not share deleting keeps its file from being renamed.
inline bool FileIsClosed(const std::string& path) {
    const std::string moved = path + ".moved";
    return MoveFileExA(path.c_str(), moved.c_str(), 0) && MoveFileExA(moved.c_str(), path.c_str(), 0);
}
#else
#include <dirent.h>

// The number of open file descriptors (entries of /proc/self/fd, less the
// one this count itself uses).
inline int OpenDescriptorCount() {
    DIR* d = opendir("/proc/self/fd");
    if (!d) return -1;
    int n = 0;
    while (readdir(d)) ++n;
    closedir(d);
    return n - 3;  // ".", ".." and the descriptor of d
}

// Nothing on POSIX shows it; OpenDescriptorCount does the work there.
inline bool FileIsClosed(const std::string&) { return true; }
#endif
