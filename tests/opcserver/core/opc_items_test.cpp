// Item handles, access rights, browse types and the index of first occurrences.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "opcserver/core/opc_items.h"

using namespace opcserver;

// A handle is device * 2^24 + variable: device 2, variable 5 gives 2 * 16777216 + 5 = 33554437.
// Device 255 with the last variable fills all 32 bits.
TEST(ItemHandle, DeviceInTheTopByteVariableBelow) {
    EXPECT_EQ(ItemHandle(0, 0), 0u);
    EXPECT_EQ(ItemHandle(1, 0), 16777216u);
    EXPECT_EQ(ItemHandle(2, 5), 33554437u);
    EXPECT_EQ(ItemHandle(255, kHandleVariables - 1), 0xFFFFFFFFu);
    EXPECT_EQ(HandleDevice(33554437u), 2u);
    EXPECT_EQ(HandleVariable(33554437u), 5u);
}

// Code 1 alone gives 1; codes without a meaning of their own here, such as 7 and -1, give 3 like
// the rest.
TEST(AccessRightsOf, OnlyReadOnlyAccessLosesTheWriteRight) {
    EXPECT_EQ(AccessRightsOf(1), 1);
    for (int access : {0, 2, 3, 7, -1}) EXPECT_EQ(AccessRightsOf(access), 3) << access;
}

// Codes 0 to 4 each have a type; the tested codes on either side of that range give 0xFFFF.
TEST(BrowseTypeOf, OpcTypeCodesAndTheRest) {
    struct {
        int Code;
        unsigned Type;
    } cases[] = {
        {0, 18}, {1, 5}, {2, 11}, {3, 8}, {4, 19}, {5, 0xFFFF}, {-1, 0xFFFF}, {100, 0xFFFF},
    };
    for (const auto& c : cases) EXPECT_EQ(BrowseTypeOf(c.Code), c.Type) << c.Code;
}

TEST(ItemIdIndex, FirstOccurrenceInDeviceThenVariableOrderWins) {
    const std::vector<std::vector<std::string>> devices = {
        {"a.x", "a.y", "a.x"},
        {"b.z", "a.y", "A.X"},
    };
    TItemIdIndex index;
    // The order of the Add calls decides which occurrence is first, so the outer loop has to run
    // over the devices.
    for (size_t d = 0; d < devices.size(); ++d)
        for (size_t v = 0; v < devices[d].size(); ++v) index.Add(devices[d][v], d, v);
    EXPECT_EQ(index.Find("a.x"), ItemHandle(0, 0));
    EXPECT_EQ(index.Find("a.y"), ItemHandle(0, 1));
    EXPECT_EQ(index.Find("b.z"), ItemHandle(1, 0));
    EXPECT_EQ(index.Find("A.X"), ItemHandle(1, 2));  // letter case counts
    EXPECT_FALSE(index.Find("A.x"));
    EXPECT_FALSE(index.Find("a."));
    EXPECT_FALSE(index.Find(""));
    index.Clear();
    EXPECT_FALSE(index.Find("a.x"));
}

// Many ids, with and without room made first: the table grows, and the first variable of an id still wins.
TEST(ItemIdIndex, ManyIdsKeepTheirFirstVariable) {
    for (bool reserve : {false, true}) {
        std::vector<std::string> ids;
        for (int i = 0; i < 50000; ++i)
            ids.push_back("Dev.Block" + std::to_string(i / 100) + ".Var_" + std::to_string(i));
        TItemIdIndex index;
        if (reserve) index.Reserve(2 * ids.size());
        // Device 1 repeats every id of device 0, so a handle with device 0 shows that the earlier
        // entry survived the later one.
        for (size_t d = 0; d < 2; ++d)
            for (size_t v = 0; v < ids.size(); ++v) index.Add(ids[v], d, v);
        // Steps of 997 sample 51 of the 50000 ids; the last one is not among them and is looked up
        // separately.
        for (size_t v = 0; v < ids.size(); v += 997) EXPECT_EQ(index.Find(ids[v]), ItemHandle(0, v)) << ids[v];
        EXPECT_EQ(index.Find(ids.back()), ItemHandle(0, ids.size() - 1));
        EXPECT_FALSE(index.Find("Dev.Block0.Var_50000"));
        EXPECT_FALSE(index.Find("dev.block0.var_0"));
        index.Clear();
        EXPECT_FALSE(index.Find(ids[0]));
    }
}

// The first "far" is variable 2^24, one more than 24 bits can hold. The second has a valid handle,
// yet Find must return nothing, since that handle would lead a client to a different variable
// under the same id.
TEST(ItemIdIndex, AFirstVariableNoHandleCanNameHasNoStandIn) {
    TItemIdIndex index;
    index.Add("far", 0, kHandleVariables);  // beyond the 24 bits
    index.Add("far", 1, 0);
    index.Add("last", kHandleDevices - 1, kHandleVariables - 1);
    index.Add("beyond", kHandleDevices, 0);
    EXPECT_FALSE(index.Find("far"));
    EXPECT_EQ(index.Find("last"), 0xFFFFFFFFu);
    EXPECT_FALSE(index.Find("beyond"));
}
