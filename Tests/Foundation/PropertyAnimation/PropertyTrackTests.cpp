// Bindings along dotted paths over reflected test types, and tracks sampled
// whole or merged into a current value.
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/PropertyAnimation/PropertyBinding.h"
#include "Foundation/PropertyAnimation/PropertyTrack.h"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace foundation::propertyanimation
{
namespace
{

using core::Float3;

// Registered with both fields and used twice in Thing, once as a nested value and once as a plain
// property, so one type shows a path that may go on into it and one that may not.
struct Inner
{
    Float3 offset = Float3::Zero;
    float gain = 1.0f;
};

struct Base
{
    float baseValue = 0.0f;
};

// Each way of registering a member appears once or more here: plain properties (weight, copied), a
// nested value (inner), a computed one (Doubled) and one inherited through Base.
struct Thing : Base
{
    float weight = 0.0f;
    Inner inner;
    Inner copied;
    float Doubled() const { return weight * 2.0f; }
};

constexpr char kNs[] = "rtti::propertyanimation_tests";

// The type record for Thing, with the registration run on the first call only: the static
// initialiser calls the lambda once, and later calls go straight to TypeOf. Tests therefore call
// this instead of core::TypeOf<Thing>(), which would not register anything here.
core::TypeInfo const& ThingType()
{
    static bool const once = []
    {
        core::RegisterCoreTypes();
        // Static, like the two below, so the type data lives on after the lambda returns. Inner
        // and Base are filled before Thing, which names Base as its parent and has members of type
        // Inner.
        static core::TypeData inner = core::TypeBuilder<Inner>("PaInner", kNs)
                                          .Property<&Inner::offset>("offset")
                                          .Property<&Inner::gain>("gain")
                                          .Build();
        core::FillInternedRecord<Inner>(inner.info);
        static core::TypeData base =
            core::TypeBuilder<Base>("PaBase", kNs).Property<&Base::baseValue>("baseValue").Build();
        core::FillInternedRecord<Base>(base.info);
        // Nested lets a path continue into the member, while Property ends it there: "inner.gain"
        // resolves to two properties, but "copied.gain" does not resolve although both members are
        // an Inner.
        static core::TypeData thing = core::TypeBuilder<Thing>("PaThing", kNs, &core::TypeOf<Base>())
                                          .Property<&Thing::weight>("weight")
                                          .Nested<&Thing::inner>("inner")
                                          .Property<&Thing::copied>("copied")
                                          .ComputedProperty<&Thing::Doubled>("doubled")
                                          .Build();
        core::FillInternedRecord<Thing>(thing.info);
        return true;
    }();
    (void)once;
    return core::TypeOf<Thing>();
}

// A copy of the value a Variant holds, when it holds exactly a T.
template <typename T>
std::optional<T> Held(core::Variant const& value)
{
    // Data() is untyped, so the exact type check has to come before the cast. Another held type
    // gives nullopt, which is why the tests assert has_value() before they dereference.
    if (!value.Is<T>())
        return std::nullopt;
    return *static_cast<T const*>(value.Data());
}

TEST(PropertyBinding, PathsResolveSegmentBySegmentAlongBasesAndNestedValues)
{
    struct Case
    {
        char8_t const* path;
        usize depth; // 0: unresolved
    };
    // An empty segment at the start, middle or end fails the whole path, and names are
    // case-sensitive. An inherited property costs no extra step: "baseValue" has depth 1. A leaf
    // such as "weight" cannot be entered, so "weight.x" fails.
    Case const cases[] = {
        {u8"", 0},          {u8".weight", 0},       {u8"weight.", 0},    {u8"inner..gain", 0},  {u8"weight", 1},
        {u8"baseValue", 1}, {u8"Weight", 0},        {u8"inner.gain", 2}, {u8"inner.offset", 2}, {u8"copied.gain", 0},
        {u8"weight.x", 0},  {u8"inner.missing", 0}, {u8"doubled", 1},    {u8"inner", 1},        {u8"inner.gain.x", 0},
        {u8"missing", 0},
    };
    core::TypeInfo const& type = ThingType();
    for (Case const& c : cases)
    {
        PropertyBinding const binding = ResolveBinding(type, StringView(c.path));
        // A path that fails late leaves no partial chain: "inner.missing" finds inner first, yet
        // must end with 0 properties, not 1.
        EXPECT_EQ(binding.properties.Size(), c.depth) << reinterpret_cast<char const*>(c.path);
        EXPECT_EQ(binding.IsResolved(), c.depth > 0);
    }
}

TEST(PropertyBinding, ReadsAndWritesReachIntoTheObjectInPlace)
{
    core::TypeInfo const& type = ThingType();
    Thing thing;
    thing.weight = 2.0f;
    thing.baseValue = 4.0f;
    // The instance points at the local object, so each write below can be checked directly on
    // thing.
    core::Instance const object(&thing, &type);

    PropertyBinding const gain = ResolveBinding(type, u8"inner.gain");
    EXPECT_EQ(WriteBinding(gain, object, core::Variant::From(3.5f)), core::kStatusSuccess);
    EXPECT_EQ(thing.inner.gain, 3.5f);
    core::Variant const read = ReadBinding(gain, object);
    ASSERT_TRUE(Held<float>(read).has_value());
    EXPECT_EQ(*Held<float>(read), 3.5f);

    PropertyBinding const offset = ResolveBinding(type, u8"inner.offset");
    EXPECT_EQ(WriteBinding(offset, object, core::Variant::From(Float3{1, 2, 3})), core::kStatusSuccess);
    EXPECT_TRUE(thing.inner.offset == (Float3{1, 2, 3}));

    core::Variant const base = ReadBinding(ResolveBinding(type, u8"baseValue"), object);
    ASSERT_TRUE(Held<float>(base).has_value());
    EXPECT_EQ(*Held<float>(base), 4.0f);

    // Doubled has no setter. Reading computes 2 * 2 = 4 from weight, and writing is refused with
    // NotSupported and leaves weight at 2.
    PropertyBinding const doubled = ResolveBinding(type, u8"doubled");
    core::Variant const computed = ReadBinding(doubled, object);
    ASSERT_TRUE(Held<float>(computed).has_value());
    EXPECT_EQ(*Held<float>(computed), 4.0f);
    EXPECT_EQ(WriteBinding(doubled, object, core::Variant::From(1.0f)), core::Status(core::ErrorCode::NotSupported));
    EXPECT_EQ(thing.weight, 2.0f);

    // An empty instance and an unresolved binding fail alike: a read gives an empty Variant and a
    // write gives InvalidArgument, which keeps them apart from the NotSupported of a read-only
    // property.
    core::Instance const empty;
    EXPECT_TRUE(ReadBinding(gain, empty).IsEmpty());
    EXPECT_EQ(WriteBinding(gain, empty, core::Variant::From(1.0f)), core::Status(core::ErrorCode::InvalidArgument));
    PropertyBinding const unresolved = ResolveBinding(type, u8"nope");
    EXPECT_TRUE(ReadBinding(unresolved, object).IsEmpty());
    EXPECT_EQ(WriteBinding(unresolved, object, core::Variant::From(1.0f)),
              core::Status(core::ErrorCode::InvalidArgument));
}

// Sets only time and value; the other fields of the key keep their defaults, and with those a
// curve from 0 to 4 reads 2 halfway.
core::CurveKey Key(float time, float value)
{
    core::CurveKey key;
    key.time = time;
    key.value = value;
    return key;
}

::testing::AssertionResult SameRotation(Quaternion a, Quaternion b)
{
    // q and -q are the same rotation, so the absolute dot product is compared with 1 instead of
    // comparing components. This holds for unit quaternions only; one of another length can fail
    // even against itself.
    float const d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (std::fabs(std::fabs(d) - 1.0f) < 1e-5f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x
                                         << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

TEST(PropertyTrack, QuaternionKeysSlerpAndHoldBeyondTheirEnds)
{
    Quaternion const quarter = Quaternion::FromAxisAngle(Float3::UnitY, core::kHalfPi);
    // Half the angle about the same axis, which is where a slerp from identity to quarter stands
    // at time 0.5.
    Quaternion const eighth = Quaternion::FromAxisAngle(Float3::UnitY, core::kHalfPi * 0.5f);
    PropertyTrack track;
    track.kind = TrackValueKind::Quaternion;
    track.quatKeys.PushBack({0.0f, Quaternion::Identity});
    track.quatKeys.PushBack({1.0f, quarter});
    struct Case
    {
        float time;
        Quaternion expected;
    };
    // The times cover the middle, one before the first key, one after the last and one exactly on
    // the last. Outside the keys the nearest end is held, with no extrapolation.
    Case const cases[] = {{0.5f, eighth}, {-1.0f, Quaternion::Identity}, {2.0f, quarter}, {1.0f, quarter}};
    for (Case const& c : cases)
    {
        EXPECT_TRUE(SameRotation(track.SampleQuat(c.time), c.expected)) << c.time;
        // Sample must agree with SampleQuat and wrap the result as a Quaternion.
        std::optional<Quaternion> const sampled = Held<Quaternion>(track.Sample(c.time));
        ASSERT_TRUE(sampled.has_value());
        EXPECT_TRUE(SameRotation(*sampled, c.expected)) << c.time;
    }

    // A key at the same time as the last: after it, the later key rules.
    Quaternion const half = Quaternion::FromAxisAngle(Float3::UnitX, core::kPi);
    // A quarter turn about Y and a half turn about X have a dot product of 0, so holding the wrong
    // one of the two keys at time 1 cannot pass.
    track.quatKeys.PushBack({1.0f, half});
    EXPECT_TRUE(SameRotation(track.SampleQuat(1.5f), half));
    // The shorter arc: a key stored as -q blends like q.
    PropertyTrack negated;
    negated.kind = TrackValueKind::Quaternion;
    negated.quatKeys.PushBack({0.0f, Quaternion::Identity});
    // The dot product with identity is now negative. Without flipping the sign the blend would
    // take the long way and stand at 135 degrees in the other direction, instead of at 45.
    negated.quatKeys.PushBack({1.0f, {-quarter.x, -quarter.y, -quarter.z, -quarter.w}});
    EXPECT_TRUE(SameRotation(negated.SampleQuat(0.5f), eighth));
    EXPECT_TRUE(SameRotation(PropertyTrack{}.SampleQuat(0.5f), Quaternion::Identity)) << "no keys";
}

TEST(PropertyTrack, MergingReplacesOnlyTheKeyedComponents)
{
    PropertyTrack float3;
    float3.kind = TrackValueKind::Float3;
    // Only y is keyed. At 0.5 it reads 2, so merging into (5, 6, 7) gives (5, 2, 7).
    float3.channels[1].AddKey(Key(0.0f, 0.0f));
    float3.channels[1].AddKey(Key(1.0f, 4.0f));
    core::Variant const merged = float3.SampleMerged(0.5f, core::Variant::From(Float3{5, 6, 7}));
    ASSERT_TRUE(Held<Float3>(merged).has_value());
    EXPECT_TRUE(*Held<Float3>(merged) == (Float3{5, 2, 7}));
    std::optional<Float3> const whole = Held<Float3>(float3.Sample(0.5f));
    ASSERT_TRUE(whole.has_value());
    EXPECT_TRUE(*whole == (Float3{0, 2, 0})) << "channels without keys read 0";
    // The current value is a float, not a Float3, so it has no components to offer. The unkeyed
    // ones fall back to the same defaults that Sample uses.
    std::optional<Float3> const fromNothing = Held<Float3>(float3.SampleMerged(0.5f, core::Variant::From(1.0f)));
    ASSERT_TRUE(fromNothing.has_value());
    EXPECT_TRUE(*fromNothing == (Float3{0, 2, 0}));

    PropertyTrack color;
    color.kind = TrackValueKind::Color;
    color.channels[0].AddKey(Key(0.0f, 0.25f));
    // A Float3 is not taken as a partial colour either. The unkeyed channels get the colour
    // defaults, 0 for green and blue but 1 for alpha, so the result stays opaque.
    core::Variant const tinted = color.SampleMerged(0.0f, core::Variant::From(Float3{5, 6, 7}));
    std::optional<core::Color> const c = Held<core::Color>(tinted);
    ASSERT_TRUE(c.has_value());
    EXPECT_TRUE(c->r == 0.25f && c->g == 0.0f && c->b == 0.0f && c->a == 1.0f);
    std::optional<core::Color> const kept =
        Held<core::Color>(color.SampleMerged(0.0f, core::Variant::From(core::Color{0.5f, 0.6f, 0.7f, 0.8f})));
    ASSERT_TRUE(kept.has_value());
    EXPECT_TRUE(kept->r == 0.25f && kept->g == 0.6f && kept->b == 0.7f && kept->a == 0.8f);

    // The kind is left at its default, which behaves as a float track.
    PropertyTrack scalar;
    core::Variant const untouched = scalar.SampleMerged(0.0f, core::Variant::From(9.0f));
    ASSERT_TRUE(Held<float>(untouched).has_value());
    EXPECT_EQ(*Held<float>(untouched), 9.0f) << "a float track without keys keeps the value";

    PropertyTrack odd;
    // A value outside the enum uses no channels, so the key on channel 0 has no effect: Sample
    // gives an empty Variant and merging hands back the current value unchanged.
    odd.kind = TrackValueKind(7);
    odd.channels[0].AddKey(Key(0.0f, 3.0f));
    EXPECT_TRUE(odd.Sample(0.0f).IsEmpty());
    core::Variant const copy = odd.SampleMerged(0.0f, core::Variant::From(Float3{1, 2, 3}));
    ASSERT_TRUE(Held<Float3>(copy).has_value());
    EXPECT_TRUE(*Held<Float3>(copy) == (Float3{1, 2, 3}));
    EXPECT_EQ(ChannelCount(TrackValueKind(7)), 0u);
}

// The animator skips reading the current value for tracks that key the whole
// value: that must hold exactly when merging ignores the current value.
TEST(PropertyTrack, KeysWholeValueExactlyWhenMergingIgnoresTheCurrentValue)
{
    // Flattens whichever of the four value types is held into a list of floats, so merged results
    // can be compared with ==. Anything else gives an empty list.
    auto components = [](core::Variant const& value) -> std::vector<float>
    {
        if (std::optional<float> const f = Held<float>(value))
            return {*f};
        if (std::optional<Float3> const v = Held<Float3>(value))
            return {v->x, v->y, v->z};
        if (std::optional<core::Color> const c = Held<core::Color>(value))
            return {c->r, c->g, c->b, c->a};
        if (std::optional<Quaternion> const q = Held<Quaternion>(value))
            return {q->x, q->y, q->z, q->w};
        return {};
    };
    struct Case
    {
        TrackValueKind kind;
        unsigned keyedChannels; // bit per channel
        bool quatKeys;
        // The two current values of a case differ, so a merge that lets one show through gives two
        // different results. With Float3 channels 0b011, z comes out as 3 and then as 6.
        core::Variant first;
        core::Variant second;
    };
    Quaternion const turned = Quaternion::FromAxisAngle(Float3::UnitX, 1.0f);
    // Each kind appears fully keyed and with something missing. Float channels do not count for a
    // quaternion track, so 0b1111 without quaternion keys still takes the current value, as does
    // the unknown kind 7.
    Case const cases[] = {
        {TrackValueKind::Float, 0b1, false, core::Variant::From(2.0f), core::Variant::From(3.0f)},
        {TrackValueKind::Float, 0b0, false, core::Variant::From(2.0f), core::Variant::From(3.0f)},
        {TrackValueKind::Float3, 0b111, false, core::Variant::From(Float3{1, 2, 3}),
         core::Variant::From(Float3{4, 5, 6})},
        {TrackValueKind::Float3, 0b011, false, core::Variant::From(Float3{1, 2, 3}),
         core::Variant::From(Float3{4, 5, 6})},
        {TrackValueKind::Color, 0b1111, false, core::Variant::From(core::Color{0.1f, 0.2f, 0.3f, 0.4f}),
         core::Variant::From(core::Color{0.5f, 0.6f, 0.7f, 0.8f})},
        {TrackValueKind::Color, 0b0111, false, core::Variant::From(core::Color{0.1f, 0.2f, 0.3f, 0.4f}),
         core::Variant::From(core::Color{0.5f, 0.6f, 0.7f, 0.8f})},
        {TrackValueKind::Quaternion, 0b0, true, core::Variant::From(Quaternion::Identity),
         core::Variant::From(turned)},
        {TrackValueKind::Quaternion, 0b1111, false, core::Variant::From(Quaternion::Identity),
         core::Variant::From(turned)},
        {TrackValueKind(7), 0b1, false, core::Variant::From(2.0f), core::Variant::From(3.0f)},
    };
    for (Case const& c : cases)
    {
        PropertyTrack track;
        track.kind = c.kind;
        // Bit n keys channel n, whatever the kind, so a case can also key channels that its kind
        // does not use.
        for (unsigned channel = 0; channel < 4; ++channel)
            if ((c.keyedChannels >> channel) & 1u)
            {
                track.channels[channel].AddKey(Key(0.0f, 0.25f * float(channel)));
                track.channels[channel].AddKey(Key(1.0f, 1.0f));
            }
        if (c.quatKeys)
        {
            track.quatKeys.PushBack({0.0f, Quaternion::Identity});
            track.quatKeys.PushBack({1.0f, Quaternion::FromAxisAngle(Float3::UnitY, 1.0f)});
        }
        // Exact float comparison is fine here: both merges sample the same track at the same time,
        // so only the current value can make them differ.
        bool const ignoresCurrent =
            components(track.SampleMerged(0.5f, c.first)) == components(track.SampleMerged(0.5f, c.second));
        EXPECT_EQ(track.KeysWholeValue(), ignoresCurrent)
            << "kind " << int(c.kind) << ", channels " << c.keyedChannels << ", quaternion keys " << c.quatKeys;
    }
}

TEST(PropertyTrack, DurationsCountOnlyTheCurvesTheKindUses)
{
    // A float track uses channel 0 alone, so its duration is 1.5 and the key at 9 is ignored. The
    // quaternion track takes its duration from quatKeys.
    PropertyTrack a;
    a.channels[0].AddKey(Key(1.5f, 0.0f));
    a.channels[2].AddKey(Key(9.0f, 0.0f)); // unused by a float track
    PropertyTrack b;
    b.kind = TrackValueKind::Quaternion;
    b.quatKeys.PushBack({2.0f, Quaternion::Identity});
    EXPECT_EQ(a.Duration(), 1.5f);
    EXPECT_EQ(b.Duration(), 2.0f);
    PropertyAnimationClip clip;
    // A clip without tracks lasts 0; otherwise it lasts as long as its longest track, here
    // max(1.5, 2) = 2.
    EXPECT_EQ(clip.ComputeDuration(), 0.0f);
    clip.tracks.PushBack(a);
    clip.tracks.PushBack(b);
    EXPECT_EQ(clip.ComputeDuration(), 2.0f);
}

} // namespace
} // namespace foundation::propertyanimation
