/*
 * Builds and drives a test rig in which a real server, loaded from ini files written to a
 * temporary folder, talks to a simulated controller. The constructor has to go in order: start the
 * simulator, learn its port, write the files that name that port, open the server, then pump
 * messages until the device is connected. Value, Valid, LastGood and Write go through the device
 * in this process, while Heard asks the simulator what arrived on the wire. Requests can therefore
 * still be counted after Destroy has ended the server.
 */
#include "tests/bridge/device_rig.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "bridge/write_thread.h"

using testsupport::IniText;

namespace bridge {
namespace {

std::string DeviceFile(const TDeviceSetup& setup, const std::string& port) {
    std::vector<std::string> lines = {"[Main]"};
    if (setup.Serial) {
        lines.push_back("COMPortTyp=0");
        lines.push_back("COMPort=" + port);
        lines.push_back("Baudrate=9600");
    } else {
        lines.push_back("COMPortTyp=1");
        lines.push_back("COMPortIP=127.0.0.1");
        lines.push_back("COMPortSocket=" + port);
    }
    lines.push_back("ServerName=Dev");
    lines.push_back("BigKL=1");  // two-byte "STEP" values for both addressing kinds
    lines.push_back("CisloStanice=1");
    lines.push_back("Verze=" + std::to_string(setup.Family));
    lines.push_back("Timeout=" + std::to_string(setup.Timeout));
    lines.push_back("PocetTypu=5");
    lines.push_back("PocetPromenych=" + std::to_string(setup.Vars.size()));
    lines.push_back("[Typy]");
    // Each row gives a type's Nazev, Konst and OLEKonst. Konst is not the row number: the fifth
    // row has 5, not 4. A variable's DatovyTyp refers to a row by its name.
    const char* types[][3] = {
        {kStep, "0", "0"}, {kReal, "1", "1"}, {kTime, "2", "0"}, {kDelta, "3", "4"}, {kDate, "5", "3"}};
    for (int k = 1; k <= 5; ++k) {
        lines.push_back("Nazev#" + std::to_string(k) + "=" + types[k - 1][0]);
        lines.push_back("Konst#" + std::to_string(k) + "=" + types[k - 1][1]);
        lines.push_back("OLEKonst#" + std::to_string(k) + "=" + types[k - 1][2]);
    }
    lines.push_back("[Promene]");
    // Keys count from 1 but Vars from 0, so Vars[0] is written under Nazev#1.
    for (size_t j = 1; j <= setup.Vars.size(); ++j) {
        const TVariableSetup& v = setup.Vars[j - 1];
        const std::string n = std::to_string(j);
        lines.push_back("Nazev#" + n + "=" + v.Name);
        lines.push_back("Adresa#" + n + "=" + std::to_string(v.Address));
        lines.push_back("Minimum#" + n + "=" + v.Low);
        lines.push_back("Maximum#" + n + "=" + v.High);
        lines.push_back("DatovyTyp#" + n + "=" + v.Type);
        lines.push_back("Adresovani#" + n + "=" + (v.KL ? "KLValue" : "PAValue"));
        lines.push_back("Priorita#" + n + "=" + std::to_string(v.Priority));
        lines.push_back("Pristup#" + n + "=r/w");
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// Two digits make one byte, so "0164" gives 01 and 64; an odd last digit is dropped.
std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(uint8_t(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    return bytes;
}

}  // namespace

// The offset of the address depends on the command byte: 5 for command 7, 6 for command 9,
// otherwise 7. The high byte comes first, so 00 64 is 100. A payload that is too short makes at()
// throw.
uint16_t THeard::Address() const {
    const uint8_t command = Payload.at(4);
    const size_t at = command == 7 ? 5 : command == 9 ? 6 : 7;
    return uint16_t(Payload.at(at) << 8 | Payload.at(at + 1));
}

TDeviceRig::TDeviceRig(const TDeviceSetup& setup, const std::string& simArgs) {
    std::string port;
    std::string link;
    if (setup.Serial) {
        // a range of its own: the link tests take COM20 to COM219
        const int com = 220 + int(GetCurrentProcessId() % 30);
        const char* prefix = std::getenv("WINEPREFIX");
        // Leaves the simulator and server null and ready_ false, so a test must check Ready()
        // before it uses either.
        if (!prefix || !*prefix) return;
        comLink_ = std::string(prefix) + "/dosdevices/com" + std::to_string(com);
        link = "--pty " + testsupport::Quote(comLink_);
        port = std::to_string(com);
    } else {
        link = "--tcp 0";
    }
    sim_ = std::make_unique<testsupport::TSimProcess>("exec SIM " + link +
                                                      " --control 0 --ready READY --lifetime 300 " + simArgs);
    if (!sim_->Ready()) return;
    // The TCP port can be asked for only once the simulator is ready; a serial number was fixed
    // above.
    if (!setup.Serial) port = std::to_string(sim_->TcpPort());
    const std::string device = folder_.Write("device.ini", DeviceFile(setup, port));
    const std::string list =
        folder_.Write("dactoserver.ini", IniText({"[MAIN]", "PocetDacto=1", "ININame#0=" + device}));
    server_ = std::make_unique<TServer>(log_, list);
    server_->OpenAll();
    ready_ = PumpUntil([this] { return Device().Connected && Device().Reader != nullptr; });
}

TDeviceRig::~TDeviceRig() {
    // The server goes first, so that its device still has a peer while it closes.
    server_.reset();
    sim_.reset();
}

// Appends the new reply to heard_, so references to elements from an earlier call may dangle. Only
// requests get a payload.
const std::vector<THeard>& TDeviceRig::Heard() {
    const std::string reply = sim_->Control("frames");
    std::istringstream in(reply);
    std::string word;
    in >> word;  // "ok"
    while (in >> word) {
        THeard h;
        h.Kind = word[0];
        if (h.Kind == 'Q') h.Payload = FromHex(word.substr(1));
        heard_.push_back(std::move(h));
    }
    return heard_;
}

// Kind is tested first because Address() and IsWrite() would throw on the empty payload of other
// kinds.
size_t TDeviceRig::RequestsTo(uint16_t address, bool writes) {
    size_t n = 0;
    for (const THeard& h : Heard())
        if (h.Kind == 'Q' && h.Address() == address && h.IsWrite() == writes) ++n;
    return n;
}

platform::TVariant TDeviceRig::Value(int index) {
    platform::TVariant value;
    bool valid = false;
    Device().CopyValue(index, value, valid);
    return value;
}

bool TDeviceRig::Valid(int index) {
    platform::TVariant value;
    bool valid = false;
    Device().CopyValue(index, value, valid);
    return valid;
}

// The copy is made before the guard is released.
platform::TVariant TDeviceRig::LastGood(int index) {
    TDacto& d = Device();
    platform::TCsGuard guard(d.ValueGuard);
    return d.Variables.at(size_t(index)).LastGood;
}

bool TDeviceRig::Write(int index, platform::TVariant value) { return StartWrite(Device(), index, value.get()); }

testing::AssertionResult TDeviceRig::StopThreadsLeavesLockFree() {
    TDacto& d = Device();
    d.StopReader();
    d.WaitForWriters();
    // The temporary lock ends with this condition, so a successful try does not keep the device
    // locked.
    if (!d.Lock(0).Owned()) {
        return testing::AssertionFailure() << "the device lock is still held after its threads stopped";
    }
    return testing::AssertionSuccess();
}

void TDeviceRig::Destroy() { server_.reset(); }

// The conversion writes to a separate variant, leaving v unchanged; a double owns nothing, so r
// needs no clearing.
double Number(const platform::TVariant& v) {
    VARIANT r;
    VariantInit(&r);
    if (FAILED(VariantChangeType(&r, const_cast<VARIANT*>(&v.get()), 0, VT_R8))) return -1e300;
    return V_R8(&r);
}

std::vector<uint16_t> ReadAddresses(TDeviceRig& rig) {
    std::vector<uint16_t> order;
    for (const THeard& h : rig.Heard())
        if (h.Kind == 'Q' && !h.IsWrite()) order.push_back(h.Address());
    return order;
}

// Other lines may stand between the wanted ones: A, x, B satisfies A, B, but B, A does not.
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
        // Steps past the match, so a line wanted twice must occur twice.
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
