// Values in a range: snapping, bounds, ratios, user and code changes, and
// the progress bar that draws one.
#include "Foundation/Gui/DispatcherTestSupport.h"
#include "Foundation/Gui/NodeTestSupport.h"
#include "Foundation/Gui/Nodes/ActionManager.h"
#include "Foundation/Gui/Widgets/ProgressBar.h"
#include "Foundation/Gui/Widgets/RangeValue.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace foundation::gui
{
namespace
{


constexpr f64 kInf = std::numeric_limits<f64>::infinity();

// Sets only the limits and the step. The other fields keep their defaults, so a test that needs a
// page, an open end or an exponential scale adds it afterwards.
RangeValue RangeOf(f64 min, f64 max, f64 step)
{
    RangeValue range;
    range.min = min;
    range.max = max;
    range.step = step;
    return range;
}

TEST(RangeValueRules, ConstrainSnapsFromMinThenClamps)
{
    struct Case
    {
        RangeValue range;
        f64 in;
        f64 out;
    };
    // With the page shown, the highest value is the start of the last page, 10 - 3 = 7, so 9 comes
    // back as 7.
    RangeValue paged = RangeOf(0.0, 10.0, 0.0);
    paged.pageShown = true;
    paged.pageSize = 3.0;
    RangeValue greater = RangeOf(0.0, 10.0, 0.0);
    greater.allowGreater = true;
    // Steps are counted from the minimum: 4 in 1..10 by 2 lies at 1.5 steps, rounds to 2 and gives
    // 5. The maximum can be reached even off the grid, as 10 in 0..1 by 0.3 gives 1 and not 0.9.
    // When the limits are the wrong way round, as in 5..1, the minimum wins. A step of 0.0000001
    // counts as having no decimals, so 2.6 ends up as 3.
    Case const cases[] = {
        {RangeOf(0.0, 1.0, 0.1), 0.34, 0.3},
        {RangeOf(0.0, 1.0, 0.1), 0.36, 0.4},
        {RangeOf(1.0, 10.0, 2.0), 4.0, 5.0},
        {RangeOf(1.0, 10.0, 2.0), 2.9, 3.0},
        {RangeOf(0.0, 1.0, 0.3), 0.95, 0.9},
        {RangeOf(0.0, 1.0, 0.3), 10.0, 1.0},
        {RangeOf(0.0, 10.0, 0.0000001), 2.6, 3.0},
        {RangeOf(5.0, 1.0, 0.0), 3.0, 5.0},
        {paged, 9.0, 7.0},
        {greater, 20.0, 20.0},
        {RangeOf(0.0, 1.0, 0.1), kInf, 1.0},
        {RangeOf(0.0, 1.0, 0.1), -kInf, 0.0},
        {RangeOf(0.0, 1.0, 0.1), 1e300, 1.0},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.range.Constrain(c.in), c.out) << c.in << " in " << c.range.min << ".." << c.range.max;
    // In doubles 3 * 0.1 is 0.30000000000000004, so the exact comparisons above hold only because
    // the snapped value is rounded to the step's decimals.
    EXPECT_NE(3.0 * 0.1, 0.3) << "the decimal rounding is what gives 0.3";
    EXPECT_EQ(paged.Upper(), 7.0);
    EXPECT_EQ(paged.FromRatio(1.0), 7.0);
    // The value may lie above the maximum here, but the ratio still stops at 1.
    greater.value = 20.0;
    EXPECT_EQ(greater.Ratio(), 1.0);
}

TEST(RangeValueRules, DecimalsRatiosAndKeySteps)
{
    struct Case
    {
        f64 step;
        int decimals;
    };
    // Without a positive step three decimals are used. The step of 0.0000001 yields 0, which is
    // what the 2.6 case in the test above depends on.
    for (Case const c : {Case{0.0, 3}, {-1.0, 3}, {1.0, 0}, {0.5, 1}, {0.1, 1}, {0.25, 2}, {0.001, 3},
                         {0.0000001, 0}, {0.00000123, 8}, {0.123456789, 7}})
        EXPECT_EQ(RangeOf(0.0, 1.0, c.step).Decimals(), c.decimals) << c.step;

    RangeValue log = RangeOf(1.0, 1000.0, 0.0);
    log.exponential = true;
    // On the exponential scale the middle is the geometric mean, the square root of 1 * 1000,
    // about 31.62.
    EXPECT_NEAR(log.FromRatio(0.5), 31.62, 0.01);
    log.value = log.FromRatio(0.5);
    EXPECT_NEAR(log.Ratio(), 0.5, 1e-6);
    // A logarithm needs a minimum above 0, so with 0 the same range falls back to the linear
    // middle of 500.
    log.min = 0.0;
    EXPECT_DOUBLE_EQ(log.FromRatio(0.5), 500.0) << "linear from min 0";
    EXPECT_EQ(RangeOf(5.0, 1.0, 0.0).Ratio(), 0.0);

    RangeValue range = RangeOf(0.0, 100.0, 0.0);
    EXPECT_EQ(range.KeyStep(), 5.0);
    EXPECT_EQ(range.PageStep(), 10.0);
    range.step = 1.0;
    // A page size takes precedence over the default page step. The page is not marked as shown, so
    // it sets the step without lowering the upper limit.
    range.pageSize = 25.0;
    EXPECT_EQ(range.PageStep(), 25.0);

    struct Round
    {
        f64 in;
        f64 out;
    };
    // 4503599627370497 is 2^52 + 1. Doubles of that size have no fraction, and adding 0.5 before a
    // floor would round to the next even number, so such values must come back untouched.
    for (Round const r : {Round{2.5, 3.0}, {-2.5, -3.0}, {0.49, 0.0}, {1e300, 1e300}, {-kInf, -kInf},
                          {4503599627370497.0, 4503599627370497.0}})
        EXPECT_EQ(RangeValue::RoundHalfAway(r.in), r.out) << r.in;
    EXPECT_TRUE(std::isnan(RangeValue::RoundHalfAway(std::nan(""))));
}

// Logs the two callbacks and the two events in one list, which fixes their order relative to each
// other: the callback comes before its event. The handlers point back to this object, so it must
// not be copied and has to live as long as the bar reports to it.
class RecordedRange
{
public:
    explicit RecordedRange(ProgressBar& bar)
    {
        bar.SetOnValueChanging([this](f64 v) { log.push_back("changing " + std::to_string(v)); });
        bar.SetOnValueChanged([this](f64 v) { log.push_back("changed " + std::to_string(v)); });
        bar.AddEventListener(EventType::Input, [this](Event const&) { log.push_back("input"); });
        bar.AddEventListener(EventType::Change, [this](Event const&) { log.push_back("change"); });
    }
    std::vector<std::string> log;
};

// Counts the internal change notice, which also runs for changes made by code. That lets a test
// tell a setter that did nothing from one that was merely silent.
class CountingBar final : public ProgressBar
{
public:
    void OnRangeChange() override
    {
        ++rangeChanges;
        ProgressBar::OnRangeChange();
    }
    int rangeChanges = 0;
};

TEST(RangeWidgetChanges, UsersReportEveryStepAndCommitOnce)
{
    auto bar = core::MakeRef<CountingBar>(core::DefaultAllocator());
    bar->SetMax(10.0);
    RecordedRange recorded(*bar);
    bar->ChangeByUser(2.0, false);
    bar->ChangeByUser(3.0, false);
    bar->Commit();
    // The 3 is already committed, so the second call adds nothing to the log.
    bar->Commit();
    std::vector<std::string> const expected = {"changing 2.000000", "input", "changing 3.000000", "input",
                                               "changed 3.000000", "change"};
    EXPECT_EQ(recorded.log, expected);

    recorded.log.clear();
    bar->ChangeByUser(4.0, true);
    EXPECT_EQ(recorded.log.size(), 4u) << "a key press reports input and change at once";
    recorded.log.clear();
    // The first call moves to 5 without committing, so the committed value is still 4. The second
    // does not move the value but still has a change to commit.
    bar->ChangeByUser(5.0, false);
    bar->ChangeByUser(5.0, true);
    EXPECT_EQ(recorded.log.back(), "change") << "an unmoved final change still commits";

    recorded.log.clear();
    int const before = bar->rangeChanges;
    bar->SetValue(5.0);
    EXPECT_EQ(bar->rangeChanges, before) << "the current value changes nothing";
    bar->SetValue(7.0);
    // Lowering the maximum pulls the 7 down to 6 and takes the committed value along, without any
    // report.
    bar->SetMax(6.0);
    EXPECT_EQ(bar->GetValue(), 6.0);
    EXPECT_EQ(bar->GetCommittedValue(), 6.0) << "code moves the committed value silently";
    EXPECT_TRUE(recorded.log.empty());

    bar->SetStep(-1.0);
    EXPECT_EQ(bar->GetStep(), 0.0);
    // A negative step is stored as 0, so the -5 that follows is no change and must not notify
    // again.
    int const settled = bar->rangeChanges;
    bar->SetStep(-5.0);
    EXPECT_EQ(bar->rangeChanges, settled);
}

TEST(RangeWidgetChanges, NonFiniteInputStaysClean)
{
    auto bar = core::MakeRef<ProgressBar>(core::DefaultAllocator());
    RecordedRange recorded(*bar);
    bar->SetValue(0.5);
    // The bar is not reset between rounds, so each bad number also meets limits left by the one
    // before. Only NaN is ruled out, since infinite values are allowed to remain.
    for (f64 const bad : {std::nan(""), kInf, -kInf, 1e300, -1e300})
    {
        bar->SetValue(bad);
        EXPECT_FALSE(std::isnan(bar->GetValue()));
        bar->SetMin(bad);
        bar->SetMax(bad);
        bar->SetStep(bad);
        bar->SetPageSize(bad);
        bar->ChangeByUser(bad, true);
        EXPECT_FALSE(std::isnan(bar->GetValue())) << bad;
        EXPECT_FALSE(std::isnan(bar->GetRatio())) << bad;
    }
    // A stepped range whose bound becomes infinite has no step to snap to.
    auto stepped = core::MakeRef<ProgressBar>(core::DefaultAllocator());
    stepped->SetStep(1000.0);
    // Snapping would compute infinity minus infinity, which is NaN. The value has to follow the
    // minimum to infinity instead, even past the maximum.
    stepped->SetMin(kInf);
    EXPECT_EQ(stepped->GetValue(), kInf);
    stepped->SetMin(-kInf);
    EXPECT_FALSE(std::isnan(stepped->GetValue()));
}

TEST(RangeWidgetChanges, BindingsReadingTheValueReRunOnChange)
{
    auto bar = core::MakeRef<ProgressBar>(core::DefaultAllocator());
    struct Counter final : Observer
    {
        void Invalidate() override { ++count; }
        int count = 0;
    } observer;
    {
        // Reads inside the scope register the bar with the observer, and two reads count as one
        // source, so one change invalidates once. The block ends the scope before SetValue.
        Observer::Scope const scope(&observer);
        (void)bar->GetValue();
        (void)bar->GetValue();
    }
    EXPECT_EQ(observer.SourceCount(), 1u);
    bar->SetValue(0.25);
    EXPECT_EQ(observer.count, 1);
}

// Boxes drawn by a bar: x, width and fill colour of each.
struct DrawnBox
{
    f32 x;
    f32 width;
    core::Color fill;
};

// Reads the boxes back from the vertices, six to a box for its two triangles, in drawing order:
// the track first, then the fill or band.
std::vector<DrawnBox> DrawBar(ProgressBar& bar)
{
    testing::DrawFixture draw;
    bar.OnDraw(draw.ctx, bar.GetLocalBounds());
    std::vector<DrawnBox> boxes;
    auto const& vertices = draw.Batch().m_boxVertices;
    for (u64 i = 0; i + 5 < vertices.Size(); i += 6)
    {
        f32 left = vertices[i].position.x;
        f32 right = left;
        for (u64 k = i; k < i + 6; ++k)
        {
            left = core::Min(left, vertices[k].position.x);
            right = core::Max(right, vertices[k].position.x);
        }
        // The drawn quad can reach past the box it shows. Only the centre is taken from the
        // corners; the width comes from the half size stored in the vertex.
        f32 const half = vertices[i].halfSize.x;
        f32 const centre = (left + right) * 0.5f;
        boxes.push_back({centre - half, half * 2.0f, vertices[i].fill});
    }
    return boxes;
}

TEST(ProgressBarDrawing, FillsFromTheStartEdgeAndSweepsABand)
{
    ProgressBar bar;
    EXPECT_EQ(testing::Text(bar.GetTag()), "progressbar");
    EXPECT_EQ(bar.MeasureContent(core::Float2(999.0f, 999.0f)).x, 160.0f);
    EXPECT_EQ(bar.MeasureContent(core::Float2(0.0f, 0.0f)).y, 10.0f);
    bar.SetSize(core::Float2(200.0f, 10.0f));
    ASSERT_EQ(DrawBar(bar).size(), 1u) << "value 0: the track alone";

    bar.SetValue(0.5);
    // Half of 200 px is a fill of 100, starting at 0, or at 200 - 100 = 100 from right to left.
    std::vector<DrawnBox> boxes = DrawBar(bar);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NEAR(boxes[1].x, 0.0f, 0.01f);
    EXPECT_NEAR(boxes[1].width, 100.0f, 0.01f);
    EXPECT_TRUE(testing::NearColor(boxes[0].fill, core::Color(0.24f, 0.26f, 0.30f, 1.0f)));
    EXPECT_TRUE(testing::NearColor(boxes[1].fill, core::Color(0.31f, 0.63f, 0.85f, 1.0f)));
    bar.SetDirectionName(u8"rtl");
    boxes = DrawBar(bar);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NEAR(boxes[1].x, 100.0f, 0.01f) << "the right half in RTL";
    bar.SetDirectionName(u8"ltr");

    bar.SetValue(1.5);
    EXPECT_EQ(bar.GetValue(), 1.0);

    ProgressBar sweep;
    sweep.SetSize(core::Float2(300.0f, 10.0f));
    sweep.SetIndeterminate(true);
    // The band is still wholly outside the bar, so only the track is drawn.
    EXPECT_EQ(DrawBar(sweep).size(), 1u) << "phase 0: the band ends at the start edge";
    EXPECT_FALSE(sweep.IsSweeping()) << "no action manager, no sweep";
    EXPECT_EQ(sweep.GetSweepPhase(), 0.0f);
}

TEST(ProgressBarSweep, PhaseFollowsTimeAndADestroyedBarIsDropped)
{
    testing::DispatcherRig rig;
    auto bar = core::MakeRef<ProgressBar>(core::DefaultAllocator());
    rig.root->AddChild(bar.Get());
    bar->SetSize(core::Float2(300.0f, 10.0f));
    bar->SetIndeterminate(true);
    ActionManager& actions = rig.context->GetActionManager();
    // The context may already have actions of its own, so the checks compare against this count
    // and not against 0.
    usize const base = actions.Count();
    testing::DrawFixture draw;
    // Drawing is what starts the sweep; setting the mode alone does not.
    bar->OnDraw(draw.ctx, bar->GetLocalBounds());
    ASSERT_TRUE(bar->IsSweeping());
    bar->OnDraw(draw.ctx, bar->GetLocalBounds());
    EXPECT_EQ(actions.Count(), base + 1) << "one sweep however often it draws";
    constexpr core::Duration kTenth = 100'000'000;
    // Seven tenths of a second bring the phase to 0.5, so one sweep takes 1.4 s. The 14 ticks
    // further down add exactly one more sweep and must return to the same phase.
    for (int i = 0; i < 7; ++i)
        actions.Update(kTenth, {});
    EXPECT_NEAR(bar->GetSweepPhase(), 0.5f, 1e-4f);
    for (int i = 0; i < 14; ++i)
        actions.Update(kTenth, {});
    EXPECT_NEAR(bar->GetSweepPhase(), 0.5f, 1e-4f) << "2.1 s";
    std::vector<DrawnBox> const boxes = DrawBar(*bar);
    ASSERT_EQ(boxes.size(), 2u);
    // The band is a third of the 300 px bar and travels from -100 to 300. At phase 0.5 it has
    // covered 200 of those 400 px and starts at 100.
    EXPECT_NEAR(boxes[1].x, 100.0f, 0.01f);
    EXPECT_NEAR(boxes[1].width, 100.0f, 0.01f);

    bar->SetIndeterminate(true);
    EXPECT_NEAR(bar->GetSweepPhase(), 0.5f, 1e-4f) << "the same mode does not restart";
    bar->SetIndeterminate(false);
    // The action is removed on its next tick and not by the setter, so an update is needed before
    // the count drops.
    actions.Update(kTenth, {});
    EXPECT_FALSE(bar->IsSweeping());
    EXPECT_EQ(actions.Count(), base);

    bar->SetIndeterminate(true);
    bar->OnDraw(draw.ctx, bar->GetLocalBounds());
    ASSERT_EQ(actions.Count(), base + 1);
    // Taking the bar out of the tree and clearing the pointer destroys it while its action is
    // still registered. The next update must drop that action without touching the bar.
    rig.root->RemoveChild(bar.Get());
    bar = nullptr;
    actions.Update(kTenth, {});
    EXPECT_EQ(actions.Count(), base) << "the destroyed bar's sweep ends at its next tick";
}

} // namespace
} // namespace foundation::gui
