#pragma once
// The scene component that plays one clip on a skeleton and poses the
// entity's skinned meshes, and its manager, stored under
// "skeletal_animation", which advances every animator in phase 4 and answers
// the renderer's palette queries.
#include "Engine/Animation/OneShots.h"
#include "Engine/Animation/PosedMeshes.h"
#include "Engine/Animation/RootMotion.h"
#include "Foundation/Animation/AnimationClip.h"
#include "Foundation/Animation/AnimationPlayer.h"
#include "Foundation/Animation/Skeleton.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Reflection/ResourceRef.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Scene/ComponentManager.h"
#include "Foundation/Scene/SceneCapabilities.h"

namespace engine::animation
{

struct SkeletalAnimationComponent
{
    foundation::resource::Ref<foundation::animation::Skeleton> skeleton;
    foundation::resource::Ref<foundation::animation::AnimationClip> clip;
    foundation::core::UniquePtr<foundation::animation::AnimationPlayer> player;
    // Counted, so that a reload or a collection cannot free what the player
    // holds by reference, nor a new object at a freed address pass for it.
    foundation::core::RefPtr<foundation::animation::Skeleton> playerSkeleton;
    // The clip last seen while simulating.
    foundation::core::RefPtr<foundation::animation::AnimationClip> playerClip;
    // The clip the player plays, which `playerClip` may have let go.
    foundation::core::RefPtr<foundation::animation::AnimationClip> playingClip;
    foundation::core::Array<foundation::scene::EntityRef> meshEntities;
    float speed = 1.0f;
    float startTime = 0.0f;
    bool autoPlay = true;
    RootMotionMode rootMotion = RootMotionMode::Ignore;
    foundation::scene::EntityRef rootMotionTarget;
    RootMotionRuntime rootMotionState;
    OneShotRuntime oneShot;
    // Set by scripts; consumed at the next clip change.
    float clipBlendSeconds = 0.0f;
};

// "skeleton", "clip", "speed", "startTime", "autoPlay", "meshEntities", then
// from version 2 "rootMotion" and "rootMotionTarget".
void Serialize(foundation::core::ISerializer& serializer, SkeletalAnimationComponent& component);
void BindComponentResources(SkeletalAnimationComponent& component, foundation::resource::ResourceManager& manager);

class SkeletalAnimationComponentManager final
    : public foundation::scene::SerializableComponentManager<SkeletalAnimationComponent>,
      public foundation::scene::ISkinningPaletteSource
{
public:
    SkeletalAnimationComponentManager();

    foundation::scene::ISkinningPaletteSource* AsSkinningPaletteSource() override { return this; }
    void OnSceneCreate(foundation::scene::Scene& scene) override { m_scene = &scene; }
    void OnUpdate(foundation::scene::ScenePhase phase, float dt) override;
    // Reads only: every kept player was evaluated on the main thread. Inline
    // for callers that hold the manager: the kept palette is one slot read.
    bool SkinningPaletteOf(foundation::scene::EntityHandle mesh, foundation::scene::SkinningPalette& out) override
    {
        PosedMeshes::KeptPalette const* const kept = m_posed.FindPalette(mesh, m_paletteEpoch);
        // Cold, and returning its answer rather than writing `out`: a caller's
        // loop keeps its palette in registers and its sums in the vector
        // registers a call on the likely path would clobber.
        if (kept == nullptr) [[unlikely]]
        {
            FoundPalette const found = PaletteFromComponent(mesh);
            if (found.found)
                out = found.palette;
            return found.found;
        }
        out = {kept->current, kept->previous, kept->count};
        return true;
    }

    // Also ends the palettes kept for the queries, as a removal does.
    bool MarkLeaving(foundation::scene::EntityHandle entity) override;

    void DrainEnded(foundation::core::Array<OneShotEnded>& out);
    // Evaluates the players something changed after the update, before
    // extraction reads them.
    void EvaluateChangedPoses();

protected:
    void OnComponentDestroyed(SkeletalAnimationComponent& component, foundation::scene::EntityHandle entity) override;

private:
    void UpdateAnimator(SkeletalAnimationComponent& component, foundation::scene::EntityHandle entity, float dt);

    // The palettes kept in m_posed stand while no animator has left since
    // they were recorded: a leaving or removed component may take its player.
    void LeftSincePosed() noexcept;
    // The palette read through the animator component, when the slot's is stale.
    struct FoundPalette
    {
        foundation::scene::SkinningPalette palette;
        bool found = false;
    };
    // Pure: it only reads (the workers call it at once), so a caller's loop
    // keeps what it loaded from the manager across it instead of reloading
    // the slots' array, its size and the epoch for every query.
    [[gnu::cold, gnu::pure]] FoundPalette PaletteFromComponent(foundation::scene::EntityHandle mesh);

    foundation::scene::Scene* m_scene = nullptr;
    foundation::core::Array<OneShotEnded> m_ended;
    PosedMeshes m_posed;
    foundation::core::u32 m_paletteEpoch = 1;
};

// "SkeletalAnimationComponent" in "rtti::engine::animation", data version 2
// reading 1 and 2; once per process.
void RttiRegisterValue_SkeletalAnimationComponent();

} // namespace engine::animation
