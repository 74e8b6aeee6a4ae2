/*
 * Saves and loads a cooked font through one routine per record, so the stored layout and the
 * reading code cannot drift apart. FontResource::Serialize handles the family, the pixel kind and
 * the array of sizes, and each size in turn passes its glyph, kerning and region arrays to the
 * serializer. Everything goes out as a key followed by its value. RegisterFontResource has to run
 * before code that looks the type up in the global registries.
 */
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Fonts/Resource/FontResource.h"

namespace foundation::fonts
{

namespace
{

// The value travels as an untyped pointer, so kind must match the variable's real type and width;
// the compiler cannot notice a U32 kind given for a 16-bit field.
void Field(core::ISerializer& serializer, char const* key, void* value, core::ScalarKind kind)
{
    serializer.Key(key);
    serializer.Scalar(value, kind);
}

void Floats(core::ISerializer& serializer, char const* key, float& value)
{
    Field(serializer, key, &value, core::ScalarKind::F32);
}

} // namespace

void FontResourceGlyph::Serialize(core::ISerializer& serializer)
{
    Field(serializer, "codepoint", &codepoint, core::ScalarKind::I32);
    Field(serializer, "glyphIndex", &info.glyphIndex, core::ScalarKind::I32);
    Floats(serializer, "advanceWidth", info.advanceWidth);
    Floats(serializer, "leftSideBearing", info.leftSideBearing);
    Floats(serializer, "boundsX", info.boundsX);
    Floats(serializer, "boundsY", info.boundsY);
    Floats(serializer, "boundsWidth", info.boundsWidth);
    Floats(serializer, "boundsHeight", info.boundsHeight);
    Field(serializer, "hasBitmap", &info.hasBitmap, core::ScalarKind::Bool);
    // Only reading copies the code point into info. Writing leaves the record's info as it is.
    if (serializer.Mode() == core::SerializeMode::Read)
        info.codepoint = codepoint;
}

void FontResourceKerning::Serialize(core::ISerializer& serializer)
{
    Field(serializer, "first", &first, core::ScalarKind::I32);
    Field(serializer, "second", &second, core::ScalarKind::I32);
    Floats(serializer, "amount", amount);
}

void FontResourceRegion::Serialize(core::ISerializer& serializer)
{
    Field(serializer, "glyph", &glyph, core::ScalarKind::I32);
    // The rectangle is four 16-bit numbers, so no stored position or size exceeds 65535.
    Field(serializer, "x", &region.x, core::ScalarKind::U16);
    Field(serializer, "y", &region.y, core::ScalarKind::U16);
    Field(serializer, "width", &region.width, core::ScalarKind::U16);
    Field(serializer, "height", &region.height, core::ScalarKind::U16);
    Floats(serializer, "offsetX", region.offsetX);
    Floats(serializer, "offsetY", region.offsetY);
    Floats(serializer, "advanceX", region.advanceX);
}

void FontResourceEntry::Serialize(core::ISerializer& serializer)
{
    Floats(serializer, "pixelHeight", pixelHeight);
    Floats(serializer, "ascent", ascent);
    Floats(serializer, "descent", descent);
    Floats(serializer, "lineGap", lineGap);
    Floats(serializer, "scale", scale);
    serializer.Key("glyphs");
    core::Serialize(serializer, glyphs);
    serializer.Key("kerning");
    core::Serialize(serializer, kerning);
    serializer.Key("regions");
    core::Serialize(serializer, regions);
    Field(serializer, "atlasWidth", &atlasWidth, core::ScalarKind::U32);
    Field(serializer, "atlasHeight", &atlasHeight, core::ScalarKind::U32);
    Floats(serializer, "whitePixelU", whitePixelU);
    Floats(serializer, "whitePixelV", whitePixelV);
    Floats(serializer, "distanceFieldPixelRange", distanceFieldPixelRange);
    Floats(serializer, "oversampleX", oversampleX);
    Floats(serializer, "oversampleY", oversampleY);
    // Offset and size are 64 bits wide and locate this size's pixels in the stream that all sizes
    // share.
    Field(serializer, "pixelOffset", &pixelOffset, core::ScalarKind::U64);
    Field(serializer, "pixelBytes", &pixelBytes, core::ScalarKind::U64);
}

core::TypeInfo const& FontResource::StaticType()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for the registries.
    static core::TypeInfo const info =
        core::MakeTypeInfo<FontResource>("FontResource", "rtti::fonts", &core::ISerializable::StaticType(), 3);
    return info;
}

void FontResource::Serialize(core::ISerializer& serializer)
{
    serializer.Key("family");
    serializer.Text(family);
    // The enum goes through a plain u32 that serves both directions: writing sends the current
    // value and the cast back changes nothing, while reading replaces it. A stored 7 is kept as 7,
    // which does not equal DistanceField.
    core::u32 kind = static_cast<core::u32>(pixels);
    Field(serializer, "pixels", &kind, core::ScalarKind::U32);
    pixels = static_cast<FontPixelKind>(kind);
    serializer.Key("entries");
    core::Serialize(serializer, entries);
}

void RegisterFontResource()
{
    core::GlobalTypeRegistry().Register(FontResource::StaticType(), core::kRuntimeTypeDomain);
    core::RegisterSerializable<FontResource>(core::GlobalSerializableRegistry());
}

} // namespace foundation::fonts
