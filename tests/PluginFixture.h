// The built plug-in, loaded the way a host does, and a file holding "abc".
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "PluginLoader.h"
#include "TestFiles.h"

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(LoadPlugin(TIGER160_PLUGIN_PATH, plugin, error)) << error;
        abc = dir.Write("abc", "abc");
    }
    void TearDown() override { UnloadPlugin(plugin); }

    // A buffer full of a sentinel, so untouched bytes show.
    static std::string Sentinel() { return std::string(64, '#'); }

    TPlugin plugin;
    TempDir dir;
    std::string abc;
};
