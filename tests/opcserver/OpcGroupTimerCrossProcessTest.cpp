// The groups' update timers as the engine window runs them, against the items host. Each group's one item counts
// its own reads, so every tick of a group is one OnDataChange. Only counts and their order are asserted, with wide
// margins: a loaded machine stretches every interval.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "OpcEngineDa.h"
#include "platform/win/com_ptr.h"
#include "tests/opcserver/OpcClientGroup.h"
#include "tests/opcserver/OpcDataCallbackSink.h"
#include "tests/support/com_test_fixture.h"
#include "tests/support/opc_client.h"
#include "tests/support/opcitems_host_ids.h"
#include "tests/support/pump_until.h"

using opctest::TClientGroup;
using opctest::TDataCallbackSink;
using platform::TComPtr;
using testsupport::PumpUntil;

namespace {

class GroupTimers : public opcclient::TComTest {
protected:
    void SetUp() override {
        ASSERT_EQ(opcclient::RunProgram(opcclient::SiblingPath(OPC_ITEMS_HOST_EXE), L"/RegServer"), 0);
        ASSERT_EQ(opcclient::CreateLocalServer(OPC_ITEMS_PROGID, server), S_OK);
    }
    // The apartment is pumped meanwhile: a delivery that was out as the groups were let go still ends with a call
    // into this client, the release of its sink.
    void TearDown() override {
        server.Reset();
        EXPECT_TRUE(PumpUntil([] { return opcclient::ProcessIdOf(OPC_ITEMS_HOST_EXE) == 0; }, 20000));
    }
    // A group of owner at rate that reports into sink; its first tick has come.
    static void Start(TClientGroup& group, IOPCServer* owner, const wchar_t* name, DWORD rate,
                      TDataCallbackSink* sink) {
        ASSERT_EQ(group.Add(owner, name, rate, 1), S_OK);
        ASSERT_EQ(group.Advise(sink), S_OK);
        ASSERT_EQ(group.AddItem(OPC_ITEMS_READ_COUNT), S_OK);
        ASSERT_TRUE(PumpUntil([&] { return !sink->Deliveries.empty(); }, 10000));
    }
    static HRESULT SetRate(TClientGroup& group, DWORD rate) {
        TComPtr<IOPCGroupStateMgt> state;
        HRESULT hr = group.Items.As(state);
        if (FAILED(hr)) return hr;
        DWORD revised = 0;
        return state->SetState(&rate, &revised, nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    TComPtr<IOPCServer> server;
};

}  // namespace

TEST_F(GroupTimers, TwoGroupsTickAtTheirOwnRates) {
    TComPtr<TDataCallbackSink> fastSink{new TDataCallbackSink}, slowSink{new TDataCallbackSink};
    TClientGroup fast, slow;
    Start(fast, server.get(), L"Fast", 50, fastSink.get());
    Start(slow, server.get(), L"Slow", 1000, slowSink.get());
    const size_t fastBefore = fastSink->Deliveries.size(), slowBefore = slowSink->Deliveries.size();
    ASSERT_TRUE(PumpUntil([&] { return slowSink->Deliveries.size() >= slowBefore + 3; }, 30000));
    const size_t fastTicks = fastSink->Deliveries.size() - fastBefore;
    const size_t slowTicks = slowSink->Deliveries.size() - slowBefore;
    // twenty to one at the rates asked for
    EXPECT_GE(fastTicks, 4 * slowTicks) << fastTicks << " ticks at 50 ms, " << slowTicks << " at 1000 ms";
}

// Each delivery of a holder group (20 ms) keeps the server in a call out to its client for longer than a watched
// group's interval (300 ms), so that both groups' ticks fall due meanwhile and wait. Inside each held call another
// client changes a group's rate or removes a group, as it may at any time. The waiting ticks still come when the call
// returns, the watched group's at the latest after the holder's next delivery: so it ticks between every other pair
// of held deliveries. Had the change cost it its waiting tick, it would hardly tick at all.
TEST_F(GroupTimers, AnotherClientsRateChangeOrRemovalCostsNoGroupATick) {
    struct TCase {
        const char* Change;
        std::function<HRESULT(IOPCServer* other, TClientGroup& changed, int n)> Act;
    };
    const TCase cases[] = {
        {"a rate change", [](IOPCServer*, TClientGroup& changed, int n) { return SetRate(changed, 1000 + n % 2); }},
        {"a removal",
         [](IOPCServer* other, TClientGroup&, int) {
             TClientGroup gone;
             HRESULT hr = gone.Add(other, L"Gone", 1000, 3);
             if (FAILED(hr)) return hr;
             gone.Release();
             return other->RemoveGroup(gone.Handle, FALSE);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Change);
        // in this order, so that the groups are let go first, while all that a delivery uses still stands
        TComPtr<IOPCServer> other;
        TComPtr<TDataCallbackSink> watchedSink{new TDataCallbackSink}, holderSink{new TDataCallbackSink};
        std::vector<size_t> watchedAtHold;  // the watched group's deliveries as each held delivery began
        HRESULT acted = S_OK;
        TClientGroup changed, holder, watched;
        ASSERT_EQ(opcclient::CreateLocalServer(OPC_ITEMS_PROGID, other), S_OK);
        ASSERT_EQ(changed.Add(other.get(), L"Changed", 1000, 3), S_OK);
        holderSink->OnChange = [&](const opctest::TDelivery&) {
            watchedAtHold.push_back(watchedSink->Deliveries.size());
            Sleep(500);
            HRESULT hr = c.Act(other.get(), changed, static_cast<int>(watchedAtHold.size()));
            if (FAILED(hr)) acted = hr;
            return S_OK;
        };
        Start(watched, server.get(), L"Watched", 300, watchedSink.get());
        Start(holder, server.get(), L"Holder", 20, holderSink.get());
        const size_t first = watchedAtHold.size();
        ASSERT_TRUE(PumpUntil([&] { return watchedAtHold.size() >= first + 9; }, 60000));
        holderSink->OnChange = nullptr;
        EXPECT_EQ(acted, S_OK);
        int ticked = 0;
        for (size_t i = first; i + 1 < watchedAtHold.size(); ++i)
            if (watchedAtHold[i + 1] > watchedAtHold[i]) ++ticked;
        EXPECT_GE(ticked, 3) << "the watched group ticked between " << ticked << " of 8 pairs of held deliveries";
        for (TClientGroup* group : {&watched, &holder}) {
            group->Release();
            EXPECT_EQ(server->RemoveGroup(group->Handle, TRUE), S_OK);
        }
    }
}

TEST_F(GroupTimers, ARateChangeRestartsTheTimerAtTheNewRate) {
    TComPtr<TDataCallbackSink> sink{new TDataCallbackSink};
    TClientGroup paced;
    ASSERT_EQ(paced.Add(server.get(), L"Paced", 60000, 1), S_OK);
    ASSERT_EQ(paced.Advise(sink.get()), S_OK);
    ASSERT_EQ(paced.AddItem(OPC_ITEMS_READ_COUNT), S_OK);
    PumpUntil([] { return false; }, 300);
    EXPECT_TRUE(sink->Deliveries.empty()) << "its first tick is a minute away";
    ASSERT_EQ(SetRate(paced, 50), S_OK);
    EXPECT_TRUE(PumpUntil([&] { return sink->Deliveries.size() >= 10; }, 20000)) << sink->Deliveries.size() << " ticks";
    ASSERT_EQ(SetRate(paced, 60000), S_OK);
    const size_t atSlow = sink->Deliveries.size();
    PumpUntil([] { return false; }, 1500);
    EXPECT_LE(sink->Deliveries.size(), atSlow + 1) << "one on its way at most";
}
