#pragma once
// The stored form of a cooked font: per baked pixel height the glyph table,
// the kerning pairs, the atlas regions and the atlas parameters. The atlas
// pixels of all sizes and the source font file travel beside it in the
// asset's "data" and "font" streams. Each record's Serialize both writes and
// reads it.

#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Fonts/Types.h"

namespace foundation::fonts
{

// The numbers of AtlasMode.
enum class FontPixelKind : core::u32
{
    Coverage = 0,
    DistanceField = 1,
};

struct FontResourceGlyph
{
    core::i32 codepoint = 0;
    // Its own code point is not stored: reading sets it to `codepoint`.
    GlyphInfo info;

    void Serialize(core::ISerializer& serializer);
};

struct FontResourceKerning
{
    core::i32 first = 0;
    core::i32 second = 0;
    float amount = 0.0f;

    void Serialize(core::ISerializer& serializer);
};

struct FontResourceRegion
{
    // Regions are looked up by glyph index, not code point.
    core::i32 glyph = 0;
    AtlasRegion region;

    void Serialize(core::ISerializer& serializer);
};

struct FontResourceEntry
{
    float pixelHeight = 0.0f;
    float ascent = 0.0f;
    float descent = 0.0f;
    float lineGap = 0.0f;
    float scale = 1.0f;
    core::Array<FontResourceGlyph> glyphs;
    core::Array<FontResourceKerning> kerning;
    core::Array<FontResourceRegion> regions;
    core::u32 atlasWidth = 0;
    core::u32 atlasHeight = 0;
    float whitePixelU = 0.0f;
    float whitePixelV = 0.0f;
    float distanceFieldPixelRange = 4.0f;
    float oversampleX = 1.0f;
    float oversampleY = 1.0f;
    // Into the "data" stream.
    core::u64 pixelOffset = 0;
    core::u64 pixelBytes = 0;

    void Serialize(core::ISerializer& serializer);
};

class FontResource final : public core::ISerializable
{
public:
    // "FontResource" in "rtti::fonts", based on ISerializable, data version 3.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(core::ISerializer& serializer) override;

    core::BasicString<char8_t> family;
    // Stored as its number; any value but DistanceField builds coverage.
    FontPixelKind pixels = FontPixelKind::Coverage;
    core::Array<FontResourceEntry> entries;
};

// FontResource in the global type and serializable registries.
void RegisterFontResource();

} // namespace foundation::fonts
