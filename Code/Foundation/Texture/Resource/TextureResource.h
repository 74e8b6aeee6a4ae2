#pragma once
// The stored texture records: a texture whose texels travel in the asset's
// "data" stream, and a render target that cameras and the GUI draw into.
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Rhi/Descriptors.h"

namespace foundation::texture
{

using core::f32;
using core::u32;
using core::u64;
using core::u8;
using core::usize;

// Only Cube is special; every other value is built as a 2-D texture.
enum class TextureShape : u8
{
    Texture2D = 0,
    Cube = 3,
};

// 2 is sampled as nearest.
enum class TextureFilter : u8
{
    Nearest = 0,
    Linear = 1,
    Trilinear = 3,
};

enum class TextureWrap : u8
{
    Repeat = 0,
    Clamp = 1,
    Border = 2,
    Mirror = 3,
};

class TextureResource : public core::ISerializable
{
public:
    // "TextureResource" in "rtti::texture", based on ISerializable, data version 0.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // Every key in this order, none optional: "width", "height",
    // "depthOrArrayLayers", "mipLevels", "format", "shape", "minFilter",
    // "magFilter", "wrapU", "wrapV", "wrapW", "generateMipmaps", "anisotropy".
    void Serialize(core::ISerializer& serializer) override;

    bool IsCube() const noexcept { return shape == TextureShape::Cube; }
    // Six for a cube whatever the record says.
    u32 LayerCount() const noexcept { return IsCube() ? 6 : depthOrArrayLayers; }

    u32 width = 0;
    u32 height = 0;
    u32 depthOrArrayLayers = 1;
    u32 mipLevels = 1;
    rhi::TextureFormat format = rhi::TextureFormat::RGBA8Unorm;
    TextureShape shape = TextureShape::Texture2D;
    TextureFilter minFilter = TextureFilter::Linear;
    TextureFilter magFilter = TextureFilter::Linear;
    TextureWrap wrapU = TextureWrap::Repeat;
    TextureWrap wrapV = TextureWrap::Repeat;
    TextureWrap wrapW = TextureWrap::Repeat;
    // Kept as stored; no mip level is generated on loading.
    bool generateMipmaps = true;
    f32 anisotropy = 1.0f;
};

class RenderTextureResource : public core::ISerializable
{
public:
    // "RenderTextureResource" in "rtti::texture", based on ISerializable, data version 0.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // "width", "height", "format", each u32.
    void Serialize(core::ISerializer& serializer) override;

    // 1 to 4096 texels each way, RGBA8UnormSrgb or RGBA16Float.
    bool IsValid() const noexcept;

    u32 width = 256;
    u32 height = 256;
    rhi::TextureFormat format = rhi::TextureFormat::RGBA8UnormSrgb;
};

} // namespace foundation::texture
