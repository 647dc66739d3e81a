#include "bridge/read_thread.h"

#include <optional>
#include <utility>

#include "bridge/core/logger.h"
#include "bridge/core/poll_schedule.h"
#include "bridge/server.h"
#include "bridge/variable_checks.h"
#include "platform/ports/port_error.h"
#include "platform/win/thread.h"
#include "platform/win/win_error.h"

namespace bridge {
namespace {

constexpr DWORD kPauseAfterGoodReadMs = 100;
// A pass that an error ended (a port that fails every write, say) would otherwise start again at once, for ever.
constexpr DWORD kRestAfterErrorMs = 50;

}  // namespace

TReadThread::TReadThread(TDacto& device) : Device(device) {
    stop_.reset(platform::CheckNotNull(CreateEventA(nullptr, TRUE, FALSE, nullptr), "CreateEvent for a reader"));
    thread_ = platform::StartThread([this] { PollVariables(); }, THREAD_PRIORITY_BELOW_NORMAL);
}

TReadThread::~TReadThread() {
    Terminate();
    WaitForSingleObject(thread_.get(), INFINITE);
}

void TReadThread::Terminate() {
    terminated_.store(true);
    SetEvent(stop_.get());
}

void TReadThread::Rest(DWORD ms) { WaitForSingleObject(stop_.get(), ms); }

void TReadThread::PollVariables() {
    int pass = 0;
    while (!Terminated()) {
        if (Device.Variables.empty()) {
            Rest(INFINITE);  // nothing to poll: wait for the stop
            continue;
        }
        pass = NextPass(pass);
        try {
            RunPass(pass);
        } catch (const platform::EPortError&) {
            // the link failed: every pass would end at its first variable, so none of the values is fresh any more
            InvalidateAll(Device);
            Rest(kRestAfterErrorMs);
        } catch (...) {
            Rest(kRestAfterErrorMs);
        }
    }
}

void TReadThread::RunPass(int pass) {
    for (TVariable& variable : Device.Variables) {
        if (Terminated()) return;
        if (!PolledInPass(pass, variable.Priority)) continue;
        bool good = false;
        {
            TLock lock = Device.Lock();  // a writer may hold it for a while
            if (Terminated()) return;
            good = PollVariable(variable);
        }
        if (good) Rest(kPauseAfterGoodReadMs);
    }
}

bool TReadThread::PollVariable(TVariable& variable) {
    // the value read stays out of sight until its check is done: clients see it only with its own quality
    std::optional<platform::TVariant> fresh;
    if (!Device.ReadVariable(variable, fresh)) {
        Device.Log.loguj_main("Nepodarilo se precist promenou z Dacto: " + variable.Name);
        SetValid(Device, variable, false);
        return false;
    }
    if (!LimitsHold(Device, variable, fresh)) {
        Device.Log.loguj_main("Cteni z Dacto: Prekroceni mezi u promene : " + variable.Name);
        {
            platform::TCsGuard guard(Device.ValueGuard);
            variable.Value = variable.LastGood;
            variable.Valid = false;
        }
        return false;
    }
    StoreGoodRead(Device, variable, std::move(fresh));
    return true;
}

std::unique_ptr<TReadThread> StartReader(TDacto& device) { return std::make_unique<TReadThread>(device); }

}  // namespace bridge
