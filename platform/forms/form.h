#pragma once
// A top-level window with the settings of a designed form and its events. Child controls register themselves with
// their form and get their windows when the form is created; the form lays out the aligned ones.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/forms/window_handle.h"
#include "platform/win/gdi.h"

namespace platform {

class TActionList;
class TControl;

enum class TBorderStyle {
    Sizeable,
    Single,  // fixed size, no resizing frame
    Dialog,  // fixed size, a dialog's frame
};

struct TBorderIcons {
    bool SystemMenu = true;
    bool Minimise = true;
    bool Maximise = true;
};

class TForm {
public:
    static constexpr const char* kWindowClass = "PlatformForm";

    TForm() = default;
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;
    // A derived form calls Destroy in its own destructor, so that its FormDestroy still runs.
    virtual ~TForm();

    // Read by Create; the caption also changes a created window.
    void SetCaption(const std::string& caption);
    const std::string& Caption() const { return caption_; }
    void SetBorder(TBorderStyle style, TBorderIcons icons);
    void SetPosition(int left, int top);
    void SetClientSize(int width, int height);
    void SetSize(int width, int height);                   // outer size, frame included; instead of the client size
    void SetCentred(bool centred) { centred_ = centred; }  // on the desktop's work area
    void SetStayOnTop(bool on_top) { stay_on_top_ = on_top; }
    void SetOwner(HWND owner) { owner_ = owner; }
    void SetColor(COLORREF color);
    void SetFont(const std::string& name, int height);
    void SetIconResource(const char* name);  // a 16 x 16 icon of the program's resources

    // Makes the window and the windows of its controls, then runs FormCreate.
    void Create();
    void Show();  // FormShow runs whenever the window becomes visible
    void Hide();
    void Destroy();  // FormDestroy runs while the window and its controls still exist
    // When set, destroying this window ends the message loop of its thread.
    void SetEndsMessageLoop(bool ends) { ends_message_loop_ = ends; }
    bool EndsMessageLoop() const { return ends_message_loop_; }

    HWND Handle() const { return window_.get(); }
    HICON Icon() const { return icon_.get(); }
    HFONT Font() const { return font_.get(); }

    // The form of a top-level window made by this layer, or null.
    static TForm* FromHandle(HWND hwnd);
    // A key press of the message loop that is the shortcut of one of the form's actions runs it; true then.
    bool IsShortCut(const MSG& msg);
    // Lays out the aligned controls of a container (null: the form's own client area) and of their containers.
    void Realign(TControl* container);

protected:
    virtual void FormCreate() {}
    virtual void FormShow() {}
    virtual void FormDestroy() {}
    // Asked on every attempt to close the window; false keeps it open.
    virtual bool FormCloseQuery() { return true; }
    // Messages of the window before the form's own handling; true when handled, with the result set.
    virtual bool HandleMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) { return false; }

private:
    friend class TActionList;
    friend class TControl;
    void AddControl(TControl* control);
    void RemoveControl(TControl* control);
    void AddActionList(TActionList* list);
    void RemoveActionList(TActionList* list);
    LRESULT Dispatch(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

    std::string caption_;
    TBorderStyle border_style_ = TBorderStyle::Sizeable;
    TBorderIcons border_icons_;
    int left_ = CW_USEDEFAULT;
    int top_ = CW_USEDEFAULT;
    int client_width_ = 320;
    int client_height_ = 240;
    int width_ = 0;  // outer size when set
    int height_ = 0;
    bool centred_ = false;
    bool stay_on_top_ = false;
    HWND owner_ = nullptr;
    COLORREF color_ = GetSysColor(COLOR_BTNFACE);
    std::string font_name_ = "MS Sans Serif";
    int font_height_ = -11;
    const char* icon_resource_ = nullptr;
    bool ends_message_loop_ = false;

    std::vector<TControl*> controls_;
    std::vector<TActionList*> action_lists_;
    TBrushHandle background_;
    TFontHandle font_;
    TIconHandle icon_;
    TWindowHandle window_;
};

}  // namespace platform
