#include "Foundation/Image/ImageData.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Texture/TextureFormatUtils.h"
#include "Foundation/Vg/Renderer/Renderer.h"

namespace foundation::vg::renderer
{

rhi::Sampler* VGRenderer::SamplerForSpread(VGGradientSpread spread) const
{
    switch (spread)
    {
    case VGGradientSpread::Repeat:
        return m_repeatSampler;
    case VGGradientSpread::Reflect:
        return m_mirrorSampler;
    default:
        return m_clampSampler;
    }
}

i32 VGRenderer::FindCachedTexture(image::ImageData const* image) const
{
    for (usize i = 0; i < m_textureCache.Size(); ++i)
        if (m_textureCache[i]->image == image)
            return i32(i);
    return -1;
}

// Frames in flight may still read what the entry holds: it waits in the retired list.
void VGRenderer::RetireEntry(usize index)
{
    RetiredTexture retired;
    retired.entry = std::move(m_textureCache[index]);
    retired.framesLeft = m_framesInFlight;
    m_retiredTextures.PushBack(std::move(retired));
    m_textureCache.RemoveAt(index);
}

void VGRenderer::RetireIdleTextures()
{
    for (usize i = m_textureCache.Size(); i-- > 0;)
    {
        CachedTexture const& entry = *m_textureCache[i];
        if (!entry.external && m_frameNumber - entry.lastUsedFrame > kTextureIdleFrames)
            RetireEntry(i);
    }
}

CachedTexture* VGRenderer::GetOrCreateCachedTexture(image::ImageData const* image)
{
    if (image == nullptr || m_device == nullptr)
        return nullptr;
    i32 const found = FindCachedTexture(image);
    if (found >= 0)
    {
        CachedTexture* entry = m_textureCache[usize(found)].Get();
        if (entry->instanceId == image->InstanceId())
            return entry;
        if (entry->external)
            return nullptr;
        RetireEntry(usize(found));
    }

    core::Span<u8 const> const pixels = image->PixelData();
    if (pixels.IsEmpty())
        return nullptr;
    u32 const width = image->Width();
    u32 const height = image->Height();
    u32 const limit = m_device->EnabledFeatures().maxTextureDimension2D;
    if (width == 0 || height == 0 || width > limit || height > limit)
        return nullptr;
    u32 const bytesPerPixel = image::BytesPerPixel(image->Format());
    u64 const rowBytes = u64(width) * bytesPerPixel;
    if (u64(pixels.Size()) < rowBytes * height || rowBytes > 0xFFFFFFFFull)
        return nullptr;
    rhi::TextureFormat const format = texture::TextureFormatUtils::Convert(image->Format(), image->ColorSpace());
    // Three-channel images map to four-channel textures: their rows would be
    // read past the end of the pixels, so they get no texture.
    if (format == rhi::TextureFormat::Undefined || texture::TextureFormatUtils::BytesPerRow(format, width) != rowBytes)
        return nullptr;

    rhi::TextureDesc desc;
    desc.dimension = rhi::TextureDimension::D2;
    desc.format = format;
    desc.width = width;
    desc.height = height;
    desc.arrayLayers = 1;
    desc.mipLevels = 1;
    desc.sampleCount = 1;
    desc.usage = rhi::TextureUsage::Sampled | rhi::TextureUsage::CopyDst;
    desc.label = u8"VGRenderer cached texture";
    rhi::Texture* texture = nullptr;
    if (m_device->CreateTexture(desc, texture) != core::ErrorCode::Ok || texture == nullptr)
        return nullptr;
    UploadTexels(texture, core::Span<u8 const>(pixels.Data(), usize(rowBytes * height)), u32(rowBytes), width, height);
    rhi::TextureViewDesc viewDesc;
    viewDesc.format = format;
    viewDesc.dimension = rhi::TextureViewDimension::D2;
    viewDesc.label = u8"VGRenderer cached texture";
    rhi::TextureView* view = nullptr;
    if (m_device->CreateTextureView(texture, viewDesc, view) != core::ErrorCode::Ok || view == nullptr)
    {
        m_device->DestroyTexture(texture);
        return nullptr;
    }
    core::UniquePtr<CachedTexture> entry = core::MakeUnique<CachedTexture>(m_allocator);
    entry->image = image;
    entry->instanceId = image->InstanceId();
    entry->texture = texture;
    entry->view = view;
    entry->bindGroups.Resize(usize(m_framesInFlight) * 3, nullptr);
    entry->lastUsedFrame = m_frameNumber;
    CachedTexture* result = entry.Get();
    m_textureCache.PushBack(std::move(entry));
    return result;
}

void VGRenderer::UploadTexels(rhi::Texture* texture, core::Span<u8 const> texels, u32 rowBytes, u32 width, u32 height)
{
    if (m_queue == nullptr)
        return;
    ReleaseUploads(false);
    rhi::TransferBatch* transfer = nullptr;
    if (m_queue->CreateTransferBatch(transfer) != rhi::kStatusOk || transfer == nullptr)
        return;
    transfer->WriteTexture(texture, texels, rhi::TextureDataLayout{0, rowBytes, height},
                           rhi::Extent3D{width, height, 1}, 0, 0);
    if (m_uploadFence == nullptr && m_device->CreateFence(0, m_uploadFence) != core::ErrorCode::Ok)
        m_uploadFence = nullptr;
    if (m_uploadFence == nullptr)
    {
        // No fence to wait on later: the upload is waited for here.
        transfer->Submit();
        m_queue->DestroyTransferBatch(transfer);
        return;
    }
    // A refused submission never signals its value, which the next one passes;
    // the batch itself knows whether it has one to wait for.
    transfer->SubmitAsync(m_uploadFence, ++m_uploadValue);
    m_pendingUploads.PushBack(PendingUpload{transfer, texture, m_uploadValue});
}

void VGRenderer::ReleaseUploads(bool wait)
{
    if (m_pendingUploads.IsEmpty() || m_queue == nullptr)
        return;
    u64 const completed = wait || m_uploadFence == nullptr ? ~u64(0) : m_uploadFence->CompletedValue();
    usize kept = 0;
    for (usize i = 0; i < m_pendingUploads.Size(); ++i)
    {
        PendingUpload upload = m_pendingUploads[i];
        // Destroying a batch waits for its submission.
        if (upload.value <= completed)
            m_queue->DestroyTransferBatch(upload.batch);
        else
            m_pendingUploads[kept++] = upload;
    }
    m_pendingUploads.Resize(kept);
}

void VGRenderer::EvictCachedTexture(image::ImageData const* image)
{
    if (image == nullptr || m_textureCache.IsEmpty())
        return;
    for (usize i = 0; i < m_textureCache.Size(); ++i)
    {
        if (m_textureCache[i]->image == image && !m_textureCache[i]->external)
        {
            RetireEntry(i);
            return;
        }
    }
}

rhi::BindGroup* VGRenderer::EnsureBindGroup(CachedTexture& entry, int frame, VGGradientSpread spread)
{
    if (entry.view == nullptr)
        return nullptr;
    usize const index = usize(frame) * 3 + (u32(spread) <= 2 ? u32(spread) : 0u);
    if (index >= entry.bindGroups.Size())
        return nullptr;
    if (entry.bindGroups[index] != nullptr)
        return entry.bindGroups[index];
    rhi::BindGroupEntry const entries[3] = {
        rhi::BindGroupEntry::BufferEntry(m_uniformBuffers[usize(frame)], 0, kUniformBlockSize),
        rhi::BindGroupEntry::TextureEntry(entry.view), rhi::BindGroupEntry::SamplerEntry(SamplerForSpread(spread))};
    rhi::BindGroupDesc desc;
    desc.layout = m_bindGroupLayout;
    desc.entries = {entries, 3};
    desc.label = u8"VG texture bind group";
    rhi::BindGroup* group = nullptr;
    if (m_device->CreateBindGroup(desc, group) == core::ErrorCode::Ok)
        entry.bindGroups[index] = group;
    return entry.bindGroups[index];
}

void VGRenderer::UpdateTextureBindGroup(int slot, int frame, VGGradientSpread spread)
{
    if (slot < 0 || usize(slot) >= m_frameTextures.Size() || m_frameTextures[usize(slot)] == nullptr)
        return;
    if (CachedTexture* entry = GetOrCreateCachedTexture(m_frameTextures[usize(slot)]))
        EnsureBindGroup(*entry, frame, spread);
}

rhi::BindGroup* VGRenderer::GetBindGroupForTexture(int slot, int frame, VGGradientSpread spread)
{
    if (m_frameTextures.IsEmpty())
        return nullptr;
    if (slot < 0)
        slot = 0;
    if (usize(slot) >= m_frameTextures.Size() || m_frameTextures[usize(slot)] == nullptr)
        return nullptr;
    CachedTexture* entry = GetOrCreateCachedTexture(m_frameTextures[usize(slot)]);
    return entry != nullptr ? EnsureBindGroup(*entry, frame, spread) : nullptr;
}

void VGRenderer::RegisterExternalTexture(image::ImageData const* image, rhi::TextureView* view)
{
    if (image == nullptr || view == nullptr || m_device == nullptr)
        return;
    i32 const found = FindCachedTexture(image);
    if (found >= 0)
    {
        // What the entry held retires whole (an external view is only unreferenced).
        CachedTexture& entry = *m_textureCache[usize(found)];
        RetiredTexture retired;
        retired.entry = core::MakeUnique<CachedTexture>(m_allocator);
        *retired.entry = std::move(entry);
        retired.framesLeft = m_framesInFlight;
        m_retiredTextures.PushBack(std::move(retired));
        entry.image = image;
        entry.view = view;
        entry.external = true;
        entry.texture = nullptr;
        entry.instanceId = image->InstanceId();
        entry.bindGroups = Array<rhi::BindGroup*>(m_allocator);
        entry.bindGroups.Resize(usize(m_framesInFlight) * 3, nullptr);
        return;
    }
    core::UniquePtr<CachedTexture> entry = core::MakeUnique<CachedTexture>(m_allocator);
    entry->image = image;
    entry->instanceId = image->InstanceId();
    entry->view = view;
    entry->external = true;
    entry->bindGroups.Resize(usize(m_framesInFlight) * 3, nullptr);
    entry->lastUsedFrame = m_frameNumber;
    m_textureCache.PushBack(std::move(entry));
}

void VGRenderer::UnregisterExternalTexture(image::ImageData const* image)
{
    i32 const found = FindCachedTexture(image);
    if (found >= 0)
        RetireEntry(usize(found));
}

bool VGRenderer::IsExternalTextureRegistered(image::ImageData const* image) const
{
    i32 const found = FindCachedTexture(image);
    return found >= 0 && m_textureCache[usize(found)]->external;
}

void VGRenderer::DisposeCachedTexture(CachedTexture& entry)
{
    if (m_device == nullptr)
        return;
    // The texture may still be the destination of an upload.
    for (PendingUpload const& upload : m_pendingUploads)
    {
        if (!entry.external && upload.texture == entry.texture)
        {
            ReleaseUploads(true);
            break;
        }
    }
    for (rhi::BindGroup*& group : entry.bindGroups)
        m_device->DestroyBindGroup(group);
    if (!entry.external)
    {
        m_device->DestroyTextureView(entry.view);
        m_device->DestroyTexture(entry.texture);
    }
    entry.view = nullptr;
    entry.texture = nullptr;
}

void VGRenderer::ClearTextureCache()
{
    for (core::UniquePtr<CachedTexture>& entry : m_textureCache)
        DisposeCachedTexture(*entry);
    m_textureCache.Clear();
    for (RetiredTexture& retired : m_retiredTextures)
        if (retired.entry.Get() != nullptr)
            DisposeCachedTexture(*retired.entry);
    m_retiredTextures.Clear();
}

} // namespace foundation::vg::renderer
