/*
 * Brings up a backend, its first adapter and a device for each test, and takes them down in
 * reverse order. Helpers create resources through that device, record and submit work, and copy
 * results back into host vectors that tests compare with generated patterns. Texture helpers
 * depend on the layout tracker inside the texture, which has to match the order in which commands
 * are recorded. Objects returned by the helpers belong to the test, which must destroy them before
 * TearDown destroys the device. SetUp can end early with no device, so derived fixtures have to
 * check for null before they use it.
 */
#pragma once
// A real Vulkan device for the back end's tests (lavapipe in CI). With
// QUORAVEL_VULKAN_VALIDATION=1 the Khronos layer is on and every test fails
// on any validation error or warning it caused.
#include "Foundation/Core/Memory/Allocator.h"
#include "Support/GpuWorkTimeout.h"
#include "Foundation/Rhi/Vulkan/VkAdapter.h"
#include "Foundation/Rhi/Vulkan/VkBackend.h"
#include "Foundation/Rhi/Vulkan/VkDescriptors.h"
#include "Foundation/Rhi/Vulkan/VkDevice.h"
#include "Foundation/Rhi/Vulkan/VkFormats.h"
#include "Foundation/Rhi/Vulkan/VkResources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace foundation::rhi::vk::testing
{

// Records a barrier moving one subresource (every aspect: depth and stencil
// share their layout on this device) from its tracked layout to `newLayout`,
// and keeps the tracker in step.
inline void RecordTransition(VkCommandBuffer commands, VkTextureImpl* texture, u32 mip, u32 layer,
                             VkImageLayout newLayout, VkAccessFlags srcAccess, VkAccessFlags dstAccess,
                             VkPipelineStageFlags srcStage, VkPipelineStageFlags dstStage)
{
    VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    barrier.srcAccessMask = srcAccess;
    barrier.dstAccessMask = dstAccess;
    // The old layout has to be the one the image is really in when the barrier executes. It is
    // taken from the tracker, so a layout change recorded elsewhere without updating the tracker
    // makes this barrier invalid.
    barrier.oldLayout = texture->getSubresourceLayout(mip, layer);
    barrier.newLayout = newLayout;
    // Both families are ignored because the image stays with its queue family; only layout and
    // access change.
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = texture->handle();
    barrier.subresourceRange = {aspectOf(texture->Desc().format), mip, 1, layer, 1};
    vkCmdPipelineBarrier(commands, srcStage, dstStage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
    // The tracker changes at recording time, not when the GPU runs the barrier. Command buffers
    // that touch the same subresource must therefore be submitted in the order they were recorded.
    texture->setSubresourceLayout(mip, 1, layer, 1, newLayout);
}

// A log sink that keeps the text of each line it is given.
inline bool KeepLogText(void* context, bool, char const* message)
{
    // The context must point to a live vector of strings. Each message is copied, so the caller's
    // text need not outlast the call.
    static_cast<std::vector<std::string>*>(context)->push_back(message);
    return true;
}

// Only the exact value 1 turns validation on; an unset variable, 0 or true leaves it off.
inline bool ValidationRequested()
{
    char const* value = std::getenv("QUORAVEL_VULKAN_VALIDATION");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

class VulkanTest : public ::testing::Test
{
protected:
    // GTEST_SKIP and ASSERT return from this function at once. Every early exit leaves m_device
    // null, and TearDown copes with whatever part was created.
    void SetUp() override
    {
        VkBackendDesc desc;
        desc.validation = ValidationRequested();
        if (CreateBackend(desc, m_backend, core::DefaultAllocator()) != ErrorCode::Ok)
            GTEST_SKIP() << "no Vulkan instance on this machine (vkCreateInstance failed)";
        Span<Adapter* const> adapters = m_backend->EnumerateAdapters();
        if (adapters.Size() == 0)
            GTEST_SKIP() << "the Vulkan loader lists no physical device";
        // The cast holds because the adapter comes from the Vulkan backend created just above. The
        // first one listed is used.
        m_adapter = static_cast<VkAdapterImpl*>(adapters[0]);
        // The counts are not tied to one device and may not start at zero, so TearDown compares
        // against these values. They are taken before the device is created, so messages from its
        // creation count against the test.
        m_errorsBefore = ValidationErrorCount();
        m_warningsBefore = ValidationWarningCount();
        Device* device = nullptr;
        ASSERT_EQ(m_adapter->CreateDevice(deviceDesc(), device), ErrorCode::Ok);
        m_device = static_cast<VkDeviceImpl*>(device);
    }

    // The device must go before the backend that it came from.
    void TearDown() override
    {
        if (m_device != nullptr)
            m_device->Destroy();
        if (m_backend != nullptr)
        {
            m_backend->Destroy();
            // Read after both Destroy calls, so messages raised during destruction, such as those
            // for objects a test left alive, fail the test too.
            EXPECT_EQ(ValidationErrorCount(), m_errorsBefore) << "the validation layer reported errors";
            EXPECT_EQ(ValidationWarningCount(), m_warningsBefore) << "the validation layer reported warnings";
        }
    }

    // Override this to ask for a different device. SetUp calls it after construction is complete,
    // so the derived version is the one that runs.
    virtual DeviceDesc deviceDesc() const { return DeviceDesc{}; }

    Buffer* makeBuffer(u64 size, BufferUsage usage, MemoryLocation memory)
    {
        BufferDesc desc;
        desc.size = size;
        desc.usage = usage;
        desc.memory = memory;
        Buffer* buffer = nullptr;
        // EXPECT is used because ASSERT cannot appear in a function that returns a value. The test
        // carries on after a failure, so callers that cannot continue must check the pointer.
        EXPECT_EQ(m_device->CreateBuffer(desc, buffer), ErrorCode::Ok);
        return buffer;
    }

    // A 2D texture of one level and layer.
    Texture* makeTexture(TextureFormat format, u32 width, u32 height, TextureUsage usage)
    {
        // Fields not set here keep the defaults of TextureDesc.
        TextureDesc desc;
        desc.format = format;
        desc.width = width;
        desc.height = height;
        desc.usage = usage;
        Texture* texture = nullptr;
        EXPECT_EQ(m_device->CreateTexture(desc, texture), ErrorCode::Ok);
        return texture;
    }

    // Copies a GPU buffer into host memory through a read-back buffer.
    std::vector<u8> readBuffer(Buffer* source, u64 size)
    {
        // Reads from offset 0, so size must not exceed the source, and the source needs CopySrc
        // usage. GPU-only memory cannot be mapped, hence the second buffer.
        Buffer* readback = makeBuffer(size, BufferUsage::CopyDst, MemoryLocation::GpuToCpu);
        std::vector<u8> bytes;
        if (readback == nullptr)
            return bytes;
        int const status = m_device->submitOneShot([&](VkCommandBuffer commands) {
            VkBufferCopy region{0, 0, size};
            vkCmdCopyBuffer(commands, static_cast<VkBufferImpl*>(source)->handle(),
                            static_cast<VkBufferImpl*>(readback)->handle(), 1, &region);
        });
        EXPECT_EQ(status, 0);
        auto const* mapped = static_cast<u8 const*>(readback->Map());
        // If mapping fails the vector stays empty, so a comparison with non-empty expected data
        // fails as well.
        if (mapped != nullptr)
            bytes.assign(mapped, mapped + size);
        m_device->DestroyBuffer(readback);
        return bytes;
    }

    // Reads one aspect of one subresource back, tightly packed (`size` bytes), starting from the layout the
    // tracker names.
    std::vector<u8> readTexture(Texture* texture, u32 mip, u32 layer, VkImageAspectFlags aspect, u32 width,
                                u32 height, u64 size, u32 depth = 1)
    {
        // The size has to cover width x height x depth texels of the chosen aspect: 4 x 4 texels
        // of 4 bytes need 64. Depth and stencil take separate calls, since a copy to a buffer
        // handles one aspect at a time.
        Buffer* readback = makeBuffer(size, BufferUsage::CopyDst, MemoryLocation::GpuToCpu);
        std::vector<u8> bytes;
        if (readback == nullptr)
            return bytes;
        auto* vkTexture = static_cast<VkTextureImpl*>(texture);
        int const status = m_device->submitOneShot([&](VkCommandBuffer commands) {
            // The last use of the texture is not known here, so the barrier waits for all commands
            // and covers any kind of memory write. Afterwards the subresource stays in the
            // transfer source layout, and the tracker says so for the next user.
            RecordTransition(commands, vkTexture, mip, layer, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                             VK_ACCESS_MEMORY_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT,
                             VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
            // Zeroed fields matter: a row length and image height of 0 mean tightly packed rows,
            // and the buffer and image offsets start at 0.
            VkBufferImageCopy region{};
            region.imageSubresource = {aspect, mip, layer, 1};
            region.imageExtent = {width, height, depth};
            vkCmdCopyImageToBuffer(commands, vkTexture->handle(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                   static_cast<VkBufferImpl*>(readback)->handle(), 1, &region);
        });
        EXPECT_EQ(status, 0);
        auto const* mapped = static_cast<u8 const*>(readback->Map());
        if (mapped != nullptr)
            bytes.assign(mapped, mapped + size);
        m_device->DestroyBuffer(readback);
        return bytes;
    }

    // A compute pipeline of test SPIR-V over a back-end pipeline layout; null on failure.
    VkPipeline makeComputePipeline(Span<u32 const> spirv, PipelineLayout* layout)
    {
        VkDevice const device = m_device->handle();
        VkShaderModuleCreateInfo moduleInfo{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
        // Vulkan wants the size in bytes while the span counts 32-bit words, so 3 words give 12.
        moduleInfo.codeSize = spirv.Size() * sizeof(u32);
        moduleInfo.pCode = spirv.Data();
        VkShaderModule module = VK_NULL_HANDLE;
        if (vkCreateShaderModule(device, &moduleInfo, nullptr, &module) != VK_SUCCESS)
            return VK_NULL_HANDLE;
        VkComputePipelineCreateInfo pipelineInfo{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
        pipelineInfo.stage = VkPipelineShaderStageCreateInfo{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
        pipelineInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
        pipelineInfo.stage.module = module;
        pipelineInfo.stage.pName = "main";
        pipelineInfo.layout = static_cast<VkPipelineLayoutImpl*>(layout)->handle();
        VkPipeline pipeline = VK_NULL_HANDLE;
        if (vkCreateComputePipelines(device, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &pipeline) != VK_SUCCESS)
            pipeline = VK_NULL_HANDLE;
        // The module is needed only while the pipeline is being created, so it is destroyed on
        // success and on failure. The caller destroys the returned pipeline.
        vkDestroyShaderModule(device, module, nullptr);
        return pipeline;
    }

    // Runs `groupsX` x `groupsY` workgroups with `group` as set 0 and waits; `before` records
    // into the same command buffer first. Shader writes are made visible to transfers.
    template <class Before>
    int dispatch(VkPipeline pipeline, PipelineLayout* layout, BindGroup* group, u32 groupsX, u32 groupsY,
                 Span<u32 const> dynamicOffsets, Before&& before)
    {
        VkPipelineLayout const pipelineLayout = static_cast<VkPipelineLayoutImpl*>(layout)->handle();
        VkDescriptorSet const set = static_cast<VkBindGroupImpl*>(group)->handle();
        return m_device->submitOneShot([&](VkCommandBuffer commands) {
            // Runs before the pipeline is bound, so it can record barriers or uploads the shader
            // depends on, and nothing it binds can replace the state set below.
            before(commands);
            vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
            // The number of offsets must equal the number of dynamic descriptors in the set, and
            // Vulkan reads them in binding order.
            vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipelineLayout, 0, 1, &set,
                                    u32(dynamicOffsets.Size()), dynamicOffsets.Data());
            vkCmdDispatch(commands, groupsX, groupsY, 1);
            // readBuffer records no barrier of its own, so a read-back after a dispatch depends on
            // this one. Other uses of the results, such as another shader reading them, need their
            // own barrier.
            VkMemoryBarrier barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
            barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
            barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1,
                                 &barrier, 0, nullptr, 0, nullptr);
        });
    }
    // For groups without dynamic descriptors: passes no offsets and records nothing ahead of the
    // dispatch.
    int dispatch(VkPipeline pipeline, PipelineLayout* layout, BindGroup* group, u32 groupsX, u32 groupsY = 1)
    {
        return dispatch(pipeline, layout, group, groupsX, groupsY, Span<u32 const>(), [](VkCommandBuffer) {});
    }

    // Takes the code as bytes, which is the form SpirV returns, whereas makeComputePipeline takes
    // words.
    ShaderModule* makeShader(Span<u8 const> code, StringView entryPoint = u8"main")
    {
        ShaderModuleDesc desc;
        desc.code = code;
        desc.entryPoint = entryPoint;
        ShaderModule* module = nullptr;
        EXPECT_EQ(m_device->CreateShaderModule(desc, module), ErrorCode::Ok);
        return module;
    }

    PipelineLayout* makePipelineLayout(std::initializer_list<BindGroupLayout*> groups,
                                       std::initializer_list<PushConstantRange> pushConstants)
    {
        // The spans in the description point into these vectors, so the vectors must live until
        // CreatePipelineLayout returns.
        std::vector<BindGroupLayout*> const groupList(groups);
        std::vector<PushConstantRange> const rangeList(pushConstants);
        PipelineLayoutDesc desc;
        desc.bindGroupLayouts = Span<BindGroupLayout* const>(groupList.data(), groupList.size());
        desc.pushConstantRanges = Span<PushConstantRange const>(rangeList.data(), rangeList.size());
        PipelineLayout* layout = nullptr;
        EXPECT_EQ(m_device->CreatePipelineLayout(desc, layout), ErrorCode::Ok);
        return layout;
    }

    // The default type matches the queue runAndWait submits to; Vulkan requires a command buffer
    // to run on the queue family its pool was made for.
    CommandPool* makePool(QueueType type = QueueType::Graphics)
    {
        CommandPool* pool = nullptr;
        EXPECT_EQ(m_device->CreateCommandPool(type, pool), ErrorCode::Ok);
        return pool;
    }

    // Runs finished command buffers on the graphics queue and waits for them.
    void runAndWait(std::initializer_list<CommandBuffer*> buffers)
    {
        std::vector<CommandBuffer*> const list(buffers);
        // A null buffer stops the helper before anything is submitted. ASSERT leaves only this
        // helper, so the calling test continues with the failure recorded.
        for (CommandBuffer* buffer : list)
            ASSERT_NE(buffer, nullptr);
        // A new fence starts at 0 for each call, so reaching 1 can only mean that this submission
        // finished.
        Fence* fence = nullptr;
        ASSERT_EQ(m_device->CreateFence(0, fence), ErrorCode::Ok);
        m_device->GetQueue(QueueType::Graphics, 0)
            ->Submit(Span<CommandBuffer* const>(list.data(), list.size()), fence, 1);
        EXPECT_TRUE(fence->Wait(1, foundation::testing::kGpuWorkTimeout)) << "the submitted work did not finish";
        m_device->DestroyFence(fence);
    }
    // Ends the encoder's recording, so it can be used once per encoder. A null result from Finish
    // is caught by the check in the other overload.
    void runAndWait(CommandEncoder* encoder) { runAndWait({encoder->Finish()}); }

    TransferBatch* makeBatch()
    {
        TransferBatch* batch = nullptr;
        EXPECT_EQ(m_device->GetQueue(QueueType::Graphics, 0)->CreateTransferBatch(batch), kStatusOk);
        return batch;
    }
    // Returns the batch to the same graphics queue that makeBatch took it from.
    void destroyBatch(TransferBatch*& batch)
    {
        m_device->GetQueue(QueueType::Graphics, 0)->DestroyTransferBatch(batch);
    }

    Backend* m_backend = nullptr;
    // Obtained from the backend and not destroyed by the fixture; it must not be used once the
    // backend is gone.
    VkAdapterImpl* m_adapter = nullptr;
    VkDeviceImpl* m_device = nullptr;
    u32 m_errorsBefore = 0;
    u32 m_warningsBefore = 0;
};

// Fills the vector from a generator that wraps modulo 2^32, so the same seed gives the same bytes
// on every run. The top byte is used because the low bits of such a generator repeat quickly. With
// seed 0 the state starts at 1, becomes 1015568748 and yields 60 as the first byte. A shorter
// pattern is a prefix of a longer one with the same seed, so writes that must be told apart need
// different seeds.
inline std::vector<u8> Pattern(usize size, u32 seed)
{
    std::vector<u8> bytes(size);
    u32 state = seed * 2654435761u + 1;
    for (usize i = 0; i < size; ++i)
    {
        state = state * 1664525u + 1013904223u;
        bytes[i] = u8(state >> 24);
    }
    return bytes;
}

// Borrows the vector's memory; the vector must stay alive and keep its size while the span is in
// use.
inline Span<u8 const> AsSpan(std::vector<u8> const& bytes)
{
    return Span<u8 const>(bytes.data(), bytes.size());
}

} // namespace foundation::rhi::vk::testing
