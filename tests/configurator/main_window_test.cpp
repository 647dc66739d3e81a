// The configurator's window in this process: its layout and defaults, its actions, shortcuts and menus, the close
// box, the device list loaded and saved, and a picture of each tab.
#include "configurator/main.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <string>
#include <thread>

#include "bridge/core/device_config.h"
#include "platform/ini/profile_reader.h"
#include "platform/win/program_path.h"
#include "platform/win/text.h"
#include "tests/configurator/window_fixture.h"
#include "tests/support/log_files.h"
#include "tests/support/temp_folder.h"
#include "tests/support/desktop_input.h"
#include "tests/support/message_pump.h"
#include "tests/support/screenshot.h"

namespace {

using testsupport::Centre;
using testsupport::Click;

// Bounds of the whole window in screen coordinates, so that controls with different parents can be
// compared edge to edge and a centre can be passed straight to Click.
RECT ScreenRect(const platform::TControl& control) {
    RECT rect{};
    GetWindowRect(control.Handle(), &rect);
    return rect;
}

class MainWindow : public configuratortest::TWindowFixture<> {
protected:
    // Runs before each test on a new form. A failed assertion here makes GoogleTest skip the test
    // body, so the tests can use the handle unchecked; the last Pump lets pending layout and paint
    // messages through before anything is measured.
    void SetUp() override {
        ShowOnTop();
        ASSERT_TRUE(form_.Handle());
        Pump();
    }
};

TEST_F(MainWindow, FrameToolBarAndTabsAsDesigned) {
    HWND hwnd = form_.Handle();
    EXPECT_EQ(testsupport::WindowText(hwnd), "Dacto OPC Configurator");
    RECT frame{};
    GetWindowRect(hwnd, &frame);
    EXPECT_EQ(frame.left, 144);
    EXPECT_EQ(frame.top, 83);
    EXPECT_EQ(frame.right - frame.left, 706);
    EXPECT_EQ(frame.bottom - frame.top, 589);
    EXPECT_TRUE(GetWindowLongA(hwnd, GWL_STYLE) & WS_THICKFRAME);
    // WM_GETICON answers with the icon's handle, which is null when the window has no small icon
    // set.
    EXPECT_TRUE(SendMessageA(hwnd, WM_GETICON, ICON_SMALL, 0));

    RECT client{};
    GetClientRect(hwnd, &client);
    // Widths and the height of the pages are measured against the client area, as its size depends
    // on the borders and title bar of the desktop theme. The bar takes the top 26 pixels and the
    // pages the rest: a client height of 550 would leave them 524.
    EXPECT_EQ(form_.ActionToolBar1.Top(), 0);
    EXPECT_EQ(form_.ActionToolBar1.Height(), 26);
    EXPECT_EQ(form_.ActionToolBar1.Width(), client.right);
    EXPECT_EQ(form_.PageControl1.Top(), 26);
    EXPECT_EQ(form_.PageControl1.Height(), client.bottom - 26);
    EXPECT_EQ(form_.PageControl1.Width(), client.right);

    // The ampersand marks the access key and is part of the caption. The order matters beyond this
    // test: the tooltip test addresses the buttons by these indices.
    const char* captions[] = {"&New device",    "&Open device", "&Save device",      "N&ew filter",
                              "&Import filter", "S&ave filter", "&Make ADR from PLN"};
    ASSERT_EQ(form_.ActionToolBar1.ButtonCount(), 7u);
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(form_.ActionToolBar1.ButtonCaption(i), captions[i]);

    // tabs in order, at the bottom, "Main config" showing
    HWND tabs = form_.PageControl1.TabHandle();
    EXPECT_TRUE(GetWindowLongA(tabs, GWL_STYLE) & TCS_BOTTOM);
    const char* tab_captions[] = {"Variables", "Setup", "ADR", "Main config"};
    ASSERT_EQ(form_.PageControl1.Sheets().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        // The tab control copies its caption into a buffer of the caller. The buffer is cleared
        // for each tab, so a message that fails leaves an empty text and not the caption of the
        // tab before.
        char text[64] = {};
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(tabs, TCM_GETITEMA, i, reinterpret_cast<LPARAM>(&item));
        EXPECT_STREQ(text, tab_captions[i]);
        RECT tab = form_.PageControl1.TabRect(*form_.PageControl1.Sheets()[i]);
        // The bottom of a RECT is the first row outside it, so a tab may start exactly there: with
        // the sheet's bottom at 600, a top of 600 passes and 599 fails. The sheet showing stands
        // for all four.
        EXPECT_GT(tab.top, ScreenRect(form_.main_ts).bottom - 1) << "tab " << i << " stands below the sheets";
    }
    EXPECT_EQ(form_.PageControl1.ActivePage(), &form_.main_ts);
    // IsWindowVisible also asks the parents, so this holds only while the whole chain up to the
    // frame is shown.
    EXPECT_TRUE(IsWindowVisible(form_.main_ts.Handle()));
    EXPECT_FALSE(IsWindowVisible(form_.promene_ts.Handle()));
}

TEST_F(MainWindow, TabsHoldTheirControls) {
    // The window starts on "Main config", so this tab is brought up and the loop turned before its
    // rectangles are read.
    form_.PageControl1.SetActivePage(form_.promene_ts);
    Pump();
    RECT sheet = ScreenRect(form_.promene_ts);
    RECT tree = ScreenRect(form_.promene_View), splitter = ScreenRect(form_.Splitter1);
    RECT pane = ScreenRect(form_.Panel1), props = ScreenRect(form_.GroupBox1), filter = ScreenRect(form_.filtr_view);
    EXPECT_EQ(tree.left, sheet.left);
    EXPECT_EQ(tree.right - tree.left, 321);
    EXPECT_EQ(tree.bottom - tree.top, sheet.bottom - sheet.top);
    // Each edge is compared with its neighbour's, which rules out gaps and overlaps. From the
    // sheet's left edge the tree takes 321 pixels and the splitter 8, so the right pane starts at
    // 329 and takes what is left.
    EXPECT_EQ(splitter.left, tree.right);
    EXPECT_EQ(splitter.right - splitter.left, 8);
    EXPECT_EQ(pane.left, splitter.right);
    EXPECT_EQ(pane.right, sheet.right);
    EXPECT_EQ(props.bottom, pane.bottom);
    EXPECT_EQ(props.bottom - props.top, 194);
    // Read from the bottom up: the properties box takes 194 pixels, the splitter above it 7, so
    // the filter tree ends 201 pixels above the pane's bottom.
    EXPECT_EQ(ScreenRect(form_.Splitter2).bottom, props.top);
    EXPECT_EQ(ScreenRect(form_.Splitter2).bottom - ScreenRect(form_.Splitter2).top, 7);
    EXPECT_EQ(filter.top, pane.top);
    EXPECT_EQ(filter.bottom, ScreenRect(form_.Splitter2).top);
    EXPECT_EQ(form_.GroupBox1.Caption(), "Vlastnosti");

    // "Setup": the settings with their defaults
    EXPECT_EQ(form_.RadioGroup1.Items(), (std::vector<std::string>{"Serial", "IP Socket"}));
    EXPECT_EQ(form_.RadioGroup1.ItemIndex(), 0);
    EXPECT_EQ(form_.nazev_edit.Text(), "Station1");
    EXPECT_EQ(form_.timeout_spin.Value(), 2000);
    EXPECT_EQ(form_.timeout_spin.MinValue(), 0);
    EXPECT_EQ(form_.timeout_spin.MaxValue(), 10000);
    ASSERT_EQ(form_.port_combo.Items().size(), 16u);
    EXPECT_EQ(form_.port_combo.Items().front(), "COM1");
    EXPECT_EQ(form_.port_combo.Items().back(), "COM16");
    EXPECT_EQ(form_.port_combo.Text(), "COM1");
    EXPECT_EQ(form_.Baudrate_combo.Items().size(), 11u);
    EXPECT_EQ(form_.Baudrate_combo.Text(), "2400");
    EXPECT_EQ(form_.ip_edit.Text(), "127.0.0.1");
    EXPECT_EQ(form_.socket_edit.Text(), "0");
    EXPECT_EQ(form_.version_radio.Items(), (std::vector<std::string>{"Virlo80", "Dacto"}));
    EXPECT_EQ(form_.version_radio.ItemIndex(), 0);
    EXPECT_TRUE(form_.auto_filtr.Checked());
    // An index of -1 means that no entry is chosen.
    EXPECT_EQ(form_.typy_combo.ItemIndex(), -1);
    EXPECT_EQ(form_.ole_combo.Items().size(), 5u);

    // the grids: columns, headers set when shown, one blank data row
    ASSERT_EQ(form_.typy_grd.ColCount(), 3);
    for (int col = 0; col < 3; ++col) EXPECT_EQ(form_.typy_grd.ColWidth(col), 120);
    // Cell takes the column first and the row second. Row 0 holds the headers, so a RowCount of 2
    // is the headers and the one blank row.
    EXPECT_EQ(form_.typy_grd.Cell(1, 0), "Virlo type");
    EXPECT_EQ(form_.typy_grd.RowCount(), 2);
    const int widths[] = {136, 167, 129, 64, 59, 55, 34, 46, 46, 32};
    ASSERT_EQ(form_.adr_sgrd.ColCount(), 10);
    for (int col = 0; col < 10; ++col) EXPECT_EQ(form_.adr_sgrd.ColWidth(col), widths[col]);
    EXPECT_EQ(form_.adr_sgrd.Cell(6, 0), "Permitions");
    EXPECT_EQ(form_.adr_sgrd.Cell(9, 0), "Size");
    EXPECT_EQ(form_.adr_sgrd.RowCount(), 2);

    // "Main config": the list beside the pane of buttons, two at its top and two at its bottom
    RECT main_sheet = ScreenRect(form_.main_ts), buttons = ScreenRect(form_.Panel2);
    EXPECT_EQ(buttons.right, main_sheet.right);
    EXPECT_EQ(buttons.right - buttons.left, 146);
    EXPECT_EQ(ScreenRect(form_.device_list).right, buttons.left);
    for (platform::TButton* b : {&form_.pridejdev_btn, &form_.smazdev_btn, &form_.nacticonf_btn, &form_.ulozkonf_btn}) {
        EXPECT_EQ(b->Width(), 129);
        EXPECT_EQ(b->Height(), 25);
    }
    // The upper pair has a loose bound: two buttons of 25 pixels take 50 of the 80 allowed,
    // leaving 30 for the margins. The same bound holds for the lower pair, whose last button must
    // also end exactly 8 pixels above the pane's bottom.
    EXPECT_LT(ScreenRect(form_.smazdev_btn).bottom, main_sheet.top + 80);
    EXPECT_GT(ScreenRect(form_.nacticonf_btn).top, main_sheet.bottom - 80);
    EXPECT_EQ(ScreenRect(form_.ulozkonf_btn).bottom, buttons.bottom - 8);
}

TEST_F(MainWindow, ActionsMenusAndDialogsAsDesigned) {
    // The captions in this table belong to the actions themselves. The tool bar and the popup
    // menus show English texts of their own, so "Sbalit" here appears as "Collapse" in a menu; a
    // change to one does not show in the other.
    struct TRow {
        platform::TAction& action;
        const char* caption;
        const char* shortcut;
    } rows[] = {
        {form_.new_ini_acn, "Nova konfigurace", "Ctrl+N"},
        {form_.open_ini_acn, "Otevrit konfiguraci", "Ctrl+O"},
        {form_.ulozit_ini_acn, "Ulozit konfiguraci", "Ctrl+S"},
        {form_.novy_filtr_acn, "Novy filtr", ""},
        {form_.import_filtr_acn, "Importovat filtr", "Ctrl+I"},
        {form_.ulozit_filtr_acn, "Ulozit filtr", "Ctrl+U"},
        {form_.Action1, "Generovat ADR", ""},
        {form_.nazvy_acn, "Generovat nazvy", "Ctrl+G"},
        {form_.promene_sbalit_acn, "Sbalit", ""},
        {form_.rozbalit_promene_acn, "Rozbalit", ""},
        {form_.vyber_vse_acn, "Vybrat vse", "Ctrl+A"},
        {form_.vyber_nic_acn, "Zrusit vse", ""},
        {form_.vybrat_deti, "Vybrat podpromene", ""},
        {form_.zrus_deti, "Zrusit podpromene", ""},
        {form_.sbalit_filtr_acn, "Sbalit", ""},
        {form_.Rozbalit_filtr_acn, "Rozbalit", ""},
        {form_.spust_filter_acn, "Provest filtraci", "Ctrl+F"},
        {form_.vybrat_filtrZ_deti, "Vybrat podpromene", ""},
        {form_.zrusit_filtrovi_deti, "Zrusit podpromene", ""},
    };
    // Catches an action added to the manager without a row here, which the loop below would pass
    // over.
    EXPECT_EQ(form_.ActionManager1.Actions().size(), std::size(rows));
    for (const TRow& row : rows) {
        EXPECT_EQ(row.action.Caption(), row.caption);
        EXPECT_EQ(row.action.ShortCut().Text(), row.shortcut) << row.caption;
        EXPECT_EQ(row.action.Hint(), row.shortcut) << row.caption;  // the hint names the shortcut
        EXPECT_TRUE(row.action.OnExecute) << row.caption;
    }

    // An item without an action is a separator and becomes "-". For the others ItemText puts the
    // shortcut after a tab character, as in "Select all", or gives the bare text when the action
    // has none, as in "Collapse".
    auto texts = [](const platform::TPopupMenu& menu) {
        std::vector<std::string> out;
        for (const auto& item : menu.Items()) out.push_back(item.action ? platform::TPopupMenu::ItemText(item) : "-");
        return out;
    };
    EXPECT_EQ(texts(form_.PopupMenu1),
              (std::vector<std::string>{"Collapse", "Expand", "-", "Select all\tCtrl+A", "Unselect all", "-",
                                        "Select children", "Unselect children"}));
    EXPECT_EQ(texts(form_.PopupMenu2), (std::vector<std::string>{"Collapse", "Expand", "-", "Apply filter\tCtrl+F", "-",
                                                                 "Select children", "Unselect children"}));

    EXPECT_EQ(form_.adr_OpenDlg.Filter(), "ADR file [*.adr]|*.adr|Any file [*.*]|*.*");
    EXPECT_EQ(form_.filtr_savedlg.Filter(), "Filter [*.fil]|*.fil|Any file [*.*]|*.*");
    EXPECT_EQ(form_.nazvy_savedlg.Kind(), platform::TFileDialog::TKind::Save);
    EXPECT_EQ(form_.dev_opendlg.Kind(), platform::TFileDialog::TKind::Open);

    // the progress dialog: hidden, on top, without title-bar buttons, centred
    HWND progress = progress_.Handle();
    ASSERT_TRUE(progress);
    EXPECT_FALSE(IsWindowVisible(progress));
    EXPECT_EQ(testsupport::WindowText(progress), "Saving device config");
    EXPECT_TRUE(GetWindowLongA(progress, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // Windows draws no close, minimize or maximize button on a title bar without WS_SYSMENU.
    EXPECT_FALSE(GetWindowLongA(progress, GWL_STYLE) & WS_SYSMENU);
    RECT client{};
    GetClientRect(progress, &client);
    EXPECT_EQ(client.right, 556);
    EXPECT_EQ(client.bottom, 39);
    EXPECT_EQ(progress_.ProgressBar1.Top(), 0);
    EXPECT_EQ(progress_.ProgressBar1.Height(), 33);
    EXPECT_EQ(progress_.ProgressBar1.Width(), 556);
}

// Answers the next box of this process with that caption with the button, from another thread; gives its text.
class TConfirmAnswer {
public:
    // Create it before the step that opens the box: a modal box keeps the test's thread in its own
    // loop until someone answers, so the answer has to come from a thread already waiting.
    explicit TConfirmAnswer(int button, std::string caption = "Confirm")
        : thread_([this, button, caption] {
              HWND box = testsupport::WaitForDialog(GetCurrentProcessId(), caption);
              // With no box found, answered_ stays false and the waiting test fails on its own
              // deadline.
              if (!box) return;
              // The text is read first, as the box may be gone once its button is clicked.
              text_ = testsupport::MessageBoxText(box);
              clicked_ = testsupport::ClickDialogButton(box, button);
              // Set last. The atomic store publishes text_ and clicked_, so a test that has seen
              // Answered() return true can read both from its own thread.
              answered_ = true;
          }) {}
    // Leaving the scope waits for the thread, which ends when the box is answered or WaitForDialog
    // gives up. The members it writes to thus outlive it.
    ~TConfirmAnswer() { thread_.join(); }
    bool Answered() const { return answered_; }
    bool Clicked() const { return clicked_; }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
    bool clicked_ = false;
    std::atomic<bool> answered_{false};
    // Declared last because members are constructed in order of declaration: the thread starts at
    // once and writes to the three above.
    std::thread thread_;
};

// "Load config" and "Save config" clicked, with an entry deleted between them or not: the server loads what the
// list showed, and a list saved as it was loaded leaves the file byte for byte.
TEST_F(MainWindow, LoadAndSaveConfigKeepWhatTheServerLoads) {
    // Entries 0 to 299 go into the file, but 256 is the limit named in the expected message. The
    // list must therefore hold C:\d0.ini to C:\d255.ini, in order.
    std::string hundreds = "[MAIN]\r\nPocetDacto=300\r\n";
    for (int i = 0; i < 300; ++i)
        hundreds += "ININame#" + std::to_string(i) + "=C:\\d" + std::to_string(i) + ".ini\r\n";
    std::vector<std::string> served;
    for (int i = 0; i < 256; ++i) served.push_back("C:\\d" + std::to_string(i) + ".ini");
    struct {
        const char* name;
        std::string file;
        std::vector<std::string> shown;  // after Load config
        const char* message;             // shown by Load config, or null
        int deleted;                     // the entry deleted before Save config, -1 for none
        // A number below PocetDacto without a name counts as an empty entry and keeps its place.
        // Deleting moves the later entries up: a, empty, empty, d without entry 1 becomes a,
        // empty, d.
        std::vector<std::string> saved;  // what the server loads afterwards
    } cases[] = {
        {"a count above its names",
         "[MAIN]\r\nPocetDacto=4\r\nININame#0=C:\\a.ini\r\n",
         {"C:\\a.ini", "", "", ""},
         nullptr,
         -1,
         {"C:\\a.ini", "", "", ""}},
        {"written by hand",
         "; devices\r\n[main]\r\npocetdacto = 2\r\nininame#1 = \"C:\\b c.ini\"\r\nOther=1\r\n[More]\r\ny=2\r\n",
         {"", "C:\\b c.ini"},
         nullptr,
         -1,
         {"", "C:\\b c.ini"}},
        {"more devices than the server serves", hundreds, served, "is too large, only 256 loaded", -1, served},
        {"a device deleted from a count above its names",
         "[MAIN]\r\nPocetDacto=4\r\nININame#0=C:\\a.ini\r\nININame#3=C:\\d.ini\r\n",
         {"C:\\a.ini", "", "", "C:\\d.ini"},
         nullptr,
         1,
         {"C:\\a.ini", "", "C:\\d.ini"}},
        {"the first device deleted",
         "[MAIN]\r\nPocetDacto=2\r\nININame#0=C:\\a.ini\r\nININame#1=C:\\b.ini\r\n",
         {"C:\\a.ini", "C:\\b.ini"},
         nullptr,
         0,
         {"C:\\b.ini"}},
    };
    form_.PageControl1.SetActivePage(form_.main_ts);
    Pump();
    const std::string path = form_.DeviceListPath();
    // Reads the file again on each call through the server's own parser, so it tells what is on
    // disk and not what the window holds. The problems found are dropped, since the tests compare
    // the resulting list.
    auto serverLoads = [&path] {
        std::vector<std::string> problems;
        return bridge::ParseDeviceList(path, platform::ReadProfileSection(path, "MAIN", [](const std::string&) {}),
                                       problems);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folder_.Write("dactoserver.ini", c.file);
        const std::string errorCaption = platform::AnsiFromWide(platform::ProgramName());
        if (c.message) {
            TConfirmAnswer box(IDOK, errorCaption);
            Click(Centre(ScreenRect(form_.nacticonf_btn)));
            // The click is handled when this wait turns the message loop, and the box's modal loop
            // then runs inside that turn. The wait goes on after the other thread has answered.
            ASSERT_TRUE(PumpUntil([&] { return box.Answered(); }));
            EXPECT_NE(box.Text().find(c.message), std::string::npos) << box.Text();
        } else {
            Click(Centre(ScreenRect(form_.nacticonf_btn)));
        }
        // The count shows that the new file has been loaded, because each case shows a different
        // number of entries from what the case before left: 4, 2, 256, 4 cut to 3, then 2. Keep
        // that so when adding a case. Busy must be over too, since actions are refused during an
        // operation.
        ASSERT_TRUE(PumpUntil([&] { return form_.device_list.Count() == c.shown.size() && !form_.Busy(); }));
        Pump(300);
        EXPECT_FALSE(testsupport::DialogOf(GetCurrentProcessId(), errorCaption)) << "a box without a cause";
        EXPECT_EQ(form_.device_list.Items(), c.shown);
        EXPECT_EQ(serverLoads(), c.shown) << "the list shows what the server loads";
        if (c.deleted >= 0) {
            Click(Centre(form_.device_list.ItemRect(c.deleted)));
            // The entry must be selected before the delete button is clicked, as the button
            // carries no index of its own.
            ASSERT_TRUE(PumpUntil([&] { return form_.device_list.ItemIndex() == c.deleted; }));
            Click(Centre(ScreenRect(form_.smazdev_btn)));
            ASSERT_TRUE(PumpUntil([&] { return form_.device_list.Count() == c.saved.size(); }));
        }
        Click(Centre(ScreenRect(form_.ulozkonf_btn)));
        // Without a deletion the file already loads as expected before it is saved, so the wait
        // below would return at once. This fixed pause gives the save time to happen before the
        // bytes are compared.
        Pump(300);
        ASSERT_TRUE(PumpUntil([&] { return serverLoads() == c.saved; }));
        // A deletion has to change the file, so there the parsed list alone is compared. Otherwise
        // comments, letter case, blanks, quotes and even the entries past the 256th must survive.
        if (c.deleted < 0) {
            EXPECT_EQ(testsupport::ReadFileBytes(path), c.file);
        }
    }
}

TEST_F(MainWindow, ShortcutsWorkAnywhereInTheWindow) {
    // The focus sits on a child control and not on the form, so the shortcut has to work from
    // there.
    form_.device_list.SetFocus();
    Pump();
    ASSERT_EQ(GetFocus(), form_.device_list.Handle());
    {
        // New device: its question declined, then the tab "Setup"
        TConfirmAnswer no(IDNO, configurator::TForm1::kQuestionCaption);
        testsupport::PressKeys({VK_CONTROL, 'N'});
        ASSERT_TRUE(PumpUntil([&] { return form_.PageControl1.ActivePage() == &form_.nastaveni_ts; }));
        EXPECT_TRUE(no.Clicked());
    }

    // Tab moves on between the controls of the tab shown
    form_.nazev_edit.SetFocus();
    Pump();
    testsupport::PressKeys({VK_TAB});
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() != form_.nazev_edit.Handle(); }));
    // The test leaves open which control comes next, but it must belong to this window; a lost
    // focus gives null and fails here.
    EXPECT_EQ(GetAncestor(GetFocus(), GA_ROOT), form_.Handle());
}

// The tooltip of a tool-bar button is its action's hint, shown when the mouse rests on the button.
TEST_F(MainWindow, ToolButtonsShowTheirHintsAsTooltips) {
    HWND bar = form_.ActionToolBar1.Handle();
    HWND tips = reinterpret_cast<HWND>(SendMessageA(bar, TB_GETTOOLTIPS, 0, 0));
    ASSERT_TRUE(tips);
    auto tip_text = [&](size_t button) {
        // Preset so that a request that writes nothing can be told from a button whose hint is
        // empty, which is what button 3 is expected to have.
        char text[128] = "<none>";
        TOOLINFOA tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = bar;
        // The tooltip control finds a tool by its window and identifier together, so button 1 is
        // asked for as 101.
        tool.uId = 100 + button;  // the buttons' command identifiers
        tool.lpszText = text;
        SendMessageA(tips, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&tool));
        return std::string(text);
    };
    testsupport::MoveMouse(Centre(form_.ActionToolBar1.ButtonRect(1)));  // "&Open device"
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(tips) != FALSE; })) << "no tooltip shown";
    EXPECT_EQ(tip_text(1), "Ctrl+O");
    EXPECT_EQ(tip_text(5), "Ctrl+U");
    EXPECT_EQ(tip_text(3), "");  // "N&ew filter" has no hint
}

// A clicked tab shows its sheet; each tab's picture goes to build/screenshots.
TEST_F(MainWindow, ClickedTabsShowTheirSheetsAndArePictured) {
    // The result is not checked, since the folder may exist already; a folder that cannot be made
    // shows up when the picture is written.
    CreateDirectoryA(SCREENSHOT_DIR, nullptr);
    // File names in the order of the sheets. "Main config" shows at the start and is clicked last,
    // so each click has to change the tab.
    const char* names[] = {"variables", "setup", "adr", "main-config"};
    for (size_t i = 0; i < 4; ++i) {
        platform::TTabSheet& sheet = *form_.PageControl1.Sheets()[i];
        POINT at = Centre(form_.PageControl1.TabRect(sheet));
        // Real mouse input goes to whatever window lies at the point, so the test stops here if
        // another one covers the tab.
        ASSERT_EQ(GetAncestor(WindowFromPoint(at), GA_ROOT), form_.Handle()) << "tab " << i << " is covered";
        Click(at);
        ASSERT_TRUE(PumpUntil([&] { return form_.PageControl1.ActivePage() == &sheet; })) << "tab " << i;
        EXPECT_TRUE(IsWindowVisible(sheet.Handle()));
        Pump(300);
        std::string path = std::string(SCREENSHOT_DIR) + "\\configurator-" + names[i] + ".bmp";
        EXPECT_TRUE(testsupport::WriteScreenshot(form_.Handle(), path)) << path;
    }
}

// Asks the window itself where its close box is, as the place depends on the theme. The scan goes
// down from the top and leftwards from the right edge in steps of 2: for a frame with right 850
// and top 83, x runs from 848 to 772 and y from 85 to 121. A point of -1, -1 means none was found.
POINT CloseBox(HWND hwnd) {
    RECT frame{};
    GetWindowRect(hwnd, &frame);
    for (int y = frame.top + 2; y < frame.top + 40; y += 2)
        for (int x = frame.right - 2; x > frame.right - 80; x -= 2)
            if (SendMessageA(hwnd, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCLOSE) return POINT{x + 1, y + 1};
    return POINT{-1, -1};
}

TEST_F(MainWindow, TheCloseBoxAsksEveryTimeAndOnlyOkCloses) {
    // Kept in a local, because the last check asks about this handle after the window has been
    // destroyed.
    HWND hwnd = form_.Handle();
    POINT close = CloseBox(hwnd);
    ASSERT_NE(close.x, -1) << "no close box found";
    ASSERT_EQ(WindowFromPoint(close), hwnd);
    // The second round shows that a cancelled close leaves the window ready to ask again. Each
    // round needs its own answerer, which handles a single box.
    for (int attempt = 0; attempt < 2; ++attempt) {
        TConfirmAnswer cancel(IDCANCEL);
        Click(close);
        ASSERT_TRUE(PumpUntil([&] { return cancel.Answered(); })) << "attempt " << attempt;
        // Gives a window that closes in spite of the cancel time to vanish before the checks.
        Pump(200);
        EXPECT_TRUE(cancel.Clicked());
        EXPECT_EQ(cancel.Text(), "If you exit you will lost all unsaved data.\rExit now?");
        EXPECT_TRUE(IsWindow(hwnd));
        EXPECT_TRUE(IsWindowVisible(hwnd));
    }
    TConfirmAnswer ok(IDOK);
    Click(close);
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(hwnd); }));
    EXPECT_TRUE(ok.Clicked());
}

TEST_F(MainWindow, WhileAnOperationRunsClosingAndOtherActionsAreRefused) {
    bool ran = false, refused = false;
    // The lambda just records what it sees; the checks follow once Guarded has returned.
    form_.Guarded([&] {
        ran = true;
        // an operation that lets the window handle its messages, as an import does
        PostMessageA(form_.Handle(), WM_CLOSE, 0, 0);
        form_.device_list.SetFocus();
        testsupport::PressKeys({VK_CONTROL, 'N'});
        // Both requests are still queued at this point; turning the loop here delivers them while
        // the operation is running.
        Pump(500);
        // Refused means three things: the window still exists, no question about closing is up,
        // and the tab has not moved to "Setup", where a declined New device leads.
        refused = IsWindow(form_.Handle()) && !testsupport::DialogOf(GetCurrentProcessId(), "Confirm") &&
                  form_.PageControl1.ActivePage() == &form_.main_ts;
    });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(refused);
    EXPECT_FALSE(form_.Busy());
    // and afterwards the actions run again
    TConfirmAnswer no(IDNO, configurator::TForm1::kQuestionCaption);
    form_.new_ini_acn.Execute();
    EXPECT_TRUE(no.Clicked());
    EXPECT_EQ(form_.PageControl1.ActivePage(), &form_.nastaveni_ts);
}

}  // namespace
