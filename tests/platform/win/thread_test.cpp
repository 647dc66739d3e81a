// A thread that cannot be set going must not stay behind, suspended, for its owner to wait on for ever.
#include <gtest/gtest.h>

#include <memory>

#include "platform/win/thread.h"
#include "tests/support/win_error_match.h"

using testsupport::FailsWith;

namespace platform {
namespace {

TEST(StartThreadTest, AThreadThatCannotBeSetGoingNeverRunsAndFreesItsBody) {
    auto ran = std::make_shared<bool>(false);
    // no such priority: the thread exists, suspended, when the check fails
    EXPECT_TRUE(
        FailsWith([&] { StartThread([ran] { *ran = true; }, 12345); }, "SetThreadPriority", ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(*ran);
    EXPECT_EQ(ran.use_count(), 1);

    THandle started = StartThread([ran] { *ran = true; }, THREAD_PRIORITY_BELOW_NORMAL);
    ASSERT_EQ(WaitForSingleObject(started.get(), 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(*ran);
}

}  // namespace
}  // namespace platform
