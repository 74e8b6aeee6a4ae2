#pragma once
// The standard application of an engine game: it finds the engine's data
// root, adds the runtime subsystems in their fixed order, wires the primary
// game instance into them, builds the resource manager over the content
// databases with the standard resource factories, hosts the plugins, draws
// and drives every game instance each frame, and tears all of it down again.
// Subsystems whose features are not part of this build are not added; every
// caller checks for them.
#include "Engine/GameInstance/GameInstance.h"
#include "Engine/Integration/ScriptAnimationBridge.h"
#include "Engine/Integration/ScriptPhysicsContactBridge.h"
#include "Foundation/Audio/AudioEngine.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Math/ContentFit.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Graphics/ScreenshotCapture.h"
#include "Foundation/Net/Manager/NetworkStartup.h"
#include "Foundation/Resource/ResourceFactorySet.h"
#include "Foundation/Runtime/Application.h"
#include "Foundation/Runtime/ClientServices.h"
#include "Foundation/Runtime/Plugins/PluginPart.h"
#include "Foundation/Scene/Resource/SceneAsset.h"
#include "Foundation/Scene/SceneComposition.h"
#include "Foundation/Vfs/IFileSystem.h"
#include "Player/ProfilerOverlayHost.h"

namespace foundation::content
{
class IContentDatabase;
class LayeredContentDatabase;
} // namespace foundation::content

namespace foundation::run
{
class RunRegistry;
}

namespace foundation::runtime
{
class PluginHost;
}

namespace engine
{
class EnginePluginServices;
}

namespace engine::animation
{
class AnimationSubsystem;
}

namespace engine::particles
{
class ParticleSubsystem;
}

namespace engine::audio
{
class AudioSubsystem;
}

namespace engine::gui
{
class GuiSubsystem;
}

namespace engine::input
{
class FittedInputSource;
class InputSubsystem;
} // namespace engine::input

namespace engine::render
{
class RenderSubsystem;
}

namespace engine::physics
{
class PhysicsSubsystem;
}

namespace engine::scene
{
class SceneSubsystem;
}

namespace engine::script
{
class ScriptSubsystem;
}

namespace engine::runtime
{

namespace core = foundation::core;
namespace fruntime = foundation::runtime;

class DefaultApplication : public fruntime::IApplication, public foundation::scene::ISceneObserver
{
public:
    DefaultApplication();
    ~DefaultApplication() override;
    DefaultApplication(DefaultApplication const&) = delete;
    DefaultApplication& operator=(DefaultApplication const&) = delete;

    // Screenshot options, and "--profile-overlay" anywhere after the program name.
    void OnCommandLine(int argc, char** argv) override;
    void Configure(fruntime::IApplicationHost& host) override;
    void OnStartup(fruntime::IApplicationHost& host) override;
    void OnUpdate(fruntime::IApplicationHost& host, float dt) override;
    void OnRenderWindow(fruntime::IApplicationHost& host, foundation::graphics::FrameContext& frame) override;
    // Flushes every game instance's save file.
    void OnEnterBackground(fruntime::IApplicationHost& host) override;
    void OnShutdown(fruntime::IApplicationHost& host) override;
    // Points the scene's prefab spawn system at Resources().
    void OnSystemsReady(foundation::scene::Scene& scene) override;
    // The policy for a scene a game instance has loaded: started, simulating.
    virtual void ApplyLoadedSceneActivation(foundation::scene::Scene* scene);

    // Valid before Configure.
    void SetDataRoot(core::StringView directory) { m_dataRootArgument = core::String(directory); }
    void SetDataFileSystem(core::UniquePtr<foundation::vfs::IFileSystem> files);
    void SetNetworkStartup(foundation::net::NetworkStartup const& startup) { m_networkStartup = startup; }
    // Read when Configure adds the audio subsystem.
    void SetAudioEngineSettings(foundation::audio::AudioEngineSettings const& settings) { m_audioSettings = settings; }
    void SetScreenshotOptions(foundation::rhi::capture::ScreenshotOptions options);
    void SetProfilerOverlayAtStart(bool shown) noexcept { m_profilerOverlayAtStart = shown; }
    bool ProfilerOverlayAtStart() const noexcept { return m_profilerOverlayAtStart; }
    // Made on first use, over the process profiler.
    ProfilerOverlayHost& ProfilerOverlay();
    void SetExitAfterSeconds(float seconds) noexcept { m_exitAfterSeconds = seconds; }

    void SetContentDatabase(foundation::content::IContentDatabase* database);
    void SetContentDatabase(foundation::content::LayeredContentDatabase& database);
    void SetSceneDatabase(foundation::content::IContentDatabase* database) noexcept { m_sceneDatabase = database; }
    // The scene database, else the content database.
    foundation::content::IContentDatabase* SceneDatabase() const noexcept;
    // The one given from outside, else the application's own; may be null.
    foundation::resource::ResourceManager* Resources() const noexcept;
    // The GUI follows: the new manager, or the application's own for null.
    void SetResourceManager(foundation::resource::ResourceManager* manager);
    void AttachResourceManager(foundation::resource::ResourceManager* manager, fruntime::IApplicationHost& host);
    void RegisterStandardFactories(foundation::resource::ResourceManager& manager, fruntime::IApplicationHost& host);

    // Null before Configure; a second call unloads and replaces the first host.
    fruntime::PluginHost* CreatePluginHost(fruntime::HostRole role);
    void DestroyPluginHost(bool closeLibraries);
    fruntime::PluginHost* Plugins() const noexcept { return m_plugins.Get(); }

    GameInstance& Instance() noexcept { return m_instance; }
    engine::input::InputSubsystem* Input() const noexcept { return m_input; }
    engine::gui::GuiSubsystem* GUI() const noexcept { return m_gui; }
    engine::physics::PhysicsSubsystem* Physics() const noexcept { return m_physics; }
    engine::audio::AudioSubsystem* Audio() const noexcept { return m_audio; }
    engine::script::ScriptSubsystem* Scripts() const noexcept { return m_scripts; }
    // Null without a graphics device.
    engine::render::RenderSubsystem* Render() const noexcept { return m_render; }
    foundation::run::RunRegistry* Runs() const noexcept { return m_runs.Get(); }
    foundation::net::NetworkManager* Net() const { return m_instance.NetEndpoint(); }
    core::StringView DataRoot() const noexcept { return m_dataRoot.View(); }
    foundation::vfs::IFileSystem* DataFileSystem() const noexcept { return m_dataFileSystem.Get(); }
    foundation::scene::SceneManager& PrimaryScenes() noexcept { return m_instance.Scenes(); }
    void SetPrimaryScene(foundation::scene::Scene* scene) { m_instance.SetScene(scene); }
    foundation::scene::Scene* PrimaryScene() const noexcept { return m_instance.GetScene(); }
    bool StartGameScript(foundation::script::ScriptClass const& scriptClass);
    void StopGameScript() { m_instance.StopScript(); }
    bool GameScriptRunning() const noexcept { return m_instance.ScriptRunning(); }
    void SetGameScriptErrorHandler(foundation::script::IScriptErrorHandler* handler) noexcept
    {
        m_instance.SetScriptErrorHandler(handler);
    }

    // Frames.
    void CaptureScreenshot(core::StringView path) { m_screenshot.Request(path); }
    void TickGameScript(fruntime::IApplicationHost& host, float dt);
    // Both sizes non-zero, or none.
    void SetRenderResolution(core::u32 width, core::u32 height, core::FitMode fit);
    bool HasRenderResolution() const noexcept { return m_renderWidth != 0 && m_renderHeight != 0; }
    core::u32 RenderWidth() const noexcept { return m_renderWidth; }
    core::u32 RenderHeight() const noexcept { return m_renderHeight; }
    core::FitMode RenderFit() const noexcept { return m_fitMode; }
    void SetOrientation(core::ScreenOrientation orientation);
    core::ScreenOrientation Orientation() const noexcept { return m_orientation; }
    // Null without an input subsystem; else the fitted source while it
    // exists, else the input subsystem's shell source.
    foundation::input::IInputSourceProvider* GameInputSource() const noexcept;
    // The fitted source exists exactly while a render resolution, an
    // orientation other than Any or a safe-area inset is in force.
    void UpdateFittedInput();
    engine::input::FittedInputSource* FittedInput() const noexcept { return m_fittedInput.Get(); }
    core::u64 FrameCount() const noexcept { return m_frameCount; }

    // Game instances beside the primary one. Null before Configure.
    GameInstance* CreateInstance(bool headless);
    // Nothing for null, the primary instance or one not made here.
    void ReleaseInstance(GameInstance* instance);
    core::Span<core::UniquePtr<GameInstance> const> Instances() const noexcept
    {
        return {m_instances.Data(), m_instances.Size()};
    }
    void InstallInstanceLoadFacade(GameInstance& instance, fruntime::IApplicationHost& host);
    void ApplyNetworkStartup(GameInstance& instance);
    NetworkController::SpawnResolver MakeSpawnResolver();
    static foundation::scene::EntityHandle ResolveNetworkPrefab(foundation::resource::ResourceManager* manager,
                                                                foundation::scene::Scene& scene,
                                                                core::Guid const& prefab);
    void PointSpawnersAtScenes();

protected:
    void RenderFrame(fruntime::IApplicationHost& host, foundation::graphics::FrameContext& frame);
    void FinishFrame(fruntime::IApplicationHost& host, foundation::graphics::FrameContext& frame);
    fruntime::IApplicationHost* Host() const noexcept { return m_host; }
    // What the frame's safe viewport showed: part of the frame left out.
    void NoteSafeAreaInset(bool inset);

private:
    // The primary instance first, then the others in list order.
    template <class Fn>
    void ForEachInstance(Fn const& fn)
    {
        fn(m_instance);
        for (core::UniquePtr<GameInstance>& instance : m_instances)
            fn(*instance);
    }
    void DriveInstance(GameInstance& instance, float dt, float timeScale);
    void HandleDebugKeys(fruntime::IApplicationHost& host);

    engine::integration::ScriptPhysicsContactBridge m_contactBridge;
    engine::integration::ScriptAnimationBridge m_animationBridge;
    foundation::scene::SceneComposer m_sceneComposer;
    foundation::resource::ResourceFactorySet m_factories;
    foundation::resource::ResourceManager* m_externalResources = nullptr;
    foundation::content::IContentDatabase* m_contentDatabase = nullptr;
    foundation::content::IContentDatabase* m_sceneDatabase = nullptr;
    foundation::content::LayeredContentDatabase* m_layeredDatabase = nullptr;
    core::UniquePtr<foundation::resource::ResourceManager> m_resources;
    engine::input::InputSubsystem* m_input = nullptr;
    engine::gui::GuiSubsystem* m_gui = nullptr;
    core::u32 m_renderWidth = 0;
    core::u32 m_renderHeight = 0;
    core::FitMode m_fitMode = core::FitMode::Letterbox;
    core::UniquePtr<engine::input::FittedInputSource> m_fittedInput;
    core::ScreenOrientation m_orientation = core::ScreenOrientation::Any;
    bool m_safeAreaInset = false;
    core::String m_dataRootArgument;
    core::String m_dataRoot;
    core::UniquePtr<foundation::vfs::IFileSystem> m_dataFileSystem;
    fruntime::ClientServices m_clientServices;
    core::UniquePtr<engine::EnginePluginServices> m_pluginServices;
    core::UniquePtr<fruntime::PluginHost> m_plugins;
    // Not added until their features exist; the bridges are installed
    // when they are.
    engine::physics::PhysicsSubsystem* m_physics = nullptr;
    engine::animation::AnimationSubsystem* m_animation = nullptr;
    // With a GPU device only.
    engine::particles::ParticleSubsystem* m_particles = nullptr;
    foundation::net::NetworkStartup m_networkStartup;
    foundation::audio::AudioEngineSettings m_audioSettings;
    engine::audio::AudioSubsystem* m_audio = nullptr;
    engine::script::ScriptSubsystem* m_scripts = nullptr;
    engine::render::RenderSubsystem* m_render = nullptr;
    fruntime::IApplicationHost* m_host = nullptr;
    foundation::rhi::capture::ScreenshotCapture m_screenshot;
    foundation::rhi::capture::ScreenshotOptions m_screenshotOptions;
    core::u64 m_frameCount = 0;
    core::u32 m_screenshotsTaken = 0;
    bool m_exitAfterScreenshot = false;
    bool m_screenshotFailed = false;
    bool m_profilerArmed = false;
    bool m_profilerOverlayAtStart = false;
    core::UniquePtr<ProfilerOverlayHost> m_profilerOverlay;
    float m_exitAfterSeconds = 0.0f;
    float m_elapsedSeconds = 0.0f;
    engine::scene::SceneSubsystem* m_sceneSubsystem = nullptr;
    core::UniquePtr<foundation::run::RunRegistry> m_runs;
    core::u32 m_instanceCounter = 1;
    GameInstance m_instance;
    core::Array<core::UniquePtr<GameInstance>> m_instances;
};

} // namespace engine::runtime
