/*
 * Puts a prefab instance back to its prefab's content, and holds the trial read that decides
 * whether a payload can be spawned. RevertPrefabInstance runs that check first, copies what it
 * needs out of the instance state, destroys the members and spawns again with the old Guids. The
 * rebuild code calls the same PayloadSpawns before it destroys anything.
 */
#include "Foundation/Scene/Resource/PrefabRevert.h"

#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Scene/Resource/PrefabCapture.h"
#include "Foundation/Scene/Resource/PrefabDeltas.h"
#include "Foundation/Scene/Resource/SceneStream.h"
#include "Foundation/Scene/Scene.h"

namespace foundation::scene
{

using Text = core::BasicString<char8_t>;

namespace detail
{

// Reads the payload through without touching a scene. Fields that are not used must still be read,
// in this order, because each read moves the stream on to the next one.
bool PayloadSpawns(core::Span<std::byte const> payload)
{
    ByteViewStream stream(payload.Data(), payload.Size());
    SceneStreamReader reader;
    core::ISerializer* const opened = reader.Open(stream);
    if (opened == nullptr)
        return false;
    core::ISerializer& serializer = *opened;
    bool const xml = reader.Encoding() == SceneStreamEncoding::Xml;
    u32 magic = 0;
    u32 version = 0;
    if (xml)
    {
        serializer.Key("magic");
        serializer.Scalar(&magic, core::ScalarKind::U32);
        serializer.Key("version");
        serializer.Scalar(&version, core::ScalarKind::U32);
    }
    else
    {
        // A binary header is read from the stream itself rather than by key. Version 0 stands for
        // an unreadable header: `magic` then becomes 0 too and the test below rejects it.
        version = ReadSceneStreamVersion(stream);
        magic = version != 0 ? kSceneStreamMagic : 0;
    }
    if (magic != kSceneStreamMagic || version != kSceneStreamVersion)
        return false;
    Text name;
    serializer.Key("name");
    serializer.Text(name);

    u32 count = 0;
    u32 roots = 0;
    serializer.Key("entities");
    serializer.BeginArray(count);
    // `count` comes from the payload, so the loop also ends at the first failed read instead of
    // running on to a count that may be wrong.
    for (u32 i = 0; i < count && serializer.IsPayloadOk(); ++i)
    {
        EntityRecord record;
        SerializeEntityRecord(serializer, record);
        if (serializer.IsPayloadOk() && record.parent.IsNil())
            ++roots;
    }
    serializer.EndArray();
    // An empty entity list gives 0 roots and two entities without a parent give 2; both are
    // refused.
    if (!serializer.IsPayloadOk() || roots != 1)
        return false;

    serializer.Key("components");
    serializer.BeginArray(count);
    for (u32 i = 0; i < count && serializer.IsPayloadOk(); ++i)
    {
        core::Guid owner;
        Text type;
        if (xml)
            serializer.BeginObject();
        SerializeGuid(serializer, "owner", owner);
        serializer.Key("type");
        serializer.Text(type);
        // In binary the component's data has to be read to reach the next record. In XML the
        // object ends after owner and type, and whatever else it holds is not examined.
        if (xml)
            serializer.EndObject();
        else
        {
            core::Array<u8> data;
            serializer.Key("data");
            core::Serialize(serializer, data);
        }
    }
    serializer.EndArray();
    // Type names are read and dropped, so a component type the scene has no manager for does not
    // make the check fail.
    return serializer.IsPayloadOk();
}

} // namespace detail

bool RevertPrefabInstance(Scene& scene, core::Guid const& root, core::Span<std::byte const> payload,
                          PrefabResolver const* resolver)
{
    Scene::PrefabInstanceState* const state = scene.FindPrefabInstanceByRoot(root);
    EntityHandle const rootEntity = scene.FindEntity(root);
    if (state == nullptr || !scene.IsValid(rootEntity))
        return false;
    // Nothing is destroyed for a payload that cannot take the instance's place.
    if (scene.DefersDestruction() || !detail::PayloadSpawns(payload))
        return false;

    // All that is needed later is copied now, since `state` does not outlive the removal of the
    // instance. The parent and next sibling are kept as Guids and looked up again after the
    // destruction.
    core::Guid const prefab = state->prefab;
    core::Guid const parentId = scene.GetEntityId(scene.GetParent(rootEntity));
    core::Transform const placed = scene.GetLocalTransform(rootEntity);
    core::Guid const nextSibling = scene.GetEntityId(scene.GetNextSibling(rootEntity));
    core::HashMap<core::Guid, core::Guid> ids;
    for (usize i = 0; i < state->memberSrc.Size() && i < state->memberLive.Size(); ++i)
        ids.InsertOrAssign(state->memberSrc[i], state->memberLive[i]);
    core::Array<core::Guid> const members(state->memberLive);

    core::Array<Scene::PrefabInstanceState*> contained;
    core::HashMap<core::Guid, u8> covered;
    detail::CollectContainedInstances(scene, rootEntity, contained, covered);
    core::Array<core::UniquePtr<Scene::PendingPrefabInstance>> keep;
    core::Array<core::Guid> nestedRoots;
    for (Scene::PrefabInstanceState* nested : contained)
    {
        // Carries over only the identity of the nested instance: its prefab, member Guids and
        // source root. No deltas are computed, unlike in a rebuild, so its overrides are not taken
        // along.
        core::UniquePtr<Scene::PendingPrefabInstance> record =
            core::MakeUnique<Scene::PendingPrefabInstance>(scene.Allocator());
        record->prefab = nested->prefab;
        record->memberSrc = nested->memberSrc;
        record->memberLive = nested->memberLive;
        record->nestedSrcRoot = nested->nestedSrcRoot.IsNil() ? nested->root : nested->nestedSrcRoot;
        record->placement = false;
        keep.PushBack(static_cast<core::UniquePtr<Scene::PendingPrefabInstance>&&>(record));
        nestedRoots.PushBack(nested->root);
        for (core::Guid const& live : nested->memberLive)
        {
            EntityHandle const member = scene.FindEntity(live);
            if (scene.IsValid(member))
                scene.DestroyEntity(member);
        }
    }
    // The nested states are removed only after the loop above, which still reads them through the
    // raw pointers in `contained`. The roots were copied so that this loop does not depend on
    // them.
    for (core::Guid const& nestedRoot : nestedRoots)
        scene.RemovePrefabInstance(nestedRoot);
    for (core::Guid const& live : members)
    {
        EntityHandle const member = scene.FindEntity(live);
        if (scene.IsValid(member))
            scene.DestroyEntity(member);
    }
    scene.RemovePrefabInstance(root);

    detail::ByteViewStream stream(payload.Data(), payload.Size());
    EntityHandle parent = kInvalidEntity;
    // With a nil or vanished parent the instance is spawned at the top level.
    if (!parentId.IsNil())
    {
        EntityHandle const found = scene.FindEntity(parentId);
        if (scene.IsValid(found))
            parent = found;
    }
    // Borrowed pointers; `keep` owns the records and has to stay alive until SpawnPrefab returns.
    core::Array<Scene::PendingPrefabInstance const*> nestedRecords;
    for (core::UniquePtr<Scene::PendingPrefabInstance> const& record : keep)
        nestedRecords.PushBack(record.Get());
    // The old Guids are free by now, so members found in `ids` get them back and references to
    // them from elsewhere in the scene still name the right entities. Members new to the payload
    // get fresh Guids.
    EntityHandle const spawned = SpawnPrefab(scene, stream, prefab, parent, &ids, resolver, &nestedRecords, true);
    if (!scene.IsValid(spawned))
        return false;
    // The root's former local transform replaces the one the spawn gave it, so reverting does not
    // move the instance.
    scene.SetLocalTransform(spawned, placed);
    core::Array<detail::SiblingOrderFix> fixes;
    fixes.PushBack(detail::SiblingOrderFix{scene.GetEntityId(spawned), nextSibling});
    detail::RestoreSiblingOrder(scene, fixes);
    return true;
}

} // namespace foundation::scene
