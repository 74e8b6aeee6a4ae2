#pragma once
// Effect blocks: the engine's own small language inside HLSL sources that
// declares an optional, flag-switched feature of a shader with a few typed
// uniform properties and one gate property. The parser never fails as a
// whole: it returns what parsed and a list of {1-based line, message}.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Shaders/Flags.h"

namespace foundation::shaders
{

// Property type codes. 0 to 6 are uniforms, 7 to 9 resources.
inline constexpr u8 kPropertyFloat = 0;
inline constexpr u8 kPropertyFloat2 = 1;
inline constexpr u8 kPropertyFloat3 = 2;
inline constexpr u8 kPropertyFloat4 = 3;
inline constexpr u8 kPropertyInt = 4;
inline constexpr u8 kPropertyColor = 5;
inline constexpr u8 kPropertyColorHdr = 6;
inline constexpr u8 kPropertyTexture = 7;
inline constexpr u8 kPropertyTextureCube = 8;
inline constexpr u8 kPropertySampler = 9;
inline constexpr u8 kPropertyTypeCount = 10;

inline constexpr u32 kNoGate = 0xFFFFFFFFu;

struct ShaderProperty
{
    String name;
    u8 type = kPropertyFloat;
    // An int default is held as a float; unused components are 0.
    f32 defaultValue[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    u8 hasRange = 0;
    f32 rangeMin = 0.0f;
    f32 rangeMax = 0.0f;
    u32 line = 0;
    // Byte offset and size in the block's uniform data; 0 for resources.
    u32 offset = 0;
    u32 size = 0;
    // Index among the block's textures, or among its samplers.
    u32 binding = 0;
};

struct ShaderPropertyError
{
    u32 line = 0;
    String message;
};

struct ShaderPropertiesBlock
{
    bool found = false;
    // Start of the keyword's line; just past the closing line (or the text's length).
    u64 begin = 0;
    u64 end = 0;
    u32 beginLine = 0;
    u32 endLine = 0;
    core::Array<ShaderProperty> properties;
    core::Array<ShaderPropertyError> errors;
    u32 uniformSize = 0;

    bool IsOk() const noexcept { return errors.IsEmpty(); }
};

struct ShaderEffect
{
    String name;
    // The one flag that switches the effect on.
    ShaderFlags flag = 0;
    core::Array<ShaderProperty> properties;
    u32 gate = kNoGate;
    // Bytes of uniform data.
    u32 dataSize = 0;

    // Null when `gate` is not below the property count.
    ShaderProperty const* Gate() const noexcept;
    ShaderProperty const* FindProperty(StringView name) const noexcept;
};

// A block with errors is still returned with what parsed.
struct ShaderEffectBlock
{
    bool found = false;
    u64 begin = 0;
    u64 end = 0;
    u32 line = 0;
    u32 endLine = 0;
    ShaderEffect effect;
    core::Array<ShaderPropertyError> errors;

    bool IsOk() const noexcept { return errors.IsEmpty(); }
};

// Whether any line starts an effect block.
bool HasShaderEffect(StringView source) noexcept;
// The first block whose keyword line begins at or after byte `start`; `found` false when none.
ShaderEffectBlock ParseShaderEffect(StringView source, u64 start);
// Every block in source order, with or without errors.
core::Array<ShaderEffectBlock> ParseShaderEffects(StringView source);

namespace detail
{

struct BlockGrammar
{
    StringView keyword;
    bool allowsResources = false;
    bool allowsMarkers = false;
};

inline constexpr BlockGrammar kEffectGrammar = {u8"effect", false, true};

struct BlockParse
{
    StringView header;
    // The first two property indices marked as gate, in declaration order,
    // and how many were marked: only those two are ever reported.
    u64 gates[2] = {0, 0};
    u32 gateCount = 0;
    // Declarations in which a marker's "(" was read.
    u32 markerCount = 0;
    bool closed = false;
};

struct PropertyType
{
    StringView keyword;
    u8 code;
    u32 components;
    // The type of the member in generated HLSL.
    StringView hlslType;
};

inline constexpr PropertyType kTypes[kPropertyTypeCount] = {
    {u8"float", kPropertyFloat, 1, u8"float"},
    {u8"float2", kPropertyFloat2, 2, u8"float2"},
    {u8"float3", kPropertyFloat3, 3, u8"float3"},
    {u8"float4", kPropertyFloat4, 4, u8"float4"},
    {u8"int", kPropertyInt, 1, u8"int"},
    {u8"Color", kPropertyColor, 4, u8"float4"},
    {u8"ColorHdr", kPropertyColorHdr, 4, u8"float4"},
    {u8"Texture", kPropertyTexture, 0, u8"Texture2D"},
    {u8"TextureCube", kPropertyTextureCube, 0, u8"TextureCube"},
    {u8"Sampler", kPropertySampler, 0, u8"SamplerState"},
};

constexpr bool IsUniformType(u8 code) noexcept
{
    return code < kPropertyTexture;
}

// A cursor over one line. Blanks are space, tab and carriage return.
struct LineReader
{
    StringView text;
    usize length = 0;
    usize position = 0;

    explicit LineReader(StringView line) noexcept : text(line), length(line.Size()) {}

    void SkipSpace() noexcept;
    bool AtEnd() const noexcept { return position >= length; }
    char8_t Peek() const noexcept { return position < length ? text.Data()[position] : char8_t(0); }
    // Skips blanks, then consumes `c` when it is next; Take(0) succeeds at the end.
    bool Take(char8_t c) noexcept;
    // Empty, consuming only the blanks, when the next byte cannot start one.
    StringView Identifier() noexcept;
    // A decimal number with optional sign and exponent; on failure the
    // position goes back to where the number began.
    bool Number(f32& out) noexcept;
};

// The first block whose keyword line begins at or after `from`, itself a
// line start on line `fromLine`: ParseShaderEffects' step, for a caller that
// takes each block as it is found. `found` false when none.
ShaderEffectBlock ParseNextEffect(StringView source, usize from, u32 fromLine);

// The text that a keyword search passes, copied on the way for a caller that
// keeps it: `to` is where byte `from` goes, and [from, reached) has been
// written when the search returns (a prefix of the text searched, or more
// than the text before the block). `to` has room for the rest of the text.
struct PassedText
{
    char8_t* to = nullptr;
    usize from = 0;
    usize reached = 0;
};

// ParseNextEffect, copying through `copy` as much of the text as the search's
// wide rounds load; `copy.from` is `from`.
ShaderEffectBlock ParseNextEffect(StringView source, usize from, u32 fromLine, PassedText& copy);

PropertyType const* FindType(StringView keyword) noexcept;
void AddError(ShaderPropertiesBlock& block, u32 line, StringView message);
void ParseBlockAt(StringView source, u64 position, u32 line, BlockGrammar const& grammar,
                  ShaderPropertiesBlock& block, BlockParse& parse);
void ParseEffectHeader(StringView header, u32 line, ShaderEffect& effect,
                       core::Array<ShaderPropertyError>& errors);
void ParseDeclaration(ShaderPropertiesBlock& block, StringView text, u32 line, BlockGrammar const& grammar,
                      BlockParse& parse);

} // namespace detail

} // namespace foundation::shaders
