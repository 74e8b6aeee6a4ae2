// The bundled sample's Track and Runner: the closed four-knot loop around
// the Crate is stored with its automatic handles written out, and three
// seconds of fixed frames carry the Runner six units along it.
#include "Foundation/Scene/Resource/Support/SceneFiles.h"
#include "Support/SplineScene.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace engine::spline::testing
{
namespace
{

std::unique_ptr<Scene> StarterScene()
{
    char const* source = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
    std::ifstream file(std::string(source != nullptr ? source : ".") + "/Samples/Starter/Content/Scenes/Start.scene.data");
    std::stringstream bytes;
    bytes << file.rdbuf();
    std::unique_ptr<Scene> scene = MakeSplineScene(u8"Start");
    EXPECT_EQ(fscene::testing::ReadSceneBytes(bytes.str(), *scene), core::ErrorCode::Ok);
    return scene;
}

TEST(StarterTrack, TheRunnerCirclesTheCrateAlongTheTrack)
{
    std::unique_ptr<Scene> scene = StarterScene();
    EntityHandle const track = scene->FindEntityByName(u8"Track");
    EntityHandle const runner = scene->FindEntityByName(u8"Runner");
    EntityHandle const crate = scene->FindEntityByName(u8"Crate");
    SplineComponent const* spline = ManagerOf<SplineComponentManager>(*scene).Get(track);
    ASSERT_NE(spline, nullptr);
    ASSERT_EQ(spline->PointCount(), 4u);
    EXPECT_TRUE(spline->IsClosed());

    // Loading kept the stored handles; they are the automatic ones.
    foundation::spline::SplineCurve automatic = spline->curve;
    automatic.UpdateAutoHandles();
    for (core::u32 i = 0; i < 4; ++i)
    {
        EXPECT_EQ(spline->curve.Points()[i].mode, 0) << i;
        EXPECT_NEAR(core::Distance(spline->curve.Points()[i].in, automatic.Points()[i].in), 0.0f, 1e-6f) << i;
        EXPECT_NEAR(core::Distance(spline->curve.Points()[i].out, automatic.Points()[i].out), 0.0f, 1e-6f) << i;
    }
    // Around the crate: every knot is off it on the ground plan.
    core::Float3 const centre = scene->GetWorldPosition(crate);
    for (foundation::spline::SplinePoint const& knot : spline->curve.Points())
    {
        core::Float3 const world = core::TransformPoint(knot.position, scene->GetWorldMatrix(track));
        EXPECT_GT(core::Length(core::Float3{world.x - centre.x, 0.0f, world.z - centre.z}), 1.0f);
    }

    PathFollowComponent const* follower = ManagerOf<PathFollowComponentManager>(*scene).Get(runner);
    ASSERT_NE(follower, nullptr);
    EXPECT_EQ(follower->spline.Id(), scene->GetEntityId(track));
    EXPECT_EQ(follower->speed, 2.0f);
    EXPECT_TRUE(follower->alignToTangent);
    EXPECT_GT(spline->curve.Length(), 6.0f) << "three seconds stay within one lap";

    for (int frame = 0; frame < 180; ++frame)
        scene->Update(1.0f / 60.0f);
    EXPECT_NEAR(follower->distance, 6.0f, 1e-3f);
    core::Float3 const expected =
        core::TransformPoint(spline->curve.EvaluateAtDistance(6.0f), scene->GetWorldMatrix(track));
    EXPECT_NEAR(core::Distance(scene->GetWorldPosition(runner), expected), 0.0f, 1e-3f);
    EXPECT_NEAR(scene->GetLocalTransform(runner).scale.x, 0.3f, 1e-6f);
}

} // namespace
} // namespace engine::spline::testing
