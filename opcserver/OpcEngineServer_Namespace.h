#pragma once
// The browse tree: branches and leaves that the item server fills once through AddItemId. It serves browsing only;
// item ids are resolved by the item server, never through the tree.
#include <windows.h>
#include <wtypes.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "opcserver/core/OpcEngineTypes.h"

namespace opcserver {

class TItemIdList;

// The error of a branch's child list: a name that is there already ("Duplicate Item Id %s").
class EListError : public std::runtime_error {
public:
    explicit EListError(const std::string& message) : std::runtime_error(message) {}
};

class TNamespaceNode {
public:
    TNamespaceNode(TItemIdList* parent, std::string name) : ParentNode(parent), NodeName(std::move(name)) {}
    virtual ~TNamespaceNode() = default;
    TNamespaceNode(const TNamespaceNode&) = delete;
    TNamespaceNode& operator=(const TNamespaceNode&) = delete;

    virtual TNamespaceNode* Children(int index) const { return nullptr; }
    virtual int ChildCount() const { return 0; }

    TItemIdList* const ParentNode;  // none only for the root
    const std::string NodeName;     // one part of an item id; empty for the root; a whole id in a flat space
};

// A leaf, one per item id, with the rights and type the item server announced for browsing.
class TNamespaceItem : public TNamespaceNode {
public:
    TNamespaceItem(TItemIdList* parent, std::string name, TAccessRights accessRights, VARTYPE leafType)
        : TNamespaceNode(parent, std::move(name)), AccessRights(accessRights), LeafType(leafType) {}

    const TAccessRights AccessRights;
    const VARTYPE LeafType;
};

// A branch: owns its children, sorted by name; names compare without regard to letter case by the user's locale.
class TItemIdList : public TNamespaceNode {
public:
    TItemIdList(TItemIdList* parent, std::string name) : TNamespaceNode(parent, std::move(name)) {}
    ~TItemIdList() override;

    TNamespaceNode* Children(int index) const override;
    int ChildCount() const override { return static_cast<int>(ChildList.size()); }

    // The child of that name, or none.
    TNamespaceNode* Find(const std::string& name) const;
    // Enters a node made with this branch as its parent; EListError when its name is taken, and the node is gone.
    TNamespaceNode& AddChild(std::unique_ptr<TNamespaceNode> node);
    // Destroys every child, deepest first.
    void ClearChildren();

private:
    std::vector<std::unique_ptr<TNamespaceNode>>::const_iterator LowerBound(const std::string& name) const;

    std::vector<std::unique_ptr<TNamespaceNode>> ChildList;
};

inline bool IsBranch(const TNamespaceNode* node) { return dynamic_cast<const TItemIdList*>(node) != nullptr; }

}  // namespace opcserver
