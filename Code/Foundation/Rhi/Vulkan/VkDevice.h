#pragma once
// The logical Vulkan 1.3 device: queues, descriptor pools, counters, the
// device queries, and the creation and destruction of every object.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/Vulkan/VkDescriptors.h"

#include <vulkan/vulkan.h>

namespace foundation::rhi::vk
{

class VkAdapterImpl;
class VkQueueImpl;

// What a device made from an adapter with `adapter` features reports: the
// optional features only when asked for and offered (with the mesh-shader
// limits only when mesh shaders are on); everything else as the adapter has it.
AdapterInfo::Features enabledDeviceFeatures(AdapterInfo::Features const& adapter,
                                            AdapterInfo::Features const& requested) noexcept;

class VkDeviceImpl final : public Device
{
public:
    VkDeviceImpl(VkAdapterImpl* adapter, core::IAllocator& allocator);

    // 0 on success; the Vulkan result (non-zero) otherwise.
    int init(DeviceDesc const& desc);

    ShaderFormat PreferredShaderFormat() const override { return ShaderFormat::SpirV; }
    bool NeedsClipSpaceYFlip() const override { return false; }
    Queue* GetQueue(QueueType type, u32 index) override;
    u32 GetQueueCount(QueueType type) override;
    FormatSupport GetFormatSupport(TextureFormat format) override;
    u32 MaxColorDepthSampleCount() const override;
    bool SupportsSampleCount(u32 count) const override;
    DeviceCounterSnapshot Counters() const override { return m_counters.Snapshot(); }
    bool MemoryBudget(u64& budget, u64& usage) const override;
    u32 QueryResultSize(QueryType type) const override;
    PipelineStatistics DecodePipelineStatistics(void const* data) const override;

    ErrorCode CreateBuffer(BufferDesc const& desc, Buffer*& out) override;
    ErrorCode CreateTexture(TextureDesc const& desc, Texture*& out) override;
    ErrorCode CreateTextureView(Texture* texture, TextureViewDesc const& desc, TextureView*& out) override;
    ErrorCode CreateSampler(SamplerDesc const& desc, Sampler*& out) override;
    ErrorCode CreateShaderModule(ShaderModuleDesc const& desc, ShaderModule*& out) override;
    ErrorCode CreateBindGroupLayout(BindGroupLayoutDesc const& desc, BindGroupLayout*& out) override;
    ErrorCode CreateBindGroup(BindGroupDesc const& desc, BindGroup*& out) override;
    ErrorCode CreatePipelineLayout(PipelineLayoutDesc const& desc, PipelineLayout*& out) override;
    ErrorCode CreatePipelineCache(PipelineCacheDesc const& desc, PipelineCache*& out) override;
    ErrorCode CreateRenderPipeline(RenderPipelineDesc const& desc, RenderPipeline*& out) override;
    ErrorCode CreateComputePipeline(ComputePipelineDesc const& desc, ComputePipeline*& out) override;
    ErrorCode CreateCommandPool(QueueType type, CommandPool*& out) override;
    ErrorCode CreateFence(u64 initialValue, Fence*& out) override;
    ErrorCode CreateQuerySet(QuerySetDesc const& desc, QuerySet*& out) override;
    ErrorCode CreateSwapChain(Surface* surface, SwapChainDesc const& desc, SwapChain*& out) override;
    // NotSupported unless mesh shaders were enabled.
    ErrorCode CreateMeshPipeline(MeshPipelineDesc const& desc, MeshPipeline*& out) override;
    // These three: NotSupported unless ray tracing was enabled.
    ErrorCode CreateAccelStruct(AccelStructDesc const& desc, AccelStruct*& out) override;
    ErrorCode CreateRayTracingPipeline(RayTracingPipelineDesc const& desc, RayTracingPipeline*& out) override;
    ErrorCode GetShaderGroupHandles(RayTracingPipeline* pipeline, u32 firstGroup, u32 groupCount,
                                    Span<u8> out) override;

    void DestroyBuffer(Buffer*& buffer) override;
    void DestroyTexture(Texture*& texture) override;
    void DestroyTextureView(TextureView*& view) override;
    void DestroySampler(Sampler*& sampler) override;
    void DestroyShaderModule(ShaderModule*& module) override;
    void DestroyBindGroupLayout(BindGroupLayout*& layout) override;
    void DestroyBindGroup(BindGroup*& group) override;
    void DestroyPipelineLayout(PipelineLayout*& layout) override;
    void DestroyPipelineCache(PipelineCache*& cache) override;
    void DestroyRenderPipeline(RenderPipeline*& pipeline) override;
    void DestroyComputePipeline(ComputePipeline*& pipeline) override;
    void DestroyCommandPool(CommandPool*& pool) override;
    void DestroyFence(Fence*& fence) override;
    void DestroyQuerySet(QuerySet*& set) override;
    void DestroySwapChain(SwapChain*& swapChain) override;
    void DestroySurface(Surface*& surface) override;
    void DestroyMeshPipeline(MeshPipeline*& pipeline) override;
    void DestroyAccelStruct(AccelStruct*& accelStruct) override;
    void DestroyRayTracingPipeline(RayTracingPipeline*& pipeline) override;

    bool IsLost() override { return m_lost; }
    int WaitIdle() override;
    void Destroy() override;

    VkDevice handle() const noexcept { return m_device; }
    VkAdapterImpl* adapter() const noexcept { return m_adapter; }
    core::IAllocator& allocator() const noexcept { return m_allocator; }
    BindingShifts const& bindingShifts() const noexcept { return m_shifts; }
    void setBindingShifts(BindingShifts const& shifts) noexcept { m_shifts = shifts; }
    VkDescriptorPoolManager& descriptorPools() noexcept { return *m_pools; }
    void markLost() noexcept { m_lost = true; }
    bool descriptorIndexingEnabled() const noexcept { return m_descriptorIndexingEnabled; }
    bool rayTracingEnabled() const noexcept { return m_rayTracingEnabled; }
    // Shader-group handle size and alignments; read only with ray tracing.
    VkPhysicalDeviceRayTracingPipelinePropertiesKHR const& rayTracingProperties() const noexcept
    {
        return m_rayTracingProperties;
    }
    // Both clocks sampled together; false without a calibration entry point.
    bool calibrateTimestamps(u64& gpuTicks, u64& hostTime);
    // Only with the validation layer on; names are cut to 255 bytes.
    void setDebugName(VkObjectType type, u64 handle, StringView name);

    // Records work through `record` into a fresh command buffer, runs it on
    // the first graphics queue and waits: for uploads and readbacks outside frames.
    template <class Record>
    int submitOneShot(Record&& record)
    {
        VkCommandBuffer commands = beginOneShot();
        if (commands == VK_NULL_HANDLE)
            return 1;
        record(commands);
        return endOneShot(commands);
    }

private:
    VkCommandBuffer beginOneShot();
    int endOneShot(VkCommandBuffer commands);

    // The device's own pipeline cache, seeded from the adapter's file and
    // written back to it when the device goes.
    void openPipelineCache();
    void closePipelineCache();

    template <class Object, class Init>
    ErrorCode makeObject(Object* object, Init&& init);
    template <class Impl, class Base, class Desc>
    ErrorCode makePipeline(Desc const& desc, Base*& out);

    core::IAllocator& m_allocator;
    VkAdapterImpl* m_adapter;
    VkDevice m_device = VK_NULL_HANDLE;
    bool m_meshShaderEnabled = false;
    bool m_rayTracingEnabled = false;
    bool m_descriptorIndexingEnabled = false;
    bool m_swapchainMutableFormat = false;
    bool m_lost = false;
    PFN_vkGetCalibratedTimestampsEXT m_calibrate = nullptr;
    DeviceCounterBlock m_counters;
    BindingShifts m_shifts;
    VkDescriptorPoolManager* m_pools = nullptr;
    core::Array<VkQueueImpl*> m_queues;
    core::Array<VkQueueImpl*> m_graphicsQueues;
    core::Array<VkQueueImpl*> m_computeQueues;
    core::Array<VkQueueImpl*> m_transferQueues;
    VkCommandPool m_oneShotPool = VK_NULL_HANDLE;
    PipelineCache* m_pipelineCache = nullptr;
    core::BasicString<char8_t> m_pipelineCacheFile;
    // Size and hash of the blob the cache was seeded with: an unchanged cache is not rewritten.
    u64 m_pipelineCacheSeedSize = 0;
    u64 m_pipelineCacheSeedHash = 0;
    VkPhysicalDeviceRayTracingPipelinePropertiesKHR m_rayTracingProperties{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_PROPERTIES_KHR};
};

} // namespace foundation::rhi::vk
