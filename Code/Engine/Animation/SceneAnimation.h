#pragma once
// How game scripts reach animation on one scene: the scene's "animation"
// property yields a SceneAnimation, which plays and re-clips skeletal
// animators, requests and stops one-shots, sets graph parameters, gives IK
// components a target point and reads root motion. It holds only a weak
// reference to its scene; a call that finds nothing does nothing.
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Scene/SceneTable.h"
#include "Foundation/Script.Facades/Entity.h"
#include "Foundation/Script.Facades/SceneFacades.h"

namespace foundation::animation
{
class AnimationGraphPlayer;
class AnimationPlayer;
class PoseOverlay;
} // namespace foundation::animation

namespace engine::animation
{

struct SkeletalAnimationComponent;
struct OneShotRuntime;
struct RootMotionRuntime;

class SceneAnimation
{
public:
    using Entity = foundation::script::Entity;
    using Guid = foundation::core::Guid;
    using Text = foundation::core::BasicString<char8_t>;

    constexpr SceneAnimation() = default;
    explicit SceneAnimation(foundation::scene::WeakSceneRef scene) noexcept : m_scene(scene) {}

    // The getter of the scene property "animation".
    static SceneAnimation ForScene(foundation::script::Scene const& scene);

    void play(Entity entity) const;
    void stop(Entity entity) const;
    void pause(Entity entity) const;
    void resume(Entity entity) const;
    bool isPlaying(Entity entity) const;
    float time(Entity entity) const;
    void setTime(Entity entity, float seconds) const;
    void setClip(Entity entity, Guid resourceId) const;
    void setClip(Entity entity, Guid resourceId, float blendSeconds) const;
    float clipLength(Guid clip) const;
    void playOneShot(Entity entity, Guid clip) const;
    void playOneShot(Entity entity, Guid clip, float speed, float blendIn, float blendOut, int loops) const;
    void stopOneShot(Entity entity) const;
    void stopOneShot(Entity entity, float blendOut) const;
    bool isPlayingOneShot(Entity entity) const;
    void setFloat(Entity entity, Text name, float value) const;
    void setInt(Entity entity, Text name, int value) const;
    void setBool(Entity entity, Text name, bool value) const;
    void setTrigger(Entity entity, Text name) const;
    void setIkTarget(Entity entity, foundation::core::Float3 worldPosition) const;
    bool ikReached(Entity entity) const;
    float ikError(Entity entity) const;
    foundation::core::Float3 rootMotionTranslation(Entity entity) const;
    float rootMotionYaw(Entity entity) const;

    // Native helpers: null when the scene, the component or the player is missing.
    SkeletalAnimationComponent* Skeletal(Entity entity) const;
    foundation::animation::AnimationPlayer* SkeletalPlayer(Entity entity) const;
    foundation::animation::AnimationGraphPlayer* GraphPlayer(Entity entity) const;
    // The graph component's record when the entity has one, else the skeletal one's.
    OneShotRuntime* OneShotOf(Entity entity) const;
    // The graph player's overlay when it has a player, else the skeletal player's.
    foundation::animation::PoseOverlay* OverlayOf(Entity entity) const;
    RootMotionRuntime* RootMotionOf(Entity entity) const;
    foundation::scene::WeakSceneRef SceneRef() const noexcept { return m_scene; }

private:
    foundation::scene::WeakSceneRef m_scene;
};

// "SceneAnimation" in "rtti::engine::animation", once.
void RttiRegisterValue_SceneAnimation();

} // namespace engine::animation
