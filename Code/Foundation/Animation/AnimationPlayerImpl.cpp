/*
 * Advances a clip's time and turns it into skinning matrices in two separate steps. Update moves
 * the clock, gathers root motion, fires events and wraps or stops; Evaluate samples the pose,
 * applies overlay and modifiers and computes the matrices. m_dirty links the two: whatever changes
 * the pose or the time raises it, and Evaluate lowers it. Update saves the current matrices as the
 * previous ones, so it should run before Evaluate in a frame.
 */
#include "Foundation/Animation/AnimationPlayer.h"
#include "Foundation/Animation/ClipSampling.h"

#include <cmath>

namespace foundation::animation
{

AnimationPlayer::AnimationPlayer(Skeleton& skeleton) : m_skeleton(skeleton)
{
    usize const bones = usize(skeleton.BoneCount());
    m_localPoses.Resize(bones);
    m_finalPoses.Resize(bones);
    m_skinning.Resize(bones);
    m_prevSkinning.Resize(bones);
    ResetToBind();
}

void AnimationPlayer::SetCurrentTime(float t)
{
    if (t != m_time || std::isnan(t) || std::isnan(m_time))
    {
        m_time = t;
        m_dirty = true;
    }
}

void AnimationPlayer::Play(AnimationClip* clip, bool restart)
{
    m_clip = clip;
    if (restart)
        m_time = m_lastTime = 0.0f;
    m_state = PlaybackState::Playing;
    m_dirty = true;
}

void AnimationPlayer::CrossFadeTo(AnimationClip* clip, float seconds)
{
    // The fade starts from the last evaluated output, fades and modifiers included. Without a
    // current clip, or with no positive duration, the change is a hard cut.
    if (seconds > 0.0f && m_clip != nullptr)
        m_overlay.FadeFrom(GetFinalPoses(), seconds);
    m_clip = clip;
    m_time = m_lastTime = 0.0f;
    m_state = PlaybackState::Playing;
    m_dirty = true;
}

void AnimationPlayer::Stop()
{
    // The overlay, the modifiers and root motion not yet consumed are left as they are.
    m_clip = nullptr;
    m_time = m_lastTime = 0.0f;
    m_state = PlaybackState::Stopped;
    ResetToBind();
}

void AnimationPlayer::Pause()
{
    if (m_state == PlaybackState::Playing)
        m_state = PlaybackState::Paused;
}

void AnimationPlayer::Resume()
{
    if (m_state == PlaybackState::Paused)
        m_state = PlaybackState::Playing;
}

void AnimationPlayer::SetEventHandler(AnimationEventHandler handler)
{
    m_eventHandler = static_cast<AnimationEventHandler&&>(handler);
}

void AnimationPlayer::Update(float dt)
{
    bool const playing = m_clip != nullptr && m_state == PlaybackState::Playing;
    bool const overlayActive = m_overlay.Active();
    if (!playing && !overlayActive)
        return;
    // The matrices still hold the last evaluation here, so this copy must come before anything
    // evaluates the new time.
    for (usize i = 0; i < m_skinning.Size() && i < m_prevSkinning.Size(); ++i)
        m_prevSkinning[i] = m_skinning[i];
    if (overlayActive)
    {
        // The overlay advances even while the clip is paused or absent. Its end is latched until
        // ConsumeOneShotEnded reads it.
        if (m_overlay.Update(dt))
            m_oneShotEnded = true;
        m_dirty = true;
    }
    if (!playing)
        return;

    AnimationClip const& clip = *m_clip;
    float const from = m_time;
    float const prev = m_lastTime;
    m_time += dt * speed;
    float const to = m_time;

    // Uses the time before wrapping: in a 2 second loop, a step of 0.2 from 1.9 is passed as 1.9
    // to 2.1, so the travel across the seam can be counted.
    RootMotionDelta const delta = ClipRootMotion(clip, from, to, clip.isLooping);
    // The step is turned by the yaw gathered before it, so m_rootYaw may grow only afterwards.
    m_rootTranslation += core::RotateVector(Quaternion::FromAxisAngle(Float3::UnitY, m_rootYaw), delta.translation);
    m_rootYaw += delta.yaw;

    if (m_eventHandler && !clip.Events().IsEmpty() && clip.duration > 0.0f)
    {
        // The event window starts at m_lastTime, while root motion starts at m_time; the two
        // differ after SetCurrentTime.
        clip.FireEvents(prev, to, m_eventHandler);
        // A step ending on the end of a looping clip wraps below as one past
        // it does, so the new pass fires what lies at its start too.
        if (clip.isLooping && prev < to && to == clip.duration)
            for (AnimationEvent const& event : clip.Events())
                if (event.time <= 0.0f)
                    m_eventHandler(StringView(event.name), event.time);
    }

    float const d = clip.duration;
    // A NaN time (from SetCurrentTime or the speed) restarts rather than
    // sticking: no comparison below would move it.
    if (std::isnan(m_time))
        m_time = 0.0f;
    if (clip.isLooping && d > 0.0f)
    {
        // The range is half open, so a time equal to the duration wraps as well.
        if (!(m_time >= 0.0f && m_time < d))
            m_time = WrapClipTime(m_time, d);
    }
    else if (m_time >= d)
    {
        // m_clip stays set, so the end pose is kept. A looping clip of zero duration also stops
        // here.
        m_time = d;
        m_state = PlaybackState::Stopped;
    }
    else if (m_time < 0.0f)
    {
        // Reached when time runs backwards, as with a negative speed.
        m_time = 0.0f;
        m_state = PlaybackState::Stopped;
    }
    // Taken after the wrap or clamp, so the next event window starts inside the clip.
    m_lastTime = m_time;
    m_dirty = true;
}

void AnimationPlayer::Evaluate()
{
    // Modifiers or an active overlay force a new evaluation on each call, even when nothing is
    // dirty.
    bool const post = !m_modifiers.IsEmpty() || m_overlay.Active();
    if (!post && !m_dirty)
        return;
    if (m_dirty && m_clip != nullptr)
        SampleClip(*m_clip, m_skeleton, m_time, GetLocalPoses());
    // Must be set before GetFinalPoses is called below, which picks its array by this flag.
    m_useFinal = post;
    if (post)
    {
        // Works on a copy, so modifier results do not pile up in the local pose from one
        // evaluation to the next.
        m_finalPoses = m_localPoses;
        Span<Transform> const final{m_finalPoses.Data(), m_finalPoses.Size()};
        m_overlay.Apply(m_skeleton, final);
        m_modifiers.Apply(m_skeleton, final);
    }
    m_skeleton.ComputeSkinningMatrices(GetFinalPoses(), {m_skinning.Data(), m_skinning.Size()});
    m_dirty = false;
}

Span<Float4x4 const> AnimationPlayer::GetSkinningMatrices()
{
    Evaluate();
    return {m_skinning.Data(), m_skinning.Size()};
}

void AnimationPlayer::OverrideSkinningMatrices(Span<Float4x4 const> current, Span<Float4x4 const> previous)
{
    for (usize i = 0; i < current.Size() && i < m_skinning.Size(); ++i)
        m_skinning[i] = current[i];
    for (usize i = 0; i < previous.Size() && i < m_prevSkinning.Size(); ++i)
        m_prevSkinning[i] = previous[i];
    // Keeps the next evaluation from replacing these matrices, unless modifiers or an overlay are
    // active.
    m_dirty = false;
}

RootMotionDelta AnimationPlayer::ConsumeRootMotion()
{
    RootMotionDelta const result{m_rootTranslation, m_rootYaw};
    m_rootTranslation = Float3::Zero;
    m_rootYaw = 0.0f;
    return result;
}

bool AnimationPlayer::ConsumeOneShotEnded()
{
    bool const ended = m_oneShotEnded;
    m_oneShotEnded = false;
    return ended;
}

Span<Transform const> AnimationPlayer::GetFinalPoses() const noexcept
{
    Array<Transform> const& poses = m_useFinal ? m_finalPoses : m_localPoses;
    return {poses.Data(), poses.Size()};
}

void AnimationPlayer::SetBonePose(int bone, Transform const& pose)
{
    if (bone >= 0 && usize(bone) < m_localPoses.Size())
    {
        m_localPoses[usize(bone)] = pose;
        m_dirty = true;
    }
}

void AnimationPlayer::BlendAnimation(AnimationClip* clip, float time, float weight)
{
    if (clip == nullptr || !(weight > 0.0f))
        return;
    Array<Transform> sample;
    sample.Resize(usize(m_skeleton.BoneCount()));
    SampleClip(*clip, m_skeleton, time, {sample.Data(), sample.Size()});
    // Blends onto whatever is there, so order matters: two calls at weight 0.5 leave the starting
    // pose a quarter, the first clip a quarter and the second a half.
    for (usize i = 0; i < sample.Size() && i < m_localPoses.Size(); ++i)
        m_localPoses[i] = Transform::Lerp(m_localPoses[i], sample[i], weight);
    m_dirty = true;
}

void AnimationPlayer::ResetToBind()
{
    for (usize i = 0; i < m_localPoses.Size() && i < usize(m_skeleton.BoneCount()); ++i)
        m_localPoses[i] = m_skeleton.Bones()[i].localBind;
    m_dirty = true;
}

} // namespace foundation::animation
