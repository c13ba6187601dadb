// The listing of one directory, the walk's only operating-system call of its
// own: one implementation per platform (Directory_posix.cpp,
// Directory_win32.cpp) over the record shared by both (Directory.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// One directory as listed: which directory it is and its entries, unsorted.
struct TDirectoryListing {
    struct TEntry {
        size_t Name = 0;  // offset of its name in Names
        // As the listing gives it: a link is not followed, except with
        // --follow. none: the type could not be had, and the reason follows
        // the name in Names; unknown: no file to hash, and why (or nothing)
        // follows the name.
        std::filesystem::file_type Type = std::filesystem::file_type::none;
    };
    // Which directory it is (device and inode, or volume and file index), to
    // meet it again through a link.
    uint64_t Device = 0, Inode = 0;
    std::string Names;  // the entries' names, each followed by a NUL
    std::vector<TEntry> Entries;
};

// Adds an entry to `listing`; `error` is the reason when `type` is none, and
// when `type` is unknown why it is skipped (empty or null: no regular file).
void AddEntry(TDirectoryListing& listing, const char* name, std::filesystem::file_type type, const char* error);

// Lists the directory `path` into `listing`; `follow`: a link's entry has the
// type of what it leads to. False with `error` set when it cannot be listed,
// `error` alone set when it was listed only in part. A path longer than the
// system takes fails here with its reason, for that directory alone.
bool ListDirectory(const std::string& path, bool follow, TDirectoryListing& listing, std::string& error);

// What opens the directory operand `open` and the names below it, on Windows
// its full \\?\ form (folders deeper than MAX_PATH, names in any script);
// empty where names open as the walk joins them (elsewhere, or when that form
// cannot be had).
std::string DirectoryOpenRoot(const std::string& open);
