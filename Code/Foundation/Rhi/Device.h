#pragma once
// The GPU interface's object model: back ends, adapters, devices and the
// objects devices make, the adapter record, the device counters and the
// texture-view identity.
//
// Every object is made by its parent from a description and an out-parameter
// and destroyed by a call on the same parent that nulls the pointer; on any
// failure the out-parameter is null. Nothing is reference-counted: whoever
// destroys an object must know the GPU is done with it (renderers hand such
// objects to their retire queue).
#include "Foundation/Core/Text/String.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Descriptors.h"

#include <atomic>

namespace foundation::rhi
{

using core::ErrorCode;

enum class AdapterType : u32
{
    Discrete = 0,
    Integrated = 1,
    Cpu = 2,
    Unknown = 3,
};

struct AdapterInfo
{
    // Capability flags, then limits. Also the part of DeviceDesc that names
    // the requested features.
    struct Features
    {
        bool descriptorIndexing = false;
        bool timestampQueries = false;
        bool calibratedTimestamps = false;
        bool memoryBudget = false;
        bool pipelineStatistics = false;
        // A query may stay open while a render pass executes bundles.
        bool inheritedQueries = false;
        bool multiDrawIndirect = false;
        bool depthClamp = false;
        bool fillModeWireframe = false;
        bool textureCompressionBC = false;
        bool textureCompressionASTC = false;
        bool independentBlend = false;
        bool multiViewport = false;
        bool meshShader = false;
        bool rayTracing = false;
        u32 maxBindGroups = 4;
        u32 maxPushConstantSize = 128;
        u32 maxTextureDimension2D = 8192;
        u32 maxTextureArrayLayers = 256;
        u32 maxComputeWorkgroupSizeX = 256;
        u32 maxComputeWorkgroupSizeY = 256;
        u32 maxComputeWorkgroupSizeZ = 64;
        u32 maxComputeWorkgroupsPerDimension = 65535;
        u32 minUniformBufferOffsetAlignment = 256;
        u32 minStorageBufferOffsetAlignment = 256;
        u32 timestampPeriodNs = 1;
        u64 maxBufferSize = 268435456;
        // Filled only when meshShader is set.
        u32 maxMeshOutputVertices = 0;
        u32 maxMeshOutputPrimitives = 0;
        u32 maxMeshWorkgroupInvocations = 0;
        u32 maxTaskWorkgroupInvocations = 0;
    };

    core::BasicString<char8_t> name;
    u32 vendorId = 0;
    u32 deviceId = 0;
    AdapterType type = AdapterType::Unknown;
    Features features;
};

struct DeviceDesc
{
    // Back ends honour descriptorIndexing, meshShader and rayTracing when the
    // adapter has them and ignore the rest.
    AdapterInfo::Features features;
    // Clamped to what the device has.
    u32 graphicsQueueCount = 1;
    u32 computeQueueCount = 0;
    u32 transferQueueCount = 0;
};

enum class FormatSupport : u32
{
    None = 0,
    Sampled = 0x1,
    Storage = 0x2,
    RenderTarget = 0x4,
    DepthStencil = 0x8,
    UniformTexelBuffer = 0x10,
    StorageTexelBuffer = 0x20,
    VertexBuffer = 0x40,
    Blendable = 0x80,
    Filterable = 0x100,
};
FOUNDATION_RHI_FLAGS(FormatSupport)

enum class ShaderFormat : u32
{
    SpirV = 0,
    Wgsl = 2,
};

// One statistics query writes exactly these six values, 48 bytes, in this order.
struct PipelineStatistics
{
    u64 inputAssemblyVertices = 0;
    u64 inputAssemblyPrimitives = 0;
    u64 vertexShaderInvocations = 0;
    u64 clippingPrimitives = 0;
    u64 fragmentShaderInvocations = 0;
    u64 computeShaderInvocations = 0;
};

// A plain copy of the counters. Per-frame numbers are differences of two.
struct DeviceCounterSnapshot
{
    u64 draws = 0;
    u64 dispatches = 0;
    u64 renderPasses = 0;
    u64 computePasses = 0;
    u64 pipelineBinds = 0;
    u64 bindGroupBinds = 0;
    u64 transferBytes = 0;
    u64 bufferBytes = 0;
    u64 textureBytes = 0;
    u64 attachmentBytes = 0;
    u64 bufferCount = 0;
    u64 textureCount = 0;
};

// Atomic because command recording runs on job-system workers, each with its
// own encoder, all counting into the one device.
class DeviceCounterBlock
{
public:
    void Draws(u64 count) noexcept { m_draws.fetch_add(count); }
    void Dispatches(u64 count) noexcept { m_dispatches.fetch_add(count); }
    void RenderPass() noexcept { m_renderPasses.fetch_add(1); }
    void ComputePass() noexcept { m_computePasses.fetch_add(1); }
    void PipelineBinds(u64 count) noexcept { m_pipelineBinds.fetch_add(count); }
    void BindGroupBinds(u64 count) noexcept { m_bindGroupBinds.fetch_add(count); }
    void Transfer(u64 bytes) noexcept { m_transferBytes.fetch_add(bytes); }
    void BufferMade(u64 bytes) noexcept;
    void BufferFreed(u64 bytes) noexcept;
    // Attachments are textures whose usage has RenderTarget or DepthStencil.
    void TextureMade(u64 bytes, bool attachment) noexcept;
    void TextureFreed(u64 bytes, bool attachment) noexcept;

    DeviceCounterSnapshot Snapshot() const noexcept;

private:
    std::atomic<u64> m_draws{0};
    std::atomic<u64> m_dispatches{0};
    std::atomic<u64> m_renderPasses{0};
    std::atomic<u64> m_computePasses{0};
    std::atomic<u64> m_pipelineBinds{0};
    std::atomic<u64> m_bindGroupBinds{0};
    std::atomic<u64> m_transferBytes{0};
    std::atomic<u64> m_bufferBytes{0};
    std::atomic<u64> m_textureBytes{0};
    std::atomic<u64> m_attachmentBytes{0};
    std::atomic<u64> m_bufferCount{0};
    std::atomic<u64> m_textureCount{0};
};

// Counted while a render bundle is recorded and added to the device on every
// execution, so a bundle run three times counts its draws three times.
struct RecordedCounts
{
    u64 draws = 0;
    u64 pipelineBinds = 0;
    u64 bindGroupBinds = 0;

    void AddTo(DeviceCounterBlock& block) const noexcept;
};

// One process-wide counter; the first id is 1. Caches keyed by a view never
// confuse a destroyed view with a new one at the same address.
u64 NextTextureViewUniqueId() noexcept;

bool IsAttachmentUsage(TextureUsage usage) noexcept;

class Adapter;
class Device;
class Surface;

class Backend
{
public:
    virtual ~Backend() = default;
    // Most preferred first; valid until Destroy.
    virtual Span<Adapter* const> EnumerateAdapters() = 0;
    // SurfacePlatform::Unknown lets the back end guess.
    virtual ErrorCode CreateSurface(void* windowHandle, void* displayHandle, Surface*& out,
                                    SurfacePlatform platform) = 0;
    // Destroys the adapters and the back end itself.
    virtual void Destroy() = 0;

    ErrorCode CreateSurface(void* windowHandle, Surface*& out)
    {
        return CreateSurface(windowHandle, nullptr, out, SurfacePlatform::Unknown);
    }
    // False until the back end's own initialisation succeeded.
    bool IsInitialized() const noexcept { return m_initialized; }

protected:
    bool m_initialized = false;
};

class Adapter
{
public:
    virtual ~Adapter() = default;
    // Overwrites what the back end knows.
    virtual void GetInfo(AdapterInfo& out) = 0;
    virtual ErrorCode CreateDevice(DeviceDesc const& desc, Device*& out) = 0;

    // The defaults, then GetInfo.
    AdapterInfo Info();
};

class Buffer
{
public:
    explicit Buffer(BufferDesc const& desc) noexcept : m_desc(desc) {}
    virtual ~Buffer() = default;
    // The whole buffer, or null when it is not host-visible on this back end.
    virtual void* Map() = 0;
    // Makes CPU writes visible; the pointer stays valid for later Map calls.
    virtual void Unmap() = 0;
    virtual void FlushRange(u64 offset, u64 size) { (void)offset, (void)size; }

    u64 GetSize() const noexcept { return m_desc.size; }
    BufferUsage Usage() const noexcept { return m_desc.usage; }
    BufferDesc const& Desc() const noexcept { return m_desc; }

protected:
    BufferDesc m_desc;
};

class Texture
{
public:
    explicit Texture(TextureDesc const& desc) noexcept : m_desc(desc) {}
    virtual ~Texture() = default;
    TextureDesc const& Desc() const noexcept { return m_desc; }

protected:
    TextureDesc m_desc;
};

class TextureView
{
public:
    TextureView(Texture* texture, TextureViewDesc const& desc) noexcept
        : m_desc(desc), m_texture(texture), m_uniqueId(NextTextureViewUniqueId())
    {
    }
    virtual ~TextureView() = default;
    TextureViewDesc const& Desc() const noexcept { return m_desc; }
    Texture* GetTexture() const noexcept { return m_texture; }
    u64 UniqueId() const noexcept { return m_uniqueId; }

protected:
    TextureViewDesc m_desc;
    Texture* m_texture;
    u64 m_uniqueId;
};

class Sampler
{
public:
    explicit Sampler(SamplerDesc const& desc) noexcept : m_desc(desc) {}
    virtual ~Sampler() = default;
    SamplerDesc const& Desc() const noexcept { return m_desc; }

protected:
    SamplerDesc m_desc;
};

class ShaderModule
{
public:
    ShaderModule(StringView entryPoint, core::IAllocator& allocator) : m_entryPoint(entryPoint, allocator) {}
    virtual ~ShaderModule() = default;
    StringView EntryPoint() const noexcept { return m_entryPoint.View(); }

protected:
    core::BasicString<char8_t> m_entryPoint;
};

class BindGroupLayout
{
public:
    virtual ~BindGroupLayout() = default;
    // Copies of the entries the layout was made from.
    virtual Span<BindGroupLayoutEntry const> Entries() const = 0;
};

class BindGroup
{
public:
    virtual ~BindGroup() = default;
    virtual BindGroupLayout* Layout() = 0;
    // Slots never written stay unbound; shaders must not read them.
    virtual void UpdateBindless(Span<BindlessUpdateEntry const> entries) = 0;
};

class PipelineLayout
{
public:
    virtual ~PipelineLayout() = default;
};

class PipelineCache
{
public:
    virtual ~PipelineCache() = default;
    virtual u32 GetDataSize() = 0;
    virtual ErrorCode GetData(Span<u8> out) = 0;
};

// The layout a pipeline was made with.
class PipelineBase
{
public:
    explicit PipelineBase(PipelineLayout* layout) noexcept : m_layout(layout) {}
    virtual ~PipelineBase() = default;
    PipelineLayout* Layout() const noexcept { return m_layout; }

protected:
    PipelineLayout* m_layout;
};

class RenderPipeline : public PipelineBase
{
public:
    using PipelineBase::PipelineBase;
};
class ComputePipeline : public PipelineBase
{
public:
    using PipelineBase::PipelineBase;
};
class MeshPipeline : public PipelineBase
{
public:
    using PipelineBase::PipelineBase;
};
class RayTracingPipeline : public PipelineBase
{
public:
    using PipelineBase::PipelineBase;
};

class AccelStruct
{
public:
    virtual ~AccelStruct() = default;
    virtual u32 Type() const = 0;
    // The GPU address top-level instance records name.
    virtual u64 DeviceAddress() const = 0;
};

class QuerySet
{
public:
    QuerySet(QueryType type, u32 count) noexcept : m_type(type), m_count(count) {}
    virtual ~QuerySet() = default;
    QueryType Type() const noexcept { return m_type; }
    u32 Count() const noexcept { return m_count; }

protected:
    QueryType m_type;
    u32 m_count;
};

class Surface
{
public:
    virtual ~Surface() = default;
};

class CommandBuffer
{
public:
    virtual ~CommandBuffer() = default;
};

class RenderBundle
{
public:
    virtual ~RenderBundle() = default;
};

// The back end that made a device, numbered as graphics::BackendType.
enum class DeviceBackend : u32
{
    Vulkan = 0,
    D3D12 = 1,
    Null = 2,
    WebGPU = 3,
};

// Creation order: a texture outlives its views, a bind group layout its bind
// groups and pipeline layouts, a pipeline layout its pipelines, a surface its
// swap chain and a command pool its encoders. Before teardown the caller waits
// for idle and destroys every object, then the device, then the back end.
class Device
{
public:
    Device() = default;
    virtual ~Device() = default;

    virtual ShaderFormat PreferredShaderFormat() const = 0;
    virtual bool NeedsClipSpaceYFlip() const = 0;
    // Null when there is no such queue.
    virtual Queue* GetQueue(QueueType type, u32 index) = 0;
    virtual u32 GetQueueCount(QueueType type) = 0;
    virtual FormatSupport GetFormatSupport(TextureFormat format) = 0;
    // Largest sample count usable for colour and depth together, at most 4.
    virtual u32 MaxColorDepthSampleCount() const { return 1; }
    virtual bool SupportsSampleCount(u32 count) const { return count < 2; }
    virtual DeviceCounterSnapshot Counters() const = 0;
    // False, outputs untouched, when the device cannot tell.
    virtual bool MemoryBudget(u64& budget, u64& usage) const = 0;
    // 8 for timestamps and occlusion, 48 for statistics when supported, else 0.
    virtual u32 QueryResultSize(QueryType type) const = 0;
    // All zero when data is null or statistics are unsupported.
    virtual PipelineStatistics DecodePipelineStatistics(void const* data) const = 0;

    virtual ErrorCode CreateBuffer(BufferDesc const& desc, Buffer*& out) = 0;
    virtual ErrorCode CreateTexture(TextureDesc const& desc, Texture*& out) = 0;
    virtual ErrorCode CreateTextureView(Texture* texture, TextureViewDesc const& desc, TextureView*& out) = 0;
    virtual ErrorCode CreateSampler(SamplerDesc const& desc, Sampler*& out) = 0;
    virtual ErrorCode CreateShaderModule(ShaderModuleDesc const& desc, ShaderModule*& out) = 0;
    virtual ErrorCode CreateBindGroupLayout(BindGroupLayoutDesc const& desc, BindGroupLayout*& out) = 0;
    virtual ErrorCode CreateBindGroup(BindGroupDesc const& desc, BindGroup*& out) = 0;
    virtual ErrorCode CreatePipelineLayout(PipelineLayoutDesc const& desc, PipelineLayout*& out) = 0;
    virtual ErrorCode CreatePipelineCache(PipelineCacheDesc const& desc, PipelineCache*& out) = 0;
    virtual ErrorCode CreateRenderPipeline(RenderPipelineDesc const& desc, RenderPipeline*& out) = 0;
    virtual ErrorCode CreateComputePipeline(ComputePipelineDesc const& desc, ComputePipeline*& out) = 0;
    virtual ErrorCode CreateCommandPool(QueueType type, CommandPool*& out) = 0;
    virtual ErrorCode CreateFence(u64 initialValue, Fence*& out) = 0;
    virtual ErrorCode CreateQuerySet(QuerySetDesc const& desc, QuerySet*& out) = 0;
    virtual ErrorCode CreateSwapChain(Surface* surface, SwapChainDesc const& desc, SwapChain*& out) = 0;

    // Each destroys, nulls the pointer and ignores null.
    virtual void DestroyBuffer(Buffer*& buffer) = 0;
    virtual void DestroyTexture(Texture*& texture) = 0;
    virtual void DestroyTextureView(TextureView*& view) = 0;
    virtual void DestroySampler(Sampler*& sampler) = 0;
    virtual void DestroyShaderModule(ShaderModule*& module) = 0;
    virtual void DestroyBindGroupLayout(BindGroupLayout*& layout) = 0;
    virtual void DestroyBindGroup(BindGroup*& group) = 0;
    virtual void DestroyPipelineLayout(PipelineLayout*& layout) = 0;
    virtual void DestroyPipelineCache(PipelineCache*& cache) = 0;
    virtual void DestroyRenderPipeline(RenderPipeline*& pipeline) = 0;
    virtual void DestroyComputePipeline(ComputePipeline*& pipeline) = 0;
    virtual void DestroyCommandPool(CommandPool*& pool) = 0;
    virtual void DestroyFence(Fence*& fence) = 0;
    virtual void DestroyQuerySet(QuerySet*& set) = 0;
    virtual void DestroySwapChain(SwapChain*& swapChain) = 0;
    virtual void DestroySurface(Surface*& surface) = 0;

    // The extensions: a device without them refuses with NotSupported and null.
    virtual ErrorCode CreateMeshPipeline(MeshPipelineDesc const& desc, MeshPipeline*& out);
    virtual void DestroyMeshPipeline(MeshPipeline*& pipeline) { (void)pipeline; }
    virtual ErrorCode CreateAccelStruct(AccelStructDesc const& desc, AccelStruct*& out);
    virtual void DestroyAccelStruct(AccelStruct*& accelStruct) { (void)accelStruct; }
    virtual ErrorCode CreateRayTracingPipeline(RayTracingPipelineDesc const& desc, RayTracingPipeline*& out);
    virtual void DestroyRayTracingPipeline(RayTracingPipeline*& pipeline) { (void)pipeline; }
    // Copies shader-group handles for a shader binding table.
    virtual ErrorCode GetShaderGroupHandles(RayTracingPipeline* pipeline, u32 firstGroup, u32 groupCount, Span<u8> out);

    // Once true, stays true.
    virtual bool IsLost() = 0;
    // 0, or the back end's error value (a lost device is marked lost).
    virtual int WaitIdle() = 0;
    // Every object it made must have been destroyed before.
    virtual void Destroy() = 0;

    AdapterInfo::Features const& EnabledFeatures() const noexcept { return m_features; }
    // Set to 2 by the Vulkan and WebGPU devices, copied by the validating one.
    u32 DeviceValue() const noexcept { return m_deviceValue; }
    // Set by each back end's device, copied by the validating one; the shader
    // system chooses its compile target and environment by it.
    DeviceBackend BackendType() const noexcept { return m_backendType; }

protected:
    AdapterInfo::Features m_features;
    u32 m_deviceValue = 0;
    DeviceBackend m_backendType = DeviceBackend::Vulkan;
};

} // namespace foundation::rhi
