// The first report of a newly connected sink (the refresh of Advise and DAdvise) in process: whichever way the
// group's ticks fall around it, the sink hears each active item once, and the tick after it only what changed.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "opcserver/OpcEngineServer_Task1.h"
#include "opcserver/server_registration.h"
#include "tests/opcserver/OpcEngineIOTestSupport.h"
#include "tests/opcserver/OpcStreamSink.h"

using namespace opcserver;
using namespace opctest;
using platform::TComPtr;
using platform::TVariant;

namespace {

// The listeners whose first report is tested: the data callback, and the streams with and without time stamps.
enum class TSink { Callback, Stream, StreamTime };

class FirstReportTest : public IOTest {
protected:
    void SetUp() override {
        IOTest::SetUp();
        RegisterOpcClipFormats();
        // three active readable items, pending since their activation; one inactive
        h = AddAll({{L"x.a"}, {L"x.b"}, {L"x.ro"}, {L"x.wo", FALSE}});
        for (auto& s : streams) s = TComPtr<TStreamSink>(new TStreamSink);
    }
    void TearDown() override {
        for (auto& s : streams) s.Reset();
        IOTest::TearDown();
    }
    TGroupImpl& Group() { return Impl(group.get()); }
    void AdviseStream(DWORD connection) {
        TComPtr<IDataObject> data;
        ASSERT_EQ(group.As(data), S_OK);
        FORMATETC f = {ClipFormats[connection], nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        DWORD got = 0;
        ASSERT_EQ(data->DAdvise(&f, 0, streams[connection].get(), &got), S_OK);
    }
    void Advise(TSink which) {
        switch (which) {
        case TSink::Callback: {
            TComPtr<IConnectionPointContainer> container;
            ASSERT_EQ(group.As(container), S_OK);
            TComPtr<IConnectionPoint> point;
            ASSERT_EQ(container->FindConnectionPoint(IID_IOPCDataCallback, point.Out()), S_OK);
            DWORD cookie = 0;
            ASSERT_EQ(point->Advise(sink.get(), &cookie), S_OK);
            break;
        }
        case TSink::Stream: AdviseStream(kStreamConnection); break;
        case TSink::StreamTime: AdviseStream(kStreamTimeConnection); break;
        }
    }
    // The number of items in each report that the sink heard, in order.
    std::vector<size_t> Reports(TSink which) const {
        std::vector<size_t> counts;
        if (which == TSink::Callback) {
            for (const TSinkCall& c : sink->Calls) counts.push_back(c.Clients.size());
        } else {
            const auto& s = streams[which == TSink::Stream ? kStreamConnection : kStreamTimeConnection];
            for (const TStreamCall& c : s->Calls) counts.push_back(c.U32(4));
        }
        return counts;
    }

    std::vector<OPCHANDLE> h;
    TComPtr<TStreamSink> streams[3];
};

// A sink and the order of the steps around its advice. T: a tick of the group; A: the sink advised; R: the
// queued tasks run.
class FirstReportOrderTest : public FirstReportTest,
                             public ::testing::WithParamInterface<std::tuple<TSink, const char*>> {};

class FirstReportSinkTest : public FirstReportTest, public ::testing::WithParamInterface<TSink> {};

}  // namespace

TEST_P(FirstReportOrderTest, EachActiveItemIsHeardOnceWhereverTheTicksFall) {
    const TSink which = std::get<0>(GetParam());
    for (const char* step = std::get<1>(GetParam()); *step; ++step) {
        if (*step == 'T') Group().TimerTick();
        if (*step == 'A') Advise(which);
        if (*step == 'R') RunTasks();
    }
    EXPECT_EQ(Reports(which), (std::vector<size_t>{3}));
    // the ticks after it report what changes, and only that
    itemServer->Items["x.a"].Value = TVariant::I4(6);
    Group().TimerTick();
    Group().TimerTick();
    EXPECT_EQ(Reports(which), (std::vector<size_t>{3, 1}));
}

INSTANTIATE_TEST_SUITE_P(Orders, FirstReportOrderTest,
                         ::testing::Combine(::testing::Values(TSink::Callback, TSink::Stream, TSink::StreamTime),
                                            ::testing::Values("TART", "ATRT", "ARTT", "ATTRT", "TATRTT")));

TEST_P(FirstReportSinkTest, AnItemAddedBeforeTheFirstReportRunsIsReportedByTheTick) {
    Advise(GetParam());
    AddAll({{L"x.a", TRUE, 21}});
    RunTasks();
    Group().TimerTick();
    Group().TimerTick();
    EXPECT_EQ(Reports(GetParam()), (std::vector<size_t>{3, 1}));
}

INSTANTIATE_TEST_SUITE_P(Sinks, FirstReportSinkTest,
                         ::testing::Values(TSink::Callback, TSink::Stream, TSink::StreamTime));

// A second listener's first report leaves the pending reports that the first listener still waits for.
TEST_F(FirstReportTest, ANewStreamLeavesTheCallbackItsReportOfANewlyActiveItem) {
    Advise(TSink::Callback);
    RunTasks();
    ASSERT_EQ(Reports(TSink::Callback), (std::vector<size_t>{3}));
    for (BOOL active : {FALSE, TRUE})
        ASSERT_EQ(PerHandle(1, [&](HRESULT** e) { return mgt->SetActiveState(1, &h[0], active, e); }),
                  (std::vector<HRESULT>{S_OK, S_OK}));
    Advise(TSink::Stream);
    RunTasks();
    EXPECT_EQ(Reports(TSink::Stream), (std::vector<size_t>{3}));
    Group().TimerTick();
    EXPECT_EQ(Reports(TSink::Callback), (std::vector<size_t>{3, 1}));
}
