// A mutex is owned for one scope exactly, and a wait with a limit says whether it got the mutex.
#include <gtest/gtest.h>

#include "platform/win/handle.h"
#include "platform/win/mutex_lock.h"
#include "platform/win/thread.h"
#include "tests/support/win_error_match.h"

using testsupport::FailsWith;

namespace platform {
namespace {

TEST(MutexLockTest, HeldUntilTheClosingBraceAndALimitedWaitTellsWhetherItGotIt) {
    const THandle mutex(CreateMutexA(nullptr, FALSE, nullptr));
    ASSERT_TRUE(mutex);
    auto takenElsewhere = [&] {
        bool owned = true;
        THandle other = StartThread([&] { owned = TMutexLock(mutex.get(), 0).Owned(); });
        WaitForSingleObject(other.get(), INFINITE);
        return owned;
    };
    {
        TMutexLock lock(mutex.get());
        EXPECT_TRUE(lock.Owned());
        EXPECT_FALSE(takenElsewhere());
    }
    EXPECT_TRUE(takenElsewhere());
    EXPECT_TRUE(FailsWith([] { TMutexLock lock(nullptr, 0); }, "WaitForSingleObject on a mutex", ERROR_INVALID_HANDLE));
}

}  // namespace
}  // namespace platform
