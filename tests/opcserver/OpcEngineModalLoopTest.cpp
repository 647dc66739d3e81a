// What the apartment dispatches on the engine's thread while an outgoing call of it is out (a delivery's
// OnDataChange to a sink in another apartment): incoming calls, the window's timer and messages posted to it. The
// delivery guard and the objects held across the call are built for what this shows.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/win/com_init.h"
#include "platform/win/com_ptr.h"
#include "tests/opcserver/OpcDataCallbackSink.h"

namespace {

struct TProbe {
    bool InCall = false;
    int Timers = 0;
    int Posted = 0;
};
TProbe g_probe;

LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (g_probe.InCall && message == WM_TIMER) ++g_probe.Timers;
    if (g_probe.InCall && message == WM_APP) ++g_probe.Posted;
    return DefWindowProcA(window, message, wParam, lParam);
}

// One change, as a delivery passes it.
HRESULT CallOnce(IOPCDataCallback* sink) {
    OPCHANDLE client = 1;
    VARIANT value;
    VariantInit(&value);
    WORD quality = 0xC0;
    FILETIME time{};
    HRESULT error = S_OK;
    return sink->OnDataChange(0, 0, S_OK, S_OK, 1, &client, &value, &quality, &time, &error);
}

struct TSinkThread {
    IStream* SinkStream = nullptr;    // out: the slow sink, for the engine's thread
    IStream* CallerStream = nullptr;  // in: an object of the engine's thread, called from inside the call
    HWND Window = nullptr;
    HANDLE Ready = nullptr;
    HRESULT Inside = E_FAIL;
};

DWORD WINAPI SinkThread(void* p) {
    auto& t = *static_cast<TSinkThread*>(p);
    platform::TComInit com(COINIT_APARTMENTTHREADED);
    platform::TComPtr<IOPCDataCallback> caller;
    CoGetInterfaceAndReleaseStream(t.CallerStream, IID_IOPCDataCallback, caller.OutVoid());
    platform::TComPtr<opctest::TDataCallbackSink> sink(new opctest::TDataCallbackSink);
    sink->OnChange = [&](const opctest::TDelivery&) {
        PostMessageA(t.Window, WM_APP, 0, 0);
        t.Inside = caller ? CallOnce(caller.get()) : E_POINTER;
        Sleep(300);  // many timer periods of the caller
        return S_OK;
    };
    CoMarshalInterThreadInterfaceInStream(IID_IOPCDataCallback, static_cast<IOPCDataCallback*>(sink.get()),
                                          &t.SinkStream);
    SetEvent(t.Ready);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    sink->OnChange = nullptr;
    return 0;
}

}  // namespace

TEST(ModalLoopTest, WhatAnOutgoingCallDispatches) {
    platform::TComInit com(COINIT_APARTMENTTHREADED);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = ProbeProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "ModalLoopProbe";
    RegisterClassA(&windowClass);
    HWND window =
        CreateWindowExA(0, "ModalLoopProbe", "", 0, 0, 0, 0, 0, nullptr, nullptr, windowClass.hInstance, nullptr);
    ASSERT_TRUE(window);
    platform::TComPtr<opctest::TDataCallbackSink> local(new opctest::TDataCallbackSink);
    TSinkThread t;
    t.Window = window;
    t.Ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IOPCDataCallback, static_cast<IOPCDataCallback*>(local.get()),
                                                    &t.CallerStream),
              S_OK);
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, SinkThread, &t, 0, &threadId);
    ASSERT_EQ(WaitForSingleObject(t.Ready, 10000), WAIT_OBJECT_0);
    platform::TComPtr<IOPCDataCallback> remote;
    ASSERT_EQ(CoGetInterfaceAndReleaseStream(t.SinkStream, IID_IOPCDataCallback, remote.OutVoid()), S_OK);

    SetTimer(window, 1, 20, nullptr);
    g_probe = TProbe{};
    g_probe.InCall = true;
    EXPECT_EQ(CallOnce(remote.get()), S_OK);
    g_probe.InCall = false;
    KillTimer(window, 1);
    std::printf("during a 300 ms outgoing call: incoming call %s, %d timer messages, %d posted messages\n",
                local->Deliveries.empty() ? "not served" : "served", g_probe.Timers, g_probe.Posted);
    // under Wine the incoming call is served, timers and posted messages wait until the call has returned; the
    // engine does not count on the latter (COM on Windows may dispatch them)
    RecordProperty("timers_during_call", g_probe.Timers);
    RecordProperty("posted_during_call", g_probe.Posted);
    EXPECT_EQ(t.Inside, S_OK);
    EXPECT_EQ(local->Deliveries.size(), 1u);

    remote.Reset();
    PostThreadMessageW(threadId, WM_QUIT, 0, 0);
    // the thread's last Release of our object calls into this apartment: wait in a loop that serves it
    DWORD index = 0;
    EXPECT_EQ(CoWaitForMultipleHandles(0, 10000, 1, &thread, &index), S_OK);
    CloseHandle(thread);
    CloseHandle(t.Ready);
    DestroyWindow(window);
}
