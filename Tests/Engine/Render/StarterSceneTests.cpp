// The bundled sample's start scene with its render records: a primary camera,
// a shadow-casting directional light, the cube and ground meshes with the
// sample's material, a sprite, and the environment and post-process
// settings, a decal on the ground and a reflection probe; beside them the
// physics bodies and the Jumper's character, the navigation zone and walker, the script of the sample's
// falling box, the animators of its two animated columns and its audio
// listener, looping source and reverb zone, the Crate's network identity
// and networked transform, the Sparks effect above the Crate, the Crate's nameplate
// and the world panel beside it, and the Terrain's vegetation of cubes over
// the sample's mask and of three placed blocks. It loads into a render scene with
// those managers without a warning, and saving it writes the file again.
#include "Engine/Animation/AnimationDomain.h"
#include "Engine/Audio/AudioDomain.h"
#include "Engine/Audio/AudioReflection.h"
#include "Engine/Navigation/NavigationComponents.h"
#include "Engine/Navigation/NavigationSubsystem.h"
#include "Engine/Network/NetDomain.h"
#include "Engine/Particles/ParticleComponents.h"
#include "Engine/Particles/ParticlesSubsystemModule.h"
#include "Engine/Physics/CharacterComponent.h"
#include "Engine/Physics/PhysicsReflection.h"
#include "Engine/Physics/RigidBodyComponent.h"
#include "Engine/Script/ScriptComponentManager.h"
#include "Engine/Script/ScriptDomain.h"
#include "Engine/Spline/SplineComponents.h"
#include "Engine/Spline/SplineDomain.h"
#include "Engine/Gui/GuiComponents.h"
#include "Engine/Terrain/TerrainComponentManager.h"
#include "Engine/Terrain/TerrainSubsystem.h"
#include "Engine/Vegetation/VegetationComponentManager.h"
#include "Foundation/Net/Replication/NetworkComponents.h"
#include "Support/LogCapture.h"
#include "Support/RenderWorld.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace engine::render::testing
{
namespace
{

using foundation::testing::Text;
using foundation::testing::View;

std::string StartScene()
{
    char const* source = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
    std::ifstream file(std::string(source != nullptr ? source : ".") +
                       "/Samples/Starter/Content/Scenes/Start.scene.data");
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// A render scene that also keeps the sample's rigid bodies, navigation,
// scripts, animators, audio and network records.
std::unique_ptr<fscene::Scene> ReadIntoStarterScene(std::string const& bytes, core::ErrorCode* status = nullptr)
{
    engine::physics::RegisterPhysicsComponentReflection();
    engine::script::RegisterScriptComponentReflection();
    engine::navigation::RegisterNavigationComponentReflection();
    engine::animation::RegisterAnimationComponentReflection();
    engine::spline::RegisterSplineComponentReflection();
    engine::audio::RegisterAudioComponentReflection();
    foundation::net::RegisterReplicationComponents();
    engine::particles::RegisterParticleComponentReflection();
    engine::terrain::RegisterTerrainComponentReflection();
    engine::vegetation::RegisterVegetationComponentReflection();
    engine::gui::RegisterGuiComponentReflection();
    std::unique_ptr<fscene::Scene> scene = MakeRenderScene();
    scene->AddSystem<engine::physics::RigidBodyComponentManager>();
    scene->AddSystem<engine::physics::CharacterComponentManager>();
    engine::navigation::AddNavigationSceneManagers(*scene);
    scene->AddSystem<engine::script::ScriptComponentManager>();
    engine::animation::AddAnimationSceneManagers(*scene);
    engine::spline::AddSplineSceneManagers(*scene);
    engine::audio::AddAudioSceneManagers(*scene);
    engine::net::AddNetworkSceneManagers(*scene);
    engine::particles::AddParticleSceneManagers(*scene);
    engine::terrain::AddTerrainSceneManagers(*scene);
    engine::vegetation::AddVegetationSceneManagers(*scene);
    engine::gui::AddGuiSceneManagers(*scene);
    core::ErrorCode const read = fscene::testing::ReadSceneBytes(bytes, *scene);
    if (status != nullptr)
        *status = read;
    return scene;
}

core::Guid GuidOf(char const* text)
{
    core::Guid id;
    EXPECT_TRUE(core::Guid::TryParse(View(text), id)) << text;
    return id;
}

// The sample's asset GUIDs (Samples/Starter/Content).
char const* const kCube = "f4dd6413-32dc-4869-a3f4-33aef34d0c5d";
char const* const kGroundMesh = "a37298f4-6207-46dd-b8ee-c5b0bb6de91f";
char const* const kMaterial = "50ae77d5-b126-43ec-8da9-549ad2efb019";
char const* const kSprite = "a4c9720d-8423-4869-8c6b-ce1d13fd84e1";

TEST(StarterScene, ItsRenderRecordsLoadWithoutAWarning)
{
    std::string const bytes = StartScene();
    ASSERT_FALSE(bytes.empty());
    foundation::testing::LogCapture log;
    core::ErrorCode status = core::ErrorCode::Internal;
    std::unique_ptr<fscene::Scene> scene = ReadIntoStarterScene(bytes, &status);
    ASSERT_EQ(status, core::ErrorCode::Ok);
    for (foundation::testing::LoggedLine const& line : log.lines)
        EXPECT_LT(line.level, core::LogLevel::Warning) << line.category << ": " << line.message;
    EXPECT_TRUE(scene->UnresolvedComponents().IsEmpty());
    EXPECT_TRUE(scene->UnresolvedSettingsRecords().IsEmpty());

    fscene::EntityHandle const sparks = scene->FindEntityByName(u8"Sparks");
    auto const* effect = scene->GetSystem<engine::particles::ParticleEffectComponentManager>()->Get(sparks);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->effectAsset.GetGuid(), GuidOf("3f6b2c1e-8d4a-4e7b-b5c9-0a1d2e3f4b5c"));
    EXPECT_TRUE(effect->visible);
    core::Float3 const above = scene->GetLocalTransform(sparks).position;
    EXPECT_EQ(above, core::Float3(2.0f, 2.0f, -1.0f)) << "above the Crate";

    auto const* vegetation = scene->GetSystem<engine::vegetation::TerrainVegetationComponentManager>()->Get(
        scene->FindEntityByName(u8"Terrain"));
    ASSERT_NE(vegetation, nullptr);
    EXPECT_EQ(vegetation->mask.GetGuid(), GuidOf("76656765-7461-7469-6f6e-4d61736b0001"));
    ASSERT_EQ(vegetation->proceduralLayers.Size(), 1u);
    EXPECT_EQ(vegetation->proceduralLayers[0].placement, engine::vegetation::VegetationPlacement::Mask);
    ASSERT_EQ(vegetation->propLayers.Size(), 1u);
    EXPECT_EQ(vegetation->propLayers[0].instances.Size(), 3u);
    for (engine::vegetation::VegetationLayerBase const* layer :
         {static_cast<engine::vegetation::VegetationLayerBase const*>(&vegetation->proceduralLayers[0]),
          static_cast<engine::vegetation::VegetationLayerBase const*>(&vegetation->propLayers[0])})
    {
        EXPECT_EQ(layer->mesh.GetGuid(), GuidOf(kCube));
        ASSERT_EQ(layer->materials.Size(), 1u);
        EXPECT_EQ(layer->materials[0].GetGuid(), GuidOf(kMaterial));
    }

    MeshComponentManager& meshes = ManagerOf<MeshComponentManager>(*scene);
    struct Placed
    {
        char8_t const* entity;
        char const* mesh;
    };
    for (Placed const& placed : {Placed{u8"Ground", kGroundMesh}, Placed{u8"Crate", kCube}, Placed{u8"Pillar", kCube},
                                 Placed{u8"Body", kCube}})
    {
        MeshComponent const* mesh = meshes.Get(scene->FindEntityByName(placed.entity));
        ASSERT_NE(mesh, nullptr) << Text(placed.entity);
        EXPECT_EQ(mesh->mesh.GetGuid(), GuidOf(placed.mesh)) << Text(placed.entity);
        ASSERT_EQ(mesh->materials.Size(), 1u) << Text(placed.entity);
        EXPECT_EQ(mesh->materials[0].GetGuid(), GuidOf(kMaterial)) << Text(placed.entity);
        EXPECT_TRUE(mesh->visible);
    }
    EXPECT_EQ(scene->GetLocalTransform(scene->FindEntityByName(u8"Ground")).scale.x, 1.0f)
        << "the ground mesh is 20 x 20 already";

    fscene::EntityHandle const cameraEntity = scene->FindEntityByName(u8"Camera");
    CameraComponent const* camera = ManagerOf<CameraComponentManager>(*scene).Get(cameraEntity);
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(camera->primary);
    EXPECT_FALSE(camera->HasTarget());
    // It looks down at the scene from in front of it: forward is the negated
    // third row of the world matrix.
    scene->UpdateTransforms();
    core::Float4x4 const view = scene->GetWorldMatrix(cameraEntity);
    EXPECT_LT(-view.m[9], 0.0f);
    EXPECT_LT(-view.m[10], 0.0f);
    EXPECT_GT(view.m[14], 0.0f);

    fscene::EntityHandle const lampEntity = scene->FindEntityByName(u8"Lamp");
    LightComponent const* light = ManagerOf<LightComponentManager>(*scene).Get(lampEntity);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->type, foundation::render::LightType::Directional);
    EXPECT_TRUE(light->castsShadows);
    EXPECT_TRUE(light->enabled);
    EXPECT_LT(-scene->GetWorldMatrix(lampEntity).m[9], -0.4f) << "the sun shines downwards, low enough for long shadows";

    SpriteComponent const* sprite = ManagerOf<SpriteComponentManager>(*scene).Get(scene->FindEntityByName(u8"Sign"));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->textureAsset.GetGuid(), GuidOf(kSprite));

    // A decal of the sprite's disc lying on the ground (its box's z is up)
    // and a static reflection probe over the middle of the scene.
    fscene::EntityHandle const markEntity = scene->FindEntityByName(u8"Mark");
    DecalComponent const* decal = ManagerOf<DecalComponentManager>(*scene).Get(markEntity);
    ASSERT_NE(decal, nullptr);
    EXPECT_EQ(decal->textureAsset.GetGuid(), GuidOf(kSprite));
    EXPECT_EQ(decal->size.z, 1.0f);
    EXPECT_EQ(scene->GetLocalTransform(markEntity).position.y, 0.0f);
    EXPECT_GT(scene->GetWorldMatrix(markEntity).m[9], 0.99f) << "local z along world y";
    ReflectionProbeComponent const* probe =
        ManagerOf<ReflectionProbeComponentManager>(*scene).Get(scene->FindEntityByName(u8"Probe"));
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->update, foundation::render::ProbeUpdateMode::Static);
    EXPECT_TRUE(probe->enabled);

    EnvironmentSettings const defaults;
    EnvironmentSettings const& environment = ManagerOf<EnvironmentSystem>(*scene).Environment();
    EXPECT_EQ(environment.source, SettingsSource::Scene);
    EXPECT_EQ(environment.shadowDistance, defaults.shadowDistance);
    EXPECT_EQ(ManagerOf<PostProcessSystem>(*scene).Post().source, SettingsSource::Scene);
    EXPECT_EQ(ManagerOf<PostProcessSystem>(*scene).Post().aoMode, foundation::render::AoMode::Gtao)
        << "the quality level's tier sets its samples";

    // The Crate alone is networked: an authored entity the server owns,
    // whose networked transform starts where it stands.
    fscene::EntityHandle const crate = scene->FindEntityByName(u8"Crate");
    auto& identities = ManagerOf<foundation::net::NetworkComponentManager>(*scene);
    EXPECT_EQ(identities.ComponentCount(), 1u);
    foundation::net::NetworkComponent const* identity = identities.Get(crate);
    ASSERT_NE(identity, nullptr);
    EXPECT_EQ(identity->authority, foundation::net::NetworkAuthority::Server);
    EXPECT_TRUE(identity->prefab.IsNil());
    foundation::net::NetworkedTransform const* networked =
        ManagerOf<foundation::net::NetworkedTransformComponentManager>(*scene).Get(crate);
    ASSERT_NE(networked, nullptr);
    core::Transform const placed = scene->GetLocalTransform(crate);
    EXPECT_EQ(networked->position.x, placed.position.x);
    EXPECT_EQ(networked->position.y, placed.position.y);
    EXPECT_EQ(networked->position.z, placed.position.z);
    EXPECT_EQ(networked->rotation.y, placed.rotation.y);
    EXPECT_EQ(networked->rotation.w, placed.rotation.w);
    EXPECT_EQ(networked->scale.x, placed.scale.x);
}

TEST(StarterScene, SavingItWritesTheFileAgainAndTheBinaryFormKeepsIt)
{
    std::string const bytes = StartScene();
    std::unique_ptr<fscene::Scene> scene = ReadIntoStarterScene(bytes);
    EXPECT_EQ(fscene::testing::WriteSceneBytes(*scene, SceneStreamEncoding::Xml), bytes);

    core::ErrorCode status = core::ErrorCode::Internal;
    std::unique_ptr<fscene::Scene> binary =
        ReadIntoStarterScene(fscene::testing::WriteSceneBytes(*scene, SceneStreamEncoding::Binary), &status);
    ASSERT_EQ(status, core::ErrorCode::Ok);
    EXPECT_EQ(fscene::testing::WriteSceneBytes(*binary, SceneStreamEncoding::Xml), bytes);
}

} // namespace
} // namespace engine::render::testing
