#pragma once
// The test stand-in for a WebGPU implementation: a shared library of the
// tree exporting every entry point the back end loads. Each call is noted;
// what it answers comes from the state below, which tests set up and read.
#include "Foundation/Rhi/WebGpu/Wgpu.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace foundation::rhi::webgpu::testing
{

struct FakeAdapter
{
    std::string name = "fake adapter";
    WGPUAdapterType type = WGPUAdapterType_DiscreteGPU;
    WGPUBackendType backend = WGPUBackendType_Vulkan;
    uint32_t vendorId = 0x10;
    uint32_t deviceId = 0x20;
    std::vector<WGPUFeatureName> features;
    // Answers of wgpuAdapterHasFeature beyond `features`.
    bool pushConstants = false;
    bool float32Filterable = false;
    bool encoderTimestamps = false;
    bool limitsFail = false;
    uint32_t maxBindGroups = 8;
    uint64_t maxBufferSize = 1u << 30;
};

// One noted call: its entry point and the numbers worth checking.
struct FakeCall
{
    std::string name;
    std::vector<uint64_t> args;
    std::vector<uint8_t> bytes;
};

struct FakeWebGpuState
{
    // Set up by tests.
    std::vector<FakeAdapter> adapters;
    bool refuseSpirvInstance = false;
    bool refuseInstance = false;
    // The device request and buffer maps complete on the next event pump
    // unless held back; a held request never completes.
    bool holdDeviceRequest = false;
    bool failDeviceRequest = false;
    bool holdMaps = false;
    bool failMaps = false;
    // Entry points whose objects come back null.
    std::set<std::string> nullFrom;
    // Work-done callbacks run at the next event pump unless held back.
    bool holdWork = false;
    // The window surface: whether its capabilities read, what they list,
    // and what the next wgpuSurfaceGetCurrentTexture gives.
    bool surfaceCapabilitiesRead = true;
    WGPUFlags surfaceUsages = 0x1f;
    std::vector<WGPUTextureFormat> surfaceFormats;
    std::vector<WGPUPresentMode> surfacePresentModes = {WGPUPresentMode_Fifo};
    WGPUSurfaceGetCurrentTextureStatus textureStatus = WGPUSurfaceGetCurrentTextureStatus_SuccessOptimal;
    uint32_t surfaceWidth = 0;
    uint32_t surfaceHeight = 0;

    // Read by tests.
    std::vector<FakeCall> calls;
    std::vector<size_t> instanceFeatureCounts;
    uint32_t instanceBackends = 0;
    std::vector<WGPUFeatureName> requiredFeatures;
    bool requiredLimitsGiven = false;
    WGPUBufferDescriptor lastBuffer{};
    WGPUTextureDescriptor lastTexture{};
    std::vector<WGPUTextureFormat> lastTextureViewFormats;
    WGPUTextureViewDescriptor lastView{};
    WGPUSamplerDescriptor lastSampler{};
    std::vector<WGPUBindGroupLayoutEntry> lastLayoutEntries;
    std::vector<WGPUBindGroupEntry> lastGroupEntries;
    size_t lastPipelineLayoutGroups = 0;
    uint32_t lastImmediateSize = 0;
    WGPUQuerySetDescriptor lastQuerySet{};
    uint64_t liveObjects = 0;
    uint64_t nonBlockingPolls = 0;
    WGPUSurfaceConfiguration lastConfiguration{};
    WGPURenderPassDescriptor lastPass{};
    WGPURenderPassDepthStencilAttachment lastDepth{};
    bool lastPassHadDepth = false;
    std::vector<WGPURenderPassColorAttachment> lastColors;
    WGPURenderPipelineDescriptor lastPipeline{};
    WGPUDepthStencilState lastDepthStencil{};
    bool lastPipelineHadDepthStencil = false;
    std::vector<WGPUColorTargetState> lastTargets;
    std::vector<WGPUBlendState> lastBlends;
    std::string lastVertexEntry;
    std::string lastFragmentEntry;
    uint32_t lastShaderSourceType = 0;
    // Callbacks waiting for the next wgpuInstanceProcessEvents, and those
    // held back until a test lets them go (ReleaseHeld).
    std::vector<std::function<void()>> pending;
    std::vector<std::function<void()>> held;

    void ReleaseHeld()
    {
        for (auto& callback : held)
            pending.push_back(std::move(callback));
        held.clear();
    }

    void Reset() { *this = FakeWebGpuState{}; }
    // Calls of one entry point, in order.
    std::vector<FakeCall> CallsOf(std::string const& name) const;
    size_t CountOf(std::string const& name) const;
};

FakeWebGpuState& FakeWebGpu();
// Runs the device-lost callback of the last device made, with `reason`, at
// the next event pump.
void FakeWebGpuLoseDevice(WGPUDeviceLostReason reason, char const* message);

} // namespace foundation::rhi::webgpu::testing
