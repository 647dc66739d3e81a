/*
 * Checks how the imported grid and its records become the tree of partitions, blocks, structures
 * and variables, and how work on the tree flows back into the records. Grid row, record and list
 * index correspond, and a node carries the index of its record, through which selection and
 * visibility are stored. zpracuj_adr builds a fresh tree each time, so what must survive a rebuild
 * has to be in the records first: uloz_visibility puts it there for the open branches, and the
 * selection calls update node and record together.
 */
#include "configurator/core/variable_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/tree_dump.h"

namespace configurator {
namespace {

using Lines = std::vector<std::string>;
using testsupport::GridRows;
using testsupport::TreeLines;

// BuildRecords leaves every record invisible, and an invisible block or variable gets no node, so
// the tests switch all of them on and then hide what they need.
TVariableRecords AllVisible(const TAdrGrid& grid) {
    TVariableRecords records = BuildRecords(grid);
    for (TVariable& v : records.Variables) v.Visible = true;
    return records;
}

TEST(VariableTreeTest, StructuresNestAndBoxesFollowTheChoice) {
    // S and S.b have no data type and are followed by rows that begin with their name, so they
    // become branches without a box. S.b.y has no type either, but no such row follows it, so it
    // is a leaf with a box.
    TAdrGrid grid = GridRows({{"P"},
                              {"", "B1:PID"},
                              {"", "", "x", "REAL"},
                              {"", "", "S"},
                              {"", "", "S.a", "BOOL"},
                              {"", "", "S.b"},
                              {"", "", "S.b.x", "INT"},
                              {"", "", "S.b.y"},
                              {"", "", "y", " "},
                              {"", "B2:PID"},
                              {"Q"},
                              {"", "C"},
                              {"", "", "z", "REAL"}});
    TVariableRecords records = AllVisible(grid);
    // The tick comes from the record: Selected gives state 2, shown as [2], and an unselected leaf
    // gets 1.
    records.Variables[4].Selected = true;  // S.a
    EXPECT_EQ(TreeLines(zpracuj_adr(grid, records)),
              (Lines{"P", "  B1:PID", "    x [1]", "    S", "      S.a [2]", "      S.b", "        S.b.x [1]",
                     "        S.b.y [1]", "    y [1]", "  B2:PID", "Q", "  C", "    z [1]"}));
    TTreeNodes tree = zpracuj_adr(grid, records);
    // A partition node carries no record, although the partition's row has one at index 0.
    EXPECT_EQ(tree[0].Record, -1);
    EXPECT_EQ(tree[1].Record, 1);
    EXPECT_EQ(tree[7].Record, 7);
}

TEST(VariableTreeTest, HiddenRowsTakeTheRowsThatBeginWithTheirName) {
    TAdrGrid grid = GridRows({{"P"},
                              {"", "B1:T"},
                              {"", "", "A", "REAL"},
                              {"", "", "AB", "REAL"},
                              {"", "", "C", "REAL"},
                              {"", "B2:T"},
                              {"", "", "v", "REAL"},
                              {"", "B3:T"},
                              {"", "", "w", "REAL"}});
    struct {
        // Hiding A at row 2 also drops AB, whose name begins with A, while C stays. Hiding rows 2
        // to 4 leaves B1 as an empty block, and hiding row 0 changes nothing, because a partition
        // is shown regardless of its Visible flag.
        std::vector<int> hidden;  // rows (0-based) without Visible
        Lines tree;
    } cases[] = {
        {{2}, {"P", "  B1:T", "    C [1]", "  B3:T", "    w [1]"}},  // B2 hidden as well below
        {{}, {"P", "  B1:T", "    A [1]", "    AB [1]", "    C [1]", "  B3:T", "    w [1]"}},
        {{2, 3, 4}, {"P", "  B1:T", "  B3:T", "    w [1]"}},
        {{0}, {"P", "  B1:T", "    A [1]", "    AB [1]", "    C [1]", "  B3:T", "    w [1]"}},
    };
    for (const auto& c : cases) {
        TVariableRecords records = AllVisible(grid);
        // v at row 6 keeps its own Visible flag and still disappears, since a hidden block takes
        // its variables along.
        records.Variables[5].Visible = false;  // B2 with its rows
        for (int r : c.hidden) records.Variables[static_cast<size_t>(r)].Visible = false;
        EXPECT_EQ(TreeLines(zpracuj_adr(grid, records)), c.tree) << c.hidden.size();
    }
}

// Every name begins with the empty one, so without this limit such a row would take in the blocks
// and partitions after it.
TEST(VariableTreeTest, ARowWithAnEmptyNameEndsAtTheNextBlockOrPartition) {
    TAdrGrid grid = GridRows({{"P"},
                              {"", "B1:T"},
                              {"", "", ""},
                              {"", "", "m", "REAL"},
                              {"", "B2:T"},
                              {"", "", "v", "REAL"},
                              {"Q"},
                              {"", "B3:T"},
                              {"", "", "w", "REAL"}});
    TVariableRecords records = AllVisible(grid);
    EXPECT_EQ(TreeLines(zpracuj_adr(grid, records)),
              (Lines{"P", "  B1:T", "    ", "      m [1]", "  B2:T", "    v [1]", "Q", "  B3:T", "    w [1]"}));
    // Hidden, the nameless row takes m with it but not B2, which starts the next block.
    records.Variables[2].Visible = false;
    EXPECT_EQ(TreeLines(zpracuj_adr(grid, records)),
              (Lines{"P", "  B1:T", "  B2:T", "    v [1]", "Q", "  B3:T", "    w [1]"}));
}

TEST(VariableTreeTest, BeforeTheFirstImportThereIsOneEmptyPartition) {
    TAdrGrid grid;
    TVariableRecords none;
    // The expected list holds one empty string, which is a single partition node without a name,
    // not an empty tree.
    EXPECT_EQ(TreeLines(zpracuj_adr(grid, none)), Lines{""});
    // right after an import nothing is visible: partitions only
    TAdrGrid imported = GridRows({{"P"}, {"", "B"}, {"", "", "v", "REAL"}, {"Q"}});
    EXPECT_EQ(TreeLines(zpracuj_adr(imported, BuildRecords(imported))), (Lines{"P", "Q"}));
}

TEST(VariableTreeTest, TheBranchesThatShowedANodeOpenAgainAfterARebuild) {
    TAdrGrid grid = GridRows({{"P"},
                              {"", "B1:T"},
                              {"", "", "S"},
                              {"", "", "S.a", "REAL"},
                              {"", "", "v", "REAL"},
                              {"", "B2:T"},
                              {"", "", "w", "REAL"},
                              {"Q"},
                              {"", "C:T"},
                              {"", "", "z", "REAL"}});
    TVariableRecords records = AllVisible(grid);
    TTreeNodes tree = zpracuj_adr(grid, records);
    ASSERT_EQ(tree.Count(), 10);
    // All rows are visible, so node and record indices agree: 2 is S, 3 is S.a, 7 is Q, 8 is C and
    // 9 is z.
    tree[0].Expanded = true;  // P
    tree[1].Expanded = true;  // B1
    tree[2].Expanded = true;  // S
    tree[8].Expanded = true;  // C, below the collapsed Q: shows nothing
    // Has to run before the rebuild, because the new tree takes its open branches from WasShown
    // and not from the old nodes.
    uloz_visibility(tree, records);
    EXPECT_TRUE(records.Variables[3].WasShown);   // S.a
    EXPECT_FALSE(records.Variables[9].WasShown);  // z
    EXPECT_FALSE(records.Variables[0].WasShown);  // a partition has no node with its record
    // S.a was displayed, so S, B1 and P open again to show it. C was expanded under the closed Q
    // and z was never displayed, so that expansion is lost.
    EXPECT_EQ(TreeLines(zpracuj_adr(grid, records)), (Lines{"P +", "  B1:T +", "    S +", "      S.a [1]", "    v [1]",
                                                            "  B2:T", "    w [1]", "Q", "  C:T", "    z [1]"}));
}

TEST(VariableTreeTest, SelectionOperations) {
    TAdrGrid grid = GridRows({{"P"},
                              {"", "B:T"},
                              {"", "", "x", "REAL"},
                              {"", "", "S"},
                              {"", "", "S.a", "REAL"},
                              {"", "H:T"},
                              {"", "", "h", "REAL"}});
    TVariableRecords records = AllVisible(grid);
    // The hidden rows come last, so nodes 0 to 4 still match records 0 to 4 and the same numbers
    // serve for both below.
    records.Variables[5].Visible = false;  // H and h have no node
    records.Variables[6].Selected = true;
    TTreeNodes tree = zpracuj_adr(grid, records);
    vybrat_vse(tree, records);
    EXPECT_EQ(TreeLines(tree), (Lines{"P", "  B:T", "    x [2]", "    S", "      S.a [2]"}));
    // The records of the block and the structure are selected too, although their nodes have no
    // box to show it.
    for (int r : {1, 2, 3, 4}) EXPECT_TRUE(records.Variables[static_cast<size_t>(r)].Selected) << r;
    EXPECT_FALSE(records.Variables[0].Selected);
    EXPECT_FALSE(records.Variables[5].Selected);

    // Works on the direct children that have a box: x is cleared, the structure S keeps its
    // selection, and S.a lies one level too deep.
    zrus_deti(tree, 1, records);  // the block
    EXPECT_EQ(TreeLines(tree), (Lines{"P", "  B:T", "    x [1]", "    S", "      S.a [2]"}));
    EXPECT_FALSE(records.Variables[2].Selected);
    for (int r : {1, 3, 4}) EXPECT_TRUE(records.Variables[static_cast<size_t>(r)].Selected) << r;
    vybrat_deti(tree, 1, records);
    EXPECT_TRUE(records.Variables[2].Selected);
    // With no node there are no children, so the call must simply do nothing.
    vybrat_deti(tree, kNoNode, records);

    vybrat_nic(tree, records);
    EXPECT_EQ(TreeLines(tree), (Lines{"P", "  B:T", "    x [1]", "    S", "      S.a [1]"}));
    for (int r : {1, 2, 3, 4}) EXPECT_FALSE(records.Variables[static_cast<size_t>(r)].Selected) << r;
    // h has no node, so the calls that walk the tree cannot reach it and its earlier selection
    // stays.
    EXPECT_TRUE(records.Variables[6].Selected);

    // The result tells whether the click changed something; on success the node's state and the
    // record's Selected change together.
    EXPECT_TRUE(promene_ViewBoxClick(tree, 2, records));
    EXPECT_EQ(tree[2].State, kTicked);
    EXPECT_TRUE(records.Variables[2].Selected);
    EXPECT_TRUE(promene_ViewBoxClick(tree, 2, records));
    EXPECT_EQ(tree[2].State, kUnticked);
    EXPECT_FALSE(records.Variables[2].Selected);
    EXPECT_FALSE(promene_ViewBoxClick(tree, 3, records));  // a structure has no box
    EXPECT_FALSE(records.Variables[3].Selected);
    EXPECT_FALSE(promene_ViewBoxClick(tree, kNoNode, records));
}

}  // namespace
}  // namespace configurator
