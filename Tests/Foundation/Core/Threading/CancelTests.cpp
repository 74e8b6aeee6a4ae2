#include "Foundation/Core/Threading/Cancel.h"
#include "Foundation/Core/Threading/Thread.h"

#include <atomic>
#include <gtest/gtest.h>
#include <optional>

namespace core = foundation::core;

namespace
{

// Counts live blocks so that the state's lifetime can be seen.
class CountingAllocator final : public core::IAllocator
{
public:
    void* Allocate(core::usize size, core::usize alignment) override
    {
        ++m_live;
        return core::DefaultAllocator().Allocate(size, alignment);
    }
    void Free(void* pointer) override
    {
        if (pointer != nullptr)
            --m_live;
        core::DefaultAllocator().Free(pointer);
    }
    int Live() const { return m_live; }

private:
    int m_live = 0;
};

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
        EXPECT_EQ(allocator.Live(), 1);
        first = source.Token();
        second = source.Token();
        EXPECT_TRUE(first.CanBeCancelled());
        EXPECT_FALSE(first.IsCancelled());
        EXPECT_FALSE(source.IsCancelled());
        source.Cancel();
        source.Cancel();
        EXPECT_TRUE(source.IsCancelled());
    }
    EXPECT_TRUE(first.IsCancelled());
    EXPECT_TRUE(second.IsCancelled());
    EXPECT_EQ(allocator.Live(), 1);
    first = core::CancelToken();
    EXPECT_EQ(allocator.Live(), 1);
    second = core::CancelToken();
    EXPECT_EQ(allocator.Live(), 0);
}

TEST(CancelTests, TokenTakesOverTheGivenReference)
{
    CountingAllocator allocator;
    core::RefPtr<core::detail::CancelState> state = core::MakeRef<core::detail::CancelState>(allocator);
    core::detail::CancelState* raw = state.Get();
    std::optional<core::CancelToken> token;
    token.emplace(std::move(state));
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(raw->RefCount(), 1u);
    token.reset();
    EXPECT_EQ(allocator.Live(), 0);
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
    while (!started.load())
        core::Thread::YieldThread();
    EXPECT_FALSE(token.IsCancelled());
    source.Cancel();
    // Returns only once the worker saw the flag.
    worker.Join();
    EXPECT_TRUE(token.IsCancelled());
}

} // namespace
