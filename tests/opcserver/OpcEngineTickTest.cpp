// The update tick in process: what a tick reports, the change test with its deadband, the refresh a new sink gets,
// and a client that calls back into the server while its OnDataChange is out.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "opcserver/OpcEngineServer_ServerItems.h"
#include "opcserver/OpcEngineServer_Tick.h"
#include "opcserver/core/opc_error_codes.h"
#include "tests/opcserver/OpcDataCallbackSink.h"
#include "tests/opcserver/OpcEngineGroupTestSupport.h"
#include "tests/support/pump_until.h"

using namespace opcserver;
using namespace opctest;
using platform::TComPtr;
using platform::TVariant;

namespace {

// An analog range of low to high; a range of no array when unreadable.
class TRange : public IEUInfo {
public:
    // With readable false the limits are kept but GetEUInfo answers with a string, which gives the
    // engine no range to work with.
    TRange(double low, double high, bool readable = true) : Low(low), High(high), Readable(readable) {}
    BYTE GetEUType() override { return kEUTypeAnalog; }
    void GetEUInfo(TVariant& info) override {
        if (!Readable) {
            info = TVariant::Bstr(L"none");
            return;
        }
        // Two doubles at indexes 0 and 1, low before high. The array then belongs to the VARIANT,
        // so it is not destroyed here.
        SAFEARRAY* range = SafeArrayCreateVector(VT_R8, 0, 2);
        LONG i = 0;
        SafeArrayPutElement(range, &i, &Low);
        i = 1;
        SafeArrayPutElement(range, &i, &High);
        VARIANT* v = info.out();
        V_VT(v) = VT_ARRAY | VT_R8;
        V_ARRAY(v) = range;
    }
    double Low, High;
    bool Readable;
};

// A range of 0 to 100 held as an array of one element type, in a VARIANT that names that type or another.
class TTypedRange : public IEUInfo {
public:
    TTypedRange(VARTYPE held, VARTYPE named) : Held(held), Named(named) {}
    BYTE GetEUType() override { return kEUTypeAnalog; }
    // Held sets the element type the array is created with, Named the one the VARIANT claims. When
    // the two differ, a reader that trusts the VARIANT's type would step through the elements with
    // the wrong size, for example 16-byte DECIMAL elements as 8-byte doubles.
    void GetEUInfo(TVariant& info) override {
        SAFEARRAY* range = SafeArrayCreateVector(Held, 0, 2);
        for (LONG i = 0; i < 2; ++i) {
            // Each limit starts as a double and is converted in place to the element type, so 100
            // becomes the string "100" for VT_BSTR. A VT_VARIANT array takes the double as it is,
            // wrapped in its VARIANT.
            TVariant limit = TVariant::R8(i == 0 ? 0 : 100);
            VARIANT* v = const_cast<VARIANT*>(&limit.get());
            if (Held != VT_VARIANT) {
                ASSERT_EQ(VariantChangeType(v, v, 0, Held), S_OK);
            }
            // SafeArrayPutElement wants a different pointer for each kind: the whole VARIANT, the
            // BSTR itself rather than its address, or the address of the payload. DECIMAL needs
            // its own branch because it overlays the VARIANT from its start. The other payloads
            // share one offset in the union, so the address of the byte member serves them all.
            if (Held == VT_VARIANT)
                SafeArrayPutElement(range, &i, v);
            else if (Held == VT_BSTR)
                SafeArrayPutElement(range, &i, V_BSTR(v));
            else if (Held == VT_DECIMAL)
                SafeArrayPutElement(range, &i, &V_DECIMAL(v));
            else
                SafeArrayPutElement(range, &i, &V_UI1(v));
        }
        VARIANT* out = info.out();
        V_VT(out) = VT_ARRAY | Named;
        V_ARRAY(out) = range;
    }
    VARTYPE Held, Named;
};

// Polls done() until it holds or a minute has passed.
bool WaitFor(const std::function<bool()>& done) {
    const DWORD start = GetTickCount();
    while (!done()) {
        // Unsigned subtraction gives the right elapsed time even when GetTickCount wraps to 0
        // during the wait.
        if (GetTickCount() - start > 60000) return false;
        Sleep(1);
    }
    return true;
}

// Threads waiting to enter a critical section that the calling thread holds. The classic count (Wine's) rises by
// one for every entry and every waiter; the newer one falls by four for every waiter.
LONG Waiters(const CRITICAL_SECTION& cs) {
    // The volatile read fetches the count anew at each call, which a polling loop needs since
    // other threads change it.
    const LONG count = *static_cast<const volatile LONG*>(&cs.LockCount);
    // Classic count: held once with nobody waiting it is 0, so 0 + 1 - 1 = 0; one waiter makes it
    // 1, and the result is 1. Subtracting the recursion count removes the holder's own entries.
    if (count >= 0) return count + 1 - cs.RecursionCount;
    // Newer count: held with nobody waiting it is -2, and (-1 + 2) >> 2 = 0; one waiter makes it
    // -6, and (-1 + 6) >> 2 = 1. The shift drops the two low bits, which are flags and not
    // waiters.
    return (-1 - count) >> 2;
}

// Builds a one-dimensional array whose indexes start at lowerBound. The numbers are stored
// directly, so a numeric type has to be as wide as a LONG; for VT_BSTR each number becomes its
// decimal text, 22 giving "22".
TVariant Vector(VARTYPE type, LONG lowerBound, std::vector<LONG> values) {
    SAFEARRAY* array = SafeArrayCreateVector(type, lowerBound, static_cast<ULONG>(values.size()));
    for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i) {
        // The index counts from the lower bound, not from 0: with a bound of 5 the first element
        // goes to index 5.
        LONG index = lowerBound + i;
        if (type == VT_BSTR) {
            BSTR s = SysAllocString(std::to_wstring(values[i]).c_str());
            SafeArrayPutElement(array, &index, s);
            // The array holds its own copy of the string, so the local one has to be freed here.
            SysFreeString(s);
        } else {
            SafeArrayPutElement(array, &index, &values[i]);
        }
    }
    TVariant r;
    V_VT(r.out()) = VT_ARRAY | type;
    V_ARRAY(const_cast<VARIANT*>(&r.get())) = array;
    return r;
}

// A two by two array whose elements keep their initial zeros. Two of them have equal contents, so
// a comparison that calls them different can only go by the number of dimensions.
TVariant Matrix() {
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    TVariant r;
    V_VT(r.out()) = VT_ARRAY | VT_I4;
    V_ARRAY(const_cast<VARIANT*>(&r.get())) = SafeArrayCreate(VT_I4, 2, bounds);
    return r;
}

// VT_NULL differs from the VT_EMPTY of a default TVariant, and both need a row of their own in the
// tests.
TVariant Null() {
    TVariant r;
    V_VT(r.out()) = VT_NULL;
    return r;
}

// Fixture with one group and five items in the item server, of which none is in the group yet. A
// test adds items, advises the sink, changes the table with Set and calls TimerTick itself, so it
// decides when a tick happens.
class TickTest : public GroupTest {
protected:
    void SetUp() override {
        GroupTest::SetUp();
        itemServer->AddTableItem("a", TVariant::I4(1));
        itemServer->AddTableItem("b", TVariant::R8(2.5));
        itemServer->AddTableItem("ro", TVariant::I4(3), kAccessReadable);
        itemServer->AddTableItem("wo", TVariant::I4(4), kAccessWriteable);
        itemServer->AddTableItem("text", TVariant::Bstr(L"abc"));
        TAdded added = Add(L"G");
        groupHandle = added.Handle;
        group = added.Group;
        mgt = ItemMgt(group.get());
    }
    void TearDown() override {
        // The cookie is 0 when a test has already detached its sink, and point is empty when it
        // never advised. Interfaces are let go before the base class takes the server down.
        if (point && cookie) point->Unadvise(cookie);
        point.Reset();
        sink.Reset();
        mgt.Reset();
        group.Reset();
        GroupTest::TearDown();
    }
    // Needs a live group reference, so it must not be called after a test has reset group.
    TGroupImpl& G() { return Impl(group.get()); }
    void Advise() {
        TComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(group.As(container), S_OK);
        ASSERT_EQ(container->FindConnectionPoint(IID_IOPCDataCallback, point.Out()), S_OK);
        sink = TComPtr<TDataCallbackSink>(new TDataCallbackSink);
        ASSERT_EQ(point->Advise(static_cast<IOPCDataCallback*>(sink.get()), &cookie), S_OK);
    }
    // Changes the table only; the engine learns of it at its next read. The id must have been
    // added before, since the map would otherwise create an entry with handle 0. Leaving out the
    // quality sets it back to 0xC0.
    void Set(const char* id, TVariant value, WORD quality = 0xC0) {
        itemServer->Items[id].Value = std::move(value);
        itemServer->Items[id].Quality = quality;
    }
    // The client handles of the last delivery.
    std::vector<OPCHANDLE> LastClients() {
        std::vector<OPCHANDLE> r;
        if (sink->Deliveries.empty()) return r;
        for (auto& e : sink->Deliveries.back().Entries) r.push_back(e.Client);
        return r;
    }
    size_t Count() { return sink->Deliveries.size(); }

    OPCHANDLE groupHandle = 0;
    TComPtr<IOPCGroupStateMgt> group;
    TComPtr<IOPCItemMgt> mgt;
    TComPtr<IConnectionPoint> point;
    TComPtr<TDataCallbackSink> sink;
    DWORD cookie = 0;
};

}  // namespace

// The comparison that decides whether an item counts as changed. It is strict on type, so 5 as an
// integer and 5 as a double differ, and a pair it cannot compare counts as different, which leads
// to one report too many rather than a lost change.
TEST(VariantsEqualTest, ScalarsByValueArraysByContent) {
    struct {
        TVariant A, B;
        bool Equal;
        const char* Case;
    } cases[] = {
        {TVariant::I4(5), TVariant::I4(5), true, "same integer"},
        {TVariant::I4(5), TVariant::R8(5), false, "other type, same number"},
        {TVariant::Bstr(L"abc"), TVariant::Bstr(L"ABC"), false, "letter case counts"},
        {TVariant(), TVariant(), true, "both empty"},
        {Null(), Null(), true, "both null"},
        {Vector(VT_I4, 0, {1, 2}), Vector(VT_I4, 5, {1, 2}), true, "lower bounds are not compared"},
        {Vector(VT_I4, 0, {1, 2}), Vector(VT_I4, 0, {1, 3}), false, "one element differs"},
        {Vector(VT_I4, 0, {1, 2}), Vector(VT_I4, 0, {1, 2, 3}), false, "other length"},
        {Vector(VT_BSTR, 0, {1, 22}), Vector(VT_BSTR, 1, {1, 22}), true, "strings by content"},
        {Vector(VT_BSTR, 0, {1, 22}), Vector(VT_BSTR, 0, {1, 23}), false, "strings differ"},
        {Vector(VT_BSTR, 0, {}), Vector(VT_BSTR, 0, {}), true, "no strings"},
        {Matrix(), Matrix(), false, "two dimensions never equal"},
    };
    for (auto& c : cases) EXPECT_EQ(VariantsEqual(c.A.get(), c.B.get()), c.Equal) << c.Case;
}

// The two checks exclude each other: a dead process costs the client all its sinks, a dead object
// just the one. Mistaking an ordinary failure for either would cut off a client that is still
// listening.
TEST(ClientGoneTest, TheClientsProcessOrTheOneSinkOrNeither) {
    struct TCase {
        HRESULT Result;
        bool ClientGone, SinkGone;
    };
    // The two RPC failures that look alike fall on different sides: RPC_S_CALL_FAILED_DNE says the
    // call did not execute and counts as a gone client, while RPC_S_CALL_FAILED leaves that open
    // and counts as neither.
    const TCase cases[] = {
        // the client's process cannot be reached
        {RPC_E_SERVER_DIED, true, false},
        {RPC_E_SERVER_DIED_DNE, true, false},
        {HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE), true, false},
        {HRESULT_FROM_WIN32(RPC_S_CALL_FAILED_DNE), true, false},
        // the client lives, the called object does not
        {RPC_E_DISCONNECTED, false, true},
        {CO_E_OBJNOTCONNECTED, false, true},
        // a call that failed on its way says nothing of what is left
        {HRESULT_FROM_WIN32(RPC_S_CALL_FAILED), false, false},
        // what a callback itself answers, also a busy client, is no sign that anything is gone
        {S_OK, false, false},
        {S_FALSE, false, false},
        {E_FAIL, false, false},
        {E_NOTIMPL, false, false},
        {E_OUTOFMEMORY, false, false},
        {RPC_E_CALL_REJECTED, false, false},
        {RPC_E_SERVERCALL_RETRYLATER, false, false},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(IsClientGone(c.Result), c.ClientGone) << std::hex << c.Result;
        EXPECT_EQ(IsSinkGone(c.Result), c.SinkGone) << std::hex << c.Result;
    }
}

TEST_F(TickTest, ATickReportsActivationsAndChangesOnly) {
    TAddItemsResult r = AddItems(
        mgt.get(), {{L"a", TRUE, 1}, {L"b", TRUE, 2}, {L"ro", TRUE, 3}, {L"wo", FALSE, 4}, {L"text", FALSE, 5}});
    Advise();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Count() == 1; }));  // the refresh of the new sink
    EXPECT_EQ(sink->Deliveries[0].TransactionId, 0u);
    EXPECT_EQ(LastClients(), (std::vector<OPCHANDLE>{1, 2, 3}));
    // the refresh was the sink's report of the activation: the ticks after it tell only changes
    G().TimerTick();
    G().TimerTick();
    EXPECT_EQ(Count(), 1u);

    // Item a changes in value, ro in quality only, and b not at all, so clients 1 and 3 are
    // expected and 2 is not.
    Set("a", TVariant::I4(2));
    Set("ro", TVariant::I4(3), 0x08);  // quality alone
    int changes = itemServer->ValueChanges;
    G().TimerTick();
    ASSERT_EQ(Count(), 2u);
    EXPECT_EQ(sink->Deliveries[1].Group, 7u);
    EXPECT_EQ(LastClients(), (std::vector<OPCHANDLE>{1, 3}));
    const TDelivery& d = sink->Deliveries.back();
    EXPECT_EQ(V_I4(&d.Entries[0].Value.get()), 2);
    // S_FALSE because the quality 0x08 of one item spoils the master quality; both values could
    // still be delivered, so the master error stays S_OK.
    EXPECT_EQ(d.MasterQuality, S_FALSE);
    EXPECT_EQ(d.MasterError, S_OK);
    // One ItemValueChanged call for a and one for ro. The unchanged b adds none, although it was
    // polled as well.
    EXPECT_EQ(itemServer->ValueChanges, changes + 2);
    OPCSERVERSTATUS* status = nullptr;
    ASSERT_EQ(server->GetStatus(&status), S_OK);
    EXPECT_NE(status->ftLastUpdateTime.dwLowDateTime | status->ftLastUpdateTime.dwHighDateTime, 0u);
    // The caller owns both blocks, and the string has to go first because its pointer lives in the
    // structure.
    CoTaskMemFree(status->szVendorInfo);
    CoTaskMemFree(status);

    // activated later: reported at the next tick whether or not it changed
    OPCHANDLE text = r.Items[4].hServer;
    PerHandle(1, [&](HRESULT** e) { return mgt->SetActiveState(1, &text, TRUE, e); });
    G().TimerTick();
    EXPECT_EQ(LastClients(), (std::vector<OPCHANDLE>{5}));
}

// Reports are used up by ticks even when nobody listens, so a sink that comes later gets its
// values from the refresh and not from a backlog.
TEST_F(TickTest, WithoutASinkTheTickStillPollsAndConsumesReports) {
    AddItems(mgt.get(), {{L"a", TRUE, 1}});
    int reads = itemServer->Reads;
    G().TimerTick();  // consumes the activation's report
    G().TimerTick();
    // Two ticks, one read: the tick that consumes the activation's report does not read the item
    // again, and the second one polls it.
    EXPECT_EQ(itemServer->Reads, reads + 1);
    Advise();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Count() == 1; }));
    G().TimerTick();
    EXPECT_EQ(Count(), 1u);
    // SetEnable's flag gates the tick's calls
    G().CallbackEnabled = false;
    Set("a", TVariant::I4(9));
    G().TimerTick();
    EXPECT_EQ(Count(), 1u);
}

// The text "abc" cannot become a VT_I4, while the integer of a converts to a string. The failure
// stays with its own entry and does not keep the other value from going out.
TEST_F(TickTest, ARequestedTypeThatDoesNotConvertShowsInThatItemsError) {
    AddItems(mgt.get(), {{L"text", TRUE, 1, VT_I4}, {L"a", TRUE, 2, VT_BSTR}});
    Advise();
    G().TimerTick();
    ASSERT_GE(Count(), 1u);
    const TDelivery& d = sink->Deliveries.back();
    // One failed entry is enough for a master error of S_FALSE. A failed conversion leaves the
    // item's quality alone, so the master quality stays S_OK.
    EXPECT_EQ(d.MasterError, S_FALSE);
    EXPECT_EQ(d.MasterQuality, S_OK);
    EXPECT_EQ(d.Entries[0].Error, DISP_E_TYPEMISMATCH);
    EXPECT_EQ(d.Entries[1].Error, S_OK);
    EXPECT_EQ(d.Entries[1].Value.vt(), VT_BSTR);
}

TEST_F(TickTest, TheDeadbandHoldsBackSmallMovesOfAnAnalogItem) {
    TRange range(0, 100), unreadable(0, 100, false);
    itemServer->AddTableItem("analog", TVariant::R8(50)).Units = &range;
    itemServer->AddTableItem("norange", TVariant::R8(50)).Units = &unreadable;
    // The deadband is a percentage of the range: 10 percent of 0 to 100 is a band of 10.
    FLOAT band = 10;
    ASSERT_EQ(group->SetState(nullptr, nullptr, nullptr, nullptr, &band, nullptr, nullptr), S_OK);
    AddItems(mgt.get(), {{L"analog", TRUE, 1}, {L"norange", TRUE, 2}});
    Advise();
    G().TimerTick();
    size_t base = Count();
    itemServer->FixedClock = true;
    struct {
        double Value;
        bool Reported;
        double Cached;
    } steps[] = {
        {59, false, 50}, {60, false, 50}, {61, true, 61}, {52, false, 61}, {40, true, 40},
    };
    for (auto& s : steps) {
        // The clock moves on at each step, so a timestamp left over from the step before would
        // fail the check below.
        itemServer->Clock.dwLowDateTime += 1000;
        Set("analog", TVariant::R8(s.Value));
        G().TimerTick();
        // The analog item was added first, so it is the front one.
        TGroupItemImpl& item = *G().GroupItems.Items().front();
        bool reported = Count() > base && sink->Deliveries.back().Entries.front().Client == 1;
        EXPECT_EQ(reported, s.Reported) << s.Value;
        EXPECT_EQ(V_R8(&item.LastValue.get()), s.Cached) << s.Value;
        // held back or not, the cache's time is now
        EXPECT_EQ(item.LastTimestamp.dwLowDateTime, itemServer->Clock.dwLowDateTime) << s.Value;
        base = Count();
    }
    // an unreadable range is a band of 0: equal values held back, any move reported
    Set("norange", TVariant::R8(50));
    G().TimerTick();
    EXPECT_EQ(Count(), base);
    Set("norange", TVariant::R8(50.001));
    G().TimerTick();
    ASSERT_EQ(Count(), base + 1);
    EXPECT_EQ(LastClients(), (std::vector<OPCHANDLE>{2}));
}

TEST_F(TickTest, TheBandComesFromARangeOfEveryLimitType) {
    struct {
        // The last three rows name an element type other than the array's own. Such a range must
        // read as none instead of being read with the wrong element size.
        VARTYPE Held, Named;
        bool Band;  // the range reads as 0 to 100; else as none, a band of 0
    } cases[] = {
        {VT_R8, VT_R8, true},           {VT_I4, VT_I4, true},       {VT_UI1, VT_UI1, true},
        {VT_CY, VT_CY, true},           {VT_BSTR, VT_BSTR, true},   {VT_VARIANT, VT_VARIANT, true},
        {VT_DECIMAL, VT_DECIMAL, true}, {VT_DECIMAL, VT_R8, false}, {VT_R8, VT_DECIMAL, false},
        {VT_I2, VT_I4, false},
    };
    FLOAT band = 10;
    ASSERT_EQ(group->SetState(nullptr, nullptr, nullptr, nullptr, &band, nullptr, nullptr), S_OK);
    Advise();
    // The table keeps plain pointers to these. Through unique_ptr the ranges stay at their
    // addresses when the vector grows.
    std::vector<std::unique_ptr<TTypedRange>> ranges;
    OPCHANDLE client = 0;
    for (const auto& c : cases) {
        // Each case gets an item of its own, so no cache carries over. Items of earlier cases stay
        // in the group but send nothing more: their value of 55 is either already reported or
        // still within 10 of the cached 50.
        const std::string id = "range" + std::to_string(++client);
        const std::wstring wideId(id.begin(), id.end());
        ranges.push_back(std::make_unique<TTypedRange>(c.Held, c.Named));
        itemServer->AddTableItem(id, TVariant::R8(50)).Units = ranges.back().get();
        AddItems(mgt.get(), {{wideId.c_str(), TRUE, client}});
        G().TimerTick();  // the activation's report
        const size_t base = Count();
        Set(id.c_str(), TVariant::R8(55));
        G().TimerTick();
        // 55 is a move of 5: below the band of 10 when the range could be read, so no delivery
        // comes, and above a band of 0 when it could not, so one does.
        EXPECT_EQ(Count() == base, c.Band) << "elements " << c.Held << " named " << c.Named;
    }
}

TEST_F(TickTest, ATickTakesAPushedValueWholeOrNotAtAll) {
    // Set before the items are added, so that the item server accepts the subscription and keeps
    // the handler.
    itemServer->Subscribe = true;
    itemServer->AddTableItem("pushed", TVariant::I4(1));
    AddItems(mgt.get(), {{L"pushed", TRUE, 1}});
    Advise();
    G().TimerTick();  // the activation's report
    const size_t base = Count();
    ASSERT_EQ(itemServer->Pushers.size(), 1u);
    const TItemValueHandler push = itemServer->Pushers.begin()->second;
    push(TVariant::I4(2).get(), 0xC0);  // whole, and not reported yet

    // the next push stops on its own thread once its value is in the cache, before it marks the item; it goes on
    // when the tick waits for it, or when the tick is over without having waited
    const auto& lock = reinterpret_cast<const CRITICAL_SECTION&>(itemServer->ServerItems().UsersLock);
    std::atomic<bool> inside{false}, ticked{false}, waitedInVain{false};
    // Installed only after the value 2 was pushed. That push ran on this thread, and the hook
    // would have held it up for the whole minute, with no tick able to start.
    itemServer->OnValueChanged = [&](TGroupItemInfo&) {
        inside = true;
        // Runs on the pushing thread, inside the push. Either outcome ends the wait: a tick
        // blocked on the lock, or a tick that finished without needing it. A full minute with
        // neither sets waitedInVain.
        waitedInVain = !WaitFor([&] { return ticked || Waiters(lock) > 0; });
    };
    std::thread pusher([&] { push(TVariant::I4(3).get(), 0xC0); });
    const bool started = WaitFor([&] { return inside.load(); });
    // The tick starts once the push is known to be halfway, with the value cached and the item not
    // yet marked. Without that the test would say nothing about the overlap.
    if (started) G().TimerTick();
    // Set whether or not the tick ran, since the pusher may still be waiting for it and join would
    // otherwise last until the timeout.
    ticked = true;
    // Joined before the next ASSERT can leave the test, because destroying a joinable std::thread
    // ends the process. The hook refers to locals and is therefore cleared before they go.
    pusher.join();
    itemServer->OnValueChanged = nullptr;
    ASSERT_TRUE(started);
    EXPECT_FALSE(waitedInVain);
    G().TimerTick();
    // the value 3 reported once: a tick that took it without its mark would report it again once the mark came
    ASSERT_EQ(Count(), base + 1);
    EXPECT_EQ(V_I4(&sink->Deliveries.back().Entries.at(0).Value.get()), 3);
}

TEST_F(TickTest, ChangesFoundBeforeAFailedReadStillGoOut) {
    AddItems(mgt.get(), {{L"a", TRUE, 1}, {L"b", TRUE, 2}, {L"ro", TRUE, 3}});
    Advise();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Count() == 1; }));
    G().TimerTick();
    Set("a", TVariant::I4(10));
    Set("ro", TVariant::I4(30));
    // The items are polled in the order they were added, so b fails after a has been read and
    // before ro is.
    itemServer->FailHandle = itemServer->Items["b"].Handle;
    size_t before = Count();
    int exceptions = itemServer->WindowExceptions;
    // through the engine window, as the timer comes
    SendMessageA(itemServer->EngineWindow(), WM_TIMER, G().Identity, 0);
    EXPECT_EQ(itemServer->WindowExceptions, exceptions + 1);
    ASSERT_EQ(Count(), before + 1);
    EXPECT_EQ(LastClients(), (std::vector<OPCHANDLE>{1}));
    // the items from the failed one on are polled again at the next tick
    itemServer->FailHandle = 0;
    // Only ro is left to tell: a went out with the failed tick, and b reads as it did before.
    G().TimerTick();
    EXPECT_EQ(LastClients(), (std::vector<OPCHANDLE>{3}));
}

// COM's own conversion turns an empty VARIANT into the integer 0, so an empty value has to be
// refused explicitly or it would reach the device as 0.
TEST_F(TickTest, WritesOfAnEmptyOrUnconvertibleValueAreRefused) {
    TAddItemsResult r = AddItems(mgt.get(), {{L"a"}});
    const TServerItem& a = G().CheckItemHandle(r.Items[0].hServer).ServerItem();
    for (TVariant value : {TVariant(), TVariant::Bstr(L"not a number"), Null()}) {
        try {
            a.WriteValue(value.get());
            ADD_FAILURE() << value.vt();
        } catch (const EOpcError& e) {
            EXPECT_EQ(e.ErrorCode, OPC_E_BADTYPE) << value.vt();
        }
    }
    EXPECT_TRUE(itemServer->Writes.empty());
    a.WriteValue(TVariant::Bstr(L"12").get());
    ASSERT_EQ(itemServer->Writes.size(), 1u);
    // The string "12" arrives as the integer 12, the type of item a: the conversion takes place
    // before the item server is called.
    EXPECT_EQ(itemServer->Writes[0].second.vt(), VT_I4);
    EXPECT_EQ(V_I4(&itemServer->Writes[0].second.get()), 12);
}

TEST_F(TickTest, ANewSinkGetsTheActiveItemsFromTheDeviceAndAnIdleGroupNothing) {
    TAddItemsResult r = AddItems(mgt.get(), {{L"a", TRUE, 1}, {L"b", TRUE, 2}, {L"text", FALSE, 3}});
    // Changed after the item was added and with no tick in between, so a cached value would still
    // be 1. A delivery of 42 shows that the refresh read the device.
    Set("a", TVariant::I4(42));
    Advise();
    EXPECT_EQ(Count(), 0u);  // after Advise returned, never inside it
    // an item removed before the refresh runs is left out of it
    OPCHANDLE b = r.Items[1].hServer;
    PerHandle(1, [&](HRESULT** e) { return mgt->RemoveItems(1, &b, e); });
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Count() == 1; }));
    EXPECT_EQ(LastClients(), (std::vector<OPCHANDLE>{1}));
    EXPECT_EQ(V_I4(&sink->Deliveries[0].Entries[0].Value.get()), 42);

    // an inactive group, and a group whose refresh is still queued when it goes, call nothing
    TAdded idle = Add(L"Idle", 1000, FALSE);
    AddItems(ItemMgt(idle.Group.get()).get(), {{L"a", TRUE, 1}});
    TAdded gone = Add(L"Gone");
    AddItems(ItemMgt(gone.Group.get()).get(), {{L"a", TRUE, 1}});
    // One sink serves both groups, so a single check for no deliveries covers the two.
    TComPtr<TDataCallbackSink> other(new TDataCallbackSink);
    for (TAdded* g : {&idle, &gone}) {
        TComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(g->Group.As(container), S_OK);
        TComPtr<IConnectionPoint> cp;
        ASSERT_EQ(container->FindConnectionPoint(IID_IOPCDataCallback, cp.Out()), S_OK);
        DWORD c = 0;
        ASSERT_EQ(cp->Advise(static_cast<IOPCDataCallback*>(other.get()), &c), S_OK);
    }
    gone.Group.Reset();
    EXPECT_EQ(server->RemoveGroup(gone.Handle, TRUE), S_OK);
    // Nothing signals that a call did not come, so messages are pumped for at least 100 ms to give
    // a queued refresh its chance to run.
    for (int i = 0; i < 20; ++i) {
        testsupport::PumpMessages();
        Sleep(5);
    }
    EXPECT_TRUE(other->Deliveries.empty());
}

TEST_F(TickTest, ATickInsideADeliveryOfTheSameGroupDoesNothing) {
    AddItems(mgt.get(), {{L"a", TRUE, 1}});
    Advise();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Count() == 1; }));
    int nested = 0;
    sink->OnChange = [&](const TDelivery&) {
        // Gives the item a new value inside the call, so the nested tick would have something to
        // report if it polled. Only the first delivery starts a nested tick.
        Set("a", TVariant::I4(static_cast<LONG>(100 + Count())));
        if (nested++ == 0) G().TimerTick();
        return S_OK;
    };
    Set("a", TVariant::I4(99));
    G().TimerTick();
    EXPECT_EQ(Count(), 2u);  // the nested tick polled nothing and delivered nothing
    G().TimerTick();
    EXPECT_EQ(Count(), 3u);  // the value changed inside the call comes with the next tick
}

// Each case pulls something away while the tick is still using it: the items it walks, the sink it
// calls, or the last references to the group or the server. The tick has to finish its delivery
// regardless.
TEST_F(TickTest, TheClientMayRemoveItemsAndTheGroupAndLetGoOfEverythingInsideADelivery) {
    struct {
        const char* Case;
        std::function<void()> Inside;
    } cases[] = {
        {"remove its items",
         [this] {
             TGroupImpl& g = G();
             std::vector<OPCHANDLE> handles;
             for (const auto& item : g.GroupItems.Items()) handles.push_back(item->Identity);
             PerHandle(handles.size(), [&](HRESULT** e) {
                 return mgt->RemoveItems(static_cast<DWORD>(handles.size()), handles.data(), e);
             });
         }},
        {"deactivate the group",
         [this] {
             BOOL inactive = FALSE;
             group->SetState(nullptr, nullptr, &inactive, nullptr, nullptr, nullptr, nullptr);
         }},
        {"unadvise",
         [this] {
             point->Unadvise(cookie);
             // Cleared so that TearDown does not unadvise a second time.
             cookie = 0;
         }},
        {"remove the group and let go of it",
         [this] {
             // The client's references go first, so that RemoveGroup meets a group no longer held
             // by this test.
             point.Reset();
             cookie = 0;
             mgt.Reset();
             group.Reset();
             server->RemoveGroup(groupHandle, FALSE);
         }},
        {"let go of the server object and the group",
         [this] {
             point.Reset();
             cookie = 0;
             mgt.Reset();
             group.Reset();
             ReleaseInterfaces();
         }},
    };
    for (auto& c : cases) {
        // The framework has already run SetUp once, so each round takes that state down first and
        // starts from a new server and group.
        TearDown();
        SetUp();
        AddItems(mgt.get(), {{L"a", TRUE, 1}, {L"b", TRUE, 2}});
        Advise();
        // Holds the sink beyond TearDown and the cases, and lets the checks below read its
        // deliveries when the fixture's members have been reset.
        TComPtr<TDataCallbackSink> kept = sink;
        ASSERT_TRUE(testsupport::PumpUntil([&] { return kept->Deliveries.size() == 1; })) << c.Case;
        // Taken while group is still set, since some cases reset it during the tick. The object
        // has to stay alive until TimerTick returns, even when its last outside reference goes in
        // the middle.
        TGroupImpl* impl = &G();
        kept->OnChange = [&](const TDelivery&) {
            kept->OnChange = nullptr;
            c.Inside();
            return S_OK;
        };
        // Both items change, so the delivery has two entries whatever the callback removes while
        // it is out.
        Set("a", TVariant::I4(8));
        Set("b", TVariant::R8(8.5));
        impl->TimerTick();
        EXPECT_EQ(kept->Deliveries.size(), 2u) << c.Case;
        EXPECT_EQ(kept->Deliveries[1].Entries.size(), 2u) << c.Case;
        // Where the group reference survived, one more tick shows that the changed group still
        // ticks without harm.
        if (group) G().TimerTick();
    }
}

TEST_F(TickTest, OnlyAGoneClientCountsAsAFailedCallback) {
    AddItems(mgt.get(), {{L"a", TRUE, 1}});
    Advise();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Count() == 1; }));
    G().TimerTick();
    OPCSERVERSTATUS* status = nullptr;
    auto lastUpdate = [&] {
        server->GetStatus(&status);
        ULONGLONG t = (static_cast<ULONGLONG>(status->ftLastUpdateTime.dwHighDateTime) << 32) |
                      status->ftLastUpdateTime.dwLowDateTime;
        CoTaskMemFree(status->szVendorInfo);
        CoTaskMemFree(status);
        return t;
    };
    itemServer->FixedClock = true;
    // Low half 5000, high half 1, which gives the expected (1 << 32) + 5000 and shows that both
    // halves reach the status.
    itemServer->Clock = FILETIME{5000, 1};
    // E_FAIL is the callback's own answer, so the call arrived: nothing is recorded as failed and
    // the update time is stamped.
    sink->Answer = E_FAIL;
    Set("a", TVariant::I4(2));
    G().TimerTick();
    EXPECT_TRUE(itemServer->FailedCallbacks.empty());
    EXPECT_EQ(lastUpdate(), (1ull << 32) + 5000);

    itemServer->Clock = FILETIME{6000, 1};
    // This code means the called object is gone, not the client's process, and it counts as a
    // failed callback as well. The update time stays at 5000 instead of moving to 6000.
    sink->Answer = RPC_E_DISCONNECTED;
    Set("a", TVariant::I4(3));
    G().TimerTick();
    EXPECT_EQ(itemServer->FailedCallbacks, (std::vector<DWORD>{0}));
    EXPECT_EQ(lastUpdate(), (1ull << 32) + 5000);  // no stamp for a delivery that did not arrive
}

TEST_F(TickTest, AGoneClientLosesTheSinksOfAllItsGroupsWhileAnotherClientKeepsItsOwn) {
    struct TSubscribed {
        TComPtr<IUnknown> Group;
        TComPtr<IConnectionPoint> Point;
        TComPtr<TDataCallbackSink> Sink{new TDataCallbackSink};
    };
    auto subscribe = [&](IOPCServer* owner, const wchar_t* name, TSubscribed& s) {
        OPCHANDLE handle = 0;
        DWORD rate = 0;
        ASSERT_EQ(
            owner->AddGroup(name, TRUE, 1000, 7, nullptr, nullptr, 0x409, &handle, &rate, IID_IUnknown, s.Group.Out()),
            S_OK);
        AddItems(ItemMgt(s.Group.get()).get(), {{L"a", TRUE, 1}});
        TComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(s.Group.As(container), S_OK);
        ASSERT_EQ(container->FindConnectionPoint(IID_IOPCDataCallback, s.Point.Out()), S_OK);
        DWORD c = 0;
        ASSERT_EQ(s.Point->Advise(static_cast<IOPCDataCallback*>(s.Sink.get()), &c), S_OK);
    };
    // A second server object stands for the second client. H shares the first server object with
    // the fixture's group, and O belongs to the other one.
    TComPtr<IOPCServer> other;
    ASSERT_EQ(opcserver::TServerImpl::CreateInstance(IID_IOPCServer, other.OutVoid()), S_OK);
    TSubscribed second, others;
    subscribe(server.get(), L"H", second);
    subscribe(other.get(), L"O", others);
    AddItems(mgt.get(), {{L"a", TRUE, 1}});
    Advise();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Count() == 1 && others.Sink->Deliveries.size() == 1; }));
    for (IUnknown* g : {static_cast<IUnknown*>(group.get()), second.Group.get(), others.Group.get()})
        Impl(g).TimerTick();  // the first reports of the items

    sink->Answer = HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
    Set("a", TVariant::I4(5));
    G().TimerTick();
    // A single entry: the failed call of the first group is enough to drop the sinks, and no call
    // to the second group has to fail first.
    EXPECT_EQ(itemServer->FailedCallbacks, (std::vector<DWORD>{0}));
    EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
    cookie = 0;
    // The first cookie a connection point hands out is 1, as the successful Unadvise(1) of the
    // other client at the end confirms.
    EXPECT_EQ(second.Point->Unadvise(1), CONNECT_E_NOCONNECTION);
    const size_t heard = second.Sink->Deliveries.size();
    // The value of a changed for all three groups, so the second group would report it if its sink
    // were still connected, while the other client's group must deliver the 5.
    Impl(second.Group.get()).TimerTick();
    Impl(others.Group.get()).TimerTick();
    EXPECT_EQ(second.Sink->Deliveries.size(), heard);
    ASSERT_FALSE(others.Sink->Deliveries.empty());
    EXPECT_EQ(V_I4(&others.Sink->Deliveries.back().Entries.at(0).Value.get()), 5);
    EXPECT_EQ(others.Point->Unadvise(1), S_OK);
}
