/*
 * Writes a live subtree as a prefab payload: header and name, entity records, component records,
 * an empty settings list, a mode byte and one record per contained instance. Both public captures
 * pass through CaptureWith, which picks the XML or binary writer, and end in WritePayload, which
 * fixes the order of the sections. They differ in what they hand to it: the map from live to
 * prefab Guids, the root's transform and the callback that makes a nested instance's record.
 * Contained instances are collected before anything is listed, because their members must be left
 * out of the entity and component sections.
 */
#include "Foundation/Scene/Resource/PrefabCapture.h"

#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Scene/ComponentManager.h"
#include "Foundation/Scene/Resource/PrefabDeltas.h"
#include "Foundation/Scene/Resource/PrefabInstances.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"

namespace foundation::scene
{

namespace
{

using GuidSet = core::HashMap<core::Guid, u8>;
using GuidMap = core::HashMap<core::Guid, core::Guid>;
using Text = core::BasicString<char8_t>;

// A Guid without an entry comes back unchanged, so an entity added below an instance enters the
// payload under its live Guid. With the empty map of CapturePrefabBody this holds for every Guid.
core::Guid Mapped(GuidMap const& map, core::Guid const& live)
{
    core::Guid const* found = map.Find(live);
    return found != nullptr ? *found : live;
}

void WriteHeaderAndName(core::ISerializer& serializer, Scene& scene, EntityHandle root)
{
    detail::WriteSceneStreamHeader(serializer);
    Text name(scene.GetEntityName(root));
    serializer.Key("name");
    serializer.Text(name);
}

// The subtree of `root` in record order without the covered entities.
core::Array<EntityHandle> KeptEntities(Scene& scene, EntityHandle root, GuidSet const& covered)
{
    core::Array<EntityHandle> subtree;
    detail::CollectSubtree(scene, root, subtree);
    core::Array<EntityHandle> kept;
    // Each entity is tested by itself, not its whole branch: something hung below a member of a
    // nested instance stays kept and is written with that member as its parent.
    for (EntityHandle entity : subtree)
        if (covered.Find(scene.GetEntityId(entity)) == nullptr)
            kept.PushBack(entity);
    return kept;
}

// The manager is borrowed from the scene's systems. Pairs are gathered before writing because the
// array's count goes out ahead of its records.
struct ComponentPair
{
    ComponentManagerBase* manager;
    EntityHandle entity;
};

// Every serializable manager in system order, each of its owners that is kept.
core::Array<ComponentPair> KeptComponents(Scene& scene, core::Array<EntityHandle> const& kept)
{
    // A set of Guids makes the owner test a lookup; otherwise every owner of every manager would
    // be searched for in `kept`.
    GuidSet keptIds;
    for (EntityHandle entity : kept)
        keptIds.InsertOrAssign(scene.GetEntityId(entity), 1);
    core::Array<ComponentPair> pairs;
    for (SceneSystem* system : scene.OrderedSystems())
    {
        ComponentManagerBase* const manager = system->AsComponentManager();
        if (manager == nullptr || !manager->IsSerializable())
            continue;
        for (EntityHandle owner : manager->OwnerHandles())
            if (manager->HasComponent(owner) && keptIds.Find(scene.GetEntityId(owner)) != nullptr)
                pairs.PushBack({manager, owner});
    }
    return pairs;
}

// The caller passes id, parent and transform, since these are what a capture may change; name and
// active flag are read from the live entity.
void WriteEntity(core::ISerializer& serializer, Scene& scene, EntityHandle entity, core::Guid const& id,
                 core::Guid const& parent, core::Transform const& transform)
{
    detail::EntityRecord record;
    record.id = id;
    record.name = Text(scene.GetEntityName(entity));
    record.active = scene.IsActive(entity) ? 1 : 0;
    record.parent = parent;
    record.transform = transform;
    detail::SerializeEntityRecord(serializer, record);
}

// The record layout of the scene stream with an owner of the caller's.
void WriteComponentAs(core::ISerializer& serializer, ComponentManagerBase& manager, EntityHandle entity,
                      core::Guid owner, bool text)
{
    Text type(manager.SerializationTypeId());
    if (text)
    {
        serializer.BeginObject();
        detail::SerializeGuid(serializer, "owner", owner);
        serializer.Key("type");
        serializer.Text(type);
        serializer.Key("data");
        serializer.BeginObject();
        manager.WriteComponent(serializer, entity);
        serializer.EndObject();
        serializer.EndObject();
        return;
    }
    // Binary stores the component as a byte array, which can be read in whole without a manager
    // for its type. The text form above nests the fields as an object instead.
    detail::SerializeGuid(serializer, "owner", owner);
    serializer.Key("type");
    serializer.Text(type);
    core::Array<u8> blob;
    detail::ComponentToBlob(manager, entity, blob);
    serializer.Key("data");
    core::Serialize(serializer, blob);
}

// The settings section keeps its place in the layout with a count of 0, and the mode byte comes
// directly before the instance records.
void WriteTail(core::ISerializer& serializer)
{
    u32 none = 0;
    serializer.Key("systemSettings");
    serializer.BeginArray(none);
    serializer.EndArray();
    u8 mode = detail::kPrefabWireReferenced3;
    serializer.Key("prefabMode");
    serializer.Scalar(&mode, core::ScalarKind::U8);
}

// The payload layout both captures share. Record Guids of entities in
// `toSrc` are written mapped; the root gets no parent and `rootTransform`;
// `nestedRecord` makes each contained instance's record.
template <typename NestedRecord>
core::ErrorCode WritePayload(core::Serializer& serializer, bool text, Scene& scene, EntityHandle root,
                             GuidMap const& toSrc, core::Transform const& rootTransform, NestedRecord const& nestedRecord)
{
    WriteHeaderAndName(serializer, scene, root);
    core::Array<Scene::PrefabInstanceState*> contained;
    GuidSet covered;
    detail::CollectContainedInstances(scene, root, contained, covered);
    core::Array<EntityHandle> const kept = KeptEntities(scene, root, covered);

    u32 count = static_cast<u32>(kept.Size());
    serializer.Key("entities");
    serializer.BeginArray(count);
    for (EntityHandle entity : kept)
    {
        core::Guid const id = Mapped(toSrc, scene.GetEntityId(entity));
        // The root's parent is written as nil, wherever it hangs in the scene, so that the payload
        // does not refer to an entity outside itself. For the others both ends are mapped: live L2
        // below L1, with map entries L1 to S1 and L2 to S2, becomes id S2 with parent S1.
        if (entity == root)
            WriteEntity(serializer, scene, entity, id, core::Guid(), rootTransform);
        else
            WriteEntity(serializer, scene, entity, id, Mapped(toSrc, scene.GetEntityId(scene.GetParent(entity))),
                        scene.GetLocalTransform(entity));
    }
    serializer.EndArray();

    core::Array<ComponentPair> const pairs = KeptComponents(scene, kept);
    count = static_cast<u32>(pairs.Size());
    serializer.Key("components");
    serializer.BeginArray(count);
    for (ComponentPair const& pair : pairs)
        WriteComponentAs(serializer, *pair.manager, pair.entity, Mapped(toSrc, scene.GetEntityId(pair.entity)), text);
    serializer.EndArray();

    WriteTail(serializer);
    count = static_cast<u32>(contained.Size());
    serializer.Key("prefabInstances");
    serializer.BeginArray(count);
    for (Scene::PrefabInstanceState* nested : contained)
    {
        core::UniquePtr<Scene::PendingPrefabInstance> record = nestedRecord(*nested);
        // BuildRecord put the live root Guid in the record; a nestedSrcRoot, where set, takes its
        // place.
        if (!nested->nestedSrcRoot.IsNil())
            record->rootLive = nested->nestedSrcRoot;
        // The record holds live Guids here. They need the same mapping as the entity records, or
        // they would name entities the payload lists under other Guids.
        record->parent = Mapped(toSrc, record->parent);
        record->nextSibling = Mapped(toSrc, record->nextSibling);
        // The baseline difference fills these two fields and the template difference does not;
        // clearing them gives the same kind of record either way.
        record->owner = core::Guid();
        record->nestedSrcRoot = core::Guid();
        detail::WritePrefabRecord(serializer, scene, *record, text);
    }
    serializer.EndArray();
    return serializer.GetStatus();
}

// XML is built in memory and reaches `out` only after the body succeeded. Binary is written
// straight to `out`, so a failure there can leave part of a payload behind.
template <typename Body>
core::ErrorCode CaptureWith(Scene& scene, core::IStream& out, SceneStreamEncoding encoding, Body const& body)
{
    if (encoding == SceneStreamEncoding::Xml)
    {
        xml::XmlSerializer writer(scene.Allocator());
        core::ErrorCode const status = body(writer, true);
        if (status != core::ErrorCode::Ok)
            return status;
        Text document(scene.Allocator());
        writer.GetOutput(document);
        return out.Write(document.Data(), document.Size()) < document.Size() ? core::ErrorCode::Unknown
                                                                            : core::ErrorCode::Ok;
    }
    core::BinarySerializer writer(out, core::SerializeMode::Write);
    return body(writer, false);
}

} // namespace

namespace detail
{

void CollectContainedInstances(Scene& scene, EntityHandle root, core::Array<Scene::PrefabInstanceState*>& out,
                               GuidSet& covered)
{
    PrunePrefabInstances(scene);
    for (core::UniquePtr<Scene::PrefabInstanceState>& state : scene.PrefabInstances())
    {
        EntityHandle const instanceRoot = scene.FindEntity(state->root);
        if (!scene.IsValid(instanceRoot) || instanceRoot == root)
            continue;
        bool below = false;
        // The climb starts at the parent and ends at `root` or at the top of the scene. With A
        // below the root and B below A, both are found and listed side by side, not one inside the
        // other.
        for (EntityHandle up = scene.GetParent(instanceRoot); scene.IsValid(up); up = scene.GetParent(up))
        {
            if (up == root)
            {
                below = true;
                break;
            }
        }
        if (!below)
            continue;
        // The scene's list keeps ownership; the pointer holds only until that state is removed
        // from it.
        out.PushBack(state.Get());
        for (core::Guid const& live : state->memberLive)
            covered.InsertOrAssign(live, 1);
    }
}

core::ErrorCode CapturePrefabBody(core::Serializer& serializer, bool text, Scene& scene, EntityHandle root)
{
    return WritePayload(serializer, text, scene, root, GuidMap(), scene.GetLocalTransform(root),
                        [&](Scene::PrefabInstanceState& nested) { return ComputeInstanceDeltas(scene, nested); });
}

core::ErrorCode CaptureInstanceAsTemplateBody(core::Serializer& serializer, bool text, Scene& scene,
                                              Scene::PrefabInstanceState& state, PrefabResolver const* resolver)
{
    // Tested before WritePayload, so nothing has been written when NotFound is returned.
    EntityHandle const root = scene.FindEntity(state.root);
    if (!scene.IsValid(root))
        return core::ErrorCode::NotFound;
    GuidMap toSrc;
    // The map runs from live to prefab Guid, the direction writing needs: memberSrc [S0, S1] and
    // memberLive [L0, L1] give L0 to S0 and L1 to S1. An index that only one array has is left
    // out.
    for (usize i = 0; i < state.memberSrc.Size() && i < state.memberLive.Size(); ++i)
        toSrc.InsertOrAssign(state.memberLive[i], state.memberSrc[i]);
    // The live transform says where this one instance stands, which is not part of the prefab.
    // With a baseline at x = 0 and the instance moved to x = 10, the payload gets 0. The live
    // value is used only if the root has no baseline.
    core::Transform baseline = scene.GetLocalTransform(root);
    for (usize k = 0; k < state.memberLive.Size(); ++k)
    {
        if (state.memberLive[k] == state.root)
        {
            if (k < state.baselineTransforms.Size())
                baseline = state.baselineTransforms[k];
            break;
        }
    }
    return WritePayload(serializer, text, scene, root, toSrc, baseline,
                        [&](Scene::PrefabInstanceState& nested)
                        {
                            // The baselines of a nested instance can already contain what the
                            // owning prefab changed on it, and a difference against them would not
                            // show those changes. The nested prefab's own payload does not have
                            // them, so they come out as deltas.
                            core::UniquePtr<core::IStream> templateStream;
                            if (resolver != nullptr && *resolver)
                                templateStream = (*resolver)(nested.prefab);
                            if (templateStream)
                                return ComputeInstanceDeltasVsTemplate(scene, nested, *templateStream);
                            core::Logf(core::LogLevel::Warning, u8"Scene",
                                       u8"apply-to-prefab: nested template unresolved - owner customization may be "
                                       u8"lost");
                            return ComputeInstanceDeltas(scene, nested);
                        });
}

} // namespace detail

core::ErrorCode CapturePrefab(Scene& scene, EntityHandle root, core::IStream& out, SceneStreamEncoding encoding)
{
    if (root.index == EntityHandle::kInvalidIndex)
        return core::ErrorCode::NotFound;
    return CaptureWith(scene, out, encoding, [&](core::Serializer& serializer, bool text)
                       { return detail::CapturePrefabBody(serializer, text, scene, root); });
}

core::ErrorCode CaptureInstanceAsTemplate(Scene& scene, Scene::PrefabInstanceState& state, core::IStream& out,
                                          PrefabResolver const* resolver, SceneStreamEncoding encoding)
{
    return CaptureWith(scene, out, encoding, [&](core::Serializer& serializer, bool text)
                       { return detail::CaptureInstanceAsTemplateBody(serializer, text, scene, state, resolver); });
}

} // namespace foundation::scene
