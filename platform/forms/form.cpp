/*
 * Turns a form's stored settings into a top-level window and runs its message traffic. Create
 * hands the object to CreateWindowEx; Procedure ties window and object at WM_NCCREATE, passes
 * later messages to Dispatch and cuts the tie at WM_NCDESTROY. Dispatch asks the form's own hook
 * first, then the controls, and handles what is left itself. The form keeps plain pointers to its
 * controls and action lists and does not delete them, so they must be removed before they die.
 * Realign places the controls after creation and when the window changes size.
 */
#include "platform/forms/form.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include "platform/forms/action.h"
#include "platform/forms/control.h"
#include "platform/forms/event_error.h"
#include "platform/win/win_error.h"

namespace platform {

TForm::~TForm() { Destroy(); }

void TForm::SetCaption(const std::string& caption) {
    caption_ = caption;
    if (window_) SetWindowTextA(window_.get(), caption_.c_str());
}

void TForm::SetBorder(TBorderStyle style, TBorderIcons icons) {
    border_style_ = style;
    border_icons_ = icons;
}

void TForm::SetPosition(int left, int top) {
    left_ = left;
    top_ = top;
}

void TForm::SetClientSize(int width, int height) {
    client_width_ = width;
    client_height_ = height;
}

void TForm::SetSize(int width, int height) {
    width_ = width;
    height_ = height;
}

void TForm::SetColor(COLORREF color) { color_ = color; }

void TForm::SetFont(const std::string& name, int height) {
    font_name_ = name;
    font_height_ = height;
}

void TForm::SetIconResource(const char* name) { icon_resource_ = name; }

void TForm::Create() {
    // A second call does nothing while the window exists; after Destroy the form can be created
    // again with its current settings.
    if (window_) return;
    INITCOMMONCONTROLSEX common{sizeof common, ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_TAB_CLASSES |
                                                   ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES | ICC_PROGRESS_CLASS |
                                                   ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&common);
    RegisterWindowClass(kWindowClass, Procedure);
    TControl::RegisterControlClass();
    // Brush, font and icon are members because the window goes on using them after Create returns.
    background_.reset(CreateSolidBrush(color_));
    font_.reset(CreateFontA(font_height_, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, font_name_.c_str()));
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (icon_resource_) icon_.reset(static_cast<HICON>(LoadImageA(instance, icon_resource_, IMAGE_ICON, 16, 16, 0)));

    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN;
    DWORD ex_style = WS_EX_CONTROLPARENT;
    if (border_style_ == TBorderStyle::Sizeable) style |= WS_THICKFRAME;
    // The dialog frame starts again from WS_POPUP and takes no system menu or buttons, so
    // border_icons_ has no effect on it.
    if (border_style_ == TBorderStyle::Dialog) {
        style = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
        ex_style |= WS_EX_DLGMODALFRAME;
    } else if (border_icons_.SystemMenu) {
        style |= WS_SYSMENU;
        if (border_icons_.Minimise) style |= WS_MINIMIZEBOX;
        if (border_icons_.Maximise) style |= WS_MAXIMIZEBOX;
    }
    if (stay_on_top_) ex_style |= WS_EX_TOPMOST;
    // Grows the client size by the frame of exactly these styles, so the styles must be final
    // here. An outer width or height above 0 replaces the computed one, each on its own.
    RECT frame{0, 0, client_width_, client_height_};
    AdjustWindowRectEx(&frame, style, FALSE, ex_style);
    int width = width_ > 0 ? width_ : frame.right - frame.left;
    int height = height_ > 0 ? height_ : frame.bottom - frame.top;
    int left = left_, top = top_;
    if (centred_) {
        RECT work{};
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        // The work area leaves out the task bar and may not start at 0. From 0 to 1920 with a
        // width of 400, left is 0 + (1920 - 400) / 2 = 760.
        left = work.left + (work.right - work.left - width) / 2;
        top = work.top + (work.bottom - work.top - height) / 2;
    }
    // The last argument comes back in WM_NCCREATE, where Procedure takes the form from it.
    HWND hwnd = CreateWindowExA(ex_style, kWindowClass, caption_.c_str(), style, left, top, width, height, owner_,
                                nullptr, instance, this);
    // the window procedure took the handle at WM_NCCREATE
    if (!hwnd) ThrowLastError("CreateWindowEx");
    if (icon_) {
        SendMessageA(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_.get()));
        SendMessageA(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_.get()));
    }
    SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    // A control inside a container needs the container's window as its parent, so containers must
    // stand before their contents in controls_.
    for (TControl* control : controls_) {
        HWND parent = control->container_ ? control->container_->ClientHandle() : hwnd;
        control->CreateHandle(parent, font_.get());
    }
    // The form's own area comes first, so that containers have their size before their contents
    // are laid out in them.
    Realign(nullptr);
    for (TControl* control : controls_) Realign(control);
    // An exception from FormCreate is shown and goes no further; the window stays and Create
    // returns normally.
    try {
        FormCreate();
    } catch (...) {
        ShowEventException();
    }
}

void TForm::Show() {
    if (window_) ShowWindow(window_.get(), SW_SHOWNORMAL);
}

void TForm::Hide() {
    if (window_) ShowWindow(window_.get(), SW_HIDE);
}

void TForm::Destroy() { window_.reset(); }

TForm* TForm::FromHandle(HWND hwnd) {
    char name[64] = {};
    // The class name is checked first because windows of other classes may keep anything in their
    // user data. A form's window gives null before WM_NCCREATE and after WM_NCDESTROY.
    if (!hwnd || !GetClassNameA(hwnd, name, sizeof name) || std::strcmp(name, kWindowClass) != 0) return nullptr;
    return reinterpret_cast<TForm*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

bool TForm::IsShortCut(const MSG& msg) {
    // Key presses with Alt held arrive as WM_SYSKEYDOWN, so both messages count.
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
    // A disabled form, such as the owner of an open modal dialog, must not run its actions.
    if (!window_ || !IsWindowEnabled(window_.get())) return false;
    TShortCut pressed = TShortCut::Pressed(static_cast<UINT>(msg.wParam));
    // Lists are asked in the order they were added, and the first that runs an action ends the
    // search.
    for (TActionList* list : action_lists_)
        if (list->ExecuteShortCut(pressed)) return true;
    return false;
}

void TForm::AddActionList(TActionList* list) { action_lists_.push_back(list); }

void TForm::RemoveActionList(TActionList* list) {
    action_lists_.erase(std::remove(action_lists_.begin(), action_lists_.end(), list), action_lists_.end());
}

void TForm::AddControl(TControl* control) { controls_.push_back(control); }

void TForm::RemoveControl(TControl* control) {
    controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
}

void TForm::Realign(TControl* container) {
    if (!window_) return;
    RECT whole{};
    if (container) {
        if (!container->Handle()) return;
        whole = container->ClientArea();
    } else {
        GetClientRect(window_.get(), &whole);
    }
    RECT area = whole;
    // Each aligned control cuts its strip off the remaining area, kind by kind and within a kind
    // in order of registration. In 300 x 200, a top of 30, a bottom of 20 and a left of 50 leave
    // the client control 250 x 150 at (50, 30). Client controls cut nothing off, so several would
    // cover each other.
    for (TAlign kind : {TAlign::Top, TAlign::Bottom, TAlign::Left, TAlign::Right, TAlign::Client}) {
        for (TControl* c : controls_) {
            if (c->container_ != container || !c->visible_ || c->align_ != kind) continue;
            int width = area.right - area.left, height = area.bottom - area.top;
            switch (kind) {
            case TAlign::Top:
                c->SetBounds(area.left, area.top, width, c->height_);
                area.top += c->height_;
                break;
            case TAlign::Bottom:
                c->SetBounds(area.left, area.bottom - c->height_, width, c->height_);
                area.bottom -= c->height_;
                break;
            case TAlign::Left:
                c->SetBounds(area.left, area.top, c->width_, height);
                area.left += c->width_;
                break;
            case TAlign::Right:
                c->SetBounds(area.right - c->width_, area.top, c->width_, height);
                area.right -= c->width_;
                break;
            default: c->SetBounds(area.left, area.top, width, height); break;
            }
        }
    }
    // Unaligned controls with a bottom anchor keep their distance to the full area's lower edge,
    // whatever the strips took: bottom 200, anchor 10 and height 25 give a top of 165.
    for (TControl* c : controls_)
        if (c->container_ == container && c->align_ == TAlign::None && c->anchor_bottom_ >= 0)
            c->SetBounds(c->left_, whole.bottom - c->anchor_bottom_ - c->height_, c->width_, c->height_);
}

LRESULT TForm::Dispatch(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    LRESULT result = 0;
    // A message handled here or by a control never reaches the form's own cases below.
    if (HandleMessage(message, wparam, lparam, result)) return result;
    if (RouteToControl(message, wparam, lparam, result)) return result;
    switch (message) {
    case WM_ERASEBKGND: {
        RECT client{};
        GetClientRect(hwnd, &client);
        FillRect(reinterpret_cast<HDC>(wparam), &client, background_.get());
        return 1;
    }
    case WM_SIZE: Realign(nullptr); break;
    case WM_CLOSE:
        // Returning 0 keeps the window open; otherwise DefWindowProc goes on to destroy it.
        if (!FormCloseQuery()) return 0;
        break;
    case WM_SHOWWINDOW:
        if (wparam) FormShow();
        break;
    case WM_DESTROY:
        // A parent gets WM_DESTROY before its children do, so FormDestroy can still read the
        // controls.
        FormDestroy();
        if (ends_message_loop_) PostQuitMessage(0);
        break;
    default: break;
    }
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK TForm::Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lparam);
        auto* form = static_cast<TForm*>(create->lpCreateParams);
        // Stored while CreateWindowEx is still running, so Handle() already works for the messages
        // sent during creation.
        form->window_.reset(hwnd);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* self = reinterpret_cast<TForm*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    // A few messages, such as WM_GETMINMAXINFO, can come before WM_NCCREATE, when no form is known
    // yet.
    if (!self) return DefWindowProcA(hwnd, message, wparam, lparam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        // WM_NCDESTROY is the last message and the window is already going, so the handle is only
        // dropped, not destroyed again.
        self->window_.forget();
        // the children went with the window; their handles may be reused from now on
        for (TControl* control : self->controls_) control->window_.forget();
        return DefWindowProcA(hwnd, message, wparam, lparam);
    }
    // Exceptions must not pass through the system code that calls this procedure.
    try {
        return self->Dispatch(hwnd, message, wparam, lparam);
    } catch (...) {
        ShowEventException();
        // When FormDestroy throws, Dispatch does not get to its own PostQuitMessage; without this
        // one the message loop would run on with no window.
        if (message == WM_DESTROY && self->ends_message_loop_) PostQuitMessage(0);
        return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

}  // namespace platform
