/*
 * Answers box and ray queries against the meshes of a scene's entities. A raycast walks the owner
 * handles, takes the ray into each mesh's own space, refuses by bounding box and then tests the
 * mesh itself, with the best distance so far as the limit for both tests. Only an accepted hit is
 * carried back to world space.
 */
#include "Engine/Render/MeshComponent.h"

#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Scene/Scene.h"

#include <cmath>

namespace engine::render
{

using core::Float3;
using core::Float4x4;
using foundation::scene::EntityHandle;
using foundation::scene::Scene;

namespace
{

constexpr float kParallel = 1e-12f;

float Axis(Float3 const& v, int axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

// The direction as a vector: no translation.
Float3 TransformVector(Float3 v, Float4x4 const& m)
{
    // Points are row vectors here: elements 0 to 2 are the image of the x axis, and the
    // translation in 12 to 14 is not read.
    float const* const e = m.m;
    return {v.x * e[0] + v.y * e[4] + v.z * e[8], v.x * e[1] + v.y * e[5] + v.z * e[9],
            v.x * e[2] + v.y * e[6] + v.z * e[10]};
}

// False when the ray misses the box within [0, far].
bool SlabsAdmit(core::AABB const& box, Float3 origin, Float3 direction, float far)
{
    // Starting at 0 refuses a box wholly behind the origin and admits one that contains it.
    float near = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        float const o = Axis(origin, axis);
        float const d = Axis(direction, axis);
        float const lo = Axis(box.min, axis);
        float const hi = Axis(box.max, axis);
        // A ray parallel to this pair of planes never crosses them, so the origin alone decides,
        // and the division by nearly zero is avoided.
        if (std::fabs(d) < kParallel)
        {
            if (o < lo || o > hi)
                return false;
            continue;
        }
        float const t1 = (lo - o) / d;
        float const t2 = (hi - o) / d;
        // The inner fmin and fmax order the crossings for either sign of direction. With origin
        // -5, direction 1 and a box from -1 to 1 the crossings are 4 and 6; a limit of 3 then
        // makes near exceed far, and the box is refused.
        near = std::fmax(near, std::fmin(t1, t2));
        far = std::fmin(far, std::fmax(t1, t2));
        if (near > far)
            return false;
    }
    return true;
}

// The mesh-space normal through the transpose of the inverse, normalised;
// a vanishing one gives (0, 0, 0), an exactly zero one (0, 1, 0).
Float3 WorldNormal(Float3 n, Float4x4 const& inverse)
{
    // The inverse transpose keeps a normal perpendicular under uneven scale. With x scaled by 2,
    // (1, 1, 0) turns into (0.5, 1, 0) before normalising.
    float const* const e = inverse.m;
    Float3 const turned{n.x * e[0] + n.y * e[1] + n.z * e[2], n.x * e[4] + n.y * e[5] + n.z * e[6],
                        n.x * e[8] + n.y * e[9] + n.z * e[10]};
    float const squared = core::LengthSquared(turned);
    // Written as a negation so that NaN also takes this branch.
    if (!(squared > 0.0f))
        return {0.0f, 1.0f, 0.0f};
    if (squared <= core::kZeroLengthSquared)
        return {0.0f, 0.0f, 0.0f};
    return turned * (1.0f / std::sqrt(squared));
}

} // namespace

MeshComponentManager::MeshComponentManager() : RenderComponentManager<MeshComponent>(u8"mesh")
{
    RttiRegisterValue_MeshComponent();
}

bool MeshComponentManager::EntityBounds(Scene& scene, EntityHandle entity, core::AABB& out)
{
    // The output box is written only on success; a missing component, missing mesh or invalid
    // bounds returns false and leaves it alone.
    MeshComponent const* component = Get(entity);
    if (component == nullptr)
        return false;
    foundation::geometry::StaticMesh const* mesh = component->mesh.Get();
    if (mesh == nullptr || !mesh->bounds.IsValid())
        return false;
    Float4x4 const world = scene.GetWorldMatrix(entity);
    Float3 const center = core::TransformPoint(mesh->bounds.Center(), world);
    Float3 const extents = mesh->bounds.Extents();
    float const* const e = world.m;
    // Absolute matrix entries give the half size of the axis-aligned box around the turned one
    // without visiting eight corners. Extents (1, 1, 1) turned 45 degrees about z give about
    // (1.414, 1.414, 1).
    Float3 const half{
        extents.x * std::fabs(e[0]) + extents.y * std::fabs(e[4]) + extents.z * std::fabs(e[8]),
        extents.x * std::fabs(e[1]) + extents.y * std::fabs(e[5]) + extents.z * std::fabs(e[9]),
        extents.x * std::fabs(e[2]) + extents.y * std::fabs(e[6]) + extents.z * std::fabs(e[10]),
    };
    out = core::AABB(center - half, center + half);
    return true;
}

bool MeshComponentManager::RaycastSurface(Scene& scene, Float3 origin, Float3 direction, float maxDistance,
                                          core::Function<bool(EntityHandle)> const& filter,
                                          foundation::scene::SceneSurfaceHit& hit)
{
    float best = maxDistance;
    bool found = false;
    core::Span<EntityHandle const> const owners = OwnerHandles();
    for (u32 i = 0; i < owners.Size(); ++i)
    {
        EntityHandle const entity = owners[i];
        MeshComponent const* component = GetAt(i, entity);
        if (component == nullptr)
            continue;
        foundation::geometry::StaticMesh const* mesh = component->mesh.Get();
        if (mesh == nullptr || mesh->VertexCount() == 0 || !scene.IsActive(entity))
            continue;
        // An empty filter admits every entity. It runs ahead of the matrix work, so refused
        // entities cost no inversion.
        if (filter && !filter(entity))
            continue;

        Float4x4 const world = scene.ComposeWorldMatrix(entity);
        // At any scale: a model kept in centimetres is far from singular.
        Float4x4 const inverse = core::InverseAtAnyScale(world);
        // Not renormalised, so the ray parameter means the same in both spaces.
        Float3 const localOrigin = core::TransformPoint(origin, inverse);
        // At world scale 2 the direction (1, 0, 0) becomes (0.5, 0, 0); a surface 10 away lies 5
        // away in mesh space, and 5 / 0.5 is again 10.
        Float3 const localDirection = TransformVector(direction, inverse);
        // Invalid bounds skip the box test rather than the mesh.
        if (mesh->bounds.IsValid() && !SlabsAdmit(mesh->bounds, localOrigin, localDirection, best))
            continue;
        foundation::geometry::MeshRayHit local;
        if (!foundation::geometry::RaycastMesh(*mesh, localOrigin, localDirection, best, local))
            continue;

        // This becomes the limit for the remaining meshes. The hit record is written only from
        // here on, so it stays untouched when nothing is found.
        best = local.distance;
        found = true;
        hit.entity = entity;
        hit.distance = local.distance;
        hit.position = core::TransformPoint(local.point, world);
        hit.normal = WorldNormal(local.normal, inverse);
        Float3 const corners[3] = {core::TransformPoint(local.vertexA, world), core::TransformPoint(local.vertexB, world),
                                   core::TransformPoint(local.vertexC, world)};
        // The corners are compared in world space, since uneven scale can change which is nearest.
        // The strict comparison keeps the earlier corner on a tie.
        hit.nearestVertex = corners[0];
        float nearest = core::LengthSquared(corners[0] - hit.position);
        for (int k = 1; k < 3; ++k)
        {
            float const squared = core::LengthSquared(corners[k] - hit.position);
            if (squared < nearest)
            {
                nearest = squared;
                hit.nearestVertex = corners[k];
            }
        }
    }
    return found;
}

} // namespace engine::render
