/*
 * Turns stored texture records into GPU textures, each with a view and, if the device grants one,
 * a sampler. A record goes either through Create in one call, or through DecodeStage, which reads
 * the record and its texels without using the device, and then FinalizeStage, which does the
 * device work. Both paths tell the record's type by KindOf and meet in BuildNamed or
 * BuildNamedRenderTexture, which log a refusal or build, upload and hand the GPU objects to a
 * Texture. A failure anywhere on the way comes out as a null reference. The last part registers
 * the record types and describes the factory to the resource system.
 */
#include "Foundation/Content/Instance.h"
#include "Foundation/Content/StreamBytes.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Texture/Resource/TextureFactory.h"
#include "Foundation/Texture/Resource/TextureUpload.h"
#include "Foundation/Texture/TextureData.h"

namespace foundation::texture
{

namespace
{

// Must fit in 16 bits, because ToMaxAnisotropy casts it to core::u16.
constexpr u32 kMaxAnisotropy = 16;

// None covers a null record as well as one of a foreign type; the switches below turn both into a
// null product.
enum class RecordKind
{
    None,
    Texture,
    RenderTexture,
};

// Callers static_cast the record on the strength of this answer, so a kind may be returned only
// once its type test has passed. A type derived from a record type counts as that record type.
RecordKind KindOf(core::ISerializable const* record)
{
    if (record == nullptr)
        return RecordKind::None;
    core::TypeInfo const* const type = &record->GetType();
    if (core::IsSameOrDerivedFrom(type, RenderTextureResource::StaticType()))
        return RecordKind::RenderTexture;
    if (core::IsSameOrDerivedFrom(type, TextureResource::StaticType()))
        return RecordKind::Texture;
    return RecordKind::None;
}

bool HasTexelSize(rhi::TextureFormat format)
{
    // GetBytesPerPixel gives 0 for block-compressed formats, whose size is per block, so they need
    // the second test to pass.
    return TextureData::GetBytesPerPixel(format) != 0 || rhi::IsCompressedFormat(format);
}

// Runs the writes through one transfer batch on the graphics queue; nothing
// happens without a queue or a batch.
void Upload(rhi::Device& device, rhi::Texture* texture, core::Span<u8 const> bytes,
            core::Span<TextureWrite const> writes)
{
    rhi::Queue* const queue = device.GetQueue(rhi::QueueType::Graphics, 0);
    if (queue == nullptr)
        return;
    rhi::TransferBatch* batch = nullptr;
    if (queue->CreateTransferBatch(batch) != rhi::kStatusOk || batch == nullptr)
        return;
    for (TextureWrite const& write : writes)
    {
        // The slice already starts at write.offset, which is why WriteOf sets the layout's own
        // offset to 0. Callers must pass writes whose offset + size stays inside bytes.
        core::Span<u8 const> const part(bytes.Data() + write.offset, core::usize(write.size));
        batch->WriteTexture(texture, part, write.layout, write.extent, write.mipLevel, write.arrayLayer);
    }
    // The batch has to be submitted before it is destroyed, and it goes back to the queue that
    // created it.
    batch->Submit();
    queue->DestroyTransferBatch(batch);
}

// The bytes of the texel stream that the record's writes read: the rest are
// never uploaded, so a damaged stream far longer than memory costs nothing.
core::Array<u8> ReadUsedTexels(content::Instance& instance, TextureResource const& record)
{
    core::Array<TextureWrite> writes;
    // The largest u64 stands for "no limit", so the sum is what a complete stream holds. A 4 x 4
    // RGBA8Unorm texture with 3 mip levels gives 64 + 16 + 4 = 84 bytes.
    EnumerateTextureWrites(record, ~u64(0), writes);
    u64 used = 0;
    // The sum cannot wrap, since the enumeration stops before offset + size would pass the largest
    // u64.
    for (TextureWrite const& write : writes)
        used += write.size;
    return content::ReadStreamBytesUpTo(instance, u8"data", used);
}

// From Adopt on, the product owns the texture, view and sampler and destroys them through the
// device. The device must therefore outlive the product, and the caller must not destroy them
// itself. The sampler is null if the device made none.
core::RefPtr<core::Object> MakeTexture(core::IAllocator& allocator, rhi::Device& device, rhi::Texture* texture,
                                       rhi::TextureView* view, rhi::Sampler* sampler, u32 width, u32 height,
                                       rhi::TextureFormat format, bool cube)
{
    core::RefPtr<Texture> product = core::MakeRef<Texture>(allocator);
    product->Adopt(&device, texture, view, sampler, width, height, format, cube);
    return core::RefPtr<core::Object>(product);
}

} // namespace

core::TypeInfo const& DecodedTexture::StaticType()
{
    // Built on the first call, which C++ makes thread-safe for a local static; later calls return
    // the same object.
    static core::TypeInfo const info =
        core::MakeTypeInfo<DecodedTexture>("DecodedTexture", "rtti::texture", &core::Object::StaticType(), 0);
    return info;
}

// Trilinear comes out as Linear here, because this covers filtering within one mip level; blending
// between levels is set through mipmapFilter in BuildTexture. A stored byte that names no filter,
// other than 2, is also linear.
rhi::FilterMode TextureFactory::ToFilterMode(TextureFilter filter) noexcept
{
    return filter == TextureFilter::Nearest || u8(filter) == 2 ? rhi::FilterMode::Nearest : rhi::FilterMode::Linear;
}

rhi::AddressMode TextureFactory::ToAddressMode(TextureWrap wrap) noexcept
{
    switch (wrap)
    {
    case TextureWrap::Clamp:
        return rhi::AddressMode::ClampToEdge;
    case TextureWrap::Border:
        return rhi::AddressMode::ClampToBorder;
    case TextureWrap::Mirror:
        return rhi::AddressMode::MirrorRepeat;
    // Takes Repeat and also any stored byte that names no wrap mode, such as 7.
    default:
        return rhi::AddressMode::Repeat;
    }
}

core::u16 TextureFactory::ToMaxAnisotropy(f32 anisotropy) noexcept
{
    // A stored float may be NaN or far beyond what any sampler takes.
    if (!(anisotropy >= 1.0f))
        return 1;
    // The limit is tested before the cast because converting a float too large for the integer
    // type is undefined. 7.9 becomes 7; 16 and above, infinity included, become 16. NaN has
    // already left with 1, as it fails the >= test above.
    return anisotropy >= f32(kMaxAnisotropy) ? core::u16(kMaxAnisotropy) : core::u16(anisotropy);
}

// Returns the reason why the record cannot be built, or an empty string if it can. The size test
// comes first, so the mip chain computed further down has at least one level.
core::String TextureFactory::Refusal(TextureResource const& record, rhi::Device& device)
{
    rhi::AdapterInfo::Features const& limits = device.EnabledFeatures();
    u32 const layers = record.LayerCount();
    if (record.width < 1 || record.height < 1 || record.width > limits.maxTextureDimension2D ||
        record.height > limits.maxTextureDimension2D)
        return core::Format(u8"{} x {} texels is outside 1 to {} a side", record.width, record.height,
                            limits.maxTextureDimension2D);
    // LayerCount is 6 for a cube, so a cube needs a device that allows at least 6 array layers.
    if (layers < 1 || layers > limits.maxTextureArrayLayers)
        return core::Format(u8"{} layers is outside 1 to {}", layers, limits.maxTextureArrayLayers);
    // For 256 x 64 the chain has 9 levels, so a record with 9 passes and one with 10 is refused.
    u32 const chain = FullMipChainLength(record.width, record.height);
    if (record.mipLevels < 1 || record.mipLevels > chain)
        return core::Format(u8"{} mip levels is outside 1 to {} for {} x {}", record.mipLevels, chain, record.width,
                            record.height);
    // A cube's faces are square.
    if (record.IsCube() && record.width != record.height)
        return core::Format(u8"a cube of {} x {} is not square", record.width, record.height);
    if (!HasTexelSize(record.format))
        return core::Format(u8"format {} has no texel size", u32(record.format));
    if (!rhi::HasAny(device.GetFormatSupport(record.format), rhi::FormatSupport::Sampled))
        return core::Format(u8"the device cannot sample format {}", u32(record.format));
    return core::String();
}

bool TextureFactory::CanBuild(TextureResource const& record, rhi::Device& device)
{
    // Goes through Refusal, so the yes or no can never differ from the logged reason.
    return Refusal(record, device).IsEmpty();
}

core::RefPtr<core::Object> TextureFactory::BuildNamed(TextureResource const& record, core::Array<u8> const& pixels,
                                                      core::StringView name)
{
    // BuildTexture repeats this test but returns null silently, so the reason has to be logged
    // here, where the name is known.
    core::String const refusal = Refusal(record, *m_device);
    if (!refusal.IsEmpty())
    {
        // The drop stays, but a user seeing a missing texture gets the reason.
        core::Logf(core::LogLevel::Warning, u8"Texture", u8"texture '{}' is not made: {}", name, refusal);
        return core::RefPtr<core::Object>();
    }
    // No texel data is allowed; texel data cut short is damage.
    if (!pixels.IsEmpty())
    {
        core::Array<TextureWrite> writes;
        EnumerateTextureWrites(record, ~u64(0), writes);
        u64 needed = 0;
        for (TextureWrite const& write : writes)
            needed += write.size;
        // Short data only warns, and BuildTexture then uploads the writes that fit whole. With 70
        // of the 84 bytes of a 4 x 4 RGBA8Unorm texture with 3 levels, level 0 takes 64; level 1
        // needs 16 but finds 6, so levels 1 and 2 stay unwritten.
        if (pixels.Size() < needed)
            core::Logf(core::LogLevel::Warning, u8"Texture",
                       u8"texture '{}': its texel data is {} bytes where {} were expected; what it lacks is left "
                       u8"unwritten",
                       name, pixels.Size(), needed);
    }
    return BuildTexture(record, pixels);
}

core::RefPtr<core::Object> TextureFactory::BuildNamedRenderTexture(RenderTextureResource const& record,
                                                                   core::StringView name)
{
    if (!record.IsValid())
    {
        core::Logf(core::LogLevel::Warning, u8"Texture",
                   u8"render texture '{}' is not made: {} x {} in format {} (1 to 4096 a side, RGBA8UnormSrgb or "
                   u8"RGBA16Float)",
                   name, record.width, record.height, u32(record.format));
        return core::RefPtr<core::Object>();
    }
    return BuildRenderTexture(record);
}

// Reads the stream to its end without looking at a record, whereas ReadUsedTexels stops at the
// bytes the record's writes need.
core::Array<u8> TextureFactory::ReadCookedPixels(content::Instance& instance)
{
    return content::ReadStreamBytes(instance, u8"data");
}

// Makes the texture, then its view, uploads the texels and makes the sampler. Until MakeTexture
// takes them over, the raw GPU objects belong to this function, so an early return must first
// destroy what has been made. An empty pixels array skips the upload and still yields a texture.
core::RefPtr<core::Object> TextureFactory::BuildTexture(TextureResource const& record, core::Array<u8> const& pixels)
{
    if (!CanBuild(record, *m_device))
        return core::RefPtr<core::Object>();
    u32 const layers = record.LayerCount();

    rhi::TextureDesc desc;
    desc.dimension = rhi::TextureDimension::D2;
    desc.format = record.format;
    desc.width = record.width;
    desc.height = record.height;
    desc.depth = 1;
    desc.arrayLayers = layers;
    desc.mipLevels = record.mipLevels;
    desc.sampleCount = 1;
    // CopyDst is what lets Upload write into the texture; Sampled is the use whose format support
    // Refusal has checked.
    desc.usage = rhi::TextureUsage::CopyDst | rhi::TextureUsage::Sampled;
    rhi::Texture* texture = nullptr;
    if (m_device->CreateTexture(desc, texture) != core::ErrorCode::Ok || texture == nullptr)
        return core::RefPtr<core::Object>();

    rhi::TextureViewDesc viewDesc;
    viewDesc.format = record.format;
    // A plain 2-D view cannot span several layers.
    viewDesc.dimension = record.IsCube()  ? rhi::TextureViewDimension::Cube
                         : layers > 1     ? rhi::TextureViewDimension::D2Array
                                          : rhi::TextureViewDimension::D2;
    viewDesc.baseMipLevel = 0;
    // The view spans the full mip chain and, below, all layers, so one view serves the whole
    // texture.
    viewDesc.mipLevelCount = record.mipLevels;
    viewDesc.baseArrayLayer = 0;
    viewDesc.arrayLayerCount = layers;
    viewDesc.aspect = rhi::TextureAspect::All;
    rhi::TextureView* view = nullptr;
    if (m_device->CreateTextureView(texture, viewDesc, view) != core::ErrorCode::Ok || view == nullptr)
    {
        m_device->DestroyTexture(texture);
        return core::RefPtr<core::Object>();
    }

    if (!pixels.IsEmpty())
    {
        core::Array<TextureWrite> writes;
        // The limit is now the real byte count, not the largest u64 as in BuildNamed, so no write
        // handed to Upload reaches past the end of pixels.
        EnumerateTextureWrites(record, pixels.Size(), writes);
        Upload(*m_device, texture, {pixels.Data(), pixels.Size()}, {writes.Data(), writes.Size()});
    }

    rhi::SamplerDesc samplerDesc;
    samplerDesc.minFilter = ToFilterMode(record.minFilter);
    samplerDesc.magFilter = ToFilterMode(record.magFilter);
    // Two or more levels are blended even if minFilter is Nearest. A record with one level gets
    // Linear only by asking for Trilinear.
    bool const linearMips = record.mipLevels >= 2 || record.minFilter == TextureFilter::Trilinear;
    samplerDesc.mipmapFilter = linearMips ? rhi::MipmapFilterMode::Linear : rhi::MipmapFilterMode::Nearest;
    samplerDesc.addressModeU = ToAddressMode(record.wrapU);
    samplerDesc.addressModeV = ToAddressMode(record.wrapV);
    samplerDesc.addressModeW = ToAddressMode(record.wrapW);
    samplerDesc.mipLodBias = 0.0f;
    samplerDesc.lodMinClamp = 0.0f;
    // Sides held in a u32 allow at most 32 levels, so this bound never cuts one off.
    samplerDesc.lodMaxClamp = 1000.0f;
    samplerDesc.maxAnisotropy = ToMaxAnisotropy(record.anisotropy);
    samplerDesc.borderColor = rhi::BorderColor::TransparentBlack;
    rhi::Sampler* sampler = nullptr;
    // Without a sampler the texture is still usable with another one.
    if (m_device->CreateSampler(samplerDesc, sampler) != core::ErrorCode::Ok)
        sampler = nullptr;

    return MakeTexture(*m_allocator, *m_device, texture, view, sampler, record.width, record.height, record.format,
                       record.IsCube());
}

core::RefPtr<core::Object> TextureFactory::BuildRenderTexture(RenderTextureResource const& record)
{
    // These bounds also cap the zero buffer below: 4096 x 4096 texels of 8 bytes in RGBA16Float
    // make 128 MiB.
    if (!record.IsValid())
        return core::RefPtr<core::Object>();
    rhi::TextureDesc desc = rhi::TextureDesc::RenderTarget(record.format, record.width, record.height, 1,
                                                           u8"RenderTexture");
    // CopyDst is needed by the clearing upload below; CopySrc allows the drawn result to be copied
    // out.
    desc.usage |= rhi::TextureUsage::CopySrc | rhi::TextureUsage::CopyDst;
    rhi::Texture* texture = nullptr;
    if (m_device->CreateTexture(desc, texture) != core::ErrorCode::Ok || texture == nullptr)
        return core::RefPtr<core::Object>();

    rhi::TextureViewDesc viewDesc;
    viewDesc.format = record.format;
    viewDesc.dimension = rhi::TextureViewDimension::D2;
    viewDesc.mipLevelCount = 1;
    viewDesc.arrayLayerCount = 1;
    rhi::TextureView* view = nullptr;
    if (m_device->CreateTextureView(texture, viewDesc, view) != core::ErrorCode::Ok || view == nullptr)
    {
        // No product owns the texture yet, so it would leak if it were not destroyed here.
        m_device->DestroyTexture(texture);
        return core::RefPtr<core::Object>();
    }

    // Cleared to zero, so that a target nobody has drawn into yet shows black.
    u32 const texelBytes = TextureData::GetBytesPerPixel(record.format);
    core::Array<u8> zeros;
    // Widening the first factor makes the whole product run in usize. The default 256 x 256 record
    // in RGBA8UnormSrgb takes 4 x 256 x 256 = 262144 bytes.
    zeros.Resize(usize(texelBytes) * record.width * record.height);
    // One write covers the whole target: offset, mipLevel and arrayLayer keep their default of 0.
    TextureWrite clear;
    clear.size = zeros.Size();
    clear.layout.bytesPerRow = texelBytes * record.width;
    clear.layout.rowsPerImage = record.height;
    clear.extent = rhi::Extent3D{record.width, record.height, 1};
    Upload(*m_device, texture, {zeros.Data(), zeros.Size()}, {&clear, 1});

    rhi::SamplerDesc samplerDesc;
    samplerDesc.minFilter = rhi::FilterMode::Linear;
    samplerDesc.magFilter = rhi::FilterMode::Linear;
    samplerDesc.mipmapFilter = rhi::MipmapFilterMode::Linear;
    samplerDesc.addressModeU = rhi::AddressMode::ClampToEdge;
    samplerDesc.addressModeV = rhi::AddressMode::ClampToEdge;
    samplerDesc.addressModeW = rhi::AddressMode::ClampToEdge;
    samplerDesc.lodMinClamp = 0.0f;
    samplerDesc.lodMaxClamp = 1000.0f;
    samplerDesc.maxAnisotropy = 1;
    rhi::Sampler* sampler = nullptr;
    if (m_device->CreateSampler(samplerDesc, sampler) != core::ErrorCode::Ok)
        sampler = nullptr;

    return MakeTexture(*m_allocator, *m_device, texture, view, sampler, record.width, record.height, record.format,
                       false);
}

core::RefPtr<core::Object> TextureFactory::Create(resource::ResourceManager&, content::Instance& instance)
{
    core::RefPtr<core::ISerializable> const record = instance.ReadObject();
    switch (KindOf(record.Get()))
    {
    case RecordKind::RenderTexture:
        return BuildNamedRenderTexture(static_cast<RenderTextureResource const&>(*record), instance.Path().View());
    case RecordKind::Texture:
    {
        auto const& texture = static_cast<TextureResource const&>(*record);
        // The record has to be read first, since it decides how many bytes of the stream are
        // fetched.
        core::Array<u8> const pixels = ReadUsedTexels(instance, texture);
        return BuildNamed(texture, pixels, instance.Path().View());
    }
    default:
        return core::RefPtr<core::Object>();
    }
}

// The result must carry all that FinalizeStage needs, which is not given the instance: the record,
// the path for log messages and, for a texture, its texels. A render texture stores no texels, so
// its pixels stay empty. A null or foreign record gives null.
core::RefPtr<core::Object> TextureFactory::DecodeStage(content::Instance& instance)
{
    core::RefPtr<DecodedTexture> decoded = core::MakeRef<DecodedTexture>(*m_allocator);
    decoded->record = instance.ReadObject();
    switch (KindOf(decoded->record.Get()))
    {
    case RecordKind::RenderTexture:
        decoded->name = instance.Path();
        return core::RefPtr<core::Object>(decoded);
    case RecordKind::Texture:
        decoded->pixels = ReadUsedTexels(instance, static_cast<TextureResource const&>(*decoded->record));
        decoded->name = instance.Path();
        return core::RefPtr<core::Object>(decoded);
    default:
        return core::RefPtr<core::Object>();
    }
}

core::RefPtr<core::Object> TextureFactory::FinalizeStage(resource::ResourceManager&, core::RefPtr<core::Object> decoded)
{
    // The argument arrives as a plain Object, so its type must be tested before the static_cast
    // below. A null from DecodeStage ends here as well.
    if (!decoded || !core::IsSameOrDerivedFrom(&decoded->GetType(), DecodedTexture::StaticType()))
        return core::RefPtr<core::Object>();
    auto const& texture = static_cast<DecodedTexture const&>(*decoded);
    switch (KindOf(texture.record.Get()))
    {
    case RecordKind::RenderTexture:
        return BuildNamedRenderTexture(static_cast<RenderTextureResource const&>(*texture.record),
                                       texture.name.View());
    case RecordKind::Texture:
        return BuildNamed(static_cast<TextureResource const&>(*texture.record), texture.pixels, texture.name.View());
    default:
        return core::RefPtr<core::Object>();
    }
}

// Names the record type handled besides TextureResource: index 0 gives it and every other index
// gives null, so a walk up from 0 ends after one entry.
core::TypeInfo const* TextureAlsoCooked(core::u64 index)
{
    return index == 0 ? &RenderTextureResource::StaticType() : nullptr;
}

// Each record type goes into both global registries, one for its type info and one for
// serialization. DecodedTexture only passes between the two stages in memory; its type info is
// merely built here.
void RegisterTextureResource()
{
    core::GlobalTypeRegistry().Register(TextureResource::StaticType(), core::kRuntimeTypeDomain);
    core::RegisterSerializable<TextureResource>(core::GlobalSerializableRegistry());
    core::GlobalTypeRegistry().Register(RenderTextureResource::StaticType(), core::kRuntimeTypeDomain);
    core::RegisterSerializable<RenderTextureResource>(core::GlobalSerializableRegistry());
    (void)DecodedTexture::StaticType();
}

// One entry serves both record types: TextureResource is named directly, RenderTextureResource
// comes in through TextureAlsoCooked, and KindOf tells them apart at load time.
resource::ResourceFactoryDesc const kTextureResourceFactories[1] = {
    resource::FactoryWithService<Texture, TextureResource, TextureFactory, rhi::Device>(&TextureAlsoCooked),
};

// Both numbers are kept by hand: 7 is the length of the name in bytes, 1 the number of entries in
// kTextureResourceFactories.
resource::ResourceModule const kTextureResourceModule{
    core::StringView(u8"texture", 7), &RegisterTextureResource, {kTextureResourceFactories, 1}};

} // namespace foundation::texture
