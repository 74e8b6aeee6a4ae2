#pragma once
// The scene component that animates instanced-mesh crowds from a shared
// pool of poses: every clip sampled at evenly spread phases each frame and
// handed, with the previous frame's pool, to the meshes it targets; stored
// under "instanced_skinning".
#include "Foundation/Animation/AnimationClip.h"
#include "Foundation/Animation/Skeleton.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Reflection/ResourceRef.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Scene/ComponentManager.h"

namespace engine::render
{
class InstancedMeshComponentManager;
}

namespace engine::animation
{

struct InstancedSkinningComponent
{
    foundation::resource::Ref<foundation::animation::Skeleton> skeleton;
    foundation::core::Array<foundation::resource::Ref<foundation::animation::AnimationClip>> clips;
    foundation::core::u32 poseCount = 32;
    float speed = 1.0f;
    foundation::core::Array<foundation::scene::EntityRef> targets;
    foundation::core::Array<foundation::core::Float4x4> palette;
    foundation::core::Array<foundation::core::Float4x4> previousPalette;
    foundation::core::Array<foundation::core::Transform> localPose;
    foundation::core::Array<float> clipTimes;
    foundation::core::u32 boneCount = 0;
    // The meshes of the last hand-over, cleared before the pools they point
    // into are released or stop being theirs.
    foundation::core::Array<foundation::scene::EntityHandle> fed;
};

// "skeleton", "clips", "poseCount", "speed", "targets".
void Serialize(foundation::core::ISerializer& serializer, InstancedSkinningComponent& component);
void BindComponentResources(InstancedSkinningComponent& component, foundation::resource::ResourceManager& manager);

class InstancedSkinningComponentManager final
    : public foundation::scene::SerializableComponentManager<InstancedSkinningComponent>
{
public:
    InstancedSkinningComponentManager();
    ~InstancedSkinningComponentManager() override;

    void OnSceneCreate(foundation::scene::Scene& scene) override { m_scene = &scene; }
    void OnUpdate(foundation::scene::ScenePhase phase, float dt) override;
    bool IsSimulationOnly() const override { return true; }

protected:
    void OnComponentDestroyed(InstancedSkinningComponent& component, foundation::scene::EntityHandle entity) override;

private:
    void UpdateOne(InstancedSkinningComponent& component, foundation::scene::EntityHandle entity, float dt,
                   engine::render::InstancedMeshComponentManager& meshes);

    foundation::scene::Scene* m_scene = nullptr;
    foundation::core::Array<foundation::scene::EntityHandle> m_targets;
};

// "InstancedSkinningComponent" in "rtti::engine::animation"; once per process.
void RttiRegisterValue_InstancedSkinningComponent();

} // namespace engine::animation
