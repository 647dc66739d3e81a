#include "platform/forms/application.h"

#include "platform/forms/form.h"

namespace platform {

void TApplication::SetTitle(const std::string& title) {
    if (!window_) {
        window_ = std::make_unique<TMessageWindow>(
            "PlatformApplication", TMessageWindow::TKind::TaskBarButton,
            [this](UINT message, WPARAM wparam, LPARAM, LRESULT& result) {
                // the task bar's button stands for the main form: activating or closing it means the form
                if (!main_form_ || !main_form_->Handle()) return false;
                if (message == WM_SETFOCUS || (message == WM_ACTIVATE && LOWORD(wparam) != WA_INACTIVE)) {
                    // A disabled form, as behind a modal dialog, is not activated, yet the message
                    // still counts as handled.
                    if (IsWindowEnabled(main_form_->Handle())) SetActiveWindow(main_form_->Handle());
                    result = 0;
                    return true;
                }
                if (message == WM_CLOSE) {
                    // Posted rather than sent, so this handler returns before the form starts to
                    // close.
                    PostMessageA(main_form_->Handle(), WM_CLOSE, 0, 0);
                    result = 0;
                    return true;
                }
                return false;
            });
    }
    SetWindowTextA(window_->Handle(), title.c_str());
}

int TApplication::Run(TForm& main_form) {
    if (!main_form.Handle()) return 1;  // its creation failed: nothing would ever end the loop
    main_form_ = &main_form;
    main_form.SetEndsMessageLoop(true);
    if (window_) ShowWindow(window_->Handle(), SW_SHOWNOACTIVATE);
    main_form.Show();
    MSG msg{};
    for (;;) {
        BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0) break;
        // GetMessage returns -1 on failure, which a plain truth test would take for a message; the
        // loop then ends with exit code 1.
        if (got == -1) {
            msg.wParam = 1;
            break;
        }
        Dispatch(msg);
    }
    if (window_) ShowWindow(window_->Handle(), SW_HIDE);
    main_form_ = nullptr;
    return static_cast<int>(msg.wParam);
}

void TApplication::ProcessMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // PeekMessage has removed the quit message, so it is posted again with its exit code.
            // Without the return, this loop would fetch it again and never end.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        Dispatch(msg);
    }
}

void TApplication::ProcessMessagesButInput() {
    // the ranges around the mouse messages of the frame, the keys and the mouse messages of the client area
    const UINT ranges[][2] = {{0, WM_NCMOUSEMOVE - 1},
                              {WM_NCXBUTTONDBLCLK + 1, WM_KEYFIRST - 1},
                              {WM_KEYLAST + 1, WM_MOUSEFIRST - 1},
                              {WM_MOUSELAST + 1, 0xFFFFFFFF}};
    MSG msg;
    for (const auto& range : ranges) {
        while (PeekMessageA(&msg, nullptr, range[0], range[1], PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                return;
            }
            Dispatch(msg);
        }
    }
}

void TApplication::Dispatch(MSG& msg) {
    // A used-up key skips TranslateMessage, so a shortcut leaves no character behind.
    if (PreTranslate(msg)) return;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
}

bool TApplication::PreTranslate(MSG& msg) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
    HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    TForm* form = TForm::FromHandle(root);
    if (!form) return false;
    if (form->IsShortCut(msg)) return true;
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB) {
        // a control that takes Tab itself (a multi-line edit) keeps it
        LRESULT code = SendMessageA(msg.hwnd, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg));
        // Only Tab goes to the dialog handling; Enter, Escape and the arrows keep their usual
        // meaning in the focused control.
        if (!(code & DLGC_WANTTAB) && !(code & DLGC_WANTMESSAGE)) return IsDialogMessageA(root, &msg) != FALSE;
    }
    return false;
}

}  // namespace platform
