/*
 * Advances the graph animators of a scene and serves their skinning matrices to readers. An update
 * records which meshes belong to which animator, then builds or reuses each ready animator's
 * player, steps it, applies its root motion and computes its matrices. SkinningPaletteOf looks a
 * mesh up in that record and computes nothing itself, so a player changed after the update has to
 * pass through EvaluateChangedPoses first. One-shots that ended gather in the manager until
 * DrainEnded hands them over.
 */
#include "Engine/Animation/AnimationGraphComponent.h"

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

// The player and the root motion and one-shot state are not stored; they are made again while the
// scene runs.
void Serialize(core::ISerializer& serializer, AnimationGraphComponent& component)
{
    namespace fields = core::fields;
    fields::RefField(serializer, "skeleton", component.skeleton);
    fields::RefField(serializer, "graph", component.graph);
    fields::ScalarField(serializer, "active", component.active);
    detail::EntityRefArrayField(serializer, "meshEntities", component.meshEntities);
    // Version 1 data ends here. Reading on would look for fields it does not have, so both root
    // motion fields keep the values they came with.
    if (serializer.Mode() == core::SerializeMode::Read && serializer.Version() < 2)
        return;
    fields::EnumField<core::u8>(serializer, "rootMotion", component.rootMotion);
    serializer.Key("rootMotionTarget");
    scene::Serialize(serializer, component.rootMotionTarget);
}

void BindComponentResources(AnimationGraphComponent& component, foundation::resource::ResourceManager& manager)
{
    component.skeleton.Bind(manager);
    component.graph.Bind(manager);
}

AnimationGraphComponentManager::AnimationGraphComponentManager()
    : SerializableComponentManager(core::BasicStringView<char8_t>(u8"animation_graph"))
{
}

void AnimationGraphComponentManager::OnUpdate(scene::ScenePhase phase, float dt)
{
    // One phase value does the work; letting others through would advance the graphs by dt more
    // than once in a frame.
    if (static_cast<int>(phase) != 4 || m_scene == nullptr)
        return;
    engine::render::MeshComponentManager* meshes = m_scene->GetSystem<engine::render::MeshComponentManager>();
    if (meshes == nullptr)
        return;
    foundation::profiler::ScopedProfile scope("Animation.Graph");
    // The record is rebuilt from scratch, so meshes of removed animators drop out. The early
    // returns above leave the previous record in place.
    m_posed.Clear();
    core::Span<scene::EntityHandle const> const owners = OwnerHandles();
    for (core::u32 i = 0; i < owners.Size(); ++i)
        if (AnimationGraphComponent* component = GetAt(i, owners[i]))
            UpdateAnimator(*component, owners[i], *meshes, dt);
}

// Brings one animator up to date. Each early exit releases the root motion state first, so an
// animator that stops advancing doesn't keep its hold on what it was moving.
void AnimationGraphComponentManager::UpdateAnimator(AnimationGraphComponent& c, scene::EntityHandle e,
                                                    engine::render::MeshComponentManager& meshes, float dt)
{
    scene::Scene& scene = *m_scene;
    core::Span<AnimationGraphComponent> const all = Components();
    // The component's position in the packed array, found from its address: the third one gives 2.
    // A component outside the array gets the marker for no position.
    core::u32 const dense =
        &c >= all.Data() && &c < all.Data() + all.Size() ? core::u32(&c - all.Data()) : PosedMeshes::kNoDense;
    // Comes before the early exits, so that the meshes of an inactive or paused animator still
    // lead to its player and keep showing its pose.
    RecordPosedMeshes(m_posed, scene, meshes, c, e, dense);
    if (!scene.IsEffectivelyActive(e))
    {
        root_motion_apply::Release(scene, c.rootMotionState);
        return;
    }
    fanim::Skeleton* skeleton = c.skeleton.Get();
    fanim::AnimationGraph* graph = c.graph.Get();
    if (skeleton == nullptr || graph == nullptr)
    {
        root_motion_apply::Release(scene, c.rootMotionState);
        return;
    }
    // A player is tied to the skeleton and graph it was built with, so a change of either calls
    // for a new one. Until both are loaded, the return above keeps any older player.
    if (c.player == nullptr || c.playerSkeleton.Get() != skeleton || c.playerGraph.Get() != graph)
    {
        core::IAllocator& allocator = core::DefaultAllocator();
        c.player = core::UniquePtr<fanim::AnimationGraphPlayer>(
            allocator.New<fanim::AnimationGraphPlayer>(*graph, *skeleton), &allocator);
        // Replaced after the player: the old player is destroyed while these references still keep
        // its skeleton and graph alive.
        c.playerSkeleton = skeleton;
        c.playerGraph = graph;
        // The overlay of the old player went with it.
        c.oneShot.held = nullptr;
    }
    fanim::AnimationGraphPlayer& player = *c.player;
    if (!c.active)
    {
        root_motion_apply::Release(scene, c.rootMotionState);
        // A player built in this update has never been computed: compute it
        // here, so that palette queries only read.
        (void)player.GetSkinningMatrices();
        return;
    }
    // Without simulation the graph doesn't advance, but the player is still computed so that its
    // meshes have a pose to show.
    if (!scene.SimulationEnabled())
    {
        root_motion_apply::Release(scene, c.rootMotionState);
        (void)player.GetSkinningMatrices();
        return;
    }
    // Started before the step, so a requested one-shot takes part in this update. Its end and the
    // root motion are collected afterwards, because the step produces them.
    OneShots::Start(c.oneShot, player.Overlay());
    player.Update(dt);
    OneShots::Ended(c.oneShot, player.ConsumeOneShotEnded(), e, m_ended);
    // Consumed even when the mode ignores root motion; the mode is left to Apply.
    fanim::RootMotionDelta const delta = player.ConsumeRootMotion();
    root_motion_apply::Apply(scene, e, {c.meshEntities.Data(), c.meshEntities.Size()}, c.rootMotionTarget,
                             c.rootMotion, c.rootMotionState, delta, dt);
    (void)player.GetSkinningMatrices();
}

// Returns false, with the output untouched, for a mesh no animator poses or an animator that has
// no player yet.
bool AnimationGraphComponentManager::SkinningPaletteOf(scene::EntityHandle mesh, scene::SkinningPalette& out)
{
    // The recorded dense position spares the component look-up while it
    // still holds the animator.
    PosedMeshes::Entry const* const posed = m_posed.Find(mesh);
    if (posed == nullptr || posed->animator.IsNull())
        return false;
    AnimationGraphComponent const* component =
        posed->animatorDense != PosedMeshes::kNoDense ? GetAt(posed->animatorDense, posed->animator) : nullptr;
    // Components can move within the array after the update, so a position that no longer matches
    // falls back to the look-up by entity.
    if (component == nullptr)
        component = Get(posed->animator);
    if (component == nullptr || component->player == nullptr)
        return false;
    // Takes the matrices already evaluated instead of asking for an evaluation, which keeps this
    // query free of writes.
    core::Span<core::Float4x4 const> const current = component->player->EvaluatedSkinningMatrices();
    // The output borrows the player's arrays and owns nothing, so it must not be used after that
    // player is replaced or destroyed. The one count serves both the current and the previous
    // matrices.
    out.current = current.Data();
    out.previous = component->player->GetPrevSkinningMatrices().Data();
    out.count = static_cast<core::u32>(current.Size());
    return true;
}

// Appends in the order the one-shots ended and keeps what the caller's array already holds.
// Clearing afterwards means an ending is reported once.
void AnimationGraphComponentManager::DrainEnded(core::Array<OneShotEnded>& out)
{
    for (OneShotEnded const& ended : m_ended)
        out.PushBack(ended);
    m_ended.Clear();
}

void AnimationGraphComponentManager::EvaluateChangedPoses()
{
    // Players that are still up to date are skipped, so calling this again without a change costs
    // just the check.
    for (AnimationGraphComponent& component : Components())
        if (component.player != nullptr && component.player->NeedsEvaluation())
            (void)component.player->GetSkinningMatrices();
}

void AnimationGraphComponentManager::OnComponentDestroyed(AnimationGraphComponent& component,
                                                          scene::EntityHandle entity)
{
    (void)entity;
    // Gives up the root motion hold before the component's state is gone. There is no scene to
    // release it in until OnSceneCreate has run.
    if (m_scene != nullptr)
        root_motion_apply::Release(*m_scene, component.rootMotionState);
}

void RttiRegisterValue_AnimationGraphComponent()
{
    static bool const once = []
    {
        using detail::AttributeText;
        using C = AnimationGraphComponent;
        core::RegisterCoreTypes();
        core::TypeBuilder<C> builder("AnimationGraphComponent", detail::kReflectionNamespace);
        // Versions 1 and 2 are the layouts Serialize tells apart; a new field needs a higher
        // number here and a check there.
        builder.dataVersion = 2;
        builder.minDataVersion = 1;
        builder.readsOlderVersions = true;
        builder.byReference = true;
        builder.Attribute("displayName", AttributeText("Animation Graph"))
            .Attribute("category", AttributeText("Animation"))
            .Attribute("description", AttributeText("Animates a skeleton through an animation graph's states and "
                                                    "blends, posing its skinned meshes."));
        foundation::script::AddComponentAccess(builder);
        builder.Property<&C::skeleton>("skeleton")
            .Property<&C::graph>("graph")
            .Property<&C::meshEntities>("meshEntities")
            .PropAttribute("displayName", AttributeText("Mesh Entities"))
            .Property<&C::active>("active")
            .Property<&C::rootMotionTarget>("rootMotionTarget")
            .PropAttribute("description", AttributeText("What Entity mode moves: a gameplay root holding the model "
                                                        "(empty: this entity)."))
            .Property<&C::rootMotion>("rootMotion")
            .PropAttribute("description", AttributeText("What the graph's root motion moves: nothing, this entity, "
                                                        "the character at or above it, or a script's reading."));
        static core::TypeData data = builder.Build();
        // Needs the built data and the exact property name, so it stands after Build and before
        // the record is filled from that data.
        detail::ReplaceSetter(data, "rootMotion", &detail::SaturatingEnumSet<C, RootMotionMode, &C::rootMotion>);
        core::FillInternedRecord<C>(data.info);
        return true;
    }();
    (void)once;
}

} // namespace engine::animation
