#pragma once
// Windows that hold other controls: a plain pane, a group box with its caption in the frame, and a splitter that
// resizes the control beside it by dragging.
#include <string>

#include "platform/forms/control.h"

namespace platform {

class TPanel : public TControl {
public:
    using TControl::TControl;

protected:
    HWND CreateWindowFor(HWND parent, int left, int top, int width, int height) override;
};

class TGroupBox : public TControl {
public:
    TGroupBox(TParent parent, std::string caption) : TControl(parent), caption_(std::move(caption)) {}
    const std::string& Caption() const { return caption_; }

protected:
    HWND CreateWindowFor(HWND parent, int left, int top, int width, int height) override;
    RECT ClientArea() const override;
    bool WindowMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

private:
    void Paint();

    std::string caption_;
    HFONT font_ = nullptr;
};

// Aligned like the control it resizes and constructed right after it (left, top) or right before it (right, bottom).
class TSplitter : public TControl {
public:
    using TControl::TControl;
    void SetControl(TControl& resized) { resized_ = &resized; }
    static constexpr int kMinimum = 30;  // what dragging leaves of the resized control

protected:
    HWND CreateWindowFor(HWND parent, int left, int top, int width, int height) override;
    bool WindowMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

private:
    bool Vertical() const { return Align() == TAlign::Left || Align() == TAlign::Right; }

    TControl* resized_ = nullptr;
    bool dragging_ = false;
    POINT start_{};
    int start_size_ = 0;
};

}  // namespace platform
