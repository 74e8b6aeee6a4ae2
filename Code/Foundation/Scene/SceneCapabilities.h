#pragma once
// What a scene system may offer other features through its "As..." queries.
// The game features implement them; the scene only hands them out.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Math/AABB.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Scene/Entity.h"

#include <cstddef>

namespace foundation::scene
{

class Scene;

struct SceneRayHit
{
    float distance = 0.0f;
    core::Float3 point;
    core::Float3 normal;
};

// An upright static capsule a feature hands to physics (vegetation trunks).
struct StaticCapsule
{
    // The capsule's lowest point.
    core::Float3 basePosition;
    float radius = 0.0f;
    float height = 0.0f;
    u8 collisionGroup = 0;
};

// Written by the feature that answers the ray cast (the mesh components).
struct SceneSurfaceHit
{
    EntityHandle entity;
    // The ray parameter: a world distance for a unit direction.
    float distance = 0.0f;
    core::Float3 position;
    core::Float3 normal;
    // The hit triangle's corner nearest to `position`.
    core::Float3 nearestVertex;
};

// Views of matrices owned by the system that answered; valid until its next update.
struct SkinningPalette
{
    core::Float4x4 const* current = nullptr;
    core::Float4x4 const* previous = nullptr;
    u32 count = 0;
};

class IStaticGeometrySource
{
public:
    virtual ~IStaticGeometrySource() = default;
    // Appends three points per triangle. The float is the implementer's
    // tolerance (the navigation bake passes its cell size).
    virtual void CollectStaticGeometry(Scene& scene, core::AABB const& bounds, float tolerance,
                                       core::Array<core::Float3>& triangles) = 0;
};

class ISceneRayQuery
{
public:
    virtual ~ISceneRayQuery() = default;
    virtual bool CastRay(core::Float3 origin, core::Float3 direction, float maxDistance, u32 mask,
                         SceneRayHit& hit) = 0;
};

class ISceneCharacterMotion
{
public:
    virtual ~ISceneCharacterMotion() = default;
    virtual bool HasCharacter(EntityHandle entity) const = 0;
    virtual void MoveCharacter(EntityHandle entity, core::Float3 displacement) = 0;
};

class IStaticColliderSource
{
public:
    virtual ~IStaticColliderSource() = default;
    // Appends the source's capsules; false when it is not ready yet (ask
    // again later, and use none of what it appended).
    virtual bool CollectStaticCapsules(Scene& scene, core::Array<StaticCapsule>& capsules) = 0;
};

class ISceneEntityBounds
{
public:
    virtual ~ISceneEntityBounds() = default;
    virtual bool EntityBounds(Scene& scene, EntityHandle entity, core::AABB& bounds) = 0;
};

class ISkinningPaletteSource
{
public:
    virtual ~ISkinningPaletteSource() = default;
    virtual bool SkinningPaletteOf(EntityHandle entity, SkinningPalette& palette) = 0;
};

class ISceneSurfaceQuery
{
public:
    virtual ~ISceneSurfaceQuery() = default;
    virtual bool RaycastSurface(Scene& scene, core::Float3 origin, core::Float3 direction, float maxDistance,
                                core::Function<bool(EntityHandle)> const& filter, SceneSurfaceHit& hit) = 0;
};

class IReplicatedStateSource
{
public:
    virtual ~IReplicatedStateSource() = default;
    // False when the entity has nothing to send; `out` is then left as it was.
    virtual bool WriteReplicatedState(EntityHandle entity, core::Array<std::byte>& out) = 0;
    virtual void ReadReplicatedState(EntityHandle entity, core::Span<std::byte const> state) = 0;
};

} // namespace foundation::scene
