/*
 * Works in two passes over the records taken from the scene. The first spawns records without an
 * owner and hands each spawn the nested records that name it as owner; the second spawns nested
 * records whose root is still not in the scene. Both go through SpawnRecord, which maps saved
 * Guids, spawns, places and applies overrides in that order. A flag per record notes failures, and
 * flagged records return to the scene at the end.
 */
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Scene/Resource/PrefabAsset.h"
#include "Foundation/Scene/Resource/PrefabDeltas.h"
#include "Foundation/Scene/Resource/PrefabInstances.h"
#include "Foundation/Scene/Resource/ScenePrefabResolve.h"
#include "Foundation/Scene/Scene.h"

namespace foundation::scene
{

namespace
{

using Record = Scene::PendingPrefabInstance;
using GuidMap = core::HashMap<core::Guid, core::Guid>;

EntityHandle SavedParent(Scene& scene, Record const& record)
{
    if (record.parent.IsNil())
        return kInvalidEntity;
    // A saved parent that is gone gives the same result as a nil one, so the instance is still
    // spawned.
    EntityHandle const parent = scene.FindEntity(record.parent);
    return scene.IsValid(parent) ? parent : kInvalidEntity;
}

// Spawns a record's prefab with its saved Guids, then places it and applies
// its overrides; invalid when the payload did not spawn.
EntityHandle SpawnRecord(Scene& scene, core::IStream& stream, Record const& record, PrefabResolver const& resolver,
                         core::Array<Record const*> const* nested)
{
    GuidMap guidMap;
    detail::MapPrefabMembers(record, guidMap);
    EntityHandle const root =
        SpawnPrefab(scene, stream, record.prefab, SavedParent(scene, record), &guidMap, &resolver, nested, true);
    if (!scene.IsValid(root))
        return root;
    scene.SetLocalTransform(root, record.transform);
    // The instance state is looked up by the spawned root's Guid, so this has to follow the spawn.
    detail::ApplyPendingDeltas(scene, scene.FindPrefabInstanceByRoot(scene.GetEntityId(root)), record);
    return root;
}

} // namespace

void ResolveScenePrefabs(Scene& scene, resource::ResourceManager& resources)
{
    PrefabPayloads payloads(&resources);
    ResolveScenePrefabs(scene, payloads.GetResolver());
}

void ResolveScenePrefabs(Scene& scene, PrefabResolver const& resolver)
{
    // The records stay owned here until the last loop, which keeps the raw pointers collected in
    // `nested` valid during a spawn.
    core::Array<core::UniquePtr<Record>> records = scene.TakePendingPrefabInstances();
    // Which records yielded no instance; they go back to the scene.
    core::Array<bool> unresolved;
    unresolved.Resize(records.Size(), false);
    auto open = [&](core::Guid const& prefab) -> core::UniquePtr<core::IStream>
    {
        if (!resolver)
            return {};
        return resolver(prefab);
    };

    // Applied after the whole pass, since a root's next sibling may be another instance: if record
    // 0 sits before record 1's root, that root does not exist yet when record 0 spawns.
    core::Array<detail::SiblingOrderFix> fixes;
    for (usize i = 0; i < records.Size(); ++i)
    {
        Record const& record = *records[i];
        if (!record.owner.IsNil())
            continue;
        core::UniquePtr<core::IStream> stream = open(record.prefab);
        if (!stream)
        {
            core::Logf(core::LogLevel::Warning, u8"Scene",
                       u8"prefab instance skipped - payload for its prefab did not resolve");
            unresolved[i] = true;
            continue;
        }
        core::Array<Record const*> nested;
        for (core::UniquePtr<Record> const& candidate : records)
            if (!candidate->owner.IsNil() && candidate->owner == record.rootLive)
                nested.PushBack(candidate.Get());
        EntityHandle const root = SpawnRecord(scene, *stream, record, resolver, &nested);
        stream.Reset();
        if (!scene.IsValid(root))
        {
            unresolved[i] = true;
            continue;
        }
        fixes.PushBack({scene.GetEntityId(root), record.nextSibling});
    }
    detail::RestoreSiblingOrder(scene, fixes);

    // Runs after the first pass because a nested record counts as done when its `rootLive` is
    // found as a live entity.
    for (usize i = 0; i < records.Size(); ++i)
    {
        Record const& record = *records[i];
        if (record.owner.IsNil() || scene.IsValid(scene.FindEntity(record.rootLive)))
            continue;
        core::UniquePtr<core::IStream> stream = open(record.prefab);
        if (!stream)
        {
            unresolved[i] = true;
            continue;
        }
        core::Logf(core::LogLevel::Warning, u8"Scene", u8"nested prefab record lost its owner - spawning standalone");
        EntityHandle const root = SpawnRecord(scene, *stream, record, resolver, nullptr);
        stream.Reset();
        if (!scene.IsValid(root))
            unresolved[i] = true;
    }

    // Moving a record out empties its slot, so this waits until both passes have finished reading
    // the list.
    for (usize i = 0; i < records.Size(); ++i)
        if (unresolved[i])
            scene.AddPendingPrefabInstance(std::move(records[i]));
}

} // namespace foundation::scene
