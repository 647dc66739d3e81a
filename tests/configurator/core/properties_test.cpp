/*
 * Checks the handlers behind a group of edit fields that shows one variable. nastav_labely copies
 * the record into a view, and the change, exit and key handlers write user input back. A null
 * pointer stands for no selected variable and must be accepted.
 */
#include "configurator/core/properties.h"

#include <gtest/gtest.h>

namespace configurator {
namespace {

TEST(PropertiesGroupTest, TheGroupShowsTheRecordAndNothingWithoutOne) {
    TVariable v;
    v.Name = "P.B.x";
    v.OriginalName = "P$B$x";
    v.DataType = "REAL";
    v.LowLimit = "-5";
    v.HiLimit = "5";
    v.Access = "r/w";
    v.Namespace = "KLValue";
    v.Address = "$1F";
    v.Size = "4";
    struct {
        int32_t priority;
        int32_t item;
    } priorities[] = {{0, -1}, {1, 0}, {2, 1}, {3, 2}, {4, -1}, {-1, -1}};
    // Priorities 1 to 3 map to items 0 to 2; other values select no item, which is -1.
    for (const auto& p : priorities) {
        v.Priority = p.priority;
        TPropertiesView view = nastav_labely(&v);
        EXPECT_EQ(view.PriorityItem, p.item) << p.priority;
        EXPECT_EQ(view.Name, "P.B.x");
        EXPECT_EQ(view.OriginalName, "P$B$x");
        EXPECT_EQ(view.DataType, "REAL");
        EXPECT_EQ(view.LowLimit, "-5");
        EXPECT_EQ(view.HiLimit, "5");
        EXPECT_EQ(view.Access, "r/w");
        EXPECT_EQ(view.Namespace, "KLValue");
        EXPECT_EQ(view.Address, "$1F");
        EXPECT_EQ(view.Size, "4");
    }
    TPropertiesView none = nastav_labely(nullptr);
    EXPECT_EQ(none.Name, "");
    EXPECT_EQ(none.Address, "");
    EXPECT_EQ(none.PriorityItem, -1);
}

TEST(PropertiesGroupTest, TheNameCanNeverBeMadeEmpty) {
    TVariable v;
    v.Name = "old";
    name_editChange(&v, "ne");
    EXPECT_EQ(v.Name, "ne");
    // While typing, the field may be empty for a moment, so the record keeps its last name, and
    // name_editExit returns that name for the field to show again.
    name_editChange(&v, "");
    EXPECT_EQ(v.Name, "ne");
    EXPECT_EQ(name_editExit(&v, ""), "ne");
    EXPECT_EQ(v.Name, "ne");
    EXPECT_EQ(name_editExit(&v, "new.name"), "new.name");
    EXPECT_EQ(v.Name, "new.name");
    name_editChange(nullptr, "x");
    EXPECT_EQ(name_editExit(nullptr, ""), "");
    // The dot is refused only as a typed key; a whole text such as "new.name" above is accepted.
    EXPECT_FALSE(name_editKeyPress('.'));
    EXPECT_TRUE(name_editKeyPress('a'));
    EXPECT_TRUE(name_editKeyPress('\b'));
}

TEST(PropertiesGroupTest, ThePriorityComboStoresItsItemPlusOne) {
    TVariable v;
    priorita_comboChange(&v, 1);
    EXPECT_EQ(v.Priority, 2);
    // Item -1 means nothing is selected; storing it plus one would set the priority to 0.
    priorita_comboChange(&v, -1);
    EXPECT_EQ(v.Priority, 2);
    priorita_comboChange(&v, 2);
    EXPECT_EQ(v.Priority, 3);
    priorita_comboChange(nullptr, 0);
}

}  // namespace
}  // namespace configurator
