/*
 * Covers the table that maps a data type name to a device type and an OPC type. Rows enter by
 * automatic recognition, by an import or by an explicit add, and the user's choices then change
 * them in place. The two type names also have number codes, which the last tests convert in both
 * directions.
 */
#include "configurator/core/type_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "configurator/core/adr_import.h"

namespace configurator {
namespace {

// Joins each row into one string, so that a single comparison covers the contents, the number and
// the order of the rows.
std::vector<std::string> Rows(const TTypeTable& table) {
    std::vector<std::string> rows;
    for (size_t i = 0; i < table.Count(); ++i) {
        const TTypeRow& r = table.Row(i);
        rows.push_back(r.Name + "|" + r.DeviceType + "|" + r.OpcType);
    }
    return rows;
}

// The 22 names give 13 rows: DELTATIME and STEP come twice, and seven names are not recognised.
// Case matters, as K gets a row and k none, and so does the whole name, as xEnm gets one and xEnmx
// none.
TEST(TypeTableTest, AutoFillRecognisesItsNamesOnceInTheOrderTheyFirstOccur) {
    TTypeTable table;
    for (const char* name :
         {"DELTATIME", "Binary", "STEP",  "xEnm", "DELTATIME", "REAL", "DATE", "TIME", "DELTATIMELONG",
          "K",         "deg_C",  "Bar",   "%",    "Enm",       "xenm", "m",    "nm",   "real",
          "Unknown",   "k",      "xEnmx", "STEP"}) {
        AutoFillType(table, name);
    }
    EXPECT_EQ(Rows(table),
              (std::vector<std::string>{"DELTATIME|DELTATIME|WORD", "Binary|STEP|Binary", "STEP|STEP|WORD",
                                        "xEnm|STEP|WORD", "REAL|REAL|FLOAT", "DATE|DATE|String", "TIME|TIME|WORD",
                                        "DELTATIMELONG|DELTATIMELONG|LONGWORD", "K|REAL|FLOAT", "deg_C|REAL|FLOAT",
                                        "Bar|REAL|FLOAT", "%|REAL|FLOAT", "Enm|STEP|WORD"}));
}

TEST(TypeTableTest, AnImportFillsTheTableFromItsVariableRowsOnly) {
    TImportedList list;
    // The partition is named REAL and the block STEP on purpose: both are recognisable type names,
    // but they stand in rows that are not variables and must add nothing.
    ASSERT_TRUE(ReadAdrText("{\nREAL\n\tSTEP\n\t\tv\tTIME\n\t\tw\tOdd\n\t\tx\tTIME\n", list.Grid));
    list.Types.pridej_typ("old", "REAL", "FLOAT");
    RebuildFromGrid(list);
    EXPECT_EQ(Rows(list.Types), (std::vector<std::string>{"TIME|TIME|WORD"}));
    // Odd gets no table row, yet the record keeps it as its data type.
    EXPECT_EQ(list.Records.Variables[4].DataType, "Odd");
}

TEST(TypeTableTest, AddingAndLookingUp) {
    TTypeTable table;
    // The empty name counts as present even in an empty table, and adding it leaves the table
    // empty.
    EXPECT_TRUE(table.existuje_typ(""));
    table.pridej_typ("", "STEP", "WORD");
    EXPECT_EQ(table.Count(), 0u);
    table.pridej_typ("T", "", "");
    // The first row of a name wins: the second add does not even fill in the empty types.
    table.pridej_typ("T", "REAL", "FLOAT");
    EXPECT_EQ(Rows(table), (std::vector<std::string>{"T||"}));
    EXPECT_TRUE(table.existuje_typ("T"));
    EXPECT_FALSE(table.existuje_typ("t"));
    table.Clear();
    EXPECT_FALSE(table.existuje_typ("T"));
}

TEST(TypeTableTest, ChoosingADeviceTypeSetsItsOpcType) {
    TTypeTable table;
    table.pridej_typ("A", "STEP", "Binary");
    table.ChooseDeviceType(0, "DATE");
    EXPECT_EQ(table.Row(0).OpcType, "String");
    table.ChooseOpcType(0, "FLOAT");
    // A device type choice overwrites an OPC type chosen before it, here FLOAT with WORD; an OPC
    // type chosen afterwards stands.
    table.ChooseDeviceType(0, "TIME");
    EXPECT_EQ(Rows(table), (std::vector<std::string>{"A|TIME|WORD"}));
    table.ChooseOpcType(0, "LONGWORD");
    EXPECT_EQ(table.ShownDeviceType(0), 2);
    EXPECT_EQ(table.ShownOpcType(0), 4);
    // the blank last row takes no choice and shows nothing
    table.ChooseDeviceType(1, "REAL");
    table.ChooseOpcType(1, "WORD");
    EXPECT_EQ(table.Count(), 1u);
    EXPECT_EQ(table.ShownDeviceType(1), -1);
    EXPECT_EQ(table.ShownOpcType(1), -1);
    // Row 1 now exists, but its empty device type still shows as -1, just as the blank row did.
    table.pridej_typ("E", "", "");
    EXPECT_EQ(table.ShownDeviceType(1), -1);
}

TEST(TypeTableTest, CodesOfTheNames) {
    const char* device[] = {"STEP", "REAL", "TIME", "DELTATIME", "DELTATIMELONG", "DATE"};
    const char* opc[] = {"WORD", "FLOAT", "Binary", "String", "LONGWORD"};
    // Runs parallel to the device array: the entry at a code is the OPC type that this device type
    // brings along.
    const char* defaults[] = {"WORD", "FLOAT", "WORD", "WORD", "LONGWORD", "String"};
    for (int32_t code = 0; code < 6; ++code) {
        EXPECT_EQ(DeviceTypeCodeOf(device[code]), code);
        EXPECT_EQ(DeviceTypeName(code), device[code]);
        EXPECT_EQ(DefaultOpcType(device[code]), defaults[code]);
    }
    for (int32_t code = 0; code < 5; ++code) {
        EXPECT_EQ(OpcTypeCodeOf(opc[code]), code);
        EXPECT_EQ(OpcTypeName(code), opc[code]);
    }
    EXPECT_EQ(DeviceTypeCodeOf(""), kNoDeviceType);
    EXPECT_EQ(DeviceTypeCodeOf("step"), kNoDeviceType);
    EXPECT_EQ(OpcTypeCodeOf(""), kNoOpcType);
    for (int32_t code : {-1, 6, 9}) EXPECT_EQ(DeviceTypeName(code), "");
    for (int32_t code : {-1, 5, 9}) EXPECT_EQ(OpcTypeName(code), "");
}

TEST(TypeTableTest, TypeIdOfTheFirstRowOfAName) {
    TTypeTable table;
    table.pridej_typ("R", "REAL", "FLOAT");
    // A row without a device type gives the same answer as a name that is not in the table.
    table.pridej_typ("N", "", "WORD");
    EXPECT_EQ(table.type_id("R"), 1);
    EXPECT_EQ(table.type_id("N"), kNoDeviceType);
    EXPECT_EQ(table.type_id("missing"), kNoDeviceType);
}

}  // namespace
}  // namespace configurator
