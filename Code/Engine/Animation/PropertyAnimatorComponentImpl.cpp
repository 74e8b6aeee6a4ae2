#include "Engine/Animation/PropertyAnimatorComponent.h"

#include "Engine/Animation/AnimationReflection.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Math/Transform.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/KeyedFields.h"
#include "Foundation/Profiler/ScopedProfile.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/SceneSystem.h"
#include "Foundation/Script.Facades/ComponentAccess.h"

#include <cmath>
#include <cstring>

namespace engine::animation
{

namespace core = foundation::core;
namespace panim = foundation::propertyanimation;
namespace scene = foundation::scene;

void Serialize(core::ISerializer& serializer, PropertyAnimatorComponent& component)
{
    namespace fields = core::fields;
    fields::RefField(serializer, "clip", component.clip);
    fields::ScalarField(serializer, "autoplay", component.autoplay);
    fields::ScalarField(serializer, "speed", component.speed);
    fields::EnumField<core::u8>(serializer, "loopMode", component.loopMode);
}

void BindComponentResources(PropertyAnimatorComponent& component, foundation::resource::ResourceManager& manager)
{
    component.clip.Bind(manager);
}

PropertyAnimatorComponentManager::PropertyAnimatorComponentManager()
    : SerializableComponentManager(core::BasicStringView<char8_t>(u8"property_animator"))
{
}

PropertyAnimatorComponentManager::~PropertyAnimatorComponentManager() = default;

namespace
{

constexpr core::u8 kTransformPosition = 1;
constexpr core::u8 kTransformRotation = 2;
constexpr core::u8 kTransformScale = 3;

// With `hints` (a segment per channel) each channel's search starts where
// it last ended. Inline, as the two below: the frame's loop samples a few
// channels per entity.
[[gnu::always_inline]] inline float Channel(core::Curve const& curve, float t, core::u16* hint)
{
    core::Span<core::CurveKey const> const keys(curve.Keys().Data(), curve.Keys().Size());
    return hint != nullptr ? core::EvaluateCurveFrom(keys, t, *hint) : core::EvaluateCurve(keys, t);
}

// The three samples are taken before any is stored: `value` may be the
// scene's own transform, which the compiler cannot tell from the keys, and
// a store between two samples would have the next one's loads made again.
[[gnu::always_inline]] inline void MergeFloat3(panim::PropertyTrack const& track, float t, core::Float3& value,
                                               core::u16* hints)
{
    float x = value.x;
    float y = value.y;
    float z = value.z;
    if (!track.channels[0].IsEmpty())
        x = Channel(track.channels[0], t, hints);
    if (!track.channels[1].IsEmpty())
        y = Channel(track.channels[1], t, hints != nullptr ? hints + 1 : nullptr);
    if (!track.channels[2].IsEmpty())
        z = Channel(track.channels[2], t, hints != nullptr ? hints + 2 : nullptr);
    value.x = x;
    value.y = y;
    value.z = z;
}

// The plain members of the transform take the merged sample in place, as
// the reflected path would write them; false leaves the track to that path.
[[gnu::always_inline]] inline bool WriteTransformField(core::u8 field, panim::PropertyTrack const& track, float t,
                                                       core::Transform& local, core::u16* hints = nullptr)
{
    if (field == kTransformRotation)
    {
        if (track.kind != panim::TrackValueKind::Quaternion)
            return false;
        if (!track.quatKeys.IsEmpty())
            local.rotation = track.SampleQuat(t);
        return true;
    }
    if ((field != kTransformPosition && field != kTransformScale) || track.kind != panim::TrackValueKind::Float3)
        return false;
    MergeFloat3(track, t, field == kTransformPosition ? local.position : local.scale, hints);
    return true;
}

// A transform binding's track through the reflected path, on the copy of
// the local transform; true when it wrote the copy, which a failed write
// leaves as it was.
bool WriteTransformBinding(PropertyTrackBinding const& binding, panim::PropertyTrack const& track, float t,
                           core::Transform& local)
{
    if (WriteTransformField(binding.transformField, track, t, local))
        return true;
    // A track that keys the whole value has no use for the current one.
    bool const needsCurrent = !track.KeysWholeValue();
    core::Transform const before = local;
    core::Instance const self(&local, &core::TypeOf<core::Transform>());
    core::Variant const current = needsCurrent ? panim::ReadBinding(binding.binding, self) : core::Variant();
    if (panim::WriteBinding(binding.binding, self, track.SampleMerged(t, current)) == core::detail::kStatusOk)
        return true;
    local = before;
    return false;
}

// A binding to another component's property: sampled onto it.
void WriteComponentBinding(PropertyTrackBinding const& binding, scene::EntityHandle e, panim::PropertyTrack const& track,
                           float t)
{
    if (binding.manager == nullptr)
        return;
    core::Instance const target = binding.manager->GetComponentInstance(e);
    if (target.IsEmpty())
        return;
    bool const needsCurrent = !track.KeysWholeValue();
    core::Variant const current = needsCurrent ? panim::ReadBinding(binding.binding, target) : core::Variant();
    (void)panim::WriteBinding(binding.binding, target, track.SampleMerged(t, current));
}

// Advance, inline in the frame's loop.
inline float AdvanceClock(PropertyAnimatorComponent& c, float d, float dt)
{
    if (!(d > 0.0f))
        return 0.0f;
    float const factor = c.loopMode == PropertyLoopMode::PingPong ? float(c.direction) : 1.0f;
    float t = dt * c.speed * factor + c.time;
    c.time = t;
    switch (c.loopMode)
    {
    case PropertyLoopMode::Once:
        if (t >= d)
        {
            c.time = d;
            c.playing = false;
            return d;
        }
        if (t < 0.0f)
        {
            c.time = 0.0f;
            c.playing = false;
            return 0.0f;
        }
        return t;
    case PropertyLoopMode::Loop:
        // Inside the clip t - floor(t / d) * d is t itself, and the samples
        // need not wait for a division. Near the end the quotient may round
        // up to 1, so that stretch takes the sum.
        if (t > 0.0f && t < d * 0.99999f)
            return t;
        t = t - std::floor(t / d) * d;
        c.time = t;
        return t;
    case PropertyLoopMode::PingPong:
    {
        // A turn points the travel back into the clip: with a negative speed
        // that is the opposite direction, or the clock would stay at the end.
        core::i8 const inward = c.speed < 0.0f ? -1 : 1;
        for (int reflections = 0; reflections < 64; ++reflections)
        {
            if (t > d)
            {
                t = 2.0f * d - t;
                c.direction = core::i8(-inward);
            }
            else if (t < 0.0f)
            {
                t = -t;
                c.direction = inward;
            }
            else
            {
                break;
            }
            c.time = t;
        }
        return t;
    }
    default:
        return t;
    }
}

// SampleDirect's tracks past the hinted ones, from `from` (`fields` shifted
// to it): a call of its own, so that the common sets keep their registers.
[[gnu::noinline]] core::usize SampleDirectUnhinted(core::u32 fields, panim::PropertyTrack const* tracks,
                                                   core::usize from, core::usize n, float t, core::Transform& local)
{
    for (core::usize i = from; i < n; ++i, fields >>= 2u)
        if (!WriteTransformField(core::u8(fields & 3u), tracks[i], t, local))
            return i;
    return n;
}

// The tracks of a direct set from the first, each merged into its member in
// turn, the first ones from their last segments, up to one whose kind no
// longer fits its member: the count of tracks written (n when all fit).
[[gnu::always_inline]] inline core::usize SampleDirect(core::u32 fields, panim::PropertyTrack const* tracks,
                                                       core::usize n, float t, core::u16* hints, core::Transform& local)
{
    core::usize const hinted =
        n < PropertyAnimatorComponent::kHintedTracks ? n : PropertyAnimatorComponent::kHintedTracks;
    panim::PropertyTrack const* const end = tracks + hinted;
    for (panim::PropertyTrack const* track = tracks; track != end; ++track, fields >>= 2u, hints += 3)
        if (!WriteTransformField(core::u8(fields & 3u), *track, t, local, hints))
            return core::usize(track - tracks);
    if (hinted == n) [[likely]]
        return n;
    return SampleDirectUnhinted(fields, tracks, hinted, n, t, local);
}

// The direct set on from track `from`, whose kind no longer fits its member,
// through the general loop's paths (the tracks before it written in place).
[[gnu::noinline]] void FinishDirect(PropertyAnimatorComponent& c, scene::Scene& scene, scene::EntityHandle e,
                                    panim::PropertyAnimationClip const& clip, core::usize from, core::usize n, float t)
{
    core::Transform* local = &scene.LocalTransformToChangeOfValid(e);
    bool written = from != 0;
    for (core::usize i = from; i < n; ++i)
    {
        core::u8 const field = core::u8((c.directFields >> (2u * i)) & 3u);
        core::u16* const hints =
            c.hintsInOrder && i < PropertyAnimatorComponent::kHintedTracks ? c.segmentHints + 3 * i : nullptr;
        panim::PropertyTrack const& track = clip.tracks[i];
        if (WriteTransformField(field, track, t, *local, hints))
        {
            written = true;
            continue;
        }
        PropertyTrackBinding const& binding = c.bindings[i];
        if (binding.disabled || !binding.binding.IsResolved())
            continue;
        if (binding.isTransform)
        {
            if (WriteTransformBinding(binding, track, t, *local))
                written = true;
            continue;
        }
        // Another component's write may look at the entity or change the
        // scene: it sees the tracks so far, and the transform is found again.
        if (written)
            scene.MarkLocalChangedOfValid(e);
        WriteComponentBinding(binding, e, track, t);
        if (!scene.IsValid(e))
            return;
        local = &scene.LocalTransformToChangeOfValid(e);
    }
    if (written)
        scene.MarkLocalChangedOfValid(e);
}

// Whether every channel of the tracks whose segments are kept has its keys
// in time order, as the kept segment needs to be the scan's.
bool HintedKeysInOrder(panim::PropertyAnimationClip const& clip)
{
    core::usize const hinted = clip.tracks.Size() < PropertyAnimatorComponent::kHintedTracks
                                   ? clip.tracks.Size()
                                   : PropertyAnimatorComponent::kHintedTracks;
    for (core::usize i = 0; i < hinted; ++i)
        for (core::Curve const& channel : clip.tracks[i].channels)
        {
            core::Array<core::CurveKey> const& keys = channel.Keys();
            for (core::usize k = 1; k < keys.Size(); ++k)
                if (keys[k].time < keys[k - 1].time)
                    return false;
        }
    return true;
}

// The general loop: every binding read, each track on its own path.
[[gnu::noinline]] void UpdateBindings(PropertyAnimatorComponent& c, scene::Scene& scene, scene::EntityHandle e,
                                      panim::PropertyAnimationClip const& clip, core::usize n, float t)
{
    // The transform tracks work on one copy of the local transform, stored
    // back once: the scene sees the same final value as after a store per track.
    core::Transform local;
    bool localRead = false;
    bool localWritten = false;
    auto const apply = [&](core::usize i)
    {
        PropertyTrackBinding const& binding = c.bindings[i];
        if (binding.disabled || !binding.binding.IsResolved())
            return;
        panim::PropertyTrack const& track = clip.tracks[i];
        if (binding.isTransform)
        {
            if (!localRead)
            {
                local = scene.GetLocalTransform(e);
                localRead = true;
            }
            if (WriteTransformBinding(binding, track, t, local))
                localWritten = true;
            return;
        }
        WriteComponentBinding(binding, e, track, t);
    };
    for (core::usize i = 0; i < n; ++i)
        apply(i);
    if (localWritten)
        scene.SetLocalTransform(e, local);
}

// One component's frame, inline in the walk; the rebuild and the less
// common paths are calls of their own.
[[gnu::always_inline]] inline void UpdateAnimator(PropertyAnimatorComponentManager& manager, scene::Scene& scene,
                                                  PropertyAnimatorComponent& c, scene::EntityHandle e, float dt)
{
    if (!scene.IsEffectivelyActive(e))
        return;
    panim::PropertyAnimationClipResource* resource = c.clip.Get();
    if (resource == nullptr)
        return;
    if (resource != c.boundClip.Get()) [[unlikely]]
    {
        c.boundClip = resource;
        manager.BuildBindings(c, resource->clip);
        if (c.autoplay)
            c.play();
    }
    if (!c.playing)
        return;
    panim::PropertyAnimationClip const& clip = resource->clip;
    float const t = AdvanceClock(c, clip.duration, dt);
    core::usize const n = c.bindings.Size() < clip.tracks.Size() ? c.bindings.Size() : clip.tracks.Size();
    if (c.directTracks != 0 && c.directTracks == c.bindings.Size()) [[likely]]
    {
        // Every binding was an enabled, resolved transform member: what the
        // general loop would do, without reading them. The entity found
        // valid above has its local transform changed in place, track by
        // track as that loop's reads and stores would leave it, and is
        // marked once (one already dirty stays marked).
        if (n == 0)
            return;
        core::Transform& local = scene.LocalTransformToChangeOfValid(e);
        core::usize const done = c.hintsInOrder
                                     ? SampleDirect(c.directFields, clip.tracks.Data(), n, t, c.segmentHints, local)
                                     : SampleDirectUnhinted(c.directFields, clip.tracks.Data(), 0, n, t, local);
        if (done == n) [[likely]]
            scene.MarkLocalChangedOfValid(e);
        else
            FinishDirect(c, scene, e, clip, done, n, t);
        return;
    }
    UpdateBindings(c, scene, e, clip, n, t);
}

} // namespace

void PropertyAnimatorComponentManager::OnUpdate(scene::ScenePhase phase, float dt)
{
    if (static_cast<int>(phase) != 4 || m_scene == nullptr)
        return;
    foundation::profiler::ScopedProfile scope("PropertyAnimation.Update");
    core::Span<scene::EntityHandle const> const owners = OwnerHandles();
    for (core::u32 i = 0; i < owners.Size(); ++i)
        if (PropertyAnimatorComponent* component = GetAt(i, owners[i]))
            UpdateAnimator(*this, *m_scene, *component, owners[i], dt);
}

float PropertyAnimatorComponentManager::Advance(PropertyAnimatorComponent& c, float d, float dt)
{
    return AdvanceClock(c, d, dt);
}

core::TypeInfo const* PropertyAnimatorComponentManager::ExpectedLeafType(panim::TrackValueKind kind)
{
    switch (kind)
    {
    case panim::TrackValueKind::Float:
        return &core::TypeOf<float>();
    case panim::TrackValueKind::Float3:
        return &core::TypeOf<core::Float3>();
    case panim::TrackValueKind::Quaternion:
        return &core::TypeOf<core::Quaternion>();
    case panim::TrackValueKind::Color:
        return &core::TypeOf<core::Color>();
    default:
        return nullptr;
    }
}

scene::ComponentManagerBase* PropertyAnimatorComponentManager::FindManagerByComponentTypeName(
    core::BasicStringView<char8_t> name)
{
    for (scene::SceneSystem* system : m_scene->OrderedSystems())
    {
        scene::ComponentManagerBase* manager = system->AsComponentManager();
        if (manager == nullptr)
            continue;
        core::TypeInfo const* type = manager->ComponentType();
        if (type == nullptr || type->name == nullptr)
            continue;
        core::usize const length = std::strlen(type->name);
        if (length == name.Size() && std::memcmp(type->name, name.Data(), length) == 0)
            return manager;
    }
    return nullptr;
}

void PropertyAnimatorComponentManager::CheckKind(PropertyTrackBinding& binding, panim::PropertyTrack const& track)
{
    if (binding.disabled || !binding.binding.IsResolved())
        return;
    core::PropertyInfo const* leaf = binding.binding.properties.Back();
    core::TypeInfo const* expected = ExpectedLeafType(track.kind);
    if (expected != nullptr && leaf->type == expected)
        return;
    core::Logf(core::LogLevel::Warning, u8"PropertyAnimation", u8"track '{}.{}' kind does not match the property type - disabled",
               track.component.View(), track.path.View());
    binding.disabled = true;
}

void PropertyAnimatorComponentManager::BuildBindings(PropertyAnimatorComponent& c, panim::PropertyAnimationClip const& clip)
{
    c.bindings.Clear();
    for (panim::PropertyTrack const& track : clip.tracks)
    {
        PropertyTrackBinding binding;
        if (track.component.View() == core::BasicStringView<char8_t>(u8"Transform"))
        {
            binding.isTransform = true;
            binding.binding = panim::ResolveBinding(core::TypeOf<core::Transform>(), track.path.View());
            core::BasicStringView<char8_t> const path = track.path.View();
            if (path == core::BasicStringView<char8_t>(u8"position"))
                binding.transformField = kTransformPosition;
            else if (path == core::BasicStringView<char8_t>(u8"rotation"))
                binding.transformField = kTransformRotation;
            else if (path == core::BasicStringView<char8_t>(u8"scale"))
                binding.transformField = kTransformScale;
            if (!binding.binding.IsResolved())
            {
                core::Logf(core::LogLevel::Warning, u8"PropertyAnimation",
                           u8"track property 'Transform.{}' not found - disabled", track.path.View());
                binding.disabled = true;
            }
        }
        else
        {
            scene::ComponentManagerBase* manager = FindManagerByComponentTypeName(track.component.View());
            if (manager == nullptr || manager->ComponentType() == nullptr)
            {
                core::Logf(core::LogLevel::Warning, u8"PropertyAnimation",
                           u8"track targets unknown component type '{}' - disabled", track.component.View());
                binding.disabled = true;
            }
            else
            {
                binding.manager = manager;
                binding.binding = panim::ResolveBinding(*manager->ComponentType(), track.path.View());
                if (!binding.binding.IsResolved())
                {
                    core::Logf(core::LogLevel::Warning, u8"PropertyAnimation",
                               u8"track property '{}' not found on '{}' - disabled", track.path.View(),
                               track.component.View());
                    binding.disabled = true;
                }
            }
        }
        CheckKind(binding, track);
        c.bindings.PushBack(static_cast<PropertyTrackBinding&&>(binding));
    }
    c.directFields = 0;
    c.directTracks = 0;
    for (core::u16& hint : c.segmentHints)
        hint = 0;
    c.hintsInOrder = HintedKeysInOrder(clip);
    if (c.bindings.Size() > 16)
        return;
    for (core::usize i = 0; i < c.bindings.Size(); ++i)
    {
        PropertyTrackBinding const& binding = c.bindings[i];
        if (binding.disabled || !binding.binding.IsResolved() || !binding.isTransform || binding.transformField == 0)
            return;
        c.directFields |= core::u32(binding.transformField) << (2u * i);
    }
    c.directTracks = core::u8(c.bindings.Size());
}

void RttiRegisterEnum_PropertyLoopMode()
{
    static bool const once = []
    {
        core::EnumBuilder<PropertyLoopMode> builder("PropertyLoopMode", detail::kReflectionNamespace);
        builder.Value("Once", 0).Value("Loop", 1).Value("PingPong", 2);
        builder.Build();
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_PropertyAnimatorComponent()
{
    static bool const once = []
    {
        using detail::AttributeText;
        using C = PropertyAnimatorComponent;
        core::RegisterCoreTypes();
        RttiRegisterEnum_PropertyLoopMode();
        core::TypeBuilder<C> builder("PropertyAnimatorComponent", detail::kReflectionNamespace);
        builder.byReference = true;
        builder.Attribute("displayName", AttributeText("Property Animator"))
            .Attribute("category", AttributeText("Animation"))
            .Attribute("description", AttributeText("Plays a property animation clip on the entity, animating its "
                                                    "transform and component values."));
        builder.Property<&C::clip>("clip")
            .PropAttribute("displayName", AttributeText("Clip"))
            .Property<&C::autoplay>("autoplay")
            .PropAttribute("displayName", AttributeText("Autoplay"))
            .Property<&C::speed>("speed")
            .PropAttribute("displayName", AttributeText("Speed"))
            .Property<&C::loopMode>("loopMode")
            .PropAttribute("displayName", AttributeText("Loop Mode"));
        foundation::script::AddComponentAccess(builder);
        builder.Method<&C::play>("play")
            .Method<&C::stop>("stop")
            .Method<&C::pause>("pause")
            .Method<&C::resume>("resume")
            .Method<&C::isPlaying>("isPlaying")
            .Method<&C::currentTime>("time")
            .Method<&C::setTime>("setTime", "seconds");
        static core::TypeData data = builder.Build();
        detail::ReplaceSetter(data, "loopMode", &detail::SaturatingEnumSet<C, PropertyLoopMode, &C::loopMode>);
        core::FillInternedRecord<C>(data.info);
        return true;
    }();
    (void)once;
}

} // namespace engine::animation
