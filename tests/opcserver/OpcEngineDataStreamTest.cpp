// Streams of real VARIANTs in a real global-memory block: the bytes the client finds behind the handle.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "opcserver/OpcEngineServer_DataStream.h"
#include "platform/win/variant.h"
#include "tests/support/byte_layout.h"

using namespace opcserver;
using platform::TVariant;
using testsupport::TByteLayout;

namespace {

using TBytes = std::vector<std::uint8_t>;

// The stream carries the VARIANT structure byte for byte, pointer fields included, so the expected
// bytes are taken from memory. The fixed offsets further down count it as 16 bytes, its size in a
// 32-bit build.
TBytes MemoryOf(const VARIANT& v) {
    const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(&v);
    return TBytes(p, p + sizeof(VARIANT));
}

// What the client copies out of the medium: dwSize bytes of the block.
TBytes StreamBytes(TGlobalStreamBlock& block) {
    HGLOBAL h = block.Handle();
    const std::uint8_t* p = static_cast<const std::uint8_t*>(GlobalLock(h));
    std::uint32_t size = 0;
    // The first DWORD of the block is the size of the whole stream. GlobalAlloc may round a block
    // up, so GlobalSize can be larger and is just an upper bound.
    std::memcpy(&size, p, 4);
    EXPECT_LE(size, GlobalSize(h));
    TBytes bytes(p, p + size);
    GlobalUnlock(h);
    return bytes;
}

// Makes a one-dimensional array whose indices start at low: Array(VT_I2, 3, 1) has the indices 1
// to 3. The elements start out zeroed.
TVariant Array(VARTYPE type, ULONG count, LONG low) {
    SAFEARRAYBOUND bound = {count, low};
    SAFEARRAY* array = SafeArrayCreate(type, 1, &bound);
    if (!array) throw std::bad_alloc();
    TVariant v;
    V_VT(v.out()) = static_cast<VARTYPE>(VT_ARRAY | type);
    V_ARRAY(const_cast<VARIANT*>(&v.get())) = array;
    return v;
}

TBytes StreamOf(const VARIANT& value, bool countNull) {
    TGlobalStreamBlock block;
    TDataChangeStream1 s(block, 1, countNull);
    s.SetGroupHeader(3, 4);
    // The item header records the current position as the offset of its value, so it must be set
    // just before the value is written.
    s.SetItemHeader(0, 5, s.Position(), 0xC0);
    WriteVariantValue(s, value);
    s.Finish(kS_OK);
    return StreamBytes(block);
}

// The value area of a one-item stream with a time-stamped header.
TBytes ValueArea(const TBytes& stream) { return TBytes(stream.begin() + 40, stream.end()); }

}  // namespace

TEST(DataStreamOfVariants, ScalarsStringsAndArraysAsTheClientFindsThem) {
    TVariant empty;
    TVariant i4 = TVariant::I4(-7);
    TVariant r8 = TVariant::R8(2.5);
    TVariant yes = TVariant::Bool(true);
    TVariant abc = TVariant::Bstr(L"abc");
    TVariant none = TVariant::Bstr(L"");
    TVariant shorts = Array(VT_I2, 3, 1);
    SHORT shortValues[3] = {10, -20, 30};
    // SafeArrayPutElement takes the index in the array's own bounds, here 1 to 3, hence the i - 1
    // into the C array.
    for (LONG i = 1; i <= 3; ++i) SafeArrayPutElement(V_ARRAY(&shorts.get()), &i, &shortValues[i - 1]);
    TVariant texts = Array(VT_BSTR, 2, 0);
    for (LONG i = 0; i < 2; ++i) {
        BSTR t = SysAllocString(i ? L"\x010C" : L"on");
        SafeArrayPutElement(V_ARRAY(&texts.get()), &i, t);
        // SafeArrayPutElement stores a copy of the string, so the local BSTR is still ours to
        // free.
        SysFreeString(t);
    }
    TBytes shortBytes(6);
    std::memcpy(shortBytes.data(), shortValues, 6);

    struct TCase {
        const char* Name;
        const TVariant& Value;
        bool CountNull;
        TByteLayout After;
    };
    // After holds what follows the VARIANT. Scalars add nothing. A string adds a byte count, its
    // characters and a null: "abc" counts 6, or 8 when the null is counted, and the null is
    // written either way. An array adds its descriptor (dimensions, features, element size, lock
    // count and data pointer as 0, then element count and lower bound) and its elements; the
    // element size 4 of the BSTR array is that of a 32-bit pointer.
    const TCase cases[] = {
        {"VT_EMPTY", empty, false, TByteLayout()},
        {"VT_I4", i4, false, TByteLayout()},
        {"VT_R8", r8, false, TByteLayout()},
        {"VT_BOOL", yes, false, TByteLayout()},
        {"VT_BSTR", abc, false, TByteLayout().U32(6).U16('a').U16('b').U16('c').U16(0)},
        {"VT_BSTR counted null", abc, true, TByteLayout().U32(8).U16('a').U16('b').U16('c').U16(0)},
        {"empty VT_BSTR", none, false, TByteLayout().U32(0).U16(0)},
        {"VT_ARRAY|VT_I2", shorts, false,
         TByteLayout().U16(1).U16(FADF_HAVEVARTYPE).U32(2).U32(0).U32(0).U32(3).U32(1).Raw(shortBytes)},
        {"VT_ARRAY|VT_BSTR", texts, true,
         TByteLayout()
             .U16(1)
             .U16(FADF_BSTR | FADF_HAVEVARTYPE)
             .U32(4)
             .U32(0)
             .U32(0)
             .U32(2)
             .U32(0)
             .Text(u"on", true)
             .Text(u"\u010C", true)},
    };
    for (const TCase& c : cases) {
        // The value area starts at byte 40, after a group header of 20 bytes and one item header
        // of 20 with its time stamp.
        const TBytes stream = StreamOf(c.Value.get(), c.CountNull);
        TBytes expected = MemoryOf(c.Value.get());
        expected.insert(expected.end(), c.After.b.begin(), c.After.b.end());
        EXPECT_EQ(expected, ValueArea(stream)) << c.Name;
    }
    // the copy left the arrays unlocked
    EXPECT_EQ(0u, V_ARRAY(&shorts.get())->cLocks);
    EXPECT_EQ(0u, V_ARRAY(&texts.get())->cLocks);
}

TEST(DataStreamOfVariants, ArrayByReferenceIsTheArrayItNames) {
    TVariant longs = Array(VT_I4, 2, 0);
    LONG values[2] = {0x01020304, -1};
    for (LONG i = 0; i < 2; ++i) SafeArrayPutElement(V_ARRAY(&longs.get()), &i, &values[i]);
    SAFEARRAY* array = V_ARRAY(&longs.get());
    VARIANT byRef;
    VariantInit(&byRef);
    V_VT(&byRef) = VT_ARRAY | VT_I4 | VT_BYREF;
    // VT_BYREF adds one level: the VARIANT points to the variable that holds the array pointer, so
    // that variable must outlive the call.
    V_ARRAYREF(&byRef) = &array;
    const TBytes direct = ValueArea(StreamOf(longs.get(), false));
    const TBytes named = ValueArea(StreamOf(byRef, false));
    ASSERT_EQ(direct.size(), named.size());
    // The first 16 bytes are the VARIANTs themselves, which differ in type and pointer. From there
    // on descriptor and elements must match.
    EXPECT_EQ(TBytes(direct.begin() + 16, direct.end()), TBytes(named.begin() + 16, named.end()));
}

TEST(DataStreamOfVariants, ArrayWithAnEmptyDimensionIsRefused) {
    // SafeArrayCreate stores the bounds in reverse, so the empty dimension ends up in rgsabound[1]
    // behind one of 3 elements. A check of the first bound alone would let the array through.
    SAFEARRAYBOUND bounds[2] = {{0, 0}, {3, 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_I4, 2, bounds);
    ASSERT_NE(nullptr, array);
    TVariant v;
    V_VT(v.out()) = VT_ARRAY | VT_I4;
    V_ARRAY(const_cast<VARIANT*>(&v.get())) = array;
    if (array->rgsabound[0].cElements == 0) GTEST_SKIP() << "the first bound holds the empty dimension";
    EXPECT_THROW(StreamOf(v.get(), false), std::invalid_argument);
}

// Thousands of strings outgrow the block again and again. Headers written early must survive each
// growth, and their offsets must still lead to the right values.
TEST(GlobalStreamBlock, GrowsInPlaceOfManyValuesAndKeepsEveryByte) {
    TGlobalStreamBlock block;
    const std::uint32_t n = 3000;
    TDataChangeStream2 s(block, n, false);
    s.SetGroupHeader(1, 0);
    std::vector<std::wstring> texts;
    for (std::uint32_t i = 0; i < n; ++i) {
        // The lengths vary so that a wrong offset shows: item 41 is "value 41" and one dot, 9
        // characters, so its count is 18.
        texts.push_back(L"value " + std::to_wstring(i) + std::wstring(i % 40, L'.'));
        TVariant v = TVariant::Bstr(texts.back().c_str());
        s.SetItemHeader(i, i, s.Position(), 0xC0);
        WriteVariantValue(s, v.get());
    }
    s.Finish(kS_OK);
    const TBytes stream = StreamBytes(block);
    ASSERT_EQ(s.Position(), stream.size());
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t offset = 0, count = 0;
        // Without time stamps an item header takes 12 bytes after the 20 of the group header, with
        // the offset in its second DWORD: item 2 has it at 20 + 24 + 4 = 48. At that offset come
        // the 16 bytes of the VARIANT, the byte count and then the text.
        std::memcpy(&offset, &stream[20 + 12 * i + 4], 4);
        std::memcpy(&count, &stream[offset + 16], 4);
        ASSERT_EQ(2 * texts[i].size(), count) << i;
        EXPECT_EQ(0, std::memcmp(&stream[offset + 20], texts[i].data(), count)) << i;
    }
}

TEST(WriteCompleteRecord, InAGlobalBlock) {
    TGlobalStreamBlock block;
    TWriteCompleteRecord r(block, 2, 9, 10);
    // Item 0 is left unset on purpose: its two DWORDs must read as zero and not as leftover
    // memory. The record takes 16 bytes of header and 8 for each item, 32 in all.
    r.SetItem(1, 22, HResult(0xC0040006u));
    HGLOBAL h = block.Handle();
    ASSERT_GE(GlobalSize(h), r.Size());
    const std::uint8_t* p = static_cast<const std::uint8_t*>(GlobalLock(h));
    TBytes got(p, p + r.Size());
    GlobalUnlock(h);
    EXPECT_EQ(TByteLayout().U32(2).U32(9).U32(10).U32(0).U32(0).U32(0).U32(22).U32(0xC0040006u).b, got);
}
