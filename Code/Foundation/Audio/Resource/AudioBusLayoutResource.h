#pragma once
// Bus layout assets: the stored record of a project's mix and the product the
// engine applies with ApplyBusLayout.
#include "Foundation/Audio/AudioBusLayout.h"
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Resource/ResourceFactory.h"

namespace foundation::audio
{

class AudioBusLayoutSource : public core::ISerializable
{
public:
    // "AudioBusLayoutSource" in "rtti::audio", based on ISerializable, data
    // version 2.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // "busCount" (written as 4; reading takes at most four blocks and leaves
    // the rest as they were), the fixed buses' settings blocks,
    // "customBusCount", then per custom bus "name", "parent" and its block.
    // Lists grow entry by entry while the payload reads.
    void Serialize(core::ISerializer& serializer) override;

    AudioBusLayout layout;
};

class AudioBusLayoutResource final : public core::Object
{
public:
    // "AudioBusLayoutResource" in "rtti::audio", based on Object, data
    // version 0.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    AudioBusLayout layout;
};

// Copies the stored layout unchanged; applying it interprets it.
class AudioBusLayoutFactory final : public resource::IResourceFactory
{
public:
    explicit AudioBusLayoutFactory(core::IAllocator& allocator) : m_allocator(allocator) {}

    core::TypeInfo const& ProductType() const override { return AudioBusLayoutResource::StaticType(); }
    core::TypeInfo const& CookedType() const override { return AudioBusLayoutSource::StaticType(); }
    core::RefPtr<core::Object> Create(resource::ResourceManager& manager, content::Instance& instance) override;

private:
    core::IAllocator& m_allocator;
};

} // namespace foundation::audio
