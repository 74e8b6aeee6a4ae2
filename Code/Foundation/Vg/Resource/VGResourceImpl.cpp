/*
 * Loads vector images by turning a stored record of SVG text into a runtime object with the same
 * text, without parsing it. The factory reads the record from the content instance, checks its
 * type and moves the text across. The registration function and the module table at the end tell
 * the resource system about the types and the factory.
 */
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Vg/Resource/VGResource.h"

namespace foundation::vg
{

core::TypeInfo const& VectorImageSource::StaticType()
{
    static core::TypeInfo const info = core::MakeTypeInfo<VectorImageSource>("VectorImageSource", "rtti::vg",
                                                                             &core::ISerializable::StaticType(), 0);
    return info;
}

void VectorImageSource::Serialize(core::ISerializer& serializer)
{
    serializer.Key("svg");
    serializer.Text(svg);
}

core::TypeInfo const& VectorImage::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<VectorImage>("VectorImage", "rtti::vg", &core::Object::StaticType(), 0);
    return info;
}

core::RefPtr<core::Object> VectorImageFactory::Create(resource::ResourceManager&, content::Instance& instance)
{
    core::RefPtr<core::ISerializable> const record = instance.ReadObject();
    // The null test must come before GetType, which goes through the record. A derived record type
    // passes too, and this check is what makes the static_cast below valid.
    if (!record || !core::IsSameOrDerivedFrom(&record->GetType(), VectorImageSource::StaticType()))
        return core::RefPtr<core::Object>();
    core::RefPtr<VectorImage> image = core::MakeRef<VectorImage>(m_allocator);
    image->svg = std::move(static_cast<VectorImageSource&>(*record).svg);
    return image;
}

void RegisterVGResource()
{
    core::GlobalTypeRegistry().Register(VectorImageSource::StaticType(), core::kRuntimeTypeDomain);
    // Only the record gets a creator here; the factory makes the VectorImage itself.
    core::RegisterSerializable<VectorImageSource>(core::GlobalSerializableRegistry());
    core::GlobalTypeRegistry().Register(VectorImage::StaticType(), core::kRuntimeTypeDomain);
}

resource::ResourceFactoryDesc const kVGResourceFactories[1] = {
    resource::FactoryWithAllocator<VectorImage, VectorImageSource, VectorImageFactory>(),
};

// The 2 is the length of "vg" without its terminating zero, and the 1 must match the array's size.
resource::ResourceModule const kVGResourceModule{core::StringView(u8"vg", 2), &RegisterVGResource,
                                                 {kVGResourceFactories, 1}};

} // namespace foundation::vg
