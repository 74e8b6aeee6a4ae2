// The scene's systems and component managers, the frame update with its
// phases, the fixed step, deferred component removal, component references
// and the run binding.
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Run/Run.h"
#include "Foundation/Run/RunMutations.h"
#include "Foundation/Scene/ComponentManager.h"
#include "Foundation/Scene/Scene.h"

#include <cstring>

namespace foundation::scene
{

namespace
{

// Stored as raw bytes inside the Variant and read back with memcpy, so it has to stay trivially
// copyable and fit the inline space that the assertion below checks.
struct ComponentRefContext
{
    EntityHandle entity;
    ComponentManagerBase* manager;
    Scene* scene;
};
static_assert(sizeof(ComponentRefContext) <= core::Variant::kInlineSize);

// Checks from the outside in: the life record first, since the scene pointer in the context may be
// used only while the scene lives, then the manager's presence, and only then the manager itself.
// The component is looked up by entity on each resolve, so no component address is stored.
void const* ResolveComponentRef(core::Variant const& variant)
{
    auto const* life = static_cast<SceneLife const*>(variant.ResolveAnchor());
    if (life == nullptr || life->Get() == nullptr)
        return nullptr;
    ComponentRefContext context;
    std::memcpy(&context, variant.ResolveContext().Data(), sizeof(context));
    // The manager may have been removed from a scene that still lives.
    bool present = false;
    for (SceneSystem* system : context.scene->OrderedSystems())
        present = present || system == context.manager;
    if (!present)
        return nullptr;
    return context.manager->GetComponentInstance(context.entity).Pointer();
}

} // namespace

// The hook runs last, when the system can already be found by type and has its place in the update
// order. The dispatch guard covers a system that removes itself inside OnSceneCreate: it is
// retired, not destroyed under its own call.
void Scene::RegisterSystem(core::UniquePtr<SceneSystem> owned, u64 typeId)
{
    SceneSystem* system = owned.Get();
    m_systems.PushBack(std::move(owned));
    m_systemsByType.InsertOrAssign(typeId, system);
    InsertSortedSystem(system);
    SystemDispatch const dispatch(*this);
    system->OnSceneCreate(*this);
}

// Only the end of the outermost dispatch destroys retired systems; an outer pass may still be
// inside a method of one of them.
Scene::SystemDispatch::~SystemDispatch()
{
    if (--m_scene.m_systemDispatchDepth != 0 || m_scene.m_retiredSystems.IsEmpty())
        return;
    // Moved out first: a system's destructor may reach the scene again.
    core::Array<core::UniquePtr<SceneSystem>> retired(std::move(m_scene.m_retiredSystems));
    retired.Clear();
}

// Steps the new system down from the end past each one with a higher order. With orders 0, 5 and
// 10, a new 5 passes the 10 and stops behind the old 5, because the test is strict.
void Scene::InsertSortedSystem(SceneSystem* system)
{
    m_orderedSystems.PushBack(system);
    int const order = system->UpdateOrder();
    for (usize i = m_orderedSystems.Size() - 1; i > 0 && order < m_orderedSystems[i - 1]->UpdateOrder(); --i)
    {
        m_orderedSystems[i] = m_orderedSystems[i - 1];
        m_orderedSystems[i - 1] = system;
    }
}

// Takes the raw pointers out of the type map, the leaving list and the update order before the
// owner lets go. False means that no system is mapped to this type id.
bool Scene::RemoveSystem(u64 typeId)
{
    SceneSystem* const* mapped = m_systemsByType.Find(typeId);
    if (mapped == nullptr)
        return false;
    SceneSystem* system = *mapped;
    m_systemsByType.Remove(typeId);
    if (ComponentManagerBase* manager = system->AsComponentManager())
    {
        for (usize i = m_leavingManagers.Size(); i-- > 0;)
            if (m_leavingManagers[i] == manager)
                m_leavingManagers.RemoveAt(i);
    }
    for (usize i = 0; i < m_orderedSystems.Size(); ++i)
    {
        if (m_orderedSystems[i] == system)
        {
            m_orderedSystems.RemoveAt(i);
            break;
        }
    }
    // Tells passes under way that their copied pointers must be checked again, see StillHas.
    ++m_systemRemovals;
    for (usize i = 0; i < m_systems.Size(); ++i)
    {
        if (m_systems[i].Get() == system)
        {
            // Inside a dispatch the system may be running right now, so ownership moves to the
            // retired list and RemoveAt drops only the emptied slot. Otherwise RemoveAt destroys
            // the system here.
            if (m_systemDispatchDepth != 0)
                m_retiredSystems.PushBack(std::move(m_systems[i]));
            m_systems.RemoveAt(i);
            break;
        }
    }
    return true;
}

ComponentManagerBase* Scene::FindManagerByComponentType(core::TypeInfo const& type) const
{
    for (SceneSystem* system : m_orderedSystems)
    {
        ComponentManagerBase* manager = system->AsComponentManager();
        if (manager == nullptr)
            continue;
        core::TypeInfo const* componentType = manager->ComponentType();
        if (componentType != nullptr && componentType->id == type.id)
            return manager;
    }
    return nullptr;
}

ComponentManagerBase* Scene::FindManagerBySerializationId(core::BasicStringView<char8_t> id) const
{
    for (SceneSystem* system : m_orderedSystems)
    {
        ComponentManagerBase* manager = system->AsComponentManager();
        if (manager != nullptr && manager->IsSerializable() && manager->SerializationTypeId() == id)
            return manager;
    }
    return nullptr;
}

// True means that the removal is done or booked, so the component may still be there afterwards.
// During an update or with run deferral it is only marked, and its manager is listed once however
// many components leave.
bool Scene::RemoveComponent(ComponentManagerBase& manager, EntityHandle entity)
{
    if (!manager.HasComponent(entity))
        return false;
    if (!IsDeferringOnRun() && !m_updating)
    {
        manager.RemoveComponent(entity);
        return true;
    }
    manager.MarkLeaving(entity);
    bool listed = false;
    for (ComponentManagerBase* leaving : m_leavingManagers)
        listed = listed || leaving == &manager;
    if (!listed)
        m_leavingManagers.PushBack(&manager);
    if (!m_updating)
        QueueRunFlush();
    return true;
}

core::Variant Scene::MakeComponentRef(EntityHandle entity, core::TypeInfo const& type)
{
    ComponentManagerBase* manager = FindManagerByComponentType(type);
    if (manager == nullptr)
        return {};
    ComponentRefContext const context{entity, manager, this};
    core::Variant reference = core::Variant::Resolving(&type, &ResolveComponentRef, &context, sizeof(context));
    reference.RetainAnchor(m_life.Get());
    return reference;
}

void Scene::SnapshotSystems(core::Array<SceneSystem*>& out) const
{
    out.Clear();
    out.Reserve(m_orderedSystems.Size());
    for (SceneSystem* system : m_orderedSystems)
        out.PushBack(system);
}

// With no removal since the snapshot the pointer must still be good, which spares the search in
// the usual case. The search compares addresses; that holds during a dispatch because retired
// systems keep their memory, so no new system can take the same address.
bool Scene::StillHas(SceneSystem* system, u64 removalsAtSnapshot) const
{
    if (m_systemRemovals == removalsAtSnapshot)
        return true;
    for (SceneSystem* present : m_orderedSystems)
        if (present == system)
            return true;
    return false;
}

template <class Visit>
void Scene::ForEachSystemOfThePass(Visit const& visit)
{
    // A copy: hooks may add or remove systems, and one added now joins from
    // the next pass on; one removed meanwhile is skipped. Kept on the stack:
    // notices come per entity.
    constexpr usize kOnStack = 32;
    SystemDispatch const dispatch(*this);
    u64 const removals = m_systemRemovals;
    usize const count = m_orderedSystems.Size();
    auto walk = [&](SceneSystem* const* systems)
    {
        for (usize i = 0; i < count; ++i)
            if (StillHas(systems[i], removals))
                visit(*systems[i]);
    };
    if (count <= kOnStack)
    {
        SceneSystem* systems[kOnStack];
        for (usize i = 0; i < count; ++i)
            systems[i] = m_orderedSystems[i];
        walk(systems);
        return;
    }
    core::Array<SceneSystem*> systems;
    SnapshotSystems(systems);
    walk(systems.Data());
}

// World matrices are brought up to date and the flags set first, so that OnSceneStarted sees a
// running scene. A second call does nothing until Stop.
void Scene::Start()
{
    if (m_started)
        return;
    UpdateTransforms();
    m_started = true;
    m_simulationEnabled = true;
    ForEachSystemOfThePass([](SceneSystem& system) { system.OnSceneStarted(); });
}

void Scene::Stop()
{
    if (!m_started)
        return;
    ForEachSystemOfThePass([](SceneSystem& system) { system.OnSceneStopped(); });
    m_started = false;
}

void Scene::NotifyEntityDestroyed(EntityHandle entity)
{
    ForEachSystemOfThePass([&](SceneSystem& system) { system.OnEntityDestroyed(entity); });
}

void Scene::NotifyEntityActiveChanged(EntityHandle entity, bool active)
{
    ForEachSystemOfThePass([&](SceneSystem& system) { system.OnEntityActiveChanged(entity, active); });
}

// The simulation flag is read for each system in turn, so a hook that switches it affects the
// systems after it in the same phase.
void Scene::RunPhase(ScenePhase phase, float dt)
{
    ForEachSystemOfThePass(
        [&](SceneSystem& system)
        {
            if (!system.IsSimulationOnly() || m_simulationEnabled)
                system.OnUpdate(phase, dt);
        });
}

void Scene::FixedUpdate(float step)
{
    ForEachSystemOfThePass(
        [&](SceneSystem& system)
        {
            if (!system.IsSimulationOnly() || m_simulationEnabled)
                system.OnFixedUpdate(step);
        });
}

void Scene::InitializePendingComponents()
{
    ForEachSystemOfThePass(
        [](SceneSystem& system)
        {
            if (ComponentManagerBase* manager = system.AsComponentManager())
                manager->InitializePendingComponents();
        });
}

void Scene::Update(float dt)
{
    m_updating = true;
    InitializePendingComponents();
    for (u8 phase = 1; phase <= 4; ++phase)
        RunPhase(ScenePhase{phase}, dt);
    // Between the phases, so that phase 6 reads world matrices that include what phases 1 to 4
    // moved.
    UpdateTransforms();
    RunPhase(ScenePhase{6}, dt);
    m_updating = false;
    ProcessPendingDestroys();
}

// When called from inside an update, the flag stays set and the pending destroys are left to the
// outer call; otherwise both are settled here. With no step due, FixedUpdate does not run but the
// alpha is still refreshed.
u32 Scene::AdvanceTime(float dt)
{
    u32 const steps = m_stepper.Advance(dt);
    bool const wasUpdating = m_updating;
    m_updating = true;
    for (u32 i = 0; i < steps; ++i)
        FixedUpdate(m_stepper.step);
    m_fixedAlpha = m_stepper.Alpha();
    if (!wasUpdating)
    {
        m_updating = false;
        ProcessPendingDestroys();
    }
    return steps;
}

void Scene::SetFixedTiming(float step, u32 maxSteps)
{
    m_stepper.step = step;
    m_stepper.maxSteps = maxSteps;
}

// Work queued with the former run is cancelled there, so the queued mark is cleared too and the
// next deferred removal queues afresh.
void Scene::SetRun(run::IRun* run)
{
    if (m_run != nullptr && m_run != run)
        m_run->Mutations().Cancel(this);
    m_runFlushQueued = false;
    m_run = run;
}

messaging::EventBus* Scene::Events() const
{
    return m_run != nullptr ? &m_run->Events() : nullptr;
}

} // namespace foundation::scene
