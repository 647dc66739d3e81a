#pragma once
// A child window of a form, placed on the form itself or on a container control (panel, group box, tab sheet).
// Its window is made when the form is created and destroyed with the control. Controls are created in the order
// they were constructed, so a container is constructed before what it holds.
#include <windows.h>

#include <functional>

#include "platform/forms/window_handle.h"

namespace platform {

class TForm;

// Aligned controls share their container's client area in this order of kinds (each kind in construction order):
// top, bottom, left, right, then client takes what is left.
enum class TAlign { None, Top, Bottom, Left, Right, Client };

class TControl;

// Where a control stands: on the form itself or on a container control of it.
struct TParent {
    TParent(TForm& f) : form(f) {}
    TParent(TControl& c);
    TForm& form;
    TControl* container = nullptr;
};

class TControl {
public:
    // The class of the windows that the forms layer draws itself (panels, group boxes, splitters, page controls).
    static constexpr const char* kControlClass = "PlatformControl";
    static void RegisterControlClass();

    explicit TControl(TParent parent);
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;
    virtual ~TControl();

    HWND Handle() const { return window_.get(); }
    TForm& Form() const { return form_; }
    TControl* Container() const { return container_; }
    // For a program's end: the window hidden, taken from its parent and left to the end of the process, which lets
    // go of it at once where the control's own cleanup can take long; nothing of this object reaches it afterwards.
    void LeaveToProcessEnd();

    void SetAlign(TAlign align);
    TAlign Align() const { return align_; }
    // A control aligned to the client fills its container's client area, also after a resize.
    void SetAlignClient(bool align) { SetAlign(align ? TAlign::Client : TAlign::None); }
    bool AlignClient() const { return align_ == TAlign::Client; }
    // An unaligned control anchored to the bottom keeps this distance from its container's bottom edge.
    void SetAnchorBottom(int distance) { anchor_bottom_ = distance; }
    int AnchorBottom() const { return anchor_bottom_; }

    // Position in the container's client coordinates and outer size.
    void SetBounds(int left, int top, int width, int height);
    void SetWidth(int width) { SetBounds(left_, top_, width, height_); }
    void SetHeight(int height) { SetBounds(left_, top_, width_, height); }
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // After the control got a new size, by its container's alignment or by SetBounds; its children are placed.
    std::function<void()> OnResize;

    // A hidden control takes no space in its container's alignment.
    void SetVisible(bool visible);
    bool Visible() const { return visible_; }
    // Drawing off while many changes are made, on again with one repaint; the layout does not change.
    void SetRedraw(bool on);
    // What waits to be drawn is not drawn (Validate), or the whole control is drawn again (Invalidate).
    void Validate();
    void Invalidate();
    void SetFocus();
    void SetEnabled(bool enabled);

    // The control that owns a window made by the forms layer, or null.
    static TControl* FromHandle(HWND hwnd);

    // While it lives, the control's window takes its messages straight in its own procedure, none reaching
    // WindowMessage, Command or Notify: for a burst of messages that the control has no use for, since under Wine
    // each message through a subclassed window costs several round trips to the server.
    class TRoutingOff {
    public:
        explicit TRoutingOff(TControl* control);
        ~TRoutingOff();
        TRoutingOff(const TRoutingOff&) = delete;
        TRoutingOff& operator=(const TRoutingOff&) = delete;

    private:
        TControl* control_;
    };

protected:
    // Makes the control's window as a child of parent; called by the form.
    virtual HWND CreateWindowFor(HWND parent, int left, int top, int width, int height) = 0;
    // Runs once the window exists and belongs to this control.
    virtual void HandleCreated() {}
    // The window where the control's own children live, and their area in it.
    virtual HWND ClientHandle() const { return Handle(); }
    virtual RECT ClientArea() const;
    // After the window got a new size.
    virtual void Resized() {}
    // Every message of the control's window; true when handled, with the result set.
    virtual bool WindowMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);
    // A notification of the control's window to its parent (WM_COMMAND's code and identifier, WM_NOTIFY's header).
    virtual void Command(WORD code, WORD id) {}
    virtual bool Notify(NMHDR& header, LRESULT& result) { return false; }
    // Sends messages of another window (a part of this control) to this control's Command and Notify.
    void RouteFrom(HWND part);
    // Default handling of a message by the window's own class.
    LRESULT DefaultMessage(UINT message, WPARAM wparam, LPARAM lparam);

private:
    friend class TForm;
    friend bool RouteToControl(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);
    void CreateHandle(HWND parent, HFONT font);
    static LRESULT CALLBACK Subclass(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                     DWORD_PTR data);

    TForm& form_;
    TControl* container_ = nullptr;
    TAlign align_ = TAlign::None;
    int anchor_bottom_ = -1;
    bool visible_ = true;
    int left_ = 0, top_ = 0, width_ = 100, height_ = 100;
    TWindowHandle window_;
};

// WM_COMMAND and WM_NOTIFY of a child window, handed to the control that owns the child; true when one took it.
bool RouteToControl(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);

}  // namespace platform
