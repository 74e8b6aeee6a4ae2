// libFuzzer target of the image and texture records with their streams: the
// input is a selector byte (bit 0: XML envelope, else binary; bits 1-2: the
// asset is named an image, a texture or a render texture; bit 3: streams
// stored as ".bin"), a u32 length, an envelope of that length, and the bytes
// of the "pixels" and "data" streams. The image factory and the texture
// factory (on the null device, synchronously and in two stages) build from
// it. Beyond "no crash, no sanitizer report" it checks that an image's
// pixels are none or exactly its size, that every texture write lies in the
// texel bytes, that a texture is built exactly when the device can take the
// record, and that every GPU object is freed with its texture.
#include "../Support/CookedAssetFiles.h"
#include "Foundation/Image/Image.h"
#include "Foundation/Image/Resource/ImageResource.h"
#include "Foundation/Resource/ResourceManager.h"
#include "Foundation/Rhi/Null/NullBackend.h"
#include "Foundation/Texture/Resource/TextureFactory.h"
#include "Foundation/Texture/Resource/TextureUpload.h"

namespace
{

using namespace foundation;
using fuzzing::Require;

fuzzing::Registries& TheRegistries()
{
    return fuzzing::RegistriesOf<image::ImageResource, texture::TextureResource, texture::RenderTextureResource>();
}

struct NullGpu
{
    NullGpu()
    {
        Require(rhi::null::CreateNullBackend(backend, core::DefaultAllocator()) == core::ErrorCode::Ok);
        Require(backend->EnumerateAdapters()[0]->CreateDevice(rhi::DeviceDesc{}, device) == core::ErrorCode::Ok);
    }
    rhi::Backend* backend = nullptr;
    rhi::Device* device = nullptr;
};

rhi::Device& TheDevice()
{
    static NullGpu* const gpu = new NullGpu;
    return *gpu->device;
}

void CheckImage(core::Object* product)
{
    if (product == nullptr)
        return;
    auto const& record = static_cast<image::ImageResource const&>(*product);
    core::u64 const expected = image::ImageByteSize(record.width, record.height, record.format);
    Require(record.Pixels().IsEmpty() || record.Pixels().Size() == expected);
    image::ImageDataRef const view = record.View();
    Require(view.PixelData().Size() == record.Pixels().Size());
    if (view.PixelData().IsEmpty() || expected > (1u << 20))
        return;
    // Outside pixels through the image operations.
    image::Image picture(view.Width(), view.Height(), view.Format(), view.PixelData());
    Require(picture.PixelData().Size() == expected);
    picture.FlipVertical();
    picture.FlipHorizontal();
    image::Image const converted = picture.ConvertFormat(image::PixelFormat::RGBA8);
    Require(converted.DataSize() == core::u64(record.width) * record.height * 4);
}

void CheckTextureWrites(core::ISerializable const* record, core::u64 available)
{
    if (record == nullptr || !core::IsSameOrDerivedFrom(&record->GetType(), texture::TextureResource::StaticType()))
        return;
    auto const& texture = static_cast<texture::TextureResource const&>(*record);
    core::Array<texture::TextureWrite> writes;
    texture::EnumerateTextureWrites(texture, available, writes);
    core::u64 end = 0;
    for (texture::TextureWrite const& write : writes)
    {
        Require(write.size != 0 && write.offset + write.size <= available);
        Require(write.offset == end);
        end = write.offset + write.size;
        Require(write.mipLevel < 32 && write.arrayLayer < 6);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    fuzzing::SplitInput const input(data, size);
    if (!input.valid)
        return 0;
    bool const xml = (input.selector & 1) != 0;
    unsigned const kind = (input.selector >> 1) & 3;
    char8_t const* const names[] = {u8"ImageResource", u8"TextureResource", u8"RenderTextureResource",
                                    u8"TextureResource"};
    char8_t const* const spaces[] = {u8"rtti::image", u8"rtti::texture", u8"rtti::texture", u8"rtti::texture"};
    fuzzing::CookedAsset asset(TheRegistries(), xml, spaces[kind], names[kind]);
    asset.files.files[asset.envelope] = input.envelope;
    char const* const extension = (input.selector & 8) != 0 ? ".bin" : ".data";
    asset.files.files[std::string("Asset.pixels") + extension] = input.rest;
    asset.files.files[std::string("Asset.data") + extension] = input.rest;
    resource::ResourceManager manager(core::DefaultAllocator(), asset.database, nullptr);

    image::ImageFactory images;
    core::RefPtr<core::Object> const picture = images.Create(manager, *asset.instance);
    if (picture)
        Require(core::IsSameOrDerivedFrom(&picture->GetType(), image::ImageResource::StaticType()));
    CheckImage(picture.Get());

    rhi::Device& device = TheDevice();
    core::u64 const texturesBefore = device.Counters().textureCount;
    {
        texture::TextureFactory textures(core::DefaultAllocator(), device);
        core::RefPtr<core::Object> const built = textures.Create(manager, *asset.instance);
        core::RefPtr<core::Object> const staged = textures.FinalizeStage(manager, textures.DecodeStage(*asset.instance));
        Require(bool(built) == bool(staged));
        core::RefPtr<core::ISerializable> const record = asset.instance->ReadObject();
        CheckTextureWrites(record.Get(), input.rest.size());
        if (record && core::IsSameOrDerivedFrom(&record->GetType(), texture::TextureResource::StaticType()))
        {
            auto const& texture = static_cast<texture::TextureResource const&>(*record);
            Require(bool(built) == texture::TextureFactory::CanBuild(texture, device));
        }
        if (built)
        {
            auto const& product = static_cast<texture::Texture const&>(*built);
            Require(product.GpuTexture() != nullptr && product.View() != nullptr);
            Require(product.Width() >= 1 && product.Height() >= 1);
        }
    }
    Require(device.Counters().textureCount == texturesBefore);
    return 0;
}
