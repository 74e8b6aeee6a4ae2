/*
 * Gives the two stored texture records their type info and their serialized form. Both Serialize
 * methods pass each member to the serializer by address through Field, as a key followed by a
 * scalar. IsValid limits which render textures may be built.
 */
#include "Foundation/Texture/Resource/TextureResource.h"

#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/ISerializer.h"

namespace foundation::texture
{

namespace
{

constexpr u32 kMaxRenderTextureSize = 4096;

// The serializer gets only an address and a kind, so the kind must match the size of T; a U32 kind
// on a one-byte enum would reach past the member.
template <class T>
void Field(core::ISerializer& serializer, char const* key, T& value, core::ScalarKind kind)
{
    serializer.Key(key);
    serializer.Scalar(&value, kind);
}

} // namespace

core::TypeInfo const& TextureResource::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<TextureResource>("TextureResource", "rtti::texture", &core::ISerializable::StaticType(), 0);
    return info;
}

void TextureResource::Serialize(core::ISerializer& serializer)
{
    // Guards the kinds chosen below for the enums: format goes as U32 and the others as U8, so
    // changing an underlying type stops the build.
    static_assert(sizeof(format) == 4 && sizeof(shape) == 1 && sizeof(minFilter) == 1 && sizeof(wrapU) == 1);
    using core::ScalarKind;
    Field(serializer, "width", width, ScalarKind::U32);
    Field(serializer, "height", height, ScalarKind::U32);
    Field(serializer, "depthOrArrayLayers", depthOrArrayLayers, ScalarKind::U32);
    Field(serializer, "mipLevels", mipLevels, ScalarKind::U32);
    Field(serializer, "format", format, ScalarKind::U32);
    Field(serializer, "shape", shape, ScalarKind::U8);
    Field(serializer, "minFilter", minFilter, ScalarKind::U8);
    Field(serializer, "magFilter", magFilter, ScalarKind::U8);
    Field(serializer, "wrapU", wrapU, ScalarKind::U8);
    Field(serializer, "wrapV", wrapV, ScalarKind::U8);
    Field(serializer, "wrapW", wrapW, ScalarKind::U8);
    Field(serializer, "generateMipmaps", generateMipmaps, ScalarKind::Bool);
    Field(serializer, "anisotropy", anisotropy, ScalarKind::F32);
}

core::TypeInfo const& RenderTextureResource::StaticType()
{
    static core::TypeInfo const info = core::MakeTypeInfo<RenderTextureResource>(
        "RenderTextureResource", "rtti::texture", &core::ISerializable::StaticType(), 0);
    return info;
}

void RenderTextureResource::Serialize(core::ISerializer& serializer)
{
    using core::ScalarKind;
    Field(serializer, "width", width, ScalarKind::U32);
    Field(serializer, "height", height, ScalarKind::U32);
    Field(serializer, "format", format, ScalarKind::U32);
}

// A stored size or format can hold any u32, so both are tested: 4096 x 1 passes, while 4097 x 1
// and 0 x 256 fail.
bool RenderTextureResource::IsValid() const noexcept
{
    bool const sized = width >= 1 && width <= kMaxRenderTextureSize && height >= 1 && height <= kMaxRenderTextureSize;
    return sized && (format == rhi::TextureFormat::RGBA8UnormSrgb || format == rhi::TextureFormat::RGBA16Float);
}

} // namespace foundation::texture
