// The server object's group list by name; its entries stand for groups and are never followed here.
#include <gtest/gtest.h>

#include "OpcEngineDa.h"
#include "opcserver/OpcEngineError.h"
#include "opcserver/OpcEngineServer_GroupList.h"

using namespace opcserver;

namespace {

// Distinct non-null addresses 16 bytes apart, for comparison alone. FindGroup returns a reference,
// of which the tests take just the address again.
TGroupImpl* Fake(int n) { return reinterpret_cast<TGroupImpl*>(static_cast<UINT_PTR>(0x1000 + n * 16)); }

HRESULT Raised(const std::function<void()>& f) {
    try {
        f();
    } catch (const EOpcError& e) {
        return e.ErrorCode;
    }
    return S_OK;
}

}  // namespace

// Order and equality both ignore letter case; by character codes "pump" would come last. The
// refused "PUMP" leaves the list as it was, so "Pump" still finds entry 2.
TEST(GroupList, SortedWithOneEntryPerNameWhateverTheLetterCase) {
    TGroupList list;
    list.AddGroupName("Valve", Fake(1));
    list.AddGroupName("pump", Fake(2));
    list.AddGroupName("Tank", Fake(3));
    EXPECT_EQ(Raised([&] { list.AddGroupName("PUMP", Fake(4)); }), OPC_E_DUPLICATENAME);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.NameAt(0), "pump");
    EXPECT_EQ(list.NameAt(1), "Tank");
    EXPECT_EQ(list.NameAt(2), "Valve");
    EXPECT_TRUE(list.HasGroupName("TANK"));
    EXPECT_EQ(&list.FindGroup("Pump"), Fake(2));
    // An unknown name raises an error instead of giving a null result, and a longer name does not
    // match by its beginning.
    EXPECT_EQ(Raised([&] { list.FindGroup("Pumps"); }), E_INVALIDARG);
    EXPECT_EQ(Raised([&] { list.FindGroup(""); }), E_INVALIDARG);
}

TEST(GroupList, RemovingAnEntryFreesTheName) {
    TGroupList list;
    list.AddGroupName("Pump", Fake(1));
    // The entry is found by its group pointer, not by name.
    list.RemoveGroup(Fake(1));
    EXPECT_FALSE(list.HasGroupName("Pump"));
    list.AddGroupName("PUMP", Fake(2));
    EXPECT_EQ(&list.FindGroup("pump"), Fake(2));
}

TEST(GroupList, UniqueNamesCountFromZeroPastTheNamesInUse) {
    TGroupList list;
    EXPECT_EQ(list.MakeUniqueGroupName(), "Group0");
    // Making a name does not reserve it: the second call gives "Group0" again, and it counts as
    // used once added.
    list.AddGroupName(list.MakeUniqueGroupName(), Fake(1));
    EXPECT_EQ(list.MakeUniqueGroupName(), "Group1");
    TGroupList other;
    other.AddGroupName("group0", Fake(1));
    other.AddGroupName("GROUP2", Fake(2));
    // The first gap is taken: 0 and 2 are in use in other letter cases, so 1 comes next. With 1
    // filled as well, the search passes 2 and ends at 3.
    EXPECT_EQ(other.MakeUniqueGroupName(), "Group1");
    other.AddGroupName("Group1", Fake(3));
    EXPECT_EQ(other.MakeUniqueGroupName(), "Group3");
}
