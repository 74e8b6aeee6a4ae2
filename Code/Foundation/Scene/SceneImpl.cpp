// The scene table, weak references, and the scene's construction, end,
// identity and stored records.
#include "Foundation/Core/Debug.h"
#include "Foundation/Run/Run.h"
#include "Foundation/Run/RunMutations.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/SceneSystem.h"

#include <atomic>
#include <new>

namespace foundation::scene
{

// Ties scenes to records in one shared table and holds the data a scene owns until a caller claims
// it. Constructing a scene takes a table slot, which weak references store instead of a pointer,
// and the destructor frees that slot before it tears down the systems. A slot carries a generation
// that moves on at each free, so an old slot stops matching once its record is released.
SceneTable& SceneTable::Get()
{
    // Never destroyed: scenes that outlive static destruction still free
    // their slots.
    alignas(SceneTable) static unsigned char storage[sizeof(SceneTable)];
    static SceneTable* const table = ::new (static_cast<void*>(storage)) SceneTable();
    return *table;
}

// Reuses the last freed record before a fresh one. The slot packs the generation above the index:
// generation 3 at index 5 gives 0x0000000300000005. A full table returns 0, which Free ignores.
SceneTable::Slot SceneTable::Take(Scene* scene)
{
    m_mutex.Lock();
    u32 index;
    if (m_freeHead != 0xFFFFFFFFu)
    {
        index = m_freeHead;
        m_freeHead = m_records[index].nextFree;
        m_records[index].nextFree = 0xFFFFFFFFu;
    }
    else if (m_highWater < kCapacity)
    {
        index = m_highWater++;
    }
    else
    {
        m_mutex.Unlock();
        FOUNDATION_ASSERT(false && "more scenes alive at once than SceneTable::kCapacity");
        return 0;
    }
    Record& record = m_records[index];
    record.scene.store(scene, std::memory_order_release);
    ++m_liveCount;
    u32 const generation = record.generation.load(std::memory_order_relaxed);
    m_mutex.Unlock();
    return (static_cast<Slot>(generation) << 32) | index;
}

void SceneTable::Free(Slot slot)
{
    u32 const index = static_cast<u32>(slot & 0xFFFFFFFFu);
    u32 const generation = static_cast<u32>(slot >> 32);
    if (index >= kCapacity || generation == 0)
        return;
    m_mutex.Lock();
    Record& record = m_records[index];
    // A slot freed twice no longer matches the second time, so the record cannot enter the free
    // list twice.
    if (record.generation.load(std::memory_order_relaxed) == generation)
    {
        // Zero is skipped on wrap-around, 0xFFFFFFFF going to 1, because generation 0 means no
        // slot.
        u32 next = generation + 1;
        if (next == 0)
            next = 1;
        record.generation.store(next, std::memory_order_release);
        record.scene.store(nullptr, std::memory_order_release);
        record.nextFree = m_freeHead;
        m_freeHead = index;
        --m_liveCount;
    }
    m_mutex.Unlock();
}

u32 SceneTable::LiveCount() const
{
    m_mutex.Lock();
    u32 const count = m_liveCount;
    m_mutex.Unlock();
    return count;
}

WeakSceneRef::WeakSceneRef(Scene* scene) noexcept : m_slot(scene != nullptr ? scene->TableSlot() : 0) {}

u64 Scene::NextSerial()
{
    static std::atomic<u64> counter{0};
    // fetch_add returns the old value, so the first serial is 1.
    return counter.fetch_add(1) + 1;
}

Scene::Scene(core::IAllocator& allocator, core::BasicStringView<char8_t> name)
    : m_allocator(allocator), m_name(name), m_serial(NextSerial()), m_life(core::MakeRef<SceneLife>(allocator, this)),
      m_tableSlot(SceneTable::Get().Take(this)), m_idGenerator(core::Random::FromSystemEntropy())
{
}

Scene::~Scene()
{
    // Freed first, so the table no longer points at this scene while its systems are destroyed.
    SceneTable::Get().Free(m_tableSlot);
    if (m_life)
        m_life->Clear();
    if (m_run != nullptr)
        m_run->Mutations().Cancel(this);
    // Systems go in the order they were added, before the records they may
    // still look at.
    m_orderedSystems.Clear();
    m_systemsByType.Clear();
    m_leavingManagers.Clear();
    // Resetting one by one fixes the order, front to back. Until the array is cleared, systems
    // already gone leave null entries in it.
    for (core::UniquePtr<SceneSystem>& system : m_systems)
        system.Reset();
    m_systems.Clear();
    m_retiredSystems.Clear();
}

void Scene::SetName(core::BasicStringView<char8_t> name)
{
    m_name = core::BasicString<char8_t>(name);
}

void Scene::SeedIds(u64 seed)
{
    // Replaces the generator seeded from system entropy at construction. The second argument is
    // constant, so the seed alone decides the sequence.
    m_idGenerator = core::Random(seed, 0xda3e39cb94b95bdbull);
}

void Scene::AddPrefabInstance(core::UniquePtr<PrefabInstanceState> state)
{
    // Null is dropped here, which lets the searches by root dereference entries unchecked.
    if (state)
        m_prefabInstances.PushBack(std::move(state));
}

// The scene keeps ownership: the pointer is good only until that instance is removed or cleared.
Scene::PrefabInstanceState* Scene::FindPrefabInstanceByRoot(core::Guid const& root) const
{
    for (core::UniquePtr<PrefabInstanceState> const& state : m_prefabInstances)
        if (state->root == root)
            return state.Get();
    return nullptr;
}

void Scene::RemovePrefabInstance(core::Guid const& root)
{
    for (usize i = 0; i < m_prefabInstances.Size(); ++i)
    {
        if (m_prefabInstances[i]->root == root)
        {
            m_prefabInstances.RemoveAt(i);
            return;
        }
    }
}

void Scene::ClearPrefabInstances()
{
    m_prefabInstances.Clear();
}

void Scene::AddPendingPrefabInstance(core::UniquePtr<PendingPrefabInstance> instance)
{
    if (instance)
        m_pendingPrefabInstances.PushBack(std::move(instance));
}

core::Array<core::UniquePtr<Scene::PendingPrefabInstance>> Scene::TakePendingPrefabInstances()
{
    core::Array<core::UniquePtr<PendingPrefabInstance>> taken(std::move(m_pendingPrefabInstances));
    return taken;
}

void Scene::ForEachPendingPrefabInstance(core::Function<void(PendingPrefabInstance&)> const& function)
{
    // Walks the live array, so the function may edit an instance but must not add or take pending
    // ones.
    for (core::UniquePtr<PendingPrefabInstance>& instance : m_pendingPrefabInstances)
        function(*instance);
}

void Scene::AddUnresolvedComponent(UnresolvedComponent record)
{
    m_unresolvedComponents.PushBack(std::move(record));
}

// Moves out every match and appends it to out, whose earlier contents stay. Walking backwards
// keeps RemoveAt from shifting an unvisited record: with matches at 0 and 2, out receives 2, then
// 0.
void Scene::TakeUnresolvedComponents(core::BasicStringView<char8_t> serializationId,
                                     core::Array<UnresolvedComponent>& out)
{
    for (usize i = m_unresolvedComponents.Size(); i-- > 0;)
    {
        if (m_unresolvedComponents[i].serializationId.View() == serializationId)
        {
            out.PushBack(std::move(m_unresolvedComponents[i]));
            m_unresolvedComponents.RemoveAt(i);
        }
    }
}

void Scene::AddUnresolvedSettings(UnresolvedSettings record)
{
    m_unresolvedSettings.PushBack(std::move(record));
}

// Takes the first match only; without one, out is left untouched.
bool Scene::TakeUnresolvedSettings(core::BasicStringView<char8_t> id, UnresolvedSettings& out)
{
    for (usize i = 0; i < m_unresolvedSettings.Size(); ++i)
    {
        if (m_unresolvedSettings[i].id.View() == id)
        {
            out = std::move(m_unresolvedSettings[i]);
            m_unresolvedSettings.RemoveAt(i);
            return true;
        }
    }
    return false;
}

} // namespace foundation::scene
