/*
 * Builds WebGPU objects from the interface's descriptors and moves CPU data into them. An
 * Initialize translates its descriptor through the conversion helpers, returns 0 on success and
 * another code when it refuses or creation fails; Release gives back what was made and clears the
 * handle. Mapped writes land in a buffer's shadow and reach the GPU as queue writes from
 * FlushRange, from Unmap or, for buffers still mapped, from the registry at submission. Bind group
 * layouts and bind groups apply the same binding shift, so they must be given entries in the same
 * order. The push-constant emulator is driven in the order Begin, SetPipeline, Write,
 * FlushBeforeDraw, and keeps what it makes until Release.
 */
#include "Foundation/Rhi/Log.h"
#include "Foundation/Rhi/WebGpu/WebGpuResources.h"

#include <cstring>

namespace foundation::rhi::webgpu
{
namespace
{

// A range test, so it relies on the BC formats standing together in the enum, from BC1RGBAUnorm to
// BC7RGBAUnormSrgb.
bool IsBcFormat(TextureFormat format) noexcept
{
    return u32(format) >= u32(TextureFormat::BC1RGBAUnorm) && u32(format) <= u32(TextureFormat::BC7RGBAUnormSrgb);
}

} // namespace

// The result is used as a divisor when sizes are rounded up, so it must never be 0; formats
// without blocks give 1.
u32 FormatBlockEdge(TextureFormat format) noexcept
{
    if (IsBcFormat(format))
        return 4;
    switch (format)
    {
    case TextureFormat::ASTC4x4Unorm:
    case TextureFormat::ASTC4x4UnormSrgb:
        return 4;
    case TextureFormat::ASTC5x5Unorm:
    case TextureFormat::ASTC5x5UnormSrgb:
        return 5;
    case TextureFormat::ASTC6x6Unorm:
    case TextureFormat::ASTC6x6UnormSrgb:
        return 6;
    case TextureFormat::ASTC8x8Unorm:
    case TextureFormat::ASTC8x8UnormSrgb:
        return 8;
    default:
        return 1;
    }
}

namespace
{

// The step must not be 0. For example, 10 with step 4 gives 13 / 4 = 3 blocks, so 12, while 12
// stays 12.
u32 RoundUp(u32 value, u32 step) noexcept
{
    return (value + step - 1) / step * step;
}

WGPUTextureViewDimension ToWgpuViewDimension(TextureViewDimension dimension) noexcept
{
    switch (dimension)
    {
    case TextureViewDimension::D1:
        return WGPUTextureViewDimension_1D;
    // WebGPU has no arrays of 1D textures; WebGpuTextureView::Initialize refuses this dimension
    // before it gets here.
    case TextureViewDimension::D1Array:
        return WGPUTextureViewDimension_Undefined;
    case TextureViewDimension::D2Array:
        return WGPUTextureViewDimension_2DArray;
    case TextureViewDimension::Cube:
        return WGPUTextureViewDimension_Cube;
    case TextureViewDimension::CubeArray:
        return WGPUTextureViewDimension_CubeArray;
    case TextureViewDimension::D3:
        return WGPUTextureViewDimension_3D;
    default:
        return WGPUTextureViewDimension_2D;
    }
}

WGPUFlags ToWgpuStages(ShaderStage stages) noexcept
{
    WGPUFlags flags = 0;
    if (HasAny(stages, ShaderStage::Vertex))
        flags |= WGPUShaderStage_Vertex;
    if (HasAny(stages, ShaderStage::Fragment))
        flags |= WGPUShaderStage_Fragment;
    if (HasAny(stages, ShaderStage::Compute))
        flags |= WGPUShaderStage_Compute;
    return flags;
}

WGPUAddressMode ToWgpuAddressMode(AddressMode mode) noexcept
{
    switch (mode)
    {
    case AddressMode::MirrorRepeat:
        return WGPUAddressMode_MirrorRepeat;
    case AddressMode::ClampToEdge:
    // WebGPU has no border colour, so clamping to the border falls back to the edge texel.
    case AddressMode::ClampToBorder:
        return WGPUAddressMode_ClampToEdge;
    default:
        return WGPUAddressMode_Repeat;
    }
}

WGPUTextureSampleType ToWgpuSampleType(TextureSampleType type) noexcept
{
    switch (type)
    {
    case TextureSampleType::UnfilterableFloat:
        return WGPUTextureSampleType_UnfilterableFloat;
    case TextureSampleType::Depth:
        return WGPUTextureSampleType_Depth;
    case TextureSampleType::Uint:
        return WGPUTextureSampleType_Uint;
    case TextureSampleType::Sint:
        return WGPUTextureSampleType_Sint;
    default:
        return WGPUTextureSampleType_Float;
    }
}

// Lives on the heap because the map callback may come after Map has timed out. Map deletes it when
// the request finished in time; otherwise abandoned hands that duty to OnMapped.
struct MapRequest
{
    bool done = false;
    bool success = false;
    bool abandoned = false;
    core::IAllocator* allocator = nullptr;
};

void OnMapped(WGPUMapAsyncStatus status, WGPUStringView, void* userdata1, void*)
{
    auto* request = static_cast<MapRequest*>(userdata1);
    if (request->abandoned)
    {
        request->allocator->Delete(request);
        return;
    }
    // The result is stored before done is raised, since done is what Map waits for before it reads
    // success.
    request->success = status == WGPUMapAsyncStatus_Success;
    request->done = true;
}

} // namespace

WGPUTextureFormat ToWgpuTextureFormat(TextureFormat format) noexcept
{
    // These have no counterpart here and must be caught before the cast below, which passes the
    // number through unchanged and so needs both enums to number their formats alike.
    if (format == TextureFormat::RGBA16Unorm || format == TextureFormat::RGBA16Snorm ||
        u32(format) >= kTextureFormatCount)
        return WGPUTextureFormat_Undefined;
    return WGPUTextureFormat(u32(format));
}

// Keeps bindings that share a number but differ in class apart: binding 2 becomes 2 for a uniform
// buffer, 102 for a sampled texture, 202 for a storage buffer and 302 for a sampler. This holds
// only while the interface's bindings stay below 100; a uniform buffer at 100 would meet a sampled
// texture at 0.
u32 ShiftedBinding(BindingType type, u32 binding) noexcept
{
    switch (type)
    {
    case BindingType::ReadOnlyStorageBuffer:
    case BindingType::SampledTexture:
        return binding + 100;
    case BindingType::StorageBuffer:
    case BindingType::ReadOnlyStorageTexture:
    case BindingType::StorageTexture:
        return binding + 200;
    case BindingType::Sampler:
    case BindingType::ComparisonSampler:
        return binding + 300;
    default:
        return binding;
    }
}

WGPUCompareFunction ToWgpuCompare(CompareFunction compare) noexcept
{
    // Clamped first so that an out-of-range value cannot leave WebGPU's enum. The added 1 steps
    // over WebGPU's value 0, which means undefined.
    u32 const value = u32(compare) > u32(CompareFunction::Always) ? u32(CompareFunction::Always) : u32(compare);
    return WGPUCompareFunction(value + 1);
}

bool IsColorRenderable(TextureFormat format) noexcept
{
    switch (format)
    {
    case TextureFormat::Undefined:
    case TextureFormat::RGBA16Unorm:
    case TextureFormat::RGBA16Snorm:
    case TextureFormat::R8Snorm:
    case TextureFormat::RG8Snorm:
    case TextureFormat::RGBA8Snorm:
    case TextureFormat::RG11B10Ufloat:
    case TextureFormat::RGB9E5Ufloat:
        return false;
    default:
        break;
    }
    u32 const value = u32(format);
    // Relies on the enum's order: Depth16Unorm and everything after it count as not renderable as
    // colour, including the compressed formats if they follow it.
    return value < u32(TextureFormat::Depth16Unorm);
}

// --- buffers ------------------------------------------------------------------

int WebGpuBuffer::Initialize(WebGpuApi const* api, WGPUInstance instance, WGPUDevice device, WGPUQueue queue)
{
    m_api = api;
    m_instance = instance;
    m_device = device;
    m_queue = queue;
    if (m_desc.size == 0)
        return 2;
    // A read-back buffer may come without usage because its flags are replaced below; for other
    // memory an empty usage leaves nothing to create.
    if (m_desc.usage == BufferUsage::None && m_desc.memory != MemoryLocation::GpuToCpu)
        return 2;

    WGPUFlags usage = 0;
    if (HasAny(m_desc.usage, BufferUsage::CopySrc))
        usage |= WGPUBufferUsage_CopySrc;
    if (HasAny(m_desc.usage, BufferUsage::CopyDst))
        usage |= WGPUBufferUsage_CopyDst;
    if (HasAny(m_desc.usage, BufferUsage::Vertex))
        usage |= WGPUBufferUsage_Vertex;
    if (HasAny(m_desc.usage, BufferUsage::Index))
        usage |= WGPUBufferUsage_Index;
    if (HasAny(m_desc.usage, BufferUsage::Uniform))
        usage |= WGPUBufferUsage_Uniform;
    if (HasAny(m_desc.usage, BufferUsage::Storage | BufferUsage::StorageRead))
        usage |= WGPUBufferUsage_Storage;
    if (HasAny(m_desc.usage, BufferUsage::Indirect))
        usage |= WGPUBufferUsage_Indirect;
    // WebGPU allows MapRead together with CopyDst only, so the requested usage is replaced and not
    // extended. Buffers written by the CPU need CopyDst because their shadow arrives through queue
    // writes.
    if (m_desc.memory == MemoryLocation::GpuToCpu)
        usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst;
    else if (m_desc.memory == MemoryLocation::CpuToGpu)
        usage |= WGPUBufferUsage_CopyDst;

    WGPUBufferDescriptor descriptor{};
    descriptor.label = ToWgpuString(m_desc.label);
    descriptor.usage = usage;
    // Queue writes and mapped ranges work in multiples of 4 bytes, so 10 requested bytes become 12
    // on the GPU and in the shadow.
    descriptor.size = AlignedSize();
    m_handle = m_api->wgpuDeviceCreateBuffer(device, &descriptor);
    if (m_handle == nullptr)
        return 1;
    // Having a shadow is what later steers Map, Unmap and FlushRange to the upload path. It starts
    // zeroed, as a new WebGPU buffer does.
    if (m_desc.memory == MemoryLocation::CpuToGpu || m_desc.memory == MemoryLocation::GpuPreferred)
        m_shadow.Resize(usize(AlignedSize()), u8(0));
    return 0;
}

void WebGpuBuffer::Release()
{
    if (m_handle != nullptr)
        m_api->wgpuBufferRelease(m_handle);
    m_handle = nullptr;
    m_shadow.Destroy();
    m_uploaded.Destroy();
}

// Returns the shadow at once for buffers that have one. A read-back buffer is mapped for real,
// which pumps events until the request completes, and a null result means there is nothing to
// unmap. Other buffers cannot be mapped.
void* WebGpuBuffer::Map()
{
    if (HasShadow())
    {
        m_mapped = true;
        m_rangesFlushed = false;
        // The shadow is not resized after Initialize, so this pointer holds until Release.
        return m_shadow.Data();
    }
    if (m_desc.memory != MemoryLocation::GpuToCpu || m_handle == nullptr)
        return nullptr;

    core::IAllocator& allocator = core::DefaultAllocator();
    auto* request = allocator.New<MapRequest>();
    if (request == nullptr)
        return nullptr;
    request->allocator = &allocator;
    WGPUBufferMapCallbackInfo info{};
    info.mode = WGPUCallbackMode_AllowProcessEvents;
    info.callback = &OnMapped;
    info.userdata1 = request;
    m_api->wgpuBufferMapAsync(m_handle, WGPUMapMode_Read, 0, usize(AlignedSize()), info);
    m_api->PumpUntilWithDevice(m_instance, m_device, request->done);
    if (!request->done)
    {
        LogError("[webgpu] Buffer::Map timed out with the map request PENDING");
        // The request still belongs to WebGPU, so it is left for OnMapped to free.
        request->abandoned = true;
        return nullptr;
    }
    bool const success = request->success;
    allocator.Delete(request);
    if (!success)
    {
        LogError("[webgpu] Buffer::Map failed (MapAsync error)");
        return nullptr;
    }
    // Set only after a successful native map, so that Unmap calls wgpuBufferUnmap exactly when
    // there is a mapping to end.
    m_nativelyMapped = true;
    return const_cast<void*>(m_api->wgpuBufferGetConstMappedRange(m_handle, 0, usize(AlignedSize())));
}

void WebGpuBuffer::Unmap()
{
    if (HasShadow())
    {
        // Once FlushRange has been used, the caller has named what changed and the full comparison
        // is skipped. Bytes changed outside the flushed ranges stay in the shadow until a later
        // upload compares them.
        if (!m_rangesFlushed)
            UploadShadowIfChanged();
        m_mapped = false;
        m_rangesFlushed = false;
    }
    if (m_nativelyMapped)
    {
        m_api->wgpuBufferUnmap(m_handle);
        m_nativelyMapped = false;
    }
}

// Sizes the copy of what was last sent. New bytes are zero, which FlushRange relies on when
// nothing has been uploaded yet; UploadShadowIfChanged overwrites all of them.
void WebGpuBuffer::GrowUploadedTo(usize size)
{
    if (m_uploaded.Size() >= size)
        return;
    usize const grown = m_uploaded.Capacity() + m_uploaded.Capacity() / 2;
    m_uploaded.Reserve(size > grown ? size : grown);
    m_uploaded.Resize(size, u8(0));
}

void WebGpuBuffer::UploadShadowIfChanged()
{
    if (!HasShadow() || m_handle == nullptr)
        return;
    usize const size = m_shadow.Size();
    // Before the first upload the copy is empty and its size differs, so the first call always
    // writes. After that an unchanged shadow costs one comparison and no queue write.
    if (m_uploaded.Size() == size && std::memcmp(m_uploaded.Data(), m_shadow.Data(), size) == 0)
        return;
    m_api->wgpuQueueWriteBuffer(m_queue, m_handle, 0, m_shadow.Data(), size);
    GrowUploadedTo(size);
    std::memcpy(m_uploaded.Data(), m_shadow.Data(), size);
    ++m_uploadCount;
}

// Called for registered buffers at each submission. FlushRange clears the mapped flag, so a buffer
// its caller flushes by hand is passed over until it is mapped again.
void WebGpuBuffer::FlushShadowIfOutstanding()
{
    if (m_mapped)
        UploadShadowIfChanged();
}

// Uploads only the words the range touches, and only if they differ from what was last sent. A
// range that starts past the end is ignored and one that runs over the end is cut.
void WebGpuBuffer::FlushRange(u64 offset, u64 size)
{
    if (!HasShadow() || size == 0 || m_handle == nullptr)
        return;
    u64 const shadowSize = m_shadow.Size();
    u64 const start = offset & ~u64(3);
    if (start >= shadowSize)
        return;
    // Sizes near the top of the range must not wrap the end around.
    u64 const last = size > shadowSize - start ? shadowSize : offset + size;
    // The start is rounded down and the end up to whole words: offset 6 with size 3 covers bytes 6
    // to 8, so bytes 4 to 11 are sent.
    u64 end = (last + 3) & ~u64(3);
    if (end > shadowSize)
        end = shadowSize;
    // The bytes added are zero, matching the contents of a buffer nobody has written, so the
    // comparison below is valid before any upload.
    GrowUploadedTo(usize(shadowSize));
    // From here the caller is in charge of uploading: submissions skip this buffer and Unmap makes
    // no full comparison, until the next Map resets both flags.
    m_mapped = false;
    m_rangesFlushed = true;
    if (std::memcmp(m_uploaded.Data() + start, m_shadow.Data() + start, usize(end - start)) == 0)
        return;
    m_api->wgpuQueueWriteBuffer(m_queue, m_handle, start, m_shadow.Data() + start, usize(end - start));
    std::memcpy(m_uploaded.Data() + start, m_shadow.Data() + start, usize(end - start));
    ++m_uploadCount;
}

void WebGpuBufferRegistry::Remove(WebGpuBuffer* buffer)
{
    for (usize i = 0; i < m_buffers.Size(); ++i)
    {
        if (m_buffers[i] == buffer)
        {
            // The order of buffers does not matter for flushing, so the last entry takes the free
            // place. A buffer that is not registered changes nothing.
            m_buffers.RemoveAtSwap(i);
            return;
        }
    }
}

void WebGpuBufferRegistry::FlushOutstanding()
{
    for (WebGpuBuffer* buffer : m_buffers)
        buffer->FlushShadowIfOutstanding();
}

// --- textures, views, samplers --------------------------------------------------

int WebGpuTexture::Initialize(WebGpuApi const* api, WGPUDevice device)
{
    m_api = api;
    m_owned = true;
    WGPUTextureFormat const format = ToWgpuTextureFormat(m_desc.format);
    // An undefined format in the description passes through; only a named format without a WebGPU
    // counterpart is refused.
    if (m_desc.format != TextureFormat::Undefined && format == WGPUTextureFormat_Undefined)
        return 6;

    WGPUFlags usage = 0;
    if (HasAny(m_desc.usage, TextureUsage::CopySrc))
        usage |= WGPUTextureUsage_CopySrc;
    if (HasAny(m_desc.usage, TextureUsage::CopyDst))
        usage |= WGPUTextureUsage_CopyDst;
    if (HasAny(m_desc.usage, TextureUsage::Sampled | TextureUsage::InputAttachment))
        usage |= WGPUTextureUsage_TextureBinding;
    if (HasAny(m_desc.usage, TextureUsage::Storage))
        usage |= WGPUTextureUsage_StorageBinding;
    if (HasAny(m_desc.usage, TextureUsage::RenderTarget | TextureUsage::DepthStencil))
        usage |= WGPUTextureUsage_RenderAttachment;
    // Mipmaps are generated by rendering each level from the one above.
    if (m_desc.dimension == TextureDimension::D2 && m_desc.mipLevels > 1 && IsColorRenderable(m_desc.format))
        usage |= WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding;

    WGPUTextureDescriptor descriptor{};
    descriptor.label = ToWgpuString(m_desc.label);
    descriptor.usage = usage;
    descriptor.dimension = m_desc.dimension == TextureDimension::D1   ? WGPUTextureDimension_1D
                           : m_desc.dimension == TextureDimension::D3 ? WGPUTextureDimension_3D
                                                                      : WGPUTextureDimension_2D;
    // WebGPU requires the base size of a compressed texture to be whole blocks, so a 10 by 10 BC
    // texture is created as 12 by 12. The description keeps the size asked for.
    u32 const edge = FormatBlockEdge(m_desc.format);
    descriptor.size.width = RoundUp(m_desc.width, edge);
    descriptor.size.height = RoundUp(m_desc.height, edge);
    // WebGPU has one field for both meanings: depth for 3D textures, the number of layers for the
    // rest.
    descriptor.size.depthOrArrayLayers = m_desc.dimension == TextureDimension::D3 ? m_desc.depth : m_desc.arrayLayers;
    descriptor.format = format;
    descriptor.mipLevelCount = m_desc.mipLevels;
    descriptor.sampleCount = m_desc.sampleCount;
    // Declared outside the branch because the descriptor keeps a pointer to it until the create
    // call.
    WGPUTextureFormat const viewFormat = ToWgpuTextureFormat(m_desc.alternateViewFormat);
    if (m_desc.alternateViewFormat != TextureFormat::Undefined)
    {
        descriptor.viewFormatCount = 1;
        descriptor.viewFormats = &viewFormat;
    }
    m_handle = m_api->wgpuDeviceCreateTexture(device, &descriptor);
    return m_handle != nullptr ? 0 : 1;
}

// The caller keeps ownership of the handle; with m_owned false, Release only forgets it.
void WebGpuTexture::WrapExternal(WebGpuApi const* api, WGPUTexture handle, TextureDesc const& desc) noexcept
{
    m_desc = desc;
    m_api = api;
    m_handle = handle;
    m_owned = false;
}

void WebGpuTexture::Release()
{
    if (m_owned && m_handle != nullptr)
        m_api->wgpuTextureRelease(m_handle);
    m_handle = nullptr;
}

// Overwrites the handle without giving back the old one, so a view that is made again must be
// released first. The texture must already have its own handle.
int WebGpuTextureView::Initialize(WebGpuApi const* api)
{
    m_api = api;
    if (m_desc.dimension == TextureViewDimension::D1Array)
        return 6;
    WGPUTextureFormat const format = ToWgpuTextureFormat(m_desc.format);
    if (m_desc.format != TextureFormat::Undefined && format == WGPUTextureFormat_Undefined)
        return 6;
    WGPUTextureViewDescriptor descriptor{};
    descriptor.label = ToWgpuString(m_desc.label);
    descriptor.format = format;
    descriptor.dimension = ToWgpuViewDimension(m_desc.dimension);
    descriptor.baseMipLevel = m_desc.baseMipLevel;
    // A count of 0 is "every remaining one" here and an empty range in WebGPU.
    descriptor.mipLevelCount = m_desc.mipLevelCount == 0 ? WGPU_MIP_LEVEL_COUNT_UNDEFINED : m_desc.mipLevelCount;
    descriptor.baseArrayLayer = m_desc.baseArrayLayer;
    descriptor.arrayLayerCount =
        m_desc.arrayLayerCount == 0 ? WGPU_ARRAY_LAYER_COUNT_UNDEFINED : m_desc.arrayLayerCount;
    descriptor.aspect = m_desc.aspect == TextureAspect::DepthOnly     ? WGPUTextureAspect_DepthOnly
                        : m_desc.aspect == TextureAspect::StencilOnly ? WGPUTextureAspect_StencilOnly
                                                                      : WGPUTextureAspect_All;
    m_handle = m_api->wgpuTextureCreateView(static_cast<WebGpuTexture*>(m_texture)->Handle(), &descriptor);
    return m_handle != nullptr ? 0 : 1;
}

void WebGpuTextureView::Release()
{
    if (m_handle != nullptr)
        m_api->wgpuTextureViewRelease(m_handle);
    m_handle = nullptr;
}

int WebGpuSampler::Initialize(WebGpuApi const* api, WGPUDevice device)
{
    m_api = api;
    WGPUSamplerDescriptor descriptor{};
    descriptor.label = ToWgpuString(m_desc.label);
    descriptor.minFilter = m_desc.minFilter == FilterMode::Nearest ? WGPUFilterMode_Nearest : WGPUFilterMode_Linear;
    descriptor.magFilter = m_desc.magFilter == FilterMode::Nearest ? WGPUFilterMode_Nearest : WGPUFilterMode_Linear;
    descriptor.mipmapFilter =
        m_desc.mipmapFilter == MipmapFilterMode::Nearest ? WGPUMipmapFilterMode_Nearest : WGPUMipmapFilterMode_Linear;
    descriptor.addressModeU = ToWgpuAddressMode(m_desc.addressModeU);
    descriptor.addressModeV = ToWgpuAddressMode(m_desc.addressModeV);
    descriptor.addressModeW = ToWgpuAddressMode(m_desc.addressModeW);
    descriptor.lodMinClamp = m_desc.lodMinClamp;
    descriptor.lodMaxClamp = m_desc.lodMaxClamp;
    descriptor.compare = WGPUCompareFunction_Undefined;
    if (m_desc.compare.HasValue())
        descriptor.compare = ToWgpuCompare(*m_desc.compare);
    // WebGPU accepts anisotropy above 1 only when all three filters are linear. Any nearest
    // filter, or a request of 0, therefore gives 1.
    bool const allLinear = descriptor.minFilter == WGPUFilterMode_Linear &&
                           descriptor.magFilter == WGPUFilterMode_Linear &&
                           descriptor.mipmapFilter == WGPUMipmapFilterMode_Linear;
    descriptor.maxAnisotropy = allLinear && m_desc.maxAnisotropy != 0 ? m_desc.maxAnisotropy : 1;
    m_handle = m_api->wgpuDeviceCreateSampler(device, &descriptor);
    return m_handle != nullptr ? 0 : 1;
}

void WebGpuSampler::Release()
{
    if (m_handle != nullptr)
        m_api->wgpuSamplerRelease(m_handle);
    m_handle = nullptr;
}

// --- bind group layouts, bind groups, pipeline layouts ---------------------------

int WebGpuBindGroupLayout::Initialize(WebGpuApi const* api, WGPUDevice device, BindGroupLayoutDesc const& desc)
{
    m_api = api;
    // Kept with the interface's own binding numbers, because WebGpuBindGroup::Initialize reads
    // type and binding from here and shifts them again itself.
    for (BindGroupLayoutEntry const& entry : desc.entries)
        m_entries.PushBack(entry);

    core::Array<WGPUBindGroupLayoutEntry> entries(core::DefaultAllocator());
    entries.Reserve(desc.entries.Size());
    for (BindGroupLayoutEntry const& entry : desc.entries)
    {
        // Each entry becomes a single WebGPU binding, so arrays are refused, and so are types past
        // ComparisonSampler, for which the switch has no translation.
        if (entry.count > 1 || u32(entry.type) > u32(BindingType::ComparisonSampler))
            return 6;
        WGPUBindGroupLayoutEntry out{};
        out.binding = ShiftedBinding(entry.type, entry.binding);
        out.visibility = ToWgpuStages(entry.visibility);
        switch (entry.type)
        {
        case BindingType::UniformBuffer:
        case BindingType::ReadOnlyStorageBuffer:
        case BindingType::StorageBuffer:
            out.buffer.type = entry.type == BindingType::UniformBuffer           ? WGPUBufferBindingType_Uniform
                              : entry.type == BindingType::ReadOnlyStorageBuffer ? WGPUBufferBindingType_ReadOnlyStorage
                                                                                 : WGPUBufferBindingType_Storage;
            out.buffer.hasDynamicOffset = entry.hasDynamicOffset ? 1 : 0;
            break;
        case BindingType::SampledTexture:
            out.texture.sampleType = ToWgpuSampleType(entry.sampleType);
            out.texture.viewDimension = ToWgpuViewDimension(entry.viewDimension);
            out.texture.multisampled = entry.multisampled ? 1 : 0;
            break;
        case BindingType::ReadOnlyStorageTexture:
        case BindingType::StorageTexture:
            out.storageTexture.access = entry.type == BindingType::StorageTexture ? WGPUStorageTextureAccess_ReadWrite
                                                                                  : WGPUStorageTextureAccess_ReadOnly;
            out.storageTexture.format = ToWgpuTextureFormat(entry.storageFormat);
            out.storageTexture.viewDimension = ToWgpuViewDimension(entry.viewDimension);
            break;
        case BindingType::Sampler:
            out.sampler.type =
                entry.nonFiltering ? WGPUSamplerBindingType_NonFiltering : WGPUSamplerBindingType_Filtering;
            break;
        // Comparison samplers come here.
        default:
            out.sampler.type = WGPUSamplerBindingType_Comparison;
            break;
        }
        entries.PushBack(out);
    }
    WGPUBindGroupLayoutDescriptor descriptor{};
    descriptor.label = ToWgpuString(desc.label);
    descriptor.entryCount = entries.Size();
    descriptor.entries = entries.Data();
    m_handle = m_api->wgpuDeviceCreateBindGroupLayout(device, &descriptor);
    return m_handle != nullptr ? 0 : 1;
}

void WebGpuBindGroupLayout::Release()
{
    if (m_handle != nullptr)
        m_api->wgpuBindGroupLayoutRelease(m_handle);
    m_handle = nullptr;
    m_entries.Destroy();
}

int WebGpuBindGroup::Initialize(WebGpuApi const* api, WGPUDevice device, BindGroupDesc const& desc,
                                core::IAllocator& allocator)
{
    m_api = api;
    m_layout = static_cast<WebGpuBindGroupLayout*>(desc.layout);
    if (m_layout == nullptr)
        return 2;
    Span<BindGroupLayoutEntry const> const layoutEntries = m_layout->Entries();
    // Entries carry no binding number of their own and are matched to the layout by position, so
    // both lists must have the same length and order.
    if (layoutEntries.Size() != desc.entries.Size())
        return 2;
    core::Array<WGPUBindGroupEntry> entries(allocator);
    entries.Reserve(desc.entries.Size());
    for (usize i = 0; i < desc.entries.Size(); ++i)
    {
        BindGroupEntry const& entry = desc.entries[i];
        WGPUBindGroupEntry out{};
        out.binding = ShiftedBinding(layoutEntries[i].type, layoutEntries[i].binding);
        // The first resource set wins, in the order buffer, view, sampler. An entry with none of
        // them fails the whole group, since the layout expects every binding to be filled.
        if (entry.buffer != nullptr)
        {
            out.buffer = static_cast<WebGpuBuffer*>(entry.buffer)->Handle();
            out.offset = entry.offset;
            // A size of 0 means the rest of the buffer from the offset.
            out.size = entry.size == 0 ? WGPU_WHOLE_SIZE : entry.size;
        }
        else if (entry.textureView != nullptr)
        {
            out.textureView = static_cast<WebGpuTextureView*>(entry.textureView)->Handle();
        }
        else if (entry.sampler != nullptr)
        {
            out.sampler = static_cast<WebGpuSampler*>(entry.sampler)->Handle();
        }
        else
        {
            return 2;
        }
        entries.PushBack(out);
    }
    WGPUBindGroupDescriptor descriptor{};
    descriptor.label = ToWgpuString(desc.label);
    descriptor.layout = m_layout->Handle();
    descriptor.entryCount = entries.Size();
    descriptor.entries = entries.Data();
    m_handle = m_api->wgpuDeviceCreateBindGroup(device, &descriptor);
    return m_handle != nullptr ? 0 : 1;
}

void WebGpuBindGroup::Release()
{
    if (m_handle != nullptr)
        m_api->wgpuBindGroupRelease(m_handle);
    m_handle = nullptr;
}

// Collects the caller's group layouts and, when push constants are emulated, adds a uniform buffer
// layout at the index the shaders expect. Layouts made before a failure are already stored in
// members, so Release gives them back after an error too.
int WebGpuPipelineLayout::Initialize(WebGpuApi const* api, WGPUDevice device, PipelineLayoutDesc const& desc,
                                     bool emulate, core::IAllocator& allocator)
{
    m_api = api;
    core::Array<WGPUBindGroupLayout> groups(allocator);
    for (BindGroupLayout* layout : desc.bindGroupLayouts)
    {
        if (layout == nullptr)
            return 2;
        groups.PushBack(static_cast<WebGpuBindGroupLayout*>(layout)->Handle());
    }
    u32 blockSize = 0;
    ShaderStage stages = ShaderStage::None;
    for (PushConstantRange const& range : desc.pushConstantRanges)
    {
        // The block reaches to the furthest end of any range: 0 to 64 and 64 to 80 give 80 bytes.
        // The stages are joined because one block serves them all.
        if (range.offset + range.size > blockSize)
            blockSize = range.offset + range.size;
        stages |= range.stages;
    }

    u32 immediateSize = blockSize;
    if (emulate && !desc.pushConstantRanges.IsEmpty())
    {
        // When there are several ranges, the last one names the group.
        u32 const group = desc.pushConstantRanges[desc.pushConstantRanges.Size() - 1].bindGroupIndex;
        WGPUBindGroupLayoutEntry entry{};
        entry.binding = 0;
        entry.visibility = ToWgpuStages(stages);
        entry.buffer.type = WGPUBufferBindingType_Uniform;
        WGPUBindGroupLayoutDescriptor emulation{};
        emulation.entryCount = 1;
        emulation.entries = &entry;
        m_emulation.layout = m_api->wgpuDeviceCreateBindGroupLayout(device, &emulation);
        if (m_emulation.layout == nullptr)
            return 1;
        // The index is already taken by one of the caller's layouts.
        if (group < groups.Size())
            return 2;
        // WebGPU finds a group by its position, so gaps are filled with empty layouts. With 2
        // caller layouts and group 3, one filler takes index 2 and the emulated block lands at 3.
        while (groups.Size() < group)
        {
            WGPUBindGroupLayoutDescriptor empty{};
            WGPUBindGroupLayout const filler = m_api->wgpuDeviceCreateBindGroupLayout(device, &empty);
            if (filler == nullptr)
                return 1;
            m_emptyLayouts.PushBack(filler);
            groups.PushBack(filler);
        }
        groups.PushBack(m_emulation.layout);
        m_emulation.groupIndex = i32(group);
        m_emulation.blockSize = blockSize;
        // The block travels in the uniform buffer now, so no immediates are asked for.
        immediateSize = 0;
    }

    WGPUPipelineLayoutDescriptor descriptor{};
    descriptor.label = ToWgpuString(desc.label);
    descriptor.bindGroupLayoutCount = groups.Size();
    descriptor.bindGroupLayouts = groups.Data();
    descriptor.immediateSize = immediateSize;
    m_handle = m_api->wgpuDeviceCreatePipelineLayout(device, &descriptor);
    return m_handle != nullptr ? 0 : 1;
}

void WebGpuPipelineLayout::Release()
{
    if (m_handle != nullptr)
        m_api->wgpuPipelineLayoutRelease(m_handle);
    m_handle = nullptr;
    if (m_emulation.layout != nullptr)
        m_api->wgpuBindGroupLayoutRelease(m_emulation.layout);
    // Back to group -1, so a released layout no longer reports emulation.
    m_emulation = PushConstantEmulation{};
    for (WGPUBindGroupLayout layout : m_emptyLayouts)
        m_api->wgpuBindGroupLayoutRelease(layout);
    m_emptyLayouts.Destroy();
}

// --- push-constant emulation ----------------------------------------------------

void PushConstantEmulator::Begin(WebGpuApi const* api, WGPUDevice device)
{
    m_api = api;
    m_device = device;
    m_group = -1;
    m_layout = nullptr;
    m_highWater = 0;
    m_dirty = false;
    m_writeRefused = false;
    m_failed = false;
    std::memset(m_block, 0, sizeof(m_block));
    m_buffers.Clear();
    m_groups.Clear();
}

i32 PushConstantEmulator::SetPipeline(PushConstantEmulation const& emulation)
{
    m_writeRefused = false;
    m_group = emulation.groupIndex;
    m_layout = emulation.layout;
    // The mark only grows, since the block's contents carry over from one pipeline to the next and
    // the buffer must cover the largest block seen.
    if (emulation.blockSize > m_highWater)
        m_highWater = emulation.blockSize;
    // The new pipeline may use another group index or layout, so the next draw needs a new bind
    // group even if no constant changed.
    if (m_group >= 0)
        m_dirty = true;
    return m_group;
}

bool PushConstantEmulator::Write(u32 offset, u32 size, void const* data)
{
    if (m_group < 0)
        return false;
    // Added in 64 bits so that a huge offset cannot wrap around and pass. With a block of 256,
    // offset 240 and size 16 just fit, while 248 and 16 end at 264 and are refused.
    if (u64(offset) + size <= kBlockSize && data != nullptr)
    {
        std::memcpy(m_block + offset, data, size);
        if (offset + size > m_highWater)
            m_highWater = offset + size;
        m_writeRefused = false;
    }
    else
    {
        m_writeRefused = true;
    }
    m_dirty = true;
    // True also for a refused write: emulation is active, so the caller must not turn to
    // immediates.
    return true;
}

// Makes a new buffer and bind group whenever the block has changed. One shared buffer would not
// do, because queue writes take effect before the command buffer runs and every draw would see the
// last values. On false the output arguments are left untouched.
bool PushConstantEmulator::FlushBeforeDraw(i32& group, WGPUBindGroup& bindGroup)
{
    m_failed = false;
    if (m_group < 0 || !m_dirty || m_layout == nullptr || m_device == nullptr)
        return false;
    // Uniform blocks are sized in steps of 16 bytes: 20 used bytes give 32, and no bytes at all
    // still give 16. The cap takes effect only when a pipeline's block is larger than the
    // emulator's.
    u32 size = m_highWater == 0 ? 16 : (m_highWater + 15) / 16 * 16;
    if (size > kBlockSize)
        size = kBlockSize;
    WGPUBufferDescriptor descriptor{};
    descriptor.usage = WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst;
    descriptor.size = size;
    WGPUBuffer const buffer = m_api->wgpuDeviceCreateBuffer(m_device, &descriptor);
    if (buffer == nullptr)
    {
        m_failed = true;
        return false;
    }
    WGPUQueue const queue = m_api->wgpuDeviceGetQueue(m_device);
    m_api->wgpuQueueWriteBuffer(queue, buffer, 0, m_block, size);
    // Getting the device's queue adds a reference, which is given back here.
    m_api->wgpuQueueRelease(queue);
    WGPUBindGroupEntry entry{};
    entry.binding = 0;
    entry.buffer = buffer;
    entry.size = size;
    WGPUBindGroupDescriptor groupDescriptor{};
    groupDescriptor.layout = m_layout;
    groupDescriptor.entryCount = 1;
    groupDescriptor.entries = &entry;
    WGPUBindGroup const made = m_api->wgpuDeviceCreateBindGroup(m_device, &groupDescriptor);
    if (made == nullptr)
    {
        m_api->wgpuBufferRelease(buffer);
        // The dirty flag stays set after a failure, so the next draw tries again with the same
        // data.
        m_failed = true;
        return false;
    }
    // Both are held until Release because recorded draws may still refer to them.
    m_buffers.PushBack(buffer);
    m_groups.PushBack(made);
    m_dirty = false;
    group = m_group;
    bindGroup = made;
    return true;
}

// May be called more than once, as the destructor calls it again: the emptied lists leave nothing
// to give back twice. Without a Begin there is no API table, and the handles are skipped.
void PushConstantEmulator::Release()
{
    if (m_api != nullptr)
    {
        for (WGPUBindGroup group : m_groups)
            m_api->wgpuBindGroupRelease(group);
        for (WGPUBuffer buffer : m_buffers)
            m_api->wgpuBufferRelease(buffer);
    }
    m_groups.Clear();
    m_buffers.Clear();
    m_group = -1;
    m_layout = nullptr;
    m_dirty = false;
}

// --- query sets -------------------------------------------------------------------

int WebGpuQuerySet::Initialize(WebGpuApi const* api, WGPUDevice device, QuerySetDesc const& desc)
{
    m_api = api;
    WGPUQuerySetDescriptor descriptor{};
    descriptor.label = ToWgpuString(desc.label);
    if (desc.type == QueryType::Timestamp)
        descriptor.type = WGPUQueryType_Timestamp;
    else if (desc.type == QueryType::Occlusion)
        descriptor.type = WGPUQueryType_Occlusion;
    else
        return 6;
    descriptor.count = desc.count;
    m_handle = m_api->wgpuDeviceCreateQuerySet(device, &descriptor);
    return m_handle != nullptr ? 0 : 1;
}

void WebGpuQuerySet::Release()
{
    if (m_handle != nullptr)
        m_api->wgpuQuerySetRelease(m_handle);
    m_handle = nullptr;
}

} // namespace foundation::rhi::webgpu
