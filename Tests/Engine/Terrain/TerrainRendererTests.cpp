// The terrain renderer over the engine's terrain shaders on a validated
// device: a flat 4 x 4 m terrain turned to face the test camera, drawn from
// the records its scene manager extracts. Fallback and painted colours, the
// hole, pick ids, levels and index counts, ring reservations and overflow,
// pipelines after a reload or at another sample count, and the view and chunk
// blocks byte for byte, and a normal map under a turned terrain.
#include "Engine/Terrain/TerrainComponentManager.h"
#include "Engine/Terrain/TerrainRenderer.h"
#include "Engine/Terrain/TerrainSubsystem.h"
#include "Foundation/Core/Math/BoundingVolumes.h"
#include "Foundation/Heightfield/Heightfield.h"
#include "Foundation/Render/Frame/RenderView.h"
#include "Foundation/Render/Gpu/GpuRetireQueue.h"
#include "Foundation/Render/Support/MeshRendererFixture.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Terrain/SplatWeights.h"
#include "Support/LogCapture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace engine::terrain
{
namespace
{

namespace core = foundation::core;
namespace fscene = foundation::scene;
namespace frender = foundation::render;
namespace rhi = foundation::rhi;
using foundation::heightfield::Heightfield;
using foundation::terrain::SplatWeights;
using foundation::terrain::TerrainPaletteData;
using foundation::terrain::TerrainResource;
using frender::testing::FrameResult;
using frender::testing::PassKind;

// The renderer takes this id in SetRendererId and the manager takes it in SetRenderContext; the
// two must agree for the extracted records to belong to the renderer under test.
constexpr core::u16 kTerrainId = 3;

// Keeps one "ground" entity in a scene of its own and hands its heightfield, splat weights and
// palette to the tests. A test edits the field, the asset or the transform, then calls Draw, which
// extracts afresh and renders one frame; a test that needs a view or shadows calls Extract and
// FrameOf itself, with a context it has filled in.
class TerrainRendererTest : public frender::testing::MeshRendererTest
{
protected:
    TerrainRendererTest() : world(core::DefaultAllocator(), u8"terrain") {}

    void SetUp() override
    {
        MeshRendererTest::SetUp();
        // A skip or a fatal assertion in the base SetUp returns from that function alone, so this
        // one has to stop by itself: everything below needs the device.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Two frame regions, the same count the retire queue gets below; hence the tests pass
        // frame indices 0 and 1 only.
        terrain = std::make_unique<TerrainRenderer>(*device, Shaders(), 2);
        ASSERT_EQ(terrain->Initialize(), 0);
        terrain->SetRendererId(kTerrainId);
        retire.Initialize(device, 2);
        // The manager gets the same queue further down, so TearDown flushes it once for both.
        terrain->SetRetireQueue(&retire);
        manager = AddTerrainSceneManagers(world);
        // 65 samples over 4 m: one sample per pixel of the 64 x 64 target.
        field = core::MakeRef<Heightfield>(core::DefaultAllocator(), 65, core::Float2{4, 4}, 0.0f, 1.0f);
        asset = core::MakeRef<TerrainResource>(core::DefaultAllocator());
        // The asset shares this heightfield: holes cut through `field` show in the next frame. A
        // test that puts a new heightfield in `field` must call SetDirect again, or the asset goes
        // on using the old one.
        asset->heightfield.SetDirect(field);
        entity = world.CreateEntity(u8"ground");
        manager->Add(entity).terrain.SetDirect(asset);
        manager->SetRenderContext(device, kTerrainId, &retire);
        // Local +y turned to +z, towards the camera at z = 5.
        Place({0, 0, 0});
    }

    void TearDown() override
    {
        // Without a device SetUp returned early and `manager` is still null, so there is nothing
        // to release.
        if (device != nullptr)
        {
            // The order matters: the GPU has to be done with the last frame before anything is
            // released, and the queue is flushed after the manager and the renderer have had their
            // chance to put resources into it.
            device->WaitIdle();
            manager->ClearGpu();
            terrain.reset();
            retire.Flush();
        }
        // Last, because the steps above still use the base fixture's device.
        MeshRendererTest::TearDown();
    }

    // A quarter turn about x takes local +y to +z and local +z to -y. Heightfield rows therefore
    // run down the screen as pixel rows do, and at scale 1 pixel (px, py) looks at the centre of
    // grid cell (px, py). The turn is applied before the translation, so `at` is in world axes.
    void Place(core::Float3 at, float scale = 1.0f)
    {
        world.SetLocalTransform(entity, core::Transform(at, core::Quaternion::FromAxisAngle({1, 0, 0}, 1.5707964f),
                                                        {scale, scale, scale}));
    }

    // This frame's records replace the fixture scene's.
    void Extract()
    {
        // Without the reset the records of earlier frames would stay in the list, and the tests
        // that read Items()[0] or count draws rely on finding this frame's records alone.
        scene.Reset();
        manager->ExtractRenderData(scene);
    }

    // The context built here carries no view, so the chunks draw at level 6. `frameIndex` picks
    // the frame region; tests that draw several frames mostly alternate it.
    FrameResult Draw(PassKind kind, core::u32 frameIndex = 0)
    {
        Extract();
        return FrameOf(*terrain, kind, Context(kind), frameIndex);
    }

    // Both ends are included and the range serves for x and z alike: CutHole(28, 36) marks 9 x 9 =
    // 81 samples.
    void CutHole(int first, int last)
    {
        for (int z = first; z <= last; ++z)
            for (int x = first; x <= last; ++x)
                field->SetHole(x, z, true);
        // One bump after the last edit makes the whole square a single change of the field.
        field->BumpVersion();
    }

    // Left half of the splat map on palette layer 0, right half on layer 1,
    // each at full weight; a one-mip palette of red and blue.
    void Paint()
    {
        weights = core::MakeRef<SplatWeights>(core::DefaultAllocator(), 8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                // One index byte and one weight byte are set per texel, at the texel's offset: a
                // single layer at weight 255, so no blend of layers enters the expected colours.
                core::usize const texel = weights->TexelOffset(x, y);
                weights->Indices()[texel] = x < 4 ? 0 : 1;
                weights->Weights()[texel] = 255;
            }
        asset->weights.SetDirect(weights);
        palette = core::MakeRef<TerrainPaletteData>(core::DefaultAllocator());
        palette->size = 4;
        palette->mipCount = 1;
        palette->layerCount = 2;
        // Two layers of 4 x 4 texels at four bytes each: the loop below writes up to byte 127 and
        // relies on the zero fill for the channels it leaves alone.
        palette->albedo.Resize(core::usize(palette->ArrayBytes()), core::u8(0));
        for (core::u32 texel = 0; texel < 32; ++texel)
        {
            core::u8* const rgba = palette->albedo.Data() + texel * 4;
            // Texels 0 to 15 belong to layer 0 and get the red byte; texels 16 to 31 belong to
            // layer 1 and get the blue one, at byte 2.
            rgba[texel < 16 ? 0 : 2] = 255;
            rgba[3] = 255;
        }
        asset->palette = palette;
        // One entry per palette layer, left at its default settings.
        asset->layers.Resize(2);
    }

    // Lit colour of a unit albedo facing the camera under the default sun.
    static int Lit(float albedo)
    {
        // The surface normal is +z, so its dot product with the sun is just the sun's z. The 0.25
        // is the sky term, which stays when the sun adds nothing. This needs a sun of unit length,
        // which the view block test checks.
        return frender::testing::Unorm(albedo * (0.25f + 0.75f * kTerrainDefaultSun.z));
    }

    fscene::Scene world;
    // Declared before the renderer, so it is destroyed after it; the renderer holds a raw pointer
    // to it.
    frender::GpuRetireQueue retire;
    std::unique_ptr<TerrainRenderer> terrain;
    // Comes from AddTerrainSceneManagers and is not deleted here; null until SetUp gets past its
    // early return.
    TerrainComponentManager* manager = nullptr;
    core::RefPtr<Heightfield> field;
    core::RefPtr<TerrainResource> asset;
    core::RefPtr<SplatWeights> weights;
    core::RefPtr<TerrainPaletteData> palette;
    fscene::EntityHandle entity;
};

TEST_F(TerrainRendererTest, WithoutSplatOrPaletteTheFallbacksDrawWhiteAndPickReadsTheEntity)
{
    FrameResult const colour = Draw(PassKind::Forward);
    // 65 samples make 64 quads a side, which is a single chunk, hence a single draw.
    ASSERT_EQ(colour.draws.Size(), 1u);
    core::u8 const* centre = colour.Pixel(32, 32);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(centre[c], Lit(1.0f), 2) << "channel " << c;
    // The test camera maps world z to (z + 5) / 9.9, so z = 0 gives about 0.505. Nearer surfaces
    // get larger values.
    EXPECT_NEAR(colour.Depth(32, 32), 5.0f / 9.9f, 1e-3f) << "flat at z = 0";
    EXPECT_EQ(colour.Pixel(32, 32)[3], 255);

    FrameResult const pick = Draw(PassKind::Pick, 1);
    // The index is stored plus one so that 0 can stand for "no entity": index 0 reads back as 1.
    EXPECT_EQ(pick.Id(32, 32)[0], entity.index + 1);
    EXPECT_EQ(pick.Id(32, 32)[1], entity.generation);
}

TEST_F(TerrainRendererTest, PaintedLayersShowTheirColoursAndTheHoleShowsTheClearColour)
{
    Paint();
    // Four samples of margin on each side of sample 32, so that pixel (32, 32), whose centre lies
    // at grid 32.5, is well inside the hole.
    CutHole(28, 36);
    FrameResult const colour = Draw(PassKind::Forward);
    ASSERT_EQ(colour.draws.Size(), 1u);
    // Draw has just extracted, so this is the very record the frame was drawn from, with the views
    // its bind groups were made for.
    auto const& data = *static_cast<TerrainRenderData const*>(scene.Items()[0]);
    // The Ensure call hands back the cached group for the same views, so comparing pointers shows
    // which group the draw used.
    EXPECT_EQ(colour.draws[0].bindGroups[2], terrain->EnsureHeightHoleBindGroup(data.heightView, data.holeView))
        << "the holed chunk cuts with the hole texture";
    struct Spot
    {
        char const* name;
        core::u32 x, y;
        int r, g, b;
    };
    // On the 8-texel map pixel column 10 falls at 10.5 / 64 * 7 + 0.5 = 1.65, texel 1 of layer 0,
    // and column 54 at 6.46, texel 6 of layer 1. Both are far from the border between texels 3 and
    // 4.
    Spot const spots[] = {
        {"layer 0 (red), left", 10, 20, Lit(1.0f), 0, 0},
        {"layer 1 (blue), right", 54, 44, 0, 0, Lit(1.0f)},
        {"the hole: the clear colour", 32, 32, 0, 0, 0},
    };
    for (Spot const& spot : spots)
    {
        SCOPED_TRACE(spot.name);
        core::u8 const* pixel = colour.Pixel(spot.x, spot.y);
        EXPECT_NEAR(pixel[0], spot.r, 2);
        EXPECT_NEAR(pixel[1], spot.g, 2);
        EXPECT_NEAR(pixel[2], spot.b, 2);
    }
    // Compared exactly: 0 is the cleared value, the far end of reversed depth, and any write at z
    // = 0 would leave about 0.505.
    EXPECT_EQ(colour.Depth(32, 32), 0.0f) << "nothing written in the hole";

    FrameResult const pick = Draw(PassKind::Pick, 1);
    EXPECT_EQ(pick.Id(10, 20)[0], entity.index + 1);
    EXPECT_EQ(pick.Id(32, 32)[0], 0u) << "no entity in the hole";
    // The depth prepass goes through its own pipeline, so the hole has to be cut there as well;
    // otherwise it would hide whatever shows through the opening.
    FrameResult const depth = Draw(PassKind::DepthPrepass, 0);
    EXPECT_NEAR(depth.Depth(10, 20), 5.0f / 9.9f, 1e-3f);
    EXPECT_EQ(depth.Depth(32, 32), 0.0f);
}

// A weight map coarser than the heightfield: texel column 0 stands on the -X
// edge and the last on the +X edge, rows likewise along Z, so a point takes
// the texel nearest to it on that grid (the lookup the scatter grows plants
// by). A checkerboard of the two layers, one pixel per sample.
TEST_F(TerrainRendererTest, EachPointShowsTheLayerOfItsNearestWeightTexel)
{
    Paint();
    struct Map
    {
        int width, height;
    };
    // Two of the maps are not square, so that a mix-up of width and height or of rows and columns
    // changes the picture.
    for (Map const map : {Map{8, 8}, Map{5, 11}, Map{33, 3}})
    {
        SCOPED_TRACE(::testing::Message() << map.width << " x " << map.height);
        weights = core::MakeRef<SplatWeights>(core::DefaultAllocator(), map.width, map.height);
        for (int y = 0; y < map.height; ++y)
            for (int x = 0; x < map.width; ++x)
            {
                core::usize const texel = weights->TexelOffset(x, y);
                // Neighbours along either axis differ in layer, so a lookup that is off by one
                // texel in x or in z shows the wrong colour.
                weights->Indices()[texel] = core::u8((x + y) % 2);
                weights->Weights()[texel] = 255;
            }
        asset->weights.SetDirect(weights);
        FrameResult const colour = Draw(PassKind::Forward);
        ASSERT_EQ(colour.draws.Size(), 1u);
        int checked = 0;
        // The grid position scaled to the map's last texel, plus 0.5, makes truncation pick the
        // nearest texel. At width 5, px 10 gives 10.5 / 64 * 4 + 0.5 = 1.16, texel 1; px 63 gives
        // 4.47, texel 4, still inside the map.
        for (core::u32 py = 0; py < 64; ++py)
            for (core::u32 px = 0; px < 64; ++px)
            {
                // Pixel centres sit half-way between samples: grid px + 0.5.
                double const u = (px + 0.5) / 64.0 * (map.width - 1) + 0.5;
                double const v = (py + 0.5) / 64.0 * (map.height - 1) + 0.5;
                // Within 0.05 of a texel border the rounding in the shader may go either way, so
                // those pixels prove nothing and are passed over.
                if (std::fabs(u - std::round(u)) < 0.05 || std::fabs(v - std::round(v)) < 0.05)
                    continue;
                int const layer = (int(u) + int(v)) % 2;
                core::u8 const* pixel = colour.Pixel(px, py);
                ++checked;
                // Wide thresholds, because the question is which layer was taken and not how
                // bright it is: one colour clearly present and the other nearly absent.
                if (layer == 0)
                    ASSERT_TRUE(pixel[0] > 100 && pixel[2] < 20) << "red at " << px << ", " << py;
                else
                    ASSERT_TRUE(pixel[2] > 100 && pixel[0] < 20) << "blue at " << px << ", " << py;
            }
        // Guards against the border test above skipping so much of the 4096 pixels that the
        // comparison means little.
        EXPECT_GT(checked, 3000);
    }
}

// A ramp rising along local x, placed with an uneven scale: the shading
// follows the normal of the placed surface, whose world slope is the local
// one times the height scale over the x scale.
TEST_F(TerrainRendererTest, AnUnevenlyScaledRampIsLitByItsPlacedNormal)
{
    // Heights -0.5 .. 0.5 over the 4 m: slope 0.25 in the terrain's frame.
    field = core::MakeRef<Heightfield>(core::DefaultAllocator(), 65, core::Float2{4, 4}, -1.0f, 1.0f);
    // Samples are 4 / 64 = 1/16 m apart, so sample x stands at x / 16 - 2 m: column 0 gets height
    // -0.5 and column 64 gets 0.5, both within the field's range of -1 to 1.
    for (int z = 0; z < 65; ++z)
        for (int x = 0; x < 65; ++x)
            field->SetSample(x, z, field->WorldYToSample(0.25f * (x / 16.0f - 2.0f)));
    asset->heightfield.SetDirect(field);
    // The three scales give world slopes of 0.25, 0.5 and 0.083. Lighting by the unscaled normal
    // would pass the first case and not follow the other two.
    for (core::Float3 const scale : {core::Float3{1, 1, 1}, core::Float3{1, 2, 1}, core::Float3{1.5f, 0.5f, 1}})
    {
        SCOPED_TRACE(::testing::Message() << scale.x << ", " << scale.y << ", " << scale.z);
        world.SetLocalTransform(entity,
                                core::Transform({0, 0, 0}, core::Quaternion::FromAxisAngle({1, 0, 0}, 1.5707964f), scale));
        // With the camera's view the near chunk draws at level 0, every
        // sample a vertex: without one, level 6 keeps only the field's
        // corners, where the central difference is clamped.
        Extract();
        // The view is bound to the scene after Extract, so that it sees this frame's records.
        // FrameOf is called directly because Draw would build a context of its own, without the
        // view.
        frender::ViewCamera camera;
        camera.projection = frender::testing::CameraViewProjection();
        frender::RenderView view;
        view.Bind(scene, camera, frender::ViewSettings{}, nullptr, rhi::TextureFormat::RGBA8Unorm, 64, 64);
        frender::RenderRecordContext context = Context(PassKind::Forward);
        context.view = &view;
        FrameResult const colour = FrameOf(*terrain, PassKind::Forward, context);
        ASSERT_EQ(colour.draws.Size(), 1u);
        // Checks the premise of the case: at a coarser level the shaded normal would not be the
        // one computed below.
        ASSERT_EQ(colour.draws[0].indexCount, terrain->GridLod(0).indexCount);
        // Placed, the surface rises along world z by slope 0.25 sy / sx per
        // metre of x: normal (-slope, 0, 1), the terrain's +y turned to +z.
        double const slope = 0.25 * scale.y / scale.x;
        // (-slope, 0, 1) is not of unit length, so the dot product with the sun is divided by
        // this. At slope 0.5 the length is about 1.118.
        double const length = std::sqrt(slope * slope + 1.0);
        double const facing = (-slope * kTerrainDefaultSun.x + kTerrainDefaultSun.z) / length;
        // A surface turned away from the sun keeps the 0.25 sky term and gets no negative light,
        // hence the clamp at 0.
        int const expected = frender::testing::Unorm(float(0.25 + 0.75 * std::max(facing, 0.0)));
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(colour.Pixel(32, 32)[c], expected, 3) << "channel " << c;
    }
}

// A flat terrain under one palette layer whose normal map leans every texel
// towards the layer's +u, the terrain's own x, turned about its up axis: the
// lean stays on the ground, so the lit normal follows the placed x axis
// whatever the yaw, and the sun, fixed in the world, lights each yaw
// differently.
TEST_F(TerrainRendererTest, ANormalMapLeansAlongThePlacedXAxisUnderAnyYaw)
{
    weights = core::MakeRef<SplatWeights>(core::DefaultAllocator(), 8, 8);
    // The weights alone are written; there is one layer, and the index bytes stay as the new map
    // has them.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            weights->Weights()[weights->TexelOffset(x, y)] = 255;
    asset->weights.SetDirect(weights);
    palette = core::MakeRef<TerrainPaletteData>(core::DefaultAllocator());
    palette->size = 4;
    palette->mipCount = 1;
    palette->layerCount = 1;
    // White albedo, so that the lit colour depends on the normal and nothing else.
    palette->albedo.Resize(core::usize(palette->ArrayBytes()), core::u8(255));
    palette->normal.Resize(core::usize(palette->ArrayBytes()), core::u8(0));
    // The bytes decode to about (0.6, 0.004, 0.804), a lean of some 37 degrees towards +u. The
    // small y is left out of the expected normal below.
    core::u8 const lean[4] = {204, 128, 230, 255};
    // 16 texels are the whole 4 x 4 layer, so tiling and filtering cannot change the normal that
    // is read.
    for (core::u32 texel = 0; texel < 16; ++texel)
        std::memcpy(palette->normal.Data() + texel * 4, lean, 4);
    asset->palette = palette;
    asset->layers.Resize(1);
    // Tangent-space x and z of the map as the shader decodes them.
    double const leanX = lean[0] / 255.0 * 2.0 - 1.0;
    double const leanZ = lean[2] / 255.0 * 2.0 - 1.0;

    for (float const yawDegrees : {0.0f, 90.0f, 180.0f, -135.0f})
    {
        SCOPED_TRACE(::testing::Message() << "yaw " << yawDegrees);
        core::Quaternion const up = core::Quaternion::FromAxisAngle({1, 0, 0}, 1.5707964f);
        // The yaw turns about world z, which is the terrain's up axis once `up` has been applied.
        // In the product `yaw * up` the right-hand turn comes first; the other order would tip the
        // terrain away from the camera, which the assertion on `placed` would catch.
        core::Quaternion const yaw = core::Quaternion::FromAxisAngle({0, 0, 1}, yawDegrees * 0.017453292f);
        world.SetLocalTransform(entity, core::Transform({0, 0, 0}, yaw * up, {1, 1, 1}));
        core::Float4x4 const placed = world.GetWorldMatrix(entity);
        ASSERT_NEAR(placed(1, 2), 1.0f, 1e-5f) << "the terrain still faces the camera";
        // Matrices act on row vectors, so row 0 of `placed` is where the local x axis points and
        // row 1 is the local up. At yaw 0 the normal is about (0.6, 0, 0.8), at yaw 90 about (0,
        // 0.6, 0.8).
        double const nx = leanX * placed(0, 0) + leanZ * placed(1, 0);
        double const ny = leanX * placed(0, 1) + leanZ * placed(1, 1);
        double const nz = leanX * placed(0, 2) + leanZ * placed(1, 2);
        // Byte rounding leaves the decoded normal slightly longer than 1, about 1.003, so it is
        // normalised before the dot product.
        double const length = std::sqrt(nx * nx + ny * ny + nz * nz);
        double const facing =
            (nx * kTerrainDefaultSun.x + ny * kTerrainDefaultSun.y + nz * kTerrainDefaultSun.z) / length;
        int const expected = frender::testing::Unorm(float(0.25 + 0.75 * std::max(facing, 0.0)));

        FrameResult const colour = Draw(PassKind::Forward);
        ASSERT_EQ(colour.draws.Size(), 1u);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(colour.Pixel(32, 32)[c], expected, 3) << "channel " << c;
    }
}

// Rough ground, whose cells are not flat: the depth at each pixel, one per cell
// centre, is the height of the drawn surface there, which splits each cell
// along the diagonal from its low corner to its high one (the mean of those
// two corners at the centre, not of the other two).
TEST_F(TerrainRendererTest, TheDrawnSurfaceSplitsEachCellAlongItsLowToHighDiagonal)
{
    field = core::MakeRef<Heightfield>(core::DefaultAllocator(), 65, core::Float2{4, 4}, -1.0f, 1.0f);
    // A fixed formula gives the same rough ground on each run. The x * z term keeps the cells from
    // being planar, and the largest sum, about 13.5 million, fits an int before the remainder
    // brings it into 16 bits.
    for (int z = 0; z < 65; ++z)
        for (int x = 0; x < 65; ++x)
            field->SetSample(x, z, core::u16((x * 7919 + z * 104729 + x * z * 1543) % 65536));
    asset->heightfield.SetDirect(field);
    Extract();
    frender::ViewCamera camera;
    camera.projection = frender::testing::CameraViewProjection();
    frender::RenderView view;
    view.Bind(scene, camera, frender::ViewSettings{}, nullptr, rhi::TextureFormat::RGBA8Unorm, 64, 64);
    frender::RenderRecordContext context = Context(PassKind::DepthPrepass);
    // The view lets the chunk draw at full detail; at level 6 one quad would span the whole chunk
    // and no cell diagonal could be seen.
    context.view = &view;
    FrameResult const depth = FrameOf(*terrain, PassKind::DepthPrepass, context);
    ASSERT_EQ(depth.draws.Size(), 1u);
    // Depth is (z + 5) / 9.9 for world z, and the turned terrain's height is
    // world z.
    int apart = 0;
    for (core::u32 py = 1; py < 63; ++py)
        for (core::u32 px = 1; px < 63; ++px)
        {
            // A pixel centre is the middle of its cell, where a triangulated surface has the mean
            // height of the two corners its diagonal joins. Here those are (px, py) and (px + 1,
            // py + 1).
            double const drawn = 0.5 * (double(field->GetHeightAtGrid(int(px), int(py))) +
                                        field->GetHeightAtGrid(int(px) + 1, int(py) + 1));
            double const other = 0.5 * (double(field->GetHeightAtGrid(int(px) + 1, int(py))) +
                                        field->GetHeightAtGrid(int(px), int(py) + 1));
            // Counts the cells where the two possible diagonals differ by more than 1 mm; in the
            // others both splits would pass.
            apart += std::fabs(drawn - other) > 1e-3 ? 1 : 0;
            // 2e-5 of depth is about 0.2 mm of height, well under the 1 mm that separates the two
            // diagonals in the counted cells.
            ASSERT_NEAR(depth.Depth(px, py), (drawn + 5.0) / 9.9, 2e-5) << px << ", " << py;
        }
    // The loop covers 62 x 62 = 3844 cells, so the ground has to tell the diagonals apart in most
    // of them.
    EXPECT_GT(apart, 3000);
}

TEST_F(TerrainRendererTest, APassWithoutViewDrawsLevelSixAndSkirtsOnlyInColour)
{
    // 129 samples: four chunks, each one quad at level 6 (6 surface, 48 skirt indices).
    field = core::MakeRef<Heightfield>(core::DefaultAllocator(), 129, core::Float2{4, 4}, 0.0f, 1.0f);
    asset->heightfield.SetDirect(field);
    struct Case
    {
        char const* name;
        PassKind kind;
        bool skirts;
        core::u32 indices;
    };
    // A skirted chunk counts 6 + 48 = 54 indices. The last two cases leave skirts switched on, to
    // show that the depth and pick passes leave them out regardless.
    Case const cases[] = {
        {"colour with skirts", PassKind::Forward, true, 54},
        {"colour without skirts", PassKind::Forward, false, 6},
        {"depth never draws skirts", PassKind::DepthPrepass, true, 6},
        {"pick never draws skirts", PassKind::Pick, true, 6},
    };
    core::u32 frame = 0;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        terrain->SetSkirtsEnabled(c.skirts);
        FrameResult const result = Draw(c.kind, frame++ % 2);
        ASSERT_EQ(result.draws.Size(), 4u);
        for (frender::ResolvedDraw const& draw : result.draws)
        {
            EXPECT_EQ(draw.indexCount, c.indices);
            // The buffer is the same with and without skirts and the count alone changes, so the
            // surface indices have to come first in it.
            EXPECT_EQ(draw.indexBuffer, terrain->GridLod(6).indexBuffer);
            EXPECT_EQ(draw.indexFormat, rhi::IndexFormat::Uint32);
        }
    }
    // A peak and not a sum: four passes of four chunks each still give 4.
    EXPECT_EQ(terrain->MaxChunksDrawn(), 4u);
}

TEST_F(TerrainRendererTest, EveryChunkDrawCarriesItsPassBindingsItsOwnChunkSlotAndItsIndices)
{
    // Four chunks, the first partly holed: plain and holed draws side by side.
    field = core::MakeRef<Heightfield>(core::DefaultAllocator(), 129, core::Float2{4, 4}, 0.0f, 1.0f);
    asset->heightfield.SetDirect(field);
    // Samples 10 to 20 lie inside the first chunk, which spans samples 0 to 64, so the other three
    // stay whole.
    CutHole(10, 20);
    for (bool const skirts : {true, false})
    {
        SCOPED_TRACE(skirts ? "skirts" : "no skirts");
        terrain->SetSkirtsEnabled(skirts);
        FrameResult const result = Draw(PassKind::Forward);
        ASSERT_EQ(result.draws.Size(), 4u);
        auto const& data = *static_cast<TerrainRenderData const*>(scene.Items()[0]);
        frender::RenderRecordContext const context = Context(PassKind::Forward);
        // Asked for with the frame's own format and sample count, so these are the cached
        // pipelines the draws used, and pointers can be compared.
        rhi::RenderPipeline* const plain = terrain->EnsurePipeline(context.colorFormat, false, context.sampleCount);
        rhi::RenderPipeline* const holed = terrain->EnsurePipeline(context.colorFormat, true, context.sampleCount);
        ASSERT_NE(plain, holed);
        core::u32 holedDraws = 0;
        std::vector<core::u32> chunkOffsets;
        for (frender::ResolvedDraw const& draw : result.draws)
        {
            // A draw does not name its chunk. Chunks without holes use the shared grid buffers, so
            // an index buffer that matches none of the levels means a holed chunk with a list of
            // its own.
            bool gridMesh = false;
            for (core::u32 level = 0; level < kTerrainLodLevels; ++level)
                gridMesh = gridMesh || draw.indexBuffer == terrain->GridLod(level).indexBuffer;
            bool const cut = !gridMesh;
            holedDraws += cut ? 1 : 0;
            EXPECT_EQ(draw.pipeline, cut ? holed : plain);
            EXPECT_EQ(draw.bindGroups[0], terrain->EnsureViewBindGroup());
            EXPECT_EQ(draw.bindGroups[1], terrain->EnsureChunkBindGroup());
            EXPECT_EQ(draw.bindGroups[2], cut ? terrain->EnsureHeightHoleBindGroup(data.heightView, data.holeView)
                                              : terrain->EnsureHeightBindGroup(data.heightView));
            EXPECT_EQ(draw.bindGroups[3], terrain->EnsureMaterialBindGroup(data));
            EXPECT_EQ(draw.hasDynamicOffset[0], 1);
            EXPECT_EQ(draw.hasDynamicOffset[1], 1);
            // Every chunk of the terrain shares the view data, so the first offset repeats, while
            // the second must differ from draw to draw.
            EXPECT_EQ(draw.dynamicOffsets[0], result.draws[0].dynamicOffsets[0]) << "one view slot per terrain";
            chunkOffsets.push_back(draw.dynamicOffsets[1]);
            EXPECT_NE(draw.vertexBuffers[0].buffer, nullptr);
            EXPECT_EQ(draw.vertexBuffers[0].offset, 0u);
            // Streams 1 and 2 stay unbound: the chunks are drawn from one vertex stream.
            for (int stream = 1; stream < 3; ++stream)
            {
                EXPECT_EQ(draw.vertexBuffers[stream].buffer, nullptr);
                EXPECT_EQ(draw.vertexBuffers[stream].offset, 0u);
            }
            ASSERT_NE(draw.indexBuffer, nullptr);
            EXPECT_EQ(draw.indexOffset, 0u);
            EXPECT_EQ(draw.indexFormat, rhi::IndexFormat::Uint32);
            EXPECT_GT(draw.indexCount, 0u);
            EXPECT_EQ(draw.instanceCount, 1u);
            if (gridMesh)
            {
                for (core::u32 level = 0; level < kTerrainLodLevels; ++level)
                {
                    if (draw.indexBuffer == terrain->GridLod(level).indexBuffer)
                    {
                        // The plain count takes in the skirts and the body count stops before
                        // them, both over the same buffer.
                        EXPECT_EQ(draw.indexCount, skirts ? terrain->GridLod(level).indexCount
                                                          : terrain->GridLod(level).bodyIndexCount);
                    }
                }
            }
        }
        EXPECT_EQ(holedDraws, 1u);
        // Sorting brings equal offsets together, so one adjacent search finds a duplicate
        // anywhere. Two draws sharing a slot would show one chunk twice and another not at all.
        std::vector<core::u32> sorted = chunkOffsets;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a chunk slot each";
    }
}

TEST_F(TerrainRendererTest, ATerrainOutOfViewDrawsNothingButTakesOneViewSlot)
{
    Place({100, 0, 0});
    FrameResult const result = Draw(PassKind::Forward);
    EXPECT_EQ(result.draws.Size(), 0u);
    // The view slot is taken before the chunks are culled, so a terrain with nothing to draw uses
    // one all the same, and no chunk slot.
    EXPECT_EQ(terrain->ViewRing().FrameAllocatedSlots(), 1u);
    EXPECT_EQ(terrain->ChunkRing().FrameAllocatedSlots(), 0u);
    // Scaled four times from the edge, it reaches back into view.
    Place({7, 0, 0}, 4.0f);
    EXPECT_EQ(Draw(PassKind::Forward, 1).draws.Size(), 1u);
}

TEST_F(TerrainRendererTest, RingsStartAtTheirFloorsAndAnOverflowGrowsThemNextFrame)
{
    Extract();
    ASSERT_EQ(scene.Items().Size(), 1u);
    // One item is far below both floors, so the sizes checked next are the floors themselves.
    terrain->PrepareFrame(1, 0);
    EXPECT_EQ(terrain->ViewSlotsPerFrame(), kTerrainMinViewSlots);
    EXPECT_EQ(terrain->ChunkSlotsPerFrame(), kTerrainChunkSlotStep);
    terrain->FinishFrame();

    // One chunk per item, 4097 items: one chunk too many.
    core::Array<frender::DrawItem> items;
    // The same record repeated: each item takes a view slot and a chunk slot of its own, although
    // they all draw the same chunk.
    for (int i = 0; i < 4097; ++i)
        items.PushBack(frender::DrawItem{0, scene.Items()[0]});
    foundation::testing::LogCapture log;
    for (core::u32 frame = 1; frame <= 2; ++frame)
    {
        // The item count is known here, so the view ring is made large enough at once. How many
        // chunks will be drawn is not, so the chunk ring can grow only after a frame has run
        // short.
        terrain->PrepareFrame(core::u32(items.Size()), frame % 2);
        core::Array<frender::ResolvedDraw> draws;
        terrain->Resolve(Context(PassKind::Forward), frender::Span<frender::DrawItem const>(items), draws);
        terrain->FinishFrame();
        // In the first frame the chunk beyond the last slot is dropped and the rest still draw; in
        // the second the grown ring holds them all.
        EXPECT_EQ(draws.Size(), frame == 1 ? 4096u : 4097u) << "frame " << frame;
    }
    // The peak has to count the refused chunk too: 4097 rounds up to 8192, while the 4096 that
    // were drawn would leave the ring as it was.
    EXPECT_EQ(terrain->ChunkSlotsPerFrame(), 2 * kTerrainChunkSlotStep) << "the peak rounded up to 4096";
    EXPECT_EQ(terrain->ViewSlotsPerFrame(), 4097u);
    // Exactly one message: a warning for each dropped chunk, or one in the second frame, would
    // make this list longer.
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Terrain"),
              std::vector<std::string>{"terrain renderer: view or chunk ring full, growing next frame"});
}

TEST_F(TerrainRendererTest, AReloadOrAnotherSampleCountBuildsANewPipeline)
{
    FrameResult const before = Draw(PassKind::Forward);
    ASSERT_EQ(before.draws.Size(), 1u);
    // Marks the shader as changed without altering it, so the rebuilt pipeline must give the same
    // picture as before.
    Shaders().InvalidateShader(u8"terrain");
    FrameResult const after = Draw(PassKind::Forward, 1);
    ASSERT_EQ(after.draws.Size(), 1u);
    EXPECT_NEAR(after.Pixel(32, 32)[0], Lit(1.0f), 2) << "the rebuilt pipeline draws";
    // The first frame's commands may still refer to the old pipeline, so it goes into the queue
    // instead of being destroyed on the spot.
    EXPECT_GE(retire.PendingCount(), 1u) << "the old pipeline waits for the frames in flight";

    // The sample count is fixed in a pipeline when it is built, so one made for a single sample
    // cannot serve a target with four.
    rhi::RenderPipeline* const single = terrain->EnsurePipeline(rhi::TextureFormat::RGBA8Unorm, false, 1);
    rhi::RenderPipeline* const multi = terrain->EnsurePipeline(rhi::TextureFormat::RGBA8Unorm, false, 4);
    EXPECT_NE(single, nullptr);
    EXPECT_NE(multi, nullptr);
    EXPECT_NE(terrain->EnsureDepthPipeline(rhi::TextureFormat::Depth32Float, false, true, 4), nullptr);
}

TEST_F(TerrainRendererTest, TextureGroupsUnusedForOneHundredTwentyFramesAreLetGo)
{
    ASSERT_EQ(Draw(PassKind::Forward).draws.Size(), 1u);
    EXPECT_EQ(terrain->CachedBindGroupCount(), 2u) << "height and material";
    // Taken before the idle frames, so the last check counts just what the eviction adds to the
    // queue.
    core::u64 const pending = retire.PendingCount();
    for (core::u32 frame = 0; frame < kTerrainBindGroupIdleFrames; ++frame)
    {
        // A frame without items touches no texture group, so each turn ages both of them by one
        // frame.
        terrain->PrepareFrame(0, frame % 2);
        terrain->FinishFrame();
    }
    EXPECT_EQ(terrain->CachedBindGroupCount(), 2u) << "still within the idle limit";
    // One frame more than the limit: a group idle for exactly the limit is kept, and the next
    // frame lets it go.
    terrain->PrepareFrame(0, 0);
    terrain->FinishFrame();
    EXPECT_EQ(terrain->CachedBindGroupCount(), 0u);
    EXPECT_EQ(retire.PendingCount(), pending + 2) << "through the retire queue";
}

TEST_F(TerrainRendererTest, ShadowMapsFallBackToTheDummyAndAreShutDownOnce)
{
    // A frame is prepared first so that the view ring has a buffer for the bind group to refer to.
    terrain->PrepareFrame(1, 0);
    terrain->FinishFrame();
    rhi::BindGroup* const dummy = terrain->EnsureViewBindGroup();
    ASSERT_NE(dummy, nullptr);
    EXPECT_EQ(terrain->EnsureViewBindGroup(), dummy) << "cached";
    // The stamp 7 must not count when there is no map. If it did, the cached group would look out
    // of date and be built again for nothing.
    terrain->SetShadowMap(nullptr, 7);
    EXPECT_EQ(terrain->EnsureViewBindGroup(), dummy) << "null is the dummy with stamp 0";
    terrain->Shutdown();
    // The second call must find nothing left to release, and the Ensure call after it must return
    // null instead of making new resources.
    terrain->Shutdown();
    EXPECT_EQ(terrain->EnsureViewBindGroup(), nullptr);
}

// A one-layer cascade map cleared to the nearest depth (reversed depth: an
// occluder in front of everything) and a cascade that covers only the middle
// half of the view across, x in -1..1: there the sun is blocked and the
// terrain keeps only its sky term, outside the map the sun lights it fully.
TEST_F(TerrainRendererTest, TheSunsCascadedShadowDarkensTheTerrainWhereTheMapCoversIt)
{
    rhi::TextureDesc desc;
    desc.format = rhi::TextureFormat::Depth32Float;
    desc.width = 64;
    desc.height = 64;
    // The map is written by a depth clear and then read in the terrain shader, so it needs both
    // usages.
    desc.usage = rhi::TextureUsage::DepthStencil | rhi::TextureUsage::Sampled;
    desc.label = u8"test.cascades";
    rhi::Texture* map = nullptr;
    ASSERT_EQ(device->CreateTexture(desc, map), core::ErrorCode::Ok);
    rhi::TextureViewDesc attachmentDesc;
    attachmentDesc.aspect = rhi::TextureAspect::DepthOnly;
    rhi::TextureViewDesc sampledDesc = attachmentDesc;
    // The shader reads the cascades as an array, so the sampled view is an array view even with
    // one layer; the attachment view keeps its default dimension.
    sampledDesc.dimension = rhi::TextureViewDimension::D2Array;
    rhi::TextureView* attachment = nullptr;
    rhi::TextureView* sampled = nullptr;
    ASSERT_EQ(device->CreateTextureView(map, attachmentDesc, attachment), core::ErrorCode::Ok);
    ASSERT_EQ(device->CreateTextureView(map, sampledDesc, sampled), core::ErrorCode::Ok);
    Submit(
        [&](rhi::CommandEncoder& encoder)
        {
            encoder.TransitionTexture(map, rhi::ResourceState::Undefined, rhi::ResourceState::DepthWrite);
            rhi::RenderPassDesc pass;
            rhi::RenderPassDepthStencilAttachment depth;
            depth.view = attachment;
            depth.depthClearValue = 1.0f;
            pass.depthStencilAttachment = depth;
            // The pass ends without a draw: its clear alone fills the map with 1, the nearest
            // depth.
            encoder.BeginRenderPass(pass)->End();
            // The map has to leave the depth-write state before the terrain pass samples it.
            encoder.TransitionTexture(map, rhi::ResourceState::DepthWrite, rhi::ResourceState::DepthRead);
        });
    // A stamp other than the dummy's 0, so the view bind group is built anew with this map.
    terrain->SetShadowMap(sampled, 11);

    struct Case
    {
        float strength;
        float shadowedSun;
    };
    // The shadow's strength blends the sun term towards its shadowed value.
    Case const cases[] = {{1.0f, 0.0f}, {0.5f, 0.5f}};
    core::u32 frame = 0;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.strength);
        frender::RenderRecordContext context = Context(PassKind::Forward);
        // A reference into the context, so the values set below reach the draw without being
        // copied back.
        frender::ShadowBlock& shadow = context.shadowBlock;
        shadow.enabled = 1;
        // Row vectors: map x = world x, map y = world y / 2, depth 0.5.
        for (core::Float4x4& cascade : shadow.cascadeViewProjections)
            cascade = frender::testing::Placed({1.0f, 0.5f, 0.0f}, {0.0f, 0.0f, 0.5f});
        shadow.cascadeSplits = core::Float4(50.0f, 50.0f, 50.0f, 100.0f);
        shadow.cascadeTexelSizes = core::Float4(0.0625f, 0.0625f, 0.0625f, 0.0625f);
        // Fade width, normal bias, depth bias, strength.
        shadow.parameters[0] = 0.0f;
        // No fade and no bias, so the shadow's edge stays at x = -1 and x = 1 and nothing shifts
        // the compared depth.
        shadow.parameters[1] = 0.0f;
        shadow.parameters[2] = 0.0f;
        shadow.parameters[3] = c.strength;
        Extract();
        FrameResult const colour = FrameOf(*terrain, PassKind::Forward, context, frame++ % 2);
        ASSERT_EQ(colour.draws.Size(), 1u);
        // Only the sun term shrinks: at strength 1 the 0.25 sky term is left, at strength 0.5 half
        // of the sun comes on top.
        int const shadowed = frender::testing::Unorm(0.25f + 0.75f * kTerrainDefaultSun.z * c.shadowedSun);
        struct Spot
        {
            core::u32 x;
            int value;
        };
        // Pixel x sits at world (x + 0.5) / 16 - 2: column 6 at -1.59 and 58 at 1.66 lie outside
        // the map, 24 at -0.47 and 40 at 0.53 inside it.
        Spot const spots[] = {{6, Lit(1.0f)}, {24, shadowed}, {32, shadowed}, {40, shadowed}, {58, Lit(1.0f)}};
        for (Spot const& spot : spots)
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(colour.Pixel(spot.x, 32)[channel], spot.value, 2) << "x " << spot.x;
    }
    // Frames that sampled the map must be finished and the renderer must have let go of the view
    // before it is destroyed; the views go before their texture.
    device->WaitIdle();
    terrain->SetShadowMap(nullptr, 0);
    device->DestroyTextureView(sampled);
    device->DestroyTextureView(attachment);
    device->DestroyTexture(map);
}

// One pass's chunk draws of one record as a plain walk finds them: the
// quadtree depth first, children in order, a node dropped once a frustum
// plane has its box wholly outside; each leaf's level from SelectChunkLod (6
// without a view); the grid's indices at that level, or the first holed list
// of the chunk, none for an all-holes chunk.
struct ReferenceDraw
{
    core::u32 chunk = 0;
    rhi::Buffer* indexBuffer = nullptr;
    core::u32 indexCount = 0;
};

// Appends the chunk numbers of the leaves that can be seen to `visible`. It keeps nothing between
// calls, which makes it a fair measure for a renderer that reuses its culled lists.
void ReferenceWalk(TerrainRenderData const& data, core::BoundingFrustum const& frustum, int index,
                   std::vector<core::u32>& visible)
{
    foundation::terrain::TerrainQuadtree::Node const& node = data.nodes[index];
    // A box that is partly inside goes on to its children. Dropping it would lose chunks at the
    // edge of the view.
    if (core::Contains(frustum, node.bounds) == core::Containment::Outside)
        return;
    if (node.childCount == 0)
    {
        visible.push_back(core::u32(node.chunk));
        return;
    }
    for (int i = 0; i < node.childCount; ++i)
        ReferenceWalk(data, frustum, node.children[i], visible);
}

// Takes culling, level choice and index lists in turn and leaves out chunks that would draw
// nothing, so the result lines up one to one with the renderer's draws as long as no ring is full.
std::vector<ReferenceDraw> ReferenceDraws(TerrainRenderer const& renderer, TerrainRenderData const& data,
                                          frender::RenderRecordContext const& context, bool skirts)
{
    std::vector<core::u32> visible;
    // With the world matrix in the product the frustum lies in the terrain's own space, where the
    // node boxes are, so no box has to be transformed.
    ReferenceWalk(data, core::BoundingFrustum(data.world * context.viewProjection), 0, visible);
    std::vector<ReferenceDraw> draws;
    for (core::u32 index : visible)
    {
        foundation::terrain::TerrainChunk const& chunk = data.chunks[index];
        core::u32 level = 6;
        if (context.view != nullptr)
            level = foundation::terrain::SelectChunkLod(
                chunk, data.world, context.viewMatrix, context.view->Camera().projection,
                core::Span<float const>(data.lodThresholds, data.lodCount), data.lodBias);
        // 6 is the coarsest level, and the level indexes the per-level tables below, so a larger
        // result must not get through.
        level = std::min(level, 6u);
        if (chunk.allHoles)
            continue;
        ReferenceDraw draw;
        draw.chunk = index;
        if (!chunk.hasHoles)
        {
            draw.indexBuffer = renderer.GridLod(level).indexBuffer;
            draw.indexCount = skirts ? renderer.GridLod(level).indexCount : renderer.GridLod(level).bodyIndexCount;
        }
        else
            for (core::u32 i = 0; i < data.holedMeshCount; ++i)
                if (data.holedMeshes[i].chunk == index)
                {
                    // A holed chunk may have nothing left to draw at one level. The buffer then
                    // stays null and the chunk is dropped below, taking no slot.
                    if (data.holedMeshes[i].indexCounts[level] != 0)
                    {
                        draw.indexBuffer = data.holedMeshes[i].indexBuffers[level];
                        draw.indexCount = skirts ? data.holedMeshes[i].indexCounts[level]
                                                 : data.holedMeshes[i].bodyIndexCounts[level];
                    }
                    break;
                }
        if (draw.indexBuffer != nullptr && draw.indexCount != 0)
            draws.push_back(draw);
    }
    return draws;
}

// Frames of a 64 x 64 m terrain of 8 x 8 chunks under a perspective camera,
// each through the colour, depth and pick passes, against the plain walk:
// the same chunks in the same order, their levels' indices, the holed
// bindings, the slots handed out in order and each slot's block byte for
// byte. The camera moves and comes back, the heights change, holes open, the
// chunk grid grows and shrinks, a second terrain comes and goes, and one
// frame draws the terrain often enough to grow the ring: kept culled lists
// and unwritten slots must give what fresh ones give.
TEST_F(TerrainRendererTest, KeptCullsAndSlotsDrawWhatAFreshWalkAndFreshBlocksDraw)
{
    auto const makeField = [](int samples, float size)
    {
        core::RefPtr<Heightfield> made =
            core::MakeRef<Heightfield>(core::DefaultAllocator(), samples, core::Float2{size, size}, 0.0f, 4.0f);
        core::Span<core::u16> heights = made->Samples();
        // The heights stay between 2767 and 62767, so the conversion to 16 bits cannot overflow.
        // Sine and cosine run at different rates along x and z, which gives the chunks different
        // bounds.
        for (int z = 0; z < samples; ++z)
            for (int x = 0; x < samples; ++x)
                heights[core::usize(z) * core::usize(samples) + core::usize(x)] =
                    core::u16(32767.0f + 30000.0f * std::sin(float(x) * 0.05f) * std::cos(float(z) * 0.031f));
        return made;
    };
    field = makeField(513, 64.0f);
    asset->heightfield.SetDirect(field);
    // Unlike in the other tests the terrain lies flat, with y up, and the camera looks across it
    // along -z.
    world.SetLocalTransform(entity, core::Transform({0, 0, 0}, core::Quaternion::Identity, {1, 1, 1}));

    frender::ViewCamera camera;
    core::Float3 eye{0.0f, 10.0f, 40.0f};
    // The cotangent of half the opening angle: one radian in both directions, which suits the
    // square target. The -1 set below puts the distance in front of the camera into w.
    float const f = 1.0f / std::tan(0.5f);
    camera.projection = core::Float4x4{};
    camera.projection(0, 0) = f;
    camera.projection(1, 1) = f;
    camera.projection(2, 3) = -1.0f;
    camera.projection(3, 2) = 0.1f;
    // The steps change this, `copies` and the eye through captured references, and the values last
    // until a later step sets them back.
    bool withView = true;
    core::u32 copies = 1;
    // A new ring buffer's bytes are undefined: make them visibly wrong.
    bool scribble = false;
    fscene::EntityHandle second;
    core::RefPtr<TerrainResource> secondAsset = core::MakeRef<TerrainResource>(core::DefaultAllocator());
    secondAsset->heightfield.SetDirect(makeField(129, 16.0f));

    struct Step
    {
        char const* name;
        std::function<void()> change;
    };
    // Run in this order, each from the state the one before left. "The same again" steps are where
    // kept lists and slots could be reused wrongly after a change, and each region has to be met
    // again since the two are written in turn.
    Step const steps[] = {
        {"the first frame", [] {}},
        {"the same view in the other region", [] {}},
        {"the same view where the first frame wrote", [] {}},
        {"the camera moved sideways", [&] { eye.x += 7.0f; }},
        {"the camera moved back", [&] { eye.x -= 7.0f; }},
        {"the camera lowered", [&] { eye.y = 3.0f; }},
        {"a level bias", [&] { manager->Get(entity)->lodBias = 1.5f; }},
        {"the same again", [] {}},
        {"heights edited in place",
         [&]
         {
             // Reads and writes the same field: every third row is mirrored to 65535 - h over
             // columns 0 to 199, so the chunks further right keep their heights.
             for (int z = 0; z < 513; z += 3)
                 for (int x = 0; x < 200; ++x)
                     field->SetSample(x, z, core::u16(65535 - field->Samples()[core::usize(z) * 513 + core::usize(x)]));
             field->BumpVersion();
         }},
        {"the same again", [] {}},
        {"holes: one chunk whole, its neighbours in part",
         [&]
         {
             // Chunks span 64 quads, so samples 64 to 128 by 320 to 384 are one chunk with its
             // edges. The edge samples belong to the neighbours too, which makes those partly
             // holed.
             for (int z = 320; z <= 384; ++z)
                 for (int x = 64; x <= 128; ++x)
                     field->SetHole(x, z, true);
             // A small hole inside another chunk, the one over samples 256 to 320 by 192 to 256,
             // away from its edges.
             for (int z = 200; z < 210; ++z)
                 for (int x = 300; x < 310; ++x)
                     field->SetHole(x, z, true);
             field->BumpVersion();
         }},
        {"the same again", [] {}},
        {"more chunks: 10 x 10", [&] { asset->heightfield.SetDirect(makeField(641, 64.0f)); }},
        {"fewer chunks: 4 x 4", [&] { asset->heightfield.SetDirect(makeField(257, 64.0f)); }},
        {"the same again", [] {}},
        {"a second terrain", [&]
         {
             second = world.CreateEntity(u8"second");
             manager->Add(second).terrain.SetDirect(secondAsset);
             world.SetLocalTransform(second, core::Transform({0, 0, -20}, core::Quaternion::Identity, {1, 1, 1}));
         }},
        {"the same again", [] {}},
        {"the second removed", [&] { manager->RemoveComponent(second); }},
        {"the terrain moved", [&]
         { world.SetLocalTransform(entity, core::Transform({3, -1, 2}, core::Quaternion::Identity, {1, 1, 1})); }},
        {"no view: every chunk at level 6", [&] { withView = false; }},
        {"the view again", [&] { withView = true; }},
        {"drawn 300 times in one frame: the ring overflows", [&] { copies = 300; }},
        {"once: the grown ring's first frame", [&] { copies = 1, scribble = true; }},
        {"the grown ring's other region", [] {}},
        {"the same again", [] {}},
        {"the renderer shut down and set up again", [&]
         {
             // The camera and the terrain stay the same across the restart, so a record of slots
             // already written that outlived it would leave the new buffer unfilled.
             terrain->Shutdown();
             EXPECT_EQ(terrain->Initialize(), 0);
             scribble = true;
         }},
        {"the same again", [] {}},
    };

    foundation::testing::LogCapture log;
    // Runs on across the steps, so the two frame regions keep alternating whatever a step changes.
    core::u32 frameIndex = 0;
    // What the frames went through, so that the walk above is not vacuous.
    std::vector<bool> levelsDrawn(kTerrainLodLevels, false);
    core::usize holedDraws = 0;
    core::usize culledChunks = 0;
    for (Step const& step : steps)
    {
        SCOPED_TRACE(step.name);
        // Cleared before the change runs, so that the bytes are overwritten only in a step that
        // asks for it.
        scribble = false;
        step.change();
        Extract();
        camera.position = eye;
        camera.view = core::Float4x4::Identity();
        // With row vectors the translation sits in row 3. The camera does not turn, so its view
        // matrix is just a shift by -eye.
        camera.view(3, 0) = -eye.x;
        camera.view(3, 1) = -eye.y;
        camera.view(3, 2) = -eye.z;
        frender::RenderView view;
        view.Bind(scene, camera, frender::ViewSettings{}, nullptr, rhi::TextureFormat::RGBA8Unorm, 64, 64);

        core::Array<frender::DrawItem> items;
        // The copies form the outer loop, so two terrains would alternate in the list and not come
        // in blocks.
        for (core::u32 copy = 0; copy < copies; ++copy)
            for (frender::RenderData* data : scene.Items())
                items.PushBack(frender::DrawItem{0, data});
        terrain->SetSkirtsEnabled(true);
        terrain->PrepareFrame(core::u32(items.Size()), frameIndex % 2);
        // Read after PrepareFrame, which is where the ring grows: the size from before would give
        // wrong slot offsets for this frame.
        core::u32 const perFrame = terrain->ChunkSlotsPerFrame();
        core::u32 const viewSlots = terrain->ViewSlotsPerFrame();
        if (scribble)
        {
            rhi::Buffer* const buffer = terrain->ChunkRing().Buffer();
            ASSERT_NE(buffer, nullptr);
            // After the buffer has been made and before the passes write to it: a slot the
            // renderer wrongly takes for already filled keeps these bytes and fails the comparison
            // below.
            std::memset(buffer->Map(), 0xA5, buffer->GetSize());
            buffer->Unmap();
        }
        // The start of this frame's region in slots: 0 for even frames and `perFrame` for odd
        // ones, worked out before the index moves on.
        core::u32 const regionBase = (frameIndex % 2) * perFrame;
        ++frameIndex;

        struct Pass
        {
            PassKind kind;
            bool skirts;
            core::Array<frender::ResolvedDraw> draws;
            frender::RenderRecordContext context;
        };
        // The renderer has skirts on for all three passes, but the expected counts take them in
        // the colour pass alone.
        Pass passes[] = {{PassKind::Forward, true, {}, {}},
                         {PassKind::DepthPrepass, false, {}, {}},
                         {PassKind::Pick, false, {}, {}}};
        for (Pass& pass : passes)
        {
            pass.context = Context(pass.kind);
            // All three passes get the same camera, so a culled list kept from the first is valid
            // for the next two.
            pass.context.viewMatrix = camera.view;
            pass.context.viewProjection = camera.view * camera.projection;
            pass.context.prevViewProjection = pass.context.viewProjection;
            pass.context.cameraPosition = eye;
            pass.context.view = withView ? &view : nullptr;
            frender::Span<frender::DrawItem const> const span(items);
            if (pass.kind == PassKind::Forward)
                terrain->Resolve(pass.context, span, pass.draws);
            else if (pass.kind == PassKind::Pick)
                terrain->ResolvePickIds(pass.context, span, pass.draws);
            else
                terrain->ResolveDepthOnly(pass.context, span, pass.draws);
        }
        terrain->FinishFrame();

        // The frame's slots are handed out in draw order until the region is
        // full; a terrain takes a view slot per pass, none drawn without one.
        core::u32 slot = 0;
        // Like `slot`, it counts through all three passes, since they share one frame's rings.
        core::u32 viewsTaken = 0;
        core::usize checked = 0;
        for (Pass const& pass : passes)
        {
            std::vector<std::pair<TerrainRenderData const*, ReferenceDraw>> expected;
            for (frender::DrawItem const& item : items)
            {
                // An item past the last view slot draws nothing, so it is not walked and claims no
                // chunk slots either.
                if (++viewsTaken > viewSlots)
                    continue;
                auto const& data = *static_cast<TerrainRenderData const*>(item.data);
                std::vector<ReferenceDraw> const draws = ReferenceDraws(*terrain, data, pass.context, pass.skirts);
                // Takes in chunks left out for being all holes as well as those outside the
                // frustum.
                culledChunks += data.chunkCount - draws.size();
                // `slot` stands still while the list is built, so adding the list's size gives the
                // slot the next draw would take. Once that passes the region's end the draw is
                // dropped, as in the step with 300 copies.
                for (ReferenceDraw const& draw : draws)
                    if (slot + expected.size() < perFrame)
                        expected.push_back({&data, draw});
            }
            ASSERT_EQ(pass.draws.Size(), expected.size()) << "pass " << int(pass.kind);
            for (core::usize i = 0; i < expected.size(); ++i, ++slot)
            {
                TerrainRenderData const& data = *expected[i].first;
                ReferenceDraw const& want = expected[i].second;
                frender::ResolvedDraw const& draw = pass.draws[i];
                foundation::terrain::TerrainChunk const& chunk = data.chunks[want.chunk];
                ASSERT_EQ(draw.indexBuffer, want.indexBuffer) << "draw " << i << ", chunk " << want.chunk;
                ASSERT_EQ(draw.indexCount, want.indexCount) << "draw " << i;
                // Both are needed: holes in the chunk, and a hole texture in the record to cut
                // them with.
                bool const holed = chunk.hasHoles && data.holeView != nullptr;
                ASSERT_EQ(draw.bindGroups[2], holed ? terrain->EnsureHeightHoleBindGroup(data.heightView, data.holeView)
                                                    : terrain->EnsureHeightBindGroup(data.heightView))
                    << "draw " << i;
                // The offset is in bytes from the start of the whole buffer, so it includes the
                // region's base and not just the slot within the frame.
                ASSERT_EQ(draw.dynamicOffsets[1], (regionBase + slot) * kTerrainChunkSlotSize) << "draw " << i;
                TerrainChunkBlock const written =
                    RingRecord<TerrainChunkBlock>(terrain->ChunkRing(), draw.dynamicOffsets[1]);
                // Built anew from the record and compared with what the ring holds, so a slot that
                // was left unwritten must already contain exactly these bytes.
                TerrainChunkBlock const block = terrain->MakeChunkUBO(data, chunk);
                ASSERT_EQ(std::memcmp(&written, &block, sizeof(block)), 0)
                    << "draw " << i << ", chunk " << want.chunk << ": origin " << written.originX << ", "
                    << written.originZ << " instead of " << block.originX << ", " << block.originZ;
                ++checked;
                holedDraws += holed ? 1 : 0;
                // Holed chunks use index buffers of their own and match no grid level, so this
                // counts levels from whole chunks only.
                for (core::u32 level = 0; level < kTerrainLodLevels; ++level)
                    if (draw.indexBuffer == terrain->GridLod(level).indexBuffer)
                        levelsDrawn[level] = true;
            }
        }
        // A step in which nothing was visible would pass every comparison above without testing
        // anything.
        EXPECT_GT(checked, 0u);
    }
    EXPECT_GT(terrain->ChunkSlotsPerFrame(), kTerrainChunkSlotStep) << "the ring grew";
    EXPECT_GT(holedDraws, 0u);
    EXPECT_GT(culledChunks, 0u);
    core::usize levels = 0;
    for (bool drawn : levelsDrawn)
        levels += drawn ? 1 : 0;
    EXPECT_GE(levels, 3u) << "levels 6 and at least two others";
    EXPECT_TRUE(levelsDrawn[6]);
}

// The block bytes at an offset, as a float or a word.
float BlockFloat(std::vector<core::u8> const& block, core::u32 offset)
{
    float value = 0.0f;
    std::memcpy(&value, block.data() + offset, 4);
    return value;
}

// Used where the block holds an integer, whose bits would make no sense as a float.
core::u32 BlockWord(std::vector<core::u8> const& block, core::u32 offset)
{
    core::u32 value = 0;
    std::memcpy(&value, block.data() + offset, 4);
    return value;
}

TEST(TerrainBlocks, TheViewBlockHoldsItsFieldsAtTheirOffsets)
{
    // An address that points at nothing: writing the block may test the views for null but must
    // not follow them.
    auto* const some = reinterpret_cast<rhi::TextureView*>(std::uintptr_t(64));
    frender::GpuLight point;
    point.type = 1;
    point.direction = {1, 0, 0};
    frender::GpuLight sun;
    sun.type = 0;
    sun.direction = {0, -2, 0};
    // The point light stands first, so taking simply the first light would give the wrong sun.
    // From (0, -2, 0) the block must hold (0, 1, 0), the direction towards the light at unit
    // length.
    frender::GpuLight const lights[] = {point, sun};
    struct Case
    {
        char const* name;
        bool lights;
        bool flip;
        bool textures;
        core::Float3 sun;
        float ySign;
        core::u32 flags;
    };
    Case const cases[] = {
        {"no light: the default sun; no flip; no textures", false, false, false, kTerrainDefaultSun, -1.0f, 0},
        {"the first directional light, negated and normalised; flip", true, true, true, {0, 1, 0}, 1.0f, 1},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        TerrainRenderData data;
        // Element (3, 0) is the thirteenth float, byte 48; the view-projection element (3, 1) set
        // below is byte 52 of the matrix that starts at 64.
        data.world(3, 0) = 9.0f;
        data.heightBlendContrast = 0.5f;
        data.baseTileScale = 3.0f;
        if (c.textures)
        {
            data.baseHeightView = data.splatWeightsView = data.splatIndicesView = data.palette.albedoView = some;
            data.baseAlbedoView = data.palette.maskView = some;
            data.paletteLayerCount = 2;
        }
        frender::RenderRecordContext context;
        context.viewProjection(3, 1) = 7.0f;
        context.cameraPosition = {1, 2, 3};
        if (c.lights)
            context.lights = frender::Span<frender::GpuLight const>(lights, 2);
        // Longer than the block and filled with a marker byte, so that both missing writes and
        // writes past the end can be seen.
        std::vector<core::u8> block(768, 0xEE);
        WriteTerrainViewBlock(data, context, c.flip, block.data());
        EXPECT_EQ(BlockFloat(block, 48), 9.0f) << "world";
        EXPECT_EQ(BlockFloat(block, 64 + 52), 7.0f) << "view-projection";
        EXPECT_EQ(BlockFloat(block, 256), 0.0f) << "no shadows: zero cascades";
        EXPECT_NEAR(BlockFloat(block, 512), c.sun.x, 1e-6f);
        EXPECT_NEAR(BlockFloat(block, 516), c.sun.y, 1e-6f);
        EXPECT_NEAR(BlockFloat(block, 520), c.sun.z, 1e-6f);
        EXPECT_EQ(BlockFloat(block, 532), 2.0f) << "camera y";
        EXPECT_EQ(BlockFloat(block, 592), 0.0f);
        EXPECT_EQ(BlockFloat(block, 612), c.ySign);
        EXPECT_EQ(BlockFloat(block, 616), 0.5f);
        // The flag words are 0 or 1 and follow from whether the matching view is set, so a shader
        // can fall back when a texture is missing.
        EXPECT_EQ(BlockWord(block, 620), c.flags) << "height";
        EXPECT_EQ(BlockFloat(block, 624), c.textures ? 2.0f : 0.0f);
        EXPECT_EQ(BlockWord(block, 628), c.flags) << "splat";
        EXPECT_EQ(BlockFloat(block, 632), 3.0f);
        EXPECT_EQ(BlockWord(block, 636), c.flags) << "base albedo";
        EXPECT_EQ(BlockWord(block, 640), c.flags) << "mask";
        // The block ends after 672 bytes: the last of them is written as zero, the next one still
        // holds the marker.
        EXPECT_EQ(block[671], 0u);
        EXPECT_EQ(block[672], 0xEE) << "the bytes after 672 are not written";
    }
    // The expected colours in the tests above use the sun's components as a plain dot product,
    // which holds only at unit length.
    EXPECT_NEAR(std::sqrt(kTerrainDefaultSun.x * kTerrainDefaultSun.x + kTerrainDefaultSun.y * kTerrainDefaultSun.y +
                          kTerrainDefaultSun.z * kTerrainDefaultSun.z),
                1.0f, 1e-6f);
}

TEST(TerrainBlocks, DepthAndPickBlocksCarryTheMatricesThenZerosOrTheId)
{
    TerrainRenderData data;
    data.world(0, 0) = 2.0f;
    // The generation is in the upper 32 bits and the index in the lower. Index 0 is the telling
    // case, since it has to come out as 1.
    data.entity = (core::u64(5) << 32) | 0;
    frender::RenderRecordContext context;
    std::vector<core::u8> depth(768, 0xEE);
    WriteTerrainDepthViewBlock(data, context, false, depth.data());
    EXPECT_EQ(BlockFloat(depth, 0), 2.0f);
    // The context's view-projection was left alone, and the 1 here is the first diagonal element
    // of its default.
    EXPECT_EQ(BlockFloat(depth, 64), 1.0f);
    // The depth variant clears the rest of the 672 bytes, so nothing from an earlier use of the
    // slot remains.
    for (core::u32 offset = 128; offset < 672; ++offset)
        ASSERT_EQ(depth[offset], 0u) << offset;
    std::vector<core::u8> pick(768, 0xEE);
    WriteTerrainDepthViewBlock(data, context, true, pick.data());
    EXPECT_EQ(BlockWord(pick, 128), 1u) << "entity index 0 writes 1";
    EXPECT_EQ(BlockWord(pick, 132), 5u) << "generation";
    EXPECT_EQ(BlockWord(pick, 136), 0u);
    // The pick variant stops by byte 144, unlike the depth one, which runs on to 672.
    EXPECT_EQ(pick[144], 0xEE) << "the rest is not written";
}

TEST_F(TerrainRendererTest, TheChunkBlockCarriesBoundsSamplesAndASkirtOfAtLeastOneMetre)
{
    Extract();
    auto const& data = *static_cast<TerrainRenderData const*>(scene.Items()[0]);
    // Built by hand: the origin and size come from its bounds, while the sample counts and the
    // maximum height must come from the extracted record.
    foundation::terrain::TerrainChunk chunk;
    chunk.sampleX = 64;
    chunk.sampleZ = 128;
    struct Case
    {
        float minY, maxY, skirt;
    };
    // The second chunk spans 8 m of height and gets a skirt of half that, 4 m. Half of the first
    // one's 0.5 m would be 0.25, so the floor of 1 m applies.
    for (Case const c : {Case{0.0f, 0.5f, 1.0f}, Case{-3.0f, 5.0f, 4.0f}})
    {
        chunk.bounds = core::AABB{{-2.0f, c.minY, -1.0f}, {2.0f, c.maxY, 3.0f}};
        TerrainChunkBlock const block = terrain->MakeChunkUBO(data, chunk);
        EXPECT_EQ(block.originX, -2.0f);
        EXPECT_EQ(block.originZ, -1.0f);
        EXPECT_EQ(block.sizeX, 4.0f);
        EXPECT_EQ(block.sizeZ, 4.0f);
        EXPECT_EQ(block.sampleX, 64.0f);
        EXPECT_EQ(block.sampleZ, 128.0f);
        EXPECT_EQ(block.quadsX, 64.0f);
        // The top of the heightfield's range, 0 to 1, and not the chunk's own maximum, which is
        // 0.5 in one case and 5 in the other.
        EXPECT_EQ(block.maxY, 1.0f);
        EXPECT_EQ(block.samplesX, 65.0f);
        EXPECT_EQ(block.samplesZ, 65.0f);
        EXPECT_EQ(block.skirtDepth, c.skirt);
        EXPECT_EQ(block.reserved, 0u);
    }
}

} // namespace
} // namespace engine::terrain
