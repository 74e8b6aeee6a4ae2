/*
 * Checks how the scope detail describes one chosen name: its calls, threads, callers, children and
 * the spread of its durations. Tests record scopes in a fixed source, and Show passes the source,
 * the frames and the name to the focus, from which the detail takes its input. Two ranges are at
 * work: totals, callers and the lit part of the histogram come from the chosen frames, while the
 * histogram itself covers the whole history. Describe is called again after a change of focus to
 * get the matching summary.
 */
#include "Foundation/Profiler/Gui/ScopeDetail.h"

#include "../Fixtures/FixedSource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace foundation::profiler::gui::testing
{
namespace
{

using profiler::testing::FixedSource;
using profiler::testing::Scope;

// Copies with an explicit length into a plain string, so results can be compared with ordinary
// literals and printed on failure.
std::string DetailText(core::StringView text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

// Ticks are microseconds.
struct DetailRig
{
    FixedSource source;
    core::RefPtr<ProfileFocus> focus = core::MakeRef<ProfileFocus>(core::DefaultAllocator(), core::DefaultAllocator());
    core::RefPtr<ScopeDetail> detail = core::MakeRef<ScopeDetail>(core::DefaultAllocator());

    DetailRig()
    {
        source.frequency = 1000000;
        // Thread indices follow the order of these calls: Main is 0 and Worker is 1, as AddThread
        // expects later.
        source.AddThreadInfo("Main");
        source.AddThreadInfo("Worker");
    }

    // Both ends of the frame range are included. The scope name is looked up in the source by its
    // text, and the flag decides whether it is meant as a CPU scope or a GPU pass.
    void Show(u64 first, u64 last, char const* name, bool gpu = false)
    {
        detail->SetSize(core::Float2{400.0f, 300.0f});
        detail->SetProfileFocus(focus);
        focus->SetSource(&source);
        focus->SetFrames(FrameRange{first, last, false});
        focus->ChooseName(source.Name(name), gpu);
    }

    std::vector<std::string> Callers() const
    {
        std::vector<std::string> callers;
        for (core::String const& caller : detail->Describe().callers)
            callers.push_back(DetailText(caller.View()));
        return callers;
    }
};

TEST(ScopeDetail, SumsCallsThreadsCallersAndChildren)
{
    DetailRig rig;
    u32 const update = rig.source.Name("Update");
    u32 const tick = rig.source.Name("Tick");
    u32 const physics = rig.source.Name("Physics");
    FrameRecord& frame = rig.source.AddFrame(0, 0, 10000);
    ThreadFrame& main = FixedSource::AddThread(frame, 0);
    // Main: Tick at the top, Update > Tick > Physics, Update > Tick again.
    main.events.PushBack(Scope(tick, 0, 0, 500));
    // Scopes are added in the order they end, so a child comes before its parent, and the second
    // argument gives the nesting depth. Physics at depth 2 belongs to the Tick at depth 1 that
    // follows it.
    main.events.PushBack(Scope(physics, 2, 1000, 1200));
    main.events.PushBack(Scope(tick, 1, 1000, 3000));
    main.events.PushBack(Scope(tick, 1, 3000, 4250));
    main.events.PushBack(Scope(update, 0, 1000, 5000));
    // Worker: Update > Tick.
    ThreadFrame& worker = FixedSource::AddThread(frame, 1);
    worker.events.PushBack(Scope(tick, 1, 100, 300));
    worker.events.PushBack(Scope(update, 0, 0, 300));
    rig.Show(0, 0, "Tick");
    ScopeDetail::Summary const& s = rig.detail->Describe();
    ASSERT_TRUE(s.valid);
    EXPECT_EQ(s.calls, 4u);
    // 500 + 2000 + 1250 on Main and 200 on Worker make 3950.
    EXPECT_EQ(s.total, 3950u);
    EXPECT_EQ(s.max, 2000u);
    EXPECT_EQ(DetailText(s.threads.View()), "Main, Worker");
    // A caller is told apart by name and thread. The two Update > Tick calls on Main share one
    // entry, while Update on Worker has its own.
    EXPECT_EQ(rig.Callers(), (std::vector<std::string>{"The top of Main", "Update (Main)", "Update (Worker)"}));
    ASSERT_EQ(s.children.Size(), 2u);
    EXPECT_EQ(DetailText(s.children[0].name.View()), "Physics");
    EXPECT_EQ(s.children[0].time, 200u);
    EXPECT_TRUE(s.children[1].self) << "Self comes last even as the largest share";
    EXPECT_EQ(DetailText(s.children[1].name.View()), "Self");
    // Self is what the children leave over: 3950 - 200.
    EXPECT_EQ(s.children[1].time, 3750u);
    // The mean is 3950 / 4 = 987.5 ticks, shown as 0.99 ms.
    EXPECT_EQ(DetailText(rig.detail->SummaryLine().View()), "4 calls on Main, Worker   total 3.95   mean 0.99   max 2.00 ms");
}

TEST(ScopeDetail, TheSummaryLineAndTheSpreadOverTheHistory)
{
    // 300 frames of three Update calls on Main of 0.5, 1.25 and 2 ms.
    DetailRig rig;
    u32 const update = rig.source.Name("Update");
    for (u64 f = 0; f < 300; ++f)
    {
        u64 const base = f * 10000;
        ThreadFrame& main = FixedSource::AddThread(rig.source.AddFrame(f, base, base + 10000), 0);
        main.events.PushBack(Scope(update, 0, base, base + 500));
        main.events.PushBack(Scope(update, 0, base + 1000, base + 2250));
        // Only frame 7 has a call of 2100 ticks, which makes the history's maximum differ from
        // that of the chosen frame 5.
        main.events.PushBack(Scope(update, 0, base + 3000, base + 5000 + (f == 7 ? 100 : 0)));
    }
    rig.Show(5, 5, "Update");
    EXPECT_EQ(DetailText(rig.detail->SummaryLine().View()), "3 calls on Main   total 3.75   mean 1.25   max 2.00 ms");
    EXPECT_EQ(DetailText(rig.detail->SpreadLine().View()), "Durations over 300 frames (900 calls)");
    EXPECT_EQ(rig.Callers(), (std::vector<std::string>{"The top of Main"}));
    ScopeDetail::Summary const& s = rig.detail->Describe();
    ASSERT_EQ(s.histogram.Size(), 24u);
    // The bounds come from the history: 500 to 2100 over 24 buckets is about 67 ticks each. The
    // last bucket starts near 2033, so the calls of 2000 stay below it and the one of 2100 is
    // alone there.
    EXPECT_EQ(s.low, 500u);
    EXPECT_EQ(s.high, 2100u);
    EXPECT_EQ(s.histogram[0], 300u);
    EXPECT_EQ(s.histogram[23], 1u) << "the longest call of the history";
    // Lit counts the calls of the chosen frames within the same buckets; frame 5 has one call of
    // 500.
    EXPECT_EQ(s.lit[0], 1u);
    EXPECT_EQ(s.lit[23], 0u) << "frame 7 is not chosen";
    // The longest call of the chosen frame, not of the history.
    u64 start = 0;
    u64 end = 0;
    ASSERT_TRUE(rig.detail->LongestCall(start, end));
    // Frame 5 starts at 50000 and its third call 3000 later, so the result is in the source's own
    // ticks, not relative to the frame.
    EXPECT_EQ(start, 53000u);
    EXPECT_EQ(end, 55000u);

    // The range now takes in frame 7, so its call becomes the longest and lights the last bucket.
    rig.focus->SetFrames(FrameRange{5, 7, false});
    ASSERT_TRUE(rig.detail->LongestCall(start, end));
    EXPECT_EQ(end - start, 2100u);
    EXPECT_EQ(rig.detail->Describe().lit[23], 1u);
}

TEST(ScopeDetail, OneCallAndEqualCallsAndRecursion)
{
    DetailRig rig;
    u32 const walk = rig.source.Name("Walk");
    for (u64 f = 0; f < 3; ++f)
    {
        ThreadFrame& main = FixedSource::AddThread(rig.source.AddFrame(f, f * 100, f * 100 + 100), 0);
        main.events.PushBack(Scope(walk, 1, f * 100 + 10, f * 100 + 20));
        // Only frame 0 has the outer call. It ends after the inner one and is therefore added
        // second.
        if (f == 0)
            main.events.PushBack(Scope(walk, 0, f * 100, f * 100 + 30));
    }
    rig.Show(1, 1, "Walk");
    // A single call is written without the plural, and 10 ticks round to 0.01 ms.
    EXPECT_EQ(DetailText(rig.detail->SummaryLine().View()), "1 call on Main   total 0.01   mean 0.01   max 0.01 ms");
    rig.focus->SetFrames(FrameRange{0, 0, false});
    ScopeDetail::Summary const& s = rig.detail->Describe();
    // The outer Walk lists the inner one among its children.
    ASSERT_EQ(s.children.Size(), 2u);
    EXPECT_EQ(s.children[0].id, walk);
    EXPECT_FALSE(s.children[0].self);
    EXPECT_EQ(s.children[1].time, 30u) << "self of both paths: 20 + 10";

    // Equal durations leave a range of zero width, so the bucket cannot be found by dividing by
    // high - low. All four calls belong in the first bucket.
    DetailRig equal;
    u32 const step = equal.source.Name("Step");
    for (u64 f = 0; f < 4; ++f)
        FixedSource::AddThread(equal.source.AddFrame(f, f * 100, f * 100 + 100), 0).events.PushBack(Scope(step, 0, f * 100, f * 100 + 7));
    equal.Show(0, 3, "Step");
    ScopeDetail::Summary const& e = equal.detail->Describe();
    EXPECT_EQ(e.histogram[0], 4u) << "equal calls fill one bucket";
    for (usize i = 1; i < 24; ++i)
        EXPECT_EQ(e.histogram[i], 0u) << i;
}

TEST(ScopeDetail, NothingToDescribeLeavesAnInvalidSummary)
{
    DetailRig rig;
    u32 const a = rig.source.Name("A");
    // Gives the name an id without recording a call, so the choice is a known name with nothing to
    // show.
    rig.source.Name("Elsewhere");
    for (u64 f = 0; f < 2; ++f)
        FixedSource::AddThread(rig.source.AddFrame(f, f * 100, f * 100 + 100), 0).events.PushBack(Scope(a, 0, f * 100 + 10, f * 100 + 20));
    rig.Show(0, 1, "Elsewhere");
    EXPECT_FALSE(rig.detail->Describe().valid);
    u64 start = 0;
    u64 end = 0;
    EXPECT_FALSE(rig.detail->LongestCall(start, end));
    rig.focus->ChooseName(a, false);
    // Choosing a name that has calls makes the summary valid again; an empty result does not
    // stick.
    EXPECT_TRUE(rig.detail->Describe().valid);
    // A span that excludes every call.
    rig.focus->SetSpan(30, 90);
    EXPECT_FALSE(rig.detail->Describe().valid);
    // The same id as a GPU pass is another name.
    rig.focus->ClearSpan();
    rig.focus->ChooseName(a, true);
    EXPECT_FALSE(rig.detail->Describe().valid);
    rig.focus->ClearName();
    EXPECT_FALSE(rig.detail->Describe().valid);
    EXPECT_TRUE(rig.detail->SummaryLine().IsEmpty());
}

} // namespace
} // namespace foundation::profiler::gui::testing
