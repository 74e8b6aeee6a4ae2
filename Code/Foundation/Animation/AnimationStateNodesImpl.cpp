/*
 * Samples and blends the clips behind a graph state. Times come in normalised and are scaled by
 * each clip's own duration, so clips of different lengths stay in step within a blend. The 1D tree
 * blends the two entries around its value, and the 2D tree weighs its entries by the inverse of
 * their distance. Poses and root motion are mixed, while events come from the nearest clip alone,
 * so a blend does not fire the events of several clips at once.
 */
#include "Foundation/Animation/AnimationStateNodes.h"
#include "Foundation/Animation/ClipSampling.h"

#include <cmath>

namespace foundation::animation
{

namespace
{

// Starting distance for the nearest-clip searches, close to the largest float, so that practically
// any finite distance beats it.
constexpr float kNearest = 3.4e38f;
// Closer than this, a 2D entry is taken alone, which also keeps 1 / d from dividing by zero.
constexpr float kSamePosition = 0.0001f;

// A null clip leaves the output as it was.
void SampleAt(AnimationClip const* clip, Skeleton const& skeleton, float normalizedTime, Span<Transform> out)
{
    if (clip != nullptr)
        SampleClip(*clip, skeleton, normalizedTime * clip->duration, out);
}

RootMotionDelta ClipMotion(AnimationClip const* clip, float from, float to, bool loop)
{
    if (clip == nullptr)
        return {};
    return ClipRootMotion(*clip, from * clip->duration, to * clip->duration, loop);
}

// Yaw is mixed as a plain number, without wrapping at a full turn: 0.2 and 0.4 at weight 0.25 give
// 0.25.
RootMotionDelta Mix(RootMotionDelta const& a, RootMotionDelta const& b, float w)
{
    return {a.translation + (b.translation - a.translation) * w, a.yaw + (b.yaw - a.yaw) * w};
}

Array<Transform> ScratchPose(Skeleton const& skeleton)
{
    Array<Transform> pose;
    pose.Resize(usize(skeleton.BoneCount()));
    return pose;
}

Span<Transform> SpanOf(Array<Transform>& pose)
{
    return {pose.Data(), pose.Size()};
}

} // namespace

void FireClipEvents(AnimationClip const& clip, float fromNormalized, float toNormalized, bool loop,
                    AnimationEventHandler const& handler)
{
    float const d = clip.duration;
    // Written as a negation so that a NaN duration is turned away too.
    if (!handler || clip.Events().IsEmpty() || !(d > 0.0f))
        return;
    float const from = fromNormalized * d;
    float const to = toNormalized * d;
    if (loop && from > to)
    {
        // Two passes keep the order in time. With a duration of 2 and a step from 0.9 to 0.1, the
        // first fires events after 1.8 up to 2, the second those up to 0.2, including one at 0. As
        // from is greater than to, no event meets both tests.
        for (AnimationEvent const& event : clip.Events())
            if (from < event.time && event.time <= d)
                handler(StringView(event.name), event.time);
        for (AnimationEvent const& event : clip.Events())
            if (event.time <= to)
                handler(StringView(event.name), event.time);
        return;
    }
    clip.FireEvents(from, to, handler);
}

void BlendPoses(Span<Transform const> a, Span<Transform const> b, float weight, Span<Transform> out)
{
    usize count = a.Size() < b.Size() ? a.Size() : b.Size();
    if (out.Size() < count)
        count = out.Size();
    for (usize k = 0; k < count; ++k)
        out[k] = Transform::Lerp(a[k], b[k], weight);
}

// Clip node

void ClipStateNode::Evaluate(Skeleton const& skeleton, float normalizedTime, Span<Transform> out) const
{
    SampleAt(m_clip, skeleton, normalizedTime, out);
}

float ClipStateNode::Duration() const
{
    return m_clip != nullptr ? m_clip->duration : 0.0f;
}

void ClipStateNode::FireEvents(float fromNormalized, float toNormalized, bool loop,
                               AnimationEventHandler const& handler) const
{
    if (m_clip != nullptr)
        FireClipEvents(*m_clip, fromNormalized, toNormalized, loop, handler);
}

RootMotionDelta ClipStateNode::RootMotion(float fromNormalized, float toNormalized, bool loop) const
{
    return ClipMotion(m_clip, fromNormalized, toNormalized, loop);
}

// One-dimensional tree

void BlendTree1D::AddEntry(float threshold, AnimationClip* clip)
{
    m_entries.PushBack({threshold, clip});
    usize i = m_entries.Size() - 1;
    // Moves the new entry down past larger thresholds: 0.5 added to 0, 1, 1 swaps twice and gives
    // 0, 0.5, 1, 1. Choose depends on this order, so code that edits Entries() directly has to
    // keep it.
    while (i > 0 && m_entries[i - 1].threshold > threshold)
    {
        BlendTree1DEntry const moved = m_entries[i - 1];
        m_entries[i - 1] = m_entries[i];
        m_entries[i] = moved;
        --i;
    }
}

void BlendTree1D::SampleEntry(usize index, Skeleton const& skeleton, float normalizedTime, Span<Transform> out) const
{
    // The index is not checked; callers pass one below the entry count.
    SampleAt(m_entries[index].clip, skeleton, normalizedTime, out);
}

BlendTree1D::Pick BlendTree1D::Choose() const
{
    usize const n = m_entries.Size();
    float const v = blendValue;
    if (n == 0)
        return {};
    // Values outside the thresholds are held at the end entry, not extrapolated. That entry is
    // returned even if its clip is null, in which case nothing is sampled.
    if (n == 1 || v <= m_entries[0].threshold)
        return {0, -1, 0.0f};
    if (v >= m_entries[n - 1].threshold)
        return {int(n - 1), -1, 0.0f};
    usize i = 1;
    for (usize k = 1; k < n; ++k)
    {
        // Both ends are inclusive and the first match wins: with thresholds 0, 1, 2 a value of 1
        // picks the first pair at weight 1, which is the middle entry.
        if (m_entries[k - 1].threshold <= v && v <= m_entries[k].threshold)
        {
            i = k;
            break;
        }
    }
    BlendTree1DEntry const& a = m_entries[i - 1];
    BlendTree1DEntry const& b = m_entries[i];
    // A null neighbour drops out and the other plays at full strength, instead of blending with an
    // unsampled pose.
    if (a.clip == nullptr && b.clip == nullptr)
        return {};
    if (a.clip == nullptr)
        return {int(i), -1, 0.0f};
    if (b.clip == nullptr)
        return {int(i - 1), -1, 0.0f};
    float const span = b.threshold - a.threshold;
    // Thresholds 1 and 3 with a value of 1.5 give 0.5 / 2 = 0.25. The test avoids dividing by zero
    // when both thresholds are equal.
    return {int(i - 1), int(i), span > 0.0f ? (v - a.threshold) / span : 0.0f};
}

void BlendTree1D::Evaluate(Skeleton const& skeleton, float normalizedTime, Span<Transform> out) const
{
    Pick const pick = Choose();
    if (pick.first < 0)
        return;
    if (pick.second < 0)
    {
        SampleEntry(usize(pick.first), skeleton, normalizedTime, out);
        return;
    }
    // Both clips need a pose of their own, as the blend reads the two of them bone by bone.
    Array<Transform> a = ScratchPose(skeleton);
    Array<Transform> b = ScratchPose(skeleton);
    SampleEntry(usize(pick.first), skeleton, normalizedTime, SpanOf(a));
    SampleEntry(usize(pick.second), skeleton, normalizedTime, SpanOf(b));
    BlendPoses(SpanOf(a), SpanOf(b), pick.weight, out);
}

// Searches all entries, not just the pair Choose returns, so it can find a clip farther away when
// the neighbours are null.
AnimationClip* BlendTree1D::DominantClip() const
{
    AnimationClip* best = nullptr;
    float bestDistance = kNearest;
    for (BlendTree1DEntry const& entry : m_entries)
    {
        float const distance = core::Abs(entry.threshold - blendValue);
        if (entry.clip != nullptr && distance < bestDistance)
        {
            best = entry.clip;
            bestDistance = distance;
        }
    }
    return best;
}

float BlendTree1D::Duration() const
{
    AnimationClip const* const clip = DominantClip();
    return clip != nullptr ? clip->duration : 0.0f;
}

void BlendTree1D::FireEvents(float fromNormalized, float toNormalized, bool loop,
                             AnimationEventHandler const& handler) const
{
    if (AnimationClip const* const clip = DominantClip())
        FireClipEvents(*clip, fromNormalized, toNormalized, loop, handler);
}

RootMotionDelta BlendTree1D::RootMotion(float fromNormalized, float toNormalized, bool loop) const
{
    // Uses the same pick and weight as Evaluate, so the travel matches the pose shown.
    Pick const pick = Choose();
    if (pick.first < 0)
        return {};
    RootMotionDelta const a = ClipMotion(m_entries[usize(pick.first)].clip, fromNormalized, toNormalized, loop);
    if (pick.second < 0)
        return a;
    return Mix(a, ClipMotion(m_entries[usize(pick.second)].clip, fromNormalized, toNormalized, loop), pick.weight);
}

// Two-dimensional tree

void BlendTree2D::AddEntry(core::Float2 position, AnimationClip* clip)
{
    m_entries.PushBack({position, clip});
}

void BlendTree2D::SampleEntry(usize index, Skeleton const& skeleton, float normalizedTime, Span<Transform> out) const
{
    SampleAt(m_entries[index].clip, skeleton, normalizedTime, out);
}

// In double: a squared distance past about 1.8e19 leaves float range, and an
// infinite distance would drop that entry's weight to 0 while it still counts.
float BlendTree2D::DistanceTo(BlendTree2DEntry const& entry) const
{
    double const dx = double(blendValueX) - double(entry.position.x);
    double const dy = double(blendValueY) - double(entry.position.y);
    return float(std::sqrt(dx * dx + dy * dy));
}

void BlendTree2D::Evaluate(Skeleton const& skeleton, float normalizedTime, Span<Transform> out) const
{
    usize const n = m_entries.Size();
    if (n == 0)
        return;
    if (n == 1)
    {
        // A single entry plays whatever the blend values are; no distance is needed.
        SampleEntry(0, skeleton, normalizedTime, out);
        return;
    }
    Array<float> weights;
    weights.Resize(n, 0.0f);
    float sum = 0.0f;
    for (usize i = 0; i < n; ++i)
    {
        float const d = DistanceTo(m_entries[i]);
        // Standing on an entry, its clip plays unmixed. If that clip is null, the output stays
        // untouched.
        if (d < kSamePosition)
        {
            SampleEntry(i, skeleton, normalizedTime, out);
            return;
        }
        weights[i] = 1.0f / d;
        sum += weights[i];
    }
    // Scales the weights to a sum of 1: distances 1 and 3 give 1 and 0.333, then 0.75 and 0.25.
    if (sum > 0.0f)
        for (float& w : weights)
            w /= sum;

    Array<Transform> scratch = ScratchPose(skeleton);
    usize const bones = scratch.Size() < out.Size() ? scratch.Size() : out.Size();
    bool first = true;
    float accumulated = 0.0f;
    for (usize i = 0; i < n; ++i)
    {
        // Shares under a thousandth are not worth sampling. Null clips have counted in the sum,
        // but the running blend below evens out the shares of those left.
        if (weights[i] < 0.001f || m_entries[i].clip == nullptr)
            continue;
        SampleEntry(i, skeleton, normalizedTime, SpanOf(scratch));
        if (first)
        {
            // The first pose is copied, not blended, so earlier contents of out do not leak in.
            for (usize k = 0; k < bones; ++k)
                out[k] = scratch[k];
            first = false;
            accumulated = weights[i];
            if (weights[i] > 0.999f)
                return;
            continue;
        }
        // Blends one pose at a time and still reaches the full weighted mean. Weights 0.5, 0.3,
        // 0.2 give factors 0.3 / 0.8 = 0.375 and then 0.2 / 1 = 0.2, which leaves the first pose
        // 0.625 * 0.8 = 0.5.
        float const f = weights[i] / (accumulated + weights[i]);
        for (usize k = 0; k < bones; ++k)
            out[k] = Transform::Lerp(out[k], scratch[k], f);
        accumulated += weights[i];
    }
}

float BlendTree2D::Duration() const
{
    float weighted = 0.0f;
    float sum = 0.0f;
    for (BlendTree2DEntry const& entry : m_entries)
    {
        // Skipped before the distance is taken, so an entry without a clip has no share in the
        // length.
        if (entry.clip == nullptr)
            continue;
        float const d = DistanceTo(entry);
        if (d < kSamePosition)
            return entry.clip->duration;
        // Durations 1 and 2 at distances 1 and 3 add up to 1.667 over a sum of 1.333, which makes
        // 1.25 seconds.
        weighted += entry.clip->duration / d;
        sum += 1.0f / d;
    }
    return sum > 0.0f ? weighted / sum : 0.0f;
}

void BlendTree2D::FireEvents(float fromNormalized, float toNormalized, bool loop,
                             AnimationEventHandler const& handler) const
{
    AnimationClip const* best = nullptr;
    float bestDistance = kNearest;
    for (BlendTree2DEntry const& entry : m_entries)
    {
        float const d = DistanceTo(entry);
        // The strict comparison lets the entry added first win a tie.
        if (entry.clip != nullptr && d < bestDistance)
        {
            best = entry.clip;
            bestDistance = d;
        }
    }
    if (best != nullptr)
        FireClipEvents(*best, fromNormalized, toNormalized, loop, handler);
}

RootMotionDelta BlendTree2D::RootMotion(float fromNormalized, float toNormalized, bool loop) const
{
    RootMotionDelta weighted;
    float sum = 0.0f;
    for (BlendTree2DEntry const& entry : m_entries)
    {
        if (entry.clip == nullptr)
            continue;
        float const d = DistanceTo(entry);
        RootMotionDelta const delta = ClipMotion(entry.clip, fromNormalized, toNormalized, loop);
        if (d < kSamePosition)
            return delta;
        // Sums with raw 1 / d weights; the division by their total at the end normalises them. The
        // small-weight cutoff of Evaluate is not applied here.
        weighted.translation += delta.translation * (1.0f / d);
        weighted.yaw += delta.yaw / d;
        sum += 1.0f / d;
    }
    // No entry with a clip contributed, so there is no motion and no division by zero.
    if (!(sum > 0.0f))
        return {};
    return {weighted.translation * (1.0f / sum), weighted.yaw / sum};
}

} // namespace foundation::animation
