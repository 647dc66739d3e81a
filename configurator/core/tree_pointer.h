#pragma once
// Which node a tree's popup menu acts on: the one under the last press in that same tree, or the selected one
// when the menu was opened from the keyboard, whose point is not a click of the user's.
#include <cstdint>

#include "configurator/core/tree_nodes.h"

namespace configurator {

class TTreePointer {
public:
    void MouseDown(int32_t x, int32_t y) {
        LastMouseX = x;
        LastMouseY = y;
        fromKeyboard_ = false;
    }
    void PopupOpened(bool fromKeyboard) { fromKeyboard_ = fromKeyboard; }

    // hitTest(x, y) gives the node at a point of the tree, or kNoNode.
    template <typename THitTest>
    int32_t Target(THitTest hitTest, int32_t selected) const {
        return fromKeyboard_ ? selected : hitTest(LastMouseX, LastMouseY);
    }

    int32_t LastMouseX = 0;
    int32_t LastMouseY = 0;

private:
    bool fromKeyboard_ = false;
};

}  // namespace configurator
