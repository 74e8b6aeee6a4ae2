#include "Engine/Project/ProjectPlugins.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Runtime/Plugins/PluginHost.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Player/PlayerApplication.h"
#include "Player/PlayerCommandLine.h"
#include "Player/PlayerMain.h"

namespace engine::player
{

namespace content = foundation::content;

PlayerApplication::PlayerApplication(PlayerOptions options)
    : m_projectDir(static_cast<core::String&&>(options.projectDir)),
      m_projectFileSystem(static_cast<core::UniquePtr<vfs::IFileSystem>&&>(options.projectFileSystem)),
      m_pakOption(static_cast<core::UniquePtr<vfs::PakFileSystem>&&>(options.pak)),
      m_sceneOption(static_cast<core::String&&>(options.scene)),
      m_qualityOption(static_cast<core::String&&>(options.quality)),
      m_exitAfterOption(options.exitAfterSeconds)
{
}

foundation::graphics::RenderWindowDesc PlayerApplication::MainRenderWindow() const
{
    foundation::graphics::RenderWindowDesc desc;
    desc.format = foundation::rhi::TextureFormat::BGRA8UnormSrgb;
    desc.presentMode = foundation::rhi::PresentMode::Fifo;
    desc.bufferCount = 2;
    desc.preRotate = true;
    return desc;
}

bool PlayerApplication::Mount(foundation::runtime::IApplicationHost& host)
{
    core::IAllocator& allocator = core::DefaultAllocator();
    if (m_projectFileSystem)
        m_projectFs = static_cast<core::UniquePtr<vfs::IFileSystem>&&>(m_projectFileSystem);
    else
        m_projectFs = core::MakeUnique<vfs::NativeFileSystem>(allocator, m_projectDir.View(), allocator);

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
        m_sourceDatabase = core::MakeUnique<content::ContentDatabase>(
            allocator, allocator, *m_sourceFs, foundation::xml::XmlSerializerFactory(),
            core::StringView(engine::project::kSourceAssetExtension));
        m_cookedDatabase = core::MakeUnique<content::ContentDatabase>(
            allocator, allocator, *m_cookedFs, core::BinarySerializerFactory(),
            core::StringView(engine::project::kCookedAssetExtension));
        m_layeredDatabase =
            core::MakeUnique<content::LayeredContentDatabase>(allocator, *m_cookedDatabase, m_sourceDatabase.Get());
        m_startupDatabase = m_sourceDatabase.Get();
        SetSceneDatabase(m_sourceDatabase.Get());
        SetContentDatabase(*m_layeredDatabase);
        return true;
    }

    // The dist's settings lie beside Content.pak, not inside it.
    if (!m_pak->IsValid() ||
        engine::project::LoadProjectSettings(*m_projectFs, m_projectSettings, u8"player.xml") != core::ErrorCode::Ok)
    {
        core::Logf(core::LogLevel::Error, u8"Player", u8"dist at '{}' is unreadable", m_projectDir.View());
        host.RequestExit(1);
        return false;
    }
    m_cookedDatabase = core::MakeUnique<content::ContentDatabase>(allocator, allocator, *m_pak,
                                                                  core::BinarySerializerFactory(),
                                                                  core::StringView(engine::project::kCookedAssetExtension));
    m_startupDatabase = m_cookedDatabase.Get();
    core::Logf(core::LogLevel::Info, u8"Player", u8"dist mode ({} pak entries)", m_pak->EntryCount());
    SetSceneDatabase(m_cookedDatabase.Get());
    SetContentDatabase(m_cookedDatabase.Get());
    return true;
}

void PlayerApplication::OnStartup(foundation::runtime::IApplicationHost& host)
{
    if (!Mount(host))
        return;
    DefaultApplication::OnStartup(host);

    foundation::runtime::PluginHost* plugins = CreatePluginHost(foundation::runtime::HostRole::Player);
    if (plugins == nullptr)
        return;
    engine::project::AddProjectPackages(*plugins, m_projectDir.View(), m_projectSettings, core::DefaultAllocator(),
                                        engine::project::LibraryResolver());
    (void)engine::project::LoadProjectPlugins(*plugins, LinkedPlugins(), m_projectSettings);
}

void PlayerApplication::OnExit(foundation::runtime::IApplicationHost& host)
{
    (void)host;
    StopGameScript();
    Instance().Stop();
    SetPrimaryScene(nullptr);
    if (m_scene != nullptr)
        m_scene->Stop();
}

void PlayerApplication::OnShutdown(foundation::runtime::IApplicationHost& host)
{
    // The user settings are written at shutdown only when an audio engine
    // has volumes to keep in them; this build has none.
    DefaultApplication::OnShutdown(host);
}

} // namespace engine::player
