// Paths and walkers against geometry: the taut string round the block, doors
// and corridors for the agent's width, and the crowd's speed, acceleration,
// braking and arrival at several frame rates.
#include "Foundation/Navigation/NavigationQuery.h"

#include "Fixtures/FloorWithBlock.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace foundation::navigation
{
namespace
{

using testing::FloorBlob;
using testing::FloorParams;
using testing::kBlockMax;
using testing::kBlockMin;
using testing::SpanOf;

struct BakedFloor
{
    BakedFloor() : mesh(core::DefaultAllocator()) { EXPECT_EQ(mesh.Load(SpanOf(FloorBlob())), ErrorCode::Ok); }

    NavigationMesh mesh;
};

double PathLength(core::Array<core::Float3> const& points)
{
    double length = 0.0;
    for (core::usize i = 1; i < points.Size(); ++i)
        length += std::hypot(double(points[i].x) - points[i - 1].x, double(points[i].z) - points[i - 1].z);
    return length;
}

// Shortest way from a to b (on the XZ plane, z on one side of the block)
// around the block grown by r: with round corners (the agent's true
// clearance) or square ones (the grown box). The walkable edge of the bake
// lies between the two, give or take a cell.
double AroundTheBlock(double ax, double bx, double z, double r, bool square)
{
    double const top = kBlockMax + r;
    if (square)
        return std::hypot(kBlockMin - r - ax, top - z) + (kBlockMax - kBlockMin + 2 * r) +
               std::hypot(bx - (kBlockMax + r), top - z);
    // Tangent from a to the circle round the corner, then the arc up to the
    // top face; the same on b's side.
    auto side = [&](double px, double cx)
    {
        double const dx = px - cx;
        double const dz = z - kBlockMax;
        double const d = std::hypot(dx, dz);
        double const tangent = std::sqrt(d * d - r * r);
        // Angle between the corner-to-point ray and the top face's normal,
        // less the angle the tangent leaves at.
        double const toPoint = std::acos((dz * 1.0) / d);
        double const arc = toPoint - std::acos(r / d);
        return tangent + r * arc;
    };
    return side(ax, kBlockMin) + (kBlockMax - kBlockMin) + side(bx, kBlockMax);
}

TEST(NavigationPathTest, APathAroundTheBlockIsTheTautStringAroundItsClearance)
{
    BakedFloor floor;
    NavigationMeshQuery query(core::DefaultAllocator(), floor.mesh);
    ASSERT_TRUE(query.IsValid());
    float const cell = FloorParams().cellSize;
    double const r = 0.6;
    struct Case
    {
        core::Float3 start;
        core::Float3 end;
    };
    // Through the middle and grazing the block's face, both ways.
    Case const cases[] = {{{10, 0, 20}, {30, 0, 20}},
                          {{30, 0, 20}, {10, 0, 20}},
                          {{12, 0, 20.5f}, {28, 0, 20.5f}},
                          {{5, 0, 19.5f}, {35, 0, 19.5f}}};
    for (Case const& c : cases)
    {
        NavigationPath path;
        ASSERT_EQ(query.FindPath(c.start, c.end, path), ErrorCode::Ok);
        EXPECT_TRUE(path.complete);
        ASSERT_GE(path.pathPoints.Size(), 3u) << "it turns round the block";
        double const length = PathLength(path.pathPoints);
        // The path goes round whichever side; mirror the case onto +Z.
        bool const above = path.pathPoints[1].z > 20.0f;
        double const z = above ? c.start.z : 40.0 - c.start.z;
        double const ax = std::min(c.start.x, c.end.x);
        double const bx = std::max(c.start.x, c.end.x);
        double const round = AroundTheBlock(ax, bx, z, r, false);
        double const square = AroundTheBlock(ax, bx, z, r, true);
        EXPECT_GT(length, round - cell) << c.start.x << "," << c.start.z;
        EXPECT_LT(length, square + cell) << c.start.x << "," << c.start.z;
        // Every leg keeps the agent's radius from the block, give or take a cell.
        double nearest = 1e9;
        for (core::usize i = 1; i < path.pathPoints.Size(); ++i)
            for (int k = 0; k <= 1000; ++k)
            {
                core::Float3 const a = path.pathPoints[i - 1];
                core::Float3 const b = path.pathPoints[i];
                double const f = k / 1000.0;
                double const x = a.x + (double(b.x) - a.x) * f;
                double const z = a.z + (double(b.z) - a.z) * f;
                double const outX = std::max({kBlockMin - x, x - kBlockMax, 0.0});
                double const outZ = std::max({kBlockMin - z, z - kBlockMax, 0.0});
                nearest = std::min(nearest, std::hypot(outX, outZ));
            }
        EXPECT_GT(nearest, r - cell) << c.start.x << "," << c.start.z;
        EXPECT_LT(nearest, r + cell) << "it hugs the block";
    }
}

// A 1 m wall across the floor at z 20 with a door in its middle.
core::Array<u8> WallWithDoor(float door)
{
    testing::Soup soup;
    soup.Quad({0, 0, 0}, {0, 0, 40}, {40, 0, 40}, {40, 0, 0});
    soup.Block(0, 19.5f, 20 - door / 2, 20.5f, 2.0f);
    soup.Block(20 + door / 2, 19.5f, 40, 20.5f, 2.0f);
    core::Array<u8> blob;
    EXPECT_EQ(NavigationMeshBuilder::Build(soup.Vertices(), soup.Indices(), FloorParams(), blob), ErrorCode::Ok);
    return blob;
}

// A door lets an agent through when it is wider than the agent, give or take
// a cell on each jamb: through it the path is the straight line; shut, the
// path and the walker both stop at the wall, short of it by the radius.
TEST(NavigationPathTest, DoorsWiderThanTheAgentLetItThrough)
{
    float const cell = FloorParams().cellSize;
    float const r = 0.6f;
    struct Case
    {
        float door;
        bool open;
    };
    Case const cases[] = {{2 * r - cell, false}, {2 * r + 3 * cell, true}, {3.0f, true}};
    core::Float3 const from{20, 0, 10};
    core::Float3 const to{20, 0, 30};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "door " << c.door);
        core::Array<u8> const blob = WallWithDoor(c.door);
        NavigationMesh mesh(core::DefaultAllocator());
        ASSERT_EQ(mesh.Load(SpanOf(blob)), ErrorCode::Ok);
        NavigationMeshQuery query(core::DefaultAllocator(), mesh);
        NavigationPath path;
        ASSERT_EQ(query.FindPath(from, to, path), ErrorCode::Ok);
        EXPECT_EQ(path.complete, c.open);
        ASSERT_GE(path.pathPoints.Size(), 2u);
        core::Float3 const last = path.pathPoints[path.pathPoints.Size() - 1];

        NavigationCrowd crowd(core::DefaultAllocator(), mesh, 2, r);
        NavigationAgentParams params;
        params.radius = r;
        int const agent = crowd.AddAgent(from, params);
        ASSERT_TRUE(crowd.SetTarget(agent, to));
        for (int i = 0; i < 300; ++i)
            crowd.Update(1.0f / 30.0f);
        core::Float3 const at = crowd.AgentPosition(agent);
        EXPECT_LT(std::hypot(crowd.AgentVelocity(agent).x, crowd.AgentVelocity(agent).z), 0.1f) << "at rest";
        if (c.open)
        {
            ASSERT_EQ(path.pathPoints.Size(), 2u) << "straight through";
            EXPECT_NEAR(PathLength(path.pathPoints), 20.0, 1e-3);
            EXPECT_LT(std::hypot(at.x - to.x, at.z - to.z), r + 0.1f) << "the walker came through";
        }
        else
        {
            EXPECT_NEAR(last.z, 19.5f - r, cell) << "the path stops at the wall";
            EXPECT_NEAR(at.z, 19.5f - r, cell) << "and so does the walker";
        }
    }
}

struct Step
{
    core::Float3 position;
    core::Float3 velocity;
};

// One agent walking from one point to another, frame after frame.
std::vector<Step> Walk(NavigationCrowd& crowd, int agent, float dt, float seconds)
{
    std::vector<Step> steps;
    steps.push_back({crowd.AgentPosition(agent), crowd.AgentVelocity(agent)});
    int const frames = int(std::ceil(seconds / dt));
    for (int i = 0; i < frames; ++i)
    {
        crowd.Update(dt);
        steps.push_back({crowd.AgentPosition(agent), crowd.AgentVelocity(agent)});
    }
    return steps;
}

TEST(NavigationCrowdMotionTest, AgentsArriveWithinTheirLimitsAtEveryFrameRate)
{
    BakedFloor floor;
    NavigationAgentParams params;
    params.radius = 0.6f;
    core::Float3 const from{5, 0, 5};
    core::Float3 const to{25, 0, 8};
    double const distance = std::hypot(double(to.x) - from.x, double(to.z) - from.z);
    for (float dt : {1.0f / 120.0f, 1.0f / 60.0f, 1.0f / 30.0f, 0.1f, 0.25f})
    {
        SCOPED_TRACE(::testing::Message() << "dt " << dt);
        NavigationCrowd crowd(core::DefaultAllocator(), floor.mesh, 4, 0.6f);
        int const agent = crowd.AddAgent(from, params);
        ASSERT_GE(agent, 0);
        ASSERT_TRUE(crowd.SetTarget(agent, to));
        // Time to reach top speed and cover the way, with room to slow down.
        float const seconds = float(distance / params.maxSpeed) + 3.0f;
        std::vector<Step> const steps = Walk(crowd, agent, dt, seconds);
        double fastest = 0.0;
        double hardest = 0.0;
        for (std::size_t i = 1; i < steps.size(); ++i)
        {
            Step const& a = steps[i - 1];
            Step const& b = steps[i];
            double const moved = std::hypot(double(b.position.x) - a.position.x, double(b.position.z) - a.position.z);
            fastest = std::max(fastest, moved / dt);
            double const change = std::hypot(double(b.velocity.x) - a.velocity.x, double(b.velocity.z) - a.velocity.z);
            hardest = std::max(hardest, change / dt);
        }
        EXPECT_LE(fastest, params.maxSpeed * (1.0 + 1e-4)) << "speed from positions";
        EXPECT_GT(fastest, params.maxSpeed * 0.95) << "it reaches its top speed on a 20 m walk";
        EXPECT_LE(hardest, params.maxAcceleration * (1.0 + 1e-4)) << "acceleration from velocities";
        core::Float3 const end = steps.back().position;
        EXPECT_LT(std::hypot(end.x - to.x, end.z - to.z), params.radius + 0.1f) << "arrived";
        EXPECT_LT(std::hypot(steps.back().velocity.x, steps.back().velocity.z), 0.1f) << "and at rest";
    }
}

// A walker at top speed whose target is cleared brakes at its acceleration
// and comes to rest: each step takes acceleration x dt off its speed before
// it moves, so it coasts sum(max(0, v - k a dt)) dt, v^2 / 2a less v dt / 2.
TEST(NavigationCrowdMotionTest, AClearedTargetBrakesAtTheAgentsAcceleration)
{
    BakedFloor floor;
    NavigationAgentParams params;
    for (float dt : {1.0f / 120.0f, 1.0f / 30.0f, 0.1f, 0.25f})
    {
        SCOPED_TRACE(::testing::Message() << "dt " << dt);
        NavigationCrowd crowd(core::DefaultAllocator(), floor.mesh, 1, 0.6f);
        int const agent = crowd.AddAgent({3, 0, 5}, params);
        ASSERT_TRUE(crowd.SetTarget(agent, {37, 0, 5}));
        for (int i = 0; i < int(3.0f / dt); ++i)
            crowd.Update(dt);
        core::Float3 const from = crowd.AgentPosition(agent);
        double const speed = std::hypot(crowd.AgentVelocity(agent).x, crowd.AgentVelocity(agent).z);
        ASSERT_NEAR(speed, params.maxSpeed, 1e-3);
        crowd.ClearTarget(agent);
        for (int i = 0; i < int(2.0f / dt); ++i)
            crowd.Update(dt);
        double coast = 0.0;
        for (int k = 1; speed - k * params.maxAcceleration * dt > 0.0; ++k)
            coast += (speed - k * params.maxAcceleration * dt) * dt;
        core::Float3 const to = crowd.AgentPosition(agent);
        EXPECT_NEAR(std::hypot(to.x - from.x, to.z - from.z), coast, 1e-3);
        EXPECT_NEAR(to.z, 5.0f, 1e-3f) << "straight on";
        EXPECT_EQ(crowd.AgentVelocity(agent).x, 0.0f);
        EXPECT_EQ(crowd.AgentVelocity(agent).z, 0.0f);
    }
}

// Two agents walking at each other down a corridor between two walls: where
// it is wide enough for both they pass without overlapping and arrive; where
// it is not they stand apart, neither through the other.
TEST(NavigationCrowdMotionTest, AgentsMeetingInACorridorKeepApart)
{
    float const r = 0.6f;
    struct Case
    {
        float width;
        bool pass;
    };
    // The walkable band is the width less a radius at each wall.
    Case const cases[] = {{4 * r, false}, {3.0f, true}, {4.0f, true}};
    for (Case const& c : cases)
    {
        testing::Soup soup;
        soup.Quad({0, 0, 0}, {0, 0, 40}, {40, 0, 40}, {40, 0, 0});
        soup.Block(0, 20 - c.width / 2 - 1, 40, 20 - c.width / 2, 2.0f);
        soup.Block(0, 20 + c.width / 2, 40, 20 + c.width / 2 + 1, 2.0f);
        core::Array<u8> blob;
        ASSERT_EQ(NavigationMeshBuilder::Build(soup.Vertices(), soup.Indices(), FloorParams(), blob), ErrorCode::Ok);
        NavigationMesh mesh(core::DefaultAllocator());
        ASSERT_EQ(mesh.Load(SpanOf(blob)), ErrorCode::Ok);
        for (float dt : {1.0f / 60.0f, 0.1f})
        {
            SCOPED_TRACE(::testing::Message() << "width " << c.width << " dt " << dt);
            NavigationCrowd crowd(core::DefaultAllocator(), mesh, 2, r);
            NavigationAgentParams params;
            params.radius = r;
            core::Float3 const west{5, 0, 20};
            core::Float3 const east{35, 0, 20};
            int const a = crowd.AddAgent(west, params);
            int const b = crowd.AddAgent(east, params);
            ASSERT_TRUE(crowd.SetTarget(a, east));
            ASSERT_TRUE(crowd.SetTarget(b, west));
            double closest = 1e9;
            for (int i = 0; i < int(20.0f / dt); ++i)
            {
                crowd.Update(dt);
                core::Float3 const p = crowd.AgentPosition(a);
                core::Float3 const q = crowd.AgentPosition(b);
                closest = std::min(closest, std::hypot(double(p.x) - q.x, double(p.z) - q.z));
            }
            // Detour pushes overlapping agents apart a step late: allow it 2 %.
            EXPECT_GT(closest, 2 * r * 0.98);
            core::Float3 const p = crowd.AgentPosition(a);
            core::Float3 const q = crowd.AgentPosition(b);
            EXPECT_EQ(std::hypot(p.x - east.x, p.z - east.z) < r + 0.1f, c.pass);
            EXPECT_EQ(std::hypot(q.x - west.x, q.z - west.z) < r + 0.1f, c.pass);
            if (!c.pass)
            {
                EXPECT_LT(p.x, q.x) << "neither went through the other";
            }
        }
    }
}

// A crowd's other agents leaving and joining far away leaves an agent's walk
// exactly as it would be alone.
TEST(NavigationCrowdMotionTest, OthersComingAndGoingFarAwayLeaveAnAgentsWalk)
{
    BakedFloor floor;
    NavigationAgentParams params;
    NavigationCrowd alone(core::DefaultAllocator(), floor.mesh, 4, 0.6f);
    NavigationCrowd shared(core::DefaultAllocator(), floor.mesh, 4, 0.6f);
    int const single = alone.AddAgent({5, 0, 5}, params);
    int const far = shared.AddAgent({35, 0, 35}, params);
    int const walker = shared.AddAgent({5, 0, 5}, params);
    ASSERT_GE(single, 0);
    ASSERT_GE(far, 0);
    ASSERT_GE(walker, 0);
    ASSERT_TRUE(alone.SetTarget(single, {15, 0, 8}));
    ASSERT_TRUE(shared.SetTarget(walker, {15, 0, 8}));
    ASSERT_TRUE(shared.SetTarget(far, {30, 0, 35}));
    for (int frame = 0; frame < 60; ++frame)
    {
        if (frame == 10)
            shared.RemoveAgent(far);
        if (frame == 20)
        {
            ASSERT_EQ(shared.AddAgent({35, 0, 30}, params), far);
        }
        alone.Update(1.0f / 30.0f);
        shared.Update(1.0f / 30.0f);
        core::Float3 const a = alone.AgentPosition(single);
        core::Float3 const b = shared.AgentPosition(walker);
        ASSERT_FLOAT_EQ(a.x, b.x) << "frame " << frame;
        ASSERT_FLOAT_EQ(a.z, b.z) << "frame " << frame;
        NavigationAgentState const sa = alone.AgentState(single);
        NavigationAgentState const sb = shared.AgentState(walker);
        ASSERT_EQ(sa.targetState, sb.targetState) << "frame " << frame;
        ASSERT_FLOAT_EQ(sa.desiredSpeed, sb.desiredSpeed) << "frame " << frame;
    }
}

} // namespace
} // namespace foundation::navigation
