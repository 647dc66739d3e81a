/*
 * Turns the flat address grid into a tree and keeps box states, record choices and expansion in
 * step. Build goes through the rows from top to bottom, taking nesting from filled partition and
 * block cells and, below a block, from names that begin with the name above them. Nodes below the
 * partitions carry their grid row's index, which is also the record's index, so grid and records
 * must belong together. Before a rebuild uloz_visibility has to store what is displayed in
 * WasShown, from which zpracuj_adr opens the branches again.
 */
#include "configurator/core/variable_tree.h"

#include <string>

namespace configurator {
namespace {

class TGridWalk {
public:
    TGridWalk(const TAdrGrid& grid, const TVariableRecords& records) : grid_(grid), records_(records) {}

    size_t Rows() const { return grid_.Rows.size(); }
    const std::string& Cell(size_t r, size_t column) const { return grid_.Rows[r][column]; }
    bool Typed(size_t r) const { return !Cell(r, AdrColumn::Type).empty(); }
    // a row past the records (only before the first import) is read as hidden
    bool Visible(size_t r) const { return r < records_.Variables.size() && records_.Variables[r].Visible; }
    int32_t Box(size_t r) const { return records_.Variables[r].Selected ? kTicked : kUnticked; }
    bool OpensBlock(size_t r) const {
        return !Cell(r, AdrColumn::Partition).empty() || !Cell(r, AdrColumn::Block).empty();
    }
    // an empty prefix begins every text, so a row that opens a block or partition must end a member run
    bool Begins(size_t r, const std::string& prefix) const {
        return r < Rows() && !OpensBlock(r) && isin(prefix, Cell(r, AdrColumn::Variable));
    }
    size_t SkipRun(size_t r, const std::string& prefix) const {
        // Steps past r before the first test, so at least one row is consumed and the caller's
        // loop moves on. With Pump at r as the prefix and rows Pump.On, Pump.Off and Valve after
        // it, the result is the row of Valve.
        for (++r; Begins(r, prefix); ++r) {
        }
        return r;
    }

private:
    const TAdrGrid& grid_;
    const TVariableRecords& records_;
};

void Build(const TGridWalk& g, TTreeNodes& tree) {
    const size_t n = g.Rows();
    size_t r = 0;
    while (r < n) {
        // The row that starts a partition gives only this node, without a record, so a block named
        // on the same row gets no node of its own.
        int32_t partition = tree.Add(kNoNode, g.Cell(r, AdrColumn::Partition), kNoBox);
        ++r;
        while (r < n && g.Cell(r, AdrColumn::Partition).empty()) {
            if (!g.Visible(r)) {
                for (++r; r < n && !g.OpensBlock(r); ++r) {
                }
                continue;
            }
            int32_t block = tree.Add(partition, g.Cell(r, AdrColumn::Block), kNoBox, static_cast<int32_t>(r));
            ++r;
            while (r < n && !g.OpensBlock(r)) {
                const std::string& v = g.Cell(r, AdrColumn::Variable);
                if (!g.Visible(r)) {
                    r = g.SkipRun(r, v);
                    continue;
                }
                bool typed = g.Typed(r);
                int32_t variable = tree.Add(block, v, typed ? g.Box(r) : kNoBox, static_cast<int32_t>(r));
                ++r;
                if (typed) continue;
                // An untyped row is a structure, and the rows that begin with its name are its
                // members: untyped Pump, untyped Pump.Cmd and typed Pump.Cmd.On come out as
                // variable, member and sub-member. A typed row is a leaf and does not get here.
                while (g.Begins(r, v)) {
                    const std::string& m = g.Cell(r, AdrColumn::Variable);
                    if (!g.Visible(r)) {
                        r = g.SkipRun(r, m);
                        continue;
                    }
                    bool memberTyped = g.Typed(r);
                    int32_t member = tree.Add(variable, m, memberTyped ? g.Box(r) : kNoBox, static_cast<int32_t>(r));
                    ++r;
                    if (memberTyped) continue;
                    for (; g.Begins(r, m); ++r) {
                        if (!g.Visible(r)) continue;
                        tree.Add(member, g.Cell(r, AdrColumn::Variable), g.Box(r), static_cast<int32_t>(r));
                    }
                }
            }
        }
    }
}

void ChooseChildren(TTreeNodes& tree, int32_t node, TVariableRecords& records, int32_t from, int32_t to,
                    bool selected) {
    for (int32_t c : SetChildrenState(tree, node, from, to)) {
        if (tree[c].Record >= 0) records.Variables[static_cast<size_t>(tree[c].Record)].Selected = selected;
    }
}

void ChooseAll(TTreeNodes& tree, TVariableRecords& records, int32_t from, int32_t to, bool selected) {
    for (int32_t node = 0; node < tree.Count(); ++node) {
        TTreeNode& n = tree[node];
        if (n.State == from) n.State = to;
        // Set apart from the box, so a node without a box, such as a block, has its record chosen
        // as well.
        if (n.Record >= 0) records.Variables[static_cast<size_t>(n.Record)].Selected = selected;
    }
}

}  // namespace

TTreeNodes zpracuj_adr(const TAdrGrid& grid, const TVariableRecords& records) {
    TTreeNodes tree;
    Build(TGridWalk(grid, records), tree);
    for (int32_t node = 0; node < tree.Count(); ++node) {
        int32_t record = tree[node].Record;
        if (record < 0 || !records.Variables[static_cast<size_t>(record)].WasShown) continue;
        // Stops at the first expanded ancestor, because everything above it was opened when it
        // was; siblings then do not climb the same path again.
        for (int32_t a = tree[node].Parent; a != kNoNode && !tree[a].Expanded; a = tree[a].Parent) {
            tree[a].Expanded = true;
        }
    }
    return tree;
}

void uloz_visibility(const TTreeNodes& tree, TVariableRecords& records) {
    for (TVariable& v : records.Variables) v.WasShown = false;
    for (int32_t node = 0; node < tree.Count(); ++node) {
        int32_t record = tree[node].Record;
        // A branch left open under a collapsed one counts as not displayed, so it comes back
        // closed after a rebuild. Partitions have no record and reopen only through the nodes
        // below them.
        if (record >= 0) records.Variables[static_cast<size_t>(record)].WasShown = tree.IsDisplayed(node);
    }
}

bool promene_ViewBoxClick(TTreeNodes& tree, int32_t node, TVariableRecords& records) {
    if (node == kNoNode || !HasBox(tree[node].State)) return false;
    tree[node].State = ToggledState(tree[node].State);
    int32_t record = tree[node].Record;
    if (record >= 0) {
        TVariable& v = records.Variables[static_cast<size_t>(record)];
        v.Selected = !v.Selected;
    }
    return true;
}

void vybrat_vse(TTreeNodes& tree, TVariableRecords& records) { ChooseAll(tree, records, kUnticked, kTicked, true); }

void vybrat_nic(TTreeNodes& tree, TVariableRecords& records) { ChooseAll(tree, records, kTicked, kUnticked, false); }

void vybrat_deti(TTreeNodes& tree, int32_t node, TVariableRecords& records) {
    ChooseChildren(tree, node, records, kUnticked, kTicked, true);
}

void zrus_deti(TTreeNodes& tree, int32_t node, TVariableRecords& records) {
    ChooseChildren(tree, node, records, kTicked, kUnticked, false);
}

}  // namespace configurator
