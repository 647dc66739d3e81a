// The window's New device, Open device, Save device, the name list and the data-type table in this process, with
// its real dialogs answered from another thread and real files in a temporary folder.
#include "configurator/main.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/win/program_path.h"
#include "platform/win/text.h"
#include "tests/support/desktop_input.h"
#include "tests/support/log_files.h"
#include "tests/support/temp_folder.h"
#include "tests/configurator/dialog_script.h"
#include "tests/configurator/window_fixture.h"

namespace {

using configuratortest::TAnswer;
using configuratortest::TDialogScript;

// Reading starts at the "{" line, so "header line" gets no row and the seven lines from "{" on
// become records 0 to 6. The leading tabs give the level: none for a partition, one for a block,
// two for a variable with its tab-separated fields. The addresses come in several spellings ($1F,
// a leading blank, 0x100), and the type Odd is one that the type table does not take up.
const char* const kAdr =
    "header line\r\n"
    "{\r\n"
    "Kotelna\r\n"
    "\tKotel1:PID\r\n"
    "\t\tStav\tSTEP\t0\t100\tr/w\tKLValue\t$1F\t1\r\n"
    "\t\tTeplota\tREAL\t-1.5\t120\tr\tPAValue\t 12\r\n"
    "\t\tCas\tTIME\t\t\tr\tKLValue\t0x100\r\n"
    "\t\tJine\tOdd\t\t\tr\tPAValue\t8\r\n";

const char* const kOpen = "Open";
const char* const kSaveAs = "Save As";
const char* const kQuestion = configurator::TForm1::kQuestionCaption;

// Error boxes bear the program's name as their caption, so it is asked for at run time; a fixed
// string would tie the scripts to one executable name.
std::string ErrorCaption() { return platform::AnsiFromWide(platform::ProgramName()); }

// Gives the tests a shown window, a written address list and a way to read saved keys. A test
// hands Run an action and the dialogs expected from it, in order, as caption, text or path, and
// optionally the button. It then checks the controls, the imported records and the files left in
// the folder.
class DeviceFileWindow : public configuratortest::TWindowFixture<> {
protected:
    // The window has to be on top because one test clicks and types with real input, which goes to
    // whatever window lies there.
    void SetUp() override {
        ShowOnTop();
        adr_ = folder_.Write("station.adr", kAdr);
    }

    // Leaves 7 records, 8 grid rows with the heading, and 3 data types, the starting point that
    // several tests count from. It goes through the real dialogs, so it also replaces whatever was
    // imported before.
    void Import() { Run(form_.new_ini_acn, {{kQuestion, "", IDYES}, {kOpen, adr_}}); }

    // A missing key, section or file gives "?", which keeps it apart from a key that is present
    // but empty. Values longer than 511 characters would be cut.
    std::string Key(const std::string& path, const char* section, const std::string& key) {
        char value[512] = {};
        GetPrivateProfileStringA(section, key.c_str(), "?", value, sizeof value, path.c_str());
        return value;
    }

    std::string adr_;
};

TEST_F(DeviceFileWindow, NewDeviceImportsTheAdrFileIntoTheGridAndTheTypeTable) {
    std::vector<std::string> texts;
    Run(form_.new_ini_acn, {{kQuestion, "", IDYES}, {kOpen, adr_}}, &texts);
    // Two dialogs were answered but one text came back: the texts are those of message boxes, and
    // the file dialog adds none.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Drop all unsaved changes and create new device config?");
    EXPECT_EQ(form_.PageControl1.ActivePage(), &form_.nastaveni_ts);

    const platform::TGrid& grid = form_.adr_sgrd;
    ASSERT_EQ(grid.RowCount(), 8);  // the "{" line is a row too
    EXPECT_EQ(grid.Cell(0, 0), "Partition");
    EXPECT_EQ(grid.Cell(0, 1), "{");
    EXPECT_EQ(grid.Cell(0, 2), "Kotelna");
    EXPECT_EQ(grid.Cell(1, 3), "Kotel1:PID");
    std::vector<std::string> stav;
    // Columns 0 and 1 belong to partition and block, so the eight fields of a variable stand in
    // columns 2 to 9, with the address in 8 and the size in 9.
    for (int col = 2; col < 10; ++col) stav.push_back(grid.Cell(col, 4));
    EXPECT_EQ(stav, (std::vector<std::string>{"Stav", "STEP", "0", "100", "r/w", "KLValue", "$1F", "1"}));
    EXPECT_EQ(grid.Cell(8, 5), " 12");
    EXPECT_EQ(grid.Cell(9, 5), "");  // a size only for KLValue
    EXPECT_TRUE(IsWindowVisible(grid.Handle()) || form_.PageControl1.ActivePage() != &form_.adr_ts);

    const configurator::TVariableRecords& records = form_.Imported().Records;
    // Record n stands in grid row n + 1, because row 0 holds the headings: Stav is record 3 here
    // and row 4 above.
    ASSERT_EQ(records.VariableCount(), 7);
    // The default name joins the levels with dots and drops the block type, while OriginalName
    // keeps ":PID" and joins with "$". The original form is the one a device file uses to find its
    // variables again.
    EXPECT_EQ(records.Variables[3].Name, "Kotelna.Kotel1.Stav");
    EXPECT_EQ(records.Variables[3].OriginalName, "Kotelna$Kotel1:PID$Stav");
    EXPECT_EQ(records.Variables[3].BlockType, "PID");

    // the recognised types once each, in the order met, and the blank last row
    const platform::TGrid& types = form_.typy_grd;
    // Heading, three types and the blank row make 5; the type Odd of the variable Jine adds no
    // row.
    ASSERT_EQ(types.RowCount(), 5);
    EXPECT_EQ(types.Cell(0, 0), "Type name");
    const char* expected[][3] = {
        {"STEP", "STEP", "WORD"}, {"REAL", "REAL", "FLOAT"}, {"TIME", "TIME", "WORD"}, {"", "", ""}};
    for (int row = 1; row <= 4; ++row)
        for (int col = 0; col < 3; ++col) EXPECT_EQ(types.Cell(col, row), expected[row - 1][col]) << row << col;
}

TEST_F(DeviceFileWindow, NewDeviceDeclinedOrCancelledKeepsTheImport) {
    Import();
    // Only the question is scripted, since after No the file dialog must not appear.
    Run(form_.new_ini_acn, {{kQuestion, "", IDNO}});
    EXPECT_EQ(form_.Imported().Records.VariableCount(), 7);
    EXPECT_EQ(form_.PageControl1.ActivePage(), &form_.nastaveni_ts);
    // Here the question is accepted and the file dialog cancelled, so the old import has to
    // survive until a file has really been chosen.
    Run(form_.new_ini_acn, {{kQuestion, "", IDYES}, {kOpen, adr_, IDCANCEL}});
    EXPECT_EQ(form_.Imported().Records.VariableCount(), 7);
    EXPECT_EQ(form_.adr_sgrd.RowCount(), 8);
}

TEST_F(DeviceFileWindow, AnAdrFileThatCannotBeReadIsShown) {
    // The two failures come at different points. A missing file is noticed before the old records
    // are dropped, so all 7 stay; a file without a "{" line has already replaced them and leaves
    // 1.
    struct {
        const char* Name;
        const char* Bytes;  // null: no such file
        int Records;        // after the failure
    } cases[] = {{"missing.adr", nullptr, 7}, {"noheader.adr", "Kotelna\r\n\tKotel1\r\n", 1}};
    for (const auto& c : cases) {
        // Starts each case from the full import, so that the count after a failure does not depend
        // on the case before it.
        Import();
        std::string path = c.Bytes ? folder_.Write(c.Name, c.Bytes) : folder_.Path() + c.Name;
        std::vector<std::string> texts;
        // The third answer closes the error box. Its text follows that of the question, hence the
        // index 1 below.
        Run(form_.new_ini_acn, {{kQuestion, "", IDYES}, {kOpen, path}, {ErrorCaption(), ""}}, &texts);
        ASSERT_EQ(texts.size(), 2u) << c.Name;
        EXPECT_EQ(texts[1], "Cannot read ADR file") << c.Name;
        EXPECT_EQ(form_.Imported().Records.VariableCount(), c.Records) << c.Name;
        EXPECT_EQ(form_.adr_sgrd.RowCount(), c.Records + 1) << c.Name;
        EXPECT_EQ(form_.typy_grd.RowCount(), 5) << c.Name;  // the data types stay
    }
}

TEST_F(DeviceFileWindow, TheTypeTableShowsARowInTheBoxesAndTakesTheChoices) {
    Import();
    form_.PageControl1.SetActivePage(form_.nastaveni_ts);
    form_.typy_grd.SetRow(2);
    // The handler is called directly with column and row, in place of a click in the grid. Row 2
    // is the second type, REAL.
    form_.typy_grdSelectCell(0, 2);
    EXPECT_EQ(form_.typy_combo.Text(), "REAL");
    EXPECT_EQ(form_.ole_combo.Text(), "FLOAT");

    form_.typy_combo.SetItemIndex(5);  // "DATE"
    // Choosing a type also puts that type's default into the OPC column, here String for DATE. An
    // OPC type of one's own must therefore be chosen after the type, as is done next.
    form_.typy_comboChange();
    EXPECT_EQ(form_.typy_grd.Cell(1, 2), "DATE");
    EXPECT_EQ(form_.typy_grd.Cell(2, 2), "String");
    EXPECT_EQ(form_.ole_combo.Text(), "String");
    form_.ole_combo.SetItemIndex(4);  // "LONGWORD"
    form_.ole_comboChange();
    EXPECT_EQ(form_.typy_grd.Cell(2, 2), "LONGWORD");
    // The type rows count from 0 without the heading, so grid row 2 is Row(1).
    EXPECT_EQ(form_.Imported().Types.Row(1).OpcType, "LONGWORD");

    // the blank last row shows nothing and takes no choice
    form_.typy_grd.SetRow(4);
    // With three types in grid rows 1 to 3, row 4 has no type behind it; a choice written there
    // would go past the end of the list.
    form_.typy_grdSelectCell(0, 4);
    EXPECT_EQ(form_.typy_combo.ItemIndex(), -1);
    EXPECT_EQ(form_.ole_combo.ItemIndex(), -1);
    form_.typy_combo.SetItemIndex(0);
    form_.typy_comboChange();
    EXPECT_EQ(form_.typy_grd.Cell(1, 4), "");
    EXPECT_EQ(form_.Imported().Types.Count(), 3u);
}

TEST_F(DeviceFileWindow, OpenDeviceOverAnImportThenSaveDeviceAndTheNameList) {
    // Several values are chosen to come back changed: a time-out of 20000, an OLEKonst of 9, and a
    // third variable whose DactoNazev matches nothing in the address list.
    std::string prepared =
        folder_.Write("prepared.ini", testsupport::IniText({"[Main]",
                                                            "COMPort=3",
                                                            "ServerName=Kotelna",
                                                            "COMPortIP=127.0.0.2",
                                                            "COMPortSocket=5001",
                                                            "Baudrate=9600",
                                                            "COMPortTyp=2",
                                                            "Timeout=20000",
                                                            "Verze=2",
                                                            "PocetTypu=2",
                                                            "PocetPromenych=3",
                                                            "BigKL=1",
                                                            "[Typy]",
                                                            "Nazev#1=STEP",
                                                            "Konst#1=0",
                                                            "OLEKonst#1=0",
                                                            "Nazev#2=REAL",
                                                            "Konst#2=1",
                                                            "OLEKonst#2=9",
                                                            "[Promene]",
                                                            "DactoNazev#1=Kotelna$Kotel1:PID$Stav",
                                                            "Nazev#1=K.Stav",
                                                            "Priorita#1=2",
                                                            "DactoNazev#2=Kotelna$Kotel1:PID$Teplota",
                                                            "Nazev#2=K.Teplota",
                                                            "Priorita#2=3",
                                                            "DactoNazev#3=Nikde$X$Y",
                                                            "Nazev#3=Nic",
                                                            "Priorita#3=1"}));
    // Opening takes three dialogs in this order: the device file, the question, and the address
    // list. The variables of the device file can only be matched once that list has been read.
    Run(form_.open_ini_acn, {{kOpen, prepared}, {kQuestion, "", IDYES}, {kOpen, adr_}});
    EXPECT_EQ(form_.PageControl1.ActivePage(), &form_.promene_ts);
    EXPECT_EQ(form_.port_combo.Text(), "COM3");
    EXPECT_EQ(form_.nazev_edit.Text(), "Kotelna");
    EXPECT_EQ(form_.ip_edit.Text(), "127.0.0.2");
    EXPECT_EQ(form_.socket_edit.Text(), "5001");
    EXPECT_EQ(form_.Baudrate_combo.Text(), "9600");
    EXPECT_EQ(form_.RadioGroup1.ItemIndex(), 1);
    EXPECT_EQ(form_.version_radio.ItemIndex(), 1);
    // 20000 is brought down to the upper limit of 10000, and the lowered value is what gets saved
    // below.
    EXPECT_EQ(form_.timeout_spin.Value(), 10000);
    // The two types of the device file take the place of the three found in the address list:
    // heading, two types and the blank row.
    ASSERT_EQ(form_.typy_grd.RowCount(), 4);
    EXPECT_EQ(form_.typy_grd.Cell(0, 2), "REAL");
    EXPECT_EQ(form_.typy_grd.Cell(1, 2), "REAL");
    EXPECT_EQ(form_.typy_grd.Cell(2, 2), "");
    const configurator::TVariableRecords& records = form_.Imported().Records;
    ASSERT_EQ(records.VariableCount(), 7);
    // Matched through DactoNazev, the record is selected and takes over the name and priority from
    // the device file. Cas, which the file does not mention, stays unselected.
    EXPECT_TRUE(records.Variables[3].Selected);
    EXPECT_EQ(records.Variables[3].Name, "K.Stav");
    EXPECT_EQ(records.Variables[4].Priority, 3);
    EXPECT_FALSE(records.Variables[5].Selected);

    std::string saved = folder_.Path() + "saved.ini";
    Run(form_.ulozit_ini_acn, {{kSaveAs, saved}});
    EXPECT_FALSE(IsWindowVisible(progress_.Handle()));
    // The port type is saved as the index of its button, 1, while Verze, also at index 1, is saved
    // as 2.
    EXPECT_EQ(Key(saved, "Main", "COMPortTyp"), "1");
    EXPECT_EQ(Key(saved, "Main", "Timeout"), "10000");
    EXPECT_EQ(Key(saved, "Main", "Verze"), "2");
    // The count is that of the selected records, so Nikde$X$Y is gone and 3 becomes 2.
    EXPECT_EQ(Key(saved, "Main", "PocetPromenych"), "2");
    EXPECT_EQ(Key(saved, "Typy", "OLEKonst#2"), "5");
    EXPECT_EQ(Key(saved, "Promene", "Nazev#1"), "K.Stav");
    // Addresses are converted to decimal on saving: $1F gives 31, and " 12" gives 12 in spite of
    // its leading blank.
    EXPECT_EQ(Key(saved, "Promene", "Adresa#1"), "31");
    EXPECT_EQ(Key(saved, "Promene", "Adresa#2"), "12");
    EXPECT_EQ(Key(saved, "Promene", "Priorita#2"), "3");
    EXPECT_EQ(Key(saved, "Promene", "Nazev#3"), "?");

    std::string names = folder_.Path() + "names.csv";
    Run(form_.nazvy_acn, {{kSaveAs, names}});
    // The number after the name counts from 0 in this list, whereas the keys of the device file
    // count from 1.
    EXPECT_EQ(testsupport::ReadFileBytes(names), ";K.Stav;0;\r\n;K.Teplota;1;\r\n");
}

// A time-out typed into its field and saved at once with Ctrl+S is saved as Open reads it back, so that opening
// and saving again gives the same file; one that Open would read otherwise is refused, naming the field.
TEST_F(DeviceFileWindow, ATypedTimeoutSurvivesOpenAndSaveOrIsRefused) {
    struct {
        const char* name;
        // Virtual-key codes, which equal the characters for digits and capital letters. No Shift
        // is held, so A and B arrive as "ab".
        std::vector<WORD> keys;  // typed into the emptied field
        const char* typed;
        int saved;  // -1: refused
    } cases[] = {
        {"the highest", {'1', '0', '0', '0', '0'}, "10000", 10000},
        {"no number", {'A', 'B'}, "ab", 0},
        {"above the range", {'9', '9', '9', '9', '9'}, "99999", -1},
        {"below the range", {VK_OEM_MINUS, '1'}, "-1", -1},
    };
    HWND edit = form_.timeout_spin.Handle();
    // Saves with the real shortcut instead of Run, so the focus stays in the field and the typed
    // text has not been taken over by leaving it. The script must exist before the keys are
    // pressed, because it answers the dialogs from another thread while this one handles the
    // window's messages.
    auto pressWithDialogs = [&](std::vector<TAnswer> answers, std::vector<std::string>* texts = nullptr) {
        TDialogScript script(std::move(answers));
        testsupport::PressKeys({VK_CONTROL, 'S'});
        EXPECT_TRUE(PumpUntil([&] { return script.Done(); }, 60000)) << "a dialog was not shown";
        // The last dialog being answered does not mean that the command has ended; this lets it
        // finish before files and focus are checked.
        Pump(200);
        if (texts) *texts = script.Texts();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form_.PageControl1.SetActivePage(form_.nastaveni_ts);
        Pump();
        RECT box{};
        GetWindowRect(edit, &box);
        // Near the left edge at half height, to hit the text part of the field. The rectangle is
        // in screen coordinates, as the mouse needs.
        testsupport::Click(POINT{box.left + 8, (box.top + box.bottom) / 2});
        ASSERT_TRUE(PumpUntil([&] { return GetFocus() == edit; }));
        testsupport::PressKeys({VK_HOME});
        testsupport::PressKeys({VK_SHIFT, VK_END});
        testsupport::PressKeys({VK_DELETE});
        for (WORD key : c.keys) testsupport::PressKeys({key});
        // Input arrives asynchronously, so Ctrl+S must wait until the whole text is there. The
        // text is compared, not the value, since "ab" has no number to compare.
        ASSERT_TRUE(PumpUntil([&] { return form_.timeout_spin.Text() == c.typed; })) << form_.timeout_spin.Text();

        std::string saved = folder_.Path() + c.name + ".ini";
        if (c.saved < 0) {
            std::vector<std::string> texts;
            // No Save As is scripted: the range is checked before a file name is asked for.
            pressWithDialogs({{ErrorCaption(), ""}}, &texts);
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0],
                      std::string("Timeout[ms] ") + c.typed + " is outside 0 to 10000: the device file is not saved");
            EXPECT_EQ(GetFocus(), edit) << "back in the field to correct it";
            EXPECT_EQ(form_.timeout_spin.Text(), c.typed);
            continue;
        }
        pressWithDialogs({{kSaveAs, saved}});
        EXPECT_EQ(Key(saved, "Main", "Timeout"), std::to_string(c.saved));
        // Cancelling the address list still leaves the settings of the device file loaded, which
        // is all this round trip needs.
        Run(form_.open_ini_acn, {{kOpen, saved}, {kQuestion, "", IDYES}, {kOpen, adr_, IDCANCEL}});
        EXPECT_EQ(form_.timeout_spin.Text(), std::to_string(c.saved));
        std::string again = folder_.Path() + c.name + " again.ini";
        pressWithDialogs({{kSaveAs, again}});
        // Comparing whole files also catches any other setting that would change between one save
        // and the next.
        EXPECT_EQ(testsupport::ReadFileBytes(again), testsupport::ReadFileBytes(saved));
    }
}

TEST_F(DeviceFileWindow, OpenDeviceOfAMissingFileSaysSoAndChangesNothing) {
    Import();
    std::vector<std::string> texts;
    Run(form_.open_ini_acn, {{kOpen, folder_.Path() + "none.ini"}, {ErrorCaption(), ""}}, &texts);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("none.ini"), std::string::npos) << texts[0];
    EXPECT_EQ(form_.Imported().Records.VariableCount(), 7);
    // The test never sets a station name, so this is the one the window started with; a failed
    // open must not clear it.
    EXPECT_EQ(form_.nazev_edit.Text(), "Station1");
}

TEST_F(DeviceFileWindow, AnAddressThatDoesNotConvertIsShownAndNothingIsWritten) {
    folder_.Write("bad.adr", "{\r\nP\r\n\tB\r\n\t\tv\tSTEP\t\t\tr\tKLValue\t12 \t1\r\n");
    // The import accepts the address "12 " as text, because conversion waits until saving. The
    // variable v is record 3 again, after "{", P and B.
    Run(form_.new_ini_acn, {{kQuestion, "", IDYES}, {kOpen, folder_.Path() + "bad.adr"}});
    std::string prepared = folder_.Write(
        "choose.ini",
        testsupport::IniText({"[Promene]", "DactoNazev#1=P$B$v", "Nazev#1=x", "[Main]", "PocetPromenych=1"}));
    Run(form_.open_ini_acn, {{kOpen, prepared}, {kQuestion, "", IDNO}});
    ASSERT_FALSE(form_.Imported().Records.Variables[3].Selected);  // declined: nothing read
    // Only selected variables are saved, so v has to be selected through the device file first;
    // otherwise its address would never be converted.
    Run(form_.open_ini_acn, {{kOpen, prepared}, {kQuestion, "", IDYES}, {kOpen, folder_.Path() + "bad.adr"}});
    ASSERT_TRUE(form_.Imported().Records.Variables[3].Selected);
    std::vector<std::string> texts;
    std::string saved = folder_.Path() + "saved.ini";
    // The error comes after the file name has been chosen, so the progress window must be hidden
    // on this path too and no partial file may remain.
    Run(form_.ulozit_ini_acn, {{kSaveAs, saved}, {ErrorCaption(), ""}}, &texts);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("'12 ' is not a valid integer value"), std::string::npos) << texts[0];
    EXPECT_FALSE(IsWindowVisible(progress_.Handle()));
    EXPECT_FALSE(testsupport::FileExists(saved));
}

}  // namespace
