// Reads and writes of dactoserver's items as a client of both devices does them: what reaches each controller and
// what comes back, writes the devices refuse, clones and removed groups, and a recipe written in one call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "OpcEngineDa.h"
#include "dactoserver_devices.h"
#include "platform/win/com_ptr.h"
#include "platform/win/task_mem.h"
#include "tests/opcserver/OpcEngineDataSink.h"
#include "tests/support/group_state.h"
#include "tests/support/log_files.h"
#include "tests/support/pump_until.h"
#include "tests/support/sim_process.h"

using platform::TComPtr;
using platform::TTaskMem;
using platform::TTaskString;
using testsupport::GroupStateOf;
using testsupport::TGroupState;

namespace opcclient {
namespace {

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
}  // namespace opcclient
