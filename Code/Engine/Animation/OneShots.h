#pragma once
// One-shot clips a script lays over an animator's pose: the request kept in
// the component, its start on the player's overlay once the clip resolves,
// and the record of its end for the animation subsystem.
#include "Foundation/Animation/AnimationClip.h"
#include "Foundation/Animation/PoseOverlay.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Reflection/ResourceRef.h"
#include "Foundation/Scene/Entity.h"

namespace engine::animation
{

struct OneShotRuntime
{
    foundation::resource::Ref<foundation::animation::AnimationClip> clip;
    foundation::animation::OneShotSettings settings{1.0f, 0.2f, 0.2f, 0};
    bool pending = false;
    bool playing = false;
    // The GUID of `clip` when the one-shot started.
    foundation::core::Guid playingClip;
    // The overlay holds a plain pointer to the clip it plays: this keeps it
    // alive through a reload or a collection until the one-shot is told.
    foundation::core::RefPtr<foundation::animation::AnimationClip> held;
};

struct OneShotEnded
{
    foundation::scene::EntityHandle entity;
    foundation::core::Guid clip;
};

struct OneShots
{
    // A request whose clip does not resolve yet stays pending.
    static void Start(OneShotRuntime& runtime, foundation::animation::PoseOverlay& overlay);
    // An end reported while nothing this runtime started plays is dropped.
    static void Ended(OneShotRuntime& runtime, bool ended, foundation::scene::EntityHandle entity,
                      foundation::core::Array<OneShotEnded>& out);
};

} // namespace engine::animation
