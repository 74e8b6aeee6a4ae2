/*
 * Checks the profiler by recording scopes, counters and GPU passes from one or more threads and
 * reading the ended frames back. Most tests follow one path: arm, begin a frame, open and close
 * scopes, end the frame, then look at its record. The larger part runs scripted frames on the real
 * profiler and on a simple model side by side, and compares every frame still kept. Helper threads
 * are joined or waited for before a frame ends wherever the exact content matters. The last tests
 * use the global profiler, so they have to disarm it as often as they arm it.
 */
#include "Foundation/Core/System/System.h"
#include "Foundation/Core/Threading/JobSystem.h"
#include "Foundation/Profiler/Profiler.h"
#include "Foundation/Profiler/ScopedProfile.h"
#include "Support/StdText.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace foundation::profiler
{
namespace
{

using foundation::testing::Text;

// A profiler of the test's own, so that nothing else records into it.
class ProfilerTest : public ::testing::Test
{
protected:
    Profiler profiler{core::DefaultAllocator()};
};

// A frame that ends disarmed uses up its number but leaves no record: after one such frame the
// current number is 1 and Frame(0) is null. The refused scope does not intern its name either, so
// the name count stays 0.
TEST_F(ProfilerTest, DisarmedScopesRecordNothingButFramesStillCount)
{
    EXPECT_FALSE(profiler.BeginScope("Idle"));
    profiler.BeginFrame();
    profiler.EndFrame();
    EXPECT_FALSE(profiler.HasFrames());
    EXPECT_EQ(profiler.CurrentFrameNumber(), 1u);
    EXPECT_EQ(profiler.NameCount(), 0u);
    EXPECT_EQ(profiler.Frame(0), nullptr);
}

TEST_F(ProfilerTest, NestedScopesCloseInnerFirstWithDepthsAndReadBackByName)
{
    profiler.Arm();
    profiler.BeginFrame();
    ASSERT_TRUE(profiler.BeginScope("Outer"));
    ASSERT_TRUE(profiler.BeginScope(core::BasicStringView<char8_t>(u8"Inner")));
    profiler.EndScope();
    profiler.EndScope();
    profiler.EndScope(); // nothing open: ignored
    profiler.EndFrame();

    FrameRecord const* frame = profiler.LatestFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->number, 0u);
    ASSERT_EQ(frame->threads.Size(), 1u);
    ScopeEventList const& events = frame->threads[0].events;
    ASSERT_EQ(events.Size(), 2u);
    // Events are stored when a scope closes, so the inner scope comes first although it opened
    // second.
    EXPECT_EQ(Text(profiler.NameOf(events[0].nameId)), "Inner");
    EXPECT_EQ(events[0].depth, 1u);
    EXPECT_EQ(Text(profiler.NameOf(events[1].nameId)), "Outer");
    EXPECT_EQ(events[1].depth, 0u);
    // Two readings may give the same tick, hence the comparisons that allow equality. Before must
    // put the outer scope first even then.
    EXPECT_LE(events[1].startTicks, events[0].startTicks);
    EXPECT_GE(events[1].endTicks, events[0].endTicks);
    EXPECT_TRUE(Profiler::Before(events[1], events[0]));
    EXPECT_EQ(profiler.Threads().Size(), 1u);
}

TEST_F(ProfilerTest, SameTextFromAnyAddressOrOverloadHasOneId)
{
    // Two arrays are sure to have different addresses, where two equal literals might share one.
    // Equal ids therefore show that the text decides, not the pointer.
    char const first[] = "Render";
    char const second[] = "Render";
    profiler.Arm();
    profiler.BeginFrame();
    profiler.BeginScope(first);
    profiler.EndScope();
    profiler.BeginScope(second);
    profiler.EndScope();
    u32 const id = profiler.InternName(u8"Render");
    profiler.EndFrame();
    ScopeEventList const& events = profiler.LatestFrame()->threads[0].events;
    ASSERT_EQ(events.Size(), 2u);
    EXPECT_EQ(events[0].nameId, id);
    EXPECT_EQ(events[1].nameId, id);
    EXPECT_EQ(profiler.NameCount(), 1u);
}

// More literal names than a thread's cache of recent names holds, sharing
// its slots, and a null name, opened in a mixed order on two threads: every
// scope reads back under its own text.
TEST_F(ProfilerTest, EveryScopeKeepsItsOwnNameThroughTheNameCaches)
{
    // Index kNames, one past the last name, stands for the null name, which makes 41 choices in
    // all.
    constexpr usize kNames = 40;
    // Names must live for the whole program: static storage, filled once.
    static char names[kNames][12] = {};
    for (usize i = 0; i < kNames; ++i)
        std::snprintf(names[i], sizeof(names[i]), "Name.%zu", i);
    auto nameAt = [&](usize i) -> char const* { return i < kNames ? names[i] : nullptr; };
    // The null name is expected to read back as empty text.
    auto textAt = [&](usize i) { return i < kNames ? std::string(names[i]) : std::string(); };
    // Three rounds over the names and the null one, each in a stride order.
    auto order = [&](usize stride)
    {
        std::vector<usize> out;
        // Each round visits all 41 indices once, because 41 is prime and neither stride is a
        // multiple of it. Stride 7 gives 0, 7, 14, 21, 28, 35, 1 and so on; the round number
        // shifts the start. Three rounds make 123 scopes.
        for (usize round = 0; round < 3; ++round)
            for (usize k = 0; k <= kNames; ++k)
                out.push_back((k * stride + round) % (kNames + 1));
        return out;
    };
    std::vector<usize> const mine = order(7);
    // The worker opens the null name first, while its caches are still empty
    // and id 0 already names another scope.
    std::vector<usize> theirs = order(11);
    theirs.insert(theirs.begin(), kNames);
    auto record = [&](std::vector<usize> const& sequence)
    {
        for (usize i : sequence)
        {
            EXPECT_TRUE(profiler.BeginScope(nameAt(i)));
            profiler.EndScope();
        }
    };

    profiler.Arm();
    profiler.BeginFrame();
    record(mine);
    std::thread worker([&] { record(theirs); });
    // The join keeps the worker's scopes inside this frame and makes them complete before it is
    // harvested.
    worker.join();
    profiler.EndFrame();

    FrameRecord const* frame = profiler.LatestFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->threads.Size(), 2u);
    // The test thread recorded first and so registered first, which makes its sequence the one for
    // threads[0].
    std::vector<usize> const* sequences[] = {&mine, &theirs};
    for (usize t = 0; t < 2; ++t)
    {
        ScopeEventList const& events = frame->threads[t].events;
        std::vector<usize> const& sequence = *sequences[t];
        ASSERT_EQ(events.Size(), sequence.size());
        for (usize e = 0; e < sequence.size(); ++e)
            EXPECT_EQ(Text(profiler.NameOf(events[e].nameId)), textAt(sequence[e]))
                << "thread " << t << ", scope " << e;
    }
}

// An id is handed out at once, but NameOf gives empty text for a name from another thread until a
// frame end has taken it in. The profiler is not armed here: neither interning nor this hand-over
// needs it.
TEST_F(ProfilerTest, NameInternedOnAnotherThreadIsReadableAfterTheNextFrameEnd)
{
    profiler.BeginFrame();
    u32 id = 0;
    std::thread worker([&] { id = profiler.InternName(u8"Worker.Decode"); });
    worker.join();
    EXPECT_EQ(Text(profiler.NameOf(id)), "");
    profiler.EndFrame();
    EXPECT_EQ(Text(profiler.NameOf(id)), "Worker.Decode");
}

// Six scopes closed within one frame on a ring of four leave 4 events and a dropped count of 2.
// The kept and the dropped together account for each closed scope.
TEST_F(ProfilerTest, FullRingDropsEventsAndCountsThem)
{
    profiler.SetRingCapacity(4, 4);
    profiler.Arm();
    profiler.BeginFrame();
    std::thread worker(
        [&]
        {
            for (int i = 0; i < 6; ++i)
            {
                profiler.BeginScope("Work");
                profiler.EndScope();
            }
        });
    worker.join();
    profiler.EndFrame();
    FrameRecord const* frame = profiler.LatestFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->threads.Size(), 1u);
    EXPECT_EQ(frame->threads[0].events.Size(), 4u);
    EXPECT_EQ(frame->threads[0].dropped, 2u);
}

// A ring of four on the frame thread wraps in the second frame, and a history
// of two hands frame 2 the slot that frame 0 filled with two threads.
TEST_F(ProfilerTest, WrappedRingsKeepCloseOrderAndAReusedSlotHoldsOnlyItsFrame)
{
    // Set before the first scope, because a thread's ring takes the capacity in force when the
    // thread registers.
    profiler.SetRingCapacity(4, 4);
    profiler.SetHistoryLength(2);
    profiler.Arm();
    auto record = [&](std::vector<char const*> const& names)
    {
        for (char const* name : names)
        {
            profiler.BeginScope(name);
            profiler.EndScope();
        }
    };
    auto names = [&](ThreadFrame const& thread)
    {
        std::vector<std::string> out;
        for (ScopeEvent const& event : thread.events)
            out.push_back(Text(profiler.NameOf(event.nameId)));
        return out;
    };

    // Three scopes use positions 0 to 2 of the ring. The next frame's S3 takes position 3, and S4
    // and S5 continue at 0 and 1, across the end.
    profiler.BeginFrame();
    record({"S0", "S1", "S2"});
    std::thread worker([&] { record({"W"}); });
    worker.join();
    profiler.EndFrame();
    ASSERT_NE(profiler.Frame(0), nullptr);
    ASSERT_EQ(profiler.Frame(0)->threads.Size(), 2u);

    profiler.BeginFrame();
    record({"S3", "S4", "S5"});
    profiler.EndFrame();
    profiler.BeginFrame();
    record({"S6"});
    profiler.EndFrame();

    FrameRecord const* second = profiler.Frame(1);
    FrameRecord const* third = profiler.Frame(2);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    // Frames 0 and 2 share a slot in a history of two, so recording frame 2 ended frame 0's
    // record.
    EXPECT_EQ(profiler.Frame(0), nullptr);
    ASSERT_EQ(second->threads.Size(), 1u);
    EXPECT_EQ(names(second->threads[0]), (std::vector<std::string>{"S3", "S4", "S5"}));
    EXPECT_EQ(second->threads[0].dropped, 0u);
    // A size of 1 shows that the worker's entry from frame 0 did not stay behind in the reused
    // slot.
    ASSERT_EQ(third->threads.Size(), 1u);
    EXPECT_EQ(names(third->threads[0]), (std::vector<std::string>{"S6"}));
    for (ScopeEvent const& event : second->threads[0].events)
    {
        EXPECT_EQ(event.depth, 0u);
        EXPECT_LE(event.startTicks, event.endTicks);
    }
}

// Runs of events from a few to thousands, starting anywhere in a ring of
// 1024: each frame holds exactly the events recorded during it, in order,
// also when the run wraps the ring's end or the slot held more before.
TEST_F(ProfilerTest, EveryRunOfEventsReadsBackWhereverItSitsInTheRing)
{
    // The longest runs below are 1024 scopes, exactly a full ring, so nothing may be dropped.
    profiler.SetRingCapacity(1024, 1024);
    profiler.SetHistoryLength(3);
    profiler.Arm();
    // Ids run on across the frames, so an event left over from an earlier frame has the wrong id
    // and shows up. The counts start 0, 1, 170: the third frame must hold ids 1 to 170.
    u32 next = 0;
    usize const counts[] = {0, 1, 170, 171, 172, 1000, 3, 1024, 0, 500, 700, 999, 2, 1023, 341, 1024, 5};
    for (usize count : counts)
    {
        u32 const first = next;
        profiler.BeginFrame();
        for (usize i = 0; i < count; ++i)
        {
            // This overload takes a number as the name id directly, so no text has to be interned.
            ASSERT_TRUE(profiler.BeginScope(next++));
            profiler.EndScope();
        }
        profiler.EndFrame();
        FrameRecord const* frame = profiler.LatestFrame();
        ASSERT_NE(frame, nullptr);
        // A thread that neither closed nor lost a scope during a frame gets no entry in it, not
        // even an empty one.
        if (count == 0)
        {
            EXPECT_TRUE(frame->threads.IsEmpty()) << count;
            continue;
        }
        ASSERT_EQ(frame->threads.Size(), 1u) << count;
        ScopeEventList const& events = frame->threads[0].events;
        ASSERT_EQ(events.Size(), count);
        EXPECT_EQ(frame->threads[0].dropped, 0u);
        for (usize i = 0; i < count; ++i)
        {
            ASSERT_EQ(events[i].nameId, first + i) << "run of " << count << ", event " << i;
            EXPECT_EQ(events[i].depth, 0u);
            EXPECT_LE(events[i].startTicks, events[i].endTicks);
        }
    }
}

// Writers record numbered scopes while the frame thread ends frames: every
// scope each writer closed is in exactly one frame or counted as dropped,
// and a writer's scopes read back in the order it closed them.
TEST_F(ProfilerTest, ConcurrentWritersLoseNoScopeAndKeepTheirOrder)
{
    // The writer's number goes into the top 8 bits of the name id and the scope's sequence number
    // into the low 24, so 20000 scopes fit with room to spare. Writer 5's last scope is (5 << 24)
    // | 19999.
    constexpr u32 kWriters = 6;
    constexpr u32 kScopes = 20000;
    // A ring holds 4096 scopes and a writer closes 20000, so scopes are lost if the frame thread
    // harvests too slowly. The test allows that as long as the losses are counted.
    profiler.SetRingCapacity(4096, 4096);
    profiler.Arm();
    profiler.BeginFrame();
    std::atomic<u32> finished{0};
    std::vector<std::thread> writers;
    for (u32 w = 0; w < kWriters; ++w)
        writers.emplace_back(
            [&, w]
            {
                for (u32 i = 0; i < kScopes; ++i)
                {
                    profiler.BeginScope((w << 24) | i);
                    profiler.EndScope();
                }
                // Raised only after the writer's last EndScope, so once the count reaches 6 no
                // writer has anything left to record.
                finished.fetch_add(1);
            });

    std::vector<std::vector<u32>> seen(kWriters);
    // Losses are counted per registered thread: a frame in which a writer
    // lost every scope has no event to tell which writer it was.
    std::map<u32, u64> droppedByThread;
    std::map<u32, u32> writerOfThread;
    bool ordered = true;
    // Ends the current frame, sorts its events by writer and begins the next frame, so that a
    // frame is open again while the writers go on. An ASSERT in here leaves only the lambda, not
    // the test.
    auto harvest = [&]
    {
        profiler.EndFrame();
        FrameRecord const* frame = profiler.LatestFrame();
        ASSERT_NE(frame, nullptr);
        for (ThreadFrame const& thread : frame->threads)
        {
            droppedByThread[thread.thread] += thread.dropped;
            // A writer that lost scopes may show up with no events at all.
            if (thread.events.IsEmpty())
            {
                EXPECT_GT(thread.dropped, 0u);
                continue;
            }
            u32 const writer = thread.events[0].nameId >> 24;
            ASSERT_LT(writer, kWriters);
            // emplace leaves an entry that is already there alone, and returns it. A thread index
            // that later turns up with another writer's events therefore fails the next check.
            auto const known = writerOfThread.emplace(thread.thread, writer).first;
            ASSERT_EQ(known->second, writer) << "thread " << thread.thread;
            for (ScopeEvent const& event : thread.events)
            {
                ASSERT_EQ(event.nameId >> 24, writer);
                // The sequence numbers have to rise strictly, also from one frame to the next,
                // since the list in seen goes on across frames. Gaps are allowed, because dropped
                // scopes leave them.
                u32 const sequence = event.nameId & 0xFFFFFFu;
                if (!seen[writer].empty() && sequence <= seen[writer].back())
                    ordered = false;
                seen[writer].push_back(sequence);
            }
        }
        profiler.BeginFrame();
    };
    while (finished.load() < kWriters)
        harvest();
    for (std::thread& writer : writers)
        writer.join();
    // Takes what was closed after the last frame end in the loop. With all writers joined, nothing
    // can arrive behind it.
    harvest();

    EXPECT_TRUE(ordered);
    std::vector<u64> dropped(kWriters, 0);
    // Losses are turned from thread indices into writer numbers only now, when every frame has had
    // its chance to show who each thread was.
    for (auto const& [thread, count] : droppedByThread)
    {
        auto const writer = writerOfThread.find(thread);
        ASSERT_NE(writer, writerOfThread.end()) << "thread " << thread << " lost " << count << " scopes and kept none";
        dropped[writer->second] += count;
    }
    for (u32 w = 0; w < kWriters; ++w)
    {
        // Every scope is accounted for once: 19990 seen with 10 dropped is right, and one scope
        // missing or read twice is not.
        EXPECT_EQ(seen[w].size() + dropped[w], kScopes) << "writer " << w;
        // Without losses, 20000 strictly rising numbers below 20000 can only be 0 to 19999, so the
        // last must be 19999.
        if (dropped[w] == 0)
        {
            ASSERT_EQ(seen[w].size(), kScopes);
            EXPECT_EQ(seen[w].back(), kScopes - 1);
        }
    }
}

// A thread that runs the test thread's tasks one at a time while the test
// thread waits: which thread records what, and in which order, stays the
// script's.
class Recorder
{
public:
    Recorder() : m_thread([this] { Loop(); }) {}
    // Destroying a thread that is still joinable would end the program, so the destructor stops it
    // first.
    ~Recorder() { Stop(); }
    Recorder(Recorder const&) = delete;
    Recorder& operator=(Recorder const&) = delete;

    // Hands over one task and blocks until Loop has run and cleared it. The task may therefore
    // capture the caller's locals by reference. Call it from one thread at a time and not after
    // Stop, when nobody would clear the task, and not from inside a task, because Loop holds the
    // mutex while it runs one.
    void Run(std::function<void()> task)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_task = static_cast<std::function<void()>&&>(task);
        // Caller and worker wait on the same condition variable, each with its own condition, and
        // check that again whenever they wake.
        m_wake.notify_all();
        m_wake.wait(lock, [&] { return !m_task; });
    }

    // May be called more than once: a script can end the thread early, and the destructor then
    // finds nothing left to join.
    void Stop()
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Set under the mutex. Otherwise Loop could test its condition, miss both the flag and
            // the notification, and sleep for good while join waits for it.
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    // Holds the mutex except while it waits, tasks included. Run can therefore look at m_task only
    // before a task starts or after it has been cleared.
    void Loop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;)
        {
            m_wake.wait(lock, [&] { return m_quit || m_task; });
            if (m_quit)
                return;
            m_task();
            // Clearing the task is the sign Run waits for. It also destroys what the task captured
            // before the caller moves on.
            m_task = nullptr;
            m_wake.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::function<void()> m_task;
    bool m_quit = false;
    // Declared last so that it is constructed last: Loop starts at once and uses the mutex, the
    // condition variable, the task and the quit flag.
    std::thread m_thread;
};

// What a frame's script does; actor 0 is the frame thread, the others are
// recorder threads.
enum class Op
{
    Pairs,  // `count` scopes opened and closed one after another
    Open,   // `count` nested scopes opened
    Close,  // the `count` innermost scopes the actor opened closed
    Exit,   // the actor's thread ends
    Rings,  // SetRingCapacity(count, other) on the frame thread
    Disarm, // disarmed until this frame has ended
};

// What the numbers mean depends on op. Rings uses both, count for the frame thread and other for
// the rest; Exit and Disarm use neither. Actor 0 is the default, which suits the steps that belong
// to the frame thread.
struct Step
{
    Op op;
    int actor = 0;
    u32 count = 0;
    u32 other = 0;
};

// actors includes the frame thread, so 2 means one recorder thread besides it. The outer list of
// frames is in frame order, and an empty inner list is a frame in which nothing happens.
struct HarvestCase
{
    char const* name;
    u32 frameRing;
    u32 otherRing;
    u32 history;
    int actors;
    std::vector<std::vector<Step>> frames;
};

// The rings as the test understands them: a thread keeps what it closed,
// in close order, until its ring holds its capacity; later scopes are
// counted as lost. Each ended frame takes every ring whole.
struct ModelScope
{
    u32 nameId = 0;
    // The number of scopes already open on the thread when this one opened, so 0 for an outermost
    // scope.
    u32 depth = 0;
    // Order of opening on its thread, and the tick read just before the
    // frame it was opened in began.
    u32 opened = 0;
    u64 notBefore = 0;
};

// One actor as the model sees it. The ring and the dropped count start afresh with every frame,
// while the name and opening counters and the open scopes carry on through the script, since a
// scope may close frames after it opened.
struct ModelThread
{
    bool registered = false;
    bool exited = false;
    // The place in the order of registration, which need not be the actor's number: if actor 1
    // records first, it gets 0.
    u32 index = 0;
    // Fixed when the thread registers; later Rings steps leave it as it is.
    u32 capacity = 0;
    u32 dropped = 0;
    u32 nextName = 0;
    u32 nextOpened = 0;
    std::vector<ModelScope> ring;
    std::vector<ModelScope> open;
};

struct ExpectedThread
{
    u32 index = 0;
    u32 dropped = 0;
    std::vector<ModelScope> events;
};

// Also kept for a frame that ended disarmed, with recorded false and no threads, so that the
// position in the list stays equal to the frame number.
struct ExpectedFrame
{
    bool recorded = false;
    u64 notBefore = 0;
    std::vector<ExpectedThread> threads;
};

// Compares one record with the model: threads in registration order, events in close order, with
// exact names, depths and losses. Ticks cannot be foretold, so they are only held between bounds
// and against each other. A failed ASSERT leaves this function alone; the calling test goes on.
void ExpectFrameMatches(FrameRecord const& frame, ExpectedFrame const& expected, std::string const& where)
{
    ASSERT_EQ(frame.threads.Size(), expected.threads.size()) << where;
    EXPECT_GE(frame.startTicks, expected.notBefore) << where;
    for (usize t = 0; t < expected.threads.size(); ++t)
    {
        ThreadFrame const& thread = frame.threads[t];
        ExpectedThread const& want = expected.threads[t];
        std::string const at = where + ", thread " + std::to_string(want.index);
        EXPECT_EQ(thread.thread, want.index) << at;
        EXPECT_EQ(thread.dropped, want.dropped) << at;
        ASSERT_EQ(thread.events.Size(), want.events.size()) << at;
        // Zero lets the first event pass; after that each end must be no earlier than the one
        // before.
        u64 lastEnd = 0;
        // Events come in close order, so the order of starts needs a sort by opening number. An
        // inner scope closed first gives numbers 1, 0; sorted to 0, 1, the start ticks must not
        // fall.
        std::vector<std::pair<u32, u64>> starts;
        for (usize e = 0; e < want.events.size(); ++e)
        {
            ScopeEvent const& event = thread.events[e];
            ModelScope const& scope = want.events[e];
            ASSERT_EQ(event.nameId, scope.nameId) << at << ", event " << e;
            EXPECT_EQ(event.depth, scope.depth) << at << ", event " << e;
            // Opened after its frame began, closed within this one, in close order.
            EXPECT_GE(event.startTicks, scope.notBefore) << at << ", event " << e;
            EXPECT_LE(event.startTicks, event.endTicks) << at << ", event " << e;
            // Only the end has to lie within this frame. A scope left open by an earlier frame
            // started before it.
            EXPECT_GE(event.endTicks, frame.startTicks) << at << ", event " << e;
            EXPECT_LE(event.endTicks, frame.endTicks) << at << ", event " << e;
            EXPECT_GE(event.endTicks, lastEnd) << at << ", event " << e;
            lastEnd = event.endTicks;
            starts.emplace_back(scope.opened, event.startTicks);
        }
        std::sort(starts.begin(), starts.end());
        for (usize s = 1; s < starts.size(); ++s)
            EXPECT_LE(starts[s - 1].second, starts[s].second) << at << ": scopes start in the order they opened";
    }
}

// Googletest finds this by argument type and prints the script's name in messages instead of the
// raw bytes of the struct.
void PrintTo(HarvestCase const& script, std::ostream* out)
{
    *out << script.name;
}

class ProfilerHarvestTest : public ::testing::TestWithParam<HarvestCase>
{
};

// Plays a script on the profiler and the model in step. After each frame the new record is
// compared, then every older frame in the kept range, since a harvest must not disturb them; after
// the last frame, everything still readable is compared once more. The profiler is the test's own,
// so its frame numbers equal the positions in the script.
TEST_P(ProfilerHarvestTest, EveryFrameHoldsWhatEachThreadRecordedInOrder)
{
    HarvestCase const& script = GetParam();
    Profiler profiler(core::DefaultAllocator());
    profiler.SetRingCapacity(script.frameRing, script.otherRing);
    profiler.SetHistoryLength(script.history);
    profiler.Arm();

    std::vector<std::unique_ptr<Recorder>> recorders;
    for (int a = 1; a < script.actors; ++a)
        recorders.push_back(std::make_unique<Recorder>());
    std::vector<ModelThread> model(static_cast<usize>(script.actors));
    std::vector<ExpectedFrame> frames;
    u32 frameRing = script.frameRing;
    u32 otherRing = script.otherRing;
    u32 nextIndex = 0;
    bool armed = true;

    // Runs a task as the given actor and returns when it is done: actor 0 directly, actor a on
    // recorder a - 1. Nothing overlaps, so the script fixes the order of all events.
    auto onActor = [&](int actor, std::function<void()> task)
    {
        if (actor == 0)
            task();
        else
            recorders[static_cast<usize>(actor - 1)]->Run(static_cast<std::function<void()>&&>(task));
    };
    // The model's side of one scope that opened: a thread registers with
    // its first scope, with the capacity set at that moment.
    auto opened = [&](int actor, u64 notBefore)
    {
        ModelThread& thread = model[static_cast<usize>(actor)];
        if (!thread.registered)
        {
            thread.registered = true;
            thread.index = nextIndex++;
            thread.capacity = actor == 0 ? frameRing : otherRing;
        }
        // The actor's number plus one in the top byte keeps names apart between actors and away
        // from 0, the name used while disarmed. Actor 1's third scope is (2 << 24) | 2.
        u32 const name = (static_cast<u32>(actor + 1) << 24) | thread.nextName++;
        // The depth is the count of open scopes before this one is added.
        thread.open.push_back(ModelScope{name, static_cast<u32>(thread.open.size()), thread.nextOpened++, notBefore});
        return name;
    };
    // Moves the innermost open scope into the ring, or counts it as lost when the ring is full.
    // With a capacity of 8, 13 pairs in one frame keep the first 8 and lose 5.
    auto closed = [&](int actor)
    {
        ModelThread& thread = model[static_cast<usize>(actor)];
        ModelScope const scope = thread.open.back();
        thread.open.pop_back();
        if (thread.ring.size() >= thread.capacity)
            ++thread.dropped;
        else
            thread.ring.push_back(scope);
    };

    for (usize f = 0; f < script.frames.size(); ++f)
    {
        // Read before BeginFrame, so it is a lower bound for the frame's start and for each scope
        // opened in it.
        u64 const notBefore = core::sys::GetTicks();
        profiler.BeginFrame();
        for (Step const& step : script.frames[f])
        {
            ModelThread& thread = model[static_cast<usize>(step.actor)];
            ASSERT_FALSE(thread.exited) << script.name << ": the script uses an ended thread";
            switch (step.op)
            {
            case Op::Pairs:
            case Op::Open:
                for (u32 i = 0; i < step.count; ++i)
                {
                    // While disarmed the model stays untouched: BeginScope must return false, and
                    // a thread that was only refused does not register.
                    u32 const name = armed ? opened(step.actor, notBefore) : 0;
                    bool began = false;
                    onActor(step.actor, [&] { began = profiler.BeginScope(name); });
                    ASSERT_EQ(began, armed) << script.name;
                    if (began && step.op == Op::Pairs)
                    {
                        onActor(step.actor, [&] { profiler.EndScope(); });
                        closed(step.actor);
                    }
                }
                break;
            case Op::Close:
                ASSERT_LE(step.count, thread.open.size()) << script.name;
                // Closing works while disarmed too, for scopes opened before that.
                // DisarmedFrameKeepsNothing closes actor 1's scope that way, and neither it nor
                // the rest of that frame may show up later.
                for (u32 i = 0; i < step.count; ++i)
                {
                    onActor(step.actor, [&] { profiler.EndScope(); });
                    closed(step.actor);
                }
                break;
            case Op::Exit:
                ASSERT_NE(step.actor, 0) << script.name;
                recorders[static_cast<usize>(step.actor - 1)]->Stop();
                thread.exited = true;
                break;
            case Op::Rings:
                profiler.SetRingCapacity(step.count, step.other);
                // The model notes the new sizes for threads that register from now on; rings that
                // exist keep their size.
                frameRing = step.count;
                otherRing = step.other;
                break;
            case Op::Disarm:
                profiler.Disarm();
                // Later steps of this frame expect their scopes to be refused. The profiler is
                // armed again once the frame has been checked.
                armed = false;
                break;
            }
        }
        profiler.EndFrame();

        ExpectedFrame expected;
        expected.recorded = armed;
        expected.notBefore = notBefore;
        // The model is stored by actor while a record lists threads by registration, so the
        // registered ones are sorted by index first.
        std::vector<ModelThread*> order;
        for (ModelThread& thread : model)
            if (thread.registered)
                order.push_back(&thread);
        std::sort(order.begin(), order.end(), [](ModelThread* a, ModelThread* b) { return a->index < b->index; });
        for (ModelThread* thread : order)
        {
            if (armed && (!thread->ring.empty() || thread->dropped != 0))
                expected.threads.push_back(ExpectedThread{thread->index, thread->dropped, thread->ring});
            // Cleared after disarmed frames as well: their end empties the rings and discards the
            // events, so none may appear in the next recorded frame.
            thread->ring.clear();
            thread->dropped = 0;
        }
        // Stored before the checks and also when disarmed, so that frames[k] is frame k.
        frames.push_back(expected);

        std::string const where = std::string(script.name) + ", frame " + std::to_string(f);
        if (armed)
        {
            FrameRecord const* frame = profiler.Frame(f);
            ASSERT_NE(frame, nullptr) << where;
            ExpectFrameMatches(*frame, expected, where);
        }
        else
        {
            EXPECT_EQ(profiler.Frame(f), nullptr) << where;
            profiler.Arm();
            armed = true;
        }
        // This frame's harvest left the older kept frames as they read.
        for (u64 k = profiler.OldestKeptFrame(); k < f; ++k)
        {
            if (!frames[k].recorded)
                continue;
            FrameRecord const* kept = profiler.Frame(k);
            ASSERT_NE(kept, nullptr) << where << ", kept frame " << k;
            ExpectFrameMatches(*kept, frames[k], where + ", kept frame " + std::to_string(k));
        }
    }
    // Ended threads stay in the list, while an actor whose scopes were all refused, or that had
    // none, is not in it.
    EXPECT_EQ(profiler.Threads().Size(), nextIndex) << script.name;

    // Later frames wrote over older slots only: what is kept still reads as it did.
    for (u64 f = profiler.OldestKeptFrame(); f < frames.size(); ++f)
    {
        std::string const where = std::string(script.name) + ", kept frame " + std::to_string(f);
        if (!frames[f].recorded)
        {
            EXPECT_EQ(profiler.Frame(f), nullptr) << where;
            continue;
        }
        FrameRecord const* frame = profiler.Frame(f);
        ASSERT_NE(frame, nullptr) << where;
        ExpectFrameMatches(*frame, frames[f], where);
    }
    // An older frame stays readable while no later recorded frame took its
    // slot (frames ended disarmed take none), and reads as it did.
    for (u64 f = 0; f < profiler.OldestKeptFrame() && f < frames.size(); ++f)
    {
        std::string const where = std::string(script.name) + ", older frame " + std::to_string(f);
        bool kept = frames[f].recorded;
        // Goes through the later frames that share this slot, one history length apart. With a
        // history of 4, frame 0 meets 4, 8, 12 and so on and stays readable if all of them ended
        // disarmed; the first recorded one makes it null.
        for (u64 later = f + script.history; kept && later < frames.size(); later += script.history)
            kept = !frames[later].recorded;
        FrameRecord const* frame = profiler.Frame(f);
        if (!kept)
        {
            EXPECT_EQ(frame, nullptr) << where;
            continue;
        }
        ASSERT_NE(frame, nullptr) << where;
        ExpectFrameMatches(*frame, frames[f], where);
    }
}

// Pairs and the helpers after it let a script read as a list of actions. Fields they leave out
// take the defaults in Step, so actor 0 and counts of 0.
Step Pairs(int actor, u32 count)
{
    return {Op::Pairs, actor, count};
}
Step Open(int actor, u32 count)
{
    return {Op::Open, actor, count};
}
Step Close(int actor, u32 count)
{
    return {Op::Close, actor, count};
}
Step Exit(int actor)
{
    return {Op::Exit, actor};
}
// The first number lands in count and the second in other, the order in which SetRingCapacity
// takes them.
Step Rings(u32 frameThread, u32 other)
{
    return {Op::Rings, 0, frameThread, other};
}
Step Disarm()
{
    return {Op::Disarm};
}

// Ring sizes are powers of two, so that the model needs no rounding.
std::vector<HarvestCase> const kHarvestCases = {
    {"EmptyFrames", 8, 8, 4, 2, {{}, {Pairs(0, 3)}, {}, {Pairs(1, 2)}, {}, {}}},
    {"SmallRingsWrap",
     8,
     8,
     4,
     2,
     {{Pairs(0, 5), Pairs(1, 3)}, {Pairs(0, 5), Pairs(1, 6)}, {Pairs(0, 7), Pairs(1, 8)}, {Pairs(0, 8), Pairs(1, 1)}}},
    {"OverflowFromAnywhereInTheRing",
     8,
     8,
     8,
     2,
     {{Pairs(0, 3)}, {Pairs(0, 13)}, {Pairs(1, 20), Pairs(0, 8)}, {Pairs(0, 9), Pairs(1, 7)}, {Pairs(0, 2)}, {}}},
    {"NestedScopesSpanFrames",
     16,
     16,
     4,
     2,
     {{Open(0, 3), Pairs(0, 2), Close(0, 1)},
      {Pairs(0, 1), Close(0, 2), Open(1, 2), Pairs(1, 1)},
      {},
      {Close(1, 1), Open(0, 1)},
      {Close(1, 1), Close(0, 1)}}},
    {"ThreadsStartAndEndMidRun",
     8,
     8,
     8,
     4,
     {{Pairs(0, 2)},
      {Pairs(1, 3), Pairs(2, 1)},
      {Pairs(1, 2), Exit(1), Pairs(3, 4)},
      {Pairs(2, 1), Open(3, 1), Exit(2)},
      {Pairs(0, 1), Pairs(3, 1)},
      {Close(3, 1), Exit(3)},
      {}}},
    {"RingCapacityFollowsWhenAThreadRegisters",
     4,
     4,
     4,
     3,
     {{Pairs(1, 6), Rings(16, 16), Pairs(2, 6), Pairs(0, 9)}, {Pairs(1, 5), Pairs(2, 10), Pairs(0, 3)}}},
    {"DisarmedFrameKeepsNothing",
     8,
     8,
     4,
     2,
     {{Pairs(0, 3), Pairs(1, 2), Open(0, 1)},
      {Pairs(0, 10), Open(1, 1), Disarm(), Pairs(0, 5), Close(1, 1)},
      {Pairs(0, 1), Close(0, 1)}}},
    {"LongRunsWrapTheRingEnd",
     1024,
     1024,
     3,
     2,
     {{Pairs(0, 700), Pairs(1, 1000)},
      {Pairs(0, 700), Pairs(1, 1024)},
      {Pairs(0, 200), Pairs(1, 1030)},
      {Pairs(0, 171), Pairs(1, 170)},
      {Pairs(0, 1024), Pairs(1, 3)}}},
    {"ReusedSlotsHoldFewerThreads",
     8,
     8,
     2,
     3,
     {{Pairs(0, 5), Pairs(1, 5), Pairs(2, 5)}, {Pairs(1, 2)}, {Pairs(2, 1)}, {}, {Pairs(0, 3), Pairs(1, 1)}}},
};

// The function turns the script's name into part of the test's name. Googletest needs such names
// to be unique and made of letters, digits and underscores, so the names in the table have to be
// too.
INSTANTIATE_TEST_SUITE_P(Scripts, ProfilerHarvestTest, ::testing::ValuesIn(kHarvestCases),
                         [](::testing::TestParamInfo<HarvestCase> const& info)
                         { return std::string(info.param.name); });

// `count` frames, frame f running steps(f).
std::vector<std::vector<Step>> Frames(u32 count, std::function<std::vector<Step>(u32)> const& steps)
{
    std::vector<std::vector<Step>> frames;
    for (u32 f = 0; f < count; ++f)
        frames.push_back(steps(f));
    return frames;
}

// Long scripts: a thread's events run through many stretches of storage,
// frames start anywhere in them and end in the next, and older frames let
// go of what they read while newer ones still read beside it.
std::vector<HarvestCase> const kLongHarvestCases = {
    {"FramesOfEveryLengthAcrossManyHistories", 8, 8, 5, 3,
     Frames(60,
            [](u32 f) -> std::vector<Step>
            {
                // List lengths of 7, 5 and 11 share no factor, so no two of the 60 frames have the
                // same mix of counts. Some overflow the ring of 8: in frame 3 actor 2 closes 9
                // scopes, keeps 8 and loses 1.
                u32 const a[] = {5, 7, 3, 8, 6, 1, 0};
                u32 const b[] = {8, 1, 7, 9, 2};
                return {Pairs(0, a[f % 7]), Pairs(1, b[f % 5]), Pairs(2, (f * 3) % 11)};
            })},
    {"OneFrameHistory", 8, 8, 1, 2,
     Frames(40,
            [](u32 f) -> std::vector<Step> {
                // Actor 0 closes 3 to 8 scopes and always fits its ring. Actor 1 closes 9 down to
                // 1, so it loses one scope in every ninth frame, beginning with frame 0.
                return {Pairs(0, 3 + f % 6), Pairs(1, 9 - f % 9)};
            })},
    {"NestedScopesOpenAcrossFrameEnds", 8, 16, 3, 2,
     Frames(30,
            [](u32 f) -> std::vector<Step>
            {
                // Scopes opened in an even frame are closed in the odd one after it, and the count
                // of 30 frames leaves none open at the end. Actor 1 closes at most 3 + 12 = 15
                // scopes in a frame, which fits its ring of 16.
                if (f % 2 == 0)
                    return {Open(0, 2), Pairs(0, f % 5), Open(1, 3), Pairs(1, 7)};
                return {Pairs(0, 1), Close(0, 2), Close(1, 3), Pairs(1, f % 13)};
            })},
    {"DisarmedSlotsKeepTheirOlderFrames", 8, 8, 4, 2,
     Frames(40,
            [](u32 f) -> std::vector<Step>
            {
                // Every frame of slot 0 after the first ends disarmed, so
                // frame 0 stays kept while the threads write far past it.
                if (f % 4 == 0 && f != 0)
                    return {Pairs(0, 6), Pairs(1, 5), Disarm()};
                // The recorded frames stay within the ring of 8, with 5 to 7 scopes for actor 0
                // and 7 for actor 1.
                return {Pairs(0, 5 + f % 3), Pairs(1, 7)};
            })},
    {"LongFramesInLargeRings", 1024, 1024, 3, 2,
     Frames(12,
            [](u32 f) -> std::vector<Step> {
                // The counts stay at or under 1024: at most 700 + 324 for actor 0 and 1011 for
                // actor 1. Nothing is lost, yet any two frames in a row close more than a ring
                // holds, so the runs keep crossing its end.
                return {Pairs(0, 700 + (f * 97) % 325), Pairs(1, 1000 + f % 30)};
            })},
};

INSTANTIATE_TEST_SUITE_P(LongScripts, ProfilerHarvestTest, ::testing::ValuesIn(kLongHarvestCases),
                         [](::testing::TestParamInfo<HarvestCase> const& info)
                         { return std::string(info.param.name); });

// Counts the bytes it holds for the profiler.
class CountingAllocator final : public core::IAllocator
{
public:
    // Passes the request on and notes the size by address, since Free is given only the pointer. A
    // failed allocation is not counted. The lock is needed because recorder threads may allocate
    // too.
    void* Allocate(usize size, usize alignment) override
    {
        void* const block = core::DefaultAllocator().Allocate(size, alignment);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (block != nullptr)
        {
            m_sizes[block] = size;
            m_live += size;
        }
        return block;
    }
    void Free(void* pointer) override
    {
        if (pointer == nullptr)
            return;
        {
            // The entry goes before the block is given back. The other way round, another thread
            // could receive the same address in between and have its new entry erased here.
            std::lock_guard<std::mutex> lock(m_mutex);
            auto const found = m_sizes.find(pointer);
            if (found != m_sizes.end())
            {
                m_live -= found->second;
                m_sizes.erase(found);
            }
        }
        core::DefaultAllocator().Free(pointer);
    }
    usize Live()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_live;
    }

private:
    std::mutex m_mutex;
    std::map<void*, usize> m_sizes;
    usize m_live = 0;
};

// The same frames over and over hold no more memory later on than they did
// early: storage the history no longer reads is used again or given back.
TEST(ProfilerMemoryTest, RepeatedFramesHoldNoMoreStorageOverTime)
{
    // Declared outside the block, so it outlives the profiler and can be asked afterwards whether
    // everything came back.
    CountingAllocator allocator;
    usize early = 0;
    usize late = 0;
    {
        Profiler profiler(allocator);
        profiler.SetRingCapacity(8, 8);
        profiler.SetHistoryLength(4);
        profiler.Arm();
        Recorder other;
        // The first 200 frames set the early peak and the other 400 the late one. The scope counts
        // repeat every 35 frames, since 7 and 5 share no factor, so the early part has met all of
        // them.
        for (u32 f = 0; f < 600; ++f)
        {
            profiler.BeginFrame();
            for (u32 i = 0; i < 2 + f % 7; ++i)
            {
                ASSERT_TRUE(profiler.BeginScope(i));
                profiler.EndScope();
            }
            other.Run(
                [&]
                {
                    // 9 down to 5 scopes against a ring of 8, so the path that drops a scope is
                    // used as well.
                    for (u32 i = 0; i < 9 - f % 5; ++i)
                        if (profiler.BeginScope(i))
                            profiler.EndScope();
                });
            // Every fiftieth frame, from frame 49 on, ends disarmed. Its events go into no record,
            // and their storage must be released all the same.
            if (f % 50 == 49)
                profiler.Disarm();
            profiler.EndFrame();
            if (!profiler.Armed())
                profiler.Arm();
            usize& peak = f < 200 ? early : late;
            peak = std::max(peak, allocator.Live());
        }
        other.Stop();
    }
    // Without this, an allocator that was not used at all would let the other two checks pass.
    EXPECT_GT(early, 0u);
    EXPECT_LE(late, early);
    // By now the profiler is destroyed and must have returned every block.
    EXPECT_EQ(allocator.Live(), 0u);
}

// A copied frame owns its events: later frames reuse the storage the
// profiler's own record read from, and the copy still holds what was recorded.
TEST_F(ProfilerTest, ACopiedFrameKeepsItsEventsAfterLaterFrames)
{
    // The frames below have 3 to 8 scopes, so nothing is dropped and the names must match in full.
    profiler.SetRingCapacity(8, 8);
    profiler.SetHistoryLength(2);
    profiler.Arm();
    std::vector<std::pair<FrameRecord, std::vector<u32>>> copies;
    u32 next = 0;
    for (u32 f = 0; f < 40; ++f)
    {
        profiler.BeginFrame();
        std::vector<u32> names;
        for (u32 i = 0; i < 3 + f % 6; ++i)
        {
            names.push_back(next);
            ASSERT_TRUE(profiler.BeginScope(next++));
            profiler.EndScope();
        }
        profiler.EndFrame();
        // Copies frames 0, 9, 18, 27 and 36. With a history of 2 only frames 38 and 39 are kept at
        // the end, so each copy has outlived the record it was made from.
        if (f % 9 == 0)
            copies.emplace_back(*profiler.LatestFrame(), names);
    }
    for (auto const& [frame, names] : copies)
    {
        ASSERT_EQ(frame.threads.Size(), 1u) << frame.number;
        ScopeEventList const& events = frame.threads[0].events;
        ASSERT_EQ(events.Size(), names.size()) << frame.number;
        for (usize i = 0; i < names.size(); ++i)
            EXPECT_EQ(events[i].nameId, names[i]) << "frame " << frame.number << ", event " << i;
    }
}

TEST(ProfilerStaticTest, RoundUpPow2)
{
    struct Case
    {
        u32 value;
        u32 expected;
    };
    // Zero gives 1, a power of two stays as it is, and other values go up to the next one. The
    // largest input gives 1 << 30, because the next power of two would not fit in 32 bits.
    for (Case c : {Case{0, 1}, Case{1, 1}, Case{3, 4}, Case{4, 4}, Case{65535, 65536}, Case{0xFFFFFFFFu, 1u << 30}})
        EXPECT_EQ(Profiler::RoundUpPow2(c.value), c.expected) << c.value;
}

TEST_F(ProfilerTest, ArmingIsCounted)
{
    // A disarm without an arm before it is ignored. Were it to count as minus one, the two arms
    // below would be used up by a single disarm.
    profiler.Disarm();
    EXPECT_FALSE(profiler.Armed());
    profiler.Arm();
    profiler.Arm();
    profiler.Disarm();
    EXPECT_TRUE(profiler.Armed());
    profiler.Disarm();
    EXPECT_FALSE(profiler.Armed());
}

// Of frames 0 to 4 a history of 3 keeps 2, 3 and 4. Frame gives null both for one that is too old
// and for one that has not been recorded yet.
TEST_F(ProfilerTest, HistoryKeepsTheLatestFramesOnly)
{
    profiler.SetHistoryLength(3);
    profiler.Arm();
    for (int i = 0; i < 5; ++i)
    {
        profiler.BeginFrame();
        profiler.EndFrame();
    }
    EXPECT_EQ(profiler.OldestKeptFrame(), 2u);
    EXPECT_EQ(profiler.Frame(1), nullptr);
    ASSERT_NE(profiler.Frame(4), nullptr);
    EXPECT_EQ(profiler.Frame(4)->number, 4u);
    EXPECT_EQ(profiler.Frame(5), nullptr);
    // A length of 0 is raised to 1, and setting the length discards the frames recorded so far.
    profiler.SetHistoryLength(0);
    EXPECT_EQ(profiler.HistoryLength(), 1u);
    EXPECT_FALSE(profiler.HasFrames());
}

TEST_F(ProfilerTest, CountersSetWhileDisarmedAppearInTheFirstRecordedFrame)
{
    u32 const draws = profiler.RegisterCounter(u8"Draws", CounterUnit::Count);
    // Registering a name again returns the first id and leaves its unit as it was.
    EXPECT_EQ(profiler.RegisterCounter(u8"Draws", CounterUnit::Bytes), draws);
    EXPECT_EQ(profiler.Counters()[draws].unit, CounterUnit::Count);
    u32 const memory = profiler.RegisterCounter(u8"Buffer memory", CounterUnit::Bytes);
    profiler.SetCounter(memory, 10.0);
    // The last value set before a recorded frame counts, so 64 replaces 10.
    profiler.SetCounter(memory, 64.0);
    // No counter has this id, so the call must change nothing.
    profiler.SetCounter(99, 1.0);
    profiler.BeginFrame();
    profiler.EndFrame();

    profiler.Arm();
    profiler.BeginFrame();
    profiler.EndFrame();
    FrameRecord const* frame = profiler.LatestFrame();
    ASSERT_NE(frame, nullptr);
    // Only the memory counter appears. Draws was registered but not set, and the disarmed frame
    // before this one did not use up the waiting value.
    ASSERT_EQ(frame->counters.Size(), 1u);
    EXPECT_EQ(frame->counters[0].counter, memory);
    EXPECT_EQ(frame->counters[0].value, 64.0);

    // Reported once: the flag is cleared by the recorded frame.
    profiler.BeginFrame();
    profiler.EndFrame();
    EXPECT_EQ(profiler.LatestFrame()->counters.Size(), 0u);
}

TEST_F(ProfilerTest, GpuPassTimingsJoinTheFrameThatRecordedThemWhileItIsKept)
{
    profiler.SetHistoryLength(3);
    GpuPassEvent const shadow{profiler.InternName(u8"shadow"), 0, 0, 100, 250};
    GpuPassEvent const forward{profiler.InternName(u8"forward"), 0, 0, 250, 900};

    profiler.BeginFrame();
    profiler.EndFrame(); // frame 0, disarmed: not recorded
    // Frame 0 ended disarmed and has no record, so its timings are dropped and must not create
    // one.
    profiler.SubmitGpuPasses(0, core::Span<GpuPassEvent const>(&shadow, 1));
    EXPECT_EQ(profiler.Frame(0), nullptr);

    profiler.Arm();
    for (int i = 0; i < 2; ++i) // frames 1 and 2
    {
        profiler.BeginFrame();
        profiler.EndFrame();
    }
    GpuPassEvent const pair[] = {shadow, forward};
    core::Span<GpuPassEvent const> const both(pair, 2);
    profiler.SubmitGpuPasses(1, both);
    // A second submission for the same frame is added to the first: 2 passes and 1 more make 3.
    profiler.SubmitGpuPasses(1, core::Span<GpuPassEvent const>(&shadow, 1));
    profiler.SubmitGpuPasses(3, both); // not ended yet

    ASSERT_NE(profiler.Frame(1), nullptr);
    // Refers into frame 1's record, so it must not be read once frame 4 has taken over the slot
    // below.
    core::Array<GpuPassEvent> const& passes = profiler.Frame(1)->gpuPasses;
    ASSERT_EQ(passes.Size(), 3u);
    EXPECT_EQ(Text(profiler.NameOf(passes[0].nameId)), "shadow");
    EXPECT_EQ(Text(profiler.NameOf(passes[1].nameId)), "forward");
    EXPECT_EQ(passes[1].startTicks, 250u);
    EXPECT_EQ(passes[1].endTicks, 900u);
    EXPECT_EQ(passes[2].nameId, shadow.nameId);
    EXPECT_EQ(profiler.Frame(2)->gpuPasses.Size(), 0u);

    // Frame 4 reuses frame 1's slot: its timings go, and late ones for frame 1 are dropped.
    for (int i = 0; i < 2; ++i)
    {
        profiler.BeginFrame();
        profiler.EndFrame();
    }
    // Frames 1 and 4 share a slot in a history of 3, as both leave 1 when divided by 3. The frame
    // number has to be checked, or these timings would land in frame 4.
    profiler.SubmitGpuPasses(1, both);
    ASSERT_NE(profiler.Frame(4), nullptr);
    EXPECT_EQ(profiler.Frame(4)->gpuPasses.Size(), 0u);
    // The timings submitted for frame 3 before it ended were not saved up for it.
    EXPECT_EQ(profiler.Frame(3)->gpuPasses.Size(), 0u);
}

TEST_F(ProfilerTest, AverageFrameTimeCoversTheLatestSixtyFour)
{
    // With no frame times yet the average is 0 and not a division by zero.
    EXPECT_EQ(profiler.AverageFrameMs(), 0.0);
    for (int i = 0; i < 36; ++i)
        profiler.PushFrameTime(100.0);
    for (int i = 0; i < 64; ++i)
        profiler.PushFrameTime(2.0);
    // The 36 slow times have been pushed out by the 64 fast ones. An average over all 100 would be
    // (3600 + 128) / 100 = 37.28.
    EXPECT_DOUBLE_EQ(profiler.AverageFrameMs(), 2.0);
}

TEST(ScopedProfileTest, GuardOpensAndClosesOnTheGlobalProfiler)
{
    Profiler& global = Profiler::Get();
    global.Arm();
    global.BeginFrame();
    {
        ScopedProfile scope("Test.Guard");
    }
    global.EndFrame();
    // Arming is counted on a profiler shared by the whole program, so each Arm needs its Disarm or
    // later tests would find it armed.
    global.Disarm();
    FrameRecord const* frame = global.LatestFrame();
    ASSERT_NE(frame, nullptr);
    bool found = false;
    // Other threads may record into the global profiler too, so every thread of the frame is
    // searched.
    for (ThreadFrame const& thread : frame->threads)
        for (ScopeEvent const& event : thread.events)
            found = found || Text(global.NameOf(event.nameId)) == "Test.Guard";
    EXPECT_TRUE(found);

    // Disarmed, the guard opens nothing and so closes nothing.
    global.BeginFrame();
    {
        ScopedProfile scope("Test.Guard");
    }
    global.EndFrame();
    // The disarmed frame was not recorded, so the latest record is still the same one, at the same
    // address.
    EXPECT_EQ(global.LatestFrame(), frame);
}

} // namespace
} // namespace foundation::profiler

namespace foundation::profiler
{
namespace
{

// No scope is opened by hand here: the events named Job have to come from the job system itself
// while it runs the work.
TEST(ProfilerJobHooksTest, EveryJobOfTheJobSystemIsTimedAsJob)
{
    Profiler& global = Profiler::Get();
    core::JobSystem jobs(core::DefaultAllocator(), 2);
    global.Arm();
    global.BeginFrame();
    std::atomic<int> ran{0};
    jobs.ParallelFor(
        8, [&](unsigned) { ran.fetch_add(1); }, 1);
    global.EndFrame();
    global.Disarm();
    // All eight calls must be done when ParallelFor returns, so the frame was ended after the
    // work.
    EXPECT_EQ(ran.load(), 8);
    FrameRecord const* frame = global.LatestFrame();
    ASSERT_NE(frame, nullptr);
    usize jobEvents = 0;
    for (ThreadFrame const& thread : frame->threads)
        for (ScopeEvent const& event : thread.events)
            if (Text(global.NameOf(event.nameId)) == "Job")
                ++jobEvents;
    // Asks for at least one event and not eight, so the test does not depend on how the calls are
    // spread over jobs.
    EXPECT_GE(jobEvents, 1u);
}

} // namespace
} // namespace foundation::profiler
