#include "configurator/core/tree_changes.h"

#include <string_view>
#include <unordered_map>
#include <utility>

namespace configurator {
namespace {

constexpr int32_t kShared = -2;  // a text that more than one sibling has

int32_t FirstChild(const TTreeNodes& tree, int32_t parent) {
    return parent == kNoNode ? tree.FirstTop() : tree[parent].FirstChild;
}

}  // namespace

TTreeChanges ChangesBetween(const TTreeNodes& shown, const TTreeNodes& now) {
    TTreeChanges changes;
    changes.Kept.assign(static_cast<size_t>(now.Count()), kNoNode);
    const std::vector<int32_t> shownSizes = shown.SubtreeSizes(), nowSizes = now.SubtreeSizes();
    std::unordered_map<std::string_view, int32_t> place;  // text of a shown sibling, its place among them
    std::vector<int32_t> siblings;
    std::vector<std::pair<int32_t, int32_t>> parents{{kNoNode, kNoNode}};  // shown, now
    while (!parents.empty()) {
        auto [shownParent, nowParent] = parents.back();
        parents.pop_back();
        place.clear();
        siblings.clear();
        for (int32_t child = FirstChild(shown, shownParent); child != kNoNode; child = shown[child].Next) {
            auto [at, fresh] = place.emplace(shown[child].Text, static_cast<int32_t>(siblings.size()));
            if (!fresh) at->second = kShared;
            siblings.push_back(child);
        }
        auto gone = [&](int32_t node) {
            changes.Gone.push_back(node);
            changes.Nodes += shownSizes[static_cast<size_t>(node)];
        };
        size_t next = 0;  // the first shown sibling neither kept nor gone yet
        int32_t before = kNoNode;
        for (int32_t child = FirstChild(now, nowParent); child != kNoNode; before = child, child = now[child].Next) {
            auto at = place.find(now[child].Text);
            int32_t match = at == place.end() ? kNoNode : at->second;
            if (match >= static_cast<int32_t>(next) &&
                HasBox(shown[siblings[static_cast<size_t>(match)]].State) == HasBox(now[child].State)) {
                for (; next < static_cast<size_t>(match); ++next) gone(siblings[next]);
                int32_t kept = siblings[next++];
                changes.Kept[static_cast<size_t>(child)] = kept;
                parents.emplace_back(kept, child);
                continue;
            }
            changes.Added.push_back(TTreeAddition{child, before});
            changes.Nodes += nowSizes[static_cast<size_t>(child)];
        }
        for (; next < siblings.size(); ++next) gone(siblings[next]);
    }
    return changes;
}

}  // namespace configurator
