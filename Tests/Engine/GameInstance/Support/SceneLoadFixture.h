#pragma once
// Scene assets on disk and textures built by a scripted factory, for the
// scene-loading tests of the game instance: each scene the instance makes
// gets a system that binds the textures its asset names, so that loading it
// leaves that many resource loads pending.
#include "Engine/GameInstance/GameInstance.h"
#include "Foundation/Resource/ResourceTestSupport.h"
#include "Foundation/Scene/Resource/Support/SceneContent.h"
#include "Foundation/Scene/Resource/Support/SceneFiles.h"
#include "Foundation/Scene/Scene.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine::runtime::testing
{

namespace core = foundation::core;
namespace resource = foundation::resource;
using foundation::scene::Scene;
using resource::testing::ScriptedFactory;
using resource::testing::TextureProduct;

// Binds its textures when the scene's resources are resolved.
class TextureUser final : public foundation::scene::SceneSystem
{
public:
    explicit TextureUser(std::vector<core::Guid> ids) : m_ids(std::move(ids)) {}

    void ResolveResources(resource::ResourceManager& manager) override
    {
        m_refs.resize(m_ids.size());
        for (std::size_t i = 0; i < m_ids.size(); ++i)
        {
            m_refs[i].SetGuid(m_ids[i]);
            m_refs[i].Bind(manager);
        }
    }

private:
    std::vector<core::Guid> m_ids;
    std::vector<resource::Ref<TextureProduct>> m_refs;
};

class SceneLoadTest : public foundation::scene::testing::SceneContentTest
{
protected:
    SceneLoadTest() : m_textures(TextureProduct::StaticType(), resource::testing::TextureRecord(),
                                 resource::testing::MakerOf<TextureProduct>())
    {
        m_textures.async = true;
    }

    void SetUp() override
    {
        SceneContentTest::SetUp();
        m_instance = std::make_unique<GameInstance>();
        m_instance->Scenes().SetSceneInstaller(
            [this](Scene& scene)
            {
                auto found = m_texturesOf.find(foundation::testing::Text(scene.Name()));
                scene.AddSystem<TextureUser>(found != m_texturesOf.end() ? found->second : std::vector<core::Guid>());
            });
    }

    void TearDown() override
    {
        m_instance.reset();
        m_manager.reset();
        m_pool.reset();
        SceneContentTest::TearDown();
    }

    // A manager over a task pool of that many workers; with none, loads stay
    // pending until the manager is pumped.
    resource::ResourceManager& MakeManager(unsigned workers)
    {
        m_pool = std::make_unique<core::TaskPool>(core::DefaultAllocator(), workers);
        m_manager = std::make_unique<resource::ResourceManager>(core::DefaultAllocator(), *database, m_pool.get());
        m_manager->AddFactory(&m_textures);
        return *m_manager;
    }

    // A scene asset whose scene binds `textures` new textures.
    foundation::content::Instance& AddScene(char const* name, int textures)
    {
        std::vector<core::Guid> ids;
        for (int i = 0; i < textures; ++i)
            ids.push_back(AddTexture());
        m_texturesOf[name] = ids;
        // The stream names the scene as its asset does.
        foundation::scene::SceneManager writer(core::DefaultAllocator());
        std::string const bytes = foundation::scene::testing::WriteSceneBytes(
            *writer.CreateScene(reinterpret_cast<char8_t const*>(name), true),
            foundation::scene::SceneStreamEncoding::Xml);
        core::Guid const id(0x5ce4e000ull + static_cast<core::u64>(++m_assets), 0x77ull);
        foundation::content::Instance* asset =
            AddAsset(reinterpret_cast<char8_t const*>(name), id, u8"SceneDocument", &bytes);
        EXPECT_NE(asset, nullptr);
        return *asset;
    }

    // An asset whose "scene" stream is no scene stream.
    foundation::content::Instance& AddBrokenScene(char const* name)
    {
        static std::string const garbage = "this is no scene";
        core::Guid const id(0xbad5ce00ull + static_cast<core::u64>(++m_assets), 0x77ull);
        foundation::content::Instance* asset =
            AddAsset(reinterpret_cast<char8_t const*>(name), id, u8"SceneDocument", &garbage);
        EXPECT_NE(asset, nullptr);
        return *asset;
    }

    core::Guid AddTexture()
    {
        core::Guid const id(0x7e47000ull + static_cast<core::u64>(++m_assets), 0x99ull);
        resource::testing::TypeInfo const& record = resource::testing::TextureRecord();
        database->RootGroup()->AddInstance(id, u8"texture", resource::testing::View(record.typeNamespace),
                                           resource::testing::View(record.name));
        return id;
    }

    // Finalizes one load at a time, decoding on this thread what a pool
    // without workers leaves undone, until `pending` are left.
    void PumpUntil(core::usize pending)
    {
        while (m_manager->PendingCount() > pending)
        {
            core::usize const before = m_manager->PendingCount();
            m_manager->Pump(0.0);
            if (m_manager->PendingCount() == before && !m_manager->DriveOneInlineDecode())
                break;
        }
        ASSERT_EQ(m_manager->PendingCount(), pending);
    }

    ScriptedFactory m_textures;
    std::unique_ptr<core::TaskPool> m_pool;
    std::unique_ptr<resource::ResourceManager> m_manager;
    std::unique_ptr<GameInstance> m_instance;
    std::map<std::string, std::vector<core::Guid>> m_texturesOf;
    int m_assets = 0;
};

} // namespace engine::runtime::testing
