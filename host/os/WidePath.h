// Windows names: the tool works in UTF-8 (the code page its manifest asks
// for); the wide file API takes UTF-16, and paths of MAX_PATH characters or
// more only in their \\?\ form.
#pragma once
#include <string>
#include <vector>

// `path` (UTF-8) for the wide file API: UTF-16 as it is where its full
// path is shorter than MAX_PATH; else made absolute by GetFullPathNameW and
// given the \\?\ prefix (\\?\UNC\ for \\server\share names). Empty when
// `path` is not UTF-8 or cannot be made absolute.
std::wstring WidePath(const std::string& path);

// UTF-8 text as UTF-16; empty when it is not UTF-8.
std::wstring Utf16(const std::string& text);

// UTF-16 text as UTF-8 (unpaired surrogates as U+FFFD).
std::string Utf8(const wchar_t* text, size_t length);
inline std::string Utf8(const std::wstring& text) { return Utf8(text.data(), text.size()); }

// A DOS device or a \\.\ name (NUL, CON, COM1, \\.\pipe\x): read as a stream.
// A \\?\ name is none: the system takes it as it stands.
bool IsDeviceName(const std::string& path);

// `name` (UTF-8) as the system takes it when typed: its full path in the
// \\?\ form (\\?\UNC\ for a share), Win32's name rules applied (. and ..
// resolved, a trailing dot or space dropped, a reserved name a device, in
// its \\.\ form). A \\?\ or \\.\ name stays as it is (with \ for /); empty
// when it cannot be had.
std::string TypedFullPath(const std::string& name);

// `name` (UTF-8) in the \\?\ form that opens the file of exactly that name:
// only a leading drive, root or share and the current folder are resolved,
// and . and .. as Win32 resolves them; every other character is kept,
// so that report. is not report and nul.jpg no device. Names in \\?\ or
// \\.\ form stay as they are (with \ for /); `name` itself when it is
// not UTF-8.
std::string ExactFullPath(const std::string& name);

// The arguments of wmain as UTF-8, each converted once.
std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv);
