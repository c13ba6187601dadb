#include <dlfcn.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "PluginLoader.h"

namespace {

constexpr char PLUGIN_FILE[] = "libtiger160.so";

// The running executable's full path, links resolved. The name it was
// started by, resolved, is that path and costs a fraction of a first look at
// /proc (left for where that name is gone, e.g. started from a descriptor).
std::string ExecutablePath() {
    char exe[PATH_MAX];
    const auto started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    if (started && realpath(started, exe)) return exe;
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    return n > 0 ? std::string(exe, size_t(n)) : std::string();
}

std::string ExecutableDir() {
    const std::string self = ExecutablePath();
    const size_t slash = self.rfind('/');
    return slash == std::string::npos ? "." : self.substr(0, slash);
}

}  // namespace

std::string DefaultPluginPath() { return ExecutableDir() + "/" + PLUGIN_FILE; }

bool LoadPlugin(const std::string& path, TPlugin& plugin, std::string& error) {
    // A bare name would make dlopen search the library path; keep it a path.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = dlerror();
        std::string reason = why ? why : "unknown error";
        // dlerror names the file first.
        if (reason.rfind(file + ": ", 0) == 0) reason.erase(0, file.size() + 2);
        error = "cannot load plug-in: " + reason;
        return false;
    }
    auto init = reinterpret_cast<TInitFunc>(dlsym(module, "Init"));
    auto getHash = reinterpret_cast<TGetHashFunc>(dlsym(module, "GetHash"));
    if (!init || !getHash) {
        error = std::string("not a hash plug-in (missing export ") + (init ? "GetHash" : "Init") + ")";
        dlclose(module);
        return false;
    }
    plugin = {module, init, getHash};
    return true;
}

void UnloadPlugin(TPlugin& plugin) {
    if (plugin.Module) dlclose(plugin.Module);
    plugin = {};
}
