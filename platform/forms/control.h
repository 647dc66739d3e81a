#pragma once
// A child window of a form. Its window is made when the form is created and destroyed with the control.
#include <windows.h>

#include "platform/forms/window_handle.h"

namespace platform {

class TForm;

class TControl {
public:
    explicit TControl(TForm& form);
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;
    virtual ~TControl();

    HWND Handle() const { return window_.get(); }
    // A control aligned to the client fills its form's client area, also after a resize.
    void SetAlignClient(bool align) { align_client_ = align; }
    bool AlignClient() const { return align_client_; }
    void SetBounds(int left, int top, int width, int height);

protected:
    // Makes the control's window as a child of parent; called by the form.
    virtual HWND CreateWindowFor(HWND parent, int left, int top, int width, int height) = 0;

private:
    friend class TForm;
    void CreateHandle(HWND parent, HFONT font);

    TForm& form_;
    bool align_client_ = false;
    int left_ = 0, top_ = 0, width_ = 100, height_ = 100;
    TWindowHandle window_;
};

}  // namespace platform
