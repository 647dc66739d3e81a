/*
 * Checks how the text of a device file becomes a TDeviceConfig and how a server file becomes a
 * list of device paths. Sections are built in memory as null-separated blocks and handed to the
 * parsers, which return a result and append complaints to a problems list, so many tests look at
 * both. The last test covers the handle that packs a device and a variable index together.
 */
#include "bridge/core/device_config.h"
#include "platform/ini/core/ini_number.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace bridge {
namespace {

// Builds a section in the form Windows returns: a null ends each line and one more ends the block.
// The nulls are added as characters, because a "\0" literal would append nothing.
std::string Block(std::initializer_list<std::string> lines) {
    std::string block;
    for (const std::string& line : lines) block += line + '\0';
    return block + '\0';
}

struct TParsed {
    TDeviceConfig config;
    std::vector<std::string> problems;
};

TParsed Parse(std::initializer_list<std::string> main, std::initializer_list<std::string> types,
              std::initializer_list<std::string> variables, const std::string& path = "C:\\cfg\\dev.ini") {
    TParsed p;
    p.config = ParseDeviceConfig(path, TIniSection(Block(main)), TIniSection(Block(types)),
                                 TIniSection(Block(variables)), p.problems);
    return p;
}

TEST(DeviceConfigTest, EmptyFileGivesTheDefaults) {
    TParsed p = Parse({}, {}, {});
    const TDeviceConfig& c = p.config;
    EXPECT_EQ(c.ComNumber, 1);
    EXPECT_EQ(c.Baudrate, 2400);
    EXPECT_EQ(c.PortKind, 0);
    EXPECT_EQ(c.TcpPort, "");
    EXPECT_EQ(c.TcpAddress, "");
    EXPECT_EQ(c.ServerName, "C:\\cfg\\dev.ini");
    EXPECT_EQ(c.Station, 0);
    EXPECT_EQ(c.ProtocolVersion, 1);
    EXPECT_EQ(c.Timeout, 1000);
    EXPECT_TRUE(c.TypeNames.empty());
    EXPECT_TRUE(c.Variables.empty());
    EXPECT_TRUE(p.problems.empty());
}

// Keys match whatever their case, 0x starts a hexadecimal number and spaces around a value are
// dropped. Numbers too big for their field keep the low bits: station 300 becomes 300 - 256 = 44,
// and COM port 65537 becomes 65537 - 65536 = 1.
TEST(DeviceConfigTest, MainSectionValuesAreCutToTheirWidth) {
    TParsed p = Parse({"comport=0x10", "BAUDRATE=9600", "COMPortTyp=1", "COMPortSocket= 5001 ", "COMPortIP=10.0.0.7",
                       "ServerName=Line1", "CisloStanice=300", "Verze=2", "Timeout=250"},
                      {}, {});
    const TDeviceConfig& c = p.config;
    EXPECT_EQ(c.ComNumber, 16);
    EXPECT_EQ(c.Baudrate, 9600);
    EXPECT_EQ(c.PortKind, 1);
    EXPECT_EQ(c.TcpPort, "5001");
    EXPECT_EQ(c.TcpAddress, "10.0.0.7");
    EXPECT_EQ(c.ServerName, "Line1");
    EXPECT_EQ(c.Station, 44);
    EXPECT_EQ(c.ProtocolVersion, 2);
    EXPECT_EQ(c.Timeout, 250);
    EXPECT_EQ(Parse({"COMPort=65537"}, {}, {}).config.ComNumber, 1);
}

// One variable of type "T" with the given device and OPC codes, addressing and size flags.
struct TVariableCase {
    const char* konst;
    const char* oleKonst;
    const char* adresovani;
    const char* verze;  // nullptr: key absent
    const char* bigKL;
    const char* bigPA;
    int32_t command;
    int32_t size;
    TInitialValue initial;
};

void PrintTo(const TVariableCase& c, std::ostream* os) {
    *os << "Konst " << c.konst << " OLEKonst " << c.oleKonst << " " << c.adresovani << " Verze "
        << (c.verze ? c.verze : "-") << " BigKL " << (c.bigKL ? c.bigKL : "-") << " BigPA "
        << (c.bigPA ? c.bigPA : "-");
}

class DeviceVariableTest : public ::testing::TestWithParam<TVariableCase> {};

// The main section is put together at run time because an absent key must leave no line at all.
// Parse() takes initializer lists and cannot receive such a vector, so the block is built here by
// hand.
TEST_P(DeviceVariableTest, CommandSizeAndInitialValue) {
    const TVariableCase& c = GetParam();
    std::vector<std::string> main = {"PocetTypu=1", "PocetPromenych=1"};
    if (c.verze) main.push_back(std::string("Verze=") + c.verze);
    if (c.bigKL) main.push_back(std::string("BigKL=") + c.bigKL);
    if (c.bigPA) main.push_back(std::string("BigPA=") + c.bigPA);
    std::string mainBlock;
    for (auto& line : main) mainBlock += line + '\0';
    std::vector<std::string> problems;
    TDeviceConfig cfg = ParseDeviceConfig(
        "dev.ini", TIniSection(mainBlock + '\0'),
        TIniSection(Block({"Nazev#1=T", std::string("Konst#1=") + c.konst, std::string("OLEKonst#1=") + c.oleKonst})),
        TIniSection(Block({"Nazev#1=v", "DatovyTyp#1=T", std::string("Adresovani#1=") + c.adresovani})), problems);
    ASSERT_EQ(cfg.Variables.size(), 1u);
    const TVariableConfig& v = cfg.Variables[0];
    EXPECT_EQ(v.Command, c.command);
    EXPECT_EQ(v.Size, c.size);
    EXPECT_EQ(v.Initial, c.initial);
}

// Adresovani and Verze choose the command: exactly KLValue gives 7 and other text 9 when Verze is
// 1 or absent, and 17 or 19 in the rows with another version. BigKL=True leaves the flag off, as
// the 1 byte shows, while 2 turns it on. Konst 3 comes with 2 bytes in one row and 4 in another,
// so the device code alone does not settle the size. Initial follows OLEKonst: 1 Real8, 2 Bool, 3
// String, 0 and 4 Int4, 5 and -1 Empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceVariableTest,
    ::testing::Values(
        // STEP: 1 byte with the flag false (BigKL defaults to false), 2 with it true (BigPA defaults to true)
        TVariableCase{"0", "0", "KLValue", nullptr, nullptr, nullptr, 7, 1, TInitialValue::Int4},
        TVariableCase{"0", "0", "PAValue", nullptr, nullptr, nullptr, 9, 2, TInitialValue::Int4},
        TVariableCase{"0", "0", "klvalue", nullptr, nullptr, nullptr, 9, 2, TInitialValue::Int4},
        TVariableCase{"0", "0", "KLValue", nullptr, "True", nullptr, 7, 1, TInitialValue::Int4},
        TVariableCase{"0", "0", "KLValue", nullptr, "2", nullptr, 7, 2, TInitialValue::Int4},
        TVariableCase{"0", "0", "x", nullptr, nullptr, "0", 9, 1, TInitialValue::Int4},
        TVariableCase{"1", "1", "KLValue", "1", nullptr, nullptr, 7, 4, TInitialValue::Real8},
        TVariableCase{"2", "2", "KLValue", "2", nullptr, nullptr, 17, 2, TInitialValue::Bool},
        TVariableCase{"3", "3", "KLValue", "0", nullptr, nullptr, 17, 2, TInitialValue::String},
        TVariableCase{"3", "4", "", "3", nullptr, nullptr, 19, 4, TInitialValue::Int4},
        TVariableCase{"4", "0", "", "2", nullptr, nullptr, 19, 4, TInitialValue::Int4},
        TVariableCase{"5", "0", "", "-1", nullptr, nullptr, 19, 2, TInitialValue::Int4},
        TVariableCase{"6", "5", "", nullptr, nullptr, nullptr, 9, 0, TInitialValue::Empty},
        TVariableCase{"-1", "-1", "", nullptr, nullptr, nullptr, 9, 0, TInitialValue::Empty}));

// Variables find their type by name, and their own names get ServerName and a dot in front. The
// fourth has just a type and an address, the fifth no lines at all, so both show defaults.
TEST(DeviceConfigTest, VariableFields) {
    TParsed p = Parse({"ServerName=Plant", "PocetTypu=3", "PocetPromenych=5"},
                      {"Nazev#1=REAL", "Konst#1=1", "OLEKonst#1=1", "Nazev#2=REAL", "Konst#2=2", "OLEKonst#2=3",
                       "Nazev#3=Bin", "Konst#3=0", "OLEKonst#3=2"},
                      {"Nazev#1=Tank.Level", "Adresa#1=70000", "Minimum#1=-5", "Maximum#1=12:30", "DatovyTyp#1=REAL",
                       "Priorita#1=1", "Pristup#1=r", "Nazev#2=b", "DatovyTyp#2=Bin", "Pristup#2=r/w", "Priorita#2=x",
                       "Nazev#3=c", "DatovyTyp#3=real", "Pristup#3=R", "DatovyTyp#4=Unknown", "Adresa#4=$FFFF"});
    const auto& vars = p.config.Variables;
    ASSERT_EQ(vars.size(), 5u);
    EXPECT_EQ(vars[0].Name, "Plant.Tank.Level");
    // The address keeps 16 bits: 70000 - 65536 = 4464. A dollar sign starts hexadecimal, so $FFFF
    // below is 65535, the highest address.
    EXPECT_EQ(vars[0].Address, 4464);
    EXPECT_EQ(vars[0].LowLimit, "-5");
    EXPECT_EQ(vars[0].HiLimit, "12:30");
    EXPECT_EQ(vars[0].DeviceType, 1);  // the first of two types named "REAL"
    EXPECT_EQ(vars[0].OpcType, 1);
    EXPECT_EQ(vars[0].Priority, 1);
    // Access is 1 for r and 2 for r/w, compared with case; the R of the third variable and the
    // missing key of the fourth both give 3.
    EXPECT_EQ(vars[0].Access, 1);
    EXPECT_EQ(vars[1].OpcType, 2);
    EXPECT_EQ(vars[1].Access, 2);
    EXPECT_EQ(vars[1].Priority, 0);
    // names compare exactly: "real" is no type, so STEP and WORD
    EXPECT_EQ(vars[2].DeviceType, 0);
    EXPECT_EQ(vars[2].OpcType, 0);
    EXPECT_EQ(vars[2].Access, 3);
    EXPECT_EQ(vars[3].Name, "Plant.");
    EXPECT_EQ(vars[3].Address, 65535);
    EXPECT_EQ(vars[3].DeviceType, 0);
    EXPECT_EQ(vars[3].Access, 3);
    // a count above the entries present gives variables with every default
    EXPECT_EQ(vars[4].Name, "Plant.");
    // Command 9 and size 2 follow from the other defaults: version 1, no KLValue and BigPA on.
    EXPECT_EQ(vars[4].Command, 9);
    EXPECT_EQ(vars[4].Size, 2);
    EXPECT_EQ(p.config.TypeNames, (std::vector<std::string>{"REAL", "REAL", "Bin"}));
    EXPECT_EQ(p.config.TypeCodes, (std::vector<int32_t>{1, 2, 0}));
    EXPECT_EQ(p.config.OpcTypeCodes, (std::vector<int32_t>{1, 3, 2}));
    // each variable read as STEP and WORD for want of its type says so, with its index, name and file
    const std::string file = " of C:\\cfg\\dev.ini: data type \"";
    const std::string tail = "\" is not declared in [Typy], it is read as STEP and WORD";
    // Problems count variables from 1 while the vector counts from 0, so vars[2] is Variable 3.
    // The first two found their types and add no line.
    EXPECT_EQ(p.problems, (std::vector<std::string>{
                              "Variable 3 (Plant.c)" + file + "real" + tail,
                              "Variable 4 (Plant.)" + file + "Unknown" + tail,
                              "Variable 5 (Plant.)" + file + tail,
                          }));
}

// A count may exceed the lines of its section by kCountSlack, and here each section has one line.
// So 1025 passes without a problem, 1026 is cut to 1025 with one, and a negative count becomes 0
// with one.
TEST(DeviceConfigTest, UnusableCountsAreCutAndReported) {
    struct {
        const char* variables;
        const char* types;
        size_t variableCount;
        size_t typeCount;
        size_t problems;
    } cases[] = {
        {"-1", "-7", 0, 0, 2},
        {"-2147483648", "0", 0, 0, 1},
        {"2147483647", "2147483647", kCountSlack + 1, kCountSlack + 1, 2},
        {"16777217", "3", kCountSlack + 1, 3, 1},
        {"70000", "1", kCountSlack + 1, 1, 1},
        {"1025", "1025", 1025, 1025, 0},
        {"1026", "0", 1025, 0, 1},
    };
    for (const auto& c : cases) {
        TParsed p = Parse({std::string("PocetPromenych=") + c.variables, std::string("PocetTypu=") + c.types},
                          {"Nazev#1=T"}, {"Nazev#1=a"}, "D:\\odd\\path.ini");
        EXPECT_EQ(p.config.Variables.size(), c.variableCount) << c.variables;
        EXPECT_EQ(p.config.TypeNames.size(), c.typeCount) << c.types;
        EXPECT_EQ(p.config.TypeCodes.size(), c.typeCount);
        // the variables beyond the first have no type: each says so too, and is not counted here
        const size_t cuts = size_t(std::count_if(p.problems.begin(), p.problems.end(), [](const std::string& line) {
            return line.find("is not declared in [Typy]") == std::string::npos;
        }));
        ASSERT_EQ(cuts, c.problems) << c.variables << " " << c.types;
        for (const std::string& line : p.problems) EXPECT_NE(line.find("D:\\odd\\path.ini"), std::string::npos) << line;
    }
}

// The third argument, 30000000, is above the requested 20000000, so the hard limit is what cuts.
// Asking for exactly kMaxVariables is allowed, which leaves one problem for the two calls.
TEST(DeviceConfigTest, CountsStopAtTheHardLimitEvenWhenTheFileHasTheLines) {
    std::vector<std::string> problems;
    EXPECT_EQ(CountToLoad(20000000, kMaxVariables, 30000000, "PocetPromenych", "p.ini", problems), kMaxVariables);
    EXPECT_EQ(CountToLoad(kMaxVariables, kMaxVariables, 30000000, "PocetPromenych", "p.ini", problems), kMaxVariables);
    EXPECT_EQ(problems.size(), 1u);
}

TEST(DeviceListTest, PathsCountsAndLimits) {
    std::vector<std::string> problems;
    // A count of 3 reads the indexes 0 to 2. ININame#1 has no line and keeps its place as an empty
    // path, so a position in the list still equals its index in the file; #01 is not taken for #1.
    auto paths = ParseDeviceList("C:\\bin\\dactoserver.ini",
                                 TIniSection(Block({"pocetdacto=3", "ININame#0=C:\\a.ini", "ININame#2= \"C:\\c.ini\" ",
                                                    "ININame#3=C:\\ignored.ini", "ININame#01=C:\\not1.ini"})),
                                 problems);
    EXPECT_EQ(paths, (std::vector<std::string>{"C:\\a.ini", "", "C:\\c.ini"}));
    EXPECT_TRUE(problems.empty());

    // The list holds at most 256 paths: 257 and 100000000 are cut to that, -1 to none, with one
    // problem each. This matches the one byte ItemHandle() has for the device.
    for (const char* count : {"-1", "257", "100000000"}) {
        problems.clear();
        paths = ParseDeviceList("C:\\bin\\dactoserver.ini", TIniSection(Block({std::string("PocetDacto=") + count})),
                                problems);
        EXPECT_EQ(paths.size(), count[0] == '-' ? 0u : 256u) << count;
        ASSERT_EQ(problems.size(), 1u) << count;
        EXPECT_NE(problems[0].find("C:\\bin\\dactoserver.ini"), std::string::npos);
    }
}

// Whatever a file holds, the parsers keep their invariants (and, in the sanitised build, touch no wrong memory).
TEST(DeviceConfigTest, ArbitraryBytesKeepTheInvariants) {
    uint32_t seed = 2024;
    // A linear congruential generator with a fixed seed, so a failing round comes back on the next
    // run. The shift drops the low bits, which repeat soonest in such a generator.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
    const std::string alphabet = std::string("=#\"' \t\r\n0123456789-+$xX") + '\0' + "PocetTypuromenychNazev#Konst";
    auto bytes = [&](size_t max) {
        std::string b;
        for (size_t n = next() % max; n > 0; --n) {
            // Three draws in four come from the alphabet, so signs and digits turn up often; the
            // fourth is any byte value.
            b += next() % 4 ? alphabet[next() % alphabet.size()] : static_cast<char>(next() & 0xFF);
        }
        return b;
    };
    int withVariables = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string main = bytes(120);
        // Random bytes seldom spell a count, so odd rounds append one of 0 to 49 variables and 0
        // to 8 types. The null before each starts a new line.
        if (round % 2) {
            main += '\0' + ("PocetPromenych=" + std::to_string(next() % 50)) + '\0' +
                    ("PocetTypu=" + std::to_string(next() % 9));
        }
        std::vector<std::string> problems;
        TDeviceConfig c =
            ParseDeviceConfig("f.ini", TIniSection(main), TIniSection(bytes(300)), TIniSection(bytes(300)), problems);
        if (!c.Variables.empty()) ++withVariables;
        ASSERT_EQ(c.TypeCodes.size(), c.TypeNames.size());
        ASSERT_EQ(c.OpcTypeCodes.size(), c.TypeNames.size());
        // The variable section has at most 299 bytes and so no more than 299 lines, which bounds
        // the count the parser may accept.
        ASSERT_LE(c.Variables.size(), static_cast<size_t>(300 + kCountSlack));
        for (const TVariableConfig& v : c.Variables) {
            ASSERT_TRUE(v.Size == 0 || v.Size == 1 || v.Size == 2 || v.Size == 4);
            ASSERT_TRUE(v.Access >= 1 && v.Access <= 3);
            ASSERT_EQ(v.Name.compare(0, c.ServerName.size() + 1, c.ServerName + "."), 0);
            ASSERT_LE(v.LowLimit.size(), platform::kIniTextLimit);
        }
        (void)platform::ParseIniInteger(bytes(16));
    }
    EXPECT_GT(withVariables, 500);  // the rounds reached the variable loop, not only the empty paths
}

TEST(ItemHandleTest, DeviceInTopByte) {
    // The device takes the top 8 bits and the variable the other 24: device 1, index 5 gives
    // 0x01000000 + 5. The last check ties kMaxVariables to 0x1000000, since its highest index must
    // fill the 24 bits.
    EXPECT_EQ(ItemHandle(0, 0), 0u);
    EXPECT_EQ(ItemHandle(1, 5), 0x01000005u);
    EXPECT_EQ(ItemHandle(255, kMaxVariables - 1), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace bridge
