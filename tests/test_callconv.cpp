// The assembly compression paths and the exports keep every register the
// calling convention gives to the caller, and return with the stack pointer
// where it belongs. Each call goes through CheckedCall, which fills those
// registers (all 128 bits of the vector ones) with known values.
#if defined(_WIN32)
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CallCheck.h"
#include "PluginFixture.h"
#include "TigerPaths.h"

namespace {

const char ABC_160[] = "f258c1e88414ab2a527ab541ffc5b8bf935f7b95";

// Stack change after a call of `argc` arguments with the callee removing
// them (Win32 stdcall) or leaving them (cdecl); nothing to remove on x86-64.
#if defined(__i386__)
intptr_t CdeclDelta(uint32_t argc) { return -4 * intptr_t(argc); }
#if defined(_WIN32)
intptr_t ExportDelta(uint32_t) { return 0; }
#else
intptr_t ExportDelta(uint32_t argc) { return CdeclDelta(argc); }
#endif
#else
intptr_t CdeclDelta(uint32_t) { return 0; }
intptr_t ExportDelta(uint32_t) { return 0; }
#endif

#if defined(__x86_64__)
constexpr TTigerPath ASM_PATH = TIGER_PATH_X64_BMI1;
const void* const ASM_ENTRY = reinterpret_cast<const void*>(&TigerCompressBlocks_x64);
#else
constexpr TTigerPath ASM_PATH = TIGER_PATH_X86_SSE2;
const void* const ASM_ENTRY = reinterpret_cast<const void*>(&TigerCompressBlocks_x86);
#endif

// The check itself sees every register and the stack: a function that
// changes them all is caught on each.
TEST(CallingConvention, CheckSeesEveryRegister) {
    std::string all;
    for (const auto& name : CalleeSavedNames()) all += name + " ";
    const TCheckedCall call = CallChecked(reinterpret_cast<const void*>(&ClobberCalleeSaved), {});
    EXPECT_EQ(call.Changed, all);
    EXPECT_EQ(call.StackDelta, 0);
}

TEST(CallingConvention, BulkCompressionKeepsCalleeSavedRegisters) {
    if (!TigerPathSupported(ASM_PATH)) GTEST_SKIP() << TigerPathName(ASM_PATH) << " not supported by this CPU";
    std::vector<uint8_t> data(3 * 64 + 1);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 37 + 11);
    for (size_t blocks : {size_t(0), size_t(1), size_t(3)}) {
        for (size_t offset : {size_t(0), size_t(1)}) {
            uint64_t a = 0x0123456789ABCDEF, b = 0xFEDCBA9876543210, c = 0xF096A5B4C3B2E187;
            uint64_t ra = a, rb = b, rc = c;
            TigerCompressBlocksWith(TIGER_PATH_PORTABLE, data.data() + offset, blocks, ra, rb, rc, 3);
            const TCheckedCall call =
                CallChecked(ASM_ENTRY, {Arg(data.data() + offset), blocks, Arg(&a), Arg(&b), Arg(&c)});
            EXPECT_EQ(call.Changed, "") << blocks << " blocks at offset " << offset;
            EXPECT_EQ(call.StackDelta, CdeclDelta(5)) << blocks << " blocks";
            EXPECT_EQ(a, ra);
            EXPECT_EQ(b, rb);
            EXPECT_EQ(c, rc);
        }
    }
}

#if TIGER_HAVE_X64_LANES
// The three-lane kernel holds nine chaining words and its temporaries in
// every general register but the stack pointer.
TEST(CallingConvention, LaneCompressionKeepsCalleeSavedRegisters) {
    if (!TigerLanePathSupported(TIGER_LANES_X64_3)) GTEST_SKIP() << "x64-3 not supported by this CPU";
    std::vector<uint8_t> data(3 * 3 * 64 + 3);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 37 + 11);
    for (size_t blocks : {size_t(0), size_t(1), size_t(3)}) {
        uint64_t words[3][3], expected[3][3];
        const uint8_t* lanes[3];
        uint64_t(*wordsOf[3])[3];
        for (size_t l = 0; l < 3; ++l) {
            lanes[l] = data.data() + l * (3 * 64 + 1);  // each lane at another offset
            words[l][0] = expected[l][0] = 0x0123456789ABCDEF + l;
            words[l][1] = expected[l][1] = 0xFEDCBA9876543210 ^ l;
            words[l][2] = expected[l][2] = 0xF096A5B4C3B2E187 - l;
            wordsOf[l] = &words[l];
            TigerCompressBlocksWith(TIGER_PATH_PORTABLE, lanes[l], blocks, expected[l][0], expected[l][1],
                                    expected[l][2], 3);
        }
        const TCheckedCall call = CallChecked(reinterpret_cast<const void*>(&TigerCompressLanes3_x64),
                                              {Arg(lanes), blocks, Arg(wordsOf)});
        EXPECT_EQ(call.Changed, "") << blocks << " blocks";
        EXPECT_EQ(call.StackDelta, 0) << blocks << " blocks";
        for (size_t l = 0; l < 3; ++l) {
            EXPECT_EQ(words[l][0], expected[l][0]) << "lane " << l << ", " << blocks << " blocks";
            EXPECT_EQ(words[l][1], expected[l][1]) << "lane " << l << ", " << blocks << " blocks";
            EXPECT_EQ(words[l][2], expected[l][2]) << "lane " << l << ", " << blocks << " blocks";
        }
    }
}
#endif

#if defined(__x86_64__) && defined(_WIN32)
// An access violation inside the compression is walked out with the unwind
// data, as a debugger or the host's exception handling does: two frames (the
// System V body, the Win64 entry) lead back into CheckedCall, and resuming
// there must give it back every register it filled.
struct TUnwindProbe {
    bool Armed = false;
    std::string Failure;
};
TUnwindProbe probe;
constexpr DWORD64 RESUMED = 0x600DF00D;

// The function whose unwind data covers pc starts at `start`.
bool InFunction(DWORD64 pc, const void* start, RUNTIME_FUNCTION*& entry, DWORD64& imageBase) {
    entry = RtlLookupFunctionEntry(pc, &imageBase, nullptr);
    return entry && imageBase + entry->BeginAddress == reinterpret_cast<DWORD64>(start);
}

LONG CALLBACK UnwindToCaller(EXCEPTION_POINTERS* info) {
    if (!probe.Armed || info->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION)
        return EXCEPTION_CONTINUE_SEARCH;
    probe.Armed = false;
    CONTEXT context = *info->ContextRecord;
    const struct {
        const void* start;  // of the function the frame is in, before and after unwinding it
        const void* caller;
        const char* name;
    } frames[] = {{nullptr, ASM_ENTRY, "the body"}, {ASM_ENTRY, reinterpret_cast<const void*>(&CheckedCall),
                                                     "the Win64 entry"}};
    for (const auto& frame : frames) {
        DWORD64 imageBase = 0;
        RUNTIME_FUNCTION* entry = RtlLookupFunctionEntry(context.Rip, &imageBase, nullptr);
        if (!entry || (frame.start && !InFunction(context.Rip, frame.start, entry, imageBase))) {
            probe.Failure = std::string("no unwind data for ") + frame.name;
            break;
        }
        void* handlerData = nullptr;
        DWORD64 establisher = 0;
        RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, context.Rip, entry, &context, &handlerData, &establisher,
                         nullptr);
        RUNTIME_FUNCTION* callerEntry = nullptr;
        if (!InFunction(context.Rip, frame.caller, callerEntry, imageBase)) {
            probe.Failure = std::string("unwinding ") + frame.name + " does not lead to its caller";
            break;
        }
    }
    if (!probe.Failure.empty()) {
        // Nowhere sound to resume.
        fprintf(stderr, "%s\n", probe.Failure.c_str());
        fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 3);
    }
    context.Rax = RESUMED;
    *info->ContextRecord = context;
    return EXCEPTION_CONTINUE_EXECUTION;
}

TEST(CallingConvention, FaultInBulkCompressionUnwindsToTheCaller) {
    if (!TigerPathSupported(ASM_PATH)) GTEST_SKIP() << TigerPathName(ASM_PATH) << " not supported by this CPU";
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    auto* pages = static_cast<uint8_t*>(VirtualAlloc(nullptr, 2 * system.dwPageSize, MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(pages, nullptr);
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(pages + system.dwPageSize, system.dwPageSize, PAGE_NOACCESS, &old));
    void* handler = AddVectoredExceptionHandler(1, UnwindToCaller);
    ASSERT_NE(handler, nullptr);

    uint64_t a = 1, b = 2, c = 3;
    probe.Armed = true;
    const TCheckedCall call = CallChecked(ASM_ENTRY, {Arg(pages + system.dwPageSize), 1, Arg(&a), Arg(&b), Arg(&c)});
    const bool faulted = !probe.Armed;
    probe.Armed = false;
    RemoveVectoredExceptionHandler(handler);
    VirtualFree(pages, 0, MEM_RELEASE);

    ASSERT_TRUE(faulted) << "no access violation";
    EXPECT_EQ(call.Result, RESUMED);
    EXPECT_EQ(call.Changed, "") << "not restored by unwinding";
    EXPECT_EQ(call.StackDelta, 0);
}
#endif

class CallingConventionExports : public PluginTest {};

TEST_F(CallingConventionExports, ExportsKeepCalleeSavedRegisters) {
    const std::string big = dir.Write("big", std::string(100000, 'x'));
    std::string buf = Sentinel();
    TCheckedCall call = CallChecked(reinterpret_cast<const void*>(plugin.Init), {Arg(buf.data()), 8});
    EXPECT_EQ(int32_t(call.Result), 40);
    EXPECT_EQ(call.Changed, "") << "Init";
    EXPECT_EQ(call.StackDelta, ExportDelta(2)) << "Init";
    EXPECT_STREQ(buf.c_str(), "Tiger160");

    for (const std::string& name : {abc, big, dir.Path() + "/missing"}) {
        buf = Sentinel();
        call = CallChecked(reinterpret_cast<const void*>(plugin.GetHash), {Arg(name.c_str()), Arg(buf.data()), 40});
        EXPECT_EQ(int32_t(call.Result), name == abc || name == big ? 40 : 0) << name;
        EXPECT_EQ(call.Changed, "") << "GetHash " << name;
        EXPECT_EQ(call.StackDelta, ExportDelta(3)) << "GetHash " << name;
    }
    EXPECT_EQ(buf, Sentinel());
    call = CallChecked(reinterpret_cast<const void*>(plugin.GetHash), {Arg(abc.c_str()), Arg(buf.data()), 40});
    EXPECT_EQ(buf.substr(0, 40), ABC_160);
}

}  // namespace
