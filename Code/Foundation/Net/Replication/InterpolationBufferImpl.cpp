/*
 * Stores timestamped snapshots of replicated component fields and writes the state at a requested
 * time back into a component. Record appends a snapshot shaped by a per-type Layout and prunes old
 * ones. Sample and SampleAll find the timeline, use Hold for a time outside its history where they
 * can, and otherwise SampleBracket, which blends the two snapshots around the time. Timelines
 * share one array, reached by a cursor that guesses the next one or by chains starting in m_first.
 * Const methods also write the cursor, the layouts and the kept blends, so concurrent calls on one
 * buffer need outside synchronization.
 */
#include "Foundation/Net/Replication/InterpolationBuffer.h"

#include "Foundation/Core/Math/Float.h"
#include "Foundation/Net/Replication/ReplicatedFields.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace foundation::net
{

using core::Float2;
using core::Float3;
using core::Float4;
using core::Quaternion;
using core::Variant;

namespace
{

// A matching type is not enough: SampleValue dereferences Data(), so a value without storage has
// to fail here too.
template <class T>
bool HoldsSample(Variant const& value)
{
    // The operations of this image answer with one comparison; Is also
    // answers for values made elsewhere.
    return (value.HasOpsOf<T>() || value.Is<T>()) && value.Data() != nullptr;
}

// Casts without checking, so the caller first establishes the type and a non-null Data(), as
// LerpFieldValue and LerpAs do. The reference points into the Variant and is good only as long as
// its value.
template <class T>
T const& SampleValue(Variant const& value)
{
    return *static_cast<T const*>(value.Data());
}

// The overloads share a name so that LerpAs, Hold and SampleBracket pick the arithmetic by type.
// For 2 and 10 at t = 0.25 the result is 2 + 8 * 0.25 = 4. Nothing clamps t here; SampleBracket
// passes a fraction between 0 and 1.
float Blend(float a, float b, float t)
{
    return a + (b - a) * t;
}
// The fraction is widened before the multiplication, so the difference of the two values keeps
// double precision.
double Blend(double a, double b, float t)
{
    return a + static_cast<double>(t) * (b - a);
}
Float2 Blend(Float2 a, Float2 b, float t)
{
    return Float2{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}
Float3 Blend(Float3 a, Float3 b, float t)
{
    return Float3{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}
Float4 Blend(Float4 a, Float4 b, float t)
{
    return Float4{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}
// Mixing the four components alone would leave a rotation off unit length, hence NLerp. It
// normalizes at t = 0 as well, which is why a held quaternion can differ from the recorded one.
Quaternion Blend(Quaternion a, Quaternion b, float t)
{
    return NLerp(a, b, t);
}

// `to` of another type than `from` counts as `from`.
template <class T>
Variant LerpAs(Variant const& from, Variant const& to, float t)
{
    T const& a = SampleValue<T>(from);
    // An empty `to` is treated the same way as one of another type: with `b` bound to `a` the
    // blend gives the older value back. A float 2 followed by a double 6 stays 2 at any fraction.
    T const& b = HoldsSample<T>(to) ? SampleValue<T>(to) : a;
    return Variant::From<T>(Blend(a, b, t));
}

} // namespace

// Compares addresses, so it matches the very TypeInfo objects that TypeOf returns; null gives
// false. The same six types appear in KeptAs, LerpFieldValue, kFloatsOf and the switches in Hold
// and SampleBracket, and a new one has to be added to each of them.
bool IsInterpolatableType(core::TypeInfo const* type)
{
    return type != nullptr &&
           (type == &core::TypeOf<float>() || type == &core::TypeOf<double>() || type == &core::TypeOf<Float2>() ||
            type == &core::TypeOf<Float3>() || type == &core::TypeOf<Float4>() || type == &core::TypeOf<Quaternion>());
}

// Looks at the declared property type alone. A property without an address also counts, although
// KeptAs stores it as a value: LerpFieldValue still blends it.
bool HasInterpolatableField(core::TypeInfo const& type)
{
    for (core::PropertyInfo const* property : ReplicatedProperties(type))
    {
        if (IsInterpolatableType(property->type))
            return true;
    }
    return false;
}

// Linear blend followed by normalization. The angular speed is not constant across t, but the
// result lies on the shorter arc between the two rotations.
Quaternion NLerp(Quaternion const& from, Quaternion const& to, float t)
{
    float const d = from.x * to.x + from.y * to.y + from.z * to.z + from.w * to.w;
    Quaternion target = to;
    // q and -q are the same rotation. With from = (0, 0, 0, 1) and to = (0, 0, 0, -1) the dot
    // product is -1; unflipped, the halfway blend would be all zeros, while flipped it stays (0,
    // 0, 0, 1).
    if (d < 0.0f)
    {
        target.x = -to.x;
        target.y = -to.y;
        target.z = -to.z;
        target.w = -to.w;
    }
    Quaternion r;
    r.x = from.x + (target.x - from.x) * t;
    r.y = from.y + (target.y - from.y) * t;
    r.z = from.z + (target.z - from.z) * t;
    r.w = from.w + (target.w - from.w) * t;
    float const length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    // Unit inputs with a dot product of at least 0 never blend shorter than about 0.707, so this
    // guards against inputs near zero: they come back unnormalized instead of being divided by
    // almost nothing.
    if (length > 1e-6f)
    {
        r.x /= length;
        r.y /= length;
        r.z /= length;
        r.w /= length;
    }
    return r;
}

// The type of `from` selects the blend and the type of the result. The first group of tests skips
// the slower Is; the second repeats the types through HoldsSample for values the first group did
// not recognize.
Variant LerpFieldValue(Variant const& from, Variant const& to, float t)
{
    // Values made in this image first, one comparison per type.
    if (from.Data() != nullptr)
    {
        if (from.HasOpsOf<float>())
            return LerpAs<float>(from, to, t);
        if (from.HasOpsOf<double>())
            return LerpAs<double>(from, to, t);
        if (from.HasOpsOf<Float2>())
            return LerpAs<Float2>(from, to, t);
        if (from.HasOpsOf<Float3>())
            return LerpAs<Float3>(from, to, t);
        if (from.HasOpsOf<Float4>())
            return LerpAs<Float4>(from, to, t);
        if (from.HasOpsOf<Quaternion>())
            return LerpAs<Quaternion>(from, to, t);
    }
    if (HoldsSample<float>(from))
        return LerpAs<float>(from, to, t);
    if (HoldsSample<double>(from))
        return LerpAs<double>(from, to, t);
    if (HoldsSample<Float2>(from))
        return LerpAs<Float2>(from, to, t);
    if (HoldsSample<Float3>(from))
        return LerpAs<Float3>(from, to, t);
    if (HoldsSample<Float4>(from))
        return LerpAs<Float4>(from, to, t);
    if (HoldsSample<Quaternion>(from))
        return LerpAs<Quaternion>(from, to, t);
    // Anything that cannot be blended, or has no data, steps instead: the older value is returned
    // whatever t is. With SampleBracket's choice of samples, such a field keeps it until the time
    // has passed the newer sample.
    return from;
}

// How a replicated field is kept: an interpolatable member as its raw
// floats, anything else as the value its getter gives.
enum class InterpolationKept : core::u8
{
    Float,
    Double,
    Float2,
    Float3,
    Float4,
    Quaternion,
    Value,
};

namespace
{

// Indexed by InterpolationKept, so the entries must follow the order of the enumerators. A Double
// takes two float slots for its eight bytes, and a Value takes none because it lives in the
// timeline's values.
constexpr core::u32 kFloatsOf[] = {1, 2, 2, 3, 4, 4, 0};

// Decides whether Record may copy a field's bytes straight from the object. Interpolation does not
// depend on the answer: a Float3 without an address is kept as a Variant and blended by
// LerpFieldValue.
InterpolationKept KeptAs(core::PropertyInfo const& property)
{
    // A member's getter copies it out; anything else may compute its value.
    if (property.address == nullptr || core::HasFlag(property.flags, core::PropertyFlags::Nested))
        return InterpolationKept::Value;
    core::TypeInfo const* type = property.type;
    if (type == &core::TypeOf<float>())
        return InterpolationKept::Float;
    if (type == &core::TypeOf<double>())
        return InterpolationKept::Double;
    if (type == &core::TypeOf<Float2>())
        return InterpolationKept::Float2;
    if (type == &core::TypeOf<Float3>())
        return InterpolationKept::Float3;
    if (type == &core::TypeOf<Float4>())
        return InterpolationKept::Float4;
    if (type == &core::TypeOf<Quaternion>())
        return InterpolationKept::Quaternion;
    return InterpolationKept::Value;
}

// Reads a field back from the float slots that Record filled. The general form has no body, so
// asking for a type without a specialization below fails at link time; a plain float is read
// directly by the callers.
template <class T>
T LoadKept(float const* f);
template <>
double LoadKept<double>(float const* f)
{
    // A slot is aligned for a float only, and its two halves are bytes of a double rather than
    // numbers, so the value is copied out instead of being read through a cast pointer.
    double value;
    std::memcpy(&value, f, sizeof value);
    return value;
}
template <>
Float2 LoadKept<Float2>(float const* f)
{
    return Float2{f[0], f[1]};
}
template <>
Float3 LoadKept<Float3>(float const* f)
{
    return Float3{f[0], f[1], f[2]};
}
template <>
Float4 LoadKept<Float4>(float const* f)
{
    return Float4{f[0], f[1], f[2], f[3]};
}
template <>
Quaternion LoadKept<Quaternion>(float const* f)
{
    // Record copies the member's bytes as they lie, so this order has to match the order of the
    // components in memory.
    Quaternion q;
    q.x = f[0];
    q.y = f[1];
    q.z = f[2];
    q.w = f[3];
    return q;
}

} // namespace

// The plan for storing and restoring one component type, built by LayoutOf and then shared by its
// samples. The fields keep the order of ReplicatedProperties, which SampleBracket relies on when
// it pairs fields by index.
struct InterpolationBuffer::Layout
{
    struct Field
    {
        core::PropertyInfo const* property = nullptr;
        InterpolationKept kept = InterpolationKept::Value;
        // Its first float, or its index among the sample's values.
        core::u32 slot = 0;
        // Such a field is still recorded and still takes its slot, but writing back skips it.
        bool readOnly = false;
        // Its setter is the plain store of a member of exactly this width.
        bool store = false;
        // Byte offset of the member in the object. Filled in only for fields kept as floats, and
        // used for writing only when `store` is set.
        core::u32 offset = 0;
    };

    core::TypeInfo const* type = nullptr;
    core::Array<Field> fields;
    core::u32 floatCount = 0;
    // Variants per sample taken from an object. A sample with allValues holds one per field
    // instead, so this count does not apply to it.
    core::u32 valueCount = 0;
    // Every field a plain store of its kept floats, lying in the object as
    // they lie in a sample: a held sample is one copy from `heldOffset` on.
    bool heldCopies = false;
    core::u32 heldOffset = 0;
};

namespace
{

// Writes one blended field, by a direct copy where the setter would do no more than that,
// otherwise through the setter with a Variant. The direct copy needs a non-null component pointer,
// which the callers of Hold and the raw branch of SampleBracket have checked. The setter's result
// is dropped, so a refused value does not stop the remaining fields.
template <class T, class F>
void PutBlended(F const& field, core::Instance const& component, T const& value)
{
    if (field.store)
    {
        std::memcpy(static_cast<unsigned char*>(component.Pointer()) + field.offset, &value, sizeof(T));
        return;
    }
    (void)field.property->set(component, Variant::From<T>(value));
}

} // namespace

// Defined here, below Layout, because destroying the owned layouts needs the complete type and the
// header only declares it.
InterpolationBuffer::InterpolationBuffer() = default;
InterpolationBuffer::~InterpolationBuffer() = default;

// Finds the plan by the address of the TypeInfo: first the one used last, then the others in turn,
// and builds it when there is none. Each layout is an allocation of its own and none is removed
// while the buffer lives, so a returned reference stays good when m_layouts grows or m_lastLayout
// changes.
InterpolationBuffer::Layout const& InterpolationBuffer::LayoutOf(core::TypeInfo const& type) const
{
    if (m_lastLayout != nullptr && m_lastLayout->type == &type)
        return *m_lastLayout;
    for (core::UniquePtr<Layout> const& layout : m_layouts)
    {
        if (layout->type == &type)
        {
            m_lastLayout = layout.Get();
            return *layout;
        }
    }
    core::UniquePtr<Layout> made = core::MakeUnique<Layout>(core::DefaultAllocator());
    made->type = &type;
    for (core::PropertyInfo const* property : ReplicatedProperties(type))
    {
        Layout::Field& field = made->fields.EmplaceBack();
        field.property = property;
        field.kept = KeptAs(*property);
        field.readOnly = core::HasFlag(property->flags, core::PropertyFlags::ReadOnly);
        core::u32 const floats = kFloatsOf[static_cast<core::u32>(field.kept)];
        if (field.kept == InterpolationKept::Value)
            field.slot = made->valueCount++;
        else
        {
            field.slot = made->floatCount;
            made->floatCount += floats;
            // A direct store is allowed only if the setter describes a plain member whose width
            // equals the kept floats: a Float3 needs 3 * 4 = 12 bytes. Any other setter has to
            // run, since it may do more than copy.
            field.store = !field.readOnly && property->set.memberOps != nullptr &&
                          property->set.memberWidth == floats * sizeof(float);
            field.offset = property->set.memberOffset;
        }
    }
    // Starts as a candidate and is withdrawn by the loop below as soon as one field does not fit.
    // A value field rules it out, as a Variant cannot be part of a byte copy.
    made->heldCopies = made->valueCount == 0 && made->floatCount != 0;
    made->heldOffset = made->fields.Size() != 0 ? made->fields[0].offset : 0;
    for (Layout::Field const& field : made->fields)
    {
        // Members of 3, 4 and 3 floats at offsets 16, 28 and 44 have slots 0, 3 and 7; their
        // distances 0, 12 and 28 equal four times the slot, so one 40-byte copy covers them.
        // Padding that moved the second to 32 would give 16 instead of 12 and end it. The
        // smaller-offset test comes first because the unsigned subtraction would wrap.
        if (field.readOnly || !field.store || field.offset < made->heldOffset ||
            field.offset - made->heldOffset != field.slot * sizeof(float))
            made->heldCopies = false;
    }
    // The raw pointer is taken before ownership moves into the array; the move leaves the layout
    // itself where it is.
    m_lastLayout = made.Get();
    m_layouts.PushBack(std::move(made));
    return *m_lastLayout;
}

// Finds or makes the timeline, appends the sample, then prunes. Times may arrive out of order: the
// sample is still appended at the end and the timeline is marked, which sends later sampling
// through the search in arrival order.
void InterpolationBuffer::Record(NetworkId id, core::u32 componentHash, double time, core::Instance const& component)
{
    if (component.Type() == nullptr || !std::isfinite(time))
        return;
    core::u32 position = FindPosition(id.value, componentHash);
    if (position == kNoTimeline)
    {
        position = static_cast<core::u32>(m_timelines.Size());
        Tracked& made = m_timelines.EmplaceBack();
        made.id = id.value;
        made.componentHash = componentHash;
        if (core::u32* first = m_first.Find(id.value))
        {
            // A new timeline goes to the end of its id's chain, so the entry in m_first keeps
            // naming the first one made, the one PrefetchRecord looks at.
            core::u32 last = *first;
            while (m_timelines[last].next != kNoTimeline)
                last = m_timelines[last].next;
            m_timelines[last].next = position;
        }
        else
            m_first.InsertOrAssign(id.value, position);
    }
    Timeline* timeline = &m_timelines[position].timeline;
    Layout const& layout = LayoutOf(*component.Type());
    // Must run before the append and before m_newest is overwritten. Equal times still count as
    // ordered. Once cleared, the flag stays cleared for this timeline, since pruning always leaves
    // samples behind and does not set it again.
    if (timeline->Size() != 0 && !(timeline->m_newest <= time))
        timeline->m_ordered = false;
    bool const first = timeline->Size() == 0;
    StateSample& sample = timeline->m_samples.EmplaceBack();
    sample.time = time;
    timeline->m_times.PushBack(time);
    sample.type = layout.type;
    // Both starts are taken before anything is appended, so they name the first slot this sample
    // is about to fill.
    sample.firstFloat = static_cast<core::u32>(timeline->m_floats.Size());
    sample.firstValue = static_cast<core::u32>(timeline->m_values.Size());
    // Without an object to read from every field is its getter's value.
    sample.allValues = component.Pointer() == nullptr;
    // A values-only sample counts as null here, so one of them is enough to clear m_uniform. It
    // cannot be set again by a later sample, because null differs from every real type.
    core::TypeInfo const* const kept = sample.allValues ? nullptr : layout.type;
    if (first)
        timeline->m_uniform = kept;
    else if (timeline->m_uniform != kept)
        timeline->m_uniform = nullptr;
    timeline->m_newest = time;
    if (sample.allValues)
    {
        // One Variant per field in layout order, read-only fields included: SampleBracket later
        // finds field j at firstValue + j.
        timeline->m_values.Reserve(sample.firstValue + layout.fields.Size());
        for (Layout::Field const& field : layout.fields)
            timeline->m_values.PushBack(field.property->get(component));
    }
    else if (layout.heldCopies)
    {
        // Floats lying in the object as in a sample: one copy, as a held
        // sample goes back, into slots not zeroed first (a store fewer to a line not yet here).
        if (float* const floats = timeline->m_floats.AppendUninitialized(layout.floatCount))
            std::memcpy(floats, static_cast<unsigned char const*>(component.Pointer()) + layout.heldOffset,
                        layout.floatCount * sizeof(float));
    }
    else
    {
        // Both arrays grow to their full size before the pointers below are taken, as growing may
        // move the storage.
        timeline->m_floats.Resize(sample.firstFloat + layout.floatCount);
        timeline->m_values.Resize(sample.firstValue + layout.valueCount);
        float* floats = timeline->m_floats.Data() + sample.firstFloat;
        Variant* values = timeline->m_values.Data() + sample.firstValue;
        for (Layout::Field const& field : layout.fields)
        {
            if (field.kept == InterpolationKept::Value)
                values[field.slot] = field.property->get(component);
            else
                std::memcpy(floats + field.slot, field.property->address(component),
                            kFloatsOf[static_cast<core::u32>(field.kept)] * sizeof(float));
        }
    }
    if (timeline->Size() > 2)
    {
        // The window is measured back from the sample just recorded. With 1000 ms of history and
        // times 0, 100 and 1200 the cutoff is 200: 0 goes, and 100 stays because two samples are
        // always left, so 200 still has a sample on either side.
        double const cutoff = time - m_historyMs;
        core::usize drop = 0;
        // The oldest time is kept beside the timeline: a sample is read only once one goes.
        while (timeline->Size() - drop > 2 &&
               (drop == 0 ? timeline->m_oldest : timeline->m_times.Data()[timeline->m_first + drop]) < cutoff)
            ++drop;
        timeline->m_first += drop;
        // Moving the live samples down costs time in proportion to their number, so it waits for
        // at least 8 pruned ones that make up half of the storage: 8 pruned of 16 qualify, 8 of 17
        // do not.
        if (timeline->m_first >= 8 && timeline->m_first * 2 >= timeline->m_samples.Size())
        {
            // The pruned front goes once it is half of the storage.
            core::usize const first = timeline->m_first;
            // The first live sample's starts become zero. Subtracting them from each live sample
            // keeps its references right once the floats and values have moved down by the same
            // amounts.
            core::u32 const floatBase = timeline->m_samples[first].firstFloat;
            core::u32 const valueBase = timeline->m_samples[first].firstValue;
            core::usize const live = timeline->m_samples.Size() - first;
            for (core::usize i = 0; i < live; ++i)
            {
                StateSample moved = timeline->m_samples[first + i];
                moved.firstFloat -= floatBase;
                moved.firstValue -= valueBase;
                timeline->m_samples[i] = moved;
            }
            timeline->m_samples.Resize(live);
            // The times are moved together with the samples, since entry i of one array has to
            // describe entry i of the other. The ranges can overlap, hence memmove.
            std::memmove(timeline->m_times.Data(), timeline->m_times.Data() + first, live * sizeof(double));
            timeline->m_times.Resize(live);
            core::usize const floats = timeline->m_floats.Size() - floatBase;
            if (floats != 0)
                std::memmove(timeline->m_floats.Data(), timeline->m_floats.Data() + floatBase, floats * sizeof(float));
            timeline->m_floats.Resize(floats);
            core::usize const values = timeline->m_values.Size() - valueBase;
            for (core::usize i = 0; i < values; ++i)
                timeline->m_values[i] = std::move(timeline->m_values[valueBase + i]);
            timeline->m_values.Resize(values);
            timeline->m_first = 0;
            // The samples have new indices now, so the old m_heldAt could name a different sample
            // and make Hold reuse the wrong blend.
            timeline->m_heldAt = ~core::usize(0);
        }
    }
    // Refreshed after the pruning, and for a first sample too, because HeldAt and the next pruning
    // read this copy instead of the array.
    timeline->m_oldest = timeline->m_times.Data()[timeline->m_first];
}

// Takes no component hash, so an id with several timelines has only its first one fetched. An
// unknown id does nothing.
void InterpolationBuffer::PrefetchRecord(NetworkId id, bool near) const noexcept
{
    core::u32 const* first = m_first.Find(id.value);
    if (first == nullptr)
        return;
    Tracked const* const tracked = m_timelines.Data() + *first;
    if (!near)
    {
        // Works on the address alone and reads nothing from the timeline, so the call does not
        // wait for the lines it asks for. The near form below reads the array pointers and sizes,
        // which are in those lines.
        auto const at = reinterpret_cast<std::uintptr_t>(tracked);
        for (core::usize line = 0; line < sizeof(Tracked); line += 64)
            __builtin_prefetch(reinterpret_cast<void const*>(at + line));
        return;
    }
    Timeline const& timeline = tracked->timeline;
    // The slots the next sample and its floats go to, and the sample the
    // pruning reads after the oldest: a history of a second spans lines
    // long gone from the cache.
    __builtin_prefetch(timeline.m_samples.Data() + timeline.m_samples.Size(), 1);
    __builtin_prefetch(timeline.m_floats.Data() + timeline.m_floats.Size(), 1);
    __builtin_prefetch(timeline.m_times.Data() + timeline.m_times.Size(), 1);
    // The oldest time is already in m_oldest, so the next one is the first that pruning would read
    // from the array. The test keeps the address within the stored times.
    if (timeline.m_first + 1 < timeline.m_times.Size())
        __builtin_prefetch(timeline.m_times.Data() + timeline.m_first + 1);
}

// Writes one sample, unblended with any other, to the component. The callers ensure that the
// sample was taken from `layout`'s type, that the component pointer is not null and that the
// floats fit into m_held.
void InterpolationBuffer::Hold(Timeline const& timeline, Layout const& layout, core::usize held,
                               core::Instance const& component) const
{
    // `held` counts from the start of the storage, not from m_first, so pruning that only advances
    // m_first leaves a kept blend valid. A new sample gets a new index, so holding it causes a
    // rebuild.
    if (timeline.m_heldAt != held)
    {
        // A held sample blends with itself at 0, as a bracket of one would.
        StateSample const& sample = timeline.m_samples[held];
        // Blending with itself is not always a plain copy: a recorded quaternion (0, 0, 0, 2)
        // becomes (0, 0, 0, 1). Going through it makes a held sample match what SampleBracket
        // would write.
        float const* a = timeline.m_floats.Data() + sample.firstFloat;
        float* out = timeline.m_held;
        auto keep = [](float* to, auto value) { std::memcpy(to, &value, sizeof value); };
        for (Layout::Field const& field : layout.fields)
        {
            float const* from = a + field.slot;
            float* to = out + field.slot;
            switch (field.kept)
            {
            case InterpolationKept::Float:
                *to = Blend(*from, *from, 0.0f);
                break;
            case InterpolationKept::Double:
                keep(to, Blend(LoadKept<double>(from), LoadKept<double>(from), 0.0f));
                break;
            case InterpolationKept::Float2:
            {
                Float2 const v = Blend(LoadKept<Float2>(from), LoadKept<Float2>(from), 0.0f);
                to[0] = v.x;
                to[1] = v.y;
                break;
            }
            case InterpolationKept::Float3:
            {
                Float3 const v = Blend(LoadKept<Float3>(from), LoadKept<Float3>(from), 0.0f);
                to[0] = v.x;
                to[1] = v.y;
                to[2] = v.z;
                break;
            }
            case InterpolationKept::Float4:
            {
                Float4 const v = Blend(LoadKept<Float4>(from), LoadKept<Float4>(from), 0.0f);
                to[0] = v.x;
                to[1] = v.y;
                to[2] = v.z;
                to[3] = v.w;
                break;
            }
            case InterpolationKept::Quaternion:
            {
                Quaternion const v = Blend(LoadKept<Quaternion>(from), LoadKept<Quaternion>(from), 0.0f);
                to[0] = v.x;
                to[1] = v.y;
                to[2] = v.z;
                to[3] = v.w;
                break;
            }
            // Has no float slot. Its Variant is read from the sample in the loop below each time,
            // even when the kept floats are reused.
            case InterpolationKept::Value:
                break;
            }
        }
        // Set after the loop, when m_held really contains this sample. Read-only fields were
        // blended too, so each slot matches the layout.
        timeline.m_heldAt = held;
    }
    // The sample itself is read again only for a value: a held timeline of
    // floats is written from its first lines alone.
    float const* blended = timeline.m_held;
    if (layout.heldCopies)
    {
        std::memcpy(static_cast<unsigned char*>(component.Pointer()) + layout.heldOffset, blended,
                    layout.floatCount * sizeof(float));
        return;
    }
    for (Layout::Field const& field : layout.fields)
    {
        if (field.readOnly)
            continue;
        float const* at = blended + field.slot;
        switch (field.kept)
        {
        case InterpolationKept::Float:
            PutBlended(field, component, *at);
            break;
        case InterpolationKept::Double:
            PutBlended(field, component, LoadKept<double>(at));
            break;
        case InterpolationKept::Float2:
            PutBlended(field, component, LoadKept<Float2>(at));
            break;
        case InterpolationKept::Float3:
            PutBlended(field, component, LoadKept<Float3>(at));
            break;
        case InterpolationKept::Float4:
            PutBlended(field, component, LoadKept<Float4>(at));
            break;
        case InterpolationKept::Quaternion:
            PutBlended(field, component, LoadKept<Quaternion>(at));
            break;
        case InterpolationKept::Value:
        {
            Variant const* values = timeline.m_values.Data() + timeline.m_samples[held].firstValue;
            (void)field.property->set(component, LerpFieldValue(values[field.slot], values[field.slot], 0.0f));
            break;
        }
        }
    }
}

// Looks up the timeline, then either copies a held sample or passes on to SampleBracket. It
// changes no samples, but it may move the cursor, build a layout or refill a kept blend.
bool InterpolationBuffer::Sample(NetworkId id, core::u32 componentHash, double t, core::Instance const& component) const
{
    if (component.Type() == nullptr)
        return false;
    // The scene is sampled in the order its timelines were made: the one
    // after the last found is tried inline, as FindPosition would first.
    Timeline const* timeline = nullptr;
    core::u32 const cursor = m_cursor;
    if (cursor < m_timelines.Size() && m_timelines.Data()[cursor].id == id.value &&
        m_timelines.Data()[cursor].componentHash == componentHash)
    {
        m_cursor = cursor + 1;
        timeline = &m_timelines.Data()[cursor].timeline;
    }
    else
        timeline = Find(id.value, componentHash);
    if (timeline == nullptr || timeline->Size() == 0)
        return false;
    Layout const& layout = m_lastLayout != nullptr && m_lastLayout->type == component.Type() ? *m_lastLayout
                                                                                             : LayoutOf(*component.Type());
    // HeldAt relies on m_oldest and m_newest being the true ends, which holds only for ordered
    // times. The uniform type guarantees raw floats in this layout, and the size limit is the room
    // in m_held. If one condition fails, SampleBracket handles a time outside the history as well.
    if (timeline->m_ordered && timeline->m_uniform == layout.type && component.Pointer() != nullptr &&
        layout.floatCount <= Timeline::kHeldFloats)
    {
        core::usize const held = timeline->HeldAt(t);
        if (held != Timeline::kNoneHeld)
        {
            // Still held from an earlier step: the blend kept beside the timeline is copied in.
            if (timeline->m_heldAt == held && layout.heldCopies)
                std::memcpy(static_cast<unsigned char*>(component.Pointer()) + layout.heldOffset, timeline->m_held,
                            layout.floatCount * sizeof(float));
            else
                Hold(*timeline, layout, held, component);
            return true;
        }
    }
    return SampleBracket(*timeline, layout, t, component);
}

// Each target ends up as Sample would leave it, and one without a timeline is left untouched. The
// array of timelines is read through a pointer and count taken once, so none may be added or
// removed before this returns.
void InterpolationBuffer::SampleAll(core::Span<SampleTarget const> targets, core::u32 componentHash,
                                    core::TypeInfo const& type, double t) const
{
    // Sample's steps, with what holds for every target looked up once.
    Layout const& layout = LayoutOf(type);
    bool const mayHold = layout.floatCount <= Timeline::kHeldFloats;
    core::usize const heldBytes = layout.floatCount * sizeof(float);
    // Kept apart: the stores into the components could alias the layout.
    core::TypeInfo const* const layoutType = layout.type;
    bool const heldCopies = layout.heldCopies;
    core::usize const heldOffset = layout.heldOffset;
    Tracked const* const tracked = m_timelines.Data();
    core::u32 const trackedCount = static_cast<core::u32>(m_timelines.Size());
    // A local copy saves reading and writing the member for each target. It is stored back before
    // the calls into Find, Hold and SampleBracket, and at the end, so the member is current
    // whenever other code reads it.
    core::u32 cursor = m_cursor;
    core::usize const targetCount = targets.Size();
    constexpr core::u32 kAhead = 4;
    // A few targets on, the timeline that will be blended (most lie in the
    // targets' order) has its newest samples asked for: they were written
    // steps ago and have left the cache. `ahead` is the timeline kAhead past
    // the cursor.
    auto prefetchAhead = [&](Tracked const& ahead, core::usize k)
    {
        // A timeline whose newest sample is older than t will be held, and one with a single
        // sample has nothing to blend, so neither needs its history fetched. The id must also
        // match the target kAhead places on, or the guess is not worth a fetch.
        Timeline const& next = ahead.timeline;
        // The newest time first: a timeline held after its newest sample,
        // the most common, is then told apart with one test.
        if (next.m_newest >= t && k + kAhead < targetCount && ahead.id == targets.Data()[k + kAhead].id.value &&
            next.Size() > 1)
        {
            // Addresses only: past either end a prefetch does nothing.
            // The search reads the newest times; a blend a few steps
            // back reads two samples and their floats there.
            auto const timesEnd = reinterpret_cast<std::uintptr_t>(next.m_times.Data() + next.m_times.Size());
            auto const samplesEnd = reinterpret_cast<std::uintptr_t>(next.m_samples.Data() + next.m_samples.Size());
            auto const floatsEnd = reinterpret_cast<std::uintptr_t>(next.m_floats.Data() + next.m_floats.Size());
            __builtin_prefetch(reinterpret_cast<void const*>(timesEnd - 1 * sizeof(double)));
            __builtin_prefetch(reinterpret_cast<void const*>(timesEnd - 8 * sizeof(double)));
            __builtin_prefetch(reinterpret_cast<void const*>(samplesEnd - 7 * sizeof(StateSample)));
            __builtin_prefetch(reinterpret_cast<void const*>(samplesEnd - 6 * sizeof(StateSample)));
            // The last three addresses are the start of the seventh newest sample's floats, the
            // start of the sixth newest's and that one's last byte. With 40 bytes per sample they
            // span offsets -280 to -201 from the end, which can touch more than one line.
            __builtin_prefetch(reinterpret_cast<void const*>(floatsEnd - 7 * heldBytes));
            __builtin_prefetch(reinterpret_cast<void const*>(floatsEnd - 6 * heldBytes));
            __builtin_prefetch(reinterpret_cast<void const*>(floatsEnd - 5 * heldBytes - 1));
        }
    };
    // Sample's steps for one target once the prefetch was asked for.
    // `transformHeld`: a hold copies the ten floats of a transform, so the
    // tests that hold for every target fold away.
    auto sampleOne = [&](auto transformHeld, SampleTarget const& target)
    {
        // A constant at compile time, so each of the two instantiations drops the tests and copies
        // it does not need.
        constexpr bool kTransformHeld = decltype(transformHeld)::value;
        Timeline const* timeline = nullptr;
        if (cursor < trackedCount && tracked[cursor].id == target.id.value &&
            tracked[cursor].componentHash == componentHash)
        {
            timeline = &tracked[cursor].timeline;
            ++cursor;
        }
        else
        {
            // Find reads and advances m_cursor, so the local value goes out before the call and
            // the new one is taken back after it.
            m_cursor = cursor;
            timeline = Find(target.id.value, componentHash);
            cursor = m_cursor;
        }
        if (timeline == nullptr || timeline->Size() == 0)
            return;
        core::Instance const component(target.component, &type);
        if ((kTransformHeld || mayHold) && timeline->m_ordered && timeline->m_uniform == layoutType &&
            target.component != nullptr)
        {
            core::usize const held = timeline->HeldAt(t);
            if (held != Timeline::kNoneHeld)
            {
                if (timeline->m_heldAt == held && (kTransformHeld || heldCopies))
                {
                    // Word by word, the last one overlapping: no call for a few dozen bytes.
                    auto* const to = static_cast<unsigned char*>(target.component) + heldOffset;
                    auto const* const from = reinterpret_cast<unsigned char const*>(timeline->m_held);
                    if (kTransformHeld || heldBytes == 10 * sizeof(float))
                        std::memcpy(to, from, 10 * sizeof(float)); // a transform's
                    else if (heldBytes >= 8)
                    {
                        core::u64 word = 0;
                        // For 28 bytes the loop copies words at 0, 8 and 16, and the final word
                        // starts at 20. It writes bytes 20 to 23 a second time with the same
                        // contents and stays within the range. Fewer than 8 bytes would make that
                        // start negative, hence the branch below.
                        for (core::usize i = 0; i + 8 <= heldBytes; i += 8)
                        {
                            std::memcpy(&word, from + i, 8);
                            std::memcpy(to + i, &word, 8);
                        }
                        std::memcpy(&word, from + heldBytes - 8, 8);
                        std::memcpy(to + heldBytes - 8, &word, 8);
                    }
                    else
                        std::memcpy(to, from, heldBytes);
                }
                else
                {
                    m_cursor = cursor;
                    Hold(*timeline, layout, held, component);
                }
                return;
            }
        }
        m_cursor = cursor;
        SampleBracket(*timeline, layout, t, component);
    };
    // Ten packed floats get a loop of their own. Other layouts take the general loop, where
    // sampleOne repeats the tests for each target.
    if (mayHold && heldCopies && heldBytes == 10 * sizeof(float))
    {
        core::usize k = 0;
        // The inner loop stops at the first target it cannot copy directly or when the cursor runs
        // out. sampleOne then deals with exactly that target, and the fast run resumes after it,
        // so each pass advances k by at least one.
        while (k < targetCount)
        {
            // Runs of transforms held after their newest sample, with that
            // hold's blend kept, are copied in a loop with no call, so that
            // what it reads stays in registers; any other target takes the
            // steps of Sample.
            for (; k < targetCount && cursor < trackedCount; ++k)
            {
                SampleTarget const& target = targets.Data()[k];
                Tracked const* const here = tracked + cursor;
                if (cursor + kAhead < trackedCount)
                    prefetchAhead(here[kAhead], k);
                // Tested on the timeline's first lines.
                Timeline const& at = here->timeline;
                // For an empty timeline stored - 1 wraps to the value m_heldAt starts with, so the
                // two would compare equal. The test of m_first against `stored` comes earlier in
                // the condition and rules that out.
                core::usize const stored = at.m_samples.Size();
                if (!(here->id == target.id.value && here->componentHash == componentHash && !(at.m_newest >= t) &&
                      at.m_first < stored && at.m_heldAt == stored - 1 && at.m_ordered &&
                      at.m_uniform == layoutType && target.component != nullptr)) [[unlikely]]
                    break;
                ++cursor;
                // Word by word: a memcpy of the float array became a string move.
                auto* const to = static_cast<unsigned char*>(target.component) + heldOffset;
                auto const* const from = reinterpret_cast<unsigned char const*>(at.m_held);
                // Five words of eight bytes are the 40 bytes of ten floats. They are all loaded
                // before the first store into the component.
                core::u64 words[5];
                for (core::usize i = 0; i < 5; ++i)
                    std::memcpy(&words[i], from + 8 * i, 8);
                for (core::usize i = 0; i < 5; ++i)
                    std::memcpy(to + 8 * i, &words[i], 8);
            }
            if (k == targetCount)
                break;
            // Its prefetch was asked for above, if the cursor left room for one.
            sampleOne(std::true_type(), targets.Data()[k]);
            ++k;
        }
    }
    else
    {
        for (core::usize k = 0; k < targetCount; ++k)
        {
            if (cursor + kAhead < trackedCount)
                prefetchAhead(tracked[cursor + kAhead], k);
            sampleOne(std::false_type(), targets.Data()[k]);
        }
    }
    // Leaves the cursor behind the last timeline found, so a following call continues from there.
    m_cursor = cursor;
}

// The general path: handles a time inside or outside the history, out-of-order timelines, and
// samples of another type than the component. The timeline must have at least one sample.
bool InterpolationBuffer::SampleBracket(Timeline const& held, Layout const& layout, double t,
                                        core::Instance const& component) const
{
    Timeline const* const timeline = &held;
    StateSample const* samples = timeline->begin();
    // Offset by m_first, so times[i] belongs to samples[i] and both skip the pruned front.
    double const* const times = timeline->m_times.Data() + timeline->m_first;
    core::usize const count = timeline->Size();
    // The first sample at or after t. In time order that is where the run of
    // such samples at the end begins, found from the newest.
    core::usize next = 0;
    if (timeline->m_ordered)
    {
        // For times 0, 100, 200, 300 and t = 250 the loop steps from 4 to 3 and stops, as 200 is
        // before t. The blend is then between 200 and 300 at 0.5. The cost grows with the distance
        // from the newest sample, not with the length of the history.
        next = count;
        while (next > 0 && times[next - 1] >= t)
            --next;
    }
    else
    {
        // Written as a negation so that a NaN time passes each sample and ends at the last one,
        // the same answer as the ordered search and HeldAt give.
        while (next < count && !(times[next] >= t))
            ++next;
    }
    StateSample const* from = nullptr;
    StateSample const* to = nullptr;
    float fraction = 0.0f;
    if (next == 0)
        from = to = &samples[0];
    else if (next == count)
        from = to = &samples[count - 1];
    else
    {
        from = &samples[next - 1];
        to = &samples[next];
        double const fromTime = times[next - 1];
        double const span = times[next] - fromTime;
        // The fraction stays 0 for a vanishing span, which gives the earlier sample instead of a
        // huge or undefined quotient. Otherwise it is above 0 and at most 1, as `from` lies before
        // t and `to` at or after it.
        if (span > 1e-9)
            fraction = static_cast<float>((t - fromTime) / span);
    }
    float const* floats = timeline->m_floats.Data();
    Variant const* values = timeline->m_values.Data();
    if (from->type == layout.type && to->type == layout.type && !from->allValues && !to->allValues &&
        component.Pointer() != nullptr)
    {
        // Both samples were taken from this type: field by field from the raw floats.
        float const* a = floats + from->firstFloat;
        float const* b = floats + to->firstFloat;
        for (Layout::Field const& field : layout.fields)
        {
            if (field.readOnly)
                continue;
            switch (field.kept)
            {
            case InterpolationKept::Float:
                PutBlended(field, component, Blend(a[field.slot], b[field.slot], fraction));
                break;
            case InterpolationKept::Double:
                PutBlended(field, component, Blend(LoadKept<double>(a + field.slot), LoadKept<double>(b + field.slot), fraction));
                break;
            case InterpolationKept::Float2:
                PutBlended(field, component, Blend(LoadKept<Float2>(a + field.slot), LoadKept<Float2>(b + field.slot), fraction));
                break;
            case InterpolationKept::Float3:
                PutBlended(field, component, Blend(LoadKept<Float3>(a + field.slot), LoadKept<Float3>(b + field.slot), fraction));
                break;
            case InterpolationKept::Float4:
                PutBlended(field, component, Blend(LoadKept<Float4>(a + field.slot), LoadKept<Float4>(b + field.slot), fraction));
                break;
            case InterpolationKept::Quaternion:
                PutBlended(field, component,
                    Blend(LoadKept<Quaternion>(a + field.slot), LoadKept<Quaternion>(b + field.slot), fraction));
                break;
            case InterpolationKept::Value:
                (void)field.property->set(component,
                                          LerpFieldValue(values[from->firstValue + field.slot],
                                                         values[to->firstValue + field.slot], fraction));
                break;
            }
        }
        return true;
    }
    // Samples of another type than the component's: value by value, as
    // their getters gave them.
    auto valueAt = [&](StateSample const& sample, core::usize j) -> Variant
    {
        // Without an object there were no raw floats, so the index is the field's position and not
        // its slot.
        if (sample.allValues)
            return values[sample.firstValue + j];
        // The sample's own layout is used, not the component's: the slots were assigned for the
        // type it was recorded from.
        Layout::Field const& field = LayoutOf(*sample.type).fields[j];
        float const* raw = floats + sample.firstFloat + field.slot;
        switch (field.kept)
        {
        case InterpolationKept::Float:
            return Variant::From<float>(*raw);
        case InterpolationKept::Double:
            return Variant::From<double>(LoadKept<double>(raw));
        case InterpolationKept::Float2:
            return Variant::From<Float2>(LoadKept<Float2>(raw));
        case InterpolationKept::Float3:
            return Variant::From<Float3>(LoadKept<Float3>(raw));
        case InterpolationKept::Float4:
            return Variant::From<Float4>(LoadKept<Float4>(raw));
        case InterpolationKept::Quaternion:
            return Variant::From<Quaternion>(LoadKept<Quaternion>(raw));
        case InterpolationKept::Value:
            break;
        }
        return values[sample.firstValue + field.slot];
    };
    core::usize const fromCount = LayoutOf(*from->type).fields.Size();
    core::usize const toCount = LayoutOf(*to->type).fields.Size();
    core::Span<core::PropertyInfo const* const> properties = ReplicatedProperties(*component.Type());
    // Fields are paired by position, not by name, up to the shortest of the three lists: with 4
    // properties and samples of 3 and 2 fields, the first 2 are considered. Where the types at a
    // position differ, LerpFieldValue returns the older value.
    for (core::usize j = 0; j < properties.Size() && j < fromCount && j < toCount; ++j)
    {
        if (core::HasFlag(properties[j]->flags, core::PropertyFlags::ReadOnly))
            continue;
        (void)properties[j]->set(component, LerpFieldValue(valueAt(*from, j), valueAt(*to, j), fraction));
    }
    return true;
}

// Removes every timeline of the id; an unknown id is ignored. The positions are collected first,
// because removal moves timelines and would break a walk along the chain.
void InterpolationBuffer::Forget(NetworkId id)
{
    core::u32 const* first = m_first.Find(id.value);
    if (first == nullptr)
        return;
    core::Array<core::u32> chain;
    for (core::u32 at = *first; at != kNoTimeline; at = m_timelines[at].next)
        chain.PushBack(at);
    m_first.Remove(id.value);
    // From the back, so that what moves into a hole is never one of them.
    std::sort(chain.Data(), chain.Data() + chain.Size(), [](core::u32 a, core::u32 b) { return a > b; });
    for (core::u32 position : chain)
        RemovePosition(position);
}

// Fills the hole with the last timeline instead of shifting the rest, so one removal changes at
// most one other position. The caller takes care of links to the removed timeline; only those to
// the moved one are repaired here. With positions 1 and 4 removed from five timelines, 4 is popped
// first and 3 then moves into 1.
void InterpolationBuffer::RemovePosition(core::u32 position)
{
    core::u32 const last = static_cast<core::u32>(m_timelines.Size() - 1);
    if (position != last)
    {
        m_timelines[position] = std::move(m_timelines[last]);
        // Whatever named the moved timeline names its new place.
        if (core::u32* first = m_first.Find(m_timelines[position].id))
        {
            if (*first == last)
                *first = position;
            else
            {
                // The moved timeline brought its own `next` along, so only its predecessor needs
                // changing. The walk ends there, before it would follow the outdated position.
                core::u32 at = *first;
                while (m_timelines[at].next != last)
                    at = m_timelines[at].next;
                m_timelines[at].next = position;
            }
        }
    }
    m_timelines.PopBack();
}

// Tries the cursor, then a guess from the distance between ids, then the id's chain. A hit puts
// the cursor one past it; a miss leaves it alone. Record makes a timeline only after a miss, which
// keeps each pair of id and hash unique.
core::u32 InterpolationBuffer::FindPosition(core::u32 id, core::u32 componentHash) const
{
    // Only a hint: removals can leave it past the end or at another timeline, so it is checked
    // against the size, the id and the hash before use.
    core::u32 const cursor = m_cursor;
    if (cursor < m_timelines.Size() && m_timelines[cursor].id == id && m_timelines[cursor].componentHash == componentHash)
    {
        m_cursor = cursor + 1;
        return cursor;
    }
    // Timelines mostly lie in the order of their ids: a delta that skips the
    // ids between two entries skips as many timelines. An (id, hash) pair has
    // one timeline at most, so a guess that names it is the chain's answer.
    if (cursor != 0 && cursor <= m_timelines.Size())
    {
        core::u32 const lastId = m_timelines.Data()[cursor - 1].id;
        if (id > lastId)
        {
            // With the cursor at 3, id 10 at position 2 and id 12 wanted, the guess is 2 + 2 = 4.
            // It counts only if position 4 really has that id and hash. The sum is made in 64 bits
            // so that a large gap between ids cannot wrap to a small position.
            core::u64 const guess = static_cast<core::u64>(cursor - 1) + (id - lastId);
            if (guess < m_timelines.Size() && m_timelines.Data()[guess].id == id &&
                m_timelines.Data()[guess].componentHash == componentHash)
            {
                m_cursor = static_cast<core::u32>(guess) + 1;
                return static_cast<core::u32>(guess);
            }
        }
    }
    core::u32 const* first = m_first.Find(id);
    if (first == nullptr)
        return kNoTimeline;
    for (core::u32 at = *first; at != kNoTimeline; at = m_timelines[at].next)
    {
        if (m_timelines[at].componentHash == componentHash)
        {
            m_cursor = at + 1;
            return at;
        }
    }
    return kNoTimeline;
}

InterpolationBuffer::Timeline const* InterpolationBuffer::Find(core::u32 id, core::u32 componentHash) const
{
    core::u32 const position = FindPosition(id, componentHash);
    return position != kNoTimeline ? &m_timelines[position].timeline : nullptr;
}

// The pointer leads into m_timelines, so use it before the next Record or Forget: either may move
// the timelines. Looking one up also moves the cursor, which affects speed but not results.
InterpolationBuffer::Timeline const* InterpolationBuffer::FindTimeline(NetworkId id, core::u32 componentHash) const
{
    return Find(id.value, componentHash);
}

} // namespace foundation::net
