/*
 * Describes, stores and loads the cooked image asset. ImageFactory::Create reads the record first,
 * since its size and format tell how many bytes the stream must hold, then moves the bytes in and
 * returns that same record. View checks the byte count again before lending the pixels out. The
 * module constant at the end ties the type registration to the factory table.
 */
#include "Foundation/Content/Instance.h"
#include "Foundation/Content/StreamBytes.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Image/Resource/ImageResource.h"

namespace foundation::image
{

core::TypeInfo const& ImageResource::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<ImageResource>("ImageResource", "rtti::image", &core::ISerializable::StaticType(), 0);
    return info;
}

void ImageResource::Serialize(core::ISerializer& serializer)
{
    // The enums are passed by address as U32 scalars, so another size would have the serializer
    // touch bytes outside the field.
    static_assert(sizeof(PixelFormat) == sizeof(u32) && sizeof(ImageColorSpace) == sizeof(u32));
    serializer.Key("width");
    serializer.Scalar(&width, core::ScalarKind::U32);
    serializer.Key("height");
    serializer.Scalar(&height, core::ScalarKind::U32);
    serializer.Key("format");
    serializer.Scalar(&format, core::ScalarKind::U32);
    serializer.Key("colorSpace");
    serializer.Scalar(&colorSpace, core::ScalarKind::U32);
}

void ImageResource::SetPixels(core::Array<u8>&& pixels)
{
    m_pixels = static_cast<core::Array<u8>&&>(pixels);
}

ImageDataRef ImageResource::View() const noexcept
{
    // Checked at each call, as the size fields are public and may change after SetPixels. A 4 x 4
    // RGBA8 record needs exactly 64 bytes; otherwise the ref carries no pixels.
    if (m_pixels.IsEmpty() || m_pixels.Size() != ImageByteSize(width, height, format))
        return ImageDataRef(width, height, format, colorSpace);
    return ImageDataRef(width, height, format, m_pixels.Data(), m_pixels.Size(), colorSpace);
}

core::RefPtr<core::Object> ImageFactory::Create(resource::ResourceManager&, content::Instance& instance)
{
    core::RefPtr<core::ISerializable> const record = instance.ReadObject();
    // The downcast below is unchecked, so the type must be tested first.
    if (!record || !core::IsSameOrDerivedFrom(&record->GetType(), ImageResource::StaticType()))
        return core::RefPtr<core::Object>();
    auto* const image = static_cast<ImageResource*>(record.Get());
    // Consumers take width x height from the record, so bytes of any other
    // count would have them read past the end or show garbage.
    core::Array<u8> pixels =
        content::ReadStreamBytesOfSize(instance, u8"pixels", ImageByteSize(image->width, image->height, image->format));
    // With an empty array the record is still returned, and its View has no pixels.
    image->SetPixels(static_cast<core::Array<u8>&&>(pixels));
    return core::RefPtr<core::Object>(record);
}

void RegisterImageResource()
{
    core::GlobalTypeRegistry().Register(ImageResource::StaticType(), core::kRuntimeTypeDomain);
    core::RegisterSerializable<ImageResource>(core::GlobalSerializableRegistry());
}

resource::ResourceFactoryDesc const kImageResourceFactories[1] = {
    resource::FactoryByDefault<ImageResource, ImageResource, ImageFactory>(),
};

// 5 is the byte length of the name and 1 the length of the factory table; each must follow a
// change there.
resource::ResourceModule const kImageResourceModule{
    core::StringView(u8"image", 5), &RegisterImageResource, {kImageResourceFactories, 1}};

} // namespace foundation::image
