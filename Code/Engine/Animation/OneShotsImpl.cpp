/*
 * Carries a one-shot from pending to playing once its clip resolves, then to an end record.
 */
#include "Engine/Animation/OneShots.h"

namespace engine::animation
{

void OneShots::Start(OneShotRuntime& runtime, foundation::animation::PoseOverlay& overlay)
{
    if (!runtime.pending)
        return;
    foundation::animation::AnimationClip* clip = runtime.clip.Get();
    if (clip == nullptr)
        return;
    overlay.PlayOneShot(*clip, runtime.settings);
    // Replaced only after the overlay has taken the new clip, so the former one stays alive until
    // then.
    runtime.held = clip;
    runtime.playingClip = runtime.clip.GetGuid();
    runtime.pending = false;
    runtime.playing = true;
}

void OneShots::Ended(OneShotRuntime& runtime, bool ended, foundation::scene::EntityHandle entity,
                     foundation::core::Array<OneShotEnded>& out)
{
    if (!ended || !runtime.playing)
        return;
    // `clip` may already name a newer request.
    out.PushBack(OneShotEnded{entity, runtime.playingClip});
    runtime.playing = false;
    runtime.held = nullptr;
}

} // namespace engine::animation
