#include "Foundation/Navigation/NavigationQuery.h"

#include "Fixtures/FloorWithBlock.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <recastnavigation/DetourCrowd.h>

namespace foundation::navigation
{
namespace
{

using testing::FloorBlob;
using testing::FloorParams;
using testing::Soup;
using testing::SpanOf;

float const kNaN = std::numeric_limits<float>::quiet_NaN();

struct LoadedFloor
{
    LoadedFloor() : mesh(core::DefaultAllocator()) { EXPECT_EQ(mesh.Load(SpanOf(FloorBlob())), ErrorCode::Ok); }

    NavigationMesh mesh;
};

TEST(NavigationQueryTest, NearestPointsAndPaths)
{
    LoadedFloor floor;
    NavigationMeshQuery query(core::DefaultAllocator(), floor.mesh);
    ASSERT_TRUE(query.IsValid());
    core::Float3 snapped;
    ASSERT_TRUE(query.FindNearestPoint({10, 1.5f, 10}, snapped));
    EXPECT_NEAR(snapped.x, 10.0f, 0.01f);
    EXPECT_NEAR(snapped.y, 0.0f, 0.3f);

    struct Case
    {
        char const* what;
        core::Float3 start;
        core::Float3 end;
        ErrorCode expected;
    };
    float const huge = 1e30f;
    Case const cases[] = {
        {"3 units beside the floor", {10, 0, 20}, {-3.0f, 0, 20}, ErrorCode::NotFound},
        {"a start beside the floor", {-3.0f, 0, 20}, {10, 0, 20}, ErrorCode::NotFound},
        {"a NaN target", {10, 0, 20}, {kNaN, 0, 20}, ErrorCode::NotFound},
        {"a target at 1e30", {10, 0, 20}, {huge, 0, huge}, ErrorCode::NotFound},
        {"an infinite start", {std::numeric_limits<float>::infinity(), 0, 0}, {10, 0, 20}, ErrorCode::NotFound},
    };
    for (Case const& c : cases)
    {
        NavigationPath path;
        path.pathPoints.PushBack({1, 2, 3});
        path.complete = true;
        EXPECT_EQ(query.FindPath(c.start, c.end, path), c.expected) << c.what;
        EXPECT_TRUE(path.pathPoints.IsEmpty()) << c.what;
        EXPECT_FALSE(path.complete) << c.what;
        EXPECT_FALSE(query.FindNearestPoint(c.end.x == 10 ? c.start : c.end, snapped)) << c.what;
    }

    NavigationMesh empty(core::DefaultAllocator());
    NavigationMeshQuery none(core::DefaultAllocator(), empty);
    EXPECT_FALSE(none.IsValid());
    NavigationPath path;
    EXPECT_NE(none.FindPath({10, 0, 10}, {11, 0, 10}, path), ErrorCode::Ok);
    EXPECT_FALSE(none.FindNearestPoint({10, 0, 10}, snapped));
}

// Detour visits every tile cell of a search box: on millimetre tiles the
// 4 m box would be millions of cells, so the search is not made.
TEST(NavigationQueryTest, SearchesOverTooManyTilesFindNothing)
{
    core::Array<u8> blob = FloorBlob();
    NavMeshBlobHeader header = testing::HeaderOf(blob);
    header.tileSize = 0.001f;
    std::memcpy(blob.Data(), &header, sizeof header);
    NavigationMesh mesh(core::DefaultAllocator());
    ASSERT_EQ(mesh.Load(SpanOf(blob)), ErrorCode::Ok);
    NavigationMeshQuery query(core::DefaultAllocator(), mesh);
    core::Float3 snapped;
    EXPECT_FALSE(query.FindNearestPoint({0.002f, 0, 0.002f}, snapped));
    NavigationPath path;
    EXPECT_EQ(query.FindPath({0.002f, 0, 0.002f}, {0.003f, 0, 0.003f}, path), ErrorCode::NotFound);
    NavigationCrowd crowd(core::DefaultAllocator(), mesh, 2, 0.6f);
    ASSERT_TRUE(crowd.IsValid());
    // The crowd's maximum narrows to what 256 tiles hold, and wider agents go.
    NavigationAgentParams wide;
    wide.radius = 2.0f;
    EXPECT_EQ(crowd.AddAgent({0.002f, 0, 0.002f}, wide), -1);
    int const agent = crowd.AddAgent({0.002f, 0, 0.002f}, {});
    ASSERT_GE(agent, 0);
    crowd.Update(0.1f);
    EXPECT_TRUE(crowd.IsAgentValid(agent));
}

TEST(NavigationQueryTest, APathIntoADisconnectedPartIsIncomplete)
{
    // Two floors with a gap wider than the search box.
    Soup soup;
    soup.Quad({0, 0, 0}, {0, 0, 10}, {10, 0, 10}, {10, 0, 0});
    soup.Quad({20, 0, 0}, {20, 0, 10}, {30, 0, 10}, {30, 0, 0});
    core::Array<u8> blob;
    ASSERT_EQ(NavigationMeshBuilder::Build(soup.Vertices(), soup.Indices(), FloorParams(), blob), ErrorCode::Ok);
    NavigationMesh mesh(core::DefaultAllocator());
    ASSERT_EQ(mesh.Load(SpanOf(blob)), ErrorCode::Ok);
    NavigationMeshQuery query(core::DefaultAllocator(), mesh);
    NavigationPath path;
    ASSERT_EQ(query.FindPath({5, 0, 5}, {25, 0, 5}, path), ErrorCode::Ok);
    EXPECT_FALSE(path.complete);
    ASSERT_FALSE(path.pathPoints.IsEmpty());
    EXPECT_LT(path.pathPoints[path.pathPoints.Size() - 1].x, 10.0f) << "ends at the edge of the start's part";
}

TEST(NavigationCrowdTest, CrowdsThatCannotBe)
{
    LoadedFloor floor;
    NavigationMesh empty(core::DefaultAllocator());
    NavigationCrowd onEmpty(core::DefaultAllocator(), empty, 8, 0.6f);
    NavigationCrowd ofNone(core::DefaultAllocator(), floor.mesh, 0, 0.6f);
    for (NavigationCrowd* crowd : {&onEmpty, &ofNone})
    {
        EXPECT_FALSE(crowd->IsValid());
        EXPECT_EQ(crowd->AddAgent({10, 0, 10}, {}), -1);
        EXPECT_FALSE(crowd->SetTarget(0, {10, 0, 10}));
        EXPECT_FALSE(crowd->AgentState(0).valid);
        crowd->Update(0.1f);
    }
}

TEST(NavigationCrowdTest, CrowdsAreAsLargeAsDetoursProximityGridIndexes)
{
    LoadedFloor floor;
    struct Case
    {
        int maxAgents;
        bool valid;
    };
    // Four grid entries an agent: 2^29 agents wrap the pool size to INT_MIN,
    // which Detour asserts on.
    Case const cases[] = {{kMaxCrowdAgents, true},
                          {kMaxCrowdAgents + 1, false},
                          {1 << 29, false},
                          {std::numeric_limits<int>::max(), false}};
    for (Case const& c : cases)
    {
        NavigationCrowd crowd(core::DefaultAllocator(), floor.mesh, c.maxAgents, 0.6f);
        EXPECT_EQ(crowd.IsValid(), c.valid) << c.maxAgents;
        EXPECT_EQ(crowd.AddAgent({10, 0, 10}, {0.5f, 2.0f, 3.5f, 8.0f, true}) >= 0, c.valid) << c.maxAgents;
    }
}

TEST(NavigationCrowdTest, AgentsComeAndGo)
{
    LoadedFloor floor;
    // A zero radius behaves as 0.6: agents up to it are accepted and avoid.
    NavigationCrowd crowd(core::DefaultAllocator(), floor.mesh, 2, 0.0f);
    ASSERT_TRUE(crowd.IsValid());
    NavigationAgentParams params;
    params.radius = 0.6f;
    int const first = crowd.AddAgent({10, 0, 10}, params);
    int const second = crowd.AddAgent({12, 0, 10}, params);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_EQ(crowd.AddAgent({14, 0, 10}, params), -1) << "full";
    EXPECT_NEAR(crowd.AgentPosition(first).x, 10.0f, 0.01f);
    NavigationAgentState const state = crowd.AgentState(first);
    EXPECT_TRUE(state.valid);
    EXPECT_EQ(state.state, 1);
    EXPECT_EQ(state.targetState, 0);

    crowd.RemoveAgent(first);
    EXPECT_FALSE(crowd.IsAgentValid(first));
    EXPECT_FALSE(crowd.AgentState(first).valid);
    int const again = crowd.AddAgent({14, 0, 10}, params);
    EXPECT_EQ(again, first) << "the slot is handed out again";

    for (int index : {-1, 2, 1000})
    {
        EXPECT_FALSE(crowd.IsAgentValid(index));
        EXPECT_FALSE(crowd.SetTarget(index, {20, 0, 5}));
        EXPECT_FALSE(crowd.SetVelocity(index, {1, 0, 0}));
        crowd.RemoveAgent(index);
        crowd.ClearTarget(index);
    }

    NavigationCrowd tooMany(core::DefaultAllocator(), floor.mesh, 1, 0.6f);
    for (core::Float3 position : {core::Float3{kNaN, 0, 0}, core::Float3{1e30f, 0, 1e30f}})
        EXPECT_EQ(tooMany.AddAgent(position, params), -1);
    NavigationAgentParams wide = params;
    wide.radius = 16.0f * 0.6f + 0.5f;
    EXPECT_EQ(tooMany.AddAgent({10, 0, 10}, wide), -1) << "past 16 maximum radii";
    NavigationAgentParams nanSpeed = params;
    nanSpeed.maxSpeed = kNaN;
    EXPECT_EQ(tooMany.AddAgent({10, 0, 10}, nanSpeed), -1);
}

TEST(NavigationCrowdTest, TargetsVelocitiesAndTime)
{
    LoadedFloor floor;
    NavigationCrowd crowd(core::DefaultAllocator(), floor.mesh, 4, 0.6f);
    int const agent = crowd.AddAgent({5, 0, 5}, {});
    ASSERT_GE(agent, 0);
    ASSERT_TRUE(crowd.SetTarget(agent, {15, 0, 5}));
    EXPECT_EQ(crowd.AgentState(agent).targetState, 1);

    for (float dt : {0.0f, -1.0f, kNaN})
        crowd.Update(dt);
    EXPECT_NEAR(crowd.AgentPosition(agent).x, 5.0f, 1e-4f) << "no time, no movement";

    for (int i = 0; i < 10; ++i)
        crowd.Update(0.1f);
    EXPECT_EQ(crowd.AgentState(agent).targetState, 2);
    EXPECT_GT(crowd.AgentPosition(agent).x, 6.0f);
    EXPECT_GT(crowd.AgentVelocity(agent).x, 0.0f);

    // Unusable targets and velocities change nothing.
    EXPECT_FALSE(crowd.SetTarget(agent, {kNaN, 0, 5}));
    EXPECT_FALSE(crowd.SetTarget(agent, {1e30f, 0, 5}));
    EXPECT_FALSE(crowd.SetTarget(agent, {-3.0f, 0, 5}));
    EXPECT_FALSE(crowd.SetVelocity(agent, {kNaN, 0, 0}));
    EXPECT_EQ(crowd.AgentState(agent).targetState, 2);

    ASSERT_TRUE(crowd.SetVelocity(agent, {0, 0, 2}));
    EXPECT_EQ(crowd.AgentState(agent).targetState, 3);
    float const z = crowd.AgentPosition(agent).z;
    for (int i = 0; i < 10; ++i)
        crowd.Update(0.1f);
    EXPECT_GT(crowd.AgentPosition(agent).z, z + 0.5f);

    crowd.ClearTarget(agent);
    EXPECT_EQ(crowd.AgentState(agent).targetState, 0);
}

TEST(NavigationCrowdTest, NewParametersKeepSeparationAndAvoidance)
{
    LoadedFloor floor;
    NavigationCrowd crowd(core::DefaultAllocator(), floor.mesh, 4, 0.6f);
    NavigationAgentParams params;
    int const agent = crowd.AddAgent({5, 0, 5}, params);
    ASSERT_GE(agent, 0);
    ASSERT_TRUE(crowd.SetTarget(agent, {15, 0, 5}));
    crowd.Update(0.1f);

    NavigationAgentParams nan = params;
    nan.maxSpeed = kNaN;
    crowd.SetAgentParams(agent, nan);
    for (int i = 0; i < 20; ++i)
        crowd.Update(0.1f);
    core::Float3 const velocity = crowd.AgentVelocity(agent);
    EXPECT_TRUE(std::isfinite(velocity.x));
    EXPECT_NEAR(std::hypot(velocity.x, velocity.z), params.maxSpeed, 0.1f) << "the NaN speed was not taken";

    NavigationAgentParams slow = params;
    slow.maxSpeed = 1.0f;
    slow.avoidOthers = false;
    crowd.SetAgentParams(agent, slow);
    for (int i = 0; i < 20; ++i)
        crowd.Update(0.1f);
    EXPECT_NEAR(std::hypot(crowd.AgentVelocity(agent).x, crowd.AgentVelocity(agent).z), 1.0f, 0.1f);
    EXPECT_NEAR(crowd.AgentState(agent).desiredSpeed, 1.0f, 0.01f);
}

// Separation weight and avoidance type are not on the wrapper's surface:
// the Detour agent shows what the wrapper keeps.
TEST(NavigationCrowdTest, NewParametersLeaveDetoursOtherValues)
{
    LoadedFloor floor;
    NavigationCrowd crowd(core::DefaultAllocator(), floor.mesh, 1, 0.6f);
    int const agent = crowd.AddAgent({5, 0, 5}, {});
    ASSERT_EQ(agent, 0);
    dtCrowdAgent const* native = static_cast<dtCrowd*>(crowd.NativeHandle())->getAgent(agent);
    ASSERT_NE(native, nullptr);
    EXPECT_FLOAT_EQ(native->params.separationWeight, 2.0f);
    EXPECT_EQ(native->params.obstacleAvoidanceType, 3);

    NavigationAgentParams changed;
    changed.radius = 0.4f;
    changed.avoidOthers = false;
    crowd.SetAgentParams(agent, changed);
    EXPECT_FLOAT_EQ(native->params.radius, 0.4f);
    EXPECT_FLOAT_EQ(native->params.separationWeight, 2.0f);
    EXPECT_EQ(native->params.obstacleAvoidanceType, 3);
    EXPECT_EQ(native->params.updateFlags & DT_CROWD_OBSTACLE_AVOIDANCE, 0);
}

} // namespace
} // namespace foundation::navigation
