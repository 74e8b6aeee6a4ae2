/*
 * Places a few bodies at known positions and asks the world what a ray, a swept shape, a resting
 * shape or a point meets, comparing the answers with values worked out by hand. The world is never
 * stepped, so the queries must see bodies as soon as they are created and dynamic ones stay where
 * they were put. Results come back through a RayHit or an array of ids passed in by the caller.
 * Most tests are tables of cases run through one loop, with SCOPED_TRACE naming the case that
 * failed.
 */
#include "Foundation/Physics/PhysicsWorld.h"
#include "PhysicsTestWorld.h"

#include <cmath>
#include <gtest/gtest.h>

namespace foundation::physics
{
namespace
{

using testing::AddGround;
using testing::BodyOf;
using testing::BoxShape;
using testing::MakeWorld;

// Hit points and normals against the closed-form ray/sphere and ray/capsule
// solutions: the normal is the surface's, (point - centre) / radius on a
// round part and perpendicular to the axis on a capsule's cylinder.
TEST(PhysicsQueries, RayHitsOnSpheresAndCapsulesAreOnTheSurfaceWithItsNormal)
{
    auto world = MakeWorld({0, 0, 0});
    // A unit sphere centred at (0, 1, 0).
    world->CreateBody(BodyOf(MotionKind::Static, testing::SphereShape(1.0f), {0, 1, 0}));
    // A standing capsule: radius 0.5, cylinder from y = 1 to y = 3 at x = 10.
    ShapeDesc capsule;
    capsule.kind = ShapeKind::Capsule;
    capsule.radius = 0.5f;
    capsule.halfHeight = 1.0f;
    world->CreateBody(BodyOf(MotionKind::Static, capsule, {10, 2, 0}));
    // The same capsule lying along x at z = 10: its caps' centres at x = -1 and 1, height 1.
    BodyDesc lying = BodyOf(MotionKind::Dynamic, capsule, {0, 1, 10});
    // A quarter turn about z carries the capsule's length from y to x.
    lying.rotation = core::Quaternion::FromAxisAngle({0, 0, 1}, 1.5707963f);
    world->CreateBody(lying);
    // A compound: a sphere of radius 0.5 one metre above the origin of a body at z = -10.
    BodyDesc compound = BodyOf(MotionKind::Static, testing::SphereShape(0.5f), {0, 0, -10});
    compound.shapes[0].offset = {0, 1, 0};
    // The second child makes the body a real compound. It lies between y = -1.2 and -0.8, out of
    // the way of the ray at y = 1.25 that is aimed at the sphere.
    compound.shapes.PushBack(BoxShape({0.2f, 0.2f, 0.2f}));
    compound.shapes[1].offset = {0, -1, 0};
    world->CreateBody(compound);

    float const r3 = std::sqrt(3.0f);
    struct Case
    {
        char const* name;
        core::Float3 origin;
        core::Float3 direction;
        core::Float3 point;
        core::Float3 normal;
    };
    // Each point follows from the distance between the ray and the centre. At y = 1.5 the ray is
    // 0.5 above the unit sphere's centre, so it enters at x = -sqrt(1 - 0.25) = -0.5 * r3. At y =
    // 3.3 it is 0.3 above the cap centre of radius 0.5, so it enters 0.4 before x = 10, and
    // dividing (-0.4, 0.3) by 0.5 gives the normal (-0.8, 0.6).
    Case const cases[] = {
        {"sphere, a quarter radius up", {-5, 1.5f, 0}, {1, 0, 0}, {-0.5f * r3, 1.5f, 0}, {-0.5f * r3, 0.5f, 0}},
        {"sphere, through the centre", {-5, 1, 0}, {1, 0, 0}, {-1, 1, 0}, {-1, 0, 0}},
        {"sphere, grazing high", {-5, 1.9f, 0}, {1, 0, 0}, {-std::sqrt(0.19f), 1.9f, 0}, {-std::sqrt(0.19f), 0.9f, 0}},
        {"sphere, from above at x = 0.6", {0.6f, 5, 0}, {0, -1, 0}, {0.6f, 1.8f, 0}, {0.6f, 0.8f, 0}},
        {"sphere, diagonal towards the centre",
         {3, 4, 3},
         {-1, -1, -1},
         {1 / r3, 1 + 1 / r3, 1 / r3},
         {1 / r3, 1 / r3, 1 / r3}},
        {"capsule top cap, side", {5, 3.3f, 0}, {1, 0, 0}, {9.6f, 3.3f, 0}, {-0.8f, 0.6f, 0}},
        {"capsule top cap, from above", {10.3f, 8, 0}, {0, -1, 0}, {10.3f, 3.4f, 0}, {0.6f, 0.8f, 0}},
        {"capsule bottom cap, from below", {9.7f, -3, 0}, {0, 1, 0}, {9.7f, 0.6f, 0}, {-0.6f, -0.8f, 0}},
        {"capsule cylinder", {5, 2.5f, 0.3f}, {1, 0, 0}, {10 - 0.4f, 2.5f, 0.3f}, {-0.8f, 0, 0.6f}},
        {"lying capsule, cap from above",
         {1.2f, 5, 10},
         {0, -1, 0},
         {1.2f, 1 + std::sqrt(0.21f), 10},
         {0.4f, 2 * std::sqrt(0.21f), 0}},
        {"lying capsule, end on",
         {5, 1.2f, 10},
         {-1, 0, 0},
         {1 + std::sqrt(0.21f), 1.2f, 10},
         {2 * std::sqrt(0.21f), 0.4f, 0}},
        {"compound sphere child",
         {-5, 1.25f, -10},
         {1, 0, 0},
         {-std::sqrt(0.1875f), 1.25f, -10},
         {-2 * std::sqrt(0.1875f), 0.5f, 0}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cast covers direction times distance, so a unit direction makes fraction * 20 a
        // length in metres. The diagonal case would otherwise reach sqrt(3) times as far.
        core::Float3 const direction = c.direction * (1.0f / core::Length(c.direction));
        RayHit hit;
        ASSERT_TRUE(world->RayCast(c.origin, direction, 20.0f, hit, ~0u, true));
        EXPECT_NEAR(hit.position.x, c.point.x, 1e-4f);
        EXPECT_NEAR(hit.position.y, c.point.y, 1e-4f);
        EXPECT_NEAR(hit.position.z, c.point.z, 1e-4f);
        EXPECT_NEAR(hit.fraction * 20.0f, core::Length(c.point - c.origin), 1e-4f);
        EXPECT_NEAR(hit.normal.x, c.normal.x, 1e-4f);
        EXPECT_NEAR(hit.normal.y, c.normal.y, 1e-4f);
        EXPECT_NEAR(hit.normal.z, c.normal.z, 1e-4f);
    }
}

TEST(PhysicsQueries, RayFractionScalesWithTheDirectionsLength)
{
    auto world = MakeWorld();
    BodyId const ground = AddGround(*world);
    struct Case
    {
        core::Float3 direction;
        float fraction;
    };
    for (Case const c : {Case{{0, -1, 0}, 0.5f}, Case{{0, -2, 0}, 0.25f}})
    {
        SCOPED_TRACE(c.fraction);
        RayHit hit;
        // The ground is 10 m below. A unit direction spans 20 m and hits at 10 / 20 = 0.5; a
        // direction of length 2 spans 40 m and hits at 0.25.
        ASSERT_TRUE(world->RayCast({0, 10, 0}, c.direction, 20, hit, ~0u, true));
        EXPECT_EQ(hit.body, ground);
        EXPECT_NEAR(hit.fraction, c.fraction, 1e-5f);
        EXPECT_NEAR(hit.position.y, 0.0f, 1e-4f);
        EXPECT_NEAR(hit.normal.y, 1.0f, 1e-5f);
        EXPECT_EQ(hit.surface, 0u);
    }
    // The odd fraction is a marker: a ray that misses must leave the caller's hit as it was.
    RayHit untouched;
    untouched.fraction = 3.0f;
    EXPECT_FALSE(world->RayCast({0, 10, 0}, {0, 1, 0}, 20, untouched, ~0u, true));
    EXPECT_EQ(untouched.fraction, 3.0f);
    // A NaN direction or an infinite origin counts as a miss.
    EXPECT_FALSE(world->RayCast({0, 10, 0}, {0, std::nanf(""), 0}, 20, untouched, ~0u, true));
    EXPECT_FALSE(world->RayCast({0, INFINITY, 0}, {0, -1, 0}, 20, untouched, ~0u, true));
}

TEST(PhysicsQueries, TriggersAreHitUnlessSolidOnlyAndMasksSelectGroups)
{
    auto world = MakeWorld({0, 0, 0});
    // The sensor fills y = 4 to 6 and the floor's top is at y = 0, so the downward ray meets the
    // sensor first. The floor is reported only when the mask or the solid-only flag removes the
    // sensor.
    BodyDesc sensor = BodyOf(MotionKind::Static, BoxShape({1, 1, 1}), {0, 5, 0});
    sensor.isSensor = true;
    sensor.group = 2;
    BodyId const trigger = world->CreateBody(sensor);
    BodyDesc floor = BodyOf(MotionKind::Static, BoxShape({5, 0.5f, 5}), {0, -0.5f, 0});
    floor.group = 0;
    BodyId const solid = world->CreateBody(floor);
    struct Case
    {
        char const* name;
        u32 mask;
        bool solidOnly;
        bool hits;
        BodyId body;
    };
    // Bit n of the mask admits group n, so 1u << 2 admits only the sensor's group and 1u only the
    // floor's.
    Case const cases[] = {
        {"triggers included", ~0u, false, true, trigger},
        {"solid only", ~0u, true, true, solid},
        {"mask 0", 0u, false, false, {}},
        {"mask 1: group 0 only", 1u, false, true, solid},
        {"mask of group 2", 1u << 2, false, true, trigger},
        {"mask of group 2, solid only", 1u << 2, true, false, {}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        RayHit hit;
        EXPECT_EQ(world->RayCast({0, 10, 0}, {0, -1, 0}, 20, hit, c.mask, c.solidOnly), c.hits);
        if (c.hits)
        {
            EXPECT_EQ(hit.body, c.body);
        }
        core::Array<BodyId> found;
        world->QueryPoint({0, 5, 0}, found, c.mask);
        // The point lies inside the sensor alone, and the point query takes no solid-only flag, so
        // the count depends on bit 2 of the mask and nothing else. The & binds tighter than the
        // ?:, so the bit is tested first.
        EXPECT_EQ(found.Size(), c.mask & (1u << 2) ? 1u : 0u);
    }
}

TEST(PhysicsQueries, PointQueryTellsInsideFromOutside)
{
    auto world = MakeWorld({0, 0, 0});
    BodyId const box = world->CreateBody(BodyOf(MotionKind::Static, BoxShape({1, 1, 1})));
    core::Array<BodyId> found;
    world->QueryPoint({0.5f, 0.5f, 0.5f}, found, ~0u);
    ASSERT_EQ(found.Size(), 1u);
    EXPECT_EQ(found[0], box);
    // The array still holds the box from the query before. A query replaces the contents instead
    // of adding to them, so a miss leaves it empty.
    world->QueryPoint({1.5f, 0.5f, 0.5f}, found, ~0u);
    EXPECT_TRUE(found.IsEmpty());
}

TEST(PhysicsQueries, OverlapReportsACompoundOnceAndRefusesBadShapes)
{
    auto world = MakeWorld({0, 0, 0});
    BodyDesc pair;
    pair.motion = MotionKind::Static;
    ShapeDesc left = BoxShape({0.5f, 0.5f, 0.5f});
    // The boxes span x = -1.1 to -0.1 and 0.1 to 1.1. A sphere of radius 0.5 over the gap touches
    // both, yet the body must be listed once.
    left.offset = {-0.6f, 0, 0};
    ShapeDesc right = left;
    right.offset = {0.6f, 0, 0};
    pair.shapes.PushBack(left);
    pair.shapes.PushBack(right);
    BodyId const compound = world->CreateBody(pair);
    ASSERT_TRUE(compound.IsValid());
    QueryShape sphere;
    sphere.kind = ShapeKind::Sphere;
    sphere.radius = 0.5f;
    core::Array<BodyId> found;
    world->ShapeOverlap(sphere, {0, 0.2f, 0}, core::Quaternion::Identity, found, ~0u);
    ASSERT_EQ(found.Size(), 1u);
    EXPECT_EQ(found[0], compound);
    world->ShapeOverlap(sphere, {0, 3, 0}, core::Quaternion::Identity, found, ~0u);
    EXPECT_TRUE(found.IsEmpty());

    QueryShape zero = sphere;
    zero.radius = 0.0f;
    QueryShape plane = sphere;
    plane.kind = ShapeKind::Plane;
    QueryShape flatBox;
    flatBox.kind = ShapeKind::Box;
    flatBox.halfExtents = {1, 0, 1};
    // At the origin a sphere of radius 0.5 would touch both boxes, and the cast from y = 5 passes
    // them, so finding nothing here means the shape itself was refused: no radius, a plane, or a
    // box with no thickness.
    for (QueryShape const& bad : {zero, plane, flatBox})
    {
        world->ShapeOverlap(bad, {0, 0, 0}, core::Quaternion::Identity, found, ~0u);
        EXPECT_TRUE(found.IsEmpty());
        RayHit hit;
        EXPECT_FALSE(world->ShapeCast(bad, {0, 5, 0}, core::Quaternion::Identity, {0, -1, 0}, 10, hit, ~0u));
    }
}

TEST(PhysicsQueries, ShapeCastFindsTheFirstHitAndAnOverlapAtTheStart)
{
    auto world = MakeWorld({0, 0, 0});
    BodyId const ground = AddGround(*world);
    QueryShape sphere;
    sphere.kind = ShapeKind::Sphere;
    sphere.radius = 1.0f;
    RayHit hit;
    // The sphere touches when its centre reaches y = 1, after 4 of the 8 m, hence a fraction of
    // 0.5. The position is the point of contact on the ground, not the sphere's centre.
    ASSERT_TRUE(world->ShapeCast(sphere, {0, 5, 0}, core::Quaternion::Identity, {0, -1, 0}, 8, hit, ~0u));
    EXPECT_EQ(hit.body, ground);
    EXPECT_NEAR(hit.fraction, 0.5f, 0.01f);
    EXPECT_NEAR(hit.position.y, 0.0f, 0.01f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
    // After 3 m the sphere's lowest point is still at y = 1, so the cast falls short.
    EXPECT_FALSE(world->ShapeCast(sphere, {0, 5, 0}, core::Quaternion::Identity, {0, -1, 0}, 3, hit, ~0u));
    EXPECT_FALSE(world->ShapeCast(sphere, {0, 5, 0}, core::Quaternion::Identity, {0, -1, 0}, 8, hit, 0u));
    // The sphere starts half sunk into the ground and moves away from it. The overlap at the start
    // still counts as a hit, at fraction 0.
    ASSERT_TRUE(world->ShapeCast(sphere, {0, 0.5f, 0}, core::Quaternion::Identity, {0, 1, 0}, 8, hit, ~0u));
    EXPECT_EQ(hit.fraction, 0.0f);
    EXPECT_EQ(hit.body, ground);
}

TEST(PhysicsQueries, RayOnACookedMeshReportsTheTrianglesValue)
{
    core::Float3 const positions[] = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
    // Both triangles are wound so that their normals point up, towards the rays.
    u32 const indices[] = {0, 2, 1, 0, 3, 2};
    u32 const values[] = {7, 7};
    // The shapes below refer to these bytes. The array is declared before the world, so it also
    // outlives it.
    core::Array<std::byte> blob;
    ASSERT_TRUE(CookTriangleMesh({positions, 4}, {indices, 6}, {values, 2}, blob));
    auto world = MakeWorld();
    ShapeDesc mesh;
    mesh.kind = ShapeKind::Cooked;
    mesh.blob = {blob.Data(), blob.Size()};
    world->CreateBody(BodyOf(MotionKind::Static, mesh));
    // The same mesh inside a compound, offset along x.
    BodyDesc both;
    mesh.offset = {20, 0, 0};
    both.shapes.PushBack(mesh);
    both.shapes.PushBack(BoxShape({1, 1, 1}));
    both.shapes.Back().offset = {40, 0, 0};
    ASSERT_TRUE(world->CreateBody(both).IsValid());
    world->CreateBody(BodyOf(MotionKind::Static, BoxShape({1, 1, 1}), {-20, 0, 0}));
    struct Case
    {
        float x;
        u32 surface;
    };
    // A ray on either copy of the mesh reads its 7, while plain boxes report 0, both as a
    // compound's child and alone. The rays run at z = 0.5 to stay off the edge that the two
    // triangles share.
    for (Case const c : {Case{0, 7}, Case{20, 7}, Case{40, 0}, Case{-20, 0}})
    {
        SCOPED_TRACE(c.x);
        RayHit hit;
        ASSERT_TRUE(world->RayCast({c.x, 10, 0.5f}, {0, -1, 0}, 20, hit, ~0u, true));
        EXPECT_EQ(hit.surface, c.surface);
    }
}

} // namespace
} // namespace foundation::physics
