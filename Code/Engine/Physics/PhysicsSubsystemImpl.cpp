/*
 * Ties physics to the scenes of the program. A scene whose systems are ready gets the shared
 * contact listener list set on its PhysicsSceneSystem and joins m_scenes, which Update walks to
 * apply interpolation until OnDestroying takes the scene out. Listeners may leave while contacts
 * are being dispatched, because the list then keeps holes that EndDispatch closes. PhysicsDomain
 * bundles the scene managers, reflection, script facade and resources into one module description.
 */
#include "Engine/Physics/PhysicsSubsystem.h"

#include "Engine/Domain/DomainModule.h"
#include "Engine/Physics/PhysicsReflection.h"
#include "Engine/Physics/PhysicsSceneSystem.h"
#include "Engine/Physics/PhysicsScriptFacade.h"
#include "Engine/Render/RenderSubsystem.h"
#include "Engine/Scene/SceneSubsystem.h"
#include "Foundation/Physics/Resource/PhysicsResource.h"
#include "Foundation/Profiler/ScopedProfile.h"
#include "Foundation/Runtime/SubsystemManager.h"
#include "Foundation/Scene/Scene.h"

namespace engine::physics
{

// Null and already registered listeners are ignored, so a single Remove is enough to take a
// listener out.
void ContactListenerList::Add(IContactListener* listener)
{
    if (listener == nullptr)
        return;
    for (IContactListener* registered : entries)
        if (registered == listener)
            return;
    entries.PushBack(listener);
}

void ContactListenerList::Remove(IContactListener* listener)
{
    if (listener == nullptr)
        return;
    for (core::usize i = 0; i < entries.Size(); ++i)
    {
        if (entries[i] != listener)
            continue;
        // A dispatch in progress may be walking entries by index, so the slot is blanked instead
        // of erased; erasing would shift later listeners down and one could be skipped. Whoever
        // walks the list has to pass over null.
        if (dispatchDepth > 0)
        {
            entries[i] = nullptr;
            holes = true;
        }
        else
        {
            entries.RemoveAt(i);
        }
        return;
    }
}

// Dispatches can nest, and only the outermost end compacts, since an outer walk still relies on
// its indices. With entries {A, null, B}, A stays at 0, B moves to 1, kept ends at 2 and Resize
// cuts the tail, so the order survives.
void ContactListenerList::EndDispatch()
{
    if (dispatchDepth > 0)
        --dispatchDepth;
    if (dispatchDepth > 0 || !holes)
        return;
    holes = false;
    core::usize kept = 0;
    for (core::usize i = 0; i < entries.Size(); ++i)
        if (entries[i] != nullptr)
            entries[kept++] = entries[i];
    entries.Resize(kept);
}

void PhysicsSubsystem::RegisterContactListener(IContactListener* listener)
{
    m_contactListeners.Add(listener);
}

void PhysicsSubsystem::UnregisterContactListener(IContactListener* listener)
{
    m_contactListeners.Remove(listener);
}

void PhysicsSubsystem::OnInit()
{
    RegisterPhysicsComponentReflection();
}

void PhysicsSubsystem::OnReady()
{
    if (Manager() == nullptr)
        return;
    if (auto* scenes = Manager()->GetSubsystem<engine::scene::SceneSubsystem>())
    {
        scenes->RegisterObserver(this, foundation::scene::SceneLifecycleStage{1});
        scenes->RegisterObserver(this, foundation::scene::SceneLifecycleStage{2});
    }
}

void PhysicsSubsystem::OnShutdown()
{
    if (Manager() == nullptr)
        return;
    if (auto* scenes = Manager()->GetSubsystem<engine::scene::SceneSubsystem>())
        scenes->UnregisterObserver(this);
}

void PhysicsSubsystem::OnSystemsReady(foundation::scene::Scene& scene)
{
    PhysicsSceneSystem* system = scene.GetSystem<PhysicsSceneSystem>();
    if (system == nullptr)
        return;
    // The system gets a pointer to the list, so listeners registered later reach this scene as
    // well.
    system->SetContactListeners(&m_contactListeners);
    m_scenes.PushBack(SceneEntry{&scene, system});
}

// Entries hold raw pointers that Update dereferences, so a scene's entry must go before the scene
// does.
void PhysicsSubsystem::OnDestroying(foundation::scene::Scene& scene)
{
    for (core::usize i = 0; i < m_scenes.Size(); ++i)
    {
        if (m_scenes[i].scene != &scene)
            continue;
        m_scenes.RemoveAt(i);
        return;
    }
}

void PhysicsSubsystem::Update(float dt)
{
    (void)dt;
    if (Manager() == nullptr)
        return;
    auto* render = Manager()->GetSubsystem<engine::render::RenderSubsystem>();
    foundation::profiler::ScopedProfile const profile("Physics.Interpolate");
    for (SceneEntry const& entry : m_scenes)
    {
        // The blend factor is the scene's own FixedAlpha, which is why dt goes unused. Without a
        // render subsystem this still runs and only the debug drawing drops out.
        entry.system->ApplyInterpolation(entry.scene->FixedAlpha());
        if (render != nullptr && entry.system->Settings().debugDraw)
            DrawPhysicsDebug(*entry.system, render->DebugScene(*entry.scene));
    }
}

// OnSystemsReady finds PhysicsSceneSystem by type and passes over a scene that lacks it, so
// leaving it out here would exclude the scene from contact listeners and interpolation.
void AddPhysicsSceneManagers(foundation::scene::Scene& scene)
{
    scene.AddSystem<RigidBodyComponentManager>();
    scene.AddSystem<ColliderComponentManager>();
    scene.AddSystem<JointComponentManager>();
    scene.AddSystem<CharacterComponentManager>();
    scene.AddSystem<PhysicsSceneSystem>();
}

namespace
{

foundation::resource::ResourceModule const* const kResources[] = {&foundation::physics::kPhysicsResourceModule};

} // namespace

engine::DomainModule const& PhysicsDomain()
{
    // Built on the first call and shared by later ones. The resource span points at kResources,
    // which has static storage, and its count of 1 must follow that array's length.
    static engine::DomainModule const kModule{
        .name = core::BasicStringView<char8_t>(u8"physics", 7),
        .dependsOn = {},
        .addSceneManagers = &AddPhysicsSceneManagers,
        .registerComponentReflection = &RegisterPhysicsComponentReflection,
        .registerScriptFacades = &RegisterPhysicsScriptFacade,
        .resources = core::Span<foundation::resource::ResourceModule const* const>(kResources, 1),
    };
    return kModule;
}

} // namespace engine::physics
