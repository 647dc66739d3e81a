// The item server singleton, the engine window's dispatch and the engine's texts, in process.
#include <gtest/gtest.h>

#include <memory>

#include "opcserver/core/opc_error_codes.h"
#include "tests/opcserver/OpcEngineTestSupport.h"
#include "tests/support/message_pump.h"

using namespace opcserver;
using opctest::TRecordingItemServer;

namespace {

// Drives the item server in process through the ItemServer() accessor, NotifyItemServer, and
// messages sent or posted to its engine window. The fixture creates a recording server for each of
// its tests, and since a second one is refused while the first lives, a test that wants its own
// must first drop that one. Fakes registered in LiveGroups and LiveTasks stand behind the identity
// that a message carries in its WPARAM. Their counters and the server's Notifications list then
// show what was dispatched. Posted messages take effect only in PumpMessages, while sent ones are
// handled before the call returns.
std::string EngineErrorMessage(void (*f)()) {
    try {
        f();
    } catch (const EOpcServer& e) {
        return e.what();
    }
    // Also reached when f throws nothing, so a missing exception shows up as a text mismatch. An
    // exception of another type passes through and fails the test by itself.
    return "";
}

class ItemServerTest : public ::testing::Test {
protected:
    void SetUp() override { server = TOpcItemServer::Create<TRecordingItemServer>(); }
    LRESULT Send(UINT message, WPARAM w, LPARAM l) { return SendMessageA(server->EngineWindow(), message, w, l); }

    // Owns the single server; destroying it with the fixture is what lets the next test's Create
    // succeed.
    std::unique_ptr<TRecordingItemServer> server;
};

class TFakeGroup : public TLiveGroup {
public:
    void TimerTick() override {
        // Counted before the throw, so a failed tick still shows that the message reached the
        // group.
        ++Ticks;
        if (Fail) throw std::runtime_error("tick failed");
    }
    int Ticks = 0;
    bool Fail = false;
};

// Counts into the test's own variables by reference, because the object is deleted during dispatch
// and its members can't be read afterwards.
class TFakeTask : public TLiveTask {
public:
    explicit TFakeTask(int& runs, int& frees) : runs_(runs), frees_(frees) {}
    ~TFakeTask() override { ++frees_; }
    void Execute() override { ++runs_; }

private:
    int& runs_;
    int& frees_;
};

}  // namespace

TEST(ItemServerSingleton, NoItemServerBeforeAndAfterItsLife) {
    // Holds only if no earlier test has left a server alive.
    EXPECT_EQ(EngineErrorMessage([] { ItemServer(); }), "OPCSERV: No item server");
    {
        auto server = TOpcItemServer::Create<TRecordingItemServer>();
        EXPECT_EQ(&ItemServer(), server.get());
    }
    EXPECT_EQ(EngineErrorMessage([] { ItemServer(); }), "OPCSERV: No item server");
}

TEST_F(ItemServerTest, ASecondItemServerIsRefusedAndTheFirstStaysWorking) {
    EXPECT_EQ(EngineErrorMessage([] { TOpcItemServer::Create<TRecordingItemServer>(); }),
              "OPCSERV: Only one instance of namespace allowed");
    // The refused Create must not clear or replace the registered instance; the notification below
    // shows that the first server still receives too.
    EXPECT_EQ(&ItemServer(), server.get());
    int client = 0;
    NotifyItemServer(ncClientConnected, &client);
    ASSERT_EQ(server->Notifications.size(), 1u);
    EXPECT_EQ(server->Notifications[0].second, &client);
}

TEST_F(ItemServerTest, StartTimeComesFromTheDerivedClock) {
    // The fixture's server has to go first, or Create would throw the single instance error.
    server.reset();
    struct TClocked : TRecordingItemServer {
        void GetCurrentTimestamp(FILETIME& t) override { t = FILETIME{42, 7}; }
    };
    // A virtual call made while the base constructor runs would not reach TClocked, so 42 and 7
    // can appear only if the start time is taken once the derived object exists.
    auto clocked = TOpcItemServer::Create<TClocked>();
    EXPECT_EQ(clocked->StartTime.dwLowDateTime, 42u);
    EXPECT_EQ(clocked->StartTime.dwHighDateTime, 7u);
}

TEST_F(ItemServerTest, HasOptionTestsOnlyTheEightBits) {
    server->Options = 0xFF;
    EXPECT_TRUE(server->HasOption(0));
    EXPECT_TRUE(server->HasOption(7));
    // With all eight bits set, an index wrapped modulo 8 would turn 8 into 0 and 255 into 7 and
    // wrongly report both as present.
    EXPECT_FALSE(server->HasOption(8));
    EXPECT_FALSE(server->HasOption(255));
    server->Options = OptionBit(HierarchicalSpace);
    EXPECT_TRUE(server->HasOption(HierarchicalSpace));
    EXPECT_FALSE(server->HasOption(NoBrowse));
}

TEST_F(ItemServerTest, DefaultsOfTheSlots) {
    std::string name;
    server->GetProgIdName(1, name);
    EXPECT_EQ(name, "TRecordingItemServer.1");
    EXPECT_EQ(server->GetBranchSeparator(), '.');
    EXPECT_EQ(server->GetMinUpdateRate(), 20u);
    std::string extra;
    TAccessRights rights = 3;
    try {
        server->ResolveItemId("any", extra, rights);
        // Reached only when ResolveItemId returns normally; the default has to throw.
        ADD_FAILURE();
    } catch (const EOpcError& e) {
        EXPECT_EQ(e.ErrorCode, kOPC_E_INVALIDITEMID);
    }
}

TEST_F(ItemServerTest, EngineTextsComeFromTheStringResources) {
    struct {
        THResult Code;
        const char* Text;
    } cases[] = {
        {kOPC_E_INVALIDHANDLE, "The value of the handle is invalid."},
        {kOPC_E_BADTYPE, "requested data type and the canonical data type."},
        {kOPC_E_PUBLIC, "The requested operation cannot be done on a public group."},
        {kOPC_E_BADRIGHTS, "The Items AccessRights do not allow the operation."},
        {kOPC_E_UNKNOWNITEMID, "The item is no longer available in the server address space."},
        {kOPC_E_INVALIDITEMID, "The item definition doesn't conform to the server's syntax."},
        {kOPC_E_INVALIDFILTER, "The filter string was not valid."},
        {kOPC_E_UNKNOWNPATH, "The item's access path is not known to the server."},
        {kOPC_E_RANGE, "The value was out of range."},
        {kOPC_E_DUPLICATENAME, "Duplicate name not allowed."},
        {kOPC_S_UNSUPPORTEDRATE,
         "The server does not support the requested data rate but will use the closest available rate."},
        {kOPC_S_CLAMP, "A value passed to WRITE was accepted but the output was clamped."},
        {kOPC_S_INUSE, "The operation cannot be completed because the object still has references that exist."},
        {kOPC_E_INVALIDCONFIG, "The server's configuration file is an invalid format."},
        {kOPC_E_NOTFOUND, "The server could not locate the requested object."},
        {kOPC_E_INVALID_PID, "The server does not recognise the passed property ID."},
    };
    // These texts are compared whole and carry no line break at the end, unlike the system texts
    // in the next test.
    for (auto c : cases) {
        std::string text;
        server->GetErrorString(c.Code, 0x407, text);  // the locale matters only for system texts
        EXPECT_EQ(text, c.Text) << std::hex << c.Code;
    }
    std::string untouched = "x";
    // A code outside the OPC texts gives false and leaves the caller's string as it was, so a
    // caller can go on to another source.
    EXPECT_FALSE(OpcErrorText(E_FAIL, untouched));
    EXPECT_EQ(untouched, "x");
}

TEST_F(ItemServerTest, SystemTextsEndWithTheLineBreakAndUnknownCodesAreInvalidArguments) {
    std::string text;
    server->GetErrorString(ERROR_FILE_NOT_FOUND, MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), 0), text);
    // Stops the test here for a shorter text, since size() - 2 would wrap around and substr would
    // throw.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    try {
        server->GetErrorString(HResult(0xC0047777u), 0x409, text);
        ADD_FAILURE();
    } catch (const EOpcError& e) {
        EXPECT_EQ(e.ErrorCode, kE_INVALIDARG);
    }
}

TEST_F(ItemServerTest, MessagesNamingNoLiveObjectAreIgnored) {
    TFakeGroup group;
    // An identity that was handed out but never added names nothing, so the timer message is
    // dropped.
    EXPECT_EQ(Send(WM_TIMER, LiveGroups.NewIdentity(), 0), 0);
    // The group exists but isn't registered: a WPARAM is looked up as an identity and not used as
    // a pointer.
    EXPECT_EQ(Send(WM_TIMER, reinterpret_cast<WPARAM>(&group), 0), 0);
    EXPECT_EQ(group.Ticks, 0);
    EXPECT_EQ(Send(WM_OPCTASK, 0x12345678, 0), 0);
    int client = 0;
    // a notification the engine is not sending, as another program could post it
    PostMessageA(server->EngineWindow(), WM_OPCNOTIFY, ncClientConnected, reinterpret_cast<LPARAM>(&client));
    // Delivers the posted notification; the same one is then sent directly, and neither may be
    // recorded.
    testsupport::PumpMessages();
    EXPECT_EQ(Send(WM_OPCNOTIFY, ncClientConnected, reinterpret_cast<LPARAM>(&client)), 0);
    EXPECT_TRUE(server->Notifications.empty());
    NotifyItemServer(static_cast<TNotifyCode>(0), &client);
    NotifyItemServer(static_cast<TNotifyCode>(8), &client);
    EXPECT_TRUE(server->Notifications.empty());
    // Unknown messages are dropped without an exception on the way, so the error counter stays at
    // zero too.
    EXPECT_EQ(server->WindowExceptions, 0);
}

TEST_F(ItemServerTest, TimerReachesALiveGroupAndAFailedTickEndsAtTheItemServer) {
    TFakeGroup group;
    UINT_PTR id = LiveGroups.NewIdentity();
    LiveGroups.Add(id, &group);
    EXPECT_EQ(Send(WM_TIMER, id, 0), 0);
    group.Fail = true;
    // The exception stops at the window procedure, which answers 1 and raises WindowExceptions
    // instead of letting it unwind through the system's message dispatch.
    EXPECT_EQ(Send(WM_TIMER, id, 0), 1);
    EXPECT_EQ(server->WindowExceptions, 1);
    group.Fail = false;
    // A failed tick doesn't unregister the group; the next timer message reaches it again.
    EXPECT_EQ(Send(WM_TIMER, id, 0), 0);
    // Three messages found the group, the failing one included: 1 + 1 + 1.
    EXPECT_EQ(group.Ticks, 3);
    // The registry was given the address of a local, so the entry has to go before the group does.
    LiveGroups.Remove(id);
    EXPECT_EQ(Send(WM_TIMER, id, 0), 0);
    EXPECT_EQ(group.Ticks, 3);
}

TEST_F(ItemServerTest, AQueuedTaskRunsOnceAndIsFreed) {
    int runs = 0, frees = 0;
    // Not deleted here: running the message frees the task, which the count of 1 in frees
    // confirms.
    auto* task = new TFakeTask(runs, frees);
    UINT_PTR id = LiveTasks.NewIdentity();
    LiveTasks.Add(id, task);
    PostMessageA(server->EngineWindow(), WM_OPCTASK, id, 0);
    PostMessageA(server->EngineWindow(), WM_OPCTASK, id, 0);  // stale: the task is gone by then
    testsupport::PumpMessages();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(frees, 1);
    EXPECT_EQ(LiveTasks.Find(id), nullptr);
}

TEST_F(ItemServerTest, NestedNotificationsRestoreTheOuterOne) {
    int outer = 0, inner = 0;
    // The outer notification is recorded before this handler runs, which is why it ends up at
    // index 0 and the nested one at index 1.
    server->OnNotify = [&](int code, const void*) {
        if (code == ncClientNameChanged) {
            NotifyItemServer(ncClientConnected, &inner);
            // back in the outer handler: the outer notification is the one in progress again
            SendMessageA(server->EngineWindow(), WM_OPCNOTIFY, ncClientDisconnected, reinterpret_cast<LPARAM>(&inner));
        }
    };
    NotifyItemServer(ncClientNameChanged, &outer);
    // Two entries, not three: the message sent by hand after the nested call doesn't match the
    // notification in progress and is dropped.
    ASSERT_EQ(server->Notifications.size(), 2u);
    EXPECT_EQ(server->Notifications[0], std::make_pair(3, static_cast<const void*>(&outer)));
    EXPECT_EQ(server->Notifications[1], std::make_pair(1, static_cast<const void*>(&inner)));
}
