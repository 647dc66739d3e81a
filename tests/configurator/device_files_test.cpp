// The device file on disk: what the Windows profile functions and the server's own loading make of it.
#include "configurator/device_files.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bridge/core/device_config.h"
#include "configurator/core/address_text.h"
#include "configurator/core/adr_import.h"
#include "configurator/core/device_file.h"
#include "platform/ini/profile_reader.h"
#include "tests/support/temp_folder.h"

namespace configurator {
namespace {

using testsupport::TTempFolder;

// Rows 0 to 2 are the brace, the partition and the block, so the six variables are records 3 to 8.
// They vary the address format ($1F, a leading blank, 0x100, the upper limit 65535), the access
// text and the data type, with Odd as a type that the table does not recognise.
const char* const kAdr =
    "{\r\n"
    "P\r\n"
    "\tB:PID\r\n"
    "\t\tkl\tSTEP\t0\t100\tr\tKLValue\t$1F\t1\r\n"
    "\t\tpa\tSTEP\t\t\tr/w\tPAValue\t 12\r\n"
    "\t\treal\tREAL\t-1.5\t1.5\tx\tPAValue\t0x100\r\n"
    "\t\ttime\tTIME\t0:00\t23:59\tr\tKLValue\t65535\r\n"
    "\t\tdelta\tDELTATIME\t\t\tr\tKLValue\t7\r\n"
    "\t\todd\tOdd\t\t\tr\tPAValue\t8\r\n";

// Selects every record, including the brace, the partition and the block; the tests rely on the
// export leaving those three out and writing six variables.
TImportedList Imported() {
    TImportedList list;
    EXPECT_TRUE(ReadAdrText(kAdr, list.Grid));
    RebuildFromGrid(list);
    for (TVariable& v : list.Records.Variables) v.Selected = true;
    return list;
}

// Binary mode keeps the carriage returns, which text mode would drop on Windows and so hide a
// change of line ends.
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Asks Windows itself for the value. The default begins with a control character, so a missing key
// cannot be mistaken for an empty value. The returned length excludes the terminating null, and
// blanks at the end of a value stay in the result.
std::string ProfileString(const std::string& path, const char* section, const std::string& key) {
    std::vector<char> buffer(4096);
    DWORD n = GetPrivateProfileStringA(section, key.c_str(), "\x01missing", buffer.data(),
                                       static_cast<DWORD>(buffer.size()), path.c_str());
    return std::string(buffer.data(), n);
}

// Counts plain files only; the entries "." and ".." are directories and drop out. Tests use it to
// see that a save leaves no extra file behind.
size_t FilesIn(const TTempFolder& folder) {
    size_t files = 0;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder.Path() + "*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return 0;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return files;
}

TEST(DeviceFilesTest, EveryValueReadsBackAsWrittenThroughBothProfileReads) {
    TTempFolder folder;
    TImportedList list = Imported();
    std::vector<TVariable>& v = list.Records.Variables;
    // The Windows profile functions trim blanks around a value and remove one pair of enclosing
    // quotes, single or double. Written as they are, the first four texts would come back changed,
    // so the save has to protect them.
    const char* texts[] = {" lead", "trail ", "\"quoted\"", "'single'", "a \"b\" c", "x=y;z"};
    // Each field moves the texts on by one record, so every text reaches every one of the six
    // fields and no record holds the same text twice. For i = 4, the text goes to the Name of
    // record 7, the LowLimit of record 8 and, after the wrap, the HiLimit of record 3.
    for (size_t i = 0; i < std::size(texts); ++i) {
        v[3 + i].Name = texts[i];
        v[3 + (i + 1) % 6].LowLimit = texts[i];
        v[3 + (i + 2) % 6].HiLimit = texts[i];
        v[3 + (i + 3) % 6].Access = texts[i];
        v[3 + (i + 4) % 6].Namespace = texts[i];
        v[3 + (i + 5) % 6].DataType = texts[i];
    }
    list.Types.pridej_typ(" spaced type ", "REAL", "FLOAT");
    TDeviceSettings settings;
    settings.ServerName = " Plant \"A\" ";
    settings.Ip = "'10.0.0.1'";
    settings.Socket = "\"5001\"";
    std::string path = folder.Path() + "device.ini";
    ASSERT_EQ(SaveDeviceFile(path, settings, list.Types, list.Records), "");

    auto ignore = [](const std::string&) {};
    platform::TIniSection promene = platform::ReadProfileSection(path, "Promene", ignore);
    platform::TIniSection typy = platform::ReadProfileSection(path, "Typy", ignore);
    // Section names are matched without regard to case, so this and the "Main" passed to Windows
    // below mean the same section.
    platform::TIniSection main = platform::ReadProfileSection(path, "MAIN", ignore);
    // One check for two readers, the Windows call and the program's own section reader, which have
    // to agree on every value.
    auto both = [&](const platform::TIniSection& section, const char* name, const std::string& key,
                    const std::string& expected) {
        SCOPED_TRACE(std::string(name) + " " + key);
        EXPECT_EQ(ProfileString(path, name, key), expected);
        EXPECT_EQ(section.Text(key, "\x01missing"), expected);
    };
    int32_t j = 0;
    for (const TVariable& record : v) {
        if (!IsExported(record)) continue;
        // The numbers in the keys start at 1 and count exported records only, so record 3 is
        // written as #1 and the file has no gaps.
        std::string n = std::to_string(++j);
        both(promene, "Promene", "Nazev#" + n, record.Name);
        // The address is stored in decimal whatever its format in the import: $1F is written as
        // 31.
        both(promene, "Promene", "Adresa#" + n, std::to_string(*ConvertAddress(record.Address)));
        both(promene, "Promene", "DatovyTyp#" + n, record.DataType);
        both(promene, "Promene", "Adresovani#" + n, record.Namespace);
        both(promene, "Promene", "Priorita#" + n, std::to_string(record.Priority));
        both(promene, "Promene", "Pristup#" + n, record.Access);
        both(promene, "Promene", "Minimum#" + n, record.LowLimit);
        both(promene, "Promene", "Maximum#" + n, record.HiLimit);
        both(promene, "Promene", "DactoNazev#" + n, record.OriginalName);
    }
    // Guards the loop above, which would pass without checking anything if no record were
    // exported.
    EXPECT_EQ(j, 6);
    for (size_t i = 0; i < list.Types.Count(); ++i) {
        std::string n = std::to_string(i + 1);
        both(typy, "Typy", "Nazev#" + n, list.Types.Row(i).Name);
        // The file holds the codes of the types, not their names: REAL and FLOAT are both written
        // as 1.
        both(typy, "Typy", "Konst#" + n, std::to_string(DeviceTypeCodeOf(list.Types.Row(i).DeviceType)));
        both(typy, "Typy", "OLEKonst#" + n, std::to_string(OpcTypeCodeOf(list.Types.Row(i).OpcType)));
    }
    // The test sets only the server name, IP and socket; the other settings are the defaults of
    // TDeviceSettings, and the last two keys are the row counts that go with the numbered keys.
    const std::pair<const char*, std::string> mainKeys[] = {{"COMPort", "1"},
                                                            {"CisloStanice", "0"},
                                                            {"ServerName", settings.ServerName},
                                                            {"COMPortIP", settings.Ip},
                                                            {"Baudrate", "2400"},
                                                            {"COMPortSocket", settings.Socket},
                                                            {"COMPortTyp", "0"},
                                                            {"Verze", "1"},
                                                            {"Timeout", "2000"},
                                                            {"PocetTypu", std::to_string(list.Types.Count())},
                                                            {"PocetPromenych", "6"}};
    for (const auto& [key, value] : mainKeys) both(main, "Main", key, value);
}

TEST(DeviceFilesTest, ASaveKeepsTheOtherKeysAndSectionsAndOpensBack) {
    TTempFolder folder;
    std::string path = folder.Write("device.ini",
                                    "; hand notes\r\n[MAIN]\r\nBigKL=1\r\nComPort=4\r\nCisloStanice=5\r\n"
                                    "[Extra]\r\nkeep=me\r\n[Promene]\r\nNazev#1=stale\r\n");
    TImportedList list = Imported();
    // Both values differ from what an import gives (P.B.pa and 1), so finding them after reopening
    // proves that they came from the file.
    list.Records.Variables[4].Priority = 3;
    list.Records.Variables[4].Name = "renamed";
    TDeviceSettings settings;
    settings.Version = 1;
    ASSERT_EQ(SaveDeviceFile(path, settings, list.Types, list.Records), "");
    EXPECT_EQ(ProfileString(path, "Main", "BigKL"), "1");
    EXPECT_EQ(ProfileString(path, "Main", "COMPort"), "1");
    EXPECT_EQ(ProfileString(path, "Main", "CisloStanice"), "0");
    EXPECT_EQ(ProfileString(path, "Extra", "keep"), "me");
    EXPECT_EQ(ProfileString(path, "Promene", "Nazev#1"), "P.B.kl");
    // ComPort=4 is replaced where it stands and takes the new spelling, while the comment line,
    // the section's spelling and BigKL before it are untouched. A second COMPort line added at the
    // end would leave the old value to be found first.
    EXPECT_EQ(Bytes(path).rfind("; hand notes\r\n[MAIN]\r\nBigKL=1\r\nCOMPort=1\r\n", 0), 0u);
    EXPECT_EQ(FilesIn(folder), 1u);

    std::string message;
    auto sections = ReadDeviceFile(path, message);
    ASSERT_TRUE(sections);
    // The device file is laid over a fresh import of the same text, because the grid does not come
    // from the device file.
    TImportedList opened;
    ASSERT_TRUE(ReadAdrText(kAdr, opened.Grid));
    RebuildFromGrid(opened);
    TDeviceSettings read;
    ApplyDeviceFile(sections->Main, sections->Types, sections->Variables, read, opened.Types, opened.Records);
    EXPECT_EQ(read.Version, 1);
    EXPECT_EQ(opened.Records.Variables[4].Name, "renamed");
    EXPECT_EQ(opened.Records.Variables[4].Priority, 3);
    // A variable found in the file becomes selected. Record 1 was selected when saving too, but a
    // partition is not exported, so its selection does not return.
    EXPECT_TRUE(opened.Records.Variables[8].Selected);
    EXPECT_FALSE(opened.Records.Variables[1].Selected);
}

TEST(DeviceFilesTest, AFailedSaveLeavesTheOldFileByteForByte) {
    TTempFolder folder;
    const std::string old = "[Main]\r\nBigKL=1\r\n[Promene]\r\nNazev#1=old\r\n";
    std::string path = folder.Write("device.ini", old);
    TImportedList list = Imported();
    // One above the limit's range is enough to refuse the whole save, even though the five
    // variables before it are valid.
    list.Records.Variables[8].Address = "70000";
    EXPECT_EQ(SaveDeviceFile(path, TDeviceSettings(), list.Types, list.Records),
              "The address 70000 of P.B.odd lies outside 0 to 65535");
    // A trailing blank makes the number invalid, while the leading blank of " 12" in the import
    // text is accepted.
    list.Records.Variables[8].Address = "12 ";
    EXPECT_EQ(SaveDeviceFile(path, TDeviceSettings(), list.Types, list.Records), "'12 ' is not a valid integer value");
    EXPECT_EQ(Bytes(path), old);

    // A valid address again, so that the read-only attribute is the one obstacle left.
    list.Records.Variables[8].Address = "8";
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(SaveDeviceFile(path, TDeviceSettings(), list.Types, list.Records), "Unable to write to " + path);
    EXPECT_EQ(Bytes(path), old);
    EXPECT_EQ(FilesIn(folder), 1u);
    // Windows does not delete a read-only file, so the attribute has to go before the temporary
    // folder can be removed.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);

    // The save does not create a missing folder; it reports the path like any other file it cannot
    // write.
    std::string missingFolder = folder.Path() + "none\\device.ini";
    EXPECT_EQ(SaveDeviceFile(missingFolder, TDeviceSettings(), list.Types, list.Records),
              "Unable to write to " + missingFolder);
}

TEST(DeviceFilesTest, TheServerLoadsWhatWasSaved) {
    TTempFolder folder;
    TImportedList list = Imported();
    // A name without partition and block shows that the server puts just its own name and a dot in
    // front: "t" becomes "Line.t".
    list.Records.Variables[6].Name = "t";
    TDeviceSettings settings;
    settings.ServerName = "Line";
    settings.Version = 1;
    std::string path = folder.Path() + "device.ini";
    ASSERT_EQ(SaveDeviceFile(path, settings, list.Types, list.Records), "");

    auto ignore = [](const std::string&) {};
    std::vector<std::string> problems;
    bridge::TDeviceConfig config = bridge::ParseDeviceConfig(
        path, platform::ReadProfileSection(path, "MAIN", ignore), platform::ReadProfileSection(path, "Typy", ignore),
        platform::ReadProfileSection(path, "Promene", ignore), problems);
    // nothing is cut; the one variable whose type the table lacks is named, as the server logs it
    EXPECT_EQ(problems, std::vector<std::string>{"Variable 6 (Line.P.B.odd) of " + path +
                                                 ": data type \"Odd\" is not declared in [Typy], it is read as STEP "
                                                 "and WORD"});
    EXPECT_EQ(config.ServerName, "Line");
    // The stored Version 1 arrives in the server as protocol version 2.
    EXPECT_EQ(config.ProtocolVersion, 2);
    // KLValue loads as command 17 and PAValue as 19; access r gives 1, r/w gives 2 and x gives 3.
    // The size follows the type, for example 4 for REAL and 2 for TIME.
    struct {
        const char* id;
        uint16_t address;
        int32_t size, command, access;
    } expected[] = {
        {"Line.P.B.kl", 31, 1, 17, 1},  // STEP with the KLValue size flag (false without BigKL)
        {"Line.P.B.pa", 12, 2, 19, 2},  // STEP, other addressing: flag true
        {"Line.P.B.real", 256, 4, 19, 3}, {"Line.t", 65535, 2, 17, 1},
        {"Line.P.B.delta", 7, 2, 17, 1},  {"Line.P.B.odd", 8, 2, 19, 1},  // a type the table lacks is "STEP"
    };
    // Must stop the test on a mismatch, since the loop indexes config.Variables by the length of
    // the expected list.
    ASSERT_EQ(config.Variables.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].id);
        const bridge::TVariableConfig& c = config.Variables[i];
        EXPECT_EQ(c.Name, expected[i].id);
        EXPECT_EQ(c.Address, expected[i].address);
        EXPECT_EQ(c.Size, expected[i].size);
        EXPECT_EQ(c.Command, expected[i].command);
        EXPECT_EQ(c.Access, expected[i].access);
    }
}

TEST(DeviceFilesTest, OpeningAFileThatDoesNotExistSaysSo) {
    TTempFolder folder;
    std::string message;
    std::string path = folder.Path() + "none.ini";
    EXPECT_FALSE(ReadDeviceFile(path, message));
    EXPECT_EQ(message, "The file " + path + " does not exist");
    // The path of a folder exists but is no file, and it is refused as well.
    EXPECT_FALSE(ReadDeviceFile(folder.Path(), message));
}

TEST(DeviceFilesTest, TheNameListIsWrittenOrSaysWhyNot) {
    TTempFolder folder;
    TImportedList list = Imported();
    std::string path = folder.Write("names.csv", "old content that is longer than the list\r\n");
    // Takes out P.B.pa, so the list must go from kl straight to real.
    list.Records.Variables[4].Selected = false;
    ASSERT_EQ(WriteNameList(path, list.Records, list.Types), "");
    // Each line holds the proposed name and the code of its type. Odd has no table row and is
    // written as 6, one past the last device type code, 5.
    EXPECT_EQ(Bytes(path), ";P.B.kl;0;\r\n;P.B.real;1;\r\n;P.B.time;2;\r\n;P.B.delta;3;\r\n;P.B.odd;6;\r\n");
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    std::string message = WriteNameList(path, list.Records, list.Types);
    // Only the start is compared, as the reason after the colon is not fixed by this test.
    EXPECT_EQ(message.rfind("Cannot write " + path + ": ", 0), 0u) << message;
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace configurator
