// Browsing through the server object in process: positions, the three filter types, the filters, item ids,
// the one build of the tree for every client, and what a failed build leaves to later callers.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "opcserver/OpcEngineServer_ServerImpl.h"
#include "platform/win/com_init.h"
#include "platform/win/com_ptr.h"
#include "platform/win/task_mem.h"
#include "tests/opcserver/OpcEngineTwoDevices.h"

using namespace opcserver;
using platform::TComPtr;
using platform::TTaskString;
using TItemServer = opctest::TTwoDeviceServer<TOpcItemServer>;
using TNames = std::vector<std::wstring>;

namespace {

// Gives a new server object with a browse position of its own. It returns a value, so it can only
// use EXPECT; when creation fails the pointer comes back empty and SetUp's ASSERT_TRUE stops the
// test.
TComPtr<IOPCBrowseServerAddressSpace> NewClient() {
    TComPtr<IOPCBrowseServerAddressSpace> browse;
    EXPECT_EQ(TServerImpl::CreateInstance(IID_IOPCBrowseServerAddressSpace, browse.OutVoid()), S_OK);
    return browse;
}

// Enumerator is kept apart from Names because an empty list has two meanings: S_FALSE with an
// enumerator is a browse that found nothing, while a refused call hands out no enumerator at all.
struct TBrowseResult {
    HRESULT Result;
    TNames Names;
    bool Enumerator;
};

TBrowseResult Browse(IOPCBrowseServerAddressSpace* browse, OPCBROWSETYPE type, VARTYPE typeFilter = VT_EMPTY,
                     DWORD accessFilter = 0, LPCWSTR filter = L"") {
    TComPtr<IEnumString> names;
    // The order inside the braces matters: initialisers in a braced list run left to right, so
    // bool(names) is read after the browse call has filled names. With parentheses that order
    // would not be guaranteed.
    TBrowseResult r{browse->BrowseOPCItemIDs(type, filter, typeFilter, accessFilter, names.Out()), {}, bool(names)};
    // Next may be given a null count because it is asked for one element at a time. Each string is
    // owned by a temporary TTaskString that lives until push_back has copied it.
    LPOLESTR name = nullptr;
    while (names && names->Next(1, &name, nullptr) == S_OK) r.Names.push_back(TTaskString(name).get());
    return r;
}

// Drops the result, so a failed call and an empty list look the same here. Use Browse where the
// difference matters.
TNames Names(IOPCBrowseServerAddressSpace* browse, OPCBROWSETYPE type) { return Browse(browse, type).Names; }

// GetItemID's answer: the id, or "<error>" with the result.
std::wstring ItemId(IOPCBrowseServerAddressSpace* browse, const wchar_t* name) {
    // GetItemID takes a writable string, hence the copy. For an empty name &in[0] is the
    // terminator, so the call gets an empty string and not null.
    std::wstring in = name;
    TTaskString id;
    HRESULT hr = browse->GetItemID(&in[0], id.Out());
    if (hr != S_OK) return id ? L"<handed out on failure>" : L"<" + std::to_wstring(hr) + L">";
    return id ? std::wstring(id.get()) : L"<none>";
}

// Must format exactly as ItemId does, since the tests compare the two texts. E_INVALIDARG,
// 0x80070057, becomes "<-2147024809>" because HRESULT is signed.
std::wstring Refused(HRESULT hr) { return L"<" + std::to_wstring(hr) + L">"; }

class BrowseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // CreateInstance is not told which item server to use, so the item server has to exist
        // before the first client is made.
        server = TOpcItemServer::Create<TItemServer>("TItemServer");
        browse = NewClient();
        ASSERT_TRUE(browse);
    }
    void TearDown() override {
        // Reverse order of SetUp: the client object is released while its item server still
        // exists.
        browse.Reset();
        server.reset();
    }

    // Declared first, so COM is initialised before the other members and shut down after them,
    // also when SetUp stops half way.
    platform::TComInit com;
    std::unique_ptr<TItemServer> server;
    TComPtr<IOPCBrowseServerAddressSpace> browse;
};

}  // namespace

TEST_F(BrowseTest, TheTwoDevicesBrowsedHierarchically) {
    OPCNAMESPACETYPE organisation{};
    ASSERT_EQ(browse->QueryOrganization(&organisation), S_OK);
    EXPECT_EQ(organisation, OPC_NS_HIERARCHIAL);
    // Asking for the organisation does not build the tree; the first browse below does.
    EXPECT_EQ(server->Builds, 0);

    EXPECT_EQ(Names(browse.get(), OPC_BRANCH), (TNames{L"D1", L"D2"}));
    // The root holds only the branches D1 and D2. Having no leaves is a success with nothing in
    // it: S_FALSE, and still an enumerator to walk.
    TBrowseResult leaves = Browse(browse.get(), OPC_LEAF);
    EXPECT_EQ(leaves.Result, S_FALSE);
    EXPECT_TRUE(leaves.Enumerator);
    EXPECT_TRUE(leaves.Names.empty());
    EXPECT_EQ(Names(browse.get(), OPC_FLAT), (TNames{L"D1.A.x", L"D1.A.y", L"D1.B", L"D2.Stav", L"D2.Teplota"}));

    ASSERT_EQ(browse->ChangeBrowsePosition(OPC_BROWSE_DOWN, L"D1"), S_OK);
    EXPECT_EQ(Names(browse.get(), OPC_LEAF), TNames{L"B"});
    EXPECT_EQ(Names(browse.get(), OPC_BRANCH), TNames{L"A"});
    // flat lists the leaves below the position, by their full ids
    EXPECT_EQ(Names(browse.get(), OPC_FLAT), (TNames{L"D1.A.x", L"D1.A.y", L"D1.B"}));

    // Down is relative to the position, so the client returns to the root first. The next call
    // then shows that one step down may cross several levels and that case does not matter.
    ASSERT_EQ(browse->ChangeBrowsePosition(OPC_BROWSE_TO, L""), S_OK);
    ASSERT_EQ(browse->ChangeBrowsePosition(OPC_BROWSE_DOWN, L"d1.a"), S_OK);
    EXPECT_EQ(Names(browse.get(), OPC_LEAF), (TNames{L"x", L"y"}));
    EXPECT_EQ(server->Builds, 1);
}

// The steps run on one client and each starts where the one before ended, so adding or moving a
// row changes the meaning of those after it.
TEST_F(BrowseTest, UpDownAndToAndWhatEachRefuses) {
    struct {
        OPCBROWSEDIRECTION Direction;
        const wchar_t* Path;
        HRESULT Result;
        // D1.A and D2 both have no branches, so an empty list alone does not prove that a refused
        // step left the position alone. The later step up does: it succeeds and shows {A}, the
        // branches of D1, so the client was still on D1.A.
        TNames BranchesAfter;  // at the position after the call
    } steps[] = {
        {OPC_BROWSE_UP, nullptr, E_FAIL, {L"D1", L"D2"}},  // at the root already
        {OPC_BROWSE_DOWN, L"D1", S_OK, {L"A"}},
        {OPC_BROWSE_UP, L"ignored", S_OK, {L"D1", L"D2"}},
        {OPC_BROWSE_TO, L"D1.A", S_OK, {}},
        {OPC_BROWSE_DOWN, L"x", E_INVALIDARG, {}},  // a leaf
        {OPC_BROWSE_DOWN, L"", E_INVALIDARG, {}},
        {OPC_BROWSE_DOWN, nullptr, E_INVALIDARG, {}},
        {OPC_BROWSE_DOWN, L"D2", E_INVALIDARG, {}},  // not below the position
        {OPC_BROWSE_TO, L"D1.B", E_INVALIDARG, {}},
        {OPC_BROWSE_TO, L"D3", E_INVALIDARG, {}},
        {static_cast<OPCBROWSEDIRECTION>(0), L"D1", E_INVALIDARG, {}},
        {static_cast<OPCBROWSEDIRECTION>(4), L"D1", E_INVALIDARG, {}},
        {OPC_BROWSE_UP, nullptr, S_OK, {L"A"}},
        {OPC_BROWSE_TO, nullptr, S_OK, {L"D1", L"D2"}},
        {OPC_BROWSE_TO, L"D2", S_OK, {}},
        {OPC_BROWSE_TO, L"", S_OK, {L"D1", L"D2"}},
    };
    int i = 0;
    for (auto s : steps) {
        // A step that goes wrong can leave the client elsewhere and make later steps fail too, so
        // look at the lowest step number first.
        EXPECT_EQ(browse->ChangeBrowsePosition(s.Direction, s.Path), s.Result) << "step " << i;
        EXPECT_EQ(Names(browse.get(), OPC_BRANCH), s.BranchesAfter) << "step " << i;
        ++i;
    }
}

TEST_F(BrowseTest, AccessAndTypeFiltersSelectLeavesOnly) {
    struct {
        VARTYPE Type;
        // A mask, with 1 for readable and 2 for writable, where 0 means no filter. One matching
        // bit is enough: D1.A.y is left out under 2 but passes under 3, because it is readable.
        DWORD Access;
        const wchar_t* Filter;
        HRESULT Result;
        TNames Leaves;
    } cases[] = {
        {VT_EMPTY, 0, L"", S_OK, {L"D1.A.x", L"D1.A.y", L"D1.B", L"D2.Stav", L"D2.Teplota"}},
        {VT_EMPTY, 2, L"", S_OK, {L"D1.A.x", L"D1.B", L"D2.Stav"}},
        {VT_EMPTY, 1, L"", S_OK, {L"D1.A.x", L"D1.A.y", L"D1.B", L"D2.Stav", L"D2.Teplota"}},
        {VT_EMPTY, 3, L"", S_OK, {L"D1.A.x", L"D1.A.y", L"D1.B", L"D2.Stav", L"D2.Teplota"}},
        {VT_R8, 0, L"", S_OK, {L"D1.A.y", L"D2.Teplota"}},
        {VT_R8, 2, L"", S_FALSE, {}},
        {VT_I4, 0, L"", S_FALSE, {}},  // announced as VT_UI2 and VT_UI4
        {VT_UI2 | VT_ARRAY, 0, L"", S_FALSE, {}},
        {VT_UI2, 0, L"", S_OK, {L"D1.A.x"}},
        // the filter string is not interpreted
        {VT_EMPTY, 0, L"*Teplota*", S_OK, {L"D1.A.x", L"D1.A.y", L"D1.B", L"D2.Stav", L"D2.Teplota"}},
        {VT_EMPTY, 0, nullptr, S_OK, {L"D1.A.x", L"D1.A.y", L"D1.B", L"D2.Stav", L"D2.Teplota"}},
    };
    for (auto c : cases) {
        // Flat from the root makes the leaves of both devices candidates, whatever their level.
        // The type has to match exactly, so VT_UI2 finds D1.A.x and VT_UI2 | VT_ARRAY does not.
        TBrowseResult r = Browse(browse.get(), OPC_FLAT, c.Type, c.Access, c.Filter);
        EXPECT_EQ(r.Result, c.Result) << c.Type << " " << c.Access;
        EXPECT_EQ(r.Names, c.Leaves) << c.Type << " " << c.Access;
    }
    // branches whatever the access and type filters
    EXPECT_EQ(Browse(browse.get(), OPC_BRANCH, VT_BSTR, 2).Names, (TNames{L"D1", L"D2"}));
}

// The accepted ranges are 1 to 3 for the browse type and 0 to 3 for the access mask. 0x102 checks
// that the whole DWORD is looked at, since its low byte alone would be a valid 2.
TEST_F(BrowseTest, FilterTypeAndAccessFilterOutsideTheirRangesAreRefused) {
    struct {
        OPCBROWSETYPE Type;
        DWORD Access;
    } cases[] = {
        {static_cast<OPCBROWSETYPE>(0), 0},
        {static_cast<OPCBROWSETYPE>(4), 0},
        {OPC_FLAT, 4},
        {OPC_FLAT, 0xFFFFFFFFu},
        {OPC_LEAF, 0x102},
    };
    for (auto c : cases) {
        TBrowseResult r = Browse(browse.get(), c.Type, VT_EMPTY, c.Access);
        EXPECT_EQ(r.Result, E_INVALIDARG) << c.Type << " " << c.Access;
        EXPECT_FALSE(r.Enumerator);
    }
    // The arguments are checked before the tree is needed, so a refused call builds nothing.
    EXPECT_EQ(server->Builds, 0);
}

TEST_F(BrowseTest, AnExceptionInsideTheFilterIsAnInvalidFilter) {
    class TFailingFilter : public TItemServer {
    public:
        TFailingFilter() : TItemServer("TFailingFilter") {}
        // The test below browses branches, so it also shows that this method is asked about
        // branches and not just about leaves.
        bool MatchBrowseFilter(const std::string&, TAccessRights, VARTYPE, const std::string&, TAccessRights,
                               VARTYPE) override {
            throw std::runtime_error("filter failed");
        }
    };
    // The fixture's client and item server have to go, in TearDown's order, before another item
    // server takes their place. TearDown later finds both pointers empty. The new client is
    // declared after the new server and is therefore released before it.
    browse.Reset();
    server.reset();
    auto failing = TOpcItemServer::Create<TFailingFilter>();
    TComPtr<IOPCBrowseServerAddressSpace> client = NewClient();
    TBrowseResult r = Browse(client.get(), OPC_BRANCH);
    EXPECT_EQ(r.Result, OPC_E_INVALIDFILTER);
    EXPECT_FALSE(r.Enumerator);
}

TEST_F(BrowseTest, GetItemIdRelativeToThePositionThenFromTheRoot) {
    EXPECT_EQ(ItemId(browse.get(), L""), L"");
    EXPECT_EQ(server->Builds, 0);  // an empty name needs no tree
    // A null name succeeds without giving a string, whereas an empty name gives an empty string.
    TTaskString none;
    EXPECT_EQ(browse->GetItemID(nullptr, none.Out()), S_OK);
    EXPECT_FALSE(none);

    // From D1.A a name is looked up below the position first and then as a full path. "x" is found
    // the first way and "D1.B" the second. "Teplota" exists only as D2.Teplota, so neither way
    // finds it.
    ASSERT_EQ(browse->ChangeBrowsePosition(OPC_BROWSE_TO, L"D1.A"), S_OK);
    EXPECT_EQ(ItemId(browse.get(), L"x"), L"D1.A.x");
    EXPECT_EQ(ItemId(browse.get(), L"X"), L"D1.A.x");  // the tree's spelling
    EXPECT_EQ(ItemId(browse.get(), L"D1.B"), L"D1.B");
    EXPECT_EQ(ItemId(browse.get(), L"D2"), L"D2");  // a branch gives its full path
    EXPECT_EQ(ItemId(browse.get(), L"Teplota"), Refused(E_INVALIDARG));
    EXPECT_EQ(ItemId(browse.get(), L"D1.A.z"), Refused(E_INVALIDARG));
}

TEST_F(BrowseTest, NamesWithoutAnExactAnsiFormAreRefusedNeverMappedToAnother) {
    // U+0100 would best-fit to "A" in the Western code page and name the branch D1.A
    EXPECT_EQ(ItemId(browse.get(), L"D1.\x0100.x"), Refused(E_INVALIDARG));
    // This character has no similar letter in the Western code page, unlike the one above. A hex
    // escape takes in all hex digits that follow it, so text put after it must not begin with 0 to
    // 9 or a to f.
    EXPECT_EQ(ItemId(browse.get(), L"D1.\x4E00"), Refused(E_INVALIDARG));
    EXPECT_EQ(browse->ChangeBrowsePosition(OPC_BROWSE_TO, L"D1.\x0100"), E_INVALIDARG);
    EXPECT_EQ(browse->ChangeBrowsePosition(OPC_BROWSE_DOWN, L"D\x0131"), E_INVALIDARG);
    // The refused moves have left the client on the root.
    EXPECT_EQ(Names(browse.get(), OPC_BRANCH), (TNames{L"D1", L"D2"}));
}

TEST_F(BrowseTest, AFlatSpace) {
    // The client was created in SetUp, so this also shows that the options are read at the time of
    // the call and not when the client connects.
    server->Options = 0;
    OPCNAMESPACETYPE organisation{};
    ASSERT_EQ(browse->QueryOrganization(&organisation), S_OK);
    EXPECT_EQ(organisation, OPC_NS_FLAT);
    // In a flat space there is no position to move, so E_FAIL comes before any check of the
    // direction; 0 and 4 are E_INVALIDARG in a hierarchical space.
    for (int direction : {0, 1, 2, 3, 4})
        EXPECT_EQ(browse->ChangeBrowsePosition(static_cast<OPCBROWSEDIRECTION>(direction), L"D1"), E_FAIL);
    TBrowseResult branches = Browse(browse.get(), OPC_BRANCH);
    EXPECT_EQ(branches.Result, S_FALSE);
    EXPECT_TRUE(branches.Names.empty());
    const TNames all{L"D1.A.x", L"D1.A.y", L"D1.B", L"D2.Stav", L"D2.Teplota"};
    EXPECT_EQ(Names(browse.get(), OPC_LEAF), all);
    EXPECT_EQ(Names(browse.get(), OPC_FLAT), all);
    EXPECT_EQ(ItemId(browse.get(), L"D1.B"), L"D1.B");
    EXPECT_EQ(ItemId(browse.get(), L"d1.b"), L"d1.b");  // as the client gave it
    // D1 is only a prefix of item ids here, not a branch, so it names nothing.
    EXPECT_EQ(ItemId(browse.get(), L"D1"), Refused(E_INVALIDARG));
}

TEST_F(BrowseTest, TheFirstCallOfAnyClientBuildsTheTreeForAll) {
    TComPtr<IOPCBrowseServerAddressSpace> second = NewClient();
    // GetItemID with a name needs the tree, so it is the second client that builds it. The first
    // client then browses the same tree and the count stays at 1.
    EXPECT_EQ(ItemId(second.get(), L"D2.Stav"), L"D2.Stav");
    EXPECT_EQ(server->Builds, 1);
    ASSERT_EQ(browse->ChangeBrowsePosition(OPC_BROWSE_DOWN, L"D2"), S_OK);
    EXPECT_EQ(Names(browse.get(), OPC_LEAF), (TNames{L"Stav", L"Teplota"}));
    // positions are each client's own
    EXPECT_EQ(Names(second.get(), OPC_BRANCH), (TNames{L"D1", L"D2"}));
    EXPECT_EQ(server->Builds, 1);
}

TEST_F(BrowseTest, AFailedBuildGivesEveryCallerTheSameErrorAndNoHalfTree) {
    // The tree is built on first use, so the variable must be added before any browse. Its id
    // needs D1.B as a branch, which clashes with the item D1.B, and the build fails.
    server->Variables.push_back({"D1.B.z", 3, VT_I4, 0xC0, platform::TVariant::I4(0)});  // B is a leaf already
    TBrowseResult first = Browse(browse.get(), OPC_FLAT);
    EXPECT_EQ(first.Result, OPC_E_INVALIDITEMID);
    EXPECT_FALSE(first.Enumerator);
    TComPtr<IOPCBrowseServerAddressSpace> second = NewClient();
    // One client saw the build fail and the other was created afterwards; both must get the same
    // error.
    for (IOPCBrowseServerAddressSpace* client : {browse.get(), second.get()}) {
        EXPECT_EQ(Browse(client, OPC_FLAT).Result, OPC_E_INVALIDITEMID);
        EXPECT_EQ(Browse(client, OPC_BRANCH).Result, OPC_E_INVALIDITEMID);
        EXPECT_EQ(client->ChangeBrowsePosition(OPC_BROWSE_DOWN, L"D1"), OPC_E_INVALIDITEMID);
        // With a good tree, up from the root would be E_FAIL. The build error comes first.
        EXPECT_EQ(client->ChangeBrowsePosition(OPC_BROWSE_UP, nullptr), OPC_E_INVALIDITEMID);
        EXPECT_EQ(ItemId(client, L"D1.A.x"), Refused(OPC_E_INVALIDITEMID));
        // An empty name and the organisation need no tree, so they still work after the failure.
        EXPECT_EQ(ItemId(client, L""), L"");
        OPCNAMESPACETYPE organisation{};
        EXPECT_EQ(client->QueryOrganization(&organisation), S_OK);
    }
    // The failure is remembered: none of the calls above tried to build again. That is why the
    // recovery below calls RebuildNamespace itself.
    EXPECT_EQ(server->Builds, 1);
    // a rebuild that succeeds serves the tree again
    server->Variables.pop_back();
    server->RebuildNamespace(false);
    EXPECT_EQ(Names(second.get(), OPC_BRANCH), (TNames{L"D1", L"D2"}));
}

TEST_F(BrowseTest, ARebuildPutsEveryClientBackOnItsPathOrOnTheRoot) {
    TComPtr<IOPCBrowseServerAddressSpace> second = NewClient();
    ASSERT_EQ(browse->ChangeBrowsePosition(OPC_BROWSE_TO, L"D1.A"), S_OK);
    ASSERT_EQ(second->ChangeBrowsePosition(OPC_BROWSE_TO, L"D2"), S_OK);
    // The first three variables are those of D1, so cutting from index 3 removes the D2 ones.
    server->Variables.erase(server->Variables.begin() + 3, server->Variables.end());  // D2 goes
    server->RebuildNamespace(false);
    EXPECT_EQ(Names(browse.get(), OPC_LEAF), (TNames{L"x", L"y"}));
    // This client stood on D2, which no longer exists, so it is now on the root. The other kept
    // its place because the path D1.A is still there.
    EXPECT_EQ(Names(second.get(), OPC_BRANCH), TNames{L"D1"});

    // an incremental rebuild adds what is new and takes what is there already
    server->Variables.push_back({"D3.z", 3, VT_I4, 0xC0, platform::TVariant::I4(0)});
    server->RebuildNamespace(true);
    EXPECT_EQ(Names(second.get(), OPC_FLAT), (TNames{L"D1.A.x", L"D1.A.y", L"D1.B", L"D3.z"}));
    EXPECT_EQ(Names(browse.get(), OPC_LEAF), (TNames{L"x", L"y"}));
}

TEST_F(BrowseTest, NoBrowseRefusesTheBrowseInterfaceOnly) {
    // Set while a client already holds the interface: the option is looked at on each query, and
    // the pointer in hand can still be asked for other interfaces.
    server->Options |= OptionBit(NoBrowse);
    TComPtr<IOPCBrowseServerAddressSpace> none;
    EXPECT_EQ(browse->QueryInterface(IID_IOPCBrowseServerAddressSpace, none.OutVoid()), E_NOINTERFACE);
    EXPECT_FALSE(none);
    TComPtr<IOPCItemProperties> properties;
    EXPECT_EQ(browse->QueryInterface(IID_IOPCItemProperties, properties.OutVoid()), S_OK);
    TComPtr<IUnknown> created;
    // Creating a new object is refused in the same way and leaves the out pointer null.
    EXPECT_EQ(TServerImpl::CreateInstance(IID_IOPCBrowseServerAddressSpace, created.OutVoid()), E_NOINTERFACE);
    EXPECT_FALSE(created);
}

TEST_F(BrowseTest, AccessPathsAreNotSupported) {
    TComPtr<IEnumString> paths;
    // D1.B is an existing item, so the refusal is not about an unknown id.
    EXPECT_EQ(browse->BrowseAccessPaths(L"D1.B", paths.Out()), E_NOTIMPL);
    EXPECT_FALSE(paths);
}
