/*
 * Checks the cancel flag that a source shares with the tokens it hands out. The flag lives in one
 * reference-counted state made on the allocator given to the source, and the source and its tokens
 * keep that state alive together, so the allocator's live count shows when the last holder lets
 * go. Control runs one way: Cancel on the source, then tokens read true. The last test carries the
 * flag across threads.
 */
#include "Foundation/Core/Support/AssertCapture.h"
#include "Foundation/Core/Support/CountingAllocator.h"
#include "Foundation/Core/Threading/Cancel.h"
#include "Foundation/Core/Threading/Thread.h"

#include <atomic>
#include <gtest/gtest.h>
#include <optional>

namespace core = foundation::core;

namespace
{

using core::testing::CountingAllocator;

TEST(CancelTests, DefaultTokenIsNeverCancelled)
{
    core::CancelToken const token;
    EXPECT_FALSE(token.IsCancelled());
    EXPECT_FALSE(token.CanBeCancelled());
}

TEST(CancelTests, EveryTokenSeesTheCancelEvenAfterTheSourceIsGone)
{
    CountingAllocator allocator;
    core::CancelToken first;
    core::CancelToken second;
    {
        core::CancelSource source(allocator);
        EXPECT_EQ(allocator.live, 1);
        first = source.Token();
        second = source.Token();
        EXPECT_TRUE(first.CanBeCancelled());
        EXPECT_FALSE(first.IsCancelled());
        EXPECT_FALSE(source.IsCancelled());
        source.Cancel();
        // Cancelling a second time is allowed and leaves the flag set.
        source.Cancel();
        EXPECT_TRUE(source.IsCancelled());
    }
    EXPECT_TRUE(first.IsCancelled());
    EXPECT_TRUE(second.IsCancelled());
    // Two tokens still share the one state, so live stays at 1 when the first is replaced by an
    // empty token and reaches 0 only with the second.
    EXPECT_EQ(allocator.live, 1);
    first = core::CancelToken();
    EXPECT_EQ(allocator.live, 1);
    second = core::CancelToken();
    EXPECT_EQ(allocator.live, 0);
}

TEST(CancelTests, TokenTakesOverTheGivenReference)
{
    CountingAllocator allocator;
    core::RefPtr<core::detail::CancelState> state = core::MakeRef<core::detail::CancelState>(allocator);
    core::detail::CancelState* raw = state.Get();
    std::optional<core::CancelToken> token;
    token.emplace(std::move(state));
    EXPECT_EQ(state, nullptr);
    // A count of 1 shows that the token took the reference instead of adding its own.
    EXPECT_EQ(raw->RefCount(), 1u);
    token.reset();
    EXPECT_EQ(allocator.live, 0);
}

TEST(CancelTests, SourceWhoseStateCouldNotBeMadeReportsAndStaysUncancelled)
{
    core::testing::ScopedAssertCapture capture;
    CountingAllocator allocator;
    // Fails the source's only allocation. The capture has to exist by then, because the report
    // comes while the source is constructed.
    allocator.failNext = true;
    core::CancelSource source(allocator);
    EXPECT_EQ(capture.Count(), 1);
    source.Cancel();
    EXPECT_FALSE(source.IsCancelled());
    core::CancelToken const token = source.Token();
    EXPECT_FALSE(token.CanBeCancelled());
    EXPECT_FALSE(token.IsCancelled());
}

TEST(CancelTests, CancelFromAnotherThreadStopsAWorker)
{
    core::CancelSource source(core::DefaultAllocator());
    core::CancelToken const token = source.Token();
    std::atomic<bool> started{false};
    core::Thread worker(
        [&token, &started]
        {
            started = true;
            while (!token.IsCancelled())
                core::Thread::YieldThread();
        });
    // Without this wait the cancel could come before the worker had started at all.
    while (!started.load())
        core::Thread::YieldThread();
    EXPECT_FALSE(token.IsCancelled());
    source.Cancel();
    // Returns only once the worker saw the flag.
    worker.Join();
    EXPECT_TRUE(token.IsCancelled());
}

} // namespace
