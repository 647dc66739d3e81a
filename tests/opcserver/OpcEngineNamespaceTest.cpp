// The browse tree in process: how item ids become branches and leaves, what is refused, how paths are found.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "opcserver/OpcEngineServer_Namespace.h"
#include "tests/opcserver/OpcEngineTwoDevices.h"

using namespace opcserver;
using TItemServer = opctest::TTwoDeviceServer<TOpcItemServer>;

namespace {

// Builds browse trees with AddItemId below a root branch and reads them back through Names,
// FullItemId and FindNode. The fixture holds the root and also the server, whose Options and
// AllowDuplicateIds steer how ids are taken, so a test sets these before the additions they should
// affect. In the default setting an id is cut at its dots: the last part names a leaf, the parts
// before it name branches that are reused or created on the way. Refusals come as two kinds of
// exception, and Failure turns them into text with a prefix so that kind and message are compared
// together.
class NamespaceTest : public ::testing::Test {
protected:
    void SetUp() override { server = TOpcItemServer::Create<TItemServer>("TItemServer"); }

    TNamespaceNode& Add(const std::string& id, TAccessRights rights = 3, VARTYPE type = VT_I4) {
        return server->AddItemId(root, id, rights, type);
    }
    // The children's names of a branch, in its order; a trailing "/" marks a branch.
    static std::vector<std::string> Names(const TNamespaceNode& branch) {
        std::vector<std::string> names;
        for (int i = 0; i < branch.ChildCount(); ++i) {
            const TNamespaceNode* child = branch.Children(i);
            names.push_back(child->NodeName + (IsBranch(child) ? "/" : ""));
        }
        return names;
    }

    std::unique_ptr<TItemServer> server;
    // Declared after the server and so destroyed before it: the tree goes while its server still
    // exists.
    TItemIdList root{nullptr, ""};
};

// The message of what f raises, prefixed by its kind.
std::string Failure(const std::function<void()>& f) {
    try {
        f();
    } catch (const EListError& e) {
        return std::string("list: ") + e.what();
    } catch (const EOpcServer& e) {
        return std::string("server: ") + e.what();
    }
    return "none";
}

}  // namespace

TEST_F(NamespaceTest, ItemIdsBecomeSortedBranchesAndLeaves) {
    TNamespaceNode& y = Add("D1.A.y", 1, VT_R8);
    Add("D1.B");
    Add("D1.A.x");
    // The three ids share one D1 branch; it is created by the first and found again by the others.
    EXPECT_EQ(Names(root), std::vector<std::string>{"D1/"});
    const TNamespaceNode& d1 = *root.Children(0);
    EXPECT_EQ(Names(d1), (std::vector<std::string>{"A/", "B"}));
    // In name order, although y was added before x.
    EXPECT_EQ(Names(*d1.Children(0)), (std::vector<std::string>{"x", "y"}));
    auto& leaf = dynamic_cast<TNamespaceItem&>(y);
    EXPECT_EQ(leaf.AccessRights, 1);
    EXPECT_EQ(leaf.LeafType, VT_R8);
    EXPECT_EQ(leaf.ParentNode, d1.Children(0));
    EXPECT_EQ(server->FullItemId(y), "D1.A.y");
    EXPECT_EQ(server->FullItemId(d1), "D1");
    EXPECT_EQ(server->FullItemId(root), "");
    // An index outside 0 to ChildCount() - 1 answers null and does not raise.
    EXPECT_EQ(d1.Children(2), nullptr);
    EXPECT_EQ(d1.Children(-1), nullptr);
}

TEST_F(NamespaceTest, RefusedAdditions) {
    Add("D1.A.x");
    Add("D1.B");
    struct {
        const char* Id;
        const char* Failure;
    } cases[] = {
        {"D1.B.z", "server: B is an invalid branch name"},
        {"D1.A", "list: Duplicate Item Id A"},
        {"d1.a.X", "list: Duplicate Item Id X"},  // letter case is ignored
        {"D1.B", "list: Duplicate Item Id B"},
    };
    // D1.B.z would need the leaf B as a branch and fails as a server error. The other three clash
    // on their last name, with a branch (A) or with a leaf, and fail as list errors.
    for (auto c : cases) EXPECT_EQ(Failure([&] { Add(c.Id); }), c.Failure) << c.Id;
    EXPECT_EQ(Names(*root.Children(0)), (std::vector<std::string>{"A/", "B"}));
    // a name is looked for in its own branch only
    EXPECT_EQ(Failure([&] { Add("D2.x"); }), "none");
    // D2 already exists below the root, which does not hinder a leaf D2 below D1.
    EXPECT_EQ(Failure([&] { Add("D1.D2"); }), "none");
    EXPECT_EQ(Names(root), (std::vector<std::string>{"D1/", "D2/"}));
}

TEST_F(NamespaceTest, WithDuplicatesAllowedThePresentNodeComesBack) {
    TNamespaceNode& b = Add("D1.B");
    Add("D1.A.x");
    server->AllowDuplicateIds = true;
    EXPECT_EQ(&Add("d1.b"), &b);
    // The present node may be a branch even though a leaf was asked for, so the result must not be
    // cast to TNamespaceItem unchecked.
    EXPECT_TRUE(IsBranch(&Add("D1.A")));
    EXPECT_EQ(Names(*root.Children(0)), (std::vector<std::string>{"A/", "B"}));
}

TEST_F(NamespaceTest, EmptyPartsNameBranchesAndLeavesAndStayInTheFullId) {
    TNamespaceNode& x = Add("D1..x");
    TNamespaceNode& end = Add("D2.");
    // The branch between the two dots has an empty name; the slash comes from Names.
    EXPECT_EQ(Names(*root.Children(0)), std::vector<std::string>{"/"});
    EXPECT_EQ(Names(*root.Children(1)), std::vector<std::string>{""});
    EXPECT_EQ(server->FullItemId(x), "D1..x");
    EXPECT_EQ(server->FullItemId(end), "D2.");
    EXPECT_EQ(server->FindNode(root, "D1..x"), &x);
    EXPECT_EQ(server->FindNode(root, "D2."), &end);
}

TEST_F(NamespaceTest, FindNodeFollowsPathsAndAnswersNoneForTheRest) {
    TNamespaceNode& x = Add("D1.A.x");
    TNamespaceNode& b = Add("D1.B");
    auto& d1 = static_cast<TItemIdList&>(*root.Children(0));
    EXPECT_EQ(server->FindNode(root, "D1.A.x"), &x);
    EXPECT_EQ(server->FindNode(root, "d1.a.X"), &x);
    // Paths are relative to the branch the search starts from.
    EXPECT_EQ(server->FindNode(d1, "A.x"), &x);
    EXPECT_EQ(server->FindNode(d1, "B"), &b);
    EXPECT_EQ(server->FindNode(root, "D1"), &d1);
    // A.x begins below D1 and not at the root, D1.B.x and D1.A.x. try to go on below a leaf, and
    // D1..A asks for an empty branch that does not exist.
    for (const char* path : {"D1.A.z", "A.x", "D1.B.x", "D1.A.x.", "", "D2", "D1..A"})
        EXPECT_EQ(server->FindNode(root, path), nullptr) << path;
}

TEST_F(NamespaceTest, AFlatSpaceHasOneLeafPerItemIdAndNoBranches) {
    // Has to be cleared before the first addition: from then on the whole id is one name, dots
    // included.
    server->Options = 0;
    TNamespaceNode& x = Add("D1.A.x");
    Add("D1.B");
    EXPECT_EQ(Names(root), (std::vector<std::string>{"D1.A.x", "D1.B"}));
    EXPECT_EQ(server->FullItemId(x), "D1.A.x");
    EXPECT_EQ(server->FindNode(root, "D1.A.x"), &x);
    EXPECT_EQ(server->FindNode(root, "D1.A"), nullptr);
    EXPECT_EQ(Failure([&] { server->NewBranch(root, "D1"); }), "server: Cannot call NewBranch in flat address space");
    // Letter case is ignored here too, and the message shows the whole id as it was passed.
    EXPECT_EQ(Failure([&] { Add("d1.b"); }), "list: Duplicate Item Id d1.b");
}

TEST_F(NamespaceTest, AnIdWithVeryManySeparatorsIsBuiltWalkedAndFreed) {
    // 200000 dots and an x make 200001 parts, that is 200000 nested branches and one leaf. Code
    // that recursed once per level while building, walking or freeing could exhaust the stack.
    std::string id(200000, '.');
    id += "x";
    TNamespaceNode& leaf = Add(id);
    EXPECT_EQ(server->FullItemId(leaf).size(), id.size());
    root.ClearChildren();
    EXPECT_EQ(root.ChildCount(), 0);
}
