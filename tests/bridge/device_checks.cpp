/*
 * Checks shared by the device tests, which stop a rig's threads, turn values and heard requests
 * into plain data, and compare logs in a way that explains a failure.
 */
#include "tests/bridge/device_checks.h"

#include <algorithm>
#include <utility>

namespace bridge {

testing::AssertionResult StopThreadsLeavesLockFree(TDeviceRig& rig) {
    TDacto& d = rig.Device();
    d.StopReader();
    d.WaitForWriters();
    // Once reader and writers are gone nobody is left to release the lock later, so a wait of zero
    // is enough.
    if (!d.Lock(0).Owned()) {
        return testing::AssertionFailure() << "the device lock is still held after its threads stopped";
    }
    return testing::AssertionSuccess();
}

double Number(const platform::TVariant& v) {
    VARIANT r;
    VariantInit(&r);
    // Converts into a separate VARIANT, so v keeps its type; a VT_R8 result owns nothing that
    // needs clearing.
    if (FAILED(VariantChangeType(&r, const_cast<VARIANT*>(&v.get()), 0, VT_R8))) return -1e300;
    return V_R8(&r);
}

std::vector<uint16_t> ReadAddresses(TDeviceRig& rig) {
    std::vector<uint16_t> order;
    for (const THeard& h : rig.Heard())
        if (h.Kind == 'Q' && !h.IsWrite()) order.push_back(h.Address());
    return order;
}

testing::AssertionResult InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    auto at = lines.begin();
    for (const std::string& w : wanted) {
        at = std::find(at, lines.end(), w);
        if (at == lines.end()) {
            testing::AssertionResult failure = testing::AssertionFailure();
            failure << "\"" << w << "\" does not follow the lines before it in:";
            for (const std::string& line : lines) failure << "\n  " << line;
            return failure;
        }
        // Stepping past the match makes a line that is wanted twice appear twice; other lines may
        // stand between.
        ++at;
    }
    return testing::AssertionSuccess();
}

TDeviceSetup OneVariable(TVariableSetup v, int family) {
    TDeviceSetup setup;
    setup.Family = family;
    setup.Vars = {std::move(v)};
    return setup;
}

}  // namespace bridge
