// The bundled sample's navigation zone: its asset is what baking the start
// scene's static ground within the zone's box gives, byte for byte, and the
// walker's route across the ground lies on it.
#include "Engine/Navigation/NavigationComponents.h"
#include "Engine/Navigation/NavigationSubsystem.h"
#include "Engine/Physics/PhysicsReflection.h"
#include "Engine/Physics/RigidBodyComponent.h"
#include "Foundation/Content/ContentDatabase.h"
#include "Foundation/Content/Instance.h"
#include "Foundation/Navigation/NavigationMeshBuilder.h"
#include "Foundation/Navigation/NavigationQuery.h"
#include "Foundation/Scene/Resource/Support/SceneFiles.h"
#include "Foundation/Scene/SceneCapabilities.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Support/StdText.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace engine::navigation::testing
{
namespace
{

namespace fnav = foundation::navigation;
namespace fscene = foundation::scene;
using foundation::testing::View;

// Without the environment variable the root is ".", so the tests then have to run from the
// directory that holds Samples.
std::string SampleContent()
{
    char const* source = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
    return std::string(source != nullptr ? source : ".") + "/Samples/Starter/Content";
}

// The start scene with the bodies and the navigation records; the rest stays unresolved.
std::unique_ptr<fscene::Scene> StartScene()
{
    // Both reflection registrations and both sets of managers are in place before the file is
    // read, so the records of bodies and zones have somewhere to go.
    engine::physics::RegisterPhysicsComponentReflection();
    RegisterNavigationComponentReflection();
    auto scene = std::make_unique<fscene::Scene>(core::DefaultAllocator(), u8"Start");
    scene->AddSystem<engine::physics::RigidBodyComponentManager>();
    AddNavigationSceneManagers(*scene);
    // A path that can't be opened throws nothing here and just leaves the text empty, so a wrong
    // source directory shows up only in the checks that follow.
    std::ifstream file(SampleContent() + "/Scenes/Start.scene.data");
    std::stringstream bytes;
    bytes << file.rdbuf();
    // A function that returns a value can't use ASSERT, so the scene is returned even when the
    // read failed. The test's own ASSERTs on the entity and its zone stop it then.
    EXPECT_EQ(fscene::testing::ReadSceneBytes(bytes.str(), *scene), core::ErrorCode::Ok);
    return scene;
}

// Copies the zone's settings into bake parameters, collects the static triangles in its box and
// bakes them. The component is dereferenced unchecked, so the caller has to know that the entity
// carries a zone.
core::Array<core::u8> BakeZone(fscene::Scene& scene, fscene::EntityHandle entity)
{
    NavMeshZoneComponent const& zone = *scene.GetSystem<NavMeshZoneComponentManager>()->Get(entity);
    // Parameters that the zone has no field for, such as the tile size, keep their defaults. A
    // changed default can therefore alter the bytes and call for a new asset.
    fnav::NavigationBakeParams params;
    params.cellSize = zone.cellSize;
    params.cellHeight = zone.cellHeight;
    params.agentRadius = zone.agentRadius;
    params.agentHeight = zone.agentHeight;
    params.agentMaxClimb = zone.agentMaxClimb;
    params.agentMaxSlopeDegrees = zone.agentMaxSlopeDegrees;
    core::Float3 const center = scene.GetWorldPosition(entity);
    // The extents are half sizes around the world position: a center x of 1 with an extent of 10
    // spans -9 to 11. Rotation and scale of the entity play no part.
    params.bounds = core::AABB{{center.x - zone.extents.x, center.y - zone.extents.y, center.z - zone.extents.z},
                               {center.x + zone.extents.x, center.y + zone.extents.y, center.z + zone.extents.z}};
    core::Array<core::Float3> triangles;
    fscene::IStaticGeometrySource* source =
        scene.GetSystem<engine::physics::RigidBodyComponentManager>()->AsStaticGeometrySource();
    source->CollectStaticGeometry(scene, params.bounds, params.cellSize, triangles);
    EXPECT_FALSE(triangles.IsEmpty()) << "the ground's plane body";
    core::Array<core::u32> indices;
    // The points come as a plain list with three in a row per triangle, so the indices just count
    // up: two triangles give six points and the indices 0 to 5.
    for (core::u32 i = 0; i < triangles.Size(); ++i)
        indices.PushBack(i);
    core::Array<core::u8> blob;
    EXPECT_EQ(fnav::NavigationMeshBuilder::BuildTiled({triangles.Data(), triangles.Size()},
                                                      {indices.Data(), indices.Size()}, params, blob, nullptr),
              core::ErrorCode::Ok);
    return blob;
}

TEST(StarterZone, TheGroundsZoneIsItsStaticGeometryBakedAgain)
{
    std::unique_ptr<fscene::Scene> scene = StartScene();
    fscene::EntityHandle const entity = scene->FindEntityByName(u8"Navigation");
    // This and the next ASSERT have to come before BakeZone, which dereferences the component.
    ASSERT_FALSE(entity.IsNull());
    NavMeshZoneComponent const* zone = scene->GetSystem<NavMeshZoneComponentManager>()->Get(entity);
    ASSERT_NE(zone, nullptr);
    core::Array<core::u8> const baked = BakeZone(*scene, entity);

    fnav::RegisterNavigationResource();
    foundation::vfs::NativeFileSystem files(View(SampleContent()), core::DefaultAllocator());
    foundation::content::ContentDatabase content(core::DefaultAllocator(), files,
                                                 foundation::xml::XmlSerializerFactory(), u8".xasset");
    foundation::content::Instance* instance = content.GetInstance(core::StringView(u8"Navigation/Ground"));
    ASSERT_NE(instance, nullptr);
    // The asset was looked up by path while the scene refers to it by GUID. This ties the two
    // together, so the blob compared below is the one the zone uses.
    EXPECT_EQ(instance->Id(), zone->zone.GetGuid()) << "the zone names the asset";
    core::RefPtr<core::ISerializable> object = instance->ReadObject();
    // The cast gives null for an empty object as well as for one of another type. The pointer only
    // borrows from the object, which has to stay in scope.
    auto* stored = dynamic_cast<fnav::NavigationZoneSource*>(object.Get());
    ASSERT_NE(stored, nullptr);
    // The sizes have to match first, because std::equal with three iterators reads as many bytes
    // from the stored blob as the baked one has.
    ASSERT_EQ(stored->navMeshBlob.Size(), baked.Size());
    EXPECT_TRUE(std::equal(baked.begin(), baked.end(), stored->navMeshBlob.begin()));

    // The walker's way from where it stands to where its script sends it.
    fnav::NavigationMesh mesh(core::DefaultAllocator());
    ASSERT_EQ(mesh.Load({stored->navMeshBlob.Data(), stored->navMeshBlob.Size()}), core::ErrorCode::Ok);
    fnav::NavigationMeshQuery query(core::DefaultAllocator(), mesh);
    fnav::NavigationPath path;
    // The goal is a copy of the position in the walker's script and has to follow when that
    // changes.
    ASSERT_EQ(query.FindPath(scene->GetWorldPosition(scene->FindEntityByName(u8"Walker")), {-1.5f, 0.0f, 3.0f}, path),
              core::ErrorCode::Ok);
    // The error code alone isn't enough: completeness is a flag of its own on the path.
    EXPECT_TRUE(path.complete);
}

} // namespace
} // namespace engine::navigation::testing
