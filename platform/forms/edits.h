#pragma once
// Single-line edit, label and spin edit.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/forms/control.h"

namespace platform {

class TEdit : public TControl {
public:
    TEdit(TParent parent, std::string text) : TControl(parent), text_(std::move(text)) {}
    std::string Text() const;
    void SetText(const std::string& text);

    std::function<void()> OnChange;             // every change of the text, by the user or by SetText
    std::function<void()> OnExit;               // the edit lost the focus
    std::function<void(char& key)> OnKeyPress;  // a typed character; set it to 0 to drop it

protected:
    HWND CreateWindowFor(HWND parent, int left, int top, int width, int height) override;
    bool WindowMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;
    void Command(WORD code, WORD id) override;

private:
    std::string text_;  // the text until the window exists
};

class TLabel : public TControl {
public:
    TLabel(TParent parent, std::string caption) : TControl(parent), caption_(std::move(caption)) {}
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    // Pixels that the caption takes in the label's font; 0 before the window exists.
    int TextWidth() const;

protected:
    HWND CreateWindowFor(HWND parent, int left, int top, int width, int height) override;

private:
    std::string caption_;
};

// An edit for a whole number with up and down arrows inside its right edge.
class TSpinEdit : public TEdit {
public:
    TSpinEdit(TParent parent, int32_t minimum, int32_t maximum, int32_t value);
    // The number in the edit; a text that is no number counts as 0.
    int32_t Value() const;
    void SetValue(int32_t value);  // brought into the range
    int32_t MinValue() const { return minimum_; }
    int32_t MaxValue() const { return maximum_; }

protected:
    void HandleCreated() override;
    void Resized() override;

private:
    int32_t minimum_, maximum_;
    HWND arrows_ = nullptr;  // a sibling of the edit, destroyed with their parent
};

}  // namespace platform
