#pragma once
// dactoserver with two real devices as an OPC client meets it: the program itself, its device files in a temporary
// folder, and one controller simulator per device over TCP (a "Virlo80" boiler room and a "Dacto" exchanger).
#include <windows.h>

#include <gtest/gtest.h>

#include <ios>
#include <memory>
#include <string>
#include <vector>

#include "OpcEngineDa.h"
#include "browse_names.h"
#include "dactoserver_copy.h"
#include "opc_client.h"
#include "platform/win/com_ptr.h"
#include "platform/win/task_mem.h"
#include "tests/support/pump_until.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_folder.h"

namespace opcclient {

using TNames = std::vector<std::wstring>;

inline constexpr wchar_t kBoilerState[] = L"Kotelna.Kotel1.Stav";       // Virlo80, "STEP" as "WORD", KLValue, "r/w"
inline constexpr wchar_t kBoilerWater[] = L"Kotelna.Kotel1.Teplota";    // Virlo80, "REAL" as "FLOAT", PAValue, "r"
inline constexpr wchar_t kExchangerPump[] = L"Vymenik.Okruh.Cerpadlo";  // Dacto, "STEP" as "WORD", KLValue, "w"
inline constexpr wchar_t kExchangerWater[] = L"Vymenik.Okruh.Teplota";  // Dacto, "REAL" as "FLOAT", PAValue, "r"

// The simulator of one controller on a free TCP port, with its memory preset.
inline std::unique_ptr<testsupport::TSimProcess> StartSim(const std::string& args) {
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

inline std::string DeviceFile(const std::string& serverName, int family, int port,
                              const std::vector<TVariableLine>& vars) {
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

class DactoserverDevices : public TDactoserverCopy {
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
                      testsupport::IniText({"[MAIN]", "PocetDacto=2", "ININame#0=" + kotelna, "ININame#1=" + vymenik}));
        ASSERT_EQ(S_OK, CreateLocalServer(kDactoserverProgId.c_str(), server_));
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
        return BrowseNames(*browse_.get(), type, names, typeFilter, access);
    }

    platform::TComPtr<IOPCItemMgt> AddGroup(const wchar_t* name, HRESULT expected = S_OK) {
        platform::TComPtr<IOPCItemMgt> group;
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
        platform::TTaskMem<HRESULT> errors;
        TItemState state;
        state.Result = properties_->GetItemProperties(&id[0], 2, wanted, &raw, errors.Out());
        platform::TTaskMem<VARIANT> values(raw);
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
    platform::TComPtr<IOPCServer> server_;
    platform::TComPtr<IOPCBrowseServerAddressSpace> browse_;
    platform::TComPtr<IOPCItemProperties> properties_;
};

}  // namespace opcclient
