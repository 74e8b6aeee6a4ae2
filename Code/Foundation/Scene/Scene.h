#pragma once
// The container every game feature plugs into: entities with generations,
// their Guids, names, active flags and hierarchy, local and world transforms,
// the scene's systems with the frame update, and the records of prefab
// instances and unresolved file records that the scene stores for its files.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Math/FixedStepper.h"
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Core/Math/Random.h"
#include "Foundation/Core/Math/Transform.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Scene/Entity.h"
#include "Foundation/Scene/SceneSystem.h"
#include "Foundation/Scene/SceneTable.h"

#include <new>
#include <utility>

namespace foundation::run
{
class IRun;
}

namespace foundation::messaging
{
class EventBus;
}

namespace foundation::scene
{

using core::usize;

class ComponentManagerBase;

class Scene
{
public:
    struct EntitySlot
    {
        // Bumped each time the slot gets a new entity, so the first live
        // generation is 1; destruction leaves it.
        u32 generation = 0;
        bool active = false;
        bool alive = false;
        core::Guid id;
        core::BasicString<char8_t> name;
    };

    // An entity's transform record. Its world matrix, its hierarchy links and
    // its two flags (dirty, updated this frame) are kept in arrays of their
    // own beside it, indexed the same way, so that the walks over the
    // hierarchy, the flag tests of the transform pass and the per-frame reads
    // of world matrices touch compact memory.
    struct TransformData
    {
        core::Transform local;
        core::Float4x4 previousWorld = core::Float4x4::Identity();
    };

    struct EntityLinks
    {
        EntityHandle parent;
        EntityHandle firstChild;
        EntityHandle lastChild;
        EntityHandle nextSibling;
        EntityHandle previousSibling;
    };

    // A component record of a type no manager of this build reads.
    struct UnresolvedComponent
    {
        core::Guid owner;
        core::BasicString<char8_t> serializationId;
        core::Array<u8> payload;
        // True when the payload is XML text, false for a component blob.
        bool xml = false;
    };

    // A settings record of a system this scene lacks.
    struct UnresolvedSettings
    {
        core::BasicString<char8_t> id;
        core::Array<u8> payload;
        bool xml = false;
    };

    struct PrefabComponentBaseline
    {
        core::Guid src;
        core::BasicString<char8_t> type;
        core::Array<u8> data;
    };

    // op: 0 changed, 1 added, 2 removed (no data).
    struct PendingPrefabComponentOp
    {
        core::Guid src;
        core::BasicString<char8_t> type;
        u8 op = 0;
        core::Array<u8> data;
    };

    // One live prefab instance: each member's Guid inside the payload (src)
    // and in the scene (live), with what the member looked like when spawned.
    struct PrefabInstanceState
    {
        core::Guid prefab;
        core::Guid root;
        core::Array<core::Guid> memberSrc;
        core::Array<core::Guid> memberLive;
        core::Array<core::Transform> baselineTransforms;
        core::Array<PrefabComponentBaseline> baselines;
        core::Array<PendingPrefabComponentOp> unresolvedOps;
        core::Guid owner;
        core::Guid nestedSrcRoot;
        core::Array<core::Guid> dependencies;
    };

    // One instance as a stream stores it: its prefab and this instance's deltas.
    struct PendingPrefabInstance
    {
        core::Guid prefab;
        core::Guid parent;
        core::Transform transform;
        core::Array<core::Guid> memberSrc;
        core::Array<core::Guid> memberLive;
        core::Array<core::Guid> destroyed;
        core::Array<core::Guid> transformOverrideSrc;
        core::Array<core::Transform> transformOverrides;
        core::Array<PendingPrefabComponentOp> componentOps;
        core::Guid rootLive;
        core::Guid owner;
        core::Guid nestedSrcRoot;
        core::Guid nextSibling;
        bool placement = true;
    };

    Scene(core::IAllocator& allocator, core::BasicStringView<char8_t> name);
    ~Scene();
    Scene(Scene const&) = delete;
    Scene& operator=(Scene const&) = delete;

    // Identity.
    core::IAllocator& Allocator() const noexcept { return m_allocator; }
    core::BasicStringView<char8_t> Name() const noexcept { return m_name.View(); }
    void SetName(core::BasicStringView<char8_t> name);
    u64 Serial() const noexcept { return m_serial; }
    core::RefPtr<SceneLife> const& Life() const noexcept { return m_life; }
    SceneTable::Slot TableSlot() const noexcept { return m_tableSlot; }
    u32 EntityCount() const noexcept { return m_entityCount; }
    u64 Revision() const noexcept { return m_revision; }
    // The same entity Guids in the same order on every run.
    void SeedIds(u64 seed);
    static u64 NextSerial();

    // Entities.
    EntityHandle CreateEntity(core::BasicStringView<char8_t> name);
    // No check: an entity that had the Guid loses it from the index.
    EntityHandle CreateEntity(core::Guid const& id, core::BasicStringView<char8_t> name);
    EntityHandle FindEntity(core::Guid const& id);
    // Room for `count` more entities, so that creating them grows no array.
    void ReserveEntities(u32 count);
    // One entity record of a load in one step: what FindEntity(id), then
    // CreateEntity(id, name), SetActive(entity, active) and
    // SetLocalTransform(entity, local) do. Null, with only FindEntity's clean-up
    // done, when a live entity has the id.
    EntityHandle CreateEntityFromRecord(core::Guid const& id, core::BasicStringView<char8_t> name, bool active,
                                        core::Transform const& local);
    // SetParent(child, parent) for the many links a load makes: an entity
    // already dirty, or a leaf, skips the marking and refreshing walks.
    void SetParentFromRecord(EntityHandle child, EntityHandle parent);
    // CreateEntityFromRecord(id, name, true, local), then, when that made an
    // entity, SetParentFromRecord(entity, parent), in one step: a fresh
    // entity goes straight into its parent's children instead of into the
    // roots and out again.
    EntityHandle CreateEntityFromRecordUnder(core::Guid const& id, core::BasicStringView<char8_t> name,
                                             core::Transform const& local, EntityHandle parent);
    // Counts the changes of the id index that can move a Guid off a live
    // entity: while it stays, an entity made with a Guid is what
    // FindEntity returns for it, and a reader holding both may skip the look-up.
    u64 IdIndexEdits() const noexcept { return m_idIndexEdits; }
    bool IsValid(EntityHandle entity) const noexcept
    {
        // Live generations start at 1, so a dead slot (0) never matches.
        return entity.index < m_liveGenerations.Size() && m_liveGenerations.Data()[entity.index] == entity.generation;
    }
    core::Guid GetEntityId(EntityHandle entity) const;
    core::BasicStringView<char8_t> GetEntityName(EntityHandle entity) const;
    void SetEntityName(EntityHandle entity, core::BasicStringView<char8_t> name);
    // The entity and its subtree, now or at the end of the current pass.
    void DestroyEntity(EntityHandle entity);
    void DestroyEntityImmediate(EntityHandle entity);
    void ProcessPendingDestroys();
    void QueueRunFlush();

    // Active state.
    bool IsActive(EntityHandle entity) const;
    bool IsEffectivelyActive(EntityHandle entity) const noexcept
    {
        return IsValid(entity) && m_effectiveActive.Data()[entity.index] != 0;
    }
    void SetActive(EntityHandle entity, bool active);
    void RefreshEffectiveActive(EntityHandle entity);

    // Hierarchy.
    EntityHandle GetParent(EntityHandle entity) const;
    EntityHandle GetFirstChild(EntityHandle entity) const;
    EntityHandle GetNextSibling(EntityHandle entity) const;
    u32 GetChildCount(EntityHandle entity) const;
    EntityHandle GetFirstRoot() const noexcept { return m_firstRoot; }
    EntityHandle FirstRoot() const noexcept { return m_firstRoot; }
    // An invalid parent makes the child a root; a move that would make a
    // cycle changes nothing.
    void SetParent(EntityHandle child, EntityHandle parent);
    void SetParent(EntityHandle child, EntityHandle parent, bool keepWorld);
    void MoveBefore(EntityHandle entity, EntityHandle sibling);
    void MoveBefore(EntityHandle entity, EntityHandle sibling, bool keepWorld);
    bool IsDescendantOf(EntityHandle entity, EntityHandle ancestor) const;
    EntityHandle FindEntityByName(core::BasicStringView<char8_t> name) const;
    EntityHandle FindChildByName(EntityHandle parent, core::BasicStringView<char8_t> name) const;
    // Segments split at '/', empty ones skipped, matched from the roots down.
    EntityHandle FindEntityByPath(core::BasicStringView<char8_t> path) const;

    // Transforms.
    void SetLocalTransform(EntityHandle entity, core::Transform const& transform);
    void SetLocalPosition(EntityHandle entity, core::Float3 position);
    core::Transform GetLocalTransform(EntityHandle entity) const;
    // The two above for an entity the caller found valid just before (script
    // calls made for every entity each frame): inline, no second test, and
    // no call while the entity is already marked dirty.
    core::Float3 LocalPositionOfValid(EntityHandle entity) const noexcept
    {
        return m_transforms.Data()[entity.index].local.position;
    }
    void SetLocalPositionOfValid(EntityHandle entity, core::Float3 position)
    {
        m_transforms.Data()[entity.index].local.position = position;
        if ((m_transformFlags.Data()[entity.index] & kDirty) == 0)
            MarkDirty(entity);
    }
    // SetLocalTransform and GetParent alike, for passes placing many entities.
    void SetLocalTransformOfValid(EntityHandle entity, core::Transform const& transform)
    {
        m_transforms.Data()[entity.index].local = transform;
        if ((m_transformFlags.Data()[entity.index] & kDirty) == 0)
            MarkDirty(entity);
    }
    EntityHandle ParentOfValid(EntityHandle entity) const noexcept { return m_links.Data()[entity.index].parent; }
    // GetLocalTransform for an entity the caller found valid just before.
    core::Transform const& LocalTransformOfValid(EntityHandle entity) const noexcept
    {
        return m_transforms.Data()[entity.index].local;
    }
    // The local transform of a valid entity to change in place, for passes
    // that write a few members of many entities: the members go straight to
    // the scene instead of through a copy. MarkLocalChangedOfValid after.
    core::Transform& LocalTransformToChangeOfValid(EntityHandle entity) noexcept
    {
        return m_transforms.Data()[entity.index].local;
    }
    [[gnu::always_inline]] void MarkLocalChangedOfValid(EntityHandle entity)
    {
        u8& flags = m_transformFlags.Data()[entity.index];
        if ((flags & kDirty) != 0)
            return;
        // A root without children is all MarkDirty would mark.
        EntityLinks const& links = m_links.Data()[entity.index];
        if (links.parent.IsNull() && !IsValid(links.firstChild))
        {
            flags |= kDirty;
            m_cachedWorldGenerations.Data()[entity.index] = 0;
            return;
        }
        MarkDirty(entity);
    }
    void MarkDirty(EntityHandle entity);
    // Inline: extraction and the render walks read it once per component.
    // The copy goes element by element through a pointer, so that a caller
    // reading a few elements loads only those (a whole copy goes through the
    // stack); composing is pure, so a walk's loads stay out of its loop.
    core::Float4x4 GetWorldMatrix(EntityHandle entity) const
    {
        // Left unset unless composed into: zeroing it is a store per call.
        alignas(core::Float4x4) unsigned char composed[sizeof(core::Float4x4)];
        core::Float4x4 const* world;
        // No live generation is 0, the mark of a dirty slot: such a handle
        // must not read a dirty slot's stale matrix.
        if (entity.index < m_cachedWorldGenerations.Size() &&
            m_cachedWorldGenerations.Data()[entity.index] == entity.generation && entity.generation != 0) [[likely]]
            world = m_worlds.Data() + entity.index;
        else
            world = ::new (composed) core::Float4x4(ComposeUncached(entity));
        core::Float4x4 out;
        for (int i = 0; i < 16; ++i)
            out.m[i] = world->m[i];
        return out;
    }
    // GetWorldMatrix's cached matrix of an effectively active entity, with
    // one handle test: a cached generation is the live one or 0, so a match
    // is a valid handle. Null for anything else (a stale handle, an inactive
    // entity, a dirty matrix), which IsEffectivelyActive and GetWorldMatrix
    // then answer.
    core::Float4x4 const* ActiveCachedWorld(EntityHandle entity) const noexcept
    {
        if (entity.index >= m_cachedWorldGenerations.Size())
            return nullptr;
        if (m_cachedWorldGenerations.Data()[entity.index] != entity.generation || entity.generation == 0)
            return nullptr;
        if (m_effectiveActive.Data()[entity.index] == 0)
            return nullptr;
        return m_worlds.Data() + entity.index;
    }
    // The identity for an invalid entity.
    [[gnu::pure]] core::Float4x4 ComposeWorldMatrix(EntityHandle entity) const;
    core::Float4x4 GetPrevWorldMatrix(EntityHandle entity) const;
    core::Float3 GetWorldPosition(EntityHandle entity) const;
    bool IsTransformUpdatedThisFrame(EntityHandle entity) const;
    core::Span<u32 const> TransformsUpdatedThisFrame() const noexcept
    {
        return {m_updatedList.Data(), m_updatedList.Size()};
    }
    void ApplyWorldAsLocal(EntityHandle entity, core::Float4x4 const& world);
    void UpdateTransforms();
    void UpdateTransformRecursive(u32 index, core::Float4x4 const& parentWorld);

    // Systems.
    template <class T, class... Args>
    T* AddSystem(Args&&... args)
    {
        T* system = m_allocator.New<T>(std::forward<Args>(args)...);
        FOUNDATION_ASSERT_MSG(system != nullptr, "scene system allocation failed");
        if (system == nullptr)
            return nullptr;
        RegisterSystem(core::UniquePtr<SceneSystem>(system, &m_allocator), core::TypeOf<T>().id);
        return system;
    }
    template <class T>
    T* GetSystem() const
    {
        SceneSystem* const* system = m_systemsByType.Find(core::TypeOf<T>().id);
        return system != nullptr ? static_cast<T*>(*system) : nullptr;
    }
    void InsertSortedSystem(SceneSystem* system);
    bool RemoveSystem(u64 typeId);
    // In update order.
    core::Span<SceneSystem* const> OrderedSystems() const noexcept
    {
        return {m_orderedSystems.Data(), m_orderedSystems.Size()};
    }
    ComponentManagerBase* FindManagerByComponentType(core::TypeInfo const& type) const;
    ComponentManagerBase* FindManagerBySerializationId(core::BasicStringView<char8_t> id) const;
    bool RemoveComponent(ComponentManagerBase& manager, EntityHandle entity);
    // Resolves to the component anew on every access, and to nothing once the
    // scene is gone.
    core::Variant MakeComponentRef(EntityHandle entity, core::TypeInfo const& type);

    // Update and time.
    void Start();
    void Stop();
    bool IsStarted() const noexcept { return m_started; }
    bool SimulationEnabled() const noexcept { return m_simulationEnabled; }
    void SetSimulationEnabled(bool enabled) noexcept { m_simulationEnabled = enabled; }
    void Update(float dt);
    // The fixed steps due for dt; returns how many ran.
    u32 AdvanceTime(float dt);
    void FixedUpdate(float step);
    void RunPhase(ScenePhase phase, float dt);
    void InitializePendingComponents();
    void SetFixedTiming(float step, u32 maxSteps);
    float FixedTimeStep() const noexcept { return m_stepper.step; }
    u32 FixedMaxSteps() const noexcept { return m_stepper.maxSteps; }
    float FixedAlpha() const noexcept { return m_fixedAlpha; }
    // Negative scales are stored as 0; the scene manager applies the scale.
    void SetTimeScale(float scale) noexcept { m_timeScale = scale < 0.0f ? 0.0f : scale; }
    float TimeScale() const noexcept { return m_timeScale; }
    bool IsUpdating() const noexcept { return m_updating; }
    // DestroyEntity waits for the end of the pass or for the run's flush.
    bool DefersDestruction() const { return m_updating || IsDeferringOnRun(); }

    // Run binding.
    void SetRun(run::IRun* run);
    run::IRun* Run() const noexcept { return m_run; }
    messaging::EventBus* Events() const;

    // Stored prefab records.
    void AddPrefabInstance(core::UniquePtr<PrefabInstanceState> state);
    PrefabInstanceState* FindPrefabInstanceByRoot(core::Guid const& root) const;
    void RemovePrefabInstance(core::Guid const& root);
    usize PrefabInstanceCount() const noexcept { return m_prefabInstances.Size(); }
    core::Array<core::UniquePtr<PrefabInstanceState>>& PrefabInstances() noexcept { return m_prefabInstances; }
    void ClearPrefabInstances();
    void AddPendingPrefabInstance(core::UniquePtr<PendingPrefabInstance> instance);
    core::Array<core::UniquePtr<PendingPrefabInstance>> TakePendingPrefabInstances();
    usize PendingPrefabInstanceCount() const noexcept { return m_pendingPrefabInstances.Size(); }
    void ForEachPendingPrefabInstance(core::Function<void(PendingPrefabInstance&)> const& function);

    // Stored unresolved records.
    void AddUnresolvedComponent(UnresolvedComponent record);
    core::Span<UnresolvedComponent const> UnresolvedComponents() const noexcept
    {
        return {m_unresolvedComponents.Data(), m_unresolvedComponents.Size()};
    }
    // Moves every record of the id to the end of `out`, last stored first.
    void TakeUnresolvedComponents(core::BasicStringView<char8_t> serializationId,
                                  core::Array<UnresolvedComponent>& out);
    void ClearUnresolvedComponents() { m_unresolvedComponents.Clear(); }
    void AddUnresolvedSettings(UnresolvedSettings record);
    core::Span<UnresolvedSettings const> UnresolvedSettingsRecords() const noexcept
    {
        return {m_unresolvedSettings.Data(), m_unresolvedSettings.Size()};
    }
    // The first record of the id.
    bool TakeUnresolvedSettings(core::BasicStringView<char8_t> id, UnresolvedSettings& out);
    void ClearUnresolvedSettings() { m_unresolvedSettings.Clear(); }

    // Internal list operations; they expect a valid entity.
    void RemoveFromParent(EntityHandle entity);
    void AppendToList(EntityHandle entity, EntityHandle& first, EntityHandle& last);
    EntityHandle CreateEntityInternal(core::Guid const& id, core::BasicStringView<char8_t> name);

private:
    // A handle of a live slot by its index alone.
    EntityHandle HandleAt(u32 index) const noexcept { return {index, m_slots[index].generation}; }
    bool LinkValid(EntityHandle link) const noexcept { return IsValid(link); }
    struct ActiveRefresh
    {
        u32 index;
        bool inherited;
    };

    static constexpr u8 kDirty = 1;
    static constexpr u8 kUpdatedThisFrame = 2;
    // Set, beside kDirty, on an entity a load made whose world matrix was
    // never composed: its cached matrix is left unwritten (no reader looks
    // at a dirty one) and its previous world is still the identity, which
    // the first pass keeps instead of copying the matrix over it.
    static constexpr u8 kWorldUnset = 4;

    // The id index is looked up for every record a scene reads; the halves
    // are mixed whole instead of hashed byte by byte.
    struct EntityIdHash
    {
        u64 operator()(core::Guid const& id) const noexcept
        {
            return core::Fmix64(id.high * 0x9E3779B97F4A7C15ull ^ id.low);
        }
    };

    // ComposeWorldMatrix for GetWorldMatrix: cold, so that a walk reading
    // cached matrices keeps its sums in registers.
    [[gnu::pure, gnu::cold]] core::Float4x4 ComposeUncached(EntityHandle entity) const;
    void ResetTransform(u32 index);
    // CreateEntityFromRecord's making of an active entity in a fresh slot
    // (none is free), linked last under `parent` (valid) or, when null, last
    // among the roots. False, with `out` what the id index holds and nothing
    // changed, when the index has the Guid already.
    bool AppendFreshFromRecord(core::Guid const& id, core::BasicStringView<char8_t> name, core::Transform const& local,
                               EntityHandle parent, EntityHandle& out);
    void MarkDescendantsDirty(u32 top);
    void DestroyOne(EntityHandle entity);
    void NotifyEntityDestroyed(EntityHandle entity);
    void NotifyEntityActiveChanged(EntityHandle entity, bool active);
    void RegisterSystem(core::UniquePtr<SceneSystem> system, u64 typeId);
    bool IsDeferringOnRun() const;
    // A copy of the ordered systems, and whether one of them is still in the
    // scene when a hook may have removed systems since the copy.
    void SnapshotSystems(core::Array<SceneSystem*>& out) const;
    bool StillHas(SceneSystem* system, u64 removalsAtSnapshot) const;
    // Every system in update order, over such a copy: the update passes and
    // the notices (start, stop, an entity's activity or end).
    template <class Visit>
    void ForEachSystemOfThePass(Visit const& visit);
    // Hooks run inside a dispatch. A system removed during one, most often
    // from its own hook, is destroyed when the outermost dispatch ends: the
    // hook that removed it may still be running on it.
    class SystemDispatch
    {
    public:
        explicit SystemDispatch(Scene& scene) noexcept : m_scene(scene) { ++m_scene.m_systemDispatchDepth; }
        ~SystemDispatch();
        SystemDispatch(SystemDispatch const&) = delete;
        SystemDispatch& operator=(SystemDispatch const&) = delete;

    private:
        Scene& m_scene;
    };

    core::IAllocator& m_allocator;
    core::BasicString<char8_t> m_name;
    u64 m_serial = 0;
    core::RefPtr<SceneLife> m_life;
    SceneTable::Slot m_tableSlot = 0;
    core::Array<EntitySlot> m_slots;
    // Per slot, its generation while alive and 0 while free: the validity test
    // of every handle reads this compact copy instead of the slots.
    core::Array<u32> m_liveGenerations;
    // Per slot, 1 while the entity and all its ancestors are active: read per
    // component by extraction, so kept apart from the slots.
    core::Array<u8> m_effectiveActive;
    core::Array<TransformData> m_transforms;
    core::Array<core::Float4x4> m_worlds;
    core::Array<EntityLinks> m_links;
    // kDirty, kUpdatedThisFrame and kWorldUnset per slot.
    core::Array<u8> m_transformFlags;
    // Per slot, its live generation while its world matrix is cached (not
    // dirty) and 0 otherwise: GetWorldMatrix tests a handle and the cache
    // with one load of one array instead of the generations and the flags.
    core::Array<u32> m_cachedWorldGenerations;
    core::Array<u32> m_freeList;
    core::HashMap<core::Guid, EntityHandle, EntityIdHash> m_idIndex;
    u64 m_idIndexEdits = 0;
    core::Array<u32> m_updatedList;
    core::Array<ActiveRefresh> m_activeStack;
    EntityHandle m_firstRoot;
    EntityHandle m_lastRoot;
    core::Random m_idGenerator;
    core::Array<core::UniquePtr<PrefabInstanceState>> m_prefabInstances;
    core::Array<core::UniquePtr<PendingPrefabInstance>> m_pendingPrefabInstances;
    u32 m_entityCount = 0;
    u64 m_revision = 0;
    run::IRun* m_run = nullptr;
    core::Array<core::UniquePtr<SceneSystem>> m_systems;
    core::HashMap<u64, SceneSystem*> m_systemsByType;
    core::Array<SceneSystem*> m_orderedSystems;
    // Counts removals, so that a walk over a copy of the systems knows when
    // to check that a system is still there.
    u64 m_systemRemovals = 0;
    // Removed while a hook ran; destroyed when the dispatch ends.
    core::Array<core::UniquePtr<SceneSystem>> m_retiredSystems;
    u32 m_systemDispatchDepth = 0;
    core::Array<UnresolvedComponent> m_unresolvedComponents;
    core::Array<UnresolvedSettings> m_unresolvedSettings;
    core::Array<EntityHandle> m_pendingDestroys;
    core::Array<ComponentManagerBase*> m_leavingManagers;
    bool m_updating = false;
    bool m_runFlushQueued = false;
    bool m_started = false;
    bool m_simulationEnabled = true;
    float m_timeScale = 1.0f;
    core::FixedStepper m_stepper{1.0f / 60.0f, 4, 0.0f};
    float m_fixedAlpha = 0.0f;
};

} // namespace foundation::scene
