// The few operating-system facilities the host needs beyond the plug-in and
// std::filesystem: one implementation per platform (Platform_posix.cpp and
// Streams_posix.cpp; on Windows Platform_win32.cpp (the process and its
// console), Files_win32.cpp, Replacement_win32.cpp, Streams_win32.cpp and
// Wildcards_win32.cpp).
#pragma once
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "NameKey.h"
#include "NameText.h"
#include "Stamp.h"
#include "tiger160.h"

// The rules of the file system the program runs on: Windows compares names
// as its case-blind file systems do, Linux byte for byte.
#ifdef _WIN32
constexpr TNameRules SYSTEM_NAME_RULES = {true, true};
#else
constexpr TNameRules SYSTEM_NAME_RULES = {false, false};
#endif

// How the system writes paths: Windows takes \\ as a separator too, and a
// bare drive (C:) names that drive's current folder.
#ifdef _WIN32
constexpr bool DRIVE_NAMES = true;
constexpr char PATH_SEPARATORS[] = "/\\";
#else
constexpr bool DRIVE_NAMES = false;
constexpr char PATH_SEPARATORS[] = "/";
#endif

// The longest name a path of the system can be, in bytes: on Windows the
// wide API's 32,767 UTF-16 units, at most three bytes each in any ANSI code
// page; elsewhere what the system takes (PATH_MAX less its NUL).
#ifdef _WIN32
constexpr size_t LONGEST_NAME = 32767 * 3;
#else
#include <climits>
constexpr size_t LONGEST_NAME = PATH_MAX - 1;
#endif

// QuoteNameWith the user's character set: on Windows UTF-8 (the tool's code
// page, from its manifest) with the characters the system knows as text;
// elsewhere LC_CTYPE from the environment, loaded for the first name that
// holds a byte outside ASCII.
std::string QuoteName(const std::string& name);

// The standard streams as the tool uses them: on Windows in binary mode
// (lines end in LF as on Linux, lists are read as they are) and the
// console taking the progress line's escapes where it can; elsewhere as
// they are.
void SetUpStandardStreams();

// On an interrupt (SIGINT and SIGTERM; on Windows Ctrl+C, Ctrl+Break, the
// console closed): writes `text` to standard error while `*shown` is set,
// then the interrupt ends the process as it would have (a signal the parent
// left ignored stays ignored). Both stay valid for the rest of the run.
void EraseOnInterrupts(const volatile std::sig_atomic_t* shown, const char* text, size_t length);

// Writes to a closed pipe fail with an error instead of killing the process.
void IgnoreBrokenPipeSignal();

// True when the write that just failed with errno `error` met a pipe whose
// reader has gone (on Windows errno then says EINVAL; the system's last error
// tells).
bool WriteMetClosedPipe(int error);

bool StandardErrorIsTerminal();
bool StandardOutputIsTerminal();
bool StandardInputIsTerminal();

// Columns of the terminal on standard error; 80 when unknown.
int TerminalWidth();

// Processors this process may run on (its affinity mask, as nproc counts
// them), at least 1: the default number of threads.
unsigned AvailableProcessors();

// Gives the calling thread a descriptor table of its own (a copy), where the
// system allows it. The threads of a process open and close files under one
// lock of their shared table; with each worker opening and closing two
// descriptors per file, that lock costs more than the hashing of small files.
// The thread then sees only descriptors open now and those it opens itself.
// It also takes a private copy of the (unchanged) credentials, which every
// opening counts a reference on.
void WorkWithOwnDescriptors();

// Bytes this process has read so far, files and all, as the system counts
// them; false where it does not.
bool ProcessBytesRead(uint64_t& bytes);

// Why the plug-in could not hash `path`, as well as the file system can tell
// (the plug-in itself only reports failure).
std::string DescribeFailure(const std::string& path);

// Opens `path` to be read once, start to end, as other tools do: blocking
// (a FIFO waits for its writer), no controlling terminal taken, not inherited;
// on Windows sharing reading, writing and deletion, so that a file another
// program writes is read (Tiger160HashOpenFile then tells of a change).
// `noWait`: opened so that a read that would wait fails instead (POSIX
// O_NONBLOCK: a regular file ignores it, a pseudo-file that blocks, as
// tracefs's trace_pipe, fails). False with `error` set.
bool OpenForReading(const std::string& path, bool noWait, TTiger160File& file, std::string& error);

// False with SystemErrorText() telling why.
bool CloseFile(TTiger160File file);

// Standard input as the system's file (not opened, never closed here).
TTiger160File StandardInputFile();

// The system's text for the error of the last failed call (errno,
// GetLastError).
std::string SystemErrorText();

// The same for a failed read of a file opened not to wait, which says so
// for a read that would have waited.
std::string ReadErrorText();

// The type of `path` as the file system gives it, symbolic links followed
// (devices named NUL, CON, ... on Windows are character files); `none` with
// `error` set when it cannot be had.
std::filesystem::file_type PathType(const std::string& path, std::string& error);

// The file system `path` is on, by name ("proc", "sysfs"), when its files
// have no true size and reading them may not end or may act on the system
// (Linux proc, sysfs, debugfs, tracefs, cgroup, ...): a walk does not enter
// it. Empty for every other file system, and where none is of that kind.
std::string PseudoFileSystem(const std::string& path);

// The device of the directory `path` (on Windows its volume), links
// followed, asked without mounting what an automounter would mount there;
// false with `error` set.
bool DirectoryDevice(const std::string& path, uint64_t& device, std::string& error);

// True when `a` and `b` name the same file (links followed); false also
// when either cannot be looked at.
bool SameFile(const std::string& a, const std::string& b);

// True when `path` names anything at all, a dangling symbolic link included.
bool PathExists(const std::string& path);

// True when `path` leads to nothing: no such file, a missing folder on the
// way, or a symbolic link to nothing (what --ignore-missing skips, as opening
// it would fail with ENOENT). A name that cannot be looked at for another
// reason (a file where a folder should be, a folder it may not search) is
// not missing: opening it fails with that reason.
bool PathIsMissing(const std::string& path);

// The size of the file `path`; false when it cannot be had.
bool FileSize(const std::string& path, uint64_t& size);

// The name that opens the file a listing gave as `name` (a list's entry,
// a --files0-from name): on Windows its full \\?\ form, every character as
// it stands (Win32's rules for typed names would drop a trailing dot or
// space and take nul.jpg or CON for devices); elsewhere, and for "-",
// `name` itself.
std::string ListedPath(const std::string& name);

// Sets `name` to what a plug-in's GetHash is given for `path` and returns
// true where that is not `path` itself: a plug-in takes names in the
// process's ANSI code page, which on Windows may not be UTF-8 (where the
// manifest's code page is ignored); the name is then given in that code
// page, or in its short form where that has a character the code page
// lacks.
bool PluginFileName(const std::string& path, std::string& name);

// Operands with wildcards, as Windows programs take them (cmd.exe passes
// them on): each of `names` with * or ? in its last part is replaced by the
// names in its folder that part matches, sorted, and `paths` gets, for each
// of `names`, the name that opens it: empty for a name as it was given, the
// exact \\?\ form of a match. A pattern that matches nothing stays, to be
// reported. Elsewhere the shell has expanded them: nothing changes.
void ExpandWildcards(std::vector<std::string>& names, std::vector<std::string>& paths);

// The C runtime's descriptors (of OpenListFile, OpenListForAppending and the
// standard streams): read(2), write(2), lseek(2) and ftruncate(2) as the
// platform has them, with 64-bit offsets; -1 (false) with errno set.
long ReadDescriptor(int fd, char* buffer, size_t size);
long WriteDescriptor(int fd, const char* data, size_t size);
long long SeekDescriptor(int fd, long long offset, int whence);
bool TruncateDescriptor(int fd, long long size);
void CloseDescriptor(int fd);
// Sets `regular`: the descriptor is of a regular file; false with errno set
// when it cannot be asked.
bool DescriptorIsRegular(int fd, bool& regular);

// A write beyond the process's file size limit fails with EFBIG instead of
// killing the process (where there is such a signal).
void AllowLargeWrites();

// The command that turns the UTF-16 list `shown` (quoted) into UTF-8, in the
// shell of the platform.
std::string Utf16ConversionCommand(const std::string& shown);

// Opens the list `path` for reading with open(2) semantics: a descriptor, or
// -1 with errno set. `noWait`: a FIFO does not wait for a writer, nor a
// device take the terminal (for a caller that then refuses all but regular
// files).
int OpenListFile(const std::string& path, bool noWait = false);

// Opens the list `path` for reading and appending (made if missing): a
// descriptor whose writes all go to the end, or -1 with errno set.
int OpenListForAppending(const std::string& path);

enum TLockOutcome { LOCK_TAKEN, LOCK_BUSY, LOCK_FAILED };

// Takes the exclusive lock of the open list `fd` that every -u run on it
// takes (flock; on Windows a byte far past any list's end, so that readers
// of the list are not held up), held until it is closed or the process ends
// however. `wait`: until it is free, else LOCK_BUSY at once. LOCK_FAILED with
// SystemErrorText() telling why (a file system without locks).
TLockOutcome LockList(int fd, bool wait);

// The file a symbolic link `path` leads to, when it is one that leads to a
// file; else `path` (a file to be replaced is replaced where the link
// leads, as a shell's > writes through it).
std::string LinkTarget(const std::string& path);

// Opens `path` for writing as it is (a device, a pipe): a descriptor, or -1
// with errno set.
int OpenForWriting(const std::string& path);

// Opens a new, empty file for writing in the folder of `path`, to take its
// place at the end (CommitReplacement), with the permissions of the file
// there if there is one: on Linux an unnamed file where the file system has
// them, so that a run killed by any signal leaves nothing behind; else a
// file named `temporary` (set here: `path`.tiger160sum-XXXXXX, a name no file
// had), which an interrupted run (Ctrl+C, SIGTERM) removes. -1, with
// SystemErrorText() telling why.
int CreateReplacement(const std::string& path, std::string& temporary);

// Puts the file `fd` from CreateReplacement, its data written through to the
// disk, in the place of `path` in one step (rename): `path` is either the
// old file or the new one, whatever happens. False with `error` set, the
// new file then removed.
bool CommitReplacement(int fd, const std::string& path, std::string& temporary, std::string& error);

// Removes the file from CreateReplacement (an unnamed one goes with its
// descriptor).
void RemoveReplacement(const std::string& temporary);

// Makes the descriptor `fd` standard output (the C library's stdout then
// writes to it).
bool RedirectStandardOutput(int fd);

// The text for the errno that a failed OpenListFile or OpenListForAppending
// left: strerror's, and on Windows "in use by another program" for a file
// another program holds without sharing it (EBUSY there).
std::string OpenErrorText(int error);

// Writes UTF-8 `text` to standard output (`error`: standard error) as its
// characters when that is a console; false, writing nothing, when it is not
// (the bytes then go out as they are).
bool WriteToConsole(bool error, const std::string& text);

// Which file a name or an open file leads to, whatever name or link reached
// it: device and inode on Linux, volume serial and file index on Windows.
// Only regular files get one here: the files a run must never hash (its
// list, the file its output goes to) are regular files.
struct TFileId {
    uint64_t Device = 0, Inode = 0;
};

inline bool SameFile(const TFileId& a, const TFileId& b) { return a.Device == b.Device && a.Inode == b.Inode; }

// The identity of the regular file `path` leads to (links followed); false
// when there is none (no such file, not a regular file).
bool PathFileId(const std::string& path, TFileId& id);

// The same for a descriptor of OpenListFile or OpenListForAppending.
bool DescriptorFileId(int fd, TFileId& id);

// The same for the file standard output goes to; false for a terminal, a
// pipe, a device or a closed standard output.
bool StandardOutputFileId(TFileId& id);

// The identity, size and modification time of the open regular file `file`
// in one look (fstat; on Windows its handle's information, the 100 ns ticks
// from 1601 turned into seconds from 1970, rounded down, and nanoseconds);
// false for any other kind of file or when they cannot be had.
bool OpenFileStatus(TTiger160File file, TFileId& id, TRecordStamp& stamp);

// The size and modification time of the regular file `path` leads to
// (links followed), from its directory entry and status: the file is not
// opened for reading.
bool PathStamp(const std::string& path, TRecordStamp& stamp);

// The wall clock, in nanoseconds from 1970-01-01 UTC.
int64_t WallClockNow();
