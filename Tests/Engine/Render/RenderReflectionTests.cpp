// The reflected form of the render types: the eight components' and the
// settings records (settings, attributes, methods, properties with their
// attributes), the thirteen enumerations, what the property accessors take
// and refuse, and the one-time registrations.
#include "Engine/Render/EnvironmentSettings.h"
#include "Engine/Render/PostProcessSettings.h"
#include "Engine/Render/RenderProfiles.h"
#include "Engine/Render/RenderQuality.h"
#include "Engine/Render/RenderScriptFacade.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Core/Reflection/TypeData.h"
#include "Foundation/Script.Facades/Entity.h"
#include "Support/ReflectionLines.h"
#include "Support/RenderWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

namespace engine::render::testing
{
namespace
{

using core::ErrorCode;
using foundation::testing::Text;
using core::TypeInfo;
using core::Variant;
using foundation::testing::Describe;
using foundation::testing::Number;
using foundation::testing::PropertyOf;
using foundation::testing::Read;
using foundation::testing::Write;

// Part of each type's identity: the id is computed from this namespace and the type name, so a
// change to either gives the type another id.
constexpr char const* kNamespace = "rtti::engine::render";

// The three lines that Describe gives for a component's static script functions. They differ
// between components only in the type that of() and addTo() return, so the expected lists can
// share them.
std::vector<std::string> Access(char const* type)
{
    return {std::string("static of(Entity) -> ") + type, std::string("static addTo(Entity) -> ") + type,
            "static removeFrom(Entity) -> bool"};
}

// Appends the lists in the order given. An expected record is put together as header and type
// attributes, then the access functions, then methods and properties, which is the order Describe
// reports them in.
std::vector<std::string> Join(std::vector<std::vector<std::string>> const& parts)
{
    std::vector<std::string> all;
    for (std::vector<std::string> const& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

class RenderReflection : public ::testing::Test
{
protected:
    // Runs once, before the first test of the suite, so that the records are complete when a test
    // describes them. Suites that do not derive from this fixture have to register for themselves.
    static void SetUpTestSuite() { RegisterRenderScriptFacade(); }
};

TEST_F(RenderReflection, TheEightComponentRecords)
{
    struct Case
    {
        // Only a reference: the type records are global and outlive the table.
        TypeInfo const& type;
        std::vector<std::string> expected;
    };
    // The first line of a record gives its name, data version, minimum version and flags. A line
    // with a leading dot is a property, and the indented lines after it are that property's
    // attributes. "visibleWhen=type=1,2" refers to enumeration values, here Point and Spot, so
    // renumbering LightType would change when the field shows; "visibleWhen=castsShadows" names a
    // bool and needs no value.
    Case const cases[] = {
        {core::TypeOf<MeshComponent>(),
         Join({{"MeshComponent v5 min0 byref", "displayName=Mesh", "category=Rendering",
                "description=Draws a mesh with its materials at the entity's transform."},
               Access("MeshComponent"),
               {".mesh", ".color", ".visible", ".fade", "  range=(0, 1, 0.01, 0)",
                "  description=Fades the mesh out with a dither, 0 = solid, 1 = gone (a cutaway). Its shadow stays "
                "whole.",
                ".lodBias", "  displayName=LOD Bias",
                "  description=Positive selects coarser LODs sooner (each unit halves the effective screen coverage); "
                "negative holds detail longer.",
                ".forceLod", "  displayName=Force LOD",
                "  description=Pin one LOD level (0 = finest). -1 = automatic selection.", ".materials nested",
                "  description=Material slots, indexed by the mesh's submesh material index. Slot 0 also covers "
                "single-material meshes and any submesh whose index has no slot."}})},
        {core::TypeOf<InstancedMeshComponent>(),
         Join({{"InstancedMeshComponent v1 min0 byref", "displayName=Instanced Mesh", "category=Rendering",
                "description=Draws one mesh and material at many instance transforms in a single draw, for scatter "
                "and crowds."},
               Access("InstancedMeshComponent"),
               {".mesh", ".materials", ".color", ".visible", ".poseAssignment",
                "  description=How an animated instance picks its phase: Hashed (scattered), Sequential (by its "
                "order), Explicit (its pose index), Unison (all in step)"}})},
        {core::TypeOf<InstanceMemberComponent>(),
         Join({{"InstanceMemberComponent v1 min0 byref value", "displayName=Instance Member", "category=Rendering",
                "description=Draws this entity as one instance of another entity's instanced mesh, wherever it "
                "moves, on one of that mesh's animation clips."},
               Access("InstanceMemberComponent"),
               {".instancedMesh", "  description=The entity whose instanced mesh draws this one", ".clip",
                "  description=Its clip: the index in the instanced skinning's clip list", ".tint",
                "  description=Its own tint, times the set's colour: the colour a custom shader reads"}})},
        {core::TypeOf<CameraComponent>(),
         Join({{"CameraComponent v2 min0 byref", "displayName=Camera", "category=Rendering",
                "description=Views the scene from the entity, in perspective or orthographic, onto the screen or a "
                "render texture."},
               Access("CameraComponent"),
               {".projection", ".fovYRadians", "  displayName=Field Of View",
                "  description=Vertical field of view (radians)", "  range=(0.1, 3.04, 0.01, 0)",
                "  visibleWhen=projection=0", ".aspect", ".nearZ", ".farZ", ".clearColor", ".primary", ".orthoHeight",
                "  description=Orthographic: the world-space height the view spans", "  visibleWhen=projection=1",
                ".target", "  description=A render texture to draw into instead of the screen", ".targetInterval",
                "  description=Render the target every Nth frame (1 = every frame)", "  range=(1, 60, 1, 0)"}})},
        {core::TypeOf<LightComponent>(),
         Join({{"LightComponent v1 min0 byref value", "displayName=Light", "category=Rendering",
                "description=Lights the scene from the entity: directional, point or spot, optionally casting "
                "shadows."},
               Access("LightComponent"),
               {".type",
                ".color",
                ".intensity",
                "  range=(0, 50, 0.1, 0)",
                ".range",
                "  range=(0, 500, 0.5, 0)",
                "  visibleWhen=type=1,2",
                "  description=Falloff distance (point/spot lights)",
                ".innerAngle",
                "  range=(0, 1.55, 0.01, 0)",
                "  visibleWhen=type=2",
                "  description=Spot cone inner half-angle (radians)",
                ".outerAngle",
                "  range=(0, 1.55, 0.01, 0)",
                "  visibleWhen=type=2",
                "  description=Spot cone outer half-angle (radians)",
                ".shadowUpdate",
                "  visibleWhen=castsShadows",
                ".enabled",
                ".castsShadows",
                ".shadowStrength",
                "  range=(0, 1, 0.01, 0)",
                "  visibleWhen=castsShadows",
                "  description=How dark the shadow gets: 1 = full, 0 = none",
                ".shadowNormalBias",
                "  range=(0, 4, 0.05, 0)",
                "  visibleWhen=castsShadows",
                "  description=Normal offset in shadow texels: raise it if a surface the light grazes shadows itself "
                "(acne), lower it if a shadow parts from its caster",
                ".shadowDepthBiasScale",
                "  range=(0, 4, 0.05, 0)",
                "  visibleWhen=castsShadows",
                "  description=Depth-compare bias, as a scale of the default for the light's type (1 = default)"}})},
        {core::TypeOf<SpriteComponent>(),
         Join({{"SpriteComponent v0 min0 byref", "displayName=Sprite", "category=Rendering",
                "description=Draws a textured billboard at the entity, facing the camera or fixed in the world."},
               Access("SpriteComponent"),
               {".texture", ".size", ".uvRect", ".tint", ".orientation", ".additive", ".visible"}})},
        {core::TypeOf<DecalComponent>(),
         Join({{"DecalComponent v0 min0 byref", "displayName=Decal", "category=Rendering",
                "description=Projects a texture onto the surfaces inside the entity's box, along its local Z axis."},
               Access("DecalComponent"),
               {".texture", ".size", ".color", ".fadeStart", ".fadeEnd", ".visible"}})},
        {core::TypeOf<ReflectionProbeComponent>(),
         Join({{"ReflectionProbeComponent v1 min0 older byref value", "displayName=Reflection Probe",
                "category=Rendering",
                "description=Captures the scene around the entity into a cubemap that gives reflections to surfaces "
                "in its box."},
               Access("ReflectionProbeComponent"),
               {"capture() -> none", ".halfExtents", ".blendDistance", "  range=(0, 10, 0.1, 0)",
                "  description=Fade width at the probe volume's edge", ".intensity", "  range=(0, 5, 0.05, 0)",
                ".priority", ".update", ".parallax", ".enabled"}})},
    };
    for (Case const& item : cases)
    {
        // Adds the type's name to any failure below, since the same checks run for all eight
        // components.
        SCOPED_TRACE(item.type.name);
        EXPECT_STREQ(item.type.typeNamespace, kNamespace);
        // The stored id has to equal the one computed from the names, so that code which knows a
        // type only by name arrives at the same record.
        EXPECT_EQ(item.type.id, core::ComputeTypeId(kNamespace, item.type.name));
        EXPECT_EQ(item.type.base, nullptr);
        // Compares addresses: the registry has to hold the very record that TypeOf returns, not an
        // equal second one.
        EXPECT_EQ(core::GlobalTypeRegistry().FindByName(kNamespace, item.type.name), &item.type);
        // The lists are compared whole, so an added, missing or reordered attribute fails as
        // surely as a changed text. Whoever edits a reflected property has to update the table
        // above.
        EXPECT_EQ(Describe(item.type), item.expected);
    }
}

TEST_F(RenderReflection, TheSettingsRecords)
{
    struct Case
    {
        TypeInfo const& type;
        std::vector<std::string> expected;
    };
    // Settings are not components, so their lists have no access functions. The `visibleWhen`
    // numbers are again enumeration values: skyMode=3,4 stands for HDREquirect and Cubemap,
    // source=1 for Profile. `source` and `profile` carry sceneOnly, which fits the profile assets
    // not storing them. The profile source is listed by its header line alone, because it reflects
    // no properties of its own.
    Case const cases[] = {
        {core::TypeOf<EnvironmentSettings>(),
         {"EnvironmentSettings v6 min4 older", "displayName=Environment", "category=Rendering",
          ".source", "  sceneOnly=true",
          "  description=Where the values come from: this scene's own, or a shared Environment Profile asset",
          ".profile", "  sceneOnly=true", "  visibleWhen=source=1",
          "  description=The shared Environment Profile whose values this scene uses",
          ".ambientColor",
          ".ambientIntensity", "  range=(0, 2, 0.01, 0)",
          "  description=Flat ambient fill added on top of the image-based ambient (0 = pure IBL)",
          ".skyMode",
          ".skyTexture", "  visibleWhen=skyMode=3,4",
          "  description=HDR (equirect) or cube texture for the textured sky modes",
          ".skyIntensity", "  range=(0, 10, 0.05, 0)",
          "  description=Environment radiance master: scales the sky AND the IBL lighting",
          ".skyBackgroundIntensity", "  range=(0, 4, 0.05, 0)", "  displayName=Sky Background Intensity",
          "  description=Dims only the VISIBLE sky backdrop; leaves the IBL lighting",
          ".skyRotation", "  range=(0, 6.2832, 0.01, 0)", "  visibleWhen=skyMode=3,4",
          "  description=Sky yaw (radians)",
          ".skyHorizon", "  visibleWhen=skyMode=0",
          ".skyZenith", "  visibleWhen=skyMode=0,2", "  displayName=Sky Zenith / Color",
          "  description=Zenith color (procedural sky); the flat color in Color mode",
          ".skyGround", "  visibleWhen=skyMode=0",
          ".sunIntensity", "  range=(0, 10, 0.05, 0)", "  visibleWhen=skyMode=0,1,2",
          ".sunAngularSize", "  range=(0.05, 10, 0.05, 0)", "  visibleWhen=skyMode=0,1,2",
          "  description=Sun disc size (degrees)",
          ".turbidity", "  range=(2, 10, 0.1, 0)", "  visibleWhen=skyMode=1",
          "  description=Preetham haze (2 = clear, 10 = hazy)",
          ".iblDiffuseIntensity", "  displayName=IBL Diffuse Intensity", "  range=(0, 2, 0.01, 0)",
          "  description=Sky lighting (diffuse) strength - dims the sky's color cast on surfaces without changing "
          "the visible sky",
          ".iblSpecularIntensity", "  displayName=IBL Specular Intensity", "  range=(0, 2, 0.01, 0)",
          "  description=Sky reflection strength on surfaces (probes keep their own intensity)",
          ".shadowDistance", "  range=(5, 1000, 1, 0)",
          "  description=How far from the camera the sun's shadows reach. Shorter keeps near shadows sharp (a "
          "roof's shadow on a wall); longer covers more ground",
          ".shadowCascadeSplit", "  range=(0, 1, 0.01, 0)",
          "  description=How the shadow map is shared out over the reach: 0 = evenly, 1 = most of it near the "
          "camera",
          ".shadowFadeDistance", "  range=(0, 200, 1, 0)",
          "  description=The width shadows fade out over at the reach"}},
        {core::TypeOf<RenderQualitySettings>(),
         {"RenderQualitySettings v1 min0", "displayName=Render Quality", "category=Rendering",
          ".label", "  description=The name a game's options menu shows for this level",
          ".msaaSamples", "  range=(1, 4, 1, 0)", "  displayName=MSAA Samples",
          "  description=The scene pass's sample count: 1 is off, 2 or 4, clamped to the device",
          ".antialiasing", "  displayName=Anti-Aliasing",
          ".shadows", "  description=Off draws no shadows; Low to High raise their resolution",
          ".shadowDistanceMax", "  range=(0, 2000, 1, 0)", "  displayName=Shadow Distance Max",
          "  description=Caps how far from the camera a scene's shadows reach (metres); 0 caps nothing",
          ".ambientOcclusion", "  displayName=Ambient Occlusion",
          "  description=Off turns a scene's AO off; Low to High set its samples",
          ".reflections", "  displayName=Screen-Space Reflections",
          "  description=Off turns a scene's SSR off; Low to High set its march steps",
          ".globalIllumination", "  displayName=Screen-Space GI",
          "  description=Off turns a scene's SSGI off; Low to High set its rays and steps",
          ".bloom", "  description=Off turns a scene's bloom off; Low to High set its levels",
          ".environmentResolution", "  displayName=Environment Resolution",
          "  description=The resolution of the sky's prefiltered lighting and the reflection probes"}},
        {core::TypeOf<PostProcessSettings>(),
         {"PostProcessSettings v5 min3 older", "displayName=Post Processing", "category=Rendering",
          ".source", "  sceneOnly=true",
          "  description=Where the values come from: this scene's own, or a shared Post Process Profile asset",
          ".profile", "  sceneOnly=true", "  visibleWhen=source=1",
          "  description=The shared Post Process Profile whose values this scene uses",
          ".exposureEV", "  range=(-8, 8, 0.05, 0)", "  displayName=Exposure (EV)",
          "  description=Exposure in stops; the tonemap applies 2^EV (0 = neutral)",
          ".tonemapOperator", "  displayName=Tonemap",
          ".bloomEnabled", "  displayName=Bloom",
          ".bloomThreshold", "  range=(0, 4, 0.01, 0)",
          ".bloomKnee", "  range=(0, 1, 0.01, 0)",
          ".bloomIntensity", "  range=(0, 1, 0.005, 0)",
          ".autoExposure", "  displayName=Auto Exposure",
          "  description=Exposure follows the scene's average luminance",
          ".autoExposureKey", "  range=(0.02, 1, 0.01, 0)", "  displayName=Auto Exposure Key",
          ".autoExposureSpeed", "  range=(0.1, 10, 0.1, 0)", "  displayName=Adaptation Speed",
          ".autoExposureMinEV", "  range=(-8, 0, 0.25, 0)", "  displayName=Auto Exposure Min (EV)",
          ".autoExposureMaxEV", "  range=(0, 8, 0.25, 0)", "  displayName=Auto Exposure Max (EV)",
          ".gradingLut", "  displayName=Grading LUT",
          "  description=Neutral strip LUT (256x16, Color Space = Linear), graded in an image editor",
          ".gradingIntensity", "  range=(0, 1, 0.01, 0)", "  displayName=Grading Intensity",
          ".aoMode", "  displayName=Ambient Occlusion",
          ".aoStrength", "  range=(0, 1, 0.01, 0)", "  visibleWhen=aoMode=1,2",
          "  description=Master AO mix (0 = none, 1 = full)",
          ".aoRadius", "  range=(0.05, 4, 0.05, 0)", "  visibleWhen=aoMode=1,2",
          ".aoIntensity", "  range=(0, 4, 0.05, 0)", "  visibleWhen=aoMode=1,2",
          ".ssrEnabled", "  displayName=Screen-Space Reflections",
          ".ssrIntensity", "  range=(0, 2, 0.02, 0)",
          ".ssgiEnabled", "  displayName=Screen-Space GI",
          "  description=One temporal diffuse bounce gathered from the visible scene",
          ".ssgiIntensity", "  range=(0, 3, 0.02, 0)", "  visibleWhen=ssgiEnabled",
          ".taaBlendFactor", "  range=(0.5, 0.99, 0.005, 0)", "  displayName=TAA Blend",
          "  description=TAA history weight (higher = steadier, more ghosting), where the quality level runs TAA",
          ".taaVarianceGamma", "  range=(0.5, 3, 0.05, 0)", "  displayName=TAA Variance Gamma",
          ".fxaaSubpixel", "  range=(0, 1, 0.05, 0)", "  displayName=FXAA Subpixel"}},
        {PostProcessProfileSource::StaticType(), {"PostProcessProfileSource v1 min0 older"}},
    };
    for (Case const& item : cases)
    {
        SCOPED_TRACE(item.type.name);
        EXPECT_STREQ(item.type.typeNamespace, kNamespace);
        EXPECT_EQ(item.type.id, core::ComputeTypeId(kNamespace, item.type.name));
        // Order counts here too: properties are expected in the sequence in which they are
        // reflected, each followed by its own attributes.
        EXPECT_EQ(Describe(item.type), item.expected);
    }
    // The two settings types are plain values without a base, while the stored profile source
    // derives from ISerializable. The pointer is asserted before its name is read.
    EXPECT_EQ(core::TypeOf<EnvironmentSettings>().base, nullptr);
    EXPECT_EQ(core::TypeOf<PostProcessSettings>().base, nullptr);
    ASSERT_NE(PostProcessProfileSource::StaticType().base, nullptr);
    EXPECT_STREQ(PostProcessProfileSource::StaticType().base->name, "ISerializable");
    // The counts equal the number of dotted lines in the tables above, so a new property has to be
    // entered in both places.
    EXPECT_EQ(core::TypeOf<EnvironmentSettings>().propertyCount, 20u);
    EXPECT_EQ(core::TypeOf<RenderQualitySettings>().propertyCount, 10u);
    EXPECT_EQ(core::TypeOf<PostProcessSettings>().propertyCount, 26u);
}

TEST_F(RenderReflection, TheThirteenEnumerations)
{
    struct Case
    {
        TypeInfo const& type;
        char const* name;
        // The size in bytes of the enumeration in memory, 1 or 4. It is independent of the stored
        // form, which widens the quality tiers to u32.
        core::u32 width;
        std::vector<std::string> values;
    };
    // The names are listed in the order of their values, so the position in a list is the expected
    // number: in SkyMode, Color is at index 2 and Cubemap at 4.
    Case const cases[] = {
        {core::TypeOf<LightType>(), "LightType", 4, {"Directional", "Point", "Spot"}},
        {core::TypeOf<CameraProjection>(), "CameraProjection", 1, {"Perspective", "Orthographic"}},
        {core::TypeOf<SpriteOrientation>(),
         "SpriteOrientation",
         4,
         {"CameraFacing", "CameraFacingY", "WorldAligned", "EntityOriented"}},
        {core::TypeOf<ShadowUpdateMode>(), "ShadowUpdateMode", 4, {"Realtime", "Static"}},
        {core::TypeOf<ProbeUpdateMode>(), "ProbeUpdateMode", 4, {"Static", "Realtime", "Manual"}},
        {core::TypeOf<foundation::render::PoseAssignment>(),
         "PoseAssignment",
         1,
         {"Hashed", "Sequential", "Explicit", "Unison"}},
        {core::TypeOf<foundation::render::SkyMode>(),
         "SkyMode",
         4,
         {"Procedural", "Analytic", "Color", "HDREquirect", "Cubemap"}},
        {core::TypeOf<SettingsSource>(), "SettingsSource", 1, {"Scene", "Profile"}},
        {core::TypeOf<TonemapOperator>(), "TonemapOperator", 4, {"Clamp", "AgX"}},
        {core::TypeOf<AaMode>(), "AaMode", 4, {"Off", "FXAA", "TAA"}},
        {core::TypeOf<AoMode>(), "AoMode", 4, {"Off", "GTAO", "SSAO"}},
        {core::TypeOf<QualityTier>(), "QualityTier", 1, {"Off", "Low", "Medium", "High"}},
        {core::TypeOf<ResolutionTier>(), "ResolutionTier", 1, {"Low", "Medium", "High"}},
    };
    for (Case const& item : cases)
    {
        SCOPED_TRACE(item.name);
        EXPECT_STREQ(item.type.name, item.name);
        EXPECT_STREQ(item.type.typeNamespace, kNamespace);
        EXPECT_EQ(item.type.id, core::ComputeTypeId(kNamespace, item.name));
        EXPECT_EQ(item.type.size, item.width);
        // Fatal because the size is read through the pointer next. The operations' size has to
        // equal the type's, or a copy held by a Variant would take too many or too few bytes.
        ASSERT_NE(item.type.valueOps, nullptr) << "a Variant holds a copy";
        EXPECT_EQ(item.type.valueOps->size, item.width);
        // Fatal, since the loop indexes the expected names by the record's own count and would run
        // past them if the two differed.
        ASSERT_EQ(item.type.enumValueCount, item.values.size());
        for (core::u32 i = 0; i < item.type.enumValueCount; ++i)
        {
            EXPECT_STREQ(item.type.enumValues[i].name, item.values[i].c_str());
            // Values have to run from 0 without gaps. Inserting an enumerator in the middle would
            // shift the ones after it, along with stored numbers and the `visibleWhen` conditions
            // that refer to them.
            EXPECT_EQ(item.type.enumValues[i].value, static_cast<core::i64>(i));
        }
    }
}

// Turns an error code into the Status form that property writes return, so that the two can be
// compared directly.
core::Status Status(ErrorCode code)
{
    return core::detail::ToStatus(code);
}

TEST_F(RenderReflection, WritesTakeTheExactTypeAndEnumerationsANumber)
{
    // One object of each component serves both tables below, so the refused writes start from what
    // the accepted ones left behind.
    CameraComponent camera;
    InstancedMeshComponent set;
    LightComponent light;
    MeshComponent mesh;
    InstanceMemberComponent member;
    SpriteComponent sprite;
    ReflectionProbeComponent probe;
    struct Case
    {
        char const* what;
        core::Status status;
        bool changed;
    };
    // A double, so it reaches the enumeration accessor as a type it does accept and is refused for
    // its value.
    auto const nan = std::numeric_limits<double>::quiet_NaN();
    // The writes happen while this table is being initialised. Braced lists are evaluated from
    // left to right, so in each row the write comes before the expression that inspects the field,
    // and the rows take effect in order. Doubles lose their fraction: 1.9 becomes 1, Orthographic,
    // and 3.7 becomes 3, Unison. The light's type is written twice, 2.9 to Spot and then 1 to
    // Point, so the second row shows a change as well.
    Case const cases[] = {
        {"projection 1.9 is Orthographic", Write(camera, "projection", Variant::From(1.9)), camera.projection == CameraProjection::Orthographic},
        {"poseAssignment 3.7 is Unison", Write(set, "poseAssignment", Variant::From(3.7)), set.poseAssignment == foundation::render::PoseAssignment::Unison},
        {"light type 2.9 is Spot", Write(light, "type", Variant::From(2.9)), light.type == LightType::Spot},
        {"light type i64 1 is Point", Write(light, "type", Variant::From(core::i64{1})), light.type == LightType::Point},
        {"update i64 1 is Realtime", Write(probe, "update", Variant::From(core::i64{1})), probe.update == ProbeUpdateMode::Realtime},
        {"orientation 2.9 is WorldAligned", Write(sprite, "orientation", Variant::From(2.9)), sprite.orientation == SpriteOrientation::WorldAligned},
        {"targetInterval u32 3", Write(camera, "targetInterval", Variant::From(core::u32{3})), camera.targetInterval == 3u},
    };
    for (Case const& item : cases)
    {
        // The status and the field are checked apart, so a write that reports success without
        // changing anything is caught.
        EXPECT_EQ(item.status, Status(ErrorCode::Ok)) << item.what;
        EXPECT_TRUE(item.changed) << item.what;
    }

    // Taken after the accepted writes and before the refused ones, so the comparison below is with
    // Orthographic and an interval of 3, not with a fresh camera.
    CameraComponent const cameraBefore = camera;
    LightComponent const lightBefore = light;
    struct Refused
    {
        char const* what;
        core::Status status;
    };
    core::String const orthographic(u8"Orthographic");
    // An enumeration refuses text, even the name of one of its own values, as well as bool, NaN
    // and a number such as 1e300 that no integer type could hold. Other fields take only their
    // exact type, even where a conversion would lose nothing: an i32 3 does not fit the unsigned
    // targetInterval, nor a double 2.0 the float intensity.
    Refused const refused[] = {
        {"projection from text", Write(camera, "projection", Variant::From(orthographic))},
        {"projection from bool", Write(camera, "projection", Variant::From(true))},
        {"projection from NaN", Write(camera, "projection", Variant::From(nan))},
        {"projection from 1e300", Write(camera, "projection", Variant::From(1e300))},
        {"targetInterval from i32", Write(camera, "targetInterval", Variant::From(core::i32{3}))},
        {"forceLod from float", Write(mesh, "forceLod", Variant::From(2.0f))},
        {"fade from i32", Write(mesh, "fade", Variant::From(core::i32{1}))},
        {"clip from i32", Write(member, "clip", Variant::From(core::i32{1}))},
        {"intensity from double", Write(light, "intensity", Variant::From(2.0))},
        {"tint from Float4", Write(sprite, "tint", Variant::From(core::Float4{0, 0, 0, 0}))},
        {"sprite size from Float3", Write(sprite, "size", Variant::From(core::Float3{1, 1, 1}))},
        {"priority from i64", Write(probe, "priority", Variant::From(core::i64{1}))},
    };
    for (Refused const& item : refused)
        EXPECT_EQ(item.status, Status(ErrorCode::InvalidArgument)) << item.what;
    // A refusal has to leave the field alone, not merely return an error. For targetInterval the
    // status is the telling part, since the refused value was also 3.
    EXPECT_EQ(camera.projection, cameraBefore.projection);
    EXPECT_EQ(camera.targetInterval, cameraBefore.targetInterval);
    EXPECT_EQ(light.intensity, lightBefore.intensity);
    // These fields had no accepted write, so they are expected at their defaults. The refused ones
    // were different, such as 2 against a forceLod of -1, or zeros against a tint whose red is 1.
    EXPECT_EQ(mesh.forceLod, -1);
    EXPECT_EQ(mesh.fade, 0.0f);
    EXPECT_EQ(member.clip, 0u);
    EXPECT_EQ(sprite.tint.r, 1.0f);
    EXPECT_EQ(sprite.size.x, 1.0f);
    EXPECT_EQ(probe.priority, ReflectionProbeComponent().priority);
}

TEST_F(RenderReflection, SettingsWritesTakeTheExactTypeAndEnumerationsANumberUnclamped)
{
    EnvironmentSettings environment;
    RenderQualitySettings quality;
    PostProcessSettings post;
    struct Case
    {
        char const* what;
        core::Status status;
        bool changed;
    };
    // As in the component test, each row writes before it inspects its field. The `range`
    // attribute does not bind the accessor: 5000 goes in although shadowDistanceMax states a
    // maximum of 2000, and -9 although exposureEV states a minimum of -8. Code that relies on a
    // range has to clamp for itself.
    Case const cases[] = {
        {"skyMode i64 4 is Cubemap", Write(environment, "skyMode", Variant::From(core::i64{4})),
         environment.skyMode == foundation::render::SkyMode::Cubemap},
        {"environment source 1.0 is Profile", Write(environment, "source", Variant::From(1.0)),
         environment.source == SettingsSource::Profile},
        {"shadows i64 2 is Medium", Write(quality, "shadows", Variant::From(core::i64{2})),
         quality.shadows == QualityTier::Medium},
        {"shadows 3.7 is High", Write(quality, "shadows", Variant::From(3.7)), quality.shadows == QualityTier::High},
        {"shadowDistanceMax 5000 is not clamped", Write(quality, "shadowDistanceMax", Variant::From(5000.0f)),
         quality.shadowDistanceMax == 5000.0f},
        {"msaaSamples u32 2", Write(quality, "msaaSamples", Variant::From(core::u32{2})), quality.msaaSamples == 2u},
        {"aoMode 2 is SSAO", Write(post, "aoMode", Variant::From(core::i64{2})), post.aoMode == AoMode::Ssao},
        {"post source 1.9 is Profile", Write(post, "source", Variant::From(1.9)), post.source == SettingsSource::Profile},
        {"exposureEV float", Write(post, "exposureEV", Variant::From(-9.0f)), post.exposureEV == -9.0f},
    };
    for (Case const& item : cases)
    {
        // Being outside the stated range is not even reported: such a write returns Ok like the
        // others.
        EXPECT_EQ(item.status, Status(ErrorCode::Ok)) << item.what;
        EXPECT_TRUE(item.changed) << item.what;
    }

    // Given a real id, so a mistaken write into one of the profile fields would show up as a guid
    // that is no longer nil.
    foundation::resource::Ref<foundation::texture::Texture> texture;
    texture.SetGuid(core::Guid(9, 9));
    struct Refused
    {
        char const* what;
        core::Status status;
    };
    // A number is accepted in place of another type only by enumerations, so the i64 that suits
    // skyMode is refused by msaaSamples, which is a plain u32. A bool takes neither an i32 nor an
    // i64 of 1. References are told apart by the asset type they point to, so a texture reference
    // does not fit a profile field although both carry a guid.
    Refused const refused[] = {
        {"msaaSamples from i64", Write(quality, "msaaSamples", Variant::From(core::i64{4}))},
        {"bloomEnabled from i32 1", Write(post, "bloomEnabled", Variant::From(core::i32{1}))},
        {"bloomEnabled from i64 1", Write(post, "bloomEnabled", Variant::From(core::i64{1}))},
        {"bloomIntensity from double", Write(post, "bloomIntensity", Variant::From(0.5))},
        {"profile from a texture reference", Write(post, "profile", Variant::From(texture))},
        {"environment profile from a texture reference", Write(environment, "profile", Variant::From(texture))},
        {"label from a number", Write(quality, "label", Variant::From(1.0))},
    };
    for (Refused const& item : refused)
        EXPECT_EQ(item.status, Status(ErrorCode::InvalidArgument)) << item.what;
    // The value 2 comes from the accepted write above and not from the default; the refused one
    // was 4.
    EXPECT_EQ(quality.msaaSamples, 2u);
    EXPECT_TRUE(post.bloomEnabled);
    EXPECT_EQ(post.bloomIntensity, PostProcessSettings().bloomIntensity);
    // Both profile references are still nil, so the texture's guid did not slip through under the
    // wrong type.
    EXPECT_TRUE(post.profile.GetGuid().IsNil());
    EXPECT_TRUE(environment.profile.GetGuid().IsNil());
    EXPECT_EQ(quality.label, RenderQualitySettings().label);
}

TEST_F(RenderReflection, NestedSlotsCopiedArraysAndSharedReferences)
{
    MeshComponent mesh;
    mesh.materials.EmplaceBack();
    mesh.materials[0].SetGuid(core::Guid(1, 1));
    // A nested property is not handed out as a value: reading it yields an empty Variant. Its
    // contents are reached in place, through the address accessor used below.
    EXPECT_TRUE(Read(mesh, "materials").IsEmpty());
    core::Array<foundation::resource::Ref<foundation::materials::Material>> replacement;
    replacement.EmplaceBack();
    // NotSupported, unlike the InvalidArgument of a wrong type: the array has the right type, but
    // a nested property can't be replaced as a whole.
    EXPECT_EQ(Write(mesh, "materials", Variant::From(replacement)), Status(ErrorCode::NotSupported));
    ASSERT_EQ(mesh.materials.Size(), 1u);
    // The offered replacement also had one slot, so the size alone would not tell the two apart.
    // The guid shows that the original slot is still there.
    EXPECT_EQ(mesh.materials[0].GetGuid(), core::Guid(1, 1));
    // The accessor gets the object as an Instance, a raw pointer with its type record, and has to
    // return the address of the member itself. Edits made through that pointer then land in the
    // component.
    EXPECT_EQ(PropertyOf(core::TypeOf<MeshComponent>(), "materials").address(
                  core::Instance(&mesh, &core::TypeOf<MeshComponent>())),
              &mesh.materials);

    // The instanced mesh's slots read as an independent copy and are
    // replaced as a whole.
    using Slots = core::Array<foundation::resource::Ref<foundation::materials::Material>>;
    InstancedMeshComponent set;
    set.materials.EmplaceBack();
    set.materials[0].SetGuid(core::Guid(2, 1));
    Variant read = Read(set, "materials");
    ASSERT_TRUE(read.Is<Slots>());
    // Empties the array inside the Variant. If the read had shared storage with the component, its
    // own slot would vanish too.
    static_cast<Slots*>(read.Data())->Clear();
    EXPECT_EQ(set.materials.Size(), 1u) << "the read is a copy";
    Slots two;
    two.EmplaceBack();
    two.EmplaceBack();
    two[0].SetGuid(core::Guid(3, 1));
    two[1].SetGuid(core::Guid(3, 2));
    // The component goes from one slot to two, so the write replaces the array instead of filling
    // the slots it already had.
    EXPECT_EQ(Write(set, "materials", Variant::From(two)), Status(ErrorCode::Ok));
    ASSERT_EQ(set.materials.Size(), 2u);
    EXPECT_EQ(set.materials[1].GetGuid(), core::Guid(3, 2));

    // A camera's target read and written back keeps the same texture.
    CameraComponent camera;
    camera.target.SetGuid(core::Guid(4, 1));
    core::RefPtr<foundation::texture::Texture> texture =
        core::MakeRef<foundation::texture::Texture>(core::DefaultAllocator());
    // The reference now carries both an id and an already resolved texture. The write-back below
    // has to keep both: an id alone would mean resolving the texture again.
    camera.target.SetDirect(texture);
    Variant const target = Read(camera, "target");
    // Clears the field, so that the values found after the write can only come from the Variant,
    // which holds its own copy of the reference.
    camera.target = {};
    EXPECT_EQ(Write(camera, "target", target), Status(ErrorCode::Ok));
    EXPECT_EQ(camera.target.GetGuid(), core::Guid(4, 1));
    EXPECT_EQ(camera.target.Get(), texture.Get()) << "the resolved texture stays shared";

    // A probe copied through a Variant keeps its capture counter; a light
    // copy is independent of the light.
    ReflectionProbeComponent probe;
    probe.capture();
    // The copy is made from a type record and a raw address, so the record's value operations do
    // the work. The capture counter has no reflected property, and finding it at 1 shows that the
    // whole object was copied and not just its listed properties.
    Variant const probeCopy = Variant::CopyOf(core::TypeOf<ReflectionProbeComponent>(), &probe);
    ASSERT_TRUE(probeCopy.Is<ReflectionProbeComponent>());
    EXPECT_EQ(static_cast<ReflectionProbeComponent const*>(probeCopy.Data())->captureCounter, 1u);
    LightComponent light;
    Variant lightCopy = Variant::CopyOf(core::TypeOf<LightComponent>(), &light);
    // Changes the copy to 9 while the original is expected to stay at its default of 1.
    static_cast<LightComponent*>(lightCopy.Data())->intensity = 9.0f;
    EXPECT_EQ(light.intensity, 1.0f);
}

TEST_F(RenderReflection, CaptureTakesNoArgument)
{
    // Found by name among the record's methods, which also include the static access functions, so
    // its position is not relied on. The pointer leads into the record and needs no release.
    core::MethodInfo const* capture = nullptr;
    TypeInfo const& type = core::TypeOf<ReflectionProbeComponent>();
    for (core::u32 i = 0; i < type.methodCount; ++i)
        if (std::strcmp(type.methods[i].name, "capture") == 0)
            capture = &type.methods[i];
    ASSERT_NE(capture, nullptr);
    ReflectionProbeComponent probe;
    core::Instance const self(&probe, &type);
    Variant argument = Variant::From(core::i32{1});
    // One argument for a method that takes none. The call has to be refused before the method
    // runs, which the counter still at 0 confirms.
    core::Result<Variant, ErrorCode> const refused = capture->invoke(self, core::Span<Variant>(&argument, 1));
    ASSERT_FALSE(refused.HasValue());
    EXPECT_EQ(refused.Error(), ErrorCode::InvalidArgument);
    EXPECT_EQ(probe.captureCounter, 0u);
    for (int i = 0; i < 2; ++i)
    {
        core::Result<Variant, ErrorCode> const done = capture->invoke(self, {});
        ASSERT_TRUE(done.HasValue());
        // A method without a return value succeeds with a result that holds an empty Variant.
        // Success is therefore told by HasValue() and not by whether the Variant contains
        // something.
        EXPECT_TRUE(done.Value().IsEmpty());
    }
    // Each accepted call counts once, and the refused one adds nothing.
    EXPECT_EQ(probe.captureCounter, 2u);
}

// Type names registered more than once, or a second record under one id.
std::vector<std::string> RepeatedRenderTypes()
{
    // Each sighting of a name after its first is added to the result, so a type registered three
    // times appears twice and an empty result means that no name repeats.
    std::vector<std::string> seen;
    std::vector<std::string> repeated;
    for (TypeInfo const* type : core::GlobalTypeRegistry().All())
    {
        // The null test has to come first, because strcmp may not be given a null pointer and a
        // type in the registry might have no namespace.
        if (type->typeNamespace == nullptr || std::strcmp(type->typeNamespace, kNamespace) != 0)
            continue;
        std::string const name = type->name;
        if (std::find(seen.begin(), seen.end(), name) != seen.end())
            repeated.push_back(name);
        seen.push_back(name);
    }
    return repeated;
}

// This suite does not derive from the fixture, so it takes care of registration itself and passes
// whether it runs alone or after the other tests.
TEST(RenderReflectionRegistration, EachRecordIsBuiltOnceFromOneRoutineOrEightThreads)
{
    TypeInfo const* const mesh = &core::TypeOf<MeshComponent>();
    RttiRegisterValue_MeshComponent();
    // Serves as a marker: a second build of the record would be expected to leave another
    // attribute array behind, so an unchanged pointer shows that the first one was kept.
    core::Attribute const* const attributes = mesh->attributes;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([] { RegisterRenderComponentReflection(); });
    for (std::thread& thread : threads)
        thread.join();
    // One more call when the work is already done, to cover plain repetition apart from the
    // concurrent case.
    RegisterRenderComponentReflection();
    // Code may keep the address of a type record, so repeated registration has to leave it in
    // place and not put a new record there.
    EXPECT_EQ(&core::TypeOf<MeshComponent>(), mesh);
    EXPECT_EQ(mesh->attributes, attributes) << "built once";
    EXPECT_EQ(mesh->dataVersion, 5u);
    RegisterRenderScriptFacade();
    // Registering the script surface afterwards must not replace the component's record either:
    // the name still leads to the address taken at the start.
    EXPECT_EQ(core::GlobalTypeRegistry().FindByName(kNamespace, "MeshComponent"), mesh);
    EXPECT_TRUE(RepeatedRenderTypes().empty());
}

} // namespace
} // namespace engine::render::testing
