// The group's data object in process: what DAdvise and DUnadvise accept, refuse and keep.
#include <gtest/gtest.h>

#include <olectl.h>

#include <string>

#include "opcserver/server_registration.h"
#include "tests/opcserver/OpcEngineGroupTestSupport.h"
#include "tests/support/advise_sink.h"

using opcserver::ClipFormats;
using platform::TComPtr;
using testsupport::TAdviseSink;

namespace {

// Builds the one shape of request that the group's data object accepts, and tests around it which
// sinks are kept. Each test gets a new group, its data object interface and one counting sink.
// DAdvise picks a connection by clipboard format, DUnadvise frees it by number, and the tests
// compare the sink's reference count with the slots inside the group object. Removing the group
// has to empty those slots too.
FORMATETC Format(CLIPFORMAT format) { return FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

class DataObjectTest : public opctest::GroupTest {
protected:
    void SetUp() override {
        GroupTest::SetUp();
        // Registered before any test reads ClipFormats, since registered clipboard formats get
        // their values at run time.
        opcserver::RegisterOpcClipFormats();
        added = Add(L"da1");
        ASSERT_EQ(S_OK, added.Result);
        ASSERT_EQ(S_OK, added.Group.As(data));
        sink = TComPtr<TAdviseSink>(new TAdviseSink);
    }
    void TearDown() override {
        // Both pointers refer to the same group object, so both are let go before the base fixture
        // tears down the server.
        data.Reset();
        added.Group.Reset();
        GroupTest::TearDown();
    }
    // Looks into the group object itself, over all its connection slots, so a sink stored under
    // the wrong connection is noticed too.
    bool NoSinkKept() {
        const auto& object = Impl(added.Group.get()).DataObject;
        for (DWORD c = 0; c < opcserver::kDataObjectConnections; ++c)
            if (object.AdviseSinks(c)) return false;
        return true;
    }

    opctest::TAdded added;
    TComPtr<IDataObject> data;
    TComPtr<TAdviseSink> sink;
};

TEST_F(DataObjectTest, EachFormatHasItsConnectionAndOneSink) {
    // Counts are taken relative to this, as the fixture's own pointer already holds a reference.
    const ULONG before = sink->References();
    for (DWORD c = 0; c < 3; ++c) {
        FORMATETC f = Format(ClipFormats[c]);
        DWORD connection = 77;
        ASSERT_EQ(S_OK, data->DAdvise(&f, ADVF_NODATA, sink.get(), &connection)) << c;
        EXPECT_EQ(c, connection);
        EXPECT_EQ(sink.get(), Impl(added.Group.get()).DataObject.AdviseSinks(c).get());
        // The same sink is kept once for each format, so its count rises by one each round: before
        // + 1, + 2, then + 3.
        EXPECT_EQ(before + c + 1, sink->References());
        TComPtr<TAdviseSink> other(new TAdviseSink);
        EXPECT_EQ(CONNECT_E_ADVISELIMIT, data->DAdvise(&f, 0, other.get(), &connection));
        // A refusal overwrites the earlier connection number, which keeps a caller from using the
        // occupied slot's number as its own.
        EXPECT_EQ(0xFFFFFFFFu, connection);
        EXPECT_EQ(1u, other->References());
    }
    for (DWORD c = 0; c < 3; ++c) EXPECT_EQ(S_OK, data->DUnadvise(c));
    EXPECT_EQ(before, sink->References());
    EXPECT_TRUE(NoSinkKept());
    // 0 and 2 were just freed, 3 lies past the last slot, and 0xFFFFFFFF is what a refused DAdvise
    // hands out. All must be turned down without indexing outside the slots.
    for (DWORD c : {0u, 2u, 3u, 0xFFFFFFFFu}) EXPECT_EQ(OLE_E_NOCONNECTION, data->DUnadvise(c)) << c;
}

TEST_F(DataObjectTest, RefusedAdviceKeepsNothing) {
    struct TCase {
        const char* Name;
        FORMATETC Format;
        bool NullSink;
        HRESULT Result;
    };
    // Its contents don't matter; a non-null target device is enough for a refusal.
    DVTARGETDEVICE device = {};
    const CLIPFORMAT data0 = ClipFormats[0];
    // Each row departs from the accepted request in one respect. The storage medium must be
    // exactly TYMED_HGLOBAL: offering a stream as well is refused, although the global memory bit
    // is set. A wrong lindex has its own error code.
    const TCase cases[] = {
        {"lindex 0", {data0, nullptr, DVASPECT_CONTENT, 0, TYMED_HGLOBAL}, false, DV_E_LINDEX},
        {"icon aspect", {data0, nullptr, DVASPECT_ICON, -1, TYMED_HGLOBAL}, false, DV_E_FORMATETC},
        {"target device", {data0, &device, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, false, DV_E_FORMATETC},
        {"global or stream",
         {data0, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL | TYMED_ISTREAM},
         false,
         DV_E_FORMATETC},
        {"stream", {data0, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM}, false, DV_E_FORMATETC},
        {"text format", Format(CF_TEXT), false, DV_E_FORMATETC},
        {"format 0", Format(0), false, DV_E_FORMATETC},
        {"null sink", Format(data0), true, E_POINTER},
    };
    for (const TCase& c : cases) {
        FORMATETC f = c.Format;
        // A value that is neither a slot number in use nor the failure value, so the check below
        // proves that the refusal wrote to it.
        DWORD connection = 5;
        EXPECT_EQ(c.Result, data->DAdvise(&f, 0, c.NullSink ? nullptr : sink.get(), &connection)) << c.Name;
        EXPECT_EQ(0xFFFFFFFFu, connection) << c.Name;
        EXPECT_EQ(1u, sink->References()) << c.Name;
        EXPECT_TRUE(NoSinkKept()) << c.Name;
    }
    FORMATETC f = Format(data0);
    // Without a place for the connection number the caller could never unadvise, so the sink must
    // not be kept.
    EXPECT_EQ(E_POINTER, data->DAdvise(&f, 0, sink.get(), nullptr));
    EXPECT_EQ(E_POINTER, data->DAdvise(nullptr, 0, sink.get(), nullptr));
    EXPECT_TRUE(NoSinkKept());
}

TEST_F(DataObjectTest, TheOtherMethodsAreNotImplementedAndEnumeratorsComeBackNull) {
    FORMATETC f = Format(ClipFormats[0]);
    STGMEDIUM medium = {};
    EXPECT_EQ(E_NOTIMPL, data->GetData(&f, &medium));
    EXPECT_EQ(E_NOTIMPL, data->GetDataHere(&f, &medium));
    EXPECT_EQ(E_NOTIMPL, data->QueryGetData(&f));
    FORMATETC out = {};
    EXPECT_EQ(E_NOTIMPL, data->GetCanonicalFormatEtc(&f, &out));
    EXPECT_EQ(E_NOTIMPL, data->SetData(&f, &medium, FALSE));
    // A made-up address that must be replaced by null even though the call fails; a caller or
    // marshaler could otherwise take it for a real interface.
    IEnumFORMATETC* formats = reinterpret_cast<IEnumFORMATETC*>(0x1234);
    EXPECT_EQ(E_NOTIMPL, data->EnumFormatEtc(DATADIR_GET, &formats));
    EXPECT_EQ(nullptr, formats);
    IEnumSTATDATA* advised = reinterpret_cast<IEnumSTATDATA*>(0x1234);
    EXPECT_EQ(E_NOTIMPL, data->EnumDAdvise(&advised));
    EXPECT_EQ(nullptr, advised);
    // A null output pointer must not be written through while the same result is returned.
    EXPECT_EQ(E_NOTIMPL, data->EnumFormatEtc(DATADIR_GET, nullptr));
    EXPECT_EQ(E_NOTIMPL, data->EnumDAdvise(nullptr));
}

TEST_F(DataObjectTest, SharesTheGroupsIdentity) {
    TComPtr<IUnknown> fromData, fromGroup;
    ASSERT_EQ(S_OK, data.As(fromData));
    ASSERT_EQ(S_OK, added.Group.As(fromGroup));
    // COM compares identity by the IUnknown pointer, so the data object and the group count as one
    // object for clients.
    EXPECT_EQ(fromGroup.get(), fromData.get());
    TComPtr<IOPCItemMgt> mgt;
    EXPECT_EQ(S_OK, data.As(mgt));
    const LONG held = Impl(added.Group.get()).RefCount;
    data->AddRef();
    // A reference taken through the data interface lands in the group's counter. The Release after
    // it restores the balance, without which the group would outlive the test.
    EXPECT_EQ(held + 1, Impl(added.Group.get()).RefCount);
    data->Release();
}

TEST_F(DataObjectTest, RemovedGroupLetsGoOfItsSinks) {
    for (DWORD c = 0; c < 2; ++c) {
        FORMATETC f = Format(ClipFormats[c]);
        DWORD connection = 0;
        ASSERT_EQ(S_OK, data->DAdvise(&f, 0, sink.get(), &connection));
    }
    // One reference is the fixture's and two belong to the connections.
    EXPECT_EQ(3u, sink->References());
    // The client's own references go first, so the unforced removal below finds the group no
    // longer held by the test.
    data.Reset();
    added.Group.Reset();
    EXPECT_EQ(S_OK, server->RemoveGroup(added.Handle, FALSE));
    // No DUnadvise was called, so the end of the group must have released both connections.
    EXPECT_EQ(1u, sink->References());
}

}  // namespace
