/*
 * Checks the filter that decides which variables of an imported grid are shown.
 * vytvor_prazdny_filtr derives a tree from the grid with block types on top and variable names
 * below, proved_filtr carries its ticks over to the Visible flags of the records, and zpracuj_adr
 * builds the displayed tree from grid and records. The records are the shared state, so flags last
 * from one application to the next, and uloz_visibility has to save the old tree's state into them
 * before that tree is rebuilt. A random test compares proved_filtr with the plain scan in
 * ApplyByScan.
 */
#include "configurator/core/filter_tree.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "configurator/core/adr_import.h"
#include "configurator/core/device_file.h"
#include "configurator/core/variable_tree.h"
#include "tests/support/filter_by_scan.h"
#include "tests/support/tree_dump.h"

namespace configurator {
namespace {

using Lines = std::vector<std::string>;
using testsupport::ApplyByScan;
using testsupport::GridRows;
using testsupport::TreeLines;

TEST(FilterTreeTest, ANewFilterMergesTheBlocksOfOneType) {
    TAdrGrid grid = GridRows({{"P"},
                              {"", "K1:PID"},
                              {"", "", "x", "REAL"},
                              {"", "", "S"},
                              {"", "", "S.a", "REAL"},
                              {"", "", "S.b"},
                              {"", "", "S.b.x"},
                              {"", "K2:PID"},
                              {"", "", "y", "REAL"},
                              {"", "", "x", "REAL"},
                              {"", "", "S"},
                              {"", "", "S.c", "REAL"},
                              {"", "", "S.b"},
                              {"", "", "S.b.z", "REAL"},
                              {"Q"},
                              {"", "plain"},
                              {"", "", "p", "REAL"},
                              {"", "A:B:C"},
                              {"", "K3:PID"},
                              {"", "", "w", "REAL"},
                              {"", "also_plain"},
                              {"", "", "q", "REAL"}});
    TVariableRecords records = BuildRecords(grid);
    // The type is what follows the first colon, so "A:B:C" gives "B:C", and both blocks without a
    // colon share the type with the empty text. Names are merged in order of first appearance: K2
    // adds S.b.z to the S.b that K1 brought, and K3 adds w at the end of PID.
    TTreeNodes filter = vytvor_prazdny_filtr(grid);
    EXPECT_EQ(TreeLines(filter),
              (Lines{"PID [1]", "  x [1]", "  S [1]", "    S.a [1]", "    S.b [1]", "      S.b.x [1]",
                     "      S.b.z [1]", "    S.c [1]", "  y [1]", "  w [1]", " [1]", "  p [1]", "  q [1]", "B:C [1]"}));
    // nothing is applied
    for (const TVariable& v : records.Variables) EXPECT_FALSE(v.Visible);
}

TEST(FilterTreeTest, ARowWithAnEmptyNameDoesNotTakeTheNextBlocks) {
    TAdrGrid grid = GridRows({{"P"}, {"", "B:T"}, {"", "", ""}, {"", "", "m"}, {"", "C:U"}, {"", "", "v", "REAL"}});
    // The nameless row has no data type either and takes m as its child, but the block C:U must
    // still start a new top node.
    EXPECT_EQ(TreeLines(vytvor_prazdny_filtr(grid)), (Lines{"T [1]", "   [1]", "    m [1]", "U [1]", "  v [1]"}));
}

class FilterApplication : public ::testing::Test {
protected:
    // Record numbers follow the grid rows, and tests rely on them: 0 is P, 1 K1, 2 to 4 its x, S
    // and S.a, 5 K2, 6 and 7 its x and y, 8 M and 9 its x.
    FilterApplication()
        : grid_(GridRows({{"P"},
                          {"", "K1:PID"},
                          {"", "", "x", "REAL"},
                          {"", "", "S"},
                          {"", "", "S.a", "REAL"},
                          {"", "K2:PID"},
                          {"", "", "x", "REAL"},
                          {"", "", "y", "REAL"},
                          {"", "M:MOT"},
                          {"", "", "x", "REAL"}})),
          records_(BuildRecords(grid_)),
          filter_(vytvor_prazdny_filtr(grid_)) {}

    // the node of the filter with that text, found in tree order
    int32_t Node(const std::string& path) {
        for (int32_t node : filter_.TreeOrder()) {
            std::string full;
            // Climbs to the top and puts each parent's text in front, so S.a becomes "S/S.a" and
            // then "PID/S/S.a". The path is needed because a name such as x occurs under more than
            // one type.
            for (int32_t a = node; a != kNoNode; a = filter_[a].Parent) {
                full = filter_[a].Text + (full.empty() ? "" : "/" + full);
            }
            if (full == path) return node;
        }
        ADD_FAILURE() << path;
        return kNoNode;
    }
    void Tick(std::initializer_list<const char*> paths, int32_t state = kTicked) {
        for (const char* p : paths) filter_[Node(p)].State = state;
    }
    // Applies the filter to the same records each time, so the steps of a test build on each
    // other.
    Lines Shown() {
        proved_filtr(filter_, records_);
        return TreeLines(zpracuj_adr(grid_, records_));
    }

    // Must stay the first member: records_ and filter_ are built from it, and members are
    // initialised in the order of declaration.
    TAdrGrid grid_;
    TVariableRecords records_;
    TTreeNodes filter_;
};

TEST_F(FilterApplication, ATypeShowsItsBlocksAndANameItsRowsInEveryBlockOfTheType) {
    Tick({"PID"});
    EXPECT_EQ(Shown(), (Lines{"P", "  K1:PID", "  K2:PID"}));
    Tick({"PID/x"});
    EXPECT_EQ(Shown(), (Lines{"P", "  K1:PID", "    x [1]", "  K2:PID", "    x [1]"}));
    // Ticking S brings its own row but not S.a, which has a node of its own; K2 has no S and stays
    // as it was.
    Tick({"PID/S"});
    EXPECT_EQ(Shown(), (Lines{"P", "  K1:PID", "    x [1]", "    S", "  K2:PID", "    x [1]"}));
    // MOT/x shows nothing yet, because its type is still unticked.
    Tick({"PID/S/S.a", "MOT/x"});
    EXPECT_EQ(Shown(), (Lines{"P", "  K1:PID", "    x [1]", "    S", "      S.a [1]", "  K2:PID", "    x [1]"}));
    // an unticked type hides its blocks whatever their names say
    Tick({"PID"}, kUnticked);
    // The partition P stays although nothing below it is shown.
    EXPECT_EQ(Shown(), (Lines{"P"}));
    // every state but unticked counts as ticked
    Tick({"PID"}, 0);
    Tick({"MOT"}, 3);
    EXPECT_EQ(Shown(), (Lines{"P", "  K1:PID", "    x [1]", "    S", "      S.a [1]", "  K2:PID", "    x [1]",
                              "  M:MOT", "    x [1]"}));
}

TEST_F(FilterApplication, RecordsThatNoNodeNamesKeepTheirFlags) {
    records_.Variables[0].Visible = true;  // a partition record is never touched
    records_.Variables[7].Visible = true;  // y
    // The new filter names only PID and a variable that no block has, so K1 becomes visible
    // through its type, while x and y have no node and keep the flags they had.
    filter_.Clear();
    int32_t pid = filter_.Add(kNoNode, "PID", kTicked);
    filter_.Add(pid, "nothing", kUnticked);
    proved_filtr(filter_, records_);
    EXPECT_TRUE(records_.Variables[0].Visible);
    EXPECT_TRUE(records_.Variables[7].Visible);
    EXPECT_TRUE(records_.Variables[1].Visible);
    EXPECT_FALSE(records_.Variables[2].Visible);
    EXPECT_FALSE(records_.Variables[8].Visible);  // M:MOT
}

TEST_F(FilterApplication, AClickTurnsABoxAndTheChildrenOperationsTouchOnlyDirectChildren) {
    int32_t pid = Node("PID");
    EXPECT_TRUE(filtr_viewBoxClick(filter_, pid));
    EXPECT_EQ(filter_[pid].State, kTicked);
    // S.a lies two levels below PID and must stay unticked, while S directly below it changes.
    SetChildrenState(filter_, pid, kUnticked, kTicked);
    EXPECT_EQ(filter_[Node("PID/S")].State, kTicked);
    EXPECT_EQ(filter_[Node("PID/S/S.a")].State, kUnticked);
    filter_[pid].State = kNoBox;
    EXPECT_FALSE(filtr_viewBoxClick(filter_, pid));
    EXPECT_EQ(filter_[pid].State, kNoBox);
    // A state other than unticked counts as ticked, so a click on 4 clears the box instead of
    // setting it.
    filter_[pid].State = 4;
    EXPECT_TRUE(filtr_viewBoxClick(filter_, pid));
    EXPECT_EQ(filter_[pid].State, kUnticked);
}

TEST_F(FilterApplication, AnApplicationKeepsOpenTheBranchesThatStillShowANodeShownBefore) {
    Tick({"PID", "PID/x", "PID/S", "PID/S/S.a", "MOT", "MOT/x"});
    proved_filtr(filter_, records_);
    TTreeNodes tree = zpracuj_adr(grid_, records_);
    // Nodes are numbered in display order here: 0 is P, 1 K1, 2 its x and 3 its S.
    tree[0].Expanded = true;  // P
    tree[1].Expanded = true;  // K1
    tree[3].Expanded = true;  // S
    Tick({"PID/x"}, kUnticked);
    // Has to come before the rebuild, since the expanded flags exist only in the old tree until
    // they are copied to the records. K1 stays open although its x goes, because S is still shown
    // in it.
    uloz_visibility(tree, records_);
    proved_filtr(filter_, records_);
    tree = zpracuj_adr(grid_, records_);
    EXPECT_EQ(TreeLines(tree),
              (Lines{"P +", "  K1:PID +", "    S +", "      S.a [1]", "  K2:PID", "  M:MOT", "    x [1]"}));
}

TEST(FilterTreeTest, TheApplicationGivesWhatEveryNodeAgainstEveryRecordGives) {
    // The fixed seed repeats the same 50 grids on each run, so a failure can be reproduced from
    // the round and record number it prints.
    std::mt19937 random(7);
    auto pick = [&](std::initializer_list<const char*> texts) {
        return std::string(texts.begin()[random() % texts.size()]);
    };
    for (int round = 0; round < 50; ++round) {
        TAdrGrid grid;
        grid.Rows.clear();
        for (int r = 0; r < 200; ++r) {
            TAdrRow row;
            // One row in eight on average is a partition and one a block; the other six are
            // variables, which gives blocks enough rows to nest and to repeat names.
            switch (random() % 8) {
            case 0: row[AdrColumn::Partition] = pick({"P", "Q"}); break;
            case 1: row[AdrColumn::Block] = pick({"K1:PID", "K2:PID", "M:MOT", "plain", "A:B:C"}); break;
            default:
                row[AdrColumn::Variable] = pick({"", "x", "S", "S.a", "S.b", "S.b.x", "y"});
                row[AdrColumn::Type] = pick({"", "REAL"});
            }
            grid.Rows.push_back(row);
        }
        TVariableRecords records = BuildRecords(grid);
        // Random flags at the start reveal an application that touches records it should leave
        // alone; if all began as false, a wrong reset would go unnoticed.
        for (TVariable& v : records.Variables) v.Visible = random() % 2;
        TTreeNodes filter = vytvor_prazdny_filtr(grid);
        // a loaded filter can name a type twice, hold any state and go deeper
        int32_t again = filter.Add(kNoNode, "PID", kUnticked);
        // The innermost call runs first, giving the chain S, S.b, S.b.x, y below the second PID.
        int32_t deep = filter.Add(filter.Add(filter.Add(filter.Add(again, "S", 1), "S.b", 0), "S.b.x", 2), "y", 1);
        filter.Add(deep, "x", 1);
        for (int32_t node = 0; node < filter.Count(); ++node) {
            // Yields states from -1 to 3, so nodes without a box and states beyond ticked are
            // covered too.
            filter[node].State = static_cast<int32_t>(random() % 5) - 1;
        }
        // Copied before either application, so that both start from the same flags.
        TVariableRecords expected = records;
        ApplyByScan(filter, expected);
        proved_filtr(filter, records);
        for (size_t k = 0; k < records.Variables.size(); ++k) {
            ASSERT_EQ(records.Variables[k].Visible, expected.Variables[k].Visible) << round << " " << k;
        }
    }
}

TEST(FilterTreeTest, TheVariablesTickedBelowTheFilterAreTheOnesExported) {
    TImportedList list;
    ASSERT_TRUE(
        ReadAdrText("list\n{\n"
                    "P\n"
                    "\tK1:PID\n"
                    "\t\tx\tREAL\t0\t1\tr/w\tKLValue\t10\t4\n"
                    "\t\ty\tREAL\t0\t1\tr/w\tKLValue\t11\t4\n"
                    "\t\tS\n"
                    "\t\tS.a\tSTEP\t0\t1\tr\tPAValue\t12\n"
                    "\tK2:PID\n"
                    "\t\tx\tREAL\t0\t1\tr/w\tKLValue\t20\t4\n"
                    "\tM:MOT\n"
                    "\t\tx\tREAL\t0\t1\tr/w\tKLValue\t30\t4\n",
                    list.Grid));
    // Fills the records and types from the grid; the filter and the tree below depend on it.
    RebuildFromGrid(list);
    TTreeNodes filter = vytvor_prazdny_filtr(list.Grid);
    TTreeNodes tree = zpracuj_adr(list.Grid, list.Records);
    // tick the type, then its names: x, y and S, not S.a
    filtr_viewBoxClick(filter, filter.FirstTop());
    SetChildrenState(filter, filter.FirstTop(), kUnticked, kTicked);
    uloz_visibility(tree, list.Records);
    proved_filtr(filter, list.Records);
    tree = zpracuj_adr(list.Grid, list.Records);
    // the header's "{" line is the grid's first row, a partition
    ASSERT_EQ(TreeLines(tree),
              (Lines{"{", "P", "  K1:PID", "    x [1]", "    y [1]", "    S", "  K2:PID", "    x [1]"}));
    // By position in the list above, 2 is K1, 4 its y and 7 the x of K2. Ticking K1's children and
    // then taking y off leaves x at address 10, and with K2's x at address 20 two variables are
    // exported. M's x is hidden and was never ticked.
    vybrat_deti(tree, 2, list.Records);           // K1's boxes
    promene_ViewBoxClick(tree, 4, list.Records);  // y off again
    promene_ViewBoxClick(tree, 7, list.Records);  // K2's x
    TComposedFile file = ComposeDeviceFile("", TDeviceSettings(), list.Types, list.Records);
    ASSERT_TRUE(file.Ok) << file.Message;
    EXPECT_EQ(file.Exported, 2);
    EXPECT_NE(file.Text.find("Adresa#1=10\r\n"), std::string::npos);
    EXPECT_NE(file.Text.find("Adresa#2=20\r\n"), std::string::npos);
}

}  // namespace
}  // namespace configurator
