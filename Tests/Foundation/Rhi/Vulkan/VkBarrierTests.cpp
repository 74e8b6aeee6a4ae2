/*
 * Pins down how resource states become Vulkan barriers, first as pure functions and then through a
 * recorded command encoder. The table tests compare stages, accesses and layouts for each state,
 * and then what is left of them on compute and transfer queues; a small geometry test covers
 * viewports and render areas. The fixture tests record barriers and read back the last batch kept
 * by the command pool, along with the layout each texture tracks per mip and layer. That tracking
 * carries over from one barrier to the next, so the order of the record calls within a test
 * matters.
 */
#include "Foundation/Rhi/Vulkan/VkBarriers.h"
#include "Foundation/Rhi/Vulkan/VkCommandEncoder.h"
#include "Foundation/Rhi/Vulkan/VkCommandPool.h"
#include "VulkanTestSupport.h"

namespace foundation::rhi::vk::testing
{
namespace
{

// Wider than shaders alone: the graphics half takes in every graphics stage, so that one mask
// serves a resource read in any of them.
constexpr VkPipelineStageFlags2 kShaders =
    VK_PIPELINE_STAGE_2_ALL_GRAPHICS_BIT | VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT;
// Depth may be tested before or after the fragment shader, so a depth access has to name both
// stages.
constexpr VkPipelineStageFlags2 kTests =
    VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT;

// Checks stageAccessOf and layoutOf against a written-out table, so that a change to any mapping
// shows up as a failing row.
TEST(VkBarrierTable, EveryStateNamesItsStagesAccessesAndLayout)
{
    struct Row
    {
        ResourceState state;
        VkPipelineStageFlags2 stages;
        VkAccessFlags2 accesses;
        VkImageLayout layout;
    };
    // States that belong to buffers or name no use of an image give the UNDEFINED layout. In the
    // combined rows at the end, TopOfPipe adds no stage once CopySrc is there, whereas Present
    // keeps its bottom-of-pipe stage beside RenderTarget. The layout follows priority: Present
    // beats RenderTarget, ShaderRead beats CopySrc, and CopyDst beats General.
    Row const rows[] = {
        {ResourceState::Undefined, VK_PIPELINE_STAGE_2_TOP_OF_PIPE_BIT, 0, VK_IMAGE_LAYOUT_UNDEFINED},
        {ResourceState::VertexBuffer, VK_PIPELINE_STAGE_2_VERTEX_INPUT_BIT, VK_ACCESS_2_VERTEX_ATTRIBUTE_READ_BIT,
         VK_IMAGE_LAYOUT_UNDEFINED},
        {ResourceState::IndexBuffer, VK_PIPELINE_STAGE_2_INDEX_INPUT_BIT, VK_ACCESS_2_INDEX_READ_BIT,
         VK_IMAGE_LAYOUT_UNDEFINED},
        {ResourceState::UniformBuffer, kShaders, VK_ACCESS_2_UNIFORM_READ_BIT, VK_IMAGE_LAYOUT_UNDEFINED},
        {ResourceState::ShaderRead, kShaders, VK_ACCESS_2_SHADER_READ_BIT, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
        {ResourceState::ShaderWrite, kShaders, VK_ACCESS_2_SHADER_WRITE_BIT, VK_IMAGE_LAYOUT_GENERAL},
        {ResourceState::RenderTarget, VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
         VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT,
         VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL},
        {ResourceState::DepthWrite, kTests,
         VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
         VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL},
        {ResourceState::DepthRead, kTests | kShaders,
         VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_2_SHADER_READ_BIT,
         VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL},
        {ResourceState::IndirectArgument, VK_PIPELINE_STAGE_2_DRAW_INDIRECT_BIT, VK_ACCESS_2_INDIRECT_COMMAND_READ_BIT,
         VK_IMAGE_LAYOUT_UNDEFINED},
        {ResourceState::CopySrc, VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_READ_BIT,
         VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL},
        {ResourceState::CopyDst, VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT,
         VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL},
        {ResourceState::Present, VK_PIPELINE_STAGE_2_BOTTOM_OF_PIPE_BIT, 0, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR},
        {ResourceState::TopOfPipe, VK_PIPELINE_STAGE_2_TOP_OF_PIPE_BIT, 0, VK_IMAGE_LAYOUT_UNDEFINED},
        {ResourceState::General, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT,
         VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT, VK_IMAGE_LAYOUT_GENERAL},
        {ResourceState::AccelStructRead,
         VK_PIPELINE_STAGE_2_RAY_TRACING_SHADER_BIT_KHR | VK_PIPELINE_STAGE_2_ACCELERATION_STRUCTURE_BUILD_BIT_KHR,
         VK_ACCESS_2_ACCELERATION_STRUCTURE_READ_BIT_KHR, VK_IMAGE_LAYOUT_UNDEFINED},
        {ResourceState::AccelStructWrite, VK_PIPELINE_STAGE_2_ACCELERATION_STRUCTURE_BUILD_BIT_KHR,
         VK_ACCESS_2_ACCELERATION_STRUCTURE_WRITE_BIT_KHR, VK_IMAGE_LAYOUT_UNDEFINED},
        // Bits combine: stages and accesses are OR-ed, the layout is the first in priority.
        {ResourceState::VertexBuffer | ResourceState::IndexBuffer,
         VK_PIPELINE_STAGE_2_VERTEX_INPUT_BIT | VK_PIPELINE_STAGE_2_INDEX_INPUT_BIT,
         VK_ACCESS_2_VERTEX_ATTRIBUTE_READ_BIT | VK_ACCESS_2_INDEX_READ_BIT, VK_IMAGE_LAYOUT_UNDEFINED},
        {ResourceState::TopOfPipe | ResourceState::CopySrc, VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT,
         VK_ACCESS_2_TRANSFER_READ_BIT, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL},
        {ResourceState::Present | ResourceState::RenderTarget,
         VK_PIPELINE_STAGE_2_BOTTOM_OF_PIPE_BIT | VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
         VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT,
         VK_IMAGE_LAYOUT_PRESENT_SRC_KHR},
        {ResourceState::ShaderRead | ResourceState::CopySrc, kShaders | VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT,
         VK_ACCESS_2_SHADER_READ_BIT | VK_ACCESS_2_TRANSFER_READ_BIT, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
        {ResourceState::CopyDst | ResourceState::General,
         VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT | VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT,
         VK_ACCESS_2_TRANSFER_WRITE_BIT | VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT,
         VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL},
    };
    for (Row const& row : rows)
    {
        // States are bit flags, so a failing row is named in hexadecimal, where combined bits are
        // easy to read.
        SCOPED_TRACE(::testing::Message() << "state 0x" << std::hex << u32(row.state));
        VkStageAccess const value = stageAccessOf(row.state);
        EXPECT_EQ(value.stages, row.stages);
        EXPECT_EQ(value.accesses, row.accesses);
        // A colour format with sampled usage keeps the depth rule out of this table; the next test
        // covers it.
        EXPECT_EQ(layoutOf(row.state, TextureFormat::RGBA8Unorm, TextureUsage::Sampled), row.layout);
    }
}

TEST(VkBarrierTable, DepthTexturesAreReadInTheirSampledLayout)
{
    // Both usages together are what select the depth read-only layout; the loop then drops the
    // attachment bit to show the result change.
    TextureUsage const attachment = TextureUsage::DepthStencil | TextureUsage::Sampled;
    for (TextureFormat format :
         {TextureFormat::Depth16Unorm, TextureFormat::Depth24Plus, TextureFormat::Depth24PlusStencil8,
          TextureFormat::Depth32Float, TextureFormat::Depth32FloatStencil8})
    {
        SCOPED_TRACE(u32(format));
        EXPECT_EQ(layoutOf(ResourceState::ShaderRead, format, attachment),
                  VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL);
        // Vulkan allows that layout only on depth attachments; descriptors name the same.
        EXPECT_EQ(layoutOf(ResourceState::ShaderRead, format, TextureUsage::Sampled),
                  VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    }
    // A stencil-only format keeps the plain shader layout even when it is used as an attachment.
    EXPECT_EQ(layoutOf(ResourceState::ShaderRead, TextureFormat::Stencil8, attachment),
              VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
}

// Feeds the result of stageAccessOf through maskForQueue, which strips what the queue type cannot
// execute.
TEST(VkBarrierTable, ComputeAndTransferQueuesKeepOnlyWhatTheyCanWaitOn)
{
    struct Case
    {
        QueueType queue;
        ResourceState state;
        VkPipelineStageFlags2 stages;
        VkAccessFlags2 accesses;
    };
    // ShaderRead on a compute queue loses its graphics stages and keeps the compute shader stage
    // with its access. When nothing usable is left, as for RenderTarget on compute or ShaderRead
    // on transfer, the mask becomes all commands with no access, because an empty stage mask would
    // wait on nothing. The pipe ends and General pass through unchanged, and so does RenderTarget
    // on a graphics queue.
    Case const cases[] = {
        {QueueType::Compute, ResourceState::RenderTarget, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, 0},
        {QueueType::Compute, ResourceState::ShaderRead, VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT,
         VK_ACCESS_2_SHADER_READ_BIT},
        {QueueType::Compute, ResourceState::VertexBuffer, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, 0},
        {QueueType::Compute, ResourceState::IndirectArgument, VK_PIPELINE_STAGE_2_DRAW_INDIRECT_BIT,
         VK_ACCESS_2_INDIRECT_COMMAND_READ_BIT},
        {QueueType::Compute, ResourceState::Undefined, VK_PIPELINE_STAGE_2_TOP_OF_PIPE_BIT, 0},
        {QueueType::Compute, ResourceState::AccelStructWrite, VK_PIPELINE_STAGE_2_ACCELERATION_STRUCTURE_BUILD_BIT_KHR,
         VK_ACCESS_2_ACCELERATION_STRUCTURE_WRITE_BIT_KHR},
        {QueueType::Transfer, ResourceState::ShaderRead, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, 0},
        {QueueType::Transfer, ResourceState::CopyDst, VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT,
         VK_ACCESS_2_TRANSFER_WRITE_BIT},
        {QueueType::Transfer, ResourceState::General, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT,
         VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT},
        {QueueType::Transfer, ResourceState::Present, VK_PIPELINE_STAGE_2_BOTTOM_OF_PIPE_BIT, 0},
        {QueueType::Graphics, ResourceState::RenderTarget, VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
         VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "queue " << u32(c.queue) << ", state 0x" << std::hex << u32(c.state));
        VkStageAccess const masked = maskForQueue(stageAccessOf(c.state), c.queue);
        EXPECT_EQ(masked.stages, c.stages);
        EXPECT_EQ(masked.accesses, c.accesses);
    }
}

TEST(VkPassGeometry, ViewportsAreFlippedAndRenderAreasAreAtLeastOnePixel)
{
    // The flip starts at the bottom edge and uses a negative height, which turns Vulkan's downward
    // y axis upward.
    VkViewport const viewport = flippedViewport(0, 0, 800, 600, 0, 1);
    EXPECT_EQ(viewport.x, 0.0f);
    EXPECT_EQ(viewport.y, 600.0f);
    EXPECT_EQ(viewport.width, 800.0f);
    EXPECT_EQ(viewport.height, -600.0f);
    EXPECT_EQ(viewport.minDepth, 0.0f);
    EXPECT_EQ(viewport.maxDepth, 1.0f);
    // With a non-zero origin, y becomes 20 + 40 = 60 and the height -40, so the viewport still
    // covers rows 20 to 60. The depth range is not flipped.
    VkViewport const offset = flippedViewport(10, 20, 30, 40, 0.25f, 0.75f);
    EXPECT_EQ(offset.y, 60.0f);
    EXPECT_EQ(offset.height, -40.0f);

    // Vulkan does not accept an empty render area, so a pass without attachments still gets one
    // pixel each way.
    RenderPassDesc nothing;
    EXPECT_EQ(renderAreaOf(nothing).width, 1u);
    EXPECT_EQ(renderAreaOf(nothing).height, 1u);
    // One attachment is counted but left at its defaults, so there is no view to take a size from.
    RenderPassDesc nullColour;
    nullColour.colorAttachmentCount = 1;
    EXPECT_EQ(renderAreaOf(nullColour).width, 1u);
    // The same fallback has to hold when a depth attachment is present without a view.
    RenderPassDesc depthWithoutView;
    depthWithoutView.depthStencilAttachment = RenderPassDepthStencilAttachment{};
    EXPECT_EQ(renderAreaOf(depthWithoutView).height, 1u);
}

// Barriers go through a real encoder, and the batch it recorded last is what
// the tests read; at the end the work runs, so that the layer checks every
// old layout against the layout the image is really in.
class VkBarrierTest : public VulkanTest
{
protected:
    void SetUp() override
    {
        VulkanTest::SetUp();
        // The base fixture can return without a device, and the members below then stay null,
        // which TearDown checks for.
        if (m_device == nullptr)
            return;
        m_pool = makePool();
        ASSERT_NE(m_pool, nullptr);
        ASSERT_EQ(m_pool->CreateEncoder(m_encoder), kStatusOk);
    }
    // The order matters: the recorded work has to finish before the encoder, its pool and the
    // textures named in its barriers are destroyed, and the device goes last, with the base
    // fixture.
    void TearDown() override
    {
        if (m_device != nullptr)
        {
            // The encoder is null if SetUp stopped before creating it.
            if (m_encoder != nullptr)
            {
                runAndWait(m_encoder);
                m_pool->DestroyEncoder(m_encoder);
            }
            m_device->DestroyCommandPool(m_pool);
            for (Texture*& texture : m_textures)
                m_device->DestroyTexture(texture);
        }
        VulkanTest::TearDown();
    }

    // Makes a 16 by 16 texture that the fixture destroys in TearDown, so tests must not destroy it
    // themselves. That size has room for five mips (16, 8, 4, 2, 1), more than any test here asks
    // for.
    Texture* makeTexture(TextureFormat format, u32 mips, u32 layers, TextureUsage usage)
    {
        TextureDesc desc;
        desc.format = format;
        desc.width = 16;
        desc.height = 16;
        desc.mipLevels = mips;
        desc.arrayLayers = layers;
        desc.usage = usage;
        Texture* texture = nullptr;
        EXPECT_EQ(m_device->CreateTexture(desc, texture), ErrorCode::Ok);
        m_textures.push_back(texture);
        return texture;
    }

    // Records one barrier and returns the image barriers it turned into, which may be none, one or
    // several depending on the tracked layouts. The result is a copy because the pool reuses its
    // batch, and the next Barrier call replaces the contents.
    std::vector<VkImageMemoryBarrier2> record(TextureBarrier const& barrier)
    {
        BarrierGroup group;
        // The span only points at the caller's barrier, which has to live until Barrier returns.
        group.textures = Span<TextureBarrier const>(&barrier, 1);
        m_encoder->Barrier(group);
        VkBarrierBatch const& batch = static_cast<VkCommandPoolImpl*>(m_pool)->barrierBatch();
        return std::vector<VkImageMemoryBarrier2>(batch.images.begin(), batch.images.end());
    }

    CommandPool* m_pool = nullptr;
    CommandEncoder* m_encoder = nullptr;
    // Textures handed out by makeTexture, kept here for TearDown.
    std::vector<Texture*> m_textures;
};

TEST_F(VkBarrierTest, AFreshTextureWaitsOnAnyEarlierWriteAndLeavesUndefined)
{
    Texture* texture = makeTexture(TextureFormat::RGBA8Unorm, 1, 1, TextureUsage::RenderTarget | TextureUsage::Sampled);
    // The before state claims ShaderRead, but the texture has never been used. The checks below
    // show that the tracked UNDEFINED layout wins over the claim.
    TextureBarrier barrier{texture, ResourceState::ShaderRead, ResourceState::RenderTarget};
    std::vector<VkImageMemoryBarrier2> const first = record(barrier);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].oldLayout, VK_IMAGE_LAYOUT_UNDEFINED);
    EXPECT_EQ(first[0].newLayout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    // With no known earlier use to wait for, the source side covers every command and every write,
    // not the shader stages that ShaderRead would name.
    EXPECT_EQ(first[0].srcStageMask, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT);
    EXPECT_EQ(first[0].srcAccessMask, VK_ACCESS_2_MEMORY_WRITE_BIT);
    EXPECT_EQ(first[0].dstStageMask, VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT);
    // Ignored family indices mean that the barrier moves no ownership between queues.
    EXPECT_EQ(first[0].srcQueueFamilyIndex, VK_QUEUE_FAMILY_IGNORED);
    EXPECT_EQ(first[0].dstQueueFamilyIndex, VK_QUEUE_FAMILY_IGNORED);
    // A barrier without a range covers the whole texture, and while all of it shares one layout a
    // single entry is enough.
    EXPECT_EQ(first[0].subresourceRange.levelCount, VK_REMAINING_MIP_LEVELS);
    EXPECT_EQ(first[0].subresourceRange.layerCount, VK_REMAINING_ARRAY_LAYERS);
    EXPECT_EQ(first[0].subresourceRange.aspectMask, VkImageAspectFlags(VK_IMAGE_ASPECT_COLOR_BIT));

    // From there on the tracked layout and the named state decide.
    std::vector<VkImageMemoryBarrier2> const second =
        record({texture, ResourceState::RenderTarget, ResourceState::ShaderRead});
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].oldLayout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    EXPECT_EQ(second[0].newLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    // Now that the texture has a known layout, the source stages and accesses come from the named
    // before state, RenderTarget.
    EXPECT_EQ(second[0].srcStageMask, VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT);
    EXPECT_EQ(second[0].srcAccessMask, VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT);
    EXPECT_EQ(second[0].dstStageMask, kShaders);
    EXPECT_EQ(second[0].dstAccessMask, VK_ACCESS_2_SHADER_READ_BIT);
    // A before state of Undefined also waits on anything.
    std::vector<VkImageMemoryBarrier2> const third =
        record({texture, ResourceState::Undefined, ResourceState::RenderTarget});
    // Undefined as the before state widens the wait but does not discard the contents: the old
    // layout is still the tracked one, not UNDEFINED.
    EXPECT_EQ(third[0].oldLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(third[0].srcStageMask, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT);
    EXPECT_EQ(third[0].srcAccessMask, VK_ACCESS_2_MEMORY_WRITE_BIT);

    Texture* depth = makeTexture(TextureFormat::Depth32Float, 1, 1, TextureUsage::DepthStencil | TextureUsage::Sampled);
    // Brings the fresh depth texture into its attachment layout, so that the next barrier starts
    // from a tracked state.
    record({depth, ResourceState::Undefined, ResourceState::DepthWrite});
    std::vector<VkImageMemoryBarrier2> const sampled =
        record({depth, ResourceState::DepthWrite, ResourceState::ShaderRead});
    EXPECT_EQ(sampled[0].oldLayout, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
    // The texture has both depth and sampled usage, so ShaderRead leads to the depth read-only
    // layout here too. The aspect is depth alone because Depth32Float has no stencil part.
    EXPECT_EQ(sampled[0].newLayout, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL);
    EXPECT_EQ(sampled[0].subresourceRange.aspectMask, VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT));
}

TEST_F(VkBarrierTest, AComputePoolsBarrierToARenderTargetWaitsOnAllCommandsWithoutAccess)
{
    Texture* texture = makeTexture(TextureFormat::RGBA8Unorm, 1, 1, TextureUsage::RenderTarget | TextureUsage::Storage);
    // The queue type of the pool decides the masking, so this test needs a pool and an encoder of
    // its own beside those of the fixture.
    CommandPool* pool = makePool(QueueType::Compute);
    CommandEncoder* encoder = nullptr;
    ASSERT_EQ(pool->CreateEncoder(encoder), kStatusOk);
    // Both barriers are in one group, and the second has to start from the layout the first one
    // leaves, GENERAL.
    TextureBarrier const barriers[] = {{texture, ResourceState::Undefined, ResourceState::ShaderWrite},
                                       {texture, ResourceState::ShaderWrite, ResourceState::RenderTarget}};
    BarrierGroup group;
    group.textures = Span<TextureBarrier const>(barriers, 2);
    encoder->Barrier(group);
    VkBarrierBatch const& batch = static_cast<VkCommandPoolImpl*>(pool)->barrierBatch();
    ASSERT_EQ(batch.images.Size(), 2u);
    // ShaderWrite as a source is narrowed to the compute stage, since the graphics stages mean
    // nothing on this queue.
    EXPECT_EQ(batch.images[1].srcStageMask, VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT);
    EXPECT_EQ(batch.images[1].srcAccessMask, VK_ACCESS_2_SHADER_WRITE_BIT);
    // A compute queue has no colour output stage, so the wait falls back to all commands with no
    // access. The layout change is not masked and still goes to the colour attachment layout.
    EXPECT_EQ(batch.images[1].dstStageMask, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT);
    EXPECT_EQ(batch.images[1].dstAccessMask, VkAccessFlags2(0));
    EXPECT_EQ(batch.images[1].oldLayout, VK_IMAGE_LAYOUT_GENERAL);
    EXPECT_EQ(batch.images[1].newLayout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    // This encoder is not run, only its batch is read; it is destroyed before the pool it came
    // from.
    pool->DestroyEncoder(encoder);
    m_device->DestroyCommandPool(pool);
}

TEST_F(VkBarrierTest, OneMipSplitsTheTrackingAndCollapsesItWhenItRejoinsTheOthers)
{
    Texture* texture = makeTexture(TextureFormat::RGBA8Unorm, 4, 1,
                                   TextureUsage::Sampled | TextureUsage::CopySrc | TextureUsage::CopyDst);
    // The layout tracking is visible only on the implementation type.
    auto* vkTexture = static_cast<VkTextureImpl*>(texture);
    TextureBarrier const toCopyDst{texture, ResourceState::Undefined, ResourceState::CopyDst};
    // The four numbers are first mip, mip count, first layer and layer count, so this barrier
    // touches mip 2 alone.
    TextureBarrier const mip2ToCopySrc{texture, ResourceState::CopyDst, ResourceState::CopySrc, 2, 1, 0, 1};
    TextureBarrier const mip2Back{texture, ResourceState::CopySrc, ResourceState::CopyDst, 2, 1, 0, 1};
    record(toCopyDst);
    std::vector<VkImageMemoryBarrier2> const split = record(mip2ToCopySrc);
    ASSERT_EQ(split.size(), 1u);
    // The old layout is the one the whole-texture barrier left behind, which mip 2 shared until
    // now.
    EXPECT_EQ(split[0].oldLayout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    EXPECT_EQ(split[0].subresourceRange.baseMipLevel, 2u);
    EXPECT_EQ(split[0].subresourceRange.levelCount, 1u);
    // Mip 2 now differs from its neighbours, so the texture can no longer be described by one
    // layout; mip 3 shows that the others did not move.
    EXPECT_FALSE(vkTexture->hasUniformLayout());
    EXPECT_EQ(vkTexture->getSubresourceLayout(2, 0), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    EXPECT_EQ(vkTexture->getSubresourceLayout(3, 0), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);

    // A later barrier on mip 2 starts from what mip 2 holds; back with the others the tracking is one layout again.
    std::vector<VkImageMemoryBarrier2> const rejoin = record(mip2Back);
    ASSERT_EQ(rejoin.size(), 1u);
    EXPECT_EQ(rejoin[0].oldLayout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    // Mip 2 holds the same layout as the others again, and the tracking has noticed this without a
    // whole-texture barrier.
    EXPECT_TRUE(vkTexture->hasUniformLayout());
    EXPECT_EQ(vkTexture->getSubresourceLayout(2, 0), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);

    // A whole-texture barrier over split tracking names each run's own layout.
    record(mip2ToCopySrc);
    std::vector<VkImageMemoryBarrier2> const runs =
        record({texture, ResourceState::CopyDst, ResourceState::ShaderRead});
    // Mips 0 and 1 share a layout and form one run, mip 2 is the second, and mip 3 is the third.
    // Mip 3 matches the first run but cannot join it, because a range has to be contiguous.
    ASSERT_EQ(runs.size(), 3u);
    u32 const bases[] = {0, 2, 3};
    u32 const counts[] = {2, 1, 1};
    // The barrier names CopyDst for the whole texture, yet mip 2 has to leave from the source
    // layout it is really in.
    VkImageLayout const olds[] = {VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                  VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL};
    for (usize i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(runs[i].subresourceRange.baseMipLevel, bases[i]);
        EXPECT_EQ(runs[i].subresourceRange.levelCount, counts[i]);
        EXPECT_EQ(runs[i].subresourceRange.layerCount, 1u);
        EXPECT_EQ(runs[i].oldLayout, olds[i]);
        EXPECT_EQ(runs[i].newLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    }
    // All runs end in the same layout, so a whole-texture barrier also undoes the split.
    EXPECT_TRUE(vkTexture->hasUniformLayout());
}

TEST_F(VkBarrierTest, LayersTrackedAlikeShareTheirBarriers)
{
    Texture* texture = makeTexture(TextureFormat::RGBA8Unorm, 3, 3,
                                   TextureUsage::Sampled | TextureUsage::CopySrc | TextureUsage::CopyDst);
    TextureBarrier const all{texture, ResourceState::Undefined, ResourceState::CopyDst};
    // The layer count of all ones reaches every layer from layer 0 on, so mip 1 changes alike in
    // all three.
    TextureBarrier const mip1{texture, ResourceState::CopyDst, ResourceState::CopySrc, 1, 1, 0, 0xFFFFFFFFu};
    record(all);
    record(mip1);
    std::vector<VkImageMemoryBarrier2> const alike =
        record({texture, ResourceState::CopyDst, ResourceState::ShaderRead});
    // Each mip differs from the one before it, which gives three runs. All layers have the same
    // pattern, so each run spans the three layers, and three barriers do the work of nine.
    ASSERT_EQ(alike.size(), 3u);
    for (VkImageMemoryBarrier2 const& barrier : alike)
    {
        EXPECT_EQ(barrier.subresourceRange.baseArrayLayer, 0u);
        EXPECT_EQ(barrier.subresourceRange.layerCount, 3u);
    }

    // Only layer 1 apart: layer 0's runs, layer 1's runs, then layer 2 alone (it differs from layer 1).
    TextureBarrier const layer1mip1{texture, ResourceState::ShaderRead, ResourceState::CopySrc, 1, 1, 1, 1};
    // After the barrier above everything is in the shader layout, and this moves a single
    // subresource, mip 1 of layer 1, away from it.
    record(layer1mip1);
    std::vector<VkImageMemoryBarrier2> const apart =
        record({texture, ResourceState::ShaderRead, ResourceState::CopyDst});
    // Layer 0 needs one barrier for its three mips, layer 1 needs three because its middle mip
    // stands apart, and layer 2 needs one: 1 + 3 + 1 = 5. Layers 0 and 2 look alike but are not
    // adjacent, so they stay separate.
    ASSERT_EQ(apart.size(), 5u);
    EXPECT_EQ(apart[0].subresourceRange.layerCount, 1u);
    EXPECT_EQ(apart[0].subresourceRange.levelCount, 3u);
    EXPECT_EQ(apart[1].oldLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    // Entries 1 to 3 belong to layer 1, so entry 2 is its mip 1, the one that was moved.
    EXPECT_EQ(apart[2].oldLayout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    EXPECT_EQ(apart[2].subresourceRange.baseArrayLayer, 1u);
    EXPECT_EQ(apart[4].subresourceRange.baseArrayLayer, 2u);
    EXPECT_EQ(apart[4].subresourceRange.levelCount, 3u);
}

TEST_F(VkBarrierTest, BuffersAndMemoryKeepTheirValuesAndStatesWithoutALayoutKeepTheLayout)
{
    Buffer* buffer = makeBuffer(1024, BufferUsage::Storage | BufferUsage::Indirect, MemoryLocation::GpuOnly);
    Texture* texture = makeTexture(TextureFormat::RGBA8Unorm, 1, 1, TextureUsage::Sampled | TextureUsage::CopyDst);
    // The second entry has no buffer and must be skipped, as must the third texture entry below;
    // the batch sizes checked later prove it.
    BufferBarrier const buffers[] = {{buffer, ResourceState::ShaderWrite, ResourceState::IndirectArgument, 256, 512},
                                     {nullptr, ResourceState::Undefined, ResourceState::General}};
    // VertexBuffer has no image layout of its own, which makes the second entry the case where the
    // layout has to stay put.
    TextureBarrier const textures[] = {{texture, ResourceState::Undefined, ResourceState::CopyDst},
                                       {texture, ResourceState::CopyDst, ResourceState::VertexBuffer},
                                       {nullptr, ResourceState::Undefined, ResourceState::CopyDst}};
    MemoryBarrier const memory[] = {{ResourceState::ShaderWrite, ResourceState::ShaderRead}};
    BarrierGroup group;
    group.buffers = Span<BufferBarrier const>(buffers, 2);
    group.textures = Span<TextureBarrier const>(textures, 3);
    group.memoryBarriers = Span<MemoryBarrier const>(memory, 1);
    m_encoder->Barrier(group);
    // Held by reference, unlike the copies record returns, so that the checks after the empty
    // group see the same batch emptied.
    VkBarrierBatch& batch = static_cast<VkCommandPoolImpl*>(m_pool)->barrierBatch();
    ASSERT_EQ(batch.buffers.Size(), 1u);
    // The byte range passes through unchanged: offset 256 and size 512 out of the 1024 bytes.
    EXPECT_EQ(batch.buffers[0].offset, 256u);
    EXPECT_EQ(batch.buffers[0].size, 512u);
    EXPECT_EQ(batch.buffers[0].srcStageMask, kShaders);
    EXPECT_EQ(batch.buffers[0].dstAccessMask, VK_ACCESS_2_INDIRECT_COMMAND_READ_BIT);
    // A memory barrier names no resource, so only its stages and accesses can be checked.
    ASSERT_EQ(batch.memory.Size(), 1u);
    EXPECT_EQ(batch.memory[0].srcAccessMask, VK_ACCESS_2_SHADER_WRITE_BIT);
    EXPECT_EQ(batch.memory[0].dstAccessMask, VK_ACCESS_2_SHADER_READ_BIT);
    // Two of the three texture entries remain, and the second starts from the layout the first one
    // set.
    ASSERT_EQ(batch.images.Size(), 2u);
    // Vulkan allows no transition to UNDEFINED: the texture stays where it is.
    EXPECT_EQ(batch.images[1].oldLayout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    EXPECT_EQ(batch.images[1].newLayout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    EXPECT_EQ(static_cast<VkTextureImpl*>(texture)->getSubresourceLayout(0, 0), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);

    // An empty group empties the batch and is still recorded (as a barrier of nothing).
    m_encoder->Barrier(BarrierGroup{});
    // Nothing may be left over from the previous group, or old barriers would be recorded a second
    // time.
    EXPECT_TRUE(batch.memory.IsEmpty());
    EXPECT_TRUE(batch.buffers.IsEmpty());
    EXPECT_TRUE(batch.images.IsEmpty());
    // The buffer belongs to this test and not to the fixture, so the work that uses it has to
    // finish here, before DestroyBuffer.
    runAndWait(m_encoder);
    m_pool->DestroyEncoder(m_encoder);
    m_device->DestroyBuffer(buffer);
}

} // namespace
} // namespace foundation::rhi::vk::testing
