// Windows names: the tool works in UTF-8 (the code page its manifest asks
// for); the wide file API takes UTF-16, and paths of MAX_PATH characters or
// more only in their \\?\ form.
#pragma once
#include <string>

// `path` (UTF-8) for the wide file API: UTF-16 as it is where its full
// path is shorter than MAX_PATH; else made absolute by GetFullPathNameW and
// given the \\?\ prefix (\\?\UNC\ for \\server\share names). Empty when
// `path` is not UTF-8 or cannot be made absolute.
std::wstring WidePath(const std::string& path);

// UTF-16 text as UTF-8 (unpaired surrogates as U+FFFD).
std::string Utf8(const wchar_t* text, size_t length);
inline std::string Utf8(const std::wstring& text) { return Utf8(text.data(), text.size()); }

// A DOS device or a \\.\ name (NUL, CON, COM1, \\.\pipe\x): read as a stream.
bool IsDeviceName(const std::string& path);
