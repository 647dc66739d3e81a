// dactoserver with two real devices as an OPC client meets it: the program itself, its device files in a temporary
// folder, and one controller simulator per device over TCP (a "Virlo80" boiler room and a "Dacto" exchanger).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OpcEngineDa.h"
#include "dactoserver_copy.h"
#include "opc_client.h"
#include "platform/win/com_ptr.h"
#include "platform/win/task_mem.h"
#include "tests/support/pump_until.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_folder.h"

using platform::TComPtr;
using platform::TTaskMem;
using platform::TTaskString;
using platform::TTaskStringArray;
using testsupport::IniText;
using TNames = std::vector<std::wstring>;

namespace {

const wchar_t kBoilerState[] = L"Kotelna.Kotel1.Stav";        // Virlo80, "STEP" as "WORD", KLValue, "r/w"
const wchar_t kBoilerWater[] = L"Kotelna.Kotel1.Teplota";     // Virlo80, "REAL" as "FLOAT", PAValue, "r"
const wchar_t kExchangerPump[] = L"Vymenik.Okruh.Cerpadlo";   // Dacto, "STEP" as "WORD", KLValue, "w"
const wchar_t kExchangerWater[] = L"Vymenik.Okruh.Teplota";   // Dacto, "REAL" as "FLOAT", PAValue, "r"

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
        "Timeout=4000", "PocetTypu=2", "PocetPromenych=" + std::to_string(vars.size()),
        "[Typy]", "Nazev#1=Stav", "Konst#1=0", "OLEKonst#1=0", "Nazev#2=Teplota", "Konst#2=1", "OLEKonst#2=1",
        "[Promene]"};
    for (size_t j = 1; j <= vars.size(); ++j) {
        const TVariableLine& v = vars[j - 1];
        const std::string n = std::to_string(j);
        for (std::string line : {"Nazev#" + n + "=" + v.Name, "Adresa#" + n + "=" + std::to_string(v.Address),
                                 "Minimum#" + n + "=0", "Maximum#" + n + "=" + v.High,
                                 "DatovyTyp#" + n + "=" + v.Type, "Adresovani#" + n + "=" + v.Addressing,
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
        const std::string kotelna = folder_.Write(
            "kotelna.ini", DeviceFile("Kotelna", 1, boiler_->TcpPort(),
                                      {{"Kotel1.Stav", 101, "Stav", "KLValue", "r/w", "65535"},
                                       {"Kotel1.Teplota", 100, "Teplota", "PAValue", "r", "120"}}));
        const std::string vymenik = folder_.Write(
            "vymenik.ini", DeviceFile("Vymenik", 2, exchanger_->TcpPort(),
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
        names.clear();
        TComPtr<IEnumString> e;
        HRESULT hr = browse_->BrowseOPCItemIDs(type, L"", typeFilter, access, e.Out());
        if (FAILED(hr)) return e ? E_UNEXPECTED : hr;
        LPOLESTR got[4] = {};
        ULONG fetched = 0;
        while (e->Next(4, got, &fetched), fetched > 0)
            for (ULONG i = 0; i < fetched; ++i) names.push_back(TTaskString(got[i]).get());
        return hr;
    }

    TComPtr<IOPCItemMgt> AddGroup(const wchar_t* name, HRESULT expected = S_OK) {
        TComPtr<IOPCItemMgt> group;
        OPCHANDLE handle = 0;
        DWORD rate = 0;
        EXPECT_EQ(expected, server_->AddGroup(name, TRUE, 100, 1, nullptr, nullptr, 0, &handle, &rate,
                                              IID_IOPCItemMgt, reinterpret_cast<LPUNKNOWN*>(group.Out())));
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
        testing::AssertionResult done = testsupport::PumpUntil([&] {
            last = Read(itemId);
            return last.Result == S_OK && last.Quality == quality;
        }, 30000);
        if (!done) done << " (quality 0x" << std::hex << last.Quality << ", result 0x" << last.Result << ")";
        return done;
    }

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
    ASSERT_EQ(S_OK, server_->GetGroupByName(L"kOTEL", IID_IOPCGroupStateMgt, reinterpret_cast<LPUNKNOWN*>(found.Out())));
    ASSERT_TRUE(found);
    TComPtr<IOPCGroupStateMgt> added;
    ASSERT_EQ(S_OK, group.As(added));
    // one object: the group's own name and server handle through both
    DWORD rate = 0;
    BOOL active = FALSE;
    LONG bias = 0;
    FLOAT deadband = 0;
    DWORD locale = 0;
    OPCHANDLE client = 0, foundServer = 0, addedServer = 0;
    TTaskString name;
    ASSERT_EQ(S_OK, found->GetState(&rate, &active, name.Out(), &bias, &deadband, &locale, &client, &foundServer));
    ASSERT_TRUE(name);
    EXPECT_EQ(std::wstring(L"Kotel"), name.get());
    ASSERT_EQ(S_OK, added->GetState(&rate, &active, name.Out(), &bias, &deadband, &locale, &client, &addedServer));
    EXPECT_EQ(addedServer, foundServer);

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
        {L"Vymenik.Okruh", OPC_E_INVALIDITEMID, VT_EMPTY, 0},         // a branch is no item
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
    const wchar_t* texts[] = {L"Item Canonical Data Type", L"Item Value", L"Item Quality", L"Item Timestamp",
                              L"Item Access Rights", L"Item Server Scan Rate"};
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

}  // namespace
