// Hot reload on the machine's Vulkan driver: a host over a temporary data
// root compiles the fixture shaders, the pipeline-state cache builds a real
// pipeline that draws, an edit of a stage file reaches the shader's version
// at the 60th pump, and the cache's new pipeline draws the edited shader
// while the old one is retired for the frames in flight. The validated run
// fails on any validation message.
#include "Foundation/Materials/PipelineCache/PipelineStateCache.h"
#include "Foundation/Rhi/Vulkan/VulkanTestSupport.h"
#include "Foundation/Shaders/System/Host.h"
#include "Foundation/Shaders/System/SystemTestSupport.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Support/ScopedEnvironment.h"
#include "Support/TempFolder.h"

#include <array>
#include <cstring>

namespace foundation::shaders
{
namespace
{

using namespace testing;
using materials::PipelineConfig;
using materials::PipelineStateCache;

// Renders one oversized triangle off screen and reads back its centre pixel, so the colour tells
// which version of the fixture pixel shader the GPU ran. The fixture sets up a shader host over a
// private copy of the shaders, along with the target, vertex and readback resources; the test adds
// the pipeline cache on top. Control alternates between pumping the shader system for file
// changes, asking the cache for a pipeline with an unchanged config, and drawing with what it
// returns. The first draw differs from later ones because the textures keep their states between
// draws.
constexpr u32 kSize = 32;

// The mesh layout's vertex: position, normal, uv, colour (RGBA8), tangent.
struct MeshVertex
{
    f32 position[3];
    f32 normal[3];
    f32 uv[2];
    u8 color[4];
    f32 tangent[4];
};
// 12 + 12 + 8 + 4 + 16 bytes, with no padding. Draw reads the buffer with the pipeline's own
// vertex layout, so a changed size here would shift the attributes of the second and third
// vertices.
static_assert(sizeof(MeshVertex) == 52);

// The fixture shaders pass the vertex colour through: red here.
MeshVertex Corner(f32 x, f32 y)
{
    // Depth 0.5 lies above the cleared 0, so the triangle passes the reversed depth test.
    return MeshVertex{{x, y, 0.5f}, {1.0f, 1.0f, 1.0f}, {1.0f, 0.0f}, {255, 0, 0, 255}, {0.0f, 0.0f, 0.0f, 0.0f}};
}

// The edited pixel shader swaps red and green.
std::string const kEditedFragment = "float4 main(float4 position : SV_Position, float4 color : COLOR0) : SV_Target0\n"
                                    "{\n"
                                    "    return float4(color.g, color.r, color.b, 1.0);\n"
                                    "}\n";

// Owns the GPU objects as raw pointers that TearDown destroys by hand. The cache stays empty until
// a test creates it, since it needs the running host's shader system.
class ShaderSystemVulkanTest : public rhi::vk::testing::VulkanTest
{
protected:
    void SetUp() override
    {
        VulkanTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be checked again before the device is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_folder = foundation::testing::MakeTemporaryFolder("shader-reload");
        ASSERT_FALSE(m_folder.empty());
        // The test overwrites a shader file, so it works on a copy and leaves the source tree's
        // fixtures unchanged.
        CopyFixtureShaders(m_folder);
        m_fileSystem = std::make_unique<vfs::NativeFileSystem>(View(m_folder), core::DefaultAllocator());
        ASSERT_TRUE(m_host.Initialize(*m_device, *m_fileSystem, ShaderPackPolicy::Auto));
        // With a pack in use the shaders would not come from the files the test edits.
        ASSERT_FALSE(m_host.UsingPack());

        m_layout = makePipelineLayout({}, {});
        m_target = makeTexture(rhi::TextureFormat::BGRA8Unorm, kSize, kSize,
                               rhi::TextureUsage::RenderTarget | rhi::TextureUsage::CopySrc);
        m_depth = makeTexture(rhi::TextureFormat::Depth32Float, kSize, kSize, rhi::TextureUsage::DepthStencil);
        ASSERT_EQ(m_device->CreateTextureView(m_target, rhi::TextureViewDesc{}, m_targetView), rhi::ErrorCode::Ok);
        ASSERT_EQ(m_device->CreateTextureView(m_depth, rhi::TextureViewDesc{}, m_depthView), rhi::ErrorCode::Ok);
        // The long edge runs from (3, -1) to (-1, 3) through (1, 1), so this one triangle covers
        // the whole clip square from -1 to 1.
        std::vector<MeshVertex> const triangle = {Corner(-1.0f, -1.0f), Corner(3.0f, -1.0f), Corner(-1.0f, 3.0f)};
        m_vertices = makeBuffer(sizeof(MeshVertex) * triangle.size(), rhi::BufferUsage::Vertex,
                                rhi::MemoryLocation::CpuToGpu);
        ASSERT_NE(m_vertices, nullptr);
        std::memcpy(m_vertices->Map(), triangle.data(), sizeof(MeshVertex) * triangle.size());
        m_vertices->Unmap();
        m_readback = makeBuffer(u64(kSize) * kSize * 4, rhi::BufferUsage::CopyDst, rhi::MemoryLocation::GpuToCpu);
        m_pool = makePool();
        ASSERT_NE(m_pool, nullptr);
    }
    void TearDown() override
    {
        // The device is null when the base SetUp stopped before creating one; the folder below is
        // still handled separately.
        if (m_device != nullptr)
        {
            // The cache was built on the host's system and the device, so it goes before both. The
            // host in turn goes before the file system it was initialised with.
            m_cache.reset();
            m_host.Shutdown();
            m_device->DestroyCommandPool(m_pool);
            m_device->DestroyBuffer(m_readback);
            m_device->DestroyBuffer(m_vertices);
            m_device->DestroyTextureView(m_depthView);
            m_device->DestroyTextureView(m_targetView);
            m_device->DestroyTexture(m_depth);
            m_device->DestroyTexture(m_target);
            m_device->DestroyPipelineLayout(m_layout);
        }
        m_fileSystem.reset();
        if (!m_folder.empty())
        {
            std::error_code error;
            // The error_code overload reports failure without throwing, so a file that can't be
            // removed does not fail the test.
            std::filesystem::remove_all(m_folder, error);
        }
        VulkanTest::TearDown();
    }

    // Draws the triangle over the whole target and returns the centre pixel as B, G, R, A.
    std::array<u8, 4> Draw(rhi::RenderPipeline* pipeline, bool first)
    {
        rhi::CommandEncoder* encoder = nullptr;
        EXPECT_EQ(m_pool->CreateEncoder(encoder), rhi::kStatusOk);
        // An earlier call leaves the target in CopySrc, so only the very first draw may name
        // Undefined as the old state. Passing the wrong `first` would misstate the texture's state
        // to the driver.
        rhi::ResourceState const from = first ? rhi::ResourceState::Undefined : rhi::ResourceState::CopySrc;
        encoder->TransitionTexture(m_target, from, rhi::ResourceState::RenderTarget);
        encoder->TransitionTexture(m_depth, first ? rhi::ResourceState::Undefined : rhi::ResourceState::DepthWrite,
                                   rhi::ResourceState::DepthWrite);
        rhi::RenderPassDesc pass;
        pass.colorAttachments[0].view = m_targetView;
        // Blue matches neither expected result: a triangle that failed to draw would read back as
        // 255, 0, 0, 255.
        pass.colorAttachments[0].clearValue = rhi::ClearColor{0.0f, 0.0f, 1.0f, 1.0f};
        pass.colorAttachmentCount = 1;
        pass.depthStencilAttachment = rhi::RenderPassDepthStencilAttachment{};
        pass.depthStencilAttachment->view = m_depthView;
        // Reversed depth: cleared to the far value 0, nearer passes with greater.
        pass.depthStencilAttachment->depthClearValue = 0.0f;
        rhi::RenderPassEncoder* recorder = encoder->BeginRenderPass(pass);
        recorder->SetViewport(0, 0, f32(kSize), f32(kSize), 0, 1);
        recorder->SetScissor(0, 0, kSize, kSize);
        recorder->SetPipeline(pipeline);
        recorder->SetVertexBuffer(0, m_vertices, 0);
        recorder->Draw(3, 1, 0, 0);
        recorder->End();
        encoder->TransitionTexture(m_target, rhi::ResourceState::RenderTarget, rhi::ResourceState::CopySrc);
        rhi::BufferTextureCopyRegion region;
        // Rows are tightly packed at 32 * 4 = 128 bytes, which the readback buffer's size and the
        // pixel offset below both rely on.
        region.bytesPerRow = kSize * 4;
        region.rowsPerImage = kSize;
        region.extent = {kSize, kSize, 1};
        encoder->CopyTextureToBuffer(m_target, m_readback, region);
        // The copy must have finished before the encoder is destroyed, the pool reset and the
        // buffer mapped.
        runAndWait(encoder);
        m_pool->DestroyEncoder(encoder);
        m_pool->Reset();
        std::array<u8, 4> pixel{};
        u8 const* mapped = static_cast<u8 const*>(m_readback->Map());
        // Row 16, column 16: (16 * 32 + 16) * 4 = byte 2112 of 4096.
        std::memcpy(pixel.data(), mapped + (kSize / 2 * kSize + kSize / 2) * 4, 4);
        return pixel;
    }

    // A member initialiser, so it takes effect before SetUp initialises the host.
    foundation::testing::ScopedEnvironment m_noPack{ShaderSystemHost::kPackEnvironmentVariable, nullptr};
    std::string m_folder;
    std::unique_ptr<vfs::NativeFileSystem> m_fileSystem;
    ShaderSystemHost m_host;
    std::unique_ptr<PipelineStateCache> m_cache;
    rhi::PipelineLayout* m_layout = nullptr;
    rhi::Texture* m_target = nullptr;
    rhi::Texture* m_depth = nullptr;
    rhi::TextureView* m_targetView = nullptr;
    rhi::TextureView* m_depthView = nullptr;
    rhi::Buffer* m_vertices = nullptr;
    rhi::Buffer* m_readback = nullptr;
    rhi::CommandPool* m_pool = nullptr;
};

TEST_F(ShaderSystemVulkanTest, AnEditedStageFileReloadsAndTheCacheRetiresTheOldPipeline)
{
    EXPECT_EQ(m_device->BackendType(), rhi::DeviceBackend::Vulkan);
    ShaderSystem& system = *m_host.System();
    // The 2 is the number of TickRetired calls a replaced pipeline survives, as the counts at the
    // end check.
    m_cache = std::make_unique<PipelineStateCache>(system, *m_device, 2);
    PipelineConfig config = PipelineConfig::ForOpaqueMesh(u8"mesh", 0);
    // Without culling, the triangle's winding can't decide whether it is drawn.
    config.cull = materials::CullModeConfig::None;

    rhi::RenderPipeline* const before = m_cache->GetPipeline(config, m_layout, rhi::TextureFormat::Undefined);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(Draw(before, true), (std::array<u8, 4>{0, 0, 255, 255}));

    WriteFile(m_folder + "/Engine/Shaders/mesh.ps.hlsl", kEditedFragment);
    // Covers pumps 1 to 59. None may report a reload, and the cache must keep returning the same
    // pipeline although the file has already changed.
    for (int frame = 1; frame < 60; ++frame)
    {
        ASSERT_EQ(system.PumpReloads(), 0u) << "frame " << frame;
        m_cache->TickRetired();
        ASSERT_EQ(m_cache->GetPipeline(config, m_layout, rhi::TextureFormat::Undefined), before);
    }
    EXPECT_EQ(system.Version(u8"mesh"), 0u);
    EXPECT_EQ(system.PumpReloads(), 1u);
    EXPECT_EQ(system.Version(u8"mesh"), 1u);

    rhi::RenderPipeline* const after = m_cache->GetPipeline(config, m_layout, rhi::TextureFormat::Undefined);
    ASSERT_NE(after, nullptr);
    // The old pipeline is still held in the retired list, so its address can't have been reused
    // and differing pointers prove a new object.
    EXPECT_NE(after, before);
    EXPECT_EQ(m_cache->RetiredCount(), 1u);
    EXPECT_EQ(m_cache->Size(), 1u);
    // Vertex red (1, 0, 0) becomes (0, 1, 0) after the swap, read back as B 0, G 255, R 0.
    EXPECT_EQ(Draw(after, false), (std::array<u8, 4>{0, 255, 0, 255}));

    m_cache->TickRetired();
    EXPECT_EQ(m_cache->RetiredCount(), 1u);
    m_cache->TickRetired();
    EXPECT_EQ(m_cache->RetiredCount(), 0u);
    // Draws once more after the old pipeline has left the list, to show that the current one still
    // works.
    EXPECT_EQ(Draw(after, false), (std::array<u8, 4>{0, 255, 0, 255}));
}

} // namespace
} // namespace foundation::shaders
