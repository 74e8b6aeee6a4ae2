// Two-finger gestures and the host's pinch: the touch actions decide, the
// totals and steps follow the fingers, lifting a finger ends the gesture.
#include <cmath>

#include "Foundation/Gui/DispatcherTestSupport.h"

namespace foundation::gui::testing
{
namespace
{

// Drives the dispatcher with injected touches and host pinches and compares the gesture events a
// single canvas node receives with values worked out by hand. The rig's listener copies the latest
// GestureChange into plain fields, while the log drained by Take shows which events arrived and in
// what order. A two-finger gesture starts at the second touch down, changes on moves and ends when
// one of its fingers lifts; a host pinch goes through Start, Change and End or Cancel instead.
// Tests build a new rig per case, so no totals carry over.
struct GestureRig : DispatcherRig
{
    RecordingNode* canvas = nullptr;
    // Zero doubles as "no change heard": a real scale is a ratio of spreads, so the refused cases
    // can expect exactly 0 here.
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
        // Bit 4 decides: it is set in 7 and 4, where the gesture is refused, and clear in 0 and 3,
        // where the two fingers become ours.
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
        // The spread starts at 100. This move makes it 150 (scale 1.5) and the next one 200, so
        // the last change heard carries 200 / 100 = 2.
        rig.dispatcher.InjectTouchMove(1, {0, 100});
        rig.dispatcher.InjectTouchMove(2, {200, 100});
        EXPECT_FLOAT_EQ(rig.scale, c.gesture ? 2.0f : 0.0f) << c.name;
        rig.dispatcher.InjectTouchUp(2, {200, 100});
        // Taken once, after the lift, so the start, the cancelled pointer and the end are all in
        // one log.
        std::vector<std::string> const log = rig.Take();
        auto has = [&](char const* entry) { return std::find(log.begin(), log.end(), entry) != log.end(); };
        EXPECT_EQ(has("gesturestart canvas"), c.gesture) << c.name;
        // Starting a gesture takes the fingers away from ordinary pointer handling, so the canvas
        // is told that its pointer is cancelled. A refused gesture leaves the pointer alone.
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
    // The line from finger 1 to finger 2 is (-50, 1), an angle just under +pi.
    rig.dispatcher.InjectTouchDown(2, {50, 101});
    ASSERT_TRUE(rig.dispatcher.IsGesturing());
    // The line is now (-50, -1), just above -pi. Subtracting the raw angles would give nearly -2
    // pi; the step has to be wrapped to about +0.04.
    rig.dispatcher.InjectTouchMove(2, {50, 99});
    EXPECT_GT(rig.rotationStep, 0.0f);
    // Each position lies atan(1/50) away from the half turn, one on either side, so the step is
    // twice that angle.
    EXPECT_NEAR(rig.rotationStep, 2.0f * std::atan2(1.0f, 50.0f), 1e-4f);
    EXPECT_NEAR(rig.rotation, rig.rotationStep, 1e-6f);
}

TEST(Gestures, TheHostPinchScalesStepByStepAndEnds)
{
    GestureRig refused(7);
    // InjectPinch takes no position, so the mouse is first brought over the canvas to give the
    // pinch a target.
    refused.dispatcher.InjectMouseMove({100, 100}, 0);
    EXPECT_FALSE(refused.dispatcher.InjectPinch(EventType::GestureStart, 1.0f));
    // With the start refused there is no gesture to change, so the change is refused too.
    EXPECT_FALSE(refused.dispatcher.InjectPinch(EventType::GestureChange, 2.0f));

    GestureRig rig(0);
    rig.dispatcher.InjectMouseMove({100, 100}, 0);
    ASSERT_TRUE(rig.dispatcher.InjectPinch(EventType::GestureStart, 1.0f));
    // A second start while a pinch is running is refused, and the running one goes on, as the
    // changes below show.
    EXPECT_FALSE(rig.dispatcher.InjectPinch(EventType::GestureStart, 1.0f));
    rig.dispatcher.InjectPinch(EventType::GestureChange, 1.5f);
    rig.dispatcher.InjectPinch(EventType::GestureChange, 2.0f);
    // The host's factors are relative to the step before, so they multiply: 1.5 * 2.0 = 3.0.
    // Treating them as totals would give 2.
    EXPECT_FLOAT_EQ(rig.scale, 3.0f);
    // A host pinch is made of no touch points, so finger 1 does not belong to it although a
    // gesture is running.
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
    // Holds a reference across the removal, so the node outlives its place in the tree and the
    // gesture ends because the target left, not because it was destroyed.
    core::RefPtr<Node> const canvas(rig.canvas);
    canvas->RemoveFromParent();
    // Drops the gesture's start and anything the removal logged, so the last check sees just what
    // the move adds.
    rig.Take();
    rig.dispatcher.InjectTouchMove(2, {200, 100});
    EXPECT_FALSE(rig.dispatcher.IsGesturing());
    // Neither an end nor a cancel is sent to a node that is no longer in the tree.
    EXPECT_TRUE(rig.Take().empty());
}

// Every change is held against what the two finger positions alone give:
// spread over the starting spread, the turn of the line between them (summed
// through half turns, so a whole turn reads 2 pi), and the centre's travel.
TEST(Gestures, TotalsAndStepsFollowTheFingersClosedForm)
{
    struct Motion
    {
        char const* name;
        core::Float2 a0, b0;
        // Finger positions at step k of `steps`, k from 1.
        core::Float2 (*a)(int, int);
        core::Float2 (*b)(int, int);
        int steps;
        // Signed: positive turns go from +x towards +y, the sign that atan2(cross, dot) gives
        // below.
        float turn; // the whole turn the line between the fingers makes
    };
    constexpr float kPi = 3.14159265358979f;
    Motion const motions[] = {
        {"spread apart",
         {80, 100},
         {120, 100},
         [](int k, int n) { return core::Float2(80.0f - 30.0f * float(k) / float(n), 100.0f); },
         [](int k, int n) { return core::Float2(120.0f + 50.0f * float(k) / float(n), 100.0f); },
         5,
         0.0f},
        {"pinch together",
         {20, 30},
         {180, 150},
         [](int k, int n)
         { return core::Float2(20.0f + 60.0f * float(k) / float(n), 30.0f + 45.0f * float(k) / float(n)); },
         [](int, int) { return core::Float2(180.0f, 150.0f); },
         4,
         0.0f},
        {"pan together",
         {60, 60},
         {100, 90},
         [](int k, int) { return core::Float2(60.0f + 7.0f * float(k), 60.0f + 3.0f * float(k)); },
         [](int k, int) { return core::Float2(100.0f + 7.0f * float(k), 90.0f + 3.0f * float(k)); },
         6,
         0.0f},
        {"a whole turn",
         {60, 100},
         {140, 100},
         [](int k, int n)
         {
             // Twelve steps of 30 degrees. Both fingers sit on a circle of radius 40 at opposite
             // ends, so the spread is 80 again after each full step.
             float const t = 2.0f * 3.14159265358979f * float(k) / float(n);
             return core::Float2(100.0f - 40.0f * std::cos(t), 100.0f - 40.0f * std::sin(t));
         },
         [](int k, int n)
         {
             float const t = 2.0f * 3.14159265358979f * float(k) / float(n);
             return core::Float2(100.0f + 40.0f * std::cos(t), 100.0f + 40.0f * std::sin(t));
         },
         12,
         2.0f * kPi},
        {"turn back while spreading",
         {90, 100},
         {110, 100},
         [](int k, int n)
         {
             float const t = -0.75f * 3.14159265358979f * float(k) / float(n);
             // The radius grows from 10 to 40, so the scale ends at 4 while the line turns back by
             // 22.5 degrees a step.
             float const r = 10.0f + 5.0f * float(k);
             return core::Float2(100.0f - r * std::cos(t), 100.0f - r * std::sin(t));
         },
         [](int k, int n)
         {
             float const t = -0.75f * 3.14159265358979f * float(k) / float(n);
             float const r = 10.0f + 5.0f * float(k);
             return core::Float2(100.0f + r * std::cos(t), 100.0f + r * std::sin(t));
         },
         6,
         -0.75f * kPi},
    };
    for (Motion const& m : motions)
    {
        SCOPED_TRACE(m.name);
        GestureRig rig(0);
        std::vector<GestureEvent> seen;
        rig.canvas->AddEventListener(EventType::GestureChange, [&seen](Event const& event) {
            seen.push_back(static_cast<GestureEvent const&>(event));
        });
        rig.dispatcher.InjectTouchDown(1, m.a0);
        rig.dispatcher.InjectTouchDown(2, m.b0);
        ASSERT_TRUE(rig.dispatcher.IsGesturing());
        // The baseline is the pair of positions at the second touch down; totals in the events are
        // measured from there, not from the previous move.
        float const startSpread = std::hypot(m.b0.x - m.a0.x, m.b0.y - m.a0.y);
        core::Float2 const startCentre((m.a0.x + m.b0.x) / 2, (m.a0.y + m.b0.y) / 2);
        core::Float2 a = m.a0;
        core::Float2 b = m.b0;
        float scaleProduct = 1.0f;
        float rotationSum = 0.0f;
        core::Float2 translationSum(0, 0);
        for (int k = 1; k <= m.steps; ++k)
        {
            // The fingers move one after the other, so the half-finished step is checked as well.
            // In the whole turn, moving finger 1 alone turns the line by 15 degrees and shortens
            // the spread to about 0.966 of its start.
            for (int finger = 1; finger <= 2; ++finger)
            {
                seen.clear();
                // The assignment inside the call keeps a and b equal to what the dispatcher last
                // heard, which the expected values below rely on.
                if (finger == 1)
                    rig.dispatcher.InjectTouchMove(1, a = m.a(k, m.steps));
                else
                    rig.dispatcher.InjectTouchMove(2, b = m.b(k, m.steps));
                // One move must give exactly one change. This is an assert because seen[0] is read
                // next.
                ASSERT_EQ(seen.size(), 1u) << "step " << k;
                GestureEvent const& e = seen[0];
                float const spread = std::hypot(b.x - a.x, b.y - a.y);
                EXPECT_NEAR(e.m_scale, spread / startSpread, 1e-5f) << "step " << k;
                // Spreading apart goes 40, 46, 56 in the first step: 46/40 * 56/46 = 1.4, which is
                // also the total 56/40.
                scaleProduct *= e.m_scaleDelta;
                EXPECT_NEAR(scaleProduct, e.m_scale, 1e-4f) << "step " << k;
                // The turn since the start, taken the short way, agrees with
                // the running total up to whole turns.
                float const cross = (m.b0.x - m.a0.x) * (b.y - a.y) - (m.b0.y - m.a0.y) * (b.x - a.x);
                float const dot = (m.b0.x - m.a0.x) * (b.x - a.x) + (m.b0.y - m.a0.y) * (b.y - a.y);
                float const shortTurn = std::atan2(cross, dot);
                // At 210 degrees the total and the short turn of -150 differ by 360, and the
                // remainder is 0.
                float const wrapped = std::remainder(e.m_rotation - shortTurn, 2.0f * kPi);
                EXPECT_NEAR(wrapped, 0.0f, 1e-4f) << "step " << k;
                rotationSum += e.m_rotationDelta;
                EXPECT_NEAR(rotationSum, e.m_rotation, 1e-4f) << "step " << k;
                core::Float2 const centre((a.x + b.x) / 2, (a.y + b.y) / 2);
                EXPECT_NEAR(e.m_translation.x, centre.x - startCentre.x, 1e-4f) << "step " << k;
                EXPECT_NEAR(e.m_translation.y, centre.y - startCentre.y, 1e-4f) << "step " << k;
                translationSum = core::Float2(translationSum.x + e.m_delta.x, translationSum.y + e.m_delta.y);
                EXPECT_NEAR(translationSum.x, e.m_translation.x, 1e-4f) << "step " << k;
                EXPECT_NEAR(translationSum.y, e.m_translation.y, 1e-4f) << "step " << k;
                EXPECT_NEAR(e.m_position.x, centre.x, 1e-4f) << "step " << k;
                EXPECT_NEAR(e.m_position.y, centre.y, 1e-4f) << "step " << k;
                EXPECT_EQ(e.m_pointerType, PointerType::Touch);
            }
        }
        // The check inside the loop would accept a total that is off by whole turns; this one
        // tells 2 pi from 0.
        EXPECT_NEAR(rotationSum, m.turn, 1e-4f) << "the whole turn, not its remainder";
    }
}

// Only pointer events wait for an enabled node; gestures are routed to their
// target as they come, so a disabled target still hears its whole gesture.
TEST(Gestures, ADisabledTargetStillHearsItsGestureFromStartToEnd)
{
    struct Case
    {
        char const* name;
        bool host;
    };
    for (Case const c : {Case{"two fingers", false}, Case{"the host's pinch", true}})
    {
        GestureRig rig(0);
        rig.canvas->SetEnabled(false);
        // Clears the log so that just the gesture's own entries are compared.
        rig.Take();
        if (c.host)
        {
            rig.dispatcher.InjectMouseMove({100, 100}, 0);
            ASSERT_TRUE(rig.dispatcher.InjectPinch(EventType::GestureStart, 1.0f)) << c.name;
            rig.dispatcher.InjectPinch(EventType::GestureChange, 2.0f);
            // The end leaves the scale at 2, since the rig's listener reacts to changes alone.
            rig.dispatcher.InjectPinch(EventType::GestureEnd, 1.0f);
        }
        else
        {
            rig.dispatcher.InjectTouchDown(1, {50, 100});
            rig.dispatcher.InjectTouchDown(2, {150, 100});
            ASSERT_TRUE(rig.dispatcher.IsGesturing()) << c.name;
            // The spread goes from 100 to 200. The finger is now outside the 200 wide canvas, yet
            // the change still goes to the gesture's target.
            rig.dispatcher.InjectTouchMove(2, {250, 100});
            rig.dispatcher.InjectTouchUp(2, {250, 100});
        }
        std::vector<std::string> gestures;
        // Keeps the lines that begin with "gesture"; rfind with position 0 can match nowhere but
        // at the start.
        for (std::string const& line : rig.Take())
            if (line.rfind("gesture", 0) == 0)
                gestures.push_back(line);
        EXPECT_EQ(gestures, (std::vector<std::string>{"gesturestart canvas", "gesturechange canvas", "gestureend canvas"}))
            << c.name;
        EXPECT_FLOAT_EQ(rig.scale, 2.0f) << c.name;
    }
}

} // namespace
} // namespace foundation::gui::testing
