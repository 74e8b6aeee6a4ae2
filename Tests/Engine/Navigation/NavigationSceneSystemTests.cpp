// The navigation scene system on a baked floor: zones and agents placed when
// the scene starts, the five warnings, requests handed to the crowd, arrival,
// reloads, released slots, turned and scaled zones, and agents under parents.
#include "Support/LogCapture.h"
#include "Support/NavigationScene.h"

#include <cmath>

namespace engine::navigation::testing
{
namespace
{

using foundation::testing::LogCapture;

// Returns the messages as a whole list, so a comparison fails on a missing, additional, repeated
// or reordered warning and not just on a wrong text.
std::vector<std::string> Warnings(LogCapture const& log)
{
    return log.Messages(core::LogLevel::Warning, "Navigation");
}

TEST(NavigationSceneSystem, WarnsOfWhatCannotMove)
{
    struct Case
    {
        char const* what;
        // A plain function pointer is enough because the lambdas below capture nothing; all they
        // need is the scene passed in.
        void (*build)(Scene&);
        std::vector<std::string> expected;
    };
    Case const cases[] = {
        {"a zone without a mesh", [](Scene& scene) { AddZone(scene, u8"Ground", {0, 0, 0}, {}); },
         {"navigation zone 'Ground' has no usable navmesh (no asset, not baked, or it did not load); agents in it "
          "will not move"}},
        {"a zone whose blob did not load",
         [](Scene& scene) { AddZone(scene, u8"Ground", {0, 0, 0}, ZoneResource({})); },
         {"navigation zone 'Ground' has no usable navmesh (no asset, not baked, or it did not load); agents in it "
          "will not move"}},
        {"an agent outside every zone",
         [](Scene& scene)
         {
             // The zone's box reaches 20 m from its centre along X, so an agent at x 30 is outside
             // it.
             AddZone(scene, u8"Ground", {0, 0, 0});
             AddAgent(scene, u8"Walker", {30, 0, 0});
         },
         {"agent 'Walker' at (30, 0, 0) is in no navigation zone; it will not move"}},
        {"a full crowd",
         [](Scene& scene)
         {
             // The last argument is the crowd's size. The first agent takes the only slot, and
             // just the second one is warned about.
             AddZone(scene, u8"Ground", {0, 0, 0}, FloorResource(), 1);
             AddAgent(scene, u8"First", {-1, 0, 2});
             AddAgent(scene, u8"Walker", {1, 0, 2});
         },
         {"agent 'Walker' at (1, 0, 2): the zone's crowd is full; it will not move"}},
        {"a crowd larger than Detour holds",
         [](Scene& scene)
         {
             // The zone is refused as a whole, not cut down to the limit, so the agent finds no
             // slot and adds the full-crowd warning after the zone's own.
             AddZone(scene, u8"Ground", {0, 0, 0}, FloorResource(), 2147483647);
             AddAgent(scene, u8"Walker", {1, 0, 2});
         },
         {"navigation zone 'Ground' of scene 'navigation' asks for 2147483647 agents, more than the 16383 a crowd "
          "holds; agents in it will not move",
          "agent 'Walker' at (1, 0, 2): the zone's crowd is full; it will not move"}},
        {"no mesh where the agent stands",
         [](Scene& scene)
         {
             // The floor begins at 10 on both axes while the box still surrounds the agent. The
             // zone is therefore found, and the search for a polygon is what fails.
             AddZone(scene, u8"Ground", {0, 0, 0}, ZoneResource(BakeFloor(10, 10, 30, 30)));
             AddAgent(scene, u8"Walker", {1, 0, 2});
         },
         {"agent 'Walker' at (1, 0, 2) found no navmesh where it stands; it will not move (is it on baked ground, "
          "and was the zone baked?)"}},
    };
    for (Case const& c : cases)
    {
        std::unique_ptr<Scene> scene = MakeNavigationScene();
        c.build(*scene);
        // Capturing begins before Start, since agents are placed there, and runs through one
        // update, so a warning repeated by the update would show up as an additional entry.
        LogCapture log;
        scene->Start();
        scene->Update(1.0f / 30.0f);
        EXPECT_EQ(Warnings(log), c.expected) << c.what;
    }

    std::unique_ptr<Scene> scene = MakeNavigationScene();
    AddZone(*scene, u8"Ground", {0, 0, 0});
    EntityHandle const walker = AddAgent(*scene, u8"Walker", {1, 0, 2});
    scene->Start();
    // Created after Start, so the list holds only what the warp causes.
    LogCapture log;
    // The warp is only noted here. The next update carries it out and finds no zone at the new
    // place.
    AgentOf(*scene, walker).warp(30, 0, 0);
    scene->Update(1.0f / 30.0f);
    EXPECT_EQ(Warnings(log), std::vector<std::string>{
                                 "agent 'Walker' warped to (30, 0, 0), in no navigation zone; it will not move"});
    // The entity is moved even though no crowd takes it.
    EXPECT_EQ(scene->GetLocalTransform(walker).position, (core::Float3{30, 0, 0}));
}

// The crowd reaches 0.9 m up and down for 0.6 m agents: one standing higher
// over the floor has no navmesh under it and is not pulled down onto it,
// neither where it starts nor where it warps to.
TEST(NavigationSceneSystem, AnAgentAboveTheCrowdsReachIsNotPulledDown)
{
    std::unique_ptr<Scene> scene = MakeNavigationScene();
    AddZone(*scene, u8"Ground", {0, 0, 0});
    // 1.5 m is beyond the reach of 0.9 m and 0.5 m is within it, so the first agent is refused and
    // the second is placed.
    EntityHandle const high = AddAgent(*scene, u8"High", {1, 1.5f, 2});
    EntityHandle const low = AddAgent(*scene, u8"Low", {-1, 0.5f, 2});
    LogCapture log;
    scene->Start();
    EXPECT_EQ(Warnings(log), std::vector<std::string>{"agent 'High' at (1, 1.5, 2) found no navmesh where it stands; "
                                                      "it will not move (is it on baked ground, and was the zone "
                                                      "baked?)"});
    EXPECT_EQ(AgentOf(*scene, high).state(), 0);
    // This agent has no crowd slot, so the request must not move it at all, which is why its
    // position is compared exactly below.
    AgentOf(*scene, high).navigate(5, 0, 2);
    // Starts from a valid place and goes beyond the reach, so the agent has to leave the crowd and
    // stay at the height asked for.
    AgentOf(*scene, low).warp(-3, 1.5f, 2);
    StepUntil(*scene, 1, [] { return false; });
    EXPECT_EQ(scene->GetWorldPosition(high), (core::Float3{1, 1.5f, 2}));
    EXPECT_EQ(scene->GetWorldPosition(low), (core::Float3{-3, 1.5f, 2}));
    // State 0 is the invalid one: the agent that walked on the mesh before is no longer on it.
    EXPECT_EQ(AgentOf(*scene, low).state(), 0);
}

TEST(NavigationSceneSystem, ZonesHoldTheirFacesAndTheFirstWins)
{
    std::unique_ptr<Scene> scene = MakeNavigationScene();
    AddZone(*scene, u8"A", {0, 0, 0});
    AddZone(*scene, u8"B", {30, 0, 0});
    scene->Start();
    NavigationSceneSystem const& system = ManagerOf<NavigationSceneSystem>(*scene);
    ASSERT_EQ(system.Zones().Size(), 2u);
    struct Case
    {
        core::Float3 point;
        int zone;
    };
    // A spans x -20 to 20 and B spans 10 to 50, both 10 m up and down. Points on a face count as
    // inside, such as the corner (20, 10, -20) and x 50, while 50.01 is outside. Between 10 and 20
    // both boxes hold the point and the lower index is returned; -1 means no zone.
    for (Case const c : {Case{{20, 10, -20}, 0}, Case{{15, 0, 0}, 0}, Case{{10.5f, 0, 0}, 0}, Case{{21, 0, 0}, 1},
                         Case{{50, 0, 0}, 1}, Case{{50.01f, 0, 0}, -1}, Case{{0, 10.5f, 0}, -1}})
        EXPECT_EQ(system.FindZoneContaining(c.point), c.zone) << c.point.x << ", " << c.point.y;
}

TEST(NavigationSceneSystem, AgentsArriveAndStop)
{
    struct Case
    {
        char const* what;
        float stopDistance;
        float within;
    };
    // The reach is the radius of 0.6, a margin of 0.1 and the stop distance, so 0.7 m in the first
    // case and 1.2 m in the second.
    for (Case const c : {Case{"stop distance 0", 0.0f, 0.6f + 0.1f}, Case{"stop distance 0.5", 0.5f, 0.6f + 0.6f}})
    {
        std::unique_ptr<Scene> scene = MakeNavigationScene();
        AddZone(*scene, u8"Ground", {0, 0, 0});
        EntityHandle const walker = AddAgent(*scene, u8"Walker", {-10, 0, 0});
        scene->Start();
        NavAgentComponent& agent = AgentOf(*scene, walker);
        agent.navigateAt(10, 0, 0, 3.5f, c.stopDistance);
        // The request counts as unfinished at once, before an update has handed it to the crowd.
        EXPECT_FALSE(agent.finishedNav());
        // The 20 m take a little under 6 seconds at 3.5 m/s, so the limit of 15 leaves ample time.
        ASSERT_TRUE(StepUntil(*scene, 15, [&] { return agent.finishedNav(); })) << c.what;
        EXPECT_LT(Distance2D(scene->GetWorldPosition(walker), {10, 0, 0}), c.within) << c.what;
        // Finished means within reach, not exactly on the target, so some distance is left.
        EXPECT_GT(agent.remaining(), 0.0f);
        EXPECT_EQ(agent.state(), 1);
        // The crowd's own target was cleared only with a stop distance.
        StepUntil(*scene, 3, [] { return false; });
        float const after = Distance2D(scene->GetWorldPosition(walker), {10, 0, 0});
        // Both agents have already finished. The one with a stop distance has lost its crowd
        // target and rests where it was, while the other is still steered and closes the last few
        // centimetres.
        if (c.stopDistance > 0)
            EXPECT_GT(after, 0.2f) << "stopped short";
        else
            EXPECT_LT(after, 0.1f) << "steered on to the exact point";
        EXPECT_LT(after, c.within) << c.what;
    }
}

// A target off every polygon is dropped by the crowd: the agent walks on to
// its earlier target, while the arrival test measures to the new one.
TEST(NavigationSceneSystem, AnUnreachableTargetKeepsTheEarlierWalk)
{
    std::unique_ptr<Scene> scene = MakeNavigationScene();
    AddZone(*scene, u8"Ground", {0, 0, 0});
    EntityHandle const walker = AddAgent(*scene, u8"Walker", {-10, 0, 0});
    scene->Start();
    NavAgentComponent& agent = AgentOf(*scene, walker);
    agent.navigate(10, 0, 0);
    // Gets the first walk under way, so that there is an earlier target to fall back on.
    StepUntil(*scene, 1, [] { return false; });
    float const x = scene->GetWorldPosition(walker).x;
    EXPECT_GT(x, -9.0f);
    // 30 m past the floor's edge, far beyond the crowd's placement box.
    agent.navigate(50, 0, 0);
    // Reach ends 0.7 m before the target, at x 49.3, but the floor ends at 20, so the agent can
    // never count as arrived.
    ASSERT_FALSE(StepUntil(*scene, 10, [&] { return agent.finishedNav(); })) << "never within reach of x 50";
    core::Float3 const at = scene->GetWorldPosition(walker);
    EXPECT_LT(Distance2D(at, {10, 0, 0}), 0.1f) << "at the earlier target, x " << at.x;
    // Measured to the new target, this is about 40 m, although the agent stands at the end of its
    // walk.
    EXPECT_NEAR(agent.remaining(), Distance2D(at, {50, 0, 0}), 1e-4f);
    // 2 is the valid state: the crowd still holds the earlier target, so a dropped request does
    // not show as a failure here.
    EXPECT_EQ(agent.targetState(), 2);
    EXPECT_FALSE(agent.finishedNav());
}

// Arrival holds at any frame rate: the walker ends within its reach (radius
// + 0.1 + stop distance), finished and, with a stop distance, at rest.
TEST(NavigationSceneSystem, AgentsArriveAtEveryFrameRate)
{
    // At dt 0.5 a step covers 3.5 * 0.5 = 1.75 m, more than the whole reach of 0.7 m at stop
    // distance 0. The long steps therefore catch an arrival test that can be jumped over.
    for (float stopDistance : {0.0f, 0.5f, 2.0f})
        for (float dt : {1.0f / 120.0f, 1.0f / 30.0f, 0.1f, 0.25f, 0.5f})
        {
            SCOPED_TRACE(::testing::Message() << "stop distance " << stopDistance << " dt " << dt);
            std::unique_ptr<Scene> scene = MakeNavigationScene();
            AddZone(*scene, u8"Ground", {0, 0, 0});
            EntityHandle const walker = AddAgent(*scene, u8"Walker", {-10, 0, 0});
            scene->Start();
            NavAgentComponent& agent = AgentOf(*scene, walker);
            agent.navigateAt(10, 0, 0, 3.5f, stopDistance);
            // 20 m at 3.5 m/s, with time to speed up and slow down.
            for (int i = 0; i < int(10.0f / dt); ++i)
                scene->Update(dt);
            float const reach = agent.radius + 0.1f + stopDistance;
            EXPECT_TRUE(agent.finishedNav());
            EXPECT_LT(Distance2D(scene->GetWorldPosition(walker), {10, 0, 0}), reach);
            // With stop distance 0 the crowd keeps its target and goes on steering, so neither a
            // cleared target nor rest can be expected there.
            if (stopDistance > 0.0f)
            {
                EXPECT_EQ(agent.targetState(), 0) << "the crowd's target was cleared";
                EXPECT_LT(std::hypot(agent.velocityX(), agent.velocityZ()), 1e-3f) << "at rest";
            }
        }
}

TEST(NavigationSceneSystem, RequestsReachTheCrowdAtTheNextUpdate)
{
    std::unique_ptr<Scene> scene = MakeNavigationScene();
    AddZone(*scene, u8"Ground", {0, 0, 0});
    EntityHandle const walker = AddAgent(*scene, u8"Walker", {-10, 0, 0});
    EntityHandle const still = AddAgent(*scene, u8"Still", {-10, 0, 5});
    scene->Start();
    NavAgentComponent& agent = AgentOf(*scene, walker);
    NavAgentComponent& other = AgentOf(*scene, still);
    // The crowd agent still walks, but its position is not written to the entity.
    other.moveEntity = false;
    agent.navigate(10, 0, 0);
    other.navigate(10, 0, 5);

    // An update of length 0 still passes the requests on, which the cleared flag below shows.
    scene->Update(0.0f);
    EXPECT_LT(Distance2D(scene->GetWorldPosition(walker), {-10, 0, 0}), 1e-4f) << "dt 0 moves nobody";
    EXPECT_FALSE(agent.targetRequested);

    StepUntil(*scene, 1, [] { return false; });
    EXPECT_GT(scene->GetWorldPosition(walker).x, -9.0f);
    EXPECT_EQ(scene->GetWorldPosition(still), (core::Float3{-10, 0, 5})) << "moveEntity off";
    // Velocity, remaining distance and target state come from the crowd agent. The remaining
    // distance falls below the initial 20 m although the entity stands still.
    EXPECT_GT(other.velocityX(), 0.5f);
    EXPECT_LT(other.remaining(), 20.0f);
    EXPECT_EQ(other.targetState(), 2);

    agent.setSpeed(1.0f);
    agent.radius = 2.0f;
    // The new speed is only stored so far. The crowd works with the old one until the next update
    // compares and applies it.
    EXPECT_EQ(agent.appliedMaxSpeed, 3.5f);
    scene->Update(1.0f / 30.0f);
    EXPECT_EQ(agent.appliedMaxSpeed, 1.0f);
    EXPECT_NEAR(agent.desiredSpeed(), 1.0f, 0.01f);
    agent.radius = 0.6f;

    // A zero velocity asks for no movement and so counts as finished, whereas any real direction
    // has no point of arrival and stays unfinished. Both show before an update.
    agent.move(0, 0);
    EXPECT_TRUE(agent.finishedNav());
    agent.move(1, 0);
    EXPECT_FALSE(agent.finishedNav());
    scene->Update(1.0f / 30.0f);
    // 3 is the velocity state, which takes the place of the earlier point target.
    EXPECT_EQ(agent.targetState(), 3);
    agent.stop();
    scene->Update(1.0f / 30.0f);
    // 0 is the state without a target.
    EXPECT_EQ(agent.targetState(), 0);

    // A restart places everyone anew and forgets the target.
    agent.navigate(0, 0, 10);
    // The request just made has not been through an update yet. Stopping must drop it as well and
    // give up the crowd slot, which -1 marks.
    scene->Stop();
    EXPECT_FALSE(agent.hasTarget);
    EXPECT_TRUE(agent.finishedNav());
    EXPECT_EQ(agent.agentIndex, -1);
    scene->Start();
    EXPECT_GE(agent.agentIndex, 0);
    // Checked again after the start, because placing the agent must not bring the old target back.
    EXPECT_FALSE(agent.hasTarget);
}

TEST(NavigationSceneSystem, ANavigateOutsideIsNotResumedByAWarpIn)
{
    std::unique_ptr<Scene> scene = MakeNavigationScene();
    AddZone(*scene, u8"Ground", {0, 0, 0});
    // 40 is well outside the zone, so the agent starts without a crowd slot.
    EntityHandle const walker = AddAgent(*scene, u8"Walker", {40, 0, 0});
    scene->Start();
    NavAgentComponent& agent = AgentOf(*scene, walker);
    agent.navigate(5, 0, 5);
    StepUntil(*scene, 0.5f, [] { return false; });
    // Compared exactly, since an agent without a slot must not be touched.
    EXPECT_EQ(scene->GetWorldPosition(walker), (core::Float3{40, 0, 0}));
    agent.warp(1, 0, 1);
    StepUntil(*scene, 1, [] { return false; });
    EXPECT_GE(agent.agentIndex, 0);
    // The warp gives the agent a slot but not the request it made outside. If that were kept, the
    // agent would now walk off towards (5, 0, 5).
    EXPECT_FALSE(agent.hasTarget);
    EXPECT_LT(Distance2D(scene->GetWorldPosition(walker), {1, 0, 1}), 0.01f);
}

TEST(NavigationSceneSystem, AFullCrowdAndAReload)
{
    std::unique_ptr<Scene> scene = MakeNavigationScene();
    // Two slots for three agents. They are placed in the order they were added, so C is the one
    // refused.
    EntityHandle const ground = AddZone(*scene, u8"Ground", {0, 0, 0}, FloorResource(), 2);
    EntityHandle const agents[] = {AddAgent(*scene, u8"A", {-5, 0, 0}), AddAgent(*scene, u8"B", {0, 0, 0}),
                                   AddAgent(*scene, u8"C", {5, 0, 0})};
    LogCapture log;
    scene->Start();
    EXPECT_EQ(Warnings(log).size(), 1u);
    EXPECT_EQ(AgentOf(*scene, agents[2]).agentIndex, -1);
    AgentOf(*scene, agents[0]).navigate(-5, 0, 10);
    // Hands the walk to the old crowd, so that there is a target to carry over into the rebuilt
    // one.
    scene->Update(1.0f / 30.0f);

    // A new asset object: the zone is rebuilt, agents rejoin and resume.
    log.lines.clear();
    // The new floor has the same size, but it is another resource object, and the next update
    // notices the exchange.
    ManagerOf<NavMeshZoneComponentManager>(*scene).Get(ground)->zone.SetDirect(
        ZoneResource(BakeFloor(-20, -20, 20, 20)));
    scene->Update(1.0f / 30.0f);
    EXPECT_TRUE(Warnings(log).empty()) << "refusals in a reload are silent";
    EXPECT_GE(AgentOf(*scene, agents[0]).agentIndex, 0);
    EXPECT_GE(AgentOf(*scene, agents[1]).agentIndex, 0);
    // The rebuilt crowd again has two slots, so C is refused once more, this time without a
    // warning.
    EXPECT_EQ(AgentOf(*scene, agents[2]).agentIndex, -1);
    // No new request was made, so A can only finish if its target was handed to the new crowd.
    ASSERT_TRUE(StepUntil(*scene, 10, [&] { return AgentOf(*scene, agents[0]).finishedNav(); }));

    // A destroyed agent's slot goes back to the crowd at the next update.
    scene->DestroyEntityImmediate(agents[1]);
    // Has to run before the next agent is added, because this update is what frees B's slot.
    scene->Update(1.0f / 30.0f);
    EntityHandle const late = AddAgent(*scene, u8"Late", {0, 0, 5});
    scene->Update(1.0f / 30.0f);
    // The crowd holds two, so this agent can join only if the destroyed one's slot was given back.
    EXPECT_GE(AgentOf(*scene, late).agentIndex, 0);
}

TEST(NavigationSceneSystem, TurnedAndScaledZones)
{
    // The angle is in radians: half of pi, a quarter turn about the vertical axis.
    core::Quaternion const quarter = core::Quaternion::FromAxisAngle({0, 1, 0}, 1.5707964f);
    // A strip 40 m along X and 4 m wide, turned to run along Z.
    std::unique_ptr<Scene> scene = MakeNavigationScene();
    EntityHandle const zone = AddZone(*scene, u8"Strip", {0, 0, 0}, ZoneResource(BakeFloor(-20, -2, 20, 2)));
    // The scale of 2 must be ignored. If it were applied, the strip would be 80 m by 8 m.
    scene->SetLocalTransform(zone, core::Transform({0, 0, 0}, quarter, {2, 2, 2}));
    // Unturned, the strip reaches only 2 m along Z, so an agent at z -15 stands on it only when
    // the turn is respected.
    EntityHandle const walker = AddAgent(*scene, u8"Walker", {0, 0, -15});
    // Runs after the transform is set and before Start, which places the agent against the turned
    // zone.
    scene->Update(0.0f);
    scene->Start();
    NavigationSceneSystem const& system = ManagerOf<NavigationSceneSystem>(*scene);
    ASSERT_EQ(system.Zones().Size(), 1u);
    // The strip is only 4 m wide, yet the box keeps 20 m on both level axes, so it is not fitted
    // to the mesh either.
    EXPECT_EQ(system.Zones()[0].extents, (core::Float3{20, 10, 20})) << "the box does not turn or scale";
    // This point lies off the turned strip but inside the box: being in a zone does not mean
    // standing on its mesh.
    EXPECT_EQ(system.FindZoneContaining({19, 0, 0}), 0);
    NavAgentComponent& agent = AgentOf(*scene, walker);
    // The slot is assigned at the start, but the state stays invalid until the crowd has run once.
    EXPECT_EQ(agent.state(), 0) << "not yet stepped";
    EXPECT_GE(agent.agentIndex, 0);
    agent.navigate(0, 0, 15);
    ASSERT_TRUE(StepUntil(*scene, 15, [&] { return agent.finishedNav(); }));
    core::Float3 const at = scene->GetWorldPosition(walker);
    // 2 m is half the strip's width without the scale.
    EXPECT_LT(std::fabs(at.x), 2.0f) << "walked the turned strip, unscaled";

    // A velocity asked for in the world goes that way in the world, down the
    // turned strip, and is reported back in the world.
    agent.move(0, -1);
    StepUntil(*scene, 2, [] { return false; });
    core::Float3 const moved = scene->GetWorldPosition(walker);
    EXPECT_LT(moved.z, at.z - 1.0f);
    // If the direction were passed to the crowd without turning it into the zone's frame, the
    // agent would drift across the strip, along X.
    EXPECT_LT(std::fabs(moved.x - at.x), 0.1f);
    // The velocity needs the opposite turn on the way back. Left in the zone's frame, it would
    // show up in X and leave Z near 0.
    EXPECT_LT(agent.velocityZ(), -0.5f);
    EXPECT_LT(std::fabs(agent.velocityX()), 0.1f);
}

TEST(NavigationSceneSystem, AnAgentUnderAMovedParentStaysOnItsCrowdAgent)
{
    std::unique_ptr<Scene> scene = MakeNavigationScene();
    AddZone(*scene, u8"Ground", {0, 0, 0});
    EntityHandle const parent = scene->CreateEntity(u8"Carrier");
    EntityHandle const walker = AddAgent(*scene, u8"Walker", {-5, 0, 0});
    scene->SetParent(walker, parent);
    scene->Update(0.0f);
    scene->Start();
    NavAgentComponent& agent = AgentOf(*scene, walker);
    agent.navigate(-5, 0, 10);
    StepUntil(*scene, 0.5f, [] { return false; });
    // Moves the parent in the middle of the walk. Carried along, the agent would jump from x -5 to
    // about 0, away from its crowd agent.
    scene->SetLocalPosition(parent, {5, 0, 0});
    StepUntil(*scene, 0.5f, [] { return false; });
    NavigationSceneSystem const& system = ManagerOf<NavigationSceneSystem>(*scene);
    // The zone stands at the origin and is not turned, so the crowd's coordinates are world
    // coordinates and can be compared directly.
    core::Float3 const crowd = system.Zones()[0].crowd.AgentPosition(agent.agentIndex);
    core::Float3 const world = scene->GetWorldPosition(walker);
    // Holds only if the update works out the local position from the parent's current transform,
    // not from the one at the start.
    EXPECT_LT(Distance2D(world, crowd), 0.01f) << world.x << ", " << world.z << " vs " << crowd.x << ", " << crowd.z;
    EXPECT_LT(world.x, -4.0f) << "the move of the parent did not carry the agent";
}

// A parent kept in centimetres (scale 0.01 and below) is far from singular:
// the agent's world position is where its crowd agent walks.
TEST(NavigationSceneSystem, AnAgentUnderASmallScaleStaysOnItsCrowdAgent)
{
    // A uniform scale s has the determinant s * s * s, here 1e-6 and 1.25e-7. An inverse that
    // takes such small values for zero would fail on these parents.
    for (float const s : {0.01f, 0.005f})
    {
        std::unique_ptr<Scene> scene = MakeNavigationScene();
        AddZone(*scene, u8"Ground", {0, 0, 0});
        EntityHandle const parent = scene->CreateEntity(u8"Carrier");
        scene->SetLocalTransform(parent, core::Transform({0, 0, 0}, core::Quaternion::Identity, {s, s, s}));
        EntityHandle const walker = AddAgent(*scene, u8"Walker", {-5, 0, 0});
        scene->SetParent(walker, parent);
        // Dividing by the scale puts the agent at -5 in the world: locally that is -500 for 0.01
        // and -1000 for 0.005.
        scene->SetLocalPosition(walker, {-5.0f / s, 0, 0});
        scene->Update(0.0f);
        scene->Start();
        NavAgentComponent& agent = AgentOf(*scene, walker);
        agent.navigate(-5, 0, 10);
        StepUntil(*scene, 1.0f, [] { return false; });
        NavigationSceneSystem const& system = ManagerOf<NavigationSceneSystem>(*scene);
        core::Float3 const crowd = system.Zones()[0].crowd.AgentPosition(agent.agentIndex);
        core::Float3 const world = scene->GetWorldPosition(walker);
        // One centimetre in the world is a whole metre in the local space of a 0.01 parent, so a
        // local position written without undoing the scale would miss by far.
        EXPECT_LT(Distance2D(world, crowd), 0.01f)
            << s << ": " << world.x << ", " << world.z << " vs " << crowd.x << ", " << crowd.z;
        // Needed because the comparison above would also pass if neither the agent nor its crowd
        // agent had moved.
        EXPECT_GT(world.z, 0.1f) << s << ": it walked toward the goal";
    }
}

} // namespace
} // namespace engine::navigation::testing
