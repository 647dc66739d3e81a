#pragma once
// Drop-down list (a choice of fixed items) and list box (one entry selected at most).
#include <functional>
#include <string>
#include <vector>

#include "platform/forms/control.h"

namespace platform {

class TComboBox : public TControl {
public:
    TComboBox(TParent parent, std::vector<std::string> items, int index = -1);
    const std::vector<std::string>& Items() const { return items_; }
    int ItemIndex() const;  // -1 for none
    void SetItemIndex(int index);
    std::string Text() const;  // the chosen item's text; empty for none
    // Chooses the item with that text; none when no item has it.
    void SelectText(const std::string& text);
    std::function<void()> OnChange;  // the user chose an item

protected:
    HWND CreateWindowFor(HWND parent, int left, int top, int width, int height) override;
    void HandleCreated() override;
    void Command(WORD code, WORD id) override;

private:
    std::vector<std::string> items_;
    int index_;
};

class TListBox : public TControl {
public:
    using TControl::TControl;
    std::vector<std::string> Items() const;
    size_t Count() const;
    void Clear();
    void Add(const std::string& item);
    void Delete(int index);
    int ItemIndex() const;  // -1 for none
    void SetItemIndex(int index);
    RECT ItemRect(int index) const;  // screen coordinates

protected:
    HWND CreateWindowFor(HWND parent, int left, int top, int width, int height) override;
};

}  // namespace platform
