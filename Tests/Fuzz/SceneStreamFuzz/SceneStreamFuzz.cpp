// libFuzzer target of scene streams: the input is read as a whole scene
// stream (XML or binary) into a composed test scene, written back and read
// again, its pending prefab instances resolved with the input itself as
// every prefab's payload, then spawned as a prefab payload and read as the
// template of a live instance (the one it spawned, else a stand-in). Beyond "no
// crash, no sanitizer report": a stream that reads writes back in its own
// encoding and reads again to as many entities, and a spawn that fails
// leaves the scene as it was.

#include "../../Foundation/Scene/Support/TestComponents.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Scene/Resource/PrefabDeltas.h"
#include "Foundation/Scene/Resource/PrefabSpawn.h"
#include "Foundation/Scene/Resource/ScenePrefabResolve.h"
#include "Foundation/Scene/Resource/SceneSerialization.h"
#include "Foundation/Scene/Resource/SceneStream.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace
{

using namespace foundation;
using scene::Scene;
using scene::SceneStreamEncoding;

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

std::unique_ptr<Scene> Composed()
{
    auto composed = std::make_unique<Scene>(core::DefaultAllocator(), u8"fuzz");
    composed->AddSystem<scene::testing::TagManager>();
    composed->AddSystem<scene::testing::MarkerManager>();
    composed->AddSystem<scene::testing::EnvironmentSystem>();
    scene::AddPrefabSpawnSceneManagers(*composed);
    return composed;
}

// The status of reading `bytes` into the scene, or Internal when they do not
// open; the encoding found goes to `encoding`.
core::ErrorCode Read(std::uint8_t const* data, std::size_t size, Scene& target, SceneStreamEncoding& encoding)
{
    scene::detail::ByteViewStream stream(data, size);
    scene::detail::SceneStreamReader reader;
    core::ISerializer* serializer = reader.Open(stream);
    if (serializer == nullptr)
        return core::ErrorCode::Internal;
    encoding = reader.Encoding();
    scene::SerializeScene(*serializer, target, scene::ScenePrefabMode::Referenced, true, encoding);
    return static_cast<core::Serializer*>(serializer)->GetStatus();
}

std::string Write(Scene& source, SceneStreamEncoding encoding, scene::ScenePrefabMode mode)
{
    if (encoding == SceneStreamEncoding::Xml)
    {
        xml::XmlSerializer writer(core::DefaultAllocator());
        scene::SerializeScene(writer, source, mode, true, encoding);
        core::BasicString<char8_t> text;
        writer.GetOutput(text);
        return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
    }
    core::MemoryStream memory(core::DefaultAllocator());
    {
        core::BinarySerializer writer(memory, core::SerializeMode::Write);
        scene::SerializeScene(writer, source, mode, true, encoding);
        Require(writer.IsOk());
    }
    return std::string(reinterpret_cast<char const*>(memory.Bytes().Data()), memory.Bytes().Size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static bool const quiet = []
    {
        core::GlobalLogger().SetMinLevel(core::LogLevel::Off);
        return true;
    }();
    (void)quiet;

    // Every prefab resolves to the input itself; nested spawns read no
    // nested section of their own, so this cannot recurse.
    scene::PrefabResolver const resolver = [data, size](core::Guid const&) -> core::UniquePtr<core::IStream>
    { return core::MakeUnique<scene::detail::ByteViewStream>(core::DefaultAllocator(), data, size); };

    std::unique_ptr<Scene> loaded = Composed();
    SceneStreamEncoding encoding = SceneStreamEncoding::Binary;
    if (Read(data, size, *loaded, encoding) == core::ErrorCode::Ok)
    {
        // Written in the layout it was read in: instance states are kept
        // whole, pending instances go back out as they were read.
        scene::ScenePrefabMode const mode =
            loaded->PrefabInstanceCount() != 0 ? scene::ScenePrefabMode::Expanded : scene::ScenePrefabMode::Referenced;
        std::string const written = Write(*loaded, encoding, mode);
        std::unique_ptr<Scene> again = Composed();
        SceneStreamEncoding rereadEncoding = SceneStreamEncoding::Binary;
        core::ErrorCode const reread =
            Read(reinterpret_cast<std::uint8_t const*>(written.data()), written.size(), *again, rereadEncoding);
        Require(rereadEncoding == encoding);
        if (encoding == SceneStreamEncoding::Binary)
            Require(reread == core::ErrorCode::Ok);
        if (reread == core::ErrorCode::Ok)
        {
            Require(again->EntityCount() == loaded->EntityCount());
            Require(again->PendingPrefabInstanceCount() == loaded->PendingPrefabInstanceCount());
        }
        scene::ResolveScenePrefabs(*loaded, resolver);
        loaded->ProcessPendingDestroys();
    }

    std::unique_ptr<Scene> target = Composed();
    target->CreateEntity(u8"resident");
    core::u32 const before = target->EntityCount();
    scene::detail::ByteViewStream payload(data, size);
    scene::EntityHandle const root = scene::SpawnPrefab(*target, payload, core::Guid(1, 1), scene::kInvalidEntity,
                                                        nullptr, &resolver, nullptr, true);
    if (!target->IsValid(root))
    {
        target->ProcessPendingDestroys();
        Require(target->EntityCount() == before);
        Require(target->PrefabInstanceCount() == 0);
    }

    Scene::PrefabInstanceState standIn;
    scene::EntityHandle const resident = target->FindEntityByName(u8"resident");
    standIn.prefab = core::Guid(1, 1);
    standIn.root = target->GetEntityId(resident);
    standIn.memberSrc.PushBack(core::Guid(2, 2));
    standIn.memberLive.PushBack(standIn.root);
    standIn.baselineTransforms.EmplaceBack();
    Scene::PrefabInstanceState* spawned =
        target->IsValid(root) ? target->FindPrefabInstanceByRoot(target->GetEntityId(root)) : nullptr;
    scene::detail::ByteViewStream asTemplate(data, size);
    (void)scene::ComputeInstanceDeltasVsTemplate(*target, spawned != nullptr ? *spawned : standIn, asTemplate);
    return 0;
}
