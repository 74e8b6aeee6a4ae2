#pragma once
// One sound asset as the engine plays it: the encoded file in memory, or a
// source that opens a fresh stream of it for every playback. A clip never
// holds decoded samples; it is filled once by its factory and then only read.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Core/Text/String.h"

#include <cstddef>

namespace foundation::audio
{

using core::u32;
using core::u64;
using core::u8;
using core::usize;

class IAudioStreamSource
{
public:
    virtual ~IAudioStreamSource() = default;
    // A new stream at the start of the encoded file, or null when the data
    // does not open. May be called from the audio library's own threads.
    virtual core::UniquePtr<core::IStream> OpenStream() = 0;
};

class AudioClip final : public core::Object
{
public:
    // "AudioClip" in "rtti::audio", based on Object, data version 0.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    core::Span<std::byte const> EncodedBytes() const noexcept
    {
        return core::Span<std::byte const>(encodedBytes.Data(), encodedBytes.Size());
    }

    u32 channels = 0;
    u32 sampleRate = 0;
    u64 frameCount = 0;
    float durationSeconds = 0.0f;
    float gain = 1.0f;
    bool loop = false;
    u64 loopStartFrame = 0;
    // 0 means the end of the clip.
    u64 loopEndFrame = 0;
    bool stream = false;
    // Registered encoded and decoded while playing instead of decoded whole.
    bool keepCompressed = false;

    // Empty for a streamed clip.
    core::Array<std::byte> encodedBytes{core::DefaultAllocator()};
    // Null unless the clip streams.
    core::UniquePtr<IAudioStreamSource> streamSource;
    // How log lines name the clip's asset; empty for a clip made in code.
    core::String name;
};

// The type in the global type registry (default domain).
void RegisterAudioClipType();

} // namespace foundation::audio
