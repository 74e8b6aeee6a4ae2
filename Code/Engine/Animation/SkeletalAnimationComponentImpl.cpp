/*
 * Stores, updates and reflects the component that plays one clip on a skeleton. In scene phase 4
 * the manager walks its components: it brings each player in line with the component's references,
 * advances it while the scene simulates, applies the root motion and records the meshes the
 * component poses. PaletteFromComponent answers for a mesh from those records. The palette epoch
 * ties the records to the set of components and moves on when one leaves. Ended one-shots gather
 * in m_ended until DrainEnded hands them over.
 */
#include "Engine/Animation/SkeletalAnimationComponent.h"

#include "Engine/Animation/AnimationReflection.h"
#include "Engine/Animation/AnimatorSerialization.h"
#include "Engine/Render/MeshComponent.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/KeyedFields.h"
#include "Foundation/Profiler/ScopedProfile.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.Facades/ComponentAccess.h"

namespace engine::animation
{

namespace core = foundation::core;
namespace fanim = foundation::animation;
namespace scene = foundation::scene;

void Serialize(core::ISerializer& serializer, SkeletalAnimationComponent& component)
{
    namespace fields = core::fields;
    fields::RefField(serializer, "skeleton", component.skeleton);
    fields::RefField(serializer, "clip", component.clip);
    fields::ScalarField(serializer, "speed", component.speed);
    fields::ScalarField(serializer, "startTime", component.startTime);
    fields::ScalarField(serializer, "autoPlay", component.autoPlay);
    detail::EntityRefArrayField(serializer, "meshEntities", component.meshEntities);
    // Version 1 data ends with meshEntities, so reading it stops here and the two root motion
    // fields keep the values the component already had. Writing always goes on and stores all
    // eight keys.
    if (serializer.Mode() == core::SerializeMode::Read && serializer.Version() < 2)
        return;
    fields::EnumField<core::u8>(serializer, "rootMotion", component.rootMotion);
    serializer.Key("rootMotionTarget");
    scene::Serialize(serializer, component.rootMotionTarget);
}

// UpdateAnimator asks both references for their resource on each pass and copes with null from
// either.
void BindComponentResources(SkeletalAnimationComponent& component, foundation::resource::ResourceManager& manager)
{
    component.skeleton.Bind(manager);
    component.clip.Bind(manager);
}

SkeletalAnimationComponentManager::SkeletalAnimationComponentManager()
    : SerializableComponentManager(core::BasicStringView<char8_t>(u8"skeletal_animation"))
{
}

void SkeletalAnimationComponentManager::OnUpdate(scene::ScenePhase phase, float dt)
{
    // Returning here or just below leaves m_posed untouched, so look-ups still see the records of
    // the last full pass.
    if (static_cast<int>(phase) != 4 || m_scene == nullptr)
        return;
    engine::render::MeshComponentManager* meshes = m_scene->GetSystem<engine::render::MeshComponentManager>();
    if (meshes == nullptr)
        return;
    foundation::profiler::ScopedProfile scope("Animation.Skeletal");
    // Rebuilt from nothing on each pass, so a mesh that a component no longer poses does not keep
    // its old entry.
    m_posed.Clear();
    // The index into this span is the dense position that RecordPosedMeshes is given and
    // PaletteFromComponent later tries first.
    core::Span<scene::EntityHandle const> const owners = OwnerHandles();
    for (core::u32 i = 0; i < owners.Size(); ++i)
        if (SkeletalAnimationComponent* component = GetAt(i, owners[i]))
        {
            UpdateAnimator(*component, owners[i], dt);
            // After the update, so that the slots hold the palette of the
            // player it left (it may have made a new one).
            fanim::AnimationPlayer const* const player = component->player.Get();
            scene::SkinningPalette palette;
            if (player != nullptr)
            {
                // An early return of UpdateAnimator leaves an existing player in place, so an
                // inactive entity still passes on that player's matrices.
                core::Span<core::Float4x4 const> const current = player->EvaluatedSkinningMatrices();
                palette = {current.Data(), player->GetPrevSkinningMatrices().Data(), core::u32(current.Size())};
            }
            // Without a player the palette is empty and the epoch is 0, a number m_paletteEpoch
            // never takes when it moves on.
            RecordPosedMeshes(m_posed, *m_scene, *meshes, *component, owners[i], i,
                              player != nullptr ? m_paletteEpoch : 0u, palette);
        }
}

// Runs whether or not the scene simulates: the player is made and its pose evaluated either way,
// but clips start, time advances and root motion applies only while simulating.
void SkeletalAnimationComponentManager::UpdateAnimator(SkeletalAnimationComponent& c, scene::EntityHandle e, float dt)
{
    scene::Scene& scene = *m_scene;
    if (!scene.IsEffectivelyActive(e))
    {
        // No root motion is applied in this pass, so its state is released. The player is kept but
        // not advanced, and goes on from the same time once the entity is active again.
        root_motion_apply::Release(scene, c.rootMotionState);
        return;
    }
    fanim::Skeleton* skeleton = c.skeleton.Get();
    if (skeleton == nullptr)
    {
        root_motion_apply::Release(scene, c.rootMotionState);
        return;
    }
    // A player is built for one skeleton. The comparison is by pointer, so a skeleton that comes
    // back as a different object also gets a new player.
    if (c.player == nullptr || c.playerSkeleton.Get() != skeleton)
    {
        core::IAllocator& allocator = core::DefaultAllocator();
        c.player = core::UniquePtr<fanim::AnimationPlayer>(allocator.New<fanim::AnimationPlayer>(*skeleton), &allocator);
        c.playerSkeleton = skeleton;
        // With playerClip null, the check below sees any non-null clip as a change and can start
        // it on the new player.
        c.playerClip = nullptr;
        c.playingClip = nullptr;
        // The overlay of the old player went with it.
        c.oneShot.held = nullptr;
    }
    fanim::AnimationClip* clip = c.clip.Get();
    fanim::AnimationPlayer& player = *c.player;
    bool const simulating = scene.SimulationEnabled();
    // A clip set while the scene is not simulating waits for the first simulating pass. A change
    // to null is only noted here; the player is not told to stop.
    if (simulating && clip != c.playerClip.Get())
    {
        // Noted even when autoPlay is off, so turning autoPlay on later does not start this same
        // clip from here.
        c.playerClip = clip;
        if (clip != nullptr && c.autoPlay)
        {
            player.CrossFadeTo(clip, c.clipBlendSeconds);
            c.playingClip = clip;
            // The start time counts only for a hard cut. With startTime 1.5 and no blend the clip
            // begins at 1.5; with a blend of 0.3 the seek is skipped. The negated test treats a
            // blend that is not a number as no blend.
            if (c.startTime != 0.0f && !(c.clipBlendSeconds > 0.0f))
                player.SetCurrentTime(c.startTime);
        }
        // The blend length serves one clip change. The next change cuts unless it is set again.
        c.clipBlendSeconds = 0.0f;
    }
    else if (!simulating)
    {
        root_motion_apply::Release(scene, c.rootMotionState);
    }
    player.speed = c.speed;
    if (simulating)
    {
        // One-shots start before Update so that this step already advances them; those that ended
        // are collected after it, with the entity, into m_ended.
        OneShots::Start(c.oneShot, player.Overlay());
        player.Update(dt);
        OneShots::Ended(c.oneShot, player.ConsumeOneShotEnded(), e, m_ended);
        // Taken after Update, so it holds this step's motion, and taken whatever the rootMotion
        // mode is.
        fanim::RootMotionDelta const delta = player.ConsumeRootMotion();
        root_motion_apply::Apply(scene, e, {c.meshEntities.Data(), c.meshEntities.Size()}, c.rootMotionTarget,
                                 c.rootMotion, c.rootMotionState, delta, dt);
    }
    // Playback can end during Update, so playingClip is cleared only now. The call below then
    // evaluates the pose, which OnUpdate reads straight afterwards.
    if (player.CurrentClip() == nullptr)
        c.playingClip = nullptr;
    (void)player.GetSkinningMatrices();
}

// Gives an empty result for a mesh that no component posed. Otherwise the palette is made from
// pointers to the player's own matrices, so it depends on that player staying alive.
SkeletalAnimationComponentManager::FoundPalette
SkeletalAnimationComponentManager::PaletteFromComponent(scene::EntityHandle mesh)
{
    PosedMeshes::Entry const* const posed = m_posed.Find(mesh);
    if (posed == nullptr || posed->animator.IsNull())
        return {};
    // The recorded dense position spares the component look-up while it
    // still holds the animator.
    SkeletalAnimationComponent const* component =
        posed->animatorDense != PosedMeshes::kNoDense ? GetAt(posed->animatorDense, posed->animator) : nullptr;
    // A component that has moved is still found by its handle. One that is gone, or has no player,
    // gives the empty result.
    if (component == nullptr)
        component = Get(posed->animator);
    if (component == nullptr || component->player == nullptr)
        return {};
    core::Span<core::Float4x4 const> const current = component->player->EvaluatedSkinningMatrices();
    return {{current.Data(), component->player->GetPrevSkinningMatrices().Data(), static_cast<core::u32>(current.Size())},
            true};
}

// Appends to `out` without clearing it, in the order the one-shots ended, and empties m_ended so
// that each is delivered once.
void SkeletalAnimationComponentManager::DrainEnded(core::Array<OneShotEnded>& out)
{
    for (OneShotEnded const& ended : m_ended)
        out.PushBack(ended);
    m_ended.Clear();
}

// Brings poses up to date that changed after OnUpdate, since PaletteFromComponent reads evaluated
// matrices only. It neither advances time nor records meshes.
void SkeletalAnimationComponentManager::EvaluateChangedPoses()
{
    for (SkeletalAnimationComponent& component : Components())
        if (component.player != nullptr && component.player->NeedsEvaluation())
            (void)component.player->GetSkinningMatrices();
}

bool SkeletalAnimationComponentManager::MarkLeaving(scene::EntityHandle entity)
{
    bool const marked = SerializableComponentManager::MarkLeaving(entity);
    // The epoch moves only when the base class accepted the mark.
    if (marked)
        LeftSincePosed();
    return marked;
}

// Gives the epoch a new number, so that palettes recorded earlier carry a different one. The
// largest value wraps to 0 and is turned into 1.
void SkeletalAnimationComponentManager::LeftSincePosed() noexcept
{
    // Never 0, the mark of a slot without a palette.
    if (++m_paletteEpoch == 0)
        m_paletteEpoch = 1;
}

void SkeletalAnimationComponentManager::OnComponentDestroyed(SkeletalAnimationComponent& component,
                                                             scene::EntityHandle entity)
{
    (void)entity;
    // Covers components destroyed without having been marked. One that was marked first moves the
    // epoch twice, which only sets older records further apart.
    LeftSincePosed();
    if (m_scene != nullptr)
        root_motion_apply::Release(*m_scene, component.rootMotionState);
}

void RttiRegisterValue_SkeletalAnimationComponent()
{
    static bool const once = []
    {
        using detail::AttributeText;
        using C = SkeletalAnimationComponent;
        core::RegisterCoreTypes();
        core::TypeBuilder<C> builder("SkeletalAnimationComponent", detail::kReflectionNamespace);
        // These versions mirror Serialize, which writes version 2 and still reads version 1 by
        // stopping before the root motion keys.
        builder.dataVersion = 2;
        builder.minDataVersion = 1;
        builder.readsOlderVersions = true;
        builder.byReference = true;
        builder.Attribute("displayName", AttributeText("Skeletal Animation"))
            .Attribute("category", AttributeText("Animation"))
            .Attribute("description",
                       AttributeText("Plays one animation clip on a skeleton and poses the entity's skinned meshes "
                                     "with it."));
        foundation::script::AddComponentAccess(builder);
        builder.Property<&C::skeleton>("skeleton")
            .Property<&C::clip>("clip")
            .Property<&C::meshEntities>("meshEntities")
            .PropAttribute("displayName", AttributeText("Mesh Entities"))
            .Property<&C::speed>("speed")
            .Property<&C::startTime>("startTime")
            .Property<&C::autoPlay>("autoPlay")
            .Property<&C::rootMotionTarget>("rootMotionTarget")
            .PropAttribute("description", AttributeText("What Entity mode moves: a gameplay root holding the model "
                                                        "(empty: this entity)."))
            .Property<&C::rootMotion>("rootMotion")
            .PropAttribute("description", AttributeText("What the clip's root motion moves: nothing, this entity, the "
                                                        "character at or above it, or a script's reading."));
        static core::TypeData data = builder.Build();
        // Replaced after Build and before the record is filled, so the record is made from data
        // that already has this setter.
        detail::ReplaceSetter(data, "rootMotion", &detail::SaturatingEnumSet<C, RootMotionMode, &C::rootMotion>);
        core::FillInternedRecord<C>(data.info);
        return true;
    }();
    (void)once;
}

} // namespace engine::animation
