// The "forward" shader's lighting through the frame composer on lavapipe with
// validation: a slab facing an orthographic camera, drawn into a half-float
// target with the light clusters, the shadow atlas, image-based lighting and
// reflection probes of the real passes, and compared at a handful of pixels
// with a CPU evaluation of the shader's formulas.
#include "Foundation/Render/Frame/RenderFrame.h"
#include "Foundation/Render/Lighting/ClusterSystem.h"
#include "Foundation/Render/Lighting/IBLSystem.h"
#include "Foundation/Render/Lighting/ReflectionProbeSystem.h"
#include "Foundation/Render/Lighting/ShadowCasters.h"
#include "Foundation/Render/Lighting/ShadowSystem.h"
#include "Foundation/Render/Lighting/SkyMode.h"
#include "Foundation/Render/Lighting/SkyPass.h"
#include "Foundation/Render/Support/ComposedFrameFixture.h"

#include <array>

namespace foundation::render::testing
{
namespace
{

using core::f64;

constexpr u32 kTarget = 128;
constexpr f32 kPi = 3.14159265f;

using Rgb = std::array<f32, 3>;

f32 Saturate(f32 x)
{
    return std::clamp(x, 0.0f, 1.0f);
}

f32 Smoothstep(f32 a, f32 b, f32 x)
{
    f32 const t = Saturate((x - a) / (b - a));
    return t * t * (3.0f - 2.0f * t);
}

f32 HalfToFloat(u16 h)
{
    u32 const sign = u32(h >> 15) << 31;
    u32 const exponent = (h >> 10) & 0x1Fu;
    u32 const mantissa = h & 0x3FFu;
    if (exponent == 0)
        return (sign != 0 ? -1.0f : 1.0f) * std::ldexp(f32(mantissa), -24);
    u32 const bits = sign | ((exponent - 15 + 127) << 23) | (mantissa << 13);
    f32 value = 0.0f;
    std::memcpy(&value, &bits, 4);
    return value;
}

// The surface the forward shader shades, in linear colour.
struct Surface
{
    Rgb albedo;
    f32 metallic;
    f32 roughness;
};

// Radiance from a point or spot light at p and the direction towards it.
Rgb LightRadiance(GpuLight const& light, Float3 p, Float3& toLight)
{
    Float3 const offset = light.position - p;
    f32 const distanceSquared = std::max(Dot(offset, offset), 1e-8f);
    f32 const distance = std::sqrt(distanceSquared);
    toLight = {offset.x / distance, offset.y / distance, offset.z / distance};
    f32 const ratio = distanceSquared / std::max(light.range * light.range, 1e-8f);
    f32 const window = Saturate(1.0f - ratio * ratio);
    f32 attenuation = window * window / (distanceSquared + 1.0f);
    if (light.type == u32(LightType::Spot))
        attenuation *= Smoothstep(light.cosOuter, light.cosInner,
                                  -Dot(toLight, light.direction));
    f32 const scale = light.intensity * attenuation;
    return {light.color.x * scale, light.color.y * scale, light.color.z * scale};
}

// GGX, Schlick and Smith with k = (roughness + 1)^2 / 8 plus Lambert.
Rgb ShadeLight(Rgb radiance, Float3 n, Float3 v, Float3 l, Surface const& s)
{
    f32 const nl = Saturate(Dot(n, l));
    if (nl <= 0.0f)
        return {0.0f, 0.0f, 0.0f};
    Float3 const h = Normalize({v.x + l.x, v.y + l.y, v.z + l.z});
    f32 const nv = std::max(Dot(n, v), 1e-4f);
    f32 const nh = Saturate(Dot(n, h));
    f32 const vh = Saturate(Dot(v, h));
    f32 const a = s.roughness * s.roughness;
    f32 const a2 = a * a;
    f32 const d = nh * nh * (a2 - 1.0f) + 1.0f;
    f32 const distribution = a2 / (kPi * d * d);
    f32 const k = (s.roughness + 1.0f) * (s.roughness + 1.0f) / 8.0f;
    f32 const visibility = (nv / (nv * (1.0f - k) + k)) * (nl / (nl * (1.0f - k) + k));
    Rgb out{};
    for (int c = 0; c < 3; ++c)
    {
        f32 const f0 = 0.04f + (s.albedo[c] - 0.04f) * s.metallic;
        f32 const fresnel = f0 + (1.0f - f0) * std::pow(1.0f - vh, 5.0f);
        f32 const specular = distribution * visibility * fresnel / (4.0f * nv * nl);
        f32 const diffuse = (1.0f - fresnel) * (1.0f - s.metallic) * s.albedo[c] / kPi;
        out[c] = (diffuse + specular) * radiance[c] * nl;
    }
    return out;
}

// The split-sum scale and bias of f0 (the integral the lookup texture holds).
std::array<f64, 2> BrdfIntegral(f64 nv, f64 roughness)
{
    f64 const a = roughness * roughness;
    f64 const k = a * 0.5;
    f64 const vx = std::sqrt(1.0 - nv * nv);
    f64 const vz = nv;
    u32 const n = 1u << 14;
    f64 scale = 0.0;
    f64 bias = 0.0;
    for (u32 i = 0; i < n; ++i)
    {
        f64 const u = (f64(i) + 0.5) / n;
        u32 bits = i;
        bits = (bits << 16) | (bits >> 16);
        bits = ((bits & 0x55555555u) << 1) | ((bits & 0xAAAAAAAAu) >> 1);
        bits = ((bits & 0x33333333u) << 2) | ((bits & 0xCCCCCCCCu) >> 2);
        bits = ((bits & 0x0F0F0F0Fu) << 4) | ((bits & 0xF0F0F0F0u) >> 4);
        bits = ((bits & 0x00FF00FFu) << 8) | ((bits & 0xFF00FF00u) >> 8);
        f64 const w = (f64(bits) + 0.5) * 2.3283064365386963e-10;
        f64 const phi = 2.0 * 3.141592653589793 * u;
        f64 const cosTheta = std::sqrt((1.0 - w) / (1.0 + (a * a - 1.0) * w));
        f64 const sinTheta = std::sqrt(std::max(0.0, 1.0 - cosTheta * cosTheta));
        f64 const hx = std::cos(phi) * sinTheta;
        f64 const hz = cosTheta;
        f64 const vh = vx * hx + vz * hz;
        f64 const lz = 2.0 * vh * hz - vz;
        if (lz <= 0.0 || vh <= 0.0)
            continue;
        f64 const visibility = (nv / (nv * (1.0 - k) + k)) * (lz / (lz * (1.0 - k) + k));
        f64 const g = visibility * vh / (hz * nv);
        f64 const fc = std::pow(1.0 - vh, 5.0);
        scale += (1.0 - fc) * g;
        bias += fc * g;
    }
    return {scale / n, bias / n};
}

// A 4 x 4 slab whose front face is the plane z = 0, filling the view of the
// orthographic camera at z = 5 (x and y -2..2, reversed depth 0.1 to 10).
class ForwardLightingTest : public ComposedFrameFixture
{
protected:
    void SetUp() override
    {
        ComposedFrameFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        registry.Register(renderer.get());
        clusters = std::make_unique<ClusterSystem>(*device, Shaders(), 2);
        ASSERT_EQ(clusters->Initialize(), 0);
        shadows = std::make_unique<ShadowSystem>(*device, 2);
        shadows->SetShaderSystem(&Shaders());
        shadows->SetResolutions(256, 256);
        ibl = std::make_unique<IBLSystem>(*device, Shaders());
        ibl->SetPrefilterResolution(32);
        ASSERT_EQ(ibl->Initialize(), 0);
        sky = std::make_unique<SkyPass>(*device, Shaders(), 2);
        ASSERT_EQ(sky->Initialize(), 0);
        probes = std::make_unique<ReflectionProbeSystem>(*device, Shaders());
        probes->SetResolution(32);
        ASSERT_EQ(probes->Initialize(), 0);
        MakeTarget(rhi::TextureFormat::RGBA16Float, kTarget, kTarget, 8, {0.0f, 0.0f, 0.0f, 1.0f});
        if (HasFatalFailure())
            return;
        camera.farDistance = 10.0f;
        scene.SetAmbient({0.0f, 0.0f, 0.0f});
    }

    void TearDown() override
    {
        if (device != nullptr)
        {
            device->WaitIdle();
            frame.reset();
            probes.reset();
            sky.reset();
            ibl.reset();
            shadows.reset();
            clusters.reset();
        }
        ComposedFrameFixture::TearDown();
    }

    // The composer with the lighting systems that are wanted.
    void MakeFrame(bool withShadows, bool withIbl)
    {
        frame = std::make_unique<RenderFrame>(core::DefaultAllocator(), *device, registry, 2, clusters.get(), nullptr,
                                              withShadows ? shadows.get() : nullptr, withIbl ? ibl.get() : nullptr,
                                              withIbl ? sky.get() : nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr);
        if (withIbl)
            frame->SetProbes(probes.get());
    }

    void AddSlab(Material* material)
    {
        Record(cube.Get(), material, Placed({4.0f, 4.0f, 0.2f}, {0.0f, 0.0f, -0.1f}), 1);
    }

    // One composed frame, its probes assigned as the render subsystem does.
    void Compose(u32 frameIndex)
    {
        probes->BeginFrame();
        probes->Assign(&scene, scene.ReflectionProbes());
        Submit(
            [&](rhi::CommandEncoder& encoder)
            {
                frame->Begin(encoder, frameIndex);
                frame->AddView(scene, camera, settings, targetView, rhi::TextureFormat::RGBA16Float, kTarget, kTarget,
                               nullptr, nullptr, nullptr);
                frame->End();
                CopyTargetOut(encoder);
            });
        ReadTarget(texels);
    }

    // The slab point under the centre of pixel (x, y).
    static Float3 PointAt(u32 x, u32 y)
    {
        return {(f32(x) + 0.5f) / (kTarget / 4.0f) - 2.0f, 2.0f - (f32(y) + 0.5f) / (kTarget / 4.0f), 0.0f};
    }

    Rgb Pixel(u32 x, u32 y) const
    {
        u16 const* texel = texels.data() + (u64(y) * kTarget + x) * 4;
        return {HalfToFloat(texel[0]), HalfToFloat(texel[1]), HalfToFloat(texel[2])};
    }

    // Light from the point and spot lights at the slab point, the ambient on top.
    Rgb Lit(Float3 p, Surface const& s, Span<GpuLight const> lights, Rgb ambient) const
    {
        Float3 const n{0.0f, 0.0f, 1.0f};
        Float3 const v = Normalize(camera.position - p);
        Rgb out{ambient[0] * s.albedo[0], ambient[1] * s.albedo[1], ambient[2] * s.albedo[2]};
        for (GpuLight const& light : lights)
        {
            Float3 l;
            Rgb const shaded = ShadeLight(LightRadiance(light, p, l), n, v, l, s);
            for (int c = 0; c < 3; ++c)
                out[c] += shaded[c];
        }
        return out;
    }

    static void ExpectNear(Rgb got, Rgb want, f32 relative, char const* what)
    {
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[c], want[c], relative * std::abs(want[c]) + 2e-3f) << what << ", channel " << c;
    }

    core::RefPtr<geometry::StaticMesh> cube = MakeCube();
    std::unique_ptr<ClusterSystem> clusters;
    std::unique_ptr<ShadowSystem> shadows;
    std::unique_ptr<IBLSystem> ibl;
    std::unique_ptr<SkyPass> sky;
    std::unique_ptr<ReflectionProbeSystem> probes;
    std::unique_ptr<RenderFrame> frame;
    std::vector<u16> texels;
};


bool Declares(rendergraph::RenderGraph const& graph, char const* name)
{
    std::vector<std::string> const names = PassNames(graph);
    return std::find(names.begin(), names.end(), std::string(name)) != names.end();
}

struct Spot
{
    u32 x;
    u32 y;
    char const* what;
};

// A point and a spot light reach the slab through the pixel's cluster; where
// neither reaches only the view's ambient is left, as it is without
// image-based lighting. The point light's sphere (radius 0.4 around
// (-1, 0.5, 0.15)) touches only the clusters of tiles 1 and 2 across and 2
// and 3 down (16 pixels, 0.5 units each) in the slab's depth slice, so a
// pixel looked up in a neighbouring tile or slice would miss it.
TEST_F(ForwardLightingTest, PointAndSpotLightsReachThePixelsOfTheirClustersAndNoOthers)
{
    GpuLogCapture log;
    MakeFrame(false, false);
    core::RefPtr<Material> grey = materials::CreatePBR(u8"grey", {0.8f, 0.7f, 0.6f, 1.0f}, 0.0f, 0.5f, u8"forward");
    AddSlab(grey.Get());
    GpuLight point;
    point.type = u32(LightType::Point);
    point.position = {-1.0f, 0.5f, 0.15f};
    point.range = 0.4f;
    point.color = {1.0f, 0.9f, 0.8f};
    point.intensity = 1.5f;
    GpuLight spot;
    spot.type = u32(LightType::Spot);
    spot.position = {1.0f, -1.0f, 2.0f};
    spot.direction = {0.0f, 0.0f, -1.0f};
    spot.range = 4.0f;
    spot.cosInner = std::cos(0.3f);
    spot.cosOuter = std::cos(0.45f);
    spot.color = {0.7f, 0.8f, 1.0f};
    spot.intensity = 30.0f;
    scene.AddLight(point);
    scene.AddLight(spot);
    Rgb const ambient{0.02f, 0.03f, 0.04f};
    scene.SetAmbient({ambient[0], ambient[1], ambient[2]});
    Surface const surface{{SrgbToLinear(0.8f), SrgbToLinear(0.7f), SrgbToLinear(0.6f)}, 0.0f, 0.5f};
    GpuLight const lights[] = {point, spot};

    for (u32 f = 0; f < 2; ++f)
    {
        SCOPED_TRACE("frame " + std::to_string(f));
        Compose(f);
        ASSERT_TRUE(Declares(frame->Graph(), "cluster.build"));
        Spot const lit[] = {{36, 50, "under the point light, tile (2, 3)"},
                            {26, 40, "under the point light, tile (1, 2)"},
                            {95, 95, "under the spot light"},
                            {118, 95, "between the spot's inner and outer cone"}};
        for (Spot const& at : lit)
        {
            Rgb const want = Lit(PointAt(at.x, at.y), surface, Span<GpuLight const>(lights, 2), ambient);
            EXPECT_GT(want[0], 0.02f) << at.what;
            ExpectNear(Pixel(at.x, at.y), want, 0.02f, at.what);
        }
        Spot const dark[] = {{95, 57, "in the spot's range, outside its cone"}, {2, 124, "out of both ranges"}};
        for (Spot const& at : dark)
        {
            Rgb const want{ambient[0] * surface.albedo[0], ambient[1] * surface.albedo[1],
                           ambient[2] * surface.albedo[2]};
            ExpectNear(Pixel(at.x, at.y), want, 0.01f, at.what);
        }
    }
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

// A spot light and a point light shadowed through their atlas tiles: a
// small block between the light (-1.5, 0, 3) and the slab casts its shadow
// around (0.5, 0, 0), where the rays through the block's centre meet the
// slab; points whose rays pass beside the block keep the unshadowed light.
// The point light sees the shadow through its -z face and the lit point
// (1.6, 0, 0) through its +x face.
TEST_F(ForwardLightingTest, ABlockDarkensTheLocalLightBehindItThroughTheShadowAtlas)
{
    GpuLogCapture log;
    core::RefPtr<Material> grey = materials::CreatePBR(u8"grey", {0.8f, 0.8f, 0.8f, 1.0f}, 0.0f, 0.6f, u8"forward");
    Surface const surface{{SrgbToLinear(0.8f), SrgbToLinear(0.8f), SrgbToLinear(0.8f)}, 0.0f, 0.6f};
    struct Kind
    {
        LightType type;
        u64 tiles;
    };
    for (Kind const kind : {Kind{LightType::Spot, 1}, Kind{LightType::Point, 6}})
    {
        SCOPED_TRACE(kind.type == LightType::Spot ? "spot light" : "point light");
        scene.Reset();
        scene.SetAmbient({0.0f, 0.0f, 0.0f});
        MakeFrame(true, false);
        AddSlab(grey.Get());
        Record(cube.Get(), grey.Get(), Placed({0.4f, 0.4f, 0.4f}, {-0.5f, 0.0f, 1.5f}), 2);
        GpuLight light;
        light.type = u32(kind.type);
        light.position = {-1.5f, 0.0f, 3.0f};
        light.direction = Normalize({2.0f, 0.0f, -3.0f});
        light.range = 8.0f;
        light.cosInner = std::cos(0.5f);
        light.cosOuter = std::cos(0.6f);
        light.color = {1.0f, 1.0f, 1.0f};
        light.intensity = 20.0f;
        light.shadowIndex = 0.0f;
        light.shadowStrength = 1.0f;
        scene.AddLight(light);
        LocalShadowCaster caster;
        caster.type = u32(kind.type);
        caster.position = light.position;
        caster.direction = light.direction;
        caster.range = light.range;
        caster.outerAngle = 0.6f;
        caster.normalBias = 0.02f;
        caster.depthBias = 0.0015f;
        scene.AddLocalShadowCaster(caster);

        for (u32 f = 0; f < 2; ++f)
        {
            SCOPED_TRACE("frame " + std::to_string(f));
            Compose(f);
            ASSERT_TRUE(Declares(frame->Graph(), "shadow.atlas"));
            ASSERT_EQ(frame->LocalShadowEntries().Size(), kind.tiles);
            // Rays from the light to these points cross the block (x -0.7..-0.3,
            // y -0.2..0.2 at z 1.3..1.7, the light's rays there at t 0.43..0.57).
            for (Float3 const p : {Float3{0.5f, 0.0f, 0.0f}, Float3{0.8f, 0.15f, 0.0f}, Float3{0.2f, -0.1f, 0.0f}})
            {
                u32 const x = u32((p.x + 2.0f) * (kTarget / 4.0f));
                u32 const y = u32((2.0f - p.y) * (kTarget / 4.0f));
                Rgb const open = Lit(PointAt(x, y), surface, Span<GpuLight const>(&light, 1), {0.0f, 0.0f, 0.0f});
                EXPECT_GT(open[0], 0.1f);
                EXPECT_LT(Pixel(x, y)[0], 0.05f * open[0]) << "shadowed at " << p.x << ", " << p.y;
            }
            // Rays beside the block: y above 0.39 there, or x past -0.3.
            for (Float3 const p : {Float3{0.5f, 0.9f, 0.0f}, Float3{1.6f, 0.0f, 0.0f}, Float3{0.5f, -0.9f, 0.0f}})
            {
                u32 const x = u32((p.x + 2.0f) * (kTarget / 4.0f));
                u32 const y = u32((2.0f - p.y) * (kTarget / 4.0f));
                Rgb const open = Lit(PointAt(x, y), surface, Span<GpuLight const>(&light, 1), {0.0f, 0.0f, 0.0f});
                EXPECT_GT(open[0], 0.1f);
                ExpectNear(Pixel(x, y), open, 0.03f, "lit beside the block");
            }
        }
        device->WaitIdle();
    }
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

// The sun's cascades shadow the slab behind a block (the sun's rays through
// (-0.1, 0, 0) cross the block at x -0.49..-0.61); with the default reach (300, cut to
// the camera's far distance 10) the slab at depth 5 is wholly shadowed, and
// with a reach of 5.5 it is in the fade before the reach: the shadow keeps
// (reach - depth) / min(fade width, reach - the third cascade's end) of its
// strength. Open slab is lit alike in both.
TEST_F(ForwardLightingTest, TheSunsCascadesShadowTheSlabAndFadeOutBeforeTheirReach)
{
    GpuLogCapture log;
    MakeFrame(true, false);
    core::RefPtr<Material> grey = materials::CreatePBR(u8"grey", {0.8f, 0.8f, 0.8f, 1.0f}, 0.0f, 0.6f, u8"forward");
    AddSlab(grey.Get());
    Record(cube.Get(), grey.Get(), Placed({0.4f, 0.4f, 0.4f}, {-0.5f, 0.0f, 1.5f}), 2);
    DirectionalShadow sun;
    sun.enabled = true;
    sun.direction = Normalize({0.3f, 0.0f, -1.0f});
    scene.SetDirectionalShadow(sun);
    GpuLight light;
    light.type = u32(LightType::Directional);
    light.direction = sun.direction;
    light.color = {1.0f, 1.0f, 1.0f};
    light.intensity = 2.0f;
    light.shadowIndex = 0.0f;
    scene.AddLight(light);
    Surface const surface{{SrgbToLinear(0.8f), SrgbToLinear(0.8f), SrgbToLinear(0.8f)}, 0.0f, 0.6f};
    auto const sunLit = [&](Float3 p)
    {
        Float3 const l{-light.direction.x, -light.direction.y, -light.direction.z};
        return ShadeLight({2.0f, 2.0f, 2.0f}, {0.0f, 0.0f, 1.0f}, Normalize(camera.position - p), l, surface);
    };
    Spot const shade{60, 63, "behind the block"};
    Spot const open{100, 20, "open slab"};

    struct Reach
    {
        f32 distance;
        f32 kept;
    };
    ShadowBlock const cascades = ComputeCascades(camera, sun.direction, 5.5f, 256, 0.5f);
    f32 const width = std::min(40.0f, 5.5f - cascades.cascadeSplits.z);
    for (Reach const reach : {Reach{300.0f, 1.0f}, Reach{5.5f, (5.5f - 5.0f) / width}})
    {
        SCOPED_TRACE("reach " + std::to_string(reach.distance));
        scene.SetShadowSettings({reach.distance, 0.5f, 40.0f});
        for (u32 f = 0; f < 2; ++f)
        {
            Compose(f);
            ASSERT_TRUE(Declares(frame->Graph(), "shadow.cascade"));
            Rgb const lit = sunLit(PointAt(shade.x, shade.y));
            ExpectNear(Pixel(shade.x, shade.y),
                       {lit[0] * (1.0f - reach.kept), lit[1] * (1.0f - reach.kept), lit[2] * (1.0f - reach.kept)},
                       0.03f, shade.what);
            ExpectNear(Pixel(open.x, open.y), sunLit(PointAt(open.x, open.y)), 0.02f, open.what);
        }
    }
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

// A uniform Color-mode sky of colour C: the SH give irradiance C everywhere
// and the prefiltered cube C in every direction, so a rough dielectric
// (f0 0.04) gets its diffuse share (1 - 0.04) albedo C and the split-sum
// specular C (0.04 scale + bias), each times the view's intensity, with the
// ambient on top.
TEST_F(ForwardLightingTest, AUniformColourSkyLightsARoughSurfaceWithItsIrradianceAndTheSplitSum)
{
    GpuLogCapture log;
    MakeFrame(false, true);
    core::RefPtr<Material> rough = materials::CreatePBR(u8"rough", {0.5f, 0.6f, 0.7f, 1.0f}, 0.0f, 1.0f, u8"forward");
    AddSlab(rough.Get());
    SkySnapshot snapshot;
    snapshot.skyMode = u32(SkyMode::Color);
    snapshot.skyZenith = {0.4f, 0.3f, 0.2f};
    snapshot.skyIntensity = 1.5f;
    snapshot.sunIntensity = 0.0f;
    snapshot.iblDiffuseIntensity = 0.5f;
    snapshot.iblSpecularIntensity = 2.0f;
    scene.SetSky(snapshot);
    scene.SetAmbient({0.01f, 0.01f, 0.01f});
    Rgb const sky{0.6f, 0.45f, 0.3f};
    Rgb const albedo{SrgbToLinear(0.5f), SrgbToLinear(0.6f), SrgbToLinear(0.7f)};

    for (u32 f = 0; f < 2; ++f)
    {
        SCOPED_TRACE("frame " + std::to_string(f));
        Compose(f);
        for (Spot const& at : {Spot{64, 64, "centre"}, Spot{10, 20, "top left"}, Spot{120, 100, "bottom right"}})
        {
            Float3 const p = PointAt(at.x, at.y);
            f32 const nv = Normalize(camera.position - p).z;
            std::array<f64, 2> const split = BrdfIntegral(nv, 1.0);
            Rgb want{};
            for (int c = 0; c < 3; ++c)
                want[c] = 0.01f * albedo[c] + (1.0f - 0.04f) * albedo[c] * sky[c] * 0.5f +
                          sky[c] * 2.0f * f32(0.04 * split[0] + split[1]);
            ExpectNear(Pixel(at.x, at.y), want, 0.03f, at.what);
        }
    }
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

// A mirror-like metal under a Color sky C drawn at background intensity 3: a
// probe over the left half (x -2..0) captures that background, 3 C, in every
// direction above the slab, and its parallax-corrected reflection replaces
// the environment's C there; the right half keeps the environment's.
TEST_F(ForwardLightingTest, AProbeReplacesTheEnvironmentsReflectionOnlyInsideItsBox)
{
    GpuLogCapture log;
    MakeFrame(false, true);
    core::RefPtr<Material> metal = materials::CreatePBR(u8"metal", {0.9f, 0.9f, 0.9f, 1.0f}, 1.0f, 0.0f, u8"forward");
    AddSlab(metal.Get());
    SkySnapshot snapshot;
    snapshot.skyMode = u32(SkyMode::Color);
    snapshot.skyZenith = {0.2f, 0.3f, 0.4f};
    snapshot.skyIntensity = 1.0f;
    snapshot.skyBackgroundIntensity = 3.0f;
    snapshot.sunIntensity = 0.0f;
    scene.SetSky(snapshot);
    ReflectionProbe probe;
    probe.id = 5;
    probe.position = {-1.0f, 0.0f, 0.5f};
    probe.halfExtents = {1.0f, 2.0f, 1.0f};
    probe.intensity = 1.0f;
    probe.parallax = true;
    scene.AddReflectionProbe(probe);
    Rgb const sky{0.2f, 0.3f, 0.4f};
    f32 const f0 = SrgbToLinear(0.9f);

    for (u32 f = 0; f < 3; ++f)
    {
        SCOPED_TRACE("frame " + std::to_string(f));
        Compose(f % 2);
        Spot const spots[] = {{31, 63, "inside the box"}, {15, 31, "inside, off the probe's axis"},
                              {95, 63, "outside the box"}, {70, 100, "just outside"}};
        for (Spot const& at : spots)
        {
            Float3 const p = PointAt(at.x, at.y);
            f32 const nv = Normalize(camera.position - p).z;
            std::array<f64, 2> const split = BrdfIntegral(nv, 0.045);
            f32 const radiance = p.x < 0.0f ? 3.0f : 1.0f;
            Rgb want{};
            for (int c = 0; c < 3; ++c)
                want[c] = radiance * sky[c] * f32(f0 * split[0] + split[1]);
            ExpectNear(Pixel(at.x, at.y), want, 0.05f, at.what);
        }
    }
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

// The probe's parallax correction: its reflection is looked up from the
// probe's centre towards where the reflected ray leaves the box. Off the
// view to the left stands a red block (x -4..-2.5, z 1..3.5); at the slab
// point (-1.48, 0, 0) the mirror reflects along (-0.29, 0, 0.96), which
// leaves the box at (-1.95, 0, 1.5): seen from the centre (-1, 0, 0.5) that
// is 46 degrees above -x, inside the block; uncorrected the same direction
// from the centre passes over the block into the sky.
TEST_F(ForwardLightingTest, AProbesParallaxCorrectionReflectsWhatTheRayMeetsInTheBox)
{
    GpuLogCapture log;
    MakeFrame(false, true);
    core::RefPtr<Material> metal = materials::CreatePBR(u8"metal", {0.9f, 0.9f, 0.9f, 1.0f}, 1.0f, 0.0f, u8"forward");
    core::RefPtr<Material> red = MakeUnlit({1.0f, 0.0f, 0.0f, 1.0f});
    SkySnapshot snapshot;
    snapshot.skyMode = u32(SkyMode::Color);
    snapshot.skyZenith = {0.2f, 0.3f, 0.4f};
    snapshot.skyIntensity = 1.0f;
    snapshot.skyBackgroundIntensity = 3.0f;
    snapshot.sunIntensity = 0.0f;
    ReflectionProbe probe;
    probe.id = 5;
    probe.position = {-1.0f, 0.0f, 0.5f};
    probe.halfExtents = {1.0f, 2.0f, 1.0f};
    probe.intensity = 1.0f;
    Spot const at{16, 63, "the mirror at (-1.48, 0, 0)"};
    for (bool const parallax : {true, false})
    {
        SCOPED_TRACE(parallax ? "corrected" : "uncorrected");
        scene.Reset();
        scene.SetAmbient({0.0f, 0.0f, 0.0f});
        scene.SetSky(snapshot);
        AddSlab(metal.Get());
        Record(cube.Get(), red.Get(), Placed({1.5f, 2.0f, 2.5f}, {-3.25f, 0.0f, 2.25f}), 2);
        probe.parallax = parallax;
        scene.AddReflectionProbe(probe);
        for (u32 f = 0; f < 2; ++f)
            Compose(f);
        Rgb const got = Pixel(at.x, at.y);
        if (parallax)
        {
            EXPECT_GT(got[0], 0.5f) << at.what;
            EXPECT_LT(got[2], 0.1f * got[0]) << at.what << ": the block's red";
        }
        else
        {
            EXPECT_GT(got[2], got[0]) << at.what << ": the sky's blue";
        }
        device->WaitIdle();
    }
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

// Two probes over the same point (both capture the sky at background
// intensity 3, so their intensities tell them apart): the higher priority
// wins, on equal priority the smaller box, and a best probe still inside
// its blend distance (0.5 of 4 from its nearest face) lets the second show
// through: lerp(second, best, 0.125).
TEST_F(ForwardLightingTest, TheBestOfTwoProbesReflectsAndBlendsOverTheSecondNearItsFaces)
{
    GpuLogCapture log;
    MakeFrame(false, true);
    core::RefPtr<Material> metal = materials::CreatePBR(u8"metal", {0.9f, 0.9f, 0.9f, 1.0f}, 1.0f, 0.0f, u8"forward");
    SkySnapshot snapshot;
    snapshot.skyMode = u32(SkyMode::Color);
    snapshot.skyZenith = {0.2f, 0.3f, 0.4f};
    snapshot.skyIntensity = 1.0f;
    snapshot.skyBackgroundIntensity = 3.0f;
    snapshot.sunIntensity = 0.0f;
    Rgb const sky{0.2f, 0.3f, 0.4f};
    f32 const f0 = SrgbToLinear(0.9f);
    // A spans x -2..0, B x -2..1, both z -0.5..1.5: the point is 0.5 inside each.
    ReflectionProbe a;
    a.id = 11;
    a.position = {-1.0f, 0.0f, 0.5f};
    a.halfExtents = {1.0f, 2.0f, 1.0f};
    a.intensity = 1.0f;
    ReflectionProbe b = a;
    b.id = 12;
    b.position = {-0.5f, 0.0f, 0.5f};
    b.halfExtents = {1.5f, 2.0f, 1.0f};
    b.intensity = 2.0f;
    struct Case
    {
        u32 priorityA;
        u32 priorityB;
        f32 blendA;
        f32 radiance;
        char const* what;
    };
    Case const cases[] = {{1, 0, 0.0f, 3.0f, "A has the higher priority"},
                          {0, 1, 0.0f, 6.0f, "B has the higher priority"},
                          {0, 0, 0.0f, 3.0f, "equal priorities: A's smaller box"},
                          {1, 0, 4.0f, 6.0f + (3.0f - 6.0f) * 0.125f, "A blends over B"}};
    Spot const at{32, 63, "the mirror at (-0.98, 0, 0)"};
    for (Case const& test : cases)
    {
        SCOPED_TRACE(test.what);
        scene.Reset();
        scene.SetAmbient({0.0f, 0.0f, 0.0f});
        scene.SetSky(snapshot);
        AddSlab(metal.Get());
        a.priority = test.priorityA;
        a.blendDistance = test.blendA;
        b.priority = test.priorityB;
        scene.AddReflectionProbe(a);
        scene.AddReflectionProbe(b);
        // One capture a frame: both probes are captured by the second.
        for (u32 f = 0; f < 3; ++f)
            Compose(f % 2);
        Float3 const p = PointAt(at.x, at.y);
        std::array<f64, 2> const split = BrdfIntegral(Normalize(camera.position - p).z, 0.045);
        Rgb want{};
        for (int c = 0; c < 3; ++c)
            want[c] = test.radiance * sky[c] * f32(f0 * split[0] + split[1]);
        ExpectNear(Pixel(at.x, at.y), want, 0.05f, at.what);
        device->WaitIdle();
    }
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

} // namespace
} // namespace foundation::render::testing
