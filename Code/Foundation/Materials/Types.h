#pragma once
// The kinds of material properties and the definition of one property: where
// a uniform sits in its block, or which texture or sampler slot it names.
#include "Foundation/Core/Text/String.h"

namespace foundation::materials
{

using core::u32;
using core::u64;
using core::u8;
using core::usize;
using StringView = core::BasicStringView<char8_t>;

enum class MaterialPropertyType : u8
{
    Float = 0,
    Float2 = 1,
    Float3 = 2,
    Float4 = 3,
    // 32-bit signed integers.
    Int = 4,
    Int2 = 5,
    Int3 = 6,
    Int4 = 7,
    Float4x4 = 8,
    Texture = 9,
    TextureCube = 10,
    Sampler = 11,
    // Four floats in sRGB, converted to linear light only in the GPU copy.
    Color = 12,
    // As Color; the fourth component is an intensity.
    ColorHdr = 13,
};

// The largest uniform block a bind-group layout binds. Uniforms that end
// beyond it are left out of every block, whatever offset a record gives them.
inline constexpr u32 kMaxUniformBlockSize = 65536;

// Lookups answer this when a name is absent.
inline constexpr usize kNoIndex = ~usize(0);

struct MaterialPropertyDef
{
    // Inside a material: a view of the material's own copy of the name.
    StringView name;
    MaterialPropertyType type = MaterialPropertyType::Float;
    // The declaration index. It feeds the layout hash only; bind-group slots
    // are counted per kind.
    u32 binding = 0;
    // Byte range of a uniform in its block; 0 and 0 for textures and samplers.
    u32 offset = 0;
    u32 size = 0;

    // Values above 13 have size 0 and count as uniforms.
    static u32 SizeOf(MaterialPropertyType type) noexcept;

    bool IsTexture() const noexcept
    {
        return type == MaterialPropertyType::Texture || type == MaterialPropertyType::TextureCube;
    }
    bool IsSampler() const noexcept { return type == MaterialPropertyType::Sampler; }
    bool IsUniform() const noexcept { return !IsTexture() && !IsSampler(); }
    bool IsColor() const noexcept
    {
        return type == MaterialPropertyType::Color || type == MaterialPropertyType::ColorHdr;
    }
    // offset + size in 64 bits: records may give any offset.
    u64 End() const noexcept { return u64(offset) + size; }
};

} // namespace foundation::materials
