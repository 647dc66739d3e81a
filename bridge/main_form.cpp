#include "bridge/main_form.h"

#include <exception>
#include <iterator>
#include <vector>

namespace bridge {

Tmain_form::Tmain_form(const platform::TApplication& application, TServerLog& log)
    : application_(application), log_(log) {
    SetCaption(kCaption);
    SetBorder(platform::TBorderStyle::Single, platform::TBorderIcons{true, true, false});
    SetClientSize(468, 127);
    SetPosition(333, 275);
    SetColor(RGB(0, 0, 0));
    SetFont("MS Sans Serif", -11);
    SetIconResource(kIconResource);
    log_memo.SetAlignClient(true);
    startup_timer.SetInterval(5000);
    startup_timer.OnTimer = [this] { startup_timerTimer(); };
    Timer1.SetInterval(20000);
    Timer1.OnTimer = [this] { Timer1Timer(); };
    tray_icon.SetTip("DactoBridge");
    tray_icon.OnDblClick = [this] { tray_iconDblClick(); };
}

Tmain_form::~Tmain_form() { Destroy(); }

void Tmain_form::loguj_main(const std::string& message) {
    try {
        bool wake = log_.Main(message);
        if (application_.IsMainThread()) {
            ShowLogLines();
            return;
        }
        // another thread never waits for the main thread: the view takes the line when the main thread gets to it
        if (!wake) return;
        HWND window = log_window_.load();
        if (!window || !PostMessageA(window, kShowLogMessage, 0, 0)) log_.WakeLost();
    } catch (...) {
    }
}

void Tmain_form::loguj_paket(const std::string& message) { log_.Paket(message); }

void Tmain_form::FormCreate() {
    log_window_ = Handle();
    tray_icon.SetIcon(Icon());
    startup_timer.SetEnabled(true);
    Timer1.SetEnabled(true);
    Server = std::make_unique<TServer>(*this);
    if (OnServerChanged) OnServerChanged(Server.get());
    Server->OpenAll();
}

void Tmain_form::FormShow() {
    if (!started_) startup_timer.SetEnabled(true);
}

void Tmain_form::FormDestroy() {
    startup_timer.SetEnabled(false);
    Timer1.SetEnabled(false);
    tray_icon.Hide();
    if (OnServerChanged && Server) OnServerChanged(nullptr);
    Server.reset();  // device threads still log while they end
    log_window_ = nullptr;
}

void Tmain_form::startup_timerTimer() {
    startup_timer.SetEnabled(false);
    started_ = true;
    loguj_main("*** Nove spusteni programu ***");
    SendMessageA(Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

void Tmain_form::Timer1Timer() {
    Timer1.SetEnabled(false);
    try {
        if (Server) Server->OpenAll();
    } catch (const std::exception& e) {
        // an error box here would come back every 20 s; the retries must go on regardless
        loguj_main(e.what());
    } catch (...) {
    }
    Timer1.SetEnabled(true);
}

void Tmain_form::tray_iconDblClick() {
    tray_icon.Hide();
    ShowWindow(Handle(), SW_RESTORE);
    SetForegroundWindow(Handle());
}

bool Tmain_form::MinimiseToTray() {
    // without a shell to hold the icon the window stays an ordinary minimised one, so it can still be reached
    if (!tray_icon.Show()) return false;
    ShowWindow(Handle(), SW_HIDE);
    return true;
}

bool Tmain_form::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    switch (message) {
    case kShowLogMessage:
        ShowLogLines();
        result = 0;
        return true;
    case WM_SYSCOMMAND:
        if ((wparam & 0xFFF0) == SC_MINIMIZE && MinimiseToTray()) {
            result = 0;
            return true;
        }
        return false;
    case WM_SIZE:
        if (wparam == SIZE_MINIMIZED) MinimiseToTray();
        return false;
    case WM_CLOSE:
        // OPC clients still connected: the user decides. The window is not destroyed here: the program's start
        // takes the parts down in their order once the loop has ended.
        if (!CloseQuestion || CloseQuestion(Handle())) application_.Terminate();
        result = 0;
        return true;
    default: return false;
    }
}

void Tmain_form::ShowLogLines() {
    std::vector<std::string> batch = log_.TakeViewLines();
    // the edit control wraps its whole text anew for every change: past a few lines one new text is cheaper
    constexpr size_t kLinesAddedOneByOne = 8;
    if (batch.size() <= kLinesAddedOneByOne) {
        for (const std::string& line : batch) {
            log_memo.AddLine(line);
            if (log_memo.LineCount() > TServerLog::kViewLines) log_memo.DeleteLine(0);
        }
        return;
    }
    std::vector<std::string> lines = log_memo.Lines();
    lines.insert(lines.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    if (lines.size() > TServerLog::kViewLines) lines.erase(lines.begin(), lines.end() - TServerLog::kViewLines);
    log_memo.SetLines(lines);
}

}  // namespace bridge
