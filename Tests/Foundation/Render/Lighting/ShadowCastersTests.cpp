// Shadow casters, the local-light atlas with its static cache, caster
// culling for tiles and cascades, and the cascade fit.
#include "Foundation/Core/Math/Transform.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Render/Lighting/ShadowCasters.h"
#include "Foundation/RenderGraph/Support/RecordingDevice.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace foundation::render
{
namespace
{

using rendergraph::testing::RecordingDevice;
using rendergraph::testing::RecordingEncoder;

AtlasLayout Layout(bool tileClear = true)
{
    AtlasLayout layout;
    layout.atlasResolution = 1024;
    layout.tileResolution = 256;
    layout.tileCapacity = 16;
    layout.framesInFlight = 2;
    layout.hasTileClearPipeline = tileClear;
    return layout;
}

LocalShadowCaster Light(u32 type, Float3 position, bool isStatic = false)
{
    LocalShadowCaster caster;
    caster.type = type;
    caster.position = position;
    caster.direction = {0.0f, -1.0f, 0.0f};
    caster.range = 5.0f;
    caster.outerAngle = 0.5f;
    caster.isStatic = isStatic;
    caster.normalBias = 1.0f;
    caster.depthBias = 0.002f;
    return caster;
}

bool Disabled(GpuLocalShadow const& shadow)
{
    return shadow.atlasScale.x == 0.0f && shadow.depthBias == 0.0015f && shadow.viewProjection == Float4x4::Identity();
}

MeshRenderData* Caster(ExtractedScene& scene, Float3 centre, u64 entity, u32 sortKey = 0, u16 category = 0)
{
    MeshRenderData* record = scene.Add<MeshRenderData>();
    record->boundsCenter = centre;
    record->boundsRadius = 0.5f;
    record->entity = entity;
    record->sortKey = sortKey;
    record->category = category;
    return record;
}

TEST(ShadowAtlas, LightsTakeTilesInOrderUntilTheCapacityOrTheEntryLimit)
{
    ExtractedScene scene(core::DefaultAllocator());
    for (int i = 0; i < 3; ++i)
        scene.AddLocalShadowCaster(Light(1, {f32(i), 0, 0}));
    scene.AddLocalShadowCaster(Light(2, {0, 5, 0}));
    scene.AddLocalShadowCaster(Light(1, {0, 0, 9}, true));
    ShadowCasters shadows;
    shadows.BeginFrame();
    shadows.Claim(&scene);
    shadows.AssignLocalShadows(Layout());
    Span<GpuLocalShadow const> entries = shadows.LocalShadowEntries();
    ASSERT_EQ(entries.Size(), 6u + 6u + 6u + 1u + 6u);
    ASSERT_EQ(shadows.DynamicTiles().Size(), 13u) << "two point lights and the spot";
    for (u32 i = 0; i < 12; ++i)
        EXPECT_FALSE(Disabled(entries[i])) << i;
    for (u32 i = 12; i < 18; ++i)
        EXPECT_TRUE(Disabled(entries[i])) << "the third point light has no tiles, entry " << i;
    // The spot takes tile 12: column 0, row 3 of a 4 x 4 atlas.
    AtlasView const& spot = shadows.DynamicTiles()[12].view;
    EXPECT_EQ(spot.tileX, 0u);
    EXPECT_EQ(spot.tileY, 768u);
    EXPECT_EQ(entries[18].atlasOffset.y, 0.75f);
    EXPECT_EQ(entries[18].atlasScale.x, 0.25f);
    EXPECT_EQ(entries[18].depthBias, 0.002f);
    EXPECT_EQ(entries[18].atlasLayer, 0.0f);
    // Static lights count their own tiles from 0.
    ASSERT_EQ(shadows.StaticTiles().Size(), 6u);
    EXPECT_EQ(shadows.StaticTiles()[0].view.tileX, 0u);
    EXPECT_EQ(shadows.StaticTiles()[0].view.tileY, 0u);
    EXPECT_EQ(entries[19].atlasLayer, 1.0f);
    EXPECT_NEAR(entries[19].normalBias, ShadowCasters::kPointFaceSpan / 256.0f, 1e-7f);

    ExtractedScene many(core::DefaultAllocator());
    for (int i = 0; i < 11; ++i)
        many.AddLocalShadowCaster(Light(1, {f32(i), 0, 0}));
    shadows.BeginFrame();
    shadows.Claim(&many);
    shadows.AssignLocalShadows(Layout());
    EXPECT_EQ(shadows.LocalShadowEntries().Size(), 64u) << "the eleventh light adds four entries, then the list stops";
    EXPECT_TRUE(Disabled(shadows.LocalShadowEntries()[63]));
}

TEST(ShadowAtlas, StaticTilesAreRedrawnForTheFramesInFlightAfterAChange)
{
    ExtractedScene scene(core::DefaultAllocator());
    scene.AddLocalShadowCaster(Light(1, {0, 0, 0}, true));
    Caster(scene, {20, 0, 0}, 1);
    ShadowCasters shadows;
    auto frame = [&](AtlasLayout const& layout = Layout()) {
        shadows.BeginFrame();
        SceneShadowCtx& ctx = shadows.Claim(&scene);
        shadows.BuildShadowCasterList(scene, ctx);
        shadows.AssignLocalShadows(layout);
        return shadows.RedrawTiles().Size();
    };
    // The far caster is new in the first frame: no light sees it.
    EXPECT_EQ(frame(), 6u);
    EXPECT_EQ(frame(), 6u);
    EXPECT_EQ(frame(), 0u) << "nothing changed";

    // A light moved by less than the signature's resolution keeps the cache.
    scene.Reset();
    scene.AddLocalShadowCaster(Light(1, {0.0005f, 0, 0}, true));
    Caster(scene, {20, 0, 0}, 1);
    EXPECT_EQ(frame(), 0u);
    scene.Reset();
    scene.AddLocalShadowCaster(Light(1, {0.001f, 0, 0}, true));
    Caster(scene, {20, 0, 0}, 1);
    EXPECT_EQ(frame(), 6u);
    EXPECT_EQ(frame(), 6u);
    EXPECT_EQ(frame(), 0u);

    // A caster that disappears near the light marks its last sphere for a frame.
    MeshRenderData* near = Caster(scene, {1, 0, 0}, 2);
    EXPECT_EQ(frame(), 6u) << "a new caster near the light";
    frame();
    frame();
    EXPECT_EQ(frame(), 0u);
    scene.Reset();
    scene.AddLocalShadowCaster(Light(1, {0.001f, 0, 0}, true));
    Caster(scene, {20, 0, 0}, 1);
    EXPECT_EQ(frame(), 6u) << "the removed caster's last sphere";
    EXPECT_EQ(shadows.MovingShadowCasterCount(&scene), 1u);

    // A skinned mesh near the light redraws every frame.
    Float4x4 const palette[1] = {Float4x4::Identity()};
    near = Caster(scene, {1, 0, 0}, 3);
    near->skinMatrices = palette;
    near->skinMatrixCount = 1;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(frame(), 6u) << "frame " << i;

    // Without a tile-clear pipeline one redraw draws every static tile of every scene.
    ExtractedScene other(core::DefaultAllocator());
    other.AddLocalShadowCaster(Light(2, {50, 0, 0}, true));
    shadows.BeginFrame();
    SceneShadowCtx& first = shadows.Claim(&scene);
    shadows.BuildShadowCasterList(scene, first);
    SceneShadowCtx& second = shadows.Claim(&other);
    shadows.BuildShadowCasterList(other, second);
    shadows.AssignLocalShadows(Layout(false));
    EXPECT_EQ(shadows.RedrawTiles().Size(), 7u);
    // The second scene's static tiles follow the first's: tile 6 is column 2, row 1.
    EXPECT_EQ(shadows.StaticTiles()[6].view.tileX, 512u);
    EXPECT_EQ(shadows.StaticTiles()[6].view.tileY, 256u);
}

TEST(ShadowAtlas, TheStaticSignatureIsDefinedForEveryValue)
{
    f32 const inf = std::numeric_limits<f32>::infinity();
    f32 const nan = std::numeric_limits<f32>::quiet_NaN();
    auto signature = [](Float3 position) {
        ExtractedScene scene(core::DefaultAllocator());
        scene.AddLocalShadowCaster(Light(1, position, true));
        scene.AddLocalShadowCaster(Light(1, {7, 7, 7}, false));
        return ShadowCasters::StaticCasterSignature(&scene);
    };
    EXPECT_EQ(signature({nan, 0, 0}), signature({0, 0, 0})) << "NaN counts as 0";
    EXPECT_EQ(signature({inf, 0, 0}), signature({1e30f, 0, 0})) << "both saturate";
    EXPECT_EQ(signature({-inf, 0, 0}), signature({-1e30f, 0, 0}));
    EXPECT_NE(signature({0.001f, 0, 0}), signature({0, 0, 0}));
    ExtractedScene empty(core::DefaultAllocator());
    EXPECT_EQ(ShadowCasters::StaticCasterSignature(&empty), core::kFnv1a64OffsetBasis);
    EXPECT_EQ(ShadowCasters::StaticCasterSignature(nullptr), 0u);
}

TEST(ShadowCascades, SplitsByBlendStabilisedMatricesAndTheUpOfAVerticalLight)
{
    ViewCamera camera;
    camera.projection = Float4x4::PerspectiveFovRH(1.2f, 16.0f / 9.0f, 0.5f, 200.0f);
    camera.view = Float4x4::LookAtRH({3, 4, 10}, {0, 0, 0}, {0, 1, 0});
    f32 const n = camera.NearZ();
    ASSERT_NEAR(n, 0.5f, 1e-4f);
    ShadowBlock const uniform = ComputeCascades(camera, {0.3f, -1.0f, 0.2f}, 100.0f, 1024, 0.0f);
    ShadowBlock const logarithmic = ComputeCascades(camera, {0.3f, -1.0f, 0.2f}, 100.0f, 1024, 1.0f);
    f32 const splitsU[4] = {uniform.cascadeSplits.x, uniform.cascadeSplits.y, uniform.cascadeSplits.z,
                            uniform.cascadeSplits.w};
    f32 const splitsL[4] = {logarithmic.cascadeSplits.x, logarithmic.cascadeSplits.y, logarithmic.cascadeSplits.z,
                            logarithmic.cascadeSplits.w};
    for (int i = 1; i <= 4; ++i)
    {
        EXPECT_NEAR(splitsU[i - 1], n + (100.0f - n) * f32(i) / 4.0f, 1e-3f) << i;
        EXPECT_NEAR(splitsL[i - 1], n * std::pow(100.0f / n, f32(i) / 4.0f), 1e-2f) << i;
    }
    EXPECT_EQ(uniform.enabled, 1);
    for (ShadowBlock const* block : {&uniform, &logarithmic})
    {
        for (Float4x4 const& matrix : block->cascadeViewProjections)
        {
            // The world origin lands on the texel grid.
            f32 const x = matrix(3, 0) / matrix(3, 3) * 512.0f;
            f32 const y = matrix(3, 1) / matrix(3, 3) * 512.0f;
            EXPECT_NEAR(x, std::round(x), 2e-3f);
            EXPECT_NEAR(y, std::round(y), 2e-3f);
        }
    }
    EXPECT_GT(uniform.cascadeTexelSizes.w, uniform.cascadeTexelSizes.x);

    // A straight-down light looks with up (0, 0, 1): world x to light -x, world z to light +y. An up
    // parallel to the light would leave the x axis zero.
    ShadowBlock const down = ComputeCascades(camera, {0.0f, -1.0f, 0.0f}, 100.0f, 1024, 0.5f);
    for (Float4x4 const& matrix : down.cascadeViewProjections)
    {
        f32 const scale = matrix(2, 1);
        EXPECT_GT(scale, 0.0f);
        EXPECT_NEAR(matrix(0, 0), -scale, 1e-6f);
        EXPECT_NEAR(matrix(0, 1), 0.0f, 1e-6f);
        EXPECT_NEAR(matrix(1, 0), 0.0f, 1e-6f);
        EXPECT_NEAR(matrix(1, 1), 0.0f, 1e-6f);
        EXPECT_NEAR(matrix(2, 0), 0.0f, 1e-6f);
    }
}

// An orthographic camera 400 wide and 200 high over a depth of 1000 (a
// view-projection determinant of 5e-8) is far from singular: every cascade
// holds the slice of the view box it covers, corners worked out from the
// camera's placement.
TEST(ShadowCascades, AWideOrthographicViewIsCoveredSliceBySlice)
{
    core::Transform placed;
    placed.position = {10, 300, 20};
    placed.rotation = core::Quaternion::FromAxisAngle({1, 0, 0}, -1.2f);
    Float4x4 const world = placed.ToMatrix();
    ViewCamera camera;
    camera.projection = Float4x4::OrthographicRH(400.0f, 200.0f, 0.1f, 1000.0f);
    camera.view = core::Inverse(world);
    ShadowBlock const block = ComputeCascades(camera, {0.3f, -1.0f, 0.2f}, 600.0f, 1024, 0.5f);
    f32 const farDistances[4] = {block.cascadeSplits.x, block.cascadeSplits.y, block.cascadeSplits.z,
                                 block.cascadeSplits.w};
    EXPECT_NEAR(farDistances[3], 600.0f, 1e-2f);
    f32 nearDistance = 0.1f;
    for (u32 c = 0; c < 4; ++c)
    {
        Float4x4 const& matrix = block.cascadeViewProjections[c];
        for (f32 const depth : {nearDistance, farDistances[c]})
            for (f32 const x : {-200.0f, 200.0f})
                for (f32 const y : {-100.0f, 100.0f})
                {
                    Float3 const corner = core::TransformPoint({x, y, -depth}, world);
                    Float3 const p = core::TransformPoint(corner, matrix);
                    EXPECT_LE(std::fabs(p.x), 1.0f + 1e-4f) << "cascade " << c << " depth " << depth;
                    EXPECT_LE(std::fabs(p.y), 1.0f + 1e-4f) << "cascade " << c << " depth " << depth;
                    EXPECT_GE(p.z, -1e-4f) << "cascade " << c;
                    EXPECT_LE(p.z, 1.0f + 1e-4f) << "cascade " << c;
                }
        nearDistance = farDistances[c];
    }
}

// A perspective view's slices worked out from the camera's placement and
// field of view (not from its matrices): every cascade's matrix holds the
// eight corners of the slice between the previous split and its own, and the
// splits follow the blend of the logarithmic and uniform formulas.
TEST(ShadowCascades, EachCascadeHoldsItsSliceOfAPerspectiveView)
{
    struct Case
    {
        char const* name;
        Float3 eye, target;
        f32 fovY, aspect, nearPlane, farPlane, range, blend;
        Float3 light;
    };
    Case const cases[] = {
        {"default reach", {3, 4, 10}, {0, 0, 0}, 1.0471976f, 16.0f / 9.0f, 0.1f, 1000.0f, 300.0f, 0.5f, {0.3f, -1, 0.2f}},
        {"sun overhead", {0, 2, 0}, {5, 1, -8}, 1.2f, 4.0f / 3.0f, 0.5f, 200.0f, 80.0f, 0.8f, {0, -1, 0}},
        {"uniform, low sun", {-20, 6, 4}, {0, 0, 0}, 0.8f, 2.0f, 1.0f, 500.0f, 500.0f, 0.0f, {1, -0.1f, 0}},
        {"logarithmic", {1, 1, 1}, {2, 1, -3}, 1.5f, 1.0f, 0.05f, 100.0f, 60.0f, 1.0f, {-0.4f, -0.7f, 0.6f}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        ViewCamera camera;
        camera.projection = Float4x4::PerspectiveFovRH(c.fovY, c.aspect, c.nearPlane, c.farPlane);
        camera.view = Float4x4::LookAtRH(c.eye, c.target, {0, 1, 0});
        ShadowBlock const block = ComputeCascades(camera, c.light, c.range, 2048, c.blend);
        f32 const splits[4] = {block.cascadeSplits.x, block.cascadeSplits.y, block.cascadeSplits.z,
                               block.cascadeSplits.w};
        for (int i = 1; i <= 4; ++i)
        {
            f32 const t = f32(i) / 4.0f;
            f32 const logarithmic = c.nearPlane * std::pow(c.range / c.nearPlane, t);
            f32 const uniform = c.nearPlane + (c.range - c.nearPlane) * t;
            EXPECT_NEAR(splits[i - 1], c.blend * logarithmic + (1.0f - c.blend) * uniform, 1e-3f * c.range) << i;
        }
        Float3 const forward = core::Normalized(c.target - c.eye);
        Float3 const right = core::Normalized(core::Cross(forward, Float3{0, 1, 0}));
        Float3 const up = core::Cross(right, forward);
        f32 const tangent = std::tan(c.fovY / 2.0f);
        f32 from = c.nearPlane;
        for (u32 cascade = 0; cascade < 4; ++cascade)
        {
            Float4x4 const& matrix = block.cascadeViewProjections[cascade];
            for (f32 const depth : {from, splits[cascade]})
                for (f32 const sx : {-1.0f, 1.0f})
                    for (f32 const sy : {-1.0f, 1.0f})
                    {
                        Float3 const corner = c.eye + forward * depth + right * (sx * depth * tangent * c.aspect) +
                                              up * (sy * depth * tangent);
                        Float3 const p = core::TransformPoint(corner, matrix);
                        EXPECT_LE(std::fabs(p.x), 1.0f + 1e-3f) << "cascade " << cascade << " depth " << depth;
                        EXPECT_LE(std::fabs(p.y), 1.0f + 1e-3f) << "cascade " << cascade << " depth " << depth;
                        EXPECT_GE(p.z, -1e-3f) << "cascade " << cascade << " depth " << depth;
                        EXPECT_LE(p.z, 1.0f + 1e-3f) << "cascade " << cascade << " depth " << depth;
                    }
            from = splits[cascade];
        }
    }
}

// Every point a local light reaches must land inside the tile the shader
// reads it from: for a point light the cube face of the direction's largest
// axis (+x, -x, +y, -y, +z, -z), for a spot light its one tile when the point
// is inside the cone; depth strictly between the planes. Random directions,
// and distances from the near plane out to the light's range.
TEST(ShadowAtlas, EveryPointALocalLightReachesLandsInsideItsTile)
{
    struct Case
    {
        char const* name;
        bool spot;
        Float3 position, direction;
        f32 range, cone;
    };
    Case const cases[] = {
        {"point", false, {1, 2, 3}, {}, 10.0f, 0.0f},
        {"short point", false, {-4, 0.5f, 7}, {}, 0.5f, 0.0f},
        {"spot", true, {0, 5, 0}, {0.3f, -1, 0.2f}, 20.0f, 0.6f},
        {"spot straight down", true, {2, 8, -1}, {0, -1, 0}, 12.0f, 0.4f},
        {"wide spot", true, {0, 0, 0}, {1, 0, 1}, 6.0f, 1.4f},
    };
    std::mt19937 random(5);
    std::normal_distribution<f32> normal;
    std::uniform_real_distribution<f32> unit(0.0f, 1.0f);
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        f32 const farZ = std::max(c.range, 0.2f);
        f32 const nearZ = std::max(0.05f * farZ, 0.2f);
        Float3 const axis = c.spot ? core::Normalized(c.direction) : Float3{};
        u32 checked = 0;
        for (int i = 0; i < 8000; ++i)
        {
            Float3 const d = core::Normalized(Float3{normal(random), normal(random), normal(random)});
            if (c.spot && core::Dot(d, axis) < std::cos(c.cone))
                continue;
            u32 face = 0;
            Float3 const a{std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)};
            if (a.x >= a.y && a.x >= a.z)
                face = d.x >= 0.0f ? 0 : 1;
            else if (a.y >= a.z)
                face = d.y >= 0.0f ? 2 : 3;
            else
                face = d.z >= 0.0f ? 4 : 5;
            // The near limit is a plane across the tile's view, not a sphere.
            f32 const along = c.spot ? core::Dot(d, axis) : std::max({a.x, a.y, a.z});
            f32 const nearest = nearZ * 1.01f / along;
            if (nearest >= farZ * 0.99f)
                continue;
            f32 const distance = nearest + (farZ * 0.99f - nearest) * unit(random);
            Float3 const point = c.position + d * distance;
            Float4x4 const matrix = c.spot ? BuildSpotShadow(c.position, c.direction, c.range, c.cone)
                                           : BuildPointShadowFace(c.position, c.range, face);
            f32 const x = point.x * matrix(0, 0) + point.y * matrix(1, 0) + point.z * matrix(2, 0) + matrix(3, 0);
            f32 const y = point.x * matrix(0, 1) + point.y * matrix(1, 1) + point.z * matrix(2, 1) + matrix(3, 1);
            f32 const z = point.x * matrix(0, 2) + point.y * matrix(1, 2) + point.z * matrix(2, 2) + matrix(3, 2);
            f32 const w = point.x * matrix(0, 3) + point.y * matrix(1, 3) + point.z * matrix(2, 3) + matrix(3, 3);
            ++checked;
            ASSERT_GT(w, 0.0f) << "direction " << d.x << ", " << d.y << ", " << d.z << " face " << face;
            EXPECT_LE(std::fabs(x / w), 1.0f) << "face " << face;
            EXPECT_LE(std::fabs(y / w), 1.0f) << "face " << face;
            EXPECT_GT(z / w, 0.0f) << "face " << face << " distance " << distance;
            EXPECT_LT(z / w, 1.0f) << "face " << face << " distance " << distance;
        }
        EXPECT_GT(checked, 100u);
    }
}

class CountingRenderer final : public Renderer
{
public:
    Span<u16 const> SupportedCategories() const override { return {}; }
    void Resolve(RenderRecordContext const&, Span<DrawItem const>, core::Array<ResolvedDraw>&) override {}
    void ResolveDepthOnly(RenderRecordContext const& ctx, Span<DrawItem const> items,
                          core::Array<ResolvedDraw>&) override
    {
        runs.push_back(items.Size());
        formats.push_back(ctx.depthFormat);
    }
    std::vector<u64> runs;
    std::vector<rhi::TextureFormat> formats;
};

TEST(ShadowCasterRecording, CascadesCullBySpheresAndLightsByTheirRange)
{
    ExtractedScene scene(core::DefaultAllocator());
    CountingRenderer first;
    CountingRenderer second;
    RendererRegistry registry;
    registry.Register(&first);
    registry.Register(&second);
    // Sorted by batch key: renderer 0 gets the first two, renderer 1 the last two.
    Caster(scene, {0, 0, -5}, 1, 1)->rendererId = 0;
    Caster(scene, {100, 0, -5}, 2, 2)->rendererId = 0;
    Caster(scene, {0, 1, -5}, 3, 3)->rendererId = 1;
    Caster(scene, {0, 2, -5}, 4, 4)->rendererId = 1;
    MeshRenderData* transparent = Caster(scene, {0, 0, -5}, 5, 5, 2);
    transparent->rendererId = 1;
    Caster(scene, {0, 0, -5}, 6, 6)->castsShadows = 0;
    ShadowCasters shadows;
    shadows.BeginFrame();
    SceneShadowCtx& ctx = shadows.Claim(&scene);
    shadows.BuildShadowCasterList(scene, ctx);
    ASSERT_EQ(ctx.casters.Size(), 4u) << "transparent and non-casting records are left out";
    EXPECT_EQ(shadows.ShadowCasterCount(&scene), 4u);

    RecordingDevice device;
    RecordingEncoder encoder(device);
    rhi::RenderPassEncoder* pass = encoder.BeginRenderPass(rhi::RenderPassDesc{});
    ASSERT_NE(pass, nullptr);
    Float4x4 const viewProjection =
        Float4x4::LookAtRH({0, 0, 0}, {0, 0, -1}, {0, 1, 0}) * Float4x4::OrthographicRH(10, 10, 0.1f, 20);
    u64 const drawn = shadows.RecordShadowCasters(*pass, Span<DrawItem const>(ctx.casters), registry, viewProjection,
                                                  {}, 0.0f, true, Span<Float4 const>(ctx.casterSpheres), nullptr,
                                                  &scene, 0, 0.0f, 0.0f);
    EXPECT_EQ(drawn, 3u) << "the caster at x = 100 is outside";
    EXPECT_EQ(first.runs, (std::vector<u64>{1}));
    EXPECT_EQ(second.runs, (std::vector<u64>{2}));
    EXPECT_EQ(first.formats[0], rhi::TextureFormat::Depth32Float);

    // A local light of range 1.2 around (0, 2.5, -5) reaches the casters at y = 1 and y = 2.
    u64 const lit = shadows.RecordShadowCasters(*pass, Span<DrawItem const>(ctx.casters), registry, viewProjection,
                                                {0.0f, 2.5f, -5.0f}, 1.2f, false, {}, nullptr, &scene, 0, 0.0f, 0.0f);
    EXPECT_EQ(lit, 2u);
    EXPECT_EQ(shadows.CulledCasters().Size(), 2u);
    pass->End();
}

// A cascade keeps, in list order, exactly the casters whose spheres reach into
// its box: an orthographic view down -z of x and y in [-5, 5] and depth in
// [0.1, 20], so a sphere of radius 0.5 is kept when |x| and |y| are below 5.5
// and its centre lies between z = 0.5 and z = -20.5. The grid keeps every
// sphere clear of those bounds, its 99 casters are not a whole number of
// fours, and scrambled keys sort them apart from the grid's order; two frames
// run, so the second culls into the lists the first left.
TEST(ShadowCasterRecording, CascadesKeepTheCastersReachingIntoTheirBoxInListOrder)
{
    ExtractedScene scene(core::DefaultAllocator());
    u64 entity = 0;
    for (int i = 0; i < 11; ++i)
        for (int j = 0; j < 9; ++j)
        {
            float const z = (i + j) % 5 == 0 ? 1.5f : ((i + j) % 7 == 0 ? -21.5f : -5.0f);
            ++entity;
            Caster(scene, {-7.25f + 1.5f * float(i), -6.1f + 1.4f * float(j), z}, entity,
                   u32(entity * 2654435761u) & 0xFFFFFFu);
        }
    auto const inside = [](Float3 c)
    { return std::fabs(c.x) < 5.5f && std::fabs(c.y) < 5.5f && c.z < 0.5f && c.z > -20.5f; };

    RendererRegistry registry;
    RecordingDevice device;
    RecordingEncoder encoder(device);
    rhi::RenderPassEncoder* pass = encoder.BeginRenderPass(rhi::RenderPassDesc{});
    ASSERT_NE(pass, nullptr);
    Float4x4 const viewProjection =
        Float4x4::LookAtRH({0, 0, 0}, {0, 0, -1}, {0, 1, 0}) * Float4x4::OrthographicRH(10, 10, 0.1f, 20);
    ShadowCasters shadows;
    for (int frame = 0; frame < 2; ++frame)
    {
        shadows.BeginFrame();
        SceneShadowCtx& ctx = shadows.Claim(&scene);
        shadows.BuildShadowCasterList(scene, ctx);
        ASSERT_EQ(ctx.casters.Size(), 99u);
        std::vector<u64> expected;
        for (DrawItem const& item : ctx.casters)
            if (inside(item.data->boundsCenter))
                expected.push_back(static_cast<MeshRenderData const*>(item.data)->entity);
        ASSERT_FALSE(expected.empty());
        ASSERT_LT(expected.size(), 99u);
        u64 const drawn = shadows.RecordShadowCasters(*pass, Span<DrawItem const>(ctx.casters), registry,
                                                      viewProjection, {}, 0.0f, true,
                                                      Span<Float4 const>(ctx.casterSpheres), nullptr, &scene, 0,
                                                      0.0f, 0.0f);
        std::vector<u64> kept;
        for (DrawItem const& item : shadows.CulledCasters())
            kept.push_back(static_cast<MeshRenderData const*>(item.data)->entity);
        EXPECT_EQ(drawn, expected.size()) << frame;
        EXPECT_EQ(kept, expected) << frame;
    }
    pass->End();
}

// The caster list against std::stable_sort of the records in scene order by
// (category, batch key): frames with the same keys in the same order (records
// moved or changed in between), keys reordered, and a frame of fewer casters.
TEST(ShadowCasterList, SortsStablyByKeyFrameAfterFrame)
{
    struct Frame
    {
        std::vector<u32> keys;
        std::vector<u16> categories;
        float shift;
    };
    // Repeated keys and a key that differs only in its top byte, so that
    // ties and every sorted byte take part.
    std::vector<Frame> const frames = {
        {{0x30201, 7, 0x30201, 0xFFFFFF, 7, 0, 0x10000, 7}, {0, 1, 0, 0, 0, 1, 0, 0}, 0.0f},
        {{0x30201, 7, 0x30201, 0xFFFFFF, 7, 0, 0x10000, 7}, {0, 1, 0, 0, 0, 1, 0, 0}, 3.0f},
        {{0x30201, 7, 0x30201, 0xFFFFFF, 7, 0, 0x10000, 7}, {0, 1, 0, 0, 0, 1, 0, 0}, -1.0f},
        {{7, 0x30201, 0xFFFFFF, 0x30201, 0, 7, 7, 0x10000}, {0, 0, 0, 1, 0, 1, 0, 0}, 2.0f},
        {{5, 5, 1}, {1, 0, 1}, 4.0f},
    };
    ShadowCasters shadows;
    for (usize f = 0; f < frames.size(); ++f)
    {
        Frame const& frame = frames[f];
        ExtractedScene scene(core::DefaultAllocator());
        std::vector<MeshRenderData const*> records;
        for (usize i = 0; i < frame.keys.size(); ++i)
            records.push_back(Caster(scene, {float(i) + frame.shift, float(f), 0.0f}, i + 1, frame.keys[i],
                                     frame.categories[i]));
        std::vector<MeshRenderData const*> expected = records;
        auto const keyOf = [](MeshRenderData const* record)
        { return (u64(record->category) << 48) | (u64(record->sortKey & 0xFFFFFF) << 24); };
        std::stable_sort(expected.begin(), expected.end(),
                         [&](MeshRenderData const* a, MeshRenderData const* b) { return keyOf(a) < keyOf(b); });
        shadows.BeginFrame();
        SceneShadowCtx& ctx = shadows.Claim(&scene);
        shadows.BuildShadowCasterList(scene, ctx);
        ASSERT_EQ(ctx.casters.Size(), expected.size()) << "frame " << f;
        ASSERT_EQ(ctx.casterSpheres.Size(), expected.size()) << "frame " << f;
        for (usize i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ(ctx.casters[i].data, expected[i]) << "frame " << f << ", place " << i;
            EXPECT_EQ(ctx.casters[i].sortKey, keyOf(expected[i])) << "frame " << f << ", place " << i;
            Float4 const sphere = ctx.casterSpheres[i];
            EXPECT_EQ(sphere.x, expected[i]->boundsCenter.x) << "frame " << f << ", place " << i;
            EXPECT_EQ(sphere.y, expected[i]->boundsCenter.y) << "frame " << f << ", place " << i;
            EXPECT_EQ(sphere.w, expected[i]->boundsRadius) << "frame " << f << ", place " << i;
        }
    }
}

// Frame after frame against std::stable_sort of the casters by (category,
// batch key), with records that cast no shadow between them: a frame that
// repeats last frame's caster keys (whose records may lie elsewhere, with
// other non-casters between them), one whose first, a middle or last key
// differs, one caster more or fewer, a frame of one caster, and skinned
// casters, whose spheres the moving list gathers in scene order.
TEST(ShadowCasterList, FramesThatLeaveLastFramesKeysSortAsAFreshSort)
{
    struct Record
    {
        u32 key;
        u16 category;
        // 0: casts; 1: casts no shadow; 2: transparent; 3: skinned caster.
        int kind;
    };
    std::vector<Record> const base = {{9, 0, 0}, {3, 0, 0}, {7, 1, 1}, {3, 0, 0}, {0xFFFFFF, 0, 0}, {1, 1, 0},
                                      {5, 0, 2}, {9, 0, 0}, {0x10203, 0, 0}, {2, 0, 3}, {3, 1, 0}, {8, 0, 0}};
    auto const with = [&](usize at, Record record)
    {
        std::vector<Record> records = base;
        records[at] = record;
        return records;
    };
    std::vector<Record> longer = base;
    longer.push_back({4, 0, 0});
    std::vector<Record> shorter(base.begin(), base.end() - 1);
    // The same casters with the non-casters elsewhere.
    std::vector<Record> moved = {{5, 0, 2}, {9, 0, 0}, {3, 0, 0}, {3, 0, 0}, {7, 1, 1}, {0xFFFFFF, 0, 0},
                                 {1, 1, 0}, {9, 0, 0}, {0x10203, 0, 0}, {2, 0, 3}, {6, 0, 1}, {3, 1, 0},
                                 {8, 0, 0}};
    struct Frame
    {
        char const* name;
        std::vector<Record> records;
    };
    std::vector<Frame> const frames = {
        {"first", base},
        {"same keys", base},
        {"same keys again", base},
        {"first key differs", with(0, {4, 0, 0})},
        {"same as the last", with(0, {4, 0, 0})},
        {"middle key differs", with(4, {6, 0, 3})},
        {"last key differs", with(11, {0, 0, 0})},
        {"same keys as the first", base},
        {"a caster more", longer},
        {"a caster fewer", base},
        {"two fewer", shorter},
        {"non-casters moved", moved},
        {"non-casters moved again", moved},
        {"a caster turned transparent", with(1, {3, 0, 2})},
        {"one caster", {{5, 0, 1}, {4, 0, 0}}},
        {"back to the first", base},
        {"and again", base},
    };
    Float4x4 const palette[1] = {Float4x4::Identity()};
    ShadowCasters shadows;
    for (usize f = 0; f < frames.size(); ++f)
    {
        Frame const& frame = frames[f];
        ExtractedScene scene(core::DefaultAllocator());
        std::vector<MeshRenderData const*> casters;
        std::vector<Float4> moving;
        for (usize i = 0; i < frame.records.size(); ++i)
        {
            Record const& wanted = frame.records[i];
            MeshRenderData* record = Caster(scene, {float(i), float(f), -float(i + f)}, i + 1, wanted.key,
                                            wanted.kind == 2 ? u16(2) : wanted.category);
            record->boundsRadius = 0.25f * float(i + 1);
            record->castsShadows = wanted.kind == 1 ? 0 : 1;
            if (wanted.kind == 3)
            {
                record->skinMatrices = palette;
                record->skinMatrixCount = 1;
                moving.push_back({record->boundsCenter.x, record->boundsCenter.y, record->boundsCenter.z,
                                  record->boundsRadius});
            }
            if (wanted.kind == 0 || wanted.kind == 3)
                casters.push_back(record);
        }
        auto const keyOf = [](MeshRenderData const* record)
        { return (u64(record->category) << 48) | (u64(record->sortKey & 0xFFFFFF) << 24); };
        std::vector<MeshRenderData const*> expected = casters;
        std::stable_sort(expected.begin(), expected.end(),
                         [&](MeshRenderData const* a, MeshRenderData const* b) { return keyOf(a) < keyOf(b); });

        shadows.BeginFrame();
        SceneShadowCtx& ctx = shadows.Claim(&scene);
        shadows.BuildShadowCasterList(scene, ctx);
        ASSERT_EQ(ctx.casters.Size(), expected.size()) << frame.name;
        ASSERT_EQ(ctx.casterSpheres.Size(), expected.size()) << frame.name;
        for (usize i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ(ctx.casters[i].data, expected[i]) << frame.name << ", place " << i;
            EXPECT_EQ(ctx.casters[i].sortKey, keyOf(expected[i])) << frame.name << ", place " << i;
            Float4 const sphere = ctx.casterSpheres[i];
            Float3 const centre = expected[i]->boundsCenter;
            EXPECT_TRUE(sphere.x == centre.x && sphere.y == centre.y && sphere.z == centre.z &&
                        sphere.w == expected[i]->boundsRadius)
                << frame.name << ", place " << i;
        }
        EXPECT_EQ(ctx.movingCasterCount, moving.size()) << frame.name;
        ASSERT_EQ(ctx.movingSpheres.Size(), moving.size()) << frame.name;
        for (usize i = 0; i < moving.size(); ++i)
            EXPECT_TRUE(ctx.movingSpheres[i].x == moving[i].x && ctx.movingSpheres[i].w == moving[i].w)
                << frame.name << ", moving " << i;
    }
}

// A cascade's cull keeps, in list order, the casters whose spheres reach into
// the box of CascadesKeepTheCastersReachingIntoTheirBoxInListOrder, for lists
// of every length up to nine (whole fours and the rest) and patterns whose
// last survivor comes early, late or never; each frame culls into the list
// the last left, longer or shorter.
TEST(ShadowCasterRecording, CascadesKeepTheSurvivorsOfListsOfEveryLength)
{
    Float4x4 const viewProjection =
        Float4x4::LookAtRH({0, 0, 0}, {0, 0, -1}, {0, 1, 0}) * Float4x4::OrthographicRH(10, 10, 0.1f, 20);
    // Whether caster i of n lies inside: every one, none, alternating, only the first, only the last.
    std::vector<bool (*)(usize, usize)> const patterns = {
        [](usize, usize) { return true; },
        [](usize, usize) { return false; },
        [](usize i, usize) { return i % 2 == 0; },
        [](usize i, usize) { return i == 0; },
        [](usize i, usize n) { return i + 1 == n; },
        [](usize i, usize) { return i % 3 != 1; },
    };
    RendererRegistry registry;
    RecordingDevice device;
    RecordingEncoder encoder(device);
    rhi::RenderPassEncoder* pass = encoder.BeginRenderPass(rhi::RenderPassDesc{});
    ASSERT_NE(pass, nullptr);
    ShadowCasters shadows;
    for (usize n : {9u, 0u, 1u, 2u, 3u, 4u, 5u, 8u, 7u, 6u})
        for (usize p = 0; p < patterns.size(); ++p)
        {
            std::vector<MeshRenderData> records(n);
            std::vector<DrawItem> casters;
            std::vector<Float4> spheres;
            std::vector<MeshRenderData const*> expected;
            for (usize i = 0; i < n; ++i)
            {
                bool const inside = patterns[p](i, n);
                // Inside: near the box's centre; outside: past its right side.
                records[i].boundsCenter = {inside ? float(i) * 0.5f - 2.0f : 8.0f + float(i), 0.0f, -5.0f};
                records[i].boundsRadius = 0.5f;
                casters.push_back(DrawItem{i, &records[i]});
                spheres.push_back({records[i].boundsCenter.x, 0.0f, -5.0f, 0.5f});
                if (inside)
                    expected.push_back(&records[i]);
            }
            u64 const drawn = shadows.RecordShadowCasters(*pass, Span<DrawItem const>(casters.data(), n), registry,
                                                          viewProjection, {}, 0.0f, true,
                                                          Span<Float4 const>(spheres.data(), n), nullptr, nullptr,
                                                          0, 0.0f, 0.0f);
            EXPECT_EQ(drawn, expected.size()) << n << " casters, pattern " << p;
            std::vector<RenderData const*> kept;
            for (DrawItem const& item : shadows.CulledCasters())
                kept.push_back(item.data);
            EXPECT_EQ(kept, std::vector<RenderData const*>(expected.begin(), expected.end()))
                << n << " casters, pattern " << p;
        }
    pass->End();
}

} // namespace
} // namespace foundation::render
