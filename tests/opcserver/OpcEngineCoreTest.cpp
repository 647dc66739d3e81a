// The engine's pure rules: error codes, option tests, requested types, argument checks.
#include <gtest/gtest.h>

#include "opcserver/core/OpcEngineTypes.h"
#include "opcserver/core/OpcEngineVarUtils.h"
#include "opcserver/core/arg_checks.h"
#include "opcserver/core/opc_error_codes.h"
#include "opcserver/core/string_ids.h"

using namespace opcserver;

namespace {

// Checks the engine's rules that need no COM object or server, mostly by running tables of inputs
// against expected results. Rules that report failure by throwing go through a helper that turns
// the exception into its code, so that passing and failing cases compare alike. The tables lean on
// the boundaries: severity bits, shift widths, signed ranges and counts whose byte size passes 32
// bits.
template <class F>
THResult RaisedCode(F&& f) {
    try {
        f();
    } catch (const EOpcError& e) {
        return e.ErrorCode;
    }
    // Reached when nothing was thrown, so kS_OK stands for a passed check. Exceptions of other
    // types aren't caught and fail the test.
    return kS_OK;
}

}  // namespace

// An exception must never reach a client as success, so a carried code without the severity bit
// turns into kE_FAIL. 0x80000000 is the smallest value with that bit and passes through.
TEST(ErrorCodeOf, SuccessCodesBecomeFailAndErrorsPassUnchanged) {
    struct {
        THResult Carried, Result;
    } cases[] = {
        {kS_OK, kE_FAIL},
        {kS_FALSE, kE_FAIL},
        {kOPC_S_INUSE, kE_FAIL},
        {kOPC_S_CLAMP, kE_FAIL},
        {kOPC_E_INVALIDITEMID, HResult(0xC0040008u)},
        {kE_INVALIDARG, kE_INVALIDARG},
        {HResult(0x80000000u), HResult(0x80000000u)},
    };
    for (auto c : cases) EXPECT_EQ(ErrorCodeOf(EOpcError(c.Carried)), c.Result) << std::hex << c.Carried;
}

// Zero means no resource. The last rows guard against loose matching: 0x00040008 differs from
// kOPC_E_INVALIDITEMID, 0xC0040008, in its top bits alone and must not find that code's text.
TEST(OpcErrorResourceId, EveryEngineCodeHasItsResourceAndNoOtherCodeHasOne) {
    struct {
        THResult Code;
        int Resource;
    } cases[] = {
        {kOPC_E_INVALIDHANDLE, 64427},
        {kOPC_E_BADTYPE, 64428},
        {kOPC_E_PUBLIC, 64429},
        {kOPC_E_BADRIGHTS, 64430},
        {kOPC_E_UNKNOWNITEMID, 64431},
        {kOPC_E_INVALIDITEMID, 64400},
        {kOPC_E_INVALIDFILTER, 64401},
        {kOPC_E_UNKNOWNPATH, 64402},
        {kOPC_E_RANGE, 64403},
        {kOPC_E_DUPLICATENAME, 64404},
        {kOPC_S_UNSUPPORTEDRATE, 64405},
        {kOPC_S_CLAMP, 64406},
        {kOPC_S_INUSE, 64407},
        {kOPC_E_INVALIDCONFIG, 64408},
        {kOPC_E_NOTFOUND, 64409},
        {kOPC_E_INVALID_PID, 64410},
        {kS_OK, 0},
        {kE_FAIL, 0},
        {HResult(0xC0040002u), 0},
        {HResult(0x00040008u), 0},
        {HResult(0xC0040012u), 0},
    };
    for (auto c : cases) EXPECT_EQ(OpcErrorResourceId(c.Code), c.Resource) << std::hex << c.Code;
}

TEST(OptionSetHas, OnlyTheEightBitsCount) {
    EXPECT_TRUE(OptionSetHas(OptionBit(HierarchicalSpace), HierarchicalSpace));
    EXPECT_FALSE(OptionSetHas(OptionBit(HierarchicalSpace), NoBrowse));
    // Runs well past 8 because an unchecked shift can wrap: on x86 a 32-bit shift by 32 acts as a
    // shift by 0 and would find bit 0 set. Likewise 256 cut to a byte would look like option 0.
    for (unsigned option = 8; option < 300; ++option) EXPECT_FALSE(OptionSetHas(0xFF, option)) << option;
    for (unsigned option = 0; option < 8; ++option) EXPECT_TRUE(OptionSetHas(0xFF, option)) << option;
}

TEST(AccessRights, WidenAndNarrow) {
    EXPECT_EQ(WidenAccessRights(3), 3u);
    // Narrowing drops the upper bits instead of clamping or refusing, so 0xFFFFFF01 becomes 1.
    EXPECT_EQ(NarrowAccessRights(0xFFFFFF01u), 1);
}

TEST(IsValidRequestedType, AcceptsTheConvertibleScalarsAlsoAsArrays) {
    const std::uint32_t accepted[] = {0, 2, 3, 4, 5, 7, 8, 11, 16, 17, 18, 19, 22, 23, 0x2005, 0x2000, 0x2008};
    // 3 alone is accepted, so 0x4003, 0x1003 and 0x6003 show that flags other than the array bit
    // 0x2000 aren't masked away. 72 is 64 + 8 and would pass as 8 if the type were looked up in a
    // bit mask with a wrapping shift.
    const std::uint32_t refused[] = {1, 6, 9, 10, 12, 13, 14, 20, 21, 0x4003, 0x1003, 0x6003, 0x200C, 0xFFFF, 24, 72};
    for (auto vt : accepted) EXPECT_TRUE(IsValidRequestedType(vt)) << vt;
    for (auto vt : refused) {
        EXPECT_FALSE(IsValidRequestedType(vt)) << vt;
        EXPECT_EQ(RaisedCode([&] { CheckRequestedType(vt); }), kOPC_E_BADTYPE) << vt;
    }
    EXPECT_EQ(RaisedCode([] { CheckRequestedType(5); }), kS_OK);
}

TEST(CheckRange, BoundsAreInclusiveAndSigned) {
    struct {
        std::int32_t Value;
        bool Passes;
    } cases[] = {{1, true}, {3, true}, {2, true}, {0, false}, {4, false}, {-1, false}};
    // A value out of range raises the general kE_INVALIDARG, not the OPC range code.
    for (auto c : cases)
        EXPECT_EQ(RaisedCode([&] { CheckRange(c.Value, 1, 3); }), c.Passes ? kS_OK : kE_INVALIDARG) << c.Value;
    // a DWORD of 0xFFFFFFFF is -1 and fails a range from 0
    EXPECT_EQ(RaisedCode([] { CheckRange(static_cast<std::int32_t>(0xFFFFFFFFu), 0, 10); }), kE_INVALIDARG);
}

TEST(CheckArrayArgs, NeedsACountAndAnArray) {
    int array[2] = {};
    // Each call breaks one condition only: a zero count with a real array, then a real count with
    // a null array. When both hold, the count comes back.
    EXPECT_EQ(RaisedCode([&] { CheckArrayArgs(0, array); }), kE_INVALIDARG);
    EXPECT_EQ(RaisedCode([] { CheckArrayArgs(2, nullptr); }), kE_INVALIDARG);
    EXPECT_EQ(CheckArrayArgs(2, array), 2u);
}

// The limit assumes 4-byte pointers: 0x3FFFFFFF * 4 is 0xFFFFFFFC and still fits, while 0x40000000
// * 4 is 2^32 and wraps to 0.
TEST(IsWrappingCount, CountsWhosePointerArrayPassesTwoToTheThirtyTwo) {
    struct {
        std::uint32_t Count;
        bool Wraps;
    } cases[] = {
        {0, false},          {1, false},          {0x3FFFFFFFu, false}, {0x40000000u, true},
        {0x40000001u, true}, {0x7FFFFFFFu, true}, {0x80000000u, true},  {0xFFFFFFFFu, true},
    };
    for (auto c : cases) EXPECT_EQ(IsWrappingCount(c.Count), c.Wraps) << std::hex << c.Count;
}

// The step is the smaller of the count asked for and what is left, with kS_FALSE when it falls
// short: 3 items at position 2 leave 1 of the 2 wanted. A position past the end, 5 of 2, must
// count as nothing left, where a plain unsigned 2 - 5 would give a huge remainder. A wrapping
// count is refused even if items are left, or if there are none at all.
TEST(NextStep, HandsOutWhatIsLeftAndRefusesAWrappingCount) {
    struct {
        std::uint32_t Count, Position, Celt;
        THResult Result;
        std::uint32_t Fetched;
    } cases[] = {
        {3, 0, 2, kS_OK, 2},
        {3, 2, 2, kS_FALSE, 1},
        {3, 3, 2, kS_FALSE, 0},
        {3, 0, 3, kS_OK, 3},
        {0, 0, 1, kS_FALSE, 0},
        {0, 0, 0, kS_OK, 0},
        {3, 3, 0, kS_OK, 0},
        {2, 5, 1, kS_FALSE, 0},
        {3, 0, 0x3FFFFFFFu, kS_FALSE, 3},
        {3, 0, 0x40000000u, kE_INVALIDARG, 0},
        {3, 1, 0x40000001u, kE_INVALIDARG, 0},
        {0, 0, 0xFFFFFFFFu, kE_INVALIDARG, 0},
    };
    for (auto c : cases) {
        TNextStep step = NextStep(c.Count, c.Position, c.Celt);
        EXPECT_EQ(step.Result, c.Result) << c.Count << " " << c.Position << " " << std::hex << c.Celt;
        EXPECT_EQ(step.Fetched, c.Fetched) << c.Count << " " << c.Position << " " << std::hex << c.Celt;
    }
}
