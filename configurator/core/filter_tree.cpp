#include "configurator/core/filter_tree.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace configurator {
namespace {

// The first child of parent (a top-level node for kNoNode) with a text, found in constant time while the build
// adds nodes; texts are unique among siblings, since a node is added only when none is found.
class TChildIndex {
public:
    int32_t FindOrAdd(TTreeNodes& tree, int32_t parent, const std::string& text) {
        std::string key = std::to_string(parent);
        key.push_back('/');
        key.append(text);
        auto found = nodes_.find(key);
        if (found != nodes_.end()) return found->second;
        int32_t node = tree.Add(parent, text, kUnticked);
        nodes_.emplace(std::move(key), node);
        return node;
    }

private:
    std::unordered_map<std::string, int32_t> nodes_;
};

struct TPairHash {
    size_t operator()(const std::pair<std::string_view, std::string_view>& p) const {
        size_t a = std::hash<std::string_view>()(p.first);
        return a ^ (std::hash<std::string_view>()(p.second) + 0x9e3779b9 + (a << 6) + (a >> 2));
    }
};

}  // namespace

TTreeNodes vytvor_prazdny_filtr(const TAdrGrid& grid) {
    TTreeNodes filter;
    TChildIndex index;
    const auto& rows = grid.Rows;
    const size_t n = rows.size();
    auto opensBlock = [&](size_t r) {
        return !rows[r][AdrColumn::Partition].empty() || !rows[r][AdrColumn::Block].empty();
    };
    // an empty prefix begins every text, so a row that opens a block or partition must end a member run
    auto begins = [&](size_t r, const std::string& prefix) {
        return r < n && !opensBlock(r) && isin(prefix, rows[r][AdrColumn::Variable]);
    };
    size_t r = 0;
    while (r < n) {
        ++r;  // the partition row
        while (r < n && rows[r][AdrColumn::Partition].empty()) {
            int32_t type = index.FindOrAdd(filter, kNoNode, extractblocktype(rows[r][AdrColumn::Block]));
            ++r;
            while (r < n && !opensBlock(r)) {
                const std::string& v = rows[r][AdrColumn::Variable];
                int32_t variable = index.FindOrAdd(filter, type, v);
                bool typed = !rows[r][AdrColumn::Type].empty();
                ++r;
                if (typed) continue;
                while (begins(r, v)) {
                    const std::string& m = rows[r][AdrColumn::Variable];
                    int32_t member = index.FindOrAdd(filter, variable, m);
                    bool memberTyped = !rows[r][AdrColumn::Type].empty();
                    ++r;
                    if (memberTyped) continue;
                    for (; begins(r, m); ++r) index.FindOrAdd(filter, member, rows[r][AdrColumn::Variable]);
                }
            }
        }
    }
    return filter;
}

void proved_filtr(const TTreeNodes& filter, TVariableRecords& records) {
    // Each node sets every record it names, nodes in order, so a later node naming the same records wins: the
    // records are grouped by what a node names once, and each node then visits only its own group.
    using TKey = std::pair<std::string_view, std::string_view>;
    std::unordered_map<std::string_view, std::vector<size_t>> blocks;
    std::unordered_map<TKey, std::vector<size_t>, TPairHash> variables;
    for (size_t k = 0; k < records.Variables.size(); ++k) {
        const TVariable& v = records.Variables[k];
        if (v.Level == 2) blocks[v.BlockType].push_back(k);
        if (v.Level == 3) variables[TKey(v.BlockType, v.VariableName)].push_back(k);
    }
    auto set = [&](const std::vector<size_t>* group, bool visible) {
        if (group == nullptr) return;
        for (size_t k : *group) records.Variables[k].Visible = visible;
    };
    auto groupOf = [](auto& map, const auto& key) -> const std::vector<size_t>* {
        auto found = map.find(key);
        return found == map.end() ? nullptr : &found->second;
    };
    for (int32_t t = filter.FirstTop(); t != kNoNode; t = filter[t].Next) {
        std::string_view type = filter[t].Text;
        set(groupOf(blocks, type), filter[t].State != kUnticked);
        // the variable, member and sub-member levels match alike; anything deeper takes no part
        for (int32_t c = filter[t].FirstChild; c != kNoNode; c = filter[c].Next) {
            set(groupOf(variables, TKey(type, filter[c].Text)), filter[c].State != kUnticked);
            for (int32_t m = filter[c].FirstChild; m != kNoNode; m = filter[m].Next) {
                set(groupOf(variables, TKey(type, filter[m].Text)), filter[m].State != kUnticked);
                for (int32_t s = filter[m].FirstChild; s != kNoNode; s = filter[s].Next) {
                    set(groupOf(variables, TKey(type, filter[s].Text)), filter[s].State != kUnticked);
                }
            }
        }
    }
}

bool filtr_viewBoxClick(TTreeNodes& filter, int32_t node) {
    if (node == kNoNode || !HasBox(filter[node].State)) return false;
    filter[node].State = ToggledState(filter[node].State);
    return true;
}

}  // namespace configurator
