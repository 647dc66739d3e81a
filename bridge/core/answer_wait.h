#pragma once
// How a transaction waits for the controller: the acknowledgement first, then the answer, each flag looked at
// every 50 ms. Only the sleeps are counted, and one count serves both flags, so acknowledgement and answer
// together have Timeout ms; with Timeout 1000 the wait gives up at its 21st sleep.
#include <cstdint>

namespace bridge {

constexpr int32_t kFlagPollMs = 50;

enum class TAnswerWait {
    Answered,  // both flags set
    NoAck,     // no acknowledgement in time
    NoAnswer,  // acknowledged, no answer in time
};

// acked() and received() read the flags; sleep(ms) sleeps. A flag already set is seen before any sleep.
template <class Acked, class Received, class Sleep>
TAnswerWait WaitForAnswer(Acked acked, Received received, int32_t timeout, Sleep sleep) {
    int64_t elapsed = 0;
    while (!acked()) {
        sleep(kFlagPollMs);
        elapsed += kFlagPollMs;
        if (elapsed > timeout) return TAnswerWait::NoAck;
    }
    while (!received()) {
        sleep(kFlagPollMs);
        elapsed += kFlagPollMs;
        if (elapsed > timeout) return TAnswerWait::NoAnswer;
    }
    return TAnswerWait::Answered;
}

}  // namespace bridge
