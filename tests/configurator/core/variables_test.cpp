/*
 * Checks how grid rows become variable records and how records are found again. BuildRecords goes
 * through the rows once, carrying the last partition and block forward, and gives each record a
 * proposed name for display and an original name for lookup. The lookup then has a direct search
 * and an index, which must agree.
 */
#include "configurator/core/variables.h"

#include <gtest/gtest.h>

#include "configurator/core/adr_import.h"

namespace configurator {
namespace {

// EXPECT_TRUE is needed here, because the ASSERT macros return without a value and do not compile
// in a function that returns a grid.
TAdrGrid GridOf(const char* text) {
    TAdrGrid grid;
    EXPECT_TRUE(ReadAdrText(text, grid));
    return grid;
}

TEST(VariablesTest, ProposedNamesAndBlockTypes) {
    struct {
        const char* partition;
        const char* block;
        const char* variable;
        const char* name;
    } cases[] = {
        {"A", "B2:PID", "x.y:z", "A.B2.x_y_z"}, {"A", "B2:PID", "", "A.B2."},
        {"P.1", "B", "v", "P.1.B.v"},           {"", "", "", ".."},
        {"A", "B:T:X", "a b$c", "A.B.a b$c"},
    };
    // The block loses everything from its first colon on, and dots and colons in the variable
    // become underscores. The partition keeps its dot, blanks and dollar signs stay, and an empty
    // part still leaves its separator.
    for (const auto& c : cases) EXPECT_EQ(reliance_name(c.partition, c.block, c.variable), c.name);
    // The type is what follows the first colon, so a second colon belongs to it.
    EXPECT_EQ(extractblocktype("B:T:X"), "T:X");
    EXPECT_EQ(extractblocktype("B:"), "");
    EXPECT_EQ(extractblocktype("B"), "");
    EXPECT_TRUE(isin("", "x"));
    EXPECT_TRUE(isin("ab", "ab"));
    EXPECT_TRUE(isin("ab", "abc"));
    EXPECT_FALSE(isin("abc", "ab"));
    EXPECT_FALSE(isin("Ab", "abc"));
}

TEST(VariablesTest, OneRecordPerRowWithThePartitionAndBlockSeenLast) {
    TAdrGrid grid = GridOf(
        "{\n"
        "A\n"
        "\tB2:PID\n"
        "\t\tx.y:z\tREAL\t-5\t5\tr/w\tKLValue\t$1F\t4\n"
        "C\n"
        "\t\tearly\tSTEP\t\t\tr\tPAValue\t7\n"
        "\tD\n"
        "\t\ts\n");
    TVariableRecords records = BuildRecords(grid);
    // The opening brace counts as row 0, which puts partition A at index 1 and its first variable
    // at 3.
    ASSERT_EQ(records.VariableCount(), 8);
    const TVariable& partition = records.Variables[1];
    EXPECT_EQ(partition.Level, 1);
    EXPECT_EQ(partition.Name, "A..");
    EXPECT_EQ(partition.OriginalName, "A$$");
    EXPECT_EQ(partition.Priority, 0);
    EXPECT_EQ(partition.BlockType, "");
    const TVariable& block = records.Variables[2];
    EXPECT_EQ(block.Level, 2);
    EXPECT_EQ(block.Name, "A.B2.");
    EXPECT_EQ(block.OriginalName, "A$B2:PID$");
    EXPECT_EQ(block.BlockType, "PID");
    EXPECT_EQ(block.Priority, 0);
    const TVariable& v = records.Variables[3];
    EXPECT_EQ(v.Level, 3);
    EXPECT_EQ(v.Name, "A.B2.x_y_z");
    // The original name joins the unchanged texts with dollar signs, so it keeps the block type
    // and the punctuation that the proposed name drops.
    EXPECT_EQ(v.OriginalName, "A$B2:PID$x.y:z");
    EXPECT_EQ(v.VariableName, "x.y:z");
    EXPECT_EQ(v.DataType, "REAL");
    EXPECT_EQ(v.LowLimit, "-5");
    EXPECT_EQ(v.HiLimit, "5");
    EXPECT_EQ(v.Access, "r/w");
    EXPECT_EQ(v.Namespace, "KLValue");
    EXPECT_EQ(v.Address, "$1F");
    EXPECT_EQ(v.Size, "4");
    EXPECT_EQ(v.BlockType, "PID");
    EXPECT_EQ(v.Priority, 1);
    // A fresh record is neither selected nor visible; that is left to later steps.
    EXPECT_FALSE(v.Selected || v.Visible || v.WasShown);
    // a partition row keeps the block, so a variable before the partition's first block carries the old one
    EXPECT_EQ(records.Variables[4].BlockType, "");
    EXPECT_EQ(records.Variables[5].Name, "C.B2.early");
    EXPECT_EQ(records.Variables[5].OriginalName, "C$B2:PID$early");
    EXPECT_EQ(records.Variables[5].BlockType, "PID");
    EXPECT_EQ(records.Variables[7].Name, "C.D.s");
    // The row ends after the name, and the columns it lacks read as empty.
    EXPECT_EQ(records.Variables[7].DataType, "");
}

TEST(VariablesTest, FindVarGivesTheFirstMatchAndTheIndexAgrees) {
    TVariableRecords records = BuildRecords(GridOf("{\nA\n\tB\n\t\tv\n\t\tw\nA\n\tB\n\t\tv\n"));
    for (const char* name : {"A$B$v", "A$B$w", "A$$", "A$B$", "{$$", "a$B$v", "", "A$B$v "}) {
        SCOPED_TRACE(name);
        int32_t k = find_var(records, name);
        // A$B$v stands at rows 3 and 7. An index that let the later row replace the earlier one
        // would give 7 where the search gives 3.
        EXPECT_EQ(TFirstMatchIndex(records).Find(name), k);
        if (k >= 0) {
            EXPECT_EQ(records.Variables[k].OriginalName, name);
        }
    }
    EXPECT_EQ(find_var(records, "A$B$v"), 3);
    EXPECT_EQ(find_var(records, "a$B$v"), -1);
}

TEST(VariablesTest, AnImportOfAFileThatCannotBeOpenedChangesNothing) {
    TImportedList list;
    list.Grid = GridOf("{\n\t\tv\tREAL\n");
    RebuildFromGrid(list);
    ASSERT_EQ(list.Types.Count(), 1u);
    EXPECT_FALSE(ImportAdr("/nonexistent folder/x.adr", list));
    // The two records are the brace and v; the failed open must come before anything in the list
    // is cleared.
    EXPECT_EQ(list.Records.VariableCount(), 2);
    EXPECT_EQ(list.Grid.Rows.size(), 2u);
    EXPECT_EQ(list.Types.Count(), 1u);
}

}  // namespace
}  // namespace configurator
