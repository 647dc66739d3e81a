/*
 * Runs the memo, form, timer and tray icon on real windows and checks what callers and Windows
 * itself see. The memo tests follow its text through adding, deleting and replacing lines, before
 * and after its window exists. The others read back the form's style and place, and pump messages
 * until timer and icon events arrive.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/forms/form.h"
#include "platform/forms/memo.h"
#include "platform/forms/timer.h"
#include "platform/forms/tray_icon.h"
#include "tests/support/pump_until.h"
#include "tests/support/window_search.h"

namespace {

using testsupport::PumpUntil;

class TMemoForm : public platform::TForm {
public:
    TMemoForm() {
        SetClientSize(200, 100);
        memo.SetAlignClient(true);
    }
    // The body runs before the memo member is destroyed, so the window goes away while its memo
    // object still exists.
    ~TMemoForm() override { Destroy(); }
    platform::TMemo memo{*this, "LOG"};
};

TEST(Memo, LinesAreTheTextsOwnLinesWhateverTheWrap) {
    TMemoForm form;
    form.Create();
    ASSERT_TRUE(form.memo.Handle());
    EXPECT_EQ(form.memo.Lines(), std::vector<std::string>{"LOG"});
    // The space at 100 gives the view a place to wrap; the wrapped rows must still count as one
    // line.
    std::string wide(500, 'w');
    wide[100] = ' ';
    form.memo.AddLine(wide);  // wraps over several rows of a 200 pixel view
    form.memo.AddLine("");
    form.memo.AddLine("last");
    EXPECT_EQ(form.memo.LineCount(), 4u);
    EXPECT_EQ(form.memo.Lines(), (std::vector<std::string>{"LOG", wide, "", "last"}));
    form.memo.DeleteLine(0);
    EXPECT_EQ(form.memo.Lines(), (std::vector<std::string>{wide, "", "last"}));
    // Deleting the last line also takes the break before it. The break that remains belongs to the
    // empty line, so two lines are left.
    form.memo.DeleteLine(2);
    EXPECT_EQ(form.memo.Text(), wide + "\r\n");
    EXPECT_EQ(form.memo.Lines(), (std::vector<std::string>{wide, ""}));
    form.memo.DeleteLine(5);  // past the end: nothing
    EXPECT_EQ(form.memo.LineCount(), 2u);
    form.memo.DeleteLine(1);
    EXPECT_EQ(form.memo.Text(), wide);
    // Without its only line the memo has zero lines, not one empty line, and the next AddLine puts
    // no break in front.
    form.memo.DeleteLine(0);
    EXPECT_EQ(form.memo.LineCount(), 0u);
    form.memo.AddLine("again");
    EXPECT_EQ(form.memo.Text(), "again");
}

TEST(Memo, SetLinesReplacesTheWholeText) {
    TMemoForm form;
    form.Create();
    form.memo.SetLines({"a", "", "c"});
    EXPECT_EQ(form.memo.Text(), "a\r\n\r\nc");
    EXPECT_EQ(form.memo.LineCount(), 3u);
    form.memo.SetLines({});
    EXPECT_EQ(form.memo.LineCount(), 0u);
}

TEST(Memo, HoldsMoreThanTheEditControlsDefaultLimit) {
    TMemoForm form;
    form.Create();
    // Each added line costs 199 characters and a two-character break, so 250 of them and "LOG"
    // make 50253, above the edit control's usual limit of about 32 K.
    std::string line(199, 'z');
    for (int i = 0; i < 250; ++i) form.memo.AddLine(line);  // about 50 K characters
    EXPECT_EQ(form.memo.LineCount(), 251u);
    EXPECT_EQ(form.memo.Lines().back(), line);
}

TEST(Memo, KeepsLinesGivenBeforeItsWindowExists) {
    TMemoForm form;
    // There is no window yet, so the line must wait in the object and come after the initial text.
    form.memo.AddLine("early");
    form.Create();
    EXPECT_EQ(form.memo.Lines(), (std::vector<std::string>{"LOG", "early"}));
}

TEST(Form, SettingsShapeTheWindow) {
    class TFixed : public platform::TForm {
    public:
        ~TFixed() override { Destroy(); }
        // Counting the calls shows a hook that runs twice as well as one that never runs.
        int created = 0, shown = 0, destroyed = 0;

    protected:
        void FormCreate() override { ++created; }
        void FormShow() override { ++shown; }
        void FormDestroy() override { ++destroyed; }
    } form;
    form.SetCaption("Fixed form");
    form.SetBorder(platform::TBorderStyle::Single, platform::TBorderIcons{true, true, false});
    form.SetPosition(333, 275);
    form.SetClientSize(468, 127);
    form.Create();
    HWND hwnd = form.Handle();
    ASSERT_TRUE(hwnd);
    EXPECT_EQ(form.created, 1);
    EXPECT_EQ(form.shown, 0);
    char caption[64];
    GetWindowTextA(hwnd, caption, sizeof caption);
    EXPECT_STREQ(caption, "Fixed form");
    LONG style = GetWindowLongA(hwnd, GWL_STYLE);
    // The three icon flags are system menu, minimize and maximize, in that order; a single border
    // also rules out the sizing frame.
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    RECT client{}, frame{};
    GetClientRect(hwnd, &client);
    GetWindowRect(hwnd, &frame);
    // SetClientSize means the inside without caption and borders, while SetPosition places the
    // outer frame.
    EXPECT_EQ(client.right, 468);
    EXPECT_EQ(client.bottom, 127);
    EXPECT_EQ(frame.left, 333);
    EXPECT_EQ(frame.top, 275);
    form.Show();
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(form.shown, 1);
    // The destructor calls Destroy once more at the end of the test, so a second call must be
    // harmless.
    form.Destroy();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(form.destroyed, 1);
}

TEST(Timer, FiresWhileEnabledAndNeverAfter) {
    platform::TTimer timer;
    int fired = 0;
    timer.SetInterval(20);
    timer.OnTimer = [&] {
        // The timer is switched off from inside its own handler, so the third call must be the
        // last.
        if (++fired == 3) timer.SetEnabled(false);
    };
    timer.SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return fired >= 3; }));
    // The condition is never true, so this waits the full time, enough for fifteen more intervals
    // of 20.
    PumpUntil([] { return false; }, 300);  // a stopped timer stays silent
    EXPECT_EQ(fired, 3);
    EXPECT_FALSE(timer.Enabled());
}

TEST(TrayIcon, ShowsHidesAndReportsDoubleClick) {
    platform::TTrayIcon tray;
    tray.SetTip("DactoBridge");
    tray.SetIcon(LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION)));
    int clicks = 0;
    tray.OnDblClick = [&] { ++clicks; };
    ASSERT_TRUE(tray.Show());
    EXPECT_TRUE(tray.Visible());
    HWND window = testsupport::WindowOf(GetCurrentProcessId(), platform::TTrayIcon::kWindowClass);
    ASSERT_TRUE(window);
    // what the shell sends for clicks on the icon
    PostMessageA(window, platform::TTrayIcon::kCallbackMessage, platform::TTrayIcon::kIconId, WM_LBUTTONDOWN);
    // The message travels in the last parameter and the icon's id in the one before. The button
    // press posted first must not count as a double click.
    PostMessageA(window, platform::TTrayIcon::kCallbackMessage, platform::TTrayIcon::kIconId, WM_LBUTTONDBLCLK);
    ASSERT_TRUE(PumpUntil([&] { return clicks == 1; }));
    tray.Hide();
    EXPECT_FALSE(tray.Visible());
}

}  // namespace
