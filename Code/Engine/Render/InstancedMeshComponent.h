#pragma once
// One mesh with its materials drawn at many instance transforms in a single
// draw ("instanced_mesh"), and the member component through which an
// ordinary entity is drawn as one more instance of another entity's set
// ("instance_member"). Extraction fills the caches and the member arrays.
#include "Engine/Render/RenderComponentManager.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Reflection/ResourceRef.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Geometry/Mesh.h"
#include "Foundation/Materials/Material.h"
#include "Foundation/Render/Mesh/PoseAssignment.h"
#include "Foundation/Scene/Entity.h"
#include "Foundation/Scene/SceneCapabilities.h"

namespace engine::render
{

namespace core = foundation::core;
using core::f32;
using core::u32;

struct InstancedMeshComponent
{
    InstancedMeshComponent();

    // Stored.
    foundation::resource::Ref<foundation::geometry::StaticMesh> mesh;
    core::Array<foundation::resource::Ref<foundation::materials::Material>> materials;
    // Rewritten by extraction each frame.
    core::Array<core::RefPtr<foundation::materials::Material>> resolvedMaterials;
    // Relative to the entity; instance x entity world.
    core::Array<core::Float4x4> instances;
    // The whole set's colour, sRGB.
    core::Color color{1.0f, 1.0f, 1.0f, 1.0f};
    // sRGB; used only with one per instance.
    core::Array<core::Color> tints;
    bool visible = true;

    // Written by instanced skinning on every update; views into its own
    // palette arrays. Extraction clears them after reading a set, so only a
    // palette written by this frame's update is ever drawn.
    core::Float4x4 const* skinningPalette = nullptr;
    core::Float4x4 const* previousSkinningPalette = nullptr;
    // Clips times poses per clip.
    u32 skinningPoseCount = 0;
    u32 skinningBoneCount = 0;

    // Stored.
    foundation::render::PoseAssignment poseAssignment = foundation::render::PoseAssignment::Hashed;
    // Per instance, for Explicit.
    core::Array<u32> poseIndices;
    // Per instance, in the instanced skinning's clip list.
    core::Array<u32> instanceClips;

    // Written by instanced skinning.
    u32 skinningPosesPerClip = 0;
    // Raised by every change of `instances` and after every read.
    u32 instanceRevision = 1;

    // Extraction's caches.
    core::Array<core::Float4x4> worldInstances;
    core::Array<core::Color> linearTints;
    core::Float4x4 cachedWorld = core::Float4x4::Identity();
    u32 cachedRevision = 0;
    u32 dataRevision = 0;
    core::Float3 boundsCenter;
    // 0 until extraction has computed it.
    f32 boundsRadius = 0.0f;
    u32 boundsRevision = 0;
    // This frame's members, emptied at the start of each extraction.
    core::Array<core::Float4x4> memberTransforms;
    core::Array<u32> memberClips;
    // Linear.
    core::Array<core::Color> memberTints;
    // Own world instances, then the members.
    core::Array<core::Float4x4> combinedTransforms;
    core::Array<u32> combinedClips;
    core::Array<core::Color> combinedTints;

    // Own instances only; members are not counted.
    u32 Count() const noexcept { return static_cast<u32>(instances.Size()); }
    void SetInstances(core::Span<core::Float4x4 const> transforms);
    void Add(core::Float4x4 const& transform);
    // An index at or past Count() changes nothing. Inline: scripts and
    // systems move instances one by one every frame.
    void SetInstance(u32 index, core::Float4x4 const& transform)
    {
        if (index >= Count())
            return;
        instances[index] = transform;
        ++instanceRevision;
    }
    // Room without a change: the revision stays.
    void Reserve(u32 count);
    void Clear();
    // Exactly one slot, keeping the first slot's GUID and handle, with the
    // material as its direct object (null lets the handle resolve again).
    void SetMaterial(core::RefPtr<foundation::materials::Material> const& material);
};

// "mesh", "materials", "instances", "color", "tints", "visible",
// "poseAssignment", "poseIndices", "instanceClips"; reading raises
// `instanceRevision`.
void Serialize(core::ISerializer& serializer, InstancedMeshComponent& component);
void BindComponentResources(InstancedMeshComponent& component, foundation::resource::ResourceManager& manager);

struct InstanceMemberComponent
{
    // The entity, by GUID in the same scene, whose instanced mesh draws this one.
    foundation::scene::EntityRef instancedMesh;
    // In the instanced skinning's clip list.
    u32 clip = 0;
    // sRGB, times the set's colour.
    core::Color tint{1.0f, 1.0f, 1.0f, 1.0f};
};

// "instancedMesh", "clip", "tint".
void Serialize(core::ISerializer& serializer, InstanceMemberComponent& component);

class InstancedMeshComponentManager final : public RenderComponentManager<InstancedMeshComponent>,
                                            public foundation::scene::ISceneEntityBounds
{
public:
    InstancedMeshComponentManager();

    foundation::scene::ISceneEntityBounds* AsEntityBounds() override { return this; }
    // The cube around the bounding sphere the last extraction cached
    // (members included); false without a component, without own instances
    // or before a radius above 0 was cached.
    bool EntityBounds(foundation::scene::Scene& scene, foundation::scene::EntityHandle entity,
                      core::AABB& out) override;
};

class InstanceMemberComponentManager final : public RenderComponentManager<InstanceMemberComponent>
{
public:
    InstanceMemberComponentManager();
};

// Once per process each.
void RttiRegisterEnum_PoseAssignment();
// "InstancedMeshComponent", data version 1.
void RttiRegisterValue_InstancedMeshComponent();
// "InstanceMemberComponent", data version 1.
void RttiRegisterValue_InstanceMemberComponent();

} // namespace engine::render
