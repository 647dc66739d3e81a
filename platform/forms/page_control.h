#pragma once
// A set of tab sheets over a tab control whose tabs may stand at the bottom; one sheet shows at a time.
#include <functional>
#include <string>
#include <vector>

#include "platform/forms/control.h"

namespace platform {

class TTabSheet;

class TPageControl : public TControl {
public:
    using TControl::TControl;
    void SetTabsAtBottom(bool bottom) { bottom_ = bottom; }

    const std::vector<TTabSheet*>& Sheets() const { return sheets_; }
    TTabSheet* ActivePage() const { return active_; }
    void SetActivePage(TTabSheet& sheet);
    // The tab of a sheet, in screen coordinates.
    RECT TabRect(const TTabSheet& sheet) const;
    HWND TabHandle() const { return tab_; }

    std::function<void()> OnChange;  // the user chose another tab

protected:
    HWND CreateWindowFor(HWND parent, int left, int top, int width, int height) override;
    void HandleCreated() override;
    RECT ClientArea() const override;
    void Resized() override;
    bool WindowMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;
    bool Notify(NMHDR& header, LRESULT& result) override;

private:
    friend class TTabSheet;
    int IndexOf(const TTabSheet& sheet) const;
    void ShowOnly(TTabSheet* sheet);

    bool bottom_ = false;
    std::vector<TTabSheet*> sheets_;
    TTabSheet* active_ = nullptr;
    HWND tab_ = nullptr;  // a child of the page control's window, destroyed with it
    HFONT font_ = nullptr;
};

class TTabSheet : public TControl {
public:
    TTabSheet(TPageControl& pages, std::string caption);
    const std::string& Caption() const { return caption_; }

protected:
    HWND CreateWindowFor(HWND parent, int left, int top, int width, int height) override;

private:
    std::string caption_;
};

}  // namespace platform
