#pragma once
// The scene component that animates a skeleton through an animation graph
// and poses the entity's skinned meshes, and its manager, stored under
// "animation_graph", which runs before the skeletal animators so that the
// graph wins on an entity that has both.
#include "Engine/Animation/OneShots.h"
#include "Engine/Animation/PosedMeshes.h"
#include "Engine/Animation/RootMotion.h"
#include "Foundation/Animation/AnimationGraph.h"
#include "Foundation/Animation/AnimationGraphPlayer.h"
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

struct AnimationGraphComponent
{
    foundation::resource::Ref<foundation::animation::Skeleton> skeleton;
    foundation::resource::Ref<foundation::animation::AnimationGraph> graph;
    foundation::core::UniquePtr<foundation::animation::AnimationGraphPlayer> player;
    // Counted: the player holds both by reference.
    foundation::core::RefPtr<foundation::animation::Skeleton> playerSkeleton;
    foundation::core::RefPtr<foundation::animation::AnimationGraph> playerGraph;
    foundation::core::Array<foundation::scene::EntityRef> meshEntities;
    // False: the graph does not advance and the pose stays.
    bool active = true;
    RootMotionMode rootMotion = RootMotionMode::Ignore;
    foundation::scene::EntityRef rootMotionTarget;
    RootMotionRuntime rootMotionState;
    OneShotRuntime oneShot;
};

// "skeleton", "graph", "active", "meshEntities", then from version 2
// "rootMotion" and "rootMotionTarget".
void Serialize(foundation::core::ISerializer& serializer, AnimationGraphComponent& component);
void BindComponentResources(AnimationGraphComponent& component, foundation::resource::ResourceManager& manager);

class AnimationGraphComponentManager final
    : public foundation::scene::SerializableComponentManager<AnimationGraphComponent>,
      public foundation::scene::ISkinningPaletteSource
{
public:
    AnimationGraphComponentManager();

    foundation::scene::ISkinningPaletteSource* AsSkinningPaletteSource() override { return this; }
    void OnSceneCreate(foundation::scene::Scene& scene) override { m_scene = &scene; }
    void OnUpdate(foundation::scene::ScenePhase phase, float dt) override;
    int UpdateOrder() const override { return -1; }
    // Reads only: every kept player was evaluated on the main thread.
    bool SkinningPaletteOf(foundation::scene::EntityHandle mesh, foundation::scene::SkinningPalette& out) override;

    void DrainEnded(foundation::core::Array<OneShotEnded>& out);
    // Evaluates the players something changed after the update, before
    // extraction reads them.
    void EvaluateChangedPoses();

protected:
    void OnComponentDestroyed(AnimationGraphComponent& component, foundation::scene::EntityHandle entity) override;

private:
    void UpdateAnimator(AnimationGraphComponent& component, foundation::scene::EntityHandle entity,
                        engine::render::MeshComponentManager& meshes, float dt);

    foundation::scene::Scene* m_scene = nullptr;
    foundation::core::Array<OneShotEnded> m_ended;
    PosedMeshes m_posed;
};

// "AnimationGraphComponent" in "rtti::engine::animation", data version 2
// reading 1 and 2; once per process.
void RttiRegisterValue_AnimationGraphComponent();

} // namespace engine::animation
