#pragma once
// Scene systems that own one component type for any number of entities: the
// common interface the scene and its files use, the dense store every
// feature's manager derives from, and the store that scene files can carry.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Debug.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Scene/SceneSystem.h"

#include <cstdint>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace foundation::scene
{

class ComponentManagerBase : public SceneSystem
{
public:
    ComponentManagerBase* AsComponentManager() override { return this; }
    // A destroyed entity loses its component at once.
    void OnEntityDestroyed(EntityHandle entity) override { RemoveComponent(entity); }
    void ResolveResources(resource::ResourceManager& manager) override { (void)manager; }

    virtual bool HasComponent(EntityHandle entity) const = 0;
    // Removes now, leaving or not.
    virtual void RemoveComponent(EntityHandle entity) = 0;
    // Hides the component now; the next RemoveLeaving removes it.
    virtual bool MarkLeaving(EntityHandle entity) = 0;
    virtual void RemoveLeaving() = 0;
    virtual void InitializePendingComponents() {}
    // Room for `count` more components, so that adding them grows nothing:
    // a load that knows how many follow asks for it.
    virtual void ReserveComponents(u32 count) { (void)count; }
    virtual u32 ComponentCount() const = 0;
    virtual core::TypeInfo const* ComponentType() const = 0;
    virtual core::Span<EntityHandle const> OwnerHandles() const = 0;
    virtual core::Instance GetComponentInstance(EntityHandle entity)
    {
        (void)entity;
        return {};
    }
    virtual bool AddDefaultComponent(EntityHandle entity)
    {
        (void)entity;
        return false;
    }
    virtual bool IsSerializable() const { return false; }
    virtual core::BasicStringView<char8_t> SerializationTypeId() const { return {}; }
    virtual void WriteComponent(core::ISerializer& serializer, EntityHandle entity) { (void)serializer, (void)entity; }
    virtual void ReadComponent(core::ISerializer& serializer, EntityHandle entity) { (void)serializer, (void)entity; }
};

// The bytes [first, last] of a component that walks in dense order read on
// every pass. A type whose records span several cache lines and whose
// walkers read only a few of them opts in by specializing this: GetAt then
// asks for those bytes of the record `ahead` positions on, so that a walk
// finds them in and the lines it does not read stay out.
template <class T>
struct ComponentWalkPrefetch
{
    static constexpr bool enabled = false;
    static constexpr core::usize first = 0;
    static constexpr core::usize last = 0;
    static constexpr core::usize ahead = 0;
};

// Components live densely in one array and are removed by moving the last one
// into the hole, so their order is not stable; lookups go through a table
// indexed by the entity index.
template <class T>
class ComponentManager : public ComponentManagerBase
{
public:
    // Revives a component marked leaving without any callback.
    T& Add(EntityHandle entity)
    {
        u32 const dense = DenseIndexOf(entity);
        // Not for an entity that shows a component already.
        FOUNDATION_ASSERT(dense == kNone || m_leavingFlags[dense] != 0);
        return AddAt(dense, entity);
    }

    void ReserveComponents(u32 count) override
    {
        core::usize const total = m_components.Size() + count;
        m_components.ReserveForGrowth(total);
        m_owners.ReserveForGrowth(total);
        m_leavingFlags.ReserveForGrowth(total);
        m_pending.ReserveForGrowth(m_pending.Size() + count);
    }

    // Null when the entity has no visible component.
    T* Get(EntityHandle entity)
    {
        u32 const dense = DenseIndexOf(entity);
        return dense != kNone && m_leavingFlags[dense] == 0 ? &m_components[dense] : nullptr;
    }
    T const* Get(EntityHandle entity) const
    {
        u32 const dense = DenseIndexOf(entity);
        return dense != kNone && m_leavingFlags[dense] == 0 ? &m_components[dense] : nullptr;
    }

    // The component at a dense position when that position still belongs to
    // the entity and it is not leaving; null otherwise. A pass that copied
    // OwnerHandles checks its copy's positions this way without a lookup.
    // The flags are read only while some component is marked.
    T* GetAt(u32 dense, EntityHandle entity)
    {
        if constexpr (ComponentWalkPrefetch<T>::enabled)
        {
            // Past the array's end a prefetch does nothing, so it needs no bound.
            using Walk = ComponentWalkPrefetch<T>;
            std::uintptr_t const ahead =
                reinterpret_cast<std::uintptr_t>(m_components.Data()) + (core::usize(dense) + Walk::ahead) * sizeof(T);
            __builtin_prefetch(reinterpret_cast<void const*>(ahead + Walk::first));
            // A line-aligned record with both ends on one line needs one ask.
            if constexpr (alignof(T) % 64 != 0 || Walk::first / 64 != Walk::last / 64)
                __builtin_prefetch(reinterpret_cast<void const*>(ahead + Walk::last));
        }
        if (dense >= m_owners.Size() || !(m_owners.Data()[dense] == entity) ||
            (m_markedCount != 0 && m_leavingFlags.Data()[dense] != 0))
            return nullptr;
        return m_components.Data() + dense;
    }

    // False while no component is marked leaving: GetAt(i, OwnerHandles()[i])
    // is then the i-th of Components() for every i.
    bool HasLeavingComponents() const noexcept { return m_markedCount != 0; }

    bool HasComponent(EntityHandle entity) const override
    {
        u32 const dense = DenseIndexOf(entity);
        return dense != kNone && m_leavingFlags[dense] == 0;
    }

    void RemoveComponent(EntityHandle entity) override
    {
        u32 const dense = DenseIndexOf(entity);
        if (dense == kNone)
            return;
        if (m_leavingFlags[dense] != 0)
            Unmark(dense, entity);
        T removed(std::move(m_components[dense]));
        u32 const last = static_cast<u32>(m_components.Size() - 1);
        if (dense != last)
        {
            m_components[dense] = std::move(m_components[last]);
            m_owners[dense] = m_owners[last];
            m_leavingFlags[dense] = m_leavingFlags[last];
            SetSparse(m_owners[dense].index, dense);
        }
        m_components.PopBack();
        m_owners.PopBack();
        m_leavingFlags.PopBack();
        ClearSparse(entity.index);
        OnComponentDestroyed(removed, entity);
    }

    bool MarkLeaving(EntityHandle entity) override
    {
        u32 const dense = DenseIndexOf(entity);
        if (dense == kNone)
            return false;
        if (m_leavingFlags[dense] == 0)
        {
            m_leavingFlags[dense] = 1;
            ++m_markedCount;
            m_leaving.PushBack(entity);
        }
        return true;
    }

    void RemoveLeaving() override
    {
        core::Array<EntityHandle> leaving(std::move(m_leaving));
        m_leaving = core::Array<EntityHandle>();
        for (EntityHandle entity : leaving)
            RemoveComponent(entity);
    }

    void InitializePendingComponents() override
    {
        core::Array<EntityHandle> pending(std::move(m_pending));
        m_pending = core::Array<EntityHandle>();
        for (EntityHandle entity : pending)
        {
            // Looked up each time: the hook may add or remove components.
            if (T* component = Get(entity))
                OnComponentInitialized(*component, entity);
        }
    }

    u32 ComponentCount() const override { return static_cast<u32>(m_components.Size()); }
    core::TypeInfo const* ComponentType() const override { return &core::TypeOf<T>(); }
    core::Span<EntityHandle const> OwnerHandles() const override { return {m_owners.Data(), m_owners.Size()}; }
    core::Span<T> Components() { return {m_components.Data(), m_components.Size()}; }

    core::Instance GetComponentInstance(EntityHandle entity) override
    {
        T* component = Get(entity);
        return component != nullptr ? core::Instance(component, &core::TypeOf<T>()) : core::Instance();
    }

    bool AddDefaultComponent(EntityHandle entity) override
    {
        if (HasComponent(entity))
            return false;
        Add(entity);
        return true;
    }

protected:
    // The entity's visible component, a revived leaving one, or a new one:
    // Get, then Add when that found none, with one look-up.
    T& GetOrAdd(EntityHandle entity) { return AddAt(DenseIndexOf(entity), entity); }

    virtual void OnComponentCreated(T& component, EntityHandle entity) { (void)component, (void)entity; }
    virtual void OnComponentInitialized(T& component, EntityHandle entity) { (void)component, (void)entity; }
    virtual void OnComponentDestroyed(T& component, EntityHandle entity) { (void)component, (void)entity; }

private:
    static constexpr u32 kNone = 0xFFFFFFFFu;

    // The dense slot the entity owns, leaving or not. The newest component
    // is tried first: a file's reader writes, remaps or records a component
    // right after making it. An entity owns one slot at most, so finding it
    // there is the answer the map gives.
    [[gnu::always_inline]] u32 DenseIndexOf(EntityHandle entity) const
    {
        core::usize const count = m_owners.Size();
        if (count != 0 && m_owners.Data()[count - 1] == entity)
            return static_cast<u32>(count - 1);
        return DenseIndexInMap(entity);
    }

    u32 DenseIndexInMap(EntityHandle entity) const
    {
        u32 const dense = SparseAt(entity.index);
        if (dense == kNone || !(m_owners.Data()[dense] == entity))
            return kNone;
        return dense;
    }

    // Entity indices below this bound index the table directly; a handle
    // beyond it (never a live slot of a scene this size) goes to the map, so
    // that a stray index grows nothing.
    static constexpr u32 kTableLimit = 1u << 22;

    u32 SparseAt(u32 index) const
    {
        if (index < m_sparse.Size())
            return m_sparse.Data()[index];
        if (index < kTableLimit)
            return kNone;
        u32 const* far = m_sparseFar.Find(index);
        return far != nullptr ? *far : kNone;
    }

    // Inline for the index the table already covers, which is every add but
    // the few that grow it.
    [[gnu::always_inline]] void SetSparse(u32 index, u32 dense)
    {
        if (index < m_sparse.Size()) [[likely]]
        {
            m_sparse.Data()[index] = dense;
            return;
        }
        SetSparseBeyond(index, dense);
    }

    [[gnu::noinline]] void SetSparseBeyond(u32 index, u32 dense)
    {
        if (index >= kTableLimit)
        {
            m_sparseFar.InsertOrAssign(index, dense);
            return;
        }
        if (index >= m_sparse.Size())
        {
            // Filled to the capacity at once: entities are made in index
            // order, so one growth serves many adds.
            m_sparse.ReserveForGrowth(core::usize(index) + 1);
            m_sparse.Resize(m_sparse.Capacity() < kTableLimit ? m_sparse.Capacity() : kTableLimit, kNone);
            if (index >= m_sparse.Size())
                return; // allocation failed and the handler went on
        }
        m_sparse.Data()[index] = dense;
    }

    void ClearSparse(u32 index)
    {
        if (index < m_sparse.Size())
            m_sparse.Data()[index] = kNone;
        else if (index >= kTableLimit)
            m_sparseFar.Remove(index);
    }

    // The component at `dense` (kNone: none yet), revived when leaving, or a new one.
    T& AddAt(u32 dense, EntityHandle entity)
    {
        if (dense == kNone)
            return Create(entity);
        if (m_leavingFlags[dense] != 0)
            Unmark(dense, entity);
        return m_components[dense];
    }

    // A new component of an entity that has none. A load reserves the room
    // first (ReserveComponents), so the appends of the owner, its flag and
    // its pending entry are made inline, only their growth out of line.
    T& Create(EntityHandle entity)
    {
        u32 const index = static_cast<u32>(m_components.Size());
        T& component = m_components.EmplaceBack();
        m_owners.PushBack(entity);
        m_leavingFlags.PushBack(0);
        SetSparse(entity.index, index);
        m_pending.PushBack(entity);
        OnComponentCreated(component, entity);
        // The hook may have added components of other entities.
        return m_components[index];
    }

    void Unmark(u32 dense, EntityHandle entity)
    {
        m_leavingFlags[dense] = 0;
        --m_markedCount;
        for (core::usize i = 0; i < m_leaving.Size(); ++i)
        {
            if (m_leaving[i] == entity)
            {
                m_leaving.RemoveAt(i);
                break;
            }
        }
    }

    core::Array<T> m_components;
    core::Array<EntityHandle> m_owners;
    // Per entity index, the dense slot it owns or kNone.
    core::Array<u32> m_sparse;
    core::HashMap<u32, u32> m_sparseFar;
    core::Array<EntityHandle> m_pending;
    core::Array<EntityHandle> m_leaving;
    // Parallel to the components: 1 while marked leaving.
    core::Array<u8> m_leavingFlags;
    // How many of the flags are set.
    u32 m_markedCount = 0;
};

namespace detail
{

// A component type names its resource references to the scene through two
// functions found beside it; without them it holds none.
template <class T>
concept BindsComponentResources = requires(T& component, resource::ResourceManager& manager)
{
    BindComponentResources(component, manager);
};

template <class T>
concept CollectsUnboundComponentReferences = requires(T& component, core::Array<core::Guid>& out)
{
    CollectUnboundComponentReferences(component, out);
};

} // namespace detail

// A component store that scene files carry under a serialization id. The
// component's fields go through its member Serialize or a free
// Serialize(ISerializer&, T&) beside it, inside a versioned payload of T.
template <class T>
class SerializableComponentManager : public ComponentManager<T>
{
public:
    explicit SerializableComponentManager(core::BasicStringView<char8_t> serializationId)
        : m_serializationId(serializationId)
    {
    }

    bool IsSerializable() const override { return true; }
    core::BasicStringView<char8_t> SerializationTypeId() const override { return m_serializationId.View(); }

    void WriteComponent(core::ISerializer& serializer, EntityHandle entity) override
    {
        T* component = this->Get(entity);
        if (component == nullptr)
            return;
        SerializeFields(serializer, *component);
    }

    // Blobs are read through the binary form, which no type derives from:
    // given as itself, its calls from the fields' Serialize are direct and
    // can be inlined instead of going through the interface one by one.
    void ReadComponent(core::ISerializer& serializer, EntityHandle entity) override
    {
        T& component = this->GetOrAdd(entity);
        if (typeid(serializer) == typeid(core::BinarySerializer))
            SerializeFields(static_cast<core::BinarySerializer&>(serializer), component);
        else
            SerializeFields(serializer, component);
    }

    void ResolveResources(resource::ResourceManager& manager) override
    {
        if constexpr (detail::BindsComponentResources<T>)
        {
            for (T& component : this->Components())
                BindComponentResources(component, manager);
        }
        else
        {
            (void)manager;
        }
    }

    void CollectUnboundReferences(core::Array<core::Guid>& out) override
    {
        if constexpr (detail::CollectsUnboundComponentReferences<T>)
        {
            for (T& component : this->Components())
                CollectUnboundComponentReferences(component, out);
        }
        else
        {
            (void)out;
        }
    }

    void ResolveEntityResources(EntityHandle entity, resource::ResourceManager& manager) override
    {
        if constexpr (detail::BindsComponentResources<T>)
        {
            if (T* component = this->Get(entity))
                BindComponentResources(*component, manager);
        }
        else
        {
            (void)entity, (void)manager;
        }
    }

private:
    static void SerializeFields(core::ISerializer& serializer, T& component)
    {
        SerializeFieldsOn(serializer, component);
    }

    // The fields' Serialize taken into one body with the binary form's
    // calls, which it makes directly.
    [[gnu::flatten]] static void SerializeFields(core::BinarySerializer& serializer, T& component)
    {
        SerializeFieldsOn(serializer, component);
    }

    template <class Form>
    [[gnu::always_inline]] static void SerializeFieldsOn(Form& serializer, T& component)
    {
        if constexpr (std::is_same_v<Form, core::BinarySerializer>)
            core::BeginVersionedPayloadInPlace(serializer, core::TypeOf<T>());
        else
            core::BeginVersionedPayload(serializer, core::TypeOf<T>());
        core::detail::SerializeElementFields(serializer, component);
        serializer.PopVersionScope();
    }

    core::BasicString<char8_t> m_serializationId;
};

} // namespace foundation::scene
