// The cluster grid on the host, then "cluster_build" against the host binning
// of the same parameter block on lavapipe with validation on; on the null
// device, a frame whose rings cannot be reserved.
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Render/Frame/RenderView.h"
#include "Foundation/Render/Gpu/GpuRetireQueue.h"
#include "Foundation/Render/Lighting/ClusterSystem.h"
#include "Foundation/Render/Support/PassFixture.h"
#include "Foundation/Render/Support/WideOrthographicView.h"
#include "Foundation/Rhi/Null/NullBackend.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace foundation::render
{
namespace
{

using namespace testing;

// Tiles are 16 pixels wide and rounded up, and depth is cut into 24 logarithmic slices. The near
// plane is held at 0.01 or more and the far plane at least 1 beyond it, so the logarithm and the
// division behind the slice scale stay finite.
TEST(ClusterGrid, TilesAndSlicing)
{
    // The first four fields go into MakeClusterGrid; the last four are the tiles and clamped
    // planes expected back.
    struct Case
    {
        u32 width, height;
        f32 cameraNear, cameraFar;
        u32 tilesX, tilesY;
        f32 nearZ, farZ;
    };
    // 17 pixels need a second tile and 33 a third. Planes 2 and 2.5 are too close, so far becomes
    // 3. A width of 0 gives no tiles and thus no clusters, and NaN planes must fall back to 0.01
    // and 1.01 instead of spreading through the grid.
    Case const cases[] = {
        {1, 1, 0.1f, 100.0f, 1, 1, 0.1f, 100.0f},  {17, 16, 0.1f, 100.0f, 2, 1, 0.1f, 100.0f},
        {64, 33, 0.0f, 50.0f, 4, 3, 0.01f, 50.0f}, {32, 32, 2.0f, 2.5f, 2, 2, 2.0f, 3.0f},
        {0, 16, 0.1f, 10.0f, 0, 1, 0.1f, 10.0f},   {16, 16, NAN, NAN, 1, 1, 0.01f, 1.01f},
    };
    for (Case const& c : cases)
    {
        ClusterGrid const grid = MakeClusterGrid(c.width, c.height, c.cameraNear, c.cameraFar);
        EXPECT_EQ(grid.tilesX, c.tilesX) << c.width;
        EXPECT_EQ(grid.tilesY, c.tilesY) << c.height;
        EXPECT_EQ(grid.Clusters(), c.tilesX * c.tilesY * 24);
        EXPECT_FLOAT_EQ(grid.nearZ, c.nearZ);
        EXPECT_FLOAT_EQ(grid.farZ, c.farZ);
        // A depth's slice is log(z) * sliceScale + sliceBias, which must give 0 at the near plane
        // and 24 at the far one. For planes 0.1 and 100 the scale is 24 / ln(1000), about 3.474,
        // and the bias is 8.
        EXPECT_NEAR(std::log(grid.nearZ) * grid.sliceScale + grid.sliceBias, 0.0f, 1e-4f);
        EXPECT_NEAR(std::log(grid.farZ) * grid.sliceScale + grid.sliceBias, 24.0f, 1e-4f);
    }
}

// Fields not set here keep GpuLight's defaults. Tests that want a spot light start from this one
// and then change the type and, where it matters, the direction and cone.
GpuLight PointLight(Float3 position, f32 range)
{
    GpuLight light;
    light.position = position;
    light.range = range;
    light.type = u32(LightType::Point);
    light.intensity = 1.0f;
    return light;
}

// Runs the host binning alone on a grid of 2 x 2 tiles and 24 slices, 96 clusters in all. The
// lights are chosen so that the content of each list is known in advance: index 0 is the sun, 1 a
// small light, 2 one behind the camera, and 3 to 72 are wide lights that reach everything.
TEST(ClusterGrid, HostBinningFollowsRangesAndCapacity)
{
    ClusterParams params;
    ClusterGrid const grid = MakeClusterGrid(32, 32, 0.1f, 100.0f);
    params.tilesX = grid.tilesX;
    params.tilesY = grid.tilesY;
    params.nearZ = grid.nearZ;
    params.farZ = grid.farZ;
    params.sliceScale = grid.sliceScale;
    params.sliceBias = grid.sliceBias;
    params.viewportWidth = 32;
    params.viewportHeight = 32;
    // A field of view of 90 degrees with aspect 1 makes the view as wide on each side as it is
    // deep: at depth 5 it spans -5 to 5. The small light at (-2.5, 2.5) therefore sits in the
    // middle of the upper-left tile.
    params.inverseProjection = core::Inverse(Float4x4::PerspectiveFovRH(1.5707964f, 1.0f, 0.1f, 100.0f));
    std::vector<GpuLight> lights;
    GpuLight sun;
    sun.type = u32(LightType::Directional);
    lights.push_back(sun);
    // Small, in front of the upper-left tile at depth 5.
    lights.push_back(PointLight({-2.5f, 2.5f, -5.0f}, 0.2f));
    // Behind the camera: touches nothing.
    lights.push_back(PointLight({0.0f, 0.0f, 5.0f}, 1.0f));
    // 70 wide lights on top of the sun exceed the 64 entries a cluster can list, so the cut at
    // capacity is tested in each cluster.
    for (int i = 0; i < 70; ++i)
        lights.push_back(PointLight({0.0f, 0.0f, -10.0f}, 1000.0f));
    params.lightCount = u32(lights.size());
    std::vector<ClusterRecord> records(grid.Clusters());
    // Filled with a value that is no light index, so an entry left unwritten cannot pass for light
    // 0.
    std::vector<u32> indices(u64(grid.Clusters()) * 64, 0xFFFFFFFFu);
    BinClusterLights(params, {lights.data(), lights.size()}, {records.data(), records.size()},
                     {indices.data(), indices.size()});

    // The small light's slice by the grid's own formula: ln(5) * 3.474 + 8 is about 13.6, so slice
    // 13. Its depths from 4.8 to 5.2 stay inside that slice.
    f32 const depthSlice = std::log(5.0f) * grid.sliceScale + grid.sliceBias;
    u32 const lightSlice = u32(depthSlice);
    u32 withSmall = 0;
    for (u32 c = 0; c < grid.Clusters(); ++c)
    {
        ClusterRecord const record = records[c];
        // Each cluster owns a fixed block of 64 entries, so its first index follows from its
        // number and does not depend on how full the others are.
        EXPECT_EQ(record.first, c * 64);
        // The sun, then the small light where it reaches, then the wide ones up to 64.
        ASSERT_EQ(record.count, 64u) << c;
        EXPECT_EQ(indices[record.first], 0u);
        bool const small = indices[record.first + 1] == 1;
        withSmall += small ? 1 : 0;
        for (u32 i = 1; i < 64; ++i)
        {
            EXPECT_NE(indices[record.first + i], 2u);
            // Lists keep the order of the lights and skip those that do not reach. With the small
            // light, entry 1 is light 1 and entry 2 is light 3, hence i + 1; without it entry 1 is
            // already light 3, hence i + 2.
            u32 const expected = small ? (i == 1 ? 1 : i + 1) : i + 2;
            EXPECT_EQ(indices[record.first + i], expected) << c << " " << i;
        }
    }
    EXPECT_GE(withSmall, 1u);
    // The light truly touches one cluster; the upper bound leaves room for a conservative test
    // that also accepts a few neighbours.
    EXPECT_LE(withSmall, 4u);
    // Clusters are numbered by slice, then row, then column, with row 0 at the top: (13 * 2 + 0) *
    // 2 + 0 = 52.
    u32 const upperLeft = (lightSlice * grid.tilesY + 0) * grid.tilesX + 0;
    EXPECT_EQ(indices[records[upperLeft].first + 1], 1u);
}

// Runs the cluster build on a real device and brings its two buffers back to the host. A test
// fills the scene, calls BindView, then BuildAndRead, and maps the readback buffers afterwards.
// PassTest supplies the device, the shaders, the graph and the frame around the passes.
class ClusterSystemTest : public PassTest
{
public:
    void SetUp() override
    {
        PassTest::SetUp();
        // The base setup can end without a device, and the lines below would dereference it.
        if (device == nullptr)
            return;
        // The queue and the system are both told 2 frames in flight. The two numbers belong
        // together, since the queue has to hold a replaced buffer for as long as frames may still
        // read it.
        retire.Initialize(device, 2);
        system = std::make_unique<ClusterSystem>(*device, *shaders, 2);
        system->SetRetireQueue(&retire);
        ASSERT_EQ(system->Initialize(), 0);
        rhi::BufferDesc desc;
        // 1 MiB holds the index lists of 4096 clusters at 256 bytes each. The largest grid read
        // here has 8 * 4 * 24 = 768, so a test with a bigger viewport has to watch this limit.
        desc.size = 1 << 20;
        desc.usage = rhi::BufferUsage::CopyDst;
        desc.memory = rhi::MemoryLocation::GpuToCpu;
        desc.label = u8"cluster readback";
        ASSERT_EQ(device->CreateBuffer(desc, readOffsets), core::ErrorCode::Ok);
        ASSERT_EQ(device->CreateBuffer(desc, readIndices), core::ErrorCode::Ok);
    }

    void ReleasePasses() override
    {
        // The system goes first, so that anything it hands to the retire queue on its way out is
        // still covered by the flush.
        system.reset();
        retire.Flush();
        device->DestroyBuffer(readOffsets);
        device->DestroyBuffer(readIndices);
    }

    // With the default identity camera, view space and world space coincide, so tests can place
    // lights directly in front of the camera along negative z. Binding again replaces the size and
    // projection but leaves the scene's lights as they are.
    void BindView(u32 width, u32 height, Float4x4 const& projection, Float4x4 const& cameraView = Float4x4::Identity())
    {
        ViewCamera camera;
        camera.projection = projection;
        camera.view = cameraView;
        view.Bind(scene, camera, ViewSettings{}, nullptr, rhi::TextureFormat::RGBA16Float, width, height);
    }

    // One frame that builds the view's lists and copies them out.
    ClusterBinding BuildAndRead(u32 frameIndex, u32 viewIndex)
    {
        // Has to come before DeclareBuild, which gives back an invalid binding when the frame's
        // rings are not ready.
        system->PrepareFrame(frameIndex);
        ClusterBinding binding;
        Frame(
            [&](RGHandle)
            {
                binding = system->DeclareBuild(*graph, view, frameIndex, viewIndex);
                // Nothing to copy without a build; the caller receives the invalid binding and
                // asserts on it.
                if (!binding.Valid())
                    return;
                u64 const clusters = u64(binding.tilesX) * binding.tilesY * 24;
                RGHandle const outOffsets = graph->ImportBuffer(u8"read offsets", readOffsets);
                RGHandle const outIndices = graph->ImportBuffer(u8"read indices", readIndices);
                // Plain local pointers let the copy callback capture them by value. Naming the
                // members inside it would capture this instead, and binding is a local of the
                // enclosing function.
                rhi::Buffer* offsets = binding.offsets;
                rhi::Buffer* indices = binding.indices;
                rhi::Buffer* toOffsets = readOffsets;
                rhi::Buffer* toIndices = readIndices;
                // No pass reads the two imported readback buffers, so the copy is marked as having
                // side effects to keep the graph from dropping it. Declaring the build's handles
                // as copy sources orders it after the build.
                rendergraph::PassBuilder(*graph->AddPass(u8"read clusters", rendergraph::RGPassType::Copy))
                    .HasSideEffects()
                    .CopySrc(binding.offsetsHandle)
                    .CopySrc(binding.indicesHandle)
                    .CopyDst(outOffsets)
                    .CopyDst(outIndices)
                    .SetCopyExecute(
                        [=](rhi::CommandEncoder& commands)
                        {
                            // A cluster takes 8 bytes of records, a first index and a count, and
                            // 64 indices of 4 bytes. The 384 clusters of a 64 x 64 view give 3072
                            // and 98304 bytes.
                            commands.CopyBufferToBuffer(offsets, 0, toOffsets, 0, clusters * 8);
                            commands.CopyBufferToBuffer(indices, 0, toIndices, 0, clusters * 256);
                        });
            },
            frameIndex);
        // One tick per frame, after the frame, is what moves retired buffers towards their
        // release.
        retire.Tick();
        return binding;
    }

    ExtractedScene scene{core::DefaultAllocator()};
    RenderView view{core::DefaultAllocator()};
    GpuRetireQueue retire;
    // Held by pointer so that ReleasePasses can end its life before the queue is flushed, instead
    // of leaving it to the fixture's destructor.
    std::unique_ptr<ClusterSystem> system;
    // Owned by the fixture: made in SetUp, destroyed in ReleasePasses. Each BuildAndRead with a
    // valid binding overwrites both, so map them after it and unmap them before the next one.
    rhi::Buffer* readOffsets = nullptr;
    rhi::Buffer* readIndices = nullptr;
};

// Feeds the parameter block that the GPU used to the host binning and compares the lists entry by
// entry, order included. The scene mixes a sun, three point lights in view, a spot light and a
// light wholly behind the camera.
TEST_F(ClusterSystemTest, BuildMatchesHostBinning)
{
    GpuLight sun;
    sun.type = u32(LightType::Directional);
    scene.AddLight(sun);
    scene.AddLight(PointLight({-3.0f, 2.0f, -6.0f}, 1.5f));
    scene.AddLight(PointLight({1.0f, -1.0f, -3.0f}, 0.7f));
    scene.AddLight(PointLight({0.3f, 0.2f, -20.0f}, 6.0f));
    GpuLight spot = PointLight({4.0f, 4.0f, -8.0f}, 3.0f);
    spot.type = u32(LightType::Spot);
    scene.AddLight(spot);
    scene.AddLight(PointLight({0.0f, 0.0f, 4.0f}, 2.0f));
    BindView(64, 64, Float4x4::PerspectiveFovRH(1.2f, 1.0f, 0.1f, 100.0f));
    ClusterBinding const binding = BuildAndRead(0, 0);
    ASSERT_TRUE(binding.Valid());
    EXPECT_EQ(binding.tilesX, 4u);
    EXPECT_EQ(binding.tilesY, 4u);
    EXPECT_EQ(binding.slices, 24u);
    EXPECT_EQ(binding.tileSize, 16u);

    u32 const clusters = 4 * 4 * 24;
    ClusterParams params = system->LastParams();
    // The shader finds the lights at an offset inside the shared lights ring, while the host gets
    // a span that begins with the scene's first light.
    params.firstLight = 0;
    std::vector<ClusterRecord> expected(clusters);
    std::vector<u32> expectedIndices(u64(clusters) * 64);
    BinClusterLights(params, scene.Lights(), {expected.data(), expected.size()},
                     {expectedIndices.data(), expectedIndices.size()});
    auto const* records = static_cast<ClusterRecord const*>(readOffsets->Map());
    auto const* indices = static_cast<u32 const*>(readIndices->Map());
    u32 touched = 0;
    for (u32 c = 0; c < clusters; ++c)
    {
        ASSERT_EQ(records[c].first, expected[c].first) << c;
        ASSERT_EQ(records[c].count, expected[c].count) << c;
        // Only the counted entries are compared; what lies behind them in a cluster's block of 64
        // carries no meaning.
        for (u32 i = 0; i < expected[c].count; ++i)
            EXPECT_EQ(indices[expected[c].first + i], expectedIndices[expected[c].first + i]) << c;
        // The sun is in each list, so a count above 1 means that a local light reaches the cluster
        // too. This shows that the comparison was not between empty lists.
        touched += expected[c].count > 1 ? 1 : 0;
    }
    readOffsets->Unmap();
    readIndices->Unmap();
    // The point lights reach some clusters, not all.
    EXPECT_GT(touched, 0u);
    EXPECT_LT(touched, clusters);
}

// Row vector times matrix, with w kept.
core::Float4 RowTimes(core::Float4 v, core::Float4x4 const& m)
{
    // Element (r, c) is row r, column c, so the translation sits in row 3 and enters scaled by w.
    // TransformPoint returns no w, yet the perspective divide below needs it.
    return core::Float4{v.x * m(0, 0) + v.y * m(1, 0) + v.z * m(2, 0) + v.w * m(3, 0),
                        v.x * m(0, 1) + v.y * m(1, 1) + v.z * m(2, 1) + v.w * m(3, 1),
                        v.x * m(0, 2) + v.y * m(1, 2) + v.z * m(2, 2) + v.w * m(3, 2),
                        v.x * m(0, 3) + v.y * m(1, 3) + v.z * m(2, 3) + v.w * m(3, 3)};
}

// Brute force from the pixel's side: points lit by a light (inside a point
// light's sphere, inside a spot light's cone as well) are projected to their
// pixel and view depth the way the view shows them, their cluster is found
// from the 16-pixel tiles and the logarithmic slices between the clamped
// planes, and that cluster's list on the GPU must name the light. Viewports
// that are not tile multiples and a turned camera included.
TEST_F(ClusterSystemTest, EveryLitPointFindsItsLightInTheClusterOfItsPixel)
{
    struct Case
    {
        char const* name;
        u32 width, height;
        f32 nearPlane, farPlane;
        bool orthographic;
        Float4x4 view;
    };
    // The sizes leave cut-off tiles at the borders: 70 x 45 gives 5 x 3 tiles and 100 x 37 gives 7
    // x 3. The second case asks for a near plane of 0.005, which the grid raises to 0.01.
    Case const cases[] = {
        {"perspective", 70, 45, 0.1f, 60.0f, false, Float4x4::LookAtRH({2, 3, 9}, {0, 0, -4}, {0, 1, 0})},
        {"near below the clamp", 64, 32, 0.005f, 30.0f, false, Float4x4::Identity()},
        {"orthographic", 100, 37, 0.5f, 40.0f, true, Float4x4::LookAtRH({-3, 1, 6}, {1, 0, -5}, {0, 1, 0})},
    };
    // A fixed seed repeats the same lights and samples from run to run. The generator runs on
    // across the cases, so adding or reordering one changes the lights of those after it.
    std::mt19937 random(11);
    std::uniform_real_distribution<f32> unit(-1.0f, 1.0f);
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        f32 const aspect = f32(c.width) / f32(c.height);
        Float4x4 const projection = c.orthographic
                                        ? Float4x4::OrthographicRH(12.0f * aspect, 12.0f, c.nearPlane, c.farPlane)
                                        : Float4x4::PerspectiveFovRH(1.1f, aspect, c.nearPlane, c.farPlane);
        Float4x4 const cameraToWorld = core::Inverse(c.view);
        scene.Reset();
        GpuLight sun;
        sun.type = u32(LightType::Directional);
        scene.AddLight(sun);
        for (int i = 0; i < 14; ++i)
        {
            // In front of the camera, some reaching past the frustum's sides or planes.
            Float3 const inView{4.0f * unit(random), 3.0f * unit(random), -(1.0f + 14.0f * (unit(random) + 1.0f))};
            GpuLight light = PointLight(core::TransformPoint(inView, cameraToWorld), 0.4f + 2.0f * (unit(random) + 1.0f));
            // Lights 2, 5, 8 and 11 of the 14 become spots, with an outer cosine of 0.8, a half
            // angle of about 37 degrees.
            if (i % 3 == 2)
            {
                light.type = u32(LightType::Spot);
                light.direction = core::Normalized(Float3{unit(random), unit(random), unit(random) - 0.5f});
                light.cosInner = 0.95f;
                light.cosOuter = 0.8f;
            }
            scene.AddLight(light);
        }
        BindView(c.width, c.height, projection, c.view);
        ClusterBinding const binding = BuildAndRead(0, 0);
        ASSERT_TRUE(binding.Valid());
        u32 const tilesX = (c.width + 15) / 16;
        u32 const tilesY = (c.height + 15) / 16;
        ASSERT_EQ(binding.tilesX, tilesX);
        ASSERT_EQ(binding.tilesY, tilesY);
        // The clamped planes and the slice formula are worked out again here instead of being read
        // from the binding, so an error in the grid cannot cancel itself out in the check.
        f32 const nearZ = c.nearPlane > 0.01f ? c.nearPlane : 0.01f;
        f32 const farZ = c.farPlane > nearZ + 1.0f ? c.farPlane : nearZ + 1.0f;
        f32 const sliceScale = 24.0f / std::log(farZ / nearZ);
        f32 const sliceBias = -std::log(nearZ) * sliceScale;

        auto const* records = static_cast<ClusterRecord const*>(readOffsets->Map());
        auto const* indices = static_cast<u32 const*>(readIndices->Map());
        // The bound of 64 keeps a wrong count from running into the next cluster's block and
        // finding the light there.
        auto listed = [&](u32 cluster, u32 light) {
            ClusterRecord const record = records[cluster];
            for (u32 k = 0; k < record.count && k < 64; ++k)
                if (indices[record.first + k] == light)
                    return true;
            return false;
        };
        // The sun was added first, so it is light 0 in each list.
        for (u32 cluster = 0; cluster < tilesX * tilesY * 24; ++cluster)
            ASSERT_TRUE(listed(cluster, 0)) << "the sun reaches every cluster, " << cluster;
        Span<GpuLight const> const lights = scene.Lights();
        u32 checked = 0;
        for (u32 l = 1; l < lights.Size(); ++l)
        {
            GpuLight const& light = lights[l];
            for (int sample = 0; sample < 400; ++sample)
            {
                Float3 const offset{unit(random), unit(random), unit(random)};
                // Points in the cube but outside the unit ball are thrown away, which leaves about
                // 52 percent of them, spread evenly through the light's sphere.
                if (core::Dot(offset, offset) > 1.0f)
                    continue;
                Float3 const point = light.position + offset * light.range;
                if (light.type == u32(LightType::Spot))
                {
                    Float3 const toPoint = point - light.position;
                    f32 const length = core::Length(toPoint);
                    // Inside the cone the cosine to the axis is at least cosOuter; multiplying by
                    // the length avoids a division. Points almost at the apex have no reliable
                    // direction and are skipped.
                    if (length < 1e-4f || core::Dot(toPoint, light.direction) < light.cosOuter * length)
                        continue;
                }
                Float3 const inView = core::TransformPoint(point, c.view);
                // The camera looks along negative z, so depth is the negated z. A perspective
                // projection puts this same depth into clip w.
                f32 const depth = -inView.z;
                core::Float4 const clip = RowTimes(core::Float4{inView.x, inView.y, inView.z, 1.0f}, projection);
                f32 const ndcX = clip.x / clip.w;
                f32 const ndcY = clip.y / clip.w;
                // A point off the viewport or beyond the clamped planes belongs to no pixel or
                // slice, so no list owes it anything.
                if (depth < nearZ || depth > farZ || std::fabs(ndcX) >= 1.0f || std::fabs(ndcY) >= 1.0f)
                    continue;
                f32 const pixelX = (ndcX + 1.0f) * 0.5f * f32(c.width);
                f32 const pixelY = (1.0f - ndcY) * 0.5f * f32(c.height);
                // An ndcX just under 1 can round to a pixel equal to the width. With 64 pixels
                // that would be tile 4 of 0 to 3, so the last tile takes it.
                u32 const tileX = std::min(u32(pixelX) / 16, tilesX - 1);
                u32 const tileY = std::min(u32(pixelY) / 16, tilesY - 1);
                f32 const s = std::floor(std::log(depth) * sliceScale + sliceBias);
                // A depth at the far plane gives slice 24 and one at the near plane may round to
                // just below 0. Both are pulled into 0 to 23 before the conversion to unsigned,
                // which has no defined result for -1.
                u32 const slice = u32(std::clamp(s, 0.0f, 23.0f));
                u32 const cluster = (slice * tilesY + tileY) * tilesX + tileX;
                ++checked;
                EXPECT_TRUE(listed(cluster, l)) << "light " << l << " at pixel (" << pixelX << ", " << pixelY
                                                << ") depth " << depth << ", cluster " << cluster;
            }
        }
        readOffsets->Unmap();
        readIndices->Unmap();
        // Guards against a test that passes because nearly all samples were skipped.
        EXPECT_GT(checked, 1000u);
    }
}


// Brute force from the cluster's side, in double precision: each cluster's
// cell (its tile's pixels inside the viewport, between its slice's two
// depths) is sampled on a 7 x 7 x 7 lattice that includes its corners, edges
// and faces, with view-space points from the projection's closed form; a
// light whose sphere (or cone) holds a lattice point, or whose centre lies in
// the closed cell, touches the cluster and must be in its list. Lights behind
// the camera with huge ranges, tiny lights exactly on tile and slice borders,
// a light at the eye, one far past the far plane and random spots.
TEST_F(ClusterSystemTest, EveryLightThatTouchesAClustersCellIsInItsList)
{
    struct Case
    {
        char const* name;
        u32 width, height;
        f32 nearPlane, farPlane;
        bool orthographic;
        Float4x4 view;
    };
    // 100 x 60 gives 7 x 4 tiles, the last column only 4 pixels wide and the last row 12 high; 90
    // x 50 gives 6 x 4, with partial tiles as well.
    Case const cases[] = {
        {"perspective", 100, 60, 0.2f, 50.0f, false, Float4x4::LookAtRH({1, 2, 7}, {0, 0, -3}, {0, 1, 0})},
        {"orthographic", 90, 50, 0.5f, 30.0f, true, Float4x4::LookAtRH({-2, 1, 4}, {1, 0, -5}, {0, 1, 0})},
    };
    std::mt19937 random(5);
    std::uniform_real_distribution<f64> unit(0.0, 1.0);
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        f32 const aspect = f32(c.width) / f32(c.height);
        Float4x4 const projection = c.orthographic
                                        ? Float4x4::OrthographicRH(10.0f * aspect, 10.0f, c.nearPlane, c.farPlane)
                                        : Float4x4::PerspectiveFovRH(1.0f, aspect, c.nearPlane, c.farPlane);
        u32 const tilesX = (c.width + 15) / 16;
        u32 const tilesY = (c.height + 15) / 16;
        f64 const nearZ = std::max(0.01, f64(c.nearPlane));
        f64 const farZ = std::max(nearZ + 1.0, f64(c.farPlane));
        // The inverse of the slice formula: the depth at which a slice begins, with 24 giving the
        // far plane. For planes 0.2 and 50, slice 12 begins at 0.2 * sqrt(250), about 3.16.
        auto sliceDepth = [&](f64 slice) { return nearZ * std::pow(farZ / nearZ, slice / 24.0); };
        // The view-space point at pixel (px, py) of the viewport and view depth d.
        auto at = [&](f64 px, f64 py, f64 d) {
            // Pixel (0, 0) is the upper-left corner, at (-1, 1) in normalized coordinates, so y is
            // flipped.
            f64 const ndcX = px / c.width * 2.0 - 1.0;
            f64 const ndcY = 1.0 - py / c.height * 2.0;
            // An orthographic x and y do not depend on the depth; only the offset in row 3 and the
            // scale are undone. The perspective branch below multiplies by d to undo the divide by
            // w.
            if (c.orthographic)
                return std::array<f64, 3>{(ndcX - projection(3, 0)) / projection(0, 0),
                                          (ndcY - projection(3, 1)) / projection(1, 1), -d};
            return std::array<f64, 3>{ndcX * d / projection(0, 0), ndcY * d / projection(1, 1), -d};
        };

        // Lights in view space; uploaded in world space.
        struct Placed
        {
            // Kept in double precision and in view space, where the cells are computed too. The
            // axis has unit length and, like cosOuter, counts only for a spot.
            std::array<f64, 3> centre;
            f64 range;
            bool spot;
            std::array<f64, 3> axis;
            f64 cosOuter;
        };
        // The position in this list plus one is the light's index in the scene, because the sun is
        // uploaded ahead of it.
        std::vector<Placed> placed;
        placed.push_back({{0.5, -0.3, 4.0}, 1000.0, false, {}, 0});   // behind, reaching everything
        placed.push_back({{0.0, 0.0, 2.0}, 2.5, false, {}, 0});       // behind, reaching the nearest cells
        placed.push_back({{0.0, 0.0, 0.0}, 0.6, false, {}, 0});       // at the eye
        placed.push_back({{3.0, 1.0, -80.0}, 40.0, false, {}, 0});    // past the far plane
        placed.push_back({{-1.0, 0.5, -20.0}, 1e5, false, {}, 0});    // huge
        for (int i = 0; i < 24; ++i)
        {
            // Tiny lights on tile corners at slice borders.
            u32 const tx = u32(unit(random) * (tilesX + 1));
            u32 const ty = u32(unit(random) * (tilesY + 1));
            // Gives 1 to 23, the borders between two slices, without the near and far planes. A
            // light on an inner corner thus touches up to 8 cells, four tiles in each of two
            // slices, and must be listed in all of them.
            u32 const slice = 1 + u32(unit(random) * 23.0);
            placed.push_back({at(std::min(f64(tx * 16), f64(c.width)), std::min(f64(ty * 16), f64(c.height)),
                                 sliceDepth(slice)),
                              0.004, false, {}, 0});
        }
        for (int i = 0; i < 20; ++i)
        {
            f64 const d = nearZ + unit(random) * 30.0;
            std::array<f64, 3> centre = at(unit(random) * c.width, unit(random) * c.height, d);
            // Moves the centre up to 2 units sideways, so that some lights lie outside the frustum
            // and only reach in.
            centre[0] += unit(random) * 4.0 - 2.0;
            // The product of two random numbers favours small ranges between 0.05 and 3.05, where
            // a missed cluster shows more easily than with lights that cover many cells.
            f64 const range = 0.05 + 3.0 * unit(random) * unit(random);
            bool const spot = i % 2 == 1;
            std::array<f64, 3> axis{unit(random) - 0.5, unit(random) - 0.5, unit(random) - 0.5};
            f64 const length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
            for (f64& a : axis)
                a /= length;
            placed.push_back({centre, range, spot, axis, 0.7});
        }
        // 5 + 24 + 20 lights and the sun make 50, so no cluster can hit its capacity and a missing
        // light cannot be blamed on a full list.
        ASSERT_LT(placed.size(), 64u);

        Float4x4 const cameraToWorld = core::Inverse(c.view);
        scene.Reset();
        GpuLight sun;
        sun.type = u32(LightType::Directional);
        scene.AddLight(sun);
        for (Placed const& p : placed)
        {
            Float3 const inView{f32(p.centre[0]), f32(p.centre[1]), f32(p.centre[2])};
            GpuLight light = PointLight(core::TransformPoint(inView, cameraToWorld), f32(p.range));
            if (p.spot)
            {
                light.type = u32(LightType::Spot);
                // TransformPoint adds the camera's translation to whatever it is given. Taking off
                // the transformed origin cancels that part and leaves the rotated axis.
                Float3 const axis{f32(p.axis[0]), f32(p.axis[1]), f32(p.axis[2])};
                // A direction turns with the rotation rows only.
                Float3 const turned = core::TransformPoint(axis, cameraToWorld) - core::TransformPoint({}, cameraToWorld);
                light.direction = core::Normalized(turned);
                light.cosInner = 0.9f;
                light.cosOuter = f32(p.cosOuter);
            }
            scene.AddLight(light);
        }
        BindView(c.width, c.height, projection, c.view);
        ClusterBinding const binding = BuildAndRead(0, 0);
        ASSERT_TRUE(binding.Valid());
        ASSERT_EQ(binding.tilesX, tilesX);
        ASSERT_EQ(binding.tilesY, tilesY);

        auto const* records = static_cast<ClusterRecord const*>(readOffsets->Map());
        auto const* indices = static_cast<u32 const*>(readIndices->Map());
        auto listed = [&](u32 cluster, u32 light) {
            ClusterRecord const record = records[cluster];
            for (u32 k = 0; k < record.count && k < 64; ++k)
                if (indices[record.first + k] == light)
                    return true;
            return false;
        };
        u32 touches = 0;
        u32 missing = 0;
        for (u32 slice = 0; slice < 24; ++slice)
            for (u32 ty = 0; ty < tilesY; ++ty)
                for (u32 tx = 0; tx < tilesX; ++tx)
                {
                    u32 const cluster = (slice * tilesY + ty) * tilesX + tx;
                    // The last tile ends at the viewport, not at a multiple of 16: for a width of
                    // 100, tile 6 covers pixels 96 to 100.
                    f64 const x0 = tx * 16.0, x1 = std::min(f64(tx + 1) * 16.0, f64(c.width));
                    f64 const y0 = ty * 16.0, y1 = std::min(f64(ty + 1) * 16.0, f64(c.height));
                    f64 const d0 = sliceDepth(slice), d1 = sliceDepth(slice + 1);
                    for (u32 l = 0; l < placed.size(); ++l)
                    {
                        Placed const& p = placed[l];
                        // The centre inside the closed cell: back to pixel and depth.
                        f64 const depth = -p.centre[2];
                        // The centre is tested first because a light with a range of 0.004 fits
                        // between lattice points and the sampling alone could miss it.
                        bool touch = false;
                        // Depths from d0 on are at least the near plane, so the perspective
                        // divisions by depth below cannot meet a zero.
                        if (depth >= d0 && depth <= d1)
                        {
                            f64 const ndcX = c.orthographic ? p.centre[0] * projection(0, 0) + projection(3, 0)
                                                            : p.centre[0] * projection(0, 0) / depth;
                            f64 const ndcY = c.orthographic ? p.centre[1] * projection(1, 1) + projection(3, 1)
                                                            : p.centre[1] * projection(1, 1) / depth;
                            f64 const px = (ndcX + 1.0) * 0.5 * c.width;
                            f64 const py = (1.0 - ndcY) * 0.5 * c.height;
                            // The small tolerance makes up for rounding on the way to view space
                            // and back. Borders count as inside for the cells on both sides.
                            touch = px >= x0 - 1e-9 && px <= x1 + 1e-9 && py >= y0 - 1e-9 && py <= y1 + 1e-9;
                        }
                        for (u32 i = 0; i < 7 && !touch; ++i)
                            for (u32 j = 0; j < 7 && !touch; ++j)
                                for (u32 k = 0; k < 7 && !touch; ++k)
                                {
                                    // Steps 0 and 6 fall on the cell's borders, which brings in
                                    // its corners and edges. Depth is spaced by equal ratios, like
                                    // the slices themselves, so k = 6 ends at d1.
                                    std::array<f64, 3> const q = at(x0 + (x1 - x0) * i / 6.0, y0 + (y1 - y0) * j / 6.0,
                                                                    d0 * std::pow(d1 / d0, k / 6.0));
                                    f64 const v[3] = {q[0] - p.centre[0], q[1] - p.centre[1], q[2] - p.centre[2]};
                                    f64 const length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                                    if (length > p.range)
                                        continue;
                                    // At the light's own position both sides are 0, so a lattice
                                    // point on the apex of a spot counts as touched.
                                    touch = !p.spot ||
                                            v[0] * p.axis[0] + v[1] * p.axis[1] + v[2] * p.axis[2] >= p.cosOuter * length;
                                }
                        if (!touch)
                            continue;
                        ++touches;
                        if (!listed(cluster, l + 1))
                        {
                            ++missing;
                            // Reported without stopping, so that one run shows each pair of light
                            // and cluster that is absent.
                            ADD_FAILURE() << "light " << l + 1 << " (range " << p.range << ") touches cluster " << cluster
                                          << " (tile " << tx << ", " << ty << ", slice " << slice << ") but is not listed";
                        }
                    }
                }
        readOffsets->Unmap();
        readIndices->Unmap();
        EXPECT_EQ(missing, 0u);
        // Every cluster is touched by the light behind the camera; the tiny ones add their borders.
        EXPECT_GT(touches, tilesX * tilesY * 24 + 100);
    }
}

// Adds 300 lights to see the view's count stop at 256, and uses planes 0.001 and 0.5 to have both
// clamps, 0.01 and 1.01, show up in the block.
TEST_F(ClusterSystemTest, ParameterBlockAndLightLimit)
{
    for (int i = 0; i < 300; ++i)
        scene.AddLight(PointLight({f32(i), 0.0f, -5.0f}, 1.0f));
    BindView(17, 1, Float4x4::PerspectiveFovRH(1.0f, 17.0f, 0.001f, 0.5f));
    ClusterBinding const binding = BuildAndRead(1, 2);
    ASSERT_TRUE(binding.Valid());
    EXPECT_EQ(binding.tilesX, 2u);
    EXPECT_EQ(binding.tilesY, 1u);
    EXPECT_FLOAT_EQ(binding.nearZ, 0.01f);
    EXPECT_FLOAT_EQ(binding.farZ, 1.01f);
    ClusterParams const& params = system->LastParams();
    EXPECT_EQ(params.lightCount, 256u);
    EXPECT_EQ(system->LightsRing().FrameAllocatedSlots(), 256u);

    // The block as the shader reads it, word by word.
    u32 words[46] = {};
    // The copy checks offsets instead of field names. Reordering fields of ClusterParams, or
    // inserting one, shifts these words and fails the test, even where host code would still
    // compile.
    std::memcpy(words, &params, sizeof(words));
    auto asFloat = [&](u32 i)
    {
        f32 value = 0.0f;
        std::memcpy(&value, &words[i], 4);
        return value;
    };
    EXPECT_EQ(words[0], 2u);
    EXPECT_EQ(words[1], 1u);
    EXPECT_EQ(words[2], 24u);
    EXPECT_EQ(words[3], 16u);
    EXPECT_FLOAT_EQ(asFloat(4), 0.01f);
    EXPECT_FLOAT_EQ(asFloat(5), 1.01f);
    EXPECT_FLOAT_EQ(asFloat(6), binding.sliceScale);
    EXPECT_FLOAT_EQ(asFloat(7), binding.sliceBias);
    EXPECT_EQ(words[8], 256u);
    // Frame 1 of 2 begins the lights ring's second half.
    EXPECT_EQ(words[9], 2048u);
    EXPECT_EQ(words[10], 0u);
    EXPECT_EQ(words[11], 0u);
    // The view matrix fills words 12 to 27 and the inverse projection 28 to 43, 16 floats each,
    // which puts the viewport size at 44 and 45. Both are compared bit for bit, without a
    // tolerance.
    EXPECT_EQ(std::memcmp(&words[12], view.Camera().view.Data(), 64), 0);
    Float4x4 const inverse = core::Inverse(view.Camera().projection);
    EXPECT_EQ(std::memcmp(&words[28], inverse.Data(), 64), 0);
    EXPECT_EQ(words[44], 17u);
    EXPECT_EQ(words[45], 1u);
}

TEST_F(ClusterSystemTest, EmptyBindingsAndSlotGrowth)
{
    BindView(64, 64, Float4x4::OrthographicRH(10.0f, 10.0f, 0.1f, 50.0f));
    system->PrepareFrame(0);
    // View index 8 gets no build: the binding comes back empty and no pass is added, so the graph
    // stays as it was.
    ClusterBinding const beyond = system->DeclareBuild(*graph, view, 0, 8);
    EXPECT_FALSE(beyond.Valid());
    EXPECT_FALSE(beyond.offsetsHandle.IsValid());
    EXPECT_EQ(beyond.tilesX, 0u);
    EXPECT_TRUE(graph->Passes().IsEmpty());

    ClusterBinding const first = BuildAndRead(0, 0);
    ASSERT_TRUE(first.Valid());
    EXPECT_EQ(system->LastParams().orthographic, 1u);
    u32 const generation = first.generation;
    // The frame indices are all even, and with 2 frames in flight they fall on the same frame
    // slot. Only so can the buffers of later frames be compared with the first.
    BuildAndRead(2, 0);
    BindView(32, 32, Float4x4::OrthographicRH(10.0f, 10.0f, 0.1f, 50.0f));
    ClusterBinding const shrunk = BuildAndRead(4, 0);
    // 32 x 32 needs 96 clusters and fits into the buffers made for 384, so they are kept and the
    // generation does not move.
    EXPECT_EQ(shrunk.offsets, first.offsets);
    EXPECT_EQ(shrunk.generation, generation);
    BindView(128, 64, Float4x4::OrthographicRH(10.0f, 10.0f, 0.1f, 50.0f));
    ClusterBinding const grown = BuildAndRead(6, 0);
    ASSERT_TRUE(grown.Valid());
    // 128 x 64 needs 768 clusters, more than the 384 held, so new buffers are made and the
    // generation changes. The offsets buffer then has 768 * 8 = 6144 bytes.
    EXPECT_NE(grown.generation, generation);
    EXPECT_EQ(system->SlotState(0).offsetsCapacity, u64(8 * 4 * 24) * 8);
}

// An orthographic view 400 wide and 200 high over a depth of 1000 (a
// projection determinant of 5e-8) is far from singular: the inverse
// projection the cluster build reads takes the view's corners back where the
// view box has them.
TEST_F(ClusterSystemTest, AWideOrthographicViewUnprojectsToItsBox)
{
    // The determinant is the product 2/400 * 2/200 * 1/1000. It is small only because the box is
    // large, so an inverse that takes any tiny determinant for a singular matrix would fail here.
    BindView(64, 32, testing::WideOrthographicProjection());
    ASSERT_TRUE(BuildAndRead(0, 0).Valid());
    ClusterParams const& params = system->LastParams();
    Float4x4 const& inverse = params.inverseProjection;
    testing::ExpectUnprojectsToTheWideBox(inverse);
}

// Refuses allocations of `refuseFrom` bytes or more while it is set.
class LimitedAllocator final : public core::IAllocator
{
public:
    // A limit of 0 switches the refusal off. Smaller requests still pass while it is set, so that
    // only large buffers fail and the objects around them can be made.
    void* Allocate(usize size, usize alignment) override
    {
        return refuseFrom != 0 && size >= refuseFrom ? nullptr : core::DefaultAllocator().Allocate(size, alignment);
    }
    void Free(void* pointer) override { core::DefaultAllocator().Free(pointer); }
    usize refuseFrom = 0;
};

// Uses the null device, whose memory comes from the allocator handed to its backend, to make a
// ring reservation fail on demand. Frame 0 must then declare nothing, and frame 1 must recover
// without a new Initialize.
TEST(ClusterSystemRings, AFrameWhoseRingsCannotBeReservedDeclaresNothing)
{
    // Declared first so that it outlives the backend and the device, which return their memory to
    // it in the Destroy calls at the end.
    LimitedAllocator memory;
    rhi::Backend* backend = nullptr;
    ASSERT_EQ(rhi::null::CreateNullBackend(backend, memory), core::ErrorCode::Ok);
    rhi::Device* device = nullptr;
    backend->EnumerateAdapters()[0]->CreateDevice(rhi::DeviceDesc{}, device);
    ASSERT_NE(device, nullptr);
    {
        // The root of the source tree comes from the environment, with the working directory as
        // the fallback.
        char const* root = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
        std::string const data = std::string(root != nullptr ? root : ".") + "/Data";
        vfs::NativeFileSystem files(StringView(reinterpret_cast<char8_t const*>(data.data()), data.size()),
                                    core::DefaultAllocator());
        shaders::ShaderSystemHost host;
        ASSERT_TRUE(host.Initialize(*device, files, shaders::ShaderPackPolicy::CompileOnly));
        {
            // The inner scope destroys the graph, the view and the cluster system before the
            // shader host shuts down, and the host in turn goes before the device.
            ClusterSystem clusters(*device, *host.System(), 2);
            ASSERT_EQ(clusters.Initialize(), 0);
            ExtractedScene scene(core::DefaultAllocator());
            scene.AddLight(PointLight({0.0f, 0.0f, -5.0f}, 1.0f));
            ViewCamera camera;
            camera.projection = Float4x4::PerspectiveFovRH(1.2f, 1.0f, 0.1f, 100.0f);
            RenderView view(core::DefaultAllocator());
            view.Bind(scene, camera, ViewSettings{}, nullptr, rhi::TextureFormat::RGBA16Float, 64, 64);
            RenderGraph graph(core::DefaultAllocator(), device, rendergraph::RenderGraphConfig{2});
            // The lights ring's buffer (2048 lights of 64 bytes per frame in flight) cannot be had at
            // first; the next frame tries again.
            memory.refuseFrom = 2048 * 64;
            // The limit of 131072 bytes is set only now, after Initialize, so the setup itself is
            // not refused. It holds for frame 0 alone.
            for (u32 frame = 0; frame < 2; ++frame)
            {
                graph.BeginFrame(int(frame));
                clusters.PrepareFrame(frame);
                EXPECT_EQ(clusters.FrameReady(), frame == 1) << frame;
                // Called even when the frame is not ready: it has to answer with an invalid
                // binding and handle and leave the graph without a pass, while the graph's frame
                // still opens and closes normally.
                ClusterBinding const binding = clusters.DeclareBuild(graph, view, frame, 0);
                EXPECT_EQ(binding.Valid(), frame == 1) << frame;
                EXPECT_EQ(binding.offsetsHandle.IsValid(), frame == 1) << frame;
                EXPECT_EQ(graph.Passes().Size(), frame == 1 ? 1u : 0u) << frame;
                graph.EndFrame();
                // Lifts the limit after the first frame, so the reservation tried again by the
                // next PrepareFrame succeeds.
                memory.refuseFrom = 0;
            }
        }
        host.Shutdown();
    }
    device->Destroy();
    backend->Destroy();
}

} // namespace
} // namespace foundation::render
