// CSS transitions and keyframe animations: the composed lists, the track
// engine and the per-node action that applies each frame's style.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Style/StyleAnimation.h"
#include "Foundation/Gui/Style/Tween.h"

#include <cmath>

namespace foundation::gui
{

namespace
{

// Turns the CSS transition and animation lists into specs and plays them as tracks, each holding
// keys for one property. Update advances the tracks that are not paused, lays their values over a
// copy of the target style and applies it, then collects what ended, drops finished tracks and
// applies once more if any went. Events go out last, because a listener may restyle or remove the
// node. SetTargetStyle has to precede StartKeyframes, which takes missing end keys from that
// style. Text that does not parse falls back to a default, for a time 0 seconds.
f32 AnimationTime(StringView text)
{
    Optional<f32> const seconds = ParseTime(text);
    return seconds && std::isfinite(*seconds) ? *seconds : 0.0f;
}

// Piece i of a list, repeating a shorter one; empty when the list is.
StringView AnimationPiece(Array<StringView> const& list, usize i)
{
    return list.IsEmpty() ? StringView() : list[i % list.Size()];
}

Easing AnimationEasing(StringView text)
{
    Optional<Easing> const parsed = ParseEasing(text);
    return parsed ? *parsed : Easing();
}

// True for blank text or the single word none. A none inside a longer list is not caught here;
// ComposeAnimations skips it entry by entry.
bool NoList(StringView text)
{
    StringView const trimmed = core::Trim(text);
    return trimmed.IsEmpty() || trimmed == StringView(u8"none");
}

// A leading number (sign, digits, an optional fraction) clamped to at least
// 0; "infinite" is -1 and text without a number is 1.
f32 IterationCount(StringView piece)
{
    StringView const text = core::Trim(piece);
    if (text == StringView(u8"infinite"))
        return -1.0f;
    // Reads from the front and ignores whatever follows the number, so 2.5x counts as 2.5.
    usize i = 0;
    bool negative = false;
    if (i < text.Size() && (text[i] == u8'+' || text[i] == u8'-'))
    {
        negative = text[i] == u8'-';
        ++i;
    }
    f64 value = 0.0;
    bool digits = false;
    while (i < text.Size() && text[i] >= u8'0' && text[i] <= u8'9')
    {
        value = value * 10.0 + static_cast<f64>(text[i] - u8'0');
        digits = true;
        ++i;
    }
    // The point counts only with a digit after it: .5 reads as 0.5, while "3." stops at 3.
    if (i + 1 < text.Size() && text[i] == u8'.' && text[i + 1] >= u8'0' && text[i + 1] <= u8'9')
    {
        ++i;
        f64 scale = 0.1;
        while (i < text.Size() && text[i] >= u8'0' && text[i] <= u8'9')
        {
            value += scale * static_cast<f64>(text[i] - u8'0');
            scale *= 0.1;
            digits = true;
            ++i;
        }
    }
    if (!digits)
        return 1.0f;
    // Tested after the digits, so -3 is 0 iterations whereas a bare minus sign is 1.
    if (negative)
        return 0.0f;
    return static_cast<f32>(value);
}

// Gives the 1-based place of the word in names, or 0 for a word that is not listed, such as
// normal. ValueNow works with these numbers, so the order of the words in the tables below
// matters.
template <usize N>
u8 AnimationKeyword(StringView text, char8_t const* const (&names)[N])
{
    for (usize i = 0; i < N; ++i)
    {
        if (text == StringView(names[i]))
            return static_cast<u8>(i + 1);
    }
    return 0;
}

// By position 1 flips the iterations all alike, 2 the odd ones and 3 the even ones, counting from
// 0.
constexpr char8_t const* kAnimationDirections[3] = {u8"reverse", u8"alternate", u8"alternate-reverse"};
// By position forwards is 1, backwards 2 and both 3, so the number doubles as a bit mask: bit 1
// holds a value after the end, bit 2 shows one during the delay. Another order would break the
// tests on m_fill.
constexpr char8_t const* kAnimationFills[3] = {u8"forwards", u8"backwards", u8"both"};

bool IsOdd(f64 iteration)
{
    return std::fmod(iteration, 2.0) == 1.0;
}

// A track's time is its frames' nanoseconds summed exactly and rounded once
// to seconds: summed as seconds, the rounding ended a track due on a frame one
// frame later. Below 10^15 ns (some 11 days) the seconds give the sum back
// exactly; past it, or for times set by hand beyond it, seconds are summed.
f64 AdvanceTrackTime(f64 time, core::Duration elapsed)
{
    constexpr f64 kExactNanoseconds = 1e15;
    f64 const nanoseconds = time * 1e9;
    // The range is tested before the cast, since casting an out-of-range double to an integer is
    // undefined. Adding 0.5 undoes the rounding of the stored seconds: 0.016666667 comes back as
    // 16666667 ns before elapsed is added.
    if (nanoseconds >= 0.0 && nanoseconds < kExactNanoseconds && elapsed >= 0 &&
        static_cast<f64>(elapsed) < kExactNanoseconds)
        return static_cast<f64>(static_cast<core::Duration>(nanoseconds + 0.5) + elapsed) / 1e9;
    return time + static_cast<f64>(elapsed) / 1e9;
}

void RemoveFirst(Array<String>& list, StringView name)
{
    for (usize i = 0; i < list.Size(); ++i)
    {
        if (list[i].View() == name)
        {
            list.RemoveAt(i);
            return;
        }
    }
}

bool Contains(Array<String> const& list, StringView name)
{
    for (String const& entry : list)
    {
        if (entry.View() == name)
            return true;
    }
    return false;
}

} // namespace

// ---- Composed lists ----

Array<TransitionSpec> ComposeTransitions(StringView property, StringView duration, StringView timingFunction,
                                         StringView delay)
{
    Array<TransitionSpec> specs;
    if (NoList(property))
        return specs;
    Array<StringView> const properties = SplitTopLevel(property, u8',');
    Array<StringView> const durations = SplitTopLevel(duration, u8',');
    Array<StringView> const timings = SplitTopLevel(timingFunction, u8',');
    Array<StringView> const delays = SplitTopLevel(delay, u8',');
    // The property list sets how many specs come out. For opacity, width, color with durations 1s,
    // 2s the three durations are 1, 2 and 1 seconds.
    for (usize i = 0; i < properties.Size(); ++i)
    {
        TransitionSpec declared;
        declared.m_property = String(properties[i]);
        declared.m_duration = AnimationTime(AnimationPiece(durations, i));
        declared.m_easing = AnimationEasing(AnimationPiece(timings, i));
        declared.m_delay = AnimationTime(AnimationPiece(delays, i));
        specs.PushBack(std::move(declared));
    }
    return specs;
}

Array<AnimationSpec> ComposeAnimations(StringView name, StringView duration, StringView timingFunction,
                                       StringView delay, StringView iterationCount, StringView direction,
                                       StringView fillMode, StringView playState)
{
    Array<AnimationSpec> specs;
    if (NoList(name))
        return specs;
    Array<StringView> const names = SplitTopLevel(name, u8',');
    Array<StringView> const durations = SplitTopLevel(duration, u8',');
    Array<StringView> const timings = SplitTopLevel(timingFunction, u8',');
    Array<StringView> const delays = SplitTopLevel(delay, u8',');
    Array<StringView> const counts = SplitTopLevel(iterationCount, u8',');
    Array<StringView> const directions = SplitTopLevel(direction, u8',');
    Array<StringView> const fills = SplitTopLevel(fillMode, u8',');
    Array<StringView> const states = SplitTopLevel(playState, u8',');
    for (usize i = 0; i < names.Size(); ++i)
    {
        // Skipped entries still advance i, so the later names keep their place in the other lists:
        // in "none, spin" with durations 1s, 2s, spin runs for 2 seconds.
        if (names[i] == StringView(u8"none"))
            continue;
        AnimationSpec declared;
        declared.m_name = String(names[i]);
        declared.m_duration = AnimationTime(AnimationPiece(durations, i));
        declared.m_delay = AnimationTime(AnimationPiece(delays, i));
        declared.m_easing = AnimationEasing(AnimationPiece(timings, i));
        declared.m_iterations = IterationCount(AnimationPiece(counts, i));
        declared.m_direction = AnimationKeyword(AnimationPiece(directions, i), kAnimationDirections);
        declared.m_fill = AnimationKeyword(AnimationPiece(fills, i), kAnimationFills);
        declared.m_playState = AnimationPiece(states, i) == StringView(u8"paused") ? 1 : 0;
        specs.PushBack(std::move(declared));
    }
    return specs;
}

// ---- Tracks ----

bool AnimationTrack::Ended() const
{
    // A negative count marks an endless track, which never ends. Otherwise 2 seconds, 1.5
    // iterations and a delay of 1 second end at 4 seconds.
    return m_iterations >= 0.0f &&
           m_time >= static_cast<f64>(m_duration) * static_cast<f64>(m_iterations) + static_cast<f64>(m_delay);
}

// Finds the iteration and the progress p within it, turns p round for the direction, then
// interpolates between the keys on either side. Returns false with out untouched when the track
// has nothing to show at this time, so the value beneath stays.
bool AnimationTrack::ValueNow(StyleValue& out, StyleInterpolationContext const* context) const
{
    if (m_keys.IsEmpty())
        return false;
    // Time since the delay ran out. A negative delay makes it positive at once, so the motion
    // begins partway.
    f64 const e = m_time - static_cast<f64>(m_delay);
    // Iteration indices stay floating point: counts and times have no bound.
    f64 iteration = 0.0;
    f32 p = 0.0f;
    if (e < 0.0)
    {
        // Still in the delay: only the backwards bit shows a value, and p stays 0 for the start of
        // the first iteration.
        if ((m_fill & 2) == 0)
            return false;
    }
    else if ((m_iterations < 0.0f || !Ended()) && m_duration > 0.0f)
    {
        // With a duration of 2 and e at 5, q is 2.5, which is iteration 2 at progress 0.5.
        f64 const q = e / static_cast<f64>(m_duration);
        iteration = std::floor(q);
        p = static_cast<f32>(q - iteration);
        // Written as a negated range so that NaN, which fails both comparisons, is replaced as
        // well.
        if (!(p >= 0.0f && p <= 1.0f))
            p = 0.0f;
    }
    else
    {
        if ((m_fill & 1) == 0)
            return false;
        // An endless track gets here only without a duration, and then rests as if it had run
        // once.
        f32 const count = m_iterations < 0.0f ? 1.0f : m_iterations;
        if (count != 0.0f)
        {
            // Rests at the end of the last iteration begun: a count of 2.5 gives iteration 2 at
            // 0.5, and a count of 2 gives iteration 1 at 1 rather than iteration 2 at 0.
            iteration = std::ceil(count) - 1.0f;
            if (!(iteration >= 0.0f))
                iteration = 0.0f;
            p = count - static_cast<f32>(iteration);
            if (!(p >= 0.0f && p <= 1.0f))
                p = 1.0f;
        }
    }
    bool const odd = IsOdd(iteration);
    // An alternate track with a count of 2 rests in iteration 1, which is odd, so p turns from 1
    // to 0 and the first key shows.
    if (m_direction == 1 || (m_direction == 2 && odd) || (m_direction == 3 && !odd))
        p = 1.0f - p;
    if (p <= m_keys[0].m_offset)
    {
        out = m_keys[0].m_value;
        return true;
    }
    for (usize k = 1; k < m_keys.Size(); ++k)
    {
        AnimationKey const& to = m_keys[k];
        // The first key at or past p closes the segment. With keys at 0, 0.5 and 1 and p at 0.75,
        // the segment is 0.5 to 1 and local is 0.5, eased by the key it leaves.
        if (to.m_offset < p)
            continue;
        AnimationKey const& from = m_keys[k - 1];
        f32 const span = to.m_offset - from.m_offset;
        f32 const local = span > 0.0f ? (p - from.m_offset) / span : 1.0f;
        out = InterpolateStyleValue(from.m_value, to.m_value, from.m_easing.Evaluate(local), context);
        return true;
    }
    // Reached when the keys stop short of p; the last one holds.
    out = m_keys[m_keys.Size() - 1].m_value;
    return true;
}

// ---- The action ----

StyleAnimation::StyleAnimation(UINode& node)
{
    // A node in an element table is kept by slot and generation, so ResolveNode can find it gone.
    // Without a table only the plain pointer is kept, and the node has to outlive this action.
    Node::ElementRef const ref = node.TakeElementRef();
    if (ref.table != nullptr)
    {
        m_table = core::RefPtr<ElementTable>(ref.table);
        m_node = ref;
    }
    else
        m_rawNode = &node;
    m_applyContext.lengths.fontSize = 16.0f;
    m_applyContext.lengths.rootFontSize = 16.0f;
}

StyleAnimation::~StyleAnimation() = default;

core::TypeInfo const& StyleAnimation::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<StyleAnimation> builder("StyleAnimation", "rtti::gui", &Action::StaticType());
        return builder.Build();
    }();
    return data.info;
}

UINode* StyleAnimation::ResolveNode() const
{
    if (!m_table)
        return m_rawNode;
    return static_cast<UINode*>(m_table->Resolve(m_node.slot, m_node.generation));
}

void StyleAnimation::SetTargetStyle(ResolvedStyle style, StyleApplyContext const& context)
{
    m_targetStyle = std::move(style);
    m_applyContext = context;
}

// Makes a track with two keys, one iteration and no animation name; the empty name is what sets a
// transition apart in RemoveTracks and Update. A running transition of the same property is
// replaced.
void StyleAnimation::StartTransition(StringView property, StyleValue from, StyleValue to, TransitionSpec const& declared)
{
    RemoveTracks(property, StringView());
    AnimationTrack track;
    track.m_property = String(property);
    track.m_duration = declared.m_duration;
    track.m_delay = declared.m_delay;
    track.m_iterations = 1.0f;
    // The backwards bit shows the from value during the delay, where the target style would
    // otherwise show through. After the end nothing is held and the target style takes over.
    track.m_fill = 2;
    // ValueNow eases by the key a segment leaves, so the last key's easing is not used and the
    // declared one sits on the first.
    Easing linear;
    linear.m_kind = 0;
    track.m_keys.PushBack(AnimationKey{0.0f, std::move(from), declared.m_easing});
    track.m_keys.PushBack(AnimationKey{1.0f, std::move(to), linear});
    m_tracks.PushBack(std::move(track));
}

// With a property, removes that property's transition and leaves keyframe tracks on it alone; with
// an empty property, goes by the animation name.
void StyleAnimation::RemoveTracks(StringView property, StringView animation)
{
    for (usize i = 0; i < m_tracks.Size();)
    {
        AnimationTrack const& track = m_tracks[i];
        bool const matches = !property.IsEmpty()
                                 ? track.m_animation.IsEmpty() && track.m_property.View() == property
                                 : track.m_animation.View() == animation;
        if (!matches)
        {
            ++i;
            continue;
        }
        // Noted before RemoveAt, which invalidates track. The index stays put, since another track
        // moves into its place.
        m_removed.PushBack(track.m_property);
        m_tracks.RemoveAt(i);
    }
}

bool StyleAnimation::TrackValue(StringView property, StyleValue& out) const
{
    StyleInterpolationContext const context = InterpolationContext();
    // Runs from the back, so the last track with a value answers, the same one whose override wins
    // in ApplyNow.
    for (usize i = m_tracks.Size(); i > 0; --i)
    {
        AnimationTrack const& track = m_tracks[i - 1];
        if (track.m_property.View() == property && track.ValueNow(out, &context))
            return true;
    }
    return false;
}

StyleInterpolationContext StyleAnimation::InterpolationContext() const
{
    StyleInterpolationContext context;
    context.lengths = m_applyContext.lengths;
    if (UINode const* node = ResolveNode())
        context.boxSize = node->GetSize();
    return context;
}

// Starts from the target style each time instead of the previous result, so a track that has gone
// leaves nothing behind. A vanished node stops the action for good.
void StyleAnimation::ApplyNow()
{
    UINode* const node = ResolveNode();
    if (node == nullptr)
    {
        m_stopped = true;
        return;
    }
    StyleInterpolationContext const context = InterpolationContext();
    ResolvedStyle style = m_targetStyle;
    StyleValue value;
    for (AnimationTrack const& track : m_tracks)
    {
        if (track.ValueNow(value, &context))
            style.Override(track.m_property.View(), value);
    }
    OverlayMotion(*node, style, &context);
    // Emptied on each apply, so in Update a non-empty list after the cleanup means tracks went
    // since the first ApplyNow.
    m_removed.Clear();
    ApplyStyle(*node, style, m_applyContext.resources, m_applyContext.fonts, m_applyContext.lengths);
}

// Paused and endless tracks do not count, as their end may never come.
bool StyleAnimation::WaitsForEnd() const
{
    for (AnimationTrack const& track : m_tracks)
    {
        if (!track.m_paused && track.m_iterations >= 0.0f && !track.Ended())
            return true;
    }
    return false;
}

bool StyleAnimation::CanMoveTarget() const
{
    for (AnimationTrack const& track : m_tracks)
    {
        if (!IsPaintOnlyStyleProperty(track.m_property.View()))
            return true;
    }
    return false;
}

void StyleAnimation::Update(core::Duration elapsed)
{
    if (m_stopped)
        return;
    // Held while reports go out: a listener may remove the node or restyle
    // it and drop this action from the manager.
    core::RefPtr<StyleAnimation> const self(this);
    for (AnimationTrack& track : m_tracks)
    {
        // A paused track keeps its time but still applies its value below, and later resumes from
        // the same spot.
        if (!track.m_paused)
            track.m_time = AdvanceTrackTime(track.m_time, elapsed);
    }
    ApplyNow();
    if (m_stopped)
        return;
    Array<MotionEnd> reports;
    for (String const& name : m_animations)
    {
        bool any = false;
        bool all = true;
        f32 elapsedSeconds = 0.0f;
        for (AnimationTrack const& track : m_tracks)
        {
            if (track.m_animation.View() != name.View())
                continue;
            any = true;
            // An animation has ended when the tracks of its name all have; any keeps one without
            // tracks from counting as ended.
            all = all && track.Ended();
            // Tracks of one name share the duration and count of their spec, so the last one seen
            // will do: 2 seconds run 3 times report 6.
            elapsedSeconds = track.m_duration * track.m_iterations;
        }
        // A track held by its forwards bit stays ended on later frames. The name in m_ended keeps
        // the report to one until StartKeyframes or ForgetEnded drops it.
        if (any && all && !Contains(m_ended, name.View()))
        {
            m_ended.PushBack(name);
            reports.PushBack(MotionEnd{EventType::AnimationEnd, name, elapsedSeconds});
        }
    }
    for (usize i = 0; i < m_tracks.Size();)
    {
        AnimationTrack const& track = m_tracks[i];
        if (!track.Ended())
        {
            ++i;
            continue;
        }
        bool const transition = track.m_animation.IsEmpty();
        if (!transition && (track.m_fill & 1) != 0)
        {
            ++i;
            continue;
        }
        if (transition)
            reports.PushBack(MotionEnd{EventType::TransitionEnd, track.m_property, track.m_duration});
        m_removed.PushBack(track.m_property);
        m_tracks.RemoveAt(i);
    }
    // Applied before the reports, so that listeners meet the node without the removed tracks.
    if (!m_removed.IsEmpty())
        ApplyNow();
    UINode* const node = ResolveNode();
    if (node == nullptr)
        return;
    core::RefPtr<Node> const pin = node->PinWhileLive();
    for (MotionEnd const& report : reports)
    {
        // Asked again before each event, since an earlier listener may have removed the node; the
        // remaining reports are then dropped.
        if (ResolveNode() == nullptr)
            return;
        node->SendEvent(MotionEndEvent(report.m_type, node, report.m_name.View(), report.m_elapsed));
    }
    // Checked after the events, since a listener may have started another motion to wait for.
    if (ResolveNode() != nullptr && node->WatchesMotion() && !WaitsForEnd())
        node->MotionSettled();
}

// ---- Keyframe animations ----

void StyleAnimation::SortKeys(Array<AnimationKey>& keys)
{
    // An insertion sort, cheap for stops already in order, and stable. With two keys at 0.5,
    // ValueNow runs into the first and leaves from the second, which makes a jump.
    for (usize i = 1; i < keys.Size(); ++i)
    {
        usize j = i;
        while (j > 0 && keys[j - 1].m_offset > keys[j].m_offset)
        {
            AnimationKey moved = std::move(keys[j]);
            keys[j] = std::move(keys[j - 1]);
            keys[j - 1] = std::move(moved);
            --j;
        }
    }
}

// Clears the old tracks, the list entry and the ended mark of this name first, so a restart can
// report its end again. The stops are then regrouped into one track per property, appended after
// the tracks already running so that they win over them.
void StyleAnimation::StartKeyframes(AnimationSpec const& declared, Keyframes const& keyframes)
{
    StringView const name = declared.m_name.View();
    RemoveTracks(StringView(), name);
    RemoveFirst(m_animations, name);
    RemoveFirst(m_ended, name);
    Array<AnimationTrack> made;
    Array<StyleLonghand> longhands;
    for (KeyframeStop const& block : keyframes.stops)
    {
        // Needs its own pass, because the timing function may stand after the declarations it
        // governs. Text that does not parse keeps the easing found so far.
        Easing easing = declared.m_easing;
        for (StyleProperty const& declaration : block.properties)
        {
            if (declaration.name.View() != StringView(u8"animation-timing-function"))
                continue;
            if (Optional<Easing> const parsed = ParseEasing(declaration.value.View()))
                easing = *parsed;
        }
        for (StyleProperty const& declaration : block.properties)
        {
            if (declaration.name.View() == StringView(u8"animation-timing-function"))
                continue;
            longhands.Clear();
            if (!ExpandStyleShorthand(declaration.name.View(), declaration.value.View(), longhands))
                continue;
            for (StyleLonghand const& longhand : longhands)
            {
                StyleValue value = ResolvedStyle::ParseLonghand(longhand.name.View(), longhand.value.View());
                if (value.kind == StyleValueKind::None)
                    continue;
                AnimationTrack* track = nullptr;
                for (AnimationTrack& existing : made)
                {
                    if (existing.m_property.View() == longhand.name.View())
                        track = &existing;
                }
                if (track == nullptr)
                {
                    AnimationTrack fresh;
                    fresh.m_property = longhand.name;
                    fresh.m_animation = declared.m_name;
                    fresh.m_duration = declared.m_duration;
                    fresh.m_delay = declared.m_delay;
                    fresh.m_iterations = declared.m_iterations;
                    fresh.m_direction = declared.m_direction;
                    fresh.m_fill = declared.m_fill;
                    fresh.m_paused = declared.m_playState == 1;
                    made.PushBack(std::move(fresh));
                    // Taken after PushBack, which may move the elements.
                    track = &made[made.Size() - 1];
                }
                track->m_keys.PushBack(AnimationKey{block.offset, std::move(value), easing});
            }
        }
    }
    for (AnimationTrack& track : made)
    {
        SortKeys(track.m_keys);
        // The computed value is the implicit first or last key.
        if (StyleValue const* computed = m_targetStyle.Value(track.m_property.View()))
        {
            // A track whose only stop is at 0.5 gets the computed value at 0 and at 1, so it
            // leaves the node's style and returns to it. Key 0 exists, because a track is made
            // only when a key follows.
            if (track.m_keys[0].m_offset > 0.0f)
                track.m_keys.Insert(0, AnimationKey{0.0f, *computed, declared.m_easing});
            if (track.m_keys[track.m_keys.Size() - 1].m_offset < 1.0f)
                track.m_keys.PushBack(AnimationKey{1.0f, *computed, declared.m_easing});
        }
        m_tracks.PushBack(std::move(track));
    }
    // Listed even when no stop made a track, and kept past the end, so RunsKeyframes stays true
    // until StopKeyframes.
    m_animations.PushBack(declared.m_name);
}

// Leaves m_ended alone, so HasEnded still answers for a stopped animation until ForgetEnded.
void StyleAnimation::StopKeyframes(StringView name)
{
    RemoveTracks(StringView(), name);
    RemoveFirst(m_animations, name);
}

void StyleAnimation::SetPaused(StringView name, bool paused)
{
    for (AnimationTrack& track : m_tracks)
    {
        if (track.m_animation.View() == name)
            track.m_paused = paused;
    }
}

bool StyleAnimation::RunsKeyframes(StringView name) const
{
    return Contains(m_animations, name);
}

bool StyleAnimation::HasEnded(StringView name) const
{
    return Contains(m_ended, name);
}

void StyleAnimation::ForgetEnded(StringView name)
{
    RemoveFirst(m_ended, name);
}

} // namespace foundation::gui
