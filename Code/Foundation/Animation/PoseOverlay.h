#pragma once
// A one-shot clip (a reaction, a gesture, an attack) layered over a
// player's pose with blend-in and blend-out, and a fade out of a snapshot of
// an earlier pose. Times are seconds of real time unless named clip time.
#include "Foundation/Animation/AnimationClip.h"
#include "Foundation/Animation/Skeleton.h"

namespace foundation::animation
{

struct OneShotSettings
{
    // A value <= 0 plays at 1.
    float speed = 1.0f;
    // Also the cross-fade from the output of a one-shot this one interrupts.
    float blendIn = 0.2f;
    float blendOut = 0.2f;
    // Repeats after the first play; negative repeats until stopped.
    i32 loops = 0;
};

class PoseOverlay
{
public:
    void PlayOneShot(AnimationClip const& clip, OneShotSettings const& settings);
    // Fades the one-shot out over `blendOut` seconds, or stops it at once.
    void StopOneShot(float blendOut);
    // The snapshot's influence falls from 1 to 0 over `seconds`; an empty
    // pose or no time cancels a running fade.
    void FadeFrom(Span<Transform const> pose, float seconds);

    // True when a one-shot ended or was stopped since the last call.
    bool Update(float dt);
    void Apply(Skeleton const& skeleton, Span<Transform> localPoses);

    bool IsPlayingOneShot() const noexcept { return m_clip != nullptr; }
    AnimationClip const* OneShotClip() const noexcept { return m_clip; }
    float OneShotWeight() const noexcept { return m_clip != nullptr ? m_weight : 0.0f; }
    bool Active() const noexcept { return m_clip != nullptr || m_fadeRemaining > 0.0f || m_ended; }
    // 0 without a one-shot, -1 for one repeating until stopped.
    float TotalSeconds() const noexcept;
    // Clip time of the playing one-shot, always within [0, duration].
    float ClipTime() const noexcept;

private:
    // (loops + 1) x duration in double: loops may be as large as int32 goes.
    double FiniteLength() const noexcept;
    void ApplySnapshotFade(Span<Transform> localPoses) const;

    AnimationClip const* m_clip = nullptr;
    OneShotSettings m_settings;
    float m_time = 0.0f;
    float m_weight = 0.0f;
    bool m_stopping = false;
    bool m_interrupted = false;
    bool m_fadeOverOneShot = false;
    float m_stopFromWeight = 0.0f;
    float m_stopRemaining = 0.0f;
    float m_stopDuration = 0.0f;
    bool m_ended = false;
    Array<Transform> m_fadePose;
    float m_fadeRemaining = 0.0f;
    float m_fadeDuration = 0.0f;
    Array<Transform> m_sampled;
    Array<Transform> m_lastOutput;
};

} // namespace foundation::animation
