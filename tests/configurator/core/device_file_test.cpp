/*
 * Checks that a composed device file and the settings, types and variables read back from it
 * agree, and which inputs are refused or corrected on the way. Most tests begin with Imported(),
 * which builds a list from kAdr, change it, and hand it to ComposeDeviceFile, which returns the
 * new text or a refusal message. Open() goes the other way and applies the sections of a text to a
 * fresh import, because variable entries are matched to records that already exist. Everything
 * passes through strings in memory.
 */
#include "configurator/core/device_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "configurator/core/adr_import.h"
#include "tests/support/profile_sections.h"

namespace configurator {
namespace {

using platform::TIniSection;

// The tests pick records by their line here, counted from 0: A is 1, x.y:z is 3 and plain is 5, so
// inserting a line shifts their indexes. The fields cover a hexadecimal address, a missing one and
// one with a leading space.
const char* const kAdr =
    "{\n"
    "A\n"
    "\tB2:PID\n"
    "\t\tx.y:z\tREAL\t-5\t5\tr/w\tKLValue\t$1F\t4\n"
    "\t\tnoaddr\tSTEP\t\t\tr\tPAValue\t\n"
    "\t\tplain\tSTEP\t0\t1\tr\tPAValue\t 12\n"
    "\t\tskipped\tOdd\t\t\tr\tPAValue\t3\n";

// Each call builds a new list, so a test may change its own and still compare with an untouched
// import. EXPECT is used because ASSERT cannot stand in a function that returns a value.
TImportedList Imported() {
    TImportedList list;
    EXPECT_TRUE(ReadAdrText(kAdr, list.Grid));
    RebuildFromGrid(list);
    return list;
}

// Ends every entry with its own NUL, the layout in which Windows returns a profile section.
TIniSection Lines(std::initializer_list<std::string> lines) {
    std::string block;
    for (const std::string& line : lines) block += line + '\0';
    return TIniSection(block);
}

struct TOpened {
    TDeviceSettings settings;
    TImportedList list;
};

// Open device over a fresh import of kAdr, reading the sections of the text.
TOpened Open(const std::string& text) {
    // The settings start from their defaults and the list from a fresh import, so whatever differs
    // afterwards came from the text. SectionBlock is asked for MAIN while the texts say [Main];
    // the case of a section name does not matter.
    TOpened o;
    o.list = Imported();
    ApplyDeviceFile(TIniSection(testsupport::SectionBlock(text, "MAIN")),
                    TIniSection(testsupport::SectionBlock(text, "Typy")),
                    TIniSection(testsupport::SectionBlock(text, "Promene")), o.settings, o.list.Types, o.list.Records);
    return o;
}

TEST(DeviceFileTest, ANewFileHoldsTheKeysInTheirOrder) {
    TImportedList list = Imported();
    // Selecting is not enough to be exported: the headings 1 and 2 and the variable without an
    // address, 4, stay out. Records 3 and 5 therefore become entries #1 and #2, numbered without
    // gaps.
    for (int k : {1, 2, 3, 4, 5, 6}) list.Records.Variables[k].Selected = true;
    list.Records.Variables[5].Priority = 3;
    // An empty choice has a code of its own: the STEP row is saved below with Konst 6 and OLEKonst
    // 5.
    list.Types.ChooseDeviceType(1, "");
    list.Types.ChooseOpcType(1, "");
    TDeviceSettings settings;
    settings.ServerName = " Station1 ";
    list.Records.Variables[6].Selected = false;
    TComposedFile file = ComposeDeviceFile("", settings, list.Types, list.Records);
    ASSERT_TRUE(file.Ok) << file.Message;
    EXPECT_EQ(file.Exported, 2);
    // The address $1F is saved as decimal 31 and " 12" as 12. Nazev turns the dot and colon of
    // x.y:z into underscores and drops :PID, while DactoNazev keeps the original spelling, by
    // which Open finds the record again. The server name is quoted because reading a profile would
    // otherwise trim its outer spaces.
    EXPECT_EQ(file.Text,
              "[Main]\r\nCOMPort=1\r\nCisloStanice=0\r\nServerName=\" Station1 \"\r\nCOMPortIP=127.0.0.1\r\n"
              "Baudrate=2400\r\nCOMPortSocket=0\r\nCOMPortTyp=0\r\nVerze=1\r\nTimeout=2000\r\nPocetTypu=2\r\n"
              "PocetPromenych=2\r\n"
              "[Typy]\r\nNazev#1=REAL\r\nKonst#1=1\r\nOLEKonst#1=1\r\nNazev#2=STEP\r\nKonst#2=6\r\nOLEKonst#2=5\r\n"
              "[Promene]\r\n"
              "Nazev#1=A.B2.x_y_z\r\nAdresa#1=31\r\nDatovyTyp#1=REAL\r\nAdresovani#1=KLValue\r\nPriorita#1=1\r\n"
              "Pristup#1=r/w\r\nMinimum#1=-5\r\nMaximum#1=5\r\nDactoNazev#1=A$B2:PID$x.y:z\r\n"
              "Nazev#2=A.B2.plain\r\nAdresa#2=12\r\nDatovyTyp#2=STEP\r\nAdresovani#2=PAValue\r\nPriorita#2=3\r\n"
              "Pristup#2=r\r\nMinimum#2=0\r\nMaximum#2=1\r\nDactoNazev#2=A$B2:PID$plain\r\n");
}

// The old text has a [Typy] section, which must disappear rather than survive beside a count of 0.
TEST(DeviceFileTest, NothingToExportGivesNoSections) {
    TComposedFile file =
        ComposeDeviceFile("[Typy]\r\nNazev#1=x\r\n", TDeviceSettings(), TTypeTable(), TVariableRecords());
    ASSERT_TRUE(file.Ok);
    EXPECT_EQ(file.Text.find("[Typy]"), std::string::npos);
    EXPECT_EQ(file.Text.find("[Promene]"), std::string::npos);
    EXPECT_NE(file.Text.find("PocetTypu=0\r\nPocetPromenych=0\r\n"), std::string::npos);
}

// The first three addresses are not valid integers, the third because it exceeds 32 bits; the
// others parse but lie outside 0 to 65535, $10000 being 65536. A trailing space is refused
// although the leading one in kAdr is accepted.
TEST(DeviceFileTest, AnAddressThatWouldPollAnotherPlaceRefusesTheWholeSave) {
    struct {
        const char* address;
        const char* message;
    } cases[] = {
        {"12 ", "'12 ' is not a valid integer value"},
        {"-$10", "'-$10' is not a valid integer value"},
        {"99999999999", "'99999999999' is not a valid integer value"},
        {"65536", "The address 65536 of A.B2.plain lies outside 0 to 65535"},
        {"-1", "The address -1 of A.B2.plain lies outside 0 to 65535"},
        {"$10000", "The address $10000 of A.B2.plain lies outside 0 to 65535"},
    };
    for (const auto& c : cases) {
        TImportedList list = Imported();
        // A second variable with a good address is selected as well, so the empty Text shows that
        // one bad address stops the whole file and not just its own entry.
        list.Records.Variables[3].Selected = true;
        list.Records.Variables[5].Selected = true;
        list.Records.Variables[5].Address = c.address;
        TComposedFile file = ComposeDeviceFile("[Main]\r\nBigKL=1\r\n", TDeviceSettings(), list.Types, list.Records);
        EXPECT_FALSE(file.Ok);
        EXPECT_EQ(file.Message, c.message);
        EXPECT_TRUE(file.Text.empty());
    }
    TImportedList list = Imported();
    list.Records.Variables[5].Selected = true;
    for (const char* edge : {"0", "65535", "$FFFF"}) {
        list.Records.Variables[5].Address = edge;
        EXPECT_TRUE(ComposeDeviceFile("", TDeviceSettings(), list.Types, list.Records).Ok) << edge;
    }
    // A line break inside a value would end its line in the file and turn the rest into a line of
    // its own.
    list.Records.Variables[5].Name = "two\nlines";
    TComposedFile file = ComposeDeviceFile("", TDeviceSettings(), list.Types, list.Records);
    EXPECT_FALSE(file.Ok);
    EXPECT_EQ(file.Message, "A text of two\nlines holds a line break and cannot be saved");
}

TEST(DeviceFileTest, SaveThenOpenGivesEverythingBack) {
    TImportedList list = Imported();
    for (TVariable& v : list.Records.Variables) v.Selected = true;
    // Reading a profile strips outer spaces and one pair of surrounding quotes, so names that
    // contain these themselves come back whole only if the save protects them.
    list.Records.Variables[3].Name = " \"spaced\" ";
    list.Records.Variables[3].Priority = 2;
    list.Records.Variables[5].Name = "'renamed'";
    list.Types.ChooseDeviceType(0, "DELTATIMELONG");
    list.Types.ChooseOpcType(1, "Binary");
    TDeviceSettings settings;
    // The settings hold positions, not the numbers in the file: Port 15 is saved as COMPort=16 and
    // Version 1 as Verze=2. Baudrate is likewise a place in a list of rates.
    settings.Port = 15;
    settings.ServerName = "'Plant 1'";
    settings.Ip = " 10.0.0.1";
    settings.Baudrate = 10;
    settings.Socket = "5001";
    settings.PortType = 1;
    settings.Version = 1;
    settings.Timeout = 0;
    TComposedFile file = ComposeDeviceFile("", settings, list.Types, list.Records);
    ASSERT_TRUE(file.Ok) << file.Message;
    ASSERT_EQ(file.Exported, 3);

    TOpened o = Open(file.Text);
    EXPECT_EQ(o.settings.Port, 15);
    EXPECT_EQ(o.settings.ServerName, "'Plant 1'");
    EXPECT_EQ(o.settings.Ip, " 10.0.0.1");
    EXPECT_EQ(o.settings.Baudrate, 10);
    EXPECT_EQ(o.settings.Socket, "5001");
    EXPECT_EQ(o.settings.PortType, 1);
    EXPECT_EQ(o.settings.Version, 1);
    EXPECT_EQ(o.settings.Timeout, 0);
    ASSERT_EQ(o.list.Types.Count(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(o.list.Types.Row(i).Name, list.Types.Row(i).Name);
        EXPECT_EQ(o.list.Types.Row(i).DeviceType, list.Types.Row(i).DeviceType);
        EXPECT_EQ(o.list.Types.Row(i).OpcType, list.Types.Row(i).OpcType);
    }
    // A record that was selected but not exported has no entry in the file. After opening it is
    // therefore unselected and has the name and priority of a fresh import.
    for (size_t k = 0; k < list.Records.Variables.size(); ++k) {
        SCOPED_TRACE(k);
        const TVariable& saved = list.Records.Variables[k];
        const TVariable& opened = o.list.Records.Variables[k];
        EXPECT_EQ(opened.Selected, IsExported(saved));
        EXPECT_EQ(opened.Name, IsExported(saved) ? saved.Name : Imported().Records.Variables[k].Name);
        EXPECT_EQ(opened.Priority, IsExported(saved) ? saved.Priority : Imported().Records.Variables[k].Priority);
    }
}

// Port, Baudrate, PortType and Version use -1 for no choice. COMPort=17 and the unlisted rate
// 14400 become -1, whereas a too large Verze, COMPortTyp or Timeout falls to its upper limit: 5 to
// position 1, 2 to 1, 20000 to 10000. A file without a Timeout, or with an unreadable one, gives
// 1000, not the 2000 of new settings. In the last case, subtracting 1 from -2147483648 would
// overflow, so the limit must not depend on that result.
TEST(DeviceFileTest, MainSettingsAreBroughtIntoWhatTheControlsHold) {
    struct {
        std::vector<std::string> main;
        int32_t port, baudrate, portType, version, timeout;
        const char* saved;  // the Main keys the next save writes for them
    } cases[] = {
        {{}, -1, 4, 0, 0, 1000, "COMPort=0 Baudrate=2400 COMPortTyp=0 Verze=1 Timeout=1000"},
        {{"COMPort=17", "Timeout=20000", "COMPortTyp=2", "Verze=5", "Baudrate=14400"},
         -1,
         -1,
         1,
         1,
         10000,
         "COMPort=0 Baudrate= COMPortTyp=1 Verze=2 Timeout=10000"},
        {{"comport=0x10", "TIMEOUT=-5", "COMPortTyp=-1", "Verze=0", "Baudrate= 9600 "},
         15,
         6,
         -1,
         -1,
         0,
         "COMPort=16 Baudrate=9600 COMPortTyp=-1 Verze=0 Timeout=0"},
        {{"COMPort=1", "Timeout=x", "COMPortTyp=1", "Verze=2", "Baudrate=\"150\""},
         0,
         0,
         1,
         1,
         1000,
         "COMPort=1 Baudrate=150 COMPortTyp=1 Verze=2 Timeout=1000"},
        {{"Verze=-2147483648", "COMPortTyp=2147483647", "COMPort=-2147483648"},
         -1,
         4,
         1,
         -1,
         1000,
         "COMPort=0 Baudrate=2400 COMPortTyp=1 Verze=0 Timeout=1000"},
    };
    for (const auto& c : cases) {
        TDeviceSettings settings;
        TTypeTable types;
        TVariableRecords records;
        std::string block;
        for (const std::string& line : c.main) block += line + '\0';
        ApplyDeviceFile(TIniSection(block), TIniSection(), TIniSection(), settings, types, records);
        SCOPED_TRACE(c.saved);
        EXPECT_EQ(settings.Port, c.port);
        EXPECT_EQ(settings.Baudrate, c.baudrate);
        EXPECT_EQ(settings.PortType, c.portType);
        EXPECT_EQ(settings.Version, c.version);
        EXPECT_EQ(settings.Timeout, c.timeout);
        EXPECT_EQ(settings.ServerName, "");
        EXPECT_EQ(settings.Ip, "");
        EXPECT_EQ(settings.Socket, "");
        // The old text holds station 5, and the save is expected to overwrite it with 0.
        TComposedFile file = ComposeDeviceFile("[Main]\r\nCisloStanice=5\r\n", settings, types, records);
        TIniSection main(testsupport::SectionBlock(file.Text, "Main"));
        std::string saved;
        for (const char* key : {"COMPort", "Baudrate", "COMPortTyp", "Verze", "Timeout"}) {
            // The default "?" tells a key that is missing from one saved empty, as Baudrate is
            // when no rate is chosen.
            saved += std::string(saved.empty() ? "" : " ") + key + "=" + main.Text(key, "?");
        }
        EXPECT_EQ(saved, c.saved);
        EXPECT_EQ(main.Text("CisloStanice", "?"), "0");
    }
}

// A typed time-out is saved only as the value that Open reads back from the saved file.
TEST(DeviceFileTest, ATypedTimeoutIsSavedAsOpenReadsItOrRefused) {
    // Text that is not an integer counts as 0, but an integer outside 0 to 10000 is refused, even
    // one too large for 32 bits. Leading zeros do not mean octal: 010000 is ten thousand.
    struct {
        const char* typed;
        int32_t saved;  // -1: refused
    } cases[] = {
        {"2000", 2000}, {"0", 0},          {"10000", 10000}, {"  0012", 12},      {"+7", 7},         {"-0", 0},
        {"", 0},        {"abc", 0},        {"12 ", 0},       {"1.5", 0},          {"10001", -1},     {"99999", -1},
        {"-1", -1},     {"000010001", -1}, {"-99999", -1},   {"99999999999", -1}, {"010000", 10000},
    };
    for (const auto& c : cases) {
        std::optional<int32_t> timeout = TimeoutOfText(c.typed);
        if (c.saved < 0) {
            EXPECT_FALSE(timeout) << c.typed;
            continue;
        }
        ASSERT_TRUE(timeout) << c.typed;
        EXPECT_EQ(*timeout, c.saved) << c.typed;
        TDeviceSettings settings;
        // Opening cuts a time-out down to 10000, so a saved 10001 would come back changed. The
        // round trip shows that no accepted value is altered.
        settings.Timeout = *timeout;
        TTypeTable types;
        TVariableRecords records;
        TComposedFile file = ComposeDeviceFile("", settings, types, records);
        TDeviceSettings opened;
        ApplyDeviceFile(TIniSection(testsupport::SectionBlock(file.Text, "Main")), TIniSection(), TIniSection(), opened,
                        types, records);
        EXPECT_EQ(opened.Timeout, *timeout) << c.typed;
    }
    EXPECT_EQ(TimeoutRefused("99999"), "Timeout[ms] 99999 is outside 0 to 10000: the device file is not saved");
}

TEST(DeviceFileTest, DataTypesReadBackWithTheirNamesAndNoneForOtherCodes) {
    TOpened o = Open(
        "[Main]\nPocetTypu=6\n[Typy]\n"
        "Nazev#1=A\nKonst#1=6\nOLEKonst#1=5\n"
        "Nazev#2=B\nKonst#2=9\nOLEKonst#2=9\n"
        "Nazev#3=C\nKonst#3=5\nOLEKonst#3=4\n"
        "Nazev#4=A\nKonst#4=1\n"
        "Konst#5=1\n"
        "Nazev#6=D\n");
    // Six entries give four rows: the second A and the nameless entry 5 add none, and the first A
    // keeps its values. Codes 6 and 5 read as no choice, as do the unknown 9 and 9, while D, whose
    // codes are missing, gets STEP and WORD.
    ASSERT_EQ(o.list.Types.Count(), 4u);
    const char* rows[][3] = {{"A", "", ""}, {"B", "", ""}, {"C", "DATE", "LONGWORD"}, {"D", "STEP", "WORD"}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(o.list.Types.Row(i).Name, rows[i][0]);
        EXPECT_EQ(o.list.Types.Row(i).DeviceType, rows[i][1]);
        EXPECT_EQ(o.list.Types.Row(i).OpcType, rows[i][2]);
    }
    TComposedFile file = ComposeDeviceFile("", o.settings, o.list.Types, o.list.Records);
    // B came in with 9 and 9, but no choice is saved as 6 and 5, so unknown codes do not survive a
    // save.
    EXPECT_NE(file.Text.find("Nazev#2=B\r\nKonst#2=6\r\nOLEKonst#2=5\r\n"), std::string::npos);
}

TEST(DeviceFileTest, EntriesAreMatchedByTheirOriginalNameAndTheLaterOneWins) {
    TOpened o = Open(
        "[Main]\nPocetPromenych=4\n[Promene]\n"
        "DactoNazev#1=A$B2:PID$plain\nNazev#1=first\nPriorita#1=2\n"
        "DactoNazev#2=A$B2:PID$nothere\nNazev#2=lost\n"
        "DactoNazev#3=A$B2:PID$plain\nNazev#3=second\nPriorita#3=3\n"
        "DactoNazev#4=A$$\nPriorita#4=x\n"
        "DactoNazev#5=A$B2:PID$x.y:z\nNazev#5=beyond the count\n");
    // Entry 2 names no record and is dropped. Entries 1 and 3 both name plain, and the values of 3
    // remain.
    const std::vector<TVariable>& v = o.list.Records.Variables;
    EXPECT_EQ(v[5].Name, "second");
    EXPECT_EQ(v[5].Priority, 3);
    EXPECT_TRUE(v[5].Selected);
    // Entry 4 matches the heading A by "A$$". Its missing Nazev empties the name and its
    // unreadable Priorita gives 0, so a matched entry overwrites fields it does not properly
    // supply.
    EXPECT_EQ(v[1].Name, "");
    EXPECT_EQ(v[1].Priority, 0);
    EXPECT_TRUE(v[1].Selected);
    // Entry 5 lies beyond the count of 4 and is not read, so x.y:z keeps its imported values.
    EXPECT_FALSE(v[3].Selected);
    EXPECT_EQ(v[3].Name, "A.B2.x_y_z");
    EXPECT_EQ(v[3].Priority, 1);
}

TEST(DeviceFileTest, CountsAreCappedByTheLinesTheSectionHolds) {
    TDeviceSettings settings;
    TTypeTable types;
    TImportedList list = Imported();
    // a count of two thousand million over a few lines neither hangs nor allocates
    ApplyDeviceFile(Lines({"PocetTypu=2147483647", "PocetPromenych=2147483647"}),
                    Lines({"Nazev#1=T", "Nazev#1500=far"}), Lines({"DactoNazev#3=A$B2:PID$plain", "Nazev#3=n"}),
                    settings, types, list.Records);
    // Entry 1500 of the types is out of reach, yet entry 3 of the two-line variable section is
    // read. The cap therefore allows some gaps in the numbering and is not simply the number of
    // lines.
    ASSERT_EQ(types.Count(), 1u);
    EXPECT_EQ(types.Row(0).Name, "T");
    EXPECT_EQ(list.Records.Variables[5].Name, "n");
    // Negative counts read no entries, and the table is emptied first: the row T from the call
    // above is gone.
    ApplyDeviceFile(Lines({"PocetTypu=-5", "PocetPromenych=-1"}), Lines({"Nazev#1=T"}), TIniSection(), settings, types,
                    list.Records);
    EXPECT_EQ(types.Count(), 0u);
}

}  // namespace
}  // namespace configurator
