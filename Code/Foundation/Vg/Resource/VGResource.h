#pragma once
// Vector image assets hold SVG text. The stored record and the runtime
// product both keep the text only; pictures are parsed from it when needed.
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Resource/ResourceFactory.h"

namespace foundation::vg
{

class VectorImageSource final : public core::ISerializable
{
public:
    // "VectorImageSource" in "rtti::vg", based on ISerializable.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
    // The text under the key "svg".
    void Serialize(core::ISerializer& serializer) override;

    core::BasicString<char8_t> svg;
};

class VectorImage final : public core::Object
{
public:
    // "VectorImage" in "rtti::vg", based on Object.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    core::BasicString<char8_t> svg;
};

class VectorImageFactory final : public resource::IResourceFactory
{
public:
    explicit VectorImageFactory(core::IAllocator& allocator) : m_allocator(allocator) {}

    core::TypeInfo const& ProductType() const override { return VectorImage::StaticType(); }
    core::TypeInfo const& CookedType() const override { return VectorImageSource::StaticType(); }
    // Null when the asset holds no record, or one of another type.
    core::RefPtr<core::Object> Create(resource::ResourceManager& manager, content::Instance& instance) override;

private:
    core::IAllocator& m_allocator;
};

// Both types with the type registry, and the record's creator.
void RegisterVGResource();

extern resource::ResourceFactoryDesc const kVGResourceFactories[1];
// "vg", registering with RegisterVGResource.
extern resource::ResourceModule const kVGResourceModule;

} // namespace foundation::vg
