/*
 * Checks that registration fills ClipFormats with the ids Windows gives the three stream format
 * names, and that the vendor text joins vendor and description with one blank.
 */
#include <gtest/gtest.h>

#include <set>

#include "opcserver/server_registration.h"

namespace {

TEST(ClipFormats, TheThreeFormatsGetTheSystemsIdsInConnectionOrder) {
    opcserver::RegisterOpcClipFormats();
    const char* names[3] = {"OPCSTMFORMATDATA", "OPCSTMFORMATDATATIME", "OPCSTMFORMATWRITECOMPLETE"};
    std::set<CLIPFORMAT> seen;
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(0, opcserver::ClipFormats[i]);
        // a name the system already knows keeps its id
        EXPECT_EQ(RegisterClipboardFormatA(names[i]), opcserver::ClipFormats[i]) << names[i];
        // The set drops duplicates, so a size of three shows the ids differ.
        seen.insert(opcserver::ClipFormats[i]);
    }
    EXPECT_EQ(3u, seen.size());
}

TEST(VendorInfo, VendorBlankDescription) {
    EXPECT_EQ("Norvane s.r.o. Virlo OPC Server", opcserver::OpcVendorInfo("Norvane s.r.o.", "Virlo OPC Server"));
}

}  // namespace
