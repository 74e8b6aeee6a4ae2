/*
 * Checks which collision shapes the physics world accepts and what geometry they give once built.
 * Shape descriptions, either set by hand or pointing at blobs from the cooking functions, become
 * bodies, and ray casts, dropped boxes, walking characters and the body's mass then show the
 * shape's real extent. The same blobs and descriptions also go through the triangle extraction
 * functions, whose results are checked for count, position and facing. Descriptions refer to blobs
 * and height arrays by pointer and size, so each test keeps those arrays alive while it uses them.
 */
#include "Foundation/Physics/PhysicsWorld.h"
#include "PhysicsTestWorld.h"
#include "Support/LogCapture.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace foundation::physics
{
namespace
{

using testing::BodyOf;
using testing::BoxShape;
using testing::MakeWorld;

// A right tetrahedron with unit legs: its volume is 1/6 and it has 4 faces, numbers the hull tests
// rely on. It is also the smallest point set accepted as a hull.
core::Float3 const kTetrahedron[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// The description points into the caller's array, so the blob must outlive it and must not be
// resized meanwhile.
ShapeDesc CookedShape(core::Array<std::byte> const& blob)
{
    ShapeDesc shape;
    shape.kind = ShapeKind::Cooked;
    shape.blob = {blob.Data(), blob.Size()};
    return shape;
}

// Cooks a 10 × 10 square at y = 0 made of two triangles, each with the given user value. The index
// order makes both face up: for 0, 2, 1 the cross product of (10, 0, 10) and (10, 0, 0) is (0,
// 100, 0).
core::Array<std::byte> QuadMeshBlob(u32 userValue)
{
    core::Float3 const positions[] = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
    u32 const indices[] = {0, 2, 1, 0, 3, 2};
    u32 const values[] = {userValue, userValue};
    core::Array<std::byte> blob;
    EXPECT_TRUE(CookTriangleMesh({positions, 4}, {indices, 6}, {values, 2}, blob));
    return blob;
}

TEST(CollisionShapes, ShapeSizesDecideWhetherABodyBuilds)
{
    struct Case
    {
        char const* name;
        ShapeDesc shape;
        bool builds;
    };
    ShapeDesc capsule;
    capsule.kind = ShapeKind::Capsule;
    capsule.radius = 0.3f;
    capsule.halfHeight = 0.5f;
    ShapeDesc flatCapsule = capsule;
    flatCapsule.radius = 0.0f;
    ShapeDesc nanCapsule = capsule;
    // NaN fails every ordered comparison, so a check written as "reject if the size is at most 0"
    // would let it through.
    nanCapsule.halfHeight = std::nanf("");
    ShapeDesc zeroPlane;
    zeroPlane.kind = ShapeKind::Plane;
    zeroPlane.planeNormal = {0, 0, 0};
    ShapeDesc flatPlane;
    flatPlane.kind = ShapeKind::Plane;
    flatPlane.planeHalfExtent = 0.0f;
    ShapeDesc unknown;
    // A number cast into the enum, to check that the value 6 is refused and not built as another
    // shape.
    unknown.kind = ShapeKind(6);
    Case const cases[] = {
        {"box 1,1,0", BoxShape({1, 1, 0}), false},
        {"box 1,1,0.02", BoxShape({1, 1, 0.02f}), true},
        {"box with NaN", BoxShape({1, std::nanf(""), 1}), false},
        {"sphere 0", testing::SphereShape(0.0f), false},
        {"sphere infinite", testing::SphereShape(INFINITY), false},
        {"capsule", capsule, true},
        {"capsule radius 0", flatCapsule, false},
        {"capsule NaN half height", nanCapsule, false},
        {"plane without a normal", zeroPlane, false},
        {"plane of half extent 0", flatPlane, false},
        {"kind 6", unknown, false},
    };
    // All cases share one world, so a valid shape following a refused one also shows that the
    // refusal left the world usable.
    auto world = MakeWorld();
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(world->CreateBody(BodyOf(MotionKind::Static, c.shape)).IsValid(), c.builds);
    }
}

// A plane is the square of its half extent, as the static geometry handed to
// navigation is: bodies past its edge fall and rays there miss.
TEST(CollisionShapes, APlaneEndsAtItsHalfExtent)
{
    auto world = testing::MakeWorld();
    ShapeDesc floor;
    floor.kind = ShapeKind::Plane;
    floor.planeNormal = {0, 1, 0};
    floor.planeHalfExtent = 5.0f;
    BodyId const ground = world->CreateBody(BodyOf(MotionKind::Static, floor));
    // A wall facing +x through x = 2, 3 m to each side of (2, 0, 0).
    ShapeDesc wallPlane;
    wallPlane.kind = ShapeKind::Plane;
    // The normal has length 2 on purpose of the check below: it is normalized before the constant
    // is applied, which gives x - 2 = 0. Using it as it stands would give 2x - 2 = 0 and put the
    // wall at x = 1.
    wallPlane.planeNormal = {2, 0, 0};
    wallPlane.planeConstant = -2.0f;
    wallPlane.planeHalfExtent = 3.0f;
    // Moved to z = 40, clear of the floor, the boxes and the characters. With a half extent of 3
    // it covers y from -3 to 3, so the rays at 2.5 and 3.5 fall on either side of its edge.
    BodyId const wall = world->CreateBody(BodyOf(MotionKind::Static, wallPlane, {0, 0, 40}));

    struct Drop
    {
        float x;
        bool rests;
    };
    // The floor reaches x = 5 and each box is 0.5 to a side from its centre. The box at 4 ends at
    // 4.5 and is fully supported, while the one at 8 begins at 7.5 and touches nothing.
    Drop const drops[] = {{0.0f, true}, {4.0f, true}, {8.0f, false}, {20.0f, false}, {500.0f, false}};
    std::vector<BodyId> boxes;
    for (Drop const& drop : drops)
        boxes.push_back(world->CreateBody(BodyOf(MotionKind::Dynamic, BoxShape({0.5f, 0.5f, 0.5f}), {drop.x, 2, 0})));
    // A character walking off the floor's edge at x = 5 falls, one short of it stays.
    CharacterDesc walker;
    walker.radius = 0.3f;
    walker.halfHeight = 0.6f;
    walker.maxSlopeDegrees = 45.0f;
    walker.stepDown = 0.5f;
    // Half height 0.6 plus radius 0.3 puts the feet 0.9 below the centre, so y = 0.92 starts 0.02
    // above the floor. The z values of -3 and 3 keep the characters apart from each other and from
    // the boxes at z = 0.
    walker.position = {3.5f, 0.92f, -3};
    CharacterId const leaving = world->CreateCharacter(walker);
    walker.position = {3.5f, 0.92f, 3};
    CharacterId const staying = world->CreateCharacter(walker);
    for (int i = 0; i < 120; ++i)
    {
        for (CharacterId const id : {leaving, staying})
        {
            // Gravity is added by hand because the character moves with the velocity it is given.
            // On the ground the vertical speed is 0; in the air it grows by 9.81 times the frame
            // time, starting from the last velocity.
            bool const grounded = world->GetCharacterGround(id) == GroundState::OnGround;
            float const fall = world->CharacterVelocity(id).y - 9.81f * testing::kFrame;
            // The leaving character starts at x = 3.5 and needs 1.5 m at 2 m/s, about 0.75 s, to
            // reach the edge.
            float const walk = id == leaving ? 2.0f : 0.0f;
            world->SetCharacterVelocity(id, {walk, grounded ? 0.0f : fall, 0});
            world->UpdateCharacter(id, testing::kFrame);
        }
        // The world steps once after both characters have moved, so boxes and characters advance
        // by the same time in each pass.
        world->Step(testing::kFrame, 1);
    }
    EXPECT_LT(world->CharacterPosition(leaving).y, -2.0f) << "walked past the edge";
    EXPECT_NEAR(world->CharacterPosition(staying).y, 0.92f, 0.003f);
    EXPECT_EQ(world->GetCharacterGround(staying), GroundState::OnGround);
    for (usize i = 0; i < boxes.size(); ++i)
    {
        SCOPED_TRACE(drops[i].x);
        float const y = testing::PositionOf(*world, boxes[i]).y;
        // A resting box has its centre one half side, 0.5, above the floor. The others must be
        // well below it, not merely tipping over the edge.
        if (drops[i].rests)
            EXPECT_NEAR(y, 0.5f, 0.02f);
        else
            EXPECT_LT(y, -10.0f) << "fell past the edge";
    }

    // An invalid body id means the ray is expected to miss; its normal is then unused.
    struct Ray
    {
        char const* name;
        core::Float3 origin;
        core::Float3 direction;
        BodyId body;
        core::Float3 normal;
    };
    Ray const rays[] = {
        {"floor centre", {1, 10, -2}, {0, -1, 0}, ground, {0, 1, 0}},
        {"floor near its corner", {4.9f, 10, 4.9f}, {0, -1, 0}, ground, {0, 1, 0}},
        {"floor just past its edge", {5.1f, 10, 0}, {0, -1, 0}, {}, {}},
        {"floor far out", {20, 10, 0}, {0, -1, 0}, {}, {}},
        {"floor at 500", {500, 10, 0}, {0, -1, 0}, {}, {}},
        {"wall", {6, 2.5f, 40}, {-1, 0, 0}, wall, {1, 0, 0}},
        {"past the wall's edge", {6, 3.5f, 40}, {-1, 0, 0}, {}, {}},
    };
    for (Ray const& ray : rays)
    {
        SCOPED_TRACE(ray.name);
        RayHit hit;
        bool const hits = world->RayCast(ray.origin, ray.direction, 20.0f, hit, ~0u, true);
        // A mismatch ends the test here, so the checks on the hit below run just for rays that
        // were both expected to hit and did.
        ASSERT_EQ(hits, ray.body.IsValid());
        if (!hits)
            continue;
        EXPECT_EQ(hit.body, ray.body);
        // The floor is hit straight below the origin at y = 0 and the wall at x = 2, level with
        // the origin. The other coordinates must come through unchanged.
        core::Float3 const expected = ray.body == ground ? core::Float3{ray.origin.x, 0, ray.origin.z}
                                                         : core::Float3{2, ray.origin.y, ray.origin.z};
        EXPECT_NEAR(hit.position.x, expected.x, 1e-4f);
        EXPECT_NEAR(hit.position.y, expected.y, 1e-4f);
        EXPECT_NEAR(hit.position.z, expected.z, 1e-4f);
        EXPECT_NEAR(hit.normal.x, ray.normal.x, 1e-5f);
        EXPECT_NEAR(hit.normal.y, ray.normal.y, 1e-5f);
    }
}

TEST(CollisionShapes, HeightfieldSpansItsSizeCentredAndNeedsEnoughSamples)
{
    float const heights[4] = {1, 1, 1, 1};
    ShapeDesc field;
    field.kind = ShapeKind::Heightfield;
    field.heights = {heights, 4};
    // Two samples a side make a single cell, spread over the full 10 m and centred on the body, so
    // the field covers -5 to 5. The probes at 4.9 and 5.1 lie on either side of that edge.
    field.sampleCount = 2;
    field.size = {10.0f, 10.0f};
    auto world = MakeWorld();
    BodyId const id = world->CreateBody(BodyOf(MotionKind::Static, field));
    ASSERT_TRUE(id.IsValid());
    struct Probe
    {
        float x, z;
        bool hits;
    };
    Probe const probes[] = {{4.9f, 4.9f, true}, {-4.9f, -4.9f, true}, {5.1f, 0.0f, false}, {0.0f, -5.1f, false}};
    for (Probe const& probe : probes)
    {
        SCOPED_TRACE(probe.x);
        RayHit hit;
        EXPECT_EQ(world->RayCast({probe.x, 10, probe.z}, {0, -1, 0}, 20, hit, ~0u, true), probe.hits);
        if (probe.hits)
        {
            EXPECT_NEAR(hit.position.y, 1.0f, 1e-4f);
        }
    }
    ShapeDesc single = field;
    // One sample a side leaves no cell between samples, so there is no surface to build.
    single.sampleCount = 1;
    EXPECT_FALSE(world->CreateBody(BodyOf(MotionKind::Static, single)).IsValid());
    ShapeDesc tooFew = field;
    // Three a side needs 9 heights where 4 are given. Accepting it would read past the array.
    tooFew.sampleCount = 3;
    EXPECT_FALSE(world->CreateBody(BodyOf(MotionKind::Static, tooFew)).IsValid());
    // 65536² wraps a 32-bit count to 0, which four heights would satisfy.
    ShapeDesc wrapping = field;
    wrapping.sampleCount = 65536;
    EXPECT_FALSE(world->CreateBody(BodyOf(MotionKind::Static, wrapping)).IsValid());
}

TEST(CollisionShapes, HeightfieldHolesLetRaysThrough)
{
    // The largest finite float marks a sample as a hole instead of giving it a height.
    float const hole = 3.4028235e38f;
    // 3 × 3 samples: the corner sample (2, 2) is a hole, so the far cell's
    // triangles are gone but the near cell keeps its own.
    float const heights[9] = {0, 0, 0, 0, 0, 0, 0, 0, hole};
    ShapeDesc field;
    field.kind = ShapeKind::Heightfield;
    field.heights = {heights, 9};
    field.sampleCount = 3;
    field.size = {2.0f, 2.0f};
    auto world = MakeWorld();
    ASSERT_TRUE(world->CreateBody(BodyOf(MotionKind::Static, field)).IsValid());
    RayHit hit;
    // Samples lie at -1, 0 and 1, so this ray goes through the middle of the near cell, whose four
    // corners are all plain zeros. The ray at 0.9 falls in the far cell, close to the hole at (1,
    // 1).
    EXPECT_TRUE(world->RayCast({-0.5f, 5, -0.5f}, {0, -1, 0}, 10, hit, ~0u, true));
    EXPECT_FALSE(world->RayCast({0.9f, 5, 0.9f}, {0, -1, 0}, 10, hit, ~0u, true));
}

TEST(CollisionShapes, CookedBlobsThatAreRefusedGiveNoShape)
{
    core::Array<std::byte> hull;
    ASSERT_TRUE(CookConvexHull({kTetrahedron, 4}, hull, 0.001f));
    core::Array<std::byte> const mesh = QuadMeshBlob(0);
    // The blob is taken by value, so each case damages its own copy and the good blob serves the
    // next one.
    auto cut = [](core::Array<std::byte> blob, usize keep) {
        blob.Resize(keep);
        return blob;
    };
    // Copies 4 bytes instead of writing through a u32 pointer, since a byte array promises neither
    // the type nor the alignment. The caller must keep at + 4 within the blob.
    auto patched = [](core::Array<std::byte> blob, usize at, u32 value) {
        std::memcpy(blob.Data() + at, &value, 4);
        return blob;
    };
    core::Array<std::byte> typeAbove = hull;
    typeAbove[0] = std::byte{34};
    core::Array<std::byte> typeUnknown = hull;
    typeUnknown[0] = std::byte{33};
    // The second byte holds the format version. Blobs with another version are refused even when
    // the rest is intact.
    core::Array<std::byte> versionTwo = hull;
    versionTwo[1] = std::byte{2};
    float const nan = std::nanf("");
    u32 nanBits;
    std::memcpy(&nanBits, &nan, 4);
    // Finite points whose hull spans more than a float holds: the distance
    // between the first two alone is past the largest float.
    core::Array<std::byte> beyondRange = hull;
    float const corners[4][3] = {{-2.4e38f, 0, 0}, {1.7e38f, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The hull's point count is at offset 12 and its points follow at 16, so these 4 × 12 bytes
    // replace every point and leave the count as it was.
    std::memcpy(beyondRange.Data() + 16, corners, sizeof(corners));
    // The large counts are chosen where 32-bit sizes wrap: 0x40000000 points of 12 bytes are 3 ×
    // 2^32, and 0x80000000 triangles of 12 index bytes are 6 × 2^32, both 0 in 32 bits. Compared
    // that way they would seem to fit. The mesh indices start at 12 + 48 = 60, where a 4 is the
    // first index past the vertices 0 to 3.
    struct Case
    {
        char const* name;
        core::Array<std::byte> blob;
        bool builds;
    };
    // Mesh layout: header 4, counts 8, 4 vertices × 12, 6 indices × 4, 2 values × 4.
    Case const cases[] = {
        {"hull", hull, true},
        {"mesh", mesh, true},
        {"empty", core::Array<std::byte>{}, false},
        {"first byte 34", typeAbove, false},
        {"first byte 33", typeUnknown, false},
        {"version 2", versionTwo, false},
        {"hull cut short", cut(hull, hull.Size() - 1), false},
        {"mesh cut short", cut(mesh, mesh.Size() - 1), false},
        {"hull of 3 points", patched(hull, 12, 3), false},
        {"hull count past the bytes", patched(hull, 12, 0x40000000u), false},
        {"mesh index past the vertices", patched(mesh, 12 + 48, 4), false},
        {"mesh vertex count past the bytes", patched(mesh, 4, 0xFFFFFFFFu), false},
        {"mesh triangle count past the bytes", patched(mesh, 8, 0x80000000u), false},
        {"mesh vertex not a number", patched(mesh, 12, nanBits), false},
        {"hull beyond the float range", beyondRange, false},
    };
    auto world = MakeWorld();
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(world->CreateBody(BodyOf(MotionKind::Static, CookedShape(c.blob))).IsValid(), c.builds);
        core::Array<core::Float3> triangles;
        // Building a body and extracting triangles have to accept and refuse the same blobs, so
        // geometry given to one user is never missing from the other. Whatever was extracted must
        // be finite.
        EXPECT_EQ(ExtractShapeTriangles({c.blob.Data(), c.blob.Size()}, triangles), c.builds);
        for (core::Float3 const& v : triangles)
            EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    }
}

TEST(CollisionShapes, CookingChecksItsInput)
{
    core::Array<std::byte> out;
    // The array starts with one byte of other content, to show that cooking appends to it and that
    // a refusal leaves it as it was.
    out.PushBack(std::byte{5});
    EXPECT_FALSE(CookConvexHull({kTetrahedron, 3}, out, 0.001f));
    EXPECT_EQ(out.Size(), 1u);
    EXPECT_TRUE(CookConvexHull({kTetrahedron, 4}, out, 0.001f));
    EXPECT_EQ(out[0], std::byte{5});
    // The first hull byte lands after the existing 5, so a caller cooking into a filled array has
    // to remember where the blob starts.
    EXPECT_EQ(out[1], std::byte{1});
    // Each coordinate is finite, but the first two points are 4.1e38 apart, more than the largest
    // float of about 3.4e38. Cooking refuses them up front, as restoring a blob with such points
    // does.
    core::Float3 const beyondRange[] = {{-2.4e38f, 0, 0}, {1.7e38f, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    core::Array<std::byte> refused;
    EXPECT_FALSE(CookConvexHull({beyondRange, 4}, refused, 0.001f));
    EXPECT_TRUE(refused.IsEmpty());

    core::Float3 const positions[] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    u32 const two[] = {0, 1, 2, 0, 2, 1};
    u32 const oneValue[] = {7};
    u32 const pastEnd[] = {0, 1, 3};
    u32 const notTriple[] = {0, 1};
    core::Array<std::byte> mesh;
    // Two triangles with one user value: the values must match the triangles one to one or be left
    // out entirely, as in the last call, which succeeds.
    EXPECT_FALSE(CookTriangleMesh({positions, 3}, {two, 6}, {oneValue, 1}, mesh));
    // With three positions the highest valid index is 2, so the 3 is refused. The next two calls
    // fail on an index count that is no multiple of 3 and on indices without any positions.
    EXPECT_FALSE(CookTriangleMesh({positions, 3}, {pastEnd, 3}, {}, mesh));
    EXPECT_FALSE(CookTriangleMesh({positions, 3}, {notTriple, 2}, {}, mesh));
    EXPECT_FALSE(CookTriangleMesh({positions, 0}, {two, 6}, {}, mesh));
    EXPECT_TRUE(mesh.IsEmpty());
    EXPECT_TRUE(CookTriangleMesh({positions, 3}, {two, 6}, {}, mesh));
}

TEST(CollisionShapes, CookedHullRestoresWithItsVolumeAndItsTriangles)
{
    core::Array<std::byte> hull;
    ASSERT_TRUE(CookConvexHull({kTetrahedron, 4}, hull, 0.001f));
    auto world = MakeWorld();
    BodyId const id = world->CreateBody(BodyOf(MotionKind::Dynamic, CookedShape(hull)));
    ASSERT_TRUE(id.IsValid());
    // The volume of 1/6 at a density of 1000 gives about 166.7. A mass taken from the bounding box
    // would be 1000, so this shows that the hull's own volume is used.
    EXPECT_NEAR(world->BodyMass(id), 1000.0f / 6.0f, 0.5f);
    core::Array<core::Float3> triangles;
    ASSERT_TRUE(ExtractShapeTriangles({hull.Data(), hull.Size()}, triangles));
    // Four faces of three corners each; the corners are listed per triangle, not shared.
    EXPECT_EQ(triangles.Size(), 12u);
}

TEST(CollisionShapes, MeshOnADynamicBodyIsMadeStatic)
{
    core::Array<std::byte> const mesh = QuadMeshBlob(0);
    auto world = MakeWorld();
    // Starts capturing before the body is made, because the error is logged during CreateBody.
    foundation::testing::LogCapture log;
    BodyId const id = world->CreateBody(BodyOf(MotionKind::Dynamic, CookedShape(mesh)));
    ASSERT_TRUE(id.IsValid());
    // The request for a dynamic body is not refused: the body is created, but static, and one
    // error reports the change.
    EXPECT_EQ(world->MotionOf(id), MotionKind::Static);
    ASSERT_EQ(log.Messages(core::LogLevel::Error, "Physics").size(), 1u);
    // A result of 0 from rfind with position 0 means the message starts with this text. The rest
    // of the message is left open.
    EXPECT_EQ(log.Messages(core::LogLevel::Error, "Physics")[0].rfind("dynamic body over a mesh", 0), 0u);
    core::Array<core::Float3> triangles;
    ASSERT_TRUE(ExtractShapeTriangles({mesh.Data(), mesh.Size()}, triangles));
    EXPECT_EQ(triangles.Size(), 6u);
}

TEST(CollisionShapes, BodyTrianglesInsideABoxAndFailingBodiesCounted)
{
    core::Array<BodyDesc> bodies;
    bodies.PushBack(BodyOf(MotionKind::Static, BoxShape({1, 1, 1}), {0, 0, 0}));
    bodies.PushBack(BodyOf(MotionKind::Static, BoxShape({1, 1, 1}), {100, 0, 0}));
    // A box with no height builds no shape. It adds no triangles and is counted in the return
    // value, while the bodies after it are still handled.
    bodies.PushBack(BodyOf(MotionKind::Static, BoxShape({1, 0, 1}), {0, 0, 0}));
    ShapeDesc plane;
    plane.kind = ShapeKind::Plane;
    plane.planeHalfExtent = 3.0f;
    bodies.PushBack(BodyOf(MotionKind::Static, plane, {0, -1, 0}));
    core::Array<core::Float3> triangles;
    // The bounds reach 5 m from the origin, so the box at x = 100 is left out. That is no failure
    // and does not count as one.
    core::AABB const bounds{{-5, -5, -5}, {5, 5, 5}};
    EXPECT_EQ(AppendBodyTriangles({bodies.Data(), bodies.Size()}, bounds, triangles), 1u);
    // 12 for the near box, 2 for the plane; the far box is outside.
    ASSERT_EQ(triangles.Size(), 3u * 14u);
    for (core::Float3 const& v : triangles)
        EXPECT_LE(std::fabs(v.x), 3.0f);
    // The plane's triangles lie at its height, y = -1.
    EXPECT_NEAR(triangles[36].y, -1.0f, 1e-5f);
    // Every triangle faces out of its shape (a navigation bake walks only
    // on triangles that face up): the box's away from its centre, the plane's up.
    for (core::usize i = 0; i < triangles.Size(); i += 3)
    {
        // The cross product of two edges gives the facing from the order of the corners, so a
        // reversed winding would make the dot product below negative.
        core::Float3 const a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
        core::Float3 const normal = Cross(b - a, c - a);
        // The first 36 vertices are the near box. It is centred on the origin, so the middle of
        // each triangle also serves as the outward direction; the plane's triangles are compared
        // with straight up.
        core::Float3 const out = i < 36 ? (a + b + c) * (1.0f / 3.0f) : core::Float3{0, 1, 0};
        EXPECT_GT(Dot(normal, out), 0.0f) << "triangle " << i / 3;
    }
}

TEST(CollisionShapes, HeightfieldTrianglesAreTheCellsInsideTheBox)
{
    // A flat field at height 2, so each extracted vertex must have exactly that y whichever cell
    // it comes from.
    std::vector<float> heights(5 * 5, 2.0f);
    core::Array<BodyDesc> bodies;
    ShapeDesc field;
    field.kind = ShapeKind::Heightfield;
    field.heights = {heights.data(), heights.size()};
    // Five samples over 4 m put them at -2, -1, 0, 1 and 2, so the box from 0.2 to 0.8 lies inside
    // the cell from 0 to 1.
    field.sampleCount = 5;
    field.size = {4.0f, 4.0f};
    bodies.PushBack(BodyOf(MotionKind::Static, field));
    core::Array<core::Float3> triangles;
    // Cells are 1 m; a box over x, z in [0.2, 0.8] meets one cell's two triangles.
    EXPECT_EQ(AppendBodyTriangles({bodies.Data(), 1}, core::AABB{{0.2f, 0, 0.2f}, {0.8f, 5, 0.8f}}, triangles), 0u);
    // Two triangles of three vertices. A result of 32 triangles would mean that all 4 × 4 cells
    // were added regardless of the box.
    EXPECT_EQ(triangles.Size(), 6u);
    for (core::Float3 const& v : triangles)
        EXPECT_EQ(v.y, 2.0f);
    for (core::usize i = 0; i < triangles.Size(); i += 3)
        EXPECT_GT(Cross(triangles[i + 1] - triangles[i], triangles[i + 2] - triangles[i]).y, 0.0f) << "faces up";
}

} // namespace
} // namespace foundation::physics
