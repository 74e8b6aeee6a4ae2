/*
 * Turns the bytes of a TrueType or OpenType file into a font that answers metrics, kerning,
 * measuring and bitmap requests through stb_truetype. Initialize has to come first: it takes over
 * the bytes, checks the table directory, lets stb parse them and sets the scale from font units to
 * pixels that the later methods share. stb keeps pointers into the bytes, so they must live as
 * long as the font. Glyph metrics go through a cache keyed by code point, while rasterizing asks
 * stb afresh.
 */
#include "Foundation/Fonts/MeasureLine.h"
#include "Foundation/Fonts/TrueType/FontFileChecks.h"
#include "Foundation/Fonts/TrueType/TrueTypeFont.h"

// stb's functions stay inside the library: a program that links another stb
// copy must not reach this one, built with stb_truetype's own rectangle packer.
#pragma GCC visibility push(hidden)
#include <stb/stb_truetype.h>
#pragma GCC visibility pop

namespace foundation::fonts
{

namespace
{

using core::u32;
using core::u64;
using core::u8;
using String = core::BasicString<char8_t>;
using StringView = core::BasicStringView<char8_t>;

constexpr StringView kExtensions[] = {StringView(u8".ttf"), StringView(u8".ttc"), StringView(u8".otf")};

// Far beyond any glyph a font shows; keeps a damaged box from asking for
// gigabytes.
constexpr u64 kMostGlyphPixels = u64(8192) * 8192;

// Font files are big-endian, whatever the machine: 00 01 00 00 gives 65536. The caller must have
// checked that four bytes are there.
u32 ReadU32(u8 const* bytes)
{
    return u32(bytes[0]) << 24 | u32(bytes[1]) << 16 | u32(bytes[2]) << 8 | bytes[3];
}

u32 ReadU16(u8 const* bytes)
{
    return u32(bytes[0]) << 8 | bytes[1];
}

// The CFF reader's buffers are made 512 MiB long whatever the table's size:
// after the tables were checked they are cut back to the table.
void ClampToTable(stbtt__buf& buffer, u8 const* tableStart, u64 tableLength)
{
    if (buffer.data == nullptr || buffer.size <= 0)
        return;
    u8 const* const tableEnd = tableStart + tableLength;
    if (buffer.data < tableStart || buffer.data > tableEnd)
    {
        buffer.size = 0;
        return;
    }
    // In a 5000 byte table, a buffer that starts 100 bytes in has room for 4900. One that starts
    // exactly at the table's end gets size 0.
    u64 const room = static_cast<u64>(tableEnd - buffer.data);
    if (static_cast<u64>(buffer.size) > room)
        buffer.size = static_cast<int>(room);
    if (buffer.cursor > buffer.size)
        buffer.cursor = buffer.size;
}

} // namespace

core::Span<StringView const> TrueTypeExtensions()
{
    return core::Span<StringView const>(kExtensions, 3);
}

bool IsTrueTypeExtension(StringView extension)
{
    if (extension.Size() != 4)
        return false;
    for (StringView const known : kExtensions)
    {
        bool same = true;
        for (core::usize index = 0; index < 4; ++index)
        {
            char8_t byte = extension.Data()[index];
            if (byte >= u8'A' && byte <= u8'Z')
                byte = static_cast<char8_t>(byte - u8'A' + u8'a');
            same = same && byte == known.Data()[index];
        }
        if (same)
            return true;
    }
    return false;
}

TrueTypeFont::TrueTypeFont() = default;

TrueTypeFont::~TrueTypeFont()
{
    core::DefaultAllocator().Delete(m_info);
}

// Checks that the directory and each table it names lie inside the data, and hands back where the
// font starts. Sums are made in u64, since in 32 bits 0xFFFFFFF8 + 12 would wrap to 4 and pass.
bool TrueTypeFont::SfntDirectoryFits(core::Span<u8 const> data, u32& fontOffset)
{
    u64 const size = data.Size();
    if (size < 12)
        return false;
    u8 const* bytes = data.Data();
    fontOffset = 0;
    // A collection holds several fonts; the one used is the first, whose offset stands at byte 12.
    if (bytes[0] == 't' && bytes[1] == 't' && bytes[2] == 'c' && bytes[3] == 'f')
    {
        if (size < 16 || ReadU32(bytes + 8) == 0)
            return false;
        fontOffset = ReadU32(bytes + 12);
    }
    if (u64(fontOffset) + 12 > size)
        return false;
    u64 const tables = ReadU16(bytes + fontOffset + 4);
    // The directory is a 12 byte header and 16 bytes for each table, so ten tables need 172 bytes
    // from fontOffset on.
    if (tables == 0 || u64(fontOffset) + 12 + 16 * tables > size)
        return false;
    for (u64 index = 0; index < tables; ++index)
    {
        u8 const* record = bytes + fontOffset + 12 + 16 * index;
        // Table offsets count from the start of the whole data, in a collection too, so fontOffset
        // is not added.
        if (u64(ReadU32(record + 8)) + ReadU32(record + 12) > size)
            return false;
    }
    return true;
}

// The bytes are moved in before any check, so the caller has given them up even on failure. After
// an error the font is not ready for use and should be deleted.
core::ErrorCode TrueTypeFont::Initialize(core::Array<u8>&& data, float pixelHeight)
{
    m_data = std::move(data);
    m_pixelHeight = pixelHeight;
    // Cached glyphs belong to the earlier bytes and scale, so a second call has to drop them.
    m_glyphCache = core::HashMap<int, GlyphInfo>();
    core::Span<u8 const> const bytes(m_data.Data(), m_data.Size());
    u32 fontOffset = 0;
    // stb's offsets are ints.
    if (m_data.Size() >= 0x40000000 || !SfntDirectoryFits(bytes, fontOffset) ||
        !detail::FontTablesHold(bytes, fontOffset))
        return core::ErrorCode::InvalidArgument;
    if (m_info == nullptr)
        m_info = core::DefaultAllocator().New<stbtt_fontinfo>();
    if (m_info == nullptr || stbtt_InitFont(m_info, m_data.Data(), static_cast<int>(fontOffset)) == 0)
        return core::ErrorCode::OutOfMemory;
    u64 cffOffset = 0;
    u64 cffLength = 0;
    if (m_info->cff.size != 0 && detail::FindTable(bytes, fontOffset, "CFF ", cffOffset, cffLength))
    {
        u8 const* const table = m_data.Data() + cffOffset;
        for (stbtt__buf* buffer : {&m_info->cff, &m_info->charstrings, &m_info->gsubrs, &m_info->subrs,
                                   &m_info->fontdicts, &m_info->fdselect})
            ClampToTable(*buffer, table, cffLength);
    }
    // The pixel height is divided by ascender minus descender.
    int ascent = 0;
    int descent = 0;
    int lineGap = 0;
    stbtt_GetFontVMetrics(m_info, &ascent, &descent, &lineGap);
    // The descender is usually negative: 1900 and -500 give 2400 units, so a pixel height of 24
    // makes the scale 0.01 and the ascent 19 pixels. A difference of 0 would divide by zero, and a
    // negative one would turn the scale negative.
    if (ascent - descent <= 0)
        return core::ErrorCode::InvalidArgument;
    m_scale = stbtt_ScaleForPixelHeight(m_info, pixelHeight);
    m_metrics = FontMetrics(static_cast<float>(ascent) * m_scale, static_cast<float>(descent) * m_scale,
                            static_cast<float>(lineGap) * m_scale, pixelHeight, m_scale);
    ExtractFamilyName(m_info, m_familyName);
    return core::ErrorCode::Ok;
}

// Writes one to three bytes, enough for values up to 0xFFFF. 0x20AC takes the last branch and
// becomes E2 82 AC.
void TrueTypeFont::AppendUtf8(String& out, u32 codepoint)
{
    if (codepoint < 0x80)
    {
        out.PushBack(static_cast<char8_t>(codepoint));
    }
    else if (codepoint < 0x800)
    {
        out.PushBack(static_cast<char8_t>(0xC0 | (codepoint >> 6)));
        out.PushBack(static_cast<char8_t>(0x80 | (codepoint & 0x3F)));
    }
    else
    {
        out.PushBack(static_cast<char8_t>(0xE0 | (codepoint >> 12)));
        out.PushBack(static_cast<char8_t>(0x80 | ((codepoint >> 6) & 0x3F)));
        out.PushBack(static_cast<char8_t>(0x80 | (codepoint & 0x3F)));
    }
}

// Replaces what out held, despite the name. An odd last byte is dropped and zero units are
// skipped: 00 41 00 00 gives "A".
void TrueTypeFont::AppendBigEndianUtf16(char const* bytes, int length, String& out)
{
    out.Clear();
    for (int index = 0; index + 1 < length; index += 2)
    {
        // char may be signed; without the casts a byte such as 0xE9 would spread its sign bit over
        // the upper bits.
        u32 const unit = u32(static_cast<u8>(bytes[index])) << 8 | static_cast<u8>(bytes[index + 1]);
        if (unit != 0)
            AppendUtf8(out, unit);
    }
}

bool TrueTypeFont::TryReadUtf16Name(stbtt_fontinfo const* info, int platformId, int encodingId, int languageId,
                                    int nameId, String& out)
{
    int length = 0;
    char const* name = stbtt_GetFontNameString(info, &length, platformId, encodingId, languageId, nameId);
    if (name == nullptr || length < 1)
        return false;
    AppendBigEndianUtf16(name, length, out);
    return !out.IsEmpty();
}

bool TrueTypeFont::TryReadUtf16NameAnyLanguage(stbtt_fontinfo const* info, int platformId, int encodingId, int nameId,
                                               String& out)
{
    for (int const language : {0x809, 0xC09, 0x1009, 0x1409, 0})
    {
        if (TryReadUtf16Name(info, platformId, encodingId, language, nameId, out))
            return true;
    }
    return false;
}

bool TrueTypeFont::TryReadLatin1Name(stbtt_fontinfo const* info, int platformId, int encodingId, int languageId,
                                     int nameId, String& out)
{
    int length = 0;
    char const* name = stbtt_GetFontNameString(info, &length, platformId, encodingId, languageId, nameId);
    if (name == nullptr || length < 1)
        return false;
    out.Clear();
    for (int index = 0; index < length; ++index)
    {
        auto const byte = static_cast<u8>(name[index]);
        if (byte == 0)
            continue;
        if (byte < 0x80)
        {
            out.PushBack(static_cast<char8_t>(byte));
        }
        else
        {
            // The top two bits go into the lead byte, and clearing bit 6 makes the second one:
            // 0xE9 becomes C3 A9.
            out.PushBack(static_cast<char8_t>(0xC0 | (byte >> 6)));
            out.PushBack(static_cast<char8_t>(byte & 0xBF));
        }
    }
    return !out.IsEmpty();
}

void TrueTypeFont::ExtractFamilyName(stbtt_fontinfo const* info, String& out)
{
    constexpr int kFamily = 1;
    // The order is the preference, as || stops at the first name found. The fixed name below is
    // set when none can be read.
    if (TryReadUtf16Name(info, 3, 1, 0x409, kFamily, out) || TryReadUtf16NameAnyLanguage(info, 3, 1, kFamily, out) ||
        TryReadLatin1Name(info, 1, 0, 0, kFamily, out))
        return;
    out = String(u8"TrueType Font");
}

// Code points without a glyph are cached too, with glyphIndex 0, so asking again costs one lookup.
// Though const, this writes m_glyphCache.
GlyphInfo TrueTypeFont::GetGlyphInfo(int codepoint) const
{
    if (GlyphInfo const* cached = m_glyphCache.Find(codepoint))
        return *cached;
    GlyphInfo info;
    info.codepoint = codepoint;
    info.glyphIndex = stbtt_FindGlyphIndex(m_info, codepoint);
    // A map entry past the glyph count names no glyph: stb would read the
    // metrics beyond their table.
    if (info.glyphIndex >= m_info->numGlyphs)
        info.glyphIndex = 0;
    if (info.glyphIndex > 0)
    {
        int advance = 0;
        int bearing = 0;
        stbtt_GetGlyphHMetrics(m_info, info.glyphIndex, &advance, &bearing);
        info.advanceWidth = static_cast<float>(advance) * m_scale;
        info.leftSideBearing = static_cast<float>(bearing) * m_scale;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphBitmapBox(m_info, info.glyphIndex, m_scale, m_scale, &x0, &y0, &x1, &y1);
        info.boundsX = static_cast<float>(x0);
        info.boundsY = static_cast<float>(y0);
        // In stb's box y grows downwards from the baseline: y0 = -15 and y1 = 0 give boundsY -15
        // and height 15. A space has an advance but an empty box, so hasBitmap stays false.
        info.boundsWidth = static_cast<float>(x1 - x0);
        info.boundsHeight = static_cast<float>(y1 - y0);
        info.hasBitmap = x0 < x1 && y0 < y1;
    }
    m_glyphCache.InsertOrAssign(codepoint, info);
    return info;
}

float TrueTypeFont::GetKerning(int first, int second) const
{
    return static_cast<float>(stbtt_GetCodepointKernAdvance(m_info, first, second)) * m_scale;
}

// Through the glyph cache: itemisation asks for every code point shaped.
bool TrueTypeFont::HasGlyph(int codepoint) const
{
    return GetGlyphInfo(codepoint).glyphIndex > 0;
}

float TrueTypeFont::MeasureString(StringView text) const
{
    return MeasureLine(*this, text, nullptr, false);
}

float TrueTypeFont::MeasureString(StringView text, core::Array<GlyphPosition>& positions) const
{
    return MeasureLine(*this, text, &positions, false);
}

// Writes one coverage byte per pixel, rows packed without gaps. Size and offsets are set even when
// it returns false; pixels is then left as it was.
bool TrueTypeFont::RasterizeGlyph(int codepoint, core::Array<u8>& pixels, int& width, int& height, int& xOffset,
                                  int& yOffset) const
{
    int glyph = stbtt_FindGlyphIndex(m_info, codepoint);
    if (glyph >= m_info->numGlyphs)
        glyph = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(m_info, glyph, m_scale, m_scale, &x0, &y0, &x1, &y1);
    width = x1 - x0;
    height = y1 - y0;
    xOffset = x0;
    yOffset = y0;
    // The product is taken in u64: 70000 by 70000 would overflow an int before it could be
    // compared with the limit.
    if (glyph <= 0 || width <= 0 || height <= 0 || u64(width) * u64(height) > kMostGlyphPixels)
        return false;
    pixels.Clear();
    pixels.Resize(u64(width) * u64(height));
    stbtt_MakeGlyphBitmap(m_info, pixels.Data(), width, height, width, m_scale, m_scale, glyph);
    return true;
}

} // namespace foundation::fonts
