// The player application in-process: the checked-in sample reads and
// mounts, and its startup scene loads through the run facade the default
// application installs.
#include "Engine/Project/ProjectSettings.h"
#include "Engine/Render/RenderProfiles.h"
#include "Foundation/Animation/AnimationResource.h"
#include "Foundation/Audio/Resource/AudioClipFactory.h"
#include "Foundation/Content/ContentDatabase.h"
#include "Foundation/Heightfield/Resource/HeightfieldAsset.h"
#include "Foundation/Gui/Resources/GuiResources.h"
#include "Foundation/Navigation/Resource/NavigationZone.h"
#include "Foundation/PropertyAnimation/PropertyAnimationResource.h"
#include "Foundation/Particles/Resource/ParticleEffectResource.h"
#include "Foundation/Script/Resource/ScriptClassFactory.h"
#include "Foundation/Terrain/Resource/TerrainAsset.h"
#include "Foundation/Content/Group.h"
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Input/Resource/InputMapResource.h"
#include "Foundation/Model/Resource/ModelResource.h"
#include "Foundation/Scene/Resource/SceneAsset.h"
#include "Foundation/Scene/Resource/SceneResourceModule.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/SceneManager.h"
#include "Foundation/Script/Resource/ScriptClassFactory.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Player/PlayerApplication.h"
#include "Player/Support/PlayerTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace engine::player
{
namespace
{

using foundation::core::LogLevel;
using foundation::testing::Text;
using foundation::testing::View;
using testing::ApplicationRunTest;
using testing::SourceDir;

constexpr char8_t kStartSceneId[] = u8"5a17e4c2-9b1d-4f3e-8c6a-2d7b0e91f4a3";

core::Guid StartSceneId()
{
    core::Guid id;
    EXPECT_TRUE(core::Guid::TryParse(kStartSceneId, id));
    return id;
}

std::string const& Sample()
{
    static std::string const folder = SourceDir() + "/Samples/Starter";
    return folder;
}

TEST(SampleProjectTests, TheStarterProjectNamesItsWindowAndItsStartScene)
{
    foundation::vfs::NativeFileSystem files(View(Sample()), core::DefaultAllocator());
    engine::project::ProjectSettings settings;
    ASSERT_EQ(engine::project::LoadProjectSettings(files, settings, u8"Project.xml"), core::ErrorCode::Ok);
    EXPECT_EQ(Text(settings.name), "Starter");
    EXPECT_EQ(settings.windowWidth, 1280u);
    EXPECT_EQ(settings.windowHeight, 720u);
    EXPECT_EQ(settings.windowMode, engine::project::WindowMode::Windowed);
    EXPECT_TRUE(settings.windowResizable);
    EXPECT_EQ(settings.defaultSceneId, StartSceneId());
    EXPECT_EQ(Text(settings.defaultScene), "Scenes/Start");
}

// The one quality level the sample offers, its default: TAA and ambient
// occlusion on, the rest as the engine's highest level.
TEST(SampleProjectTests, TheSamplesQualityLevelTurnsOnTaaAndAmbientOcclusion)
{
    foundation::vfs::NativeFileSystem files(View(Sample()), core::DefaultAllocator());
    engine::project::ProjectSettings settings;
    ASSERT_EQ(engine::project::LoadProjectSettings(files, settings, u8"Project.xml"), core::ErrorCode::Ok);
    ASSERT_EQ(settings.qualityLevelIds.Size(), 1u);
    EXPECT_EQ(settings.defaultQualityId, settings.qualityLevelIds[0]);

    engine::render::RegisterRenderProfileResources();
    foundation::vfs::NativeFileSystem content(View(Sample() + "/Content"), core::DefaultAllocator());
    foundation::content::ContentDatabase database(core::DefaultAllocator(), content,
                                                  foundation::xml::XmlSerializerFactory(), u8".xasset");
    foundation::content::Instance* level = database.GetInstance(settings.qualityLevelIds[0]);
    ASSERT_NE(level, nullptr);
    core::RefPtr<core::ISerializable> object = level->ReadObject();
    auto const* source = dynamic_cast<engine::render::RenderQualitySource const*>(object.Get());
    ASSERT_NE(source, nullptr);
    engine::render::RenderQualitySettings const& quality = source->settings;
    EXPECT_EQ(Text(quality.label), "High");
    EXPECT_EQ(quality.antialiasing, engine::render::AaMode::TAA);
    EXPECT_EQ(quality.ambientOcclusion, engine::render::QualityTier::Medium);
    EXPECT_EQ(quality.msaaSamples, 4u);
}

TEST(SampleProjectTests, TheStartSceneLoadsAsAWorldWithPlacedChildren)
{
    foundation::scene::RegisterSceneResourceTypes();
    foundation::vfs::NativeFileSystem content(View(Sample() + "/Content"), core::DefaultAllocator());
    foundation::content::ContentDatabase database(core::DefaultAllocator(), content,
                                                  foundation::xml::XmlSerializerFactory(), u8".xasset");
    foundation::content::Instance* byId = database.GetInstance(StartSceneId());
    ASSERT_NE(byId, nullptr);
    EXPECT_EQ(byId, database.GetInstance(core::StringView(u8"Scenes/Start")));
    EXPECT_EQ(Text(byId->TypeName()), "SceneDocument");

    foundation::scene::SceneManager scenes(core::DefaultAllocator());
    foundation::scene::Scene& scene = *scenes.CreateScene(u8"Start", true);
    ASSERT_EQ(foundation::scene::LoadScene(*byId, scene), core::ErrorCode::Ok);
    foundation::scene::EntityHandle const world = scene.FindEntityByName(u8"World");
    ASSERT_FALSE(world.IsNull());
    std::vector<std::string> children;
    for (foundation::scene::EntityHandle child = scene.GetFirstChild(world); !child.IsNull();
         child = scene.GetNextSibling(child))
        children.push_back(Text(scene.GetEntityName(child)));
    EXPECT_EQ(children, (std::vector<std::string>{"Ground", "Crate",   "Pillar", "Lamp",   "Camera",     "Sign",
                                                  "Glow",   "Mark",    "Probe",  "Drop",   "Navigation", "Walker",
                                                  "Bender", "Dancer",  "Track",  "Runner", "Target",     "Sparks",
                                                  "Crowd",  "Terrain", "Shade",  "Board",  "Jumper"}));
    foundation::scene::EntityHandle const crate = scene.FindEntityByName(u8"Crate");
    core::Transform const placed = scene.GetLocalTransform(crate);
    EXPECT_EQ(placed.position.x, 2.0f);
    EXPECT_EQ(placed.position.y, 0.5f);
    EXPECT_EQ(placed.position.z, -1.0f);
    core::Transform const dropped = scene.GetLocalTransform(scene.FindEntityByName(u8"Drop"));
    EXPECT_EQ(dropped.position.x, -1.0f);
    EXPECT_EQ(dropped.position.y, 3.5f) << "starts in the air";
    EXPECT_EQ(dropped.position.z, -1.0f);
}

std::string FileBytes(std::string const& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Nothing cooks assets yet, so the sample carries the cooked twins of its
// assets (scenes are read from their sources): every one must stay the cook of
// its source, and no cooked file may be left without one.
class SampleCookedAssetTest : public foundation::testing::TempFolderTest
{
protected:
    SampleCookedAssetTest() : TempFolderTest("sample-cook") {}
};

TEST_F(SampleCookedAssetTest, TheCookedAssetsAreTheirSourcesCooked)
{
    namespace fs = std::filesystem;
    namespace fc = foundation::content;
    foundation::input::RegisterInputMapResource();
    foundation::model::RegisterModelResourceTypes();
    engine::render::RegisterRenderProfileResources();
    foundation::script::RegisterScriptResource();
    foundation::navigation::RegisterNavigationResource();
    foundation::animation::RegisterAnimationResourceTypes();
    foundation::audio::kAudioResourceModule.RegisterTypes();
    foundation::heightfield::RegisterHeightfieldResourceTypes();
    foundation::terrain::RegisterTerrainResourceModuleTypes();
    foundation::particles::RegisterParticleEffectResource();
    foundation::propertyanimation::RegisterPropertyAnimationResource();
    foundation::gui::RegisterGuiResource();
    std::string const sourceDir = Sample() + "/Content";
    foundation::vfs::NativeFileSystem content(View(sourceDir), core::DefaultAllocator());
    fc::ContentDatabase source(core::DefaultAllocator(), content, foundation::xml::XmlSerializerFactory(), u8".xasset");
    foundation::vfs::NativeFileSystem cookedFiles(View(m_folder), core::DefaultAllocator());
    fc::ContentDatabase cooked(core::DefaultAllocator(), cookedFiles, core::BinarySerializerFactory(), u8".rasset");

    // The authored map is what the cooked twin holds.
    fc::Instance* map = source.GetInstance(core::StringView(u8"Input/Default"));
    ASSERT_NE(map, nullptr);
    core::RefPtr<core::ISerializable> mapObject = map->ReadObject();
    auto* inputMap = dynamic_cast<foundation::input::InputMapResource*>(mapObject.Get());
    ASSERT_NE(inputMap, nullptr);
    ASSERT_EQ(inputMap->Map().sets.Size(), 1u);
    EXPECT_EQ(Text(inputMap->Map().sets[0].name), "Gameplay");

    std::vector<std::pair<fc::Group*, fc::Group*>> walk{{source.RootGroup(), cooked.RootGroup()}};
    std::size_t cookedAssets = 0;
    while (!walk.empty())
    {
        auto [from, to] = walk.back();
        walk.pop_back();
        for (fc::Group* child : from->Groups())
        {
            if (from == source.RootGroup() && child->Name() == core::StringView(u8"Scenes"))
                continue;
            fs::create_directories(m_folder + "/" + Text(child->Path()));
            walk.emplace_back(child, cooked.NewGroup(to, child->Name()));
        }
        for (fc::Instance* authored : from->Instances())
        {
            core::RefPtr<core::ISerializable> object = authored->ReadObject();
            ASSERT_NE(object.Get(), nullptr) << Text(authored->Name());
            fc::Instance* made =
                cooked.NewInstance(*to, authored->Id(), authored->Name(), authored->TypeNamespace(), authored->TypeName());
            ASSERT_EQ(made->WriteObject(*object), core::ErrorCode::Ok) << Text(authored->Name());
            ++cookedAssets;
        }
    }
    EXPECT_GE(cookedAssets, 14u) << "the input map, two meshes, a material, two textures, a quality level, the drop's, "
                                    "the walker's and the game's scripts, the navigation zone, two clips and the bus "
                                    "layout";
    // Data streams are raw bytes in either tree.
    for (fs::directory_entry const& entry : fs::recursive_directory_iterator(sourceDir))
    {
        std::string const relative = fs::relative(entry.path(), sourceDir).string();
        if (entry.is_regular_file() && relative.rfind("Scenes/", 0) != 0 && entry.path().extension() != ".xasset")
            fs::copy_file(entry.path(), m_folder + "/" + relative);
    }

    std::string const keptDir = Sample() + "/Cooked";
    fs::path const fresh = fs::temp_directory_path() / "quoravel-Starter-Cooked";
    std::vector<std::string> produced;
    for (fs::directory_entry const& entry : fs::recursive_directory_iterator(m_folder))
    {
        if (!entry.is_regular_file())
            continue;
        std::string const relative = fs::relative(entry.path(), m_folder).string();
        produced.push_back(relative);
        if (FileBytes(keptDir + "/" + relative) != FileBytes(entry.path().string()))
        {
            fs::create_directories((fresh / relative).parent_path());
            fs::copy_file(entry.path(), fresh / relative, fs::copy_options::overwrite_existing);
            ADD_FAILURE() << keptDir << "/" << relative << " is not the cook of its source; the fresh cook is "
                          << (fresh / relative).string();
        }
    }
    for (fs::directory_entry const& entry : fs::recursive_directory_iterator(keptDir))
    {
        std::string const relative = fs::relative(entry.path(), keptDir).string();
        if (entry.is_regular_file() && std::find(produced.begin(), produced.end(), relative) == produced.end())
            ADD_FAILURE() << keptDir << "/" << relative << " has no source";
    }
}

class PlayerApplicationTest : public ApplicationRunTest
{
protected:
    PlayerOptions OptionsFor(std::string const& directory)
    {
        PlayerOptions options;
        options.projectDir = core::String(View(directory));
        return options;
    }
};

TEST_F(PlayerApplicationTest, TheSampleMountsAsAProjectAndItsSceneLoadsThroughTheRunFacade)
{
    PlayerApplication app(OptionsFor(Sample()));
    app.SetDataRoot(View(DataRoot()));
    EXPECT_TRUE(app.MainRenderWindow().preRotate);

    int loadId = 0;
    bool complete = false;
    std::string loadedName;
    EXPECT_EQ(Run(app, kBootPumps,
                  [&](int frame)
                  {
                      engine::runtime::RunScriptBinding& run = app.Instance().RunBinding();
                      if (frame == 0)
                      {
                          loadId = run.loadSceneAsync(StartSceneId());
                          EXPECT_EQ(loadId, 1);
                      }
                      else if (!complete && run.loadComplete(loadId))
                      {
                          complete = true;
                          EXPECT_FALSE(run.loadFailed(loadId));
                      }
                      else if (complete && loadedName.empty() && run.currentScene() != nullptr)
                      {
                          loadedName = Text(run.currentScene()->Name());
                          EXPECT_TRUE(run.sceneReady());
                          shell.RequestExit();
                      }
                  }),
              0);
    EXPECT_FALSE(app.IsDist());
    ASSERT_NE(app.StartupDatabase(), nullptr);
    EXPECT_EQ(Text(app.Project().name), "Starter");
    EXPECT_TRUE(complete);
    EXPECT_EQ(loadedName, "Start");
    EXPECT_TRUE(app.PrimaryScenes().Scenes().IsEmpty()) << "shutdown cleared the scenes";
}

TEST_F(PlayerApplicationTest, MountingFailuresEndTheStartWithExitCodeOne)
{
    PlayerApplication app(OptionsFor(m_folder + "/Nothing"));
    app.SetDataRoot(View(DataRoot()));
    EXPECT_EQ(Run(app, 5), 1);
    EXPECT_EQ(shell.pumps, 0);
    EXPECT_EQ(log.Messages(LogLevel::Error, "Player"),
              std::vector<std::string>{"'" + m_folder + "/Nothing' is neither a project (Project.xml) nor a dist "
                                                        "(Content.pak)"});
    EXPECT_EQ(app.StartupDatabase(), nullptr);
    EXPECT_EQ(app.Plugins(), nullptr) << "no plugin host without a game";
}

} // namespace
} // namespace engine::player
