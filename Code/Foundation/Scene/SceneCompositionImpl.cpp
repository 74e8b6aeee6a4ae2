// Building and instantiating the composition, the process-wide contributions
// and the scene registry.
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/SceneComposition.h"
#include "Foundation/Scene/SceneManager.h"

#include <new>
#include <utility>

namespace foundation::scene
{

namespace
{

// Turns a list of modules into an install order, then runs it against a scene, followed by the
// process-wide contributions. A contribution added later is also pushed into scenes that already
// exist, through a sink that must be set beforehand; removal takes the same route. The registry
// holds the composition and keeps plain pointers to managers and observers, which it never
// deletes, so each must be unregistered before it is destroyed. Its passes walk a copy of the list
// and check this helper's linear search before each call, so callbacks may edit the list.
template <class T>
bool Holds(core::Array<T> const& list, T const& item)
{
    for (T const& held : list)
        if (held == item)
            return true;
    return false;
}

} // namespace

// Repeatedly takes the first remaining module that waits for nothing, then searches again from the
// front. With A depending on C and the input A, B, C, the first pass takes B, the second C, the
// third A. The pointers are dereferenced, so none may be null.
SceneComposition SceneComposition::Build(core::Span<SceneModule const* const> modules)
{
    SceneComposition composition;
    core::Array<SceneModule const*> given;
    for (SceneModule const* module : modules)
        given.PushBack(module);
    // `given` stays complete while this copy shrinks: a dependency absent from `given` is ignored,
    // one present there must be emitted first.
    core::Array<SceneModule const*> remaining(given);
    core::Array<SceneModule const*> emitted;
    while (!remaining.IsEmpty())
    {
        // The size serves as "none found": no valid index equals it, and the inner loop stops once
        // `taken` differs.
        usize taken = remaining.Size();
        for (usize i = 0; i < remaining.Size() && taken == remaining.Size(); ++i)
        {
            bool ready = true;
            for (SceneModule const* dependency : remaining[i]->DependsOn())
                ready = ready && (!Holds(given, dependency) || Holds(emitted, dependency));
            if (ready)
                taken = i;
        }
        if (taken == remaining.Size())
        {
            core::Logf(core::LogLevel::Error, u8"Scene",
                       u8"scene-module dependency CYCLE - emitting '{}' out of order; fix the dependsOn declarations",
                       remaining[0]->Id());
            // Taking the front module guarantees progress: every pass removes one, so the loop
            // ends even with a cycle.
            taken = 0;
        }
        SceneModule const* module = remaining[taken];
        emitted.PushBack(module);
        composition.m_modules.PushBack(
            SceneModule(module->Id(), module->GetInstallFunction(), module->GetRegisterReflectionFunction(), {}));
        remaining.RemoveAt(taken);
    }
    return composition;
}

// Contributions come last, so their installs can rely on what the modules have put into the scene.
void SceneComposition::Instantiate(Scene& scene) const
{
    for (SceneModule const& module : m_modules)
        module.Install(scene);
    SceneModuleContributions::Global().InstallAll(scene);
}

void SceneComposition::RegisterReflection() const
{
    for (SceneModule const& module : m_modules)
        module.RegisterReflection();
    SceneModuleContributions::Global().RegisterAllReflection();
}

SceneModuleContributions& SceneModuleContributions::Global()
{
    static SceneModuleContributions contributions;
    return contributions;
}

void SceneModuleContributions::Add(Contribution const& contribution)
{
    // InstallAll calls `install` unchecked and relies on this refusal of null. A second Add with a
    // known key changes nothing, and the first entry stays.
    if (contribution.key == 0 || contribution.install == nullptr || Contains(contribution.key))
        return;
    // Listed before any install runs, so a nested Add of the same key is refused.
    m_contributions.PushBack(contribution);
    if (contribution.registerReflection != nullptr)
        contribution.registerReflection();
    // The callback is a plain function pointer and cannot capture, so its state travels through
    // `user`. It lives on this stack frame: the sink must make its calls before it returns.
    struct Reach
    {
        SceneModuleContributions* self;
        Contribution contribution;
    } reach{this, contribution};
    ForEachLiveScene(
        [](void* user, Scene& scene)
        {
            auto* state = static_cast<Reach*>(user);
            state->contribution.install(scene);
            // Only scenes that were already live get the hook; InstallAll does not call it.
            if (state->self->m_installHook != nullptr)
                state->self->m_installHook(state->self->m_installHookUser, scene);
        },
        &reach);
    if (m_observer != nullptr)
        m_observer(m_observerUser, contribution.key);
}

void SceneModuleContributions::Remove(u64 key)
{
    for (usize i = 0; i < m_contributions.Size(); ++i)
    {
        if (m_contributions[i].key != key)
            continue;
        // The entry is still listed while the systems go, so an Add of this key from one of their
        // destructors is ignored.
        ForEachLiveScene([](void* user, Scene& scene) { scene.RemoveSystem(*static_cast<u64 const*>(user)); }, &key);
        // Looked up again: the removed systems' destructors may have changed the list.
        for (usize j = 0; j < m_contributions.Size(); ++j)
        {
            if (m_contributions[j].key == key)
            {
                m_contributions.RemoveAt(j);
                break;
            }
        }
        return;
    }
}

bool SceneModuleContributions::Contains(u64 key) const
{
    for (Contribution const& contribution : m_contributions)
        if (contribution.key == key)
            return true;
    return false;
}

void SceneModuleContributions::InstallAll(Scene& scene) const
{
    // By index, with the size read again each time: an install that adds a contribution may move
    // the storage, and the new entry is reached in this same pass.
    for (usize i = 0; i < m_contributions.Size(); ++i)
        m_contributions[i].install(scene);
}

void SceneModuleContributions::RegisterAllReflection() const
{
    for (Contribution const& contribution : m_contributions)
        if (contribution.registerReflection != nullptr)
            contribution.registerReflection();
}

void SceneModuleContributions::SetLiveSceneSink(LiveSceneSink sink, void* user) noexcept
{
    m_sink = sink;
    m_sinkUser = user;
}

void SceneModuleContributions::ForEachLiveScene(SceneCallback callback, void* callbackUser) const
{
    // Without a sink, Add and Remove change the list but reach no live scene.
    if (m_sink != nullptr)
        m_sink(m_sinkUser, callback, callbackUser);
}

void SceneModuleContributions::SetLiveInstallHook(LiveInstallHook hook, void* user) noexcept
{
    m_installHook = hook;
    m_installHookUser = user;
}

void SceneModuleContributions::SetRegistrationObserver(RegistrationObserver observer, void* user) noexcept
{
    m_observer = observer;
    m_observerUser = observer != nullptr ? user : nullptr;
}

void SceneRegistry::SetComposition(SceneComposition composition)
{
    m_composition = std::move(composition);
}

void SceneRegistry::RegisterReflection() const
{
    m_composition.RegisterReflection();
}

// The same observer may be registered once per stage; an exact repeat is ignored.
void SceneRegistry::AddObserver(ISceneObserver* observer, SceneLifecycleStage stage)
{
    if (observer == nullptr)
        return;
    for (ObserverEntry const& entry : m_observers)
        if (entry.observer == observer && entry.stage == stage)
            return;
    int const order = observer->Order();
    m_observers.PushBack({observer, stage});
    m_observerOrders.PushBack(order);
    // Insertion from the back, swapping both arrays together so that index i means the same entry
    // in each. The strict comparison keeps equal orders in registration order: a new 0 added to 0,
    // 5 passes the 5 and stops behind the older 0.
    for (usize i = m_observers.Size() - 1; i > 0 && order < m_observerOrders[i - 1]; --i)
    {
        std::swap(m_observers[i], m_observers[i - 1]);
        std::swap(m_observerOrders[i], m_observerOrders[i - 1]);
    }
}

void SceneRegistry::RemoveObserver(ISceneObserver* observer)
{
    // Backwards, so that a removal does not shift an entry not yet examined past the index.
    for (usize i = m_observers.Size(); i-- > 0;)
    {
        if (m_observers[i].observer == observer)
        {
            m_observers.RemoveAt(i);
            m_observerOrders.RemoveAt(i);
        }
    }
}

void SceneRegistry::Notify(SceneLifecycleStage stage, Scene& scene)
{
    // A copy: observers may register or remove observers while told. One
    // removed before its turn is not told: it may be gone.
    core::Array<ObserverEntry> entries(m_observers);
    for (ObserverEntry const& entry : entries)
    {
        // Entries match on observer and stage together. An observer added during this call is not
        // in the copy and waits for the next notification.
        if (entry.stage != stage || !Holds(m_observers, entry))
            continue;
        switch (static_cast<u8>(stage))
        {
        case 0:
            entry.observer->OnComposing(scene);
            break;
        case 1:
            entry.observer->OnSystemsReady(scene);
            break;
        case 2:
            entry.observer->OnDestroying(scene);
            break;
        default:
            break;
        }
    }
}

void SceneRegistry::RegisterManager(SceneManager* manager)
{
    // A manager listed twice would be driven twice per frame.
    if (manager == nullptr || Holds(m_managers, manager))
        return;
    m_managers.PushBack(manager);
}

void SceneRegistry::UnregisterManager(SceneManager* manager)
{
    // Registration keeps managers unique, so the first match is the only one; an unknown manager
    // is ignored.
    for (usize i = 0; i < m_managers.Size(); ++i)
    {
        if (m_managers[i] == manager)
        {
            m_managers.RemoveAt(i);
            return;
        }
    }
}

void SceneRegistry::BeginFrame(FrameTime const& frameTime)
{
    // A copy; a manager unregistered meanwhile is not driven.
    core::Array<SceneManager*> managers(m_managers);
    for (SceneManager* manager : managers)
        if (Holds(m_managers, manager))
            manager->BeginFrame(frameTime);
}

void SceneRegistry::Update(FrameTime const& frameTime)
{
    // A copy; a manager unregistered meanwhile is not driven.
    core::Array<SceneManager*> managers(m_managers);
    // A manager registered during this pass is first updated by the next call.
    for (SceneManager* manager : managers)
        if (Holds(m_managers, manager))
            manager->Update(frameTime);
}

} // namespace foundation::scene
