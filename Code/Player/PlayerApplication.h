#pragma once
// The application the player runs: the default application over the game
// the command line names. At start-up it mounts the project folder or the
// exported dist and loads the plugins the project lists; at launch it applies
// the project's settings (startup scene, input map, user settings, render
// size and orientation, save file, startup script) and loads the startup
// scene over the following frames; at the end it stops the game before the
// default shutdown.
#include "Engine/GameInstance/SceneLoadHandle.h"
#include "Engine/Project/ProjectSettings.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Content/ContentDatabase.h"
#include "Foundation/Content/LayeredContentDatabase.h"
#include "Foundation/Settings/Settings.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Player/DefaultApplication.h"
#include "Player/PlayerOptions.h"

namespace foundation::gui
{
class Node;
class RangeWidget;
} // namespace foundation::gui

namespace engine::player
{

class PlayerApplication : public engine::runtime::DefaultApplication
{
public:
    explicit PlayerApplication(PlayerOptions options);
    // Members go in reverse order: every database before the file system it reads.
    ~PlayerApplication() override;

    // preRotate on: the swap chain may be turned with the display.
    foundation::graphics::RenderWindowDesc MainRenderWindow() const override;
    void OnStartup(foundation::runtime::IApplicationHost& host) override;
    void OnLaunch(foundation::runtime::IApplicationHost& host) override;
    // The default frame, then the boot while the startup scene loads, then
    // the "--exit-after" timer.
    void OnUpdate(foundation::runtime::IApplicationHost& host, float dt) override;
    void OnExit(foundation::runtime::IApplicationHost& host) override;
    void OnShutdown(foundation::runtime::IApplicationHost& host) override;
    // A camera first, then the default activation; the scene becomes the
    // running one.
    void ApplyLoadedSceneActivation(foundation::scene::Scene* scene) override;

    // Settings the player changes while playing, in the per-user folder.
    void LoadUserSettings();
    void SaveUserSettings();
    // The run's quality choice offered and the level to start with applied.
    void StartQuality(foundation::resource::ResourceManager& resources);
    // With an audio engine: the project's default bus layout, then the
    // user's fixed-bus volumes and mutes (a stored volume that is not a
    // finite number is not applied).
    void StartAudio(foundation::resource::ResourceManager* resources);
    // With an audio engine, once the document holds what the user's file
    // holds: its fixed-bus volumes and mutes into it, which is then saved.
    void KeepAudioSettings();
    core::String UserSettingsFileName() const;
    foundation::settings::Settings& UserSettings() noexcept { return m_userSettings; }

    void LoadAndStartGameScript();
    // The loading screen: the project's document when it names one that
    // resolves, else the engine's own; its progress follows the boot load.
    bool PushGuiSplash();
    void PushSplash();
    void DriveSplash(float progress);
    void PopSplash();
    // Project fonts and style sheets handed to the GUI.
    void StartGuiFonts(foundation::resource::ResourceManager& resources);
    foundation::gui::Node* Splash() const noexcept { return m_splash.Get(); }
    // Once the startup scene's load completes: activated and running, or
    // the run ends with 1.
    void DriveBoot(foundation::runtime::IApplicationHost& host);
    void EnsureCamera() { EnsureCameraOn(m_scene); }
    void EnsureCameraOn(foundation::scene::Scene* scene);

    engine::project::ProjectSettings const& Project() const noexcept { return m_projectSettings; }
    // Null until mounting found the game.
    foundation::content::ContentDatabase* StartupDatabase() const noexcept { return m_startupDatabase; }
    bool IsDist() const noexcept { return static_cast<bool>(m_pak); }
    // The load of the startup scene while booting.
    engine::runtime::SceneLoadHandle& BootLoad() noexcept { return m_boot; }
    bool Booting() const noexcept { return m_booting; }
    foundation::scene::Scene* RunningScene() const noexcept { return m_scene; }
    core::StringView StartupScenePath() const noexcept { return m_startupScenePath.View(); }

private:
    // False, with the host asked to exit with 1, when there is no game to run.
    bool Mount(foundation::runtime::IApplicationHost& host);
    // The startup database's instance the command line or the project
    // names; null without one. False when "--scene" does not resolve.
    bool FindStartupScene(foundation::content::Instance*& scene);

    core::String m_projectDir;
    core::UniquePtr<vfs::IFileSystem> m_projectFileSystem;
    core::UniquePtr<vfs::PakFileSystem> m_pakOption;
    core::String m_sceneOption;
    core::String m_qualityOption;
    float m_exitAfterOption = 0.0f;
    float m_exitElapsed = 0.0f;
    engine::project::ProjectSettings m_projectSettings;
    foundation::settings::Settings m_userSettings;
    // The document holds what the user's file holds: read from it, written
    // to it, or there is no file.
    bool m_userSettingsRead = false;
    core::UniquePtr<vfs::IFileSystem> m_projectFs;
    core::UniquePtr<vfs::PakFileSystem> m_pak;
    core::UniquePtr<vfs::NativeFileSystem> m_sourceFs;
    core::UniquePtr<vfs::NativeFileSystem> m_cookedFs;
    core::UniquePtr<foundation::content::ContentDatabase> m_sourceDatabase;
    core::UniquePtr<foundation::content::ContentDatabase> m_cookedDatabase;
    core::UniquePtr<foundation::content::LayeredContentDatabase> m_layeredDatabase;
    foundation::content::ContentDatabase* m_startupDatabase = nullptr;
    foundation::scene::Scene* m_scene = nullptr;
    engine::runtime::SceneLoadHandle m_boot;
    core::String m_startupScenePath;
    bool m_booting = false;
    // One frame of the loading screen has been left before the scene starts.
    bool m_bootFrameShown = false;
    core::RefPtr<foundation::gui::Node> m_splash;
    foundation::gui::RangeWidget* m_splashProgress = nullptr;
    // Kept while the GUI draws with them.
    core::Array<core::RefPtr<core::Object>> m_guiFonts;
};

} // namespace engine::player
