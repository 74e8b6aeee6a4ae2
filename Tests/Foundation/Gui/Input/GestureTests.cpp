// Two-finger gestures and the host's pinch: the touch actions decide, the
// totals and steps follow the fingers, lifting a finger ends the gesture.
#include <cmath>

#include "Foundation/Gui/DispatcherTestSupport.h"

namespace foundation::gui::testing
{
namespace
{

struct GestureRig : DispatcherRig
{
    RecordingNode* canvas = nullptr;
    float scale = 0.0f;
    float rotationStep = 0.0f;
    float rotation = 0.0f;

    explicit GestureRig(u8 touchActions)
    {
        canvas = &Box(*root, "canvas", 0, 0, 200, 200);
        canvas->SetTouchActions(touchActions);
        canvas->AddEventListener(EventType::GestureChange,
                                 [this](Event const& event)
                                 {
                                     auto const& gesture = static_cast<GestureEvent const&>(event);
                                     scale = gesture.m_scale;
                                     rotationStep = gesture.m_rotationDelta;
                                     rotation = gesture.m_rotation;
                                 });
        dispatcher.HitTest({0, 0});
    }
};

TEST(Gestures, TwoFingersSpreadOverANodeThatLeavesPinchingToUs)
{
    struct Case
    {
        char const* name;
        u8 actions;
        bool gesture;
    };
    Case const cases[] = {
        {"none", 0, true},
        {"pan-x pan-y", 3, true},
        {"auto", 7, false},
        {"pinch-zoom", 4, false},
    };
    for (Case const& c : cases)
    {
        GestureRig rig(c.actions);
        rig.dispatcher.InjectTouchDown(1, {50, 100});
        rig.dispatcher.InjectTouchDown(2, {150, 100});
        EXPECT_EQ(rig.dispatcher.IsGesturing(), c.gesture) << c.name;
        rig.dispatcher.InjectTouchMove(1, {0, 100});
        rig.dispatcher.InjectTouchMove(2, {200, 100});
        EXPECT_FLOAT_EQ(rig.scale, c.gesture ? 2.0f : 0.0f) << c.name;
        rig.dispatcher.InjectTouchUp(2, {200, 100});
        std::vector<std::string> const log = rig.Take();
        auto has = [&](char const* entry) { return std::find(log.begin(), log.end(), entry) != log.end(); };
        EXPECT_EQ(has("gesturestart canvas"), c.gesture) << c.name;
        EXPECT_EQ(has("pointercancel canvas"), c.gesture) << c.name;
        EXPECT_EQ(has("gestureend canvas"), c.gesture) << c.name;
        EXPECT_FALSE(rig.dispatcher.IsGesturing()) << c.name;
        // The finger left over drives nothing.
        EXPECT_EQ(rig.dispatcher.InjectTouchUp(1, {0, 100}), !c.gesture) << c.name;
    }
}

TEST(Gestures, ARotationAcrossHalfATurnIsASmallStep)
{
    GestureRig rig(0);
    rig.dispatcher.InjectTouchDown(1, {100, 100});
    rig.dispatcher.InjectTouchDown(2, {50, 101});
    ASSERT_TRUE(rig.dispatcher.IsGesturing());
    rig.dispatcher.InjectTouchMove(2, {50, 99});
    EXPECT_GT(rig.rotationStep, 0.0f);
    EXPECT_NEAR(rig.rotationStep, 2.0f * std::atan2(1.0f, 50.0f), 1e-4f);
    EXPECT_NEAR(rig.rotation, rig.rotationStep, 1e-6f);
}

TEST(Gestures, TheHostPinchScalesStepByStepAndEnds)
{
    GestureRig refused(7);
    refused.dispatcher.InjectMouseMove({100, 100}, 0);
    EXPECT_FALSE(refused.dispatcher.InjectPinch(EventType::GestureStart, 1.0f));
    EXPECT_FALSE(refused.dispatcher.InjectPinch(EventType::GestureChange, 2.0f));

    GestureRig rig(0);
    rig.dispatcher.InjectMouseMove({100, 100}, 0);
    ASSERT_TRUE(rig.dispatcher.InjectPinch(EventType::GestureStart, 1.0f));
    EXPECT_FALSE(rig.dispatcher.InjectPinch(EventType::GestureStart, 1.0f));
    rig.dispatcher.InjectPinch(EventType::GestureChange, 1.5f);
    rig.dispatcher.InjectPinch(EventType::GestureChange, 2.0f);
    EXPECT_FLOAT_EQ(rig.scale, 3.0f);
    EXPECT_FALSE(rig.dispatcher.IsGestureFinger(1));
    // Touch fingers do not touch the host's pinch.
    EXPECT_FALSE(rig.dispatcher.InjectTouchUp(5, {0, 0}));
    EXPECT_TRUE(rig.dispatcher.InjectPinch(EventType::GestureCancel, 1.0f));
    std::vector<std::string> const log = rig.Take();
    EXPECT_NE(std::find(log.begin(), log.end(), "gesturecancel canvas"), log.end());
    EXPECT_FALSE(rig.dispatcher.IsGesturing());
}

TEST(Gestures, AGestureWhoseTargetLeftEndsSilently)
{
    GestureRig rig(0);
    rig.dispatcher.InjectTouchDown(1, {50, 100});
    rig.dispatcher.InjectTouchDown(2, {150, 100});
    ASSERT_TRUE(rig.dispatcher.IsGesturing());
    core::RefPtr<Node> const canvas(rig.canvas);
    canvas->RemoveFromParent();
    rig.Take();
    rig.dispatcher.InjectTouchMove(2, {200, 100});
    EXPECT_FALSE(rig.dispatcher.IsGesturing());
    EXPECT_TRUE(rig.Take().empty());
}

} // namespace
} // namespace foundation::gui::testing
