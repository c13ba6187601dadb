// tiger160.dll as a Windows host sees it: calling convention and stack
// alignment (32-bit), export table, version resource, share mode, large
// files, threads.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "PluginFixture.h"
#include "Win32Names.h"

#if defined(__i386__)
// Calls fn with argc 32-bit arguments taken from args, with `pad` bytes below
// a 16-byte boundary before the arguments are pushed, so the caller chooses
// the alignment the callee meets. *espDelta receives the stack pointer after
// the call minus the one before the pushes: 0 when the callee removed its
// arguments (stdcall), -4 * argc when it left them (cdecl).
extern "C" int32_t __cdecl CallWithStack(const void* fn, uint32_t pad, uint32_t argc, const uint32_t* args,
                                         int32_t* espDelta);
asm(R"(
    .text
    .globl _CallWithStack
    .def _CallWithStack; .scl 2; .type 32; .endef
_CallWithStack:
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    pushl %edi
    andl $-16, %esp
    subl 12(%ebp), %esp
    movl 16(%ebp), %ecx
    movl 20(%ebp), %esi
    movl %esp, %edi
1:  testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%esi,%ecx,4)
    jmp 1b
2:  call *8(%ebp)
    movl %esp, %ecx
    subl %edi, %ecx
    movl 24(%ebp), %edx
    movl %ecx, (%edx)
    leal -8(%ebp), %esp
    popl %edi
    popl %esi
    popl %ebp
    ret
)");

#endif

namespace {

const char ABC_160[] = "f258c1e88414ab2a527ab541ffc5b8bf935f7b95";

#if defined(__i386__)
constexpr WORD MACHINE = IMAGE_FILE_MACHINE_I386;
#else
constexpr WORD MACHINE = IMAGE_FILE_MACHINE_AMD64;
#endif

#if defined(__i386__)
struct TStackCall {
    int32_t Result;
    int32_t EspDelta;
};

// Calls fn so that the stack pointer at the call instruction is `misalign`
// bytes (0, 4, 8 or 12) past a 16-byte boundary; 0 is what GCC's callers keep.
TStackCall CallMisaligned(const void* fn, uint32_t misalign, std::vector<uint32_t> args) {
    const uint32_t argc = uint32_t(args.size());
    const uint32_t pad = (64 - misalign - 4 * argc) % 16;
    TStackCall call = {};
    call.Result = CallWithStack(fn, pad, argc, args.data(), &call.EspDelta);
    return call;
}

template <typename T>
uint32_t Arg(T* p) {
    return uint32_t(reinterpret_cast<uintptr_t>(p));
}

extern "C" int32_t __cdecl CdeclAdd(int32_t a, int32_t b) { return a + b; }
extern "C" int32_t __stdcall StdcallAdd(int32_t a, int32_t b) { return a + b; }
#endif

class Win32Plugin : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        module = static_cast<HMODULE>(plugin.Module);
    }

    std::string Hash(const std::string& name) {
        std::string buf = Sentinel();
        const int32_t n = plugin.GetHash(name.c_str(), buf.data(), 40);
        return n == 40 ? buf.substr(0, 40) : "failed: " + buf;
    }

    HMODULE module = nullptr;
};

#if defined(__i386__)
// The measurement itself tells the two conventions apart.
TEST(StackCall, TellsCdeclFromStdcall) {
    for (uint32_t misalign : {0u, 4u, 8u, 12u}) {
        const TStackCall left = CallMisaligned(reinterpret_cast<const void*>(&CdeclAdd), misalign, {2, 3});
        EXPECT_EQ(left.Result, 5);
        EXPECT_EQ(left.EspDelta, -8);
        const TStackCall removed = CallMisaligned(reinterpret_cast<const void*>(&StdcallAdd), misalign, {2, 3});
        EXPECT_EQ(removed.Result, 5);
        EXPECT_EQ(removed.EspDelta, 0);
    }
}

// Both exports remove their own arguments, and work whatever the alignment of
// the stack they are called on (a host built with another compiler keeps 4).
TEST_F(Win32Plugin, ExportsAreStdcallAndTolerateAnyStackAlignment) {
    const std::string big = dir.Write("big", std::string(100000, 'x'));
    const std::string expectedBig = Hash(big);
    for (uint32_t misalign : {0u, 4u, 8u, 12u}) {
        std::string buf = Sentinel();
        TStackCall call = CallMisaligned(reinterpret_cast<const void*>(plugin.Init), misalign, {Arg(buf.data()), 8});
        EXPECT_EQ(call.Result, 40);
        EXPECT_EQ(call.EspDelta, 0) << "Init did not remove its arguments";
        EXPECT_STREQ(buf.c_str(), "Tiger160");

        for (const auto& [file, digest] : {std::pair{abc, std::string(ABC_160)}, std::pair{big, expectedBig}}) {
            buf = Sentinel();
            call = CallMisaligned(reinterpret_cast<const void*>(plugin.GetHash), misalign,
                                  {Arg(file.c_str()), Arg(buf.data()), 40});
            EXPECT_EQ(call.Result, 40) << misalign;
            EXPECT_EQ(call.EspDelta, 0) << "GetHash did not remove its arguments";
            EXPECT_EQ(buf.substr(0, 40), digest) << misalign;
        }
        buf = Sentinel();
        call = CallMisaligned(reinterpret_cast<const void*>(plugin.GetHash), misalign,
                              {Arg(dir.Path().c_str()), Arg(buf.data()), 40});
        EXPECT_EQ(call.Result, 0);
        EXPECT_EQ(call.EspDelta, 0);
    }
}

#endif

TEST_F(Win32Plugin, ExportsByNameAndOrdinalOnly) {
    const FARPROC getHash = GetProcAddress(module, "GetHash");
    const FARPROC init = GetProcAddress(module, "Init");
    ASSERT_NE(getHash, nullptr);
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(1)), getHash);
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(2)), init);
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(3)), nullptr);
    for (const char* decorated : {"_Init@8", "Init@8", "_GetHash@12", "GetHash@12", "DllMain", "DllMain@12"})
        EXPECT_EQ(GetProcAddress(module, decorated), nullptr) << decorated;

    // The export directory itself: base 1, two functions, two names.
    const auto* base = reinterpret_cast<const uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    // IMAGE_NT_HEADERS and its magic are the running process's kind: PE32 or PE32+.
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    EXPECT_EQ(nt->FileHeader.Machine, MACHINE);
    EXPECT_EQ(nt->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR_MAGIC);
    const IMAGE_DATA_DIRECTORY& dirEntry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    ASSERT_NE(dirEntry.VirtualAddress, 0u);
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dirEntry.VirtualAddress);
    EXPECT_EQ(exports->Base, 1u);
    EXPECT_EQ(exports->NumberOfFunctions, 2u);
    ASSERT_EQ(exports->NumberOfNames, 2u);
    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    const auto* ordinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
    EXPECT_STREQ(reinterpret_cast<const char*>(base + names[0]), "GetHash");
    EXPECT_STREQ(reinterpret_cast<const char*>(base + names[1]), "Init");
    EXPECT_EQ(ordinals[0] + exports->Base, 1u);
    EXPECT_EQ(ordinals[1] + exports->Base, 2u);
}

// The DLL and the exe show the project's one version number.
TEST(Win32Version, ResourceReadsBack) {
    const struct {
        const char* Path;
        DWORD Type;
        const char *Original, *Internal, *Description;
    } files[] = {
        {TIGER160_PLUGIN_PATH, VFT_DLL, "tiger160.dll", "tiger160", "Tiger160 implementation"},
        {TIGER160SUM_PATH, VFT_APP, "tiger160sum.exe", "tiger160sum", "Tiger/160 digests"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.Path);
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(file.Path, &ignored);
        ASSERT_GT(size, 0u);
        std::vector<char> info(size);
        ASSERT_TRUE(GetFileVersionInfoA(file.Path, 0, size, info.data()));

        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT len = 0;
        ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &len));
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
        const DWORD high = DWORD(TIGER160_VERSION_MAJOR) << 16 | TIGER160_VERSION_MINOR;
        const DWORD low = DWORD(TIGER160_VERSION_PATCH) << 16;
        EXPECT_EQ(fixed->dwFileVersionMS, high);
        EXPECT_EQ(fixed->dwFileVersionLS, low);
        EXPECT_EQ(fixed->dwProductVersionMS, high);
        EXPECT_EQ(fixed->dwProductVersionLS, low);
        EXPECT_EQ(fixed->dwFileType, file.Type);

        auto text = [&](const char* key) {
            char* value = nullptr;
            UINT n = 0;
            const std::string query = std::string("\\StringFileInfo\\040904b0\\") + key;
            if (!VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &n) || !value)
                return std::string("<missing>");
            return std::string(value);
        };
        EXPECT_EQ(text("FileVersion"), TIGER160_PROJECT_VERSION);
        EXPECT_EQ(text("ProductVersion"), TIGER160_PROJECT_VERSION);
        EXPECT_EQ(text("OriginalFilename"), file.Original);
        EXPECT_EQ(text("InternalName"), file.Internal);
        EXPECT_NE(text("FileDescription").find(file.Description), std::string::npos);
        for (const char* key : {"CompanyName", "ProductName"}) {
            EXPECT_NE(text(key), "<missing>") << key;
            EXPECT_NE(text(key), "") << key;
        }
    }
}

// Another handle on the file: readers are allowed, anyone who may write (or
// who denies reading) makes GetHash fail with dest untouched.
TEST_F(Win32Plugin, ShareModeAgainstOtherHandles) {
    const struct {
        DWORD access, share;
        bool hashed;
    } cases[] = {
        {GENERIC_READ, FILE_SHARE_READ, true},
        {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        {GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false},
        {GENERIC_READ, 0, false},
    };
    for (const auto& c : cases) {
        const HANDLE other = CreateFileA(abc.c_str(), c.access, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(other, INVALID_HANDLE_VALUE);
        std::string buf = Sentinel();
        const int32_t n = plugin.GetHash(abc.c_str(), buf.data(), 40);
        CloseHandle(other);
        if (c.hashed) {
            EXPECT_EQ(n, 40) << std::hex << c.access << " " << c.share;
            EXPECT_EQ(buf.substr(0, 40), ABC_160);
        } else {
            EXPECT_EQ(n, 0) << std::hex << c.access << " " << c.share;
            EXPECT_EQ(buf, Sentinel()) << "dest was written";
        }
        EXPECT_EQ(Hash(abc), ABC_160) << "refused after the other handle was closed";
    }
}

// Only disk files are read: devices, consoles, pipes and directories are
// refused at once (a pipe with no writer would block a read forever).
TEST_F(Win32Plugin, NonDiskFilesAreRefusedAtOnce) {
    const std::string pipeName = "\\\\.\\pipe\\tiger160-test-" + std::to_string(GetCurrentProcessId());
    const HANDLE pipe = CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                         4096, 4096, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    for (const std::string& name : {pipeName, std::string("NUL"), std::string("CONIN$"), dir.Path(),
                                    dir.Path() + "\\missing"}) {
        std::string buf = Sentinel();
        EXPECT_EQ(plugin.GetHash(name.c_str(), buf.data(), 40), 0) << name;
        EXPECT_EQ(buf, Sentinel()) << name;
    }
    CloseHandle(pipe);
}

// Names are ANSI text, passed to the system as they are.
TEST_F(Win32Plugin, AnsiNamesPassThrough) {
    const std::string name = dir.Path() + "\\caf\xe9 r\xe9sum\xe9.txt";
    const HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, "abc", 3, &written, nullptr));
    CloseHandle(h);
    EXPECT_EQ(Hash(name), ABC_160);
    DeleteFileA(name.c_str());
}

// Names of MAX_PATH characters and more, which CreateFileA refuses, reach the
// file by its \\?\ form: absolute or relative, with . and .. parts and either
// separator, already in \\?\ form, or on a \\server\share (wine offers one
// where its prefix maps dosdevices/unc/localhost/c$ to c:).
TEST_F(Win32Plugin, LongNames) {
    TLongTree tree;
    TCurrentFolder here(dir.Path());
    const std::string abs = dir.Path();
    std::string unc;  // the test folder as \\localhost\C$\..., where that reaches it
    if (abs.size() > 2 && abs[1] == ':') {
        const std::string probe = "\\\\localhost\\" + abs.substr(0, 1) + "$" + abs.substr(2) + "\\abc";
        if (Hash(probe) == ABC_160) unc = probe.substr(0, probe.size() - 4);
    }
    std::string slashed = NameOfLength(".", 300, 'g');
    for (char& c : slashed)
        if (c == '\\') c = '/';
    std::string dotted = abs;
    while (dotted.size() < 400) dotted += "\\d\\..";
    const std::string verbatim = NameOfLength(abs, 296, 'h');
    const std::string uncShort = unc.empty() ? "" : NameOfLength(unc, 300, 'i');
    const std::string uncLong = unc.empty() ? "" : NameOfLength(unc, 1000, 'j');
    auto local = [&](const std::string& onShare) { return onShare.empty() ? "" : abs + onShare.substr(unc.size()); };
    const struct {
        const char* what;
        std::string name;
        std::string made;  // the file's local name where `name` is no such name
    } cases[] = {
        {"absolute, 259", NameOfLength(abs, 259, 'k'), ""},
        {"absolute, 260", NameOfLength(abs, 260, 'l'), ""},
        {"absolute, 300", NameOfLength(abs, 300, 'm'), ""},
        {"absolute, 1,000", NameOfLength(abs, 1000, 'n'), ""},
        {"relative, 259", NameOfLength(".", 259, 'o'), ""},
        {"relative, 260", NameOfLength(".", 260, 'p'), ""},
        {"relative, 300", NameOfLength("d", 300, 'q'), ""},
        {"relative, 1,000", NameOfLength(".", 1000, 'r'), ""},
        {"absolute with .. parts, 300", NameOfLength(abs + "\\d\\..\\e\\..\\.", 300, 's'), ""},
        {"relative with .. parts, 1,000", NameOfLength("..\\" + abs.substr(abs.rfind('\\') + 1) + "\\d\\..", 1000, 't'),
         ""},
        {"relative with / separators, 300", slashed, ""},
        {"400 characters of .. parts to a short full path", dotted + "\\short", abs + "\\short"},
        {"with characters of the ANSI code page, 300", NameOfLength(abs + "\\caf\xe9 r\xe9sum\xe9", 300, 'u'), ""},
        {"already in \\\\?\\ form, 300", "\\\\?\\" + verbatim, verbatim},
        {"a \\\\server\\share name, 300", uncShort, local(uncShort)},
        {"a \\\\server\\share name, 1,000", uncLong, local(uncLong)},
    };
    for (const auto& c : cases) {
        if (c.name.empty()) {
            std::cout << "skipped " << c.what << ": no \\\\localhost\\C$ share here (wine has one where its "
                      << "dosdevices/unc/localhost/c$ links to c:)\n";
            continue;
        }
        const std::string content = std::string("content of ") + c.what;
        ASSERT_TRUE(tree.File(c.made.empty() ? c.name : c.made, content)) << c.what;
        const std::string expected = Hash(dir.Write("reference", content));
        EXPECT_EQ(Hash(c.name), expected) << c.what << " (" << c.name.size() << " characters)";
    }
}

// Past MAX_PATH the refusals stand: a folder, a pipe, a file another handle
// holds open for writing, a name that names nothing.
TEST_F(Win32Plugin, LongNamesOfWhatIsNotReadAreRefused) {
    TLongTree tree;
    const std::string folder = NameOfLength(dir.Path(), 300);
    tree.Folder(folder);
    const std::string written = NameOfLength(dir.Path(), 320);
    ASSERT_TRUE(tree.File(written, "abc"));
    const HANDLE writer = CreateFileW(TLongTree::Verbatim(written).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    // A pipe by a name of 300 characters: pipe names are short, .. parts make it long.
    const std::string pipeName = "tiger160-long-" + std::to_string(GetCurrentProcessId());
    const HANDLE pipe = CreateNamedPipeA(("\\\\.\\pipe\\" + pipeName).c_str(), PIPE_ACCESS_OUTBOUND,
                                         PIPE_TYPE_BYTE | PIPE_NOWAIT, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    std::string longPipe = "\\\\.\\pipe";
    while (longPipe.size() + pipeName.size() < 300) longPipe += "\\x\\..";
    longPipe += "\\" + pipeName;
    const struct {
        const char* what;
        std::string name;
    } cases[] = {
        {"a folder", folder},
        {"a folder, with a trailing backslash", folder + "\\"},
        {"a pipe", longPipe},
        {"a file open for writing", written},
        {"a missing file", NameOfLength(dir.Path(), 400)},
        {"a file under a missing folder", NameOfLength(dir.Path() + "\\missing", 400)},
    };
    for (const auto& c : cases) {
        std::string buf = Sentinel();
        EXPECT_EQ(plugin.GetHash(c.name.c_str(), buf.data(), 40), 0) << c.what;
        EXPECT_EQ(buf, Sentinel()) << c.what;
    }
    CloseHandle(writer);
    EXPECT_EQ(Hash(written), ABC_160) << "refused after the writer closed";
    // The plug-in reached the pipe and let it go: a client came and left.
    EXPECT_FALSE(ConnectNamedPipe(pipe, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_DATA)) << "the pipe was not opened by its long name";
    CloseHandle(pipe);
}

// GetFileSizeEx gives all 64 bits: a file past 4 GiB is digested whole.
TEST_F(Win32Plugin, SparseFileOver4GiBIsDigestedWhole) {
    // 2^32 + 1 zero bytes, digested natively by libgcrypt (GCRY_MD_TIGER).
    const char ZEROS_2POW32_PLUS_1[] = "24741c4d80a435d1e73ab9608ebc592098a6326e";
    const std::string path = dir.Sparse("sparse", (1ULL << 32) + 1);
    EXPECT_EQ(Hash(path), ZEROS_2POW32_PLUS_1);
}

// Concurrent calls share nothing: every thread gets the digests one thread gets.
TEST_F(Win32Plugin, ConcurrentCallsAgree) {
    constexpr int THREADS = 12;
    constexpr int ROUNDS = 20;
    const std::string shared = dir.Write("shared", std::string(50000, 's'));
    std::vector<std::string> own, expected;
    for (int t = 0; t < THREADS; ++t) {
        own.push_back(dir.Write("own" + std::to_string(t), std::string(size_t(9000 + 517 * t), char('a' + t))));
        expected.push_back(Hash(own.back()));
    }
    const std::string expectedShared = Hash(shared);

    std::vector<int> mismatches(THREADS, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < ROUNDS; ++r) {
                mismatches[size_t(t)] += Hash(own[size_t(t)]) != expected[size_t(t)];
                mismatches[size_t(t)] += Hash(shared) != expectedShared;
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < THREADS; ++t) EXPECT_EQ(mismatches[size_t(t)], 0) << "thread " << t;
}

}  // namespace
