// The server object's browsing: the client's position in the item server's tree and the names below it.
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "opcserver/OpcEngineServer_Enumerators.h"
#include "opcserver/OpcEngineServer_ItemDef.h"
#include "opcserver/OpcEngineServer_Namespace.h"
#include "opcserver/OpcEngineServer_ServerImpl.h"
#include "opcserver/com_boundary.h"
#include "opcserver/core/arg_checks.h"
#include "platform/win/task_mem.h"
#include "platform/win/text.h"

namespace opcserver {

namespace {

// What BrowseOPCItemIDs was asked for, and the enumerator that collects the names.
struct TBrowseRequest {
    OPCBROWSETYPE FilterType;
    std::string Filter;
    VARTYPE TypeFilter;
    TAccessRights AccessFilter;
    // Borrowed: BrowseOPCItemIDs owns the enumerator and keeps it alive while the names are
    // collected.
    TStringsEnumerator& Names;
};

// The matching is virtual and may raise anything a derived item server likes. Lack of memory
// passes through and ends as E_OUTOFMEMORY; every other exception is reported to the client as
// OPC_E_INVALIDFILTER.
bool PassesFilter(TOpcItemServer& itemServer, const TBrowseRequest& request, TAccessRights accessFilter,
                  VARTYPE typeFilter, const std::string& name, TAccessRights access, VARTYPE type) {
    try {
        return itemServer.MatchBrowseFilter(request.Filter, accessFilter, typeFilter, name, access, type);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        throw EOpcError(OPC_E_INVALIDFILTER);
    }
}

void AddBrowseLeaf(TOpcItemServer& itemServer, const TNamespaceItem& leaf, const TBrowseRequest& request) {
    // A flat browse both matches and returns the full item id, so a filter has to fit "Plant.Pump"
    // there, but only "Pump" when the leaves of one branch are asked for.
    std::string name = request.FilterType == OPC_FLAT ? itemServer.FullItemId(leaf) : leaf.NodeName;
    if (PassesFilter(itemServer, request, request.AccessFilter, request.TypeFilter, name, leaf.AccessRights,
                     leaf.LeafType))
        request.Names.Strings.push_back(platform::WideFromAnsi(name));
}

// Depth first, in sorted order at every level; an explicit stack, since an id may have very many separators.
void CollectBrowseNames(TOpcItemServer& itemServer, const TItemIdList& start, const TBrowseRequest& request) {
    // Each entry is a branch with the index of its next child. For a start branch holding branch A
    // (leaves x, y) and then leaf z, a flat browse with '.' as separator yields A.x, A.y, z.
    std::vector<std::pair<const TNamespaceNode*, int>> stack{{&start, 0}};
    while (!stack.empty()) {
        const TNamespaceNode* branch = stack.back().first;
        // The index is advanced before a child branch is pushed, so the walk goes on with the next
        // sibling once that branch is popped. It is copied out because emplace_back may move the
        // stack's entries.
        int index = stack.back().second++;
        if (index >= branch->ChildCount()) {
            stack.pop_back();
            continue;
        }
        const TNamespaceNode* child = branch->Children(index);
        if (auto* leaf = dynamic_cast<const TNamespaceItem*>(child)) {
            // Only a flat browse goes below the start branch. OPC_BRANCH lists the direct child
            // branches and OPC_LEAF the direct leaves, which is why a branch met during OPC_LEAF
            // matches none of the cases.
            if (request.FilterType != OPC_BRANCH) AddBrowseLeaf(itemServer, *leaf, request);
        } else if (request.FilterType == OPC_BRANCH) {
            // the access and type filters are for leaves
            if (PassesFilter(itemServer, request, 0, VT_EMPTY, child->NodeName, 0, VT_EMPTY))
                request.Names.Strings.push_back(platform::WideFromAnsi(child->NodeName));
        } else if (request.FilterType == OPC_FLAT) {
            stack.emplace_back(child, 0);
        }
    }
}

// The branch that a client's path names below branch; E_INVALIDARG for anything else.
TItemIdList& BranchAt(TOpcItemServer& itemServer, TItemIdList& branch, LPCWSTR path) {
    // The cast yields null both for a path that names nothing and for one that ends on a leaf, so
    // the two cases share one error.
    auto* node = dynamic_cast<TItemIdList*>(itemServer.FindNode(branch, StrictClientText(path, E_INVALIDARG)));
    if (!node) throw EOpcError(E_INVALIDARG);
    return *node;
}

}  // namespace

// Gives up the position as text, so that it can outlive the nodes it points to when the tree is
// built anew; RestoreBrowsePosition looks the same path up in the new tree. A client that has not
// browsed yet has no position and yields an empty path.
std::string TServerImpl::TakeBrowsePath() {
    std::string path = BrowsePosition ? ItemServer().FullItemId(*BrowsePosition) : std::string();
    BrowsePosition = nullptr;
    return path;
}

// Needs a tree, as it dereferences BrowseRoot. When the path is gone or now names a leaf, the
// position becomes null and the result is false; EnsureNamespace turns a null position into the
// root at the next browse call.
bool TServerImpl::RestoreBrowsePosition(const std::string& path) {
    TOpcItemServer& itemServer = ItemServer();
    BrowsePosition = dynamic_cast<TItemIdList*>(itemServer.FindNode(*itemServer.BrowseRoot, path));
    return BrowsePosition != nullptr;
}

STDMETHODIMP TServerImpl::QueryOrganization(OPCNAMESPACETYPE* pNameSpaceType) {
    try {
        // Answered from the option alone, so asking does not cause the tree to be built.
        if (!pNameSpaceType) return E_POINTER;
        *pNameSpaceType = ItemServer().HasOption(HierarchicalSpace) ? OPC_NS_HIERARCHIAL : OPC_NS_FLAT;
        return S_OK;
    } catch (...) {
        return ComBoundaryResult("IOPCBrowseServerAddressSpace::QueryOrganization");
    }
}

STDMETHODIMP TServerImpl::ChangeBrowsePosition(OPCBROWSEDIRECTION dwBrowseDirection, LPCWSTR szString) {
    try {
        TOpcItemServer& itemServer = ItemServer();
        if (!itemServer.HasOption(HierarchicalSpace)) return E_FAIL;
        CheckRange(dwBrowseDirection, OPC_BROWSE_UP, OPC_BROWSE_TO);
        // The client list's lock also guards the tree and the positions. It is held to the end of
        // the call, so a rebuild under that lock cannot free the nodes used below.
        platform::TCsGuard guard = itemServer.Clients().Lock();
        itemServer.EnsureNamespace(BrowsePosition);
        TItemIdList& root = *itemServer.BrowseRoot;
        switch (dwBrowseDirection) {
        case OPC_BROWSE_UP:
            // The root has no branch above it; stepping up from it would leave the position null.
            if (BrowsePosition == &root) return E_FAIL;
            BrowsePosition = BrowsePosition->ParentNode;
            break;
        case OPC_BROWSE_DOWN:
            if (!szString || !*szString) return E_INVALIDARG;
            // BranchAt raises before the assignment, so a failed move leaves the client where it
            // was. From Plant, DOWN with "Line1" leads to Plant.Line1.
            BrowsePosition = &BranchAt(itemServer, *BrowsePosition, szString);
            break;
        case OPC_BROWSE_TO:
            // The path counts from the root whatever the current position, and a null or empty one
            // returns to the root.
            BrowsePosition = !szString || !*szString ? &root : &BranchAt(itemServer, root, szString);
            break;
        }
        return S_OK;
    } catch (...) {
        return ComBoundaryResult("IOPCBrowseServerAddressSpace::ChangeBrowsePosition");
    }
}

STDMETHODIMP TServerImpl::BrowseOPCItemIDs(OPCBROWSETYPE dwBrowseFilterType, LPCWSTR szFilterCriteria,
                                           VARTYPE vtDataTypeFilter, DWORD dwAccessRightsFilter,
                                           LPENUMSTRING* ppIEnumString) {
    try {
        if (!ppIEnumString) return E_POINTER;
        *ppIEnumString = nullptr;
        CheckRange(dwBrowseFilterType, OPC_BRANCH, OPC_FLAT);
        // The two lowest bits are the read and write rights, so 0 to 3 covers every combination,
        // with 0 filtering nothing. The cast sends values from 0x80000000 up below the range.
        CheckRange(static_cast<std::int32_t>(dwAccessRightsFilter), 0, 3);
        TOpcItemServer& itemServer = ItemServer();
        platform::TCsGuard guard = itemServer.Clients().Lock();
        itemServer.EnsureNamespace(BrowsePosition);
        // Held by a smart pointer while the names are collected, so an exception from a filter
        // releases the enumerator and *ppIEnumString stays null.
        platform::TComPtr<TStringsEnumerator> names(new TStringsEnumerator);
        TBrowseRequest request{dwBrowseFilterType, platform::AnsiFromWide(szFilterCriteria), vtDataTypeFilter,
                               NarrowAccessRights(dwAccessRightsFilter), *names.get()};
        CollectBrowseNames(itemServer, *BrowsePosition, request);
        // Taken before Detach empties the pointer. With no names the client still receives an
        // enumerator, to be released as usual, together with S_FALSE.
        ULONG count = names->Count();
        *ppIEnumString = names.Detach();
        return count == 0 ? S_FALSE : S_OK;
    } catch (...) {
        return ComBoundaryResult("IOPCBrowseServerAddressSpace::BrowseOPCItemIDs");
    }
}

STDMETHODIMP TServerImpl::GetItemID(LPWSTR szItemDataID, LPWSTR* szItemID) {
    try {
        if (!szItemID) return E_POINTER;
        *szItemID = nullptr;
        if (!szItemDataID) return S_OK;
        platform::TTaskString id;
        // An empty name is answered with an empty id without taking the lock or building the tree.
        if (!*szItemDataID) {
            id = platform::TaskWideString(L"");
        } else {
            std::string name = StrictClientText(szItemDataID, E_INVALIDARG);
            TOpcItemServer& itemServer = ItemServer();
            platform::TCsGuard guard = itemServer.Clients().Lock();
            itemServer.EnsureNamespace(BrowsePosition);
            TItemIdList& root = *itemServer.BrowseRoot;
            if (itemServer.HasOption(HierarchicalSpace)) {
                // relative to the position first, then the same text from the root
                TNamespaceNode* node = itemServer.FindNode(*BrowsePosition, name);
                // With the position on Plant, "Pump" is found at once as Plant.Pump, while the
                // full id "Plant.Pump" fails there and is found from the root. If both lookups
                // would succeed, the one relative to the position wins.
                if (!node) node = itemServer.FindNode(root, name);
                if (!node) return E_INVALIDARG;
                id = platform::TaskWideString(platform::WideFromAnsi(itemServer.FullItemId(*node)).c_str());
            } else {
                if (!itemServer.FindNode(root, name)) return E_INVALIDARG;
                // In a flat space the name is already the item id, so once it is known to exist
                // the client's own text is copied back.
                id = platform::TaskWideString(szItemDataID);
            }
        }
        *szItemID = id.Detach();
        return S_OK;
    } catch (...) {
        return ComBoundaryResult("IOPCBrowseServerAddressSpace::GetItemID");
    }
}

STDMETHODIMP TServerImpl::BrowseAccessPaths(LPCWSTR, LPENUMSTRING* ppIEnumString) {
    // access paths are not supported
    if (ppIEnumString) *ppIEnumString = nullptr;
    return E_NOTIMPL;
}

}  // namespace opcserver
