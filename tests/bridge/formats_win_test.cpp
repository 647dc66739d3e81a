// Values and limits over the platform's variant and locale functions. ctest runs this program once as an
// English (United States) user, with a point as decimal separator, and once as a German user, with a comma;
// LC_ALL chooses the user locale of a Wine process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bridge/core/convert_error.h"
#include "bridge/core/type_codes.h"
#include "bridge/limits.h"
#include "bridge/value_codec.h"
#include "platform/win/user_locale.h"
#include "tests/support/recording_logger.h"
#include "tests/support/temp_folder.h"

using testsupport::IniText;
using testsupport::TRecordingLogger;
using testsupport::TTempFolder;

namespace {

using namespace bridge;
using platform::TVariant;

// Only a comma selects the second column of the tables below; any other separator gets the texts
// written with a point.
bool CommaLocale() { return platform::UserDecimalSeparator() == ','; }

// Builds a variable by hand, with no device or settings file behind it, so a case depends only on
// the arguments given. The name matters as well: it is part of the packet-log lines that the
// limits test expects. Limits left out are empty texts, which some types refuse as soon as they
// are checked.
TVariable MakeVariable(int32_t deviceType, int32_t opcType, int32_t size, int32_t command, TVariant value,
                       const char* low = "", const char* high = "") {
    TVariable v;
    v.Name = "Kotel.Hodnota";
    v.DeviceType = deviceType;
    v.OpcType = opcType;
    v.Size = size;
    v.Command = command;
    v.Value = std::move(value);
    v.LowLimit = low;
    v.HiLimit = high;
    return v;
}

// The other tests choose their expected texts by the separator in effect, so they would also pass
// if both runs had the same locale. This one ties the separator to LC_ALL. The rfind call is a
// test for the beginning of the text, so de_DE.UTF-8 counts as German too.
TEST(Locale, IsTheOneTheRunAsksFor) {
    const char* wanted = std::getenv("LC_ALL");
    if (!wanted) GTEST_SKIP() << "run without LC_ALL";
    EXPECT_EQ(platform::UserDecimalSeparator(), std::string(wanted).rfind("de_DE", 0) == 0 ? ',' : '.');
}

TEST(DecodeValueBytes, GivesTheVariantOfEachType) {
    using namespace DeviceTypeCode;
    // The variable's own value is left empty, so whatever comes out was made from the bytes and
    // the type fields alone.
    auto decoded = [](int32_t type, int32_t opc, int32_t size, int32_t command, TFourBytes bytes) {
        return DecodeValueBytes(bytes, MakeVariable(type, opc, size, command, TVariant()));
    };
    // The size decides how many of the four bytes count, the high byte first. With size 2 the
    // bytes 00 01 are 1 and give true; with size 1 only the leading 00 is looked at and the same
    // bytes give false.
    auto b = decoded(Step, OpcTypeCode::Binary, 2, 7, {0x00, 0x01, 0, 0});
    ASSERT_TRUE(b);
    EXPECT_EQ(b->vt(), VT_BOOL);
    EXPECT_EQ(V_BOOL(&b->get()), VARIANT_TRUE);
    b = decoded(Step, OpcTypeCode::Binary, 1, 7, {0x00, 0x01, 0, 0});
    EXPECT_EQ(V_BOOL(&b->get()), VARIANT_FALSE);

    // Binary above is the case where the OPC type does change the result of a Step. Here String
    // still gives an integer: 0x12 * 256 + 0x34 = 4660.
    auto i = decoded(Step, OpcTypeCode::String, 2, 9, {0x12, 0x34, 0, 0});  // the OPC type does not decide
    ASSERT_TRUE(i);
    EXPECT_EQ(i->vt(), VT_I4);
    EXPECT_EQ(V_I4(&i->get()), 4660);

    // With commands 17 and 19 the bytes are an IEEE single, high byte first: C0 20 00 00 is -1.25
    // * 2 = -2.5. It is widened to a double even though the OPC type says Word.
    auto r = decoded(Real, OpcTypeCode::Word, 4, 17, {0xC0, 0x20, 0, 0});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->vt(), VT_R8);
    EXPECT_EQ(V_R8(&r->get()), -2.5);
    // All exponent bits set and a fraction that is not zero make a NaN. Decoding hands it on and
    // does not raise; CheckLimits is what turns it down.
    r = decoded(Real, OpcTypeCode::Float, 4, 19, {0x7F, 0x80, 0, 1});
    EXPECT_TRUE(std::isnan(V_R8(&r->get())));

    // The wire holds minutes since midnight, the variant holds hours * 100 + minutes: 0x031B = 795
    // = 13 * 60 + 15, so 1315.
    auto t = decoded(Time, OpcTypeCode::Float, 2, 7, {0x03, 0x1B, 0, 0});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->vt(), VT_I4);
    EXPECT_EQ(V_I4(&t->get()), 1315);

    // A type without a conversion gives no variant at all, which a caller can tell from a value of
    // 0. Code 6 stands for the codes outside the named ones.
    EXPECT_FALSE(decoded(DeltaTime, OpcTypeCode::Word, 2, 7, {1, 2, 0, 0}));
    EXPECT_FALSE(decoded(DeltaTimeLong, OpcTypeCode::Word, 4, 7, {1, 2, 3, 4}));
    EXPECT_FALSE(decoded(6, OpcTypeCode::Word, 0, 7, {1, 2, 3, 4}));
}

// The two bytes are an unsigned count of days from 28 February 1983, high byte first. 01 00 is 256
// days and gives 11 November; FF FF is 65535 days and ends in 2162, where a signed reading would
// give the day before the start.
TEST(DecodeValueBytes, WritesDatesInTheUsersShortDateFormat) {
    struct {
        TFourBytes Bytes;
        const char* Point;  // English (United States)
        const char* Comma;  // German (Germany)
    } cases[] = {
        {{0x00, 0x00, 0, 0}, "2/28/1983", "28.2.1983"},
        {{0x00, 0x01, 0, 0}, "3/1/1983", "1.3.1983"},
        {{0x01, 0x00, 0, 0}, "11/11/1983", "11.11.1983"},
        {{0xFF, 0xFF, 0, 0}, "8/3/2162", "3.8.2162"},
    };
    for (const auto& c : cases) {
        const auto value =
            DecodeValueBytes(c.Bytes, MakeVariable(DeviceTypeCode::Date, OpcTypeCode::String, 2, 7, TVariant()));
        ASSERT_TRUE(value);
        ASSERT_EQ(value->vt(), VT_BSTR);
        const std::string expected = CommaLocale() ? c.Comma : c.Point;
        // Widening char by char is enough because the expected dates are plain ASCII.
        EXPECT_EQ(std::wstring(V_BSTR(&value->get())), std::wstring(expected.begin(), expected.end()));
    }
}

// Gives only the first Count bytes, so what the rest of the buffer holds is not compared. The
// status check is an EXPECT because the ASSERT macros cannot be used in a function that returns a
// value.
std::vector<uint8_t> Sent(const TWriteBytes& w) {
    EXPECT_EQ(w.Status, TWriteStatus::Encoded);
    return {w.Bytes.begin(), w.Bytes.begin() + w.Count};
}

TEST(WriteValueBytes, ConvertsTheValueByTheVariantRules) {
    using namespace DeviceTypeCode;
    using Bytes = std::vector<uint8_t>;
    // A text is converted by the user's locale, so the same number needs a different spelling in
    // each run.
    const wchar_t* half = CommaLocale() ? L"0,5" : L"0.5";
    // A value too large for its size is cut, not refused: 300 is 0x012C and one byte keeps 2C.
    EXPECT_EQ(Sent(WriteValueBytes(MakeVariable(Step, OpcTypeCode::Word, 1, 7, TVariant::I4(300)))), Bytes{0x2C});
    EXPECT_EQ(Sent(WriteValueBytes(MakeVariable(Step, OpcTypeCode::Word, 2, 9, TVariant::I4(-1)))),
              (Bytes{0xFF, 0xFF}));
    EXPECT_EQ(Sent(WriteValueBytes(MakeVariable(Step, OpcTypeCode::Word, 2, 17, TVariant::Bstr(L"300")))),
              (Bytes{0x01, 0x2C}));
    // a real becomes an integer by rounding half to even, as the platform converts it
    EXPECT_EQ(Sent(WriteValueBytes(MakeVariable(Step, OpcTypeCode::Float, 1, 7, TVariant::R8(2.5)))), Bytes{0x02});
    // Together with 2.5 above this pins the rule: rounding half up would make that 3, and cutting
    // off the fraction would make this one 3.
    EXPECT_EQ(Sent(WriteValueBytes(MakeVariable(Step, OpcTypeCode::Float, 1, 7, TVariant::R8(3.5)))), Bytes{0x04});
    // VARIANT_TRUE is -1, yet the wire gets 1 and not FF.
    EXPECT_EQ(Sent(WriteValueBytes(MakeVariable(Step, OpcTypeCode::Binary, 1, 7, TVariant::Bool(true)))), Bytes{0x01});
    EXPECT_EQ(Sent(WriteValueBytes(MakeVariable(Step, OpcTypeCode::Binary, 2, 19, TVariant::Bool(false)))),
              (Bytes{0x00, 0x00}));
    // Any number but 0 counts as true for a Binary variable, so 5 goes out as 00 01 and not as 00
    // 05.
    EXPECT_EQ(Sent(WriteValueBytes(MakeVariable(Step, OpcTypeCode::Binary, 2, 19, TVariant::I4(5)))),
              (Bytes{0x00, 0x01}));
    // Command 7 has its own real format: a power of two in the first byte, then a fraction in
    // which 40 is one half. So 0.5 is 00 40 00 00, while the IEEE form used with command 17 would
    // be 3F 00 00 00.
    EXPECT_EQ(Sent(WriteValueBytes(MakeVariable(Real, OpcTypeCode::Float, 4, 7, TVariant::Bstr(half)))),
              (Bytes{0x00, 0x40, 0x00, 0x00}));
    EXPECT_EQ(Sent(WriteValueBytes(MakeVariable(Real, OpcTypeCode::Float, 4, 17, TVariant::I4(1)))),
              (Bytes{0x3F, 0x80, 0x00, 0x00}));
    EXPECT_EQ(Sent(WriteValueBytes(MakeVariable(Time, OpcTypeCode::Word, 2, 7, TVariant::I4(1315)))),
              (Bytes{0x03, 0x1B}));
    // The real is made an integer before it is split into hours and minutes: 2359 is 23 * 60 + 59
    // = 1439 = 0x059F.
    EXPECT_EQ(Sent(WriteValueBytes(MakeVariable(Time, OpcTypeCode::Float, 2, 9, TVariant::R8(2359.2)))),
              (Bytes{0x05, 0x9F}));
}

// These refusals come back as a status, not as an exception. Unwritable means that the type has a
// wire form but this value does not fit it; NoEncoding means that the type has none, whatever the
// value.
TEST(WriteValueBytes, RefusesWhatTheWireCannotHold) {
    using namespace DeviceTypeCode;
    // 2e38 is still below the largest IEEE single, about 3.4e38, so it is the format of command 7
    // that cannot hold it. 1e39 is too large for the single of command 19 as well.
    const struct {
        TVariable Variable;
        TWriteStatus Status;
    } cases[] = {
        {MakeVariable(Real, OpcTypeCode::Float, 4, 7, TVariant::R8(NAN)), TWriteStatus::Unwritable},
        {MakeVariable(Real, OpcTypeCode::Float, 4, 9, TVariant::R8(-HUGE_VAL)), TWriteStatus::Unwritable},
        {MakeVariable(Real, OpcTypeCode::Float, 4, 7, TVariant::R8(2e38)), TWriteStatus::Unwritable},
        {MakeVariable(Real, OpcTypeCode::Float, 4, 19, TVariant::R8(1e39)), TWriteStatus::Unwritable},
        {MakeVariable(Time, OpcTypeCode::Word, 2, 7, TVariant::I4(-5)), TWriteStatus::Unwritable},
        {MakeVariable(Date, OpcTypeCode::String, 2, 7, TVariant::Bstr(L"1.1.2000")), TWriteStatus::NoEncoding},
        {MakeVariable(DeltaTime, OpcTypeCode::Word, 4, 7, TVariant::I4(5)), TWriteStatus::NoEncoding},
        {MakeVariable(DeltaTimeLong, OpcTypeCode::Word, 4, 7, TVariant::I4(5)), TWriteStatus::NoEncoding},
        {MakeVariable(6, OpcTypeCode::Word, 0, 7, TVariant::I4(5)), TWriteStatus::NoEncoding},
    };
    for (const auto& c : cases) EXPECT_EQ(WriteValueBytes(c.Variable).Status, c.Status) << c.Variable.DeviceType;
}

// A value that cannot be converted raises before there is any status to return, so a caller has to
// be ready for both. 1e12 is a number, but it is beyond the 32-bit integer a time is made from.
TEST(WriteValueBytes, RaisesForAValueThatIsNoNumber) {
    using namespace DeviceTypeCode;
    EXPECT_THROW(WriteValueBytes(MakeVariable(Step, OpcTypeCode::Word, 2, 7, TVariant::Bstr(L"abc"))), EConvertError);
    EXPECT_THROW(WriteValueBytes(MakeVariable(Real, OpcTypeCode::Float, 4, 7, TVariant::Bstr(L"abc"))), EConvertError);
    EXPECT_THROW(WriteValueBytes(MakeVariable(Time, OpcTypeCode::Word, 2, 7, TVariant::R8(1e12))), EConvertError);
    EXPECT_THROW(WriteValueBytes(MakeVariable(Step, OpcTypeCode::Binary, 1, 7, TVariant::Bstr(L"maybe"))),
                 EConvertError);
}

// An expected log line starts with a letter for its prefix, H for the high limit, L for the low
// one and T for a time, followed by the value text.
struct TLimitCase {
    TVariable Variable;
    const char* Point;  // "" passes, "raises", else the value text of the packet-log line
    const char* Comma;
};

TEST(CheckLimits, TestsTheValueWithTheUsersSeparator) {
    using namespace DeviceTypeCode;
    // A time outside its limits gets the same message on both sides, so its line does not tell
    // which limit was crossed.
    const std::string high = ">Prekroceni horni meze u promene Kotel.Hodnota : ";
    const std::string low = ">Prekroceni dolni meze u promene Kotel.Hodnota : ";
    const std::string time = ">Prekroceni meze promene Kotel.Hodnota : ";
    // The high limit is tested first: 150 against "abc" and 100 reports the high limit before the
    // low text is ever converted, while a bad high text raises. A value equal to its limit passes.
    // Binary, Date and the delta types pass even with limits that are no numbers. NaN is reported
    // as above the high limit.
    const TLimitCase cases[] = {
        {MakeVariable(Step, OpcTypeCode::Word, 2, 7, TVariant::I4(100), "0", "100"), "", ""},
        {MakeVariable(Step, OpcTypeCode::Word, 2, 7, TVariant::I4(101), "0", "100"), "H101", "H101"},
        {MakeVariable(Step, OpcTypeCode::Word, 2, 7, TVariant::I4(-1), "0", "100"), "L-1", "L-1"},
        {MakeVariable(Step, OpcTypeCode::Binary, 2, 7, TVariant::Bool(true), "", ""), "", ""},
        {MakeVariable(Step, OpcTypeCode::Word, 2, 7, TVariant::I4(150), "abc", "100"), "H150", "H150"},
        {MakeVariable(Step, OpcTypeCode::Word, 2, 7, TVariant::I4(1), "0", "abc"), "raises", "raises"},
        {MakeVariable(Step, OpcTypeCode::String, 2, 7, TVariant::Bstr(L"abc"), "0", "100"), "raises", "raises"},
        {MakeVariable(Step, OpcTypeCode::Word, 2, 7, TVariant(), "1", "100"), "L", "L"},  // empty counts as 0
        {MakeVariable(Real, OpcTypeCode::Float, 4, 7, TVariant::R8(0.25), "0.5", "12.5"), "L0.25", "L0,25"},
        {MakeVariable(Real, OpcTypeCode::Float, 4, 7, TVariant::R8(0.6), "0,5", "12.5"), "raises", ""},
        {MakeVariable(Real, OpcTypeCode::Float, 4, 7, TVariant::R8(1.5e20), "0", "1E3"), "H1.5E20", "H1,5E20"},
        {MakeVariable(Real, OpcTypeCode::Float, 4, 17, TVariant::R8(NAN), "0", "10"), "HNAN", "HNAN"},
        {MakeVariable(Real, OpcTypeCode::Float, 4, 7, TVariant::R8(12.5), "0", ""), "raises", "raises"},
        {MakeVariable(Time, OpcTypeCode::Word, 2, 7, TVariant::I4(1230), "8:00", "17:30"), "", ""},
        {MakeVariable(Time, OpcTypeCode::Word, 2, 7, TVariant::I4(1800), "8:00", "17:30"), "T1800", "T1800"},
        {MakeVariable(Time, OpcTypeCode::Float, 2, 7, TVariant::R8(1230), "8:00", "17:30"), "", ""},
        {MakeVariable(Time, OpcTypeCode::Float, 2, 7, TVariant::R8(12.5), "8:00", "17:30"), "raises", "raises"},
        {MakeVariable(Time, OpcTypeCode::Word, 2, 7, TVariant::I4(1230), "8:00", "17.30"), "T1230", "T1230"},
        {MakeVariable(Date, OpcTypeCode::String, 2, 7, TVariant::Bstr(L"28.2.1983"), "x", "y"), "", ""},
        {MakeVariable(DeltaTime, OpcTypeCode::Word, 2, 7, TVariant::I4(5), "", ""), "", ""},
        {MakeVariable(DeltaTimeLong, OpcTypeCode::Word, 4, 7, TVariant::I4(5), "", ""), "", ""},
    };
    for (const auto& c : cases) {
        const std::string expected = CommaLocale() ? c.Comma : c.Point;
        // All rows share the same checks, so the trace is what names the row that failed.
        SCOPED_TRACE(testing::Message() << "type " << c.Variable.DeviceType << " limits [" << c.Variable.LowLimit
                                        << "] [" << c.Variable.HiLimit << "] expected " << expected);
        // A fresh log for each row keeps the lines of one row out of the comparison for the next.
        TRecordingLogger log;
        if (expected == "raises") {
            EXPECT_THROW(CheckLimits(c.Variable, log), EConvertError);
            EXPECT_TRUE(log.Paket().empty());
        } else if (expected.empty()) {
            EXPECT_TRUE(CheckLimits(c.Variable, log));
            EXPECT_TRUE(log.Paket().empty());
        } else {
            EXPECT_FALSE(CheckLimits(c.Variable, log));
            // The empty text has to be dealt with before this point, since substr(1) would throw
            // on it. A lone "L" is fine and leaves an empty value text.
            const std::string prefix = expected[0] == 'H' ? high : expected[0] == 'L' ? low : time;
            EXPECT_EQ(log.Paket(), std::vector<std::string>{prefix + expected.substr(1)});
        }
        // CheckLimits writes to the packet log only; a main-log line about limits has to come from
        // its caller.
        EXPECT_TRUE(log.Main().empty());
    }
}

// A device loaded from its file: the answer's value bytes become the variable's value, stored under the
// device's value guard, so a reader of the cache never sees half a store.
TEST(DecodeValue, StoresTheValueOfTheDevicesValueBytesUnderTheGuard) {
    TTempFolder dir;
    const std::string file = dir.Write(
        "dev.ini", IniText({"[Main]", "ServerName=Kotel", "Verze=2", "PocetTypu=2", "PocetPromenych=2", "[Typy]",
                            "Nazev#1=Real", "Konst#1=1", "OLEKonst#1=1", "Nazev#2=Delta", "Konst#2=3", "OLEKonst#2=0",
                            "[Promene]", "Nazev#1=Teplota", "DatovyTyp#1=Real", "Nazev#2=Doba", "DatovyTyp#2=Delta"}));
    TRecordingLogger log;
    TDacto device(file, log);
    ASSERT_EQ(device.Variables.size(), 2u);
    TVariable& real = device.Variables[0];
    // The file names no command, so it follows from the version and the type. The bytes below are
    // -2.5 only in the IEEE form that goes with this command.
    ASSERT_EQ(real.Command, 19);
    const uint8_t bytes[4] = {0xC0, 0x20, 0x00, 0x00};
    std::copy(bytes, bytes + 4, device.ValueBytes);

    // Declared outside the block so that the join comes after the guard is released; joining while
    // holding it would wait forever. The store needs a thread of its own, because the holder of
    // the guard cannot show that others wait for it.
    std::thread decoder;
    {
        platform::TCsGuard held(device.ValueGuard);
        decoder = std::thread([&] { DecodeValue(device, real); });
        Sleep(50);
        // An EXPECT, since leaving the test here would destroy a thread that is not joined and end
        // the program.
        EXPECT_EQ(V_R8(&real.Value.get()), 0.0);  // still the initial value: the store waits for the guard
    }
    decoder.join();
    // The type is asserted first because V_R8 reads the union whatever type the variant has.
    ASSERT_EQ(real.Value.vt(), VT_R8);
    EXPECT_EQ(V_R8(&real.Value.get()), -2.5);
    // Decoding sets Value alone. LastGood and Valid keep what loading gave them.
    EXPECT_EQ(real.LastGood.vt(), VT_R8);
    EXPECT_EQ(V_R8(&real.LastGood.get()), 0.0);
    EXPECT_FALSE(real.Valid);

    TVariable& delta = device.Variables[1];
    // ValueBytes still holds the bytes of the real, so a store made in spite of the missing
    // conversion would show up here.
    DecodeValue(device, delta);  // no conversion: the initial value stays
    ASSERT_EQ(delta.Value.vt(), VT_I4);
    EXPECT_EQ(V_I4(&delta.Value.get()), 0);
}

}  // namespace
