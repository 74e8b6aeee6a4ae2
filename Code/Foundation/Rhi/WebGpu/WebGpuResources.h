#pragma once
// The WebGPU back end's resource objects: buffers with CPU shadows standing
// in for persistently mapped memory, textures, views, samplers, bind group
// layouts and groups (with the binding shifts that keep one numbering for
// shaders of both back ends), pipeline layouts with push-constant emulation,
// the emulator itself and query sets. Each keeps the API table and its
// handle and gives the handle back in Release(); the device frees it.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/WebGpu/WebGpuApi.h"

namespace foundation::rhi::webgpu
{

using core::i32;
using core::u8;

// Undefined for formats WebGPU lacks (and values past the last format).
WGPUTextureFormat ToWgpuTextureFormat(TextureFormat format) noexcept;
// The interface's binding plus 0, 100, 200 or 300 by register class.
u32 ShiftedBinding(BindingType type, u32 binding) noexcept;
// The block edge of BC and ASTC formats, 1 for every other format.
u32 FormatBlockEdge(TextureFormat format) noexcept;
// Functions past Always count as Always.
WGPUCompareFunction ToWgpuCompare(CompareFunction compare) noexcept;
// The formats a colour attachment may have on this back end.
bool IsColorRenderable(TextureFormat format) noexcept;

class WebGpuBuffer final : public Buffer
{
public:
    WebGpuBuffer(BufferDesc const& desc, core::IAllocator& allocator) noexcept
        : Buffer(desc), m_shadow(allocator), m_uploaded(allocator)
    {
    }

    int Initialize(WebGpuApi const* api, WGPUInstance instance, WGPUDevice device, WGPUQueue queue);
    void Release();
    WGPUBuffer Handle() const noexcept { return m_handle; }

    void* Map() override;
    void Unmap() override;
    void FlushRange(u64 offset, u64 size) override;

    u64 AlignedSize() const noexcept { return (m_desc.size + 3) & ~u64(3); }
    void UploadShadowIfChanged();
    // Uploads while a Map is still open.
    void FlushShadowIfOutstanding();
    u64 UploadCount() const noexcept { return m_uploadCount; }
    bool HasShadow() const noexcept { return !m_shadow.IsEmpty(); }

private:
    void GrowUploadedTo(usize size);

    WebGpuApi const* m_api = nullptr;
    WGPUInstance m_instance = nullptr;
    WGPUDevice m_device = nullptr;
    WGPUQueue m_queue = nullptr;
    WGPUBuffer m_handle = nullptr;
    core::Array<u8> m_shadow;
    core::Array<u8> m_uploaded;
    bool m_mapped = false;
    bool m_rangesFlushed = false;
    bool m_nativelyMapped = false;
    u64 m_uploadCount = 0;
};

// Every live buffer of a device; submissions upload what is still mapped.
class WebGpuBufferRegistry
{
public:
    explicit WebGpuBufferRegistry(core::IAllocator& allocator) noexcept : m_buffers(allocator) {}
    void Add(WebGpuBuffer* buffer) { m_buffers.PushBack(buffer); }
    void Remove(WebGpuBuffer* buffer);
    void FlushOutstanding();
    usize Size() const noexcept { return m_buffers.Size(); }
    void Free() noexcept { m_buffers.Destroy(); }

private:
    core::Array<WebGpuBuffer*> m_buffers;
};

class WebGpuTexture final : public Texture
{
public:
    explicit WebGpuTexture(TextureDesc const& desc) noexcept : Texture(desc) {}
    int Initialize(WebGpuApi const* api, WGPUDevice device);
    // A surface's texture: never released here.
    void WrapExternal(WebGpuApi const* api, WGPUTexture handle, TextureDesc const& desc) noexcept;
    void Release();
    WGPUTexture Handle() const noexcept { return m_handle; }

private:
    WebGpuApi const* m_api = nullptr;
    WGPUTexture m_handle = nullptr;
    bool m_owned = false;
};

class WebGpuTextureView final : public TextureView
{
public:
    WebGpuTextureView(Texture* texture, TextureViewDesc const& desc) noexcept : TextureView(texture, desc) {}
    int Initialize(WebGpuApi const* api);
    // A swap chain's view, made again for each image under the same id.
    int Reinitialize(WebGpuApi const* api, TextureViewDesc const& desc)
    {
        m_desc = desc;
        return Initialize(api);
    }
    void Release();
    WGPUTextureView Handle() const noexcept { return m_handle; }

private:
    WebGpuApi const* m_api = nullptr;
    WGPUTextureView m_handle = nullptr;
};

class WebGpuSampler final : public Sampler
{
public:
    explicit WebGpuSampler(SamplerDesc const& desc) noexcept : Sampler(desc) {}
    int Initialize(WebGpuApi const* api, WGPUDevice device);
    void Release();
    WGPUSampler Handle() const noexcept { return m_handle; }

private:
    WebGpuApi const* m_api = nullptr;
    WGPUSampler m_handle = nullptr;
};

class WebGpuBindGroupLayout final : public BindGroupLayout
{
public:
    explicit WebGpuBindGroupLayout(core::IAllocator& allocator) noexcept : m_entries(allocator) {}
    int Initialize(WebGpuApi const* api, WGPUDevice device, BindGroupLayoutDesc const& desc);
    void Release();
    WGPUBindGroupLayout Handle() const noexcept { return m_handle; }
    Span<BindGroupLayoutEntry const> Entries() const override
    {
        return Span<BindGroupLayoutEntry const>(m_entries.Data(), m_entries.Size());
    }

private:
    WebGpuApi const* m_api = nullptr;
    WGPUBindGroupLayout m_handle = nullptr;
    core::Array<BindGroupLayoutEntry> m_entries;
};

class WebGpuBindGroup final : public BindGroup
{
public:
    int Initialize(WebGpuApi const* api, WGPUDevice device, BindGroupDesc const& desc, core::IAllocator& allocator);
    void Release();
    WGPUBindGroup Handle() const noexcept { return m_handle; }
    BindGroupLayout* Layout() override { return m_layout; }
    void UpdateBindless(Span<BindlessUpdateEntry const>) override {}

private:
    WebGpuApi const* m_api = nullptr;
    WebGpuBindGroupLayout* m_layout = nullptr;
    WGPUBindGroup m_handle = nullptr;
};

// What pipelines copy of their layout's push-constant emulation.
struct PushConstantEmulation
{
    i32 groupIndex = -1;
    WGPUBindGroupLayout layout = nullptr;
    u32 blockSize = 0;
};

class WebGpuPipelineLayout final : public PipelineLayout
{
public:
    explicit WebGpuPipelineLayout(core::IAllocator& allocator) noexcept : m_emptyLayouts(allocator) {}
    int Initialize(WebGpuApi const* api, WGPUDevice device, PipelineLayoutDesc const& desc, bool emulate,
                   core::IAllocator& allocator);
    void Release();
    WGPUPipelineLayout Handle() const noexcept { return m_handle; }
    i32 EmulatedPushConstantGroup() const noexcept { return m_emulation.groupIndex; }
    WGPUBindGroupLayout EmulatedPushConstantLayout() const noexcept { return m_emulation.layout; }
    u32 EmulatedPushConstantBlockSize() const noexcept { return m_emulation.blockSize; }
    PushConstantEmulation EmulationInfo() const noexcept { return m_emulation; }
    usize EmptyLayoutCount() const noexcept { return m_emptyLayouts.Size(); }

private:
    WebGpuApi const* m_api = nullptr;
    WGPUPipelineLayout m_handle = nullptr;
    PushConstantEmulation m_emulation;
    core::Array<WGPUBindGroupLayout> m_emptyLayouts;
};

// Push constants through a fresh small uniform buffer and bind group per
// draw when the implementation has no immediates.
class PushConstantEmulator
{
public:
    static constexpr u32 kBlockSize = 256;

    explicit PushConstantEmulator(core::IAllocator& allocator) noexcept : m_buffers(allocator), m_groups(allocator) {}
    ~PushConstantEmulator() { Release(); }
    PushConstantEmulator(PushConstantEmulator const&) = delete;
    PushConstantEmulator& operator=(PushConstantEmulator const&) = delete;

    void Begin(WebGpuApi const* api, WGPUDevice device);
    i32 SetPipeline(PushConstantEmulation const& emulation);
    // False when no emulated group is active: the caller uses immediates.
    // A write past the block is refused and noted (WriteRefused, until the
    // next write that fits or the next pipeline), so the encoder can skip
    // draws instead of drawing with data that never arrived.
    bool Write(u32 offset, u32 size, void const* data);
    // True with the group to bind; false when nothing is to be bound or the
    // buffer or bind group could not be made (Failed tells which).
    bool FlushBeforeDraw(i32& group, WGPUBindGroup& bindGroup);
    void Release();

    bool Dirty() const noexcept { return m_dirty; }
    bool WriteRefused() const noexcept { return m_writeRefused; }
    bool Failed() const noexcept { return m_failed; }
    u8 const* Block() const noexcept { return m_block; }

private:
    WebGpuApi const* m_api = nullptr;
    WGPUDevice m_device = nullptr;
    i32 m_group = -1;
    WGPUBindGroupLayout m_layout = nullptr;
    u32 m_highWater = 0;
    bool m_dirty = false;
    bool m_writeRefused = false;
    bool m_failed = false;
    u8 m_block[kBlockSize] = {};
    core::Array<WGPUBuffer> m_buffers;
    core::Array<WGPUBindGroup> m_groups;
};

class WebGpuQuerySet final : public QuerySet
{
public:
    WebGpuQuerySet(QueryType type, u32 count) noexcept : QuerySet(type, count) {}
    int Initialize(WebGpuApi const* api, WGPUDevice device, QuerySetDesc const& desc);
    void Release();
    WGPUQuerySet Handle() const noexcept { return m_handle; }

private:
    WebGpuApi const* m_api = nullptr;
    WGPUQuerySet m_handle = nullptr;
};

} // namespace foundation::rhi::webgpu
