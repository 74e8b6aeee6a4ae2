// libFuzzer target of the render components' and settings' stored records:
// the input is read as a whole scene stream (XML or binary) into a scene
// with the render managers and systems, the queries those answer are run
// over what was read, and the scene is written back in its encoding and read
// again. The input is also handed to every render manager as one binary
// component record and to both settings systems as one settings record.
// Beyond "no crash, no sanitizer report": a binary stream that reads writes
// back, rereads and writes the same bytes again; a record that reads writes
// one that reads to the same bytes.

#include "Engine/Render/RenderComponents.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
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
using scene::EntityHandle;
using scene::Scene;
using scene::SceneStreamEncoding;

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Each call gives a new scene with the same managers and systems, so that what one scene writes
// another can read. Query relies on them too, as it uses the systems without a null check.
std::unique_ptr<Scene> Composed()
{
    auto composed = std::make_unique<Scene>(core::DefaultAllocator(), u8"fuzz");
    engine::render::AddRenderSceneManagers(*composed);
    return composed;
}

// The encoding is set only once the reader has opened the stream; before that it keeps the
// caller's value. Errors inside the records do not come back from SerializeScene but show in the
// serializer's status, so that is asked last.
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

std::string Write(Scene& source, SceneStreamEncoding encoding)
{
    if (encoding == SceneStreamEncoding::Xml)
    {
        xml::XmlSerializer writer(core::DefaultAllocator());
        scene::SerializeScene(writer, source, scene::ScenePrefabMode::Referenced, true, encoding);
        core::BasicString<char8_t> text;
        writer.GetOutput(text);
        return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
    }
    // The inner block ends the serializer's life before the bytes are copied out, so whatever its
    // destructor still does to the stream has happened by then.
    core::MemoryStream memory(core::DefaultAllocator());
    {
        core::BinarySerializer writer(memory, core::SerializeMode::Write);
        scene::SerializeScene(writer, source, scene::ScenePrefabMode::Referenced, true, encoding);
        Require(writer.IsOk());
    }
    return std::string(reinterpret_cast<char const*>(memory.Bytes().Data()), memory.Bytes().Size());
}

// The caller's function does the actual writing, which lets component records and settings share
// this code. A failed write traps, since a value already held has to be writable.
template <class Run>
std::string Bytes(Run const& run)
{
    core::MemoryStream memory(core::DefaultAllocator());
    {
        core::BinarySerializer writer(memory, core::SerializeMode::Write);
        run(writer);
        Require(writer.IsOk());
    }
    return std::string(reinterpret_cast<char const*>(memory.Bytes().Data()), memory.Bytes().Size());
}

// The counterpart of Bytes. False means that the serializer met an error; whatever was read up to
// that point stays in the target.
template <class Run>
bool ReadBytes(void const* data, std::size_t size, Run const& run)
{
    scene::detail::ByteViewStream stream(data, size);
    core::BinarySerializer reader(stream, core::SerializeMode::Read);
    run(reader);
    return reader.IsOk();
}

// What other features ask of the components read.
void Query(Scene& loaded)
{
    using namespace engine::render;
    MeshComponentManager& meshes = *loaded.GetSystem<MeshComponentManager>();
    InstancedMeshComponentManager& sets = *loaded.GetSystem<InstancedMeshComponentManager>();
    for (EntityHandle entity : meshes.OwnerHandles())
    {
        core::AABB bounds;
        (void)meshes.EntityBounds(loaded, entity, bounds);
    }
    // The ray starts at height 10 and goes straight down for 100 units, so it ends at height -90.
    scene::SceneSurfaceHit hit;
    (void)meshes.RaycastSurface(loaded, {0, 10, 0}, {0, -1, 0}, 100.0f, {}, hit);
    for (EntityHandle entity : sets.OwnerHandles())
    {
        if (InstancedMeshComponent* set = sets.Get(entity))
        {
            core::AABB bounds;
            (void)sets.EntityBounds(loaded, entity, bounds);
            // The index is one past the last instance: with 3 instances it is 3, and with an empty
            // set 0.
            set->SetInstance(set->Count(), core::Float4x4::Identity());
            set->SetMaterial({});
        }
    }
    for (EntityHandle entity : loaded.GetSystem<CameraComponentManager>()->OwnerHandles())
        if (CameraComponent const* camera = loaded.GetSystem<CameraComponentManager>()->Get(entity))
            (void)camera->HasTarget();
    EnvironmentSystem& environment = *loaded.GetSystem<EnvironmentSystem>();
    (void)environment.Effective();
    (void)environment.SettingsProfile();
    // This call and the setters above change the scene, so Query has to run after any comparison
    // of written bytes.
    environment.CopySettingsProfileIntoScene();
    PostProcessSystem& post = *loaded.GetSystem<PostProcessSystem>();
    (void)post.Effective();
    post.UseSettingsProfile(post.Post().profile.GetGuid());
}

void ScenePass(std::uint8_t const* data, std::size_t size)
{
    std::unique_ptr<Scene> loaded = Composed();
    SceneStreamEncoding encoding = SceneStreamEncoding::Binary;
    // A scene that failed to read is dropped without being written or queried.
    if (Read(data, size, *loaded, encoding) != core::ErrorCode::Ok)
        return;
    std::string const written = Write(*loaded, encoding);
    std::unique_ptr<Scene> again = Composed();
    SceneStreamEncoding rereadEncoding = SceneStreamEncoding::Binary;
    core::ErrorCode const reread =
        Read(reinterpret_cast<std::uint8_t const*>(written.data()), written.size(), *again, rereadEncoding);
    // The reread encoding starts as Binary and stays so when the stream does not open. XML output
    // that cannot even be recognised therefore traps here.
    Require(rereadEncoding == encoding);
    // Only binary has to survive the round trip byte for byte. An XML scene may fail to reread; if
    // it does read, only its entity count is compared.
    if (encoding == SceneStreamEncoding::Binary)
    {
        Require(reread == core::ErrorCode::Ok);
        Require(Write(*again, encoding) == written);
    }
    if (reread == core::ErrorCode::Ok)
        Require(again->EntityCount() == loaded->EntityCount());
    Query(*loaded);
}

// The input as one record of every render component and of both settings.
void RecordPass(std::uint8_t const* data, std::size_t size)
{
    // One scene and one entity serve all the records, so the components read from the same bytes
    // end up side by side on that entity.
    std::unique_ptr<Scene> target = Composed();
    EntityHandle const entity = target->CreateEntity(u8"record");
    for (scene::SceneSystem* system : target->OrderedSystems())
    {
        scene::ComponentManagerBase* manager = system->AsComponentManager();
        if (manager != nullptr)
        {
            // Most inputs fit few of the record layouts, so a refused record is no error and the
            // next system gets its turn.
            if (!ReadBytes(data, size, [&](core::ISerializer& s) { manager->ReadComponent(s, entity); }))
                continue;
            // The input may hold the record in another form than the writer's, so the first
            // writing is the one to compare with.
            std::string const once = Bytes([&](core::ISerializer& s) { manager->WriteComponent(s, entity); });
            // The read goes onto the entity that already has the component, so it has to replace
            // the old values and not add to them.
            Require(ReadBytes(once.data(), once.size(), [&](core::ISerializer& s) { manager->ReadComponent(s, entity); }));
            Require(Bytes([&](core::ISerializer& s) { manager->WriteComponent(s, entity); }) == once);
            continue;
        }
        // Systems that are neither component managers nor have a settings type store nothing to
        // test here.
        if (system->SettingsType() == nullptr)
            continue;
        // The same function reads and writes, as the mode of the serializer it gets decides the
        // direction. The version scope encloses the settings both ways.
        auto settings = [system](core::ISerializer& s)
        {
            core::BeginVersionedPayload(s, *system->SettingsType());
            system->SerializeSettings(s);
            s.PopVersionScope();
        };
        if (!ReadBytes(data, size, settings))
            continue;
        std::string const once = Bytes(settings);
        Require(ReadBytes(once.data(), once.size(), settings));
        Require(Bytes(settings) == once);
    }
    // The queries also meet components left behind by records that failed partway.
    Query(*target);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // A static's initialiser runs once per process, so logging is switched off at the first input
    // and stays off. Broken input would otherwise flood the output and slow the fuzzer.
    static bool const quiet = []
    {
        core::GlobalLogger().SetMinLevel(core::LogLevel::Off);
        return true;
    }();
    (void)quiet;
    // Each pass makes its own scenes, so nothing read in the first reaches the second.
    ScenePass(data, size);
    RecordPass(data, size);
    return 0;
}
