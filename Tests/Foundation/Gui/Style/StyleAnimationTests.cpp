/*
 * Runs style transitions and keyframe animations through a real context, scene root and style
 * manager, and checks the values that reach the widget and the end events it hears. The scene
 * helpers parse a stylesheet, style the tree once, and then move time on by explicit steps, so no
 * test depends on a clock. A typical test changes a class or inline style, runs a frame of zero
 * seconds to let the restyle start the motion, and then steps to times whose linear values are
 * easy to work out. Other tests work below the scene, on composed specs, single tracks and key
 * sorting.
 */
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Style/CssParser.h"
#include "Foundation/Gui/Style/StyleAnimation.h"
#include "Foundation/Gui/Style/Tween.h"

#include "Foundation/Gui/GuiTestSupport.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::Text;
using foundation::gui::testing::View;

// One second in the units of core::Duration. Frame multiplies by it, so 0.25 seconds becomes
// 250000000.
constexpr core::Duration kAnimSecond = 1000000000;

// A styled widget on a root that runs actions: each frame advances the
// actions, then restyles, as a host does.
struct AnimatedScene
{
    // Styles the box once before the test body runs, so that a later change has old values to
    // start from. The listeners capture this, so a scene has to stay at one address while its
    // widget can still send events.
    explicit AnimatedScene(char const* css)
    {
        styles.SetStyleSheet(CSSParser::Parse(View(css), u8"test", nullptr));
        widget = core::MakeRef<UIWidget>(core::DefaultAllocator());
        widget->SetTag(u8"box");
        root->AddChild(widget.Get());
        styles.ApplyTree(*root);
        widget->AddEventListener(EventType::TransitionEnd, [this](Event const& event) { Heard("transitionend", event); });
        widget->AddEventListener(EventType::AnimationEnd, [this](Event const& event) { Heard("animationend", event); });
    }

    // Turns an end event into one line of text, such as "transitionend opacity 1.000000", so that
    // type, name and elapsed time are compared together. std::to_string writes six decimals, which
    // is why the expected strings carry them.
    void Heard(char const* type, Event const& event)
    {
        // The cast is unchecked and holds only because Heard is registered for the two motion end
        // events alone.
        auto const& motion = static_cast<MotionEndEvent const&>(event);
        ends.push_back(std::string(type) + " " + Text(motion.m_name) + " " + std::to_string(motion.m_elapsed));
    }

    // Advances the actions by the given time and then restyles. Motion started by the restyle
    // therefore gets its first time step in the next call, and Frame(0.0) after a style change
    // starts the motion at time zero without moving anything else on.
    void Frame(f64 seconds)
    {
        context->Update(static_cast<core::Duration>(seconds * static_cast<f64>(kAnimSecond)));
        styles.ApplyTree(*root);
    }

    // Null when the widget has no running animation, so tests assert on it before they use it.
    StyleAnimation* Animation() const { return styles.AnimationOf(*widget); }

    // Has to stay above root, whose initializer uses it, because members are initialized in the
    // order of their declaration.
    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    StyleManager styles;
    core::RefPtr<UIWidget> widget;
    std::vector<std::string> ends;
};

// The delay is 0.5 s and the run 1 s. The frames add up to 0.25 s, still in the delay, then 1.0 s,
// which is 0.5 s into the run and so alpha 0.5, then 1.5 s, the exact end.
TEST(StyleTransitions, ADelayedTransitionHoldsEasesAndEndsOnTheComputedValue)
{
    AnimatedScene scene("box { opacity: 1; transition: opacity 1s linear 0.5s; }");
    EXPECT_FLOAT_EQ(scene.widget->GetAlpha(), 1.0f);
    scene.widget->SetInlineStyle(u8"opacity", u8"0");
    scene.Frame(0.0);
    ASSERT_NE(scene.Animation(), nullptr);
    EXPECT_FLOAT_EQ(scene.widget->GetAlpha(), 1.0f);
    scene.Frame(0.25);
    EXPECT_FLOAT_EQ(scene.widget->GetAlpha(), 1.0f) << "the delay shows the start value";
    scene.Frame(0.75);
    EXPECT_NEAR(scene.widget->GetAlpha(), 0.5f, 1e-4f);
    EXPECT_TRUE(scene.ends.empty());
    scene.Frame(0.5);
    EXPECT_FLOAT_EQ(scene.widget->GetAlpha(), 0.0f);
    // The elapsed time in the event is the duration of 1 s and leaves out the 0.5 s of delay.
    EXPECT_EQ(scene.ends, std::vector<std::string>{"transitionend opacity 1.000000"});
    // One more frame after the end: the animation is gone by then, and the alpha must stay at the
    // computed 0 and not jump back.
    scene.Frame(0.1);
    EXPECT_EQ(scene.Animation(), nullptr);
    EXPECT_FLOAT_EQ(scene.widget->GetAlpha(), 0.0f);
}

// Against exact arithmetic: a display at a steady rate hands the context the
// nanoseconds between its frame stamps, and a transition or a keyframe
// animation ends on the frame whose sum of them reaches its delay plus its
// iterations, at any frame rate.
TEST(StyleTransitions, TransitionsAndAnimationsEndOnTheFrameThatReachesTheirEndAtEveryFrameRate)
{
    struct Case
    {
        char const* css;
        bool transition;
        // Seconds from the start to the expected end, delay included. For the keyframe case that
        // is 0.25 + 2 * 0.5 = 1.25.
        long double end;
        int hz;
    };
    char const* const fade = "box { opacity: 1; transition: opacity 1s linear; }";
    char const* const twice =
        "@keyframes f { from { opacity: 0; } to { opacity: 1; } } box { animation: f 0.5s linear 0.25s 2; }";
    Case const cases[] = {{fade, true, 1.0L, 30},   {fade, true, 1.0L, 60},    {fade, true, 1.0L, 144},
                          {fade, true, 1.0L, 240},  {twice, false, 1.25L, 60}, {twice, false, 1.25L, 144},
                          {twice, false, 1.25L, 240}};
    for (Case const& c : cases)
    {
        AnimatedScene scene(c.css);
        // A transition needs a changed value to start, whereas the keyframe animation starts from
        // the stylesheet alone.
        if (c.transition)
            scene.widget->SetInlineStyle(u8"opacity", u8"0");
        scene.Frame(0.0);
        ASSERT_NE(scene.Animation(), nullptr) << c.css;
        core::Duration stamp = 0;
        // Goes two frames past the end, so an event that is sent twice would be caught as well as
        // one that is late.
        for (int frame = 1; frame <= int(c.end * c.hz) + 2; ++frame)
        {
            // Each stamp is computed from the frame number, so rounding does not add up. At 60 Hz
            // the first stamps are 16666667, 33333333 and 50000000, and the steps between them
            // differ by a nanosecond.
            core::Duration const next = std::llround(frame * 1e9L / c.hz);
            scene.context->Update(next - stamp);
            scene.styles.ApplyTree(*scene.root);
            stamp = next;
            bool const reached = static_cast<long double>(stamp) / 1e9L >= c.end;
            // Checked on every frame, so an event one frame early fails just as one a frame late
            // does.
            ASSERT_EQ(scene.ends.size(), reached ? 1u : 0u) << c.css << " at " << c.hz << " Hz, frame " << frame;
        }
    }
}

// Halfway from 1 to 0 the target flips back to 1. The new run covers 0.5 to 1 in a full second, so
// half a second later the alpha is 0.75, not yet 1.
TEST(StyleTransitions, ARestartGoesOnFromTheValueOnScreenWithoutAnEvent)
{
    AnimatedScene scene("box { opacity: 1; transition: opacity 1s linear; }");
    scene.widget->SetInlineStyle(u8"opacity", u8"0");
    scene.Frame(0.0);
    scene.Frame(0.5);
    EXPECT_NEAR(scene.widget->GetAlpha(), 0.5f, 1e-4f);
    scene.widget->SetInlineStyle(u8"opacity", u8"1");
    scene.Frame(0.0);
    ASSERT_NE(scene.Animation(), nullptr);
    // The new run replaces the track for opacity; two tracks for one property would compete for
    // the value.
    EXPECT_EQ(scene.Animation()->TrackCount(), 1u);
    EXPECT_NEAR(scene.widget->GetAlpha(), 0.5f, 1e-4f);
    scene.Frame(0.5);
    EXPECT_NEAR(scene.widget->GetAlpha(), 0.75f, 1e-4f);
    scene.Frame(0.5);
    EXPECT_FLOAT_EQ(scene.widget->GetAlpha(), 1.0f);
    // One event in all: the run that was cut short at 0.5 s sends none.
    EXPECT_EQ(scene.ends, std::vector<std::string>{"transitionend opacity 1.000000"});
}

// A delay of -0.25 s counts as time already spent, so the first frame shows a quarter of the way
// from 1 to 0, which is 0.75.
TEST(StyleTransitions, ANegativeDelayStartsPartWay)
{
    AnimatedScene scene("box { opacity: 1; transition: opacity 1s linear -0.25s; }");
    scene.widget->SetInlineStyle(u8"opacity", u8"0");
    scene.Frame(0.0);
    EXPECT_NEAR(scene.widget->GetAlpha(), 0.75f, 1e-4f);
}

// Four properties change at once, but "all" starts tracks only for opacity and width, whose values
// can be interpolated. A property named outright, like display in the second scene, gets a track
// even though its keywords have nothing in between.
TEST(StyleTransitions, AllCoversInterpolableGrammarsAndNamedKeywordsTransitionToo)
{
    {
        AnimatedScene scene("box { opacity: 1; width: 10px; display: flex; font-family: A;"
                            " transition: all 1s linear; }");
        scene.widget->SetInlineStyle(u8"opacity", u8"0");
        scene.widget->SetInlineStyle(u8"width", u8"20px");
        scene.widget->SetInlineStyle(u8"display", u8"none");
        scene.widget->SetInlineStyle(u8"font-family", u8"B");
        scene.Frame(0.0);
        StyleAnimation const* animation = scene.Animation();
        ASSERT_NE(animation, nullptr);
        std::vector<std::string> tracked;
        for (usize i = 0; i < animation->TrackCount(); ++i)
            tracked.push_back(Text(animation->TrackAt(i)->m_property.View()));
        EXPECT_EQ(tracked, (std::vector<std::string>{"opacity", "width"}));
    }
    {
        AnimatedScene scene("box { display: flex; transition: display 1s; }");
        scene.widget->SetInlineStyle(u8"display", u8"none");
        scene.Frame(0.0);
        ASSERT_NE(scene.Animation(), nullptr);
        EXPECT_EQ(Text(scene.Animation()->TrackAt(0)->m_property.View()), "display");
    }
}

// The plain box rule sets no opacity, so the old value is missing when the class comes and the new
// one is missing when it goes. In both cases the initial value 1 stands in.
TEST(StyleTransitions, AppearingAndVanishingPropertiesUseTheInitialValue)
{
    AnimatedScene scene("box { transition: opacity 1s linear; } box.dim { opacity: 0; }");
    scene.widget->AddClasses(u8"dim");
    scene.Frame(0.0);
    ASSERT_NE(scene.Animation(), nullptr);
    EXPECT_FLOAT_EQ(scene.widget->GetAlpha(), 1.0f) << "starts from the initial opacity";
    scene.Frame(0.5);
    EXPECT_NEAR(scene.widget->GetAlpha(), 0.5f, 1e-4f);
    // Completes the one-second run, so the way back starts from a settled 0 and not from a value
    // in the middle. A quarter second of 0 to 1 then gives 0.25.
    scene.Frame(0.5);
    scene.widget->RemoveClasses(u8"dim");
    scene.Frame(0.0);
    scene.Frame(0.25);
    EXPECT_NEAR(scene.widget->GetAlpha(), 0.25f, 1e-4f) << "ends at the initial opacity";
}

// The tween has no duration and so holds 0.8 at once. A quarter second into the transition alone
// the alpha would be 0.75, so reading 0.8 shows that the tween is applied on top.
TEST(StyleTransitions, TweenMotionIsLaidOverAnimatedValues)
{
    AnimatedScene scene("box { opacity: 1; transition: opacity 1s linear; }");
    scene.widget->SetInlineStyle(u8"opacity", u8"0");
    scene.Frame(0.0);
    scene.widget->Animate(u8"opacity", u8"0.8", 0.0f, u8"linear");
    scene.Frame(0.25);
    EXPECT_FLOAT_EQ(scene.widget->GetAlpha(), 0.8f);
}

TEST(StyleTransitions, ADestroyedNodeStopsTheActionSilently)
{
    AnimatedScene scene("box { opacity: 1; transition: opacity 1s linear; }");
    scene.widget->SetInlineStyle(u8"opacity", u8"0");
    scene.Frame(0.0);
    // An owning reference, so that the animation outlives its node and can still be called at the
    // end of the test.
    core::RefPtr<StyleAnimation> const animation(scene.Animation());
    ASSERT_TRUE(animation);
    scene.root->RemoveChild(scene.widget.Get());
    // Drops the scene's own reference once the root has let go of the widget. From here on
    // Animation() must not be called, as it dereferences the widget.
    scene.widget = core::RefPtr<UIWidget>();
    // Two seconds is past the end of the transition. The action must leave the manager without an
    // event and without touching the lost node.
    scene.Frame(2.0);
    EXPECT_EQ(scene.context->GetActionManager().Count(), 0u);
    EXPECT_TRUE(scene.ends.empty());
    // Applying by hand after the node is gone has to be harmless, and the action must report
    // itself as done.
    animation->ApplyNow();
    EXPECT_TRUE(animation->IsDone());
}

// The listener drops both references to the widget while the event from that widget is still being
// delivered, so the animation and the dispatch must cope with the node going away under them.
TEST(StyleTransitions, AListenerMayRemoveItsNode)
{
    AnimatedScene scene("box { opacity: 1; transition: opacity 1s linear; }");
    scene.widget->AddEventListener(EventType::TransitionEnd, [&](Event const&) {
        scene.root->RemoveChild(scene.widget.Get());
        scene.widget = core::RefPtr<UIWidget>();
    });
    scene.widget->SetInlineStyle(u8"opacity", u8"0");
    scene.Frame(0.0);
    scene.Frame(1.5);
    EXPECT_FALSE(scene.widget);
    // The recording listener from the scene's constructor heard the same event, once.
    EXPECT_EQ(scene.ends.size(), 1u);
    // One more frame shows that nothing left behind still refers to the removed node.
    scene.Frame(0.5);
}

// The property list sets how many specs come out. A shorter list repeats, so the single "1s"
// serves both opacity and color, and an empty easing list gives the default easing.
TEST(StyleTransitions, ComposedListsRepeatAndNoneComposesNothing)
{
    // The spaces around the keyword must be trimmed, or "none" would be taken for a property name.
    EXPECT_TRUE(ComposeTransitions(u8" none ", u8"1s", u8"", u8"").IsEmpty());
    EXPECT_TRUE(ComposeTransitions(u8"", u8"1s", u8"", u8"").IsEmpty());
    Array<TransitionSpec> const specs = ComposeTransitions(u8"opacity, color", u8"1s", u8"", u8"");
    ASSERT_EQ(specs.Size(), 2u);
    EXPECT_EQ(Text(specs[1].m_property.View()), "color");
    EXPECT_FLOAT_EQ(specs[0].m_duration, 1.0f);
    EXPECT_FLOAT_EQ(specs[1].m_duration, 1.0f);
    EXPECT_EQ(specs[1].m_easing.m_kind, Easing().m_kind);
}

} // namespace

namespace
{

StyleValue AnimNumber(f32 number)
{
    StyleValue value;
    value.kind = StyleValueKind::Number;
    value.number = number;
    return value;
}

// Builds a one-second opacity track that is linear between its keys. The keys are stored in the
// order given and are not sorted, so callers pass them by rising offset.
AnimationTrack LinearTrack(std::vector<std::pair<f32, f32>> const& keys)
{
    Easing linear;
    linear.m_kind = 0;
    AnimationTrack track;
    track.m_property = String(u8"opacity");
    track.m_animation = String(u8"a");
    track.m_duration = 1.0f;
    for (auto const& [offset, number] : keys)
        track.m_keys.PushBack(AnimationKey{offset, AnimNumber(number), linear});
    return track;
}

// Reads the track's value at its current time. A missing value fails the test but does not stop
// it, and the number returned then means nothing.
f32 AnimValueNow(AnimationTrack const& track)
{
    StyleValue value;
    EXPECT_TRUE(track.ValueNow(value, nullptr));
    return value.number;
}

// Works on a bare track by setting its time directly, with no scene. The linear keys 0 to 10 make
// the result ten times the progress within the iteration.
TEST(StyleAnimationTracks, ValueNowAfterTheEndAndAtEqualOffsets)
{
    AnimationTrack track = LinearTrack({{0.0f, 0.0f}, {1.0f, 10.0f}});
    track.m_iterations = 2.5f;
    track.m_fill = 1;
    track.m_time = 9.0f;
    EXPECT_TRUE(track.Ended());
    // Time 9 is past the end, so the fill holds the point where 2.5 iterations stop: halfway
    // through the third, or 5.
    EXPECT_NEAR(AnimValueNow(track), 5.0f, 1e-5f);
    // With alternating direction the odd iterations run backwards. Iteration index 2 is even, so
    // the value is the same 5.
    track.m_direction = 2;
    EXPECT_NEAR(AnimValueNow(track), 5.0f, 1e-5f) << "i = 2 runs forwards";
    // Two whole iterations end with index 1, which runs backwards from 10 to 0 and so finishes on
    // 0.
    track.m_iterations = 2.0f;
    EXPECT_NEAR(AnimValueNow(track), 0.0f, 1e-5f) << "alternate over two ends on the start";
    // Without a fill an ended track gives no value at all, and ValueNow says so by returning
    // false.
    track.m_fill = 0;
    StyleValue unused;
    EXPECT_FALSE(track.ValueNow(unused, nullptr));
    // A huge count stays in floating point.
    track.m_iterations = 3.0e38f;
    track.m_fill = 1;
    // Still before the end at 3.0e38, and far beyond what a 64-bit integer can hold, so the
    // iteration index cannot go through an integer conversion.
    track.m_time = 2.0e38f;
    StyleValue huge;
    EXPECT_TRUE(track.ValueNow(huge, nullptr));

    // Two keys share the offset 0.5, which makes the value jump from 4 to 8 there. At 0.25 the
    // segment 0 to 4 gives 2, and at 0.75 the segment 8 to 10 gives 9.
    AnimationTrack steps = LinearTrack({{0.0f, 0.0f}, {0.5f, 4.0f}, {0.5f, 8.0f}, {1.0f, 10.0f}});
    steps.m_time = 0.75f;
    EXPECT_NEAR(AnimValueNow(steps), 9.0f, 1e-5f) << "past the shared offset the later key starts";
    steps.m_time = 0.25f;
    EXPECT_NEAR(AnimValueNow(steps), 2.0f, 1e-5f);
}

// The two keys at 0.5 hold 2 and 4 and must come out in that order. The sort has to be stable,
// since the order at a shared offset decides which value ends one segment and which starts the
// next.
TEST(StyleAnimationTracks, SortingKeepsBlockOrderAtEqualOffsets)
{
    Array<AnimationKey> keys;
    for (auto const& [offset, number] : {std::pair{1.0f, 1.0f}, {0.5f, 2.0f}, {0.0f, 3.0f}, {0.5f, 4.0f}})
        keys.PushBack(AnimationKey{offset, AnimNumber(number), Easing()});
    StyleAnimation::SortKeys(keys);
    std::vector<f32> order;
    for (AnimationKey const& key : keys)
        order.push_back(key.m_value.number);
    EXPECT_EQ(order, (std::vector<f32>{3.0f, 2.0f, 4.0f, 1.0f}));
}

// The missing end of each animation is filled with the computed opacity of 1. "in" runs from 0 to
// 1 and shows 0.25 after a quarter second, while "out" runs from 1 to 0 and shows 0.75.
TEST(StyleKeyframes, OneBlockUsesTheComputedValueAsTheOtherEnd)
{
    AnimatedScene scene("@keyframes in { from { opacity: 0; } } @keyframes out { to { opacity: 0; } }"
                        " box { opacity: 1; } box.in { animation: in 1s linear; } box.out { animation: out 1s linear; }");
    scene.widget->AddClasses(u8"in");
    scene.Frame(0.0);
    ASSERT_NE(scene.Animation(), nullptr);
    EXPECT_FLOAT_EQ(scene.widget->GetAlpha(), 0.0f);
    scene.Frame(0.25);
    EXPECT_NEAR(scene.widget->GetAlpha(), 0.25f, 1e-4f);
    // Swapping the classes drops "in" a quarter of the way through, and the expected events at the
    // end show that it sends none.
    scene.widget->RemoveClasses(u8"in");
    scene.widget->AddClasses(u8"out");
    scene.Frame(0.0);
    scene.Frame(0.25);
    EXPECT_NEAR(scene.widget->GetAlpha(), 0.75f, 1e-4f);
    // Past the end with no fill, so the widget goes back to the computed opacity 1 and does not
    // stay at the last key's 0.
    scene.Frame(1.0);
    EXPECT_FLOAT_EQ(scene.widget->GetAlpha(), 1.0f);
    EXPECT_EQ(scene.ends, std::vector<std::string>{"animationend out 1.000000"});
}

TEST(StyleKeyframes, ShorthandsBlockEasingsAndCounts)
{
    AnimatedScene scene("@keyframes m { from { margin: 0px; animation-timing-function: steps(2); } to { margin: 8px; } }"
                        " box { animation: m 1s linear 2 alternate forwards; }");
    scene.Frame(0.0);
    StyleAnimation const* animation = scene.Animation();
    ASSERT_NE(animation, nullptr);
    // The margin shorthand inside the keyframes becomes one track for each side.
    EXPECT_EQ(animation->TrackCount(), 4u);
    scene.Frame(0.3);
    StyleValue top;
    ASSERT_TRUE(animation->TrackValue(u8"margin-top", top));
    EXPECT_NEAR(top.length.value, 0.0f, 1e-5f) << "the block's steps(2) shapes its segment";
    // The total is now 0.7 s, past the middle, where steps(2) has made its first jump to half of
    // 8px.
    scene.Frame(0.4);
    ASSERT_TRUE(animation->TrackValue(u8"margin-top", top));
    EXPECT_NEAR(top.length.value, 4.0f, 1e-5f);
    // Brings the total to 2.2 s, past both iterations. The event's elapsed time covers the two of
    // them, not the time that actually went by.
    scene.Frame(1.5);
    EXPECT_EQ(scene.ends, std::vector<std::string>{"animationend m 2.000000"});
    ASSERT_TRUE(animation->TrackValue(u8"margin-top", top));
    EXPECT_NEAR(top.length.value, 0.0f, 1e-5f) << "alternate over two ends on the start, filled";
}

// Follows one endless animation through a pause, a resume and a change of name. Each class change
// is followed by a frame of zero seconds, so that the new style takes effect before more time
// passes.
TEST(StyleKeyframes, InfiniteZeroPausedAndRestarted)
{
    AnimatedScene scene("@keyframes f { from { opacity: 0; } to { opacity: 1; } }"
                        " box { animation: f 1s linear infinite; }"
                        " box.paused { animation-play-state: paused; } box.other { animation-name: g; }");
    scene.Frame(0.0);
    // Ten whole iterations and a quarter: the alpha of 0.25 depends only on the part within the
    // current iteration.
    scene.Frame(10.25);
    ASSERT_NE(scene.Animation(), nullptr);
    EXPECT_FALSE(scene.Animation()->WaitsForEnd()) << "an infinite track has no end to wait for";
    EXPECT_NEAR(scene.widget->GetAlpha(), 0.25f, 1e-3f);
    scene.widget->AddClasses(u8"paused");
    scene.Frame(0.0);
    scene.Frame(0.5);
    EXPECT_NEAR(scene.widget->GetAlpha(), 0.25f, 1e-3f) << "a paused track keeps its time";
    scene.widget->RemoveClasses(u8"paused");
    scene.Frame(0.0);
    scene.Frame(0.25);
    EXPECT_NEAR(scene.widget->GetAlpha(), 0.5f, 1e-3f) << "resumed from the same time";
    // No keyframes are called "g", so the running animation goes away. When the name returns to
    // "f" its time starts at zero, and after 0.1 s the alpha is 0.1 and does not go on from 0.5.
    scene.widget->AddClasses(u8"other");
    scene.Frame(0.0);
    scene.widget->RemoveClasses(u8"other");
    scene.Frame(0.0);
    scene.Frame(0.1);
    EXPECT_NEAR(scene.widget->GetAlpha(), 0.1f, 1e-3f) << "a name changed and back restarts";
    EXPECT_TRUE(scene.ends.empty());

    // A count of zero still waits for its delay. The first frame of 0.25 s lies within the half
    // second, and the next one brings the end event with an elapsed time of 0.
    AnimatedScene zero("@keyframes f { from { opacity: 0; } to { opacity: 1; } }"
                       " box { animation: f 1s linear 0.5s 0; }");
    zero.Frame(0.25);
    EXPECT_TRUE(zero.ends.empty());
    zero.Frame(0.5);
    EXPECT_EQ(zero.ends, std::vector<std::string>{"animationend f 0.000000"});
}

// "none" makes no spec but still uses up its place in the lists, so "b" takes the third duration,
// 3s, and the third count. A single value such as "alternate" is repeated for both names.
TEST(StyleKeyframes, ComposedNamesSkipNoneButKeepItsIndex)
{
    Array<AnimationSpec> const specs =
        ComposeAnimations(u8"a, none, b", u8"1s, 2s, 3s", u8"", u8"", u8"3x, 2., .5", u8"alternate", u8"both", u8"paused");
    ASSERT_EQ(specs.Size(), 2u);
    EXPECT_EQ(Text(specs[0].m_name.View()), "a");
    EXPECT_FLOAT_EQ(specs[0].m_duration, 1.0f);
    EXPECT_EQ(Text(specs[1].m_name.View()), "b");
    EXPECT_FLOAT_EQ(specs[1].m_duration, 3.0f);
    // Only the leading number of "3x" is read.
    EXPECT_FLOAT_EQ(specs[0].m_iterations, 3.0f);
    EXPECT_FLOAT_EQ(specs[1].m_iterations, 0.5f);
    EXPECT_EQ(specs[1].m_direction, 2);
    EXPECT_EQ(specs[1].m_fill, 3);
    EXPECT_EQ(specs[1].m_playState, 1);
    struct Count
    {
        char const* text;
        f32 count;
    };
    // An infinite count is stored as -1, so a written "-1" must not come out the same and is held
    // at 0. Empty and unreadable texts fall back to 1.
    for (Count const c : {Count{"infinite", -1.0f}, Count{"-1", 0.0f}, Count{"", 1.0f}, Count{"x", 1.0f},
                          Count{"2.", 2.0f}})
    {
        Array<AnimationSpec> const one = ComposeAnimations(u8"a", u8"1s", u8"", u8"", View(c.text), u8"", u8"", u8"");
        ASSERT_EQ(one.Size(), 1u);
        EXPECT_FLOAT_EQ(one[0].m_iterations, c.count) << c.text;
    }
    EXPECT_TRUE(ComposeAnimations(u8" none", u8"1s", u8"", u8"", u8"", u8"", u8"", u8"").IsEmpty());
}

// A node that joins the tree later has no earlier style to start from, so it shows opacity 0 at
// once and gets no animation, even though its rule has a transition.
TEST(StyleTransitions, NoTransitionOnTheFirstRestyleAfterEntering)
{
    AnimatedScene scene("box { opacity: 1; transition: opacity 1s linear; } box.entering { opacity: 0; }");
    auto late = core::MakeRef<UIWidget>(core::DefaultAllocator());
    late->SetTag(u8"box");
    late->AddClasses(u8"entering");
    scene.root->AddChild(late.Get());
    // Enter is called by hand ahead of the frame, so the restyle in that frame is the node's first
    // after entering.
    late->Enter();
    scene.Frame(0.0);
    EXPECT_EQ(scene.styles.AnimationOf(*late), nullptr);
    EXPECT_FLOAT_EQ(late->GetAlpha(), 0.0f);
}

} // namespace
namespace
{
// The shorthand's times come back through the time reader, which reads no
// exponent: a long duration keeps its length.
TEST(StyleTransitionsLong, ALongShorthandDurationKeepsItsLength)
{
    // Both times are written out as longhand text and read back. Cut off at an exponent, a text
    // like "1e+06" would leave a duration of 1 second.
    AnimatedScene scene("box { opacity: 1; transition: opacity 1000000s linear 0.0001s; } box.dim { opacity: 0; }");
    scene.widget->AddClasses(u8"dim");
    scene.Frame(0.0);
    ASSERT_NE(scene.Animation(), nullptr);
    AnimationTrack const* track = scene.Animation()->TrackAt(0);
    ASSERT_NE(track, nullptr);
    EXPECT_FLOAT_EQ(track->m_duration, 1000000.0f);
    EXPECT_FLOAT_EQ(track->m_delay, 0.0001f);
    scene.Frame(5.0);
    // Five seconds is nothing against the full duration, so the transition must still be running;
    // a shortened one would have ended and been dropped.
    EXPECT_NE(scene.Animation(), nullptr);
}
} // namespace
namespace
{
// A class change moves longhands to other places in the computed style, or
// keeps them where they were: the transitions start from the old values and
// only for what changed, either way. Expected values are those of a linear
// CSS transition over one second; a longhand that appears or vanishes runs
// from or to its initial value (0 for a margin, 1 for opacity).
struct ReorderCase
{
    char const* name;
    char const* css;
    char const* fromClasses;
    char const* toClasses;
    // The properties expected to have a track, in alphabetical order, because the test sorts the
    // names it finds before comparing.
    std::vector<std::string> tracked;
    f32 alphaAtStart;
    f32 alphaHalfway;
    // The left margin after half a second. Where the margin does not change, as in the first case,
    // this is just its fixed value.
    f32 marginHalfway;
};

TEST(StyleTransitions, TransitionsStartFromTheOldValuesWhereverTheLonghandsMoved)
{
    // Halfway values are the mean of both ends. When the longhands vanish, opacity goes from 0.2
    // to the initial 1 and shows 0.6, and the margin goes from 4 to 0 and shows 2. In the cases
    // with an equal text the opacity is 0.5 before and after, so it may move within the style but
    // must not get a track.
    std::vector<ReorderCase> const cases = {
        {"same places", "#w { opacity: 1; margin-left: 2px; transition: all 1s linear; } #w.b { opacity: 0; }", "",
         "b", {"opacity"}, 1.0f, 0.5f, 2.0f},
        {"a longhand appears after",
         "#w { opacity: 1; transition: all 1s linear; } #w.b { margin-left: 4px; opacity: 0.5; }", "", "b",
         {"margin-left", "opacity"}, 1.0f, 0.75f, 2.0f},
        {"longhands vanish", "#w { transition: all 1s linear; } #w.a { opacity: 0.2; margin-left: 4px; }", "a", "",
         {"margin-left", "opacity"}, 0.2f, 0.6f, 2.0f},
        {"an equal text moves forward",
         "#w { opacity: 0.5; transition: all 1s linear; } .a { margin-left: 4px; }", "a", "", {"margin-left"}, 0.5f,
         0.5f, 2.0f},
        {"a changed text moves forward",
         "#w { opacity: 0.5; transition: all 1s linear; } .a { margin-left: 4px; } #w.b { opacity: 0; }", "a", "b",
         {"margin-left", "opacity"}, 0.5f, 0.25f, 2.0f},
        {"an equal text moves back", "#w { opacity: 0.5; transition: all 1s linear; } .b { margin-left: 4px; }", "",
         "b", {"margin-left"}, 0.5f, 0.5f, 2.0f},
    };
    for (ReorderCase const& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimatedScene scene(c.css);
        // The id comes after the first restyle in the constructor, so the #w rules take effect
        // only in the next frame and may start transitions themselves.
        scene.widget->SetId(u8"w");
        if (*c.fromClasses != 0)
            scene.widget->AddClasses(View(c.fromClasses));
        scene.Frame(0.0);
        // Lets whatever the id and the first classes started run out, since two seconds is longer
        // than any transition here. The second frame leaves the old values settled before the
        // classes change.
        scene.Frame(2.0);
        scene.Frame(2.0);
        if (*c.fromClasses != 0)
            scene.widget->RemoveClasses(View(c.fromClasses));
        if (*c.toClasses != 0)
            scene.widget->AddClasses(View(c.toClasses));
        // Starts the transitions under test without moving them, so the alpha read below is the
        // old value.
        scene.Frame(0.0);
        StyleAnimation const* animation = scene.Animation();
        ASSERT_NE(animation, nullptr);
        std::vector<std::string> tracked;
        for (usize i = 0; i < animation->TrackCount(); ++i)
            tracked.push_back(Text(animation->TrackAt(i)->m_property.View()));
        // The order of the tracks is not what this test is about, so it is evened out before the
        // comparison.
        std::sort(tracked.begin(), tracked.end());
        EXPECT_EQ(tracked, c.tracked);
        EXPECT_NEAR(scene.widget->GetAlpha(), c.alphaAtStart, 1e-4f);
        scene.Frame(0.5);
        EXPECT_NEAR(scene.widget->GetAlpha(), c.alphaHalfway, 1e-4f);
        EXPECT_NEAR(scene.widget->GetLayoutStyle().margin.left, c.marginHalfway, 1e-4f);
    }
}
} // namespace
namespace
{
// Boxes in a group on a root that runs actions, each frame advancing the
// actions and then restyling.
struct GroupScene
{
    // Styles the group while it is still empty. Boxes come later through Add and get their first
    // style in the next frame.
    explicit GroupScene(char const* css)
    {
        styles.SetStyleSheet(CSSParser::Parse(View(css), u8"test", nullptr));
        group = core::MakeRef<UIWidget>(core::DefaultAllocator());
        group->SetTag(u8"group");
        root->AddChild(group.Get());
        styles.ApplyTree(*root);
    }
    // Takes the tree apart from the leaves up while the root, styles and context are all still
    // alive, as members are destroyed only after this body.
    ~GroupScene()
    {
        for (auto& box : boxes)
            group->RemoveChild(box.Get());
        root->RemoveChild(group.Get());
    }

    // Adds a box without restyling it. The returned reference stays good while the scene lives,
    // because the list holds a counted reference and growing the list does not move the widget.
    UIWidget& Add(char const* classes)
    {
        core::RefPtr<UIWidget> box = core::MakeRef<UIWidget>(core::DefaultAllocator());
        box->SetTag(u8"box");
        box->AddClasses(View(classes));
        group->AddChild(box.Get());
        boxes.push_back(box);
        return *box;
    }

    void Frame(f64 seconds)
    {
        context->Update(static_cast<core::Duration>(seconds * static_cast<f64>(kAnimSecond)));
        styles.ApplyTree(*root);
    }

    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    StyleManager styles;
    core::RefPtr<UIWidget> group;
    // Kept in the order of the Add calls, which lets a test match a box by its index.
    std::vector<core::RefPtr<UIWidget>> boxes;
};

// Writes alpha and width as one text with six decimals, so that two runs can be compared as
// strings.
std::string OnScreen(UIWidget const& box)
{
    return std::to_string(box.GetAlpha()) + " " + std::to_string(box.GetLayoutStyle().width.value);
}

// Siblings that get one shared style in a pass start their transitions from
// what each of them showed and had before: one mid-way through a transition,
// one at rest, one coming from another style. Each must move as it does
// alone in a group of its own.
TEST(StyleTransitions, SiblingsOfOneStyleStartFromTheirOwnValues)
{
    // The dim rule outranks box.x by having one more type selector, so a dimmed box is 30px wide
    // with or without the x class.
    char const* const css = "box { width: 10px; transition: opacity 1s linear, width 1s linear; }"
                            " box.x { width: 20px; } group.dim box { opacity: 0; width: 30px; }";
    GroupScene together(css);
    // Each scene is built in place in the array, with no copy, which matters because the
    // destructor takes its tree apart.
    GroupScene alone[3] = {GroupScene(css), GroupScene(css), GroupScene(css)};
    // Index 0 collects the shared group and index 1 the boxes that live alone.
    std::vector<std::string> seen[2];
    // Both runs take the same steps; `each` is the scenes a box lives in.
    auto const step = [&](auto&& act, f64 seconds) {
        act(together);
        for (GroupScene& scene : alone)
            act(scene);
        together.Frame(seconds);
        for (GroupScene& scene : alone)
            scene.Frame(seconds);
    };
    // Box i of the shared group is matched with the only box of scene i, so each Add to the group
    // must be paired with an Add to that scene.
    auto const record = [&] {
        for (usize i = 0; i < together.boxes.size(); ++i)
        {
            seen[0].push_back(OnScreen(*together.boxes[i]));
            seen[1].push_back(OnScreen(*alone[i].boxes[0]));
        }
    };
    together.Add("");
    alone[0].Add("");
    together.Frame(0.0);
    alone[0].Frame(0.0);
    step([](GroupScene& s) { s.group->AddClasses(u8"dim"); }, 0.0);
    // Leaves the first box halfway to the dim style, at opacity 0.5 and width 20.
    step([](GroupScene&) {}, 0.5);
    together.Add("");
    alone[1].Add("");
    together.Add("x");
    alone[2].Add("x");
    // The first box turns back from halfway, while the two new ones get their first style here and
    // so rest at widths 10 and 20.
    step([](GroupScene& s) { s.group->RemoveClass(u8"dim"); }, 0.0);
    record();
    // A quarter of the way back the first box has opacity 0.625 and width 17.5, and the others
    // have not moved.
    step([](GroupScene&) {}, 0.25);
    record();
    // All three get the dim style in one pass: the first from mid-way, the
    // second from rest, the third from its own width.
    step(
        [](GroupScene& s) {
            s.group->AddClasses(u8"dim");
            for (auto& box : s.boxes)
                box->RemoveClass(u8"x");
        },
        0.0);
    record();
    // The last step brings the total to 1.5 s, past the end, so the final record holds the settled
    // dim values.
    for (f64 seconds : {0.25, 0.25, 1.0})
    {
        step([](GroupScene&) {}, seconds);
        record();
    }
    EXPECT_EQ(seen[0], seen[1]);
    // A quarter second after the flip the three are apart.
    ASSERT_EQ(seen[0].size(), 18u);
    // The first two boxes read 0.46875 and 20.625 against 0.75 and 15. The third has the same 0.75
    // as the second but a width of 22.5, so only the width tells them apart. Without this check,
    // boxes that all moved alike in both runs would pass.
    EXPECT_NE(seen[0][9], seen[0][10]);
    EXPECT_NE(seen[0][10], seen[0][11]);
}
} // namespace
