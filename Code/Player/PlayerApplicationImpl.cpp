/*
 * Takes a game from its files on disk to a running scene and writes the player's settings back at
 * the end. Mount leaves its result in m_startupDatabase, which OnLaunch tests before doing
 * anything. OnLaunch hands the scene load over to the update loop through m_boot and m_booting,
 * and DriveBoot finishes it there. Quality and audio share the one m_userSettings document, so it
 * is read before either starts, and m_userSettingsRead records whether it may replace the file at
 * exit. Errors that leave no game to run ask the host to exit with 1; missing optional assets are
 * only logged.
 */
#include "Engine/Audio/AudioSubsystem.h"
#include "Engine/Audio/AudioUserSettings.h"
#include "Engine/Gui/DefaultLoadingScreen.h"
#include "Engine/Gui/GuiSubsystem.h"
#include "Engine/Input/InputSubsystem.h"
#include "Engine/Project/ProjectPlugins.h"
#include "Engine/Render/CameraComponent.h"
#include "Engine/Render/RenderQuality.h"
#include "Engine/Render/RenderSubsystem.h"
#include "Engine/Scene/SceneSubsystem.h"
#include "Foundation/Audio/Resource/AudioBusLayoutResource.h"
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/IO/FileHelpers.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Core/System/System.h"
#include "Foundation/Fonts/Resource/Font.h"
#include "Foundation/Gui/Widgets/ProgressBar.h"
#include "Foundation/Gui/Resources/GuiResources.h"
#include "Foundation/Input/Resource/InputMapResource.h"
#include "Foundation/Resource/ResourceManager.h"
#include "Foundation/Runtime/Plugins/PluginHost.h"
#include "Foundation/Runtime/SubsystemManager.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Shell/Shell.h"
#include "Foundation/Script/Resource/ScriptClass.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Player/PlayerApplication.h"
#include "Player/PlayerCommandLine.h"
#include "Player/PlayerMain.h"
#include "Player/QualityLevels.h"
#include "Player/QualityUserSettings.h"
#include "Player/UserFolders.h"

#include <cmath>

namespace engine::player
{

namespace content = foundation::content;

// The options are taken by value and emptied into the members. Nothing is opened here: a file
// system or pak that was handed in waits in its member until Mount takes it.
PlayerApplication::PlayerApplication(PlayerOptions options)
    : m_projectDir(static_cast<core::String&&>(options.projectDir)),
      m_projectFileSystem(static_cast<core::UniquePtr<vfs::IFileSystem>&&>(options.projectFileSystem)),
      m_pakOption(static_cast<core::UniquePtr<vfs::PakFileSystem>&&>(options.pak)),
      m_sceneOption(static_cast<core::String&&>(options.scene)),
      m_qualityOption(static_cast<core::String&&>(options.quality)),
      m_exitAfterOption(options.exitAfterSeconds), m_userSettings(core::DefaultAllocator())
{
}

// Fifo presents in step with the display. The sRGB format encodes colours as they are written, so
// shaders output linear values.
foundation::graphics::RenderWindowDesc PlayerApplication::MainRenderWindow() const
{
    foundation::graphics::RenderWindowDesc desc;
    desc.format = foundation::rhi::TextureFormat::BGRA8UnormSrgb;
    desc.presentMode = foundation::rhi::PresentMode::Fifo;
    desc.bufferCount = 2;
    desc.preRotate = true;
    return desc;
}

// Picks the mode by what is found: a pak, handed in or in the folder, means a dist, and
// Project.xml is looked for only without one. A folder holding both therefore runs as a dist. On
// success the startup, scene and content databases are all set.
bool PlayerApplication::Mount(foundation::runtime::IApplicationHost& host)
{
    core::IAllocator& allocator = core::DefaultAllocator();
    // A file system that was handed in wins over the project folder, and is moved out of its
    // waiting member.
    if (m_projectFileSystem)
        m_projectFs = static_cast<core::UniquePtr<vfs::IFileSystem>&&>(m_projectFileSystem);
    else
        m_projectFs = core::MakeUnique<vfs::NativeFileSystem>(allocator, m_projectDir.View(), allocator);

    // A pak that was handed in is taken as it is, with no Load here. The result of loading the
    // folder's own pak is dropped, because IsValid is tested for both below.
    if (m_pakOption)
        m_pak = static_cast<core::UniquePtr<vfs::PakFileSystem>&&>(m_pakOption);
    else if (m_projectFs->Exists(u8"Content.pak"))
    {
        m_pak = core::MakeUnique<vfs::PakFileSystem>(allocator, JoinPath(m_projectDir.View(), u8"Content.pak").View(),
                                                    allocator);
        (void)m_pak->Load();
    }

    if (!m_pak)
    {
        if (!m_projectFs->Exists(u8"Project.xml"))
        {
            core::Logf(core::LogLevel::Error, u8"Player", u8"'{}' is neither a project (Project.xml) nor a dist (Content.pak)",
                       m_projectDir.View());
            host.RequestExit(1);
            return false;
        }
        // Reached only when the file exists, so a damaged manifest gets its own message, apart
        // from a folder that holds no game.
        if (engine::project::LoadProjectSettings(*m_projectFs, m_projectSettings, u8"Project.xml") !=
            core::ErrorCode::Ok)
        {
            core::Logf(core::LogLevel::Error, u8"Player", u8"project manifest at '{}' is unreadable", m_projectDir.View());
            host.RequestExit(1);
            return false;
        }
        m_sourceFs = core::MakeUnique<vfs::NativeFileSystem>(allocator, JoinPath(m_projectDir.View(), u8"Content").View(),
                                                            allocator);
        m_cookedFs = core::MakeUnique<vfs::NativeFileSystem>(allocator, JoinPath(m_projectDir.View(), u8"Cooked").View(),
                                                            allocator);
        // Authored assets are XML and cooked ones binary, so each database gets the serializer and
        // file extension of its own folder.
        m_sourceDatabase = core::MakeUnique<content::ContentDatabase>(
            allocator, allocator, *m_sourceFs, foundation::xml::XmlSerializerFactory(),
            core::StringView(engine::project::kSourceAssetExtension));
        m_cookedDatabase = core::MakeUnique<content::ContentDatabase>(
            allocator, allocator, *m_cookedFs, core::BinarySerializerFactory(),
            core::StringView(engine::project::kCookedAssetExtension));
        m_layeredDatabase =
            core::MakeUnique<content::LayeredContentDatabase>(allocator, *m_cookedDatabase, m_sourceDatabase.Get());
        // In project mode the startup scene and later scene loads are looked up in the authored
        // content alone, while other assets go through the layered database over both folders.
        m_startupDatabase = m_sourceDatabase.Get();
        SetSceneDatabase(m_sourceDatabase.Get());
        SetContentDatabase(*m_layeredDatabase);
        return true;
    }

    // The dist's settings lie beside Content.pak, not inside it.
    if (!m_pak->IsValid() ||
        engine::project::LoadProjectSettings(*m_projectFs, m_projectSettings, u8"player.xml") != core::ErrorCode::Ok)
    {
        // An invalid pak and an unreadable player.xml share this message. The settings are not
        // read at all when the pak is invalid.
        core::Logf(core::LogLevel::Error, u8"Player", u8"dist at '{}' is unreadable", m_projectDir.View());
        host.RequestExit(1);
        return false;
    }
    // Reads straight from the pak. A dist has no authored content, so this one database serves as
    // startup, scene and content database.
    m_cookedDatabase = core::MakeUnique<content::ContentDatabase>(allocator, allocator, *m_pak,
                                                                  core::BinarySerializerFactory(),
                                                                  core::StringView(engine::project::kCookedAssetExtension));
    m_startupDatabase = m_cookedDatabase.Get();
    core::Logf(core::LogLevel::Info, u8"Player", u8"dist mode ({} pak entries)", m_pak->EntryCount());
    SetSceneDatabase(m_cookedDatabase.Get());
    SetContentDatabase(m_cookedDatabase.Get());
    return true;
}

PlayerApplication::~PlayerApplication() = default;

// Mounting comes first, so the databases are set by the time the default start-up runs. When it
// fails, the default start-up and the plugins are skipped and m_startupDatabase stays null, which
// stops OnLaunch as well.
void PlayerApplication::OnStartup(foundation::runtime::IApplicationHost& host)
{
    if (!Mount(host))
        return;
    DefaultApplication::OnStartup(host);
    if (GUI() != nullptr && host.Shell() != nullptr)
        GUI()->SetTextInputTarget(host.Shell()->MainWindow());

    foundation::runtime::PluginHost* plugins = CreatePluginHost(foundation::runtime::HostRole::Player);
    if (plugins == nullptr)
        return;
    // The packages are added before loading, so the plugins the project lists can be found in
    // them. The result of loading is dropped: a plugin that does not load does not stop the
    // start-up.
    engine::project::AddProjectPackages(*plugins, m_projectDir.View(), m_projectSettings, core::DefaultAllocator(),
                                        engine::project::LibraryResolver());
    (void)engine::project::LoadProjectPlugins(*plugins, LinkedPlugins(), m_projectSettings);
}

// The command line's scene comes first, then the project's GUID, then the project's path. True
// with a null scene means that the project gives none that resolves, which is not an error here.
bool PlayerApplication::FindStartupScene(content::Instance*& scene)
{
    scene = nullptr;
    if (!m_sceneOption.IsEmpty())
    {
        // There is no fallback to the project's scene: a name typed on the command line either
        // resolves or ends the run.
        scene = m_startupDatabase->GetInstance(m_sceneOption.View());
        return scene != nullptr;
    }
    if (!m_projectSettings.defaultSceneId.IsNil())
        scene = m_startupDatabase->GetInstance(m_projectSettings.defaultSceneId);
    // A scene whose GUID changed is still found by its path.
    if (scene == nullptr && !m_projectSettings.defaultScene.IsEmpty())
        scene = m_startupDatabase->GetInstance(m_projectSettings.defaultScene.View());
    return true;
}

// Settings are applied in order of need: the user's document before quality and audio, the
// instance before its script, and the scene load last, so that the loading screen can already use
// the GUI's fonts.
void PlayerApplication::OnLaunch(foundation::runtime::IApplicationHost& host)
{
    // After a failed mount there is nothing to launch; the exit has already been asked for.
    if (m_startupDatabase == nullptr || host.Subsystems().GetSubsystem<engine::scene::SceneSubsystem>() == nullptr)
        return;

    // Resolved before anything else is applied, so a wrong "--scene" ends the run without side
    // effects on the settings or the instance.
    content::Instance* startupScene = nullptr;
    if (!FindStartupScene(startupScene))
    {
        core::Logf(core::LogLevel::Error, u8"Player", u8"--scene '{}' did not resolve", m_sceneOption.View());
        host.RequestExit(1);
        return;
    }

    foundation::resource::ResourceManager* const resources = Resources();
    if (Input() != nullptr && !m_projectSettings.defaultInputMapId.IsNil())
    {
        // The proxy stays empty without a resource manager, so that case and an asset that is not
        // found both end in the warning below. The game goes on without the map.
        foundation::resource::Proxy<foundation::input::InputMapResource> map;
        if (resources != nullptr)
            map = resources->Bind<foundation::input::InputMapResource>(m_projectSettings.defaultInputMapId);
        if (map.Get() != nullptr)
        {
            Instance().SetInputMap(map.Get()->Map());
            core::Logf(core::LogLevel::Info, u8"Player", u8"input map bound ({} set(s))", map.Get()->Map().sets.Size());
        }
        else
            core::Logf(core::LogLevel::Warning, u8"Player", u8"default input map did not resolve");
    }

    // Must come before StartQuality and StartAudio, which both read their sections from this
    // document.
    LoadUserSettings();
    if (Render() != nullptr && resources != nullptr)
        StartQuality(*resources);
    StartAudio(resources);
    if (GUI() != nullptr && resources != nullptr)
        StartGuiFonts(*resources);

    SetRenderResolution(m_projectSettings.renderWidth, m_projectSettings.renderHeight, m_projectSettings.renderFit);
    SetOrientation(m_projectSettings.orientation);

    Instance().Start();
    // Set before the game script starts, so a script that uses the save file as it starts finds it
    // in place.
    Instance().SetSaveFile(engine::player::SaveFilePath(m_projectSettings.name.View()).View());
    LoadAndStartGameScript();

    // Not an error: a script may load the first scene itself. Neither the loading screen nor
    // m_booting is used in that case.
    if (startupScene == nullptr)
    {
        core::Logf(core::LogLevel::Info, u8"Player", u8"no startup scene - the game script owns boot");
        return;
    }

    // Kept as a string because DriveBoot names the scene in its messages long after this call.
    m_startupScenePath = startupScene->Path();
    PushSplash();
    if (resources != nullptr)
        m_boot = Instance().LoadSceneAsync(*startupScene, *resources);
    else
        m_boot = engine::runtime::SceneLoadHandle{nullptr, nullptr, 0, true};
    // Covers both a load that failed at once and the handle made above without a resource manager.
    // The loading screen is taken down before the exit, and m_booting stays false, so DriveBoot
    // does not run.
    if (m_boot.Failed())
    {
        PopSplash();
        core::Logf(core::LogLevel::Error, u8"Player", u8"scene '{}' failed to load", m_startupScenePath.View());
        host.RequestExit(1);
        return;
    }
    // From here on OnUpdate calls DriveBoot until the load has ended.
    m_booting = true;
    DriveSplash(0.0f);
}

// A project without a startup script is normal and stays silent. A script that is missing or has
// an empty source is logged as an error, but the launch goes on to the startup scene.
void PlayerApplication::LoadAndStartGameScript()
{
    foundation::resource::ResourceManager* const resources = Resources();
    if (m_projectSettings.startupScriptId.IsNil() || resources == nullptr)
        return;
    foundation::resource::Proxy<foundation::script::ScriptClass> const script =
        resources->Bind<foundation::script::ScriptClass>(m_projectSettings.startupScriptId);
    if (script.Get() != nullptr && !script.Get()->Source().IsEmpty())
    {
        (void)StartGameScript(*script.Get());
        return;
    }
    core::Logf(core::LogLevel::Error, u8"Player", u8"startup script asset not found");
}

void PlayerApplication::OnUpdate(foundation::runtime::IApplicationHost& host, float dt)
{
    DefaultApplication::OnUpdate(host, dt);
    if (m_booting)
        DriveBoot(host);
    // Zero or less means no timer. Time counts from the first update, the boot included: with a
    // limit of 2 and steps of 0.5 the fourth update asks for the exit.
    if (m_exitAfterOption > 0.0f)
    {
        m_exitElapsed += dt;
        if (m_exitElapsed >= m_exitAfterOption)
            host.RequestExit(0);
    }
}

// Called on each update while m_booting is set. The earliest activation is on the second call,
// whatever the state of the load.
void PlayerApplication::DriveBoot(foundation::runtime::IApplicationHost& host)
{
    DriveSplash(m_boot.Progress());
    // The first update after launch leaves its frame to the loading screen:
    // a scene's first frame builds its pipelines and lighting, which the first
    // frame of a start does not wait for, even when the load is already done.
    if (!m_bootFrameShown)
    {
        m_bootFrameShown = true;
        return;
    }
    if (!m_boot.IsComplete())
        return;
    // Cleared before activation, so the boot ends after one attempt whether or not it yields a
    // scene.
    m_booting = false;
    foundation::scene::Scene* const scene = Instance().ActivateLoadedScene(m_boot);
    // Taken down on success and failure alike, before the result is looked at.
    PopSplash();
    if (scene == nullptr)
    {
        core::Logf(core::LogLevel::Error, u8"Player", u8"scene '{}' failed to activate", m_startupScenePath.View());
        host.RequestExit(1);
        return;
    }
    // The camera is added before the scene starts, so a scene that came without one has a view
    // from its first frame.
    m_scene = scene;
    EnsureCameraOn(m_scene);
    m_scene->Start();
    m_scene->SetSimulationEnabled(true);
    SetPrimaryScene(m_scene);
    core::Logf(core::LogLevel::Info, u8"Player", u8"running scene '{}'", m_startupScenePath.View());
}

// The caller must have checked that there is a GUI. Fonts that do not resolve are logged and left
// out, and the GUI is given what remains, possibly with a null default font.
void PlayerApplication::StartGuiFonts(foundation::resource::ResourceManager& resources)
{
    using foundation::fonts::Font;
    Font const* defaultFont = nullptr;
    if (m_projectSettings.defaultUiFontId.IsNil())
        core::Logf(core::LogLevel::Warning, u8"Player",
                   u8"no default UI font set in project settings - game UI text will not render (set Project "
                   u8"Settings > Default UI font)");
    else if ((defaultFont = resources.Bind<Font>(m_projectSettings.defaultUiFontId).Get()) != nullptr)
    {
        // SetFonts takes raw pointers, so this reference keeps the font alive. The cast is needed
        // because the array holds non-const objects; the font is not changed here.
        m_guiFonts.PushBack(core::RefPtr<core::Object>(const_cast<Font*>(defaultFont)));
        core::Logf(core::LogLevel::Info, u8"Player", u8"default UI font bound");
    }
    else
        core::Logf(core::LogLevel::Warning, u8"Player", u8"default UI font did not resolve");
    // Keeps the project's order without gaps: of three ids whose second does not resolve, the
    // first and third are handed over.
    core::Array<Font const*> fonts;
    for (core::Guid const& id : m_projectSettings.uiFontIds)
    {
        if (Font const* font = resources.Bind<Font>(id).Get())
        {
            m_guiFonts.PushBack(core::RefPtr<core::Object>(const_cast<Font*>(font)));
            fonts.PushBack(font);
        }
        else
            core::Logf(core::LogLevel::Warning, u8"Player", u8"UI font {} did not resolve", id);
    }
    GUI()->SetFonts(defaultFont, {fonts.Data(), fonts.Size()});
    // Style sheets are passed on by id and are not looked up here, so a wrong id raises no message
    // at this point.
    GUI()->SetStyleSheets({m_projectSettings.guiStyleSheetIds.Data(), m_projectSettings.guiStyleSheetIds.Size()});
}

// False tells PushSplash to build the engine's own screen. That covers no GUI, no document set,
// one that does not resolve, and an overlay the GUI did not make.
bool PlayerApplication::PushGuiSplash()
{
    foundation::resource::ResourceManager* const resources = Resources();
    if (GUI() == nullptr || m_projectSettings.guiLoadingDocumentId.IsNil() || resources == nullptr)
        return false;
    foundation::gui::GuiDocument const* const document =
        resources->Bind<foundation::gui::GuiDocument>(m_projectSettings.guiLoadingDocumentId).Get();
    if (document == nullptr)
    {
        core::Logf(core::LogLevel::Warning, u8"Player",
                   u8"the GUI loading screen did not resolve; the engine's own shows");
        return false;
    }
    // The value is set before the document is pushed, so a binding to it finds 0 rather than
    // nothing when the screen first shows. It is a double, the type DriveSplash also writes.
    if (foundation::gui::DataModel* data = GUI()->Context().GetData())
        data->Set(u8"bootProgress", core::Variant::From(0.0));
    m_splash = GUI()->PushOverlay(*document, m_projectSettings.guiLoadingDocumentId);
    return static_cast<bool>(m_splash);
}

void PlayerApplication::PushSplash()
{
    if (GUI() == nullptr || PushGuiSplash())
        return;
    engine::gui::DefaultLoadingScreen screen =
        engine::gui::BuildDefaultLoadingScreen(core::DefaultAllocator(), engine::gui::EngineLogoSvg());
    // Points into the widget tree under the root. The reference in m_splash keeps that tree alive,
    // so the two must be set and cleared together.
    m_splashProgress = screen.progress;
    m_splash = core::RefPtr<foundation::gui::Node>(screen.root.Get());
    GUI()->PushOverlay(*m_splash);
}

// A set m_splashProgress marks the engine's own screen, whose bar is moved directly. With the
// project's document it is null, and the value goes through the data model under the key
// PushGuiSplash set up.
void PlayerApplication::DriveSplash(float progress)
{
    if (!m_splash || GUI() == nullptr)
        return;
    if (m_splashProgress != nullptr)
        m_splashProgress->SetValue(progress);
    else if (foundation::gui::DataModel* data = GUI()->Context().GetData())
        data->Set(u8"bootProgress", core::Variant::From(static_cast<double>(progress)));
}

// May be called repeatedly: without a screen it returns at once. The overlay leaves the GUI while
// m_splash still holds it, and only then is the reference dropped.
void PlayerApplication::PopSplash()
{
    if (!m_splash)
        return;
    if (GUI() != nullptr)
        GUI()->RemoveOverlay(*m_splash);
    m_splash.Reset();
    // The bar belonged to the tree just released, and a pointer left here would also make
    // DriveSplash take the next screen for the engine's own.
    m_splashProgress = nullptr;
}

// Reached through the activation policy when an instance's loads finish. A null scene passes
// through both calls without effect and leaves m_scene null.
void PlayerApplication::ApplyLoadedSceneActivation(foundation::scene::Scene* scene)
{
    EnsureCameraOn(scene);
    DefaultApplication::ApplyLoadedSceneActivation(scene);
    m_scene = scene;
}

// Does nothing for a null scene or one without a camera manager. One live camera is enough, so
// calling it again on the same scene adds no second one.
void PlayerApplication::EnsureCameraOn(foundation::scene::Scene* scene)
{
    if (scene == nullptr)
        return;
    auto* const cameras = scene->GetSystem<engine::render::CameraComponentManager>();
    if (cameras == nullptr)
        return;
    // A camera whose component is leaving the scene does not count.
    core::Span<foundation::scene::EntityHandle const> const owners = cameras->OwnerHandles();
    // Handle i belongs to component i, and GetAt gives null for a component that is on its way
    // out.
    for (core::u32 i = 0; i < owners.Size(); ++i)
        if (cameras->GetAt(i, owners[i]) != nullptr)
            return;
    core::Logf(core::LogLevel::Warning, u8"Player", u8"scene has no camera - adding a default one");
    foundation::scene::EntityHandle const camera = scene->CreateEntity(u8"PlayerCamera");
    core::Transform placed;
    // Placed to look down towards the origin, for a view along -Z: 0.675 is about atan(8 / 10),
    // the turn from this position to the centre, and -0.42 tilts slightly less than atan(6 /
    // 12.8), about 0.44.
    placed.position = core::Float3(8.0f, 6.0f, 10.0f);
    placed.rotation = core::Quaternion::FromAxisAngle(core::Float3(0.0f, 1.0f, 0.0f), 0.675f) *
                      core::Quaternion::FromAxisAngle(core::Float3(1.0f, 0.0f, 0.0f), -0.42f);
    placed.scale = core::Float3(1.0f, 1.0f, 1.0f);
    scene->SetLocalTransform(camera, placed);
    cameras->Add(camera);
}

// Built from the project's name, so the project settings must have been read by Mount first.
// Loading and saving both use it and so meet at the same file.
core::String PlayerApplication::UserSettingsFileName() const
{
    return engine::player::UserSettingsFileName(m_projectSettings.name.View());
}

// The caller must have checked that there is a renderer. The level comes from "--quality" when the
// game offers that label, else from what OfferQualityLevels returns for the saved one. If neither
// gives an offered level, the renderer keeps its own quality.
void PlayerApplication::StartQuality(foundation::resource::ResourceManager& resources)
{
    engine::render::RenderSubsystem& render = *Render();
    auto& choice = Instance().AddOwned<engine::render::RenderQualityChoice>(false);
    core::Guid start = engine::runtime::OfferQualityLevels(choice, m_projectSettings, resources,
                                                          engine::runtime::SavedQualityLevel(m_userSettings));
    if (!m_qualityOption.IsEmpty())
    {
        if (engine::render::OfferedQualityLevel const* named = choice.Find(m_qualityOption.View()))
        {
            // Both are set, so that the offered choice agrees with what is applied below. The
            // level is not put into the user settings: the command line counts for this run only.
            start = named->guid;
            choice.m_current = named->guid;
        }
        else
            core::Logf(core::LogLevel::Warning, u8"Player", u8"--quality '{}': the game offers no level of that label",
                       m_qualityOption.View());
    }
    if (engine::render::OfferedQualityLevel const* level = start.IsNil() ? nullptr : choice.Find(start))
    {
        render.SetQuality(level->settings);
        core::Logf(core::LogLevel::Info, u8"Player", u8"quality level '{}' ({}x MSAA)", level->settings.label.View(),
                   level->settings.msaaSamples);
    }
    else
        core::Logf(core::LogLevel::Info, u8"Player", u8"quality: the engine's own highest ({}x MSAA)",
                   render.Quality().msaaSamples);
    // Installed after the starting level is applied, so only a later choice is saved.
    choice.m_onChosen = [this](engine::render::OfferedQualityLevel const& level)
    {
        // The renderer is read at each choice rather than captured, so a choice made without one
        // is still kept and saved.
        if (Render() != nullptr)
            Render()->SetQuality(level.settings);
        // Written to disk at once, not at exit, so the choice survives a run that does not end
        // normally.
        engine::runtime::KeepQualityLevel(m_userSettings, level.guid);
        SaveUserSettings();
        core::Logf(core::LogLevel::Info, u8"Player", u8"quality level '{}' chosen", level.settings.label.View());
    };
}

// The layout goes first and the user's values after it, so the player's volumes override those the
// project ships.
void PlayerApplication::StartAudio(foundation::resource::ResourceManager* resources)
{
    foundation::audio::AudioEngine* const engine = Audio() != nullptr ? Audio()->Engine() : nullptr;
    if (engine == nullptr)
        return;
    if (!m_projectSettings.defaultBusLayoutId.IsNil())
    {
        // As with the input map, an empty proxy covers both a missing resource manager and an
        // asset that is not found.
        foundation::resource::Proxy<foundation::audio::AudioBusLayoutResource> layout;
        if (resources != nullptr)
            layout = resources->Bind<foundation::audio::AudioBusLayoutResource>(m_projectSettings.defaultBusLayoutId);
        if (layout.Get() != nullptr)
        {
            engine->ApplyBusLayout(layout.Get()->layout);
            core::Logf(core::LogLevel::Info, u8"Player", u8"audio bus layout applied");
        }
        else
            core::Logf(core::LogLevel::Warning, u8"Player", u8"default bus layout did not resolve");
    }
    // Without a stored section the mix stays as the engine and the layout left it.
    engine::audio::AudioUserSettings const* const stored = m_userSettings.Find<engine::audio::AudioUserSettings>();
    if (stored == nullptr)
        return;
    for (core::u32 bus = 0; bus < engine::audio::AudioUserSettings::kBusCount; ++bus)
    {
        auto const fixed = static_cast<foundation::audio::AudioBus>(bus);
        // A NaN or infinity kept by an earlier run stays out of the mix; the
        // engine's own volume is what the next save keeps.
        if (std::isfinite(stored->volumes[bus]))
            engine->SetBusVolume(fixed, stored->volumes[bus]);
        // Applied even when the volume was skipped: a bus stored with NaN and muted keeps the
        // engine's volume but is silent.
        engine->SetBusMuted(fixed, stored->muted[bus]);
    }
    core::Logf(core::LogLevel::Info, u8"Player", u8"user audio settings applied");
}

// Runs at exit, while the audio engine still exists, and copies its state into the shared
// document. The other sections stay as they are and are written along with it.
void PlayerApplication::KeepAudioSettings()
{
    foundation::audio::AudioEngine* const engine = Audio() != nullptr ? Audio()->Engine() : nullptr;
    // A document that does not hold what the file holds (the launch never
    // read it, or could not) would replace the user's file with the
    // engine's own volumes.
    if (engine == nullptr || !m_userSettingsRead)
        return;
    auto& kept = m_userSettings.Section<engine::audio::AudioUserSettings>();
    for (core::u32 bus = 0; bus < engine::audio::AudioUserSettings::kBusCount; ++bus)
    {
        auto const fixed = static_cast<foundation::audio::AudioBus>(bus);
        kept.volumes[bus] = engine->BusVolume(fixed);
        kept.muted[bus] = engine->BusMuted(fixed);
    }
    SaveUserSettings();
}

void PlayerApplication::LoadUserSettings()
{
    // The section types must be registered before Load, which looks them up in the global
    // registries.
    engine::audio::RegisterAudioUserSettingsType();
    engine::runtime::RegisterQualityUserSettingsType();

    core::IAllocator& allocator = core::DefaultAllocator();
    core::String const folder = UserEngineFolder();
    vfs::NativeFileSystem files(folder.View(), allocator);
    core::UniquePtr<core::IStream> stream = files.Open(UserSettingsFileName().View(), core::sys::FileMode::Read);
    if (!stream)
    {
        // With no file there is nothing to overwrite, so this counts as read and lets
        // KeepAudioSettings write the first one.
        m_userSettingsRead = true;
        return;
    }
    // On an error the flag stays false, which keeps KeepAudioSettings from writing over the file
    // at exit.
    m_userSettingsRead = m_userSettings.Load(*stream, foundation::xml::XmlSerializerFactory(), core::GlobalTypeRegistry(),
                                             core::GlobalSerializableRegistry()) == core::ErrorCode::Ok;
    if (!m_userSettingsRead)
        core::Logf(core::LogLevel::Warning, u8"Player", u8"the user settings did not read; the game starts with its own");
}

// Writes the whole document, not just the section that changed. A failure is logged and otherwise
// ignored, so callers need not handle it.
void PlayerApplication::SaveUserSettings()
{
    core::IAllocator& allocator = core::DefaultAllocator();
    core::String const folder = UserEngineFolder();
    // The user data directory itself may not exist yet on a new account.
    (void)core::CreateDirectories(folder.View());
    vfs::NativeFileSystem files(folder.View(), allocator);
    // Encoded in memory first, so an encoding that fails leaves the file on disk untouched.
    core::MemoryStream encoded(allocator);
    bool written = m_userSettings.Save(encoded, foundation::xml::XmlSerializerFactory()) == core::ErrorCode::Ok;
    if (written)
    {
        vfs::IWritableFileSystem* writable = files.AsWritable();
        written = writable != nullptr &&
                  writable->Save(UserSettingsFileName().View(), encoded.Bytes()) == core::ErrorCode::Ok;
    }
    if (written)
    {
        // The file now matches the document, so a later KeepAudioSettings may write even if the
        // read at launch had failed.
        m_userSettingsRead = true;
        core::sys::PersistUserData();
    }
    else
        core::Logf(core::LogLevel::Warning, u8"Player", u8"the user settings could not be written");
}

// Works from the outside in: the script stops while the instance and scene are still there, and
// the scene stops once it is no longer the primary one.
void PlayerApplication::OnExit(foundation::runtime::IApplicationHost& host)
{
    (void)host;
    StopGameScript();
    Instance().Stop();
    SetPrimaryScene(nullptr);
    // Null when no scene was ever activated, for example when the run ends during the boot.
    if (m_scene != nullptr)
        m_scene->Stop();
    // The subsystems shut down next, the audio engine with them.
    KeepAudioSettings();
}

// After a finished boot the loading screen is already gone and PopSplash returns at once.
void PlayerApplication::OnShutdown(foundation::runtime::IApplicationHost& host)
{
    // A loading screen still up (the load never finished) goes with the GUI
    // that made it, not after it.
    PopSplash();
    DefaultApplication::OnShutdown(host);
}

} // namespace engine::player
