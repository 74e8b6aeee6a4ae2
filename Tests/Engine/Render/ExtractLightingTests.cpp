// Extraction of the view camera, render-texture cameras, lights with the
// choice of shadowed ones, the environment and reflection probes, and the
// light a point receives.
#include "Engine/Render/Extract.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Support/ExtractionWorld.h"

#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace engine::render::testing
{
namespace
{

using core::Float3;
using core::Float4x4;
using foundation::render::GpuLight;
using foundation::render::LightType;
using foundation::render::ViewCamera;
using fscene::EntityHandle;
using fscene::Scene;

core::Transform At(Float3 position)
{
    core::Transform transform;
    transform.position = position;
    return transform;
}

// Compares each axis with an absolute tolerance of 1e-5. A failure does not end the test, so the
// remaining axes are still reported.
void ExpectNear(Float3 actual, Float3 expected, char const* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

// Builds scenes of cameras. The order in which a test adds them matters, because the first one
// that qualifies becomes the view.
class CameraExtraction : public ::testing::Test
{
protected:
    // Pass `entity` when the test must deactivate or reparent the camera. Tests keep using the
    // returned reference after adding more cameras, so they rely on the manager not moving its
    // components.
    CameraComponent& AddCamera(core::Transform const& transform = {}, EntityHandle* entity = nullptr)
    {
        EntityHandle const placed = PlacedEntity(*scene, transform);
        if (entity != nullptr)
            *entity = placed;
        return ManagerOf<CameraComponentManager>(*scene).Add(placed);
    }

    std::unique_ptr<Scene> scene = MakeRenderScene();
};

TEST_F(CameraExtraction, WithoutAPrimaryCameraNothingIsWritten)
{
    AddCamera().primary = false;
    ViewCamera camera;
    // The 123 here and the 9s below are markers: they show that a failed extraction leaves the
    // caller's camera and clear colour alone.
    camera.farDistance = 123.0f;
    core::Color clear{9, 9, 9, 9};
    EXPECT_FALSE(ExtractPrimaryCamera(*scene, camera, &clear, 1.0f));
    EXPECT_EQ(camera.farDistance, 123.0f);
    EXPECT_EQ(clear.r, 9.0f);
    EXPECT_EQ(camera.view, Float4x4::Identity());
}

TEST_F(CameraExtraction, TheFirstActivePrimaryCameraWithoutATargetIsTheView)
{
    // The cameras before the chosen one each fail one condition: this one has a target, the next
    // is inactive and the third is not primary.
    AddCamera().target.SetDirect(FakeTexture(64, 64)); // draws into a texture
    EntityHandle inactive;
    AddCamera({}, &inactive);
    scene->SetActive(inactive, false);
    AddCamera().primary = false;
    CameraComponent& chosen = AddCamera(At({1, 2, 3}));
    chosen.farZ = 500.0f;
    chosen.aspect = 1.5f;
    chosen.clearColor = {0.5f, 0.0f, 1.0f, 0.5f};
    // Also qualifies, but comes later. Its far distance of 1 and its position would show up in the
    // checks if the last camera won.
    AddCamera(At({7, 7, 7})).farZ = 1.0f; // a later primary

    ViewCamera camera;
    // Set beforehand to show that the extraction fills in the camera's fields one by one and does
    // not reset the whole struct.
    camera.shadowDistanceOffset = 4.0f;
    core::Color clear;
    ASSERT_TRUE(ExtractPrimaryCamera(*scene, camera, &clear, 0.0f));
    ExpectNear(camera.position, {1, 2, 3}, "position");
    EXPECT_EQ(camera.farDistance, 500.0f);
    // The view is the inverse of the camera's world matrix. A second entity at the same place
    // supplies the expected matrix.
    EXPECT_EQ(camera.view, core::Inverse(scene->GetWorldMatrix(PlacedEntity(*scene, At({1, 2, 3})))));
    EXPECT_EQ(camera.projection, Float4x4::PerspectiveFovRH(chosen.fovYRadians, 1.5f, chosen.nearZ, 500.0f))
        << "aspect 0 takes the camera's own";
    EXPECT_EQ(camera.shadowDistanceOffset, 4.0f) << "other fields stay the caller's";
    EXPECT_NEAR(clear.r, 0.21404f, 1e-5f);
    // Alpha is not a colour channel, so it stays 0.5 while red is converted to 0.21404.
    EXPECT_EQ(clear.a, 0.5f);

    // The clear colour may be null when the caller has no use for it. An aspect above 0 replaces
    // the camera's own 1.5.
    ASSERT_TRUE(ExtractPrimaryCamera(*scene, camera, nullptr, 2.0f));
    EXPECT_EQ(camera.projection, Float4x4::PerspectiveFovRH(chosen.fovYRadians, 2.0f, chosen.nearZ, 500.0f));
}

// A camera held by a character kept in centimetres (a uniform scale of 0.01
// and below) sees from where it is: its view takes a point in front of it,
// known in the world, to the same place in view space as at scale 1.
TEST_F(CameraExtraction, ACameraUnderASmallScaleSeesFromWhereItIs)
{
    // Scale 1 is the reference, and the other two are small enough that a view falling back to
    // some default for tiny scales would be noticed.
    for (float const s : {1.0f, 0.01f, 0.005f})
    {
        scene = MakeRenderScene();
        EntityHandle const holder = PlacedEntity(*scene, core::Transform({4, 1, 0}, core::Quaternion::Identity, {s, s, s}));
        EntityHandle eye;
        AddCamera(At({0, 0, 0}), &eye);
        // The camera sits at its parent's origin, so its world position is the holder's (4, 1, 0)
        // whatever the scale.
        scene->SetParent(eye, holder);
        ViewCamera camera;
        ASSERT_TRUE(ExtractPrimaryCamera(*scene, camera, nullptr, 1.0f)) << "scale " << s;
        ExpectNear(camera.position, {4, 1, 0}, "position");
        // Two units before the camera, which looks down -z: (0, 0, -2) in
        // view space, shrunk by the scale the view inherits.
        Float3 const seen = core::TransformPoint(Float3(4, 1, -2), camera.view);
        EXPECT_NEAR(seen.x, 0.0f, 1e-3f) << "scale " << s;
        EXPECT_NEAR(seen.y, 0.0f, 1e-3f) << "scale " << s;
        // Inverting a scale of 0.005 stretches 2 units to 400, and the tolerance grows with it,
        // from 0.001 to 0.2.
        EXPECT_NEAR(seen.z, -2.0f / s, 1e-3f / s) << "scale " << s;
    }
}

TEST_F(CameraExtraction, AnOrthographicHeightOfZeroIsATenThousandth)
{
    CameraComponent& camera = AddCamera();
    camera.projection = CameraProjection::Orthographic;
    camera.orthoHeight = 0.0f;
    ViewCamera view;
    ASSERT_TRUE(ExtractPrimaryCamera(*scene, view, nullptr, 2.0f));
    // The width is the height times the aspect. Replacing a height of 0 by 1e-4 keeps the
    // projection from dividing by zero.
    EXPECT_EQ(view.projection, Float4x4::OrthographicRH(2.0f * 1e-4f, 1e-4f, camera.nearZ, camera.farZ));
    camera.orthoHeight = 8.0f;
    ASSERT_TRUE(ExtractPrimaryCamera(*scene, view, nullptr, 2.0f));
    // A usable height is taken as it is: 8 with an aspect of 2 gives 16 by 8.
    EXPECT_EQ(view.projection, Float4x4::OrthographicRH(16.0f, 8.0f, camera.nearZ, camera.farZ));
}

TEST_F(CameraExtraction, TargetCamerasAreCollectedOnTheirFrames)
{
    CameraComponent& everyThird = AddCamera(At({0, 1, 0}));
    everyThird.target.SetDirect(FakeTexture(256, 0));
    // Due on frames 0, 3 and 6 of the seven frames below.
    everyThird.targetInterval = 3;
    everyThird.clearColor = {0.5f, 0.5f, 0.5f, 1.0f};
    CameraComponent& always = AddCamera();
    always.target.SetDirect(FakeTexture(64, 32));
    // An interval of 0 means every frame, so it must not be used as a divisor.
    always.targetInterval = 0;
    // Being primary matters for the screen's view alone; a camera with a target is collected
    // without it.
    always.primary = false;
    AddCamera().target.SetDirect(FakeTexture(64, 64, false)); // no GPU texture yet
    EntityHandle inactive;
    AddCamera({}, &inactive).target.SetDirect(FakeTexture(64, 64));
    scene->SetActive(inactive, false);
    AddCamera(); // the screen's camera

    core::Array<TargetCameraView> views;
    // A leftover entry shows that the list is emptied first; otherwise the count for frame 0 would
    // be 3.
    views.PushBack({});
    std::vector<core::usize> counts;
    for (core::u64 frame = 0; frame < 7; ++frame)
    {
        CollectTargetCameras(*scene, frame, views);
        counts.push_back(views.Size());
    }
    // The camera with interval 0 gives the constant 1, and the other adds one on frames 0, 3 and
    // 6.
    EXPECT_EQ(counts, (std::vector<core::usize>{2, 1, 1, 2, 1, 1, 2}));

    CollectTargetCameras(*scene, 0, views);
    ASSERT_EQ(views.Size(), 2u);
    TargetCameraView const& view = views[0];
    EXPECT_EQ(view.texture, everyThird.target.Get());
    // The aspect comes from the texture: 256 over a height raised from 0 to 1 gives 256, which
    // avoids a division by zero.
    EXPECT_EQ(view.cameraOverride.camera.projection,
              Float4x4::PerspectiveFovRH(everyThird.fovYRadians, 256.0f, everyThird.nearZ, everyThird.farZ))
        << "a texture of height 0 counts as height 1";
    EXPECT_EQ(view.cameraOverride.camera.position.y, 1.0f);
    EXPECT_NEAR(view.cameraOverride.clearColor.r, 0.21404f, 1e-5f);
    // 64 by 32 gives an aspect of 2.
    EXPECT_EQ(views[1].cameraOverride.camera.projection,
              Float4x4::PerspectiveFovRH(always.fovYRadians, 2.0f, always.nearZ, always.farZ));
}

// Lights are extracted in the order they were added, so a test can match each shadow index to its
// light by position in the list.
class LightExtraction : public ::testing::Test
{
protected:
    // The range of 100 reaches the viewer at the origin from every position the tests use, so
    // distance decides the ranking unless a test sets a shorter range.
    LightComponent& AddLight(LightType type, Float3 position, bool shadowed = true)
    {
        EntityHandle const entity = PlacedEntity(*scene, At(position));
        LightComponent& light = ManagerOf<LightComponentManager>(*scene).Add(entity);
        light.type = type;
        light.castsShadows = shadowed;
        light.range = 100.0f;
        return light;
    }

    // Shadow indices in the order of the extracted lights; -1 marks a light without a shadow.
    std::vector<float> ShadowIndices() const
    {
        std::vector<float> indices;
        for (GpuLight const& light : extracted.Lights())
            indices.push_back(light.shadowIndex);
        return indices;
    }

    std::unique_ptr<Scene> scene = MakeRenderScene();
    ExtractedScene extracted{core::DefaultAllocator()};
};

TEST_F(LightExtraction, ALightPacksItsEntityAndLinearColour)
{
    core::Transform placed = At({1, 2, 3});
    // Scaling z by 3 makes the matrix's forward axis 3 long, so the direction comes out right only
    // if it is normalised.
    placed.scale = {1, 1, 3};
    LightComponent light;
    light.type = LightType::Spot;
    light.color = {0.5f, 1.0f, 0.0f, 1.0f};
    light.intensity = 4.0f;
    light.range = 12.0f;
    light.innerAngle = 0.25f;
    light.outerAngle = 0.5f;
    light.shadowStrength = 0.75f;
    // Needs just the component and a matrix, no scene. Shadow slots are handed out later, which is
    // why the index is still -1 here.
    GpuLight const gpu = MakeGpuLight(light, placed.ToMatrix());
    ExpectNear(gpu.position, {1, 2, 3}, "position");
    ExpectNear(gpu.color, {0.21404f, 1.0f, 0.0f}, "colour");
    ExpectNear(gpu.direction, {0, 0, -1}, "forward, normalised");
    EXPECT_EQ(gpu.type, 2u);
    EXPECT_EQ(gpu.range, 12.0f);
    EXPECT_EQ(gpu.intensity, 4.0f);
    // The cone's half angles are stored as cosines, so the inner value, about 0.969, is larger
    // than the outer one, about 0.878.
    EXPECT_FLOAT_EQ(gpu.cosInner, std::cos(0.25f));
    EXPECT_FLOAT_EQ(gpu.cosOuter, std::cos(0.5f));
    EXPECT_EQ(gpu.shadowIndex, -1.0f);
    EXPECT_EQ(gpu.shadowStrength, 0.75f);

    // A z scale of 0 leaves no forward axis to normalise. The result must be a zero vector and not
    // the NaN of a division by zero.
    placed.scale = {1, 1, 0};
    ExpectNear(MakeGpuLight(light, placed.ToMatrix()).direction, {0, 0, 0}, "no forward axis");
}

TEST_F(LightExtraction, NearerShadowedLightsFillTheFaceBudgetInVisitingOrderNumbering)
{
    // The distances that rank the lights are measured from here.
    extracted.SetViewOrigin({0, 0, 0});
    // Three point lights nearer than five spot lights, added out of order.
    AddLight(LightType::Spot, {8, 0, 0});
    AddLight(LightType::Point, {3, 0, 0});
    AddLight(LightType::Spot, {4, 0, 0});
    AddLight(LightType::Point, {1, 0, 0});
    AddLight(LightType::Spot, {7, 0, 0});
    AddLight(LightType::Spot, {5, 0, 0});
    AddLight(LightType::Point, {2, 0, 0});
    AddLight(LightType::Spot, {6, 0, 0});
    ExtractLightsInto(*scene, extracted);

    // A point light takes 6 faces and a spot light 1, out of 16. By distance, the points at 1 and
    // 2 take 12; the point at 3 would need 18 and is passed over; the spots at 4 to 7 fill the
    // last 4. Numbers are then given in the order added, so the spot at 4 gets 0 and the point at
    // 1 gets 1 to 6.
    EXPECT_EQ(ShadowIndices(), (std::vector<float>{-1, -1, 0, 1, 7, 8, 9, 15}));
    ASSERT_EQ(extracted.LocalShadowCasters().Size(), 6u);
    std::vector<float> casterX;
    for (auto const& caster : extracted.LocalShadowCasters())
        casterX.push_back(caster.position.x);
    // Casters are listed in the order the lights were added, not by distance, so they line up with
    // the rising shadow indices.
    EXPECT_EQ(casterX, (std::vector<float>{4, 1, 7, 5, 2, 6}));
    EXPECT_FALSE(extracted.DirectionalShadowData().enabled);
}

TEST_F(LightExtraction, StaticLightsHaveABudgetOfTheirOwn)
{
    extracted.SetViewOrigin({0, 0, 0});
    for (float x : {1.0f, 2.0f})
        AddLight(LightType::Point, {x, 0, 0});
    for (float x : {3.0f, 4.0f, 5.0f, 6.0f})
        AddLight(LightType::Spot, {x, 0, 0});
    // The two points and four spots above already use all 16 faces, so this light gets a shadow
    // only because static lights are counted apart.
    AddLight(LightType::Point, {50, 0, 0}).shadowUpdate = ShadowUpdateMode::Static;
    ExtractLightsInto(*scene, extracted);
    // Static faces share the numbering: the static light follows the spots and starts at 16.
    EXPECT_EQ(ShadowIndices(), (std::vector<float>{0, 6, 12, 13, 14, 15, 16}));
    EXPECT_TRUE(extracted.LocalShadowCasters()[6].isStatic);
}

TEST_F(LightExtraction, LightsReachingTheViewerComeFirstAndWithoutAViewOriginComponentOrderDecides)
{
    extracted.SetViewOrigin({0, 0, 0});
    AddLight(LightType::Point, {5, 0, 0}).range = 1.0f;   // 4 beyond its range
    AddLight(LightType::Point, {2, 0, 0}).range = 1.0f;   // 1 beyond
    AddLight(LightType::Point, {10, 0, 0}).range = 20.0f; // reaches the viewer
    ExtractLightsInto(*scene, extracted);
    // Three point lights need 18 faces, so one must go without. Ranked by distance beyond their
    // range they are 4, 1 and 0, which drops the first; plain distance would have dropped the
    // third.
    EXPECT_EQ(ShadowIndices(), (std::vector<float>{-1, 0, 6}));

    // This scene has no view origin, so the first two lights added take 12 faces and the third no
    // longer fits.
    ExtractedScene noOrigin(core::DefaultAllocator());
    ExtractLightsInto(*scene, noOrigin);
    std::vector<float> indices;
    for (GpuLight const& light : noOrigin.Lights())
        indices.push_back(light.shadowIndex);
    EXPECT_EQ(indices, (std::vector<float>{0, 6, -1}));
}

TEST_F(LightExtraction, TheFirstShadowedDirectionalLightOwnsTheSceneShadow)
{
    // Casts no shadow, so it must not claim the scene shadow although it comes first.
    AddLight(LightType::Directional, {}, false);
    LightComponent& sun = AddLight(LightType::Directional, {});
    sun.shadowDepthBiasScale = 2.0f;
    sun.shadowNormalBias = 0.5f;
    sun.shadowStrength = 0.25f;
    // Casts shadows too, but the scene shadow is already taken and this light gets -1.
    AddLight(LightType::Directional, {});
    LightComponent& spot = AddLight(LightType::Spot, {1, 2, 3});
    spot.shadowDepthBiasScale = 2.0f;
    spot.shadowUpdate = ShadowUpdateMode::Static;
    spot.outerAngle = 0.7f;
    spot.range = 9.0f;
    AddLight(LightType::Point, {}).enabled = false;
    // Placed by hand because AddLight does not give back the entity, which is needed to deactivate
    // it.
    EntityHandle const hidden = PlacedEntity(*scene);
    ManagerOf<LightComponentManager>(*scene).Add(hidden).castsShadows = true;
    scene->SetActive(hidden, false);
    ExtractLightsInto(*scene, extracted);

    // The sun and the spot light both have index 0, since directional and local shadows are
    // numbered separately.
    EXPECT_EQ(ShadowIndices(), (std::vector<float>{-1, 0, -1, 0})) << "disabled and inactive lights are left out";
    auto const& shadow = extracted.DirectionalShadowData();
    EXPECT_TRUE(shadow.enabled);
    // An entity without rotation faces down -z.
    ExpectNear(shadow.direction, {0, 0, -1}, "direction");
    EXPECT_FLOAT_EQ(shadow.depthBias, 0.0018f);
    EXPECT_EQ(shadow.normalBias, 0.5f);
    EXPECT_EQ(shadow.strength, 0.25f);

    ASSERT_EQ(extracted.LocalShadowCasters().Size(), 1u);
    auto const& caster = extracted.LocalShadowCasters()[0];
    EXPECT_EQ(caster.type, 2u);
    ExpectNear(caster.position, {1, 2, 3}, "caster position");
    EXPECT_EQ(caster.range, 9.0f);
    EXPECT_EQ(caster.outerAngle, 0.7f);
    EXPECT_TRUE(caster.isStatic);
    // The scale is 2 for both lights, yet the directional one expects 0.0018 and this one 0.003:
    // the base bias differs between the two kinds.
    EXPECT_FLOAT_EQ(caster.depthBias, 0.003f);
}

TEST(EnvironmentExtraction, TheEffectiveSettingsInLinearLight)
{
    // A scene without the environment system must still give usable light, here an ambient of
    // 0.03, and no time.
    Scene bare(core::DefaultAllocator(), u8"bare");
    ExtractedScene untouched(core::DefaultAllocator());
    ExtractEnvironmentInto(bare, untouched);
    ExpectNear(untouched.Ambient(), {0.03f, 0.03f, 0.03f}, "without the system");
    EXPECT_FALSE(untouched.HasTime());

    std::unique_ptr<Scene> scene = MakeRenderScene();
    EnvironmentSettings& settings = ManagerOf<EnvironmentSystem>(*scene).Environment();
    settings.ambientColor = {0.5f, 1.0f, 0.0f, 1.0f};
    settings.ambientIntensity = 2.0f;
    settings.shadowDistance = 120.0f;
    settings.shadowCascadeSplit = 0.25f;
    settings.shadowFadeDistance = 10.0f;
    settings.skyMode = static_cast<SkyMode>(2);
    settings.skyZenith = {0.5f, 0.5f, 0.5f, 1.0f};
    settings.turbidity = 6.0f;
    settings.iblSpecularIntensity = 0.5f;
    core::RefPtr<foundation::texture::Texture> const sky = FakeTexture(16, 16, true, true);
    settings.skyTexture.SetDirect(sky);

    ExtractedScene extracted(core::DefaultAllocator());
    ExtractEnvironmentInto(*scene, extracted);
    // The colour is made linear first and then multiplied by the intensity: 0.5 becomes 0.21404,
    // times 2 is 0.42808.
    ExpectNear(extracted.Ambient(), {0.42808f, 2.0f, 0.0f}, "ambient");
    EXPECT_TRUE(extracted.HasTime());
    EXPECT_EQ(extracted.ShadowSettings().shadowDistance, 120.0f);
    EXPECT_EQ(extracted.ShadowSettings().shadowCascadeSplit, 0.25f);
    EXPECT_EQ(extracted.ShadowSettings().shadowFadeDistance, 10.0f);
    auto const& snapshot = extracted.Sky();
    EXPECT_EQ(snapshot.skyMode, 2u);
    ExpectNear(snapshot.skyZenith, {0.21404f, 0.21404f, 0.21404f}, "zenith");
    EXPECT_EQ(snapshot.turbidity, 6.0f);
    EXPECT_EQ(snapshot.iblSpecularIntensity, 0.5f);
    // The snapshot carries the texture's view together with its uid, and both must come from the
    // same texture.
    EXPECT_EQ(snapshot.skyTexture, sky->View());
    EXPECT_EQ(snapshot.skyTextureUid, sky->Uid());
    EXPECT_TRUE(snapshot.skyTextureIsCube);
}

TEST(ProbeExtraction, SixteenEnabledProbesOfActiveEntitiesAroundTheirPositions)
{
    std::unique_ptr<Scene> scene = MakeRenderScene();
    auto& probes = ManagerOf<ReflectionProbeComponentManager>(*scene);
    // The disabled and the inactive probe are added first, so either would take record 0 if it
    // were not left out.
    probes.Add(PlacedEntity(*scene)).enabled = false;
    EntityHandle const inactive = PlacedEntity(*scene);
    probes.Add(inactive);
    scene->SetActive(inactive, false);
    core::Transform turned = At({1, 2, 3});
    // Rotation and scale are set to show that the extents ignore them; only the entity's position
    // is used.
    turned.rotation = core::Quaternion::FromAxisAngle(Float3::UnitY, 1.0f);
    turned.scale = {4, 4, 4};
    EntityHandle const first = PlacedEntity(*scene, turned);
    ReflectionProbeComponent& probe = probes.Add(first);
    probe.halfExtents = {1, 2, 3};
    probe.blendDistance = 0.5f;
    probe.intensity = 2.0f;
    probe.priority = 7;
    probe.update = foundation::render::ProbeUpdateMode::Realtime;
    probe.parallax = false;
    // One request for a capture is expected to appear as a count of 1 in the record.
    probe.capture();
    // These make seventeen probes that qualify, one more than the limit.
    for (int i = 0; i < 16; ++i)
        probes.Add(PlacedEntity(*scene, At({float(10 + i), 0, 0})));

    ExtractedScene extracted(core::DefaultAllocator());
    ExtractReflectionProbesInto(*scene, extracted);
    ASSERT_EQ(extracted.ReflectionProbes().Size(), 16u) << "the seventeenth is dropped";
    auto const& record = extracted.ReflectionProbes()[0];
    EXPECT_EQ(record.id, PersistentKey(*scene, first));
    ExpectNear(record.position, {1, 2, 3}, "position");
    ExpectNear(record.halfExtents, {1, 2, 3}, "neither turned nor scaled");
    EXPECT_EQ(record.blendDistance, 0.5f);
    EXPECT_EQ(record.intensity, 2.0f);
    EXPECT_EQ(record.priority, 7u);
    EXPECT_EQ(record.update, foundation::render::ProbeUpdateMode::Realtime);
    EXPECT_FALSE(record.parallax);
    EXPECT_EQ(record.captureCount, 1u);
    // Record 0 is the detailed probe, so record 15 is the fifteenth of the row, at 10 + 14 = 24.
    // The one at 25 is dropped.
    EXPECT_EQ(extracted.ReflectionProbes()[15].position.x, 24.0f);
}

// Answers every ray with `blocked` and records what it was asked.
class RayQuery final : public fscene::SceneSystem, public fscene::ISceneRayQuery
{
public:
    // Lets code that holds a plain scene system reach its ray interface.
    fscene::ISceneRayQuery* AsRayQuery() override { return this; }
    // The hit is left unfilled, so a caller tested with this class can rely on the returned bool
    // alone.
    bool CastRay(Float3 origin, Float3 direction, float maxDistance, core::u32 mask, fscene::SceneRayHit&) override
    {
        asks.push_back({origin, direction, maxDistance, mask});
        return blocked;
    }

    struct Ask
    {
        Float3 origin, direction;
        float length;
        core::u32 mask;
    };
    std::vector<Ask> asks;
    bool blocked = true;
};

// Turns the ambient light off, so that what a point receives comes from the lights under test.
class LightAtPoint : public LightExtraction
{
protected:
    void SetUp() override { ManagerOf<EnvironmentSystem>(*scene).Environment().ambientIntensity = 0.0f; }
};

TEST_F(LightAtPoint, FalloffAndConesOfEachLightType)
{
    struct Row
    {
        char const* name;
        LightType type;
        // A range of 0 switches distance falloff off, so the point light still gives its full 2 at
        // distance 5. The directional light ignores its range and gives 2 far outside it.
        float range;
        Float3 at;
        // Falloff is (1 - (d/r)^4)^2 / (d^2 + 1e-4). Halfway, d/r is 0.5 and 1 - 0.0625 = 0.9375,
        // so 2 * 0.8789 / 25.0001 is about 0.0703. At the light the 1e-4 prevents a division by
        // zero and caps the factor at 10000.
        float expected;
    };
    // The lights sit at the origin looking down -Z, intensity 2.
    Row const rows[] = {
        {"point, at the light", LightType::Point, 10.0f, {0, 0, 0}, 2.0f * 10000.0f},
        {"point without falloff", LightType::Point, 0.0f, {0, 0, 5}, 2.0f},
        {"point at its range", LightType::Point, 10.0f, {10, 0, 0}, 0.0f},
        {"point halfway", LightType::Point, 10.0f, {0, 5, 0}, 2.0f * (0.9375f * 0.9375f) / (25.0f + 1e-4f)},
        {"spot, in its cone", LightType::Spot, 0.0f, {0, 0, -4}, 2.0f},
        {"spot, behind it", LightType::Spot, 0.0f, {0, 0, 4}, 0.0f},
        {"directional", LightType::Directional, 10.0f, {50, 50, 50}, 2.0f},
    };
    for (Row const& row : rows)
    {
        scene = MakeRenderScene();
        // The test library ran SetUp for the first scene only, so the new scene needs its ambient
        // light turned off again.
        SetUp();
        LightComponent& light = AddLight(row.type, {}, false);
        light.range = row.range;
        light.intensity = 2.0f;
        Float3 const received = LightAt(*scene, row.at);
        // The tolerance is relative, 2 for the expected 20000, with a small absolute part for the
        // rows that expect 0.
        EXPECT_NEAR(received.x, row.expected, row.expected * 1e-4f + 1e-6f) << row.name;
        EXPECT_EQ(received.x, received.z) << row.name;
    }
}

TEST_F(LightAtPoint, AmbientAndLinearColoursAddUp)
{
    EnvironmentSettings& settings = ManagerOf<EnvironmentSystem>(*scene).Environment();
    settings.ambientColor = {0.5f, 0.5f, 0.5f, 1.0f};
    settings.ambientIntensity = 1.0f;
    ExpectNear(LightAt(*scene, {}), {0.21404f, 0.21404f, 0.21404f}, "ambient alone");
    LightComponent& light = AddLight(LightType::Directional, {}, false);
    light.color = {0.5f, 1.0f, 0.0f, 1.0f};
    AddLight(LightType::Directional, {}, false).enabled = false;
    // Red is 0.21404 twice, green 0.21404 + 1 and blue the ambient 0.21404 alone. The disabled
    // light adds nothing.
    ExpectNear(LightAt(*scene, {}), {0.42808f, 1.21404f, 0.21404f}, "ambient and one light");
}

TEST_F(LightAtPoint, ShadowRaysOfTheFirstRayQuery)
{
    LightComponent& sun = AddLight(LightType::Directional, {});
    sun.shadowStrength = 0.25f;
    EXPECT_NEAR(LightAt(*scene, {}).x, 1.0f, 1e-6f) << "no ray query: nothing is shadowed";

    RayQuery* rays = scene->AddSystem<RayQuery>();
    // A second query that would also block everything: if both were asked, its list would not stay
    // empty.
    RayQuery* second = scene->AddSystem<RayQuery>();
    // A blocked ray takes away the light's shadow strength: 1 - 0.25 = 0.75.
    EXPECT_NEAR(LightAt(*scene, {1, 2, 3}, 0x4u).x, 0.75f, 1e-6f);
    ASSERT_EQ(rays->asks.size(), 1u);
    EXPECT_TRUE(second->asks.empty());
    ExpectNear(rays->asks[0].origin, {1, 2, 3}, "from the point");
    ExpectNear(rays->asks[0].direction, {0, 0, 1}, "against the light's forward");
    // A directional light has no position to end the ray at, so a fixed length is used.
    EXPECT_EQ(rays->asks[0].length, 1000.0f);
    EXPECT_EQ(rays->asks[0].mask, 0x4u);

    // With the sun off, the lamp's ray is the only one recorded below.
    sun.enabled = false;
    LightComponent& lamp = AddLight(LightType::Point, {0, 0, 2});
    // No falloff, so the lamp would give its full 1 at distance 2 and the 0 below can come only
    // from the shadow.
    lamp.range = 0.0f;
    lamp.shadowStrength = 1.0f;
    rays->asks.clear();
    EXPECT_EQ(LightAt(*scene, {}).x, 0.0f) << "fully shadowed";
    ASSERT_EQ(rays->asks.size(), 1u);
    ExpectNear(rays->asks[0].direction, {0, 0, 1}, "towards the light");
    // The lamp is 2 away and the ray stops 0.05 short of it, so geometry right at the light does
    // not shadow it.
    EXPECT_NEAR(rays->asks[0].length, 1.95f, 1e-6f);

    rays->asks.clear();
    // At 0.04 from the lamp, taking off 0.05 leaves no length to cast. The ray is skipped and the
    // point counts as lit.
    EXPECT_EQ(LightAt(*scene, {0, 0, 1.96f}).x, 1.0f) << "too near the light to cast";
    EXPECT_TRUE(rays->asks.empty());
}

} // namespace
} // namespace engine::render::testing
