#pragma once
// A row of buttons with an icon and a caption each ("&" marks the access letter); each runs its action, whose hint
// is the button's tooltip.
#include <string>
#include <vector>

#include "platform/forms/action.h"
#include "platform/forms/control.h"
#include "platform/forms/image_list.h"

namespace platform {

class TToolBar : public TControl {
public:
    using TControl::TControl;
    void SetImages(const TImageList& images) { images_ = &images; }
    // Before the form is created.
    void AddButton(TAction& action, std::string caption, int image);

    size_t ButtonCount() const { return buttons_.size(); }
    std::string ButtonCaption(size_t index) const { return buttons_.at(index).caption; }
    // A button's place in screen coordinates.
    RECT ButtonRect(size_t index) const;

protected:
    HWND CreateWindowFor(HWND parent, int left, int top, int width, int height) override;
    void HandleCreated() override;
    void Command(WORD code, WORD id) override;
    bool Notify(NMHDR& header, LRESULT& result) override;

private:
    static constexpr WORD kFirstId = 100;
    struct TButton {
        TAction* action;
        std::string caption;
        int image;
    };
    TAction* ActionOf(UINT_PTR id) const;

    const TImageList* images_ = nullptr;
    std::vector<TButton> buttons_;
};

}  // namespace platform
