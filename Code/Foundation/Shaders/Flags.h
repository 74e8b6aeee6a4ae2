#pragma once
// The vocabulary every shader and material part shares: pipeline stages, the
// variant flag bits with their names, the defines a flag set turns into, the
// key of a compiled variant and the one-line directive by which a source
// declares which flags it has variants for.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Hash.h"
#include "Foundation/Core/Text/String.h"

#include <cstring>

namespace foundation::shaders
{

using core::f32;
using core::i32;
using core::i64;
using core::u16;
using core::u32;
using core::u64;
using core::u8;
using core::usize;
using String = core::BasicString<char8_t>;
using StringView = core::BasicStringView<char8_t>;

enum class ShaderStage : u32
{
    Vertex = 0,
    Fragment = 1,
    Compute = 2,
};

// Bits 11 to 31 have no name: they may be carried but add no define.
using ShaderFlags = u32;

inline constexpr ShaderFlags kFlagSkinned = 0x001;
inline constexpr ShaderFlags kFlagInstanced = 0x002;
inline constexpr ShaderFlags kFlagAlphaTest = 0x004;
inline constexpr ShaderFlags kFlagNormalMap = 0x008;
inline constexpr ShaderFlags kFlagEmissive = 0x010;
inline constexpr ShaderFlags kFlagVertexColors = 0x020;
inline constexpr ShaderFlags kFlagReceiveShadows = 0x040;
inline constexpr ShaderFlags kFlagGBuffer = 0x080;
inline constexpr ShaderFlags kFlagWind = 0x100;
inline constexpr ShaderFlags kFlagHoles = 0x200;
inline constexpr ShaderFlags kFlagDither = 0x400;

struct ShaderFlagName
{
    ShaderFlags flag;
    StringView name;
};

// Define emission and name lookup follow this order (GBUFFER, bit 7, fourth).
inline constexpr usize kShaderFlagNameCount = 11;
inline constexpr ShaderFlagName kShaderFlagNames[kShaderFlagNameCount] = {
    {kFlagSkinned, u8"SKINNED"},
    {kFlagInstanced, u8"INSTANCED"},
    {kFlagAlphaTest, u8"ALPHA_TEST"},
    {kFlagGBuffer, u8"GBUFFER"},
    {kFlagNormalMap, u8"NORMAL_MAP"},
    {kFlagEmissive, u8"EMISSIVE"},
    {kFlagVertexColors, u8"VERTEX_COLORS"},
    {kFlagReceiveShadows, u8"RECEIVE_SHADOWS"},
    {kFlagWind, u8"WIND"},
    {kFlagHoles, u8"HOLES"},
    {kFlagDither, u8"DITHER"},
};

// Both views point into storage that outlives any compile: the flag table
// and a literal.
struct ShaderDefine
{
    StringView name;
    StringView value;
};

// FNV-1a 64 of the name's bytes; the empty name gives the offset basis.
constexpr u64 ShaderNameHash(StringView name) noexcept
{
    u64 hash = core::kFnv1a64OffsetBasis;
    for (char8_t unit : name)
        hash = (hash ^ static_cast<u8>(unit)) * core::kFnv1a64Prime;
    return hash;
}

// A name as two words, for tables inside the process that compare words
// instead of bytes: two names of one length up to 16 bytes have equal words
// exactly when their bytes are equal. A longer name gives its first and last
// eight bytes, which alone do not tell it from every other.
struct ShaderNameWords
{
    u64 first = 0;
    u64 last = 0;
};

[[gnu::always_inline]] inline ShaderNameWords NameWords(StringView name) noexcept
{
    char8_t const* const bytes = name.Data();
    usize const size = name.Size();
    ShaderNameWords words;
    if (size >= 8)
    {
        std::memcpy(&words.first, bytes, 8);
        std::memcpy(&words.last, bytes + size - 8, 8);
    }
    else if (size >= 4)
    {
        u32 head;
        u32 tail;
        std::memcpy(&head, bytes, 4);
        std::memcpy(&tail, bytes + size - 4, 4);
        words.first = u64(head) | (u64(tail) << 32);
    }
    else if (size != 0)
    {
        words.first = u64(u8(bytes[0])) | (u64(u8(bytes[size / 2])) << 8) | (u64(u8(bytes[size - 1])) << 16);
    }
    return words;
}

// Hashed and compared as its 16 bytes, so the fields stay packed in this order.
struct ShaderVariantKey
{
    u64 nameHash = 0;
    ShaderStage stage = ShaderStage::Vertex;
    ShaderFlags flags = 0;

    static ShaderVariantKey Make(StringView name, ShaderStage stage, ShaderFlags flags) noexcept
    {
        return ShaderVariantKey{ShaderNameHash(name), stage, flags};
    }

    bool operator==(ShaderVariantKey const& other) const noexcept;
};
static_assert(sizeof(ShaderVariantKey) == 16, "the key is hashed as 16 packed bytes");

// The flag whose name equals `name` byte for byte; 0 for anything else.
ShaderFlags FlagFromName(StringView name) noexcept;

// Appends {name, "1"} for every named bit of `flags`, in table order;
// existing elements stay.
void AppendDefines(ShaderFlags flags, core::Array<ShaderDefine>& defines);

// The flags listed on the rest of the line after the first occurrence of
// `directive`; none when the directive is absent. Unknown words add nothing.
core::Optional<ShaderFlags> ParseVariantDirective(StringView source, StringView directive) noexcept;

} // namespace foundation::shaders

namespace foundation::core
{

template <>
struct Hash<shaders::ShaderVariantKey>
{
    u64 operator()(shaders::ShaderVariantKey const& key) const noexcept { return Fnv1a64(&key, sizeof(key)); }
};

} // namespace foundation::core
