// Loads a hash plug-in at run time and finds its two exports, as a host does.
#pragma once
#include <string>

#include "plugin_exports.h"

struct TPlugin {
    void* Module = nullptr;
    TInitFunc Init = nullptr;
    TGetHashFunc GetHash = nullptr;
};

// The plug-in's file beside the running executable (where the benchmarks
// find the one built with them; never one of the current folder); empty when
// the executable's own path cannot be had.
std::string DefaultPluginPath();

// Loads the module at `path` and resolves Init and GetHash. On Windows a
// name without a folder is a file of the current folder, or, where it has
// none, of the executable's folder. On failure the
// module is unloaded and `error` says why, without naming `path` (the caller
// names it, quoted as its messages quote names).
bool LoadPlugin(const std::string& path, TPlugin& plugin, std::string& error);

void UnloadPlugin(TPlugin& plugin);
