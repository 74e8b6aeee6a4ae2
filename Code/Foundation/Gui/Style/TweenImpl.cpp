// Tweens: configuration, cycle timing and springs.
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Nodes/DataModel.h"
#include "Foundation/Gui/Style/ResolvedStyle.h"
#include "Foundation/Gui/Style/Tween.h"
#include "Foundation/Gui/Widgets/UINode.h"
#include "Foundation/Script/ScriptDelegate.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>

namespace foundation::gui
{

// Moves one node property or data model value from a start to an end over time, along an easing
// curve or a damped spring. Start resets the run and claims the property; the first Update past
// the delay binds it as style motion (1), reflected property (2) or data model value (3), and
// later Updates turn the clock into progress and write it. Style motion gets only its progress
// from the tween, and OverlayMotion does the mixing over the computed style. The ids handed out
// here let a tween notice that another has taken its property and stop; counting starts at 1
// because Cancel uses 0 to release a claim.
u64 NextTweenOwner()
{
    static std::atomic<u64> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

namespace
{

// Non-finite values count as the floor; NaN lands there too.
f32 FiniteAtLeast(f32 value, f32 floor)
{
    return std::isfinite(value) && value > floor ? value : floor;
}

// Tween texts are parsed against a fixed font size of 16, not the font size of the node being
// moved.
LengthContext TweenLengths()
{
    LengthContext lengths;
    lengths.fontSize = 16.0f;
    lengths.rootFontSize = 16.0f;
    return lengths;
}

// The node supplies the box size for mixing lengths; without a node the context keeps its default
// box.
StyleInterpolationContext TweenInterpolation(Node const* node)
{
    StyleInterpolationContext context;
    context.lengths = TweenLengths();
    if (node != nullptr)
        context.boxSize = node->GetSize();
    return context;
}

// The type test is what makes the cast valid. Null and nodes that are not a UINode both give null,
// which sends Bind on to the reflected property.
UINode* TweenUINodeOf(Node* node)
{
    if (node == nullptr || !core::IsSameOrDerivedFrom(&node->GetType(), UINode::StaticType()))
        return nullptr;
    return static_cast<UINode*>(node);
}

// The whole text as a number, blanks around it allowed.
bool TweenNumber(StringView text, f64& out)
{
    usize begin = 0;
    usize end = text.Size();
    auto blank = [](char8_t c) { return c == u8' ' || c == u8'\t' || c == u8'\r' || c == u8'\n'; };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    // Empty or all-blank text is no number, and stopping here also keeps the read of *first below
    // inside the text.
    if (begin == end)
        return false;
    char const* first = reinterpret_cast<char const*>(text.Data()) + begin;
    char const* last = reinterpret_cast<char const*>(text.Data()) + end;
    // from_chars takes no leading "+".
    if (*first == '+')
        ++first;
    f64 value = 0.0;
    std::from_chars_result const result = std::from_chars(first, last, value);
    // Parsing must reach the end of the trimmed text, so " 12 " gives 12 while "12px" fails. On
    // failure out is left untouched.
    if (result.ec != std::errc() || result.ptr != last)
        return false;
    out = value;
    return true;
}

// Casting a float outside the i32 range is undefined behaviour, so such values clamp and NaN
// becomes 0.
i32 SaturatedInt(f32 value)
{
    if (!(value == value))
        return 0;
    // The bound is 2^31 because the largest i32, 2147483647, has no exact float; every float below
    // 2^31 fits.
    if (value >= 2147483648.0f)
        return std::numeric_limits<i32>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<i32>::min();
    return static_cast<i32>(value);
}

} // namespace

// A duration of zero is allowed: Update then jumps to the end on the first step past the delay.
Tween::Tween(String property, String target, f32 duration, Easing easing)
    : m_duration(FiniteAtLeast(duration, 0.0f)), m_easing(easing), m_owner(NextTweenOwner()),
      m_property(std::move(property)), m_target(std::move(target))
{
    // The property never changes, so neither does what it can move.
    m_movesTarget = !IsPaintOnlyStyleProperty(m_property.View());
}

Tween::~Tween() = default;

core::TypeInfo const& Tween::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<Tween> builder("Tween", "rtti::gui", &Action::StaticType());
        builder.Method<&Tween::FromScript>("from")
            .Method<&Tween::DelayScript>("delay")
            .Method<&Tween::RepeatScript>("repeats")
            .Method<&Tween::PingPongScript>("pingPong")
            .Method<&Tween::EaseScript>("ease")
            .Method<&Tween::WholeScript>("whole")
            .Method<&Tween::SpringScript>("spring")
            .Method<&Tween::OnFinishedScript>("onFinished")
            .Method<&Tween::Retarget>("retarget")
            .Method<&Tween::Cancel>("cancel")
            .Method<&Tween::IsFinished>("isDone");
        return builder.Build();
    }();
    return data.info;
}

// The text is copied and parsed only in Bind, once the kind of property is known. If it does not
// parse there, the tween starts from the current value instead.
Tween& Tween::From(StringView text)
{
    m_fromText = String(text);
    m_hasFrom = true;
    return *this;
}

Tween& Tween::Delay(f32 seconds)
{
    m_delay = FiniteAtLeast(seconds, 0.0f);
    return *this;
}

// 0 and 1 both play one cycle, and a negative count repeats forever as long as the duration is
// above zero.
Tween& Tween::Repeat(i32 count)
{
    m_repeat = count;
    return *this;
}

Tween& Tween::PingPong(bool on)
{
    m_pingPong = on;
    return *this;
}

Tween& Tween::Ease(Easing const& easing)
{
    m_easing = easing;
    // The remembered parameter belongs to the old curve. -1 lies outside 0..1, so EasedFrom skips
    // its Newton steps once and solves from scratch.
    m_solvedT = -1.0f;
    return *this;
}

Tween& Tween::Whole(bool on)
{
    m_whole = on;
    return *this;
}

// StepSpring divides by the mass, so its floor is above zero, while stiffness and damping may be
// 0.
Tween& Tween::Spring(f32 stiffness, f32 damping, f32 mass)
{
    m_spring = true;
    m_stiffness = FiniteAtLeast(stiffness, 0.0f);
    m_damping = FiniteAtLeast(damping, 0.0f);
    m_mass = FiniteAtLeast(mass, 0.0001f);
    return *this;
}

Tween& Tween::OnFinished(core::Function<void()> callback)
{
    m_onFinished = std::move(callback);
    return *this;
}

// Call this before Start, which claims the property on the model; without that claim the first
// bound Update finds another owner and ends the tween. A null model turns the tween back to its
// node.
Tween& Tween::TargetData(core::RefPtr<DataModel> model)
{
    m_dataModel = std::move(model);
    m_movesData = static_cast<bool>(m_dataModel);
    return *this;
}

// The script forms return this same tween, so calls can be chained from script.
core::RefPtr<Tween> Tween::FromScript(StringView text)
{
    return core::RefPtr<Tween>(&From(text));
}

core::RefPtr<Tween> Tween::DelayScript(f32 seconds)
{
    return core::RefPtr<Tween>(&Delay(seconds));
}

core::RefPtr<Tween> Tween::RepeatScript(i32 count)
{
    return core::RefPtr<Tween>(&Repeat(count));
}

core::RefPtr<Tween> Tween::PingPongScript(bool on)
{
    return core::RefPtr<Tween>(&PingPong(on));
}

// An unknown name selects the default easing; it does not keep the one set before.
core::RefPtr<Tween> Tween::EaseScript(StringView name)
{
    Optional<Easing> const parsed = ParseEasing(name);
    return core::RefPtr<Tween>(&Ease(parsed ? *parsed : Easing()));
}

core::RefPtr<Tween> Tween::WholeScript(bool on)
{
    return core::RefPtr<Tween>(&Whole(on));
}

core::RefPtr<Tween> Tween::SpringScript(f32 stiffness, f32 damping, f32 mass)
{
    return core::RefPtr<Tween>(&Spring(stiffness, damping, mass));
}

core::RefPtr<Tween> Tween::OnFinishedScript(core::RefPtr<script::IScriptDelegate> handler)
{
    // The callback owns the delegate for as long as the tween keeps the callback. A null handler
    // leaves an earlier callback in place.
    if (handler)
        OnFinished([handler = std::move(handler)] { (void)handler->Invoke(core::Span<core::Variant>()); });
    return core::RefPtr<Tween>(this);
}

// Spring velocity is counted in fractions of the distance per second, so a new distance needs it
// rescaled to keep the visible speed. At 2 per second over 100 units the value moves 200 units per
// second; over a new 50 units that is 4. If either distance is 0 the velocity stays as it is.
// Position returns to 0 because the current value becomes the new start.
void Tween::CarrySpeed(f32 oldDistance, f32 newDistance)
{
    if (oldDistance > 0.0f && newDistance > 0.0f)
        m_springVel = m_springVel * oldDistance / newDistance;
    m_springPos = 0.0f;
}

void Tween::Retarget(StringView text)
{
    m_target = String(text);
    // Read from the stored copy: the text may be a view of the target just replaced.
    text = m_target.View();
    Node* const node = ResolveTarget();
    // Before binding, storing the target is enough, since Bind parses m_target when the delay is
    // over.
    if ((node == nullptr && !m_dataModel) || m_binding == 0)
        return;
    // The clock goes back to the end of the delay, so the new leg gets the full duration without
    // waiting again. A spring moves by frame time and needs no such reset.
    if (!m_spring)
        m_elapsed = detail::ActionDuration(m_delay);
    // A spring uses its raw position, not the clamped m_progress, so a value caught in overshoot
    // is carried on from where it really is.
    f32 const p = m_spring ? m_springPos : Eased(m_progress);
    if (m_binding == 3 || m_binding == 2)
    {
        core::Variant next;
        if (m_binding == 3)
        {
            f64 number = 0.0;
            if (!TweenNumber(text, number))
                return;
            next = core::Variant::From<f64>(number);
        }
        else
        {
            if (node == nullptr)
                return;
            next = detail::ParseForProperty(*m_reflected, text, TweenLengths());
            if (next.IsEmpty())
                return;
        }
        // The current value and the old distance both need the old ends, so they are computed
        // before the ends are replaced. Halfway from 0 to 100, a retarget to 200 continues from 50
        // to 200.
        core::Variant current = Mix(m_fromValue, m_toValue, p);
        CarrySpeed(Distance(m_fromValue, m_toValue), Distance(current, next));
        m_fromValue = std::move(current);
        m_toValue = std::move(next);
        // The cached float ends must follow the new values, or the fast write path would keep
        // mixing the old ones.
        NoteEnds();
        return;
    }
    UINode* const ui = TweenUINodeOf(node);
    MotionValue* const motion = ui != nullptr ? ui->FindMotion(m_property.View()) : nullptr;
    // The motion may be gone or belong to a newer tween, and then it is not this tween's to
    // redirect.
    if (motion == nullptr || motion->m_owner != m_owner)
        return;
    StyleValue next = ResolvedStyle::ParseLonghand(m_property.View(), text);
    if (next.kind == StyleValueKind::None)
        return;
    StyleInterpolationContext const context = TweenInterpolation(node);
    // The value is mixed afresh from m_progress because m_current dates from the last
    // OverlayMotion and progress may have moved since. Without a resolved start the last shown
    // value serves, and before any overlay the old target does.
    StyleValue current;
    if (motion->m_resolvedFrom)
        current = InterpolateStyleValue(*motion->m_resolvedFrom, motion->m_to, motion->m_progress, &context);
    else if (motion->m_current)
        current = *motion->m_current;
    else
        current = motion->m_to;
    CarrySpeed(motion->m_resolvedFrom ? Distance(*motion->m_resolvedFrom, motion->m_to) : 0.0f,
               Distance(current, next));
    motion->m_from = std::move(current);
    motion->m_to = std::move(next);
    // Progress 0 with the current value as start keeps the picture where it was, so the change of
    // target causes no jump.
    motion->m_progress = 0.0f;
    node->MarkStyleMotionDirty();
}

// Lets go of the property only if this tween still owns it, so a newer tween is not disturbed.
// Style motion is removed, which ends its override of the computed style; reflected and data
// values stay as last written. Neither m_onFinished nor FireDone runs from here.
void Tween::Cancel()
{
    if (m_dataModel && m_dataModel->TweenOwnerOf(m_property.View()) == m_owner)
        m_dataModel->ClaimTween(m_property.View(), 0);
    else if (m_binding == 1)
    {
        UINode* const ui = TweenUINodeOf(ResolveTarget());
        MotionValue const* const motion = ui != nullptr ? ui->FindMotion(m_property.View()) : nullptr;
        if (motion != nullptr && motion->m_owner == m_owner)
            ui->RemoveMotion(m_property.View());
    }
    m_done = true;
}

// Clears all state of an earlier run, so one tween can be started again and will bind anew.
void Tween::Start()
{
    m_elapsed = 0;
    m_overrun = 0.0f;
    m_done = false;
    m_springPos = 0.0f;
    m_springVel = 0.0f;
    m_progress = 0.0f;
    m_binding = 0;
    m_floatWrite = nullptr;
    m_solvedT = -1.0f;
    // The claim is made now, not after the delay, so an older tween on the same model property
    // stops at its next bound Update even while this one is still waiting.
    if (m_dataModel)
        m_dataModel->ClaimTween(m_property.View(), m_owner);
    else
        ReplaceOthersOf(*this);
}

void Tween::Finish()
{
    // Set before the callback, so code called from it already sees the tween as done.
    m_done = true;
    if (m_onFinished)
        m_onFinished();
    FireDone();
}

// Progress moves little from frame to frame: Newton from the last frame's
// parameter meets the curve's own tolerance in a step or two, where a cold
// solve from t = x may fall through to bisection. The ends stay exact.
// Inlined into the step; `solvedT` is the tween's last parameter.
[[gnu::always_inline]] inline f32 EasedFrom(Easing const& easing, f32& solvedT, f32 x)
{
    // Only kind 1 needs solving for the curve parameter; other kinds, and inputs at or beyond 0
    // and 1, are evaluated directly.
    if (easing.m_kind != 1 || !(x > 0.0f && x < 1.0f))
        return easing.Evaluate(x);
    f32 const x1 = easing.m_x1;
    f32 const x2 = easing.m_x2;
    f32 t = solvedT;
    // Four Newton steps at most. A parameter outside 0..1, including the -1 set by Start and Ease,
    // leaves the loop for the full solve.
    for (int i = 0; i < 4 && t >= 0.0f && t <= 1.0f; ++i)
    {
        f32 const error = Easing::BezierAt(t, x1, x2) - x;
        if (std::fabs(error) < 1e-6f)
        {
            solvedT = t;
            return Easing::BezierAt(t, easing.m_y1, easing.m_y2);
        }
        f32 const slope = Easing::BezierSlope(t, x1, x2);
        // Dividing by a nearly flat slope would throw t far off, so the full solve takes over.
        if (std::fabs(slope) < 1e-6f)
            break;
        t -= error / slope;
    }
    solvedT = easing.SolveForX(x);
    return Easing::BezierAt(solvedT, easing.m_y1, easing.m_y2);
}

f32 Tween::Eased(f32 x)
{
    return EasedFrom(m_easing, m_solvedT, x);
}

// Semi-implicit Euler in steps of at most 1/240 s: the new velocity moves
// the position.
void Tween::StepSpring(f32 seconds)
{
    // From 2^15 s on the float remainder no longer counts sub-steps off
    // (from 2^17 s not at all, and the loop would never end). A frame of
    // nine hours leaves a damped spring at rest on its target; an undamped
    // one has no place that long a frame could keep, so it rests too.
    constexpr f32 kLongestCountedFrame = 32768.0f;
    if (seconds >= kLongestCountedFrame)
    {
        m_springPos = 1.0f;
        m_springVel = 0.0f;
        return;
    }
    f32 left = seconds;
    while (left > 0.0f)
    {
        // The last step takes what remains: a 10 ms frame runs two steps of about 4.17 ms and one
        // of about 1.67 ms. Short steps keep the motion steady when frames are long.
        f32 const d = left < 1.0f / 240.0f ? left : 1.0f / 240.0f;
        // The spring pulls towards 1, the target in progress units, and damping works against the
        // velocity.
        f32 const a = (-m_stiffness * (m_springPos - 1.0f) - m_damping * m_springVel) / m_mass;
        m_springVel += a * d;
        m_springPos += m_springVel * d;
        left -= d;
    }
}

// Bind gives a pinned property no style motion and writes the reflected property instead. A name
// without a style slot counts as not pinned.
bool Tween::PinnedByCode(Node const& node, StringView name)
{
    Optional<StyleSlot> const slot = StyleSlotNamed(name);
    return slot && node.IsStylePinned(*slot);
}

core::PropertyInfo const* Tween::FindReflected(Node const& node, StringView name)
{
    // The search runs from the node's own type up to its bases, so a derived property wins over a
    // base property of the same name.
    for (core::TypeInfo const* type = &node.GetType(); type != nullptr; type = type->base)
    {
        for (u32 p = 0; p < type->propertyCount; ++p)
        {
            core::PropertyInfo const& property = type->properties[p];
            bool cssNamed = false;
            for (u32 a = 0; a < property.attributeCount; ++a)
            {
                core::Attribute const& attribute = property.attributes[a];
                if (attribute.name == nullptr ||
                    StringView(reinterpret_cast<char8_t const*>(attribute.name)) != StringView(u8"css"))
                    continue;
                // The first "css" attribute decides the css name, and later ones are not looked
                // at. The property's own name is accepted as well.
                cssNamed = attribute.value.Is<String>() &&
                           StringView(*static_cast<String const*>(attribute.value.Data())) == name;
                break;
            }
            if (cssNamed || (property.name != nullptr &&
                             StringView(reinterpret_cast<char8_t const*>(property.name)) == name))
                return &property;
        }
    }
    return nullptr;
}

// Style motion is tried first, then the reflected property. False means the property cannot be
// tweened, and Update then ends the tween without running its callback.
bool Tween::Bind(Node& node)
{
    UINode* const ui = TweenUINodeOf(&node);
    if (ui != nullptr && detail::FindStyleProperty(m_property.View()) != nullptr &&
        !PinnedByCode(node, m_property.View()))
    {
        MotionValue motion;
        motion.m_to = ResolvedStyle::ParseLonghand(m_property.View(), m_target.View());
        if (motion.m_to.kind == StyleValueKind::None)
            return false;
        if (m_hasFrom)
        {
            StyleValue from = ResolvedStyle::ParseLonghand(m_property.View(), m_fromText.View());
            // A start text that does not parse leaves m_from empty, and OverlayMotion then starts
            // from the computed or initial value.
            if (from.kind != StyleValueKind::None)
                motion.m_from = std::move(from);
        }
        else if (MotionValue const* shown = ui->FindMotion(m_property.View()); shown != nullptr && shown->m_current)
        {
            // A tween over a running one starts from what is on screen.
            StyleInterpolationContext const context = TweenInterpolation(&node);
            motion.m_from = shown->m_resolvedFrom ? InterpolateStyleValue(*shown->m_resolvedFrom, shown->m_to,
                                                                          shown->m_progress, &context)
                                                  : *shown->m_current;
        }
        motion.m_name = m_property;
        motion.m_owner = m_owner;
        // The motion carries this tween's id, which is how Update, Retarget and Cancel later tell
        // whether it is still theirs.
        ui->SetMotion(std::move(motion));
        m_binding = 1;
        return true;
    }
    m_reflected = FindReflected(node, m_property.View());
    m_floatWrite = nullptr;
    if (m_reflected == nullptr || m_reflected->set == nullptr)
        return false;
    // The typed write passes a plain f32 without a Variant. It is set up only for writable f32
    // properties, and a null m_floatWrite sends Write down the general path.
    if (m_reflected->type == &core::TypeOf<f32>() && !core::HasFlag(m_reflected->flags, core::PropertyFlags::ReadOnly))
        m_floatWrite = core::TypedWriteOf(*m_reflected);
    LengthContext const lengths = TweenLengths();
    m_toValue = detail::ParseForProperty(*m_reflected, m_target.View(), lengths);
    if (m_toValue.IsEmpty())
        return false;
    if (m_hasFrom)
        m_fromValue = detail::ParseForProperty(*m_reflected, m_fromText.View(), lengths);
    // With no usable start text the tween begins at the property's present value, read now and not
    // at Start, so changes made during the delay count.
    if (!m_hasFrom || m_fromValue.IsEmpty())
    {
        m_fromValue = m_reflected->get != nullptr
                          ? m_reflected->get(core::Instance(static_cast<void*>(&node), &node.GetType()))
                          : core::Variant();
    }
    NoteEnds();
    m_binding = 2;
    return true;
}

// Only numbers can be tweened in a data model, so a target text that is not one fails the binding.
// A usable start text wins over the model's current number, and a current value that is not a
// number counts as 0.
bool Tween::BindData()
{
    f64 to = 0.0;
    if (!TweenNumber(m_target.View(), to))
        return false;
    core::Variant const current = m_dataModel->Peek(m_property.View());
    f64 from = 0.0;
    bool const numeric = detail::NumberOf(current, from);
    if (!numeric)
        from = 0.0;
    f64 given = 0.0;
    if (m_hasFrom && TweenNumber(m_fromText.View(), given))
        from = given;
    // Mixing is done in f64, and the model's own type is kept so that each write can convert back
    // to it. Bools and values that are not numbers are written as f64.
    m_dataType = numeric && !current.Is<bool>() ? current.Type() : &core::TypeOf<f64>();
    if (m_dataType == nullptr)
        m_dataType = &core::TypeOf<f64>();
    m_fromValue = core::Variant::From<f64>(from);
    m_toValue = core::Variant::From<f64>(to);
    NoteEnds();
    m_binding = 3;
    return true;
}

// Caches the ends as plain floats for the fast path. It must run after every change to m_fromValue
// or m_toValue.
void Tween::NoteEnds()
{
    m_floatEnds = m_fromValue.Is<f32>() && m_toValue.Is<f32>();
    m_fromFloat = m_floatEnds ? *static_cast<f32 const*>(m_fromValue.Data()) : 0.0f;
    m_toFloat = m_floatEnds ? *static_cast<f32 const*>(m_toValue.Data()) : 0.0f;
}

// The value the Variant path would hand the setter, without the Variant.
[[gnu::always_inline]] inline void Tween::WriteFloat(Node& node, f32 eased)
{
    f32 const value = m_fromFloat + (m_toFloat - m_fromFloat) * eased;
    (void)m_floatWrite(core::Instance(static_cast<void*>(&node), &node.GetType()), &value);
}

void Tween::Write(Node* node, f32 eased)
{
    if (m_binding == 3)
    {
        core::Variant value = Mix(m_fromValue, m_toValue, eased);
        if (m_whole)
        {
            f64 number = 0.0;
            (void)detail::NumberOf(value, number);
            f32 const v = static_cast<f32>(number);
            // Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
            value = core::Variant::From<f64>(static_cast<f64>(v < 0.0f ? -std::floor(0.5f - v) : std::floor(v + 0.5f)));
        }
        core::Variant converted = ConvertVariant(value, *m_dataType);
        // If the value cannot be converted to the model's type, the unconverted number is written.
        m_dataModel->Set(m_property.View(), converted.IsEmpty() ? std::move(value) : std::move(converted));
        return;
    }
    if (node == nullptr)
        return;
    if (m_binding == 2 && m_floatEnds && m_floatWrite != nullptr)
    {
        WriteFloat(*node, eased);
        return;
    }
    if (m_binding == 1)
    {
        // Bind chooses binding 1 only for a UINode, so the cast holds. The motion already has both
        // ends, and only progress changes per frame.
        if (MotionValue* motion = static_cast<UINode*>(node)->FindMotion(m_property.View()))
        {
            motion->m_progress = eased;
            node->MarkStyleMotionDirty();
        }
        return;
    }
    if (m_binding == 2 && m_reflected != nullptr && !core::HasFlag(m_reflected->flags, core::PropertyFlags::ReadOnly))
        (void)m_reflected->set(core::Instance(static_cast<void*>(node), &node->GetType()),
                               m_floatEnds ? core::Variant::From<f32>(m_fromFloat + (m_toFloat - m_fromFloat) * eased)
                                           : Mix(m_fromValue, m_toValue, eased));
}

void Tween::Update(core::Duration elapsed)
{
    if (m_done)
        return;
    // Held: a write may run listeners that drop the node.
    // The manager hands over the target it resolved and holds for this step.
    Node* const node = m_heldTarget != nullptr ? m_heldTarget : ResolveTarget();
    // The tween had a node and it is gone, so it ends without its callback. A tween that was never
    // aimed at a node goes on and just keeps time.
    if (!m_movesData && HasNodeTarget() && node == nullptr)
    {
        m_done = true;
        return;
    }
    // A target the manager already holds needs no second pin; one resolved here is kept alive
    // until this step returns.
    core::RefPtr<Node> const pin =
        node != nullptr && node != m_heldTarget ? node->PinWhileLive() : core::RefPtr<Node>();
    f32 const s = detail::ActionSeconds(elapsed);
    m_elapsed = detail::AddActionTime(m_elapsed, elapsed);
    // In double: the exact sum rounded once, as in float the cycle due on
    // this frame could still fall short of its end.
    f64 const t = detail::ActionClockSeconds(m_elapsed) - static_cast<f64>(m_delay);
    // Still inside the delay. The test is written so that NaN returns here too.
    if (!(t >= 0.0))
        return;
    if (m_binding == 0)
    {
        // A tween aimed at nothing only keeps its time.
        bool const bound = m_movesData ? BindData() : (node != nullptr ? Bind(*node) : true);
        if (!bound)
        {
            m_done = true;
            return;
        }
    }
    // Another tween has claimed this model property since, so this one stops without writing or
    // calling back.
    if (m_binding == 3 && m_dataModel->TweenOwnerOf(m_property.View()) != m_owner)
    {
        m_done = true;
        return;
    }
    if (m_binding == 1)
    {
        MotionValue const* const motion = static_cast<UINode*>(node)->FindMotion(m_property.View());
        // A removed motion or one with another owner means the property was cancelled or taken
        // over.
        if (motion == nullptr || motion->m_owner != m_owner)
        {
            m_done = true;
            return;
        }
    }
    if (m_spring)
    {
        // On the frame that crosses the delay only the time past it counts: with a delay of 0.5 s
        // and a 0.02 s frame ending at 0.51 s, the spring moves 0.01 s.
        StepSpring(static_cast<f64>(s) < t ? s : static_cast<f32>(t));
        bool const diverged = !std::isfinite(m_springPos) || !std::isfinite(m_springVel);
        // Rest needs both a small distance and a small speed, since a spring swinging through its
        // target is close but still fast. A spring that runs out of finite numbers is put on its
        // target as well.
        if (diverged || (std::fabs(1.0f - m_springPos) < 0.001f && std::fabs(m_springVel) < 0.001f))
        {
            m_springPos = 1.0f;
            m_springVel = 0.0f;
            m_progress = 1.0f;
            Write(node, 1.0f);
            Finish();
            return;
        }
        // Stored progress is clamped to 0..1, but the raw position is written, so overshoot stays
        // visible. Duration, repeats and ping-pong play no part for a spring.
        m_progress = m_springPos < 0.0f ? 0.0f : (m_springPos > 1.0f ? 1.0f : m_springPos);
        Write(node, m_springPos);
        return;
    }
    i32 const cycles = m_repeat > 1 ? m_repeat : 1;
    bool finished = false;
    // Kept in floating point: a forever-repeating tween counts past any integer.
    f64 cycle = 0.0;
    f32 p = 0.0f;
    if (m_duration <= 0.0f)
    {
        finished = true;
        cycle = static_cast<f64>(cycles - 1);
        p = 1.0f;
        // With no duration, all the time past the delay is left over.
        m_overrun = static_cast<f32>(t);
    }
    else
    {
        f64 const q = t / static_cast<f64>(m_duration);
        // A negative repeat count never gets here. With a duration of 0.5 s and 2 repeats, t = 1.1
        // gives q = 2.2, so the tween ends in cycle 1 with p = 1 and 0.1 s left over.
        if (m_repeat >= 0 && q >= static_cast<f64>(cycles))
        {
            finished = true;
            cycle = static_cast<f64>(cycles - 1);
            p = 1.0f;
            m_overrun = static_cast<f32>(t - static_cast<f64>(m_duration) * static_cast<f64>(cycles));
        }
        else
        {
            // floor(q) for q in [-0, 1), signed zero included, without the
            // library's floor: q is never NaN or below -0 here.
            cycle = q < 1.0 ? q * 0.0 : std::floor(q);
            p = static_cast<f32>(q - cycle);
            if (!(p >= 0.0f && p <= 1.0f))
                p = 0.0f;
        }
    }
    // Odd cycles, counted from 0, play backwards. At a duration of 0.5 s, t = 0.6 gives cycle 1
    // and p = 0.2, so progress is 0.8. A ping-pong with an even repeat count therefore finishes
    // back at its start.
    bool const backwards = m_pingPong && std::fmod(cycle, 2.0) == 1.0;
    m_progress = backwards ? 1.0f - p : p;
    f32 const eased = EasedFrom(m_easing, m_solvedT, m_progress);
    // The usual float case skips the branches of Write; its condition must match the one there.
    if (m_binding == 2 && m_floatEnds && m_floatWrite != nullptr && node != nullptr) [[likely]]
        WriteFloat(*node, eased);
    else
        Write(node, eased);
    // Finish comes after the last write, so the callback finds the end value already in place.
    if (finished)
        Finish();
}

// Three cycles of 0.5 s after a 0.2 s delay give 1.7 s. An endless tween counts as one cycle, and
// spring settings do not enter the sum.
core::Duration Tween::GetTotalTime()
{
    f32 const cycles = static_cast<f32>(m_repeat > 1 ? m_repeat : 1);
    return detail::ActionDuration(cycles * m_duration + m_delay);
}

bool Tween::CanMoveTarget() const
{
    return m_movesTarget;
}

void Tween::OnTargetChange()
{
    // Aiming again at the same node (as running a created tween does) is not
    // another tween of it.
    if (Action::m_target != nullptr && Action::m_target != m_aimedAt)
        Action::m_target->NoteTweenAimed();
    // Updated for a null target too, so aiming away and back again counts as a new aim.
    m_aimedAt = Action::m_target;
}

// The time past the end of the last cycle, set when a timed tween finishes. It stays zero for
// springs.
core::Duration Tween::GetOverrun() const
{
    return detail::ActionDuration(m_overrun);
}

// t is not clamped, so a spring position of 1.1 between 0 and 100 gives about 110. Both ends must
// have the same type to be blended.
core::Variant Tween::Mix(core::Variant const& a, core::Variant const& b, f32 t)
{
    if (a.Is<f32>() && b.Is<f32>())
    {
        f32 const x = *static_cast<f32 const*>(a.Data());
        f32 const y = *static_cast<f32 const*>(b.Data());
        return core::Variant::From<f32>(x + (y - x) * t);
    }
    if (a.Is<f64>() && b.Is<f64>())
    {
        f64 const x = *static_cast<f64 const*>(a.Data());
        f64 const y = *static_cast<f64 const*>(b.Data());
        return core::Variant::From<f64>(x + (y - x) * static_cast<f64>(t));
    }
    if (a.Is<i32>() && b.Is<i32>())
    {
        f32 const x = static_cast<f32>(*static_cast<i32 const*>(a.Data()));
        f32 const y = static_cast<f32>(*static_cast<i32 const*>(b.Data()));
        // Rounded to the nearest integer, so 0 to 10 at 0.26 gives 3. Overshoot can leave the i32
        // range, hence the saturating cast.
        return core::Variant::From<i32>(SaturatedInt(std::round(x + (y - x) * t)));
    }
    if (a.Is<core::Color>() && b.Is<core::Color>())
    {
        core::Color const& x = *static_cast<core::Color const*>(a.Data());
        core::Color const& y = *static_cast<core::Color const*>(b.Data());
        return core::Variant::From(core::Color(x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
                                               x.a + (y.a - x.a) * t));
    }
    if (a.Is<core::Float2>() && b.Is<core::Float2>())
    {
        core::Float2 const& x = *static_cast<core::Float2 const*>(a.Data());
        core::Float2 const& y = *static_cast<core::Float2 const*>(b.Data());
        return core::Variant::From(core::Float2(x.x + (y.x - x.x) * t, x.y + (y.y - x.y) * t));
    }
    // Other or differing types cannot be blended and switch from a to b at the halfway point.
    return t < 0.5f ? a : b;
}

// Measures how far apart two ends are, for CarrySpeed. Zero also stands for types without a
// measure here, and the spring velocity is then not rescaled.
f32 Tween::Distance(core::Variant const& a, core::Variant const& b)
{
    if (a.Is<f32>() && b.Is<f32>())
        return std::fabs(*static_cast<f32 const*>(b.Data()) - *static_cast<f32 const*>(a.Data()));
    if (a.Is<f64>() && b.Is<f64>())
        return static_cast<f32>(std::fabs(*static_cast<f64 const*>(b.Data()) - *static_cast<f64 const*>(a.Data())));
    if (a.Is<i32>() && b.Is<i32>())
        return std::fabs(static_cast<f32>(*static_cast<i32 const*>(b.Data())) -
                         static_cast<f32>(*static_cast<i32 const*>(a.Data())));
    if (a.Is<core::Float2>() && b.Is<core::Float2>())
    {
        core::Float2 const& x = *static_cast<core::Float2 const*>(a.Data());
        core::Float2 const& y = *static_cast<core::Float2 const*>(b.Data());
        return std::hypot(y.x - x.x, y.y - x.y);
    }
    return 0.0f;
}

f32 Tween::Distance(StyleValue const& a, StyleValue const& b)
{
    if (a.kind != b.kind)
        return 0.0f;
    switch (a.kind)
    {
    case StyleValueKind::Number:
        return std::fabs(b.number - a.number);
    case StyleValueKind::Length:
        // Lengths in different units cannot be subtracted without a context, so they count as
        // having no measurable distance.
        return a.length.unit == b.length.unit ? std::fabs(b.length.value - a.length.value) : 0.0f;
    case StyleValueKind::Color:
    {
        f32 const dr = b.color.r - a.color.r;
        f32 const dg = b.color.g - a.color.g;
        f32 const db = b.color.b - a.color.b;
        f32 const da = b.color.a - a.color.a;
        return std::sqrt(dr * dr + dg * dg + db * db + da * da);
    }
    default:
        return 0.0f;
    }
}

void OverlayMotion(UINode& node, ResolvedStyle& style, StyleInterpolationContext const* context)
{
    for (MotionValue& motion : node.MotionValues())
    {
        StringView const name = motion.m_name.View();
        Optional<StyleValue> base;
        // The base is read on each call, before the override below, so a motion without its own
        // start follows changes in the computed style. The property's initial value stands in when
        // the style has none.
        if (StyleValue const* computed = style.Value(name))
            base = *computed;
        else if (StylePropertySpec const* known = detail::FindStyleProperty(name); known != nullptr && known->initialValue)
        {
            StyleValue initial = ResolvedStyle::ParseLonghand(name, StringView(known->initialValue));
            if (initial.kind != StyleValueKind::None)
                base = std::move(initial);
        }
        // An explicit start wins over the base.
        Optional<StyleValue> const& from = motion.m_from ? motion.m_from : base;
        StyleValue shown;
        if (from)
        {
            shown = InterpolateStyleValue(*from, motion.m_to, motion.m_progress, context);
            // Records the start really used, which Bind and Retarget need to work out the value on
            // screen.
            motion.m_resolvedFrom = *from;
        }
        else
        {
            // With nothing to start from, the target shows at once. The old resolved start is
            // cleared so that Bind and Retarget fall back to m_current.
            shown = motion.m_to;
            motion.m_resolvedFrom = Optional<StyleValue>();
        }
        // The override comes first because the next line moves the value out of shown.
        style.Override(name, shown);
        motion.m_current = std::move(shown);
    }
}

} // namespace foundation::gui
