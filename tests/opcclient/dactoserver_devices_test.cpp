// dactoserver with two real devices as an OPC client meets it: the program itself, its device files in a temporary
// folder, and one controller simulator per device over TCP (a "Virlo80" boiler room and a "Dacto" exchanger).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "OpcEngineDa.h"
#include "browse_names.h"
#include "dactoserver_copy.h"
#include "opc_client.h"
#include "platform/win/com_ptr.h"
#include "platform/win/task_mem.h"
#include "tests/opcserver/OpcEngineDataSink.h"
#include "tests/support/group_state.h"
#include "tests/support/log_files.h"
#include "tests/support/pump_until.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_folder.h"

using platform::TComPtr;
using platform::TTaskMem;
using platform::TTaskString;
using platform::TTaskStringArray;
using testsupport::GroupStateOf;
using testsupport::IniText;
using testsupport::TGroupState;
using TNames = std::vector<std::wstring>;

namespace {

const wchar_t kBoilerState[] = L"Kotelna.Kotel1.Stav";       // Virlo80, "STEP" as "WORD", KLValue, "r/w"
const wchar_t kBoilerWater[] = L"Kotelna.Kotel1.Teplota";    // Virlo80, "REAL" as "FLOAT", PAValue, "r"
const wchar_t kExchangerPump[] = L"Vymenik.Okruh.Cerpadlo";  // Dacto, "STEP" as "WORD", KLValue, "w"
const wchar_t kExchangerWater[] = L"Vymenik.Okruh.Teplota";  // Dacto, "REAL" as "FLOAT", PAValue, "r"

// The simulator of one controller on a free TCP port, with its memory preset.
std::unique_ptr<testsupport::TSimProcess> StartSim(const std::string& args) {
    return std::make_unique<testsupport::TSimProcess>("exec SIM --tcp 0 --control 0 --ready READY --lifetime 300 " +
                                                      args);
}

struct TVariableLine {
    const char* Name;
    int Address;
    const char* Type;  // a name of the device file's type table
    const char* Addressing;
    const char* Access;
    const char* High;
};

std::string DeviceFile(const std::string& serverName, int family, int port, const std::vector<TVariableLine>& vars) {
    std::vector<std::string> lines = {
        "[Main]", "COMPortTyp=1", "COMPortIP=127.0.0.1", "COMPortSocket=" + std::to_string(port),
        "ServerName=" + serverName, "BigKL=1", "CisloStanice=1", "Verze=" + std::to_string(family),
        // short, so that a controller that stops answering shows soon; long enough for a main thread that is
        // busy for a moment (the acknowledgement reaches the reader through it)
        "Timeout=4000", "PocetTypu=2", "PocetPromenych=" + std::to_string(vars.size()), "[Typy]", "Nazev#1=Stav",
        "Konst#1=0", "OLEKonst#1=0", "Nazev#2=Teplota", "Konst#2=1", "OLEKonst#2=1", "[Promene]"};
    for (size_t j = 1; j <= vars.size(); ++j) {
        const TVariableLine& v = vars[j - 1];
        const std::string n = std::to_string(j);
        for (std::string line :
             {"Nazev#" + n + "=" + v.Name, "Adresa#" + n + "=" + std::to_string(v.Address), "Minimum#" + n + "=0",
              "Maximum#" + n + "=" + v.High, "DatovyTyp#" + n + "=" + v.Type, "Adresovani#" + n + "=" + v.Addressing,
              "Priorita#" + n + "=1", "Pristup#" + n + "=" + v.Access})
            lines.push_back(line);
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

struct TItemState {
    HRESULT Result = E_FAIL;
    WORD Quality = 0;
    VARTYPE Type = VT_EMPTY;
    double Number = -1;
};

class DactoserverDevices : public opcclient::TDactoserverCopy {
protected:
    void SetUp() override {
        TDactoserverCopy::SetUp();
        if (HasFatalFailure()) return;
        // 42 in two bytes; 21.5 as the Dacto family's IEEE single
        boiler_ = StartSim("--var 101=002A --var 100=00000000 --fault noanswer");
        exchanger_ = StartSim("--var 201=0007 --var 202=41AC0000");
        ASSERT_TRUE(boiler_->Ready());
        ASSERT_TRUE(exchanger_->Ready());
        std::vector<TVariableLine> boilerVariables = {{"Kotel1.Stav", 101, "Stav", "KLValue", "r/w", "65535"},
                                                      {"Kotel1.Teplota", 100, "Teplota", "PAValue", "r", "120"}};
        boilerVariables.insert(boilerVariables.end(), moreBoilerVariables_.begin(), moreBoilerVariables_.end());
        const std::string kotelna =
            folder_.Write("kotelna.ini", DeviceFile("Kotelna", 1, boiler_->TcpPort(), boilerVariables));
        const std::string vymenik =
            folder_.Write("vymenik.ini", DeviceFile("Vymenik", 2, exchanger_->TcpPort(),
                                                    {{"Okruh.Cerpadlo", 201, "Stav", "KLValue", "w", "65535"},
                                                     {"Okruh.Teplota", 202, "Teplota", "PAValue", "r", "120"}}));
        folder_.Write("dactoserver.ini",
                      IniText({"[MAIN]", "PocetDacto=2", "ININame#0=" + kotelna, "ININame#1=" + vymenik}));
        ASSERT_EQ(S_OK, opcclient::CreateLocalServer(opcclient::kDactoserverProgId.c_str(), server_));
        ASSERT_EQ(S_OK, server_.As(browse_));
        ASSERT_EQ(S_OK, server_.As(properties_));
    }

    void TearDown() override {
        properties_.Reset();
        browse_.Reset();
        server_.Reset();
        TDactoserverCopy::TearDown();
        exchanger_.reset();
        boiler_.reset();
    }

    HRESULT Browse(OPCBROWSETYPE type, TNames& names, VARTYPE typeFilter = VT_EMPTY, DWORD access = 0) {
        return opcclient::BrowseNames(*browse_.get(), type, names, typeFilter, access);
    }

    TComPtr<IOPCItemMgt> AddGroup(const wchar_t* name, HRESULT expected = S_OK) {
        TComPtr<IOPCItemMgt> group;
        OPCHANDLE handle = 0;
        DWORD rate = 0;
        EXPECT_EQ(expected, server_->AddGroup(name, TRUE, 100, 1, nullptr, nullptr, 0, &handle, &rate, IID_IOPCItemMgt,
                                              reinterpret_cast<LPUNKNOWN*>(group.Out())));
        return group;
    }

    // The item's value and quality as the item server has them now, through the item properties.
    TItemState Read(const wchar_t* itemId) {
        std::wstring id = itemId;
        DWORD wanted[] = {OPC_PROPERTY_VALUE, OPC_PROPERTY_QUALITY};
        VARIANT* raw = nullptr;
        TTaskMem<HRESULT> errors;
        TItemState state;
        state.Result = properties_->GetItemProperties(&id[0], 2, wanted, &raw, errors.Out());
        TTaskMem<VARIANT> values(raw);
        if (state.Result != S_OK || !values || !errors || errors[0] != S_OK || errors[1] != S_OK) {
            if (state.Result == S_OK) state.Result = E_UNEXPECTED;
            if (values) VariantClear(&values[0]);
            return state;
        }
        state.Type = V_VT(&values[0]);
        VARIANT number;
        VariantInit(&number);
        if (SUCCEEDED(VariantChangeType(&number, &values[0], 0, VT_R8))) state.Number = V_R8(&number);
        VariantClear(&values[0]);
        state.Quality = static_cast<WORD>(V_I2(&values[1]));
        return state;
    }

    testing::AssertionResult QualityBecomes(const wchar_t* itemId, WORD quality) {
        TItemState last;
        testing::AssertionResult done = testsupport::PumpUntil(
            [&] {
                last = Read(itemId);
                return last.Result == S_OK && last.Quality == quality;
            },
            30000);
        if (!done) done << " (quality 0x" << std::hex << last.Quality << ", result 0x" << last.Result << ")";
        return done;
    }

    std::vector<TVariableLine> moreBoilerVariables_;  // for a fixture that needs more than the two
    std::unique_ptr<testsupport::TSimProcess> boiler_;
    std::unique_ptr<testsupport::TSimProcess> exchanger_;
    TComPtr<IOPCServer> server_;
    TComPtr<IOPCBrowseServerAddressSpace> browse_;
    TComPtr<IOPCItemProperties> properties_;
};

TEST_F(DactoserverDevices, BrowsesBothDevicesByServerNameAndVariable) {
    OPCNAMESPACETYPE organisation{};
    ASSERT_EQ(S_OK, browse_->QueryOrganization(&organisation));
    EXPECT_EQ(OPC_NS_HIERARCHIAL, organisation);
    TNames names;
    ASSERT_EQ(S_OK, Browse(OPC_FLAT, names));
    EXPECT_EQ((TNames{kBoilerState, kBoilerWater, kExchangerPump, kExchangerWater}), names);
    ASSERT_EQ(S_OK, Browse(OPC_BRANCH, names));
    EXPECT_EQ((TNames{L"Kotelna", L"Vymenik"}), names);

    ASSERT_EQ(S_OK, browse_->ChangeBrowsePosition(OPC_BROWSE_DOWN, L"Vymenik"));
    ASSERT_EQ(S_OK, Browse(OPC_BRANCH, names));
    EXPECT_EQ(TNames{L"Okruh"}, names);
    ASSERT_EQ(S_OK, browse_->ChangeBrowsePosition(OPC_BROWSE_DOWN, L"Okruh"));
    ASSERT_EQ(S_OK, Browse(OPC_LEAF, names));
    EXPECT_EQ((TNames{L"Cerpadlo", L"Teplota"}), names);
    std::wstring leaf = L"Teplota";
    TTaskString id;
    ASSERT_EQ(S_OK, browse_->GetItemID(&leaf[0], id.Out()));
    ASSERT_TRUE(id);
    EXPECT_EQ(std::wstring(kExchangerWater), id.get());
    ASSERT_EQ(S_OK, browse_->ChangeBrowsePosition(OPC_BROWSE_TO, L""));

    // the announced types by OPC type code and the rights by access text
    struct {
        VARTYPE Type;
        DWORD Access;
        HRESULT Result;
        TNames Names;
    } filters[] = {
        {VT_UI2, 0, S_OK, {kBoilerState, kExchangerPump}},
        {VT_R8, 0, S_OK, {kBoilerWater, kExchangerWater}},
        {VT_I4, 0, S_FALSE, {}},  // a "WORD" reads as VT_I4 but browses as VT_UI2
        {VT_EMPTY, OPC_WRITEABLE, S_OK, {kBoilerState, kExchangerPump}},
        {VT_R8, OPC_WRITEABLE, S_FALSE, {}},
    };
    for (const auto& f : filters) {
        EXPECT_EQ(f.Result, Browse(OPC_FLAT, names, f.Type, f.Access)) << f.Type << " " << f.Access;
        EXPECT_EQ(f.Names, names) << f.Type << " " << f.Access;
    }
}

TEST_F(DactoserverDevices, FindsGroupsByNameInAnyLetterCase) {
    TComPtr<IOPCItemMgt> group = AddGroup(L"Kotel");
    ASSERT_TRUE(group);
    AddGroup(L"KOTEL", OPC_E_DUPLICATENAME);
    TComPtr<IOPCGroupStateMgt> found;
    ASSERT_EQ(S_OK,
              server_->GetGroupByName(L"kOTEL", IID_IOPCGroupStateMgt, reinterpret_cast<LPUNKNOWN*>(found.Out())));
    ASSERT_TRUE(found);
    TComPtr<IOPCGroupStateMgt> added;
    ASSERT_EQ(S_OK, group.As(added));
    // one object: the group's own name and server handle through both
    const TGroupState foundState = GroupStateOf(found.get());
    ASSERT_EQ(S_OK, foundState.Result);
    ASSERT_TRUE(foundState.HasName);
    EXPECT_EQ(std::wstring(L"Kotel"), foundState.Name);
    const TGroupState addedState = GroupStateOf(added.get());
    ASSERT_EQ(S_OK, addedState.Result);
    EXPECT_EQ(addedState.Server, foundState.Server);

    TComPtr<IUnknown> none;
    EXPECT_EQ(E_INVALIDARG, server_->GetGroupByName(L"Vymenik", IID_IUnknown, none.Out()));
    EXPECT_FALSE(none);
}

TEST_F(DactoserverDevices, AddsAnItemOfEachDeviceWithItsCanonicalTypeAndAccess) {
    TComPtr<IOPCItemMgt> group = AddGroup(L"Both");
    ASSERT_TRUE(group);
    struct {
        const wchar_t* Id;
        HRESULT Error;
        VARTYPE Canonical;
        DWORD Access;
    } items[] = {
        {kBoilerState, S_OK, VT_I4, OPC_READABLE | OPC_WRITEABLE},
        {kBoilerWater, S_OK, VT_R8, OPC_READABLE},
        {kExchangerPump, S_OK, VT_I4, OPC_READABLE | OPC_WRITEABLE},  // "w" is no right of its own
        {kExchangerWater, S_OK, VT_R8, OPC_READABLE},
        {L"vymenik.okruh.teplota", OPC_E_INVALIDITEMID, VT_EMPTY, 0},  // ids are exact, whatever is in use
        {L"Vymenik.Okruh", OPC_E_INVALIDITEMID, VT_EMPTY, 0},          // a branch is no item
    };
    constexpr DWORD kCount = sizeof items / sizeof items[0];
    std::vector<std::wstring> ids;
    std::vector<OPCITEMDEF> defs(kCount);
    for (const auto& item : items) ids.push_back(item.Id);
    for (DWORD i = 0; i < kCount; ++i) {
        defs[i].szItemID = &ids[i][0];
        defs[i].bActive = TRUE;
        defs[i].hClient = 10 + i;
    }
    TTaskMem<OPCITEMRESULT> results;
    TTaskMem<HRESULT> errors;
    ASSERT_EQ(S_FALSE, group->AddItems(kCount, defs.data(), results.Out(), errors.Out()));
    ASSERT_TRUE(results);
    ASSERT_TRUE(errors);
    for (DWORD i = 0; i < kCount; ++i) {
        EXPECT_EQ(items[i].Error, errors[i]) << i;
        EXPECT_EQ(items[i].Canonical, results[i].vtCanonicalDataType) << i;
        EXPECT_EQ(items[i].Access, results[i].dwAccessRights) << i;
        CoTaskMemFree(results[i].pBlob);
    }

    // the group's items as its enumerator lists them, and the access property of the read-only one
    TComPtr<IEnumOPCItemAttributes> listed;
    ASSERT_EQ(S_OK, group->CreateEnumerator(IID_IEnumOPCItemAttributes, reinterpret_cast<LPUNKNOWN*>(listed.Out())));
    OPCITEMATTRIBUTES* raw = nullptr;
    ULONG fetched = 0;
    ASSERT_EQ(S_FALSE, listed->Next(kCount, &raw, &fetched));
    TTaskMem<OPCITEMATTRIBUTES> attributes(raw);
    ASSERT_EQ(4u, fetched);
    for (ULONG i = 0; i < fetched; ++i) {
        TTaskString id(attributes[i].szItemID);
        TTaskString path(attributes[i].szAccessPath);
        CoTaskMemFree(attributes[i].pBlob);
        VariantClear(&attributes[i].vEUInfo);
        ASSERT_TRUE(id);
        EXPECT_EQ(std::wstring(items[i].Id), id.get()) << i;
        EXPECT_EQ(10 + i, attributes[i].hClient) << i;
        EXPECT_EQ(items[i].Canonical, attributes[i].vtCanonicalDataType) << i;
        EXPECT_EQ(items[i].Access, attributes[i].dwAccessRights) << i;
    }
    std::wstring readOnly = kExchangerWater;
    DWORD wanted[] = {OPC_PROPERTY_ACCESS_RIGHTS};
    VARIANT* rawValue = nullptr;
    TTaskMem<HRESULT> propertyErrors;
    ASSERT_EQ(S_OK, properties_->GetItemProperties(&readOnly[0], 1, wanted, &rawValue, propertyErrors.Out()));
    TTaskMem<VARIANT> value(rawValue);
    ASSERT_TRUE(value);
    ASSERT_EQ(VT_I4, V_VT(&value[0]));
    EXPECT_EQ(OPC_READABLE, V_I4(&value[0]));
}

TEST_F(DactoserverDevices, PropertiesOfAVariable) {
    std::wstring id = kExchangerWater;
    DWORD count = 0;
    TTaskMem<DWORD> ids;
    LPWSTR* rawDescriptions = nullptr;
    TTaskMem<VARTYPE> types;
    ASSERT_EQ(S_OK, properties_->QueryAvailableProperties(&id[0], &count, ids.Out(), &rawDescriptions, types.Out()));
    TTaskStringArray descriptions(rawDescriptions, count);
    ASSERT_EQ(6u, count);
    const wchar_t* texts[] = {L"Item Canonical Data Type", L"Item Value",         L"Item Quality",
                              L"Item Timestamp",           L"Item Access Rights", L"Item Server Scan Rate"};
    const VARTYPE announced[] = {VT_I2, VT_R8, VT_I2, VT_DATE, VT_I4, VT_R4};
    for (DWORD i = 0; i < count; ++i) {
        EXPECT_EQ(i + 1, ids[i]);
        ASSERT_NE(nullptr, descriptions[i]);
        EXPECT_STREQ(texts[i], descriptions[i]);
        EXPECT_EQ(announced[i], types[i]) << i;
    }

    // the controller's value once the exchanger's reader has been at it
    ASSERT_TRUE(QualityBecomes(kExchangerWater, OPC_QUALITY_GOOD));
    DWORD wanted[] = {OPC_PROPERTY_DATATYPE, OPC_PROPERTY_VALUE, OPC_PROPERTY_QUALITY, OPC_PROPERTY_SCAN_RATE, 7};
    VARIANT* raw = nullptr;
    TTaskMem<HRESULT> errors;
    ASSERT_EQ(S_OK, properties_->GetItemProperties(&id[0], 5, wanted, &raw, errors.Out()));
    TTaskMem<VARIANT> values(raw);
    ASSERT_TRUE(values);
    ASSERT_TRUE(errors);
    for (DWORD i = 0; i < 4; ++i) EXPECT_EQ(S_OK, errors[i]) << i;
    EXPECT_EQ(OPC_E_INVALID_PID, errors[4]);
    ASSERT_EQ(VT_I2, V_VT(&values[0]));
    EXPECT_EQ(VT_R8, V_I2(&values[0]));
    ASSERT_EQ(VT_R8, V_VT(&values[1]));
    EXPECT_EQ(21.5, V_R8(&values[1]));
    ASSERT_EQ(VT_I2, V_VT(&values[2]));
    EXPECT_EQ(OPC_QUALITY_GOOD, V_I2(&values[2]));
    ASSERT_EQ(VT_R4, V_VT(&values[3]));
    EXPECT_EQ(20.0f, V_R4(&values[3]));
    EXPECT_EQ(VT_EMPTY, V_VT(&values[4]));

    std::wstring unknown = L"Vymenik.Okruh.Tlak";
    TTaskMem<DWORD> noIds;
    LPWSTR* noDescriptions = nullptr;
    TTaskMem<VARTYPE> noTypes;
    EXPECT_EQ(OPC_E_INVALIDITEMID,
              properties_->QueryAvailableProperties(&unknown[0], &count, noIds.Out(), &noDescriptions, noTypes.Out()));
    EXPECT_FALSE(noIds);
    EXPECT_EQ(nullptr, noDescriptions);
}

// The boiler's controller acknowledges but does not answer at first; then it answers; then it stops again.
TEST_F(DactoserverDevices, AnItemsQualityFollowsItsControllersAnswers) {
    TComPtr<IOPCItemMgt> group = AddGroup(L"Kotel");
    ASSERT_TRUE(group);
    std::wstring id = kBoilerState;
    OPCITEMDEF def{};
    def.szItemID = &id[0];
    def.bActive = TRUE;
    TTaskMem<OPCITEMRESULT> results;
    TTaskMem<HRESULT> errors;
    ASSERT_EQ(S_OK, group->AddItems(1, &def, results.Out(), errors.Out()));

    // a request reached the controller and went unanswered
    ASSERT_TRUE(testsupport::PumpUntil([&] { return boiler_->Control("frames").find(" Q") != std::string::npos; }));
    TItemState state = Read(kBoilerState);
    ASSERT_EQ(S_OK, state.Result);
    EXPECT_EQ(OPC_QUALITY_NOT_CONNECTED, state.Quality);
    EXPECT_EQ(VT_I4, state.Type);
    EXPECT_EQ(0, state.Number);  // the initial value

    ASSERT_EQ("ok", boiler_->Control("fault none"));
    ASSERT_TRUE(QualityBecomes(kBoilerState, OPC_QUALITY_GOOD));
    state = Read(kBoilerState);
    EXPECT_EQ(VT_I4, state.Type);
    EXPECT_EQ(42, state.Number);

    ASSERT_EQ("ok", boiler_->Control("fault noanswer"));
    ASSERT_TRUE(QualityBecomes(kBoilerState, OPC_QUALITY_NOT_CONNECTED));
    state = Read(kBoilerState);
    EXPECT_EQ(42, state.Number);  // the last known value, with the bad quality
    // the other device answers still
    EXPECT_TRUE(QualityBecomes(kExchangerWater, OPC_QUALITY_GOOD));
}

const wchar_t kBoilerSetpoint[] = L"Kotelna.Kotel1.Zadana";  // Virlo80, "REAL" as "FLOAT", PAValue, "r/w"

// The payloads (hex) of the write requests with that command byte that a simulator heard since the last look.
std::vector<std::string> WriteFrames(testsupport::TSimProcess& sim, const std::string& command) {
    std::vector<std::string> frames;
    std::istringstream heard(sim.Control("frames"));
    std::string frame;
    // Q, then 10, the sequence, the station, the function and the command
    while (heard >> frame)
        if (frame.size() > 11 && frame[0] == 'Q' && frame.compare(7, 4, "02" + command) == 0) frames.push_back(frame);
    return frames;
}

// The value bytes the simulator holds at an address, in hex without blanks.
std::string SimValue(testsupport::TSimProcess& sim, int address) {
    std::string reply = sim.Control("get " + std::to_string(address));
    reply.erase(std::remove(reply.begin(), reply.end(), ' '), reply.end());
    return reply.compare(0, 2, "ok") == 0 ? reply.substr(2) : "(" + reply + ")";
}

// Groups of items and their reads and writes, as a client of both devices does them.
class DactoserverItemIo : public DactoserverDevices {
protected:
    DactoserverItemIo() { moreBoilerVariables_ = {{"Kotel1.Zadana", 102, "Teplota", "PAValue", "r/w", "120"}}; }

    // The server handles of the items, in the order of the ids; the client handles are 100 + index.
    std::vector<OPCHANDLE> AddItems(IOPCItemMgt& group, const std::vector<const wchar_t*>& ids,
                                    std::vector<VARTYPE>* canonical = nullptr) {
        std::vector<std::wstring> texts(ids.begin(), ids.end());
        std::vector<OPCITEMDEF> defs(ids.size());
        for (size_t i = 0; i < ids.size(); ++i) {
            defs[i].szItemID = &texts[i][0];
            defs[i].bActive = TRUE;
            defs[i].hClient = static_cast<OPCHANDLE>(100 + i);
        }
        TTaskMem<OPCITEMRESULT> results;
        TTaskMem<HRESULT> errors;
        std::vector<OPCHANDLE> handles;
        EXPECT_EQ(S_OK, group.AddItems(static_cast<DWORD>(ids.size()), defs.data(), results.Out(), errors.Out()));
        if (!results || !errors) return handles;
        for (size_t i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(S_OK, errors[i]) << i;
            handles.push_back(results[i].hServer);
            if (canonical) canonical->push_back(results[i].vtCanonicalDataType);
            CoTaskMemFree(results[i].pBlob);
        }
        return handles;
    }

    // The per-item errors of an IOPCSyncIO::Write, its result in *result.
    static std::vector<HRESULT> Write(IOPCItemMgt& group, std::vector<OPCHANDLE> handles,
                                      const std::vector<platform::TVariant>& values, HRESULT* result) {
        TComPtr<IOPCSyncIO> io;
        std::vector<HRESULT> got;
        *result = group.QueryInterface(IID_IOPCSyncIO, io.OutVoid());
        if (FAILED(*result)) return got;
        std::vector<VARIANT> raw;
        for (const platform::TVariant& v : values) raw.push_back(v.get());
        TTaskMem<HRESULT> errors;
        *result = io->Write(static_cast<DWORD>(handles.size()), handles.data(), raw.data(), errors.Out());
        if (errors)
            for (size_t i = 0; i < handles.size(); ++i) got.push_back(errors[i]);
        return got;
    }

    struct TReadItem {
        HRESULT Error = E_FAIL;
        OPCHANDLE Client = 0;
        WORD Quality = 0;
        platform::TVariant Value;
    };

    // An IOPCSyncIO::Read of the items; its result in *result.
    static std::vector<TReadItem> SyncRead(IOPCItemMgt& group, OPCDATASOURCE source, std::vector<OPCHANDLE> handles,
                                           HRESULT* result) {
        TComPtr<IOPCSyncIO> io;
        std::vector<TReadItem> got;
        *result = group.QueryInterface(IID_IOPCSyncIO, io.OutVoid());
        if (FAILED(*result)) return got;
        TTaskMem<OPCITEMSTATE> states;
        TTaskMem<HRESULT> errors;
        *result = io->Read(source, static_cast<DWORD>(handles.size()), handles.data(), states.Out(), errors.Out());
        if (!states || !errors) return got;
        for (size_t i = 0; i < handles.size(); ++i) {
            TReadItem item;
            item.Error = errors[i];
            item.Client = states[i].hClient;
            item.Quality = states[i].wQuality;
            item.Value = platform::TVariant(states[i].vDataValue);
            VariantClear(&states[i].vDataValue);
            got.push_back(std::move(item));
        }
        return got;
    }

    // True once a read from the device gives the number with good quality.
    testing::AssertionResult DeviceReadGives(IOPCItemMgt& group, OPCHANDLE handle, double number) {
        std::vector<TReadItem> last;
        HRESULT result = E_FAIL;
        testing::AssertionResult done = testsupport::PumpUntil(
            [&] {
                last = SyncRead(group, OPC_DS_DEVICE, {handle}, &result);
                return result == S_OK && last.size() == 1 && last[0].Quality == OPC_QUALITY_GOOD &&
                       Number(last[0].Value) == number;
            },
            30000);
        if (!done && last.size() == 1)
            done << " (quality 0x" << std::hex << last[0].Quality << ", value " << Number(last[0].Value) << ")";
        return done;
    }

    static double Number(const platform::TVariant& value) {
        VARIANT number;
        VariantInit(&number);
        if (FAILED(VariantChangeType(&number, const_cast<VARIANT*>(&value.get()), 0, VT_R8))) return -1;
        return V_R8(&number);
    }

    // True when a line of the main log next to the program ends in the message, after its time stamp.
    bool MainLogHas(const std::string& message) const {
        const std::string ending = " : " + message;
        const std::string log = testsupport::ReadFileBytes(folder_.Path() + "dacto_log.txt");
        for (const std::string& line : testsupport::FileLines(log))
            if (line.size() >= ending.size() && line.compare(line.size() - ending.size(), ending.size(), ending) == 0)
                return true;
        return false;
    }
};

TEST_F(DactoserverItemIo, AWriteReachesEachDevicesControllerAndReadsBackGood) {
    ASSERT_EQ("ok", boiler_->Control("fault none"));
    TComPtr<IOPCItemMgt> group = AddGroup(L"Zapis");
    ASSERT_TRUE(group);
    const std::vector<OPCHANDLE> h = AddItems(*group.get(), {kBoilerState, kExchangerPump});
    ASSERT_EQ(2u, h.size());
    ASSERT_TRUE(QualityBecomes(kBoilerState, OPC_QUALITY_GOOD));
    WriteFrames(*boiler_, "07");
    WriteFrames(*exchanger_, "11");

    HRESULT result = E_FAIL;
    // the pump's value comes as text: the server converts it to the canonical type
    EXPECT_EQ((std::vector<HRESULT>{S_OK, S_OK}),
              Write(*group.get(), h, {platform::TVariant::I4(1234), platform::TVariant::Bstr(L"4321")}, &result));
    EXPECT_EQ(S_OK, result);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return SimValue(*boiler_, 101) == "04D2"; })) << SimValue(*boiler_, 101);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return SimValue(*exchanger_, 201) == "10E1"; }))
        << SimValue(*exchanger_, 201);
    // each family with its own write command: KL1 for the boiler, KL2 for the exchanger
    EXPECT_EQ(1u, WriteFrames(*boiler_, "07").size());
    EXPECT_EQ(1u, WriteFrames(*exchanger_, "11").size());

    EXPECT_TRUE(DeviceReadGives(*group.get(), h[0], 1234));
    EXPECT_TRUE(DeviceReadGives(*group.get(), h[1], 4321));
    std::vector<TReadItem> cached = SyncRead(*group.get(), OPC_DS_CACHE, h, &result);
    ASSERT_EQ(S_OK, result);
    ASSERT_EQ(2u, cached.size());
    const double echoed[] = {1234, 4321};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(S_OK, cached[i].Error) << i;
        EXPECT_EQ(100 + i, cached[i].Client) << i;
        EXPECT_EQ(OPC_QUALITY_GOOD, cached[i].Quality) << i;
        EXPECT_EQ(VT_I4, V_VT(&cached[i].Value.get())) << i;
        EXPECT_EQ(echoed[i], Number(cached[i].Value)) << i;
    }
}

TEST_F(DactoserverItemIo, AnAsynchronousWriteReachesTheControllerAndCompletes) {
    TComPtr<IOPCItemMgt> group = AddGroup(L"Zapis");
    ASSERT_TRUE(group);
    const std::vector<OPCHANDLE> h = AddItems(*group.get(), {kExchangerPump});
    ASSERT_EQ(1u, h.size());
    TComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(S_OK, group.As(container));
    TComPtr<IConnectionPoint> point;
    ASSERT_EQ(S_OK, container->FindConnectionPoint(IID_IOPCDataCallback, point.Out()));
    TComPtr<opctest::TDataSink> sink(new opctest::TDataSink);
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, point->Advise(sink.get(), &cookie));
    TComPtr<IOPCAsyncIO2> io;
    ASSERT_EQ(S_OK, group.As(io));

    platform::TVariant value = platform::TVariant::I4(99);
    VARIANT raw = value.get();
    OPCHANDLE handle = h[0];
    DWORD cancelId = 0;
    TTaskMem<HRESULT> errors;
    ASSERT_EQ(S_OK, io->Write(1, &handle, &raw, 77, &cancelId, errors.Out()));
    const opctest::TSinkCall* done = nullptr;
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] {
            for (const opctest::TSinkCall& call : sink->Calls)
                if (call.Kind == opctest::TCallKind::WriteComplete) done = &call;
            return done != nullptr;
        },
        30000));
    EXPECT_EQ(77u, done->TransactionId);
    EXPECT_EQ(1u, done->Group);  // the client group handle AddGroup gave
    EXPECT_EQ(S_OK, done->MasterError);
    EXPECT_EQ(std::vector<OPCHANDLE>{100}, done->Clients);
    EXPECT_EQ(std::vector<HRESULT>{S_OK}, done->Errors);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return SimValue(*exchanger_, 201) == "0063"; }))
        << SimValue(*exchanger_, 201);
    EXPECT_TRUE(DeviceReadGives(*group.get(), handle, 99));
    EXPECT_EQ(S_OK, point->Unadvise(cookie));
}

// A read-only item is refused at the call; a value beyond the variable's limits is taken by the call and stopped
// by the writer, which logs it and sends nothing.
TEST_F(DactoserverItemIo, WritesTheDevicesMayNotTakeAreRefused) {
    ASSERT_EQ("ok", boiler_->Control("fault none"));
    TComPtr<IOPCItemMgt> group = AddGroup(L"Zapis");
    ASSERT_TRUE(group);
    const std::vector<OPCHANDLE> h = AddItems(*group.get(), {kBoilerWater, kExchangerPump});
    ASSERT_EQ(2u, h.size());
    HRESULT result = E_FAIL;
    EXPECT_EQ((std::vector<HRESULT>{OPC_E_BADRIGHTS, S_OK}),
              Write(*group.get(), h, {platform::TVariant::R8(50), platform::TVariant::I4(5)}, &result));
    EXPECT_EQ(S_FALSE, result);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return SimValue(*exchanger_, 201) == "0005"; }));
    EXPECT_EQ(0u, WriteFrames(*boiler_, "09").size());

    const std::vector<OPCHANDLE> state = AddItems(*group.get(), {kBoilerState});
    ASSERT_EQ(1u, state.size());
    ASSERT_TRUE(DeviceReadGives(*group.get(), state[0], 42));
    EXPECT_EQ(std::vector<HRESULT>{S_OK}, Write(*group.get(), state, {platform::TVariant::I4(70000)}, &result));
    EXPECT_EQ(S_OK, result);
    EXPECT_TRUE(testsupport::PumpUntil(
        [&] { return MainLogHas("Zapis hodnoty: Prekroceni mezi u promene : Kotelna.Kotel1.Stav"); }));
    EXPECT_EQ(0u, WriteFrames(*boiler_, "07").size());
    EXPECT_EQ("002A", SimValue(*boiler_, 101));
    EXPECT_TRUE(DeviceReadGives(*group.get(), state[0], 42));
}

// The item is added while its controller has never answered, so its type comes from the variable, not from a value.
TEST_F(DactoserverItemIo, ARealWrittenArrivesUnrounded) {
    TComPtr<IOPCItemMgt> group = AddGroup(L"Zapis");
    ASSERT_TRUE(group);
    std::vector<VARTYPE> canonical;
    const std::vector<OPCHANDLE> h = AddItems(*group.get(), {kBoilerSetpoint}, &canonical);
    ASSERT_EQ(1u, h.size());
    EXPECT_EQ(std::vector<VARTYPE>{VT_R8}, canonical);
    EXPECT_EQ(OPC_QUALITY_NOT_CONNECTED, Read(kBoilerSetpoint).Quality);

    ASSERT_EQ("ok", boiler_->Control("fault none"));
    HRESULT result = E_FAIL;
    EXPECT_EQ(std::vector<HRESULT>{S_OK}, Write(*group.get(), h, {platform::TVariant::R8(12.7)}, &result));
    EXPECT_EQ(S_OK, result);
    // 12.7 as the device float: exponent 4, mantissa 12.7 x 2^19 rounded (13 would be 04 68 00 00)
    EXPECT_TRUE(testsupport::PumpUntil([&] { return SimValue(*boiler_, 102) == "0465999A"; }))
        << SimValue(*boiler_, 102);
    EXPECT_TRUE(DeviceReadGives(*group.get(), h[0], 6658458.0 / 524288.0));
}

// No controller can take these: each write is taken by the call at once and stopped by the writer, which logs it;
// nothing reaches the controller, and a good write after them still does.
TEST_F(DactoserverItemIo, NonFiniteAndHugeRealsAreTakenAndStoppedBeforeTheController) {
    ASSERT_EQ("ok", boiler_->Control("fault none"));
    TComPtr<IOPCItemMgt> group = AddGroup(L"Zapis");
    ASSERT_TRUE(group);
    const std::vector<OPCHANDLE> h = AddItems(*group.get(), {kBoilerSetpoint});
    ASSERT_EQ(1u, h.size());
    const std::string before = SimValue(*boiler_, 102);
    WriteFrames(*boiler_, "09");
    const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             1e300,
                             -1e300};
    for (double value : values) {
        HRESULT result = E_FAIL;
        EXPECT_EQ(std::vector<HRESULT>{S_OK}, Write(*group.get(), h, {platform::TVariant::R8(value)}, &result))
            << value;
        EXPECT_EQ(S_OK, result) << value;
    }
    // one stop line each, whether the limits or the wire form stopped it
    const std::string ending = " : Kotelna.Kotel1.Zadana";
    auto stopLines = [&] {
        size_t count = 0;
        for (const std::string& line :
             testsupport::FileLines(testsupport::ReadFileBytes(folder_.Path() + "dacto_log.txt")))
            if (line.size() >= ending.size() && line.compare(line.size() - ending.size(), ending.size(), ending) == 0)
                ++count;
        return count;
    };
    EXPECT_TRUE(testsupport::PumpUntil([&] { return stopLines() == std::size(values); })) << stopLines();
    EXPECT_EQ(0u, WriteFrames(*boiler_, "09").size());
    EXPECT_EQ(before, SimValue(*boiler_, 102));

    HRESULT result = E_FAIL;
    EXPECT_EQ(std::vector<HRESULT>{S_OK}, Write(*group.get(), h, {platform::TVariant::R8(12.7)}, &result));
    EXPECT_TRUE(testsupport::PumpUntil([&] { return SimValue(*boiler_, 102) == "0465999A"; }))
        << SimValue(*boiler_, 102);
    EXPECT_EQ(1u, WriteFrames(*boiler_, "09").size());
    EXPECT_EQ(std::size(values), stopLines());
}

TEST_F(DactoserverItemIo, ACloneHasTheItemsInactiveAndReadsThem) {
    ASSERT_EQ("ok", boiler_->Control("fault none"));
    TComPtr<IOPCItemMgt> group = AddGroup(L"Kotel");
    ASSERT_TRUE(group);
    ASSERT_EQ(2u, AddItems(*group.get(), {kBoilerState, kExchangerWater}).size());
    TComPtr<IOPCGroupStateMgt> state;
    ASSERT_EQ(S_OK, group.As(state));
    TComPtr<IOPCItemMgt> clone;
    ASSERT_EQ(S_OK, state->CloneGroup(L"Kopie", IID_IOPCItemMgt, reinterpret_cast<LPUNKNOWN*>(clone.Out())));
    ASSERT_TRUE(clone);
    TComPtr<IUnknown> none;
    EXPECT_EQ(OPC_E_DUPLICATENAME, state->CloneGroup(L"KOPIE", IID_IUnknown, none.Out()));
    EXPECT_FALSE(none);

    TComPtr<IOPCGroupStateMgt> cloneState;
    ASSERT_EQ(S_OK, clone.As(cloneState));
    const TGroupState copied = GroupStateOf(cloneState.get());
    ASSERT_EQ(S_OK, copied.Result);
    ASSERT_TRUE(copied.HasName);
    EXPECT_EQ(std::wstring(L"Kopie"), copied.Name);
    EXPECT_FALSE(copied.Active);
    EXPECT_EQ(1u, copied.Client);
    const TGroupState original = GroupStateOf(state.get());
    ASSERT_EQ(S_OK, original.Result);
    EXPECT_NE(original.Server, copied.Server);

    // the clone's own item handles, with the client handles and types of the original's
    TComPtr<IEnumOPCItemAttributes> listed;
    ASSERT_EQ(S_OK, clone->CreateEnumerator(IID_IEnumOPCItemAttributes, reinterpret_cast<LPUNKNOWN*>(listed.Out())));
    OPCITEMATTRIBUTES* raw = nullptr;
    ULONG fetched = 0;
    ASSERT_EQ(S_FALSE, listed->Next(4, &raw, &fetched));
    TTaskMem<OPCITEMATTRIBUTES> attributes(raw);
    ASSERT_EQ(2u, fetched);
    std::vector<OPCHANDLE> handles;
    const wchar_t* ids[] = {kBoilerState, kExchangerWater};
    for (ULONG i = 0; i < fetched; ++i) {
        TTaskString id(attributes[i].szItemID);
        TTaskString path(attributes[i].szAccessPath);
        CoTaskMemFree(attributes[i].pBlob);
        VariantClear(&attributes[i].vEUInfo);
        ASSERT_TRUE(id);
        EXPECT_EQ(std::wstring(ids[i]), id.get()) << i;
        EXPECT_EQ(100 + i, attributes[i].hClient) << i;
        EXPECT_TRUE(attributes[i].bActive) << i;
        handles.push_back(attributes[i].hServer);
    }
    EXPECT_TRUE(DeviceReadGives(*clone.get(), handles[0], 42));
    EXPECT_TRUE(DeviceReadGives(*clone.get(), handles[1], 21.5));
    // an inactive group's cache is out of service
    HRESULT result = E_FAIL;
    std::vector<TReadItem> cached = SyncRead(*clone.get(), OPC_DS_CACHE, handles, &result);
    ASSERT_EQ(2u, cached.size());
    EXPECT_EQ(OPC_QUALITY_OUT_OF_SERVICE, cached[0].Quality);
    EXPECT_EQ(OPC_QUALITY_OUT_OF_SERVICE, cached[1].Quality);
}

// The group leaves the server's list at once; the client's reference keeps it working until its last release.
TEST_F(DactoserverItemIo, RemovingAGroupTheClientStillHolds) {
    TComPtr<IOPCItemMgt> group = AddGroup(L"Kotel");
    ASSERT_TRUE(group);
    const std::vector<OPCHANDLE> h = AddItems(*group.get(), {kExchangerWater});
    ASSERT_EQ(1u, h.size());
    TComPtr<IOPCGroupStateMgt> state;
    ASSERT_EQ(S_OK, group.As(state));
    const TGroupState before = GroupStateOf(state.get());
    ASSERT_EQ(S_OK, before.Result);
    const OPCHANDLE server = before.Server;

    EXPECT_EQ(OPC_S_INUSE, server_->RemoveGroup(server, FALSE));
    EXPECT_EQ(E_INVALIDARG, server_->RemoveGroup(server, FALSE));
    TComPtr<IUnknown> found;
    EXPECT_EQ(E_INVALIDARG, server_->GetGroupByName(L"Kotel", IID_IUnknown, found.Out()));
    EXPECT_FALSE(found);
    EXPECT_EQ(E_FAIL, GroupStateOf(state.get()).Result);
    // its reads go on; and its name is free for a new group
    EXPECT_TRUE(DeviceReadGives(*group.get(), h[0], 21.5));
    TComPtr<IOPCItemMgt> again = AddGroup(L"KOTEL");
    EXPECT_TRUE(again);
    state.Reset();
    group.Reset();
    EXPECT_EQ(S_OK, server_->GetGroupByName(L"kotel", IID_IUnknown, found.Out()));
}

// Handles that name no item of the group: zero, made up, removed, and an item of another group.
TEST_F(DactoserverItemIo, BadServerHandlesFailPerItem) {
    TComPtr<IOPCItemMgt> group = AddGroup(L"Kotel");
    TComPtr<IOPCItemMgt> other = AddGroup(L"Vymenik");
    ASSERT_TRUE(group);
    ASSERT_TRUE(other);
    const std::vector<OPCHANDLE> h = AddItems(*group.get(), {kExchangerPump, kExchangerWater});
    const std::vector<OPCHANDLE> foreign = AddItems(*other.get(), {kExchangerWater});
    ASSERT_EQ(2u, h.size());
    ASSERT_EQ(1u, foreign.size());
    OPCHANDLE removed = h[1];
    TTaskMem<HRESULT> errors;
    ASSERT_EQ(S_OK, group->RemoveItems(1, &removed, errors.Out()));
    ASSERT_TRUE(errors);
    EXPECT_EQ(S_OK, errors[0]);

    std::vector<OPCHANDLE> handles = {h[0], 0, h[0] + 12345, removed, foreign[0]};
    const std::vector<HRESULT> expected = {S_OK, OPC_E_INVALIDHANDLE, OPC_E_INVALIDHANDLE, OPC_E_INVALIDHANDLE,
                                           OPC_E_INVALIDHANDLE};
    const DWORD n = static_cast<DWORD>(handles.size());
    HRESULT result = E_FAIL;
    std::vector<TReadItem> read = SyncRead(*group.get(), OPC_DS_DEVICE, handles, &result);
    EXPECT_EQ(S_FALSE, result);
    ASSERT_EQ(handles.size(), read.size());
    for (DWORD i = 0; i < n; ++i) {
        EXPECT_EQ(expected[i], read[i].Error) << i;
        if (FAILED(expected[i])) {
            EXPECT_EQ(0u, read[i].Client) << i;
        }
    }
    std::vector<platform::TVariant> values(n, platform::TVariant::I4(8));
    EXPECT_EQ(expected, Write(*group.get(), handles, values, &result));
    EXPECT_EQ(S_FALSE, result);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return SimValue(*exchanger_, 201) == "0008"; }));

    struct {
        const char* Call;
        std::function<HRESULT(HRESULT**)> Run;
    } calls[] = {
        {"SetActiveState", [&](HRESULT** e) { return group->SetActiveState(n, handles.data(), FALSE, e); }},
        {"SetClientHandles",
         [&](HRESULT** e) {
             std::vector<OPCHANDLE> clients(n, 7);
             return group->SetClientHandles(n, handles.data(), clients.data(), e);
         }},
        {"SetDatatypes",
         [&](HRESULT** e) {
             std::vector<VARTYPE> types(n, VT_R8);
             return group->SetDatatypes(n, handles.data(), types.data(), e);
         }},
        {"RemoveItems", [&](HRESULT** e) { return group->RemoveItems(n, handles.data(), e); }},
    };
    for (const auto& call : calls) {
        TTaskMem<HRESULT> got;
        EXPECT_EQ(S_FALSE, call.Run(got.Out())) << call.Call;
        ASSERT_TRUE(got) << call.Call;
        for (DWORD i = 0; i < n; ++i) EXPECT_EQ(expected[i], got[i]) << call.Call << " " << i;
    }
    // the other group's item was never touched
    std::vector<TReadItem> kept = SyncRead(*other.get(), OPC_DS_DEVICE, foreign, &result);
    EXPECT_EQ(S_OK, result);
    ASSERT_EQ(1u, kept.size());
    EXPECT_EQ(100u, kept[0].Client);
}

// A recipe of many steps written in one call to the boiler: every step its own variable.
class DactoserverRecipe : public DactoserverItemIo {
protected:
    static constexpr int kSteps = 1000;
    static constexpr int kFirstAddress = 1000;

    DactoserverRecipe() {
        for (int i = 0; i < kSteps; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Kotel1.Krok%04d", i);
            names_.push_back(name);
        }
        for (int i = 0; i < kSteps; ++i)
            moreBoilerVariables_.push_back({names_[i].c_str(), kFirstAddress + i, "Stav", "KLValue", "r/w", "65535"});
    }

    static uint16_t StepValue(int i) { return uint16_t(3 * i + 1); }

    std::vector<std::string> names_;
};

// Each write request the simulator heard: (address, the two value bytes) as hex, in the order heard.
std::vector<std::pair<std::string, std::string>> WrittenSteps(const std::vector<std::string>& frames) {
    std::vector<std::pair<std::string, std::string>> steps;
    // Q, then 10, the sequence, the station, the function, the command, the address, the size, the value
    for (const std::string& f : frames) steps.push_back({f.substr(11, 4), f.substr(f.size() - 4)});
    return steps;
}

std::string Hex4(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", unsigned(value));
    return text;
}

TEST_F(DactoserverRecipe, AThousandItemsWrittenInOneCallAllReachTheControllerInOrder) {
    ASSERT_EQ("ok", boiler_->Control("fault none"));
    TComPtr<IOPCItemMgt> group = AddGroup(L"Recept");
    ASSERT_TRUE(group);
    std::vector<std::wstring> ids;
    for (const std::string& name : names_) ids.push_back(L"Kotelna." + std::wstring(name.begin(), name.end()));
    std::vector<const wchar_t*> idTexts;
    for (const std::wstring& id : ids) idTexts.push_back(id.c_str());
    const std::vector<OPCHANDLE> h = AddItems(*group.get(), idTexts);
    ASSERT_EQ(size_t(kSteps), h.size());
    WriteFrames(*boiler_, "07");

    std::vector<platform::TVariant> values;
    for (int i = 0; i < kSteps; ++i) values.push_back(platform::TVariant::I4(StepValue(i)));
    HRESULT result = E_FAIL;
    EXPECT_EQ(std::vector<HRESULT>(kSteps, S_OK), Write(*group.get(), h, values, &result));
    EXPECT_EQ(S_OK, result);

    std::vector<std::string> frames;
    EXPECT_TRUE(testsupport::PumpUntil(
        [&] {
            for (std::string& f : WriteFrames(*boiler_, "07")) frames.push_back(std::move(f));
            return frames.size() >= size_t(kSteps);
        },
        240000))
        << frames.size() << " of " << kSteps << " written";
    std::vector<std::pair<std::string, std::string>> expected;
    for (int i = 0; i < kSteps; ++i) expected.push_back({Hex4(kFirstAddress + i), Hex4(StepValue(i))});
    EXPECT_EQ(expected, WrittenSteps(frames));
    for (int i = 0; i < kSteps; ++i) EXPECT_EQ(Hex4(StepValue(i)), SimValue(*boiler_, kFirstAddress + i)) << i;
}

}  // namespace
