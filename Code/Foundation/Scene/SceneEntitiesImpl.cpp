// Entities: slots with generations, the Guid index, names, active flags, the
// parent/child lists and the queries over them, and destruction.
#include "Foundation/Core/Debug.h"
#include "Foundation/Run/Run.h"
#include "Foundation/Run/RunMutations.h"
#include "Foundation/Scene/ComponentManager.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/SceneSystem.h"

namespace foundation::scene
{

namespace
{

// Appends to a sibling list on the links' storage itself: the one-step calls
// of a load take it inline, where a call and two checked look-ups per entity
// made were most of their cost.
[[gnu::always_inline]] inline void AppendLinked(Scene::EntityLinks* links, EntityHandle entity, EntityHandle& first,
                                                EntityHandle& last)
{
    Scene::EntityLinks& record = links[entity.index];
    record.nextSibling = kInvalidEntity;
    record.previousSibling = last;
    if (first.IsNull())
        first = entity;
    else
        links[last.index].nextSibling = entity;
    last = entity;
}

} // namespace

EntityHandle Scene::CreateEntityInternal(core::Guid const& id, core::BasicStringView<char8_t> name)
{
    u32 index;
    if (!m_freeList.IsEmpty())
    {
        index = m_freeList.Back();
        m_freeList.PopBack();
        EntitySlot& slot = m_slots[index];
        // 0 marks a free slot, so a wrapped generation skips it.
        if (++slot.generation == 0)
            slot.generation = 1;
        m_liveGenerations[index] = slot.generation;
        m_effectiveActive[index] = 1;
        ResetTransform(index);
    }
    else
    {
        // A fresh slot's records are written once with what a reset leaves:
        // generation 1, the identity, no links, clean.
        index = static_cast<u32>(m_slots.Size());
        m_slots.EmplaceBack().generation = 1;
        m_liveGenerations.PushBack(1);
        m_effectiveActive.PushBack(1);
        m_transforms.EmplaceBack();
        m_worlds.PushBack(core::Float4x4::Identity());
        m_links.EmplaceBack();
        m_transformFlags.PushBack(0);
        m_cachedWorldGenerations.PushBack(1);
    }
    EntitySlot& slot = m_slots[index];
    slot.alive = true;
    slot.active = true;
    slot.id = id;
    // In place: a free slot's name was cleared, and a fresh one is empty.
    slot.name.Clear();
    slot.name.Append(name);
    ++m_entityCount;
    ++m_revision;
    EntityHandle const entity{index, slot.generation};
    m_idIndex.InsertOrAssign(id, entity);
    ++m_idIndexEdits;
    AppendToList(entity, m_firstRoot, m_lastRoot);
    return entity;
}

EntityHandle Scene::CreateEntity(core::BasicStringView<char8_t> name)
{
    for (;;)
    {
        core::Guid const id = core::Guid::Generate(m_idGenerator);
        EntityHandle const* mapped = m_idIndex.Find(id);
        if (mapped == nullptr)
            return CreateEntityInternal(id, name);
        if (!IsValid(*mapped))
        {
            m_idIndex.Remove(id);
            return CreateEntityInternal(id, name);
        }
    }
}

EntityHandle Scene::CreateEntity(core::Guid const& id, core::BasicStringView<char8_t> name)
{
    return CreateEntityInternal(id, name);
}

void Scene::ReserveEntities(u32 count)
{
    // Free slots are taken first; only the rest grows the arrays.
    usize const fresh = count > m_freeList.Size() ? count - m_freeList.Size() : 0;
    usize const slots = m_slots.Size() + fresh;
    m_slots.ReserveForGrowth(slots);
    m_liveGenerations.ReserveForGrowth(slots);
    m_effectiveActive.ReserveForGrowth(slots);
    m_transforms.ReserveForGrowth(slots);
    m_worlds.ReserveForGrowth(slots);
    m_links.ReserveForGrowth(slots);
    m_transformFlags.ReserveForGrowth(slots);
    m_cachedWorldGenerations.ReserveForGrowth(slots);
    m_idIndex.Reserve(m_idIndex.Size() + count);
}

// The fresh slot's records as the making, SetActive(entity, true) and
// SetLocalTransform leave them: the transform set and the entity dirty,
// without children to mark. Built from the transform, not value-initialized
// and then overwritten: that zeroes the whole record first. Linked where
// SetParentFromRecord would put it, so that a child never passes through
// the roots.
[[gnu::always_inline]] inline bool Scene::AppendFreshFromRecord(core::Guid const& id,
                                                                core::BasicStringView<char8_t> name,
                                                                core::Transform const& local, EntityHandle parent,
                                                                EntityHandle& out)
{
    // A fresh slot, as CreateEntityInternal would take it: generation 1.
    u32 const index = static_cast<u32>(m_slots.Size());
    EntityHandle const entity{index, 1};
    bool inserted = false;
    out = m_idIndex.FindOrInsert(id, entity, inserted);
    if (!inserted)
        return false;
    EntitySlot& slot = m_slots.EmplaceBack();
    slot.generation = 1;
    slot.alive = true;
    slot.active = true;
    slot.id = id;
    slot.name.Assign(name);
    m_liveGenerations.PushBack(1);
    // Active itself, so active in effect unless its parent is not.
    m_effectiveActive.PushBack(parent.IsNull() || m_effectiveActive.Data()[parent.index] != 0 ? 1 : 0);
    // Made where it lies: a temporary passed to the append was assembled on
    // the stack with stores its copy could not read back from, which held
    // the copy until every store before it, to lines not yet in cache, was
    // done.
    if (TransformData* const transform = m_transforms.AppendUninitialized(1)) [[likely]]
        ::new (static_cast<void*>(transform)) TransformData{local};
    // A large load's matrices would be stores to lines it never reads.
    m_worlds.AppendUninitialized(1);
    m_links.EmplaceBack();
    m_transformFlags.PushBack(kDirty | kWorldUnset);
    m_cachedWorldGenerations.PushBack(0);
    ++m_entityCount;
    ++m_revision;
    ++m_idIndexEdits;
    EntityLinks* const links = m_links.Data();
    if (parent.IsNull())
    {
        AppendLinked(links, entity, m_firstRoot, m_lastRoot);
    }
    else
    {
        links[index].parent = parent;
        AppendLinked(links, entity, links[parent.index].firstChild, links[parent.index].lastChild);
        // The link's own change.
        ++m_revision;
    }
    out = entity;
    return true;
}

EntityHandle Scene::CreateEntityFromRecord(core::Guid const& id, core::BasicStringView<char8_t> name, bool active,
                                           core::Transform const& local)
{
    // A reused slot, or an inactive entity whose change calls the systems'
    // hooks, goes through the calls themselves.
    if (!m_freeList.IsEmpty() || !active)
    {
        if (IsValid(FindEntity(id)))
            return kInvalidEntity;
        EntityHandle const entity = CreateEntityInternal(id, name);
        SetActive(entity, active);
        SetLocalTransform(entity, local);
        return entity;
    }
    EntityHandle made;
    if (AppendFreshFromRecord(id, name, local, kInvalidEntity, made))
        return made;
    // `made` is what the index holds.
    if (IsValid(made))
        return kInvalidEntity;
    // A stale entry: FindEntity drops it, and the making enters the id again.
    m_idIndex.Remove(id);
    made = CreateEntityInternal(id, name);
    SetLocalTransform(made, local);
    return made;
}

EntityHandle Scene::CreateEntityFromRecordUnder(core::Guid const& id, core::BasicStringView<char8_t> name,
                                                core::Transform const& local, EntityHandle parent)
{
    // A fresh entity is a dirty leaf that cannot be above its parent: what
    // SetParentFromRecord does for it is to append it to the children.
    if (m_freeList.IsEmpty() && IsValid(parent))
    {
        EntityHandle made;
        if (AppendFreshFromRecord(id, name, local, parent, made))
            return made;
    }
    EntityHandle const entity = CreateEntityFromRecord(id, name, true, local);
    if (!entity.IsNull())
        SetParentFromRecord(entity, parent);
    return entity;
}

void Scene::SetParentFromRecord(EntityHandle child, EntityHandle parent)
{
    if (parent.IsNull())
    {
        SetParent(child, parent);
        return;
    }
    if (!IsValid(child) || !IsValid(parent) || parent == child)
        return;
    EntityLinks* const links = m_links.Data();
    for (EntityHandle up = parent; IsValid(up); up = links[up.index].parent)
        if (up == child)
            return;
    RemoveFromParent(child);
    EntityLinks& record = links[child.index];
    record.parent = parent;
    AppendToList(child, links[parent.index].firstChild, links[parent.index].lastChild);
    // MarkDirty returns at once for a dirty entity.
    if ((m_transformFlags.Data()[child.index] & kDirty) == 0)
        MarkDirty(child);
    // RefreshEffectiveActive: a leaf's own flag is all.
    if (!IsValid(record.firstChild))
        m_effectiveActive.Data()[child.index] =
            m_slots.Data()[child.index].active && m_effectiveActive.Data()[parent.index] != 0 ? 1 : 0;
    else
        RefreshEffectiveActive(child);
    ++m_revision;
}

EntityHandle Scene::FindEntity(core::Guid const& id)
{
    EntityHandle const* mapped = m_idIndex.Find(id);
    if (mapped == nullptr)
        return kInvalidEntity;
    if (!IsValid(*mapped))
    {
        m_idIndex.Remove(id);
        return kInvalidEntity;
    }
    return *mapped;
}

core::Guid Scene::GetEntityId(EntityHandle entity) const
{
    return IsValid(entity) ? m_slots[entity.index].id : core::Guid();
}

core::BasicStringView<char8_t> Scene::GetEntityName(EntityHandle entity) const
{
    return IsValid(entity) ? m_slots[entity.index].name.View() : core::BasicStringView<char8_t>();
}

void Scene::SetEntityName(EntityHandle entity, core::BasicStringView<char8_t> name)
{
    if (!IsValid(entity))
        return;
    m_slots[entity.index].name = core::BasicString<char8_t>(name);
    ++m_revision;
}

bool Scene::IsActive(EntityHandle entity) const
{
    return IsValid(entity) && m_slots[entity.index].active;
}

void Scene::SetActive(EntityHandle entity, bool active)
{
    if (!IsValid(entity) || m_slots[entity.index].active == active)
        return;
    m_slots[entity.index].active = active;
    RefreshEffectiveActive(entity);
    ++m_revision;
    NotifyEntityActiveChanged(entity, active);
}

void Scene::RefreshEffectiveActive(EntityHandle entity)
{
    if (!IsValid(entity))
        return;
    EntityHandle const parent = m_links[entity.index].parent;
    bool const inherited = parent.IsNull() ? true : m_effectiveActive[parent.index] != 0;
    // A leaf, as most entities placed by a load are: its own flag is all.
    if (!IsValid(m_links[entity.index].firstChild))
    {
        m_effectiveActive[entity.index] = m_slots[entity.index].active && inherited ? 1 : 0;
        return;
    }
    // Kept for its capacity: the refresh calls no hook, so it never nests.
    core::Array<ActiveRefresh>& stack = m_activeStack;
    stack.Clear();
    stack.Reserve(8);
    stack.PushBack({entity.index, inherited});
    while (!stack.IsEmpty())
    {
        ActiveRefresh const top = stack.Back();
        stack.PopBack();
        EntitySlot& slot = m_slots[top.index];
        bool const value = slot.active && top.inherited;
        // An inactive entity already marked inactive has an inactive subtree.
        u8& effective = m_effectiveActive[top.index];
        if (!slot.active && (effective != 0) == value)
            continue;
        effective = value ? 1 : 0;
        for (EntityHandle child = m_links[top.index].firstChild; IsValid(child);
             child = m_links[child.index].nextSibling)
            stack.PushBack({child.index, value});
    }
}

EntityHandle Scene::GetParent(EntityHandle entity) const
{
    return IsValid(entity) ? m_links[entity.index].parent : kInvalidEntity;
}

EntityHandle Scene::GetFirstChild(EntityHandle entity) const
{
    return IsValid(entity) ? m_links[entity.index].firstChild : kInvalidEntity;
}

EntityHandle Scene::GetNextSibling(EntityHandle entity) const
{
    return IsValid(entity) ? m_links[entity.index].nextSibling : kInvalidEntity;
}

u32 Scene::GetChildCount(EntityHandle entity) const
{
    if (!IsValid(entity))
        return 0;
    u32 count = 0;
    for (EntityHandle child = m_links[entity.index].firstChild; IsValid(child);
         child = m_links[child.index].nextSibling)
        ++count;
    return count;
}

void Scene::RemoveFromParent(EntityHandle entity)
{
    EntityLinks& record = m_links[entity.index];
    EntityHandle const previous = record.previousSibling;
    EntityHandle const next = record.nextSibling;
    if (!previous.IsNull())
        m_links[previous.index].nextSibling = next;
    if (!next.IsNull())
        m_links[next.index].previousSibling = previous;
    EntityHandle* first = &m_firstRoot;
    EntityHandle* last = &m_lastRoot;
    if (!record.parent.IsNull())
    {
        first = &m_links[record.parent.index].firstChild;
        last = &m_links[record.parent.index].lastChild;
    }
    if (*first == entity)
        *first = next;
    if (*last == entity)
        *last = previous;
    record.parent = kInvalidEntity;
    record.nextSibling = kInvalidEntity;
    record.previousSibling = kInvalidEntity;
}

void Scene::AppendToList(EntityHandle entity, EntityHandle& first, EntityHandle& last)
{
    AppendLinked(m_links.Data(), entity, first, last);
}

void Scene::SetParent(EntityHandle child, EntityHandle parent)
{
    if (!IsValid(child))
        return;
    if (!parent.IsNull())
    {
        if (!IsValid(parent) || parent == child)
            return;
        for (EntityHandle up = parent; IsValid(up); up = m_links[up.index].parent)
            if (up == child)
                return;
    }
    RemoveFromParent(child);
    m_links[child.index].parent = parent;
    if (parent.IsNull())
        AppendToList(child, m_firstRoot, m_lastRoot);
    else
        AppendToList(child, m_links[parent.index].firstChild, m_links[parent.index].lastChild);
    MarkDirty(child);
    RefreshEffectiveActive(child);
    ++m_revision;
}

void Scene::SetParent(EntityHandle child, EntityHandle parent, bool keepWorld)
{
    if (!keepWorld)
    {
        SetParent(child, parent);
        return;
    }
    if (!IsValid(child))
        return;
    core::Float4x4 const world = ComposeWorldMatrix(child);
    u64 const revision = m_revision;
    SetParent(child, parent);
    if (m_revision != revision)
        ApplyWorldAsLocal(child, world);
}

void Scene::MoveBefore(EntityHandle entity, EntityHandle sibling)
{
    if (!IsValid(entity) || !IsValid(sibling) || entity == sibling)
        return;
    if (m_links[sibling.index].previousSibling == entity)
        return;
    EntityHandle const parent = m_links[sibling.index].parent;
    for (EntityHandle up = parent; IsValid(up); up = m_links[up.index].parent)
        if (up == entity)
            return;
    RemoveFromParent(entity);
    EntityLinks& record = m_links[entity.index];
    EntityHandle const previous = m_links[sibling.index].previousSibling;
    record.parent = parent;
    record.nextSibling = sibling;
    record.previousSibling = previous;
    if (!previous.IsNull())
        m_links[previous.index].nextSibling = entity;
    else if (parent.IsNull())
        m_firstRoot = entity;
    else
        m_links[parent.index].firstChild = entity;
    m_links[sibling.index].previousSibling = entity;
    MarkDirty(entity);
    RefreshEffectiveActive(entity);
    ++m_revision;
}

void Scene::MoveBefore(EntityHandle entity, EntityHandle sibling, bool keepWorld)
{
    if (!keepWorld)
    {
        MoveBefore(entity, sibling);
        return;
    }
    if (!IsValid(entity))
        return;
    core::Float4x4 const world = ComposeWorldMatrix(entity);
    u64 const revision = m_revision;
    MoveBefore(entity, sibling);
    if (m_revision != revision)
        ApplyWorldAsLocal(entity, world);
}

bool Scene::IsDescendantOf(EntityHandle entity, EntityHandle ancestor) const
{
    for (EntityHandle up = entity; IsValid(up); up = m_links[up.index].parent)
        if (up == ancestor)
            return true;
    return false;
}

EntityHandle Scene::FindEntityByName(core::BasicStringView<char8_t> name) const
{
    for (u32 index = 0; index < m_slots.Size(); ++index)
        if (m_slots[index].alive && m_slots[index].name.View() == name)
            return HandleAt(index);
    return kInvalidEntity;
}

EntityHandle Scene::FindChildByName(EntityHandle parent, core::BasicStringView<char8_t> name) const
{
    EntityHandle child = m_firstRoot;
    if (!parent.IsNull())
    {
        if (!IsValid(parent))
            return kInvalidEntity;
        child = m_links[parent.index].firstChild;
    }
    for (; IsValid(child); child = m_links[child.index].nextSibling)
        if (m_slots[child.index].name.View() == name)
            return child;
    return kInvalidEntity;
}

EntityHandle Scene::FindEntityByPath(core::BasicStringView<char8_t> path) const
{
    EntityHandle current = kInvalidEntity;
    bool matchedAny = false;
    usize start = 0;
    while (start <= path.Size())
    {
        usize end = start;
        while (end < path.Size() && path[end] != u8'/')
            ++end;
        if (end > start)
        {
            current = FindChildByName(current, path.SubStr(start, end - start));
            if (current.IsNull())
                return kInvalidEntity;
            matchedAny = true;
        }
        start = end + 1;
    }
    return matchedAny ? current : kInvalidEntity;
}

void Scene::DestroyEntity(EntityHandle entity)
{
    if (!IsValid(entity))
        return;
    m_pendingDestroys.PushBack(entity);
    if (m_updating)
        return;
    if (IsDeferringOnRun())
    {
        QueueRunFlush();
        return;
    }
    ProcessPendingDestroys();
}

void Scene::QueueRunFlush()
{
    if (m_run == nullptr || m_runFlushQueued)
        return;
    m_runFlushQueued = true;
    m_run->Mutations().Enqueue(this,
                               [this]
                               {
                                   m_runFlushQueued = false;
                                   ProcessPendingDestroys();
                               });
}

bool Scene::IsDeferringOnRun() const
{
    return m_run != nullptr && m_run->Mutations().IsDeferring();
}

void Scene::ProcessPendingDestroys()
{
    bool const wasUpdating = m_updating;
    m_updating = true;
    while (!m_leavingManagers.IsEmpty() || !m_pendingDestroys.IsEmpty())
    {
        core::Array<ComponentManagerBase*> managers(std::move(m_leavingManagers));
        for (ComponentManagerBase* manager : managers)
            manager->RemoveLeaving();
        core::Array<EntityHandle> destroys(std::move(m_pendingDestroys));
        for (EntityHandle entity : destroys)
            if (IsValid(entity))
                DestroyEntityImmediate(entity);
    }
    if (!wasUpdating)
        m_updating = false;
}

void Scene::DestroyEntityImmediate(EntityHandle entity)
{
    if (!IsValid(entity))
        return;
    // Post-order over an explicit path from the entity down, so that any
    // depth is destroyed: each child's whole subtree before the next child,
    // every entity after its descendants. Hooks may destroy entities of their
    // own, so every entity is checked again when the walk comes back to it.
    core::Array<EntityHandle> path;
    path.PushBack(entity);
    while (!path.IsEmpty())
    {
        EntityHandle const current = path.Back();
        if (!IsValid(current))
        {
            path.PopBack();
            continue;
        }
        EntityLinks& record = m_links[current.index];
        EntityHandle const child = record.firstChild;
        if (IsValid(child))
        {
            path.PushBack(child);
            continue;
        }
        if (!child.IsNull())
        {
            record.firstChild = kInvalidEntity;
            record.lastChild = kInvalidEntity;
        }
        path.PopBack();
        DestroyOne(current);
    }
}

void Scene::DestroyOne(EntityHandle entity)
{
    RemoveFromParent(entity);
    NotifyEntityDestroyed(entity);
    if (!IsValid(entity))
        return;
    EntitySlot& slot = m_slots[entity.index];
    EntityHandle const* mapped = m_idIndex.Find(slot.id);
    if (mapped != nullptr && *mapped == entity)
    {
        m_idIndex.Remove(slot.id);
        ++m_idIndexEdits;
    }
    slot.alive = false;
    m_liveGenerations[entity.index] = 0;
    slot.active = false;
    slot.name.Clear();
    slot.id = core::Guid();
    m_freeList.PushBack(entity.index);
    --m_entityCount;
    ++m_revision;
    ResetTransform(entity.index);
}

} // namespace foundation::scene
