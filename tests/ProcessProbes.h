// What a test can see of its own process on Linux.
#pragma once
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
