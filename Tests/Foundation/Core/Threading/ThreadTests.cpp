/*
 * Checks that a thread object runs its callable on another thread, passes ownership on when moved,
 * and reports through the assert handler when it is overwritten or destroyed while joinable; a
 * second group checks the name kept per thread. Tests that expect or rule out failed checks create
 * a CollectAsserts first and read its shared list afterwards. Results cross threads through
 * atomics, or through plain variables read only after Join. Threads that may outlive their test's
 * frame touch static objects only.
 */
#include "Foundation/Core/Debug.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/System/RefuseNewThreads.h"
#include "Foundation/Core/Threading/Thread.h"

#include <atomic>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <vector>

namespace core = foundation::core;

namespace
{

// Holds copies of the text, so a record stays valid whatever the lifetime of the pointers given to
// the handler.
struct AssertRecord
{
    std::string expression;
    std::string message;
};

// Records failed checks and lets execution go on.
class CollectAsserts
{
public:
    CollectAsserts()
    {
        // The list is static and still holds what an earlier test recorded; without the clear, a
        // check for exactly one record would count those too.
        Records().clear();
        m_previous = core::GetAssertHandler();
        core::SetAssertHandler(&CollectAsserts::Handle);
    }
    // Only the handler is put back; the records stay until the next collector is built.
    ~CollectAsserts() { core::SetAssertHandler(m_previous); }

    // Static because the handler is a plain function pointer and has no object through which to
    // reach a member list.
    static std::vector<AssertRecord>& Records()
    {
        static std::vector<AssertRecord> records;
        return records;
    }

private:
    static bool Handle(char const* expression, char const* message, char const*, int, char const*) noexcept
    {
        // A std::string cannot be built from a null pointer, so a check without a message is
        // stored as "(none)".
        Records().push_back({expression, message != nullptr ? message : "(none)"});
        return false;
    }

    core::AssertHandler m_previous;
};

// Copies by size, so the view needs no terminator and a cut multi-byte character passes through
// unchanged.
std::string ToString(core::BasicStringView<char8_t> view)
{
    return std::string(reinterpret_cast<char const*>(view.Data()), view.Size());
}

TEST(ThreadTests, RunsTheCallableOnAnotherThreadUntilJoined)
{
    std::atomic<int> value{0};
    // Zero stands for "not written yet", which is why the test also requires the recorded id to be
    // nonzero.
    std::atomic<core::u64> id{0};
    core::Thread thread(
        [&value, &id]
        {
            id = core::Thread::CurrentId();
            value = 7;
        });
    ASSERT_TRUE(thread.IsJoinable());
    thread.Join();
    EXPECT_FALSE(thread.IsJoinable());
    EXPECT_EQ(value.load(), 7);
    EXPECT_NE(id.load(), 0u);
    EXPECT_NE(id.load(), core::Thread::CurrentId());
    // A second Join on a thread already joined must return and leave it not joinable.
    thread.Join();
    EXPECT_FALSE(thread.IsJoinable());
}

TEST(ThreadTests, CallableIsDestroyedOnTheNewThreadAfterItRan)
{
    // The captured owner frees its object when the callable is destroyed;
    // the leak checker sees a callable block that was never freed.
    struct Probe
    {
        std::atomic<int>* destroyed;
        std::atomic<core::u64>* destroyedOn;
        Probe(std::atomic<int>* d, std::atomic<core::u64>* on) : destroyed(d), destroyedOn(on) {}
        Probe(Probe&& other) noexcept : destroyed(other.destroyed), destroyedOn(other.destroyedOn)
        {
            // The probe is moved on its way into the thread. Clearing the source's pointer makes
            // its destructor skip the count, so only the last holder reports and the total is
            // exactly 1.
            other.destroyed = nullptr;
        }
        ~Probe()
        {
            if (destroyed != nullptr)
            {
                *destroyedOn = core::Thread::CurrentId();
                ++*destroyed;
            }
        }
    };
    std::atomic<int> destroyed{0};
    std::atomic<core::u64> destroyedOn{0};
    std::atomic<core::u64> ranOn{0};
    core::UniquePtr<int> owned = core::MakeUnique<int>(core::DefaultAllocator(), 5);
    core::Thread thread(
        [probe = Probe(&destroyed, &destroyedOn), owned = std::move(owned), &ranOn]
        {
            ranOn = core::Thread::CurrentId();
            EXPECT_EQ(*owned, 5);
        });
    thread.Join();
    // Read straight after Join with no waiting, so the callable must be destroyed before Join
    // returns, not merely at some later time.
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(destroyedOn.load(), ranOn.load());
}

TEST(ThreadTests, EmptyAndMovedFromThreadsNeedNoJoin)
{
    CollectAsserts asserts;
    {
        core::Thread empty;
        EXPECT_FALSE(empty.IsJoinable());
        empty.Join();
        // Join and Detach on a thread that was never started must both do nothing, without an
        // assertion.
        empty.Detach();

        core::Thread started([] {});
        core::Thread moved(std::move(started));
        EXPECT_FALSE(started.IsJoinable());
        EXPECT_TRUE(moved.IsJoinable());

        core::Thread assigned;
        assigned = std::move(moved);
        EXPECT_FALSE(moved.IsJoinable());
        ASSERT_TRUE(assigned.IsJoinable());
        // Self-move: the handle must survive, neither dropped nor reported as an overwrite, so
        // that the Join below still has a thread to wait for.
        core::Thread& self = assigned;
        assigned = std::move(self);
        EXPECT_TRUE(assigned.IsJoinable());
        assigned.Join();
    }
    // Checked after the inner block, so the destructors of all four thread objects have run under
    // the collector as well.
    EXPECT_TRUE(CollectAsserts::Records().empty());
}

TEST(ThreadTests, OverwritingAJoinableThreadIsAnAssertion)
{
    CollectAsserts asserts;
    // The first thread's handle is lost and it is never joined: what it
    // watches must outlive this test's frame.
    static std::atomic<bool> release{false};
    // A static keeps its value if the test is run again in the same process, so it is reset before
    // the thread starts to spin on it.
    release = false;
    core::Thread first(
        []
        {
            while (!release.load())
                core::Thread::YieldThread();
        });
    core::Thread second([] {});
    first = std::move(second);
    ASSERT_EQ(CollectAsserts::Records().size(), 1u);
    EXPECT_EQ(CollectAsserts::Records()[0].expression, "!m_joinable");
    EXPECT_EQ(CollectAsserts::Records()[0].message, "Thread overwritten while still joinable");
    // The handler let it go on: the handle was taken over.
    EXPECT_TRUE(first.IsJoinable());
    EXPECT_FALSE(second.IsJoinable());
    // This waits for the second thread, whose handle first now holds. The spinning thread is
    // released only on the next line, so a Join that still referred to it would never return.
    first.Join();
    release = true;
}

TEST(ThreadTests, DestroyingAJoinableThreadAssertsAndDetaches)
{
    CollectAsserts asserts;
    static std::atomic<int> finished{0};
    finished = 0;
    {
        // The block ends with the thread unjoined, so its destructor runs here and must raise the
        // one assertion checked below.
        core::Thread thread([] { finished = 1; });
    }
    ASSERT_EQ(CollectAsserts::Records().size(), 1u);
    EXPECT_EQ(CollectAsserts::Records()[0].expression, "false");
    EXPECT_EQ(CollectAsserts::Records()[0].message, "Thread destroyed while still joinable; call Join or Detach");
    // Nothing is left to join, so the result is polled: up to 1000 sleeps of 1 ms, at least a
    // second before the check fails.
    for (int i = 0; i < 1000 && finished.load() == 0; ++i)
        core::sys::SleepMilliseconds(1);
    EXPECT_EQ(finished.load(), 1);
}

TEST(ThreadTests, DetachedThreadRunsOnUnowned)
{
    // Static for the same reason as in the test above: after Detach nothing ties the thread's end
    // to this frame.
    static std::atomic<int> finished{0};
    finished = 0;
    core::Thread thread([] { finished = 1; });
    thread.Detach();
    EXPECT_FALSE(thread.IsJoinable());
    for (int i = 0; i < 1000 && finished.load() == 0; ++i)
        core::sys::SleepMilliseconds(1);
    EXPECT_EQ(finished.load(), 1);
}

TEST(ThreadTests, FailedStartLeavesAnEmptyThreadAndDestroysTheCallableUnrun)
{
    bool ran = false;
    core::UniquePtr<int> owned = core::MakeUnique<int>(core::DefaultAllocator(), 1);
    // Must be in force before the thread below is constructed, since the start happens in the
    // constructor.
    RefuseNewThreads refuse;
    ASSERT_TRUE(refuse.IsActive());
    // The captured owner is freed only if the callable is destroyed.
    core::Thread thread([&ran, owned = std::move(owned)] { ran = true; });

    EXPECT_FALSE(thread.IsJoinable());
    thread.Join();
    // A plain bool is enough, because no second thread is expected to exist.
    EXPECT_FALSE(ran);
}

// Names ---------------------------------------------------------------------

TEST(ThreadNameTests, KeepsAtMostThirtyOneBytes)
{
    struct Case
    {
        std::string name;
        std::string kept;
    };
    std::string const forty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    // 40 bytes are cut to 31, ending at 'u'; exactly 31 are kept whole. The empty name comes last
    // so that it has to replace "Main" rather than meet a name that is already empty.
    Case const cases[] = {
        {forty, forty.substr(0, 31)},
        {forty.substr(0, 31), forty.substr(0, 31)},
        {"Main", "Main"},
        {"", ""},
    };
    // On a fresh thread, so the test runner's own name does not leak in.
    core::Thread thread(
        [&cases]
        {
            EXPECT_TRUE(core::CurrentThreadName().IsEmpty());
            for (Case const& c : cases)
            {
                SCOPED_TRACE(c.name);
                core::SetCurrentThreadName(
                    core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(c.name.data()), c.name.size()));
                core::BasicStringView<char8_t> const name = core::CurrentThreadName();
                EXPECT_EQ(ToString(name), c.kept);
                // The record stays NUL-terminated for C consumers.
                EXPECT_EQ(name.Data()[name.Size()], u8'\0');
            }
        });
    thread.Join();
}

TEST(ThreadNameTests, CutIsByBytesEvenInsideACharacter)
{
    // 30 ASCII bytes and a two-byte character: the last byte is dropped.
    std::string const name = std::string(30, 'a') + "\xC3\xA9";
    // The name is 32 bytes long, so the limit of 31 keeps the lead byte C3 and drops A9. A reader
    // of thread names therefore cannot rely on valid UTF-8 at the end.
    core::Thread thread(
        [&name]
        {
            core::SetCurrentThreadName(
                core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(name.data()), name.size()));
            EXPECT_EQ(ToString(core::CurrentThreadName()), std::string(30, 'a') + "\xC3");
        });
    thread.Join();
}

TEST(ThreadNameTests, NamesArePerThreadAndNeverReachTheSystem)
{
    char systemBefore[64] = {};
    pthread_getname_np(pthread_self(), systemBefore, sizeof(systemBefore));
    core::SetCurrentThreadName(u8"Tester");

    // Differs from the expected empty string, so a callable that never ran would show up.
    std::string seenByOther = "unset";
    char systemOther[64] = {};
    core::Thread thread(
        [&]
        {
            seenByOther = ToString(core::CurrentThreadName());
            core::SetCurrentThreadName(u8"Other");
            pthread_getname_np(pthread_self(), systemOther, sizeof(systemOther));
        });
    thread.Join();

    EXPECT_EQ(seenByOther, "");
    // Only inequality is checked, as the system name a new thread starts with is not fixed by this
    // test.
    EXPECT_STRNE(systemOther, "Other");
    EXPECT_EQ(ToString(core::CurrentThreadName()), "Tester");
    char systemAfter[64] = {};
    pthread_getname_np(pthread_self(), systemAfter, sizeof(systemAfter));
    EXPECT_STREQ(systemAfter, systemBefore);
    // This test names the runner's own thread, so the name is cleared or it would stay set for
    // later tests.
    core::SetCurrentThreadName(u8"");
    EXPECT_TRUE(core::CurrentThreadName().IsEmpty());
}

} // namespace
