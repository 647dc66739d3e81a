/*
 * Checks the text list of exported variables, one line each with the name and a type number.
 */
#include "configurator/core/name_list.h"

#include <gtest/gtest.h>

#include "configurator/core/adr_import.h"

namespace configurator {
namespace {

TEST(NameListTest, OneLinePerExportedVariable) {
    TImportedList list;
    ASSERT_TRUE(ReadAdrText(
        "{\nA\n\tB\n\t\tc\tREAL\t\t\tr\tPAValue\t1\n\t\td\tOdd\t\t\tr\tPAValue\t2\n\t\te\tSTEP\t\t\tr\tPAValue\t\n"
        "\t\tf\tSTEP\t\t\tr\tPAValue\t3\n\t\tg\tSTEP\t\t\tr\tPAValue\t4\n",
        list.Grid));
    RebuildFromGrid(list);
    list.Types.ChooseDeviceType(1, "");
    for (TVariable& v : list.Records.Variables) v.Selected = true;
    // Index 7 is g, dropped for not being selected; e is selected but has no address. Index 6 is
    // f, whose line must carry the new name.
    list.Records.Variables[7].Selected = false;
    list.Records.Variables[6].Name = "renamed";
    EXPECT_EQ(ComposeNameList(list.Records, list.Types), ";A.B.c;1;\r\n;A.B.d;6;\r\n;renamed;6;\r\n");
    EXPECT_EQ(ComposeNameList(TVariableRecords(), list.Types), "");
}

}  // namespace
}  // namespace configurator
