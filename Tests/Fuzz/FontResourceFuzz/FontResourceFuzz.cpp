// libFuzzer target of cooked fonts: a stored FontResource in the binary form
// followed by the bytes of its "font" and "data" streams. Whatever arrives,
// the built font holds only sizes whose atlas and image are whole, and every
// size measures, answers glyphs and gives quads.
//
// Input: u32 record length, the record, u16 font length, the font bytes, the
// rest is the data stream.

#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Fonts/Resource/Font.h"
#include "Foundation/Fonts/Resource/FontResource.h"

#include <cstddef>
#include <cstdint>

namespace
{

using namespace foundation;

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

core::Array<core::u8> Slice(std::uint8_t const* data, std::size_t size)
{
    core::Array<core::u8> bytes;
    bytes.Resize(size);
    for (std::size_t index = 0; index < size; ++index)
        bytes[index] = data[index];
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 4)
        return 0;
    std::size_t const recordSize = data[0] | data[1] << 8 | data[2] << 16 | std::size_t(data[3]) << 24;
    if (recordSize > size - 4)
        return 0;
    std::uint8_t const* cursor = data + 4;
    std::size_t left = size - 4;
    core::MemoryStream stream(core::DefaultAllocator());
    stream.Write(cursor, recordSize);
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    cursor += recordSize;
    left -= recordSize;
    fonts::FontResource resource;
    {
        core::BinarySerializer serializer(stream, core::SerializeMode::Read);
        resource.Serialize(serializer);
    }
    std::size_t fontSize = 0;
    if (left >= 2)
    {
        fontSize = cursor[0] | cursor[1] << 8;
        cursor += 2;
        left -= 2;
        if (fontSize > left)
            fontSize = left;
    }
    core::Array<core::u8> source = Slice(cursor, fontSize);
    core::Array<core::u8> const pixels = Slice(cursor + fontSize, left - fontSize);

    fonts::FontFactory factory(core::DefaultAllocator());
    core::RefPtr<fonts::Font> const font =
        factory.BuildFontFrom(resource, pixels, static_cast<core::Array<core::u8>&&>(source));
    if (!font)
        return 0;
    Require(font->EntryCount() > 0);
    for (core::u64 index = 0; index < font->EntryCount(); ++index)
    {
        fonts::Font::Entry const& entry = font->EntryAt(index);
        Require(entry.font && entry.atlas && entry.atlasImage);
        Require(entry.atlasImage->PixelData().Size() ==
                core::u64(entry.atlasImage->Width()) * entry.atlasImage->Height() * 4);
        core::Array<fonts::GlyphPosition> positions;
        entry.font->MeasureString(u8"Hello \xC3\xA9\xE2\x82", positions);
        float pen = 0.0f;
        fonts::GlyphQuad quad;
        for (fonts::GlyphPosition const& position : positions)
        {
            int const glyph = entry.atlas->GlyphFor(position.info.codepoint);
            entry.atlas->GetGlyphQuad(glyph, pen, 0.0f, quad);
            entry.atlas->GetGlyphQuadAt(glyph, pen, 0.0f, quad);
        }
    }
    (void)font->ClosestEntry(17.0f);
    return 0;
}
