// Body descriptions from rigid bodies and their colliders, with the
// messages for shapes that cannot be built as asked; the world boxes of
// entities' shapes; and the static geometry the rigid-body manager hands out.
#include "Foundation/Resource/ResourceHandle.h"
#include "Support/EmptyResources.h"
#include "Support/LogCapture.h"
#include "Support/PhysicsScene.h"

#include <cmath>
#include <gtest/gtest.h>

namespace engine::physics::testing
{
namespace
{

using core::Float3;
using core::LogLevel;
using core::Quaternion;
using core::RefPtr;
using foundation::heightfield::Heightfield;
using foundation::physics::BodyDesc;
using foundation::physics::CollisionShape;
using foundation::physics::PhysicalMaterial;
using foundation::testing::LogCapture;

// The largest finite float, which stands for a missing sample in a heights array. It is compared
// with zero tolerance below, so the digits have to round to exactly that value.
constexpr float kHole = 3.4028235e38f;

// A cube from -1 to 1 on each axis, cooked as a convex hull. The blob is what gets built into a
// shape, while the outline is a separate copy of the corners that the entity bounds are computed
// from. The convex flag is set here but not in TriangleMesh: the tests expect a kinematic body to
// accept the hull and to be reported for the mesh.
RefPtr<CollisionShape> Hull()
{
    RefPtr<CollisionShape> shape = core::MakeRef<CollisionShape>(core::DefaultAllocator());
    Float3 const points[] = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                             {-1, -1, 1},  {1, -1, 1},  {-1, 1, 1},  {1, 1, 1}};
    EXPECT_TRUE(foundation::physics::CookConvexHull({points, 8}, shape->blob, 0.0f));
    shape->convex = true;
    for (Float3 const& point : points)
        shape->outline.PushBack(point);
    return shape;
}

// A flat 10 × 10 square at y = 0, made of two triangles that share the diagonal between corners 0
// and 2. Neither the convex flag nor the outline is filled in.
RefPtr<CollisionShape> TriangleMesh()
{
    RefPtr<CollisionShape> shape = core::MakeRef<CollisionShape>(core::DefaultAllocator());
    Float3 const positions[] = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
    core::u32 const indices[] = {0, 1, 2, 0, 2, 3};
    EXPECT_TRUE(foundation::physics::CookTriangleMesh({positions, 4}, {indices, 6}, {}, shape->blob));
    return shape;
}

// A flat field of size × size samples at height 2 over 8 × 8 units.
RefPtr<Heightfield> FlatField(int size)
{
    // Heights run from 0 to 10, so a full sample of 65535 means 10. The value used here is exactly
    // a fifth of that, so the flat height loses nothing to quantisation.
    RefPtr<Heightfield> field = core::MakeRef<Heightfield>(core::DefaultAllocator(), size, core::Float2{8, 8}, 0.0f, 10.0f);
    for (int z = 0; z < size; ++z)
        for (int x = 0; x < size; ++x)
            field->SetSample(x, z, 13107); // 13107 / 65535 × 10 = 2
    return field;
}

// The outcome of one DescribeBody call. The description and the height storage are kept together
// because a heightfield shape in desc points into heights instead of owning its samples; dropping
// heights would leave that pointer dangling.
struct Described
{
    bool built = false;
    BodyDesc desc;
    core::Array<core::Array<float>> heights;
};

// Starts from the default description, so whatever DescribeBody does not write keeps its default.
// The entity must have a rigid body, as the result of Get is dereferenced, and the tests call
// UpdateTransforms first because the pose is taken from the scene.
Described Describe(Scene& scene, EntityHandle entity)
{
    Described out;
    out.desc = DefaultBodyDesc();
    out.built = DescribeBody(scene, *ManagerOf<RigidBodyComponentManager>(scene).Get(entity), entity, out.desc,
                             out.heights);
    return out;
}

// Compares each axis with an absolute tolerance of 1e-4, enough for rounding in the transform
// arithmetic at the small coordinates used here.
void ExpectNear(Float3 a, Float3 b, char const* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

// Two outcomes are told apart. A shape that lacks its resource gives a warning and no body; a
// static-only shape on a moving body gives an error but is still described.
TEST(DescribeBody, ShapesThatCannotBeBuiltAsAskedSayWhy)
{
    struct Case
    {
        char8_t const* name;
        MotionKind motion;
        ShapeKind shape;
        RefPtr<CollisionShape> cooked;
        // Whether a small flat heightfield is attached. It separates Hill, which has the shape
        // kind but no resource, from Dune, which has both.
        bool field;
        bool built;
        LogLevel level;
        // Null means that nothing at warning level or above may be logged; level is not looked at
        // in that case.
        char const* message;
    };
    Case const cases[] = {
        {u8"Floor", MotionKind::Dynamic, ShapeKind::Plane, nullptr, false, true, LogLevel::Error,
         "'Floor': a dynamic body cannot use a plane shape (static only: no mass, no mesh-vs-mesh collision) - "
         "simulated as static"},
        {u8"Hill", MotionKind::Static, ShapeKind::Heightfield, nullptr, false, false, LogLevel::Warning,
         "'Hill': heightfield shape has no heightfield resource - body skipped"},
        {u8"Rock", MotionKind::Dynamic, ShapeKind::Cooked, nullptr, false, false, LogLevel::Warning,
         "'Rock': cooked shape has no collision-shape resource - body skipped"},
        {u8"Mesh", MotionKind::Kinematic, ShapeKind::Cooked, TriangleMesh(), false, true, LogLevel::Error,
         "'Mesh': a kinematic body cannot use a triangle-mesh shape (static only: no mass, no mesh-vs-mesh "
         "collision) - simulated as static"},
        {u8"Dune", MotionKind::Dynamic, ShapeKind::Heightfield, nullptr, true, true, LogLevel::Error,
         "'Dune': a dynamic body cannot use a heightfield shape (static only: no mass, no mesh-vs-mesh collision) - "
         "simulated as static"},
        {u8"Hull", MotionKind::Kinematic, ShapeKind::Cooked, Hull(), false, true, LogLevel::Info, nullptr},
        {u8"Ground", MotionKind::Static, ShapeKind::Plane, nullptr, false, true, LogLevel::Info, nullptr},
        {u8"Ball", MotionKind::Dynamic, ShapeKind::Sphere, nullptr, false, true, LogLevel::Info, nullptr},
    };
    for (Case const& item : cases)
    {
        // A new scene for each case keeps one case's body and messages out of the next.
        std::unique_ptr<Scene> scene = MakePhysicsScene();
        EntityHandle const entity = scene->CreateEntity(item.name);
        RigidBodyComponent& body = ManagerOf<RigidBodyComponentManager>(*scene).Add(entity);
        body.motion = item.motion;
        body.shape = item.shape;
        if (item.cooked)
            body.collisionShape.SetDirect(item.cooked);
        if (item.field)
            body.heightfield.SetDirect(FlatField(3));
        scene->UpdateTransforms();
        // Created after the scene is set up, so what it holds comes from the description alone.
        LogCapture log;
        Described const described = Describe(*scene, entity);
        std::string const what = foundation::testing::Text(core::StringView(item.name));
        EXPECT_EQ(described.built, item.built) << what;
        std::vector<std::string> logged;
        // Gathers serious lines whatever their category, while Messages below filters by level and
        // category. Together the two checks prove that the expected message is there and that no
        // other warning or error came with it.
        for (auto const& line : log.lines)
            if (line.level >= LogLevel::Warning)
                logged.push_back(line.message);
        if (item.message == nullptr)
        {
            EXPECT_TRUE(logged.empty()) << what;
            continue;
        }
        EXPECT_EQ(log.Messages(item.level, "Physics"), std::vector<std::string>{item.message}) << what;
        EXPECT_EQ(logged.size(), 1u) << what;
        if (item.built)
        {
            // The description keeps the motion that was asked for: Floor is still Dynamic here,
            // although its message speaks of static.
            EXPECT_EQ(described.desc.motion, item.motion) << what << ": the world makes it static";
        }
    }
}

// The scalar settings all have different values, and so do the three half extents, so a value
// copied into the wrong field shows up.
TEST(DescribeBody, CopiesTheComponentAndPlacesTheBody)
{
    std::unique_ptr<Scene> scene = MakePhysicsScene();
    EntityHandle const entity = scene->CreateEntity(u8"crate");
    scene->SetLocalTransform(entity, core::Transform({1, 2, 3}, Quaternion::FromAxisAngle({0, 1, 0}, 0.5f), {1, 1, 1}));
    RigidBodyComponent& body = ManagerOf<RigidBodyComponentManager>(*scene).Add(entity);
    body.motion = MotionKind::Kinematic;
    body.layer = PhysicsLayer::Kinematic;
    body.halfExtents = {0.5f, 1, 1.5f};
    body.friction = 0.8f;
    body.restitution = 0.25f;
    body.linearDamping = 0.1f;
    body.angularDamping = 0.2f;
    body.isTrigger = true;
    body.continuousCollision = true;
    body.mass = 40;
    body.collisionGroup = 5;
    scene->UpdateTransforms();

    Described const described = Describe(*scene, entity);
    ASSERT_TRUE(described.built);
    BodyDesc const& desc = described.desc;
    EXPECT_EQ(desc.motion, MotionKind::Kinematic);
    EXPECT_EQ(desc.layer, PhysicsLayer::Kinematic);
    EXPECT_EQ(desc.friction, 0.8f);
    EXPECT_EQ(desc.restitution, 0.25f);
    EXPECT_EQ(desc.linearDamping, 0.1f);
    EXPECT_EQ(desc.angularDamping, 0.2f);
    EXPECT_TRUE(desc.isSensor);
    EXPECT_TRUE(desc.continuousCollision);
    EXPECT_EQ(desc.mass, 40.0f);
    EXPECT_EQ(desc.group, 5);
    // No material is set on the crate, so this is the density a body has without one.
    EXPECT_EQ(desc.density, 1000.0f);
    // The entity's index fills the upper 32 bits and its generation the lower 32: index 3 with
    // generation 1 gives 0x0000000300000001. The index is widened before the shift, since shifting
    // a 32-bit value by 32 is undefined.
    EXPECT_EQ(desc.userData, (core::u64(entity.index) << 32) | entity.generation);
    ExpectNear(desc.position, {1, 2, 3}, "position");
    // A quaternion stores the sine of half the angle, so a turn of 0.5 about y gives sin(0.25).
    // The absolute value is taken because q and -q are the same rotation.
    EXPECT_NEAR(std::fabs(desc.rotation.y), std::sin(0.25f), 1e-4f);
    ASSERT_EQ(desc.shapes.Size(), 1u);
    // The component's shape kind was not set above, so a box is also what a new rigid body starts
    // with.
    EXPECT_EQ(desc.shapes[0].kind, ShapeKind::Box);
    ExpectNear(desc.shapes[0].halfExtents, {0.5f, 1, 1.5f}, "half extents");
    ExpectNear(desc.shapes[0].offset, {0, 0, 0}, "own shape offset");
}

// A NaN in the position makes the world pose impossible to split into translation, rotation and
// scale. On the body's own entity this drops the whole body; on a child it drops that collider and
// leaves the rest.
TEST(DescribeBody, APoseThatDoesNotSplitSkipsTheBodyOrColliderSilently)
{
    std::unique_ptr<Scene> scene = MakePhysicsScene();
    float const nan = std::nanf("");
    EntityHandle const lost = scene->CreateEntity(u8"lost");
    scene->SetLocalPosition(lost, {nan, 0, 0});
    ManagerOf<RigidBodyComponentManager>(*scene).Add(lost);
    EntityHandle const body = scene->CreateEntity(u8"body");
    ManagerOf<RigidBodyComponentManager>(*scene).Add(body);
    EntityHandle const child = scene->CreateEntity(u8"child");
    // The bad value sits on the child, so it does not spread to the parent: transforms pass down
    // the hierarchy, not up.
    scene->SetParent(child, body);
    scene->SetLocalPosition(child, {0, nan, 0});
    ManagerOf<ColliderComponentManager>(*scene).Add(child);
    scene->UpdateTransforms();

    LogCapture log;
    EXPECT_FALSE(Describe(*scene, lost).built);
    Described const kept = Describe(*scene, body);
    EXPECT_TRUE(kept.built);
    EXPECT_EQ(kept.desc.shapes.Size(), 1u) << "the collider is left out";
    // No line of any level is accepted, unlike the missing resources above, which do warn.
    EXPECT_TRUE(log.lines.empty());
}

TEST(DescribeBody, CollidersBelowTheBodyJoinItInItsFrame)
{
    std::unique_ptr<Scene> scene = MakePhysicsScene();
    auto& colliders = ManagerOf<ColliderComponentManager>(*scene);
    EntityHandle const root = scene->CreateEntity(u8"cart");
    // The cart is moved and turned a quarter circle so that its pose would be noticed if it leaked
    // into the shapes. Offsets taken in world space would put the wheel near x = 5 instead of 2.
    scene->SetLocalTransform(root, core::Transform({5, 0, 0}, Quaternion::FromAxisAngle({0, 1, 0}, 1.5707964f),
                                                   {1, 1, 1}));
    ManagerOf<RigidBodyComponentManager>(*scene).Add(root);
    EntityHandle const wheel = scene->CreateEntity(u8"wheel");
    scene->SetParent(wheel, root);
    scene->SetLocalTransform(wheel, core::Transform({2, 0, 0}, Quaternion::FromAxisAngle({1, 0, 0}, 0.5f), {1, 1, 1}));
    colliders.Add(wheel).shape = ShapeKind::Sphere;
    // Two levels down, through an entity without components.
    EntityHandle const frame = scene->CreateEntity(u8"frame");
    // The frame entity adds 1 along z and the lamp 1 along y, so the lamp ends at (0, 1, 1) below
    // the cart. This shows that the search goes on through an entity that has no collider.
    scene->SetParent(frame, root);
    scene->SetLocalPosition(frame, {0, 0, 1});
    EntityHandle const lamp = scene->CreateEntity(u8"lamp");
    scene->SetParent(lamp, frame);
    scene->SetLocalPosition(lamp, {0, 1, 0});
    ColliderComponent& lampShape = colliders.Add(lamp);
    lampShape.shape = ShapeKind::Sphere;
    lampShape.radius = 0.25f;
    // Elsewhere in the scene: not the cart's.
    EntityHandle const stranger = scene->CreateEntity(u8"stranger");
    // Has no parent link to the cart. Were it picked up, both the shape count and the sphere check
    // would fail.
    colliders.Add(stranger).shape = ShapeKind::Capsule;
    scene->UpdateTransforms();

    Described const described = Describe(*scene, root);
    ASSERT_TRUE(described.built);
    core::Array<foundation::physics::ShapeDesc> const& shapes = described.desc.shapes;
    ASSERT_EQ(shapes.Size(), 3u);
    // The body's own shape comes first. The order of the colliders after it is left open, so the
    // loop recognises the lamp by its radius of 0.25.
    EXPECT_EQ(shapes[0].kind, ShapeKind::Box);
    ExpectNear(shapes[0].offset, {0, 0, 0}, "the body's own");
    int spheres = 0;
    for (core::usize i = 1; i < shapes.Size(); ++i)
    {
        EXPECT_EQ(shapes[i].kind, ShapeKind::Sphere);
        if (shapes[i].radius == 0.25f)
        {
            ExpectNear(shapes[i].offset, {0, 1, 1}, "lamp, in the body's frame");
            // A w of 1 or -1 means no rotation, so the cart's quarter turn has been taken out
            // again.
            EXPECT_NEAR(std::fabs(shapes[i].rotation.w), 1.0f, 1e-4f);
        }
        else
        {
            ExpectNear(shapes[i].offset, {2, 0, 0}, "wheel, in the body's frame");
            EXPECT_NEAR(std::fabs(shapes[i].rotation.x), std::sin(0.25f), 1e-4f) << "its own tilt only";
            EXPECT_NEAR(shapes[i].rotation.y, 0.0f, 1e-4f);
        }
        spheres += 1;
    }
    EXPECT_EQ(spheres, 2);
}

// DescribeBody and EntityBounds treat scale differently for primitives: the description leaves the
// half extents as entered, while the bounds multiply them by the entity's scale. For cooked shapes
// the scale counts in both.
TEST(DescribeBody, ScaleReachesCookedShapesAndEntityBoundsButNotPrimitives)
{
    std::unique_ptr<Scene> scene = MakePhysicsScene();
    auto& bodies = ManagerOf<RigidBodyComponentManager>(*scene);
    auto& colliders = ManagerOf<ColliderComponentManager>(*scene);
    EntityHandle const box = scene->CreateEntity(u8"box");
    // A body and a collider share this entity, so the two managers can be asked about the same
    // pose and have to answer with their own shape.
    scene->SetLocalTransform(box, core::Transform({10, 0, 0}, Quaternion::Identity, {2, 2, 2}));
    bodies.Add(box).halfExtents = {1, 1, 1};
    colliders.Add(box).shape = ShapeKind::Capsule;
    EntityHandle const rock = scene->CreateEntity(u8"rock");
    // A different factor on each axis makes swapped axes visible.
    scene->SetLocalTransform(rock, core::Transform({0, 0, 0}, Quaternion::Identity, {2, 3, 4}));
    RigidBodyComponent& cooked = bodies.Add(rock);
    cooked.shape = ShapeKind::Cooked;
    cooked.collisionShape.SetDirect(Hull());
    scene->UpdateTransforms();

    Described const boxDesc = Describe(*scene, box);
    ASSERT_TRUE(boxDesc.built);
    ExpectNear(boxDesc.desc.shapes[0].halfExtents, {1, 1, 1}, "scale ignored");
    ExpectNear(boxDesc.desc.shapes[0].scale, {1, 1, 1}, "primitive scale");
    Described const rockDesc = Describe(*scene, rock);
    ASSERT_TRUE(rockDesc.built);
    ExpectNear(rockDesc.desc.shapes[0].scale, {2, 3, 4}, "cooked scale");

    struct Case
    {
        char const* what;
        fscene::ISceneEntityBounds* manager;
        EntityHandle entity;
        bool found;
        Float3 min, max;
    };
    // The box has half extent 1 × 2 = 2 around x = 10, hence 8 to 12. The capsule reaches 1
    // sideways and 2 upwards after doubling, so 0.5 and 1 before it. The hull's corners at ±1
    // become ±2, ±3 and ±4.
    Case const cases[] = {
        {"scaled box", bodies.AsEntityBounds(), box, true, {8, -2, -2}, {12, 2, 2}},
        {"scaled capsule collider", colliders.AsEntityBounds(), box, true, {9, -2, -1}, {11, 2, 1}},
        {"hull outline, scaled", bodies.AsEntityBounds(), rock, true, {-2, -3, -4}, {2, 3, 4}},
    };
    for (Case const& item : cases)
    {
        core::AABB bounds;
        // Stops the test when the answer differs from the expected one, so the box is not compared
        // unless the manager filled it in.
        ASSERT_EQ(item.manager->EntityBounds(*scene, item.entity, bounds), item.found) << item.what;
        ExpectNear(bounds.min, item.min, item.what);
        ExpectNear(bounds.max, item.max, item.what);
    }

    // Shapes without a box of their own, and entities without the component.
    EntityHandle const flat = scene->CreateEntity(u8"flat");
    bodies.Add(flat).shape = ShapeKind::Plane;
    EntityHandle const field = scene->CreateEntity(u8"field");
    bodies.Add(field).shape = ShapeKind::Heightfield;
    EntityHandle const hollow = scene->CreateEntity(u8"hollow");
    RigidBodyComponent& bare = bodies.Add(hollow);
    bare.shape = ShapeKind::Cooked;
    // The cooked blob stays intact and the outline alone is emptied, which shows that the bounds
    // come from the outline and are not worked out from the blob.
    RefPtr<CollisionShape> noOutline = Hull();
    noOutline->outline.Clear();
    bare.collisionShape.SetDirect(noOutline);
    EntityHandle const none = scene->CreateEntity(u8"none");
    scene->UpdateTransforms();
    for (EntityHandle entity : {flat, field, hollow, none})
    {
        core::AABB bounds;
        EXPECT_FALSE(bodies.EntityBounds(*scene, entity, bounds)) << entity.index;
    }
    core::AABB bounds;
    // The rock has a rigid body but no collider, so the collider manager has to refuse instead of
    // falling back on the body's shape.
    EXPECT_FALSE(colliders.EntityBounds(*scene, rock, bounds));
}

TEST(DescribeBody, HeightfieldSamplesBecomeHeightsWithHolesAsLargestFloat)
{
    for (bool const masked : {false, true})
    {
        std::unique_ptr<Scene> scene = MakePhysicsScene();
        EntityHandle const entity = scene->CreateEntity(u8"terrain");
        RigidBodyComponent& body = ManagerOf<RigidBodyComponentManager>(*scene).Add(entity);
        body.motion = MotionKind::Static;
        body.shape = ShapeKind::Heightfield;
        RefPtr<Heightfield> field = FlatField(3);
        // One raised sample away from the diagonal: with x and z swapped, the height of 10 would
        // land on another index.
        field->SetSample(2, 1, 65535);
        if (masked)
        {
            // One byte per sample, with 0xFF marking a hole, here at indices 3 and 8.
            core::u8 const holes[] = {0, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF};
            ASSERT_TRUE(field->SetHoles({holes, 9}));
        }
        body.heightfield.SetDirect(field);
        scene->UpdateTransforms();

        Described const described = Describe(*scene, entity);
        ASSERT_TRUE(described.built);
        ASSERT_EQ(described.heights.Size(), 1u);
        foundation::physics::ShapeDesc const& shape = described.desc.shapes[0];
        EXPECT_EQ(shape.sampleCount, 3u);
        EXPECT_EQ(shape.size.x, 8.0f);
        EXPECT_EQ(shape.size.y, 8.0f);
        ASSERT_EQ(shape.heights.Size(), 9u);
        // The shape refers to the caller's array and holds no copy, so that array has to live as
        // long as the description is used.
        EXPECT_EQ(shape.heights.Data(), described.heights[0].Data()) << "points into the caller's storage";
        for (core::usize i = 0; i < 9; ++i)
        {
            // A hole takes precedence, then the raised sample, and the rest stay at 2. Holes must
            // match exactly because the value is a marker; true heights get a small tolerance for
            // the conversion from 16 bits.
            float const expected = masked && (i == 3 || i == 8) ? kHole : i == field->Index(2, 1) ? 10.0f : 2.0f;
            EXPECT_NEAR(shape.heights[i], expected, expected == kHole ? 0.0f : 1e-3f) << "sample " << i << " masked "
                                                                                     << masked;
        }
    }
}

// The surface comes from the material when one can be reached, set directly or through a bound
// handle, and it then replaces friction, restitution and density together. Otherwise the
// component's own friction and restitution stay.
TEST(DescribeBody, OnlyAPhysicalMaterialReplacesTheSurface)
{
    foundation::testing::EmptyResources resources;
    std::unique_ptr<Scene> scene = MakePhysicsScene();
    auto& bodies = ManagerOf<RigidBodyComponentManager>(*scene);
    RefPtr<PhysicalMaterial> ice = core::MakeRef<PhysicalMaterial>(core::DefaultAllocator());
    ice->friction = 0.05f;
    ice->restitution = 0.1f;
    ice->density = 917;

    EntityHandle const direct = scene->CreateEntity(u8"direct");
    bodies.Add(direct).material.SetDirect(ice);
    EntityHandle const bound = scene->CreateEntity(u8"bound");
    bodies.Add(bound).material.SetGuid(core::Guid(9, 1));
    EntityHandle const wrong = scene->CreateEntity(u8"wrong");
    bodies.Add(wrong).material.SetGuid(core::Guid(9, 2));
    EntityHandle const unbound = scene->CreateEntity(u8"unbound");
    bodies.Add(unbound).material.SetGuid(core::Guid(9, 3));
    // Gives these three values unlike those of the ice, so the result tells which source was used.
    for (EntityHandle entity : {bound, wrong, unbound})
    {
        RigidBodyComponent& body = *bodies.Get(entity);
        body.friction = 0.7f;
        body.restitution = 0.4f;
    }
    // Bind comes first because BoundHandle is what Replace is called on. The handle then receives
    // an object: a real material here, a collision shape for the wrong one, whose type must be
    // noticed before it is read as a material.
    bodies.Get(bound)->material.Bind(resources.Manager());
    bodies.Get(bound)->material.BoundHandle()->Replace(ice);
    bodies.Get(wrong)->material.Bind(resources.Manager());
    bodies.Get(wrong)->material.BoundHandle()->Replace(Hull());
    scene->UpdateTransforms();

    struct Case
    {
        char const* what;
        EntityHandle entity;
        float friction, restitution, density;
    };
    // The numbers are compared exactly, since they are copied and not computed. The density of
    // 1000 is the same one the crate gets without a material.
    Case const cases[] = {
        {"a direct material", direct, 0.05f, 0.1f, 917},
        {"a bound material", bound, 0.05f, 0.1f, 917},
        {"a bound object of another type", wrong, 0.7f, 0.4f, 1000},
        {"a GUID never bound", unbound, 0.7f, 0.4f, 1000},
    };
    for (Case const& item : cases)
    {
        Described const described = Describe(*scene, item.entity);
        ASSERT_TRUE(described.built) << item.what;
        EXPECT_EQ(described.desc.friction, item.friction) << item.what;
        EXPECT_EQ(described.desc.restitution, item.restitution) << item.what;
        EXPECT_EQ(described.desc.density, item.density) << item.what;
    }
}

TEST(StaticGeometry, TrianglesOfActiveSolidStaticBodiesInsideTheBox)
{
    std::unique_ptr<Scene> scene = MakePhysicsScene();
    auto& bodies = ManagerOf<RigidBodyComponentManager>(*scene);
    // Returns the entity so that a call can be wrapped in a further change, such as turning the
    // body into a trigger or switching the entity off.
    auto add = [&](char8_t const* name, Float3 position, MotionKind motion)
    {
        EntityHandle const entity = scene->CreateEntity(name);
        scene->SetLocalPosition(entity, position);
        RigidBodyComponent& body = bodies.Add(entity);
        body.motion = motion;
        body.halfExtents = {1, 1, 1};
        return entity;
    };
    add(u8"near", {0, 0, 0}, MotionKind::Static);
    add(u8"far", {10, 0, 0}, MotionKind::Static);
    // This body, the sensor and the inactive one fill y = 2 to 4, inside the first query, which
    // reaches up to 5. If one were collected, its vertices would break the upper limit of 1 and
    // the count of 36. The far box starts at x = 9, beyond the query's edge at 2.
    add(u8"moving", {0, 3, 0}, MotionKind::Dynamic);
    bodies.Get(add(u8"sensor", {0, 3, 0}, MotionKind::Static))->isTrigger = true;
    scene->SetActive(add(u8"off", {0, 3, 0}, MotionKind::Static), false);
    EntityHandle const ground = add(u8"ground", {50, 0, 0}, MotionKind::Static);
    bodies.Get(ground)->shape = ShapeKind::Heightfield;
    bodies.Get(ground)->heightfield.SetDirect(FlatField(5));
    scene->UpdateTransforms();
    fscene::IStaticGeometrySource& source = *bodies.AsStaticGeometrySource();

    struct Case
    {
        char const* what;
        core::AABB bounds;
        float minX, maxX, minY, maxY;
        bool exactlyABox;
    };
    // The second query covers a unit square in the middle of the field, yet the limits are those
    // of the whole field, 50 ± 4, because triangles need not be cut at the query box. The height
    // must be 2 throughout.
    Case const cases[] = {
        {"the near box", {{-2, -2, -2}, {2, 5, 2}}, -1, 1, -1, 1, true},
        {"the middle of the heightfield", {{49.5f, 0, -0.5f}, {50.5f, 4, 0.5f}}, 46, 54, 2, 2, false},
    };
    for (Case const& item : cases)
    {
        LogCapture log;
        core::Array<Float3> triangles;
        source.CollectStaticGeometry(*scene, item.bounds, 0.0f, triangles);
        EXPECT_TRUE(log.lines.empty()) << item.what;
        // Without this check an empty result would pass the loop over the vertices unnoticed.
        ASSERT_GT(triangles.Size(), 0u) << item.what;
        EXPECT_EQ(triangles.Size() % 3, 0u) << item.what;
        if (item.exactlyABox)
        {
            // Six faces of two triangles with three vertices each; vertices are written out per
            // triangle, not shared through indices. The heightfield's count is left open.
            EXPECT_EQ(triangles.Size(), 36u) << item.what << ": twelve triangles";
        }
        for (Float3 const& vertex : triangles)
        {
            EXPECT_GE(vertex.x, item.minX - 1e-3f) << item.what;
            EXPECT_LE(vertex.x, item.maxX + 1e-3f) << item.what;
            EXPECT_GE(vertex.y, item.minY - 1e-3f) << item.what;
            EXPECT_LE(vertex.y, item.maxY + 1e-3f) << item.what;
        }
    }

    core::Array<Float3> nothing;
    // Well away from each body, so the output array stays empty.
    source.CollectStaticGeometry(*scene, {{100, 100, 100}, {101, 101, 101}}, 0.0f, nothing);
    EXPECT_EQ(nothing.Size(), 0u);
}

// A shape that fails to build must not stop the collection. The failures are added up and reported
// in a single warning, not one for each body.
TEST(StaticGeometry, BodiesWhoseShapeDoesNotBuildAreCountedOnce)
{
    std::unique_ptr<Scene> scene = MakePhysicsScene();
    auto& bodies = ManagerOf<RigidBodyComponentManager>(*scene);
    RefPtr<CollisionShape> junk = core::MakeRef<CollisionShape>(core::DefaultAllocator());
    // Eight equal bytes that are not the output of any cooking step. Both bodies refer to this
    // same object, yet the message counts bodies and so says 2.
    for (int i = 0; i < 8; ++i)
        junk->blob.PushBack(std::byte(0x5A));
    for (char8_t const* name : {u8"junk one", u8"junk two"})
    {
        RigidBodyComponent& body = bodies.Add(scene->CreateEntity(name));
        body.motion = MotionKind::Static;
        body.shape = ShapeKind::Cooked;
        body.collisionShape.SetDirect(junk);
    }
    // Keeps its starting shape, a box, and stands at the origin like the two bad bodies, inside
    // the queried bounds.
    bodies.Add(scene->CreateEntity(u8"fine")).motion = MotionKind::Static;
    scene->UpdateTransforms();

    LogCapture log;
    core::Array<Float3> triangles;
    bodies.CollectStaticGeometry(*scene, {{-5, -5, -5}, {5, 5, 5}}, 0.0f, triangles);
    // Comparing the whole list makes a second or repeated warning fail as well as a missing one.
    EXPECT_EQ(log.Messages(LogLevel::Warning, "Physics"),
              std::vector<std::string>{
                  "2 static bodies have a shape that does not build; they are left out of the static geometry"});
    EXPECT_EQ(triangles.Size(), 36u) << "the box that builds still gives its triangles";
}

} // namespace
} // namespace engine::physics::testing
