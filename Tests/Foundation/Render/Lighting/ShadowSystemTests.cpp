// Shadow textures per frame slot, their imports, and the atlas tile clear
// drawn on lavapipe with validation on.
#include "Foundation/Render/Gpu/GpuRetireQueue.h"
#include "Foundation/Render/Lighting/ShadowSystem.h"
#include "Foundation/Render/Support/PassFixture.h"

namespace foundation::render
{
namespace
{

using namespace testing;

// Each test gets a ShadowSystem with two frame slots and the retire queue it was handed, on top of
// the device, shaders and graph that PassTest provides.
class ShadowSystemTest : public PassTest
{
public:
    void SetUp() override
    {
        PassTest::SetUp();
        // A return inside the base SetUp ends only that function, so a null device has to be
        // caught here again before it is dereferenced; system then stays null.
        if (device == nullptr)
            return;
        retire.Initialize(device, 2);
        system = std::make_unique<ShadowSystem>(*device, 2);
        system->SetRetireQueue(&retire);
        ASSERT_EQ(system->Initialize(), 0);
    }

    void ReleasePasses() override
    {
        // The system holds a pointer to the queue, so it goes first while the queue is alive, and
        // the flush after it also covers whatever its destruction leaves there.
        system.reset();
        retire.Flush();
    }

    // Declared before system, so that the reverse order of member destruction also ends the system
    // before its queue.
    GpuRetireQueue retire;
    std::unique_ptr<ShadowSystem> system;
};

TEST_F(ShadowSystemTest, ResolutionsAreClamped)
{
    struct Case
    {
        u32 cascade, tile, wantCascade, wantTile;
    };
    // The first two rows cross one lower and one upper limit each: cascades stay within 256 to
    // 4096, tiles within 128 to 1024. The last row is in range and passes through unchanged.
    Case const cases[] = {{100, 2000, 256, 1024}, {5000, 64, 4096, 128}, {2048, 256, 2048, 256}};
    for (Case const& c : cases)
    {
        system->SetResolutions(c.cascade, c.tile);
        EXPECT_EQ(system->Resolution(), c.wantCascade);
        EXPECT_EQ(system->AtlasTileResolution(), c.wantTile);
        // The atlas is four tiles on a side, which gives the 16 tiles of capacity below; a tile of
        // 1024 makes it 4096 wide.
        EXPECT_EQ(system->AtlasResolution(), 4 * c.wantTile);
    }
    EXPECT_EQ(system->AtlasTileCapacity(), 16u);
    EXPECT_EQ(system->CascadeCount(), 4u);
    EXPECT_EQ(system->Format(), rhi::TextureFormat::Depth32Float);
}

TEST_F(ShadowSystemTest, CascadeLayersGrowAndFollowTheResolution)
{
    system->SetResolutions(256, 128);
    struct Case
    {
        u32 viewCount, layers;
    };
    // A slot keeps its largest array: 0 and 1 views ask 4 layers, 6 views 16.
    Case const cases[] = {{0, 4}, {1, 4}, {2, 8}, {1, 8}, {6, 16}};
    u64 generation = system->Generation();
    for (Case const& c : cases)
    {
        rhi::TextureView* view = system->PrepareFrame(0, c.viewCount);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(system->SampleView(0), view);
        EXPECT_EQ(system->Cascades(0).layers, c.layers) << c.viewCount;
    }
    // Only the requests for 0, 2 and 6 views make a new array (4, 8, then 16 layers). The other
    // two fit the array already there and must leave the generation alone.
    EXPECT_EQ(system->Generation(), generation + 3);
    // The other frame slot has its own array.
    EXPECT_EQ(system->SampleView(1), nullptr);
    generation = system->Generation();
    system->SetResolutions(512, 128);
    // The largest-array rule holds only while the resolution stays the same: the array rebuilt at
    // 512 is sized for this one view and falls from 16 layers to 4.
    ASSERT_NE(system->PrepareFrame(0, 1), nullptr);
    EXPECT_EQ(system->Cascades(0).resolution, 512u);
    EXPECT_EQ(system->Cascades(0).layers, 4u);
    EXPECT_EQ(system->Generation(), generation + 1);

    ASSERT_NE(system->PrepareAtlas(1), nullptr);
    EXPECT_EQ(system->Atlas(1).layers, 2u);
    EXPECT_EQ(system->AtlasGeneration(), 1u);
    // Generation counts new atlases as well as new cascade arrays: one step for the array at 512
    // and one for this atlas.
    EXPECT_EQ(system->Generation(), generation + 2);
    ASSERT_NE(system->PrepareAtlas(1), nullptr);
    EXPECT_EQ(system->AtlasGeneration(), 1u);
    // The cascade size stays at 512, so only the tile size changes and the atlas has to be
    // rebuilt.
    system->SetResolutions(512, 256);
    ASSERT_NE(system->PrepareAtlas(1), nullptr);
    EXPECT_EQ(system->AtlasGeneration(), 2u);
    // The atlas record holds the tile size, not the side of 1024 that AtlasResolution returns for
    // it.
    EXPECT_EQ(system->Atlas(1).resolution, 256u);
}

TEST_F(ShadowSystemTest, ImportsStartUndefinedThenDepthRead)
{
    // Nothing has been prepared for slot 0 yet, so there is no texture to import and the handles
    // must come back invalid.
    EXPECT_FALSE(system->ImportTarget(*graph, 0).IsValid());
    EXPECT_FALSE(system->ImportAtlas(*graph, 0).IsValid());
    system->SetResolutions(256, 128);
    ASSERT_NE(system->PrepareFrame(0, 1), nullptr);
    ASSERT_NE(system->PrepareAtlas(0), nullptr);
    // Both rounds import the same textures of slot 0 and no pass uses them in between, so the
    // state must move on through the import and the end of the frame alone.
    for (u32 frame = 0; frame < 2; ++frame)
    {
        graph->BeginFrame(int(frame));
        RGHandle const map = system->ImportTarget(*graph, 0);
        RGHandle const atlas = system->ImportAtlas(*graph, 0);
        ASSERT_TRUE(map.IsValid());
        ASSERT_TRUE(atlas.IsValid());
        rhi::ResourceState const expected = frame == 0 ? rhi::ResourceState::Undefined : rhi::ResourceState::DepthRead;
        EXPECT_EQ(u32(graph->GetResourceState(map)), u32(expected));
        EXPECT_EQ(u32(graph->GetResourceState(atlas)), u32(expected));
        EXPECT_EQ(graph->GetResource(u8"shadow.map"), map);
        EXPECT_EQ(graph->GetResource(u8"shadow.atlas"), atlas);
        graph->EndFrame();
    }
}

TEST_F(ShadowSystemTest, TileClearResetsOnlyItsViewport)
{
    // Without a shader system there is nothing to build the pipeline from, and the getter answers
    // null.
    ShadowSystem bare(*device, 2);
    EXPECT_EQ(bare.TileClearPipeline(), nullptr);
    system->SetShaderSystem(shaders);
    rhi::RenderPipeline* pipeline = system->TileClearPipeline();
    ASSERT_NE(pipeline, nullptr);
    EXPECT_EQ(system->TileClearPipeline(), pipeline);

    // A 64 x 64 depth target at 1 with the second tile of the top row reset.
    OwnedTexture depth = MakeTexture(rhi::TextureFormat::Depth32Float, 64, 64,
                                     rhi::TextureUsage::DepthStencil | rhi::TextureUsage::CopySrc);
    rhi::BufferDesc desc;
    desc.size = 64 * 64 * 4;
    desc.usage = rhi::BufferUsage::CopyDst;
    desc.memory = rhi::MemoryLocation::GpuToCpu;
    desc.label = u8"depth readback";
    rhi::Buffer* readback = nullptr;
    ASSERT_EQ(device->CreateBuffer(desc, readback), core::ErrorCode::Ok);
    Frame(
        [&](RGHandle)
        {
            RGHandle const handle = graph->ImportTarget(u8"depth", depth.texture, depth.view,
                                                        rhi::ResourceState::CopySrc, rhi::ResourceState::Undefined);
            RGHandle const out = graph->ImportBuffer(u8"depth out", readback);
            rendergraph::PassBuilder(*graph->AddPass(u8"tile clear", rendergraph::RGPassType::Render))
                .SetDepthTarget(handle, rhi::LoadOp::Clear, rhi::StoreOp::Store, 1.0f)
                .NeverCull()
                .SetExecute(
                    [pipeline](rhi::RenderPassEncoder& encoder)
                    {
                        // Viewport and scissor name the same square, x 16 to 31 and y 0 to 15. The
                        // draw binds no vertex buffer, so the three vertices come from the shader.
                        encoder.SetViewport(16.0f, 0.0f, 16.0f, 16.0f, 0.0f, 1.0f);
                        encoder.SetScissor(16, 0, 16, 16);
                        encoder.SetPipeline(pipeline);
                        encoder.Draw(3, 1, 0, 0);
                    });
            rhi::Texture* texture = depth.texture;
            rendergraph::PassBuilder(*graph->AddPass(u8"depth copy", rendergraph::RGPassType::Copy))
                .HasSideEffects()
                .CopySrc(handle)
                .CopyDst(out)
                .SetCopyExecute(
                    [texture, readback](rhi::CommandEncoder& commands)
                    {
                        rhi::BufferTextureCopyRegion region;
                        region.bytesPerRow = 64 * 4;
                        region.rowsPerImage = 64;
                        region.extent = {64, 64, 1};
                        commands.CopyTextureToBuffer(texture, readback, region);
                    });
        });
    auto const* values = static_cast<f32 const*>(readback->Map());
    struct Probe
    {
        u32 x, y;
        f32 depth;
    };
    // Two opposite corners and the middle of the tile must read 0. The texels just left, right and
    // below it must keep the cleared 1, as must the far corner of the bottom row.
    Probe const probes[] = {{16, 0, 0.0f}, {31, 15, 0.0f}, {24, 8, 0.0f}, {15, 0, 1.0f},
                            {32, 8, 1.0f}, {24, 16, 1.0f}, {0, 63, 1.0f}};
    for (Probe const& p : probes)
        EXPECT_EQ(values[p.y * 64 + p.x], p.depth) << p.x << "," << p.y;
    readback->Unmap();
    device->DestroyBuffer(readback);
}

} // namespace
} // namespace foundation::render
