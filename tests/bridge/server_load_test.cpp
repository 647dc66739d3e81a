// The device list and the devices built from real files in a temporary folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "bridge/core/device_config.h"
#include "bridge/device_parts.h"
#include "bridge/server.h"
#include "tests/support/main_log_has.h"
#include "tests/support/recording_logger.h"
#include "tests/support/temp_folder.h"

using testsupport::IniText;
using testsupport::TRecordingLogger;
using testsupport::TTempFolder;

namespace bridge {
namespace {

using namespace std::string_literals;

// Each test gets its own folder and logger. Servers are built inside the test bodies, so they are
// gone before log and dir are. List uses one fixed file name: a test that calls it again replaces
// the list it wrote earlier, while device files are kept apart by name.
class ServerLoadTest : public ::testing::Test {
protected:
    std::string List(std::initializer_list<std::string> lines) { return dir.Write("dactoserver.ini", IniText(lines)); }
    std::string Device(const std::string& name, std::initializer_list<std::string> lines) {
        return dir.Write(name, IniText(lines));
    }
    // Takes the file's text as it stands, for content too large or too odd for a list of lines. A
    // braced argument goes to the overload above even with one or two lines, because the language
    // prefers an initializer_list there; a pair of literals is not taken as a string's two
    // iterators.
    std::string Device(const std::string& name, const std::string& text) { return dir.Write(name, text); }

    TTempFolder dir;
    TRecordingLogger log;
};

// The count alone decides how many devices there are: with pocetdacto=2 and only ININame#0 given,
// index 1 still gets a device, with an empty path. The list's section and count key are in lower
// case here and capitals elsewhere, so the lookup must ignore case.
TEST_F(ServerLoadTest, MissingKeysOfTheListGiveDevicesWithEveryDefault) {
    std::string dev = Device("a.ini", {"[Main]", "COMPort=3", "Baudrate=19200"});
    std::string list = List({"[main]", "pocetdacto=2", "ININame#0=" + dev});
    TServer server(log, list);
    ASSERT_EQ(server.Devices.size(), 2u);
    EXPECT_EQ(server.Devices[0]->IniPath, dev);
    EXPECT_EQ(server.Devices[0]->ComNumber, 3);
    EXPECT_EQ(server.Devices[0]->Baudrate, 19200);
    const TDacto& empty = *server.Devices[1];
    EXPECT_EQ(empty.IniPath, "");
    EXPECT_EQ(empty.ServerName, "");
    EXPECT_EQ(empty.ComNumber, 1);
    EXPECT_EQ(empty.Baudrate, 2400);
    EXPECT_EQ(empty.PortKind, 0);
    EXPECT_EQ(empty.Station, 0);
    EXPECT_EQ(empty.ProtocolVersion, 1);
    EXPECT_EQ(empty.Timeout, 1000);
    EXPECT_EQ(empty.TypeCount, 0);
    EXPECT_EQ(empty.VariableCount, 0);
    EXPECT_TRUE(empty.Variables.empty());
    // 177 is 0xB1. The reader's first request carries 0xB2, so the number is stepped before a
    // request is sent and not after.
    EXPECT_EQ(empty.Sequence, 177);
    EXPECT_FALSE(empty.Connected);
    EXPECT_EQ(empty.ActivePort, static_cast<platform::TPort*>(empty.SerialPort.get()));  // COMPortTyp 0
    // The whole log is compared, so this also shows that device 0, whose file is readable but
    // lacks most keys, adds no line.
    EXPECT_EQ(log.Main(), std::vector<std::string>{"ININame#1 of " + list +
                                                   " names no device file, the device runs with every default"});
}

// Covers number forms, narrowing and the two lookups behind a variable: DatovyTyp names an entry
// of [Typy], whose Konst gives Size and whose OLEKonst gives the VARIANT type. Variables 5 and 6
// name types that are not in the table, and variables 2 to 6 leave out keys to show the defaults.
TEST_F(ServerLoadTest, DeviceFileFieldsAndVariables) {
    std::string dev = Device("plant.ini", {
                                              "[Main]",
                                              "COMPort=0x10",
                                              "COMPortTyp=1",
                                              "COMPortSocket=5001",
                                              "COMPortIP=192.168.1.20",
                                              "CisloStanice=300",
                                              "PocetPromenych=6",
                                              "PocetTypu=4",
                                              "Verze=2",
                                              "Timeout=500",
                                              "[Typy]",
                                              "Nazev#1=Word",
                                              "Konst#1=0",
                                              "OLEKonst#1=0",
                                              "Nazev#2=Real",
                                              "Konst#2=1",
                                              "OLEKonst#2=1",
                                              "Nazev#3=Flag",
                                              "Konst#3=6",
                                              "OLEKonst#3=2",
                                              "Nazev#4=Text",
                                              "Konst#4=2",
                                              "OLEKonst#4=3",
                                              "[Promene]",
                                              "Nazev#1=A.w",
                                              "Adresa#1=70000",
                                              "DatovyTyp#1=Word",
                                              "Adresovani#1=KLValue",
                                              "Priorita#1=1",
                                              "Pristup#1=r",
                                              "Minimum#1=0",
                                              "Maximum#1=100",
                                              "Nazev#2=A.r",
                                              "DatovyTyp#2=Real",
                                              "Pristup#2=r/w",
                                              "Nazev#3=A.f",
                                              "DatovyTyp#3=Flag",
                                              "Pristup#3=R",
                                              "Nazev#4=A.t",
                                              "DatovyTyp#4=Text",
                                              "Nazev#5=A.e",
                                              "DatovyTyp#5=Nothing",
                                              "Nazev#6=A.x",
                                              "DatovyTyp#6=Odd",
                                          });
    std::string list = List({"[MAIN]", "PocetDacto=1", "ININame#0=" + dev});
    TServer server(log, list);
    ASSERT_EQ(server.Devices.size(), 1u);
    const TDacto& d = *server.Devices[0];
    // Numbers may be written in hexadecimal: 0x10 is 16.
    EXPECT_EQ(d.ComNumber, 16);
    EXPECT_EQ(d.PortKind, 1);
    EXPECT_EQ(d.TcpPort, "5001");
    EXPECT_EQ(d.TcpAddress, "192.168.1.20");
    // Only the low byte of the station is kept: 300 - 256 = 44.
    EXPECT_EQ(d.Station, 44);
    EXPECT_EQ(d.ProtocolVersion, 2);
    EXPECT_EQ(d.Timeout, 500);
    EXPECT_EQ(d.ServerName, dev);  // no ServerName: the path as listed
    EXPECT_EQ(d.TypeCount, 4);
    EXPECT_EQ(d.TypeNames, (std::vector<std::string>{"Word", "Real", "Flag", "Text"}));
    EXPECT_EQ(d.TypeCodes, (std::vector<int32_t>{0, 1, 6, 2}));
    EXPECT_EQ(d.OpcTypeCodes, (std::vector<int32_t>{0, 1, 2, 3}));
    ASSERT_EQ(d.VariableCount, 6);
    // Has to stop the test on a mismatch, since the code below indexes six elements without a
    // further check.
    ASSERT_EQ(d.Variables.size(), 6u);

    const TVariable& w = d.Variables[0];
    // The server name is put in front of the name from the file, and here that is the path of the
    // device file.
    EXPECT_EQ(w.Name, dev + ".A.w");
    // Addresses keep 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(w.Address, 4464);
    // Adresovani=KLValue gives 17; the variables without that key get 19, as the table below
    // shows.
    EXPECT_EQ(w.Command, 17);
    EXPECT_EQ(w.Size, 1);
    EXPECT_EQ(w.Access, 1);
    EXPECT_EQ(w.Priority, 1);
    EXPECT_EQ(w.LowLimit, "0");
    EXPECT_EQ(w.HiLimit, "100");
    EXPECT_FALSE(w.Valid);

    // One row per variable, in file order. Konst 0, 1, 6 and 2 give sizes 1, 4, 0 and 2; OLEKonst
    // 0 to 3 give I4, R8, BOOL and BSTR. An unknown type name falls back to VT_I4 with size 2.
    // Access is 1 for "r" and 2 for "r/w"; a capital "R" is not recognised and gives 3, the same
    // as a missing key.
    struct {
        VARTYPE vt;
        int32_t command;
        int32_t size;
        int32_t access;
    } expected[] = {
        {VT_I4, 17, 1, 1},   {VT_R8, 19, 4, 2}, {VT_BOOL, 19, 0, 3},
        {VT_BSTR, 19, 2, 3}, {VT_I4, 19, 2, 3}, {VT_I4, 19, 2, 3},
    };
    for (size_t i = 0; i < 6; ++i) {
        const TVariable& v = d.Variables[i];
        SCOPED_TRACE(v.Name);
        EXPECT_EQ(v.Value.vt(), expected[i].vt);
        EXPECT_EQ(v.LastGood.vt(), expected[i].vt);
        EXPECT_EQ(v.Command, expected[i].command);
        EXPECT_EQ(v.Size, expected[i].size);
        EXPECT_EQ(v.Access, expected[i].access);
    }
    // The V_ macros read a member of the VARIANT's union without looking at its type, so these
    // values mean something only where the vt() checks above hold.
    EXPECT_EQ(V_I4(&d.Variables[0].Value.get()), 0);
    EXPECT_EQ(V_R8(&d.Variables[1].Value.get()), 0.0);
    EXPECT_EQ(V_BOOL(&d.Variables[2].Value.get()), VARIANT_FALSE);
    // SysStringLen returns 0 for a null BSTR too, so the length check alone could not tell an
    // allocated empty string from none.
    ASSERT_NE(V_BSTR(&d.Variables[3].Value.get()), nullptr);
    EXPECT_EQ(SysStringLen(V_BSTR(&d.Variables[3].Value.get())), 0u);
    // Value and LastGood are separate copies
    EXPECT_NE(V_BSTR(&d.Variables[3].Value.get()), V_BSTR(&d.Variables[3].LastGood.get()));
}

// A file large enough for the platform's copy of it to go on a thread of its own, listed twice: the second device
// reads it again after that copy has gone, and both hold every name and limit text of their own.
TEST_F(ServerLoadTest, LargeFileListedTwiceGivesTwoWholeDevices) {
    // At roughly 90 bytes for each variable this comes to about 1.8 MB, well over the 1 MB that
    // the assertion below insists on.
    const int count = 20000;
    std::string text = IniText({"[Main]", "ServerName=Big", "PocetPromenych=" + std::to_string(count), "PocetTypu=1",
                                "[Typy]", "Nazev#1=REAL", "Konst#1=1", "OLEKonst#1=1", "[Promene]"});
    // Entries are numbered from 1, and their texts differ so that a mixed-up index shows. For j =
    // 2000 the name is Line2.Value_2000, the minimum 2 and the maximum 12000.
    for (int j = 1; j <= count; ++j) {
        const std::string n = std::to_string(j);
        text += "Nazev#" + n + "=Line" + std::to_string(j % 9) + ".Value_" + n + "\r\nMinimum#" + n + "=" +
                std::to_string(j % 3) + "\r\nMaximum#" + n + "=1" + n + "\r\nDatovyTyp#" + n + "=REAL\r\n";
    }
    ASSERT_GT(text.size(), size_t(1) << 20);
    std::string dev = Device("big.ini", text);
    {
        TServer server(log, List({"[MAIN]", "PocetDacto=2", "ININame#0=" + dev, "ININame#1=" + dev}));
        ASSERT_EQ(server.Devices.size(), 2u);
        for (const auto& device : server.Devices) {
            ASSERT_EQ(device->VariableCount, count);
            // Samples 11 variables per device, 1, 2000, 3999 and so on up to 19991. Entry j of the
            // file is element j - 1.
            for (int j = 1; j <= count; j += 1999) {
                const TVariable& v = device->Variables[size_t(j - 1)];
                const std::string n = std::to_string(j);
                EXPECT_EQ(v.Name, "Big.Line" + std::to_string(j % 9) + ".Value_" + n);
                EXPECT_EQ(v.LowLimit, std::to_string(j % 3));
                EXPECT_EQ(v.HiLimit, "1" + n);
                EXPECT_EQ(v.Value.vt(), VT_R8);
            }
        }
        // the texts are the devices' own
        EXPECT_NE(server.Devices[0]->Variables[0].Name.View().data(),
                  server.Devices[1]->Variables[0].Name.View().data());
    }
    // Checked after the server is destroyed, so neither loading nor teardown may log anything, and
    // a count of 20000 that the file really backs is accepted without a line.
    EXPECT_TRUE(log.Main().empty());
}

// A type that is found but has OLEKonst 5 gives VT_EMPTY, unlike an unknown type name, which gives
// VT_I4. Size comes from Konst alone, so 6 still gives 0.
TEST_F(ServerLoadTest, OpcTypeOutsideTheTableStartsEmpty) {
    std::string dev = Device("odd.ini", {"[MAIN]", "PocetTypu=1", "PocetPromenych=1", "[Typy]", "Nazev#1=T",
                                         "Konst#1=6", "OLEKonst#1=5", "[Promene]", "Nazev#1=v", "DatovyTyp#1=T"});
    TServer server(log, List({"[MAIN]", "PocetDacto=1", "ININame#0=" + dev}));
    const TVariable& v = server.Devices[0]->Variables.at(0);
    EXPECT_EQ(v.Size, 0);
    EXPECT_EQ(v.Value.vt(), VT_EMPTY);
    EXPECT_EQ(v.LastGood.vt(), VT_EMPTY);
}

TEST_F(ServerLoadTest, LockIsAnUnownedMutex) {
    std::string dev = Device("a.ini", {"[MAIN]"});
    TServer server(log, List({"[MAIN]", "PocetDacto=2", "ININame#0=" + dev, "ININame#1=" + dev}));
    ASSERT_EQ(server.Devices.size(), 2u);
    // the same file listed twice gives two devices, each with a lock of its own
    EXPECT_NE(server.Devices[0].get(), server.Devices[1].get());
    // A wait of 0 makes this a single try: it comes back at once, and Owned tells whether the lock
    // was taken.
    TLock held = server.Devices[0]->Lock(0);
    ASSERT_TRUE(held.Owned());
    // Both flags start as the opposite of what is expected, so a thread that set neither would
    // fail the test.
    bool firstTaken = true;
    bool secondTaken = false;
    // The tries need a second thread: a Windows mutex lets its owner take it again, so a try from
    // this thread would not show that it is held.
    std::thread other([&] {
        firstTaken = server.Devices[0]->Lock(0).Owned();
        secondTaken = server.Devices[1]->Lock(0).Owned();
    });
    // The flags are plain bools; joining first is what makes reading them here well defined.
    other.join();
    EXPECT_FALSE(firstTaken);  // held by this thread
    EXPECT_TRUE(secondTaken);
}

// A list that is absent, has no path or lies in a folder that does not exist counts as an empty
// one. So does a list without PocetDacto, even though it names a device. None of these cases is
// logged, unlike a device file that cannot be read.
TEST_F(ServerLoadTest, MissingOrEmptyListGivesNoDevices) {
    for (const std::string& path : {dir.Path() + "nothing.ini", std::string(), dir.Path() + "no\\such\\dir.ini"}) {
        TServer server(log, path);
        EXPECT_TRUE(server.Devices.empty()) << path;
    }
    TServer noCount(log, List({"[MAIN]", "ININame#0=x.ini"}));
    EXPECT_TRUE(noCount.Devices.empty());
    EXPECT_TRUE(log.Main().empty());
}

// The device is still created and takes the listed path as its ServerName. Error 2 is Windows'
// ERROR_FILE_NOT_FOUND.
TEST_F(ServerLoadTest, MissingDeviceFileGivesDefaults) {
    TServer server(log, List({"[MAIN]", "PocetDacto=1", "ININame#0=" + dir.Path() + "gone.ini"}));
    ASSERT_EQ(server.Devices.size(), 1u);
    const TDacto& d = *server.Devices[0];
    EXPECT_EQ(d.ServerName, dir.Path() + "gone.ini");
    EXPECT_EQ(d.ComNumber, 1);
    EXPECT_EQ(d.Baudrate, 2400);
    EXPECT_EQ(d.VariableCount, 0);
    EXPECT_EQ(log.Main(),
              std::vector<std::string>{"Device file " + dir.Path() +
                                       "gone.ini (ININame#0) cannot be read (error 2), the device runs with "
                                       "every default"});
}

TEST_F(ServerLoadTest, UnreadableDeviceFilesGiveDefaults) {
    std::string locked = Device("locked.ini", IniText({"[MAIN]", "ServerName=Hidden", "PocetPromenych=1"}));
    // Share mode 0 makes every other open of the file fail while this handle lives, so it has to
    // stay open through the whole loop.
    platform::TFileHandle hold(CreateFileA(locked.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(hold);
    std::string folder = dir.Path() + "sub";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    // A single name of 3000 characters is beyond what Windows file systems accept, so opening it
    // fails.
    std::string longPath = dir.Path() + std::string(3000, 'n') + ".ini";
    // The s suffix keeps the embedded zero bytes; as a plain literal the text would end after the
    // first bracket. The PocetPromenych=9 inside must have no effect.
    std::string binary = dir.Write("binary.ini", "\xff\xfe[\0M\0A\0I\0N\0]\0\0\xd8\r\0\n\0PocetPromenych=9\0\xff"s);
    for (const std::string& path : {locked, folder, longPath, binary}) {
        TServer server(log, List({"[MAIN]", "PocetDacto=1", "ININame#0=" + path}));
        ASSERT_EQ(server.Devices.size(), 1u);
        const TDacto& d = *server.Devices[0];
        SCOPED_TRACE(path.substr(0, 80));
        EXPECT_EQ(d.ComNumber, 1);
        EXPECT_EQ(d.Baudrate, 2400);
        EXPECT_EQ(d.VariableCount, 0);
        EXPECT_NE(d.ServerName, "Hidden");
        // a file that exists and holds nothing usable is read all the same
        // the long path may come back cut from the list: its line names the file as listed
        const std::vector<std::string> lines = log.Main();
        // rfind with position 0 is a test for a prefix. The log grows over the loop, so the last
        // line is the one to look at, and 200 characters are enough to recognise the long path
        // even when it was cut.
        const bool named = !lines.empty() && lines.back().rfind("Device file " + path.substr(0, 200), 0) == 0 &&
                           lines.back().find(" (ININame#0) cannot be read (error ") != std::string::npos;
        // The first three paths must each be named in the log; the binary file can be opened, so
        // it must not be.
        EXPECT_EQ(named, path != binary);
    }
}

// The Windows profile functions look for a bare file name in the Windows folder, and a listed name
// without a folder must be found there too. The process id in the name keeps test runs going on at
// the same time apart.
TEST_F(ServerLoadTest, PathWithoutFolderNamesAFileInTheWindowsFolder) {
    char windows[MAX_PATH + 1];
    ASSERT_NE(GetWindowsDirectoryA(windows, sizeof windows), 0u);
    std::string name = "bridgetest_" + std::to_string(GetCurrentProcessId()) + ".ini";
    std::string full = std::string(windows) + "\\" + name;
    // larger than a first small read, so the section has to be read again in a larger buffer
    std::string text = IniText({"[MAIN]", "ServerName=InWindows", "PocetPromenych=3000", "[Promene]"});
    // About 53 bytes a line, near 160 KB in all. Checking the last variable below shows that the
    // end of the section arrived.
    for (int j = 1; j <= 3000; ++j) text += "Nazev#" + std::to_string(j) + "=" + std::string(40, 'v') + "\r\n";
    { std::ofstream(full, std::ios::binary) << text; }
    {
        TServer server(log, List({"[MAIN]", "PocetDacto=1", "ININame#0=" + name}));
        ASSERT_EQ(server.Devices.size(), 1u);
        EXPECT_EQ(server.Devices[0]->ServerName, "InWindows");
        ASSERT_EQ(server.Devices[0]->VariableCount, 3000);
        EXPECT_EQ(server.Devices[0]->Variables.back().Name, "InWindows." + std::string(40, 'v'));
    }
    // The file lies outside dir, so the test removes it itself, once the server that read it is
    // gone.
    DeleteFileA(full.c_str());
}

// A negative count is taken as 0 and logged with its key, value and file. In a device file it
// leaves a device with empty arrays; in the list it leaves no devices at all.
TEST_F(ServerLoadTest, NegativeCountsAreEmptyAndNamedInTheLog) {
    std::string dev = Device("neg.ini", {"[MAIN]", "PocetPromenych=-5", "PocetTypu=-1", "[Promene]", "Nazev#1=x"});
    {
        TServer server(log, List({"[MAIN]", "PocetDacto=1", "ININame#0=" + dev}));
        ASSERT_EQ(server.Devices.size(), 1u);
        EXPECT_EQ(server.Devices[0]->VariableCount, 0);
        EXPECT_EQ(server.Devices[0]->TypeCount, 0);
        EXPECT_TRUE(testsupport::MainHas(log, "PocetPromenych=-5 in " + dev));
        EXPECT_TRUE(testsupport::MainHas(log, "PocetTypu=-1 in " + dev));
    }
    std::string list = List({"[MAIN]", "PocetDacto=-2", "ININame#0=" + dev});
    TServer server(log, list);
    EXPECT_TRUE(server.Devices.empty());
    EXPECT_TRUE(testsupport::MainHas(log, "PocetDacto=-2 in " + list));
}

// The list's count is cut to a fixed 256, while a device's count is cut according to what its file
// holds: two names here, so at most 2 + kCountSlack variables instead of 2147483647.
TEST_F(ServerLoadTest, HugeCountsAreCutAndNamedInTheLog) {
    std::string dev = Device("huge.ini", {"[MAIN]", "PocetPromenych=2147483647", "PocetTypu=99999999", "[Promene]",
                                          "Nazev#1=first", "Nazev#2=second"});
    std::string list = List({"[MAIN]", "PocetDacto=100000", "ININame#0=" + dev});
    TServer server(log, list);
    ASSERT_EQ(server.Devices.size(), 256u);
    EXPECT_TRUE(testsupport::MainHas(log, "PocetDacto=100000 in " + list));
    const TDacto& d = *server.Devices[0];
    EXPECT_TRUE(testsupport::MainHas(log, "PocetPromenych=2147483647 in " + dev));
    EXPECT_TRUE(testsupport::MainHas(log, "PocetTypu=99999999 in " + dev));
    // the entries the file has are there, the ones beyond them have every default
    ASSERT_GE(d.VariableCount, 2);
    EXPECT_LE(d.VariableCount, 2 + kCountSlack);
    EXPECT_EQ(d.Variables[0].Name, dev + ".first");
    EXPECT_EQ(d.Variables[1].Name, dev + ".second");
    // An entry beyond those in the file has an empty name, which leaves just the server name and
    // the dot.
    EXPECT_EQ(d.Variables.back().Name, dev + ".");
    // The count kept is the one after cutting, so loops that run up to TypeCount stay inside the
    // arrays.
    EXPECT_EQ(d.TypeCount, static_cast<int32_t>(d.TypeNames.size()));
}

// COMPortTyp=2 selects no port and leaves ActivePort null. OpenAll has to cope with that: it logs
// one failure per device and call, and the device stays unconnected.
TEST_F(ServerLoadTest, DeviceWithoutPortFailsToOpen) {
    std::string dev = Device("noport.ini", {"[MAIN]", "COMPortTyp=2"});
    TServer server(log, List({"[MAIN]", "PocetDacto=1", "ININame#0=" + dev}));
    server.OpenAll();
    EXPECT_EQ(server.Devices[0]->ActivePort, nullptr);
    EXPECT_EQ(log.Main(), (std::vector<std::string>{"Chyba pri otevirani portu"}));
    EXPECT_FALSE(server.Devices[0]->Connected);
}

TEST_F(ServerLoadTest, ClearArraysEmptiesTheLists) {
    std::string dev = Device("c.ini", {"[MAIN]", "PocetPromenych=3", "PocetTypu=2"});
    TServer server(log, List({"[MAIN]", "PocetDacto=1", "ININame#0=" + dev}));
    TDacto& d = *server.Devices[0];
    // Three variables exist although the file has no entries for them, so the emptiness checked
    // below comes from ClearArrays.
    ASSERT_EQ(d.Variables.size(), 3u);
    d.ClearArrays();
    EXPECT_TRUE(d.Variables.empty());
    EXPECT_TRUE(d.TypeCodes.empty());
    EXPECT_TRUE(d.OpcTypeCodes.empty());
    EXPECT_EQ(d.VariableCount, 0);
}

TEST_F(ServerLoadTest, DestructionWaitsForRunningWritersAndKeepsDeliveringMessages) {
    TServer* server = new TServer(log, List({"[MAIN]", "PocetDacto=1", "ININame#0=" + Device("w.ini", {"[MAIN]"})}));
    TDacto& device = *server->Devices[0];
    // a window of this thread that the writer must reach before it can end, as a port event would
    HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    std::atomic<bool> delivered{false};
    std::atomic<bool> ended{false};
    // Set before the thread starts; otherwise the destructor could find 0 and not wait at all.
    device.RunningWriters = 1;
    std::thread writer([&] {
        // Gives the delete below time to be waiting already when the message is sent.
        Sleep(100);
        DWORD_PTR result = 0;
        // A message sent from another thread is handled only when the window's own thread looks
        // for messages. If the destructor blocked without doing so, this would give up after 10000
        // ms and leave delivered false, so the test would fail and not hang.
        delivered = SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result) != 0;
        ended = true;
        // Must be the writer's last step: once the counter reaches 0 the destructor may go on and
        // free the device.
        device.RunningWriters--;
    });
    PostQuitMessage(3);  // told to end while it waits: the loop must still get to know
    delete server;
    // Read before join on purpose: after it, ended would be true whether or not the destructor had
    // waited.
    EXPECT_TRUE(ended);
    EXPECT_TRUE(delivered);
    writer.join();
    DestroyWindow(window);
    MSG msg;
    // A loop that takes WM_QUIT out of the queue has to post it again with the same code, or the
    // program's main loop would not end. The 3 posted above must therefore still be here.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
}

}  // namespace
}  // namespace bridge
