#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Resource/ResourceManager.h"
#include "Foundation/Scene/ComponentManager.h"
#include "Foundation/Scene/Resource/ComponentBlobs.h"
#include "Foundation/Scene/Resource/Detail/BaselineBlobs.h"
#include "Foundation/Scene/Resource/Detail/BinaryRecords.h"
#include "Foundation/Scene/Resource/PrefabAsset.h"
#include "Foundation/Scene/Resource/PrefabDeltas.h"
#include "Foundation/Scene/Resource/PrefabInstances.h"
#include "Foundation/Scene/Resource/PrefabSpawn.h"
#include "Foundation/Scene/Resource/SceneAsset.h"
#include "Foundation/Scene/Resource/SceneStream.h"
#include "Foundation/Scene/Scene.h"

#include <cstring>

namespace foundation::scene
{

namespace
{

using GuidMap = core::HashMap<core::Guid, core::Guid>;
using Text = core::BasicString<char8_t>;

// Payload Guids are looked up for every entity and component a spawn reads:
// the halves are mixed whole instead of hashed byte by byte.
struct PayloadIdHash
{
    u64 operator()(core::Guid const& id) const noexcept
    {
        return core::Fmix64(id.high * 0x9E3779B97F4A7C15ull ^ id.low);
    }
};

// Where each payload Guid's entity stands among the entities a spawn made
// (the last one for a Guid the payload repeats), beside their payload and
// scene Guids. A prefab of up to kSmall entities keeps the positions in a
// table on the stack, probed from the Guid's hash and checked against the
// payload Guids; a larger one in a map.
struct MadeIndex
{
    static constexpr u32 kNone = 0xFFFFFFFFu;
    static constexpr u32 kSmall = 64;
    static constexpr u32 kSlots = 2 * kSmall;

    core::Array<core::Guid> const* src = nullptr;
    core::Array<core::Guid> const* live = nullptr;
    bool small = false;
    // Position + 1 of the entity whose Guid probes here first or after a
    // clash; 0 for an empty slot.
    u8 slots[kSlots];
    core::HashMap<core::Guid, u32, PayloadIdHash> positions;
    // The last Guid the remapping looked up and what it found: references
    // mostly name the same few entities, the root above all.
    core::Guid lastFrom;
    core::Guid const* lastFound = nullptr;
    bool looked = false;

    // For at most `count` entities; the map, when it is one, reserved for
    // `expected`.
    void Begin(usize count, usize expected)
    {
        small = count <= kSmall;
        if (small)
            std::memset(slots, 0, sizeof(slots));
        else
            positions.Reserve(expected);
    }

    static u32 Slot(core::Guid const& id) { return static_cast<u32>(PayloadIdHash()(id)) & (kSlots - 1); }

    // The entity at `position`, its payload Guid already in `src`.
    void Add(core::Guid const& id, u32 position)
    {
        if (!small)
        {
            AddToMap(id, position);
            return;
        }
        core::Guid const* const ids = src->Data();
        for (u32 at = Slot(id);; at = (at + 1) & (kSlots - 1))
        {
            if (slots[at] == 0 || ids[slots[at] - 1u] == id)
            {
                slots[at] = static_cast<u8>(position + 1);
                return;
            }
        }
    }

    // Kept out of the spawn's body: inlined there, the map's probe byte went
    // through the stack and every insert waited on reading it back wider.
    [[gnu::noinline]] void AddToMap(core::Guid const& id, u32 position) { positions.InsertOrAssign(id, position); }

    // The map's probe kept apart, so that the table's has no registers to
    // save.
    [[gnu::noinline]] u32 FindInMap(core::Guid const& id) const
    {
        u32 const* at = positions.Find(id);
        return at != nullptr ? *at : kNone;
    }

    [[gnu::always_inline]] u32 Find(core::Guid const& id) const
    {
        if (!small)
            return FindInMap(id);
        core::Guid const* const ids = src->Data();
        for (u32 at = Slot(id); slots[at] != 0; at = (at + 1) & (kSlots - 1))
        {
            if (ids[slots[at] - 1u] == id)
                return slots[at] - 1u;
        }
        return kNone;
    }

    static core::Guid const* Lookup(void const* context, core::Guid const& from)
    {
        // The spawn's own index, handed over as the look-up's context.
        auto& self = *static_cast<MadeIndex*>(const_cast<void*>(context));
        if (self.looked && self.lastFrom == from)
            return self.lastFound;
        u32 const at = self.Find(from);
        self.lastFrom = from;
        self.lastFound = at != kNone ? &(*self.live)[at] : nullptr;
        self.looked = true;
        return self.lastFound;
    }
};

// What one call has made so far, undone unless it is kept.
class SpawnUndo
{
public:
    SpawnUndo(Scene& scene, Scene::PrefabInstanceState& state) : m_scene(scene), m_state(state) {}
    ~SpawnUndo()
    {
        if (m_kept)
            return;
        for (core::Guid const& live : m_state.memberLive)
        {
            EntityHandle const entity = m_scene.FindEntity(live);
            if (m_scene.IsValid(entity))
                m_scene.DestroyEntity(entity);
        }
    }
    SpawnUndo(SpawnUndo const&) = delete;
    SpawnUndo& operator=(SpawnUndo const&) = delete;

    void Keep() noexcept { m_kept = true; }

private:
    Scene& m_scene;
    Scene::PrefabInstanceState& m_state;
    bool m_kept = false;
};

bool ReadHeader(core::ISerializer& serializer, core::IStream& payload, SceneStreamEncoding encoding)
{
    u32 magic = 0;
    u32 version = 0;
    if (encoding == SceneStreamEncoding::Xml)
    {
        serializer.Key("magic");
        serializer.Scalar(&magic, core::ScalarKind::U32);
        serializer.Key("version");
        serializer.Scalar(&version, core::ScalarKind::U32);
    }
    else
    {
        // Straight from the stream: the binary serializer reads on from there.
        version = detail::ReadSceneStreamVersion(payload);
        magic = version != 0 ? detail::kSceneStreamMagic : 0;
    }
    if (magic == detail::kSceneStreamMagic && version == detail::kSceneStreamVersion)
        return true;
    core::Logf(core::LogLevel::Error, u8"Scene",
               u8"prefab payload is not in the current format (version {} - expected {}); re-save the prefab with the "
               u8"build that wrote it",
               version, detail::kSceneStreamVersion);
    return false;
}

Scene::PendingPrefabInstance const* MatchNested(core::Array<Scene::PendingPrefabInstance const*> const* nestedRecords,
                                                core::Guid const& rootLive)
{
    if (nestedRecords == nullptr)
        return nullptr;
    for (Scene::PendingPrefabInstance const* record : *nestedRecords)
        if (record != nullptr && record->nestedSrcRoot == rootLive)
            return record;
    return nullptr;
}

// The nested-instance section: the records of the payload spawned one by one
// from their own payloads, one level below the outer one.
void SpawnNested(Scene& scene, core::ISerializer& serializer, bool xml, EntityHandle root,
                 Scene::PrefabInstanceState& outer, PrefabResolver const* resolver,
                 core::Array<Scene::PendingPrefabInstance const*> const* nestedRecords)
{
    u32 settings = 0;
    serializer.Key("systemSettings");
    serializer.BeginArray(settings);
    serializer.EndArray();
    u8 mode = 0;
    serializer.Key("prefabMode");
    serializer.Scalar(&mode, core::ScalarKind::U8);
    if (!serializer.IsPayloadOk() || settings != 0 || mode != detail::kPrefabWireReferenced3)
    {
        core::Logf(core::LogLevel::Error, u8"Scene",
                   u8"prefab payload's nested-instance section is not in the current format - nested instances "
                   u8"skipped; re-save the prefab");
        return;
    }
    core::Array<core::UniquePtr<Scene::PendingPrefabInstance>> records;
    u32 count = 0;
    serializer.Key("prefabInstances");
    serializer.BeginArray(count);
    for (u32 i = 0; i < count && serializer.IsPayloadOk(); ++i)
    {
        records.PushBack(core::MakeUnique<Scene::PendingPrefabInstance>(scene.Allocator()));
        detail::ReadPrefabRecord(serializer, scene, *records.Back(), xml);
    }
    serializer.EndArray();
    if (!serializer.IsPayloadOk() || records.IsEmpty())
        return;

    core::Guid const rootId = scene.GetEntityId(root);
    // Payload Guids to the scene Guids of this call's own entities, then of
    // the nested instances' members as they are spawned.
    GuidMap outerMap;
    for (usize i = 0; i < outer.memberSrc.Size(); ++i)
        outerMap.InsertOrAssign(outer.memberSrc[i], outer.memberLive[i]);
    core::Array<detail::SiblingOrderFix> fixes;
    for (core::UniquePtr<Scene::PendingPrefabInstance> const& owned : records)
    {
        Scene::PendingPrefabInstance const& record = *owned;
        core::UniquePtr<core::IStream> stream;
        if (resolver != nullptr && *resolver)
            stream = (*resolver)(record.prefab);
        if (!stream)
        {
            core::Logf(core::LogLevel::Warning, u8"Scene",
                       u8"nested prefab record skipped - payload did not resolve (no resolver or missing asset)");
            continue;
        }
        Scene::PendingPrefabInstance const* match = MatchNested(nestedRecords, record.rootLive);
        GuidMap nestedMap;
        if (match != nullptr)
            detail::MapPrefabMembers(*match, nestedMap);
        EntityHandle nestedParent = root;
        if (core::Guid const* mapped = outerMap.Find(record.parent))
        {
            EntityHandle const found = scene.FindEntity(*mapped);
            if (scene.IsValid(found))
                nestedParent = found;
        }
        EntityHandle const nestedRoot =
            SpawnPrefab(scene, *stream, record.prefab, nestedParent, &nestedMap, nullptr, nullptr, false);
        stream.Reset();
        if (!scene.IsValid(nestedRoot))
            continue;
        Scene::PrefabInstanceState* inner = scene.FindPrefabInstanceByRoot(scene.GetEntityId(nestedRoot));
        if (inner == nullptr)
            continue;
        inner->owner = rootId;
        inner->nestedSrcRoot = record.rootLive;
        scene.SetLocalTransform(nestedRoot, record.transform);
        detail::ApplyPendingDeltas(scene, inner, record);
        detail::RecaptureBaselines(scene, *inner);
        if (match != nullptr)
        {
            if (match->placement)
            {
                EntityHandle const placedParent =
                    match->parent.IsNil() ? kInvalidEntity : scene.FindEntity(match->parent);
                if (scene.IsValid(placedParent))
                    scene.SetParent(nestedRoot, placedParent);
                scene.SetLocalTransform(nestedRoot, match->transform);
            }
            detail::ApplyPendingDeltas(scene, inner, *match);
        }
        fixes.PushBack({scene.GetEntityId(nestedRoot), record.nextSibling});
        outer.dependencies.PushBack(record.prefab);
        usize const members =
            record.memberSrc.Size() < record.memberLive.Size() ? record.memberSrc.Size() : record.memberLive.Size();
        for (usize j = 0; j < members; ++j)
        {
            for (usize k = 0; k < inner->memberSrc.Size(); ++k)
            {
                if (inner->memberSrc[k] == record.memberSrc[j])
                {
                    outerMap.InsertOrAssign(record.memberLive[j], inner->memberLive[k]);
                    break;
                }
            }
        }
    }
    for (detail::SiblingOrderFix& fix : fixes)
    {
        core::Guid const* mapped = outerMap.Find(fix.nextSibling);
        fix.nextSibling = mapped != nullptr ? *mapped : core::Guid();
    }
    detail::RestoreSiblingOrder(scene, fixes);
}

} // namespace

EntityHandle SpawnPrefab(Scene& scene, core::IStream& payload, core::Guid const& prefabId, EntityHandle parent,
                         core::HashMap<core::Guid, core::Guid> const* guidMap, PrefabResolver const* resolver,
                         core::Array<Scene::PendingPrefabInstance const*> const* nestedRecords, bool readNested)
{
    detail::SceneStreamReader reader;
    core::ISerializer* opened = reader.Open(payload);
    if (opened == nullptr)
        return kInvalidEntity;
    core::ISerializer& serializer = *opened;
    bool const xml = reader.Encoding() == SceneStreamEncoding::Xml;
    // The binary form's concrete serializer, called without the virtual hop,
    // and its records.
    core::BinarySerializer* const direct = xml ? nullptr : reader.Binary();
    detail::BinaryRecords records(direct);
    // The status, for the binary form without the virtual hop.
    auto const payloadOk = [&serializer, direct]
    { return direct != nullptr ? direct->IsOk() : serializer.IsPayloadOk(); };
    if (!ReadHeader(serializer, payload, reader.Encoding()))
        return kInvalidEntity;
    Text name;
    serializer.Key("name");
    serializer.Text(name);

    core::UniquePtr<Scene::PrefabInstanceState> owned = core::MakeUnique<Scene::PrefabInstanceState>(scene.Allocator());
    Scene::PrefabInstanceState& state = *owned;
    state.prefab = prefabId;
    SpawnUndo undo(scene, state);
    // The entities made, in payload order, and where each payload Guid's
    // entity stands among them: the hierarchy, the components and the
    // remapping of their references find their entity there instead of
    // looking its scene Guid up again.
    core::Array<EntityHandle> made;
    MadeIndex madeIndex;
    madeIndex.src = &state.memberSrc;
    madeIndex.live = &state.memberLive;
    core::Array<core::Guid> parents;
    EntityHandle root = kInvalidEntity;
    u32 count = 0;
    serializer.Key("entities");
    serializer.BeginArray(count);
    // A damaged count is not trusted with more than a few thousand slots.
    usize const expected = count < 4096 ? count : 4096;
    state.memberSrc.Reserve(expected);
    state.memberLive.Reserve(expected);
    state.baselineTransforms.Reserve(expected);
    parents.Reserve(expected);
    made.Reserve(expected);
    madeIndex.Begin(count, expected);
    // Kept across records for the name's capacity. A binary record sets
    // every field or fails; what an XML one leaves unread starts from its
    // default.
    detail::EntityRecord record;
    for (u32 i = 0; i < count && payloadOk(); ++i)
    {
        if (direct != nullptr)
        {
            records.Entity(record);
        }
        else
        {
            detail::ReadEntityRecord(serializer, record);
        }
        if (!payloadOk())
            break;
        core::Guid const& id = record.id;
        core::Guid const& parentId = record.parent;
        core::Transform const& transform = record.transform;
        Text const& entityName = record.name;
        u8 const active = record.active;
        EntityHandle entity;
        core::Guid const* wanted = guidMap != nullptr ? guidMap->Find(id) : nullptr;
        if (wanted != nullptr && !scene.IsValid(scene.FindEntity(*wanted)))
            entity = scene.CreateEntity(*wanted, entityName);
        else
            entity = scene.CreateEntity(entityName);
        // A new entity is active, and nothing runs between its making and
        // this: only an inactive record changes anything.
        if (active == 0)
            scene.SetActive(entity, false);
        scene.SetLocalTransform(entity, transform);
        u32 const position = static_cast<u32>(made.Size());
        made.PushBack(entity);
        state.memberSrc.PushBack(id);
        madeIndex.Add(id, position);
        // Stored straight into its slot: a Guid returned in two halves and
        // read back whole from a local waits for both stores to land.
        state.memberLive.EmplaceBack() = scene.GetEntityId(entity);
        state.baselineTransforms.PushBack(transform);
        parents.PushBack(parentId);
        if (root.IsNull() && parentId.IsNil())
            root = entity;
    }
    serializer.EndArray();
    if (!payloadOk() || root.IsNull())
        return kInvalidEntity;
    for (usize i = 0; i < parents.Size(); ++i)
    {
        if (parents[i].IsNil() && !(state.memberLive[i] == scene.GetEntityId(root)))
        {
            core::Logf(core::LogLevel::Error, u8"Scene",
                       u8"prefab payload has more than one root - not the current single-root format; re-save the "
                       u8"prefab");
            return kInvalidEntity;
        }
    }
    for (usize i = 0; i < parents.Size(); ++i)
    {
        EntityHandle const entity = made[i];
        if (parents[i].IsNil())
        {
            if (!parent.IsNull())
                scene.SetParent(entity, parent);
            continue;
        }
        if (u32 const at = madeIndex.Find(parents[i]); at != MadeIndex::kNone)
            scene.SetParent(entity, made[at]);
    }

    // Kept across records for their capacity.
    Text type;
    core::Array<u8> data;
    detail::RecordManagerLookup managers;
    detail::ComponentBlobs blobs;
    ComponentManagerBase* manager = nullptr;
    // What the remapping can reach in that manager's components.
    detail::EntityRefFields refFields;
    bool looked = false;
    serializer.Key("components");
    serializer.BeginArray(count);
    state.baselines.Reserve(count < 4096 ? count : 4096);
    {
        // The baselines' buffers, cut from blocks shared among them.
        detail::BaselineBlobCarving carving(count);
        for (u32 i = 0; i < count && payloadOk(); ++i, carving.Passed())
        {
            core::Guid owner;
            bool sameType = false;
            if (direct == nullptr)
                type.Clear();
            data.Clear();
            core::Span<u8 const> blob;
            if (direct == nullptr)
            {
                if (xml)
                    serializer.BeginObject();
                detail::SerializeGuid(serializer, "owner", owner);
                serializer.Key("type");
                serializer.Text(type);
                if (!xml)
                {
                    serializer.Key("data");
                    core::Serialize(serializer, data);
                    blob = core::Span<u8 const>(data.Data(), data.Size());
                }
            }
            else
            {
                records.Guid(owner);
                sameType = records.RepeatedText(type);
                // In a payload held in memory the blob is read where it lies.
                if (!records.ByteArray(blob))
                {
                    core::Serialize(serializer, data);
                    blob = core::Span<u8 const>(data.Data(), data.Size());
                }
            }
            u32 const at = madeIndex.Find(owner);
            core::Guid const* live = at != MadeIndex::kNone ? &state.memberLive[at] : nullptr;
            EntityHandle const entity = at != MadeIndex::kNone ? made[at] : kInvalidEntity;
            // The type the manager was found for, when the text kept it.
            if (!sameType || !looked)
            {
                manager = managers.Find(scene, type);
                refFields = manager != nullptr ? detail::FindEntityRefFields(*manager) : detail::EntityRefFields();
                looked = true;
            }
            if (manager != nullptr && scene.IsValid(entity))
            {
                if (xml)
                {
                    serializer.Key("data");
                    serializer.BeginObject();
                    manager->ReadComponent(serializer, entity);
                    serializer.EndObject();
                }
                else if (!blobs.Read(*manager, entity, blob))
                {
                    detail::LogDamagedComponent(type, *live);
                }
                if (refFields.Any())
                    detail::RemapPrefabEntityRefs(*manager, entity, refFields, &MadeIndex::Lookup, &madeIndex);
                // Made whole and moved in: an empty one is zeroed first, with a
                // string instruction that costs more than the record. A short
                // type is copied as its inline block.
                Scene::PrefabComponentBaseline& baseline = state.baselines.PushBack(Scene::PrefabComponentBaseline{
                    owner, Text(type), core::Array<u8>(detail::BaselineBlobAllocator())});
                blobs.Write(*manager, entity, baseline.data);
            }
            else if (payloadOk())
            {
                core::Logf(core::LogLevel::Warning, u8"Scene",
                           u8"prefab component record '{}' skipped (no owner/manager)", type);
            }
            if (xml)
                serializer.EndObject();
        }
    }
    serializer.EndArray();
    if (!payloadOk())
        return kInvalidEntity;

    state.root = scene.GetEntityId(root);
    state.dependencies.PushBack(prefabId);
    undo.Keep();
    Scene::PrefabInstanceState* registered = owned.Get();
    scene.AddPrefabInstance(std::move(owned));
    if (readNested)
        SpawnNested(scene, serializer, xml, root, *registered, resolver, nestedRecords);
    return root;
}

EntityHandle PrefabSpawnSystem::Spawn(core::Guid const& prefab, core::Float3 const& position,
                                      core::Quaternion const& rotation, EntityHandle parent)
{
    if (m_scene == nullptr || m_source == nullptr || prefab.IsNil())
        return kInvalidEntity;
    PrefabPayloads payloads(m_source);
    EntityHandle const root = SpawnInto(*m_scene, *m_source, payloads, payloads.Load(prefab), parent);
    return m_scene->IsValid(root) ? Place(root, position, rotation) : root;
}

EntityHandle PrefabSpawnSystem::Spawn(resource::Ref<PrefabResource> const& prefab, core::Float3 const& position,
                                      core::Quaternion const& rotation, EntityHandle parent)
{
    if (m_scene == nullptr || m_source == nullptr)
        return kInvalidEntity;
    PrefabPayloads payloads(m_source);
    PrefabResource* resource = prefab.Get();
    if (resource == nullptr)
        resource = payloads.Load(prefab.GetGuid());
    EntityHandle const root = SpawnInto(*m_scene, *m_source, payloads, resource, parent);
    return m_scene->IsValid(root) ? Place(root, position, rotation) : root;
}

EntityHandle PrefabSpawnSystem::Place(EntityHandle entity, core::Float3 const& position,
                                      core::Quaternion const& rotation)
{
    if (entity.IsNull() || m_scene == nullptr)
        return kInvalidEntity;
    core::Transform transform = m_scene->GetLocalTransform(entity);
    transform.position = position;
    transform.rotation = rotation;
    m_scene->SetLocalTransform(entity, transform);
    return entity;
}

EntityHandle PrefabSpawnSystem::SpawnInto(Scene& scene, resource::ResourceManager* manager, core::Guid const& prefab,
                                          EntityHandle parent)
{
    if (manager == nullptr || prefab.IsNil())
        return kInvalidEntity;
    PrefabPayloads payloads(manager);
    return SpawnInto(scene, *manager, payloads, payloads.Load(prefab), parent);
}

EntityHandle PrefabSpawnSystem::SpawnInto(Scene& scene, resource::ResourceManager& manager, PrefabPayloads& payloads,
                                          PrefabResource* resource, EntityHandle parent)
{
    if (resource == nullptr)
        return kInvalidEntity;
    core::UniquePtr<core::IStream> stream = payloads.Open(resource);
    if (!stream)
        return kInvalidEntity;
    EntityHandle const root =
        SpawnPrefab(scene, *stream, resource->Id(), parent, nullptr, &payloads.GetResolver(), nullptr, true);
    stream.Reset();
    if (scene.IsValid(root))
        scene::ResolveEntityResources(scene, root, manager);
    return root;
}

void AddPrefabSpawnSceneManagers(Scene& scene)
{
    scene.AddSystem<PrefabSpawnSystem>();
}

} // namespace foundation::scene
