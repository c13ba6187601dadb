#include "Directory.h"

#include <windows.h>

#include <cwchar>

#include "Platform.h"
#include "Redirection_win32.h"
#include "WidePath.h"
#include "Win32Error.h"

namespace fs = std::filesystem;

namespace {

// Appends `name` to the directory `path` with one slash between them, none
// after a bare drive (C:).
void AppendName(std::string& path, const char* name) {
    if (!path.empty() && path.back() != '/' && !(path.size() == 2 && path[1] == ':')) path += '/';
    path += name;
}

// The entry's type from the listing's attributes (no system call): links
// and junctions as symlinks, or with `follow` the type of what they lead to.
fs::file_type ListedType(const std::string& dir, const WIN32_FIND_DATAW& found, const std::string& name,
                         bool follow, std::string& error) {
    const DWORD attributes = found.dwFileAttributes;
    const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                      (found.dwReserved0 == IO_REPARSE_TAG_SYMLINK || found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
    if (link && !follow) return fs::file_type::symlink;
    if (link) {
        std::string path = dir;
        AppendName(path, name.c_str());
        return PathType(path, error);
    }
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? fs::file_type::directory : fs::file_type::regular;
}

}  // namespace

// What opens the directory operand `open` and the names below it: its full
// \\?\ form, the meaning Win32 gives a typed name kept (a listed name's is
// in that form already), without a separator at its end unless a drive's
// root needs it; empty when it cannot be had, and the names then go as the
// walk joins them.
std::string DirectoryOpenRoot(const std::string& open) {
    std::string root = TypedFullPath(open);
    while (root.size() > 1 && root.back() == '\\' && root[root.size() - 2] != ':') root.pop_back();
    return root;
}

// Lists the directory `path` (in its \\?\ form, names as they are) into
// `frame`: which directory it is (volume and file index: links and junctions
// may lead back into it) and its entries, unsorted. Through the wide API, so
// that names in any script and folders deeper than MAX_PATH are listed.
// False with `error` set when it cannot be listed, `error` alone set when it
// was listed only in part.
bool ListDirectory(const std::string& path, bool follow, TDirectoryListing& frame, std::string& error) {
    const std::wstring dir = WidePath(path);
    const HANDLE handle = dir.empty() ? INVALID_HANDLE_VALUE : WithoutRedirection([&] {
        return CreateFileW(dir.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    });
    BY_HANDLE_FILE_INFORMATION info;
    const bool identified = handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info);
    if (!identified) error = dir.empty() ? "the name is not UTF-8 text" : Win32ErrorText(GetLastError());
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    if (!identified) return false;
    frame.Device = info.dwVolumeSerialNumber;
    frame.Inode = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;

    std::string pattern = path;
    AppendName(pattern, "*");
    WIN32_FIND_DATAW found;
    const std::wstring all = WidePath(pattern);
    // The next entries come from the open listing, by its handle.
    const HANDLE listing = WithoutRedirection(
        [&] { return FindFirstFileExW(all.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0); });
    if (listing == INVALID_HANDLE_VALUE) {
        error = Win32ErrorText(GetLastError());
        return false;
    }
    do {
        const wchar_t* wide = found.cFileName;
        if (wide[0] == L'.' && (wide[1] == L'\0' || (wide[1] == L'.' && wide[2] == L'\0'))) continue;
        const std::string name = Utf8(wide, std::wcslen(wide));
        std::string typeError;
        const fs::file_type type = ListedType(path, found, name, follow, typeError);
        AddEntry(frame, name.c_str(), type, typeError.c_str());
    } while (FindNextFileW(listing, &found));
    const DWORD code = GetLastError();
    if (code != ERROR_NO_MORE_FILES) error = Win32ErrorText(code);
    FindClose(listing);
    return true;
}
