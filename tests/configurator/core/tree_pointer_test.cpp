/*
 * Checks which node a popup menu acts on: the one hit at the last mouse-down point, or the
 * selected one while a popup opened from the keyboard is in force.
 */
#include "configurator/core/tree_pointer.h"

#include <gtest/gtest.h>

namespace configurator {
namespace {

TEST(TreePointerTest, AKeyboardPopupActsOnTheSelectedNodeAndEachTreeKeepsItsOwnPoint) {
    // a hit test that finds node 7 at (10, 20) and nothing elsewhere
    auto hit = [](int32_t x, int32_t y) { return x == 10 && y == 20 ? 7 : kNoNode; };
    TTreePointer variables;
    TTreePointer filter;
    variables.MouseDown(10, 20);
    filter.MouseDown(99, 99);
    EXPECT_EQ(variables.Target(hit, 3), 7);
    EXPECT_EQ(filter.Target(hit, 3), kNoNode);

    variables.PopupOpened(true);
    EXPECT_EQ(variables.Target(hit, 3), 3);
    EXPECT_EQ(variables.Target(hit, kNoNode), kNoNode);
    // The earlier point (10, 20) outlives the keyboard popup, so node 7 is the target again.
    variables.PopupOpened(false);
    EXPECT_EQ(variables.Target(hit, 3), 7);
    variables.PopupOpened(true);
    // A new press ends the keyboard mode: the miss at (1, 1) counts, not the selected node 3.
    variables.MouseDown(1, 1);
    EXPECT_EQ(variables.Target(hit, 3), kNoNode);
}

}  // namespace
}  // namespace configurator
