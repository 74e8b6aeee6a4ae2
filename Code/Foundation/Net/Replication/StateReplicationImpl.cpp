#include "Foundation/Net/Replication/StateReplication.h"

#include "Foundation/Net/Replication/NetworkComponents.h"
#include "Foundation/Net/Replication/ReplicatedFields.h"
#include "Foundation/Net/Replication/ReplicationScene.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/SceneCapabilities.h"

#include <cstring>
#include <utility>

namespace foundation::net
{

using scene::EntityHandle;
using scene::Scene;

namespace
{

// A changed component: its id and its place in the entity's new baseline.
struct DeltaRecord
{
    core::BasicStringView<char8_t> componentId;
    core::u32 component = 0;
};

struct DeltaEntry
{
    core::u32 id = 0;
    bool despawn = false;
    bool spawn = false;
    core::Guid prefab;
    core::u32 owner = 0;
    core::u32 firstRecord = 0;
    core::u32 recordCount = 0;
};

void WriteRecord(BitWriter& writer, core::BasicStringView<char8_t> componentId, core::Span<std::byte const> state)
{
    writer.WriteVarU32(static_cast<core::u32>(componentId.Size()));
    writer.WriteBytes({reinterpret_cast<std::byte const*>(componentId.Data()), componentId.Size()});
    writer.WriteVarU32(static_cast<core::u32>(state.Size()));
    writer.WriteBytes(state);
}

void WritePrefab(BitWriter& writer, core::Guid const& prefab)
{
    writer.WriteU64(prefab.high);
    writer.WriteU64(prefab.low);
}

bool SameBytes(core::Array<std::byte> const& a, core::Array<std::byte> const& b)
{
    return a.Size() == b.Size() && (a.Size() == 0 || std::memcmp(a.Data(), b.Data(), a.Size()) == 0);
}

} // namespace

bool CaptureComponentState(scene::ComponentManagerBase& manager, EntityHandle entity, core::Array<std::byte>& out,
                           BitWriter& scratch)
{
    if (!manager.IsSerializable() || manager.SerializationTypeId().Size() == 0)
        return false;
    if (scene::IReplicatedStateSource* source = manager.AsReplicatedStateSource())
    {
        if (!manager.HasComponent(entity))
            return false;
        return source->WriteReplicatedState(entity, out);
    }
    core::Instance const instance = manager.GetComponentInstance(entity);
    if (instance.Type() == nullptr || ReplicatedProperties(*instance.Type()).Size() == 0)
        return false;
    scratch.Reset();
    WriteReplicatedState(scratch, instance);
    core::Span<std::byte const> bytes = scratch.Data();
    out.Resize(bytes.Size());
    if (bytes.Size() != 0)
        std::memcpy(out.Data(), bytes.Data(), bytes.Size());
    return true;
}

void StateReplication::SetSpawnHandler(SpawnHandler handler)
{
    m_spawnHandler = std::move(handler);
}

bool StateReplication::HasSpawnHandler() const noexcept
{
    return static_cast<bool>(m_spawnHandler);
}

void StateReplication::SetRelevance(RelevanceFilter relevance)
{
    m_relevance = std::move(relevance);
}

core::u32 StateReplication::DeriveNetworkId(core::Guid const& entityId) noexcept
{
    core::u64 const e = entityId.high ^ (entityId.low * 0x9E3779B97F4A7C15ull);
    core::u32 const id = static_cast<core::u32>(e) ^ static_cast<core::u32>(e >> 32);
    return id != 0 ? id : 1u;
}

EntityHandle StateReplication::FindEntity(NetworkId id) const
{
    EntityHandle const* entity = m_entities.Find(id.value);
    return entity != nullptr ? *entity : EntityHandle{};
}

void StateReplication::DropDeadMappings(Scene& scene)
{
    // Amortised: a sweep only once the map has doubled since the last one,
    // so a long session of spawns and destroys keeps it near the live count.
    if (m_entities.Size() < 2 * m_sweptSize + 64)
        return;
    core::Array<core::u32> dead;
    for (auto const& entry : m_entities)
    {
        if (!scene.IsValid(entry.value))
            dead.PushBack(entry.key);
    }
    for (core::u32 id : dead)
        m_entities.Remove(id);
    m_sweptSize = m_entities.Size();
}

NetworkId StateReplication::AssignNetworkId(Scene& scene, EntityHandle entity, core::Guid const& prefab,
                                            core::u32 owner)
{
    NetworkComponentManager* manager = scene.GetSystem<NetworkComponentManager>();
    if (manager == nullptr)
        return {};
    DropDeadMappings(scene);
    NetworkComponent* component = manager->Get(entity);
    if (component == nullptr)
        component = &manager->Add(entity);
    if (component->id.value == 0)
    {
        // After a wrap the counter may meet 0 or an id still in use, here or
        // in a peer's baseline: both are passed over.
        auto inUse = [this](core::u32 id)
        {
            if (id == 0 || m_entities.Find(id) != nullptr)
                return true;
            for (auto const& peer : m_baselines)
            {
                if (peer.value.Find(id) != nullptr)
                    return true;
            }
            return false;
        };
        core::u32 next = m_lastNetworkId + 1;
        for (core::u64 tries = 0; inUse(next) && tries < 0xFFFFFFFFull; ++tries)
            ++next;
        m_lastNetworkId = next;
        component->id.value = next;
    }
    if (!(prefab == core::Guid()))
        component->prefab = prefab;
    component->owner = owner;
    core::u32 const id = component->id.value;
    m_entities.InsertOrAssign(id, entity);
    return NetworkId{id};
}

void StateReplication::AssignSceneNetworkIds(Scene& scene)
{
    ForEachNetworkedCandidate(scene,
                              [&](NetworkComponent& component, EntityHandle entity)
                              {
                                  if (component.id.value == 0)
                                      component.id.value = DeriveNetworkId(scene.GetEntityId(entity));
                                  m_entities.InsertOrAssign(component.id.value, entity);
                                  if (component.id.value > m_lastNetworkId)
                                      m_lastNetworkId = component.id.value;
                              });
    m_sweptSize = m_entities.Size();
}

void StateReplication::RegisterAuthoredEntities(Scene& scene)
{
    ForEachNetworkedCandidate(scene,
                              [&](NetworkComponent& component, EntityHandle entity)
                              {
                                  if (component.id.value == 0)
                                      component.id.value = DeriveNetworkId(scene.GetEntityId(entity));
                                  m_entities.InsertOrAssign(component.id.value, entity);
                              });
}

void StateReplication::ForgetPeer(core::u32 peer)
{
    m_baselines.Remove(peer);
}

core::usize StateReplication::CaptureDelta(Scene& scene, core::u32 peer, BitWriter& writer)
{
    if (scene.GetSystem<NetworkComponentManager>() == nullptr)
    {
        writer.WriteVarU32(0);
        return 0;
    }
    PeerBaseline* found = m_baselines.Find(peer);
    if (found == nullptr)
        found = &m_baselines.InsertOrAssign(peer, PeerBaseline());
    PeerBaseline& old = *found;
    PeerBaseline fresh;
    core::HashMap<core::u32, bool> seen;
    core::Array<DeltaEntry> entries;
    core::Array<DeltaRecord> records;
    core::Array<scene::ComponentManagerBase*> const managers = ReplicationManagers(scene);
    BitWriter scratch;
    core::Array<std::byte> captured;

    ForEachNetworkedCandidate(
        scene,
        [&](NetworkComponent& component, EntityHandle entity)
        {
            core::u32 const id = component.id.value;
            if (id == 0)
                return;
            seen.InsertOrAssign(id, true);
            EntityBaseline* before = old.Find(id);
            if (m_relevance && !m_relevance(peer, NetworkId{id}, entity))
            {
                if (before != nullptr)
                    entries.PushBack(DeltaEntry{id, true, false, {}, 0, 0, 0});
                return;
            }
            EntityBaseline now;
            core::u32 const firstRecord = static_cast<core::u32>(records.Size());
            for (scene::ComponentManagerBase* manager : managers)
            {
                if (!CaptureComponentState(*manager, entity, captured, scratch))
                    continue;
                core::BasicStringView<char8_t> const componentId = manager->SerializationTypeId();
                core::u32 const hash = ComponentHash(componentId);
                ComponentBaseline* previous = nullptr;
                if (before != nullptr)
                {
                    for (ComponentBaseline& element : before->components)
                    {
                        if (element.componentHash == hash)
                        {
                            previous = &element;
                            break;
                        }
                    }
                }
                ComponentBaseline& kept = now.components.EmplaceBack();
                kept.componentHash = hash;
                if (previous != nullptr && SameBytes(previous->state, captured))
                {
                    // The old baseline is dropped below: its bytes move over.
                    kept.state = std::move(previous->state);
                    previous->state = core::Array<std::byte>();
                    continue;
                }
                kept.state = std::move(captured);
                captured = core::Array<std::byte>();
                records.PushBack(DeltaRecord{componentId, static_cast<core::u32>(now.components.Size() - 1)});
            }
            core::u32 const recordCount = static_cast<core::u32>(records.Size()) - firstRecord;
            if (!(before != nullptr && recordCount == 0))
                entries.PushBack(
                    DeltaEntry{id, false, before == nullptr, component.prefab, component.owner, firstRecord, recordCount});
            fresh.InsertOrAssign(id, std::move(now));
        });

    for (auto const& entry : old)
    {
        if (seen.Find(entry.key) == nullptr)
            entries.PushBack(DeltaEntry{entry.key, true, false, {}, 0, 0, 0});
    }

    writer.WriteVarU32(static_cast<core::u32>(entries.Size()));
    for (DeltaEntry const& entry : entries)
    {
        writer.WriteU32(entry.id);
        writer.WriteU8(static_cast<core::u8>((entry.spawn ? 2 : 0) + (entry.despawn ? 1 : 0)));
        if (entry.despawn)
            continue;
        if (entry.spawn)
        {
            WritePrefab(writer, entry.prefab);
            writer.WriteVarU32(entry.owner);
        }
        writer.WriteVarU32(entry.recordCount);
        EntityBaseline const* now = fresh.Find(entry.id);
        for (core::u32 r = entry.firstRecord; r < entry.firstRecord + entry.recordCount; ++r)
        {
            core::Array<std::byte> const& state = now->components[records[r].component].state;
            WriteRecord(writer, records[r].componentId, {state.Data(), state.Size()});
        }
    }
    *m_baselines.Find(peer) = std::move(fresh);
    return entries.Size();
}

void StateReplication::CaptureSnapshot(Scene& scene, BitWriter& writer)
{
    if (scene.GetSystem<NetworkComponentManager>() == nullptr)
    {
        writer.WriteVarU32(0);
        return;
    }
    core::u32 count = 0;
    ForEachNetworkedCandidate(scene, [&](NetworkComponent& component, EntityHandle)
                              { count += component.id.value != 0 ? 1u : 0u; });
    writer.WriteVarU32(count);
    core::Array<scene::ComponentManagerBase*> const managers = ReplicationManagers(scene);
    BitWriter scratch;
    core::Array<std::byte> captured;
    core::Array<core::Array<std::byte>> states;
    core::Array<core::BasicStringView<char8_t>> ids;
    ForEachNetworkedCandidate(
        scene,
        [&](NetworkComponent& component, EntityHandle entity)
        {
            if (component.id.value == 0)
                return;
            states.Clear();
            ids.Clear();
            for (scene::ComponentManagerBase* manager : managers)
            {
                if (!CaptureComponentState(*manager, entity, captured, scratch))
                    continue;
                ids.PushBack(manager->SerializationTypeId());
                states.PushBack(std::move(captured));
                captured = core::Array<std::byte>();
            }
            writer.WriteU32(component.id.value);
            writer.WriteU8(2);
            WritePrefab(writer, component.prefab);
            writer.WriteVarU32(component.owner);
            writer.WriteVarU32(static_cast<core::u32>(states.Size()));
            for (core::usize i = 0; i < states.Size(); ++i)
                WriteRecord(writer, ids[i], {states[i].Data(), states[i].Size()});
        });
}

core::Array<scene::ComponentManagerBase*> ReplicationManagers(Scene const& scene)
{
    core::Array<scene::ComponentManagerBase*> managers;
    for (scene::SceneSystem* system : scene.OrderedSystems())
    {
        if (scene::ComponentManagerBase* manager = system->AsComponentManager())
            managers.PushBack(manager);
    }
    return managers;
}

namespace
{

template <class F>
void ForEachActiveNetworkedTransform(Scene& scene, F&& visit)
{
    NetworkedTransformComponentManager* manager = scene.GetSystem<NetworkedTransformComponentManager>();
    if (manager == nullptr)
        return;
    core::Span<EntityHandle const> owners = manager->OwnerHandles();
    for (core::u32 i = 0; i < owners.Size(); ++i)
    {
        EntityHandle const entity = owners[i];
        NetworkedTransform* record = manager->GetAt(i, entity);
        if (record != nullptr && scene.IsEffectivelyActive(entity))
            visit(*record, entity);
    }
}

} // namespace

void CaptureEntityTransforms(Scene& scene)
{
    ForEachActiveNetworkedTransform(scene,
                                    [&](NetworkedTransform& record, EntityHandle entity)
                                    {
                                        core::Transform const local = scene.GetLocalTransform(entity);
                                        record.position = local.position;
                                        record.rotation = local.rotation;
                                        record.scale = local.scale;
                                    });
}

void ApplyEntityTransforms(Scene& scene)
{
    ForEachActiveNetworkedTransform(scene,
                                    [&](NetworkedTransform& record, EntityHandle entity) {
                                        scene.SetLocalTransform(entity,
                                                                core::Transform{record.position, record.rotation,
                                                                                record.scale});
                                    });
}

} // namespace foundation::net
