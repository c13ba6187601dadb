// tiger160.dll in a host whose manifest makes UTF-8 its ANSI code page: names
// in any script, short or long, reach the file; one that is no UTF-8 is
// refused.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "PluginFixture.h"
#include "Win32Names.h"

namespace {

// Cyrillic, CJK, an astral character (an emoji) and a character of no old
// ANSI code page, in UTF-8.
const std::string CYRILLIC = "\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb";       // файл
const std::string CJK = "\xe6\x96\x87\xe4\xbb\xb6";                      // 文件
const std::string EMOJI = "\xf0\x9f\x98\x80";                            // U+1F600
const std::string OTHER = "\xe1\x83\x90 \xe2\x82\xbf";                   // Georgian an, bitcoin sign

class Utf8Host : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        if (GetACP() != CP_UTF8) GTEST_SKIP() << "the manifest's UTF-8 code page is not in force (" << GetACP() << ")";
    }

    std::string Hash(const std::string& name) {
        std::string buf = Sentinel();
        return plugin.GetHash(name.c_str(), buf.data(), 40) == 40 ? buf.substr(0, 40) : "failed: " + buf;
    }
};

TEST_F(Utf8Host, NamesInAnyScript) {
    TLongTree tree;
    TCurrentFolder here(dir.Path());
    const std::string abs = dir.Path();
    const std::string mixed = abs + "\\" + CYRILLIC + "-" + CJK + " " + EMOJI + " " + OTHER;
    // 200 characters in 400 bytes, still short for CreateFileA (a folder and a
    // file, as Linux takes no name of more than 255 bytes)
    std::string cyrillic100;
    for (int i = 0; i < 50; ++i) cyrillic100 += CYRILLIC.substr(0, 4);
    const struct {
        const char* what;
        std::string name;
    } cases[] = {
        {"short", mixed + ".txt"},
        {"200 Cyrillic characters", abs + "\\" + cyrillic100 + "\\" + cyrillic100},
        {"a folder in every script, 300 bytes", NameOfLength(mixed, 300, 'a')},
        {"a folder in every script, 1,000 bytes", NameOfLength(mixed, 1000, 'b')},
        {"long, relative", NameOfLength(".\\" + CJK + EMOJI, 600, 'c')},
    };
    for (const auto& c : cases) {
        const std::string content = std::string("content of ") + c.what;
        ASSERT_TRUE(tree.File(c.name, content)) << c.what;
        const std::string expected = Hash(dir.Write("reference", content));
        EXPECT_EQ(Hash(c.name), expected) << c.what << " (" << c.name.size() << " bytes)";
    }
}

// Bytes that are no UTF-8 name nothing, short or long: dest is left alone.
TEST_F(Utf8Host, NamesThatAreNoUtf8AreRefused) {
    for (const std::string& name : {dir.Path() + "\\\xff\xfe", NameOfLength(dir.Path() + "\\\xff\xfe", 400)}) {
        std::string buf = Sentinel();
        EXPECT_EQ(plugin.GetHash(name.c_str(), buf.data(), 40), 0) << name.size() << " bytes";
        EXPECT_EQ(buf, Sentinel());
    }
}

}  // namespace
