/*
 * Captures the replicated state of a scene and encodes it as full snapshots or as deltas per peer,
 * and also assigns network ids. CaptureStep takes the state of all networked entities once per
 * step; WriteDelta then compares that step with what one peer was last sent, updates the peer's
 * baseline in place and writes the difference, so a capture must come before the writes that use
 * it. Step serials tell since when an entity has been unchanged, and capture serials which
 * baseline entries a delta has met. Encoded bytes are kept for the step and shared between peers,
 * as are whole deltas of peers whose baselines are equal. Two free functions at the end copy local
 * transforms between the scene and the networked records.
 */
#include "Foundation/Net/Replication/StateReplication.h"

#include "Foundation/Net/Replication/NetworkComponents.h"
#include "Foundation/Net/Replication/ReplicatedFields.h"
#include "Foundation/Net/Replication/ReplicationScene.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/SceneCapabilities.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace foundation::net
{

using scene::EntityHandle;
using scene::Scene;

namespace
{

// Length and bytes of the id, then length and bytes of the state: the order in which the applying
// side reads a record. The encoders further down build the same bytes by hand, so a change here
// has to be made there too.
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

// Goes through memcpy because the bytes need not be aligned and are not of type u64; a cast
// pointer would be undefined for both reasons.
core::u64 LoadWord(std::byte const* at) noexcept
{
    core::u64 word = 0;
    std::memcpy(&word, at, 8);
    return word;
}

template <core::usize... I>
[[gnu::always_inline]] inline bool SameWordsAt(std::byte const* a, std::byte const* b,
                                               std::index_sequence<I...>) noexcept
{
    // The differences of all words are gathered by OR, which is zero only if every pair is equal.
    // One test at the end takes the place of a branch per word.
    return ((LoadWord(a + 8 * I) ^ LoadWord(b + 8 * I)) | ...) == 0;
}

template <core::usize... I>
[[gnu::always_inline]] inline void CopyWordsAt(std::byte* to, std::byte const* from, std::index_sequence<I...>) noexcept
{
    // All words are loaded before the first is stored.
    core::u64 const words[] = {LoadWord(from + 8 * I)...};
    (std::memcpy(to + 8 * I, &words[I], 8), ...);
}

// SameBytes of a size known when compiling: a networked transform's 40,
// spelled out word by word (left a loop, the compiler kept it one).
template <core::usize N>
[[gnu::always_inline]] inline bool SameWords(std::byte const* a, std::byte const* b) noexcept
{
    // With a remainder, the last bytes would silently stay out of the compare.
    static_assert(N % 8 == 0);
    return SameWordsAt(a, b, std::make_index_sequence<N / 8>());
}

// memcpy of such a size as plain word moves: a memcpy of 40 bytes in a
// walk's loop became a microcoded string move.
template <core::usize N>
[[gnu::always_inline]] inline void CopyWords(std::byte* to, std::byte const* from) noexcept
{
    static_assert(N % 8 == 0);
    CopyWordsAt(to, from, std::make_index_sequence<N / 8>());
}

// A networked transform's bytes as two 16-byte blocks and a word: the
// compare holds no words in general registers, which the walk around it needs.
[[gnu::always_inline]] inline bool SameTransformBytes(std::byte const* a, std::byte const* b) noexcept
{
    // The blocks below cover bytes 0 to 15, 16 to 31 and 32 to 39. A transform of another size
    // would be compared only in part, so the size is pinned here.
    static_assert(sizeof(NetworkedTransform) == 40);
#if defined(__SSE2__)
    __m128i const low = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<__m128i const*>(a)),
                                       _mm_loadu_si128(reinterpret_cast<__m128i const*>(b)));
    __m128i const high = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<__m128i const*>(a + 16)),
                                        _mm_loadu_si128(reinterpret_cast<__m128i const*>(b + 16)));
    // Each equal byte gives one set bit. After the AND, bit k is set only if byte k of both blocks
    // is equal, so 0xFFFF stands for 32 equal bytes.
    return _mm_movemask_epi8(_mm_and_si128(low, high)) == 0xFFFF && LoadWord(a + 32) == LoadWord(b + 32);
#else
    return SameWords<sizeof(NetworkedTransform)>(a, b);
#endif
}

// An entity handle's two halves as one word.
[[gnu::always_inline]] inline core::u64 HandleWord(EntityHandle const& handle) noexcept
{
    static_assert(sizeof(EntityHandle) == 8);
    core::u64 word = 0;
    std::memcpy(&word, &handle, 8);
    return word;
}

// A component's state is a few dozen bytes: a word at a time, inline, the
// last word overlapping the one before when the size is not a multiple.
[[gnu::always_inline]] inline bool SameBytes(std::byte const* a, std::byte const* b, core::usize size) noexcept
{
    if (size == sizeof(NetworkedTransform))
        return SameWords<sizeof(NetworkedTransform)>(a, b);
    if (size >= 8)
    {
        core::u64 diff = 0;
        core::usize i = 0;
        for (; i + 8 <= size; i += 8)
            diff |= LoadWord(a + i) ^ LoadWord(b + i);
        // For 20 bytes the loop compares the words at 0 and 8 and stops at 16; the last word is
        // then taken at 12, so bytes 12 to 15 are compared twice and none is left out.
        if (i != size)
            diff |= LoadWord(a + size - 8) ^ LoadWord(b + size - 8);
        return diff == 0;
    }
    // Below 8 bytes there is no room for a whole word, so these go byte by byte. Two empty states
    // count as equal.
    for (core::usize i = 0; i < size; ++i)
    {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// memcpy of a state, without the call for the small ones.
[[gnu::always_inline]] inline void CopyBytes(std::byte* to, std::byte const* from, core::usize size) noexcept
{
    if (size == sizeof(NetworkedTransform))
    {
        CopyWords<sizeof(NetworkedTransform)>(to, from);
        return;
    }
    if (size < 8 || size > 64)
    {
        // An empty state may come with a null pointer, which memcpy must not be given even for
        // zero bytes.
        if (size != 0)
            std::memcpy(to, from, size);
        return;
    }
    // Covers the tail of a size that is no multiple of 8: for 20 bytes the loop writes words at 0
    // and 8, and this word fills 12 to 19.
    core::u64 const last = LoadWord(from + size - 8);
    for (core::usize i = 0; i + 8 <= size; i += 8)
    {
        core::u64 const word = LoadWord(from + i);
        std::memcpy(to + i, &word, 8);
    }
    std::memcpy(to + size - 8, &last, 8);
}

} // namespace

// Lists the managers whose components can be captured, in the order of the scene's systems, which
// becomes the order of an entity's records. The list holds pointers and id views of the managers,
// so it is built anew for each capture and not kept while managers may come or go.
core::Array<CaptureSource> CaptureSources(Scene const& scene)
{
    core::Array<CaptureSource> sources;
    for (scene::ComponentManagerBase* manager : ReplicationManagers(scene))
    {
        // A manager without a serialization id could not be named on the wire.
        if (!manager->IsSerializable() || manager->SerializationTypeId().Size() == 0)
            continue;
        CaptureSource& source = sources.EmplaceBack();
        source.manager = manager;
        source.componentId = manager->SerializationTypeId();
        source.hash = ComponentHash(source.componentId);
        // A manager that writes its own state is asked to do so; null leaves the capture to the
        // reflected fields.
        source.source = manager->AsReplicatedStateSource();
        source.identities = dynamic_cast<NetworkComponentManager*>(manager) != nullptr;
        source.transforms = dynamic_cast<NetworkedTransformComponentManager*>(manager);
    }
    return sources;
}

// Gets one component's state in one of three ways: written by the manager itself, copied as runs
// of plain bytes, or written field by field. The span returned points into out or into scratch, so
// it holds only until either is used again. False means that the entity has no record for this
// source.
bool CaptureComponentSpan(CaptureSource& source, EntityHandle entity, core::Array<std::byte>& out,
                          BitWriter& scratch, core::Span<std::byte const>& state, NetworkComponent* identity)
{
    if (source.source != nullptr)
    {
        if (!source.manager->HasComponent(entity) || !source.source->WriteReplicatedState(entity, out))
            return false;
        state = {out.Data(), out.Size()};
        return true;
    }
    // The manager would find the very component the walk handed in.
    core::Instance const instance = source.identities && identity != nullptr
                                        ? core::Instance(identity, &core::TypeOf<NetworkComponent>())
                                        : source.manager->GetComponentInstance(entity);
    if (instance.Type() == nullptr)
        return false;
    // The field plan belongs to a type and is made again only when the type changes, so a manager
    // with one component type plans once per list of sources.
    if (instance.Type() != source.type)
    {
        source.type = instance.Type();
        PlanReplicatedFields(*instance.Type(), source.plan);
        source.replicates = source.plan.Size() != 0;
        source.raw = PlanReplicatedBytes({source.plan.Data(), source.plan.Size()}, source.runs);
    }
    if (!source.replicates)
        return false;
    // An instance without a pointer has no bytes to copy from and takes the field writer below.
    if (source.raw && instance.Pointer() != nullptr)
    {
        // The bits the writer would make, copied as they lie.
        auto const* base = static_cast<std::byte const*>(instance.Pointer());
        core::usize size = 0;
        for (ReplicatedByteRun const& run : source.runs)
            size += run.size;
        // The runs are packed without the gaps between them: runs of 12 bytes at offset 0 and 16
        // bytes at offset 24 make a state of 28 bytes, the second starting at 12.
        out.Resize(size);
        std::byte* at = out.Data();
        for (ReplicatedByteRun const& run : source.runs)
        {
            std::memcpy(at, base + run.offset, run.size);
            at += run.size;
        }
        state = {out.Data(), out.Size()};
        return true;
    }
    // Emptied first, as the writer may still hold the component captured before.
    scratch.Reset();
    WritePlannedFields(scratch, instance, {source.plan.Data(), source.plan.Size()});
    state = scratch.Data();
    return true;
}

// For a caller that keeps or moves the bytes: whichever way the state was made, it ends up in out.
bool CaptureComponentState(CaptureSource& source, EntityHandle entity, core::Array<std::byte>& out,
                           BitWriter& scratch)
{
    core::Span<std::byte const> state;
    if (!CaptureComponentSpan(source, entity, out, scratch, state))
        return false;
    // The first two ways already wrote to out; only bytes lying in the scratch writer have to be
    // copied over.
    if (state.Data() != out.Data())
    {
        out.Resize(state.Size());
        if (state.Size() != 0)
            std::memcpy(out.Data(), state.Data(), state.Size());
    }
    return true;
}

// The handler is asked while entries are applied, for a spawn with a non-zero prefab whose id has
// no living entity.
void StateReplication::SetSpawnHandler(SpawnHandler handler)
{
    m_spawnHandler = std::move(handler);
}

bool StateReplication::HasSpawnHandler() const noexcept
{
    return static_cast<bool>(m_spawnHandler);
}

// With a filter set, every delta walks all entities and none is shared between peers. After the
// filter is taken away, a peer's next delta still walks everything once, since its baseline was
// not marked complete.
void StateReplication::SetRelevance(RelevanceFilter relevance)
{
    m_relevance = std::move(relevance);
}

// Computes the id from the entity's guid alone, so two sides that loaded the same scene come to
// the same id without exchanging it.
core::u32 StateReplication::DeriveNetworkId(core::Guid const& entityId) noexcept
{
    core::u64 const e = entityId.high ^ (entityId.low * 0x9E3779B97F4A7C15ull);
    // Folds the upper half onto the lower. With low 0 and high 0x0000000500000003 the product is
    // 0, so the id is 3 ^ 5 = 6. The result 0 is turned into 1, as 0 stands for an entity without
    // an id.
    core::u32 const id = static_cast<core::u32>(e) ^ static_cast<core::u32>(e >> 32);
    return id != 0 ? id : 1u;
}

// Gives a null handle for an unknown id. The mapping of a destroyed entity stays until it is swept
// or replaced, so the handle returned is not proof that the entity still lives.
EntityHandle StateReplication::FindEntity(NetworkId id) const
{
    EntityHandle const* entity = m_entities.Find(id.value);
    return entity != nullptr ? *entity : EntityHandle{};
}

// Frees the ids of entities that have died. After a sweep that left 100 mappings, the next happens
// once there are 2 * 100 + 64 = 264.
void StateReplication::DropDeadMappings(Scene& scene)
{
    // Amortised: a sweep only once the map has doubled since the last one,
    // so a long session of spawns and destroys keeps it near the live count.
    if (m_entities.Size() < 2 * m_sweptSize + 64)
        return;
    // Gathered first and removed afterwards, so that the map does not change while it is being
    // walked.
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

// Gives an entity its network component if it has none, and an id if that is still 0. Called again
// for the same entity it keeps the id, replaces the owner, and replaces the prefab only if a
// non-zero one is passed. Without the identity manager it returns the id 0.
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
            // A peer whose baseline still holds an id has not been sent its despawn. A new entity
            // under that id would be taken for the old one and go out as an update instead of a
            // spawn.
            for (auto const& peer : m_baselines)
            {
                if (peer.value.positions.Find(id) != nullptr)
                    return true;
            }
            return false;
        };
        // After 41 the next is 42, or 43 when 42 is in use. The bound on the tries ends the search
        // even if no id is free.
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

// Gives authored entities without an id the one derived from their guid and maps all of them. The
// counter is raised to the highest id met, so ids handed out later start above those of the scene.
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
    // The sweep threshold is measured from this size, so a large scene does not trigger a sweep by
    // its own loading.
    m_sweptSize = m_entities.Size();
}

// Maps authored entities under the same derived ids, but leaves the counter alone. An entry that
// arrives for such an id then finds the entity already in the scene and does not create a second
// one.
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

// A peer seen again under this number starts from an empty baseline, so its next delta spawns
// every relevant entity anew.
void StateReplication::ForgetPeer(core::u32 peer)
{
    m_baselines.Remove(peer);
}

// The two halves together, for one peer. To serve several peers from one step, capture once and
// write a delta for each, so that the encoded bytes are shared. Returns the number of entries
// written.
core::usize StateReplication::CaptureDelta(Scene& scene, core::u32 peer, BitWriter& writer)
{
    CaptureStep(scene);
    return WriteDelta(peer, writer);
}

namespace
{

// The type a source's instances always have in the step's walk, looked up
// and planned before the walk as the first capture through it would.
void PrimeSource(CaptureSource& source, core::TypeInfo const* type)
{
    if (source.type == type)
        return;
    // Set together with the plan, so that a capture of this type through the source finds it ready
    // and does not plan again.
    source.type = type;
    PlanReplicatedFields(*type, source.plan);
    source.replicates = source.plan.Size() != 0;
    source.raw = PlanReplicatedBytes({source.plan.Data(), source.plan.Size()}, source.runs);
}

} // namespace

// Compares all transforms with those of the step before and overwrites the ones that differ. It
// relies on no component leaving either manager and on the uniform layout: entry k has one record
// of 40 bytes at offset 40 * k, so entry and bytes can advance together. False means that the list
// no longer matches; the entries changed until then carry the current serial, which the full
// capture relies on.
bool StateReplication::CaptureUniformTransforms(NetworkComponent const* identityData, EntityHandle const* ownerData,
                                                core::u32 ownerCount, NetworkedTransformComponentManager& records)
{
    // The walk in place of a uniform step with nothing leaving, on its own
    // and by pointers, so that what it reads stays in registers.
    StepEntity* entry = m_stepEntities.Data();
    StepEntity* const entriesEnd = entry + m_stepEntities.Size();
    std::byte* bytes = m_stepBytes.Data();
    core::u32 const serial = m_stepSerial;
    EntityHandle const* const recordOwners = records.OwnerHandles().Data();
    NetworkedTransform* const recordData = records.Components().Data();
    core::u32 const recordCount = static_cast<core::u32>(records.Components().Size());
    core::u32 cursor = 0;
    NetworkComponent const* const identitiesEnd = identityData + ownerCount;
    for (NetworkComponent const* component = identityData; component != identitiesEnd; ++component, ++ownerData)
    {
        if (component->id.value == 0)
            continue;
        // More networked entities than the step before had.
        if (entry == entriesEnd)
            return false;
        EntityHandle const entity = *ownerData;
        core::u64 const entityWord = HandleWord(entity);
        // The same id on another entity counts as a different list too, since the stored bytes
        // describe the old one.
        if (entry->id != component->id.value || HandleWord(entry->entity) != entityWord)
            return false;
        // Compared first, so that the lines of still entities stay clean.
        if (!(entry->prefab == component->prefab)) [[unlikely]]
            entry->prefab = component->prefab;
        if (entry->owner != component->owner) [[unlikely]]
            entry->owner = component->owner;
        NetworkedTransform const* found = nullptr;
        if (cursor < recordCount && HandleWord(recordOwners[cursor]) == entityWord) [[likely]]
        {
            found = recordData + cursor++;
            if (entry->recordCount != 1)
                return false;
        }
        else
        {
            found = records.GetAt(cursor, entity);
            if (found == nullptr)
                found = records.Get(entity);
            // Every entry of a uniform step has its one record: one gone is a changed list.
            if (found == nullptr || entry->recordCount != 1)
                return false;
            // Resumes behind the record found, so a single one out of order does not send the rest
            // of the walk to the look-up.
            cursor = static_cast<core::u32>(found - recordData) + 1;
        }
        auto const* const base = reinterpret_cast<std::byte const*>(found);
        if (!SameTransformBytes(bytes, base)) [[unlikely]]
        {
            CopyWords<sizeof(NetworkedTransform)>(bytes, base);
            if (entry->sameSince != serial)
            {
                // The place is the position among the step's entries, not among the owners:
                // components without an id have no entry, so with owners A, B, C and no id on B, C
                // has place 1.
                m_changedPlaces.PushBack(static_cast<core::u32>(entry - m_stepEntities.Data()));
                entry->sameSince = serial;
            }
        }
        ++entry;
        bytes += sizeof(NetworkedTransform);
    }
    // Entries left over belong to entities that are gone, which is a changed list as well.
    return entry == entriesEnd;
}

// The in-place capture for scenes of identities and plain-byte transforms. A null source means
// that no transform replicates, and then every entry of the step must have no record. It picks one
// of three walks, from the most to the least demanding of the layout, and returns false as soon as
// entities or records do not line up with the step before.
bool StateReplication::CaptureTransformsInPlace(NetworkComponentManager& identities, CaptureSource* transforms)
{
    // Each entity's one record, if any, is its networked transform's bytes:
    // compared where they lie, written over the step before's only when they differ.
    core::Span<EntityHandle const> const owners = identities.OwnerHandles();
    core::u32 size = 0;
    ReplicatedByteRun const* runs = nullptr;
    core::usize runCount = 0;
    if (transforms != nullptr)
    {
        runs = transforms->runs.Data();
        runCount = transforms->runs.Size();
        // The size a record must have: all runs packed one behind the other, as the full capture
        // stores them.
        for (core::usize r = 0; r < runCount; ++r)
            size += runs[r].size;
    }
    // One run, as a transform's fields lie: its place read once.
    core::u32 const firstOffset = runCount == 1 ? runs[0].offset : 0;
    NetworkedTransformComponentManager* const records = transforms != nullptr ? transforms->transforms : nullptr;
    core::u32 const hash = transforms != nullptr ? transforms->hash : 0;
    StepEntity* const taken = m_stepEntities.Data();
    StepRecord* const stepRecords = m_stepRecords.Data();
    std::byte* const stepBytes = m_stepBytes.Data();
    core::u32 const serial = m_stepSerial;
    core::usize const count = m_stepEntities.Size();
    // While nothing is marked leaving, the i-th owner's component is the
    // i-th one: no call per entity. The records mostly lie in the walk's
    // order, so the one after the last found is tried first.
    NetworkComponent const* const identityData = identities.Components().Data();
    bool const identitiesDense = !identities.HasLeavingComponents();
    bool const recordsDense = records != nullptr && !records->HasLeavingComponents();
    EntityHandle const* const recordOwners = records != nullptr ? records->OwnerHandles().Data() : nullptr;
    NetworkedTransform* const recordData = records != nullptr ? records->Components().Data() : nullptr;
    core::u32 const recordCount = records != nullptr ? static_cast<core::u32>(records->Components().Size()) : 0;
    EntityHandle const* const ownerData = owners.Data();
    core::u32 const ownerCount = static_cast<core::u32>(owners.Size());
    char8_t const* const idData = transforms != nullptr ? transforms->componentId.Data() : nullptr;
    core::usize const idSize = transforms != nullptr ? transforms->componentId.Size() : 0;
    // `fast`: every component at its owner's place and the state one run of a
    // transform's size; the general walk otherwise.
    auto walk = [&](auto fast) -> bool
    {
        constexpr bool kFast = decltype(fast)::value;
        core::usize place = 0;
        core::u32 cursor = 0;
        for (core::u32 i = 0; i < ownerCount; ++i)
        {
            EntityHandle const entity = ownerData[i];
            NetworkComponent const* component = kFast ? identityData + i : identities.GetAt(i, entity);
            if (component == nullptr || component->id.value == 0)
                continue;
            if (place >= count)
                return false;
            StepEntity& entry = taken[place];
            // Entities are matched by position, so one inserted, removed or moved in the order
            // ends the walk here.
            if (entry.id != component->id.value || !(entry.entity == entity))
                return false;
            ++place;
            if (!(entry.prefab == component->prefab))
                entry.prefab = component->prefab;
            if (entry.owner != component->owner)
                entry.owner = component->owner;
            NetworkedTransform* found = nullptr;
            if (records != nullptr)
            {
                if (recordsDense && cursor < recordCount && recordOwners[cursor] == entity)
                    found = recordData + cursor++;
                else
                {
                    found = records->GetAt(cursor, entity);
                    if (found == nullptr)
                        found = records->Get(entity);
                    if (found != nullptr)
                        cursor = static_cast<core::u32>(found - recordData) + 1;
                }
            }
            // An entity without a transform fits only if it had none in the step before; one that
            // lost it changes the layout.
            if (found == nullptr)
            {
                if (entry.recordCount != 0)
                    return false;
                continue;
            }
            if (entry.recordCount != 1)
                return false;
            auto const* base = reinterpret_cast<std::byte const*>(found);
            bool changed = false;
            StepRecord& record = stepRecords[entry.firstRecord];
            // The state is written over the old bytes, so a record of another component or size
            // would run into its neighbour.
            if (record.hash != hash || record.size != size)
                return false;
            // Compares where the id lies, not its text. If the manager now keeps it elsewhere, the
            // view is renewed, and the step is no longer called uniform because other records and
            // the shared id may still hold the earlier view.
            if (record.componentId.Data() != idData || record.componentId.Size() != idSize)
            {
                record.componentId = transforms->componentId;
                m_uniformRecords = false;
            }
            std::byte* bytes = stepBytes + record.offset;
            if constexpr (kFast)
            {
                if (!SameWords<sizeof(NetworkedTransform)>(bytes, base))
                {
                    CopyWords<sizeof(NetworkedTransform)>(bytes, base);
                    changed = true;
                }
            }
            else if (runCount == 1)
            {
                if (!SameBytes(bytes, base + firstOffset, size))
                {
                    CopyBytes(bytes, base + firstOffset, size);
                    changed = true;
                }
            }
            else
            {
                for (core::usize r = 0; r < runCount; ++r)
                {
                    if (!SameBytes(bytes, base + runs[r].offset, runs[r].size))
                    {
                        CopyBytes(bytes, base + runs[r].offset, runs[r].size);
                        changed = true;
                    }
                    bytes += runs[r].size;
                }
            }
            // Stamped and listed once, even when several runs of the record differ.
            if (changed && entry.sameSince != serial)
            {
                m_changedPlaces.PushBack(static_cast<core::u32>(place - 1));
                entry.sameSince = serial;
            }
        }
        return place == count;
    };
    // The fast walk reads a whole transform from its start, which equals the state only when the
    // one run begins at offset 0 and spans the full size.
    if (identitiesDense && recordsDense && runCount == 1 && firstOffset == 0 && size == sizeof(NetworkedTransform))
    {
        // The uniform walk does not check hash, size or id per record, so they are checked here
        // once for all of them.
        if (m_uniformRecords && m_uniformHash == hash && m_uniformSize == size && m_uniformId.Data() == idData &&
            m_uniformId.Size() == idSize)
            return CaptureUniformTransforms(identityData, ownerData, ownerCount, *records);
        return walk(std::true_type());
    }
    return walk(std::false_type());
}

// Tries to turn the step before into the new one without building it anew. True means that the
// step arrays are current and the changed entries are stamped and listed; false obliges the caller
// to do a full capture. Simple scenes take the transform walks; the others go through all sources
// per entity.
bool StateReplication::CaptureStepInPlace(Scene& scene, core::Array<CaptureSource>& sources)
{
    {
        // The usual scene: identities that replicate nothing of their own and
        // networked transforms of plain bytes, nothing else.
        CaptureSource* transforms = nullptr;
        bool plain = true;
        for (CaptureSource& source : sources)
        {
            if (source.source == nullptr && source.identities)
            {
                PrimeSource(source, &core::TypeOf<NetworkComponent>());
                plain = plain && !source.replicates;
            }
            else if (source.source == nullptr && source.transforms != nullptr && transforms == nullptr)
            {
                PrimeSource(source, &core::TypeOf<NetworkedTransform>());
                // A transform that replicates but not as plain bytes needs the field writer, so
                // the scene goes the general way.
                if (source.replicates && source.raw)
                    transforms = &source;
                else
                    plain = plain && !source.replicates;
            }
            else
                plain = false;
        }
        if (plain)
            return CaptureTransformsInPlace(*scene.GetSystem<NetworkComponentManager>(), transforms);
    }
    // The step before stays where it is and only what changed is written
    // over it. Any other list or layout of records gives up; what was written
    // by then is stamped as changed, so that the full capture that follows
    // compares against the entities as they are now and still finds them new.
    core::usize place = 0;
    // The visitor cannot stop the walk, so after a mismatch this flag makes the remaining visits
    // return at once.
    bool fits = true;
    core::TypeInfo const* const identityType = &core::TypeOf<NetworkComponent>();
    core::TypeInfo const* const transformType = &core::TypeOf<NetworkedTransform>();
    core::u32 transformCursor = 0;
    ForEachNetworkedCandidate(
        scene,
        [&](NetworkComponent& component, EntityHandle entity)
        {
            if (!fits || component.id.value == 0)
                return;
            if (place >= m_stepEntities.Size())
            {
                fits = false;
                return;
            }
            StepEntity& taken = m_stepEntities[place];
            if (taken.id != component.id.value || !(taken.entity == entity))
            {
                fits = false;
                return;
            }
            ++place;
            // Stored only when they differ: the capture of a still scene writes nothing.
            if (!(taken.prefab == component.prefab))
                taken.prefab = component.prefab;
            if (taken.owner != component.owner)
                taken.owner = component.owner;
            // Counts the records this entity yields now. They must meet those of the step before
            // in the same order and number; the test at the end catches a component that has gone,
            // the tests in between one that is new.
            core::u32 c = 0;
            for (CaptureSource& source : sources)
            {
                core::Span<std::byte const> state;
                if (source.identities && source.source == nullptr && source.type == identityType &&
                    !source.replicates)
                    continue;
                if (source.transforms != nullptr && source.source == nullptr && source.type == transformType &&
                    source.raw)
                {
                    // Compared where the record lies: as CaptureComponentSpan copies its runs.
                    NetworkedTransform* found = source.transforms->GetAt(transformCursor, entity);
                    if (found == nullptr)
                        found = source.transforms->Get(entity);
                    if (found == nullptr)
                        continue;
                    transformCursor = static_cast<core::u32>(found - source.transforms->Components().Data()) + 1;
                    if (c >= taken.recordCount)
                    {
                        fits = false;
                        return;
                    }
                    StepRecord& record = m_stepRecords[taken.firstRecord + c];
                    ++c;
                    auto const* base = reinterpret_cast<std::byte const*>(found);
                    core::u32 size = 0;
                    for (ReplicatedByteRun const& run : source.runs)
                        size += run.size;
                    if (record.hash != source.hash || record.size != size)
                    {
                        fits = false;
                        return;
                    }
                    if (record.componentId.Data() != source.componentId.Data() ||
                        record.componentId.Size() != source.componentId.Size())
                    {
                        record.componentId = source.componentId;
                        m_uniformRecords = false;
                    }
                    std::byte* bytes = m_stepBytes.Data() + record.offset;
                    for (ReplicatedByteRun const& run : source.runs)
                    {
                        if (!SameBytes(bytes, base + run.offset, run.size))
                        {
                            std::memcpy(bytes, base + run.offset, run.size);
                            // The stamp is tested before the place is listed: with two runs or two
                            // components changed, the entity is listed only by the first.
                            if (taken.sameSince != m_stepSerial)
                                m_changedPlaces.PushBack(static_cast<core::u32>(place - 1));
                            taken.sameSince = m_stepSerial;
                        }
                        bytes += run.size;
                    }
                    continue;
                }
                if (!CaptureComponentSpan(source, entity, m_captured, m_scratch, state, &component))
                    continue;
                if (c >= taken.recordCount)
                {
                    fits = false;
                    return;
                }
                StepRecord& record = m_stepRecords[taken.firstRecord + c];
                ++c;
                if (record.hash != source.hash || record.size != state.Size())
                {
                    fits = false;
                    return;
                }
                if (record.componentId.Data() != source.componentId.Data() ||
                    record.componentId.Size() != source.componentId.Size())
                {
                    record.componentId = source.componentId;
                    m_uniformRecords = false;
                }
                std::byte* const bytes = m_stepBytes.Data() + record.offset;
                if (SameBytes(bytes, state.Data(), record.size))
                    continue;
                std::memcpy(bytes, state.Data(), record.size);
                if (taken.sameSince != m_stepSerial)
                    m_changedPlaces.PushBack(static_cast<core::u32>(place - 1));
                taken.sameSince = m_stepSerial;
            }
            fits = fits && c == taken.recordCount;
        });
    // Fewer entities than before leave places that were not visited, and that step cannot be
    // reused.
    return fits && place == m_stepEntities.Size();
}

// Starts a new step. It first tries to update the step before in place; if that fails it captures
// everything into fresh arrays and compares them with the old ones. Either way an entity keeps the
// serial of the step since which it has been unchanged, and the places of the changed ones are
// listed for the peers that are one step behind.
void StateReplication::CaptureStep(Scene& scene)
{
    // A finished capture never has the serial 0, so 0 marks the encoded bytes as belonging to no
    // step.
    m_encodedFor = 0;
    m_changedPlaces.Clear();
    bool const hadNetwork = m_stepHasNetwork;
    // The in-place way needs a step with a network before it, and a serial that does not wrap, as
    // the wrap has to reset the stamps below.
    if (hadNetwork && m_stepSerial + 1 != 0 && scene.GetSystem<NetworkComponentManager>() != nullptr)
    {
        ++m_stepSerial;
        core::Array<CaptureSource> sources = CaptureSources(scene);
        if (CaptureStepInPlace(scene, sources))
            return;
        // The full capture takes the same serial again. Entries the failed try wrote over carry it
        // already, so even though they now equal the scene, they come out as changed.
        --m_stepSerial;
        m_changedPlaces.Clear();
    }
    // Swapped, not copied: the step before becomes the one to compare with, and its predecessor's
    // storage is filled anew.
    std::swap(m_stepEntities, m_lastEntities);
    std::swap(m_stepRecords, m_lastRecords);
    std::swap(m_stepBytes, m_lastBytes);
    m_stepEntities.Clear();
    m_stepRecords.Clear();
    m_stepBytes.Clear();
    m_uniformRecords = false;
    bool continues = true;
    if (++m_stepSerial == 0)
    {
        // No stamp may claim a step of before the wrap.
        m_stepSerial = 1;
        continues = false;
        for (auto& peer : m_baselines)
        {
            // A step of 0 reads as never matched, so these entries are compared byte by byte in
            // the next delta.
            for (EntityBaseline& entry : peer.value.entities)
                entry.step = 0;
            peer.value.lastStep = 0;
            peer.value.complete = false;
        }
        UnshareBaselines();
    }
    m_stepHasNetwork = scene.GetSystem<NetworkComponentManager>() != nullptr;
    if (!m_stepHasNetwork)
    {
        m_lastEntities.Clear();
        // No peer's last step reaches this serial, as no delta of this step touches a baseline.
        // Once the network is back, each peer therefore gets a full walk.
        m_listSince = m_stepSerial;
        return;
    }
    core::Array<CaptureSource> sources = CaptureSources(scene);
    ForEachNetworkedCandidate(
        scene,
        [&](NetworkComponent& component, EntityHandle entity)
        {
            if (component.id.value == 0)
                return;
            StepEntity& taken = m_stepEntities.EmplaceBack();
            taken.id = component.id.value;
            taken.entity = entity;
            taken.prefab = component.prefab;
            taken.owner = component.owner;
            // Records of one entity lie together, so the first index and a count describe them.
            taken.firstRecord = static_cast<core::u32>(m_stepRecords.Size());
            for (CaptureSource& source : sources)
            {
                core::Span<std::byte const> state;
                if (!CaptureComponentSpan(source, entity, m_captured, m_scratch, state, &component))
                    continue;
                // Kept as an offset, since the array may move as it grows.
                core::usize const offset = m_stepBytes.Size();
                m_stepBytes.Resize(offset + state.Size());
                if (state.Size() != 0)
                    std::memcpy(m_stepBytes.Data() + offset, state.Data(), state.Size());
                m_stepRecords.PushBack(StepRecord{source.componentId, source.hash, static_cast<core::u32>(offset),
                                                  static_cast<core::u32>(state.Size())});
            }
            taken.recordCount = static_cast<core::u32>(m_stepRecords.Size()) - taken.firstRecord;
        });
    // Entity by entity against the step before when both list the same ones.
    continues = continues && m_lastEntities.Size() == m_stepEntities.Size();
    bool sameList = continues;
    for (core::usize i = 0; i < m_stepEntities.Size(); ++i)
    {
        StepEntity& taken = m_stepEntities[i];
        // Assumes a change and takes it back only on proof. A stamp that is too recent costs a
        // comparison with the baseline, whereas one that is too old would keep a change from being
        // sent.
        taken.sameSince = m_stepSerial;
        if (!continues)
            continue;
        StepEntity const& last = m_lastEntities[i];
        sameList = sameList && taken.id == last.id && taken.entity == last.entity;
        // An entity changed in step 7 and the same in 8 and 9 still carries 7, so a peer that was
        // sent step 7 or a later one can skip it.
        if (SameAsLast(taken, last))
            taken.sameSince = last.sameSince;
    }
    for (core::usize i = 0; i < m_stepEntities.Size(); ++i)
    {
        if (m_stepEntities[i].sameSince == m_stepSerial)
            m_changedPlaces.PushBack(static_cast<core::u32>(i));
    }
    // Peers served before this step can no longer look at changes alone, because entities may have
    // appeared or gone.
    if (!sameList)
        m_listSince = m_stepSerial;
    NoteUniformRecords();
}

// Tests whether each entity has exactly one record of the same component and size, packed in
// order. With 40 bytes each, entity 3 must have record 3 at offset 120. The uniform walk and the
// short way of encoding updates both compute addresses from this. One exception is enough to leave
// the flag off, as does an empty step.
void StateReplication::NoteUniformRecords() noexcept
{
    m_uniformRecords = false;
    if (m_stepEntities.Size() == 0 || m_stepRecords.Size() != m_stepEntities.Size())
        return;
    StepRecord const& first = m_stepRecords[0];
    core::u32 const size = first.size;
    for (core::usize i = 0; i < m_stepEntities.Size(); ++i)
    {
        StepEntity const& entry = m_stepEntities[i];
        StepRecord const& record = m_stepRecords[i];
        if (entry.recordCount != 1 || entry.firstRecord != i || record.offset != i * size || record.size != size ||
            record.hash != first.hash || record.componentId.Data() != first.componentId.Data() ||
            record.componentId.Size() != first.componentId.Size())
            return;
    }
    m_uniformRecords = true;
    m_uniformHash = first.hash;
    m_uniformSize = size;
    m_uniformId = first.componentId;
}

// Says whether identity and all record bytes agree with the step before. Prefab and owner are not
// compared, as they travel only in spawn entries; a change that touches just them makes no update.
bool StateReplication::SameAsLast(StepEntity const& taken, StepEntity const& last) const noexcept
{
    if (taken.id != last.id || !(taken.entity == last.entity) || taken.recordCount != last.recordCount)
        return false;
    for (core::u32 c = 0; c < taken.recordCount; ++c)
    {
        StepRecord const& now = m_stepRecords[taken.firstRecord + c];
        StepRecord const& was = m_lastRecords[last.firstRecord + c];
        if (now.hash != was.hash || now.size != was.size ||
            !SameBytes(m_stepBytes.Data() + now.offset, m_lastBytes.Data() + was.offset, now.size))
            return false;
    }
    return true;
}

// True if the baseline holds the same components in the same order. Sizes are not looked at, so
// the caller has to compare them before it copies over the stored bytes.
bool StateReplication::InPlace(EntityBaseline const& before, StepEntity const& taken) const noexcept
{
    if (before.componentCount != taken.recordCount)
        return false;
    ComponentBaseline const* const components = before.Components();
    for (core::u32 c = 0; c < taken.recordCount; ++c)
    {
        if (components[c].componentHash != m_stepRecords[taken.firstRecord + c].hash)
            return false;
    }
    return true;
}

// Lays the whole state of an entity out in one block: a table of hash, offset and size per
// component, then the states. With rows of T bytes and states of 40 and 12 bytes, these start at
// 2T and 2T + 40, and the total is 2T + 52. Pointers to the table from before the call must not be
// used after it.
void StateReplication::StoreRecords(EntityBaseline& baseline, StepEntity const& taken) const
{
    core::u32 const table = taken.recordCount * static_cast<core::u32>(sizeof(ComponentBaseline));
    core::u32 total = table;
    for (core::u32 c = 0; c < taken.recordCount; ++c)
        total += m_stepRecords[taken.firstRecord + c].size;
    baseline.storedBytes = total;
    baseline.componentCount = taken.recordCount;
    // Small entities fit into the entry itself; only a larger total takes storage of its own.
    if (total > EntityBaseline::kInlineBytes)
        baseline.spilled.Resize(total);
    std::byte* const storage = baseline.Storage();
    core::u32 offset = table;
    for (core::u32 c = 0; c < taken.recordCount; ++c)
    {
        StepRecord const& record = m_stepRecords[taken.firstRecord + c];
        ComponentBaseline const component{record.hash, offset, record.size};
        std::memcpy(storage + c * sizeof(ComponentBaseline), &component, sizeof component);
        if (record.size != 0)
            std::memcpy(storage + offset, m_stepBytes.Data() + record.offset, record.size);
        offset += record.size;
    }
}

// Makes every baseline count as unlike any other, and forgets the delta kept for replay. Needed
// when a serial wraps, because the kept data refers to serials that will be used again.
void StateReplication::UnshareBaselines() noexcept
{
    for (auto& peer : m_baselines)
        peer.value.content = 0;
    m_shared = SharedDelta{};
    m_followed.Clear();
    m_followedStep = 0;
}

// Tries the entry after the last one found, then the place given as a hint, and only then the map.
// Both guesses are checked by id, so a cursor left over from an earlier delta or shifted by a
// removal can miss but not mislead. The pointer holds until an entry is added or removed.
StateReplication::EntityBaseline* StateReplication::PeerBaseline::Find(core::u32 id, core::usize hint) noexcept
{
    if (cursor < entities.Size() && entities[cursor].id == id)
        return &entities[cursor++];
    if (hint < entities.Size() && entities[hint].id == id)
    {
        cursor = static_cast<core::u32>(hint + 1);
        return &entities[hint];
    }
    core::u32 const* position = positions.Find(id);
    if (position == nullptr)
        return nullptr;
    cursor = *position + 1;
    return &entities[*position];
}

// Gives an empty entry for the id. A known id keeps its place and loses its state; a new one is
// appended, which may move the others, so pointers to entries taken earlier are void.
StateReplication::EntityBaseline& StateReplication::PeerBaseline::Reset(core::u32 id)
{
    if (core::u32 const* position = positions.Find(id))
    {
        EntityBaseline& entry = entities[*position];
        entry = EntityBaseline();
        entry.id = id;
        return entry;
    }
    auto const position = static_cast<core::u32>(entities.Size());
    EntityBaseline& entry = entities.EmplaceBack();
    entry.id = id;
    positions.InsertOrAssign(id, position);
    cursor = position + 1;
    return entry;
}

// Fills the gap with the last entry, so that removal does not shift the rest. From A, B, C, D,
// removing B leaves A, D, C, and only D's position has to be corrected. The order changes, so a
// walk that removes must not go by position.
void StateReplication::PeerBaseline::Remove(core::u32 id) noexcept
{
    core::u32 const* found = positions.Find(id);
    if (found == nullptr)
        return;
    core::u32 const position = *found;
    core::u32 const last = static_cast<core::u32>(entities.Size() - 1);
    if (position != last)
    {
        entities[position] = std::move(entities[last]);
        // An id already keyed: its slot in the map stays where it is.
        positions.InsertOrAssign(entities[position].id, position);
    }
    entities.PopBack();
    positions.Remove(id);
}

namespace
{

// LEB128 as WriteVarU32 lays it out; the bytes used.
core::usize PutVarU32(std::byte* out, core::u32 value) noexcept
{
    // Seven bits per byte, lowest first, the top bit saying that more follow. 300 is 2 * 128 + 44
    // and becomes AC 02. Zero takes one byte, and no 32-bit value takes more than five, which is
    // the room the callers reserve.
    core::usize used = 0;
    do
    {
        auto const low = static_cast<core::u8>(value & 0x7F);
        value >>= 7;
        out[used++] = static_cast<std::byte>(value != 0 ? low | 0x80 : low);
    } while (value != 0);
    return used;
}

} // namespace

// Empties the encoding caches the first time they are needed in a step, and returns at once after
// that. A span of size 0 means not encoded yet; this is unambiguous, as even an empty record has
// its two length bytes.
void StateReplication::PrepareEncoded()
{
    if (m_encodedFor == m_stepSerial)
        return;
    m_encodedFor = m_stepSerial;
    m_encoded.Clear();
    m_encodedUpdates.Clear();
    m_encodedAt.Resize(m_stepRecords.Size());
    for (EncodedSpan& at : m_encodedAt)
        at = EncodedSpan{};
    m_encodedUpdateAt.Resize(m_stepEntities.Size());
    for (EncodedSpan& at : m_encodedUpdateAt)
        at = EncodedSpan{};
    // Records of one component and size throughout: what an update entry
    // holds between its flags and its state is the same for every entity.
    m_uniformMiddle.Clear();
    // When the step is not uniform, the updates are encoded record by record instead.
    m_middleReady = m_uniformRecords;
    if (!m_middleReady)
        return;
    std::byte middle[5 + 5 + 5];
    core::usize used = PutVarU32(middle, 1);
    used += PutVarU32(middle + used, static_cast<core::u32>(m_uniformId.Size()));
    // Room for the id and five bytes of the size that follows it; the last line cuts it to what
    // was used. An id of 20 bytes and a state of 40 make a middle of 1 + 1 + 20 + 1 = 23 bytes.
    m_uniformMiddle.Resize(used + m_uniformId.Size() + 5);
    std::memcpy(m_uniformMiddle.Data(), middle, used);
    if (m_uniformId.Size() != 0)
        std::memcpy(m_uniformMiddle.Data() + used, m_uniformId.Data(), m_uniformId.Size());
    used += m_uniformId.Size();
    used += PutVarU32(m_uniformMiddle.Data() + used, m_uniformSize);
    m_uniformMiddle.Resize(used);
}

// Gives the bytes of one record of the step, made on first use. Used for spawns and for updates
// that carry only some of an entity's records. The span points into a growing array, so it has to
// be written out before another record is asked for.
core::Span<std::byte const> StateReplication::EncodedRecord(core::u32 index)
{
    // A record reads the same in every peer's delta of a step: its bytes are
    // made once, laid out as WriteRecord's writes lay them a byte at a time.
    PrepareEncoded();
    EncodedSpan& at = m_encodedAt[index];
    if (at.size == 0)
    {
        StepRecord const& record = m_stepRecords[index];
        at.offset = static_cast<core::u32>(m_encoded.Size());
        auto put = [this](core::u32 value)
        {
            do
            {
                auto const low = static_cast<core::u8>(value & 0x7F);
                value >>= 7;
                m_encoded.PushBack(static_cast<std::byte>(value != 0 ? low | 0x80 : low));
            } while (value != 0);
        };
        auto append = [this](std::byte const* bytes, core::usize size)
        {
            core::usize const end = m_encoded.Size();
            m_encoded.Resize(end + size);
            if (size != 0)
                std::memcpy(m_encoded.Data() + end, bytes, size);
        };
        put(static_cast<core::u32>(record.componentId.Size()));
        append(reinterpret_cast<std::byte const*>(record.componentId.Data()), record.componentId.Size());
        put(record.size);
        append(m_stepBytes.Data() + record.offset, record.size);
        // Set last: until then the size of 0 marks the record as not made.
        at.size = static_cast<core::u32>(m_encoded.Size()) - at.offset;
    }
    return {m_encoded.Data() + at.offset, at.size};
}

// Gives the place of an encoded update that holds all records of an entity, made on first use in
// the step. It returns an offset and not a pointer, because later updates may move the storage.
// Updates made one after another lie without a gap, which lets a delta send many of them as one
// copy.
StateReplication::EncodedSpan StateReplication::EncodedUpdate(core::u32 place)
{
    // Laid out as the writes of an update entry lay them: id, flags 0, the
    // record count and every record of the entity.
    PrepareEncoded();
    EncodedSpan& at = m_encodedUpdateAt[place];
    if (at.size != 0)
        return at;
    StepEntity const& taken = m_stepEntities[place];
    if (m_middleReady)
    {
        // The entity's one record lies at its place: id, flags, the shared
        // middle, then the state.
        core::usize const middle = m_uniformMiddle.Size();
        core::usize const size = m_uniformSize;
        core::usize const start = m_encodedUpdates.Size();
        // Null only when the storage could not grow: the general way below then meets the same.
        if (std::byte* const out = m_encodedUpdates.AppendUninitialized(5 + middle + size))
        {
            // The id goes low byte first. With a middle of 23 bytes and a state of 40, the whole
            // update takes 5 + 23 + 40 = 68 bytes.
            for (int b = 0; b < 4; ++b)
                out[b] = static_cast<std::byte>(taken.id >> (8 * b));
            out[4] = std::byte{0};
            std::memcpy(out + 5, m_uniformMiddle.Data(), middle);
            if (size != 0)
                std::memcpy(out + 5 + middle, m_stepBytes.Data() + static_cast<core::usize>(place) * size, size);
            at = EncodedSpan{static_cast<core::u32>(start), static_cast<core::u32>(5 + middle + size)};
            return at;
        }
    }
    StepRecord const* const records = m_stepRecords.Data() + taken.firstRecord;
    // An upper bound with five bytes for each length. One record with an id of 20 and a state of
    // 40 reserves 10 + 70 = 80 bytes, of which 68 are used.
    core::usize total = 4 + 1 + 5;
    for (core::u32 c = 0; c < taken.recordCount; ++c)
        total += 5 + records[c].componentId.Size() + 5 + records[c].size;
    core::usize const start = m_encodedUpdates.Size();
    m_encodedUpdates.Resize(start + total);
    std::byte* const first = m_encodedUpdates.Data() + start;
    std::byte* out = first;
    for (int b = 0; b < 4; ++b)
        out[b] = static_cast<std::byte>(taken.id >> (8 * b));
    out[4] = std::byte{0};
    out += 5;
    out += PutVarU32(out, taken.recordCount);
    for (core::u32 c = 0; c < taken.recordCount; ++c)
    {
        StepRecord const& record = records[c];
        out += PutVarU32(out, static_cast<core::u32>(record.componentId.Size()));
        if (record.componentId.Size() != 0)
            std::memcpy(out, record.componentId.Data(), record.componentId.Size());
        out += record.componentId.Size();
        out += PutVarU32(out, record.size);
        if (record.size != 0)
            std::memcpy(out, m_stepBytes.Data() + record.offset, record.size);
        out += record.size;
    }
    core::usize const used = static_cast<core::usize>(out - first);
    // Cut back to the bytes used, so that the next update begins right behind this one and the two
    // can go out in one run.
    m_encodedUpdates.Resize(start + used);
    at = EncodedSpan{static_cast<core::u32>(start), static_cast<core::u32>(used)};
    return at;
}

// Writes what changed for one peer since its last delta and brings its baseline to the current
// step as it goes. There are three ways: replay the delta of a peer with an equal baseline, look
// only at entities changed since the peer's last step, or walk them all and find the vanished ones
// as well. The baseline is updated on writing, so each delta assumes that the ones before it
// reached the peer. Returns the number of entries.
core::usize StateReplication::WriteDelta(core::u32 peer, BitWriter& writer)
{
    if (!m_stepHasNetwork)
    {
        writer.WriteVarU32(0);
        return 0;
    }
    PeerBaseline* found = m_baselines.Find(peer);
    // A new peer starts with nothing, so every entity it may see is a spawn.
    if (found == nullptr)
        found = &m_baselines.InsertOrAssign(peer, PeerBaseline());
    // The peer's baseline becomes the new one in place: entries this capture
    // keeps are stamped with it, and what is left unstamped has vanished.
    PeerBaseline& baseline = *found;
    if (++m_captureSerial == 0)
    {
        // No stamp may claim a capture of before the wrap, nor a baseline
        // left unstamped since.
        m_captureSerial = 1;
        for (auto& other : m_baselines)
        {
            for (EntityBaseline& entry : other.value.entities)
                entry.capture = 0;
            other.value.complete = false;
        }
        UnshareBaselines();
    }
    core::u32 const serial = m_captureSerial;
    // Names the state of the baseline before this delta; two peers with the same non-zero value
    // hold equal baselines.
    core::u64 const from = baseline.content;
    if (!m_relevance && from != 0 && m_shared.replayable && m_shared.from == from && m_shared.step == m_stepSerial &&
        m_shared.size == baseline.entities.Size())
    {
        // Another peer's baseline was this one's in this step: its delta's
        // entries are this one's, and so are its writes to the baselines.
        EntityBaseline* const entities = baseline.entities.Data();
        StepEntity const* const steps = m_stepEntities.Data();
        StepRecord const* const records = m_stepRecords.Data();
        std::byte const* const stepBytes = m_stepBytes.Data();
        core::u32 const* const changed = m_changed.Data();
        // Repeats the writes the earlier delta made to its own baseline. Positions and component
        // offsets carry over, since equal baselines are laid out alike and a replayable delta
        // changed no size and added or removed no entry.
        for (Touched const& touched : m_touched)
        {
            EntityBaseline& before = entities[touched.position];
            StepEntity const& taken = steps[touched.place];
            before.capture = serial;
            before.step = m_stepSerial;
            before.entity = taken.entity;
            // This entity was only stamped; its bytes had not changed.
            if (touched.entry == Touched::kNoEntry)
                continue;
            DeltaEntry const& entry = m_entries.Data()[touched.entry];
            ComponentBaseline const* const components = before.Components();
            std::byte* const storage = before.Storage();
            for (core::u32 c = entry.firstRecord; c < entry.firstRecord + entry.recordCount; ++c)
            {
                StepRecord const& record = records[changed[c]];
                CopyBytes(storage + components[changed[c] - taken.firstRecord].offset, stepBytes + record.offset,
                          record.size);
            }
        }
        baseline.lastStep = m_stepSerial;
        baseline.complete = true;
        baseline.content = m_shared.to;
        // When all entries went out as runs, the runs are simply copied again. Otherwise the
        // entries, which are still those of the earlier delta, are written anew.
        if (!m_entriesInRuns)
            return WriteEntries(writer);
        writer.WriteVarU32(static_cast<core::u32>(m_entries.Size()));
        for (EncodedSpan const& run : m_entryRuns)
            writer.WriteBytes({m_encodedUpdates.Data() + run.offset, run.size});
        return m_entries.Size();
    }
    // The baselines equal the capture of the peer's last step, and the list
    // has not changed since: what stayed the same since then needs nothing,
    // not even a stamp, as nothing can have vanished.
    bool const changesOnly = !m_relevance && baseline.complete && baseline.lastStep != 0 &&
                             m_listSince <= baseline.lastStep;
    core::u32 const peerStep = baseline.lastStep;
    bool heldTwice = false;

    m_entries.Clear();
    m_changed.Clear();
    m_touched.Clear();
    // Whether this delta could be replayed for a peer of equal baselines.
    bool replayable = !m_relevance;
    // Counts the ids of the baseline that this walk met, to tell at the end whether any was left
    // out.
    core::usize kept = 0;
    // A peer that had the step before needs the entities changed in this one.
    bool const lastStepOnly = changesOnly && peerStep + 1 == m_stepSerial;
    // With 10000 entities of which 30 changed in this step, an up-to-date peer costs 30 turns of
    // the loop.
    core::usize const walked = lastStepOnly ? m_changedPlaces.Size() : m_stepEntities.Size();
    for (core::usize k = 0; k < walked; ++k)
    {
        if (lastStepOnly && k + 4 < walked)
        {
            // The baseline of a changed entity a few on, where Find's hint
            // mostly finds it: the peer's baselines are far too many to stay cached.
            core::usize const ahead = m_changedPlaces.Data()[k + 4];
            if (ahead < baseline.entities.Size())
            {
                auto const at = reinterpret_cast<std::uintptr_t>(baseline.entities.Data() + ahead);
                __builtin_prefetch(reinterpret_cast<void const*>(at), 1);
                __builtin_prefetch(reinterpret_cast<void const*>(at + 64), 1);
            }
        }
        core::usize const place = lastStepOnly ? m_changedPlaces.Data()[k] : k;
        StepEntity const& taken = m_stepEntities.Data()[place];
        // Unchanged since a step the peer was already sent, so its baseline holds these bytes.
        if (changesOnly && taken.sameSince <= peerStep)
            continue;
        core::u32 const id = taken.id;
        EntityBaseline* before = baseline.Find(id, place);
        // Met with the current stamp already: an earlier entity in this walk had the same id.
        bool const again = before != nullptr && before->capture == serial;
        heldTwice = heldTwice || again;
        if (again)
            before = nullptr; // a second entity of one id starts over
        if (m_relevance && !m_relevance(peer, NetworkId{id}, taken.entity))
        {
            if (before != nullptr)
            {
                // An entity that leaves the peer's sight is despawned there and dropped from the
                // baseline, so it returns as a full spawn. One the peer never had needs no entry.
                m_entries.PushBack(DeltaEntry{id, true, false, {}, 0, 0, 0});
                baseline.Remove(id);
            }
            continue;
        }
        bool const known = before != nullptr;
        // A baseline matched in step 12 equals an entity unchanged since step 9 without a look at
        // the bytes. The handle must agree too, as the stamp speaks of the entity and not of the
        // id.
        if (known && before->step != 0 && before->step >= taken.sameSince && before->entity == taken.entity)
        {
            // It matched a capture of this entity that has not changed since.
            before->capture = serial;
            before->step = m_stepSerial;
            ++kept;
            if (replayable)
                m_touched.PushBack(Touched{static_cast<core::u32>(before - baseline.entities.Data()),
                                           static_cast<core::u32>(place), Touched::kNoEntry});
            continue;
        }
        core::u32 const firstChanged = static_cast<core::u32>(m_changed.Size());
        if (known && InPlace(*before, taken))
        {
            // The usual step: the same components as last time, compared in place.
            ComponentBaseline const* const components = before->Components();
            std::byte* const storage = before->Storage();
            bool sameSizes = true;
            StepRecord const* const records = m_stepRecords.Data();
            std::byte const* const stepBytes = m_stepBytes.Data();
            for (core::u32 c = 0; c < taken.recordCount; ++c)
            {
                StepRecord const& record = records[taken.firstRecord + c];
                ComponentBaseline const& component = components[c];
                std::byte const* bytes = stepBytes + record.offset;
                if (component.size == record.size && SameBytes(storage + component.offset, bytes, record.size))
                    continue;
                sameSizes = sameSizes && component.size == record.size;
                m_changed.PushBack(taken.firstRecord + c);
            }
            core::u32 const changedCount = static_cast<core::u32>(m_changed.Size()) - firstChanged;
            if (changedCount != 0)
            {
                // Sizes unchanged: only the differing states are copied to where they lie. If any
                // size differs, all offsets behind it move, so the whole block is laid out again,
                // and the delta is not kept for replay.
                if (sameSizes)
                {
                    core::u32 const* const changed = m_changed.Data();
                    for (core::u32 c = firstChanged; c < firstChanged + changedCount; ++c)
                    {
                        StepRecord const& record = records[changed[c]];
                        CopyBytes(storage + components[changed[c] - taken.firstRecord].offset, stepBytes + record.offset,
                                  record.size);
                    }
                }
                else
                {
                    StoreRecords(*before, taken);
                    replayable = false;
                }
                m_entries.PushBack(DeltaEntry{id, false, false, taken.prefab, taken.owner, firstChanged, changedCount,
                                              static_cast<core::u32>(place)});
            }
            // Stamped even without a change, so that the entity does not count as vanished and the
            // next step can go by the serial.
            before->capture = serial;
            before->step = m_stepSerial;
            before->entity = taken.entity;
            ++kept;
            if (replayable)
                m_touched.PushBack(
                    Touched{static_cast<core::u32>(before - baseline.entities.Data()), static_cast<core::u32>(place),
                            changedCount != 0 ? static_cast<core::u32>(m_entries.Size() - 1) : Touched::kNoEntry});
            continue;
        }
        // From here on the entity is new to the peer, or its list of components changed. Either
        // rewrites the baseline in a way the replay does not repeat.
        replayable = false;
        // Each old component matches the first new one of its type; any
        // later one of that type compares against no state at all.
        core::u32 const oldCount = before != nullptr ? before->componentCount : 0;
        m_matched.Resize(oldCount);
        for (core::u32 o = 0; o < oldCount; ++o)
            m_matched[o] = false;
        for (core::u32 r = taken.firstRecord; r < taken.firstRecord + taken.recordCount; ++r)
        {
            StepRecord const& record = m_stepRecords[r];
            std::byte const* bytes = m_stepBytes.Data() + record.offset;
            if (before != nullptr)
            {
                ComponentBaseline const* const components = before->Components();
                core::u32 o = 0;
                while (o < oldCount && components[o].componentHash != record.hash)
                    ++o;
                if (o < oldCount)
                {
                    // For old components A, B and new ones B, A, A, the first A is compared with
                    // the old A. The second is compared with a size of 0, so it is sent unless its
                    // state is empty.
                    core::u32 const size = m_matched[o] ? 0 : components[o].size;
                    bool const same =
                        size == record.size && SameBytes(before->Storage() + components[o].offset, bytes, record.size);
                    m_matched[o] = true;
                    if (same)
                        continue;
                }
            }
            m_changed.PushBack(r);
        }
        core::u32 const changedCount = static_cast<core::u32>(m_changed.Size()) - firstChanged;
        // An entity new to the peer gets its entry even without records, as the spawn itself is
        // the news. A known one without a changed record needs none.
        if (!(known && changedCount == 0))
            m_entries.PushBack(DeltaEntry{id, false, !known, taken.prefab, taken.owner, firstChanged, changedCount,
                                          static_cast<core::u32>(place)});
        EntityBaseline& slot = known ? *before : baseline.Reset(id);
        StoreRecords(slot, taken);
        slot.capture = serial;
        // A second entity of the same id resets the entry already counted, so it must not count
        // again.
        kept += again ? 0 : 1;
        slot.step = m_stepSerial;
        slot.entity = taken.entity;
    }

    // Each id stamped once is counted once: when they are all of the
    // baseline, nothing has vanished and the walk over it is saved.
    m_vanished.Clear();
    if (!changesOnly && kept != baseline.Size())
    {
        for (auto const& entry : baseline.positions)
        {
            // Gathered before any is removed, since a removal moves entries and changes the map
            // being walked.
            if (baseline.entities[entry.value].capture != serial)
                m_vanished.PushBack(entry.key);
        }
    }
    for (core::u32 id : m_vanished)
    {
        m_entries.PushBack(DeltaEntry{id, true, false, {}, 0, 0, 0});
        baseline.Remove(id);
    }
    baseline.lastStep = m_stepSerial;
    // A baseline keeps one entity per id. If two shared one, it cannot stand for the whole step,
    // so the next delta has to walk everything.
    baseline.complete = !m_relevance && !heldTwice;
    if (m_relevance || from == 0)
    {
        // What a filter lets through differs by peer: a content like no other.
        baseline.content = 0;
        m_shared = SharedDelta{};
    }
    else
    {
        // Equal baselines and the same step make equal deltas: one that
        // started where an earlier one of the step did ends where it ended.
        if (m_followedStep != m_stepSerial)
        {
            m_followed.Clear();
            m_followedStep = m_stepSerial;
        }
        // Peers 1 and 2 both at content 5: peer 1 moves on to a new one, say 9, and 5 to 9 is
        // noted. Peer 2 starts from 5 in the same step and gets 9 as well, so the two can share
        // again in the next step.
        if (core::u64 const* to = m_followed.Find(from))
            baseline.content = *to;
        else
        {
            baseline.content = m_nextContent++;
            m_followed.InsertOrAssign(from, baseline.content);
        }
        // Kept for the next peer. Vanished entities rule out a replay because their removal
        // reorders the baseline, and the replay only stamps and copies.
        m_shared = SharedDelta{from, baseline.content, m_stepSerial, replayable && !heldTwice && m_vanished.Size() == 0,
                               baseline.entities.Size()};
    }
    return WriteEntries(writer);
}

// Writes the entry count and the entries gathered before, in their order. Neighbouring full
// updates go out as one block copy; spawns, despawns and updates of some records are written field
// by field.
core::usize StateReplication::WriteEntries(BitWriter& writer)
{
    writer.WriteVarU32(static_cast<core::u32>(m_entries.Size()));
    // Update entries of all their entity's records read the same in every
    // peer's delta: runs of them made in this order go out as one copy.
    core::u32 runStart = 0;
    core::u32 runEnd = 0;
    // The runs are kept for a peer that gets these entries too: while every
    // entry went out in one, its delta is those runs again.
    m_entryRuns.Clear();
    m_entriesInRuns = true;
    auto flushRun = [&]
    {
        if (runEnd != runStart)
        {
            writer.WriteBytes({m_encodedUpdates.Data() + runStart, runEnd - runStart});
            m_entryRuns.PushBack(EncodedSpan{runStart, runEnd - runStart});
        }
        runStart = runEnd = 0;
    };
    // Made once here, so that an update another peer's delta encoded is found inline.
    PrepareEncoded();
    for (DeltaEntry const& entry : m_entries)
    {
        // Only an update in which all of the entity's records changed equals the shared encoding;
        // one with fewer has to list its own.
        if (!entry.despawn && !entry.spawn && entry.place != DeltaEntry::kNoPlace &&
            entry.recordCount == m_stepEntities.Data()[entry.place].recordCount)
        {
            EncodedSpan at = m_encodedUpdateAt.Data()[entry.place];
            if (at.size == 0)
                at = EncodedUpdate(entry.place);
            // Updates at offsets 0 and 68, each of 68 bytes, join into one run of 136. One that
            // lies at 340 instead closes that run and starts its own.
            if (at.offset != runEnd || runEnd == runStart)
            {
                flushRun();
                runStart = at.offset;
            }
            runEnd = at.offset + at.size;
            continue;
        }
        // The pending run goes out first, or this entry would overtake the updates before it.
        flushRun();
        m_entriesInRuns = false;
        writer.WriteU32(entry.id);
        // The flags the applying side tests: 2 for a spawn, 1 for a despawn, which ends after this
        // byte.
        writer.WriteU8(static_cast<core::u8>((entry.spawn ? 2 : 0) + (entry.despawn ? 1 : 0)));
        if (entry.despawn)
            continue;
        if (entry.spawn)
        {
            WritePrefab(writer, entry.prefab);
            writer.WriteVarU32(entry.owner);
        }
        writer.WriteVarU32(entry.recordCount);
        for (core::u32 c = entry.firstRecord; c < entry.firstRecord + entry.recordCount; ++c)
            writer.WriteBytes(EncodedRecord(m_changed[c]));
    }
    flushRun();
    return m_entries.Size();
}

// Writes the full state of all networked entities as spawns, for a receiver that has nothing yet.
// It uses neither the step nor a baseline, so it can be called between captures and does not
// affect any peer's next delta.
void StateReplication::CaptureSnapshot(Scene& scene, BitWriter& writer)
{
    if (scene.GetSystem<NetworkComponentManager>() == nullptr)
    {
        writer.WriteVarU32(0);
        return;
    }
    core::u32 count = 0;
    // The count stands before the entries, so the entities are counted in a walk of their own.
    // Both walks apply the same test on the id; if they differed, the reader would expect the
    // wrong number of entries.
    ForEachNetworkedCandidate(scene, [&](NetworkComponent& component, EntityHandle)
                              { count += component.id.value != 0 ? 1u : 0u; });
    writer.WriteVarU32(count);
    core::Array<CaptureSource> sources = CaptureSources(scene);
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
            // The number of records precedes them, and it is known only after all sources were
            // asked, so the states are held back until then.
            states.Clear();
            ids.Clear();
            for (CaptureSource& source : sources)
            {
                if (!CaptureComponentState(source, entity, captured, scratch))
                    continue;
                ids.PushBack(source.componentId);
                states.PushBack(std::move(captured));
                // The bytes were moved into the list; the next capture begins with an array of its
                // own.
                captured = core::Array<std::byte>();
            }
            writer.WriteU32(component.id.value);
            // Marks a spawn, so prefab and owner follow and the receiver may make the entity from
            // its prefab.
            writer.WriteU8(2);
            WritePrefab(writer, component.prefab);
            writer.WriteVarU32(component.owner);
            writer.WriteVarU32(static_cast<core::u32>(states.Size()));
            for (core::usize i = 0; i < states.Size(); ++i)
                WriteRecord(writer, ids[i], {states[i].Data(), states[i].Size()});
        });
}

// Picks the component managers out of the scene's systems and keeps their order. The receiver
// finds managers by serialization id, so its own order need not match.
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

// Calls visit with each networked transform whose entity is effectively active. The pointers into
// the manager are held across the calls, so visit must not add or remove networked transforms.
template <class F>
void ForEachActiveNetworkedTransform(Scene& scene, F&& visit)
{
    NetworkedTransformComponentManager* manager = scene.GetSystem<NetworkedTransformComponentManager>();
    if (manager == nullptr)
        return;
    core::Span<EntityHandle const> owners = manager->OwnerHandles();
    if (!manager->HasLeavingComponents())
    {
        // Each owner's record is the one at its place: no look-up.
        NetworkedTransform* const records = manager->Components().Data();
        for (core::u32 i = 0; i < owners.Size(); ++i)
        {
            EntityHandle const entity = owners.Data()[i];
            if (scene.IsEffectivelyActive(entity))
                visit(records[i], entity);
        }
        return;
    }
    // With components leaving, a place may have no record for its owner any more, so each is asked
    // for and a null is passed over.
    for (core::u32 i = 0; i < owners.Size(); ++i)
    {
        EntityHandle const entity = owners[i];
        NetworkedTransform* record = manager->GetAt(i, entity);
        if (record != nullptr && scene.IsEffectivelyActive(entity))
            visit(*record, entity);
    }
}

} // namespace

// Copies the local transforms of active entities into their networked records. A step captures the
// records and not the scene's transforms, so this has to run before the capture for a movement to
// be part of it. Inactive entities keep the values they had.
void CaptureEntityTransforms(Scene& scene)
{
    ForEachActiveNetworkedTransform(scene,
                                    [&](NetworkedTransform& record, EntityHandle entity)
                                    {
                                        // Float by float: a store of floats leaves the scene's
                                        // arrays where the walk keeps them.
                                        core::Transform const& local = scene.LocalTransformOfValid(entity);
                                        record.position.x = local.position.x;
                                        record.position.y = local.position.y;
                                        record.position.z = local.position.z;
                                        record.rotation.x = local.rotation.x;
                                        record.rotation.y = local.rotation.y;
                                        record.rotation.z = local.rotation.z;
                                        record.rotation.w = local.rotation.w;
                                        record.scale.x = local.scale.x;
                                        record.scale.y = local.scale.y;
                                        record.scale.z = local.scale.z;
                                    });
}

// The way back: puts the records' values into the scene as local transforms. It belongs after the
// deltas are applied and the interpolation is sampled, as it takes the records as they are at that
// moment.
void ApplyEntityTransforms(Scene& scene)
{
    ForEachActiveNetworkedTransform(scene,
                                    [&](NetworkedTransform& record, EntityHandle entity) {
                                        scene.SetLocalTransformOfValid(
                                            entity, core::Transform{record.position, record.rotation, record.scale});
                                    });
}

} // namespace foundation::net
