/*
 * Reads snapshots and deltas from a bit stream into a scene, and samples the interpolation buffer
 * for the components of networked entities. The public apply calls all end in one entry loop,
 * which destroys, finds or creates the entity of an id and then hands its component records to the
 * managers named by their serialization ids. With a buffer given, state read into a component with
 * interpolatable fields is also recorded under network id, component hash and time. Sampling later
 * walks the networked entities and asks the buffer by that same id and hash, so both sides must
 * hash the same serialization id. Members that keep a manager, a type or a hash between records
 * are shortcuts, dropped or compared again before they are relied on.
 */
#include "Foundation/Net/Replication/InterpolationBuffer.h"
#include "Foundation/Net/Replication/NetworkComponents.h"
#include "Foundation/Net/Replication/ReplicatedFields.h"
#include "Foundation/Net/Replication/ReplicationScene.h"
#include "Foundation/Net/Replication/StateReplication.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/SceneCapabilities.h"

#include <cstring>
#include <type_traits>

namespace foundation::net
{

using scene::EntityHandle;
using scene::Scene;

// A snapshot is read by the same loop as a delta, without interpolation, so the time of 0.0 goes
// unused. Entities the snapshot does not list are left alone: an entity is destroyed here only by
// an entry that says so.
void StateReplication::ApplySnapshot(Scene& scene, BitReader& reader)
{
    ApplyEntries(scene, reader, nullptr, 0.0);
}

// The time is the stamp under which the states of this delta enter the buffer; all records of one
// call share it. The states are written to the components as well, not only recorded.
void StateReplication::ApplyDelta(Scene& scene, BitReader& reader, InterpolationBuffer& buffer, double time)
{
    ApplyEntries(scene, reader, &buffer, time);
}

// Without a buffer the states go to the components alone, and a despawn has no timeline to forget.
void StateReplication::ApplyDelta(Scene& scene, BitReader& reader)
{
    ApplyEntries(scene, reader, nullptr, 0.0);
}

// The stream is a count, then per entry a 32-bit id and a flags byte: bit 0 for a despawn, bit 1
// for a spawn. A despawn ends there; a spawn adds prefab and owner; both spawns and updates then
// carry a record count and the records. A read that fails ends the loop, and what was applied
// before it stays applied.
void StateReplication::ApplyEntries(Scene& scene, BitReader& reader, InterpolationBuffer* buffer, double time)
{
    core::u32 const count = reader.ReadVarU32();
    // Managers are looked up afresh in every call, and one found is kept
    // only until it returns.
    m_applyTransforms = nullptr;
    // Allows a found transform manager to be kept between records. A nested apply, from a spawn
    // handler say, turns this off when it returns, so the outer call then looks the manager up for
    // every record: slower, but never through a pointer found before the nested call.
    m_applyKeeps = true;
    // Clears the kept manager however the function is left, the early returns included, so no
    // pointer into a scene outlasts the call.
    struct Drop
    {
        StateReplication& self;
        ~Drop()
        {
            self.m_applyTransforms = nullptr;
            self.m_applyKeeps = false;
        }
    } drop{*this};
    // The bits the last entry took: the entries of a step's updates mostly
    // have one length, so the id a few entries on can be guessed, and the
    // history its interpolation record touches asked for well before.
    u64 lastEntryBits = 0;
    for (core::u32 handled = 0; handled < count && reader.Ok(); ++handled)
    {
        u64 const entryStart = reader.BitPosition();
        // Guessing needs whole bytes: an entry that starts or last ended inside a byte would put
        // the guessed id across byte borders. The first entry has no length to go by, and despawns
        // leave the last length as it was.
        if (buffer != nullptr && lastEntryBits != 0 && (entryStart & 7) == 0 && (lastEntryBits & 7) == 0)
        {
            // Far ahead the timeline itself, nearer the history it names.
            core::Span<std::byte const> const bytes = reader.Bytes();
            for (u64 ahead : {u64(12), u64(6)})
            {
                // With entries of 60 bytes (480 bits) and this one at byte 1, the guesses lie at
                // bytes 1 + 12 * 60 = 721 and 1 + 6 * 60 = 361. A wrong guess only prefetches for
                // another id; the stream is not advanced by it.
                u64 const at = (entryStart + ahead * lastEntryBits) / 8;
                if (at + 4 > bytes.Size())
                    continue;
                // Put together low byte first, as the encoder lays an update's id.
                core::u32 guess = 0;
                for (int b = 0; b < 4; ++b)
                    guess |= static_cast<core::u32>(bytes.Data()[at + static_cast<u64>(b)]) << (8 * b);
                buffer->PrefetchRecord(NetworkId{guess}, ahead == 6);
            }
        }
        core::u32 const id = reader.ReadU32();
        core::u8 const flags = reader.ReadU8();
        // After a failed read the id and flags mean nothing, so neither may pick an entity to
        // destroy.
        if (!reader.Ok())
            return;
        if ((flags & 1u) != 0)
        {
            // Destroying runs the scene's code.
            m_applyTransforms = nullptr;
            // An id that is not mapped, or whose entity has already gone, is no error: the mapping
            // is dropped if there is one, and the timeline is forgotten either way.
            if (EntityHandle const* entity = m_entities.Find(id))
            {
                if (scene.IsValid(*entity))
                    scene.DestroyEntity(*entity);
                m_entities.Remove(id);
            }
            if (buffer != nullptr)
                buffer->Forget(NetworkId{id});
            continue;
        }
        bool const spawn = (flags & 2u) != 0;
        core::Guid prefab;
        core::u32 owner = 0;
        // An update carries neither prefab nor owner, so they keep their zero values; the zero
        // prefab also keeps the spawn handler from being asked.
        if (spawn)
        {
            prefab.high = reader.ReadU64();
            prefab.low = reader.ReadU64();
            owner = reader.ReadVarU32();
        }
        if (!reader.Ok())
            return;
        // Also called for plain updates, so an update for an id not yet known still gets an entity
        // to hold its state.
        EntityHandle const entity = FindOrCreateEntity(scene, id, prefab, owner, spawn);
        core::u32 const records = reader.ReadVarU32();
        ApplyComponentRecords(scene, entity, NetworkId{id}, records, reader, buffer, time);
        lastEntryBits = reader.BitPosition() - entryStart;
    }
}

// Returns the living entity mapped to the id, or makes one: by the spawn handler for a spawn with
// a prefab, otherwise as an empty entity. A spawn for an entity that is still alive makes no
// second one, and its prefab and owner are then not written here; its records still apply.
EntityHandle StateReplication::FindOrCreateEntity(Scene& scene, core::u32 id, core::Guid const& prefab,
                                                  core::u32 owner, bool spawn)
{
    if (EntityHandle const* known = m_entities.Find(id))
    {
        if (scene.IsValid(*known))
            return *known;
    }
    // A spawn handler and the scene's code run before and while it is made.
    m_applyTransforms = nullptr;
    struct Forget
    {
        StateReplication& self;
        ~Forget() { self.m_applyTransforms = nullptr; }
    } forget{*this};
    EntityHandle entity;
    if (spawn && !(prefab == core::Guid()) && m_spawnHandler)
        entity = m_spawnHandler(scene, prefab, NetworkId{id});
    // A handler that could not make the prefab leaves an empty stand-in.
    if (entity.IsNull() || !scene.IsValid(entity))
        entity = scene.CreateEntity(core::BasicStringView<char8_t>());
    // In a scene without the identity manager the entity is still mapped by id, it just carries no
    // network component. A handler's entity may already have one, so it is looked for before it is
    // added.
    if (NetworkComponentManager* manager = scene.GetSystem<NetworkComponentManager>())
    {
        NetworkComponent* component = manager->Get(entity);
        if (component == nullptr)
            component = &manager->Add(entity);
        component->id.value = id;
        component->authority = NetworkAuthority::Server;
        component->prefab = prefab;
        // The owner is known only from a spawn entry; for an entity made by an update the
        // component keeps the owner it has.
        if (spawn)
            component->owner = owner;
    }
    // Replaces the handle of an entity that died under this id, so the next entry finds the new
    // one at once.
    m_entities.InsertOrAssign(id, entity);
    return entity;
}

// Applies the records of one entity: serialization id and state, each with its length before it. A
// record is consumed whole before it is judged, so skipping one leaves the reader at the start of
// the next. Transforms take a short way, managers with their own state format read it themselves,
// and the rest go through their replicated fields.
void StateReplication::ApplyComponentRecords(Scene& scene, EntityHandle entity, NetworkId id, core::u32 recordCount,
                                             BitReader& reader, InterpolationBuffer* buffer, double time)
{
    // The buffers of the last call, taken so that a nested call finds none.
    core::Array<std::byte> idBytes = std::move(m_applyId);
    core::Array<std::byte> state = std::move(m_applyState);
    m_applyId = core::Array<std::byte>();
    m_applyState = core::Array<std::byte>();
    // Hands the arrays back on every way out, so their storage serves the next entity without a
    // new allocation.
    struct GiveBack
    {
        StateReplication& self;
        core::Array<std::byte>& idBytes;
        core::Array<std::byte>& state;
        ~GiveBack()
        {
            self.m_applyId = std::move(idBytes);
            self.m_applyState = std::move(state);
        }
    } giveBack{*this, idBytes, state};
    for (core::u32 r = 0; r < recordCount && reader.Ok(); ++r)
    {
        // Read where they lie in the packet when they can be, copied otherwise.
        auto readField = [&reader](core::Array<std::byte>& copy) -> core::Span<std::byte const>
        {
            core::u32 const length = reader.ReadByteCount();
            core::Span<std::byte const> view;
            if (reader.ReadBytesInPlace(length, view))
                return view;
            copy.Resize(length);
            if (length != 0 && reader.Ok())
                reader.ReadBytes({copy.Data(), copy.Size()});
            return {copy.Data(), copy.Size()};
        };
        // The two fields use separate arrays, as the id is still needed while the state is read.
        // Either view lasts only until the next record is read, which may write over the copies.
        core::Span<std::byte const> const idView = readField(idBytes);
        core::Span<std::byte const> const stateView = readField(state);
        // A record cut short is not applied in part: the test comes before any manager is touched.
        if (!reader.Ok())
            return;
        core::BasicStringView<char8_t> const componentId(reinterpret_cast<char8_t const*>(idView.Data()),
                                                         idView.Size());
        // The networked transforms found for this id by the record before,
        // when no code of the scene's or a caller's has run since.
        scene::ComponentManagerBase* manager = nullptr;
        if (m_applyTransforms != nullptr && componentId.Size() == m_applyTransformsId.Size() &&
            std::memcmp(componentId.Data(), m_applyTransformsId.Data(), componentId.Size()) == 0)
            manager = m_applyTransforms;
        else
        {
            m_applyTransforms = nullptr;
            manager = scene.FindManagerBySerializationId(componentId);
        }
        // A component this scene has no manager for is passed over; its bytes are already read.
        if (manager == nullptr)
            continue;
        if (manager == m_applyTransforms || dynamic_cast<NetworkedTransformComponentManager*>(manager) != nullptr)
        {
            // Its records are plain members: reading one runs nothing that
            // could change the scene's managers.
            // The manager's own look-up, without the virtual call.
            auto* const transforms = static_cast<NetworkedTransformComponentManager*>(manager);
            core::Instance instance = transforms->NetworkedTransformComponentManager::GetComponentInstance(entity);
            // No type means the entity has no such component yet. Adding one may run the scene's
            // code, so the kept manager is let go first and the instance is fetched again; when
            // there still is none, the record is dropped.
            if (instance.Type() == nullptr)
            {
                m_applyTransforms = nullptr;
                manager->AddDefaultComponent(entity);
                instance = transforms->NetworkedTransformComponentManager::GetComponentInstance(entity);
                if (instance.Type() == nullptr)
                    continue;
            }
            else if (m_applyTransforms == nullptr && m_applyKeeps)
            {
                m_applyTransforms = transforms;
                m_applyTransformsId.Resize(componentId.Size());
                if (componentId.Size() != 0)
                    std::memcpy(m_applyTransformsId.Data(), componentId.Data(), componentId.Size());
            }
            // A reader over this record's bytes alone: a state shorter or longer than the fields
            // expect cannot shift the packet's own reader.
            BitReader stateReader(stateView);
            ReadReplicatedState(stateReader, instance);
            if (buffer != nullptr)
                RecordInterpolated(*buffer, id, componentId, time, instance);
            continue;
        }
        // Anything else may run code that adds or removes managers.
        m_applyTransforms = nullptr;
        // Such a manager gets the raw bytes only for an entity that already has the component;
        // none is added, and nothing is recorded for interpolation.
        if (scene::IReplicatedStateSource* source = manager->AsReplicatedStateSource())
        {
            if (manager->HasComponent(entity))
                source->ReadReplicatedState(entity, stateView);
            continue;
        }
        core::Instance instance = manager->GetComponentInstance(entity);
        if (instance.Type() == nullptr)
        {
            manager->AddDefaultComponent(entity);
            instance = manager->GetComponentInstance(entity);
            if (instance.Type() == nullptr)
                continue;
        }
        BitReader stateReader(stateView);
        ReadReplicatedState(stateReader, instance);
        // Reading the fields may have run code as well, so the next record starts with a fresh
        // look-up.
        m_applyTransforms = nullptr;
        if (buffer != nullptr)
            RecordInterpolated(*buffer, id, componentId, time, instance);
    }
}

// Puts a state just applied into the buffer, if its type has an interpolatable field. Both the
// answer for the type and the hash of the id are kept from the call before and worked out again
// only when the type or the id's text differs, so a run of transforms costs one compare of each
// per record.
void StateReplication::RecordInterpolated(InterpolationBuffer& buffer, NetworkId id,
                                          core::BasicStringView<char8_t> componentId, double time,
                                          core::Instance const& instance)
{
    if (instance.Type() != m_applyType)
    {
        m_applyType = instance.Type();
        m_applyInterpolates = HasInterpolatableField(*instance.Type());
    }
    if (!m_applyInterpolates)
        return;
    // Records of one delta mostly name one component: its hash is kept.
    if (componentId.Size() != m_applyHashedId.Size() ||
        (componentId.Size() != 0 && std::memcmp(componentId.Data(), m_applyHashedId.Data(), componentId.Size()) != 0))
    {
        m_applyHash = ComponentHash(componentId);
        // The text is copied, as the view may point into the packet, which need not outlive the
        // call.
        m_applyHashedId.Resize(componentId.Size());
        if (componentId.Size() != 0)
            std::memcpy(m_applyHashedId.Data(), componentId.Data(), componentId.Size());
    }
    buffer.Record(id, m_applyHash, time, instance);
}

// Samples the buffer at the given time for each networked entity that is active and has an id. A
// scene of only identities and one manager of networked transforms is done in batches of 256; any
// other mix goes entity by entity through all managers. Entities that are inactive are not
// sampled.
void StateReplication::SampleInterpolation(Scene& scene, InterpolationBuffer& buffer, double time) const
{
    // Also what makes the later dereference of this system valid.
    if (scene.GetSystem<NetworkComponentManager>() == nullptr)
        return;
    // Per manager once: its timeline hash, and whether its last seen
    // component type has an interpolatable field.
    struct Sampled
    {
        scene::ComponentManagerBase* manager;
        core::u32 hash;
        core::TypeInfo const* type;
        bool interpolates;
        // The network identities, whose component the walk hands in.
        bool identities;
        // The networked transforms, reached without the virtual look-up.
        NetworkedTransformComponentManager* transforms;
    };
    core::Array<Sampled> managers;
    for (scene::ComponentManagerBase* manager : ReplicationManagers(scene))
    {
        if (manager->IsSerializable() && manager->SerializationTypeId().Size() != 0)
            managers.PushBack(Sampled{manager, ComponentHash(manager->SerializationTypeId()), nullptr, false,
                                      dynamic_cast<NetworkComponentManager*>(manager) != nullptr,
                                      dynamic_cast<NetworkedTransformComponentManager*>(manager)});
    }
    core::TypeInfo const* const identityType = &core::TypeOf<NetworkComponent>();
    core::TypeInfo const* const transformType = &core::TypeOf<NetworkedTransform>();
    core::u32 transformCursor = 0;
    {
        // The usual scene: identities and networked transforms alone, whose
        // instances always have their own type, known before the walk.
        Sampled* transforms = nullptr;
        bool plain = true;
        for (Sampled& sampled : managers)
        {
            if (sampled.identities)
            {
                sampled.type = identityType;
                sampled.interpolates = HasInterpolatableField(*identityType);
                // An identity with interpolatable fields needs sampling of its own, which the
                // batches do not do; a second transform manager or any other kind also leads to
                // the general walk.
                plain = plain && !sampled.interpolates;
            }
            else if (sampled.transforms != nullptr && transforms == nullptr)
            {
                sampled.type = transformType;
                sampled.interpolates = HasInterpolatableField(*transformType);
                transforms = &sampled;
            }
            else
                plain = false;
        }
        if (plain)
        {
            // Nothing in the scene can be interpolated, so the walk is saved.
            if (transforms == nullptr || !transforms->interpolates)
                return;
            NetworkComponentManager& identities = *scene.GetSystem<NetworkComponentManager>();
            NetworkedTransformComponentManager& records = *transforms->transforms;
            core::u32 const hash = transforms->hash;
            core::Span<EntityHandle const> const owners = identities.OwnerHandles();
            // A transform's fields are plain members: sampling one runs no code
            // that could change the walk, so the records go in batches.
            constexpr core::usize kBatch = 256;
            InterpolationBuffer::SampleTarget batch[kBatch];
            core::usize batched = 0;
            NetworkComponent const* const identityData = identities.Components().Data();
            bool const identitiesDense = !identities.HasLeavingComponents();
            bool const recordsDense = !records.HasLeavingComponents();
            EntityHandle const* const recordOwners = records.OwnerHandles().Data();
            NetworkedTransform* const recordData = records.Components().Data();
            core::u32 const recordCount = static_cast<core::u32>(records.Components().Size());
            core::u32 const ownerCount = static_cast<core::u32>(owners.Size());
            // `dense`: neither manager has a component leaving, so that the
            // tests of that stay out of the walk.
            auto walk = [&](auto dense)
            {
                constexpr bool kDense = decltype(dense)::value;
                for (core::u32 i = 0; i < ownerCount; ++i)
                {
                    EntityHandle const entity = owners.Data()[i];
                    NetworkComponent const* component =
                        kDense || identitiesDense ? identityData + i : identities.GetAt(i, entity);
                    if (component == nullptr || component->id.value == 0 || !scene.IsEffectivelyActive(entity))
                        continue;
                    NetworkedTransform* record = nullptr;
                    if ((kDense || recordsDense) && transformCursor < recordCount &&
                        recordOwners[transformCursor] == entity)
                        record = recordData + transformCursor++;
                    else
                    {
                        record = records.GetAt(transformCursor, entity);
                        if (record == nullptr)
                            record = records.Get(entity);
                        if (record == nullptr)
                            continue;
                        // The cursor follows the record found, not the count of entities. With
                        // records in the order A, C, B and owners A, B, C, looking up B finds
                        // place 2 and sets the cursor to 3; C is then looked up at place 1, and
                        // the cursor becomes 2.
                        transformCursor = static_cast<core::u32>(record - recordData) + 1;
                    }
                    batch[batched++] = InterpolationBuffer::SampleTarget{component->id, record};
                    if (batched == kBatch)
                    {
                        buffer.SampleAll({batch, batched}, hash, *transformType, time);
                        batched = 0;
                    }
                }
            };
            if (identitiesDense && recordsDense)
            {
                // Runs of entities whose record is the next one fill the batch
                // in a loop with no call, so that what it reads of the scene
                // stays in registers; one whose record lies elsewhere is looked up.
                EntityHandle const* const ownerData = owners.Data();
                core::u32 i = 0;
                while (i < ownerCount)
                {
                    // Stops for one of three reasons: no owners left, the batch full, or a record
                    // that is not the next one. Only the last leaves an entity at i that has
                    // passed its tests but is not yet in the batch.
                    for (; i < ownerCount && batched < kBatch; ++i)
                    {
                        NetworkComponent const& component = identityData[i];
                        EntityHandle const entity = ownerData[i];
                        if (component.id.value == 0 || !scene.IsEffectivelyActive(entity))
                            continue;
                        if (transformCursor >= recordCount || !(recordOwners[transformCursor] == entity)) [[unlikely]]
                            break;
                        batch[batched++] = InterpolationBuffer::SampleTarget{component.id, recordData + transformCursor++};
                    }
                    if (i < ownerCount && batched < kBatch)
                    {
                        // Past the identity and activity tests, its record not the next one.
                        EntityHandle const entity = ownerData[i];
                        NetworkedTransform* record = records.GetAt(transformCursor, entity);
                        if (record == nullptr)
                            record = records.Get(entity);
                        if (record != nullptr)
                        {
                            transformCursor = static_cast<core::u32>(record - recordData) + 1;
                            batch[batched++] = InterpolationBuffer::SampleTarget{identityData[i].id, record};
                        }
                        // Moves past the entity whether or not it had a record; without this an
                        // entity with no transform would be met again forever.
                        ++i;
                    }
                    if (batched == kBatch)
                    {
                        buffer.SampleAll({batch, batched}, hash, *transformType, time);
                        batched = 0;
                    }
                }
            }
            else
                walk(std::false_type());
            // The rest that did not fill a batch: 600 sampled entities go out as 256, 256 and 88.
            if (batched != 0)
                buffer.SampleAll({batch, batched}, hash, *transformType, time);
            return;
        }
        // The types were filled in ahead for the batch walk. The general walk starts without them
        // and asks again at the first instance of each manager.
        for (Sampled& sampled : managers)
        {
            sampled.type = nullptr;
            sampled.interpolates = false;
        }
    }
    // The general walk: for each entity the managers are tried in turn, and the answer whether a
    // type interpolates is kept per manager until an instance of another type turns up.
    ForEachNetworkedCandidate(
        scene,
        [&](NetworkComponent& component, EntityHandle entity)
        {
            if (component.id.value == 0 || !scene.IsEffectivelyActive(entity))
                return;
            for (Sampled& sampled : managers)
            {
                core::Instance instance;
                if (sampled.identities)
                {
                    // Once the identity type is known to have nothing to interpolate, the
                    // identities are passed over without building an instance.
                    if (sampled.type == identityType && !sampled.interpolates)
                        continue;
                    instance = core::Instance(&component, identityType);
                }
                else if (sampled.transforms != nullptr)
                {
                    // The records mostly lie in the walk's order: the one after
                    // the last found is tried first.
                    NetworkedTransform* record = sampled.transforms->GetAt(transformCursor, entity);
                    if (record == nullptr)
                        record = sampled.transforms->Get(entity);
                    if (record == nullptr)
                        continue;
                    transformCursor = static_cast<core::u32>(record - sampled.transforms->Components().Data()) + 1;
                    instance = core::Instance(record, transformType);
                }
                else
                    instance = sampled.manager->GetComponentInstance(entity);
                if (instance.Type() == nullptr)
                    continue;
                if (instance.Type() != sampled.type)
                {
                    sampled.type = instance.Type();
                    sampled.interpolates = HasInterpolatableField(*instance.Type());
                }
                if (sampled.interpolates)
                    buffer.Sample(component.id, sampled.hash, time, instance);
            }
        });
}

} // namespace foundation::net
