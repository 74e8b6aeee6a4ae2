#pragma once
// The per-node action through which a styled node shows CSS transitions and
// keyframe animations: one track per animated property, each frame's style
// built from the computed style, the tracks and the node's tween motion,
// and the ends reported to the node as events.
#include "Foundation/Gui/Style/StyleManager.h"

namespace foundation::gui
{

struct AnimationKey
{
    f32 m_offset = 0.0f;
    StyleValue m_value;
    // Shapes the segment that starts at this key.
    Easing m_easing;
};

struct AnimationTrack
{
    String m_property;
    // Empty for a transition.
    String m_animation;
    // Sorted by offset.
    Array<AnimationKey> m_keys;
    f32 m_duration = 0.0f;
    f32 m_delay = 0.0f;
    // Negative is infinite.
    f32 m_iterations = 1.0f;
    // 0 normal, 1 reverse, 2 alternate, 3 alternate-reverse.
    u8 m_direction = 0;
    // 0 none, 1 forwards, 2 backwards, 3 both.
    u8 m_fill = 0;
    bool m_paused = false;
    // Paused time excluded. The frames' nanoseconds summed exactly, in
    // seconds (see AdvanceTrackTime).
    f64 m_time = 0.0;

    bool ValueNow(StyleValue& out, StyleInterpolationContext const* context) const;
    bool Ended() const;
};

// The transition lists of a computed style; shorter lists repeat.
Array<TransitionSpec> ComposeTransitions(StringView property, StringView duration, StringView timingFunction,
                                         StringView delay);
// The eight animation longhands; "none" pieces are skipped but keep their index.
Array<AnimationSpec> ComposeAnimations(StringView name, StringView duration, StringView timingFunction,
                                       StringView delay, StringView iterationCount, StringView direction,
                                       StringView fillMode, StringView playState);

class StyleAnimation : public Action
{
public:
    struct MotionEnd
    {
        EventType m_type = EventType::TransitionEnd;
        String m_name;
        f32 m_elapsed = 0.0f;
    };

    explicit StyleAnimation(UINode& node);
    ~StyleAnimation() override;

    // "StyleAnimation" in "rtti::gui", base Action.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void SetTargetStyle(ResolvedStyle style, StyleApplyContext const& context);
    ResolvedStyle const& TargetStyle() const { return m_targetStyle; }

    // Replaces a running transition of the property (no event).
    void StartTransition(StringView property, StyleValue from, StyleValue to, TransitionSpec const& declared);
    // With a property: its transition tracks; else the tracks of the animation.
    void RemoveTracks(StringView property, StringView animation);
    // The value the latest track of the property shows now.
    bool TrackValue(StringView property, StyleValue& out) const;
    StyleInterpolationContext InterpolationContext() const;
    void ApplyNow();
    usize TrackCount() const { return m_tracks.Size(); }
    AnimationTrack const* TrackAt(usize index) const { return index < m_tracks.Size() ? &m_tracks[index] : nullptr; }
    // Some track runs towards an end.
    bool WaitsForEnd() const;

    void StartKeyframes(AnimationSpec const& declared, Keyframes const& keyframes);
    void StopKeyframes(StringView name);
    void SetPaused(StringView name, bool paused);
    bool RunsKeyframes(StringView name) const;
    Array<String> const& KeyframeAnimations() const { return m_animations; }
    bool HasEnded(StringView name) const;
    void ForgetEnded(StringView name);
    // Stable by offset: equal offsets keep their block order.
    static void SortKeys(Array<AnimationKey>& keys);

    void Start() override { ApplyNow(); }
    void Stop() override { m_stopped = true; }
    void Update(core::Duration elapsed) override;
    bool IsDone() override { return m_tracks.IsEmpty() || m_stopped; }
    float GetCurrentProgress() override { return 0.0f; }
    core::Duration GetTotalTime() override { return 0; }
    bool CanMoveTarget() const override;

private:
    UINode* ResolveNode() const;

    core::RefPtr<ElementTable> m_table;
    Node::ElementRef m_node;
    // Only for a node without an element table.
    UINode* m_rawNode = nullptr;
    ResolvedStyle m_targetStyle;
    StyleApplyContext m_applyContext;
    Array<AnimationTrack> m_tracks;
    Array<String> m_animations;
    Array<String> m_removed;
    Array<String> m_ended;
    bool m_stopped = false;
};

} // namespace foundation::gui
