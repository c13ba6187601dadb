// The operands' wildcards, expanded as Windows programs expand them.
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "Platform.h"
#include "Redirection_win32.h"
#include "WidePath.h"

namespace {

// Where the last part of `name` begins when it holds * or ? (the ? of a
// \\?\ prefix is none), and no folder before it does; npos otherwise.
size_t WildcardPart(const std::string& name) {
    const size_t from = name.rfind("\\\\?\\", 0) == 0 || name.rfind("//?/", 0) == 0 ? 4 : 0;
    const size_t wildcard = name.find_first_of("*?", from);
    if (wildcard == std::string::npos) return std::string::npos;
    size_t part = name.find_last_of("\\/");
    part = part == std::string::npos ? (name.size() >= 2 && name[1] == ':' ? 2 : 0) : part + 1;
    return wildcard >= part ? part : std::string::npos;
}

std::wstring Upper(const std::wstring& text) {
    std::wstring upper(text);
    if (!upper.empty())
        LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, text.data(), int(text.size()), upper.data(), int(upper.size()));
    return upper;
}

// Whether `pattern` matches all of `name` (both upper-cased): * any run of
// characters, ? one. As cmd.exe has it, a pattern ending in .* also matches
// a name without that dot (*.* every name).
bool WildcardMatch(std::wstring_view pattern, std::wstring_view name) {
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == L".*" &&
        WildcardMatch(pattern.substr(0, pattern.size() - 2), name))
        return true;
    size_t p = 0, n = 0, star = std::wstring_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            star = p++;
            resume = n;
        } else if (star != std::wstring_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') ++p;
    return p == pattern.size();
}

// The names in the folder `dir` (as typed, "" for the current one) that the
// upper-cased `pattern` matches, sorted as a walk sorts them.
std::vector<std::string> Matches(const std::string& dir, const std::wstring& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    const std::wstring wide = WidePath(dir + "*");
    const HANDLE listing = WithoutRedirection(
        [&] { return FindFirstFileExW(wide.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0); });
    if (listing == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if (WildcardMatch(pattern, Upper(name))) names.push_back(Utf8(name));
    } while (FindNextFileW(listing, &found));
    FindClose(listing);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

void ExpandWildcards(std::vector<std::string>& names, std::vector<std::string>& paths) {
    std::vector<std::string> expanded, opened;
    bool any = false;
    for (const std::string& name : names) {
        const size_t part = WildcardPart(name);
        std::vector<std::string> matches;
        if (part != std::string::npos) matches = Matches(name.substr(0, part), Upper(Utf16(name.substr(part))));
        if (matches.empty()) {
            expanded.push_back(name);
            opened.emplace_back();
            continue;
        }
        any = true;
        // The folder as typed means what Win32 makes of it; the matches are
        // opened by their own names.
        const std::string dir = name.substr(0, part);
        std::string full = TypedFullPath(dir.empty() ? "." : dir);
        if (!full.empty() && full.back() != '\\') full += '\\';
        for (const std::string& match : matches) {
            expanded.push_back(dir + match);
            opened.push_back(full.empty() ? std::string() : full + match);
        }
    }
    if (!any) return;
    names = std::move(expanded);
    paths = std::move(opened);
}
