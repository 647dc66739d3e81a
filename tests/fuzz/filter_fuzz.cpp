// Arbitrary bytes as a filter's tree file and, after the first 0xFF byte, its state file: what reads back writes
// out and reads again to the same nodes, states and flags.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "configurator/core/filter_files.h"

using namespace configurator;

namespace {

// Pairs the nodes by their place in tree order, not by index, so two trees that number their nodes
// differently can still match.
bool SameShape(const TTreeNodes& a, const TTreeNodes& b, bool withStates) {
    if (a.Count() != b.Count()) return false;
    auto orderA = a.TreeOrder();
    auto orderB = b.TreeOrder();
    for (size_t i = 0; i < orderA.size(); ++i) {
        const TTreeNode& x = a[orderA[i]];
        const TTreeNode& y = b[orderB[i]];
        if (x.Text != y.Text || x.Level != y.Level) return false;
        if (withStates && (x.State != y.State || x.Expanded != y.Expanded)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Only the first 0xFF splits: the bytes A, FF, B, FF, C give the tree text A and the state
    // text B, FF, C. Without one, everything is tree text and the state text is empty.
    size_t split = bytes.find('\xFF');
    std::string_view treeText = bytes.substr(0, split);
    std::string_view stateText = split == std::string_view::npos ? std::string_view() : bytes.substr(split + 1);

    TTreeNodes filter;
    std::string message;
    bool read = ReadFilterTree(treeText, filter, message);
    if (read != message.empty()) std::abort();
    // The checks from here on run after a refused read too, so whatever nodes it leaves must still
    // form a whole tree.
    if (filter.TreeOrder().size() != static_cast<size_t>(filter.Count())) std::abort();
    for (int32_t node = 0; node < filter.Count(); ++node) {
        const TTreeNode& n = filter[node];
        if (n.State != kNoBox || n.Expanded) std::abort();
        if (n.Level != (n.Parent == kNoNode ? 0 : filter[n.Parent].Level + 1)) std::abort();
        if (!n.Text.empty() && (n.Text[0] == '\t' || n.Text[0] == ' ')) std::abort();
        // The length is given because the set holds a zero byte, where a plain C string would end.
        if (n.Text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) std::abort();
    }
    TTreeNodes again;
    std::string none;
    if (!ReadFilterTree(FilterTreeText(filter), again, none) || !SameShape(filter, again, false)) std::abort();

    // A refused tree read leaves its message behind, which would upset the check after the state
    // read.
    message.clear();
    bool states = ReadFilterStates(stateText, filter, message);
    if (states ? !message.empty() : message != kInvalidNumericInput) std::abort();
    if (!states) return 0;
    // The states go onto the nodes that the tree round trip above left in again.
    if (!ReadFilterStates(FilterStateText(filter), again, none) || !SameShape(filter, again, true)) std::abort();
    return 0;
}
