#pragma once
// One running game: a run that owns everything the game needs while it runs
// (its scenes, saves, HTTP binding, network controller, action runtime and run
// binding, and the TLS back end they share) and registers them as services of
// its run, so that script facades reach exactly this game. Nothing inside it
// runs on its own: its owner drives it every frame in this order:
// PumpScriptLoads, DriveInput, the run host's Advance, TickScript,
// DrainRunEvents.
#include "Engine/GameInstance/NetworkController.h"
#include "Engine/GameInstance/RunSave.h"
#include "Engine/GameInstance/RunScriptBinding.h"
#include "Engine/GameInstance/SceneLoadHandle.h"
#include "Engine/Script/ScriptEventSubscriptions.h"
#include "Engine/Script/ScriptRunHost.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Http/HttpScriptBinding.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Result.h"
#include "Foundation/Input/ActionRuntime.h"
#include "Foundation/Run/RunBase.h"
#include "Foundation/Scene/SceneManager.h"
#include "Foundation/Script/ScriptContext.h"
#include "Foundation/Tls/TlsBackend.h"

namespace foundation::content
{
class Instance;
}

namespace foundation::input
{
class IInputSourceProvider;
struct InputMap;
} // namespace foundation::input

namespace foundation::resource
{
class ResourceManager;
}

namespace foundation::script
{
class ScriptClass;
}

namespace engine::runtime
{

class GameInstance final : public foundation::run::RunBase
{
public:
    // A scene load started by the game script, not activated yet.
    struct TrackedScriptLoad
    {
        // From 1 upward, unique within the instance.
        i32 id = 0;
        SceneLoadHandle handle;
    };

    GameInstance();
    ~GameInstance() override;
    GameInstance(GameInstance const&) = delete;
    GameInstance& operator=(GameInstance const&) = delete;

    // Scenes. Every change of the current scene goes through SetScene,
    // DestroyScene or ClearScenes, which keep the replicated scene in step.
    foundation::scene::Scene* CreateScene(foundation::core::BasicStringView<char8_t> name, bool active);
    void SetScene(foundation::scene::Scene* scene);
    foundation::scene::Scene* GetScene() const noexcept { return m_scene.Get(); }
    bool SceneReady() const noexcept { return m_scene.Get() != nullptr; }
    // Drops the scene's tracked loads; destroyed at once, or at the run's
    // next flush while it defers.
    void DestroyScene(foundation::scene::Scene* scene);
    void ClearScenes();
    foundation::scene::SceneManager& Scenes() noexcept { return m_scenes; }
    // Called with each scene the instance adopts as current; empty clears it.
    void SetSceneActivationPolicy(foundation::core::Function<void(foundation::scene::Scene*)> policy);

    // Scene loading. LoadScene makes an active scene and leaves the current
    // one alone; LoadSceneForScript's scene becomes current at the next pump;
    // LoadSceneAsync's resources arrive over later frames.
    foundation::scene::Scene* LoadScene(foundation::content::Instance& asset,
                                        foundation::resource::ResourceManager& resources);
    bool LoadSceneForScript(foundation::content::Instance& asset, foundation::resource::ResourceManager& resources);
    SceneLoadHandle LoadSceneAsync(foundation::content::Instance& asset,
                                   foundation::resource::ResourceManager& resources);
    // Failed handles are tracked too, so that the script learns of the failure.
    i32 TrackScriptLoad(SceneLoadHandle handle);
    // Activates a complete load's scene without making it current.
    foundation::scene::Scene* ActivateLoadedScene(SceneLoadHandle& handle);
    // Makes a loaded scene current and destroys the previous one; null is ignored.
    void AdoptLoadedScene(foundation::scene::Scene* scene);
    // Activates and adopts the tracked loads that have completed, in the
    // order they were started.
    void PumpScriptLoads();
    // For an id no load has: 1.0, true (adopted, or never existed) and false.
    float ScriptLoadProgress(i32 id) const;
    bool ScriptLoadComplete(i32 id) const;
    bool ScriptLoadFailed(i32 id) const;

    // Game script. A script runs exactly while its Game object exists; it
    // is started with the handler names its class defines (each "on" + Name
    // receives the run's events of that name) and the sources it includes.
    // Whatever ran before is stopped first. False when it does not start,
    // with ScriptFault() saying why.
    bool StartScript(foundation::core::BasicStringView<char8_t> source,
                     foundation::core::BasicStringView<char8_t> sourceName,
                     foundation::core::Span<foundation::core::BasicString<char8_t> const> handlers,
                     foundation::core::Span<foundation::script::ScriptSection const> sections);
    bool StartScript(foundation::core::BasicStringView<char8_t> source,
                     foundation::core::BasicStringView<char8_t> sourceName);
    bool StartScript(foundation::script::ScriptClass const& scriptClass);
    // Calls "exit" of a running script and leaves nothing running:
    // networking stops, the HTTP client goes, the save is flushed and every
    // pad of the input source stops rumbling, also when no script ran.
    void StopScript();
    // Inside a deferral of the run's mutations, flushed afterwards, so that
    // what the script tears down goes after the call returns.
    void TickScript(float dt, float hostTimeScale);
    // A paused run or debugger freezes the clock and everything the tick
    // would call. "update" gets dt scaled by the host, the instance and the
    // current scene; a failed call faults the script.
    void TickScriptDeferred(float dt, float hostTimeScale);
    // Releases the Game object without "exit"; the context, the event
    // subscriptions and the run host's hold stay until the next StopScript.
    void FaultScript(foundation::core::BasicStringView<char8_t> where);
    // Calls "on" + name with no argument for an empty payload, else with it.
    void DispatchGameEvent(foundation::core::BasicStringView<char8_t> name, foundation::core::Variant const& payload);
    bool ScriptRunning() const noexcept { return static_cast<bool>(m_game); }
    // NotFound without a Game object.
    foundation::core::Result<foundation::core::Variant, foundation::core::ErrorCode> GetScriptProperty(
        foundation::core::BasicStringView<char8_t> name) const;
    foundation::core::BasicStringView<char8_t> ScriptFault() const noexcept { return m_scriptFault.View(); }
    foundation::script::IScriptContext* ScriptContext() const noexcept { return m_scriptContext.Get(); }
    engine::script::ScriptRunHost& RunHost() noexcept { return m_runHost; }
    // Not owned; takes effect at the next StartScript.
    void SetScriptErrorHandler(foundation::script::IScriptErrorHandler* handler) noexcept { m_errorHandler = handler; }
    foundation::script::IScriptErrorHandler* ScriptErrorHandler() const noexcept { return m_errorHandler; }
    // The owner fills its callables.
    RunScriptBinding& RunBinding() noexcept { return m_runBinding; }

    f64 RunTime() const noexcept { return m_runTime; }
    void ResetRunClock() noexcept;
    // Stored as given, without clamping.
    void SetInstanceTimeScale(float scale) noexcept { m_instanceTimeScale = scale; }
    float InstanceTimeScale() const noexcept { return m_instanceTimeScale; }
    // The instance does nothing with it; its owner does not draw such scenes.
    void SetHeadless(bool headless) noexcept { m_headless = headless; }
    bool IsHeadless() const noexcept { return m_headless; }

    void DrainRunEvents() { DrainEvents(); }

    // Not owned.
    void SetInputSource(foundation::input::IInputSourceProvider* source) noexcept { m_inputSource = source; }
    foundation::input::IInputSourceProvider* InputSource() const noexcept { return m_inputSource; }
    void SetInputMap(foundation::input::InputMap const& map);
    foundation::input::ActionRuntime& InputRuntime() noexcept { return m_input; }
    // Nothing without an input source, not even the trace.
    void DriveInput(float dt, float timeScale);
    // With "ENV_INPUT_TRACE" set to any non-empty text (decided once per
    // process), one Info line on "Input" at every 30th action frame.
    void TraceInput();

    void SetSaveFile(foundation::core::BasicStringView<char8_t> path) { m_saves.Open(path); }
    RunSave& Saves() noexcept { return m_saves; }
    foundation::http::HttpScriptBinding& Http() noexcept { return m_http; }
    // Made on first need and shared by every HTTP client and endpoint of the instance.
    foundation::net::ITlsBackend* TlsBackend();
    NetworkController& Network() noexcept { return m_network; }
    bool StartServer(u16 port, bool dedicated) { return m_network.StartServer(port, dedicated); }
    bool Connect(foundation::core::BasicStringView<char8_t> host, u16 port) { return m_network.Connect(host, port); }
    void StopNetworking() { m_network.StopNetworking(); }
    foundation::net::NetworkManager* NetEndpoint() const { return m_network.NetEndpoint(); }

private:
    // The scene load steps shared by LoadScene and LoadSceneForScript.
    foundation::scene::Scene* LoadSceneNow(foundation::content::Instance& asset,
                                           foundation::resource::ResourceManager& resources, bool active);
    void StopRumble();

    engine::script::ScriptRunHost m_runHost;
    foundation::scene::SceneManager m_scenes;
    // Weak for the same reason as the replicated scene: the scene manager
    // may be cleared directly.
    foundation::scene::WeakSceneRef m_scene;
    foundation::script::IScriptErrorHandler* m_errorHandler = nullptr;
    bool m_headless = false;
    float m_instanceTimeScale = 1.0f;
    foundation::core::RefPtr<foundation::script::IScriptContext> m_scriptContext;
    foundation::core::RefPtr<foundation::script::ScriptObject> m_game;
    foundation::core::BasicString<char8_t> m_scriptFault;
    f64 m_runTime = 0.0;
    engine::script::ScriptEventSubscriptions m_subscriptions;
    foundation::core::IAllocator& m_tlsAllocator;
    foundation::core::UniquePtr<foundation::net::ITlsBackend> m_tls;
    NetworkController m_network;
    RunScriptBinding m_runBinding;
    foundation::input::ActionRuntime m_input;
    RunSave m_saves;
    foundation::http::HttpScriptBinding m_http;
    foundation::input::IInputSourceProvider* m_inputSource = nullptr;
    foundation::core::Array<TrackedScriptLoad> m_scriptLoads;
    i32 m_lastLoadId = 0;
    foundation::core::Function<void(foundation::scene::Scene*)> m_activationPolicy;
};

} // namespace engine::runtime
