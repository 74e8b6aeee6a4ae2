// What a new render component, settings record and quality level holds.
#include "Support/RenderWorld.h"
#include "Support/StdText.h"

#include <gtest/gtest.h>

namespace engine::render::testing
{
namespace
{

// A failure is reported at these lines and not at the caller's, so the label is what tells which
// colour was wrong. EXPECT_FLOAT_EQ allows a few units of rounding in the last place.
void ExpectColour(core::Color const& colour, float r, float g, float b, float a, char const* what)
{
    EXPECT_FLOAT_EQ(colour.r, r) << what;
    EXPECT_FLOAT_EQ(colour.g, g) << what;
    EXPECT_FLOAT_EQ(colour.b, b) << what;
    EXPECT_FLOAT_EQ(colour.a, a) << what;
}

// Other tests lean on these values: the version test, for one, takes a farZ of 1000 as proof that
// no stored field was applied. A changed default has to be changed there too.
TEST(RenderComponentDefaults, Camera)
{
    CameraComponent const camera;
    EXPECT_EQ(camera.projection, CameraProjection::Perspective);
    // Sixty degrees in radians: pi / 3 = 1.0471976.
    EXPECT_FLOAT_EQ(camera.fovYRadians, 1.0471976f);
    EXPECT_FLOAT_EQ(camera.aspect, 16.0f / 9.0f);
    EXPECT_FLOAT_EQ(camera.nearZ, 0.1f);
    EXPECT_FLOAT_EQ(camera.farZ, 1000.0f);
    ExpectColour(camera.clearColor, 0.392f, 0.584f, 0.929f, 1.0f, "clear colour");
    EXPECT_TRUE(camera.primary);
    EXPECT_FLOAT_EQ(camera.orthoHeight, 10.0f);
    EXPECT_FALSE(camera.HasTarget());
    EXPECT_EQ(camera.targetInterval, 1u);
    // One byte in memory, the same width as the u8 the camera's record stores, unlike the light's
    // enums below.
    EXPECT_EQ(sizeof(camera.projection), 1u);
}

// A new light is lit but casts no shadows, so its shadow settings hold usable values before
// castsShadows is turned on.
TEST(RenderComponentDefaults, Light)
{
    LightComponent const light;
    EXPECT_EQ(light.type, LightType::Directional);
    ExpectColour(light.color, 1, 1, 1, 1, "light");
    EXPECT_EQ(light.intensity, 1.0f);
    EXPECT_EQ(light.range, 10.0f);
    // The inner angle starts below the outer one, 0.5 against 0.6, so a light switched to Spot
    // begins with a cone whose edges are in order.
    EXPECT_EQ(light.innerAngle, 0.5f);
    EXPECT_EQ(light.outerAngle, 0.6f);
    EXPECT_EQ(light.shadowUpdate, ShadowUpdateMode::Realtime);
    EXPECT_TRUE(light.enabled);
    EXPECT_FALSE(light.castsShadows);
    EXPECT_EQ(light.shadowDepthBiasScale, 1.0f);
    EXPECT_EQ(light.shadowNormalBias, 0.02f);
    EXPECT_EQ(light.shadowStrength, 1.0f);
    // Both enums take four bytes in memory, yet the light's record stores each as a u8. Reading
    // therefore has to widen the value; copying a single byte over the field would leave the other
    // three as they were.
    EXPECT_EQ(sizeof(light.type), 4u);
    EXPECT_EQ(sizeof(light.shadowUpdate), 4u);
}

TEST(RenderComponentDefaults, ReflectionProbe)
{
    ReflectionProbeComponent const probe;
    // These are half sizes, so the default box measures 10 along each axis.
    EXPECT_EQ(probe.halfExtents.x, 5.0f);
    EXPECT_EQ(probe.halfExtents.y, 5.0f);
    EXPECT_EQ(probe.halfExtents.z, 5.0f);
    EXPECT_EQ(probe.blendDistance, 1.0f);
    EXPECT_EQ(probe.intensity, 1.0f);
    EXPECT_EQ(probe.priority, 0u);
    EXPECT_EQ(probe.update, ProbeUpdateMode::Static);
    EXPECT_TRUE(probe.parallax);
    EXPECT_TRUE(probe.enabled);
    // No capture has been requested yet. A probe read from a stored scene is expected to come back
    // to this same zero.
    EXPECT_EQ(probe.captureCounter, 0u);
}

TEST(RenderComponentDefaults, SpriteAndDecal)
{
    SpriteComponent const sprite;
    // A sprite can take its texture from a view set at run time or from an asset GUID. Both start
    // empty, which is why DrawnView below gives null.
    EXPECT_EQ(sprite.textureView, nullptr);
    EXPECT_TRUE(sprite.textureAsset.GetGuid().IsNil());
    EXPECT_EQ(sprite.size.x, 1.0f);
    EXPECT_EQ(sprite.size.y, 1.0f);
    EXPECT_EQ(sprite.uvRect.x, 0.0f);
    EXPECT_EQ(sprite.uvRect.y, 0.0f);
    EXPECT_EQ(sprite.uvRect.z, 1.0f);
    EXPECT_EQ(sprite.uvRect.w, 1.0f);
    ExpectColour(sprite.tint, 1, 1, 1, 1, "sprite");
    EXPECT_EQ(sprite.orientation, SpriteOrientation::CameraFacing);
    EXPECT_FALSE(sprite.additive);
    // This flag is absent from the sprite's record, so the default here is also what each sprite
    // read from a scene starts with.
    EXPECT_FALSE(sprite.worldUi);
    EXPECT_TRUE(sprite.visible);
    EXPECT_EQ(sprite.DrawnView(), nullptr) << "nothing drawn until a texture is set";

    DecalComponent const decal;
    EXPECT_EQ(decal.size.x, 1.0f);
    EXPECT_EQ(decal.size.y, 1.0f);
    EXPECT_EQ(decal.size.z, 1.0f);
    ExpectColour(decal.color, 1, 1, 1, 1, "decal");
    // The defaults run from the smaller value to the larger, but that is no rule: the round-trip
    // test stores them the other way round and expects them back unchanged.
    EXPECT_EQ(decal.fadeStart, 0.0f);
    EXPECT_EQ(decal.fadeEnd, 1.3f);
    EXPECT_TRUE(decal.visible);
    EXPECT_EQ(decal.DrawnView(), nullptr);
}

// The set's run-time members, such as palettes, cached matrices and revisions, are checked next to
// its stored ones, since a newly read component starts from these values as well.
TEST(RenderComponentDefaults, InstancedMeshAndMember)
{
    InstancedMeshComponent const set;
    // A new set already holds one identity instance and is not empty. Code that calls Add once
    // therefore ends up with two instances, and per-instance arrays have to allow for the first.
    ASSERT_EQ(set.Count(), 1u);
    EXPECT_EQ(set.instances[0], core::Float4x4::Identity());
    // The instances start at revision 1 while the cached, data and bounds revisions below start at
    // 0. The numbers differ from the outset, so nothing derived from the instances looks up to
    // date before it has been worked out.
    EXPECT_EQ(set.instanceRevision, 1u);
    ExpectColour(set.color, 1, 1, 1, 1, "set");
    EXPECT_TRUE(set.visible);
    EXPECT_EQ(set.poseAssignment, foundation::render::PoseAssignment::Hashed);
    EXPECT_EQ(set.skinningPalette, nullptr);
    EXPECT_EQ(set.previousSkinningPalette, nullptr);
    EXPECT_EQ(set.skinningPoseCount, 0u);
    EXPECT_EQ(set.skinningBoneCount, 0u);
    EXPECT_EQ(set.skinningPosesPerClip, 0u);
    EXPECT_TRUE(set.worldInstances.IsEmpty());
    EXPECT_EQ(set.cachedWorld, core::Float4x4::Identity());
    EXPECT_EQ(set.cachedRevision, 0u);
    EXPECT_EQ(set.dataRevision, 0u);
    EXPECT_EQ(set.boundsRadius, 0.0f);
    EXPECT_EQ(set.boundsRevision, 0u);

    InstanceMemberComponent const member;
    // A nil reference means that the member belongs to no set until one is assigned.
    EXPECT_TRUE(member.instancedMesh.IsNil());
    EXPECT_EQ(member.clip, 0u);
    ExpectColour(member.tint, 1, 1, 1, 1, "member");
}

// The colours go through the tolerant helper, while the single numbers are compared exactly. That
// works because both sides come from the same decimal literal rounded to float.
TEST(RenderComponentDefaults, Environment)
{
    EnvironmentSettings const environment;
    ExpectColour(environment.ambientColor, 0.349f, 0.381f, 0.437f, 1.0f, "ambient");
    EXPECT_EQ(environment.ambientIntensity, 0.3f);
    EXPECT_EQ(environment.skyMode, SkyMode::Procedural);
    EXPECT_EQ(environment.skyIntensity, 1.0f);
    EXPECT_EQ(environment.skyBackgroundIntensity, 0.5f);
    EXPECT_EQ(environment.skyRotation, 0.0f);
    EXPECT_TRUE(environment.skyTexture.GetGuid().IsNil());
    ExpectColour(environment.skyHorizon, 0.748f, 0.798f, 0.854f, 1.0f, "horizon");
    ExpectColour(environment.skyZenith, 0.485f, 0.634f, 0.786f, 1.0f, "zenith");
    ExpectColour(environment.skyGround, 0.547f, 0.547f, 0.547f, 1.0f, "ground");
    EXPECT_EQ(environment.sunIntensity, 1.0f);
    EXPECT_EQ(environment.sunAngularSize, 0.5f);
    EXPECT_EQ(environment.turbidity, 3.0f);
    EXPECT_EQ(environment.iblDiffuseIntensity, 1.0f);
    EXPECT_EQ(environment.iblSpecularIntensity, 1.0f);
    EXPECT_EQ(environment.shadowDistance, 300.0f);
    EXPECT_EQ(environment.shadowCascadeSplit, 0.5f);
    EXPECT_EQ(environment.shadowFadeDistance, 40.0f);
    // The settings come from the scene itself by default, which goes with the nil profile GUID
    // checked next.
    EXPECT_EQ(environment.source, SettingsSource::Scene);
    EXPECT_TRUE(environment.profile.GetGuid().IsNil());
    // The two enums differ in width, one byte against four, so code that copies or stores them by
    // size cannot treat them alike.
    EXPECT_EQ(sizeof(environment.source), 1u);
    EXPECT_EQ(sizeof(environment.skyMode), 4u);
}

// Bloom is the one optional effect here that starts switched on. Ambient occlusion, both
// screen-space effects and automatic exposure start off but carry non-zero strengths, so turning
// one on has a visible setting to work with.
TEST(RenderComponentDefaults, PostProcessing)
{
    PostProcessSettings const post;
    EXPECT_EQ(post.exposureEV, 0.0f);
    EXPECT_EQ(post.tonemapOperator, TonemapOperator::AgX);
    EXPECT_TRUE(post.bloomEnabled);
    EXPECT_EQ(post.bloomThreshold, 1.0f);
    EXPECT_EQ(post.bloomKnee, 0.6f);
    EXPECT_EQ(post.bloomIntensity, 0.05f);
    EXPECT_EQ(post.aoMode, AoMode::Off);
    EXPECT_EQ(post.aoStrength, 0.6f);
    EXPECT_EQ(post.aoRadius, 0.5f);
    EXPECT_EQ(post.aoIntensity, 1.0f);
    EXPECT_FALSE(post.ssrEnabled);
    EXPECT_EQ(post.ssrIntensity, 1.0f);
    EXPECT_FALSE(post.ssgiEnabled);
    EXPECT_EQ(post.ssgiIntensity, 1.0f);
    EXPECT_FALSE(post.autoExposure);
    EXPECT_EQ(post.autoExposureKey, 0.18f);
    EXPECT_EQ(post.autoExposureSpeed, 2.0f);
    // The limits are in EV, where each step doubles or halves the light: -4 to 4 spans factors
    // from 1/16 to 16.
    EXPECT_EQ(post.autoExposureMinEV, -4.0f);
    EXPECT_EQ(post.autoExposureMaxEV, 4.0f);
    EXPECT_TRUE(post.gradingLut.GetGuid().IsNil());
    EXPECT_EQ(post.gradingIntensity, 1.0f);
    EXPECT_EQ(post.taaBlendFactor, 0.97f);
    EXPECT_EQ(post.taaVarianceGamma, 1.25f);
    EXPECT_EQ(post.fxaaSubpixel, 0.75f);
    EXPECT_EQ(post.source, SettingsSource::Scene);
    EXPECT_TRUE(post.profile.GetGuid().IsNil());
}

// Someone who adds a higher level, or lowers a field here, changes what a settings record holds
// when nothing has been chosen.
TEST(RenderComponentDefaults, QualityIsTheEnginesHighestLevel)
{
    RenderQualitySettings const quality;
    EXPECT_EQ(quality.label, core::String(u8"High"));
    // Multisampling and the antialiasing mode are separate fields, so four samples alongside
    // AaMode::Off is a valid pair.
    EXPECT_EQ(quality.msaaSamples, 4u);
    EXPECT_EQ(quality.antialiasing, AaMode::Off);
    EXPECT_EQ(quality.shadows, QualityTier::High);
    EXPECT_EQ(quality.shadowDistanceMax, 0.0f);
    EXPECT_EQ(quality.ambientOcclusion, QualityTier::High);
    EXPECT_EQ(quality.reflections, QualityTier::High);
    EXPECT_EQ(quality.globalIllumination, QualityTier::High);
    EXPECT_EQ(quality.bloom, QualityTier::High);
    EXPECT_EQ(quality.environmentResolution, ResolutionTier::High);
}

// The first eight systems are component managers and the last two hold scene settings. The order
// is part of the contract, since the checks go by index; a system added in the middle shifts all
// that follow.
TEST(RenderSceneManagers, TheTenSystemsInTheirOrder)
{
    // The scene is built bare here because the test itself makes the call that adds the systems
    // and checks the pointer it returns.
    std::unique_ptr<fscene::Scene> scene = std::make_unique<fscene::Scene>(core::DefaultAllocator(), u8"s");
    PostProcessSystem* post = AddRenderSceneManagers(*scene);
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(post, scene->GetSystem<PostProcessSystem>());
    char const* const keys[] = {"mesh",  "instanced_mesh", "instance_member", "sprite",
                                "decal", "camera",         "light",           "reflection_probe"};
    core::Span<fscene::SceneSystem* const> const systems = scene->OrderedSystems();
    // A failed ASSERT ends the test, so the indexing below, up to systems[9], cannot run past a
    // shorter list.
    ASSERT_EQ(systems.Size(), 10u);
    for (core::usize i = 0; i < 8; ++i)
    {
        fscene::ComponentManagerBase* manager = systems[i]->AsComponentManager();
        ASSERT_NE(manager, nullptr) << keys[i];
        EXPECT_EQ(foundation::testing::Text(manager->SerializationTypeId()), keys[i]);
        EXPECT_TRUE(manager->IsSerializable());
        // Entity bounds come from indices 0 and 1, the mesh and instanced mesh managers. Surface
        // queries come from index 0 alone, so a ray or similar query through this interface does
        // not reach instanced meshes.
        EXPECT_EQ(systems[i]->AsEntityBounds() != nullptr, i < 2) << keys[i];
        EXPECT_EQ(systems[i]->AsSurfaceQuery() != nullptr, i == 0) << keys[i];
    }
    EXPECT_EQ(systems[8], scene->GetSystem<EnvironmentSystem>());
    EXPECT_EQ(foundation::testing::Text(systems[8]->SettingsId()), "environment");
    EXPECT_EQ(foundation::testing::Text(systems[9]->SettingsId()), "postprocess");
}

} // namespace
} // namespace engine::render::testing
