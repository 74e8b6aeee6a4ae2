/*
 * Keeps one pool of skinning matrices per component, laid out clip by clip and phase by phase, and
 * points the instanced meshes at it. OnUpdate walks the components and UpdateOne advances the clip
 * clocks, fills the pool and hands it over with last frame's. The meshes get raw pointers into the
 * component's arrays, so whatever moves or frees those arrays must refresh or clear the meshes
 * first. The `fed` list remembers which meshes to visit for that, both on a change of targets and
 * on destruction.
 */
#include "Engine/Animation/InstancedSkinningComponent.h"

#include "Engine/Animation/AnimationReflection.h"
#include "Engine/Animation/AnimatorSerialization.h"
#include "Engine/Render/InstancedMeshComponent.h"
#include "Foundation/Animation/ClipSampling.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/KeyedFields.h"
#include "Foundation/Profiler/ScopedProfile.h"
#include "Foundation/Render/Mesh/MeshRenderer.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.Facades/ComponentAccess.h"

#include <cmath>

namespace engine::animation
{

namespace core = foundation::core;
namespace fanim = foundation::animation;
namespace scene = foundation::scene;
using engine::render::InstancedMeshComponent;

namespace
{

// A count, then one GUID per clip; an entry whose GUID stays keeps its
// binding, a changed one starts unbound.
void ClipArrayField(core::ISerializer& serializer, core::Array<foundation::resource::Ref<fanim::AnimationClip>>& clips)
{
    core::Array<core::Guid> ids;
    bool const reading = serializer.Mode() == core::SerializeMode::Read;
    if (!reading)
        for (foundation::resource::Ref<fanim::AnimationClip> const& clip : clips)
            ids.PushBack(clip.GetGuid());
    serializer.Key("clips");
    core::Serialize(serializer, ids);
    if (!reading)
        return;
    // Entries are compared position by position, so reordering the clips replaces every entry
    // whose GUID differs from the one stored at its index.
    for (core::usize i = 0; i < ids.Size(); ++i)
    {
        if (i < clips.Size() && clips[i].GetGuid() == ids[i])
            continue;
        if (i < clips.Size())
            clips[i] = foundation::resource::Ref<fanim::AnimationClip>(ids[i]);
        else
            clips.PushBack(foundation::resource::Ref<fanim::AnimationClip>(ids[i]));
    }
    while (clips.Size() > ids.Size())
        clips.PopBack();
}

bool FedFrom(InstancedMeshComponent const& mesh, InstancedSkinningComponent const& component)
{
    // Both pointers are tested against both pools, since UpdateOne's swap exchanges which array
    // owns which storage. A mesh that another component has since pointed at its own pools matches
    // none of them and is left alone.
    return mesh.skinningPalette != nullptr &&
           (mesh.skinningPalette == component.palette.Data() || mesh.skinningPalette == component.previousPalette.Data() ||
            mesh.previousSkinningPalette == component.palette.Data() ||
            mesh.previousSkinningPalette == component.previousPalette.Data());
}

void ClearFeed(InstancedMeshComponent& mesh)
{
    mesh.skinningPalette = nullptr;
    mesh.previousSkinningPalette = nullptr;
    mesh.skinningPoseCount = 0;
    mesh.skinningBoneCount = 0;
    mesh.skinningPosesPerClip = 0;
}

// Floored: a time far beyond the cycle still lands in [0, cycle).
float WrapCycle(float t, float cycle)
{
    // fmod keeps the sign of t: with a cycle of 1, -0.25 stays -0.25 and the addition makes it
    // 0.75, so negative speeds run backwards through the clip.
    float wrapped = std::fmod(t, cycle);
    if (wrapped < 0.0f)
        wrapped += cycle;
    // Adding the cycle to a tiny negative remainder can round up to the cycle itself, and a NaN
    // fails every comparison; both restart at 0.
    return wrapped >= cycle || !(wrapped >= 0.0f) ? 0.0f : wrapped;
}

} // namespace

// The pools, clocks and `fed` list are working state that UpdateOne builds, so they are not
// stored.
void Serialize(core::ISerializer& serializer, InstancedSkinningComponent& component)
{
    namespace fields = core::fields;
    fields::RefField(serializer, "skeleton", component.skeleton);
    ClipArrayField(serializer, component.clips);
    fields::ScalarField(serializer, "poseCount", component.poseCount);
    fields::ScalarField(serializer, "speed", component.speed);
    detail::EntityRefArrayField(serializer, "targets", component.targets);
}

void BindComponentResources(InstancedSkinningComponent& component, foundation::resource::ResourceManager& manager)
{
    component.skeleton.Bind(manager);
    for (foundation::resource::Ref<fanim::AnimationClip>& clip : component.clips)
        clip.Bind(manager);
}

InstancedSkinningComponentManager::InstancedSkinningComponentManager()
    : SerializableComponentManager(core::BasicStringView<char8_t>(u8"instanced_skinning"))
{
}

InstancedSkinningComponentManager::~InstancedSkinningComponentManager() = default;

void InstancedSkinningComponentManager::OnUpdate(scene::ScenePhase phase, float dt)
{
    if (static_cast<int>(phase) != 4 || m_scene == nullptr)
        return;
    engine::render::InstancedMeshComponentManager* meshes =
        m_scene->GetSystem<engine::render::InstancedMeshComponentManager>();
    if (meshes == nullptr)
        return;
    foundation::profiler::ScopedProfile scope("Animation.InstancedSkinning");
    core::Span<scene::EntityHandle const> const owners = OwnerHandles();
    for (core::u32 i = 0; i < owners.Size(); ++i)
        if (InstancedSkinningComponent* component = GetAt(i, owners[i]))
            UpdateOne(*component, owners[i], dt, *meshes);
}

void InstancedSkinningComponentManager::UpdateOne(InstancedSkinningComponent& c, scene::EntityHandle e, float dt,
                                                  engine::render::InstancedMeshComponentManager& meshes)
{
    scene::Scene& scene = *m_scene;
    // An inactive entity's clocks stand still, and its meshes keep pointing at the pools of its
    // last update, which stay untouched.
    if (!scene.IsEffectivelyActive(e))
        return;
    fanim::Skeleton* skeleton = c.skeleton.Get();
    if (skeleton == nullptr || c.clips.IsEmpty() || c.poseCount == 0 || skeleton->BoneCount() == 0)
        return;
    // Widened before multiplying, so that a large poseCount cannot wrap in 32 bits and slip under
    // the limit. For example, 3 clips of 32 poses make 96 poses, and with 50 bones 4800 matrices,
    // or 9600 for both pools.
    core::u64 const poses = core::u64(c.clips.Size()) * core::u64(c.poseCount);
    core::u64 const matrices = poses * core::u64(skeleton->BoneCount());
    // Both pools go through the renderer's bone ring: larger pools could
    // never be drawn, and their sizes would not fit the mesh's counts.
    if (2 * matrices > core::u64(foundation::render::MeshRenderer::kBonePoolMaxSlots))
        return;
    c.boneCount = core::u32(skeleton->BoneCount());
    core::usize const bones = c.boneCount;
    core::usize const total = core::usize(matrices);
    {
        // Three moves exchange the pools without copying a matrix: last frame's palette becomes
        // the previous one, and the older storage is overwritten below.
        core::Array<core::Float4x4> swapped(static_cast<core::Array<core::Float4x4>&&>(c.previousPalette));
        c.previousPalette = static_cast<core::Array<core::Float4x4>&&>(c.palette);
        c.palette = static_cast<core::Array<core::Float4x4>&&>(swapped);
    }
    c.palette.Resize(total);
    c.localPose.Resize(bones);
    // One clock per clip index: added clips start at 0, and surplus clocks are dropped from the
    // end.
    while (c.clipTimes.Size() < c.clips.Size())
        c.clipTimes.PushBack(0.0f);
    while (c.clipTimes.Size() > c.clips.Size())
        c.clipTimes.PopBack();
    for (core::usize i = 0; i < c.clips.Size(); ++i)
    {
        fanim::AnimationClip* clip = c.clips[i].Get();
        // A clip that is unresolved or has no length gets a one second cycle, which keeps the
        // divisor in WrapCycle above zero.
        float const cycle = clip != nullptr && clip->duration > 0.0f ? clip->duration : 1.0f;
        float const t = WrapCycle(c.clipTimes[i] + dt * c.speed, cycle);
        c.clipTimes[i] = t;
        for (core::u32 j = 0; j < c.poseCount; ++j)
        {
            // The pose's slot in the pool: with 32 poses and 50 bones, clip 1 at phase 2 starts at
            // matrix (32 + 2) * 50 = 1700.
            core::Span<core::Float4x4> const out(c.palette.Data() + (i * c.poseCount + j) * bones, bones);
            if (clip == nullptr)
            {
                // Identity matrices leave the vertices undeformed, and filling the slots keeps the
                // later clips at their own indices.
                for (core::Float4x4& m : out)
                    m = core::Float4x4::Identity();
                continue;
            }
            // Phases are spread over the cycle from the clip's clock. With 4 poses, a cycle of 2
            // and t = 1.5, the times are 1.5, 0, 0.5 and 1.
            float u = (float(j) / float(c.poseCount)) * cycle + t;
            while (u >= cycle)
                u -= cycle;
            fanim::SampleClip(*clip, *skeleton, u, {c.localPose.Data(), bones});
            skeleton->ComputeSkinningMatrices({c.localPose.Data(), bones}, out);
        }
    }
    // On the first update, or after a change in pool size, the old matrices do not line up with
    // the new ones. Copying the current pool makes the two frames equal, so no false motion
    // appears between them.
    if (c.previousPalette.Size() != total)
    {
        c.previousPalette.Resize(total);
        for (core::usize k = 0; k < total; ++k)
            c.previousPalette[k] = c.palette[k];
    }
    m_targets.Clear();
    if (c.targets.IsEmpty())
    {
        m_targets.PushBack(e);
    }
    else
    {
        for (scene::EntityRef const& target : c.targets)
            m_targets.PushBack(scene.FindEntity(target.Id()));
    }
    // Meshes it fed last time and no longer feeds let go of its pools.
    for (scene::EntityHandle const old : c.fed)
    {
        bool still = false;
        for (scene::EntityHandle const now : m_targets)
            still = still || now == old;
        // Get comes before FedFrom because the old mesh may have lost its component since the last
        // hand-over.
        if (!still)
            if (InstancedMeshComponent* mesh = meshes.Get(old); mesh != nullptr && FedFrom(*mesh, c))
                ClearFeed(*mesh);
    }
    c.fed.Clear();
    for (scene::EntityHandle const target : m_targets)
    {
        InstancedMeshComponent* mesh = scene.IsValid(target) ? meshes.Get(target) : nullptr;
        if (mesh == nullptr)
            continue;
        // Set anew on each update: the swap exchanges the two addresses, and a resize may move the
        // storage.
        mesh->skinningPalette = c.palette.Data();
        mesh->previousSkinningPalette = c.previousPalette.Data();
        mesh->skinningPoseCount = core::u32(poses);
        mesh->skinningBoneCount = c.boneCount;
        mesh->skinningPosesPerClip = c.poseCount;
        c.fed.PushBack(target);
    }
}

void InstancedSkinningComponentManager::OnComponentDestroyed(InstancedSkinningComponent& component,
                                                             scene::EntityHandle entity)
{
    (void)entity;
    if (m_scene == nullptr)
        return;
    engine::render::InstancedMeshComponentManager* meshes =
        m_scene->GetSystem<engine::render::InstancedMeshComponentManager>();
    if (meshes == nullptr)
        return;
    // The component's arrays still exist here, so FedFrom can compare addresses before they go.
    for (scene::EntityHandle const fed : component.fed)
        if (InstancedMeshComponent* mesh = meshes->Get(fed); mesh != nullptr && FedFrom(*mesh, component))
            ClearFeed(*mesh);
    component.fed.Clear();
}

void RttiRegisterValue_InstancedSkinningComponent()
{
    static bool const once = []
    {
        using detail::AttributeText;
        using C = InstancedSkinningComponent;
        core::RegisterCoreTypes();
        core::TypeBuilder<C> builder("InstancedSkinningComponent", detail::kReflectionNamespace);
        builder.byReference = true;
        builder.Attribute("displayName", AttributeText("Instanced Skinning"))
            .Attribute("category", AttributeText("Animation"))
            .Attribute("description", AttributeText("Animates an instanced mesh crowd from a small shared pool of "
                                                    "poses, each instance on one of its clips."));
        foundation::script::AddComponentAccess(builder);
        builder.Property<&C::skeleton>("skeleton")
            .Property<&C::clips>("clips")
            .PropAttribute("description",
                           AttributeText("The clips the instances play; an instance's clip is its index here"))
            .Property<&C::poseCount>("poseCount")
            .PropAttribute("description",
                           AttributeText("Phases sampled per clip: more is a smoother spread, and costs more"))
            .Property<&C::speed>("speed")
            .Property<&C::targets>("targets")
            .PropAttribute("description", AttributeText("The instanced meshes it animates (none: its own)"));
        // Static, so that the type data outlives the lambda that fills the record from it.
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<C>(data.info);
        return true;
    }();
    (void)once;
}

} // namespace engine::animation
