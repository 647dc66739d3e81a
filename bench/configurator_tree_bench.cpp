// Filter application and the variables tree's rebuild for an address list of 50,000 variables and a filter of
// 1,000 nodes, beside the application that compares every node with every record.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "configurator/core/filter_tree.h"
#include "configurator/core/variable_tree.h"
#include "tests/support/filter_by_scan.h"

namespace {

using namespace configurator;
using testsupport::ApplyByScan;

// 10 partitions of 250 blocks; 50 block types; each block 16 typed variables and a structure of two members,
// so the new filter has 50 types with 19 names each.
TAdrGrid Grid() {
    TAdrGrid grid;
    // The grid is to hold only the rows added below, whatever a new one starts with.
    grid.Rows.clear();
    // Fills the four columns that matter here and leaves the rest of the row as constructed.
    auto row = [&](std::string p, std::string b, std::string v, std::string t) {
        TAdrRow r;
        r[AdrColumn::Partition] = std::move(p);
        r[AdrColumn::Block] = std::move(b);
        r[AdrColumn::Variable] = std::move(v);
        r[AdrColumn::Type] = std::move(t);
        grid.Rows.push_back(std::move(r));
    };
    for (int p = 0; p < 10; ++p) {
        row("Part" + std::to_string(p), "", "", "");
        for (int b = 0; b < 250; ++b) {
            // Block numbers run on through the partitions: p = 3, b = 7 gives block 757, written
            // as K757:T7. Each of the 50 types is therefore shared by 50 blocks.
            int block = p * 250 + b;
            row("", "K" + std::to_string(block) + ":T" + std::to_string(block % 50), "", "");
            for (int v = 0; v < 16; ++v) row("", "", "v" + std::to_string(v), "REAL");
            // The structure's own row has no type; its members follow it and repeat its name
            // before the dot.
            row("", "", "S", "");
            row("", "", "S.a", "REAL");
            row("", "", "S.b", "REAL");
        }
    }
    return grid;
}

// Shortest of the repeats in milliseconds. The repeats share whatever run captures, so each one
// starts from the state the previous one left, and the last result stays with the caller.
template <typename TRun>
double BestMs(int repeats, TRun run) {
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        auto start = std::chrono::steady_clock::now();
        run();
        std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

}  // namespace

int main() {
    TAdrGrid grid = Grid();
    TVariableRecords records = BuildRecords(grid);
    TTreeNodes filter;
    double build = BestMs(5, [&] { filter = vytvor_prazdny_filtr(grid); });
    // every type and every other name ticked
    for (int32_t node = 0; node < filter.Count(); ++node) {
        filter[node].State = filter[node].Level == 0 || node % 2 == 0 ? kTicked : kUnticked;
    }
    std::printf("records %d, filter nodes %d\n", records.VariableCount(), filter.Count());
    std::printf("new filter:                 %9.2f ms\n", build);

    // Copied before either application runs, so both start from the same flags and can be compared
    // afterwards.
    TVariableRecords scanned = records;
    // Every node against every record is some 1,000 x 50,000 = 50 million comparisons, done in a
    // single repeat.
    double scan = BestMs(1, [&] { ApplyByScan(filter, scanned); });
    double applied = BestMs(5, [&] { proved_filtr(filter, records); });
    // The scan serves as the reference: one differing Visible flag turns the printed answer to NO
    // and the exit code to 1.
    bool same = true;
    for (size_t k = 0; k < records.Variables.size(); ++k) {
        same = same && records.Variables[k].Visible == scanned.Variables[k].Visible;
    }
    std::printf("apply, node by record scan: %9.2f ms\n", scan);
    std::printf("apply:                      %9.2f ms (same flags: %s)\n", applied, same ? "yes" : "NO");

    TTreeNodes tree = zpracuj_adr(grid, records);
    // Opens every seventh node, so that the tree is a mix of open and closed nodes when its state
    // is recorded.
    for (int32_t node = 0; node < tree.Count(); node += 7) tree[node].Expanded = true;
    // Has to come before the rebuild, which replaces the tree; after that the records are the only
    // place left that could hold its state.
    double saved = BestMs(5, [&] { uloz_visibility(tree, records); });
    double rebuilt = BestMs(5, [&] { tree = zpracuj_adr(grid, records); });
    std::printf("tree nodes %d\n", tree.Count());
    std::printf("record what is shown:       %9.2f ms\n", saved);
    std::printf("tree rebuild:               %9.2f ms\n", rebuilt);
    return same ? 0 : 1;
}
