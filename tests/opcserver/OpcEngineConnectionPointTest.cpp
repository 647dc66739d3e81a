// The server object's shutdown connection point and the enumerator over it, in process.
#include <gtest/gtest.h>

#include "tests/opcserver/OpcEngineComTestSupport.h"

using namespace opcserver;
using namespace opctest;
using platform::TComPtr;

namespace {

// Exercises the server object's shutdown connection point through raw COM calls, checking both the
// returned codes and who still holds a reference. The fixture takes the point from the container
// that the base fixture opened, and reads the engine's side through the client info in the item
// server's first notification. Sinks go in by Advise and out by Unadvise or by the end of the
// server object, and their reference counts show whether anything was left behind. The later tests
// walk the container's enumerator, whose position carries over from call to call.
class ShutdownPointTest : public ServerObjectTest {
protected:
    // The base set-up has to come first, because it fills the container that is asked for the
    // point here.
    void SetUp() override {
        ServerObjectTest::SetUp();
        ASSERT_EQ(container->FindConnectionPoint(IID_IOPCShutdown, point.Out()), S_OK);
    }
    // The point keeps the server object alive, so it is dropped before the base tear-down destroys
    // the item server that still receives the disconnect notification.
    void TearDown() override {
        point.Reset();
        ServerObjectTest::TearDown();
    }
    // Returns a reference to the engine's own record, not a copy, so each check sees its current
    // state. With no notification recorded, at(0) throws.
    const TClientInfo& Client() const {
        return *static_cast<const TClientInfo*>(itemServer->Notifications.at(0).second);
    }

    TComPtr<IConnectionPoint> point;
};

}  // namespace

TEST_F(ShutdownPointTest, OnlyTheShutdownInterfaceHasAPoint) {
    TComPtr<IConnectionPoint> other;
    EXPECT_EQ(container->FindConnectionPoint(IID_IOPCDataCallback, other.Out()), CONNECT_E_NOCONNECTION);
    EXPECT_FALSE(other);
    IID iid{};
    ASSERT_EQ(point->GetConnectionInterface(&iid), S_OK);
    EXPECT_TRUE(IsEqualIID(iid, IID_IOPCShutdown));
    TComPtr<IConnectionPointContainer> back;
    ASSERT_EQ(point->GetConnectionPointContainer(back.Out()), S_OK);
    // The point leads back to the same interface pointer it was found through, not to another
    // container.
    EXPECT_EQ(back.get(), container.get());
    TComPtr<IUnknown> none;
    EXPECT_EQ(point->QueryInterface(IID_IOPCServer, none.OutVoid()), E_NOINTERFACE);
    TComPtr<IEnumConnections> connections;
    EXPECT_EQ(point->EnumConnections(connections.Out()), E_NOTIMPL);
    EXPECT_FALSE(connections);
}

TEST_F(ShutdownPointTest, OneSinkAtATimeAndAnyCookieDisconnectsIt) {
    TComPtr<TShutdownSink> first(new TShutdownSink), second(new TShutdownSink);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(first.get(), &cookie), S_OK);
    EXPECT_EQ(cookie, 1u);
    EXPECT_EQ(Client().ShutdownSink.get(), first.get());
    // A refused second sink neither replaces the first nor gains a reference; the count of 1 below
    // is the test's own pointer.
    EXPECT_EQ(point->Advise(second.get(), &cookie), CONNECT_E_ADVISELIMIT);
    EXPECT_EQ(Client().ShutdownSink.get(), first.get());
    EXPECT_EQ(RefCount(second.get()), 1u);
    // The cookie handed out was 1, yet 42 disconnects as well: with a single slot, the value isn't
    // compared.
    ASSERT_EQ(point->Unadvise(42), S_OK);
    EXPECT_EQ(RefCount(first.get()), 1u);  // both the point's and the client info's references are gone
    EXPECT_FALSE(Client().ShutdownSink);
    EXPECT_EQ(point->Unadvise(1), CONNECT_E_NOCONNECTION);
}

TEST_F(ShutdownPointTest, NullAndForeignSinksAreRefusedAndLeaveThePointFree) {
    // Starts at a nonzero value so that the zero expected after a failure must have been written
    // by Advise.
    DWORD cookie = 7;
    EXPECT_EQ(point->Advise(nullptr, &cookie), E_POINTER);
    EXPECT_EQ(cookie, 0u);
    TComPtr<TPlainSink> plain(new TPlainSink);
    // The sink is a valid object but lacks IOPCShutdown, so this takes another path than null. The
    // reference count then shows that the failed query kept nothing.
    EXPECT_EQ(point->Advise(plain.get(), &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(RefCount(plain.get()), 1u);
    EXPECT_EQ(point->Unadvise(1), CONNECT_E_NOCONNECTION);
    // Proves that the two refusals didn't occupy the only slot.
    TComPtr<TShutdownSink> sink(new TShutdownSink);
    EXPECT_EQ(point->Advise(sink.get(), &cookie), S_OK);
}

TEST_F(ShutdownPointTest, ThePointKeepsTheServerObjectAliveAndItsEndReleasesTheSink) {
    TComPtr<TShutdownSink> sink(new TShutdownSink);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(sink.get(), &cookie), S_OK);
    // All of the fixture's references except the point go away, which leaves the point as the one
    // thing holding the server object.
    container.Reset();
    common.Reset();
    server.Reset();
    EXPECT_EQ(itemServer->Notifications.size(), 1u);  // still running through the point
    IID iid{};
    EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
    // The last reference ends the server object: the disconnect becomes the second notification
    // and the sink falls back to the test's own reference.
    point.Reset();
    ASSERT_EQ(itemServer->Notifications.size(), 2u);
    EXPECT_EQ(itemServer->Notifications[1].first, ncClientDisconnected);
    EXPECT_EQ(RefCount(sink.get()), 1u);
}

TEST_F(ShutdownPointTest, EnumeratorHandsOutThePointOnce) {
    TComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(container->EnumConnectionPoints(points.Out()), S_OK);
    IConnectionPoint* got[2] = {nullptr, nullptr};
    ULONG fetched = 9;
    ASSERT_EQ(points->Next(1, got, &fetched), S_OK);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(got[0], point.get());
    // Next returned a counted reference, so Attach takes it over without adding another, and it is
    // released at scope end.
    TComPtr<IConnectionPoint> owned = TComPtr<IConnectionPoint>::Attach(got[0]);
    TComPtr<IEnumConnectionPoints> clone;
    ASSERT_EQ(points->Clone(clone.Out()), S_OK);
    got[0] = nullptr;
    EXPECT_EQ(points->Next(1, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(got[0], nullptr);
    EXPECT_EQ(clone->Next(1, got, &fetched), S_FALSE);  // the clone was taken after the point
    EXPECT_EQ(points->Next(0, got, &fetched), S_OK);
    ASSERT_EQ(points->Reset(), S_OK);
    EXPECT_EQ(points->Skip(1), S_OK);
    EXPECT_EQ(points->Next(1, got, &fetched), S_FALSE);
}

TEST_F(ShutdownPointTest, EnumeratorEdgeCounts) {
    TComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(container->EnumConnectionPoints(points.Out()), S_OK);
    // asked for nothing, it writes nothing
    IConnectionPoint* sentinel = reinterpret_cast<IConnectionPoint*>(0x1234);
    ULONG fetched = 9;
    EXPECT_EQ(points->Next(0, &sentinel, &fetched), S_FALSE);
    EXPECT_EQ(sentinel, reinterpret_cast<IConnectionPoint*>(0x1234));
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(points->Next(1, nullptr, &fetched), E_POINTER);
    IConnectionPoint* got[2] = {nullptr, nullptr};
    // Two are asked for and one exists, so the call gives S_FALSE with a count of 1. It also shows
    // that the E_POINTER call before it didn't use up the point.
    EXPECT_EQ(points->Next(2, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    // The temporary adopts the reference and releases it at the end of this statement.
    TComPtr<IConnectionPoint>::Attach(got[0]);
    ASSERT_EQ(points->Reset(), S_OK);
    EXPECT_EQ(points->Skip(0xFFFFFFFFu), S_FALSE);  // past the end: at the end
    EXPECT_EQ(points->Next(1, got, &fetched), S_FALSE);
    EXPECT_EQ(points->Skip(0), S_OK);
    EXPECT_EQ(points->Skip(0xFFFFFFFFu), S_FALSE);
}

TEST_F(ShutdownPointTest, EnumeratorRefusesCountsThatNoPointerArrayHolds) {
    TComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(container->EnumConnectionPoints(points.Out()), S_OK);
    IConnectionPoint* const kUntouched = reinterpret_cast<IConnectionPoint*>(0x5A5A5A5A);
    // With 4-byte pointers, 0x40000000 slots need 2^32 bytes, which wraps to 0, and 0x40000001
    // wraps to 4. The refusal must come before any slot is written.
    for (ULONG celt : {0x40000000u, 0x40000001u, 0xFFFFFFFFu}) {
        IConnectionPoint* slot = kUntouched;
        ULONG fetched = 9;
        EXPECT_EQ(points->Next(celt, &slot, &fetched), E_INVALIDARG) << std::hex << celt;
        EXPECT_EQ(fetched, 0u);
        EXPECT_EQ(slot, kUntouched);
    }
    IConnectionPoint* got = nullptr;
    ULONG fetched = 0;
    // One slot is enough for this huge count, because only the items handed out are written, here
    // one.
    EXPECT_EQ(points->Next(0x3FFFFFFFu, &got, &fetched), S_FALSE);  // the point is still there to hand out
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(got, point.get());
    TComPtr<IConnectionPoint>::Attach(got);
}
