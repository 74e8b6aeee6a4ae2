#pragma once
// The stored record of an audio clip asset. The file's bytes are the asset's
// data stream "data", not part of the record.
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::audio
{

class AudioClipSource : public core::ISerializable
{
public:
    // "AudioClipSource" in "rtti::audio", based on ISerializable, data
    // version 0.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // The eleven keys in order, in one pass for reading and writing.
    void Serialize(core::ISerializer& serializer) override;

    core::u32 channels = 0;
    core::u32 sampleRate = 0;
    core::u64 frameCount = 0;
    float durationSeconds = 0.0f;
    float gain = 1.0f;
    bool loop = false;
    core::u64 loopStartFrame = 0;
    core::u64 loopEndFrame = 0;
    bool stream = false;
    bool keepCompressed = false;
    // Stored only; clips do not carry it.
    core::String containerExtension;
};

} // namespace foundation::audio
