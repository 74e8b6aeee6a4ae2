#pragma once
// The cooked image asset: a record of size, pixel format and colour space
// whose pixels travel beside it in the asset's "pixels" stream. The record is
// also the product: the GUI and the vector renderer take it as image data and
// upload it themselves.
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Image/ImageData.h"
#include "Foundation/Resource/ResourceFactory.h"

namespace foundation::image
{

class ImageResource final : public core::ISerializable
{
public:
    // "ImageResource" in "rtti::image", based on ISerializable, data version 0.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // "width", "height", "format", "colorSpace", each u32; the pixels are not
    // part of the record.
    void Serialize(core::ISerializer& serializer) override;

    core::Span<u8 const> Pixels() const noexcept { return {m_pixels.Data(), m_pixels.Size()}; }
    // Takes the array over; the old bytes go with their allocator.
    void SetPixels(core::Array<u8>&& pixels);
    // Borrows the bytes, valid while the record and its pixels stay as they
    // are. Pixels that do not cover exactly width x height are not handed out.
    ImageDataRef View() const noexcept;

    u32 width = 0;
    u32 height = 0;
    PixelFormat format = PixelFormat::RGBA8;
    ImageColorSpace colorSpace = ImageColorSpace::Srgb;

private:
    core::Array<u8> m_pixels;
};

// Reads the record, attaches its "pixels" stream and hands the record out.
// Synchronous only.
class ImageFactory final : public resource::IResourceFactory
{
public:
    core::TypeInfo const& ProductType() const override { return ImageResource::StaticType(); }
    core::TypeInfo const& CookedType() const override { return ImageResource::StaticType(); }
    // Empty without a record of the type. A stream of any other length than
    // the record's width x height x bytes per pixel gives no pixels.
    core::RefPtr<core::Object> Create(resource::ResourceManager& manager, content::Instance& instance) override;
};

// ImageResource in the global type registry and serializable registry.
void RegisterImageResource();

// One descriptor: ImageFactory, default-constructed, for ImageResource.
extern resource::ResourceFactoryDesc const kImageResourceFactories[1];
// "image", registering with RegisterImageResource.
extern resource::ResourceModule const kImageResourceModule;

} // namespace foundation::image
