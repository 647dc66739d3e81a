#pragma once
// The server's one window: the main log view, the tray icon, the two timers and the device list.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "bridge/core/logger.h"
#include "bridge/server.h"
#include "bridge/server_log.h"
#include "platform/forms/application.h"
#include "platform/forms/form.h"
#include "platform/forms/memo.h"
#include "platform/forms/timer.h"
#include "platform/forms/tray_icon.h"

namespace bridge {

class Tmain_form : public platform::TForm, public TLogger {
public:
    static constexpr const char* kCaption = "Virlo OPC 1.1";
    static constexpr const char* kIconResource = "MAINICON";

    // Every line goes to log, which the program's start owns and which outlives the window.
    Tmain_form(const platform::TApplication& application, TServerLog& log);
    ~Tmain_form() override;

    void loguj_main(const std::string& message) override;
    void loguj_paket(const std::string& message) override;

    std::unique_ptr<TServer> Server;  // from FormCreate to FormDestroy
    // Told of Server right after its loading and (with null) right before it is freed; set before Create.
    std::function<void(TServer*)> OnServerChanged;
    // Asked when the user closes the window; true lets the program end. Unset: it may always close.
    std::function<bool(HWND owner)> CloseQuestion;
    platform::TMemo log_memo{*this, "LOG"};
    platform::TTimer startup_timer;
    platform::TTimer Timer1;
    platform::TTrayIcon tray_icon;

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormDestroy() override;
    bool HandleMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

private:
    static constexpr UINT kShowLogMessage = WM_APP + 10;

    void startup_timerTimer();
    void Timer1Timer();
    void tray_iconDblClick();
    bool MinimiseToTray();
    void ShowLogLines();

    const platform::TApplication& application_;
    TServerLog& log_;
    std::atomic<HWND> log_window_{nullptr};  // where other threads post the wake of the view; null when gone
    bool started_ = false;                   // the start line is written once per start
};

}  // namespace bridge
