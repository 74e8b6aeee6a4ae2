// Body descriptions from components, the static geometry of static bodies
// and the entity bounds of the rigid body and collider managers.
#include "Engine/Physics/BodyDescription.h"

#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Core/Math/Transform.h"
#include "Foundation/Scene/Scene.h"

#include <cmath>

namespace engine::physics
{

namespace
{

using foundation::physics::BodyDesc;
using foundation::physics::ShapeDesc;
using foundation::scene::EntityHandle;
using foundation::scene::Scene;

// The largest finite float, written in place of a height wherever a heightfield sample is a hole.
constexpr float kHole = 3.4028235e38f;

// False when the world matrix yields a value that is not finite; callers then leave the body or
// collider out.
bool WorldPose(Scene& scene, EntityHandle entity, core::Float3& position, core::Quaternion& rotation,
               core::Float3& scale)
{
    return DecomposeWorld(scene.GetWorldMatrix(entity), position, rotation, scale);
}

// Sets the fields for every kind, so a box also carries an empty blob and no heights.
// FillHeightfield and the cooked branches then overwrite what their kind needs. Offset and
// rotation start neutral, which suits a body's own shape; AddColliders replaces both.
ShapeDesc DefaultShape(ShapeKind kind, core::Float3 halfExtents, float radius, float halfHeight, float planeHalfExtent)
{
    ShapeDesc shape;
    shape.kind = kind;
    shape.halfExtents = halfExtents;
    shape.radius = radius;
    shape.halfHeight = halfHeight;
    shape.planeHalfExtent = planeHalfExtent;
    shape.offset = {};
    shape.rotation = core::Quaternion::Identity;
    shape.blob = {};
    shape.scale = {1.0f, 1.0f, 1.0f};
    shape.planeNormal = {0.0f, 1.0f, 0.0f};
    shape.planeConstant = 0.0f;
    shape.heights = {};
    shape.sampleCount = 0;
    shape.size = {};
    return shape;
}

// Converts the field's 16-bit samples to world heights and points the shape at them. It fails
// before anything is appended, so a missing or empty field leaves heights as it was.
bool FillHeightfield(foundation::resource::Ref<foundation::heightfield::Heightfield> const& reference,
                     ShapeDesc& shape, core::Array<core::Array<float>>& heights)
{
    foundation::heightfield::Heightfield const* field = reference.Get();
    if (field == nullptr || field->IsEmpty())
        return false;
    core::Span<core::u16 const> const samples = field->Samples();
    core::Span<core::u8 const> const holes = field->Holes();
    // Each heightfield gets its own array, because the shape keeps only a span into it. Resizing
    // or clearing that array later would leave the shape pointing at lost storage.
    core::Array<float>& stored = heights.EmplaceBack();
    stored.Resize(samples.Size());
    // The hole list may be shorter than the samples; those beyond its end count as solid. With
    // four samples and holes {0, 1}, sample 1 becomes kHole and samples 0, 2 and 3 get heights.
    for (core::usize i = 0; i < samples.Size(); ++i)
        stored[i] = i < holes.Size() && holes[i] != 0 ? kHole : field->SampleToWorldY(float(samples[i]));
    shape.heights = {stored.Data(), stored.Size()};
    shape.sampleCount = core::u32(field->Size());
    shape.size = field->WorldSize();
    return true;
}

// A convex cooked shape may move; one that is not convex may not. A cooked shape that is null
// gives false.
bool StaticOnly(ShapeKind kind, foundation::physics::CollisionShape const* cooked)
{
    return kind == ShapeKind::Plane || kind == ShapeKind::Heightfield ||
           (kind == ShapeKind::Cooked && cooked != nullptr && !cooked->convex);
}

// Meant for kinds StaticOnly has accepted: whatever is neither plane nor heightfield is called a
// triangle mesh, and a box would be too.
char const* ShapeWord(ShapeKind kind)
{
    return kind == ShapeKind::Plane ? "plane" : kind == ShapeKind::Heightfield ? "heightfield" : "triangle-mesh";
}

core::StringView Utf8(char const* text)
{
    return core::StringView(reinterpret_cast<char8_t const*>(text));
}

// Climbs the parent chain starting at the entity itself, so a collider on the body's own entity
// counts. The walk ends when GetParent gives a handle the scene does not consider valid.
bool BelowOrAt(Scene& scene, EntityHandle entity, EntityHandle ancestor)
{
    for (EntityHandle at = entity; scene.IsValid(at); at = scene.GetParent(at))
        if (at == ancestor)
            return true;
    return false;
}

core::Quaternion InverseRotation(core::Quaternion q)
{
    // Dividing the conjugate by the squared length inverts quaternions that are not of unit length
    // too: for (0, 0, 0, 2) the result is (0, 0, 0, 0.5), and their product has w = 1. A length
    // near zero would blow up the division, so it gives the identity.
    float const lengthSquared = core::LengthSquared(q);
    if (lengthSquared <= 1e-12f)
        return core::Quaternion::Identity;
    core::Quaternion const c = core::Conjugate(q);
    return {c.x / lengthSquared, c.y / lengthSquared, c.z / lengthSquared, c.w / lengthSquared};
}

// Appends a shape for every usable collider at or below the body, expressed in the body's frame.
// An unusable collider is dropped without a message and the rest still go in, whereas DescribeBody
// skips the whole body when the body's own shape lacks its resource.
void AddColliders(Scene& scene, EntityHandle body, core::Float3 bodyPosition, core::Quaternion bodyRotation,
                  BodyDesc& desc, core::Array<core::Array<float>>& heights)
{
    ColliderComponentManager* colliders = scene.GetSystem<ColliderComponentManager>();
    if (colliders == nullptr)
        return;
    core::Quaternion const inverse = InverseRotation(bodyRotation);
    core::Span<EntityHandle const> const owners = colliders->OwnerHandles();
    for (core::u32 i = 0; i < owners.Size(); ++i)
    {
        EntityHandle const entity = owners[i];
        // The index and the owner handle go together: i is the position in OwnerHandles, and the
        // handle is the one listed there.
        ColliderComponent* collider = colliders->GetAt(i, entity);
        if (collider == nullptr || !scene.IsValid(entity) || !BelowOrAt(scene, entity, body))
            continue;
        core::Float3 position, scale;
        core::Quaternion rotation;
        if (!WorldPose(scene, entity, position, rotation, scale))
            continue;
        ShapeDesc shape = DefaultShape(collider->shape, collider->halfExtents, collider->radius, collider->halfHeight,
                                       collider->planeHalfExtent);
        if (collider->shape == ShapeKind::Heightfield && !FillHeightfield(collider->heightfield, shape, heights))
            continue;
        if (collider->shape == ShapeKind::Cooked)
        {
            foundation::physics::CollisionShape const* cooked = collider->collisionShape.Get();
            if (cooked == nullptr)
                continue;
            shape.blob = cooked->Blob();
            shape.scale = scale;
        }
        // World difference turned back into the body's frame. With the body at (10, 0, 0) turned
        // 180 degrees about y and the collider at (12, 0, 0), the difference (2, 0, 0) becomes the
        // offset (-2, 0, 0). World positions already include the parents' scale, so the offset
        // needs none.
        shape.offset = core::RotateVector(inverse, position - bodyPosition);
        // Body rotation undone first in the product, leaving the collider's turn relative to the
        // body; equal world rotations give the identity.
        shape.rotation = inverse * rotation;
        desc.shapes.PushBack(shape);
    }
}

// The box about the origin carried through the entity's world matrix, scale included.
bool WorldBounds(Scene& scene, EntityHandle entity, core::AABB const& local, core::AABB& out)
{
    core::Float4x4 const m = scene.GetWorldMatrix(entity);
    core::Float3 const centre = core::TransformPoint(local.Center(), m);
    core::Float3 const e = local.Extents();
    core::Float3 extents;
    // Each world extent sums the absolute contributions of the three local axes, so the box
    // encloses the transformed one whatever its rotation. Extents (1, 2, 3) turned 90 degrees
    // about y become (3, 2, 1). The absolute values keep negative matrix entries from shrinking
    // the box.
    extents.x = std::fabs(m(0, 0)) * e.x + std::fabs(m(1, 0)) * e.y + std::fabs(m(2, 0)) * e.z;
    extents.y = std::fabs(m(0, 1)) * e.x + std::fabs(m(1, 1)) * e.y + std::fabs(m(2, 1)) * e.z;
    extents.z = std::fabs(m(0, 2)) * e.x + std::fabs(m(1, 2)) * e.y + std::fabs(m(2, 2)) * e.z;
    out = {centre - extents, centre + extents};
    return true;
}

} // namespace

BodyDesc DefaultBodyDesc()
{
    BodyDesc desc;
    desc.motion = MotionKind::Dynamic;
    desc.layer = PhysicsLayer::Dynamic;
    desc.position = {};
    desc.rotation = core::Quaternion::Identity;
    // DescribeBody replaces this only when the component has a material, so it is the density of
    // bodies without one.
    desc.density = 1000.0f;
    desc.friction = 0.5f;
    desc.restitution = 0.0f;
    desc.linearDamping = 0.05f;
    desc.angularDamping = 0.05f;
    desc.isSensor = false;
    desc.continuousCollision = false;
    desc.mass = 0.0f;
    desc.group = 0;
    desc.userData = 0;
    return desc;
}

bool DecomposeWorld(core::Float4x4 const& matrix, core::Float3& position, core::Quaternion& rotation,
                    core::Float3& scale)
{
    core::Decompose(matrix, position, rotation, scale);
    // Infinities are refused along with values that are not numbers. The outputs have been written
    // even when the result is false, so they must not be used then.
    auto const finite = [](core::Float3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    return finite(position) && finite(scale) && std::isfinite(rotation.x) && std::isfinite(rotation.y) &&
           std::isfinite(rotation.z) && std::isfinite(rotation.w);
}

// Copies the component's settings, then adds its own shape, the colliders' shapes, the pose and
// finally the material. The settings are written before the first test that can fail, so after
// false the description is half filled and should be discarded.
bool DescribeBody(Scene& scene, RigidBodyComponent& component, EntityHandle entity, BodyDesc& desc,
                  core::Array<core::Array<float>>& heights)
{
    desc.motion = component.motion;
    desc.layer = component.layer;
    desc.friction = component.friction;
    desc.restitution = component.restitution;
    desc.linearDamping = component.linearDamping;
    desc.angularDamping = component.angularDamping;
    desc.isSensor = component.isTrigger;
    desc.continuousCollision = component.continuousCollision;
    desc.mass = component.mass;
    desc.group = component.collisionGroup;
    // The entity handle with its halves exchanged: generation low, index high.
    desc.userData = (core::u64(entity.index) << 32) | entity.generation;

    core::Float3 position, scale;
    core::Quaternion rotation;
    if (!WorldPose(scene, entity, position, rotation, scale))
        return false;
    core::StringView const name = scene.GetEntityName(entity);
    ShapeDesc shape = DefaultShape(component.shape, component.halfExtents, component.radius, component.halfHeight,
                                   component.planeHalfExtent);
    // Stays null for every kind but Cooked, which is what StaticOnly expects for the others.
    foundation::physics::CollisionShape const* cooked = nullptr;
    if (component.shape == ShapeKind::Heightfield && !FillHeightfield(component.heightfield, shape, heights))
    {
        core::Logf(core::LogLevel::Warning, u8"Physics",
                   u8"'{}': heightfield shape has no heightfield resource - body skipped", name);
        return false;
    }
    if (component.shape == ShapeKind::Cooked)
    {
        cooked = component.collisionShape.Get();
        if (cooked == nullptr)
        {
            core::Logf(core::LogLevel::Warning, u8"Physics",
                       u8"'{}': cooked shape has no collision-shape resource - body skipped", name);
            return false;
        }
        shape.blob = cooked->Blob();
        // Only cooked shapes take the entity's scale.
        shape.scale = scale;
    }
    // Logs and carries on; the shape is still added. The test needs the resolved cooked shape,
    // because only its convex flag tells a hull from a triangle mesh.
    if (component.motion != MotionKind::Static && StaticOnly(component.shape, cooked))
        core::Logf(core::LogLevel::Error, u8"Physics",
                   u8"'{}': a {} body cannot use a {} shape (static only: no mass, no mesh-vs-mesh collision) - "
                   u8"simulated as static",
                   name, Utf8(component.motion == MotionKind::Kinematic ? "kinematic" : "dynamic"),
                   Utf8(ShapeWord(component.shape)));
    // The body's own shape goes in ahead of the colliders, with zero offset and identity rotation,
    // since it sits at the body's pose.
    desc.shapes.PushBack(shape);
    AddColliders(scene, entity, position, rotation, desc, heights);
    desc.position = position;
    desc.rotation = rotation;
    // Comes last so that the material wins over the component: with friction 0.5 on the component
    // and 0.8 in the material, the body gets 0.8.
    if (foundation::physics::PhysicalMaterial const* material = component.material.Get())
    {
        desc.friction = material->friction;
        desc.restitution = material->restitution;
        desc.density = material->density;
    }
    return true;
}

bool LocalShapeBounds(ShapeKind kind, core::Float3 halfExtents, float radius, float halfHeight,
                      foundation::physics::CollisionShape const* shape, core::AABB& out)
{
    switch (kind)
    {
    case ShapeKind::Box:
        out = core::AABB::FromCenterExtents({}, halfExtents);
        return true;
    case ShapeKind::Sphere:
        out = core::AABB::FromCenterExtents({}, {radius, radius, radius});
        return true;
    case ShapeKind::Capsule:
        // The half height covers only the straight part, and the caps add a radius at each end:
        // half height 0.5 and radius 0.25 reach 0.75 from the origin along y.
        out = core::AABB::FromCenterExtents({}, {radius, halfHeight + radius, radius});
        return true;
    case ShapeKind::Cooked:
    {
        // With no points the box would stay in its empty starting state, so it is refused instead
        // of being returned.
        if (shape == nullptr || shape->outline.IsEmpty())
            return false;
        core::AABB box = core::AABB::Empty();
        for (core::Float3 const& point : shape->outline)
            box.Expand(point);
        out = box;
        return true;
    }
    default:
        return false;
    }
}

// Describes the active, static, non-trigger bodies as for the physics world, then has their
// triangles appended for the given bounds. The unnamed float is not used.
void RigidBodyComponentManager::CollectStaticGeometry(Scene& scene, core::AABB const& bounds, float,
                                                      core::Array<core::Float3>& triangles)
{
    core::Array<BodyDesc> descriptions;
    // Declared outside the loop because the heightfield shapes in descriptions point into it until
    // AppendBodyTriangles has run.
    core::Array<core::Array<float>> heights;
    core::Span<EntityHandle const> const owners = OwnerHandles();
    for (core::u32 i = 0; i < owners.Size(); ++i)
    {
        RigidBodyComponent* component = GetAt(i, owners[i]);
        if (component == nullptr || component->motion != MotionKind::Static || component->isTrigger ||
            !scene.IsEffectivelyActive(owners[i]))
            continue;
        // A fresh description each time: DescribeBody appends to desc.shapes, so a reused one
        // would carry the previous body's shapes along.
        BodyDesc desc = DefaultBodyDesc();
        if (DescribeBody(scene, *component, owners[i], desc, heights))
            descriptions.PushBack(std::move(desc));
    }
    core::usize const failed =
        foundation::physics::AppendBodyTriangles({descriptions.Data(), descriptions.Size()}, bounds, triangles);
    // Counts only bodies that were described but whose shape did not build. Those DescribeBody
    // turned down never reached the list.
    if (failed > 0)
        core::Logf(core::LogLevel::Warning, u8"Physics",
                   u8"{} static bodies have a shape that does not build; they are left out of the static geometry",
                   failed);
}

// Covers the body's own shape only; colliders answer for themselves through their own manager. On
// false, bounds is left untouched.
bool RigidBodyComponentManager::EntityBounds(Scene& scene, EntityHandle entity, core::AABB& bounds)
{
    RigidBodyComponent* component = Get(entity);
    core::AABB local;
    if (component == nullptr || !LocalShapeBounds(component->shape, component->halfExtents, component->radius,
                                                  component->halfHeight, component->collisionShape.Get(), local))
        return false;
    return WorldBounds(scene, entity, local, bounds);
}

// Takes the collider's own entity matrix, not the body's, so the box lies where the collider is.
// Kinds without a local box give false, as for rigid bodies.
bool ColliderComponentManager::EntityBounds(Scene& scene, EntityHandle entity, core::AABB& bounds)
{
    ColliderComponent* component = Get(entity);
    core::AABB local;
    if (component == nullptr || !LocalShapeBounds(component->shape, component->halfExtents, component->radius,
                                                  component->halfHeight, component->collisionShape.Get(), local))
        return false;
    return WorldBounds(scene, entity, local, bounds);
}

} // namespace engine::physics
