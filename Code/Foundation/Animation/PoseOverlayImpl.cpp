/*
 * Splits the work between a clock step and a blend step. Update advances the clip and the snapshot
 * fade and derives the one-shot's weight; Apply changes no clock, blends in place with what Update
 * left, and keeps its result while a one-shot plays. PlayOneShot takes that kept result as the
 * snapshot when it interrupts, so the switch starts from the pose last produced. The clip is held
 * by pointer and must outlive its playback.
 */
#include "Foundation/Animation/ClipSampling.h"
#include "Foundation/Animation/PoseOverlay.h"

namespace foundation::animation
{

namespace
{

void CopyPose(Span<Transform const> from, Array<Transform>& to)
{
    to.Resize(from.Size());
    for (usize i = 0; i < from.Size(); ++i)
        to[i] = from[i];
}

} // namespace

double PoseOverlay::FiniteLength() const noexcept
{
    // Meaningful only for loops >= 0, since -1 gives 0; callers test the sign before relying on
    // it.
    return (double(m_settings.loops) + 1.0) * double(m_clip != nullptr ? m_clip->duration : 0.0f);
}

void PoseOverlay::PlayOneShot(AnimationClip const& clip, OneShotSettings const& settings)
{
    // A one-shot without weight contributes nothing to the pose, so there is nothing to cross-fade
    // from and the new one ramps up by itself.
    if (m_clip != nullptr && m_weight > 0.0f && !m_lastOutput.IsEmpty())
    {
        if (settings.blendIn <= 0.0f)
            m_fadeRemaining = 0.0f;
        else
        {
            m_fadePose = m_lastOutput;
            m_fadeRemaining = m_fadeDuration = settings.blendIn;
            m_fadeOverOneShot = true;
        }
        // Full weight at once does not pop: the snapshot starts at influence 1 and covers the new
        // clip, then uncovers it as it fades.
        m_weight = 1.0f;
        m_interrupted = true;
    }
    else
    {
        m_weight = settings.blendIn > 0.0f ? 0.0f : 1.0f;
        m_interrupted = false;
        m_fadeOverOneShot = false;
    }
    m_clip = &clip;
    m_settings = settings;
    // The negated test also catches NaN. Update divides by the speed, so it has to be positive.
    if (!(m_settings.speed > 0.0f))
        m_settings.speed = 1.0f;
    m_time = 0.0f;
    m_stopping = false;
}

void PoseOverlay::StopOneShot(float blendOut)
{
    if (m_clip == nullptr)
        return;
    if (blendOut > 0.0f && m_weight > 0.0f)
    {
        m_stopping = true;
        // The fade starts from the weight reached so far, so stopping during blend-in does not
        // jump up to 1 first.
        m_stopFromWeight = m_weight;
        m_stopRemaining = m_stopDuration = blendOut;
        return;
    }
    m_weight = 0.0f;
    // The next Update reports this end, and Active stays true until then.
    m_ended = true;
    m_clip = nullptr;
}

void PoseOverlay::FadeFrom(Span<Transform const> pose, float seconds)
{
    if (!(seconds > 0.0f) || pose.IsEmpty())
    {
        m_fadeRemaining = 0.0f;
        return;
    }
    CopyPose(pose, m_fadePose);
    m_fadeRemaining = m_fadeDuration = seconds;
    m_fadeOverOneShot = false;
}

bool PoseOverlay::Update(float dt)
{
    bool result = m_ended;
    m_ended = false;
    if (m_fadeRemaining > 0.0f)
        m_fadeRemaining = m_fadeRemaining - dt > 0.0f ? m_fadeRemaining - dt : 0.0f;
    if (m_clip == nullptr)
        return result;
    float const speed = m_settings.speed;
    // The clock runs in clip time; the ramps below divide by speed to get back to real seconds.
    m_time += dt * speed;
    if (m_stopping)
    {
        m_stopRemaining = m_stopRemaining - dt > 0.0f ? m_stopRemaining - dt : 0.0f;
        // Stopped at weight 0.5 over 0.2 s, the weight is 0.25 after 0.1 s. The duration is
        // positive because StopOneShot starts a fade only then.
        m_weight = m_stopRemaining / m_stopDuration * m_stopFromWeight;
        if (m_stopRemaining <= 0.0f)
        {
            m_weight = 0.0f;
            m_clip = nullptr;
            return true;
        }
        return result;
    }
    bool const finite = m_settings.loops >= 0;
    double const total = FiniteLength();
    if (finite && total >= 0.0 && double(m_time) >= total)
    {
        m_weight = 0.0f;
        m_clip = nullptr;
        return true;
    }
    // An interrupting one-shot blends in through the snapshot fade; a ramp of
    // its own would let the base pose show through the cross-fade.
    float w = m_settings.blendIn > 0.0f && !m_interrupted ? core::Min(m_time / speed / m_settings.blendIn, 1.0f) : 1.0f;
    // The lower ramp wins, so a short clip may never reach full weight. With total 1, speed 2 and
    // blendOut 0.2, clip time 0.8 leaves 0.1 real seconds and a weight of 0.5.
    if (finite && m_settings.blendOut > 0.0f)
        w = core::Min(w, float((total - double(m_time)) / speed / m_settings.blendOut));
    // A NaN step leaves no weight rather than a NaN blend.
    m_weight = w >= 0.0f ? (w <= 1.0f ? w : 1.0f) : 0.0f;
    return result;
}

void PoseOverlay::ApplySnapshotFade(Span<Transform> localPoses) const
{
    if (!(m_fadeRemaining > 0.0f && m_fadeDuration > 0.0f))
        return;
    float const a = m_fadeRemaining / m_fadeDuration;
    // Bones beyond the shorter of the two poses keep their incoming value.
    usize const count = localPoses.Size() < m_fadePose.Size() ? localPoses.Size() : m_fadePose.Size();
    for (usize i = 0; i < count; ++i)
        localPoses[i] = Transform::Lerp(localPoses[i], m_fadePose[i], a);
}

void PoseOverlay::Apply(Skeleton const& skeleton, Span<Transform> localPoses)
{
    // An interrupt's snapshot already holds the previous one-shot over the base
    // pose, so it fades over the new one-shot's output: a cross-fade between
    // the two. Any other snapshot stands for the base pose and lies beneath.
    bool const snapshotOnTop = m_fadeOverOneShot && m_clip != nullptr;
    if (!snapshotOnTop)
        ApplySnapshotFade(localPoses);
    if (m_clip == nullptr)
        return;
    if (m_weight > 0.0f)
    {
        m_sampled.Resize(localPoses.Size());
        SampleClip(*m_clip, skeleton, ClipTime(), {m_sampled.Data(), m_sampled.Size()});
        for (usize i = 0; i < localPoses.Size(); ++i)
            localPoses[i] = Transform::Lerp(localPoses[i], m_sampled[i], m_weight);
    }
    if (snapshotOnTop)
        ApplySnapshotFade(localPoses);
    // Taken after both blends, so interrupting during a cross-fade continues from the mix and not
    // from one clip alone.
    CopyPose(localPoses, m_lastOutput);
}

float PoseOverlay::TotalSeconds() const noexcept
{
    if (m_clip == nullptr)
        return 0.0f;
    if (m_settings.loops < 0)
        return -1.0f;
    return float(FiniteLength());
}

float PoseOverlay::ClipTime() const noexcept
{
    if (m_clip == nullptr)
        return 0.0f;
    float const d = m_clip->duration;
    if (!(d > 0.0f))
        return 0.0f;
    // Update does not test for the end while a stop is fading, so the time can run past it; the
    // clip then holds its last frame instead of starting over.
    if (m_settings.loops >= 0 && double(m_time) >= FiniteLength())
        return d;
    return WrapClipTime(m_time, d);
}

} // namespace foundation::animation
