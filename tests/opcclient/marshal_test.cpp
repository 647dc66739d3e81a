// Every parameter shape of the OPC interfaces, across the process boundary through opcproxy.dll.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "OpcEngineComn.h"
#include "OpcEngineDa.h"
#include "platform/win/com_ptr.h"
#include "platform/win/interfaced_object.h"
#include "platform/win/task_mem.h"
#include "platform/win/variant.h"
#include "tests/opcclient/probe_ids.h"
#include "tests/support/com_test_fixture.h"
#include "tests/support/group_state.h"
#include "tests/support/opc_client.h"
#include "tests/support/pump_until.h"

using platform::TComPtr;
using platform::TTaskMem;
using platform::TTaskString;
using platform::TTaskStringArray;
using testsupport::GroupStateOf;
using testsupport::TGroupState;

namespace {

// Texts that a broken offset or a narrowing conversion would not bring back unchanged.
const std::vector<std::wstring>& Texts() {
    // Tests also pick entries by position: [2] is the non-ASCII text and [3] the 5003-character
    // one, so the order matters. The e after \x010C is written as \x0065 because a hex escape
    // takes in all hex digits that follow it, and a plain e would become part of the character
    // code.
    static const std::vector<std::wstring> texts = {
        L"",
        L"Pump1",
        L"Virlo.Kotelna.\x010C\x0065rpadlo_1 \x20AC m\x00B3/h",
        std::wstring(5000, L'x') + L"end",
    };
    return texts;
}

// Starts from a server created in SetUp for the running test. Many expected texts and numbers
// below are built by the probe from the arguments it received, so one comparison covers both the
// way in and the way back.
class MarshalTest : public opcclient::TComTest {
protected:
    // A fatal failure here keeps the test body from running, so the tests use server_ without
    // checking it.
    void SetUp() override { ASSERT_EQ(S_OK, opcclient::CreateLocalServer(OPC_PROBE_PROGID, server_)); }

    // As a member of the derived fixture it is released before the base class destructor runs.
    TComPtr<IOPCServer> server_;
};

TEST_F(MarshalTest, ServerErrorStringComesBack) {
    TTaskString text;
    // The reply is expected to contain both arguments as eight hex digits, so the locale 0x405
    // comes back as 00000405. The cast is needed because the constant does not fit a signed
    // HRESULT.
    ASSERT_EQ(S_OK, server_->GetErrorString(static_cast<HRESULT>(0xC0040007), 0x405, text.Out()));
    ASSERT_TRUE(text);
    EXPECT_EQ(L"server C0040007 00000405", std::wstring(text.get()));
}

TEST_F(MarshalTest, ClientNameGoesInAndCommonErrorStringComesBack) {
    TComPtr<IOPCCommon> common;
    ASSERT_EQ(S_OK, server_.As(common));
    for (const std::wstring& name : Texts()) {
        // SetClientName returns no text, so the name is read back through GetErrorString, which is
        // expected to answer with the stored name followed by E_FAIL in hex.
        ASSERT_EQ(S_OK, common->SetClientName(name.c_str()));
        TTaskString text;
        ASSERT_EQ(S_OK, common->GetErrorString(E_FAIL, text.Out()));
        ASSERT_TRUE(text);
        EXPECT_EQ(name + L" 80004005", std::wstring(text.get()));
    }
}

TEST_F(MarshalTest, ItemIdComesBack) {
    TComPtr<IOPCBrowseServerAddressSpace> browse;
    ASSERT_EQ(S_OK, server_.As(browse));
    for (const std::wstring& name : Texts()) {
        TTaskString id;
        // GetItemID takes a non-const pointer, hence the copy. For the empty text &in[0] is still
        // valid and points at the terminating null.
        std::wstring in = name;
        ASSERT_EQ(S_OK, browse->GetItemID(&in[0], id.Out()));
        ASSERT_TRUE(id);
        EXPECT_EQ(OPC_PROBE_ITEM_ROOT + name, std::wstring(id.get()));
    }
}

TEST_F(MarshalTest, GroupNameGoesInAndComesBack) {
    for (const std::wstring& name : Texts()) {
        OPCHANDLE serverGroup = 0;
        DWORD revisedRate = 0;
        TComPtr<IOPCGroupStateMgt> group;
        // The IID must match the type of the pointer that receives the group, because the cast to
        // LPUNKNOWN* switches off type checking.
        ASSERT_EQ(S_OK, server_->AddGroup(name.c_str(), TRUE, 500, 1, nullptr, nullptr, 0, &serverGroup, &revisedRate,
                                          IID_IOPCGroupStateMgt, reinterpret_cast<LPUNKNOWN*>(group.Out())));
        ASSERT_TRUE(group);
        EXPECT_EQ(500u, revisedRate);

        // The numbers expected below are no echo of AddGroup, which asked for rate 500 and client
        // handle 1, while the state must show 1000 and 7. They differ from one another, so two
        // swapped fields would fail.
        TGroupState state = GroupStateOf(group.get());
        ASSERT_EQ(S_OK, state.Result);
        // Checked apart from the text because the first name is empty, and an empty string must
        // still count as a name.
        ASSERT_TRUE(state.HasName);
        EXPECT_EQ(name, state.Name);
        // the parameters after the string still land in their places
        EXPECT_EQ(1000u, state.Rate);
        EXPECT_EQ(-60, state.TimeBias);
        // 0.5 has an exact binary form, so plain equality is enough.
        EXPECT_EQ(0.5f, state.Deadband);
        EXPECT_EQ(0x409u, state.Locale);
        EXPECT_EQ(7u, state.Client);
        EXPECT_EQ(8u, state.Server);

        const std::wstring renamed = name + L" renamed";
        ASSERT_EQ(S_OK, group->SetName(renamed.c_str()));
        state = GroupStateOf(group.get());
        ASSERT_EQ(S_OK, state.Result);
        EXPECT_EQ(renamed, state.Name);

        // The group carries the renamed text by now and the clone is given the original one, so a
        // clone that merely took over its source's name would fail the last check.
        TComPtr<IOPCGroupStateMgt> clone;
        ASSERT_EQ(S_OK,
                  group->CloneGroup(name.c_str(), IID_IOPCGroupStateMgt, reinterpret_cast<LPUNKNOWN*>(clone.Out())));
        state = GroupStateOf(clone.get());
        ASSERT_EQ(S_OK, state.Result);
        EXPECT_EQ(name, state.Name);
    }
}

TEST_F(MarshalTest, LookedUpItemIdsComeBack) {
    TComPtr<IOPCItemProperties> properties;
    ASSERT_EQ(S_OK, server_.As(properties));
    // The ids are part of the expected answers: for Pump1 they are Pump1#1, Pump1#5 and Pump1#101.
    DWORD ids[3] = {1, 5, 101};
    for (const std::wstring& name : Texts()) {
        std::wstring in = name;
        LPWSTR* rawIds = nullptr;
        TTaskMem<HRESULT> errors;
        ASSERT_EQ(S_OK, properties->LookupItemIDs(&in[0], 3, ids, &rawIds, errors.Out()));
        // Takes over the returned strings before the next assertion, since a failing ASSERT leaves
        // the test at once. The elements are read only after rawIds has proved non-null.
        TTaskStringArray newIds(rawIds, 3);
        ASSERT_TRUE(rawIds);
        ASSERT_TRUE(errors);
        for (size_t i = 0; i < 3; ++i) {
            ASSERT_NE(nullptr, newIds[i]);
            EXPECT_EQ(name + L"#" + std::to_wstring(ids[i]), std::wstring(newIds[i]));
            EXPECT_EQ(S_OK, errors[i]);
        }
    }
}

TEST_F(MarshalTest, PropertyDescriptionsComeBack) {
    TComPtr<IOPCItemProperties> properties;
    ASSERT_EQ(S_OK, server_.As(properties));
    for (const std::wstring& name : Texts()) {
        std::wstring in = name;
        DWORD count = 0;
        TTaskMem<DWORD> ids;
        LPWSTR* rawDescriptions = nullptr;
        TTaskMem<VARTYPE> types;
        ASSERT_EQ(S_OK, properties->QueryAvailableProperties(&in[0], &count, ids.Out(), &rawDescriptions, types.Out()));
        // The number of strings is itself an output of the call, so the owner can only be built
        // afterwards.
        TTaskStringArray descriptions(rawDescriptions, count);
        // Fatal, because the loop indexes the returned arrays by this count.
        ASSERT_EQ(2u, count);
        for (DWORD i = 0; i < count; ++i) {
            EXPECT_EQ(i + 1, ids[i]);
            EXPECT_EQ(VT_I4, types[i]);
            ASSERT_NE(nullptr, descriptions[i]);
            // Ids and descriptions count from one: index 0 pairs id 1 with the text ending in
            // "property 1".
            EXPECT_EQ(name + L" property " + std::to_wstring(i + 1), std::wstring(descriptions[i]));
        }
    }
}

TEST_F(MarshalTest, VendorInfoInsideTheStatusComesBack) {
    TTaskMem<OPCSERVERSTATUS> status;
    ASSERT_EQ(S_OK, server_->GetStatus(status.Out()));
    ASSERT_TRUE(status);
    // The string is a separate allocation that the status block only points to. It needs its own
    // owner, as freeing the block does not free it.
    TTaskString vendor(status->szVendorInfo);
    EXPECT_EQ(OPC_STATUS_RUNNING, status->dwServerState);
    EXPECT_EQ(0xFFFFFFFFu, status->dwBandWidth);
    ASSERT_TRUE(vendor);
    // Adjacent literals merge into one wide literal, so the macro has to expand to a string
    // literal and not to a variable.
    EXPECT_EQ(L"" OPC_PROBE_VENDOR, std::wstring(vendor.get()));
}

TEST_F(MarshalTest, ServerBrowserClassDetailsComeBack) {
    TComPtr<IOPCServerList> list;
    // The server list interfaces are requested from the probe server itself, so the test does not
    // depend on a separate server browser.
    ASSERT_EQ(S_OK, server_.As(list));
    TTaskString progId, userType;
    ASSERT_EQ(S_OK, list->GetClassDetails(CLSID_OpcProbe, progId.Out(), userType.Out()));
    ASSERT_TRUE(progId);
    ASSERT_TRUE(userType);
    EXPECT_EQ(L"progid 3737267C", std::wstring(progId.get()));
    EXPECT_EQ(L"user type 3737267C \x00E9", std::wstring(userType.get()));

    TComPtr<IOPCServerList2> list2;
    ASSERT_EQ(S_OK, server_.As(list2));
    TTaskString independent;
    // The four-argument form adds the version-independent ProgID after the user type, one more
    // string to return from the same call.
    ASSERT_EQ(S_OK, list2->GetClassDetails(CLSID_OpcProbe, progId.Out(), userType.Out(), independent.Out()));
    ASSERT_TRUE(progId);
    ASSERT_TRUE(independent);
    EXPECT_EQ(L"progid 3737267C", std::wstring(progId.get()));
    EXPECT_EQ(L"independent 3737267C", std::wstring(independent.get()));

    // Zeroed first, so a call that reports success without writing the result fails the
    // comparison.
    CLSID clsid = {};
    ASSERT_EQ(S_OK, list2->CLSIDFromProgID(OPC_PROBE_PROGID, &clsid));
    EXPECT_TRUE(clsid == CLSID_OpcProbe);
}

// Stores the reasons it receives, so the test can read them after the call. The test keeps a
// pointer of the concrete type for that, while the server sees only IOPCShutdown.
class TShutdownSink final : public platform::TInterfacedObject<IOPCShutdown> {
public:
    STDMETHODIMP ShutdownRequest(LPCWSTR szReason) override {
        // A null reason is stored as a visible text. Building a std::wstring from a null pointer
        // is undefined, and an empty string would hide the difference.
        reasons.push_back(szReason ? szReason : L"(null)");
        return S_OK;
    }

    std::vector<std::wstring> reasons;
};

TEST_F(MarshalTest, ShutdownReasonReachesTheClientSink) {
    TComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(S_OK, server_.As(container));
    TComPtr<IConnectionPoint> point;
    ASSERT_EQ(S_OK, container->FindConnectionPoint(IID_IOPCShutdown, point.Out()));
    TComPtr<TShutdownSink> sink(new TShutdownSink);
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, point->Advise(sink.get(), &cookie));
    // Nothing is pumped or awaited after Advise, so the probe has to deliver the reason before
    // Advise returns. The assertion also guards the access to element 0.
    ASSERT_EQ(1u, sink->reasons.size());
    EXPECT_EQ(OPC_PROBE_SHUTDOWN_REASON, sink->reasons[0]);
    EXPECT_EQ(S_OK, point->Unadvise(cookie));
}

// Item definitions in, results with their blobs and the per-item errors out, for AddItems and ValidateItems.
TEST_F(MarshalTest, ItemDefinitionsGoInAndResultsWithBlobsComeBack) {
    TComPtr<IOPCItemMgt> items;
    OPCHANDLE serverGroup = 0;
    DWORD revisedRate = 0;
    ASSERT_EQ(S_OK, server_->AddGroup(L"g", TRUE, 500, 1, nullptr, nullptr, 0, &serverGroup, &revisedRate,
                                      IID_IOPCItemMgt, reinterpret_cast<LPUNKNOWN*>(items.Out())));
    // The definitions below hold raw pointers into ids, paths and blobs, so these vectors must
    // stay alive and unchanged until both calls are done.
    std::vector<std::wstring> ids = Texts();
    std::vector<std::wstring> paths = {L"path", L"", L"\x010C", L"p"};
    std::vector<std::vector<BYTE>> blobs = {{}, {1, 2, 3}, {0xFF}, std::vector<BYTE>(300, 7)};
    // Blobs are expected back in reverse order. With 300 equal bytes a reversal would not show;
    // this makes the first byte 9, which must return as the last.
    blobs[3][0] = 9;
    const VARTYPE types[] = {VT_EMPTY, VT_R8, VT_BSTR, VT_ARRAY | VT_I4};
    std::vector<OPCITEMDEF> defs(ids.size());
    for (size_t i = 0; i < defs.size(); ++i) {
        defs[i].szItemID = &ids[i][0];
        defs[i].szAccessPath = &paths[i][0];
        // Rows 1 and 3 are active, which shows up later as an extra 0x10000 in their access
        // rights.
        defs[i].bActive = i % 2 ? TRUE : FALSE;
        defs[i].hClient = 0x1000 + static_cast<DWORD>(i);
        defs[i].dwBlobSize = static_cast<DWORD>(blobs[i].size());
        // An empty blob is passed as size 0 with a null pointer, so that combination is covered
        // too.
        defs[i].pBlob = blobs[i].empty() ? nullptr : blobs[i].data();
        defs[i].vtRequestedDataType = types[i];
    }
    // The same definitions go through both methods, and the same results are expected from both.
    for (bool validate : {false, true}) {
        TTaskMem<OPCITEMRESULT> results;
        TTaskMem<HRESULT> errors;
        const DWORD count = static_cast<DWORD>(defs.size());
        // the empty id of the first row fails that row only
        ASSERT_EQ(S_FALSE, validate ? items->ValidateItems(count, defs.data(), TRUE, results.Out(), errors.Out())
                                    : items->AddItems(count, defs.data(), results.Out(), errors.Out()));
        ASSERT_TRUE(results);
        ASSERT_TRUE(errors);
        for (size_t i = 0; i < defs.size(); ++i) {
            const OPCITEMRESULT& r = results[i];
            // A result's blob is an allocation of its own that the result array only points to, so
            // it gets an owner here, ahead of the fatal size check.
            TTaskMem<BYTE> blob(r.pBlob);
            EXPECT_EQ(i == 0 ? OPC_E_INVALIDITEMID : S_OK, errors[i]) << i;
            // The fields are checked for row 0 as well, although its error is set. For that row
            // 0x1000 ^ 0xA5A5A5A5 gives 0xA5A5B5A5.
            EXPECT_EQ(defs[i].hClient ^ 0xA5A5A5A5u, r.hServer) << i;
            EXPECT_EQ(types[i], r.vtCanonicalDataType) << i;
            // The length of the access path is returned in this field, which proves that the path
            // arrived: 4, 0, 1 and 1 for the four rows.
            EXPECT_EQ(paths[i].size(), r.wReserved) << i;
            // Combines the id length with the active flag: row 1 has the five characters of Pump1
            // and is active, so 0x10005 is expected.
            EXPECT_EQ(ids[i].size() + (i % 2 ? 0x10000u : 0u), r.dwAccessRights) << i;
            ASSERT_EQ(blobs[i].size(), r.dwBlobSize) << i;
            // Compares from the far end: {1, 2, 3} must come back as {3, 2, 1}.
            for (size_t b = 0; b < blobs[i].size(); ++b) EXPECT_EQ(blobs[i][blobs[i].size() - 1 - b], r.pBlob[b]);
        }
    }
}

// VARIANTs of every kind in, item states with their time stamps, qualities and the same VARIANTs out; the
// 16-bit data source reaches the server.
TEST_F(MarshalTest, WrittenValuesComeBackInItemStates) {
    TComPtr<IOPCSyncIO> io;
    OPCHANDLE serverGroup = 0;
    DWORD revisedRate = 0;
    ASSERT_EQ(S_OK, server_->AddGroup(L"io", TRUE, 500, 1, nullptr, nullptr, 0, &serverGroup, &revisedRate,
                                      IID_IOPCSyncIO, reinterpret_cast<LPUNKNOWN*>(io.Out())));
    SAFEARRAY* numbers = SafeArrayCreateVector(VT_R8, 0, 3);
    ASSERT_TRUE(numbers);
    for (LONG k = 0; k < 3; ++k) {
        // Gives -2, -0.5 and 1, which are exact in binary, so the values read back can be compared
        // with plain equality.
        double x = 1.5 * k - 2;
        SafeArrayPutElement(numbers, &k, &x);
    }
    platform::TVariant array;
    VARIANT* raw = array.out();
    V_VT(raw) = VT_ARRAY | VT_R8;
    // From here the variant owns the array, so it must not be destroyed separately.
    V_ARRAY(raw) = numbers;
    std::vector<platform::TVariant> values = {
        platform::TVariant::I4(-123456), platform::TVariant::R8(12.7), platform::TVariant::Bstr(Texts()[2].c_str()),
        platform::TVariant::Bool(true),  platform::TVariant(),         array,
    };
    // One handle more than there are values. The final 0 is the one the probe must reject, which
    // turns the overall result into S_FALSE.
    std::vector<OPCHANDLE> handles = {11, 12, 13, 14, 15, 16, 0};
    // These are plain structure copies whose strings and arrays still belong to values. They must
    // not be cleared, and values must outlive the Write call.
    std::vector<VARIANT> in;
    for (const platform::TVariant& v : values) in.push_back(v.get());
    // The temporary is gone after this statement, but the copied structure stays valid because an
    // integer variant points to no other memory.
    in.push_back(platform::TVariant::I4(1).get());
    TTaskMem<HRESULT> writeErrors;
    ASSERT_EQ(S_FALSE, io->Write(static_cast<DWORD>(handles.size()), handles.data(), in.data(), writeErrors.Out()));
    ASSERT_TRUE(writeErrors);
    for (size_t i = 0; i < handles.size(); ++i) EXPECT_EQ(handles[i] ? S_OK : OPC_E_INVALIDHANDLE, writeErrors[i]);

    for (OPCDATASOURCE source : {OPC_DS_CACHE, OPC_DS_DEVICE}) {
        TTaskMem<OPCITEMSTATE> states;
        TTaskMem<HRESULT> errors;
        ASSERT_EQ(S_FALSE,
                  io->Read(source, static_cast<DWORD>(handles.size()), handles.data(), states.Out(), errors.Out()));
        ASSERT_TRUE(states);
        ASSERT_TRUE(errors);
        for (size_t i = 0; i < handles.size(); ++i) {
            OPCITEMSTATE& state = states[i];
            // Copy first, then clear: freeing the state array does not release the string or array
            // inside a VARIANT, and clearing it before the copy would lose the value.
            platform::TVariant got(state.vDataValue);
            VariantClear(&state.vDataValue);
            EXPECT_EQ(handles[i] ? S_OK : OPC_E_INVALIDHANDLE, errors[i]) << i;
            // The source is mixed into the client handle. OPC_DS_CACHE is 1 and OPC_DS_DEVICE is
            // 2, so handle 11 must give 111 and then 211.
            EXPECT_EQ(handles[i] + 100u * source, state.hClient) << i;
            EXPECT_EQ(handles[i], state.ftTimeStamp.dwLowDateTime) << i;
            // The two halves are complements, so swapping them would show: handle 11 gives
            // 0x0000000B in the low part and 0xFFFFFFF4 in the high part.
            EXPECT_EQ(~handles[i], state.ftTimeStamp.dwHighDateTime) << i;
            EXPECT_EQ(0xC0u | i, state.wQuality) << i;
            // The rejected seventh row must hold the integer 0. The conditional yields a
            // temporary, which the reference keeps alive to the end of the iteration.
            const platform::TVariant& want = i < values.size() ? values[i] : platform::TVariant::I4(0);
            // Types are compared first because VarCmp can convert between types and might call
            // values of different types equal.
            ASSERT_EQ(want.vt(), got.vt()) << i;
            if (want.vt() & VT_ARRAY) {
                // VarCmp takes no arrays: element by element
                SAFEARRAY* a = V_ARRAY(&got.get());
                ASSERT_TRUE(a);
                ASSERT_EQ(3u, a->rgsabound[0].cElements);
                for (LONG k = 0; k < 3; ++k) {
                    double x = 0;
                    ASSERT_EQ(S_OK, SafeArrayGetElement(a, &k, &x));
                    EXPECT_EQ(1.5 * k - 2, x);
                }
                continue;
            }
            EXPECT_EQ(VARCMP_EQ, VarCmp(const_cast<VARIANT*>(&want.get()), const_cast<VARIANT*>(&got.get()),
                                        LOCALE_USER_DEFAULT, 0))
                << i;
        }
    }
}

// A group of the probe, through one of its interfaces.
template <class I>
TComPtr<I> ProbeGroup(IOPCServer& server) {
    TComPtr<I> group;
    OPCHANDLE serverGroup = 0;
    DWORD revisedRate = 0;
    // EXPECT is used because ASSERT requires a function returning void. Callers therefore have to
    // check the returned pointer themselves.
    EXPECT_EQ(S_OK, server.AddGroup(L"g", TRUE, 500, 1, nullptr, nullptr, 0, &serverGroup, &revisedRate, __uuidof(I),
                                    reinterpret_cast<LPUNKNOWN*>(group.Out())));
    return group;
}

// The item attributes of IEnumOPCItemAttributes::Next: an array sized by the count fetched, with strings, blobs,
// the 16-bit units type and the units VARIANT inside.
TEST_F(MarshalTest, ItemAttributesComeBackThroughTheEnumerator) {
    TComPtr<IOPCItemMgt> items = ProbeGroup<IOPCItemMgt>(*server_.get());
    ASSERT_TRUE(items);
    std::vector<std::wstring> ids = {L"a", Texts()[2], Texts()[3]};
    std::vector<std::wstring> paths = {L"", L"p\x00E9", L"q"};
    std::vector<std::vector<BYTE>> blobs = {{}, {5, 6}, std::vector<BYTE>(1000, 0x5A)};
    std::vector<OPCITEMDEF> defs(ids.size());
    for (size_t i = 0; i < defs.size(); ++i) {
        defs[i].szItemID = &ids[i][0];
        defs[i].szAccessPath = &paths[i][0];
        defs[i].bActive = i == 1;
        defs[i].hClient = 40 + static_cast<DWORD>(i);
        defs[i].dwBlobSize = static_cast<DWORD>(blobs[i].size());
        defs[i].pBlob = blobs[i].empty() ? nullptr : blobs[i].data();
        defs[i].vtRequestedDataType = static_cast<VARTYPE>(i == 2 ? VT_BSTR : VT_I4);
    }
    TTaskMem<OPCITEMRESULT> results;
    TTaskMem<HRESULT> errors;
    ASSERT_EQ(S_OK, items->AddItems(3, defs.data(), results.Out(), errors.Out()));
    // The blobs are separate allocations that the owner of the result array does not free.
    // CoTaskMemFree accepts the null pointer of an empty blob.
    for (DWORD i = 0; i < 3; ++i) CoTaskMemFree(results[i].pBlob);

    TComPtr<IEnumOPCItemAttributes> attributes;
    ASSERT_EQ(S_OK,
              items->CreateEnumerator(IID_IEnumOPCItemAttributes, reinterpret_cast<LPUNKNOWN*>(attributes.Out())));
    ASSERT_TRUE(attributes);
    size_t seen = 0;
    // With three items, asking for two returns both and S_OK; asking for five then returns the one
    // left over and S_FALSE. This also shows that the enumerator keeps its position between calls.
    for (ULONG asked : {2u, 5u}) {
        TTaskMem<OPCITEMATTRIBUTES> got;
        // Starts at a value that neither call may return, so a count that was not written is
        // noticed.
        ULONG fetched = 99;
        ASSERT_EQ(asked == 2 ? S_OK : S_FALSE, attributes->Next(asked, got.Out(), &fetched));
        ASSERT_EQ(asked == 2 ? 2u : 1u, fetched);
        ASSERT_TRUE(got);
        // seen runs on across both calls and picks the matching definition, while k restarts for
        // the newly returned array.
        for (ULONG k = 0; k < fetched; ++k, ++seen) {
            OPCITEMATTRIBUTES& a = got[k];
            // Owners are set up for the strings, the blob and the units before the first fatal
            // check of the element, so leaving the test early still releases them.
            TTaskString path(a.szAccessPath), id(a.szItemID);
            TTaskMem<BYTE> blob(a.pBlob);
            platform::TVariant units(a.vEUInfo);
            VariantClear(&a.vEUInfo);
            ASSERT_TRUE(id);
            ASSERT_TRUE(path);
            EXPECT_EQ(ids[seen], std::wstring(id.get()));
            EXPECT_EQ(paths[seen], std::wstring(path.get()));
            EXPECT_EQ(defs[seen].bActive, a.bActive);
            EXPECT_EQ(defs[seen].hClient, a.hClient);
            EXPECT_EQ(defs[seen].hClient ^ OPC_PROBE_HANDLE_MASK, a.hServer);
            EXPECT_EQ(seen + 1, a.dwAccessRights);
            ASSERT_EQ(blobs[seen].size(), a.dwBlobSize);
            // Here the blob returns in its original order, unlike in the AddItems results. For an
            // empty blob std::equal reads nothing, so a null pBlob does no harm.
            EXPECT_TRUE(std::equal(blobs[seen].begin(), blobs[seen].end(), a.pBlob));
            EXPECT_EQ(defs[seen].vtRequestedDataType, a.vtRequestedDataType);
            EXPECT_EQ(VT_R8, a.vtCanonicalDataType);
            // The three items cover one units type each: 0 is OPC_NOENUM without units, 1 is
            // OPC_ANALOG with a pair of doubles, 2 is the enumerated type with a pair of strings.
            ASSERT_EQ(static_cast<OPCEUTYPE>(seen % 3), a.dwEUType);
            if (a.dwEUType == OPC_NOENUM) {
                EXPECT_EQ(VT_EMPTY, units.vt());
                continue;
            }
            const bool analog = a.dwEUType == OPC_ANALOG;
            ASSERT_EQ(VT_ARRAY | (analog ? VT_R8 : VT_BSTR), units.vt());
            SAFEARRAY* array = V_ARRAY(&units.get());
            ASSERT_EQ(2u, array->rgsabound[0].cElements);
            for (LONG e = 0; e < 2; ++e) {
                if (analog) {
                    double x = 0;
                    ASSERT_EQ(S_OK, SafeArrayGetElement(array, &e, &x));
                    // Only the item at index 1 is analog, so the limits expected here are -1 and
                    // 101.
                    EXPECT_EQ(e ? 100.0 + double(seen) : -double(seen), x);
                } else {
                    BSTR text = nullptr;
                    ASSERT_EQ(S_OK, SafeArrayGetElement(array, &e, &text));
                    EXPECT_EQ(std::wstring(e ? OPC_PROBE_EU_ON : OPC_PROBE_EU_OFF), std::wstring(text));
                    // SafeArrayGetElement returns a copy of the string, which the caller has to
                    // free.
                    SysFreeString(text);
                }
            }
        }
    }
    // Without this total, a loop that saw too few items would pass unnoticed.
    EXPECT_EQ(3u, seen);
}

TEST_F(MarshalTest, ItemPropertiesComeBackAsVariantsWithTheirErrors) {
    TComPtr<IOPCItemProperties> properties;
    ASSERT_EQ(S_OK, server_.As(properties));
    for (const std::wstring& name : Texts()) {
        std::wstring in = name;
        // Ids 2 and 5000 must come back as integers of the same value and id 3 as a string. Id 0
        // is invalid and fails alone, hence S_FALSE for the call.
        DWORD ids[4] = {2, 3, 0, 5000};
        TTaskMem<VARIANT> values;
        TTaskMem<HRESULT> errors;
        ASSERT_EQ(S_FALSE, properties->GetItemProperties(&in[0], 4, ids, values.Out(), errors.Out()));
        ASSERT_TRUE(values);
        ASSERT_TRUE(errors);
        std::vector<platform::TVariant> got;
        for (DWORD i = 0; i < 4; ++i) {
            // All four values are copied and cleared in one pass before the first check on them,
            // so no failing assertion can leave a string behind.
            got.emplace_back(values[i]);
            VariantClear(&values[i]);
        }
        EXPECT_EQ(S_OK, errors[0]);
        EXPECT_EQ(S_OK, errors[1]);
        EXPECT_EQ(OPC_E_INVALID_PID, errors[2]);
        EXPECT_EQ(S_OK, errors[3]);
        ASSERT_EQ(VT_I4, got[0].vt());
        EXPECT_EQ(2, V_I4(&got[0].get()));
        ASSERT_EQ(VT_BSTR, got[1].vt());
        EXPECT_EQ(name + L"/3", std::wstring(V_BSTR(&got[1].get())));
        EXPECT_EQ(VT_EMPTY, got[2].vt());
        ASSERT_EQ(VT_I4, got[3].vt());
        EXPECT_EQ(5000, V_I4(&got[3].get()));
    }
}

// The 16-bit enumerations in both directions, with the arguments around them still in their places.
TEST_F(MarshalTest, BrowseEnumerationsCrossBothWays) {
    TComPtr<IOPCBrowseServerAddressSpace> browse;
    ASSERT_EQ(S_OK, server_.As(browse));
    // The rows change the arguments together, and a full-width access mask follows the 16-bit
    // filter, so a parameter read at the wrong size would disturb its neighbours.
    struct {
        OPCBROWSEDIRECTION Direction;
        OPCBROWSETYPE Type;
        VARTYPE Filter;
        DWORD Access;
        OPCNAMESPACETYPE Organization;
    } cases[] = {
        {OPC_BROWSE_UP, OPC_BRANCH, VT_EMPTY, 0, OPC_NS_HIERARCHIAL},
        {OPC_BROWSE_DOWN, OPC_LEAF, VT_R8, 0xFFFFFFFF, OPC_NS_HIERARCHIAL},
        {OPC_BROWSE_TO, OPC_FLAT, static_cast<VARTYPE>(VT_ARRAY | VT_BSTR), 0x12345678, OPC_NS_FLAT},
    };
    for (const auto& c : cases) {
        // The position and direction set here are kept by the server and must reappear in the
        // browse result below. The organization depends on them too: only OPC_BROWSE_TO must
        // report a flat one.
        ASSERT_EQ(S_OK, browse->ChangeBrowsePosition(c.Direction, Texts()[2].c_str()));
        // Zero is neither of the two organization values, so an output that was not written fails
        // the check.
        OPCNAMESPACETYPE organization = static_cast<OPCNAMESPACETYPE>(0);
        ASSERT_EQ(S_OK, browse->QueryOrganization(&organization));
        EXPECT_EQ(c.Organization, organization);
        TComPtr<IEnumString> names;
        ASSERT_EQ(S_OK, browse->BrowseOPCItemIDs(c.Type, L"*x?", c.Filter, c.Access, names.Out()));
        ASSERT_TRUE(names);
        LPOLESTR raw = nullptr;
        ULONG fetched = 0;
        ASSERT_EQ(S_OK, names->Next(1, &raw, &fetched));
        TTaskString text(raw);
        ASSERT_EQ(1u, fetched);
        wchar_t access[16];
        std::swprintf(access, 16, L"%08lX", static_cast<unsigned long>(c.Access));
        // The answer lists what the server received. The last row gives 3 8200 12345678 3, then
        // the position and the filter text; 8200 is VT_ARRAY | VT_BSTR, or 0x2008.
        EXPECT_EQ(std::to_wstring(c.Type) + L" " + std::to_wstring(c.Filter) + L" " + access + L" " +
                      std::to_wstring(c.Direction) + L" " + Texts()[2] + L" *x?",
                  std::wstring(text.get()));
    }
    for (OPCENUMSCOPE scope : {OPC_ENUM_PRIVATE_CONNECTIONS, OPC_ENUM_ALL_CONNECTIONS, OPC_ENUM_ALL}) {
        TComPtr<IEnumString> groups;
        ASSERT_EQ(S_OK,
                  server_->CreateGroupEnumerator(scope, IID_IEnumString, reinterpret_cast<LPUNKNOWN*>(groups.Out())));
        LPOLESTR raw = nullptr;
        ULONG fetched = 0;
        ASSERT_EQ(S_OK, groups->Next(1, &raw, &fetched));
        TTaskString text(raw);
        // The scope is returned as a decimal number, so the three calls must give scope 1, scope 3
        // and scope 6.
        EXPECT_EQ(L"scope " + std::to_wstring(scope), std::wstring(text.get()));
    }
}

// One callback as the client's sink received it.
struct TCallback {
    std::string Kind;
    DWORD Transaction = 0;
    OPCHANDLE Group = 0;
    HRESULT MasterQuality = 0;
    HRESULT MasterError = 0;
    std::vector<OPCHANDLE> Clients;
    // Independent copies, because the arrays of a callback belong to the caller and are valid only
    // during the call. The list stays empty for write and cancel callbacks.
    std::vector<platform::TVariant> Values;
    std::vector<WORD> Qualities;
    std::vector<FILETIME> Stamps;
    std::vector<HRESULT> Errors;
};

// Turns the four callbacks into one list of TCallback records in order of arrival. The methods
// differ only in what they hand to Record: arrays a callback does not have are passed as null.
class TDataSink final : public platform::TInterfacedObject<IOPCDataCallback> {
public:
    STDMETHODIMP OnDataChange(DWORD dwTransid, OPCHANDLE hGroup, HRESULT hrMasterquality, HRESULT hrMastererror,
                              DWORD dwCount, OPCHANDLE* phClientItems, VARIANT* pvValues, WORD* pwQualities,
                              FILETIME* pftTimeStamps, HRESULT* pErrors) override {
        return Record("data", dwTransid, hGroup, hrMasterquality, hrMastererror, dwCount, phClientItems, pvValues,
                      pwQualities, pftTimeStamps, pErrors);
    }
    STDMETHODIMP OnReadComplete(DWORD dwTransid, OPCHANDLE hGroup, HRESULT hrMasterquality, HRESULT hrMastererror,
                                DWORD dwCount, OPCHANDLE* phClientItems, VARIANT* pvValues, WORD* pwQualities,
                                FILETIME* pftTimeStamps, HRESULT* pErrors) override {
        return Record("read", dwTransid, hGroup, hrMasterquality, hrMastererror, dwCount, phClientItems, pvValues,
                      pwQualities, pftTimeStamps, pErrors);
    }
    STDMETHODIMP OnWriteComplete(DWORD dwTransid, OPCHANDLE hGroup, HRESULT hrMastererr, DWORD dwCount,
                                 OPCHANDLE* pClienthandles, HRESULT* pErrors) override {
        return Record("write", dwTransid, hGroup, S_OK, hrMastererr, dwCount, pClienthandles, nullptr, nullptr, nullptr,
                      pErrors);
    }
    STDMETHODIMP OnCancelComplete(DWORD dwTransid, OPCHANDLE hGroup) override {
        // With a count of 0 the loop in Record does not run, so the null client and error arrays
        // are not touched.
        return Record("cancel", dwTransid, hGroup, S_OK, S_OK, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    std::vector<TCallback> calls;

private:
    // Values, qualities and stamps may be null and are then skipped. Clients and errors are read
    // without a check, so they must be valid whenever count is above 0.
    HRESULT Record(const char* kind, DWORD transaction, OPCHANDLE group, HRESULT quality, HRESULT error, DWORD count,
                   const OPCHANDLE* clients, const VARIANT* values, const WORD* qualities, const FILETIME* stamps,
                   const HRESULT* errors) {
        TCallback call;
        call.Kind = kind;
        call.Transaction = transaction;
        call.Group = group;
        call.MasterQuality = quality;
        call.MasterError = error;
        for (DWORD i = 0; i < count; ++i) {
            call.Clients.push_back(clients[i]);
            if (values) call.Values.emplace_back(values[i]);
            if (qualities) call.Qualities.push_back(qualities[i]);
            if (stamps) call.Stamps.push_back(stamps[i]);
            call.Errors.push_back(errors[i]);
        }
        calls.push_back(std::move(call));
        return S_OK;
    }
};

// The server calls the client's IOPCDataCallback from its own message loop, with every array kind of the callbacks.
TEST_F(MarshalTest, DataCallbacksReachTheClientWithTheirArrays) {
    TComPtr<IOPCAsyncIO2> io = ProbeGroup<IOPCAsyncIO2>(*server_.get());
    ASSERT_TRUE(io);
    TComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(S_OK, io.As(container));
    TComPtr<IConnectionPoint> point;
    ASSERT_EQ(S_OK, container->FindConnectionPoint(IID_IOPCDataCallback, point.Out()));
    TComPtr<TDataSink> sink(new TDataSink);
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, point->Advise(sink.get(), &cookie));
    // Waits for the total number of callbacks so far, not for new ones, so the calls below pass 1,
    // 2, 3 and 4. Messages have to be pumped here for the server's calls to be dispatched to the
    // sink.
    auto waitFor = [&](size_t n) { return testsupport::PumpUntil([&] { return sink->calls.size() >= n; }, 10000); };

    OPCHANDLE written[3] = {21, 0, 23};
    platform::TVariant values[3] = {platform::TVariant::R8(-0.25), platform::TVariant::I4(7),
                                    platform::TVariant::Bstr(Texts()[2].c_str())};
    // Structure copies again: the string in raw[2] still belongs to values[2].
    VARIANT raw[3] = {values[0].get(), values[1].get(), values[2].get()};
    DWORD cancelId = 0;
    TTaskMem<HRESULT> errors;
    ASSERT_EQ(S_OK, io->Write(3, written, raw, 501, &cancelId, errors.Out()));
    // The cancel id is expected to be the transaction number plus one.
    EXPECT_EQ(502u, cancelId);
    ASSERT_TRUE(errors);
    // The handle 0 in the middle is reported here at once and again in the write callback, while
    // the call as a whole returns S_OK.
    EXPECT_EQ(OPC_E_INVALIDHANDLE, errors[1]);
    ASSERT_TRUE(waitFor(1));
    // A reference into the vector of calls, which may move when another callback is appended. All
    // checks on it therefore come before the next request; the same holds for readDone and change.
    const TCallback& write = sink->calls[0];
    EXPECT_EQ("write", write.Kind);
    EXPECT_EQ(501u, write.Transaction);
    EXPECT_EQ(OPC_PROBE_SERVER_GROUP, write.Group);
    // Client handles are ten times the server handles, so 21, 0 and 23 become 210, 0 and 230.
    EXPECT_EQ((std::vector<OPCHANDLE>{210, 0, 230}), write.Clients);
    EXPECT_EQ((std::vector<HRESULT>{S_OK, OPC_E_INVALIDHANDLE, S_OK}), write.Errors);

    // Asks in a different order than the write, so values must be matched by handle. Handle 24 was
    // never written and must return its own number as an integer.
    OPCHANDLE read[3] = {23, 24, 21};
    ASSERT_EQ(S_OK, io->Read(3, read, 601, &cancelId, errors.Out()));
    ASSERT_TRUE(waitFor(2));
    const TCallback& readDone = sink->calls[1];
    EXPECT_EQ("read", readDone.Kind);
    EXPECT_EQ(601u, readDone.Transaction);
    EXPECT_EQ((std::vector<OPCHANDLE>{230, 240, 210}), readDone.Clients);
    ASSERT_EQ(3u, readDone.Values.size());
    EXPECT_EQ(Texts()[2], std::wstring(V_BSTR(&readDone.Values[0].get())));
    EXPECT_EQ(24, V_I4(&readDone.Values[1].get()));
    EXPECT_EQ(-0.25, V_R8(&readDone.Values[2].get()));
    // The quality grows with the position in the request and not with the handle, which shows that
    // the 16-bit array kept its order.
    EXPECT_EQ((std::vector<WORD>{0xC0, 0xC1, 0xC2}), readDone.Qualities);
    ASSERT_EQ(3u, readDone.Stamps.size());
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read[i], readDone.Stamps[i].dwLowDateTime);
        EXPECT_EQ(~read[i], readDone.Stamps[i].dwHighDateTime);
    }

    ASSERT_EQ(S_OK, io->Refresh2(OPC_DS_DEVICE, 701, &cancelId));
    ASSERT_TRUE(waitFor(3));
    const TCallback& change = sink->calls[2];
    EXPECT_EQ("data", change.Kind);
    EXPECT_EQ(701u, change.Transaction);
    // The master quality carries the data source passed to Refresh2, which is how the 16-bit
    // argument is seen to arrive.
    EXPECT_EQ(static_cast<HRESULT>(OPC_DS_DEVICE), change.MasterQuality);
    // Only the two handles written successfully are reported; 24, which was only read, and the
    // rejected 0 are absent.
    EXPECT_EQ((std::vector<OPCHANDLE>{210, 230}), change.Clients);
    ASSERT_EQ(2u, change.Values.size());
    EXPECT_EQ(VT_R8, change.Values[0].vt());
    EXPECT_EQ(VT_BSTR, change.Values[1].vt());

    // cancelId was last set by Refresh2, so the cancel callback must name transaction 701. Another
    // request in between would overwrite it.
    ASSERT_EQ(S_OK, io->Cancel2(cancelId));
    ASSERT_TRUE(waitFor(4));
    EXPECT_EQ("cancel", sink->calls[3].Kind);
    EXPECT_EQ(701u, sink->calls[3].Transaction);
    // Done only after the last awaited callback, since the connection delivers nothing more once
    // it is closed.
    EXPECT_EQ(S_OK, point->Unadvise(cookie));
}

}  // namespace
