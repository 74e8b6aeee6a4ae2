/*
 * Moves whole scenes between streams and a Scene, and lets the scene's ordered systems bind the
 * resources they use. Loading and transcoding both open the input through a stream reader and pass
 * its serializer to SerializeScene, then take the outcome from the serializer's status.
 * Transcoding uses the caller's scene as the intermediate store, so that scene holds the XML
 * content afterwards. Resource binding is a separate step that loading does not start.
 */
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Scene/Resource/SceneAsset.h"
#include "Foundation/Scene/Resource/SceneSerialization.h"
#include "Foundation/Scene/Resource/SceneStream.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/SceneSystem.h"

#include <cstring>

namespace foundation::scene
{

core::TypeInfo const& SceneDocument::StaticType()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static core::TypeData const data =
        core::TypeBuilder<SceneDocument>("SceneDocument", "rtti::scene", &core::ISerializable::StaticType())
            .Attribute("displayName", core::BasicString<char8_t>(u8"Scene"))
            .Build();
    return data.info;
}

void SceneDocument::Serialize(core::ISerializer& serializer)
{
    serializer.Key("name");
    serializer.Text(name);
}

core::ErrorCode LoadScene(content::Instance& instance, Scene& scene)
{
    core::UniquePtr<core::IStream> stream = instance.ReadData(u8"scene");
    if (!stream)
        return core::ErrorCode::NotFound;
    // Declared after the stream, so it is destroyed before the stream it reads from.
    detail::SceneStreamReader reader;
    core::ISerializer* serializer = reader.Open(*stream);
    if (serializer == nullptr)
        return core::ErrorCode::Internal;
    SerializeScene(*serializer, scene, ScenePrefabMode::Referenced, true, reader.Encoding());
    // The cast is unchecked: it relies on the reader handing out serializers derived from
    // core::Serializer.
    return static_cast<core::Serializer*>(serializer)->GetStatus();
}

core::Result<core::Array<std::byte>, core::ErrorCode> TranscodeSceneStreamToBinary(core::IStream& stream, Scene& scene,
                                                                                   bool writeSettings)
{
    if (detail::SniffSceneStreamEncoding(stream) == SceneStreamEncoding::Xml)
    {
        detail::SceneStreamReader reader;
        core::ISerializer* xml = reader.Open(stream);
        if (xml == nullptr)
            return core::ErrorCode::Internal;
        // Settings are read regardless of writeSettings, which governs only the binary written
        // below.
        SerializeScene(*xml, scene, ScenePrefabMode::Referenced, true, SceneStreamEncoding::Xml);
        core::ErrorCode const read = static_cast<core::Serializer*>(xml)->GetStatus();
        if (read != core::ErrorCode::Ok)
            return read;
        core::MemoryStream memory(core::DefaultAllocator());
        core::BinarySerializer binary(memory, core::SerializeMode::Write);
        SerializeScene(binary, scene, ScenePrefabMode::Referenced, writeSettings, SceneStreamEncoding::Binary);
        if (!binary.IsOk())
            return binary.GetStatus();
        core::Array<std::byte> bytes;
        bytes.Resize(memory.Bytes().Size());
        // An empty array may have no buffer, and memcpy must not be given a null pointer even for
        // zero bytes.
        if (!bytes.IsEmpty())
            std::memcpy(bytes.Data(), memory.Bytes().Data(), bytes.Size());
        return bytes;
    }
    core::i64 const size = stream.Size();
    core::i64 const position = stream.Tell();
    core::Array<std::byte> bytes;
    // A position equal to the size passes and gives an empty array; size 100 at position 40 gives
    // the last 60 bytes.
    if (size < 0 || position < 0 || position > size)
        return core::ErrorCode::Unknown;
    usize const length = static_cast<usize>(size - position);
    bytes.Resize(length);
    // A short read fails the call instead of returning a truncated scene.
    if (length != 0 && stream.Read(bytes.Data(), length) != length)
        return core::ErrorCode::Unknown;
    return bytes;
}

void ResolveSceneResources(Scene& scene, resource::ResourceManager& manager)
{
    // The list is fetched again on each pass, so no iterator is held across a system's call.
    for (usize i = 0; i < scene.OrderedSystems().Size(); ++i)
        scene.OrderedSystems()[i]->ResolveResources(manager);
}

void ResolveEntityResources(Scene& scene, EntityHandle entity, resource::ResourceManager& manager)
{
    if (!scene.IsValid(entity))
        return;
    // The whole subtree first, in pre-order, without recursion.
    core::Array<EntityHandle> subtree;
    detail::CollectSubtree(scene, entity, subtree);
    for (EntityHandle member : subtree)
    {
        // The handles were collected before any system ran, so one may have gone stale during an
        // earlier member's calls.
        if (!scene.IsValid(member))
            continue;
        for (usize i = 0; i < scene.OrderedSystems().Size(); ++i)
            scene.OrderedSystems()[i]->ResolveEntityResources(member, manager);
    }
}

} // namespace foundation::scene

namespace foundation::core
{

ReferenceOps const& ReferenceTraits<scene::SceneRef>::Ops()
{
    // The entries are positional, and each untyped pointer must really point to a SceneRef.
    static ReferenceOps const table = {
        [](void const* reference) -> Guid const& { return static_cast<scene::SceneRef const*>(reference)->id; },
        [](void* reference, Guid const& guid) { static_cast<scene::SceneRef*>(reference)->id = guid; },
        [](void*) {},
        []() -> TypeInfo const* { return &scene::SceneDocument::StaticType(); },
    };
    return table;
}

} // namespace foundation::core
