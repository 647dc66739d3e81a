#pragma once
// Push button, check box and radio group.
#include <functional>
#include <string>
#include <vector>

#include "platform/forms/containers.h"

namespace platform {

class TButton : public TControl {
public:
    TButton(TParent parent, std::string caption) : TControl(parent), caption_(std::move(caption)) {}
    const std::string& Caption() const { return caption_; }
    std::function<void()> OnClick;

protected:
    HWND CreateWindowFor(HWND parent, int left, int top, int width, int height) override;
    void Command(WORD code, WORD id) override;

private:
    std::string caption_;
};

class TCheckBox : public TControl {
public:
    TCheckBox(TParent parent, std::string caption) : TControl(parent), caption_(std::move(caption)) {}
    bool Checked() const;
    void SetChecked(bool checked);
    std::function<void()> OnClick;

protected:
    HWND CreateWindowFor(HWND parent, int left, int top, int width, int height) override;
    void HandleCreated() override;
    void Command(WORD code, WORD id) override;

private:
    std::string caption_;
    bool checked_ = false;
};

// A group box of radio buttons, one per item, in one column; one item or none is chosen.
class TRadioGroup : public TGroupBox {
public:
    TRadioGroup(TParent parent, std::string caption, std::vector<std::string> items);
    int ItemIndex() const;  // -1 for none
    void SetItemIndex(int index);
    const std::vector<std::string>& Items() const { return items_; }
    std::function<void()> OnClick;

protected:
    void HandleCreated() override;
    void Resized() override;
    void Command(WORD code, WORD id) override;

private:
    static constexpr WORD kFirstId = 100;
    std::vector<std::string> items_;
    std::vector<HWND> buttons_;  // children of the group's window
    int index_ = -1;
};

}  // namespace platform
