#include "Fixtures/BindingProbeSpirV.h"
#include "Foundation/Rhi/Vulkan/VkDescriptors.h"
#include "VulkanTestSupport.h"

namespace foundation::rhi::vk::testing
{
namespace
{

using VkDescriptorDispatchTest = VulkanTest;

// A compute shader declared with HLSL-numbered registers shifted as the back
// end shifts them reads the group's uniform, texture and sampler and writes
// its storage buffer; the buffer read back proves every entry was bound.
TEST_F(VkDescriptorDispatchTest, ShaderSeesEveryEntryOfTheGroupAtItsShiftedBinding)
{
    BindGroupLayoutEntry const entries[] = {
        BindGroupLayoutEntry::UniformBuffer(2, ShaderStage::Compute),
        BindGroupLayoutEntry::SampledTexture(3, ShaderStage::Compute, TextureViewDimension::D2),
        BindGroupLayoutEntry::Sampler(1, ShaderStage::Compute),
        BindGroupLayoutEntry::StorageBuffer(0, ShaderStage::Compute, false, 4),
    };
    BindGroupLayoutDesc layoutDesc;
    layoutDesc.entries = Span<BindGroupLayoutEntry const>(entries, 4);
    BindGroupLayout* layout = nullptr;
    ASSERT_EQ(m_device->CreateBindGroupLayout(layoutDesc, layout), ErrorCode::Ok);
    BindGroupLayout* const layouts[] = {layout};
    PipelineLayoutDesc pipelineLayoutDesc;
    pipelineLayoutDesc.bindGroupLayouts = Span<BindGroupLayout* const>(layouts, 1);
    PipelineLayout* pipelineLayout = nullptr;
    ASSERT_EQ(m_device->CreatePipelineLayout(pipelineLayoutDesc, pipelineLayout), ErrorCode::Ok);

    u32 const addend = 0x01010101u;
    Buffer* uniform = makeBuffer(256, BufferUsage::Uniform, MemoryLocation::CpuToGpu);
    Buffer* output = makeBuffer(16, BufferUsage::Storage | BufferUsage::CopySrc, MemoryLocation::GpuOnly);
    ASSERT_NE(uniform, nullptr);
    ASSERT_NE(output, nullptr);
    std::memcpy(uniform->Map(), &addend, 4);
    uniform->Unmap();

    TextureDesc textureDesc;
    textureDesc.format = TextureFormat::RGBA8Unorm;
    textureDesc.width = 4;
    textureDesc.height = 1;
    textureDesc.usage = TextureUsage::Sampled | TextureUsage::CopyDst;
    Texture* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(textureDesc, texture), ErrorCode::Ok);
    u8 const texels[16] = {1, 2, 3, 4, 10, 20, 30, 40, 100, 110, 120, 130, 250, 251, 252, 253};
    TransferBatch* batch = makeBatch();
    batch->WriteTexture(texture, Span<u8 const>(texels, 16), TextureDataLayout{0, 16, 1}, Extent3D{4, 1, 1}, 0, 0);
    ASSERT_EQ(batch->Submit(), kStatusOk);
    destroyBatch(batch);
    TextureView* view = nullptr;
    ASSERT_EQ(m_device->CreateTextureView(texture, TextureViewDesc{}, view), ErrorCode::Ok);
    SamplerDesc samplerDesc;
    samplerDesc.minFilter = FilterMode::Nearest;
    samplerDesc.magFilter = FilterMode::Nearest;
    Sampler* sampler = nullptr;
    ASSERT_EQ(m_device->CreateSampler(samplerDesc, sampler), ErrorCode::Ok);

    BindGroupEntry const groupEntries[] = {
        BindGroupEntry::BufferEntry(uniform, 0, 16),
        BindGroupEntry::TextureEntry(view),
        BindGroupEntry::SamplerEntry(sampler),
        BindGroupEntry::BufferEntry(output, 0, 0),
    };
    BindGroupDesc groupDesc;
    groupDesc.layout = layout;
    groupDesc.entries = Span<BindGroupEntry const>(groupEntries, 4);
    BindGroup* group = nullptr;
    ASSERT_EQ(m_device->CreateBindGroup(groupDesc, group), ErrorCode::Ok);

    VkDevice const device = m_device->handle();
    VkShaderModuleCreateInfo moduleInfo{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    moduleInfo.codeSize = sizeof(kBindingProbeSpirV);
    moduleInfo.pCode = kBindingProbeSpirV;
    VkShaderModule module = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateShaderModule(device, &moduleInfo, nullptr, &module), VK_SUCCESS);
    VkComputePipelineCreateInfo pipelineInfo{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    pipelineInfo.stage = VkPipelineShaderStageCreateInfo{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    pipelineInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    pipelineInfo.stage.module = module;
    pipelineInfo.stage.pName = "main";
    pipelineInfo.layout = static_cast<VkPipelineLayoutImpl*>(pipelineLayout)->handle();
    VkPipeline pipeline = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateComputePipelines(device, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &pipeline), VK_SUCCESS);

    VkDescriptorSet const set = static_cast<VkBindGroupImpl*>(group)->handle();
    int const status = m_device->submitOneShot([&](VkCommandBuffer commands) {
        vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
        vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipelineInfo.layout, 0, 1, &set, 0,
                                nullptr);
        vkCmdDispatch(commands, 1, 1, 1);
        VkMemoryBarrier barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
        barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1,
                             &barrier, 0, nullptr, 0, nullptr);
    });
    ASSERT_EQ(status, 0);
    std::vector<u8> const bytes = readBuffer(output, 16);
    ASSERT_EQ(bytes.size(), 16u);
    for (u32 i = 0; i < 4; ++i)
    {
        u32 value;
        std::memcpy(&value, bytes.data() + i * 4, 4);
        u32 texel;
        std::memcpy(&texel, texels + i * 4, 4);
        EXPECT_EQ(value, texel + addend) << "texel " << i;
    }

    vkDestroyPipeline(device, pipeline, nullptr);
    vkDestroyShaderModule(device, module, nullptr);
    m_device->DestroyBindGroup(group);
    m_device->DestroyPipelineLayout(pipelineLayout);
    m_device->DestroyBindGroupLayout(layout);
    m_device->DestroySampler(sampler);
    m_device->DestroyTextureView(view);
    m_device->DestroyTexture(texture);
    m_device->DestroyBuffer(uniform);
    m_device->DestroyBuffer(output);
}

} // namespace
} // namespace foundation::rhi::vk::testing
