/*
 * Hands out Vulkan command buffers for recording and takes them back in bulk. A buffer goes from a
 * free list, or a fresh allocation, to the used list of its level, and Reset returns it to the
 * free list before resetting the Vulkan pool. Primaries are begun and wrapped in a command encoder
 * that the caller destroys; secondaries are begun with inherited attachment formats and wrapped in
 * a bundle encoder that the pool owns. Finished wrappers arrive through adoptFinished and live
 * until Reset or cleanup. init must succeed before anything is created, and the GPU must be done
 * with the buffers before Reset or cleanup.
 */
#include "Foundation/Rhi/Vulkan/VkAdapter.h"
#include "Foundation/Rhi/Vulkan/VkCommandBuffer.h"
#include "Foundation/Rhi/Vulkan/VkCommandEncoder.h"
#include "Foundation/Rhi/Vulkan/VkCommandPool.h"
#include "Foundation/Rhi/Vulkan/VkFormats.h"
#include "Foundation/Rhi/Vulkan/VkPassEncoders.h"

namespace foundation::rhi::vk
{

namespace
{
// The six statistics a query set of that type collects (0x4C7).
constexpr VkQueryPipelineStatisticFlags kStatistics = VK_QUERY_PIPELINE_STATISTIC_INPUT_ASSEMBLY_VERTICES_BIT |
                                                      VK_QUERY_PIPELINE_STATISTIC_INPUT_ASSEMBLY_PRIMITIVES_BIT |
                                                      VK_QUERY_PIPELINE_STATISTIC_VERTEX_SHADER_INVOCATIONS_BIT |
                                                      VK_QUERY_PIPELINE_STATISTIC_CLIPPING_PRIMITIVES_BIT |
                                                      VK_QUERY_PIPELINE_STATISTIC_FRAGMENT_SHADER_INVOCATIONS_BIT |
                                                      VK_QUERY_PIPELINE_STATISTIC_COMPUTE_SHADER_INVOCATIONS_BIT;

// The last free handle, else a newly allocated one; null on failure.
VkCommandBuffer TakeCommandBuffer(VkDevice device, VkCommandPool pool, VkCommandBufferLevel level,
                                  core::Array<VkCommandBuffer>& free)
{
    // Neither the level nor the pool of a reused handle is checked, so callers must pair each
    // level with its own list. The handle is in no list on return until the caller records it as
    // used.
    if (!free.IsEmpty())
    {
        VkCommandBuffer const buffer = free.Back();
        free.PopBack();
        return buffer;
    }
    VkCommandBufferAllocateInfo allocate{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    allocate.commandPool = pool;
    allocate.level = level;
    allocate.commandBufferCount = 1;
    VkCommandBuffer buffer = VK_NULL_HANDLE;
    if (vkAllocateCommandBuffers(device, &allocate, &buffer) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    return buffer;
}

// Appends in order, so with A and B moved behind C the list reads C, A, B and the next
// TakeCommandBuffer returns B.
void MoveAll(core::Array<VkCommandBuffer>& from, core::Array<VkCommandBuffer>& to)
{
    for (VkCommandBuffer buffer : from)
        to.PushBack(buffer);
    from.Clear();
}
} // namespace

VkCommandPoolImpl::VkCommandPoolImpl(DeviceCounterBlock* counters, core::IAllocator& allocator)
    : m_counters(counters), m_allocator(allocator), m_freePrimaries(allocator), m_usedPrimaries(allocator),
      m_finished(allocator), m_freeSecondaries(allocator), m_usedSecondaries(allocator), m_bundleEncoders(allocator),
      m_barriers(allocator)
{
}

VkCommandPoolImpl::~VkCommandPoolImpl()
{
    cleanup();
}

int VkCommandPoolImpl::init(VkDevice device, VkAdapterImpl* adapter, QueueType type)
{
    m_device = device;
    m_type = type;
    // A negative index means no matching family. Returning here leaves m_pool null, which cleanup
    // accepts.
    i32 const family = adapter->findQueueFamily(type);
    if (family < 0)
        return 1;
    m_familyIndex = u32(family);
    // Vulkan demands a zero inherited statistics mask when the feature is off. With it on, bundles
    // must name the statistics of a query that is active while they execute.
    m_statistics = adapter->features().pipelineStatisticsQuery != VK_FALSE ? kStatistics : 0;
    m_pool = createTransientCommandPool(device, m_familyIndex);
    return m_pool != VK_NULL_HANDLE ? 0 : 1;
}

// Deletes the wrapper objects only; the command buffers themselves stay allocated from the Vulkan
// pool and are tracked by the used lists.
void VkCommandPoolImpl::releaseRecorded()
{
    for (VkCommandBufferImpl* buffer : m_finished)
        m_allocator.Delete(buffer);
    m_finished.Clear();
    for (VkRenderBundleEncoderImpl* encoder : m_bundleEncoders)
        m_allocator.Delete(encoder);
    m_bundleEncoders.Clear();
}

void VkCommandPoolImpl::cleanup()
{
    releaseRecorded();
    // The handles are dropped without being freed one by one, because destroying the pool frees
    // all command buffers allocated from it.
    m_freePrimaries.Clear();
    m_usedPrimaries.Clear();
    m_freeSecondaries.Clear();
    m_usedSecondaries.Clear();
    if (m_pool != VK_NULL_HANDLE)
        vkDestroyCommandPool(m_device, m_pool, nullptr);
    // Nulling the handle lets the destructor run cleanup again after an explicit call without
    // destroying the pool twice.
    m_pool = VK_NULL_HANDLE;
}

Status VkCommandPoolImpl::CreateEncoder(CommandEncoder*& out)
{
    out = nullptr;
    VkCommandBuffer const commands =
        TakeCommandBuffer(m_device, m_pool, VK_COMMAND_BUFFER_LEVEL_PRIMARY, m_freePrimaries);
    if (commands == VK_NULL_HANDLE)
        return kStatusUnknown;
    // Recorded as used before the begin call, so a buffer whose begin fails is still recovered by
    // the next Reset.
    m_usedPrimaries.PushBack(commands);
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (vkBeginCommandBuffer(commands, &begin) != VK_SUCCESS)
        return kStatusUnknown;
    out = m_allocator.New<VkCommandEncoderImpl>(commands, m_device, this, m_counters, m_allocator);
    return kStatusOk;
}

void VkCommandPoolImpl::DestroyEncoder(CommandEncoder*& encoder)
{
    if (encoder == nullptr)
        return;
    m_allocator.Delete(static_cast<VkCommandEncoderImpl*>(encoder));
    encoder = nullptr;
}

// Ownership passes to the pool, which deletes the wrapper through m_allocator, so it must have
// been allocated from that same allocator.
void VkCommandPoolImpl::adoptFinished(VkCommandBufferImpl* buffer)
{
    m_finished.PushBack(buffer);
}

void VkCommandPoolImpl::Reset()
{
    // Encoders destroyed before Finish left their buffers in use as well.
    releaseRecorded();
    MoveAll(m_usedPrimaries, m_freePrimaries);
    MoveAll(m_usedSecondaries, m_freeSecondaries);
    // Returns all the buffers to the initial state at once, ready for another begin. Flag 0 lets
    // the pool keep its memory for the next recordings.
    vkResetCommandPool(m_device, m_pool, 0);
}

RenderBundleEncoder* VkCommandPoolImpl::CreateRenderBundleEncoder(RenderBundleDesc const& desc)
{
    VkCommandBuffer const commands =
        TakeCommandBuffer(m_device, m_pool, VK_COMMAND_BUFFER_LEVEL_SECONDARY, m_freeSecondaries);
    if (commands == VK_NULL_HANDLE)
        return nullptr;
    m_usedSecondaries.PushBack(commands);

    VkFormat colorFormats[MaxColorAttachments];
    // Formats beyond MaxColorAttachments are dropped, which keeps the loop inside the fixed array.
    u32 const colorCount = desc.colorFormatCount < MaxColorAttachments ? desc.colorFormatCount : MaxColorAttachments;
    for (u32 i = 0; i < colorCount; ++i)
        colorFormats[i] = toVkFormat(desc.colorFormats[i]);
    // With dynamic rendering there is no render pass object to inherit, so the formats and sample
    // count are chained in here. They must match the rendering the bundle is executed in.
    VkCommandBufferInheritanceRenderingInfo rendering{VK_STRUCTURE_TYPE_COMMAND_BUFFER_INHERITANCE_RENDERING_INFO};
    rendering.colorAttachmentCount = colorCount;
    rendering.pColorAttachmentFormats = colorFormats;
    rendering.depthAttachmentFormat = depthAttachmentFormat(desc.depthStencilFormat);
    rendering.stencilAttachmentFormat = stencilAttachmentFormat(desc.depthStencilFormat);
    rendering.rasterizationSamples = toVkSampleCount(desc.sampleCount);
    VkCommandBufferInheritanceInfo inheritance{VK_STRUCTURE_TYPE_COMMAND_BUFFER_INHERITANCE_INFO};
    inheritance.pNext = &rendering;
    inheritance.pipelineStatistics = m_statistics;
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT | VK_COMMAND_BUFFER_USAGE_RENDER_PASS_CONTINUE_BIT;
    begin.pInheritanceInfo = &inheritance;
    if (vkBeginCommandBuffer(commands, &begin) != VK_SUCCESS)
        return nullptr;

    // A secondary buffer does not inherit the primary's viewport or scissor, so the bundle records
    // its own. A zero width or height records neither.
    if (desc.viewportWidth != 0 && desc.viewportHeight != 0)
    {
        VkViewport const viewport = flippedViewport(f32(desc.viewportX), f32(desc.viewportY), f32(desc.viewportWidth),
                                                    f32(desc.viewportHeight), 0.0f, 1.0f);
        VkRect2D const scissor{{desc.viewportX, desc.viewportY}, {desc.viewportWidth, desc.viewportHeight}};
        vkCmdSetViewport(commands, 0, 1, &viewport);
        vkCmdSetScissor(commands, 0, 1, &scissor);
    }
    VkRenderBundleEncoderImpl* encoder = m_allocator.New<VkRenderBundleEncoderImpl>(commands, m_allocator);
    // The pool keeps ownership; the returned pointer is valid until the next Reset or cleanup.
    m_bundleEncoders.PushBack(encoder);
    return encoder;
}

} // namespace foundation::rhi::vk
