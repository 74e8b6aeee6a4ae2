#pragma once
// The replicated state of one scene: network identities, baselines and
// deltas, and how a client makes the entities of replicated prefabs.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Net/Replication/NetworkId.h"
#include "Foundation/Net/WireStream.h"
#include "Foundation/Scene/Entity.h"

#include <cstddef>

namespace foundation::core
{
class Instance;
struct TypeInfo;
}

namespace foundation::scene
{
class Scene;
}

namespace foundation::net
{

class InterpolationBuffer;
class NetworkComponentManager;
class NetworkedTransformComponentManager;
struct CaptureSource;
struct NetworkComponent;

class IReplicationModel
{
public:
    virtual ~IReplicationModel() = default;
    virtual void CaptureSnapshot(scene::Scene& scene, BitWriter& writer) = 0;
    virtual void ApplySnapshot(scene::Scene& scene, BitReader& reader) = 0;
};

class StateReplication final : public IReplicationModel
{
public:
    using SpawnHandler = core::Function<scene::EntityHandle(scene::Scene&, core::Guid const&, NetworkId)>;
    using RelevanceFilter = core::Function<bool(core::u32, NetworkId, scene::EntityHandle)>;

    static constexpr core::u8 kReplicationChannel = 253;

    // Where one component's state lies among its entity's baseline bytes.
    struct ComponentBaseline
    {
        core::u32 componentHash = 0;
        core::u32 offset = 0;
        core::u32 size = 0;
    };
    struct EntityBaseline
    {
        core::u32 id = 0;
        // The capture that last kept it; older ones have vanished.
        core::u32 capture = 0;
        // The step whose capture of `entity` it last matched; 0 for none.
        core::u32 step = 0;
        core::u32 componentCount = 0;
        scene::EntityHandle entity;
        // The components' table, then their states, in the step's order:
        // beside the entry when they fit (a networked transform's do), so
        // that a walk over a peer's baselines reads one flat array.
        static constexpr core::u32 kInlineBytes = 64;
        core::u32 storedBytes = 0;
        alignas(8) std::byte inlineBytes[kInlineBytes];
        core::Array<std::byte> spilled;

        ComponentBaseline const* Components() const noexcept
        {
            return reinterpret_cast<ComponentBaseline const*>(Storage());
        }
        std::byte const* Storage() const noexcept
        {
            return storedBytes <= kInlineBytes ? inlineBytes : spilled.Data();
        }
        std::byte* Storage() noexcept { return storedBytes <= kInlineBytes ? inlineBytes : spilled.Data(); }
    };
    // One peer's baselines, side by side in the order they were made.
    struct PeerBaseline
    {
        // Each id's position in `entities`. Keyed and unkeyed in the order
        // the baselines come and go, so that a walk over it meets the ids
        // in the order vanished entities have always been listed.
        core::HashMap<core::u32, core::u32> positions;
        core::Array<EntityBaseline> entities;
        // Where Find looks first: a step lists its entities in the order
        // the last one did, so that the next one is usually right after.
        core::u32 cursor = 0;
        // The step of the last delta, and whether that delta left the
        // baselines equal to the step's capture (no relevance filter, no id
        // held twice): while the step's list stays the same, the next delta
        // then needs only the entities changed since.
        core::u32 lastStep = 0;
        bool complete = false;
        // Baselines of one nonzero content hold the same entries in the same
        // order with the same states, steps and keys, made by the same deltas
        // from empty; 0 for one like no other. Every new one is empty alike.
        static constexpr core::u64 kEmptyContent = 1;
        core::u64 content = kEmptyContent;

        // `hint`: where the entity's baseline may lie too (its place in the step).
        EntityBaseline* Find(core::u32 id, core::usize hint) noexcept;
        // A fresh baseline under `id`, replacing one there was.
        EntityBaseline& Reset(core::u32 id);
        void Remove(core::u32 id) noexcept;
        core::usize Size() const noexcept { return entities.Size(); }
    };

    // An empty function clears the handler.
    void SetSpawnHandler(SpawnHandler handler);
    bool HasSpawnHandler() const noexcept;
    // Without a filter every networked entity is relevant to every peer.
    void SetRelevance(RelevanceFilter relevance);

    // Server: gives a spawned entity an id (above every id in use), its
    // prefab (when not nil) and its owner. 0 without a network manager.
    NetworkId AssignNetworkId(scene::Scene& scene, scene::EntityHandle entity, core::Guid const& prefab,
                              core::u32 owner);
    // Server: ids for authored entities, derived from their GUIDs.
    void AssignSceneNetworkIds(scene::Scene& scene);
    // Client: maps authored entities under the ids the server derives.
    void RegisterAuthoredEntities(scene::Scene& scene);
    scene::EntityHandle FindEntity(NetworkId id) const;
    core::usize NetworkedCount() const noexcept { return m_entities.Size(); }

    void CaptureSnapshot(scene::Scene& scene, BitWriter& writer) override;
    // The entries for one peer against its baseline, which it then replaces;
    // the number of entries written. CaptureStep, then WriteDelta.
    core::usize CaptureDelta(scene::Scene& scene, core::u32 peer, BitWriter& writer);
    // Server: the state of every networked entity, taken once for all the
    // peers of one step.
    void CaptureStep(scene::Scene& scene);
    // CaptureDelta's entries from the last CaptureStep.
    core::usize WriteDelta(core::u32 peer, BitWriter& writer);
    void ForgetPeer(core::u32 peer);

    // Client side: the reader stands after the time header (deltas) or at the
    // entry count (snapshots). What was applied stays when the rest is bad.
    void ApplySnapshot(scene::Scene& scene, BitReader& reader) override;
    void ApplyDelta(scene::Scene& scene, BitReader& reader, InterpolationBuffer& buffer, double time);
    void ApplyDelta(scene::Scene& scene, BitReader& reader);
    void ApplyEntries(scene::Scene& scene, BitReader& reader, InterpolationBuffer* buffer, double time);
    void ApplyComponentRecords(scene::Scene& scene, scene::EntityHandle entity, NetworkId id, core::u32 recordCount,
                               BitReader& reader, InterpolationBuffer* buffer, double time);
    scene::EntityHandle FindOrCreateEntity(scene::Scene& scene, core::u32 id, core::Guid const& prefab,
                                           core::u32 owner, bool spawn);
    void SampleInterpolation(scene::Scene& scene, InterpolationBuffer& buffer, double time) const;

    // The id an authored entity without a stored one gets from its GUID.
    static core::u32 DeriveNetworkId(core::Guid const& entityId) noexcept;

private:
    void DropDeadMappings(scene::Scene& scene);

    // One component's state in the step's capture.
    struct StepRecord
    {
        core::BasicStringView<char8_t> componentId;
        core::u32 hash = 0;
        core::u32 offset = 0;
        core::u32 size = 0;
    };
    struct StepEntity
    {
        core::u32 id = 0;
        scene::EntityHandle entity;
        core::Guid prefab;
        core::u32 owner = 0;
        core::u32 firstRecord = 0;
        core::u32 recordCount = 0;
        // The first of the steps up to this one whose captures of the entity
        // are all the same.
        core::u32 sameSince = 0;
    };
    // The baseline holds the step's components in the step's order.
    bool InPlace(EntityBaseline const& before, StepEntity const& taken) const noexcept;
    bool SameAsLast(StepEntity const& taken, StepEntity const& last) const noexcept;
    // The step's capture written over the last one's when it lists the same
    // entities with the same records; false (with a partial write) otherwise.
    bool CaptureStepInPlace(scene::Scene& scene, core::Array<CaptureSource>& sources);
    // CaptureStepInPlace for a scene whose only records are networked transforms of plain bytes.
    bool CaptureTransformsInPlace(NetworkComponentManager& identities, CaptureSource* transforms);
    // Its walk for uniform records with no component leaving either manager.
    bool CaptureUniformTransforms(NetworkComponent const* identityData, scene::EntityHandle const* ownerData,
                                  core::u32 ownerCount, NetworkedTransformComponentManager& records);
    struct DeltaEntry
    {
        core::u32 id = 0;
        bool despawn = false;
        bool spawn = false;
        core::Guid prefab;
        core::u32 owner = 0;
        core::u32 firstRecord = 0;
        core::u32 recordCount = 0;
        // Its entity's place in the step, for an entry made from one.
        static constexpr core::u32 kNoPlace = ~core::u32(0);
        core::u32 place = kNoPlace;
    };

    core::u32 m_lastNetworkId = 0;
    core::HashMap<core::u32, scene::EntityHandle> m_entities;
    core::HashMap<core::u32, PeerBaseline> m_baselines;
    SpawnHandler m_spawnHandler;
    RelevanceFilter m_relevance;
    // Size of m_entities after the last sweep of dead mappings.
    core::usize m_sweptSize = 0;
    core::u32 m_captureSerial = 0;

    // The step's capture, flat, and the buffers each peer's delta reuses.
    bool m_stepHasNetwork = false;
    core::u32 m_stepSerial = 0;
    // The first step since which every step listed the same entities under
    // the same ids in the same order.
    core::u32 m_listSince = 0;
    core::Array<StepEntity> m_stepEntities;
    // The places in m_stepEntities whose capture changed in this step, in order.
    core::Array<core::u32> m_changedPlaces;
    core::Array<StepRecord> m_stepRecords;
    core::Array<std::byte> m_stepBytes;
    // Every step entity has one record, its place's, of m_uniformSize bytes
    // at place * m_uniformSize, hashed m_uniformHash and named by the very
    // view m_uniformId: the walk in place then reads no record entry.
    bool m_uniformRecords = false;
    core::u32 m_uniformHash = 0;
    core::u32 m_uniformSize = 0;
    core::BasicStringView<char8_t> m_uniformId;
    void NoteUniformRecords() noexcept;
    // The step before, to tell which entities stayed the same.
    core::Array<StepEntity> m_lastEntities;
    core::Array<StepRecord> m_lastRecords;
    core::Array<std::byte> m_lastBytes;
    core::Array<std::byte> m_captured;
    BitWriter m_scratch;
    core::Array<DeltaEntry> m_entries;
    // Changed components: indices into m_stepRecords.
    core::Array<core::u32> m_changed;
    // The step's records as they go out, made on first use (size 0: not yet).
    struct EncodedSpan
    {
        core::u32 offset = 0;
        core::u32 size = 0;
    };
    // Drops the encodings of an earlier step.
    void PrepareEncoded();
    core::Span<std::byte const> EncodedRecord(core::u32 index);
    // The update entry of the step's entity at `place` with all its records.
    EncodedSpan EncodedUpdate(core::u32 place);
    core::u32 m_encodedFor = 0;
    // The bytes between the flags and the state of every update entry of a
    // step whose records are uniform, and whether they were made for it.
    core::Array<std::byte> m_uniformMiddle;
    bool m_middleReady = false;
    core::Array<std::byte> m_encoded;
    core::Array<EncodedSpan> m_encodedAt;
    core::Array<EncodedSpan> m_encodedUpdateAt;
    // The update entries apart from the records, so that those made in a
    // row lie in a row.
    core::Array<std::byte> m_encodedUpdates;
    // Which of an entity's old components a new one has been matched to.
    core::Array<bool> m_matched;
    void StoreRecords(EntityBaseline& baseline, StepEntity const& taken) const;
    core::Array<core::u32> m_vanished;
    // Writes m_entries; their count.
    core::usize WriteEntries(BitWriter& writer);
    // The last delta written: from which content to which in which step. A
    // baseline of `from` in that step gets the same entries and becomes `to`.
    // `replayable`: the delta only restamped baselines and copied states
    // over theirs of equal sizes, listed in m_touched, and m_entries and
    // m_changed are still its own, so that another peer's is made without a walk.
    struct SharedDelta
    {
        core::u64 from = 0;
        core::u64 to = 0;
        core::u32 step = 0;
        bool replayable = false;
        core::usize size = 0;
    };
    struct Touched
    {
        core::u32 position = 0;
        core::u32 place = 0;
        // Its index in m_entries when its states changed.
        static constexpr core::u32 kNoEntry = ~core::u32(0);
        core::u32 entry = kNoEntry;
    };
    SharedDelta m_shared;
    // The runs of m_encodedUpdates WriteEntries wrote m_entries as, and
    // whether they were all of it.
    core::Array<EncodedSpan> m_entryRuns;
    bool m_entriesInRuns = false;
    // Every content a delta of step m_followedStep started from, and where it
    // ended: a peer of one whose delta came before another's in between still
    // ends equal to it.
    core::HashMap<core::u64, core::u64> m_followed;
    core::u32 m_followedStep = 0;
    core::Array<Touched> m_touched;
    core::u64 m_nextContent = PeerBaseline::kEmptyContent + 1;
    // What nothing may share any more: the stamps of every baseline were reset.
    void UnshareBaselines() noexcept;
    // What applying records reuses: the buffers of a record, and whether the
    // component type last met has an interpolatable field.
    core::Array<std::byte> m_applyId;
    core::Array<std::byte> m_applyState;
    core::TypeInfo const* m_applyType = nullptr;
    bool m_applyInterpolates = false;
    // The component id whose hash was taken last, and the hash.
    core::Array<char8_t> m_applyHashedId;
    core::u32 m_applyHash = 0;
    // The networked transforms the scene's managers gave for the id
    // m_applyTransformsId, while nothing that could change them has run
    // since within one ApplyEntries; null otherwise.
    NetworkedTransformComponentManager* m_applyTransforms = nullptr;
    bool m_applyKeeps = false;
    core::Array<char8_t> m_applyTransformsId;
    // Records a component read from a record in the interpolation buffer, when its type interpolates.
    void RecordInterpolated(InterpolationBuffer& buffer, NetworkId id, core::BasicStringView<char8_t> componentId,
                            double time, core::Instance const& instance);
};

// Server: local transforms into the NetworkedTransform records.
void CaptureEntityTransforms(scene::Scene& scene);
// Client: NetworkedTransform records into the local transforms.
void ApplyEntityTransforms(scene::Scene& scene);

} // namespace foundation::net
