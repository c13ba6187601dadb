// tiger160sum.exe's application manifest: UTF-8 as the process's code page
// (argv, lists, the plug-in's CreateFileA) and long paths. This test is
// linked with the same resource, so its own code page shows what the
// manifest does; the exe is checked to carry it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

TEST(Manifest, MakesUtf8TheCodePage) {
    EXPECT_EQ(GetACP(), 65001u);
    // An ...A call takes UTF-8: the name round-trips through the wide API.
    const char name[] = "\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb-\xe6\x96\x87\xe4\xbb\xb6-\xf0\x9f\x98\x80.txt";
    wchar_t wide[64] = {};
    ASSERT_GT(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name, -1, wide, 64), 0);
    EXPECT_EQ(std::wstring(wide), L"\u0444\u0430\u0439\u043b-\u6587\u4ef6-\U0001F600.txt");
}

TEST(Manifest, Tiger160sumCarriesIt) {
    const HMODULE exe = LoadLibraryExA(TIGER160SUM_PATH, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(exe, nullptr) << TIGER160SUM_PATH;
    const HRSRC found = FindResourceA(exe, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    ASSERT_NE(found, nullptr);
    const HGLOBAL loaded = LoadResource(exe, found);
    const std::string text(static_cast<const char*>(LockResource(loaded)), SizeofResource(exe, found));
    EXPECT_NE(text.find(">UTF-8</activeCodePage>"), std::string::npos) << text;
    EXPECT_NE(text.find(">true</longPathAware>"), std::string::npos) << text;
    FreeLibrary(exe);
}
