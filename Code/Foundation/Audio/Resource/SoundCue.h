#pragma once
// Sound cues: weighted clip variants with a selection mode and random pitch
// and volume ranges. The stored record names clips by asset id; the product
// holds the clips bound while it was built.
#include "Foundation/Audio/AudioClip.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Resource/ResourceFactory.h"

namespace foundation::audio
{

class SoundCueSource : public core::ISerializable
{
public:
    struct Variant
    {
        core::Guid clip;
        float weight = 1.0f;
    };

    // "SoundCueSource" in "rtti::audio", based on ISerializable, data
    // version 0.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // "variantCount", per variant "clip" and "weight", then "mode" and the
    // four range bounds. Reading grows the list entry by entry while the
    // payload reads, so a count the payload cannot back fails cleanly.
    void Serialize(core::ISerializer& serializer) override;

    core::Array<Variant> variants;
    // 0: weighted random without immediate repeats; 1: weighted random;
    // 2: in turn.
    core::u8 mode = 0;
    float pitchMin = 1.0f;
    float pitchMax = 1.0f;
    float volumeMin = 1.0f;
    float volumeMax = 1.0f;
};

struct SoundCueVariant
{
    // Null when the variant names no clip or the clip did not build.
    core::RefPtr<AudioClip> clip;
    float weight = 1.0f;
};

class SoundCue final : public core::Object
{
public:
    // "SoundCue" in "rtti::audio", based on Object, data version 0.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // In stored order; only the first 64 take part in a choice.
    core::Array<SoundCueVariant> variants;
    core::u8 mode = 0;
    float pitchMin = 1.0f;
    float pitchMax = 1.0f;
    float volumeMin = 1.0f;
    float volumeMax = 1.0f;
};

// Builds on the main thread; binds each named clip through the manager, so
// the clips build with the cue and the cue depends on them. A clip that does
// not bind leaves its variant with a null clip.
class SoundCueFactory final : public resource::IResourceFactory
{
public:
    explicit SoundCueFactory(core::IAllocator& allocator) : m_allocator(allocator) {}

    core::TypeInfo const& ProductType() const override { return SoundCue::StaticType(); }
    core::TypeInfo const& CookedType() const override { return SoundCueSource::StaticType(); }
    core::RefPtr<core::Object> Create(resource::ResourceManager& manager, content::Instance& instance) override;

private:
    core::IAllocator& m_allocator;
};

} // namespace foundation::audio
