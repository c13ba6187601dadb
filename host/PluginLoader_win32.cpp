/*
 * Finds the plug-in in the executable's folder, loads it with LoadLibraryA and hands out its two
 * entry points. On failure the plugin argument is left unchanged and error says why.
 */
#include <windows.h>

#include "PluginLoader.h"
#include "Win32Error.h"

std::string DefaultPluginPath() {
    char exe[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string dir = ".";
    // A path too long for the buffer is cut and returns the full buffer size, so that case keeps
    // the current directory instead of a truncated folder.
    if (n > 0 && n < sizeof exe) {
        const std::string self(exe, n);
        const size_t slash = self.find_last_of("\\/");
        if (slash != std::string::npos) dir = self.substr(0, slash);
    }
    return dir + "\\tiger160.dll";
}

bool LoadPlugin(const std::string& path, TPlugin& plugin, std::string& error) {
    // A bare name would make LoadLibrary search the system folders; keep it a path.
    const std::string file = path.find_first_of("\\/:") == std::string::npos ? ".\\" + path : path;
    // No error boxes: a failure is reported, not shown.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryA(file.c_str());
    // The error text is made before the old error mode is restored, since a further system call
    // could replace the last error code.
    if (!module) error = "cannot load plug-in " + path + ": " + Win32ErrorText(GetLastError());
    SetErrorMode(oldMode);
    if (!module) return false;
    auto init = reinterpret_cast<TInitFunc>(reinterpret_cast<void*>(GetProcAddress(module, "Init")));
    auto getHash = reinterpret_cast<TGetHashFunc>(reinterpret_cast<void*>(GetProcAddress(module, "GetHash")));
    if (!init || !getHash) {
        error = path + ": not a hash plug-in (missing export " + (init ? "GetHash" : "Init") + ")";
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
