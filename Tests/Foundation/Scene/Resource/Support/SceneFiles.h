/*
 * Turns a scene into a byte string and back, so that tests can compare, keep or reread streams
 * without a file. WriteSceneBytes takes the encoding from its caller, whereas ReadSceneBytes lets
 * the stream reader find it in the bytes, so one reading call serves both encodings.
 */
#pragma once
// Scene streams in memory for the scene-file tests: a scene written in
// either encoding as bytes, and bytes read into a scene.
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Scene/Resource/SceneSerialization.h"
#include "Foundation/Scene/Resource/SceneStream.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Support/StdText.h"

#include <string>

namespace foundation::scene::testing
{

inline std::string WriteSceneBytes(Scene& scene, SceneStreamEncoding encoding,
                                   ScenePrefabMode mode = ScenePrefabMode::Referenced, bool settings = true)
{
    if (encoding == SceneStreamEncoding::Xml)
    {
        xml::XmlSerializer writer(core::DefaultAllocator());
        SerializeScene(writer, scene, mode, settings, encoding);
        core::BasicString<char8_t> text;
        writer.GetOutput(text);
        return foundation::testing::Text(text);
    }
    // Binary output can contain zero bytes, so the string is built from pointer and size, not as a
    // C string.
    core::MemoryStream memory(core::DefaultAllocator());
    {
        core::BinarySerializer writer(memory, core::SerializeMode::Write);
        SerializeScene(writer, scene, mode, settings, encoding);
    }
    return std::string(reinterpret_cast<char const*>(memory.Bytes().Data()), memory.Bytes().Size());
}

// The reader's status; Internal when the bytes did not open.
inline core::ErrorCode ReadSceneBytes(std::string const& bytes, Scene& scene)
{
    detail::ByteViewStream stream(bytes.data(), bytes.size());
    detail::SceneStreamReader reader;
    core::ISerializer* serializer = reader.Open(stream);
    if (serializer == nullptr)
        return core::ErrorCode::Internal;
    // The target scene is not emptied first: reading twice into one scene adds to what it holds.
    SerializeScene(*serializer, scene, ScenePrefabMode::Referenced, true, reader.Encoding());
    // The cast is unchecked and relies on the reader handing out serializers derived from
    // core::Serializer.
    return static_cast<core::Serializer*>(serializer)->GetStatus();
}

// Also used as a gtest parameter name, which allows only letters, digits and underscores.
inline char const* EncodingName(SceneStreamEncoding encoding)
{
    return encoding == SceneStreamEncoding::Xml ? "Xml" : "Binary";
}

} // namespace foundation::scene::testing
