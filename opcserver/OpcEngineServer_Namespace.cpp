// The browse tree's nodes, and the item server's operations that fill, search and rebuild it.
#include "opcserver/OpcEngineServer_Namespace.h"

#include <algorithm>
#include <utility>

#include "opcserver/OpcEngineServer.h"
#include "opcserver/OpcEngineServer_ServerImpl.h"
#include "opcserver/core/string_ids.h"
#include "opcserver/name_order.h"

namespace opcserver {

// Left to the vector's own destructor, nested branches would be destroyed by recursion, one level
// of calls for each level of the tree.
TItemIdList::~TItemIdList() { ClearChildren(); }

void TItemIdList::ClearChildren() {
    // branch by branch from an explicit list: an id with very many separators must not exhaust the stack
    std::vector<std::unique_ptr<TNamespaceNode>> doomed;
    // The swap empties this branch before any node is destroyed.
    doomed.swap(ChildList);
    while (!doomed.empty()) {
        // The node is destroyed at the end of each pass, after its children have moved to the
        // list. For A holding B holding C, the passes destroy A, then B, then C. A branch goes
        // before the nodes it held, so their ParentNode must not be followed here.
        std::unique_ptr<TNamespaceNode> node = std::move(doomed.back());
        doomed.pop_back();
        if (auto* branch = dynamic_cast<TItemIdList*>(node.get())) {
            for (auto& child : branch->ChildList) doomed.push_back(std::move(child));
            // With its list empty, the branch's own destructor finds nothing to do and the
            // recursion ends there.
            branch->ChildList.clear();
        }
    }
}

// An index outside 0 to ChildCount() - 1 gives null instead of an error.
TNamespaceNode* TItemIdList::Children(int index) const {
    return index >= 0 && index < ChildCount() ? ChildList[static_cast<size_t>(index)].get() : nullptr;
}

// The binary search works only while the list is in CompareNames order, so insertion and lookup
// must both go through this method.
std::vector<std::unique_ptr<TNamespaceNode>>::const_iterator TItemIdList::LowerBound(const std::string& name) const {
    return std::lower_bound(ChildList.begin(), ChildList.end(), name,
                            [](const std::unique_ptr<TNamespaceNode>& n, const std::string& s) {
                                return CompareNames(n->NodeName, s) < 0;
                            });
}

TNamespaceNode* TItemIdList::Find(const std::string& name) const {
    auto it = LowerBound(name);
    // LowerBound gives the first name that is not less, which need not be equal: with Alpha and
    // Delta present, "Beta" lands on Delta and the second comparison turns that into null.
    return it != ChildList.end() && CompareNames((*it)->NodeName, name) == 0 ? it->get() : nullptr;
}

TNamespaceNode& TItemIdList::AddChild(std::unique_ptr<TNamespaceNode> node) {
    if (Find(node->NodeName)) throw EListError(FormatEngineText(IDS_DUPLICATE_ITEM_ID, node->NodeName));
    // Taken before the move, because node is null afterwards. The reference stays good when the
    // vector grows or shifts, since only the pointers move and not the nodes.
    TNamespaceNode& added = *node;
    // LowerBound can still read the name here: std::move is only a cast, and insert takes the node
    // over after both arguments have been evaluated.
    ChildList.insert(LowerBound(node->NodeName), std::move(node));
    return added;
}

TNamespaceNode& TOpcItemServer::AddItemId(TItemIdList& branch, const std::string& itemId, TAccessRights accessRights,
                                          VARTYPE varType) {
    // With '.' as separator, "Plant.Tank.Level" is cut at 5 and 10: the branches Plant and Tank
    // are found or made, and Level becomes the leaf. "A..B" gives a branch with an empty name
    // between the two. In a flat space the whole id is the leaf's name.
    TItemIdList* target = &branch;
    std::string leafName = itemId;
    if (HasOption(HierarchicalSpace)) {
        const char separator = GetBranchSeparator();
        size_t start = 0;
        for (size_t at = itemId.find(separator); at != std::string::npos; at = itemId.find(separator, start)) {
            target = &NewBranch(*target, itemId.substr(start, at - start));
            start = at + 1;
        }
        leafName = itemId.substr(start);
    }
    if (TNamespaceNode* present = target->Find(leafName)) {
        // The node already there is returned as it is, and the rights and type passed in are
        // dropped. Without this flag AddChild below throws EListError for the same name.
        if (AllowDuplicateIds) return *present;
    }
    return target->AddChild(std::make_unique<TNamespaceItem>(target, leafName, accessRights, varType));
}

TItemIdList& TOpcItemServer::NewBranch(TItemIdList& branch, const std::string& name) {
    if (!HasOption(HierarchicalSpace)) throw OpcServerError(IDS_NO_BRANCH_IN_FLAT_SPACE);
    if (TNamespaceNode* present = branch.Find(name)) {
        // An existing branch is shared, which lets ids with a common prefix meet in one branch. A
        // leaf of that name cannot hold children, so it is an error.
        if (auto* asBranch = dynamic_cast<TItemIdList*>(present)) return *asBranch;
        throw EOpcServer(FormatEngineText(IDS_INVALID_BRANCH_NAME, name));
    }
    return static_cast<TItemIdList&>(branch.AddChild(std::make_unique<TItemIdList>(&branch, name)));
}

TNamespaceNode* TOpcItemServer::FindNode(TItemIdList& branch, const std::string& path) {
    if (!HasOption(HierarchicalSpace)) return branch.Find(path);
    const char separator = GetBranchSeparator();
    TItemIdList* node = &branch;
    size_t start = 0;
    for (size_t at = path.find(separator); at != std::string::npos; at = path.find(separator, start)) {
        // A missing part and a leaf in the middle of the path both end as null, since dynamic_cast
        // passes null through.
        node = dynamic_cast<TItemIdList*>(node->Find(path.substr(start, at - start)));
        if (!node) return nullptr;
        start = at + 1;
    }
    // The last part may name a branch or a leaf. An empty path looks for a child with an empty
    // name and does not return the branch itself.
    return node->Find(path.substr(start));
}

std::string TOpcItemServer::FullItemId(const TNamespaceNode& node) {
    // up to the root, which alone has no parent: a branch with an empty name is a part of the id like any other
    std::vector<const TNamespaceNode*> parts{&node};
    // The parts are gathered from the node upwards and joined in reverse: Level, Tank, Plant
    // becomes "Plant.Tank.Level". The root itself gives an empty id.
    for (const TItemIdList* p = node.ParentNode; p && p->ParentNode; p = p->ParentNode) parts.push_back(p);
    const char separator = GetBranchSeparator();
    std::string id;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (it != parts.rbegin()) id += separator;
        id += (*it)->NodeName;
    }
    return id;
}

void TOpcItemServer::RebuildNamespace(bool incremental) {
    // EnsureNamespace calls this with the same lock already held, so the lock has to be
    // re-entrant.
    platform::TCsGuard guard = clients_.Lock();
    // only server objects join the client list
    std::vector<std::pair<TServerImpl*, std::string>> positions;
    // Positions are carried across the rebuild as text, because ClearChildren destroys the nodes
    // that a position could point to.
    for (TClientInfo* client : clients_.Items()) {
        auto* server = static_cast<TServerImpl*>(client);
        positions.emplace_back(server, server->TakeBrowsePath());
    }
    if (!BrowseRoot)
        BrowseRoot = std::make_unique<TItemIdList>(nullptr, std::string());
    else if (!incremental)
        BrowseRoot->ClearChildren();
    // An incremental build runs over the kept tree and meets ids that are already there; AddItemId
    // reads this flag to accept them.
    AllowDuplicateIds = incremental;
    try {
        BuildNamespace(*BrowseRoot);
    } catch (...) {
        // a half-built tree is served to nobody: every later browse call gets this same error
        namespaceFailure_ = std::current_exception();
        BrowseRoot->ClearChildren();
        throw;
    }
    // Cleared only after a complete build, so a later rebuild that succeeds makes browsing
    // available again.
    namespaceFailure_ = nullptr;
    for (auto& [server, path] : positions) server->RestoreBrowsePosition(path);
}

void TOpcItemServer::EnsureNamespace(TItemIdList*& position) {
    platform::TCsGuard guard = clients_.Lock();
    // Checked first because a failed build leaves a root that exists but is empty, which would
    // otherwise be served as a valid tree. A position that is already set is left alone.
    if (namespaceFailure_) std::rethrow_exception(namespaceFailure_);
    if (!BrowseRoot) {
        RebuildNamespace(false);
        position = BrowseRoot.get();
    } else if (!position) {
        position = BrowseRoot.get();
    }
}

// One shared access bit is enough: with readable as 1 and writeable as 2, a filter of 3 passes an
// item with rights 1, and a filter of 2 refuses it.
bool TOpcItemServer::MatchBrowseFilter(const std::string& filter, TAccessRights accessFilter, VARTYPE typeFilter,
                                       const std::string& name, TAccessRights itemAccess, VARTYPE itemType) {
    // the filter string is not interpreted: every name passes it
    if (accessFilter != 0 && (accessFilter & itemAccess) == 0) return false;
    // VT_EMPTY lets every type through. Any other filter must match exactly, so VT_I2 refuses a
    // VT_I4 item.
    if (typeFilter != VT_EMPTY && typeFilter != itemType) return false;
    return true;
}

}  // namespace opcserver
