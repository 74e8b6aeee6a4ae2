/*
 * Opens a Vulkan device for a test, builds one compute pipeline on it and uses that pipeline to
 * turn a texture level into bytes the test can compare. Open has to succeed before ReadTexels,
 * because it makes the command pool, the fence and the probe pipeline that the reads share. A read
 * records one dispatch into a mappable buffer, submits it and blocks on the fence until the GPU is
 * done or a timeout passes. Close waits for the device, destroys the shared objects and then lets
 * the device go.
 */
#pragma once
// The validated Vulkan device of the tests (lavapipe in CI) for tests of GPU
// uploads: every test fails on any validation error or warning it caused.
// Textures made for sampling only are read back through a compute probe that
// fetches every texel of one level of one layer, through the GPU interface
// alone.
#include "Foundation/Rhi/Device.h"
#include "Support/GpuWorkTimeout.h"
#include "Support/ValidatedVulkanDevice.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::texture::testing
{

using rhi::u32;
using rhi::u64;
using rhi::u8;

// Held as 32-bit words, which gives the SPIR-V the alignment it needs even though MakeProbe hands
// it over as bytes.
inline constexpr u32 kTexelProbe[] = {
#include "TexelProbe.spv.inc"
};

class LavapipeDevice
{
public:
    // False, with the reason, when the machine has no Vulkan device.
    bool Open(std::string& reason)
    {
        // On failure nothing below is created and device stays null, which is how Close knows to
        // skip its GPU part.
        if (!m_vulkan.Open(reason))
            return false;
        device = m_vulkan.device;
        EXPECT_EQ(device->CreateCommandPool(rhi::QueueType::Graphics, m_pool), core::ErrorCode::Ok);
        EXPECT_EQ(device->CreateFence(0, m_fence), core::ErrorCode::Ok);
        MakeProbe();
        return true;
    }

    // Every object the test made must be gone before.
    void Close()
    {
        // Null after a failed Open or an earlier Close; only the wrapped device is closed then.
        if (device != nullptr)
        {
            // Submitted work may still use the pipeline and the pool, so the wait comes before the
            // first destroy.
            device->WaitIdle();
            device->DestroyComputePipeline(m_probe);
            device->DestroyPipelineLayout(m_probeLayout);
            device->DestroyBindGroupLayout(m_probeGroupLayout);
            device->DestroyShaderModule(m_probeModule);
            device->DestroyFence(m_fence);
            device->DestroyCommandPool(m_pool);
            device = nullptr;
        }
        m_vulkan.Close();
    }

    // The texels of one level of one layer as the shaders see them, four
    // bytes (RGBA, unorm) each, rows packed.
    std::vector<u8> ReadTexels(rhi::Texture* texture, u32 mip, u32 layer, u32 width, u32 height)
    {
        // Stays empty when a step fails, so a comparison with the expected texels fails on the
        // size alone.
        std::vector<u8> bytes;
        rhi::TextureViewDesc viewDesc;
        // An array view even for a plain or cube texture, since the probe's group layout declares
        // D2Array; a cube face is simply read as a layer.
        viewDesc.dimension = rhi::TextureViewDimension::D2Array;
        viewDesc.baseMipLevel = mip;
        viewDesc.mipLevelCount = 1;
        viewDesc.baseArrayLayer = layer;
        viewDesc.arrayLayerCount = 1;
        rhi::TextureView* view = nullptr;
        rhi::BufferDesc bufferDesc;
        // Widened before the multiplication so that the product is computed in 64 bits; 256 x 256
        // texels give 262144 bytes.
        bufferDesc.size = u64(width) * height * 4;
        bufferDesc.usage = rhi::BufferUsage::Storage;
        bufferDesc.memory = rhi::MemoryLocation::GpuToCpu;
        rhi::Buffer* texels = nullptr;
        rhi::BindGroup* group = nullptr;
        rhi::CommandEncoder* encoder = nullptr;
        // The buffer is attempted only when the view was made, and the group and encoder only when
        // both exist.
        if (device->CreateTextureView(texture, viewDesc, view) == core::ErrorCode::Ok &&
            device->CreateBuffer(bufferDesc, texels) == core::ErrorCode::Ok)
        {
            rhi::BindGroupEntry const entries[] = {rhi::BindGroupEntry::TextureEntry(view),
                                                   rhi::BindGroupEntry::BufferEntry(texels, 0, bufferDesc.size)};
            rhi::BindGroupDesc groupDesc;
            groupDesc.layout = m_probeGroupLayout;
            groupDesc.entries = {entries, 2};
            EXPECT_EQ(device->CreateBindGroup(groupDesc, group), core::ErrorCode::Ok);
            EXPECT_EQ(m_pool->CreateEncoder(encoder), rhi::kStatusOk);
        }
        if (group != nullptr && encoder != nullptr)
        {
            u32 const size[2] = {width, height};
            rhi::ComputePassEncoder* const pass = encoder->BeginComputePass(u8"probe");
            pass->SetPipeline(m_probe);
            pass->SetBindGroup(0, group, {});
            pass->SetPushConstants(rhi::ShaderStage::Compute, 0, sizeof(size), size);
            // Rounds up so that a partial group at the edge still runs: 13 x 7 texels give 2 x 1
            // groups, which span 16 x 8.
            pass->Dispatch((width + 7) / 8, (height + 7) / 8, 1);
            pass->End();
            rhi::CommandBuffer* commands = encoder->Finish();
            // The value grows with every submit, the first one signalling 1, so the wait below
            // cannot be satisfied by an earlier read.
            device->GetQueue(rhi::QueueType::Graphics, 0)->Submit({&commands, 1}, m_fence, ++m_fenceValue);
            EXPECT_TRUE(m_fence->Wait(m_fenceValue, foundation::testing::kGpuWorkTimeout)) << "the probe did not finish";
            auto const* mapped = static_cast<u8 const*>(texels->Map());
            if (mapped != nullptr)
                bytes.assign(mapped, mapped + bufferDesc.size);
            texels->Unmap();
        }
        if (encoder != nullptr)
            m_pool->DestroyEncoder(encoder);
        // Follows the wait and the end of the encoder, so the next read starts with an emptied
        // pool.
        m_pool->Reset();
        device->DestroyBindGroup(group);
        device->DestroyBuffer(texels);
        device->DestroyTextureView(view);
        return bytes;
    }

    // Taken from m_vulkan; null before Open and after Close.
    rhi::Device* device = nullptr;

private:
    // Builds the pipeline from the bottom up: module, group layout, pipeline layout, pipeline. The
    // layouts have to agree with what ReadTexels binds and pushes.
    void MakeProbe()
    {
        rhi::ShaderModuleDesc moduleDesc;
        moduleDesc.code = {reinterpret_cast<u8 const*>(kTexelProbe), sizeof(kTexelProbe)};
        moduleDesc.entryPoint = u8"main";
        EXPECT_EQ(device->CreateShaderModule(moduleDesc, m_probeModule), core::ErrorCode::Ok);
        // ReadTexels lists its entries in this same order, texture first and buffer second.
        rhi::BindGroupLayoutEntry const entries[] = {
            rhi::BindGroupLayoutEntry::SampledTexture(0, rhi::ShaderStage::Compute, rhi::TextureViewDimension::D2Array),
            rhi::BindGroupLayoutEntry::StorageBuffer(0, rhi::ShaderStage::Compute, false, 4)};
        EXPECT_EQ(device->CreateBindGroupLayout({{entries, 2}, {}}, m_probeGroupLayout), core::ErrorCode::Ok);
        rhi::PushConstantRange range;
        range.stages = rhi::ShaderStage::Compute;
        // Two u32, the width and height that ReadTexels pushes.
        range.size = 8;
        rhi::PipelineLayoutDesc layoutDesc;
        layoutDesc.bindGroupLayouts = {&m_probeGroupLayout, 1};
        layoutDesc.pushConstantRanges = {&range, 1};
        EXPECT_EQ(device->CreatePipelineLayout(layoutDesc, m_probeLayout), core::ErrorCode::Ok);
        rhi::ComputePipelineDesc pipelineDesc;
        pipelineDesc.layout = m_probeLayout;
        pipelineDesc.module = m_probeModule;
        EXPECT_EQ(device->CreateComputePipeline(pipelineDesc, m_probe), core::ErrorCode::Ok);
    }

    ::foundation::testing::ValidatedVulkanDevice m_vulkan;
    rhi::CommandPool* m_pool = nullptr;
    rhi::Fence* m_fence = nullptr;
    rhi::ShaderModule* m_probeModule = nullptr;
    rhi::BindGroupLayout* m_probeGroupLayout = nullptr;
    rhi::PipelineLayout* m_probeLayout = nullptr;
    rhi::ComputePipeline* m_probe = nullptr;
    // The last value submitted on m_fence, which starts at 0.
    u64 m_fenceValue = 0;
};

} // namespace foundation::texture::testing
