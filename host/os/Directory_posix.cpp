#include "Directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "Platform.h"

namespace fs = std::filesystem;

namespace {

// The type as the listing gives it (no system call), else from an fstatat
// beside it; with `follow`, the type of what a link points to. none with
// `failure` set when it cannot be had. `device`: the device of what a link
// leads to, when it was looked at.
fs::file_type ListedType(int dir, const dirent& entry, bool follow, int& failure, uint64_t& device) {
    switch (entry.d_type) {
        case DT_REG: return fs::file_type::regular;
        case DT_DIR: return fs::file_type::directory;
        case DT_LNK:
            if (!follow) return fs::file_type::symlink;
            break;
        case DT_UNKNOWN: break;
        default: return fs::file_type::unknown;  // special files are not hashed in walks
    }
    struct stat st;
    if (fstatat(dir, entry.d_name, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        failure = errno;
        return fs::file_type::none;
    }
    device = uint64_t(st.st_dev);
    if (S_ISREG(st.st_mode)) return fs::file_type::regular;
    if (S_ISDIR(st.st_mode)) return fs::file_type::directory;
    if (S_ISLNK(st.st_mode)) return fs::file_type::symlink;
    return fs::file_type::unknown;
}

}  // namespace

std::string DirectoryOpenRoot(const std::string&) { return {}; }

// Straight from readdir; which directory it is from the open listing.
bool ListDirectory(const std::string& path, bool follow, TDirectoryListing& frame, std::string& error) {
    DIR* listing = opendir(path.c_str());
    struct stat st;
    if (!listing || fstat(dirfd(listing), &st) != 0) {
        error = std::strerror(errno);
        if (listing) closedir(listing);
        return false;
    }
    frame.Device = uint64_t(st.st_dev);
    frame.Inode = uint64_t(st.st_ino);
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(listing);
        if (!entry) {
            if (errno != 0) error = std::strerror(errno);
            break;
        }
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        int failure = 0;
        uint64_t device = frame.Device;
        const fs::file_type type = ListedType(dirfd(listing), *entry, follow, failure, device);
        // A file a followed link leads to on another file system, one whose
        // files have no true size (/proc/self/pagemap), is not read.
        std::string kind;
        if (type == fs::file_type::regular && device != frame.Device) kind = PseudoFileSystem(path + '/' + name);
        if (!kind.empty()) {
            kind = "on a " + kind + " file system, whose files have no true size: not hashed (name it to hash it)";
            AddEntry(frame, name, fs::file_type::unknown, kind.c_str());
            continue;
        }
        AddEntry(frame, name, type, failure != 0 ? std::strerror(failure) : nullptr);
    }
    closedir(listing);
    return true;
}
