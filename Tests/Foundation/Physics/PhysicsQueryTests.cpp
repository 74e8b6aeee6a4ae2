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
        ASSERT_TRUE(world->RayCast({0, 10, 0}, c.direction, 20, hit, ~0u, true));
        EXPECT_EQ(hit.body, ground);
        EXPECT_NEAR(hit.fraction, c.fraction, 1e-5f);
        EXPECT_NEAR(hit.position.y, 0.0f, 1e-4f);
        EXPECT_NEAR(hit.normal.y, 1.0f, 1e-5f);
        EXPECT_EQ(hit.surface, 0u);
    }
    RayHit untouched;
    untouched.fraction = 3.0f;
    EXPECT_FALSE(world->RayCast({0, 10, 0}, {0, 1, 0}, 20, untouched, ~0u, true));
    EXPECT_EQ(untouched.fraction, 3.0f);
    EXPECT_FALSE(world->RayCast({0, 10, 0}, {0, std::nanf(""), 0}, 20, untouched, ~0u, true));
    EXPECT_FALSE(world->RayCast({0, INFINITY, 0}, {0, -1, 0}, 20, untouched, ~0u, true));
}

TEST(PhysicsQueries, TriggersAreHitUnlessSolidOnlyAndMasksSelectGroups)
{
    auto world = MakeWorld({0, 0, 0});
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
    world->QueryPoint({1.5f, 0.5f, 0.5f}, found, ~0u);
    EXPECT_TRUE(found.IsEmpty());
}

TEST(PhysicsQueries, OverlapReportsACompoundOnceAndRefusesBadShapes)
{
    auto world = MakeWorld({0, 0, 0});
    BodyDesc pair;
    pair.motion = MotionKind::Static;
    ShapeDesc left = BoxShape({0.5f, 0.5f, 0.5f});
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
    ASSERT_TRUE(world->ShapeCast(sphere, {0, 5, 0}, core::Quaternion::Identity, {0, -1, 0}, 8, hit, ~0u));
    EXPECT_EQ(hit.body, ground);
    EXPECT_NEAR(hit.fraction, 0.5f, 0.01f);
    EXPECT_NEAR(hit.position.y, 0.0f, 0.01f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
    EXPECT_FALSE(world->ShapeCast(sphere, {0, 5, 0}, core::Quaternion::Identity, {0, -1, 0}, 3, hit, ~0u));
    EXPECT_FALSE(world->ShapeCast(sphere, {0, 5, 0}, core::Quaternion::Identity, {0, -1, 0}, 8, hit, 0u));
    ASSERT_TRUE(world->ShapeCast(sphere, {0, 0.5f, 0}, core::Quaternion::Identity, {0, 1, 0}, 8, hit, ~0u));
    EXPECT_EQ(hit.fraction, 0.0f);
    EXPECT_EQ(hit.body, ground);
}

TEST(PhysicsQueries, RayOnACookedMeshReportsTheTrianglesValue)
{
    core::Float3 const positions[] = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
    u32 const indices[] = {0, 2, 1, 0, 3, 2};
    u32 const values[] = {7, 7};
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
