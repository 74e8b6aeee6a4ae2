/*
 * Rebuilds prefab instances in two passes. The first gathers an Item for each affected top-level
 * instance: its deltas, those of the instances inside it, and the foreign entities moved out from
 * under its members. The second checks the new content, destroys the old members, spawns again
 * under the same Guids, applies the deltas and puts the foreign entities back. Guids rather than
 * handles link the passes, because the entities are destroyed and made again in between. Sibling
 * order is restored once, after the last item.
 */
#include "Foundation/Scene/Resource/PrefabRebuild.h"

#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Scene/Resource/PrefabCapture.h"
#include "Foundation/Scene/Resource/PrefabDeltas.h"
#include "Foundation/Scene/Resource/PrefabInstances.h"
#include "Foundation/Scene/Resource/PrefabRevert.h"
#include "Foundation/Scene/Scene.h"

namespace foundation::scene
{

namespace
{

using GuidSet = core::HashMap<core::Guid, u8>;
using Record = Scene::PendingPrefabInstance;

// An entity that is no member, and the member it was attached to. Both are Guids because the
// member may be destroyed and come back as a new entity under the same Guid.
struct Detached
{
    core::Guid child;
    core::Guid member;
};

// What has to outlive the destruction of one instance. `contained` and `containedRoots` are filled
// together, so equal indices speak of the same nested instance. The records are owned here, and
// the spawn call borrows pointers to them.
struct Item
{
    core::UniquePtr<Record> record;
    core::Array<core::UniquePtr<Record>> contained;
    core::Array<core::Guid> containedRoots;
    core::Array<Detached> detached;
    core::Guid root;
};

// True for an instance of the changed prefab itself and for one that lists it among its
// dependencies, so an outer prefab is rebuilt when something nested in it changes.
bool Depends(Scene::PrefabInstanceState const& state, core::Guid const& changed)
{
    if (state.prefab == changed)
        return true;
    for (core::Guid const& dependency : state.dependencies)
        if (dependency == changed)
            return true;
    return false;
}

// Gives the fallback both for a nil Guid and for one that no longer names a valid entity.
EntityHandle EntityOr(Scene& scene, core::Guid const& id, EntityHandle fallback)
{
    if (id.IsNil())
        return fallback;
    EntityHandle const found = scene.FindEntity(id);
    return scene.IsValid(found) ? found : fallback;
}

// From payload Guid to live Guid, in the form SpawnPrefab takes as `guidMap`, so that new members
// take over the old identities.
core::HashMap<core::Guid, core::Guid> GuidMapOf(Record const& record)
{
    core::HashMap<core::Guid, core::Guid> map;
    for (usize k = 0; k < record.memberSrc.Size() && k < record.memberLive.Size(); ++k)
        map.InsertOrAssign(record.memberSrc[k], record.memberLive[k]);
    return map;
}

void DestroyMembers(Scene& scene, core::Array<core::Guid> const& members)
{
    for (core::Guid const& live : members)
    {
        // Looked up one at a time just before destruction, so a member that is already gone is
        // skipped.
        EntityHandle const entity = scene.FindEntity(live);
        if (scene.IsValid(entity))
            scene.DestroyEntity(entity);
    }
}

// The new content of the item's prefab; empty when it does not resolve.
bool ContentOf(Record const& record, core::Guid const& changed, core::Span<std::byte const> payload,
               PrefabResolver const* resolver, core::MemoryStream& out)
{
    // The changed prefab comes from the caller's bytes and not from the resolver; the others,
    // which only nest it, have to be opened by their own Guid.
    if (record.prefab == changed)
    {
        out.Write(payload.Data(), payload.Size());
    }
    else
    {
        core::UniquePtr<core::IStream> stream;
        if (resolver != nullptr && *resolver)
            stream = (*resolver)(record.prefab);
        if (!stream)
            return false;
        core::i64 const size = stream->Size();
        core::Array<std::byte> bytes;
        // A size of zero or below gives an empty buffer rather than a huge one from the cast to
        // unsigned.
        bytes.Resize(size > 0 ? static_cast<usize>(size) : 0);
        usize const read = stream->Read(bytes.Data(), bytes.Size());
        // Only the bytes actually read are passed on, so a short read yields shorter content and
        // no zero padding.
        out.Write(bytes.Data(), read);
    }
    // Rewinds, because SpawnPrefab later reads this same stream from its current position.
    out.Seek(0, core::sys::SeekOrigin::Begin);
    return true;
}

Item Collect(Scene& scene, Scene::PrefabInstanceState& state, GuidSet& handled)
{
    Item item;
    item.root = state.root;
    // Deltas and the contained instances are taken while the hierarchy is still untouched; the
    // detaching at the end of this function changes parents.
    item.record = detail::ComputeInstanceDeltas(scene, state);
    EntityHandle const rootEntity = scene.FindEntity(state.root);
    core::Array<Scene::PrefabInstanceState*> contained;
    GuidSet members;
    detail::CollectContainedInstances(scene, rootEntity, contained, members);
    for (Scene::PrefabInstanceState* nested : contained)
    {
        core::UniquePtr<Record> record = detail::ComputeInstanceDeltas(scene, *nested);
        // An instance with no source root recorded is identified by its own live root instead.
        record->nestedSrcRoot = nested->nestedSrcRoot.IsNil() ? nested->root : nested->nestedSrcRoot;
        item.contained.PushBack(static_cast<core::UniquePtr<Record>&&>(record));
        item.containedRoots.PushBack(nested->root);
        // Marks the nested instance as dealt with, so the caller's loop does not collect it again
        // as an item of its own.
        handled.InsertOrAssign(nested->root, 1);
    }
    for (core::Guid const& live : state.memberLive)
        members.InsertOrAssign(live, 1);

    // Entities the user attached under members wait at the top level,
    // their world placement kept.
    core::Array<core::Guid> memberOrder(state.memberLive);
    // `memberOrder` fixes the order of the walk, the instance's own members first and then those
    // of each nested one, while `members` answers whether a child belongs.
    for (Scene::PrefabInstanceState* nested : contained)
        for (core::Guid const& live : nested->memberLive)
            memberOrder.PushBack(live);
    for (core::Guid const& memberId : memberOrder)
    {
        EntityHandle const member = scene.FindEntity(memberId);
        if (!scene.IsValid(member))
            continue;
        // Children are gathered before any is moved: SetParent changes the sibling links that the
        // walk follows. For a member M with a foreign child L, L lands here and the pair {L, M} is
        // recorded below.
        core::Array<EntityHandle> foreign;
        for (EntityHandle child = scene.GetFirstChild(member); scene.IsValid(child); child = scene.GetNextSibling(child))
            if (members.Find(scene.GetEntityId(child)) == nullptr)
                foreign.PushBack(child);
        for (EntityHandle child : foreign)
        {
            item.detached.PushBack(Detached{scene.GetEntityId(child), memberId});
            scene.SetParent(child, kInvalidEntity, true);
        }
    }
    return item;
}

// Undoes the detaching of Collect. When a rebuild is given up the members still exist and each
// child returns to its own; after a rebuild, a child whose member did not come back goes under
// `fallback`.
void Reattach(Scene& scene, Item const& item, EntityHandle fallback)
{
    for (Detached const& pair : item.detached)
    {
        EntityHandle const child = scene.FindEntity(pair.child);
        if (scene.IsValid(child))
            scene.SetParent(child, EntityOr(scene, pair.member, fallback), true);
    }
}

// The contained instances the new content did not bring back, each from its
// own payload.
void RespawnMissing(Scene& scene, Item const& item, PrefabResolver const* resolver,
                    core::Array<detail::SiblingOrderFix>& fixes)
{
    for (core::UniquePtr<Record> const& record : item.contained)
    {
        // A root that exists again was already brought back by the outer spawn, so spawning it
        // here would duplicate it.
        if (scene.IsValid(scene.FindEntity(record->rootLive)))
            continue;
        core::UniquePtr<core::IStream> stream;
        if (resolver != nullptr && *resolver)
            stream = (*resolver)(record->prefab);
        EntityHandle spawned = kInvalidEntity;
        if (stream)
        {
            core::HashMap<core::Guid, core::Guid> const ids = GuidMapOf(*record);
            // The recorded parent is looked up only now, after the outer spawn, so it can be one
            // of the new members. If it is gone, the instance is placed at the top level.
            spawned = SpawnPrefab(scene, *stream, record->prefab, EntityOr(scene, record->parent, kInvalidEntity), &ids,
                                  resolver, nullptr, true);
        }
        if (!scene.IsValid(spawned))
        {
            core::Logf(core::LogLevel::Warning, u8"Scene",
                       u8"a prefab instance inside a rebuilt instance could not be respawned - its payload did not "
                       u8"resolve or spawn");
            continue;
        }
        // Only noted here; the sibling named may itself still be waiting for its rebuild.
        fixes.PushBack(detail::SiblingOrderFix{scene.GetEntityId(spawned), record->nextSibling});
        scene.SetLocalTransform(spawned, record->transform);
        detail::ApplyPendingDeltas(scene, scene.FindPrefabInstanceByRoot(scene.GetEntityId(spawned)), *record);
    }
}

} // namespace

u32 RebuildPrefabInstances(Scene& scene, core::Guid const& changed, core::Span<std::byte const> payload,
                           PrefabResolver const* resolver)
{
    detail::PrunePrefabInstances(scene);
    GuidSet handled;
    core::Array<Item> items;
    // Raw pointers are enough, since the list is not changed until every item has been collected;
    // the second pass works from the items alone.
    core::Array<Scene::PrefabInstanceState*> taken;
    for (core::UniquePtr<Scene::PrefabInstanceState>& state : scene.PrefabInstances())
        if (state->owner.IsNil() && Depends(*state, changed) && handled.Find(state->root) == nullptr &&
            scene.IsValid(scene.FindEntity(state->root)))
            taken.PushBack(state.Get());
    for (Scene::PrefabInstanceState* state : taken)
    {
        // A taken instance may sit inside one collected before it.
        if (handled.Find(state->root) != nullptr)
            continue;
        handled.InsertOrAssign(state->root, 1);
        items.PushBack(Collect(scene, *state, handled));
    }

    core::Array<detail::SiblingOrderFix> fixes;
    u32 rebuilt = 0;
    for (Item& item : items)
    {
        Record const& record = *item.record;
        core::MemoryStream content(core::DefaultAllocator());
        if (!ContentOf(record, changed, payload, resolver, content))
        {
            core::Logf(core::LogLevel::Warning, u8"Scene",
                       u8"instance referencing the changed prefab could not rebuild - its own template did not resolve");
            Reattach(scene, item, kInvalidEntity);
            continue;
        }
        // Nothing is removed for content that could not take its place.
        core::Span<std::byte const> const bytes = content.Bytes();
        if (!detail::PayloadSpawns(bytes))
        {
            // Nothing has been destroyed at this point, so putting the foreign entities back under
            // their members is all the undoing needed.
            Reattach(scene, item, kInvalidEntity);
            continue;
        }

        // The old members must go before the spawn: SpawnPrefab reuses a mapped Guid only while it
        // is free in the scene, and would otherwise hand out fresh ones.
        for (core::UniquePtr<Record> const& contained : item.contained)
            DestroyMembers(scene, contained->memberLive);
        for (core::Guid const& containedRoot : item.containedRoots)
            scene.RemovePrefabInstance(containedRoot);
        DestroyMembers(scene, record.memberLive);
        scene.RemovePrefabInstance(item.root);

        core::HashMap<core::Guid, core::Guid> const ids = GuidMapOf(record);
        // Borrowed from `item.contained`, which stays alive through the spawn.
        core::Array<Record const*> nested;
        for (core::UniquePtr<Record> const& contained : item.contained)
            nested.PushBack(contained.Get());
        EntityHandle const parent = EntityOr(scene, record.parent, kInvalidEntity);
        EntityHandle const newRoot = SpawnPrefab(scene, content, record.prefab, parent, &ids, resolver, &nested, true);
        if (!scene.IsValid(newRoot))
            continue;
        fixes.PushBack(detail::SiblingOrderFix{scene.GetEntityId(newRoot), record.nextSibling});
        scene.SetLocalTransform(newRoot, record.transform);
        detail::ApplyPendingDeltas(scene, scene.FindPrefabInstanceByRoot(scene.GetEntityId(newRoot)), record);
        // Runs before Reattach because a foreign entity may belong under a member of a nested
        // instance that only this call brings back.
        RespawnMissing(scene, item, resolver, fixes);
        Reattach(scene, item, newRoot);
        ++rebuilt;
    }
    // Done once at the end, when siblings that were themselves rebuilt exist again under their old
    // Guids.
    detail::RestoreSiblingOrder(scene, fixes);
    return rebuilt;
}

} // namespace foundation::scene
