/*
 * Drives CSS transitions end to end: a style sheet is parsed and applied to one widget, a later
 * style change starts a transition, and its progress is read back from the widget's alpha, the
 * animation's tracks and the recorded end events. The scene tests change a style first, then call
 * Frame(0.0) so that the restyle picks the change up and starts the motion at time zero; later
 * frames move it on by known amounts. The last test needs no scene and checks directly how the
 * transition lists are combined.
 */
#include "Foundation/Gui/CssParser.h"
#include "Foundation/Gui/SceneRoot.h"
#include "Foundation/Gui/StyleAnimation.h"
#include "Foundation/Gui/Tween.h"

#include "Foundation/Gui/GuiTestSupport.h"

#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::Text;
using foundation::gui::testing::View;

// One second in the ticks that Update takes, so Frame(0.25) passes 250000000.
constexpr core::Duration kAnimSecond = 1000000000;

// A styled widget on a root that runs actions: each frame advances the
// actions, then restyles, as a host does.
struct AnimatedScene
{
    explicit AnimatedScene(char const* css)
    {
        styles.SetStyleSheet(CSSParser::Parse(View(css), u8"test", nullptr));
        widget = core::MakeRef<UIWidget>(core::DefaultAllocator());
        widget->SetTag(u8"box");
        root->AddChild(widget.Get());
        // The first styling settles the values that later changes start from; the tests change
        // styles only after it.
        styles.ApplyTree(*root);
        // Both listeners capture this, so a scene has to stay at the address where it was built.
        widget->AddEventListener(EventType::TransitionEnd, [this](Event const& event) { Heard("transitionend", event); });
        widget->AddEventListener(EventType::AnimationEnd, [this](Event const& event) { Heard("animationend", event); });
    }

    void Heard(char const* type, Event const& event)
    {
        // The cast relies on Heard being registered for the two end events only.
        auto const& motion = static_cast<MotionEndEvent const&>(event);
        // std::to_string prints six decimals, which is why the tests expect "1.000000" for one
        // second.
        ends.push_back(std::string(type) + " " + Text(motion.m_name) + " " + std::to_string(motion.m_elapsed));
    }

    void Frame(f64 seconds)
    {
        // Actions advance before the restyle, so a style changed between frames is first seen
        // after this step's time has been spent on motions already running.
        context->Update(static_cast<core::Duration>(seconds * static_cast<f64>(kAnimSecond)));
        styles.ApplyTree(*root);
    }

    StyleAnimation* Animation() const { return styles.AnimationOf(*widget); }

    // The context is declared before the root because members initialise in order and the root is
    // built from it.
    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    StyleManager styles;
    core::RefPtr<UIWidget> widget;
    std::vector<std::string> ends;
};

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
    // The clock is now at 1.0 s; less the 0.5 s delay, half of the one-second fade has run, giving
    // 0.5.
    scene.Frame(0.75);
    EXPECT_NEAR(scene.widget->GetAlpha(), 0.5f, 1e-4f);
    EXPECT_TRUE(scene.ends.empty());
    scene.Frame(0.5);
    EXPECT_FLOAT_EQ(scene.widget->GetAlpha(), 0.0f);
    // The fade ends 1.5 s after the start, yet the event reports 1 s: the elapsed time leaves the
    // delay out.
    EXPECT_EQ(scene.ends, std::vector<std::string>{"transitionend opacity 1.000000"});
    // One more frame lets the finished animation go; the alpha must then stay at 0 from the
    // computed style alone.
    scene.Frame(0.1);
    EXPECT_EQ(scene.Animation(), nullptr);
    EXPECT_FLOAT_EQ(scene.widget->GetAlpha(), 0.0f);
}

TEST(StyleTransitions, ARestartGoesOnFromTheValueOnScreenWithoutAnEvent)
{
    AnimatedScene scene("box { opacity: 1; transition: opacity 1s linear; }");
    scene.widget->SetInlineStyle(u8"opacity", u8"0");
    scene.Frame(0.0);
    scene.Frame(0.5);
    EXPECT_NEAR(scene.widget->GetAlpha(), 0.5f, 1e-4f);
    // Turning back half way starts from the 0.5 on screen and takes a full second again, so
    // another 0.5 s gives 0.5 + 0.5 * 0.5 = 0.75.
    scene.widget->SetInlineStyle(u8"opacity", u8"1");
    scene.Frame(0.0);
    ASSERT_NE(scene.Animation(), nullptr);
    // The new transition replaces the running track of the same property instead of adding a
    // second one.
    EXPECT_EQ(scene.Animation()->TrackCount(), 1u);
    EXPECT_NEAR(scene.widget->GetAlpha(), 0.5f, 1e-4f);
    scene.Frame(0.5);
    EXPECT_NEAR(scene.widget->GetAlpha(), 0.75f, 1e-4f);
    scene.Frame(0.5);
    EXPECT_FLOAT_EQ(scene.widget->GetAlpha(), 1.0f);
    // Two transitions were started, but only the one that ran to its end is heard.
    EXPECT_EQ(scene.ends, std::vector<std::string>{"transitionend opacity 1.000000"});
}

TEST(StyleTransitions, ANegativeDelayStartsPartWay)
{
    AnimatedScene scene("box { opacity: 1; transition: opacity 1s linear -0.25s; }");
    scene.widget->SetInlineStyle(u8"opacity", u8"0");
    scene.Frame(0.0);
    // The negative delay counts as 0.25 s already run, so the very first frame shows 1 - 0.25 =
    // 0.75.
    EXPECT_NEAR(scene.widget->GetAlpha(), 0.75f, 1e-4f);
}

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
        // Four properties changed, but "all" picks up only the two whose values can be
        // interpolated; display and font-family get no track.
        EXPECT_EQ(tracked, (std::vector<std::string>{"opacity", "width"}));
    }
    {
        // Naming display outright gives it a track, although "all" passed it over above.
        AnimatedScene scene("box { display: flex; transition: display 1s; }");
        scene.widget->SetInlineStyle(u8"display", u8"none");
        scene.Frame(0.0);
        ASSERT_NE(scene.Animation(), nullptr);
        EXPECT_EQ(Text(scene.Animation()->TrackAt(0)->m_property.View()), "display");
    }
}

TEST(StyleTransitions, AppearingAndVanishingPropertiesUseTheInitialValue)
{
    AnimatedScene scene("box { transition: opacity 1s linear; } box.dim { opacity: 0; }");
    // The box rule declares no opacity, so the fade has to take its start from the initial value,
    // 1.
    scene.widget->AddClasses(u8"dim");
    scene.Frame(0.0);
    ASSERT_NE(scene.Animation(), nullptr);
    EXPECT_FLOAT_EQ(scene.widget->GetAlpha(), 1.0f) << "starts from the initial opacity";
    scene.Frame(0.5);
    EXPECT_NEAR(scene.widget->GetAlpha(), 0.5f, 1e-4f);
    scene.Frame(0.5);
    // The fade has reached 0 by now; dropping the class leaves opacity undeclared again, so it
    // climbs towards 1 and shows 0.25 after a quarter second.
    scene.widget->RemoveClasses(u8"dim");
    scene.Frame(0.0);
    scene.Frame(0.25);
    EXPECT_NEAR(scene.widget->GetAlpha(), 0.25f, 1e-4f) << "ends at the initial opacity";
}

TEST(StyleTransitions, TweenMotionIsLaidOverAnimatedValues)
{
    AnimatedScene scene("box { opacity: 1; transition: opacity 1s linear; }");
    scene.widget->SetInlineStyle(u8"opacity", u8"0");
    scene.Frame(0.0);
    scene.widget->Animate(u8"opacity", u8"0.8", 0.0f, u8"linear");
    scene.Frame(0.25);
    // The transition alone would stand at 0.75 here, so 0.8 shows that the tween's value wins.
    EXPECT_FLOAT_EQ(scene.widget->GetAlpha(), 0.8f);
}

TEST(StyleTransitions, ADestroyedNodeStopsTheActionSilently)
{
    AnimatedScene scene("box { opacity: 1; transition: opacity 1s linear; }");
    scene.widget->SetInlineStyle(u8"opacity", u8"0");
    scene.Frame(0.0);
    // This extra reference keeps the animation object alive past its widget, so it can still be
    // called at the end.
    core::RefPtr<StyleAnimation> const animation(scene.Animation());
    ASSERT_TRUE(animation);
    scene.root->RemoveChild(scene.widget.Get());
    scene.widget = core::RefPtr<UIWidget>();
    // Two seconds would carry the one-second fade past its end, so an empty list shows that no
    // event was sent for the lost node.
    scene.Frame(2.0);
    EXPECT_EQ(scene.context->GetActionManager().Count(), 0u);
    EXPECT_TRUE(scene.ends.empty());
    animation->ApplyNow();
    EXPECT_TRUE(animation->IsDone());
}

TEST(StyleTransitions, AListenerMayRemoveItsNode)
{
    AnimatedScene scene("box { opacity: 1; transition: opacity 1s linear; }");
    // The constructor's listener was added earlier and still records its entry, while this one
    // drops the widget in the middle of the event's delivery.
    scene.widget->AddEventListener(EventType::TransitionEnd, [&](Event const&) {
        scene.root->RemoveChild(scene.widget.Get());
        scene.widget = core::RefPtr<UIWidget>();
    });
    scene.widget->SetInlineStyle(u8"opacity", u8"0");
    scene.Frame(0.0);
    scene.Frame(1.5);
    EXPECT_FALSE(scene.widget);
    EXPECT_EQ(scene.ends.size(), 1u);
    // A further frame has to run with the node already gone.
    scene.Frame(0.5);
}

TEST(StyleTransitions, ComposedListsRepeatAndNoneComposesNothing)
{
    EXPECT_TRUE(ComposeTransitions(u8" none ", u8"1s", u8"", u8"").IsEmpty());
    EXPECT_TRUE(ComposeTransitions(u8"", u8"1s", u8"", u8"").IsEmpty());
    // The single duration is repeated for both properties, and the empty easing list falls back to
    // the default easing kind.
    Array<TransitionSpec> const specs = ComposeTransitions(u8"opacity, color", u8"1s", u8"", u8"");
    ASSERT_EQ(specs.Size(), 2u);
    EXPECT_EQ(Text(specs[1].m_property.View()), "color");
    EXPECT_FLOAT_EQ(specs[0].m_duration, 1.0f);
    EXPECT_FLOAT_EQ(specs[1].m_duration, 1.0f);
    EXPECT_EQ(specs[1].m_easing.m_kind, Easing().m_kind);
}

} // namespace
