#pragma once
// The ends of animation one-shots, as the animation subsystem reports them
// to its listeners during its update.
#include "Foundation/Core/Guid.h"
#include "Foundation/Scene/Entity.h"

namespace foundation::scene
{
class Scene;
}

namespace engine::animation
{

struct AnimationOneShotEnded
{
    foundation::scene::Scene* scene = nullptr;
    foundation::scene::EntityHandle entity;
    // The clip the one-shot played.
    foundation::core::Guid clip;
};

// Registered and unregistered by its owner; never deleted through this.
class IAnimationListener
{
public:
    virtual ~IAnimationListener() = default;
    // Main thread.
    virtual void OnOneShotEnded(AnimationOneShotEnded const& ended) = 0;
};

} // namespace engine::animation
