/*
 * Finds the plug-in beside the running executable, loads it with dlopen and hands out its two
 * entry points. A TPlugin is filled only when both exports are found.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "PluginLoader.h"

std::string DefaultPluginPath() {
    char exe[PATH_MAX];
    // readlink adds no terminator, so the string is built from the returned length; on failure the
    // current directory is used.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = ".";
    if (n > 0) {
        const std::string self(exe, size_t(n));
        const size_t slash = self.rfind('/');
        if (slash != std::string::npos) dir = self.substr(0, slash);
    }
    return dir + "/libtiger160.so";
}

bool LoadPlugin(const std::string& path, TPlugin& plugin, std::string& error) {
    // A bare name would make dlopen search the library path; keep it a path.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = dlerror();
        error = "cannot load plug-in: " + std::string(why ? why : path);
        return false;
    }
    auto init = reinterpret_cast<TInitFunc>(dlsym(module, "Init"));
    auto getHash = reinterpret_cast<TGetHashFunc>(dlsym(module, "GetHash"));
    if (!init || !getHash) {
        error = path + ": not a hash plug-in (missing export " + (init ? "GetHash" : "Init") + ")";
        dlclose(module);
        return false;
    }
    plugin = {module, init, getHash};
    return true;
}

void UnloadPlugin(TPlugin& plugin) {
    // Clearing the struct afterwards makes a second call do nothing, as Module is then null.
    if (plugin.Module) dlclose(plugin.Module);
    plugin = {};
}
