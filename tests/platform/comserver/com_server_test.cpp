// The COM server layer inside one process: program end at the last release, locks, the class object's answers,
// the question when the window closes while objects live.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/comserver/class_registry.h"
#include "platform/comserver/com_log.h"
#include "platform/comserver/com_server.h"
#include "platform/win/com_init.h"
#include "platform/win/program_path.h"
#include "tests/support/com_log_scope.h"

using platform::comserver::TComObjectFactory;
using platform::comserver::TComServer;

namespace {

// Replaces the end of the program with a counter, so a test can see whether and how often the
// server would have ended.
class ComServerEnd : public ::testing::Test {
protected:
    // A null switch text passes no arguments at all, which is how a start by the user looks to the
    // server.
    void StartAs(const char* switchText) {
        int exitCode = -1;
        std::vector<std::string> args;
        if (switchText) args.push_back(switchText);
        ASSERT_TRUE(server_.Start(args, exitCode));
        // Takes the place of the default action, which posts WM_QUIT to the starting thread.
        server_.SetOnLastRelease([this] { ++ends_; });
    }

    TComServer server_;
    int ends_ = 0;
};

// Two objects take the count to 2; the first release leaves 1 and nothing happens, the second
// reaches 0 and ends the server.
TEST_F(ComServerEnd, StartedByComEndsAtTheLastRelease) {
    StartAs("-Embedding");
    server_.ObjectCreated();
    server_.ObjectCreated();
    server_.ObjectDestroyed();
    EXPECT_EQ(0, ends_);
    server_.ObjectDestroyed();
    EXPECT_EQ(1, ends_);
    EXPECT_TRUE(server_.Stopping());
    // once on its way out it does not end twice
    server_.ObjectCreated();
    server_.ObjectDestroyed();
    EXPECT_EQ(1, ends_);
}

// With the object gone the lock alone holds the server, so the end has to come from Unlock and not
// from ObjectDestroyed.
TEST_F(ComServerEnd, ALockKeepsItUntilUnlocked) {
    StartAs("/Automation");
    server_.ObjectCreated();
    server_.Lock();
    server_.ObjectDestroyed();
    EXPECT_EQ(0, ends_);
    server_.Unlock();
    EXPECT_EQ(1, ends_);
}

// If the two spare unlocks took the lock count to -2, the later Lock would only bring it to -1 and
// could not hold the server. Stopping at 0 makes that Lock count as 1, so the object's release
// ends nothing.
TEST_F(ComServerEnd, UnbalancedUnlocksDoNotCountBelowZero) {
    StartAs("-Embedding");
    server_.ObjectCreated();
    server_.Unlock();
    server_.Unlock();
    EXPECT_EQ(0, ends_);
    server_.Lock();
    server_.ObjectDestroyed();
    EXPECT_EQ(0, ends_);
    server_.Unlock();
    EXPECT_EQ(1, ends_);
}

// Both ways to reach zero are tried, the last object and the last lock; without a COM switch
// neither may end the program.
TEST_F(ComServerEnd, StartedByTheUserNeverEndsByItself) {
    StartAs(nullptr);
    server_.ObjectCreated();
    server_.ObjectDestroyed();
    server_.Lock();
    server_.Unlock();
    EXPECT_EQ(0, ends_);
    EXPECT_FALSE(server_.Stopping());
}

TEST(ComServerEndByDefault, PostsQuitToTheStartingThread) {
    TComServer server;
    int exitCode = -1;
    ASSERT_TRUE(server.Start({"-Embedding"}, exitCode));
    server.ObjectCreated();
    server.ObjectDestroyed();
    MSG msg;
    // Looks for WM_QUIT alone and removes it, so that it does not stay in the queue for a later
    // test that processes messages on this thread.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(static_cast<UINT>(WM_QUIT), msg.message);
}

// A factory of the class object's tests: no registry entries, objects come from the given creator.
TComObjectFactory& AddFactory(TComServer& server, platform::comserver::TObjectCreator create) {
    static const CLSID unused = {0x1BFB5E41, 0x61CD, 0x41D7, {0x84, 0x44, 0x75, 0x1B, 0x7F, 0xA7, 0xAD, 0x76}};
    // The server takes over the factory, so the returned reference is good only while that server
    // lives.
    return server.AddFactory(std::make_unique<TComObjectFactory>(server, unused, "TTest.1", "test", create));
}

TEST(ClassObject, AnswersEveryFailureOfTheCreatorWithACode) {
    struct Case {
        platform::comserver::TObjectCreator create;
        HRESULT expected;
    };
    // Running out of memory keeps its own code, other exceptions become E_FAIL even when they are
    // not std::exception, and a code the creator returns passes through unchanged.
    const Case cases[] = {
        {[](REFIID, void**) -> HRESULT { throw std::bad_alloc(); }, E_OUTOFMEMORY},
        {[](REFIID, void**) -> HRESULT { throw std::runtime_error("broken"); }, E_FAIL},
        {[](REFIID, void**) -> HRESULT { throw 42; }, E_FAIL},
        {[](REFIID, void**) -> HRESULT { return E_NOINTERFACE; }, E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        TComServer server;
        IClassFactory* classObject = AddFactory(server, c.create).ClassObject();
        // Starts as a non-null value, so the null check below proves that CreateInstance cleared
        // it; none of these creators touches the pointer.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(c.expected, classObject->CreateInstance(nullptr, IID_IUnknown, &object));
        EXPECT_EQ(nullptr, object);
    }
}

TEST(ClassObject, RefusesAggregationAndClientsOnceStopping) {
    TComServer server;
    int exitCode = -1;
    ASSERT_TRUE(server.Start({"-Embedding"}, exitCode));  // before the factory: nothing to register
    // An empty action keeps the end of this server from posting WM_QUIT to the test's thread.
    server.SetOnLastRelease([] {});
    int calls = 0;
    IClassFactory* classObject = AddFactory(server, [&calls](REFIID, void** ppv) {
                                     ++calls;
                                     *ppv = nullptr;
                                     return E_NOINTERFACE;
                                 }).ClassObject();
    void* object = nullptr;
    // Any non-null outer object asks for aggregation; the class object is simply one at hand.
    IUnknown* outer = classObject;
    EXPECT_EQ(CLASS_E_NOAGGREGATION, classObject->CreateInstance(outer, IID_IUnknown, &object));
    EXPECT_EQ(S_OK, classObject->LockServer(TRUE));
    EXPECT_EQ(S_OK, classObject->LockServer(FALSE));  // the last lock goes: the program is ending
    EXPECT_TRUE(server.Stopping());
    EXPECT_EQ(CO_E_SERVER_STOPPING, classObject->CreateInstance(nullptr, IID_IUnknown, &object));
    // Both refusals must come before the creator is called.
    EXPECT_EQ(0, calls);
}

// A class whose registry entries cannot be written, as for a user without rights.
class TRefusedFactory : public TComObjectFactory {
public:
    explicit TRefusedFactory(TComServer& server)
        : TComObjectFactory(server, {0x1BFB5E41, 0x61CD, 0x41D7, {0x84, 0x44, 0x75, 0x1B, 0x7F, 0xA7, 0xAD, 0x76}},
                            "TRefused.1", "refused", [](REFIID, void** ppv) {
                                *ppv = nullptr;
                                return E_NOINTERFACE;
                            }) {}
    // Ignores its argument, so registering and unregistering fail alike.
    void UpdateRegistry(bool) override {
        throw platform::comserver::ERegistrationError("cannot create HKEY_CLASSES_ROOT\\CLSID (error 5)");
    }
};

TEST(ComServerStart, ARefusedRegistryStopsOnlyTheRegistrationSwitches) {
    struct Case {
        const char* switchText;
        bool goesOn;
        int exitCode;
    };
    // An exit code of -1 means that Start left the variable as it was; only the registration
    // switches set it, to 1. The empty text stands for a start without arguments.
    const Case cases[] = {
        {"/RegServer", false, 1},
        {"/UnregServer", false, 1},
        {"-Embedding", true, -1},
        {"", true, -1},
    };
    platform::TComInit com(COINIT_APARTMENTTHREADED);
    testsupport::TComLogScope log;
    std::vector<std::string>& lines = log.Lines();
    for (const Case& c : cases) {
        // The log scope spans all cases, so it is emptied for each one to make the line count
        // below belong to that case.
        lines.clear();
        TComServer server;
        server.AddFactory(std::make_unique<TRefusedFactory>(server));
        int exitCode = -1;
        std::vector<std::string> args;
        if (*c.switchText) args.push_back(c.switchText);
        EXPECT_EQ(c.goesOn, server.Start(args, exitCode)) << c.switchText;
        EXPECT_EQ(c.exitCode, exitCode) << c.switchText;
        // the failure is in the log either way
        ASSERT_EQ(1u, lines.size()) << c.switchText;
        EXPECT_NE(std::string::npos, lines[0].find("(error 5)")) << lines[0];
    }
}

// Answers the message box that the main thread shows, from another thread, with one button.
class TBoxAnswer {
public:
    explicit TBoxAnswer(int button) : thread_([this, button] { Answer(button); }) {}
    // Waits for the thread, which uses this object's members. When no box appears that takes about
    // 10 seconds, 200 tries of 50 ms.
    ~TBoxAnswer() { thread_.join(); }
    bool Seen() const { return seen_; }
    // whether one of the box's controls showed the text
    bool Showed(const std::wstring& text) {
        std::lock_guard<std::mutex> lock(textsLock_);
        for (const std::wstring& t : texts_)
            if (t == text) return true;
        return false;
    }

private:
    void Answer(int button) {
        const std::wstring caption = platform::ProgramName();
        for (int i = 0; i < 200; ++i) {
            // #32770 is the window class of the system's dialogs, message boxes included; the
            // caption, the program's name, narrows the search to our box.
            HWND box = FindWindowW(L"#32770", caption.c_str());
            if (box) {
                // The texts are gathered before the button is posted, because the box may be gone
                // right after it.
                EnumChildWindows(box, &TBoxAnswer::KeepText, reinterpret_cast<LPARAM>(this));
                seen_ = true;
                // The same message a button sends its dialog when clicked, with the button's id in
                // the low word.
                PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
                return;
            }
            Sleep(50);
        }
    }

    // Runs on the answering thread once for each control; TRUE asks for the next one. Text beyond
    // 511 characters is cut.
    static BOOL CALLBACK KeepText(HWND control, LPARAM self) {
        wchar_t text[512] = {};
        GetWindowTextW(control, text, 512);
        auto* answer = reinterpret_cast<TBoxAnswer*>(self);
        std::lock_guard<std::mutex> lock(answer->textsLock_);
        answer->texts_.push_back(text);
        return TRUE;
    }

    std::atomic<bool> seen_{false};
    std::mutex textsLock_;
    std::vector<std::wstring> texts_;
    // Declared last so that the flag, the lock and the list exist before the thread starts to use
    // them.
    std::thread thread_;
};

// the program's own question, which the server layer shows as given
const wchar_t kQuestion[] = L"Clients are connected.\n\nClose anyway?";

TEST(ConfirmClose, ClosesWithoutAskingWhenNoObjectLives) {
    TComServer server;
    // Nobody answers here, so a box shown by mistake would hold the test up.
    EXPECT_TRUE(server.ConfirmClose(nullptr, kQuestion));
}

TEST(ConfirmClose, AsksWhileObjectsLive) {
    struct Case {
        int button;
        bool closes;
    };
    for (const Case& c : {Case{IDNO, false}, Case{IDYES, true}}) {
        TComServer server;
        server.ObjectCreated();
        // Starts as the opposite of what is expected, so a result that was never set cannot pass.
        bool closes = !c.closes;
        {
            // Must exist before ConfirmClose, which does not return until the box is answered. The
            // inner scope joins the thread before the next case looks for a box of the same
            // caption.
            TBoxAnswer answer(c.button);
            closes = server.ConfirmClose(nullptr, kQuestion);
            EXPECT_TRUE(answer.Showed(kQuestion));
        }
        EXPECT_EQ(c.closes, closes);
    }
}

}  // namespace
