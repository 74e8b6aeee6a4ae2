#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Scene/ComponentManager.h"
#include "Foundation/Scene/Resource/ComponentBlobs.h"
#include "Foundation/Scene/Resource/Detail/BinaryRecords.h"
#include "Foundation/Scene/Resource/PrefabDeltas.h"
#include "Foundation/Scene/Resource/PrefabInstances.h"
#include "Foundation/Scene/Resource/SceneSerialization.h"
#include "Foundation/Scene/Resource/SceneStream.h"
#include "Foundation/Scene/Scene.h"

#include <cmath>
#include <cstring>

namespace foundation::scene
{

namespace
{

using GuidSet = core::HashMap<core::Guid, u8>;
using Text = core::BasicString<char8_t>;

void KeyedText(core::ISerializer& serializer, char const* key, Text& text)
{
    serializer.Key(key);
    serializer.Text(text);
}

void KeyedU8(core::ISerializer& serializer, char const* key, u8& value)
{
    serializer.Key(key);
    serializer.Scalar(&value, core::ScalarKind::U8);
}

void KeyedBytes(core::ISerializer& serializer, char const* key, core::Array<u8>& bytes)
{
    serializer.Key(key);
    core::Serialize(serializer, bytes);
}

// The kept records captured in the encoding being written; the others are
// counted.
template <class Record>
u32 SplitKept(core::Span<Record const> records, bool xml, core::Array<Record const*>& kept)
{
    u32 dropped = 0;
    for (Record const& record : records)
    {
        if (record.xml == xml)
            kept.PushBack(&record);
        else
            ++dropped;
    }
    return dropped;
}

// Each root in root order followed by its subtree, children in sibling order.
void PreOrder(Scene& scene, core::Array<EntityHandle>& out)
{
    for (EntityHandle root = scene.GetFirstRoot(); scene.IsValid(root); root = scene.GetNextSibling(root))
        detail::CollectSubtree(scene, root, out);
}

// Live members of the remaining instances; the instances whose root is gone
// are destroyed first.
void GatherMembers(Scene& scene, GuidSet& members)
{
    detail::PrunePrefabInstances(scene);
    for (core::UniquePtr<Scene::PrefabInstanceState>& state : scene.PrefabInstances())
        for (core::Guid const& live : state->memberLive)
            members.InsertOrAssign(live, 1);
}

void WriteEntities(core::ISerializer& serializer, Scene& scene, GuidSet const& members)
{
    core::Array<EntityHandle> order;
    PreOrder(scene, order);
    core::Array<EntityHandle> listed;
    for (EntityHandle entity : order)
        if (members.Find(scene.GetEntityId(entity)) == nullptr)
            listed.PushBack(entity);
    u32 count = static_cast<u32>(listed.Size());
    serializer.Key("entities");
    serializer.BeginArray(count);
    for (EntityHandle entity : listed)
    {
        detail::EntityRecord record;
        record.id = scene.GetEntityId(entity);
        record.name = Text(scene.GetEntityName(entity));
        record.active = scene.IsActive(entity) ? 1 : 0;
        record.parent = scene.GetEntityId(scene.GetParent(entity));
        record.transform = scene.GetLocalTransform(entity);
        detail::SerializeEntityRecord(serializer, record);
    }
    serializer.EndArray();
}

void WriteComponents(core::ISerializer& serializer, Scene& scene, GuidSet const& members, bool xml)
{
    struct Pair
    {
        ComponentManagerBase* manager;
        EntityHandle entity;
    };
    core::Array<Pair> pairs;
    for (SceneSystem* system : scene.OrderedSystems())
    {
        ComponentManagerBase* manager = system->AsComponentManager();
        if (manager == nullptr || !manager->IsSerializable())
            continue;
        for (EntityHandle owner : manager->OwnerHandles())
        {
            // A component that is leaving is invisible and would write an
            // empty record.
            if (!manager->HasComponent(owner) || members.Find(scene.GetEntityId(owner)) != nullptr)
                continue;
            pairs.PushBack({manager, owner});
        }
    }
    core::Array<Scene::UnresolvedComponent const*> kept;
    u32 const dropped = SplitKept(scene.UnresolvedComponents(), xml, kept);
    if (dropped != 0)
        core::Logf(core::LogLevel::Warning, u8"Scene",
                   u8"dropping {} unresolved component record(s) captured in the other encoding (their plugin was not "
                   u8"loaded; load it and re-save to convert)",
                   dropped);
    u32 count = static_cast<u32>(pairs.Size() + kept.Size());
    serializer.Key("components");
    serializer.BeginArray(count);
    for (Pair const& pair : pairs)
        detail::WriteComponentRecord(serializer, scene, *pair.manager, pair.entity, xml);
    for (Scene::UnresolvedComponent const* record : kept)
    {
        core::Guid owner = record->owner;
        Text type(record->serializationId);
        core::Array<u8> payload(record->payload);
        if (xml)
        {
            serializer.BeginObject();
            detail::SerializeGuid(serializer, "owner", owner);
            KeyedText(serializer, "type", type);
            serializer.RawRemainder(payload);
            serializer.EndObject();
        }
        else
        {
            detail::SerializeGuid(serializer, "owner", owner);
            KeyedText(serializer, "type", type);
            KeyedBytes(serializer, "data", payload);
        }
    }
    serializer.EndArray();
}

void WriteSettings(core::ISerializer& serializer, Scene& scene, bool writeSettings, bool xml)
{
    core::Array<SceneSystem*> systems;
    if (writeSettings)
        for (SceneSystem* system : scene.OrderedSystems())
            if (system->SettingsType() != nullptr)
                systems.PushBack(system);
    core::Array<Scene::UnresolvedSettings const*> kept;
    u32 const dropped = SplitKept(scene.UnresolvedSettingsRecords(), xml, kept);
    if (dropped != 0)
        core::Logf(core::LogLevel::Warning, u8"Scene",
                   u8"dropping {} unresolved settings record(s) captured in the other encoding (their plugin was not "
                   u8"loaded)",
                   dropped);
    u32 count = static_cast<u32>(systems.Size() + kept.Size());
    serializer.Key("systemSettings");
    serializer.BeginArray(count);
    for (SceneSystem* system : systems)
    {
        Text id(system->SettingsId());
        if (xml)
        {
            serializer.BeginObject();
            KeyedText(serializer, "system", id);
            detail::SerializeSettingsPayload(serializer, *system);
            serializer.EndObject();
            continue;
        }
        KeyedText(serializer, "system", id);
        core::MemoryStream memory(core::DefaultAllocator());
        {
            core::BinarySerializer nested(memory, core::SerializeMode::Write);
            detail::SerializeSettingsPayload(nested, *system);
        }
        core::Array<u8> bytes;
        bytes.Resize(memory.Bytes().Size());
        if (!bytes.IsEmpty())
            std::memcpy(bytes.Data(), memory.Bytes().Data(), bytes.Size());
        KeyedBytes(serializer, "data", bytes);
    }
    for (Scene::UnresolvedSettings const* record : kept)
    {
        Text id(record->id);
        core::Array<u8> payload(record->payload);
        if (xml)
        {
            serializer.BeginObject();
            KeyedText(serializer, "system", id);
            serializer.RawRemainder(payload);
            serializer.EndObject();
        }
        else
        {
            KeyedText(serializer, "system", id);
            KeyedBytes(serializer, "data", payload);
        }
    }
    serializer.EndArray();
}

void WriteScene(core::ISerializer& serializer, Scene& scene, ScenePrefabMode mode, bool writeSettings, bool xml)
{
    detail::WriteSceneStreamHeader(serializer);
    bool const referenced = mode == ScenePrefabMode::Referenced;
    GuidSet members;
    if (referenced)
        GatherMembers(scene, members);
    Text name(scene.Name());
    KeyedText(serializer, "name", name);
    WriteEntities(serializer, scene, members);
    WriteComponents(serializer, scene, members, xml);
    WriteSettings(serializer, scene, writeSettings, xml);
    u8 prefabMode = referenced ? detail::kPrefabWireReferenced3 : detail::kPrefabWireExpanded2;
    KeyedU8(serializer, "prefabMode", prefabMode);
    detail::PrunePrefabInstances(scene);
    core::Array<core::UniquePtr<Scene::PrefabInstanceState>>& states = scene.PrefabInstances();
    if (referenced)
    {
        u32 count = static_cast<u32>(states.Size() + scene.PendingPrefabInstanceCount());
        serializer.Key("prefabInstances");
        serializer.BeginArray(count);
        for (usize i = 0; i < states.Size(); ++i)
        {
            core::UniquePtr<Scene::PendingPrefabInstance> record = detail::ComputeInstanceDeltas(scene, *states[i]);
            detail::WritePrefabRecord(serializer, scene, *record, xml);
        }
        scene.ForEachPendingPrefabInstance([&](Scene::PendingPrefabInstance& pending)
                                           { detail::WritePrefabRecord(serializer, scene, pending, xml); });
    }
    else
    {
        u32 count = static_cast<u32>(states.Size());
        serializer.Key("prefabStates");
        serializer.BeginArray(count);
        for (core::UniquePtr<Scene::PrefabInstanceState>& state : states)
            detail::WritePrefabStateRecord(serializer, *state);
    }
    serializer.EndArray();
}

bool FiniteTransform(core::Transform const& transform)
{
    // A float is not finite when its exponent bits are all set. The exponent
    // field plus its lowest bit carries into the top bit only then, so the
    // ten are tested together, without a branch each, two to a word:
    // neither half's sum reaches past its own top bit, so no half carries
    // into the other.
    static_assert(sizeof(core::Transform) == 10 * sizeof(u32));
    u64 bits[5];
    std::memcpy(bits, &transform, sizeof(bits));
    u64 carried = 0;
    for (u64 const word : bits)
        carried |= (word & 0x7F8000007F800000u) + 0x0080000000800000u;
    return (carried & 0x8000000080000000u) == 0;
}

// `binary` is the serializer itself when it is the binary form.
// The entities a load made with their stored Guids, in record order, while
// the scene's id index has not changed since: components are stored owner
// after owner in about that order, so most owners are found by a comparison
// instead of a look-up.
struct LoadedOwner
{
    core::Guid id;
    EntityHandle entity;
};

// Kept per thread for its capacity, as the list of placed entities is.
thread_local core::Array<LoadedOwner> t_ownersScratch;

class LoadedOwners
{
public:
    explicit LoadedOwners(Scene const& scene) : m_made(std::move(t_ownersScratch)), m_edits(scene.IdIndexEdits())
    {
        m_made.Clear();
    }
    ~LoadedOwners()
    {
        // Past the room a count reserves, a list is not kept.
        m_made.Clear();
        if (m_made.Capacity() <= 65536u)
            t_ownersScratch = std::move(m_made);
    }
    LoadedOwners(LoadedOwners const&) = delete;
    LoadedOwners& operator=(LoadedOwners const&) = delete;

    // Room for the entities a load states it holds (bounded by the caller).
    void Reserve(u32 count) { m_made.Reserve(count); }

    // After each entity the load makes; `stored` when it has the stored Guid
    // `id`. Each making edits the index once: anything more (a hook making
    // or destroying entities) and the comparisons are off for this load.
    void Made(Scene const& scene, bool stored, core::Guid const& id, EntityHandle entity)
    {
        m_broken = m_broken || scene.IdIndexEdits() != m_edits + 1;
        m_edits = scene.IdIndexEdits();
        if (stored && !m_broken)
            m_made.PushBack({id, entity});
    }

    // The entity made with the stored Guid `id` among the last few made,
    // which is what scene.FindEntity(id) returns for it; null when not
    // among them. Changes nothing.
    EntityHandle FindRecent(core::Guid const& id) const
    {
        if (m_broken)
            return EntityHandle();
        usize const size = m_made.Size();
        usize const reach = size < kRecent ? size : kRecent;
        Entry const* const made = m_made.Data();
        for (usize back = 1; back <= reach; ++back)
            if (made[size - back].id == id)
                return made[size - back].entity;
        return EntityHandle();
    }

    // What scene.FindEntity(id) returns.
    EntityHandle Find(Scene& scene, core::Guid const& id)
    {
        if (!m_broken && scene.IdIndexEdits() == m_edits && !m_made.IsEmpty())
        {
            Entry const* const made = m_made.Data();
            if (m_next >= m_made.Size() || !(made[m_next].id == id))
                m_next = 0;
            if (made[m_next].id == id && scene.IsValid(made[m_next].entity))
                return made[m_next++].entity;
        }
        return scene.FindEntity(id);
    }

private:
    using Entry = LoadedOwner;
    static constexpr usize kRecent = 64;
    core::Array<Entry> m_made;
    usize m_next = 0;
    u64 m_edits = 0;
    bool m_broken = false;
};

struct Placed
{
    EntityHandle entity;
    core::Guid parent;
};

// Kept per thread for its capacity: a fresh list of a large scene would be
// fresh pages to fault in on every load. Taken while in use, so that a load
// a hook starts inside another gets a list of its own.
thread_local core::Array<Placed> t_placedScratch;

void ReadEntities(core::ISerializer& serializer, core::BinarySerializer* binary, Scene& scene, LoadedOwners& owners)
{
    core::Array<Placed> placed(std::move(t_placedScratch));
    placed.Clear();
    u32 count = 0;
    serializer.Key("entities");
    serializer.BeginArray(count);
    // A damaged count is bounded by what the stream holds; growth past this
    // is amortized anyway.
    u32 const expected = count < 65536u ? count : 65536u;
    placed.Reserve(expected);
    owners.Reserve(expected);
    scene.ReserveEntities(expected);
    detail::BinaryRecords records(binary);
    // Kept across records for the capacity of its name.
    detail::EntityRecord record;
    u32 unplaced = 0;
    core::String firstUnplaced;
    // A record whose parent was made just before it (siblings follow their
    // parent) is made under it at once, not made a root and moved below the
    // loop: the same links in the same order while every record before it
    // was linked so. The first one that is not ends this for the rest, and
    // it is never begun when a record would call the systems' hooks (an
    // inactive entity does), which could see links made early.
    bool underParents = binary != nullptr && records.EntitiesWholeAndActive(count);
    core::Guid recentParentId;
    EntityHandle recentParent;
    // The binary form's check goes straight to it, not through the interface.
    auto const payloadOk = [&] { return binary != nullptr ? binary->IsPayloadOk() : serializer.IsPayloadOk(); };
    for (u32 i = 0; i < count && payloadOk(); ++i)
    {
        // The name where it lies in the stream when the record is read in place.
        core::BasicStringView<char8_t> name;
        if (binary == nullptr || !records.EntityInPlace(record, name))
        {
            detail::ReadEntityRecord(serializer, record);
            name = record.name.View();
        }
        if (!FiniteTransform(record.transform) && unplaced++ == 0)
            firstUnplaced.Assign(name);
        EntityHandle entity;
        bool linked = false;
        if (underParents && !record.parent.IsNil())
        {
            if (record.parent != recentParentId || recentParentId.IsNil())
            {
                recentParentId = record.parent;
                recentParent = owners.FindRecent(record.parent);
            }
            underParents = record.active != 0 && !recentParent.IsNull();
            if (underParents)
            {
                entity = scene.CreateEntityFromRecordUnder(record.id, name, record.transform, recentParent);
                linked = !entity.IsNull();
                underParents = linked;
            }
            else
            {
                entity = scene.CreateEntityFromRecord(record.id, name, record.active != 0, record.transform);
            }
        }
        else
        {
            entity = scene.CreateEntityFromRecord(record.id, name, record.active != 0, record.transform);
        }
        if (linked)
        {
            owners.Made(scene, true, record.id, entity);
            continue;
        }
        if (!entity.IsNull())
        {
            owners.Made(scene, true, record.id, entity);
        }
        else
        {
            core::Logf(core::LogLevel::Warning, u8"Scene",
                       u8"duplicate entity guid in save for '{}' - assigning a fresh id", name);
            entity = scene.CreateEntity(name);
            owners.Made(scene, false, record.id, entity);
            scene.SetActive(entity, record.active != 0);
            scene.SetLocalTransform(entity, record.transform);
        }
        placed.PushBack({entity, record.parent});
    }
    serializer.EndArray();
    // Kept as stored, but a user looking for a vanished entity learns why.
    if (unplaced != 0)
        core::Logf(core::LogLevel::Warning, u8"Scene",
                   u8"scene '{}': {} of its entities (the first is '{}') have a position, rotation or scale that is not "
                   u8"a finite number",
                   scene.Name(), unplaced, firstUnplaced);
    // Siblings are stored one after another, so the last parent found is
    // usually the next one asked for.
    core::Guid lastParentId;
    EntityHandle lastParent;
    for (Placed const& record : placed)
    {
        if (record.parent.IsNil())
            continue;
        if (record.parent != lastParentId || lastParentId.IsNil())
        {
            lastParentId = record.parent;
            lastParent = scene.FindEntity(record.parent);
        }
        if (scene.IsValid(record.entity) && scene.IsValid(lastParent))
            scene.SetParentFromRecord(record.entity, lastParent);
    }
    // Past the room a count reserves, a list is not kept.
    placed.Clear();
    if (placed.Capacity() <= 65536u)
        t_placedScratch = std::move(placed);
}

// One warning per type and read.
void WarnUnknownType(core::Array<Text>& warned, Text const& type)
{
    for (Text const& seen : warned)
        if (seen == type)
            return;
    warned.PushBack(type);
    core::Logf(core::LogLevel::Warning, u8"Scene",
               u8"component type '{}' has no manager in this build - records kept unresolved (preserved on save)",
               type);
}

void ReadComponents(core::ISerializer& serializer, core::BinarySerializer* binary, Scene& scene, bool xml,
                    LoadedOwners& owners)
{
    core::Array<Text> warned;
    // Kept across records for their capacity.
    Text type;
    core::Array<u8> data;
    detail::RecordManagerLookup managers;
    detail::ComponentBlobs blobs;
    detail::BinaryRecords records(binary);
    ComponentManagerBase* runManager = nullptr;
    // The manager of the last type looked up: a type passed over as the
    // same again keeps it.
    ComponentManagerBase* manager = nullptr;
    bool looked = false;
    // How many records after the current one the view holds whole with
    // the type of the run.
    u32 runAhead = 0;
    u32 count = 0;
    serializer.Key("components");
    serializer.BeginArray(count);
    // The binary form's calls go straight to it, not through the interface.
    auto const payloadOk = [&] { return binary != nullptr ? binary->IsPayloadOk() : serializer.IsPayloadOk(); };
    for (u32 i = 0; i < count && payloadOk(); ++i)
    {
        core::Guid owner;
        if (xml)
            serializer.BeginObject();
        bool sameType = false;
        // The blob where it lies when the stream holds it whole.
        core::Span<u8 const> blob;
        bool inPlace = false;
        if (binary != nullptr)
        {
            // Most records have the type of the one before: read whole.
            if (looked && records.ComponentOfType(type, owner, blob))
            {
                sameType = true;
                inPlace = true;
            }
            else
            {
                binary->Key("owner");
                records.Guid(owner);
                sameType = records.SkipSameText(type);
            }
        }
        else
        {
            detail::SerializeGuid(serializer, "owner", owner);
        }
        if (!sameType)
        {
            type.Clear();
            KeyedText(serializer, "type", type);
        }
        EntityHandle const entity = owners.Find(scene, owner);
        if (!sameType || !looked)
            manager = managers.Find(scene, type);
        looked = true;
        if (xml)
        {
            if (manager != nullptr && scene.IsValid(entity))
            {
                serializer.Key("data");
                serializer.BeginObject();
                manager->ReadComponent(serializer, entity);
                serializer.EndObject();
            }
            else if (manager == nullptr)
            {
                Scene::UnresolvedComponent record;
                if (serializer.RawRemainder(record.payload))
                {
                    record.owner = owner;
                    record.serializationId = type;
                    record.xml = true;
                    scene.AddUnresolvedComponent(std::move(record));
                }
                WarnUnknownType(warned, type);
            }
            serializer.EndObject();
            continue;
        }
        // A run of one type reserves its manager's room once.
        if (manager != runManager)
        {
            runManager = manager;
            runAhead = 0;
            if (manager != nullptr && binary != nullptr)
            {
                runAhead = records.SameTypeAhead(type);
                manager->ReserveComponents(1 + runAhead);
            }
        }
        // A copy when the stream does not hold the blob whole.
        if (!inPlace)
            inPlace = binary != nullptr && records.ByteArray(blob);
        if (!inPlace)
        {
            KeyedBytes(serializer, "data", data);
            blob = core::Span<u8 const>(data.Data(), data.Size());
        }
        if (!payloadOk())
            break;
        if (manager != nullptr && scene.IsValid(entity))
        {
            if (!blobs.Read(*manager, entity, blob))
                detail::LogDamagedComponent(type, owner);
        }
        else if (manager == nullptr)
        {
            Scene::UnresolvedComponent record;
            record.owner = owner;
            record.serializationId = std::move(type);
            // `type` no longer holds the text its manager was looked up by.
            looked = false;
            if (inPlace)
            {
                record.payload.Resize(blob.Size());
                if (!blob.IsEmpty())
                    std::memcpy(record.payload.Data(), blob.Data(), blob.Size());
            }
            else
            {
                record.payload = std::move(data);
            }
            record.xml = false;
            Text const& kept = record.serializationId;
            WarnUnknownType(warned, kept);
            scene.AddUnresolvedComponent(std::move(record));
            continue;
        }
        // The rest of the run, seen whole and of this type when it was
        // reserved: each record as the steps above read one that
        // ComponentOfType takes, without the steps that cannot change
        // within it (nothing in it touches this serializer).
        if (binary == nullptr || manager == nullptr)
            continue;
        while (runAhead != 0 && i + 1 < count && payloadOk())
        {
            if (!records.ComponentOfRun(type.Size(), owner, blob))
            {
                runAhead = 0;
                break;
            }
            ++i;
            --runAhead;
            EntityHandle const member = owners.Find(scene, owner);
            if (scene.IsValid(member) && !blobs.Read(*manager, member, blob))
                detail::LogDamagedComponent(type, owner);
        }
    }
    serializer.EndArray();
}

SceneSystem* FindSettingsSystem(Scene& scene, Text const& id)
{
    for (SceneSystem* system : scene.OrderedSystems())
        if (system->SettingsType() != nullptr && system->SettingsId() == id.View())
            return system;
    return nullptr;
}

void ReadSettings(core::ISerializer& serializer, Scene& scene, bool xml)
{
    u32 count = 0;
    serializer.Key("systemSettings");
    serializer.BeginArray(count);
    for (u32 i = 0; i < count && serializer.IsPayloadOk(); ++i)
    {
        Text id;
        if (xml)
            serializer.BeginObject();
        KeyedText(serializer, "system", id);
        SceneSystem* system = FindSettingsSystem(scene, id);
        if (xml)
        {
            if (system != nullptr)
            {
                detail::SerializeSettingsPayload(serializer, *system);
            }
            else
            {
                Scene::UnresolvedSettings record;
                if (serializer.RawRemainder(record.payload))
                {
                    record.id = id;
                    record.xml = true;
                    scene.AddUnresolvedSettings(std::move(record));
                }
            }
            serializer.EndObject();
        }
        else
        {
            core::Array<u8> data;
            KeyedBytes(serializer, "data", data);
            if (!serializer.IsPayloadOk())
                break;
            if (system != nullptr)
            {
                detail::ByteViewStream stream(data.Data(), data.Size());
                core::BinarySerializer nested(stream, core::SerializeMode::Read);
                detail::SerializeSettingsPayload(nested, *system);
                if (!nested.IsOk())
                    detail::LogDamagedSettings(id);
            }
            else
            {
                Scene::UnresolvedSettings record;
                record.id = id;
                record.payload = std::move(data);
                record.xml = false;
                scene.AddUnresolvedSettings(std::move(record));
            }
        }
        if (system == nullptr)
            core::Logf(core::LogLevel::Warning, u8"Scene",
                       u8"settings of system '{}' kept unresolved (no such system in this build; preserved on save)",
                       id);
    }
    serializer.EndArray();
}

void ReadScene(core::ISerializer& serializer, Scene& scene, bool xml)
{
    if (!detail::ReadSceneStreamHeader(serializer))
        return;
    Text name;
    KeyedText(serializer, "name", name);
    scene.SetName(name);
    core::BinarySerializer* const binary = dynamic_cast<core::BinarySerializer*>(&serializer);
    LoadedOwners owners(scene);
    ReadEntities(serializer, binary, scene, owners);
    ReadComponents(serializer, binary, scene, xml, owners);
    ReadSettings(serializer, scene, xml);
    u8 prefabMode = 0;
    KeyedU8(serializer, "prefabMode", prefabMode);
    u32 count = 0;
    if (prefabMode == detail::kPrefabWireReferenced3)
    {
        serializer.Key("prefabInstances");
        serializer.BeginArray(count);
        for (u32 i = 0; i < count && serializer.IsPayloadOk(); ++i)
        {
            core::UniquePtr<Scene::PendingPrefabInstance> instance =
                core::MakeUnique<Scene::PendingPrefabInstance>(scene.Allocator());
            detail::ReadPrefabRecord(serializer, scene, *instance, xml);
            scene.AddPendingPrefabInstance(std::move(instance));
        }
        serializer.EndArray();
        return;
    }
    if (prefabMode == detail::kPrefabWireExpanded2)
    {
        serializer.Key("prefabStates");
        serializer.BeginArray(count);
        if (detail::CheckPrefabRecordCount(serializer, count, "prefabStates"))
        {
            for (u32 i = 0; i < count && serializer.IsPayloadOk(); ++i)
            {
                core::UniquePtr<Scene::PrefabInstanceState> state =
                    core::MakeUnique<Scene::PrefabInstanceState>(scene.Allocator());
                detail::ReadPrefabStateRecord(serializer, *state);
                // A state read only in part is not kept.
                if (serializer.IsPayloadOk())
                    scene.AddPrefabInstance(std::move(state));
            }
        }
        serializer.EndArray();
        return;
    }
    core::Logf(core::LogLevel::Error, u8"Scene",
               u8"prefab section uses a retired layout ({}) - the scene fails to load; re-save it with the build that "
               u8"wrote it",
               prefabMode);
    serializer.FailPayload(core::ErrorCode::NotSupported);
}

} // namespace

void SerializeScene(core::ISerializer& serializer, Scene& scene, ScenePrefabMode mode, bool writeSettings,
                    SceneStreamEncoding encoding)
{
    bool const xml = encoding == SceneStreamEncoding::Xml;
    if (serializer.Mode() == core::SerializeMode::Write)
        WriteScene(serializer, scene, mode, writeSettings, xml);
    else
        ReadScene(serializer, scene, xml);
}

} // namespace foundation::scene
