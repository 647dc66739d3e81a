// The old data-access streams byte for byte, against layouts spelled out here field by field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "opcserver/core/stream_layout.h"
#include "tests/support/byte_layout.h"

using namespace opcserver;

namespace {

using TBytes = std::vector<std::uint8_t>;

// Grows by exact sizes and moves its bytes on every growth, so a stale pointer or an unwritten byte shows.
class TMovingBlock final : public IStreamBlock {
public:
    // The default limit of 1 MiB is ample for the layouts here; a small one makes growth fail on
    // purpose.
    explicit TMovingBlock(std::uint32_t limit = 1u << 20) : limit_(limit) {}
    std::uint8_t* Reserve(std::uint32_t size) override {
        // Counted before the limit is checked, so a refused request counts too and zero means the
        // block was never asked.
        ++reserves;
        if (size > limit_) throw std::bad_alloc();
        // A request no larger than the block leaves it untouched; it never shrinks.
        if (size > bytes.size()) {
            TBytes moved(size, 0xCD);
            std::copy(bytes.begin(), bytes.end(), moved.begin());
            bytes.swap(moved);
        }
        return bytes.data();
    }
    // Size must not exceed what was reserved, or the range runs past the end of the vector.
    TBytes Written(std::uint32_t size) const { return TBytes(bytes.begin(), bytes.begin() + size); }

    TBytes bytes;
    int reserves = 0;

private:
    std::uint32_t limit_;
};

using TLayout = testsupport::TByteLayout;

// A VARIANT's 16 bytes: vt, three reserved words, then 8 data bytes.
TBytes VariantBytes(std::uint16_t vt, std::uint64_t data) {
    // The reserved words get patterns other than zero, so a stream that copies only vt and data,
    // or clears the rest, fails the comparison. The data goes in low half first, as it lies in
    // memory on Windows.
    TLayout l;
    l.U16(vt)
        .U16(0x1111)
        .U16(0x2222)
        .U16(0x3333)
        .U32(static_cast<std::uint32_t>(data))
        .U32(static_cast<std::uint32_t>(data >> 32));
    return l.b;
}

// Only the 16 raw bytes are set. For strings and arrays the caller fills String or Array as well,
// because the stream takes the content from there.
TStreamValue Value(std::uint16_t vt, std::uint64_t data) {
    TStreamValue v;
    TBytes raw = VariantBytes(vt, data);
    std::memcpy(v.Variant, raw.data(), kStreamVariantSize);
    return v;
}

// Borrows the characters of s, so the string has to outlive every value made from it. Empty text
// becomes a null pointer with length 0.
TStreamText Text(const std::u16string& s) {
    return TStreamText{s.empty() ? nullptr : s.data(), static_cast<std::uint32_t>(s.size())};
}

}  // namespace

TEST(DataChangeStream, TwoIntegersWithoutAndWithTimeStamps) {
    const TStreamValue a = Value(3, 0x11223344u), b = Value(3, 0xFFFFFFFEu);
    for (bool timestamps : {false, true}) {
        TMovingBlock block;
        std::unique_ptr<TDataChangeStream> s;
        if (timestamps)
            s.reset(new TDataChangeStream1(block, 2, false));
        else
            s.reset(new TDataChangeStream2(block, 2, false));
        s->SetGroupHeader(0x0A0B0C0D, 77);
        // Position is read before WriteVariant, so the header gets the offset at which the value
        // is about to start. After the write it would point behind the value.
        s->SetItemHeader(0, 501, s->Position(), 0xC0);
        // Called for both stream classes: without time stamps the call must leave no trace in the
        // bytes. Item 1 gets no time stamp, and its eight bytes must then be zero.
        s->SetItemTimestamp(0, 0x0102030405060708ull);
        s->WriteVariant(a);
        s->SetItemHeader(1, 502, s->Position(), 0);
        s->WriteVariant(b);
        // The status passed here ends the group header: kS_FALSE is the 1 in the expected layout.
        s->Finish(kS_FALSE);

        const std::uint32_t h = timestamps ? 20 : 12;
        // The group header takes 20 bytes, and the values follow the last item header. Without
        // time stamps that is 20 + 2 * 12 = 44, plus two VARIANTs of 16 = 76; with them 20 + 2 *
        // 20 + 32 = 92.
        const std::uint32_t values = 20 + 2 * h, size = values + 32;
        EXPECT_EQ(timestamps ? 92u : 76u, size);
        TLayout l;
        l.U32(size).U32(2).U32(0x0A0B0C0D).U32(77).U32(1);
        l.U32(501).U32(values).U16(0xC0).U16(0);
        if (timestamps) l.U32(0x05060708).U32(0x01020304);
        l.U32(502).U32(values + 16).U16(0).U16(0);
        // The block fills new room with 0xCD, so zeros appear here only if the stream wrote them.
        if (timestamps) l.Zeros(8);
        l.Raw(VariantBytes(3, 0x11223344u)).Raw(VariantBytes(3, 0xFFFFFFFEu));
        EXPECT_EQ(size, s->Position());
        EXPECT_EQ(l.b, block.Written(size)) << "time stamps " << timestamps;
        EXPECT_EQ(timestamps, s->HasTimestamps());
        EXPECT_EQ(h, s->ItemHeaderSize());
    }
}

TEST(DataChangeStream, EveryValueKindAfterItsVariant) {
    const std::u16string abc = u"abc", empty, cz = u"\u010Cerpadlo", one = u"x";
    const std::int16_t shorts[3] = {1, -2, 0x7FFF};
    const double reals[2] = {1.5, -0.25};
    TBytes shortBytes(6), realBytes(16);
    std::memcpy(shortBytes.data(), shorts, 6);
    std::memcpy(realBytes.data(), reals, 16);

    struct TCase {
        const char* Name;
        TStreamValue In;
        bool CountNull;
        TBytes After;  // what follows the 16 VARIANT bytes
    };
    std::vector<TCase> cases;
    // Takes the value by copy, so one TStreamValue can be changed and added again. The copies
    // still point at the texts and arrays declared above, which therefore live until the end of
    // the test.
    auto add = [&](const char* name, TStreamValue v, bool countNull, const TLayout& after) {
        cases.push_back(TCase{name, v, countNull, after.b});
    };
    add("VT_I4", Value(3, 42), false, TLayout());
    add("VT_R8", Value(5, 0x3FF8000000000000ull), false, TLayout());
    add("VT_BOOL", Value(11, 0xFFFF), false, TLayout());
    add("VT_EMPTY", Value(0, 0), true, TLayout());
    add("VT_NULL", Value(1, 0), true, TLayout());
    // The type has the string code in it, but with the VT_BYREF flag only the VARIANT itself is
    // written.
    add("VT_BSTR|VT_BYREF carries no record", Value(0x4008, 0x1234), false, TLayout());
    for (bool countNull : {false, true}) {
        // The data bits must arrive unchanged and are never followed as a pointer; the text comes
        // from String alone.
        TStreamValue s = Value(8, 0xDEADBEEF);
        s.String = Text(abc);
        // The terminator is written either way and only the count differs: three characters make 6
        // bytes, or 8 with the terminator counted.
        add("abc", s, countNull, TLayout().U32(countNull ? 8 : 6).U16('a').U16('b').U16('c').U16(0));
        s.String = Text(empty);
        add("empty", s, countNull, TLayout().U32(countNull ? 2 : 0).U16(0));
        // A null BSTR gives the same bytes as an empty text.
        s.String = TStreamText{};
        add("null BSTR", s, countNull, TLayout().U32(countNull ? 2 : 0).U16(0));
        s.String = Text(cz);
        add("non-Latin", s, countNull, TLayout().Text(cz, countNull));
    }
    {
        TStreamValue v = Value(0x2002, 0x00ABCDEF);
        // The expected layout is a 24-byte SAFEARRAY header with its pointer field zeroed, then
        // the elements. Lock count 1 and lower bound -1 are there to show that both are carried
        // over as they are.
        v.Array = TStreamArray{true, 1, 0x80, 2, 1, 3, -1, shorts, {}};
        add("VT_ARRAY|VT_I2", v, false,
            TLayout().U16(1).U16(0x80).U32(2).U32(1).U32(0).U32(3).U32(0xFFFFFFFFu).Raw(shortBytes));
    }
    {
        TStreamValue v = Value(0x2005, 1);
        v.Array = TStreamArray{true, 1, 0, 8, 0, 2, 0, reals, {}};
        add("VT_ARRAY|VT_R8", v, false, TLayout().U16(1).U16(0).U32(8).U32(0).U32(0).U32(2).U32(0).Raw(realBytes));
    }
    for (bool countNull : {false, true}) {
        TStreamValue v = Value(0x2008, 1);
        // String elements come from the list of texts, so the data pointer stays null. Each
        // follows the header as a record of its own with count, characters and terminator.
        v.Array = TStreamArray{true, 1, 0x100, 4, 0, 3, 5, nullptr, {Text(one), Text(empty), Text(abc)}};
        add("VT_ARRAY|VT_BSTR", v, countNull,
            TLayout()
                .U16(1)
                .U16(0x100)
                .U32(4)
                .U32(0)
                .U32(0)
                .U32(3)
                .U32(5)
                .Text(one, countNull)
                .Text(empty, countNull)
                .Text(abc, countNull));
    }
    {
        TStreamValue v = Value(0x2003, 1);
        // A null data pointer is accepted here because there are no elements to copy.
        v.Array = TStreamArray{true, 1, 0, 4, 0, 0, 0, nullptr, {}};
        add("empty VT_ARRAY|VT_I4", v, false, TLayout().U16(1).U16(0).U32(4).U32(0).U32(0).U32(0).U32(0));
        // The array type still promises a header, so 24 zero bytes stand in for the absent array.
        v.Array = TStreamArray{};
        add("VT_ARRAY without an array", v, false, TLayout().Zeros(24));
    }

    for (const TCase& c : cases) {
        TMovingBlock block;
        TDataChangeStream2 s(block, 1, c.CountNull);
        s.SetGroupHeader(1, 0);
        s.SetItemHeader(0, 9, s.Position(), 0xC0);
        s.WriteVariant(c.In);
        s.Finish(kS_OK);
        TLayout l;
        // One item without a time stamp: 20 + 12 = 32 bytes of headers, which is also the value's
        // offset, then the 16 VARIANT bytes and whatever the case adds.
        const std::uint32_t size = 32 + 16 + static_cast<std::uint32_t>(c.After.size());
        l.U32(size).U32(1).U32(1).U32(0).U32(0).U32(9).U32(32).U16(0xC0).U16(0);
        l.Raw(TBytes(c.In.Variant, c.In.Variant + 16)).Raw(c.After);
        EXPECT_EQ(l.b, block.Written(size)) << c.Name << " count null " << c.CountNull;
        EXPECT_EQ(size, s.Position()) << c.Name;
    }
}

// The VARIANT takes 16 bytes, the array header 24 and three shorts 6, which makes 46. With no
// items the value starts right behind the 20-byte group header. The pointer field lies 12 bytes
// into the array header, so at 16 + 12 = 28.
TEST(DataChangeStream, ThreeShortsTakeFortySixBytes) {
    const std::int16_t shorts[3] = {1, 2, 3};
    TStreamValue v = Value(0x2002, 0);
    v.Array = TStreamArray{true, 1, 0, 2, 0, 3, 0, shorts, {}};
    TMovingBlock block;
    TDataChangeStream2 s(block, 0, false);
    const std::uint32_t start = s.Position();
    s.WriteVariant(v);
    EXPECT_EQ(20u, start);
    EXPECT_EQ(46u, s.Position() - start);
    EXPECT_EQ(TBytes(4, 0), TBytes(block.bytes.begin() + start + 28, block.bytes.begin() + start + 32)) << "pvData";
}

TEST(DataChangeStream, SizesThatDoNotFitAreRefusedBeforeAnyByteIsWritten) {
    TMovingBlock block;
    // 0x0CCCCCCC headers of 20 bytes come to 2^32 - 16, which still fits; adding the 20-byte group
    // header does not. With 12-byte headers 0x15555555 items come to 2^32 - 4.
    EXPECT_THROW(TDataChangeStream1(block, 0x0CCCCCCCu, false),
                 EStreamTooLarge);  // the headers and the group header wrap
    EXPECT_THROW(TDataChangeStream2(block, 0x15555555u, false), EStreamTooLarge);  // likewise with 12-byte headers
    // Both constructors threw before asking the block for room.
    EXPECT_EQ(0, block.reserves);

    TDataChangeStream2 s(block, 1, true);
    TStreamValue text = Value(8, 0);
    // The literal holds no such number of characters, so the size has to be refused before any of
    // them is read.
    text.String = TStreamText{u"", 0x80000000u};  // twice the length wraps
    EXPECT_THROW(s.WriteVariant(text), EStreamTooLarge);
    TStreamValue nearly = Value(8, 0);
    // 0x7FFFFFFF * 2 = 0xFFFFFFFE still fits; the two bytes of the terminator bring it to 2^32.
    nearly.String = TStreamText{u"", 0x7FFFFFFFu};  // the counted terminator wraps
    EXPECT_THROW(s.WriteVariant(nearly), EStreamTooLarge);
    TStreamValue array = Value(0x2003, 0);
    // 0x10000 elements of 0x10000 bytes make exactly 2^32, which would wrap to 0 and pass for an
    // empty array.
    array.Array = TStreamArray{true, 1, 0, 0x10000, 0, 0x10000, 0, u"", {}};
    EXPECT_THROW(s.WriteVariant(array), EStreamTooLarge);
}

TEST(DataChangeStream, AValueItCannotCarryLeavesTheStreamAsItWas) {
    TMovingBlock block;
    TDataChangeStream2 s(block, 1, false);
    const std::uint32_t start = s.Position();
    TStreamValue noElements = Value(0x2003, 0);
    noElements.Array = TStreamArray{true, 1, 0, 4, 0, 2, 0, nullptr, {}};  // two elements, nothing to copy them from
    TStreamValue noText = Value(8, 0);
    // A null pointer is valid text only with length 0; here three characters are claimed.
    noText.String = TStreamText{nullptr, 3};
    for (const TStreamValue* refused : {&noElements, &noText}) {
        EXPECT_THROW(s.WriteVariant(*refused), std::invalid_argument);
        EXPECT_EQ(s.Position(), start);
    }
    // nothing of the refused values stays behind the end, where the block's rest goes to the client too
    EXPECT_EQ(TBytes(block.bytes.begin() + start, block.bytes.end()), TBytes(block.bytes.size() - start, 0));
    // The stream must stay usable: the next value starts where the refused ones would have.
    s.WriteVariant(Value(3, 7));
    EXPECT_EQ(s.Position(), start + kStreamVariantSize);
    EXPECT_EQ(TBytes(block.bytes.begin() + start, block.bytes.begin() + start + kStreamVariantSize),
              VariantBytes(3, 7));
}

TEST(DataChangeStream, CheckedArithmeticAtTheEdges) {
    // The cases sit on both sides of the 32-bit limit: 0xFFFF * 0x10001 is exactly 0xFFFFFFFF and
    // fits, while 0x10000 * 0x10000 is one more and does not.
    struct {
        std::uint32_t A, B;
        bool AddFits, MulFits;
    } cases[] = {
        {0, 0xFFFFFFFFu, true, true},      {1, 0xFFFFFFFFu, false, true},   {0xFFFFFFFEu, 1, true, true},
        {0x10000u, 0x10000u, true, false}, {0xFFFFu, 0x10001u, true, true}, {2, 0x80000000u, true, false},
    };
    for (auto c : cases) {
        if (c.AddFits)
            EXPECT_EQ(c.A + c.B, CheckedStreamAdd(c.A, c.B));
        else
            EXPECT_THROW(CheckedStreamAdd(c.A, c.B), EStreamTooLarge);
        if (c.MulFits)
            EXPECT_EQ(c.A * c.B, CheckedStreamMul(c.A, c.B));
        else
            EXPECT_THROW(CheckedStreamMul(c.A, c.B), EStreamTooLarge);
    }
}

TEST(DataChangeStream, BlockThatCannotGrowStopsTheStream) {
    // 60 bytes hold the 32 bytes of headers, so the constructor succeeds. The value needs 16 + 4 +
    // 200 + 2 = 222 more, and the block's bad_alloc has to reach the caller.
    TMovingBlock block(60);
    TDataChangeStream2 s(block, 1, false);
    TStreamValue text = Value(8, 0);
    const std::u16string long_text(100, u'x');
    text.String = Text(long_text);
    EXPECT_THROW(s.WriteVariant(text), std::bad_alloc);
}

TEST(DataChangeStream, HeaderIndexOutsideTheStreamIsRefused) {
    TMovingBlock block;
    // Two items make 0 and 1 the valid indexes, so 2 is the first one outside.
    TDataChangeStream1 s(block, 2, false);
    EXPECT_THROW(s.SetItemHeader(2, 1, 0, 0), std::out_of_range);
    EXPECT_THROW(s.SetItemTimestamp(2, 1), std::out_of_range);
}

TEST(WriteCompleteRecord, HeaderAndOnePairPerItem) {
    TMovingBlock block;
    TWriteCompleteRecord r(block, 3, 0x55, 0x1001);
    // Items may be set with gaps: item 1 is never set, and its handle and result must read as
    // zero, not as the block's filling.
    r.SetItem(0, 11, kS_OK);
    r.SetItem(2, 13, HResult(0xC0040006u));
    TLayout l;
    l.U32(3).U32(0x55).U32(0x1001).U32(0);
    l.U32(11).U32(0).U32(0).U32(0).U32(13).U32(0xC0040006u);
    EXPECT_EQ(40u, r.Size());
    EXPECT_EQ(l.b, block.Written(40));
    EXPECT_THROW(r.SetItem(3, 1, 0), std::out_of_range);
    // 0x20000000 pairs of 8 bytes make 2^32 and wrap. 0x1FFFFFFD is the largest count that fits:
    // with the 16-byte header it gives 0xFFFFFFF8, and one pair more would reach 2^32.
    EXPECT_THROW(WriteCompleteRecordSize(0x20000000u), EStreamTooLarge);
    EXPECT_EQ(16u + 8u * 0x1FFFFFFDu, WriteCompleteRecordSize(0x1FFFFFFDu));
}
