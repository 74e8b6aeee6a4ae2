/*
 * Writes a scene through the binary serializer into a byte array, and later reads those bytes over
 * the emptied scene. Capture and Restore call SerializeScene with the same layout, flag and
 * encoding, and the two calls must stay alike because the reader expects what the writer chose.
 * Restore clears first and reads last, so that what it reads does not meet the entities, instance
 * states and binary-kept records it replaces.
 */
#include "Foundation/Scene/Resource/SceneSnapshot.h"

#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Scene/Resource/SceneAsset.h"
#include "Foundation/Scene/Resource/SceneSerialization.h"
#include "Foundation/Scene/Scene.h"

#include <cstring>
#include <utility>

namespace foundation::scene
{

core::UniquePtr<SceneSnapshot> SceneSnapshot::Capture(Scene& scene)
{
    core::MemoryStream stream(core::DefaultAllocator());
    bool written = false;
    {
        // The inner scope ends the serializer before the stream's bytes are taken, so its status
        // is copied out while it still exists.
        core::BinarySerializer serializer(stream, core::SerializeMode::Write);
        SerializeScene(serializer, scene, ScenePrefabMode::Expanded, true, SceneStreamEncoding::Binary);
        written = serializer.IsOk();
    }
    if (!written)
        return core::UniquePtr<SceneSnapshot>();
    core::UniquePtr<SceneSnapshot> snapshot = core::MakeUnique<SceneSnapshot>(scene.Allocator(), scene.Allocator());
    core::Span<std::byte const> const bytes = stream.Bytes();
    snapshot->m_bytes.Resize(bytes.Size());
    // memcpy must not be given a null pointer, even for zero bytes, so an empty stream skips it.
    if (!bytes.IsEmpty())
        std::memcpy(snapshot->m_bytes.Data(), bytes.Data(), bytes.Size());
    return snapshot;
}

core::ErrorCode SceneSnapshot::Restore(Scene& scene, resource::ResourceManager* manager) const
{
    if (scene.DefersDestruction())
        return core::ErrorCode::InvalidArgument;
    // The handles are gathered before anything is destroyed, because the walk needs each root's
    // sibling link to reach the next one.
    core::Array<EntityHandle> roots(scene.Allocator());
    for (EntityHandle root = scene.GetFirstRoot(); scene.IsValid(root); root = scene.GetNextSibling(root))
        roots.PushBack(root);
    for (EntityHandle root : roots)
        scene.DestroyEntity(root);
    scene.ClearPrefabInstances();

    // The snapshot holds the binary-kept records and reading adds them
    // again; the XML-kept ones are not in it and stay.
    core::Array<Scene::UnresolvedComponent> keptComponents(scene.Allocator());
    // Copied out first, since the clears below drop records of both kinds.
    for (Scene::UnresolvedComponent const& record : scene.UnresolvedComponents())
        if (record.xml)
            keptComponents.PushBack(record);
    core::Array<Scene::UnresolvedSettings> keptSettings(scene.Allocator());
    for (Scene::UnresolvedSettings const& record : scene.UnresolvedSettingsRecords())
        if (record.xml)
            keptSettings.PushBack(record);
    scene.ClearUnresolvedComponents();
    scene.ClearUnresolvedSettings();
    for (Scene::UnresolvedComponent& record : keptComponents)
        scene.AddUnresolvedComponent(std::move(record));
    for (Scene::UnresolvedSettings& record : keptSettings)
        scene.AddUnresolvedSettings(std::move(record));

    // Writing leaves the position at the end, so the stream goes back to its start before the
    // serializer reads it.
    core::MemoryStream stream(core::DefaultAllocator());
    (void)stream.Write(m_bytes.Data(), m_bytes.Size());
    (void)stream.Seek(0, core::sys::SeekOrigin::Begin);
    core::BinarySerializer serializer(stream, core::SerializeMode::Read);
    SerializeScene(serializer, scene, ScenePrefabMode::Expanded, true, SceneStreamEncoding::Binary);
    if (!serializer.IsOk())
        return serializer.GetStatus();
    if (manager != nullptr)
        ResolveSceneResources(scene, *manager);
    return core::ErrorCode::Ok;
}

} // namespace foundation::scene
