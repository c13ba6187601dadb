#include <windows.h>

#include <string>

#include "PluginLoader.h"
#include "WidePath.h"
#include "Win32Error.h"

namespace {

// The executable's full path, however long; empty when it cannot be had.
std::wstring ExecutablePath() {
    std::wstring exe(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, exe.data(), DWORD(exe.size()));
        if (n == 0) return {};
        if (n < exe.size()) {
            exe.resize(n);
            return exe;
        }
        if (exe.size() >= 32768) return {};  // longer than any path
        exe.resize(exe.size() * 2);  // cut short: try again with more room
    }
}

// Where a plug-in given by `path` is loaded from, as a full path: a relative
// one would make LoadLibrary search the executable's and the system's
// folders. A name without a folder is a file of the current folder, as every
// other name is, or else, when there is none, the one beside the executable
// (the zip's DLL, wherever the command is run from).
std::string PluginFile(const std::string& path) {
    const std::wstring wide = WidePath(path);
    wchar_t full[MAX_PATH];
    const DWORD n = wide.empty() ? 0 : GetFullPathNameW(wide.c_str(), MAX_PATH, full, nullptr);
    // Longer ones are in \\?\ form already.
    const std::string here = n > 0 && n < MAX_PATH ? Utf8(full, n) : path;
    if (path.find_first_of("\\/:") != std::string::npos) return here;
    if (GetFileAttributesW(WidePath(here).c_str()) != INVALID_FILE_ATTRIBUTES) return here;
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) return here;
    const std::wstring self = ExecutablePath();
    const size_t slash = self.find_last_of(L"\\/");
    return slash == std::wstring::npos ? here : Utf8(self.substr(0, slash + 1)) + path;
}

}  // namespace

std::string DefaultPluginPath() {
    // Beside the executable, never in the current folder: without the
    // executable's own path there is no default.
    const std::wstring self = ExecutablePath();
    const size_t slash = self.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return {};
    return Utf8(self.substr(0, slash + 1) + L"tiger160.dll");
}

bool LoadPlugin(const std::string& path, TPlugin& plugin, std::string& error) {
    const std::string file = PluginFile(path);
    // No error boxes: a failure is reported, not shown.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    const std::wstring wide = WidePath(file);
    if (wide.empty()) SetLastError(ERROR_INVALID_NAME);
    HMODULE module = wide.empty() ? nullptr : LoadLibraryW(wide.c_str());
    const DWORD code = module ? 0 : GetLastError();
    if (!module) error = "cannot load plug-in: " + Win32ErrorText(code);
    if (code == ERROR_MOD_NOT_FOUND && path.find_first_of("\\/:") == std::string::npos)
        error += " (looked for in the current folder and the program's)";
    // The zips hold a DLL for each: a 64-bit program loads only a 64-bit one.
    if (code == ERROR_BAD_EXE_FORMAT) error += sizeof(void*) == 8 ? " (not a 64-bit DLL)" : " (not a 32-bit DLL)";
    SetErrorMode(oldMode);
    if (!module) return false;
    auto init = reinterpret_cast<TInitFunc>(reinterpret_cast<void*>(GetProcAddress(module, "Init")));
    auto getHash = reinterpret_cast<TGetHashFunc>(reinterpret_cast<void*>(GetProcAddress(module, "GetHash")));
    if (!init || !getHash) {
        error = std::string("not a hash plug-in (missing export ") + (init ? "GetHash" : "Init") + ")";
        FreeLibrary(module);
        return false;
    }
    plugin = {module, init, getHash};
    return true;
}

void UnloadPlugin(TPlugin& plugin) {
    if (plugin.Module) FreeLibrary(static_cast<HMODULE>(plugin.Module));
    plugin = {};
}
