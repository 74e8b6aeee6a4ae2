#pragma once
// The application the player runs: the default application over the game
// the command line names. At start-up it mounts the project folder or the
// exported dist and loads the plugins the project lists; at the end it stops
// the game before the default shutdown.
#include "Engine/Project/ProjectSettings.h"
#include "Foundation/Content/ContentDatabase.h"
#include "Foundation/Content/LayeredContentDatabase.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Player/DefaultApplication.h"
#include "Player/PlayerOptions.h"

namespace engine::player
{

class PlayerApplication : public engine::runtime::DefaultApplication
{
public:
    explicit PlayerApplication(PlayerOptions options);
    // Members go in reverse order: every database before the file system it reads.
    ~PlayerApplication() override = default;

    // preRotate on: the swap chain may be turned with the display.
    foundation::graphics::RenderWindowDesc MainRenderWindow() const override;
    void OnStartup(foundation::runtime::IApplicationHost& host) override;
    void OnExit(foundation::runtime::IApplicationHost& host) override;
    void OnShutdown(foundation::runtime::IApplicationHost& host) override;

    engine::project::ProjectSettings const& Project() const noexcept { return m_projectSettings; }
    // Null until mounting found the game.
    foundation::content::ContentDatabase* StartupDatabase() const noexcept { return m_startupDatabase; }
    bool IsDist() const noexcept { return static_cast<bool>(m_pak); }

private:
    // False, with the host asked to exit with 1, when there is no game to run.
    bool Mount(foundation::runtime::IApplicationHost& host);

    core::String m_projectDir;
    core::UniquePtr<vfs::IFileSystem> m_projectFileSystem;
    core::UniquePtr<vfs::PakFileSystem> m_pakOption;
    core::String m_sceneOption;
    core::String m_qualityOption;
    float m_exitAfterOption = 0.0f;
    engine::project::ProjectSettings m_projectSettings;
    core::UniquePtr<vfs::IFileSystem> m_projectFs;
    core::UniquePtr<vfs::PakFileSystem> m_pak;
    core::UniquePtr<vfs::NativeFileSystem> m_sourceFs;
    core::UniquePtr<vfs::NativeFileSystem> m_cookedFs;
    core::UniquePtr<foundation::content::ContentDatabase> m_sourceDatabase;
    core::UniquePtr<foundation::content::ContentDatabase> m_cookedDatabase;
    core::UniquePtr<foundation::content::LayeredContentDatabase> m_layeredDatabase;
    foundation::content::ContentDatabase* m_startupDatabase = nullptr;
    foundation::scene::Scene* m_scene = nullptr;
};

} // namespace engine::player
