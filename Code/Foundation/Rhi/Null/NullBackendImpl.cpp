/*
 * Implements a back end, adapter and device that do no GPU work, all drawing on the one allocator
 * passed to CreateNullBackend. The back end holds its single adapter by value, the adapter makes
 * devices, and a device makes the remaining objects through one pair of helpers, Make and Free.
 * Buffers and textures take an extra step, since their sizes are added to the device counters on
 * creation and must be taken off again on destruction. The swap chain's constructor is here too
 * and builds its image and views as members.
 */
#include "Foundation/Rhi/Null/NullBackend.h"
#include "Foundation/Rhi/Null/NullObjects.h"

#include <cstring>

namespace foundation::rhi::null
{

namespace
{

class NullDevice final : public Device
{
public:
    explicit NullDevice(core::IAllocator& allocator) noexcept
        : m_allocator(allocator), m_graphics(QueueType::Graphics, m_counters),
          m_compute(QueueType::Compute, m_counters), m_transfer(QueueType::Transfer, m_counters)
    {
        // The base class defaults to Vulkan, so without this line the shader system would choose
        // its target for the wrong back end.
        m_backendType = DeviceBackend::Null;
    }

    ShaderFormat PreferredShaderFormat() const override { return ShaderFormat::SpirV; }
    bool NeedsClipSpaceYFlip() const override { return false; }
    // The index is ignored and the result is never null: index 5 gives the same queue as index 0,
    // and a type other than compute or transfer gives the graphics queue.
    Queue* GetQueue(QueueType type, u32) override
    {
        switch (type)
        {
        case QueueType::Compute:
            return &m_compute;
        case QueueType::Transfer:
            return &m_transfer;
        default:
            return &m_graphics;
        }
    }
    u32 GetQueueCount(QueueType) override { return 1; }
    FormatSupport GetFormatSupport(TextureFormat) override
    {
        // The answer is the same for every format, so storage, blending and filtering are reported
        // as missing even for colour formats.
        return FormatSupport::Sampled | FormatSupport::RenderTarget | FormatSupport::DepthStencil;
    }
    DeviceCounterSnapshot Counters() const override { return m_counters.Snapshot(); }
    bool MemoryBudget(u64&, u64&) const override { return false; }
    // Statistics give 0, the interface's sign for unsupported, which matches the all-zero result
    // of DecodePipelineStatistics.
    u32 QueryResultSize(QueryType type) const override { return type == QueryType::PipelineStatistics ? 0 : 8; }
    PipelineStatistics DecodePipelineStatistics(void const*) const override { return {}; }

    ErrorCode CreateBuffer(BufferDesc const& desc, Buffer*& out) override
    {
        // Cleared first so that both early returns below leave the caller with null.
        out = nullptr;
        void* memory = nullptr;
        // A zero-sized buffer gets no block and is built with a null memory pointer; it still
        // counts as one buffer of 0 bytes.
        if (desc.size != 0)
        {
            memory = m_allocator.Allocate(desc.size, 16);
            if (memory == nullptr)
                return ErrorCode::Unknown;
            // Zeroed so that reading a buffer nobody has written gives the same result on every
            // run.
            std::memset(memory, 0, desc.size);
        }
        NullBuffer* buffer = m_allocator.New<NullBuffer>(desc, memory, m_allocator);
        if (buffer == nullptr)
        {
            // No buffer object exists to take over the block, so it has to be given back here.
            m_allocator.Free(memory);
            return ErrorCode::Unknown;
        }
        // Counted only once nothing can fail any more, so a failed creation leaves the totals
        // unchanged.
        m_counters.BufferMade(desc.size);
        out = buffer;
        return ErrorCode::Ok;
    }

    ErrorCode CreateTexture(TextureDesc const& desc, Texture*& out) override
    {
        if (!Make<NullTexture>(out, desc))
            return ErrorCode::Unknown;
        // The size is an estimate worked out from the description. DestroyTexture repeats the same
        // sum on the texture's own description, so the two cancel only while both use the same
        // function and the description stays unchanged.
        m_counters.TextureMade(EstimateTextureBytes(desc), IsAttachmentUsage(desc.usage));
        return ErrorCode::Ok;
    }

    ErrorCode CreateTextureView(Texture* texture, TextureViewDesc const& desc, TextureView*& out) override
    {
        return Made(Make<NullTextureView>(out, texture, desc));
    }
    ErrorCode CreateSampler(SamplerDesc const& desc, Sampler*& out) override
    {
        return Made(Make<NullSampler>(out, desc));
    }
    ErrorCode CreateShaderModule(ShaderModuleDesc const& desc, ShaderModule*& out) override
    {
        return Made(Make<NullShaderModule>(out, desc.entryPoint, m_allocator));
    }
    ErrorCode CreateBindGroupLayout(BindGroupLayoutDesc const&, BindGroupLayout*& out) override
    {
        return Made(Make<NullBindGroupLayout>(out));
    }
    ErrorCode CreateBindGroup(BindGroupDesc const&, BindGroup*& out) override { return Made(Make<NullBindGroup>(out)); }
    ErrorCode CreatePipelineLayout(PipelineLayoutDesc const&, PipelineLayout*& out) override
    {
        return Made(Make<NullPipelineLayout>(out));
    }
    ErrorCode CreatePipelineCache(PipelineCacheDesc const&, PipelineCache*& out) override
    {
        return Made(Make<NullPipelineCache>(out));
    }
    ErrorCode CreateRenderPipeline(RenderPipelineDesc const& desc, RenderPipeline*& out) override
    {
        return Made(Make<NullRenderPipeline>(out, desc.layout));
    }
    ErrorCode CreateComputePipeline(ComputePipelineDesc const& desc, ComputePipeline*& out) override
    {
        return Made(Make<NullComputePipeline>(out, desc.layout));
    }
    ErrorCode CreateCommandPool(QueueType, CommandPool*& out) override
    {
        return Made(Make<NullCommandPool>(out, m_counters));
    }
    // Starts at 0 whatever the initial value; nothing waits on a null fence.
    ErrorCode CreateFence(u64, Fence*& out) override { return Made(Make<NullFence>(out)); }
    ErrorCode CreateQuerySet(QuerySetDesc const& desc, QuerySet*& out) override
    {
        return Made(Make<NullQuerySet>(out, desc.type, desc.count));
    }
    // The surface is not used, so the swap chain's size and format come from the description
    // alone.
    ErrorCode CreateSwapChain(Surface*, SwapChainDesc const& desc, SwapChain*& out) override
    {
        return Made(Make<NullSwapChain>(out, desc));
    }

    void DestroyBuffer(Buffer*& buffer) override
    {
        // The size must be read before Free, which deletes the object and nulls the pointer. A
        // null buffer must not reach the counters, or the buffer count would drop below what was
        // made.
        if (buffer != nullptr)
            m_counters.BufferFreed(buffer->GetSize());
        Free(buffer);
    }
    void DestroyTexture(Texture*& texture) override
    {
        if (texture != nullptr)
            m_counters.TextureFreed(EstimateTextureBytes(texture->Desc()), IsAttachmentUsage(texture->Desc().usage));
        Free(texture);
    }
    void DestroyTextureView(TextureView*& view) override { Free(view); }
    void DestroySampler(Sampler*& sampler) override { Free(sampler); }
    void DestroyShaderModule(ShaderModule*& module) override { Free(module); }
    void DestroyBindGroupLayout(BindGroupLayout*& layout) override { Free(layout); }
    void DestroyBindGroup(BindGroup*& group) override { Free(group); }
    void DestroyPipelineLayout(PipelineLayout*& layout) override { Free(layout); }
    void DestroyPipelineCache(PipelineCache*& cache) override { Free(cache); }
    void DestroyRenderPipeline(RenderPipeline*& pipeline) override { Free(pipeline); }
    void DestroyComputePipeline(ComputePipeline*& pipeline) override { Free(pipeline); }
    void DestroyCommandPool(CommandPool*& pool) override { Free(pool); }
    void DestroyFence(Fence*& fence) override { Free(fence); }
    void DestroyQuerySet(QuerySet*& set) override { Free(set); }
    void DestroySwapChain(SwapChain*& swapChain) override { Free(swapChain); }
    // The surface was made by the back end, not by this device. Deleting it here works because the
    // back end hands its own allocator down through the adapter to each device.
    void DestroySurface(Surface*& surface) override { Free(surface); }

    bool IsLost() override { return false; }
    int WaitIdle() override { return 0; }
    // The device deletes itself, so nothing may touch it afterwards. Its three queues are members,
    // and pointers from GetQueue end with it.
    void Destroy() override { m_allocator.Delete(this); }

private:
    // Object is the concrete class and is named by the caller; Interface is deduced from the
    // out-parameter. Make<NullSampler>(out, desc) thus builds a NullSampler and stores it as a
    // Sampler*. A failed allocation stores null, which gives the out-parameter its promised value.
    template <class Object, class Interface, class... Args>
    bool Make(Interface*& out, Args&&... args)
    {
        out = m_allocator.New<Object>(static_cast<Args&&>(args)...);
        return out != nullptr;
    }
    static ErrorCode Made(bool made) noexcept { return made ? ErrorCode::Ok : ErrorCode::Unknown; }
    // Deletes through the interface type, so each interface used here needs a virtual destructor
    // for the concrete part to be destroyed.
    template <class Interface>
    void Free(Interface*& object)
    {
        m_allocator.Delete(object);
        object = nullptr;
    }

    core::IAllocator& m_allocator;
    // Declared before the queues because members are initialised in declaration order and each
    // queue is constructed with it. It is also destroyed after them.
    DeviceCounterBlock m_counters;
    NullQueue m_graphics;
    NullQueue m_compute;
    NullQueue m_transfer;
};

class NullAdapter final : public Adapter
{
public:
    explicit NullAdapter(core::IAllocator& allocator) noexcept : m_allocator(allocator) {}

    void GetInfo(AdapterInfo& out) override
    {
        out.name = core::BasicString<char8_t>(u8"Null Device");
        out.vendorId = 0;
        out.deviceId = 0;
        out.type = AdapterType::Cpu;
        // Resets every capability flag to false and every limit to its default, such as 8192 for
        // maxTextureDimension2D, whatever the caller had in the record.
        out.features = AdapterInfo::Features{};
    }

    // The description is ignored: requested features stay off in EnabledFeatures, and each queue
    // type reports one queue even when none was asked for.
    ErrorCode CreateDevice(DeviceDesc const&, Device*& out) override
    {
        out = m_allocator.New<NullDevice>(m_allocator);
        return out != nullptr ? ErrorCode::Ok : ErrorCode::Unknown;
    }

private:
    core::IAllocator& m_allocator;
};

class NullBackend final : public Backend
{
public:
    explicit NullBackend(core::IAllocator& allocator) noexcept : m_allocator(allocator), m_adapter(allocator)
    {
        // The array points into this same object, so a back end must not be copied or moved.
        // EnumerateAdapters returns a span over it, which ends with Destroy.
        m_adapters[0] = &m_adapter;
        m_initialized = true;
    }

    Span<Adapter* const> EnumerateAdapters() override { return Span<Adapter* const>(m_adapters, 1); }
    ErrorCode CreateSurface(void*, void*, Surface*& out, SurfacePlatform) override
    {
        out = m_allocator.New<NullSurface>();
        return out != nullptr ? ErrorCode::Ok : ErrorCode::Unknown;
    }
    // Takes the adapter with it, as that is a member. Devices are separate allocations and must be
    // destroyed earlier.
    void Destroy() override { m_allocator.Delete(this); }

private:
    core::IAllocator& m_allocator;
    NullAdapter m_adapter;
    Adapter* m_adapters[1] = {};
};

} // namespace

// Keeps the alternate view format only when it is the sRGB or UNORM twin of the main format; an
// unrelated request becomes Undefined. Both views take the address of m_image, and the last lambda
// reads m_alternateFormat through this, so that field must be declared before m_alternateView in
// the class: declaration order, not the order of this list, decides what is initialised first.
NullSwapChain::NullSwapChain(SwapChainDesc const& desc) noexcept
    : m_format(desc.format),
      m_alternateFormat(SrgbUnormTwin(desc.format) == desc.alternateViewFormat ? desc.alternateViewFormat
                                                                               : TextureFormat::Undefined),
      m_width(desc.width), m_height(desc.height), m_bufferCount(desc.bufferCount),
      m_image(
          [&desc]
          {
              // The image is built directly as a member and not through CreateTexture, so it never
              // appears in the device's texture counters.
              TextureDesc image;
              image.format = desc.format;
              image.width = desc.width;
              image.height = desc.height;
              image.usage = TextureUsage::RenderTarget | TextureUsage::CopySrc;
              return image;
          }()),
      m_view(&m_image, TextureViewDesc{}), m_alternateView(&m_image,
                                                           [this]
                                                           {
                                                               TextureViewDesc view;
                                                               view.format = m_alternateFormat;
                                                               return view;
                                                           }())
{
}

// The back end, its adapter and its devices all keep a reference to the allocator, so it must
// outlive every one of them.
ErrorCode CreateNullBackend(Backend*& out, core::IAllocator& allocator)
{
    out = allocator.New<NullBackend>(allocator);
    return out != nullptr ? ErrorCode::Ok : ErrorCode::Unknown;
}

} // namespace foundation::rhi::null
