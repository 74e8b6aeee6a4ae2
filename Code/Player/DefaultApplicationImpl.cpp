// Configuration, start-up, shutdown and the plain calls of the default
// application.
#include "Engine/Animation/AnimationSubsystem.h"
#include "Engine/Audio/AudioSubsystem.h"
#include "Engine/Composition/Composition.h"
#include "Engine/Composition/EnginePluginServices.h"
#include "Engine/Gui/GuiSubsystem.h"
#include "Engine/Input/FittedInputSource.h"
#include "Engine/Input/InputSubsystem.h"
#include "Engine/Navigation/NavigationSubsystem.h"
#include "Engine/Network/NetworkSubsystem.h"
#include "Engine/Physics/PhysicsSubsystem.h"
#include "Engine/Particles/ParticleSubsystem.h"
#include "Engine/Render/RenderSubsystem.h"
#include "Engine/Scene/SceneSubsystem.h"
#include "Engine/Terrain/TerrainSubsystem.h"
#include "Engine/Vegetation/VegetationSubsystem.h"
#include "Engine/Script/ScriptSubsystem.h"
#include "Foundation/Content/LayeredContentDatabase.h"
#include "Foundation/Core/IO/FileHelpers.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/System/System.h"
#include "Foundation/Graphics/GraphicsDevice.h"
#include "Foundation/Profiler/Profiler.h"
#include "Foundation/Resource/ResourceManager.h"
#include "Foundation/Resource/ResourceServices.h"
#include "Foundation/Run/RunRegistry.h"
#include "Foundation/Runtime/Plugins/PluginHost.h"
#include "Foundation/Runtime/SubsystemManager.h"
#include "Foundation/Scene/Resource/PrefabSpawn.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.AngelScript/AngelScriptTrialRecord.h"
#include "Foundation/Shell/Shell.h"
#include "Foundation/Vfs/DataRoot.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Player/DefaultApplication.h"
#include "Player/PlayerCommandLine.h"
#include "Player/ScriptBackends.h"
#include "Player/UserFolders.h"

#include <cstring>

namespace engine::runtime
{

namespace content = foundation::content;
namespace resource = foundation::resource;
namespace vfs = foundation::vfs;

namespace
{

// Given to each plugin host as the engine's version.
constexpr char8_t kPluginEngineVersion[] = u8"0.1.0";

} // namespace

// The default allocator serves here because the host, and the allocator it brings, is known only
// from Configure on.
DefaultApplication::DefaultApplication()
    : m_sceneComposer([](foundation::scene::Scene& scene) { engine::AddAllSceneManagers(scene); }),
      m_factories(core::DefaultAllocator()), m_instances(core::DefaultAllocator())
{
}

// The members go in reverse order: the instances (whose scenes' spawners
// point at the resource manager) before the manager and the factories.
DefaultApplication::~DefaultApplication() = default;

// Replaces any options set earlier through SetScreenshotOptions. The overlay flag is only ever
// switched on here, so a missing argument leaves an earlier SetProfilerOverlayAtStart in force.
// The loop starts at 1 to skip the program name.
void DefaultApplication::OnCommandLine(int argc, char** argv)
{
    m_screenshotOptions = foundation::rhi::capture::ScreenshotOptionsFromArguments(argc, argv);
    for (int i = 1; i < argc; ++i)
        if (argv[i] != nullptr && std::strcmp(argv[i], "--profile-overlay") == 0)
            m_profilerOverlayAtStart = true;
}

// The data file system has to be settled first, because the renderer and the GUI are built over
// it. Subsystems are then added in their fixed order, and the wiring that needs several of them,
// such as the bridges, comes at the end.
void DefaultApplication::Configure(fruntime::IApplicationHost& host)
{
    m_host = &host;
    fruntime::SubsystemManager& subsystems = host.Subsystems();
    core::IAllocator& allocator = subsystems.Allocator();
    // The subsystem manager is given a plain pointer to this registry; OnShutdown takes it back
    // while the registry still exists.
    m_runs = core::MakeUnique<foundation::run::RunRegistry>(allocator, allocator);
    m_runs->Add(m_instance);
    subsystems.SetRunManager(m_runs.Get());

    // A file system set beforehand wins over both the argument and the search. DataRoot() then
    // stays empty, since no folder was looked up.
    if (m_dataFileSystem)
    {
        core::Logf(core::LogLevel::Info, u8"App", u8"data root: the mount the host gave");
    }
    else
    {
        // Without an argument the root is searched for. A folder that was named but is no data
        // root is an error and does not fall back to the search, so a mistyped path cannot start
        // the game on other data.
        if (m_dataRootArgument.IsEmpty())
            m_dataRoot = vfs::FindDataRoot();
        else if (vfs::IsDataRoot(m_dataRootArgument.View()))
            m_dataRoot = m_dataRootArgument;
        else
        {
            m_dataRoot = core::String();
            core::Logf(core::LogLevel::Error, u8"VFS", u8"--data-root '{}' is not a data root (no {} marker inside it)",
                       m_dataRootArgument.View(), core::StringView(vfs::kDataRootMarker));
        }
        if (!m_dataRoot.IsEmpty())
        {
            core::Logf(core::LogLevel::Info, u8"App", u8"data root: {}", m_dataRoot.View());
            m_dataFileSystem = core::MakeUnique<vfs::NativeFileSystem>(allocator, m_dataRoot.View(), allocator);
        }
        else
        {
            core::Logf(core::LogLevel::Error, u8"App",
                       u8"no data root - cannot start (expected Data/.dataroot beside the executable or up the tree, "
                       u8"or --data-root <dir>)");
            host.RequestExit(1);
            // Configuration goes on over a folder that may not exist, so
            // that start-up and shutdown still run in order.
            core::String const fallback = engine::player::JoinPath(core::GetExecutableDirectory().View(), u8"Data");
            m_dataFileSystem = core::MakeUnique<vfs::NativeFileSystem>(allocator, fallback.View(), allocator);
        }
    }

    m_sceneSubsystem = subsystems.AddSubsystem<engine::scene::SceneSubsystem>();
    m_sceneSubsystem->SetComposition(engine::FullSceneComposition());
    m_sceneSubsystem->RegisterManager(&m_instance.Scenes());
    // From here on OnSystemsReady is called for scenes, and OnShutdown has to unregister this
    // observer again.
    m_sceneSubsystem->RegisterObserver(this, foundation::scene::SceneLifecycleStage{1});
    foundation::graphics::GraphicsDevice* graphics = host.Graphics();
    if (graphics != nullptr && graphics->Raw() != nullptr)
        m_render = subsystems.AddSubsystem<engine::render::RenderSubsystem>(
            allocator, *graphics->Raw(), graphics->FramesInFlight(), *m_dataFileSystem);
    // These are added only beside a renderer. On a host without a graphics device m_animation and
    // m_particles therefore stay null, and the animation bridge is not installed.
    if (m_render != nullptr)
    {
        m_render->SetShaderCacheFolder(engine::player::ShaderCacheFolder().View());
        m_animation = subsystems.AddSubsystem<engine::animation::AnimationSubsystem>();
        m_particles = subsystems.AddSubsystem<engine::particles::ParticleSubsystem>();
        subsystems.AddSubsystem<engine::terrain::TerrainSubsystem>();
        subsystems.AddSubsystem<engine::vegetation::VegetationSubsystem>();
    }
    m_physics = subsystems.AddSubsystem<engine::physics::PhysicsSubsystem>();
    // After physics, before the network; it only draws debug geometry.
    subsystems.AddSubsystem<engine::navigation::NavigationSubsystem>();
    subsystems.AddSubsystem<engine::net::NetworkSubsystem>();
    // After physics, navigation and the network, before input.
    m_audio = subsystems.AddSubsystem<engine::audio::AudioSubsystem>(m_audioSettings);
    foundation::shell::IShell* shell = host.Shell();
    // A host without a shell still gets an input subsystem, built with a null manager, so m_input
    // can be used without a check on the next line.
    m_input = subsystems.AddSubsystem<engine::input::InputSubsystem>(shell != nullptr ? shell->Input() : nullptr);
    // The plain source to begin with; UpdateFittedInput replaces it once a resolution, orientation
    // or inset asks for fitting.
    m_instance.SetInputSource(&m_input->ShellSource());
    // After input, before scripts.
    m_gui = subsystems.AddSubsystem<engine::gui::GuiSubsystem>(allocator, *m_dataFileSystem);
    // The GUI follows the input of the primary instance, not of those made later by
    // CreateInstance.
    m_gui->SetPromptRuntime(&m_instance.InputRuntime());
    m_gui->SetShaderCacheFolder(engine::player::ShaderCacheFolder().View());
    m_scripts = subsystems.AddSubsystem<engine::script::ScriptSubsystem>(allocator);
    m_scripts->ConfigureRunHost(m_instance.RunHost());

    InstallInstanceLoadFacade(m_instance, host);

    engine::RegisterAllScriptFacades();
    RegisterScriptBackends();
    foundation::script::angelscript::SetTrialRecordFile(engine::player::ScriptTrialRecordFile().View());

    // The factory is in place before the network settings are applied on the next line, so
    // networking begun by them can already ask for a resolver.
    m_instance.Network().SetSpawnResolverFactory([this] { return MakeSpawnResolver(); });
    ApplyNetworkStartup(m_instance);
    // A callback and not a pointer: the application's own manager is built only in OnStartup, and
    // SetResourceManager may swap it at any time. Asking on each use finds the current one.
    m_scripts->SetResourceManager([this] { return Resources(); });
    if (m_physics != nullptr)
        m_contactBridge.Install(*m_physics, *m_scripts);
    if (m_animation != nullptr)
        m_animationBridge.Install(*m_animation, *m_scripts);
}

// Needs the subsystems from Configure. The manager is built first, then handed to spawners and
// GUI, and then given its factories. Without a content database or a manager from outside,
// Resources() stays null and no factories are registered.
void DefaultApplication::OnStartup(fruntime::IApplicationHost& host)
{
    engine::RegisterAllResourceTypes();
    foundation::graphics::GraphicsDevice* const graphics = host.Graphics();
    if (m_gui != nullptr && graphics != nullptr && graphics->Raw() != nullptr)
        m_gui->EnsureRenderReady(*graphics->Raw(), static_cast<int>(graphics->FramesInFlight()));

    // A manager given from outside takes precedence, and the application then builds none of its
    // own.
    if (!m_externalResources && m_contentDatabase != nullptr)
    {
        // The old manager is destroyed before the new one is built, so the two never work on the
        // database at the same time.
        m_resources.Reset();
        m_resources = core::MakeUnique<resource::ResourceManager>(core::DefaultAllocator(), core::DefaultAllocator(),
                                                                  *m_contentDatabase, &host.Tasks());
        if (m_layeredDatabase != nullptr)
        {
            resource::ResourceManager* const manager = m_resources.Get();
            // Lets the layered database ask whether the factory for a type reads authored records;
            // a type without a factory answers no. The lookup happens on each call, so factories
            // registered further down count too. The lambda holds a plain pointer, so OnShutdown
            // must clear it before the manager goes.
            m_layeredDatabase->SetFallthrough(
                [manager](core::StringView typeNamespace, core::StringView typeName)
                {
                    resource::IResourceFactory const* factory = manager->FactoryReading(typeNamespace, typeName);
                    return factory != nullptr && factory->ReadsAuthoredRecord();
                });
        }
    }

    // A scene made ready before the manager existed was given a null source by OnSystemsReady, so
    // the spawners are pointed again now.
    PointSpawnersAtScenes();

    if (m_gui != nullptr)
        m_gui->SetResourceManager(Resources());
    if (resource::ResourceManager* manager = Resources())
        RegisterStandardFactories(*manager, host);
    if (m_gui != nullptr && m_profilerOverlayAtStart)
        ProfilerOverlay().Show(*m_gui);
}

// The reference holds until OnShutdown destroys the overlay, so call this again instead of keeping
// it.
ProfilerOverlayHost& DefaultApplication::ProfilerOverlay()
{
    if (!m_profilerOverlay)
        m_profilerOverlay = core::MakeUnique<ProfilerOverlayHost>(core::DefaultAllocator(), core::DefaultAllocator(),
                                                                  foundation::profiler::Profiler::Get());
    return *m_profilerOverlay;
}

// Takes things down from the users to what they use: plugins, overlay, instances, bridges, then
// the GUI's handles, the resource manager and its factories. The subsystems and the graphics
// device are still alive throughout, and several steps rely on that.
void DefaultApplication::OnShutdown(fruntime::IApplicationHost& host)
{
    // Plugins go first, while the subsystems and scenes they may refer to still exist.
    DestroyPluginHost(true);
    host.Subsystems().SetRunManager(nullptr);
    // Hidden, and gone before the GUI: its node keeps the GUI's element
    // table, which dies with the subsystems, before this application.
    m_profilerOverlay.Reset();
    // Unregistered before the scenes are cleared, so no later scene event reaches this object.
    if (m_sceneSubsystem != nullptr)
        m_sceneSubsystem->UnregisterObserver(this);
    ForEachInstance(
        [](GameInstance& instance)
        {
            // Networking stops before the scenes are cleared, so no message arrives for entities
            // that are already gone.
            instance.StopNetworking();
            instance.Scenes().Clear();
            instance.RunHost().Teardown();
        });
    // Both are called even if the bridge was never installed, as the animation bridge is not on a
    // host without a renderer.
    m_contactBridge.Uninstall();
    m_animationBridge.Uninstall();
    foundation::graphics::GraphicsDevice* device = host.Graphics();
    // The capture's GPU resources need the device to be released, so this cannot wait for the
    // destructor.
    if (device != nullptr && device->Raw() != nullptr)
        m_screenshot.Release(*device->Raw());
    // The GUI lets go of its handles before their manager goes.
    if (m_gui != nullptr)
        m_gui->SetResourceManager(nullptr);
    if (m_resources)
    {
        // The callback points at the manager destroyed just below. The database belongs to the
        // caller and may live on, so an empty callback replaces it first.
        if (m_layeredDatabase != nullptr)
            m_layeredDatabase->SetFallthrough(content::LayeredContentDatabase::Fallthrough());
        m_resources.Reset();
    }
    m_factories.Clear();
}

// The spawner is given the manager current at this moment, or null if there is none. A later
// change of manager reaches it only through PointSpawnersAtScenes.
void DefaultApplication::OnSystemsReady(foundation::scene::Scene& scene)
{
    if (auto* spawner = scene.GetSystem<foundation::scene::PrefabSpawnSystem>())
        spawner->SetSource(Resources());
}

// Takes ownership; the cast is a move. To be called before Configure, which builds the renderer
// and the GUI over this object and would otherwise have chosen its own.
void DefaultApplication::SetDataFileSystem(core::UniquePtr<vfs::IFileSystem> files)
{
    m_dataFileSystem = static_cast<core::UniquePtr<vfs::IFileSystem>&&>(files);
}

void DefaultApplication::SetScreenshotOptions(foundation::rhi::capture::ScreenshotOptions options)
{
    m_screenshotOptions = static_cast<foundation::rhi::capture::ScreenshotOptions&&>(options);
}

// The database is borrowed and must outlive the manager that OnStartup builds over it. Passing the
// address of a layered database selects this overload, which forgets the layered one, so no
// fallthrough is installed.
void DefaultApplication::SetContentDatabase(content::IContentDatabase* database)
{
    m_contentDatabase = database;
    m_layeredDatabase = nullptr;
}

void DefaultApplication::SetContentDatabase(content::LayeredContentDatabase& database)
{
    m_contentDatabase = &database;
    m_layeredDatabase = &database;
}

content::IContentDatabase* DefaultApplication::SceneDatabase() const noexcept
{
    return m_sceneDatabase != nullptr ? m_sceneDatabase : m_contentDatabase;
}

// The manager is borrowed. The application's own is kept, so a later null goes back to it.
// Factories and spawners are not touched; AttachResourceManager does those as well.
void DefaultApplication::SetResourceManager(resource::ResourceManager* manager)
{
    m_externalResources = manager;
    if (m_gui != nullptr)
        m_gui->SetResourceManager(manager != nullptr ? manager : m_resources.Get());
}

resource::ResourceManager* DefaultApplication::Resources() const noexcept
{
    return m_externalResources != nullptr ? m_externalResources : m_resources.Get();
}

// The manager is set first because the spawners are then pointed at whatever Resources() returns.
// For null that is the application's own manager, whose factories OnStartup has registered.
void DefaultApplication::AttachResourceManager(resource::ResourceManager* manager, fruntime::IApplicationHost& host)
{
    SetResourceManager(manager);
    if (manager != nullptr)
        RegisterStandardFactories(*manager, host);
    PointSpawnersAtScenes();
}

// The service table lives only for this call, so a factory may keep the service pointers it finds
// there but not the table. The factories themselves are held in m_factories, which OnShutdown
// clears after the application's own manager is gone.
void DefaultApplication::RegisterStandardFactories(resource::ResourceManager& manager, fruntime::IApplicationHost& host)
{
    resource::ResourceServiceTable services(host.Subsystems().Allocator());
    foundation::graphics::GraphicsDevice* device = host.Graphics();
    if (device != nullptr)
        services.Add<foundation::rhi::Device>(device->Raw());
    // A host without a renderer offers no shader system, and the table simply lacks that entry.
    if (m_render != nullptr && m_render->Shaders() != nullptr)
        services.Add<foundation::shaders::ShaderSystem>(m_render->Shaders());
    services.Add<foundation::scene::SceneComposer>(&m_sceneComposer);
    engine::FullComposition()->CreateFactories(m_factories, host.Subsystems().Allocator(), services);
    m_factories.Register(manager);
}

fruntime::PluginHost* DefaultApplication::CreatePluginHost(fruntime::HostRole role)
{
    if (m_host == nullptr)
        return nullptr;
    // The old host is unloaded before the new one is built, so two sets of plugins never share the
    // subsystems.
    DestroyPluginHost(true);
    core::IAllocator& allocator = m_host->Subsystems().Allocator();
    // The name comes as plain char, so its length is measured and the bytes are viewed as char8_t
    // without a copy.
    char const* const platform = core::sys::GetHostPlatformName();
    m_plugins = core::MakeUnique<fruntime::PluginHost>(
        allocator, allocator, m_host->Subsystems(), role, core::StringView(kPluginEngineVersion),
        core::StringView(reinterpret_cast<char8_t const*>(platform), std::strlen(platform)));
    // Kept in a member because the host is given this object itself. It is declared before
    // m_plugins and so outlives the host when the application is destroyed.
    m_clientServices = fruntime::ClientServices{m_host, m_dataFileSystem.Get()};
    // Made once and attached anew to each host that follows.
    if (!m_pluginServices)
        m_pluginServices = core::MakeUnique<engine::EnginePluginServices>(allocator, allocator);
    m_plugins->Provide<fruntime::ClientServices>(m_clientServices);
    m_pluginServices->Attach(*m_plugins);
    return m_plugins.Get();
}

// Does nothing without a host, so it can be called repeatedly. Unload runs while the host is still
// whole, and afterwards Plugins() returns null.
void DefaultApplication::DestroyPluginHost(bool closeLibraries)
{
    if (!m_plugins)
        return;
    m_plugins->Unload(closeLibraries);
    m_plugins.Reset();
}

// Concerns the primary instance only; the result is whether its script started.
bool DefaultApplication::StartGameScript(foundation::script::ScriptClass const& scriptClass)
{
    return m_instance.StartScript(scriptClass);
}

} // namespace engine::runtime
