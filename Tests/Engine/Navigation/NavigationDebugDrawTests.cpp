// Navigation debug drawing: what each switch draws, zone outlines at the
// entity's unscaled frame, bake-stage edges and capped ticks, agent labels
// and colours; and the subsystem's scene list and the domain record.
#include "Foundation/Render/Debug/DebugDraw.h"
#include "Support/NavigationScene.h"
#include "Support/StdText.h"

namespace engine::navigation::testing
{
namespace
{

namespace debug = foundation::render::debug;

// Characters of every label share one buffer, so the string is built from the command's first
// index and count, not from a terminator. The index must be below the number of 3D text commands,
// so a caller asserts that number first.
std::string LabelText(debug::DebugDraw const& draw, core::usize index)
{
    debug::Debug3DTextCommand const& text = draw.TextCommands3D()[index];
    return std::string(reinterpret_cast<char const*>(draw.TextChars().Data()) + text.firstChar, text.charCount);
}

TEST(NavigationDebugDraw, LabelsAndStrides)
{
    // One row gives the two state numbers and the speed an agent reports, with the exact text they
    // must produce.
    struct Label
    {
        int state;
        int target;
        float speed;
        char const* text;
    };
    // Speeds are cut to one decimal, not rounded: 3.46 gives 3.4 and 2.99 gives 2.9. A zero
    // decimal is left out, so 1.0 reads "1u/s", and -0.05 reads "0u/s" without a minus sign.
    // Numbers outside the known states, 7 and 9 here, read the same as 0: "invalid" and "none".
    for (Label const c : {Label{1, 2, 3.46f, "walking [valid] 3.4u/s"}, Label{1, 4, 0.0f, "walking [failed] 0u/s"},
                          Label{1, 2, 2.99f, "walking [valid] 2.9u/s"}, Label{0, 0, -0.05f, "invalid [none] 0u/s"},
                          Label{7, 9, 1.0f, "invalid [none] 1u/s"}, Label{2, 3, 1.25f, "offmesh [velocity] 1.2u/s"}})
        EXPECT_EQ(foundation::testing::Text(AgentDebugLabel(c.state, c.target, c.speed).View()), c.text);

    struct Stride
    {
        core::usize points;
        core::usize stride;
        core::usize ticks;
    };
    // The rows fit a stride of 1 + points / 20000 in whole numbers: 45000 gives 1 + 2 = 3, exactly
    // 20000 already gives 2, and 19999 still draws every point.
    for (Stride const c : {Stride{45000, 3, 15000}, Stride{20000, 2, 10000}, Stride{19999, 1, 19999}})
    {
        EXPECT_EQ(WalkableSpanStride(c.points), c.stride) << c.points;
        // The division rounds up because the first point of each group gets the tick, even when
        // the last group is incomplete.
        EXPECT_EQ((c.points + c.stride - 1) / c.stride, c.ticks) << c.points;
    }
}

struct DrawnScene
{
    // The scene is updated but not started, so the walker has no crowd agent until a test calls
    // Start itself.
    DrawnScene()
    {
        scene = MakeNavigationScene();
        zone = AddZone(*scene, u8"Ground", {0, 0, 0});
        walker = AddAgent(*scene, u8"Walker", {1, 0, 2});
        system = &ManagerOf<NavigationSceneSystem>(*scene);
        scene->Update(0.0f);
    }
    // Every call replaces all three switches and fills a fresh DebugDraw, so vertex counts of two
    // calls can be compared directly and nothing carries over from an earlier draw.
    debug::DebugDraw Draw(bool on, bool paths, bool stages)
    {
        system->Settings() = NavigationSceneSettings{on, paths, stages};
        debug::DebugDraw draw;
        DrawNavigationDebug(*scene, *system, draw);
        return draw;
    }

    std::unique_ptr<Scene> scene;
    EntityHandle zone;
    EntityHandle walker;
    // Borrowed from the scene, which must stay alive as long as this is used.
    NavigationSceneSystem* system = nullptr;
};

TEST(NavigationDebugDraw, WhatEachSwitchDraws)
{
    DrawnScene drawn;
    core::Array<core::Float3> triangles;
    FloorResource()->mesh.DebugTriangles(triangles);
    ASSERT_FALSE(triangles.IsEmpty());
    core::Array<core::Float3> contours;
    // Contour points are taken in pairs, so five of them give the edges 0-1 and 2-3 and the fifth
    // is dropped. With the 45000 spans at stride 3 that adds 2 + 15000 lines, or 30004 vertices.
    for (float x : {0.f, 1.f, 2.f, 3.f, 4.f})
        contours.PushBack({x, 0, 0});
    core::Array<core::Float3> spans;
    spans.Resize(45000);
    drawn.system->SetBakeStages(drawn.zone, contours, spans);

    // The other two switches are on here, which shows that the first one overrules them.
    EXPECT_FALSE(drawn.Draw(false, true, true).HasAnyDraws()) << "debugDraw off draws nothing";
    debug::DebugDraw const zones = drawn.Draw(true, false, false);
    // The list holds three points for each triangle, and its three edges need six vertices, hence
    // twice the number of points.
    EXPECT_EQ(zones.LineVertices().Size(), triangles.Size() * 2) << "three lines per triangle";
    EXPECT_EQ(zones.LineVertices()[0].color, debug::PackDebugColor({0.2f, 0.85f, 1.0f, 1.0f}));
    EXPECT_TRUE(zones.TextCommands3D().IsEmpty());

    debug::DebugDraw const stages = drawn.Draw(true, false, true);
    EXPECT_EQ(stages.LineVertices().Size(), zones.LineVertices().Size() + 2 * (2 + 15000))
        << "2 edges of 5 points, 15,000 ticks of 45,000";

    // Not in a crowd yet: the target line but no label.
    AgentOf(*drawn.scene, drawn.walker).navigate(5, 0, 5);
    debug::DebugDraw const unplaced = drawn.Draw(true, true, false);
    // The two extra vertices are the single line to the target.
    EXPECT_EQ(unplaced.LineVertices().Size(), zones.LineVertices().Size() + 2);
    EXPECT_TRUE(unplaced.TextCommands3D().IsEmpty());

    drawn.scene->Start();
    NavAgentComponent& agent = AgentOf(*drawn.scene, drawn.walker);
    agent.navigate(5, 0, 5);
    // The condition never holds, so this steps for the whole time given, long enough for the crowd
    // to take up the request and report a state.
    StepUntil(*drawn.scene, 1, [] { return false; });
    debug::DebugDraw const placed = drawn.Draw(true, true, false);
    ASSERT_EQ(placed.TextCommands3D().Size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this compares the prefix
    // and leaves out the speed, which depends on the simulation.
    EXPECT_EQ(LabelText(placed, 0).rfind("walking [valid] ", 0), 0u) << LabelText(placed, 0);
    EXPECT_EQ(placed.TextCommands3D()[0].color, (core::Color{1.0f, 0.85f, 0.2f, 1.0f}));
    EXPECT_NEAR(placed.TextCommands3D()[0].position.y, drawn.scene->GetWorldPosition(drawn.walker).y + 2.3f, 1e-4f);
    // Written straight into the component with no update before the next draw, so the crowd cannot
    // overwrite it. 4 is the failed target state, which turns the label from yellow to red.
    agent.currentTargetState = 4;
    EXPECT_EQ(drawn.Draw(true, true, false).TextCommands3D()[0].color, (core::Color{1.0f, 0.35f, 0.3f, 1.0f}));
}

TEST(NavigationDebugDraw, FramesOfZonesAndStages)
{
    DrawnScene drawn;
    debug::DebugDraw const plain = drawn.Draw(true, false, false);
    // Turned a quarter and scaled 2: drawn turned but unscaled.
    drawn.scene->SetLocalTransform(
        drawn.zone, core::Transform({3, 0, 0}, core::Quaternion::FromAxisAngle({0, 1, 0}, 1.5707964f), {2, 2, 2}));
    drawn.scene->Update(0.0f);
    debug::DebugDraw const turned = drawn.Draw(true, false, false);
    ASSERT_EQ(turned.LineVertices().Size(), plain.LineVertices().Size());
    core::Float3 const a = plain.LineVertices()[0].position;
    core::Float3 const b = turned.LineVertices()[0].position;
    // The zone now stands at x 3, so that is taken off before measuring. Had the scale of 2 been
    // applied, this distance would be doubled.
    EXPECT_NEAR(std::hypot(b.x - 3, b.z), std::hypot(a.x, a.z), 1e-3f) << "same distance from the zone's origin";
    // A quarter turn about Y carries local Z onto world X: a corner at (4, 0, 1) must land at x 3
    // + 1 = 4. The distance check alone would also pass for a zone that was moved but not turned.
    EXPECT_NEAR(b.x - 3, a.z, 1e-3f);

    // Stages of a zone entity that is gone draw untransformed.
    core::Array<core::Float3> contours;
    contours.PushBack({1, 0, 1});
    contours.PushBack({2, 0, 1});
    drawn.system->SetBakeStages(drawn.zone, contours, {});
    drawn.scene->DestroyEntityImmediate(drawn.zone);
    debug::DebugDraw const stages = drawn.Draw(true, false, true);
    // The outline went with the entity, so the one contour edge is all that remains.
    ASSERT_EQ(stages.LineVertices().Size(), 2u);
    EXPECT_EQ(stages.LineVertices()[0].position, (core::Float3{1, 0, 1}));
}

TEST(NavigationSubsystem, ScenesDomainAndManagers)
{
    NavigationSubsystem subsystem;
    std::unique_ptr<Scene> first = MakeNavigationScene();
    Scene bare(core::DefaultAllocator(), u8"bare");
    std::unique_ptr<Scene> third = MakeNavigationScene();
    subsystem.OnSystemsReady(*first);
    subsystem.OnSystemsReady(bare);
    subsystem.OnSystemsReady(*third);
    // The scene in the middle is removed, so the checks below also show that the remaining two
    // keep their order.
    subsystem.OnDestroying(bare);
    Scene never(core::DefaultAllocator(), u8"never");
    // Destroying a scene that was not announced must leave the list as it is.
    subsystem.OnDestroying(never);
    ASSERT_EQ(subsystem.Scenes().Size(), 2u);
    EXPECT_EQ(subsystem.Scenes()[0].scene, first.get());
    EXPECT_EQ(subsystem.Scenes()[1].scene, third.get());
    EXPECT_EQ(subsystem.Scenes()[1].system, third->GetSystem<NavigationSceneSystem>());
    // The comparison above would also hold if both pointers were null, so this rules that out.
    ASSERT_NE(subsystem.Scenes()[1].system, nullptr);
    // Without a manager (so without a render subsystem) the frame draws nothing and does not fail.
    subsystem.Update(0.016f);

    // Both calls must return the same object, so its address can be kept and compared.
    EXPECT_EQ(&NavigationDomain(), &NavigationDomain());
    EXPECT_EQ(foundation::testing::Text(NavigationDomain().name), "navigation");
    EXPECT_EQ(NavigationDomain().resources.Size(), 1u);
    EXPECT_EQ(NavigationDomain().addSceneManagers, &AddNavigationSceneManagers);

    // Starts from a scene without managers and calls the function the domain record points to,
    // which has to add all three by itself.
    Scene scene(core::DefaultAllocator(), u8"composed");
    AddNavigationSceneManagers(scene);
    EXPECT_NE(scene.GetSystem<NavMeshZoneComponentManager>(), nullptr);
    EXPECT_NE(scene.GetSystem<NavAgentComponentManager>(), nullptr);
    EXPECT_NE(scene.GetSystem<NavigationSceneSystem>(), nullptr);
}

} // namespace
} // namespace engine::navigation::testing
