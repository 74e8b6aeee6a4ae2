/*
 * Bakes a TrueType font into a coverage atlas and answers lookups from it. Bake gathers the glyphs
 * shaping can reach and hands them to Create, which adds those the code point range maps to, packs
 * them all and draws the white block. A glyph's slot is its index in both the glyph list and the
 * record array, so the two must keep the same order. The lookups go from glyph to slot to record,
 * and code points are turned into glyphs separately by GlyphFor.
 */
#include "Foundation/Fonts/ClusterTextShaper.h"
#include "Foundation/Fonts/TrueType/StbPacking.h"
#include "Foundation/Fonts/TrueType/TrueTypeFont.h"
#include "Foundation/Fonts/TrueType/TrueTypeFontAtlas.h"

// stb's functions stay inside the library: a program that links another stb
// copy must not reach this one, built with stb_truetype's own rectangle packer.
#pragma GCC visibility push(hidden)
#include <stb/stb_truetype.h>
#pragma GCC visibility pop

namespace foundation::fonts
{

namespace
{

// stb's packer takes 1 to 8; 0 would divide by zero in the quad offsets.
unsigned char Oversampling(core::u8 requested)
{
    if (requested < 1)
        return 1;
    return requested > 8 ? 8 : requested;
}

// Corners are in drawn pixels and texture coordinates are fractions of the atlas, so the two sizes
// may differ: with 2x oversampling, 13 texels can cover a quad 6.5 pixels wide. The position is
// not rounded.
void QuadAt(PackedGlyph const& record, float x, float y, float width, float height, GlyphQuad& quad)
{
    quad.x0 = x + record.xoff;
    quad.y0 = y + record.yoff;
    quad.x1 = x + record.xoff2;
    quad.y1 = y + record.yoff2;
    quad.s0 = static_cast<float>(record.x0) * (1.0f / width);
    quad.t0 = static_cast<float>(record.y0) * (1.0f / height);
    quad.s1 = static_cast<float>(record.x1) * (1.0f / width);
    quad.t1 = static_cast<float>(record.y1) * (1.0f / height);
}

} // namespace

void TrueTypeFontAtlas::AddGlyph(int glyph)
{
    if (m_glyphSlots.Find(glyph) != nullptr)
        return;
    // The size before the push is the new glyph's index, so the slot has to be stored first.
    m_glyphSlots.InsertOrAssign(glyph, m_glyphs.Size());
    m_glyphs.PushBack(glyph);
}

core::ErrorCode TrueTypeFontAtlas::Create(TrueTypeFont const& font, FontLoadOptions options,
                                          core::Span<int const> extraGlyphs)
{
    if (options.atlasWidth < 2 || options.atlasHeight < 2)
        return core::ErrorCode::InvalidArgument;
    m_width = options.atlasWidth;
    m_height = options.atlasHeight;
    m_pixels.Clear();
    // Widened before multiplying: 50000 by 50000 is 2,500,000,000, more than a signed 32-bit
    // product can hold.
    m_pixels.Resize(static_cast<core::u64>(m_width) * static_cast<core::u64>(m_height));
    // The font's own reader state: it was made over the checked bytes, with
    // its CFF buffers already cut back to the table.
    if (font.Info() == nullptr)
        return core::ErrorCode::OutOfMemory;
    // The copy is shallow and still points into the font's bytes, so the font must stay alive
    // throughout this call.
    stbtt_fontinfo info = *font.Info();

    // The range includes its last code point, and the 64-bit counter can step past the largest
    // int, so a range ending there still terminates.
    for (core::i64 codepoint = options.firstCodepoint; codepoint <= options.lastCodepoint; ++codepoint)
    {
        int const glyph = stbtt_FindGlyphIndex(&info, static_cast<int>(codepoint));
        // Glyph 0 is what stb returns for an unmapped code point; the upper bound drops mappings
        // to glyphs the font does not have. GlyphFor answers -1 for both.
        if (glyph <= 0 || glyph >= info.numGlyphs)
            continue;
        m_codepointGlyphs.InsertOrAssign(static_cast<int>(codepoint), glyph);
        AddGlyph(glyph);
    }
    // These get a slot but no code point entry, so they are found by glyph index only. Duplicates
    // of glyphs already listed are dropped in AddGlyph.
    for (int const glyph : extraGlyphs)
    {
        if (glyph > 0 && glyph < info.numGlyphs)
            AddGlyph(glyph);
    }
    m_packed.Clear();
    m_packed.Resize(m_glyphs.Size());

    stbtt_pack_context context;
    // Without pixels stb does not clear them again: the resize above left
    // them zero, and a second megabyte-sized clear per size was start-up time.
    if (stbtt_PackBegin(&context, nullptr, m_width, m_height, 0, options.padding, nullptr) == 0)
        return core::ErrorCode::AlreadyExists;
    context.pixels = m_pixels.Data();
    // Has to follow stbtt_PackBegin, which sets both factors back to 1.
    stbtt_PackSetOversampling(&context, Oversampling(options.oversampleX), Oversampling(options.oversampleY));
    // The scale comes from the options' pixel height; the font's own is not consulted here.
    int const packed = EngineStbPackGlyphs(&context, &info, options.pixelHeight, m_glyphs.Data(),
                                           static_cast<int>(m_glyphs.Size()), m_packed.Data());
    // Ends the context before the result is looked at, so its working memory is freed on failure
    // too.
    stbtt_PackEnd(&context);
    if (packed == 0)
        return core::ErrorCode::AlreadyExists;

    core::u64 const width = static_cast<core::u64>(m_width);
    // Written after packing, so that no glyph is drawn over these four pixels. The minimum side of
    // 2 keeps the unsigned subtraction from wrapping.
    for (core::u64 row = static_cast<core::u64>(m_height) - 2; row < static_cast<core::u64>(m_height); ++row)
    {
        m_pixels[row * width + width - 2] = 255;
        m_pixels[row * width + width - 1] = 255;
    }
    // The centre of the block's upper-left texel: a width of 512 gives 510.5 / 512, about 0.997.
    m_whitePixelUV = core::Float2((static_cast<float>(m_width) - 2.0f + 0.5f) / static_cast<float>(m_width),
                                  (static_cast<float>(m_height) - 2.0f + 0.5f) / static_cast<float>(m_height));
    return core::ErrorCode::Ok;
}

// Null for an unknown glyph and also for one added since the last Create, whose slot lies past the
// records. The pointer holds only until Create resizes them.
PackedGlyph const* TrueTypeFontAtlas::Packed(int glyph) const
{
    core::u64 const* slot = m_glyphSlots.Find(glyph);
    return slot == nullptr || *slot >= m_packed.Size() ? nullptr : &m_packed[*slot];
}

int TrueTypeFontAtlas::GlyphFor(int codepoint) const
{
    int const* glyph = m_codepointGlyphs.Find(codepoint);
    return glyph == nullptr ? -1 : *glyph;
}

// Position and size are in atlas texels, oversampling included, while offsets and advance are in
// drawn pixels. A blank glyph such as a space gives false here, though GetGlyphQuad accepts it.
bool TrueTypeFontAtlas::TryGetRegion(int glyph, AtlasRegion& region) const
{
    region = AtlasRegion{};
    PackedGlyph const* record = Packed(glyph);
    if (record == nullptr || record->IsEmpty())
        return false;
    region.x = record->x0;
    region.y = record->y0;
    region.width = static_cast<core::u16>(record->x1 - record->x0);
    region.height = static_cast<core::u16>(record->y1 - record->y0);
    region.offsetX = record->xoff;
    region.offsetY = record->yoff;
    region.advanceX = record->xadvance;
    return true;
}

bool TrueTypeFontAtlas::Contains(int glyph) const
{
    PackedGlyph const* record = Packed(glyph);
    return record != nullptr && !record->IsEmpty();
}

bool TrueTypeFontAtlas::GetGlyphQuad(int glyph, float& penX, float penY, GlyphQuad& quad) const
{
    quad = GlyphQuad{};
    PackedGlyph const* record = Packed(glyph);
    if (record == nullptr)
        return false;
    QuadAt(*record, penX, penY, static_cast<float>(m_width), static_cast<float>(m_height), quad);
    // Advanced only after the quad is built from the old position; a glyph without a record leaves
    // the pen where it was.
    penX += record->xadvance;
    return true;
}

bool TrueTypeFontAtlas::GetGlyphQuadAt(int glyph, float x, float y, GlyphQuad& quad) const
{
    quad = GlyphQuad{};
    PackedGlyph const* record = Packed(glyph);
    if (record == nullptr)
        return false;
    QuadAt(*record, x, y, static_cast<float>(m_width), static_cast<float>(m_height), quad);
    return true;
}

core::Array<int> ReachableGlyphs(IFont const& font, FontLoadOptions const& options, core::IAllocator& allocator)
{
    core::Array<int> reachable;
    ITextShaper* shaper = TextShaperFactory::Create(allocator);
    if (shaper == nullptr)
        return reachable;
    core::Array<int> codepoints;
    for (core::i64 codepoint = options.firstCodepoint; codepoint <= options.lastCodepoint; ++codepoint)
        codepoints.PushBack(static_cast<int>(codepoint));
    shaper->CollectReachableGlyphs(font, core::Span<int const>(codepoints.Data(), codepoints.Size()), reachable);
    // The shaper is needed for this one query only and goes back to the allocator that made it.
    allocator.Delete(shaper);
    return reachable;
}

core::Span<core::BasicStringView<char8_t> const> TrueTypeFontAtlasBaker::SupportedExtensions() const
{
    return TrueTypeExtensions();
}

bool TrueTypeFontAtlasBaker::SupportsExtension(core::BasicStringView<char8_t> extension) const
{
    return IsTrueTypeExtension(extension);
}

bool TrueTypeFontAtlasBaker::CanBake(IFont const& font) const
{
    // The id stands in for a runtime type check and is what makes the static_cast in Bake valid.
    return font.BackendTypeId() == TrueTypeFont::kBackendTypeId;
}

bool TrueTypeFontAtlasBaker::CanBake(IFont const& font, FontLoadOptions const& options) const
{
    return CanBake(font) && !options.distanceField;
}

// On success the caller owns the atlas, which came from the given allocator; on failure it is
// deleted here. Only the font's type is tested, so distance field requests are turned down by
// CanBake, not here.
core::Result<IFontAtlas*, core::ErrorCode> TrueTypeFontAtlasBaker::Bake(IFont& font, FontLoadOptions options,
                                                                        core::IAllocator& allocator)
{
    if (font.BackendTypeId() != TrueTypeFont::kBackendTypeId)
        return core::ErrorCode::OutOfRange;
    core::Array<int> const extra = ReachableGlyphs(font, options, allocator);
    TrueTypeFontAtlas* atlas = allocator.New<TrueTypeFontAtlas>();
    if (atlas == nullptr)
        return core::ErrorCode::OutOfMemory;
    core::ErrorCode const status = atlas->Create(static_cast<TrueTypeFont const&>(font), options,
                                                 core::Span<int const>(extra.Data(), extra.Size()));
    if (status != core::ErrorCode::Ok)
    {
        allocator.Delete(atlas);
        return status;
    }
    return static_cast<IFontAtlas*>(atlas);
}

} // namespace foundation::fonts
