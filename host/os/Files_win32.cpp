// Files on Windows: opening, asking about and measuring them by their wide
// names, list files and their locks, and which file a name or handle is.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "Platform.h"
#include "Redirection_win32.h"
#include "WidePath.h"
#include "Win32Error.h"

namespace {

constexpr char IN_USE[] = "in use by another program";

// Why a name could not be had, worded as on Linux where the meaning is the same.
std::string NameErrorText(DWORD code) {
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return "No such file or directory";
    if (code == ERROR_SHARING_VIOLATION) return IN_USE;
    return Win32ErrorText(code);
}

// A wildcard pattern that matched nothing, taken as a name: no Windows name
// holds * or ?, so there is no such file (the system calls it an invalid
// name). The ? of a \\?\ prefix is none.
bool IsPattern(const std::string& path) {
    const size_t from = path.rfind("\\\\?\\", 0) == 0 ? 4 : 0;
    return path.find_first_of("*?", from) != std::string::npos;
}

// `path` opened for nothing but asking about it (a folder too), links
// followed; INVALID_HANDLE_VALUE with the last error set.
HANDLE OpenToAsk(const std::wstring& path) {
    return WithoutRedirection([&] {
        return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    });
}

bool Attributes(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA& data) {
    const std::wstring wide = WidePath(path);
    if (wide.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    return WithoutRedirection([&] { return GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data); }) != 0;
}

// _wopen of a UTF-8 path in its wide form; a name that does not convert, or
// holds a wildcard, names nothing (ENOENT). A file another program holds
// without sharing it is EBUSY (the C run-time says EACCES, as for a folder).
int OpenWide(const std::string& path, int flags, int mode = 0) {
    const std::wstring wide = WidePath(path);
    if (wide.empty() || IsPattern(path)) {
        errno = ENOENT;
        return -1;
    }
    const int fd = WithoutRedirection([&] { return _wopen(wide.c_str(), flags, mode); });
    if (fd < 0 && errno == EACCES && GetLastError() == ERROR_SHARING_VIOLATION) errno = EBUSY;
    return fd;
}

bool IsDirectory(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    return Attributes(path, data) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace
std::string DescribeFailure(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!Attributes(path, data)) return NameErrorText(GetLastError());
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return "Is a directory";
    const std::wstring wide = WidePath(path);
    HANDLE h = WithoutRedirection([&] {
        return CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    });
    if (h == INVALID_HANDLE_VALUE) return NameErrorText(GetLastError());
    const bool disk = GetFileType(h) == FILE_TYPE_DISK;
    CloseHandle(h);
    if (!disk) return "not a regular file";
    h = WithoutRedirection(
        [&] { return CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr); });
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_SHARING_VIOLATION) return std::string(IN_USE) + " (open for writing)";
        return Win32ErrorText(code);
    }
    CloseHandle(h);
    return "read error";
}

bool OpenForReading(const std::string& path, bool walked, TTiger160File& file, std::string& error) {
    const std::wstring wide = WidePath(path);
    if (IsPattern(path)) {
        error = NameErrorText(ERROR_FILE_NOT_FOUND);
        return false;
    }
    if (wide.empty()) {
        error = path.empty() ? NameErrorText(ERROR_FILE_NOT_FOUND) : "the name is not UTF-8 text";
        return false;
    }
    file = WithoutRedirection([&] {
        return CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    });
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // A folder cannot be opened as a file: the system says access denied.
        error = code == ERROR_ACCESS_DENIED && IsDirectory(path) ? "Is a directory" : NameErrorText(code);
        return false;
    }
    // A walk lists files by their \\?\ names, which no device has; should
    // one be met all the same, it is not read: a console or serial port
    // would wait for input.
    if (walked && GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        error = "not a regular file, skipped";
        return false;
    }
    return true;
}

bool CloseFile(TTiger160File file) { return CloseHandle(file) != 0; }

TTiger160File StandardInputFile() { return GetStdHandle(STD_INPUT_HANDLE); }

std::string SystemErrorText() { return Win32ErrorText(GetLastError()); }

std::string ReadErrorText() { return SystemErrorText(); }

std::filesystem::file_type PathType(const std::string& path, std::string& error) {
    using std::filesystem::file_type;
    if (IsDeviceName(path)) return file_type::character;
    if (IsPattern(path)) {
        error = NameErrorText(ERROR_FILE_NOT_FOUND);
        return file_type::none;
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!Attributes(path, data)) {
        error = NameErrorText(GetLastError());
        return file_type::none;
    }
    DWORD attributes = data.dwFileAttributes;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A link or junction: what it leads to.
        const HANDLE h = OpenToAsk(WidePath(path));
        BY_HANDLE_FILE_INFORMATION info;
        const bool known = h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &info);
        if (!known) error = NameErrorText(GetLastError());
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        if (!known) return file_type::none;
        attributes = info.dwFileAttributes;
    }
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? file_type::directory : file_type::regular;
}

std::string PseudoFileSystem(const std::string&) { return {}; }  // no such file systems

bool DirectoryDevice(const std::string& path, uint64_t& device, std::string& error) {
    const std::wstring wide = WidePath(path);
    const HANDLE h = wide.empty() ? INVALID_HANDLE_VALUE : OpenToAsk(wide);
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &info);
    if (!known) error = wide.empty() ? "the name is not UTF-8 text" : NameErrorText(GetLastError());
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (known) device = info.dwVolumeSerialNumber;
    return known;
}

bool SameFile(const std::string& a, const std::string& b) {
    // By volume and file index, through the wide API: the C++ library takes
    // a narrow name in the ANSI code page, not as UTF-8.
    BY_HANDLE_FILE_INFORMATION info[2];
    bool known = true;
    for (int i = 0; i < 2; ++i) {
        const HANDLE h = OpenToAsk(WidePath(i == 0 ? a : b));
        known = known && h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &info[i]);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    return known && info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

bool PathExists(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    return IsDeviceName(path) || Attributes(path, data);
}

bool PathIsMissing(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (IsPattern(path)) return true;
    if (IsDeviceName(path) || Attributes(path, data)) return false;
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

bool FileSize(const std::string& path, uint64_t& size) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!Attributes(path, data) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    size = uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    return true;
}

int OpenListFile(const std::string& path, bool) {
    const int fd = OpenWide(path, _O_RDONLY | _O_BINARY);
    // A folder cannot be opened as a file: the C run-time says EACCES.
    if (fd < 0 && errno == EACCES && IsDirectory(path)) errno = EISDIR;
    return fd;
}

int OpenListForAppending(const std::string& path) {
    return OpenWide(path, _O_RDWR | _O_APPEND | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
}

TLockOutcome LockList(int fd, bool wait) {
    const HANDLE file = HANDLE(_get_osfhandle(fd));
    OVERLAPPED at = {};
    at.Offset = 0xffffffff;  // the last byte of the largest file: no list's data
    at.OffsetHigh = 0x7fffffff;
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    if (LockFileEx(file, flags, 0, 1, 0, &at)) return LOCK_TAKEN;
    if (!wait && GetLastError() == ERROR_LOCK_VIOLATION) return LOCK_BUSY;
    return LOCK_FAILED;
}

std::string LinkTarget(const std::string& path) { return path; }

int OpenForWriting(const std::string& path) {
    if (IsDeviceName(path)) return _open(path.c_str(), _O_WRONLY | _O_BINARY);
    return OpenWide(path, _O_WRONLY | _O_BINARY);
}
namespace {

// What a handle says of a file on disk that is no folder.
bool HandleInformation(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr || GetFileType(handle) != FILE_TYPE_DISK) return false;
    return GetFileInformationByHandle(handle, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

TFileId InformationFileId(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber, uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

// The identity of a file handle, for a file on disk that is no folder.
bool HandleFileId(HANDLE handle, TFileId& id) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!HandleInformation(handle, info)) return false;
    id = InformationFileId(info);
    return true;
}

}  // namespace

bool PathFileId(const std::string& path, TFileId& id) {
    if (IsDeviceName(path) || IsPattern(path)) return false;
    const std::wstring wide = WidePath(path);
    if (wide.empty()) return false;
    const HANDLE handle = OpenToAsk(wide);
    const bool known = HandleFileId(handle, id);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    return known;
}


bool DescriptorFileId(int fd, TFileId& id) { return HandleFileId(HANDLE(_get_osfhandle(fd)), id); }

bool StandardOutputFileId(TFileId& id) { return HandleFileId(GetStdHandle(STD_OUTPUT_HANDLE), id); }

std::string OpenErrorText(int error) { return error == EBUSY ? IN_USE : std::strerror(error); }

std::string ListedPath(const std::string& name) { return name == "-" ? name : ExactFullPath(name); }

namespace {

// 100 ns ticks from 1601-01-01 to 1970-01-01.
constexpr int64_t UNIX_EPOCH_TICKS = 116444736000000000;

void FileTimeStamp(const FILETIME& time, uint64_t size, TRecordStamp& stamp) {
    const int64_t ticks = int64_t(uint64_t(time.dwHighDateTime) << 32 | time.dwLowDateTime) - UNIX_EPOCH_TICKS;
    int64_t seconds = ticks / 10'000'000, rest = ticks % 10'000'000;
    if (rest < 0) {  // before 1970: rounded down
        rest += 10'000'000;
        --seconds;
    }
    stamp.Size = size;
    stamp.Seconds = seconds;
    stamp.Nanoseconds = uint32_t(rest * 100);
}

void InformationStamp(const BY_HANDLE_FILE_INFORMATION& info, TRecordStamp& stamp) {
    FileTimeStamp(info.ftLastWriteTime, uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow, stamp);
}

bool HandleStamp(HANDLE handle, TRecordStamp& stamp) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!HandleInformation(handle, info)) return false;
    InformationStamp(info, stamp);
    return true;
}

}  // namespace

bool OpenFileStatus(TTiger160File file, TFileId& id, TRecordStamp& stamp) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!HandleInformation(HANDLE(file), info)) return false;
    id = InformationFileId(info);
    InformationStamp(info, stamp);
    return true;
}

bool PathStamp(const std::string& path, TRecordStamp& stamp) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!Attributes(path, data)) return false;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A link: the file it leads to, by a handle that reads nothing.
        const HANDLE handle = OpenToAsk(WidePath(path));
        const bool known = HandleStamp(handle, stamp);
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        return known;
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    FileTimeStamp(data.ftLastWriteTime, uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow, stamp);
    return true;
}

int64_t WallClockNow() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    TRecordStamp stamp;
    FileTimeStamp(now, 0, stamp);
    return stamp.Seconds * 1'000'000'000 + int64_t(stamp.Nanoseconds);
}
