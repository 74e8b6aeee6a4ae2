#pragma once
// What a graph state plays: one clip, a one-dimensional blend tree over a
// parameter, or a two-dimensional tree blended by inverse distance. Nodes
// hold plain pointers to clips their graph keeps alive.
#include "Foundation/Animation/AnimationClip.h"
#include "Foundation/Animation/RootMotion.h"
#include "Foundation/Animation/Skeleton.h"
#include "Foundation/Core/Function.h"

namespace foundation::animation
{

// State-node type codes, also the node kind of the graph record.
enum class StateNodeType : i32
{
    Clip = 0,
    BlendTree1D = 1,
    BlendTree2D = 2,
};

class IAnimationStateNode
{
public:
    virtual ~IAnimationStateNode() = default;
    virtual int Type() const = 0;
    // A local pose at the normalised time 0 to 1; `out` stays as it is when
    // there is nothing to sample.
    virtual void Evaluate(Skeleton const& skeleton, float normalizedTime, Span<Transform> out) const = 0;
    // Seconds of one pass.
    virtual float Duration() const = 0;
    virtual void FireEvents(float fromNormalized, float toNormalized, bool loop,
                            AnimationEventHandler const& handler) const = 0;
    virtual RootMotionDelta RootMotion(float, float, bool) const { return {}; }
};

class ClipStateNode final : public IAnimationStateNode
{
public:
    explicit ClipStateNode(AnimationClip* clip) : m_clip(clip) {}
    AnimationClip* Clip() const noexcept { return m_clip; }

    int Type() const override { return int(StateNodeType::Clip); }
    void Evaluate(Skeleton const& skeleton, float normalizedTime, Span<Transform> out) const override;
    float Duration() const override;
    void FireEvents(float fromNormalized, float toNormalized, bool loop,
                    AnimationEventHandler const& handler) const override;
    RootMotionDelta RootMotion(float fromNormalized, float toNormalized, bool loop) const override;

private:
    AnimationClip* m_clip = nullptr;
};

struct BlendTree1DEntry
{
    float threshold = 0.0f;
    AnimationClip* clip = nullptr;
};

class BlendTree1D final : public IAnimationStateNode
{
public:
    Array<BlendTree1DEntry>& Entries() noexcept { return m_entries; }
    Array<BlendTree1DEntry> const& Entries() const noexcept { return m_entries; }
    // Kept ascending; an equal threshold goes behind the existing one.
    void AddEntry(float threshold, AnimationClip* clip);
    void SampleEntry(usize index, Skeleton const& skeleton, float normalizedTime, Span<Transform> out) const;
    // The non-null clip nearest the blend value, the earlier on a tie.
    AnimationClip* DominantClip() const;

    int Type() const override { return int(StateNodeType::BlendTree1D); }
    void Evaluate(Skeleton const& skeleton, float normalizedTime, Span<Transform> out) const override;
    // The nearest clip's duration, not a mix.
    float Duration() const override;
    void FireEvents(float fromNormalized, float toNormalized, bool loop,
                    AnimationEventHandler const& handler) const override;
    RootMotionDelta RootMotion(float fromNormalized, float toNormalized, bool loop) const override;

    // Set by the builder; -1 when unbound.
    i32 paramIndex = -1;
    // Written by the running player before each update.
    float blendValue = 0.0f;

private:
    struct Pick
    {
        int first = -1;
        int second = -1;
        float weight = 0.0f;
    };
    // The entries Evaluate blends: none, one (second -1) or a pair.
    Pick Choose() const;

    Array<BlendTree1DEntry> m_entries;
};

struct BlendTree2DEntry
{
    core::Float2 position = core::Float2::Zero;
    AnimationClip* clip = nullptr;
};

class BlendTree2D final : public IAnimationStateNode
{
public:
    Array<BlendTree2DEntry>& Entries() noexcept { return m_entries; }
    Array<BlendTree2DEntry> const& Entries() const noexcept { return m_entries; }
    void AddEntry(core::Float2 position, AnimationClip* clip);
    void AddEntry(float x, float y, AnimationClip* clip) { AddEntry(core::Float2{x, y}, clip); }
    void SampleEntry(usize index, Skeleton const& skeleton, float normalizedTime, Span<Transform> out) const;

    int Type() const override { return int(StateNodeType::BlendTree2D); }
    void Evaluate(Skeleton const& skeleton, float normalizedTime, Span<Transform> out) const override;
    // The inverse-distance-weighted mean of the clip durations.
    float Duration() const override;
    void FireEvents(float fromNormalized, float toNormalized, bool loop,
                    AnimationEventHandler const& handler) const override;
    RootMotionDelta RootMotion(float fromNormalized, float toNormalized, bool loop) const override;

    i32 paramIndexX = -1;
    i32 paramIndexY = -1;
    float blendValueX = 0.0f;
    float blendValueY = 0.0f;

private:
    float DistanceTo(BlendTree2DEntry const& entry) const;

    Array<BlendTree2DEntry> m_entries;
};

// Events between two normalised times of a clip; a looping step that
// wrapped (from > to) fires the end of the clip and then its start.
void FireClipEvents(AnimationClip const& clip, float fromNormalized, float toNormalized, bool loop,
                    AnimationEventHandler const& handler);
// out[k] = Lerp(a[k], b[k], weight) over the smallest of the three sizes.
void BlendPoses(Span<Transform const> a, Span<Transform const> b, float weight, Span<Transform> out);

} // namespace foundation::animation
