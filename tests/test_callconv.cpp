// The assembly compression path and the exports keep every register the
// calling convention gives to the caller, and return with the stack pointer
// where it belongs. Each call goes through CheckedCall, which fills those
// registers (all 128 bits of the vector ones) with known values.
#include <gtest/gtest.h>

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
