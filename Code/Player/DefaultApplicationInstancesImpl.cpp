// The game instances of the default application: the extra instances made
// on request, the load facade installed into every instance's run binding,
// the network start-up and the spawn resolver of networked prefabs.
#include "Engine/Input/InputSubsystem.h"
#include "Engine/Scene/SceneSubsystem.h"
#include "Engine/Script/ScriptSubsystem.h"
#include "Foundation/Content/IContentDatabase.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Run/RunRegistry.h"
#include "Foundation/Scene/Resource/PrefabSpawn.h"
#include "Foundation/Scene/Scene.h"
#include "Player/DefaultApplication.h"

namespace engine::runtime
{

// The scene is started before its simulation is switched on, so nothing is simulated in a scene
// that has not started. A null scene is ignored.
void DefaultApplication::ApplyLoadedSceneActivation(foundation::scene::Scene* scene)
{
    if (scene == nullptr)
        return;
    scene->Start();
    scene->SetSimulationEnabled(true);
}

// The closures keep raw pointers to this application, the instance and the host, so all three must
// stay at their addresses while a script can call the binding. CreateInstance meets this by
// holding each extra instance in its own UniquePtr.
void DefaultApplication::InstallInstanceLoadFacade(GameInstance& instance, fruntime::IApplicationHost& host)
{
    // The call is virtual, so an override such as PlayerApplication's decides how a loaded scene
    // is activated.
    instance.SetSceneActivationPolicy([this](foundation::scene::Scene* scene) { ApplyLoadedSceneActivation(scene); });

    // The database and the resource manager are read when a script calls,
    // not now: start-up makes them later.
    RunScriptBinding& binding = instance.RunBinding();
    GameInstance* const game = &instance;
    // Without the scene's asset or a resource manager no load begins and the script gets 0.
    // Otherwise it gets the id from TrackScriptLoad, which loadProgress, loadComplete and
    // loadFailed take.
    binding.loadSceneAsync = [this, game](core::Guid const& id) -> i32
    {
        foundation::content::IContentDatabase* database = SceneDatabase();
        foundation::resource::ResourceManager* resources = Resources();
        foundation::content::Instance* asset = database != nullptr ? database->GetInstance(id) : nullptr;
        if (asset == nullptr || resources == nullptr)
            return 0;
        return game->TrackScriptLoad(game->LoadSceneAsync(*asset, *resources));
    };
    binding.loadProgress = [game](i32 id) -> double { return game->ScriptLoadProgress(id); };
    binding.loadComplete = [game](i32 id) { return game->ScriptLoadComplete(id); };
    binding.loadFailed = [game](i32 id) { return game->ScriptLoadFailed(id); };
    binding.loadScene = [this, game](core::Guid const& id)
    {
        foundation::content::IContentDatabase* database = SceneDatabase();
        foundation::resource::ResourceManager* resources = Resources();
        foundation::content::Instance* asset = database != nullptr ? database->GetInstance(id) : nullptr;
        // The null tests stand first in the chain, so the load is reached only with both pointers
        // set.
        return asset != nullptr && resources != nullptr && game->LoadSceneForScript(*asset, *resources);
    };
    binding.sceneReady = [game] { return game->SceneReady(); };
    binding.currentScene = [game] { return game->GetScene(); };
    fruntime::IApplicationHost* const exitHost = &host;
    binding.requestExit = [exitHost](i32 code) { exitHost->RequestExit(code); };
    // Negative scales are held at 0: -2 gives 0, while 0.5 stays 0.5.
    binding.setTimeScale = [game](float scale) { game->Scenes().SetTimeScale(scale < 0.0f ? 0.0f : scale); };
    binding.timeScale = [game] { return game->Scenes().TimeScale(); };
    binding.setProfilerOverlay = [this](bool shown)
    {
        if (m_gui == nullptr)
            return;
        // Hiding tests the member instead of calling ProfilerOverlay(), so it does nothing while
        // there is no overlay.
        if (shown)
            ProfilerOverlay().Show(*m_gui);
        else if (m_profilerOverlay)
            m_profilerOverlay->Hide();
    };
    binding.profilerAvailable = [this] { return m_gui != nullptr; };
}

// Returns null until the scene subsystem, the scripts and the host exist. The application keeps
// ownership; the returned pointer is good until it is given to ReleaseInstance.
GameInstance* DefaultApplication::CreateInstance(bool headless)
{
    if (m_sceneSubsystem == nullptr || m_scripts == nullptr || m_host == nullptr)
        return nullptr;
    core::UniquePtr<GameInstance> made = core::MakeUnique<GameInstance>(core::DefaultAllocator());
    GameInstance& instance = *made;
    // Counted up before use and not lowered on release, so a name is not handed out twice: with
    // the counter at 1 the next instance is "Game 2".
    ++m_instanceCounter;
    instance.SetName(core::Format(u8"Game {}", m_instanceCounter).View());
    m_runs->Add(instance);
    instance.SetHeadless(headless);
    m_sceneSubsystem->RegisterManager(&instance.Scenes());
    m_scripts->ConfigureRunHost(instance.RunHost());
    InstallInstanceLoadFacade(instance, *m_host);
    instance.Network().SetSpawnResolverFactory([this] { return MakeSpawnResolver(); });
    if (m_input != nullptr)
        instance.SetInputSource(GameInputSource());
    // Ownership moves into the array last. The reference taken above stays valid, because the move
    // passes on the pointer and leaves the object where it is.
    m_instances.PushBack(static_cast<core::UniquePtr<GameInstance>&&>(made));
    return &instance;
}

// Ends an instance made by CreateInstance. Null, the application's own m_instance and a pointer
// that is not in the array are ignored.
void DefaultApplication::ReleaseInstance(GameInstance* instance)
{
    if (instance == nullptr || instance == &m_instance)
        return;
    for (core::usize i = 0; i < m_instances.Size(); ++i)
    {
        if (m_instances[i].Get() != instance)
            continue;
        // The subsystem lets go of the scene manager first, then the scenes are cleared and the
        // script host is torn down, all while the instance is still alive.
        if (m_sceneSubsystem != nullptr)
            m_sceneSubsystem->UnregisterManager(&instance->Scenes());
        instance->Scenes().Clear();
        instance->RunHost().Teardown();
        // This destroys the instance, so the pointer must not be used afterwards. Returning at
        // once also avoids walking on over shifted indices.
        m_instances.RemoveAt(i);
        return;
    }
}

// Hosting uses listenPort, joining uses the address and connectPort. In any other mode the
// instance is left without a connection.
void DefaultApplication::ApplyNetworkStartup(GameInstance& instance)
{
    switch (m_networkStartup.mode)
    {
    case foundation::net::NetworkStartup::Host:
        instance.StartServer(m_networkStartup.listenPort, m_networkStartup.dedicated);
        break;
    case foundation::net::NetworkStartup::Join:
        instance.Connect(m_networkStartup.address.View(), m_networkStartup.connectPort);
        break;
    default:
        break;
    }
}

// The resource manager is fetched at each spawn, not when the resolver is made. The network id is
// not needed to find the prefab.
NetworkController::SpawnResolver DefaultApplication::MakeSpawnResolver()
{
    return [this](foundation::scene::Scene& scene, core::Guid const& prefab, foundation::net::NetworkId)
    { return ResolveNetworkPrefab(Resources(), scene, prefab); };
}

foundation::scene::EntityHandle DefaultApplication::ResolveNetworkPrefab(foundation::resource::ResourceManager* manager,
                                                                         foundation::scene::Scene& scene,
                                                                         core::Guid const& prefab)
{
    return foundation::scene::PrefabSpawnSystem::SpawnInto(scene, manager, prefab, foundation::scene::EntityHandle{});
}

// Reaches the scenes that exist at the time of the call, in every instance ForEachInstance visits.
void DefaultApplication::PointSpawnersAtScenes()
{
    ForEachInstance(
        [this](GameInstance& instance)
        {
            for (core::UniquePtr<foundation::scene::Scene> const& scene : instance.Scenes().Scenes())
                OnSystemsReady(*scene);
        });
}

} // namespace engine::runtime
