#pragma once
// Plays one clip at a time on a skeleton: time, wrap or stop, events, root
// motion, cross-fades, one-shots through the overlay, pose modifiers, and
// the skinning matrices of this frame and the previous one.
#include "Foundation/Animation/PoseModifierStack.h"
#include "Foundation/Animation/PoseOverlay.h"
#include "Foundation/Animation/RootMotion.h"
#include "Foundation/Core/Function.h"

namespace foundation::animation
{

enum class PlaybackState : i32
{
    Stopped = 0,
    Playing = 1,
    Paused = 2,
};

// A non-owning view of a pose.
struct AnimationPose
{
    Span<Transform> poses;
    Span<float> morphWeights;

    usize BoneCount() const noexcept { return poses.Size(); }
    bool HasMorphWeights() const noexcept { return !morphWeights.IsEmpty(); }
};

// The skeleton must outlive the player; players sharing one are updated one
// after another.
class AnimationPlayer
{
public:
    explicit AnimationPlayer(Skeleton& skeleton);

    Skeleton& GetSkeleton() noexcept { return m_skeleton; }
    AnimationClip* CurrentClip() const noexcept { return m_clip; }
    PlaybackState State() const noexcept { return m_state; }
    float CurrentTime() const noexcept { return m_time; }
    // Does not move the start of the next event window.
    void SetCurrentTime(float t);

    // Without `restart` the current time carries over to the new clip.
    void Play(AnimationClip* clip, bool restart);
    // Fades from the current output over `seconds` into `clip` from time 0.
    void CrossFadeTo(AnimationClip* clip, float seconds);
    void Stop();
    void Pause();
    void Resume();
    void SetEventHandler(AnimationEventHandler handler);

    void Update(float dt);
    void Evaluate();
    Span<Float4x4 const> GetSkinningMatrices();
    // The matrices of the last evaluation, without evaluating: safe from
    // several threads at once while nothing changes the player.
    Span<Float4x4 const> EvaluatedSkinningMatrices() const noexcept { return {m_skinning.Data(), m_skinning.Size()}; }
    // Something changed the pose since the last evaluation.
    bool NeedsEvaluation() const noexcept { return m_dirty; }
    Span<Float4x4 const> GetPrevSkinningMatrices() const noexcept
    {
        return {m_prevSkinning.Data(), m_prevSkinning.Size()};
    }
    void OverrideSkinningMatrices(Span<Float4x4 const> current, Span<Float4x4 const> previous);

    // The motion accumulated since the last call, in the heading of that call.
    RootMotionDelta ConsumeRootMotion();
    bool ConsumeOneShotEnded();

    PoseOverlay& Overlay() noexcept { return m_overlay; }
    PoseModifierStack& Modifiers() noexcept { return m_modifiers; }
    Span<Transform> GetLocalPoses() noexcept { return {m_localPoses.Data(), m_localPoses.Size()}; }
    Span<Transform const> GetFinalPoses() const noexcept;
    AnimationPose GetPose() noexcept { return {GetLocalPoses(), {}}; }
    void SetBonePose(int bone, Transform const& pose);
    // Lasts only while no clip is current: the next evaluation re-samples it.
    void BlendAnimation(AnimationClip* clip, float time, float weight);
    void ResetToBind();

    // Written by the owner every frame.
    float speed = 1.0f;

private:
    Skeleton& m_skeleton;
    AnimationClip* m_clip = nullptr;
    float m_time = 0.0f;
    float m_lastTime = 0.0f;
    PlaybackState m_state = PlaybackState::Stopped;
    bool m_dirty = true;
    Array<Transform> m_localPoses;
    Array<Transform> m_finalPoses;
    PoseModifierStack m_modifiers;
    PoseOverlay m_overlay;
    bool m_useFinal = false;
    bool m_oneShotEnded = false;
    Float3 m_rootTranslation = Float3::Zero;
    float m_rootYaw = 0.0f;
    // Sized once, by the constructor: the palette queries keep their
    // addresses for the player's life.
    Array<Float4x4> m_skinning;
    Array<Float4x4> m_prevSkinning;
    AnimationEventHandler m_eventHandler;
};

} // namespace foundation::animation
