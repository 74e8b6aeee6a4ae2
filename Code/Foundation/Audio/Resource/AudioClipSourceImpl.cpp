/*
 * Describes the stored clip record to the type system and to the serializer. One function serves
 * both directions, since the serializer gets the address of each scalar and either fills or stores
 * it.
 */
#include "Foundation/Audio/Resource/AudioClipSource.h"

#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/ISerializer.h"

namespace foundation::audio
{

core::TypeInfo const& AudioClipSource::StaticType()
{
    // Built on the first call and kept, so later calls return the same object.
    static core::TypeInfo const info =
        core::MakeTypeInfo<AudioClipSource>("AudioClipSource", "rtti::audio", &core::ISerializable::StaticType(), 0);
    return info;
}

void AudioClipSource::Serialize(core::ISerializer& serializer)
{
    // Each key goes right before its value, and each scalar kind has to match its member's width:
    // U64 on a 32-bit member would reach past it.
    serializer.Key("channels");
    serializer.Scalar(&channels, core::ScalarKind::U32);
    serializer.Key("sampleRate");
    serializer.Scalar(&sampleRate, core::ScalarKind::U32);
    serializer.Key("frameCount");
    serializer.Scalar(&frameCount, core::ScalarKind::U64);
    serializer.Key("durationSeconds");
    serializer.Scalar(&durationSeconds, core::ScalarKind::F32);
    serializer.Key("gain");
    serializer.Scalar(&gain, core::ScalarKind::F32);
    serializer.Key("loop");
    serializer.Scalar(&loop, core::ScalarKind::Bool);
    serializer.Key("loopStartFrame");
    serializer.Scalar(&loopStartFrame, core::ScalarKind::U64);
    serializer.Key("loopEndFrame");
    serializer.Scalar(&loopEndFrame, core::ScalarKind::U64);
    serializer.Key("stream");
    serializer.Scalar(&stream, core::ScalarKind::Bool);
    serializer.Key("keepCompressed");
    serializer.Scalar(&keepCompressed, core::ScalarKind::Bool);
    serializer.Key("containerExtension");
    serializer.Text(containerExtension);
}

} // namespace foundation::audio
