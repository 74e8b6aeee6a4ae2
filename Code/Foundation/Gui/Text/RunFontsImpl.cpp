/*
 * Chooses the faces a text run is drawn with, measures pieces of text in them and finds how much
 * of a piece fits a width. ResolveRunFont turns a run and its layout style into a primary face and
 * up to four fallbacks. MeasurePiece and FittingPrefix then measure through MeasureShaped, and use
 * MeasureInFaces, which adds up plain string widths, when shaping fails. Shaped pieces are
 * remembered per thread in the ShapeMemo that a live ShapeMemoScope has made current; without one,
 * each request is shaped anew.
 */
#include "Foundation/Core/Containers/Hash.h"
#include "Foundation/Fonts/ClusterTextShaper.h"
#include "Foundation/Gui/Text/TextLayout.h"
#include "Foundation/Gui/Text/TextSegmentation.h"

#include <cstdint>
#include <cstring>

namespace foundation::gui
{

using core::f32;
using core::String;
using core::StringView;
using core::u16;
using core::u32;
using core::u64;

namespace
{

// Weight 400 has no suffix, so the regular face goes by the bare family name.
char const* WeightSuffix(int weight)
{
    switch (weight)
    {
    case 100:
        return " Thin";
    case 200:
        return " ExtraLight";
    case 300:
        return " Light";
    case 500:
        return " Medium";
    case 600:
        return " SemiBold";
    case 700:
        return " Bold";
    case 800:
        return " ExtraBold";
    case 900:
        return " Black";
    default:
        return "";
    }
}

// The weight comes before the slant: family "Sans" at 700 in italic gives "Sans Bold Italic". The
// font service is asked for exactly this name.
String FaceName(StringView family, int weight, bool italic)
{
    String name(family);
    name.Append(StringView(reinterpret_cast<char8_t const*>(WeightSuffix(weight))));
    if (italic)
        name.Append(StringView(u8" Italic"));
    return name;
}

// CSS font matching: the nine weights in the order they are tried.
void WeightOrder(int weight, int (&order)[9])
{
    // The weight must be a multiple of 100 from 100 to 900, so that either branch fills all nine
    // slots. For example, 400 gives 400, 500, 300, 200, 100, 600, 700, 800, 900.
    int count = 0;
    if (weight == 400 || weight == 500)
    {
        order[count++] = weight;
        if (weight == 400)
            order[count++] = 500;
        for (int w = 400; w >= 100; w -= 100)
            if (w != weight && w != 500)
                order[count++] = w;
        for (int w = 600; w <= 900; w += 100)
            order[count++] = w;
        return;
    }
    // Lighter weights search downwards first and heavier ones upwards, then the other way: 300
    // gives 300, 200, 100, 400 and so on to 900, while 700 gives 700, 800, 900, 600 and so on to
    // 100.
    int const step = weight < 400 ? -100 : 100;
    for (int w = weight; w >= 100 && w <= 900; w += step)
        order[count++] = w;
    for (int w = weight - step; w >= 100 && w <= 900; w -= step)
        order[count++] = w;
}

u64 CodePointCount(StringView text)
{
    u64 count = 0;
    u64 length = 0;
    // DecodeAt stores the byte length of each code point in length; the loop ends only because
    // that is above zero.
    for (u64 position = 0; position < text.Size(); position += length)
    {
        detail::DecodeAt(text, position, length);
        ++count;
    }
    return count;
}

void RaiseMetrics(detail::TextPiece& piece, fonts::CachedFont const* face)
{
    if (face == nullptr || face->font == nullptr)
        return;
    fonts::FontMetrics const metrics = face->font->Metrics();
    // Faces may give the descent as negative or positive; -4 and 4 both count as 4 below the
    // baseline.
    f32 const descent = metrics.descent < 0.0f ? -metrics.descent : metrics.descent;
    piece.ascent = piece.ascent > metrics.ascent ? piece.ascent : metrics.ascent;
    piece.descent = piece.descent > descent ? piece.descent : descent;
    piece.lineGap = piece.lineGap > metrics.lineGap ? piece.lineGap : metrics.lineGap;
}

} // namespace

ResolvedRunFont ResolveRunFont(TextRun const& run, TextLayoutStyle const& style)
{
    ResolvedRunFont font;
    font.primary = style.font;
    font.size = run.size ? run.size.Value() : style.size;
    u16 weight = style.weight;
    // Bold is relative to the style's weight, like the CSS keyword bolder: 300 becomes 400, 400
    // becomes 700 and 600 becomes 900.
    if (run.bold)
        weight = weight < 350 ? 400 : weight < 550 ? 700 : 900;
    bool const italic = style.italic || run.italic;

    // A run that asks for nothing special at regular weight keeps the style's own face and needs
    // no lookup by name.
    if (!run.fontFamily && !run.size && weight == 400 && !italic)
    {
        if (style.font != nullptr && style.fontService != nullptr)
            AddFallbacks(font, style, false);
        return font;
    }
    // Without a service no other face can be fetched, so the run's size is dropped to match the
    // style's face, and weight and slant are synthesized.
    if (style.fontService == nullptr)
    {
        font.size = style.size;
        font.syntheticBold = weight >= 600;
        font.syntheticItalic = italic;
        return font;
    }
    StringView const family = run.fontFamily ? run.fontFamily.Value().View() : style.family.View();
    detail::FaceChoice const choice = detail::ChooseFace(*style.fontService, family, weight, italic);
    font.syntheticBold = choice.syntheticBold;
    font.syntheticItalic = choice.syntheticItalic;
    // A service may answer any name with some face: only a face it has counts.
    if (style.fontService->HasFamily(choice.name.View()))
        if (fonts::CachedFont* face = style.fontService->GetFont(choice.name.View(), font.size))
            font.primary = face;
    // When the run names its own family, the style's family becomes the first fallback.
    if (font.primary != nullptr)
        AddFallbacks(font, style, run.fontFamily.HasValue());
    return font;
}

void AddFallbacks(ResolvedRunFont& font, TextLayoutStyle const& style, bool withStyleFamily)
{
    fonts::IFontService* const service = style.fontService;
    if (service == nullptr)
        return;
    // Keeps at most four distinct fallbacks and skips the primary. With the primary that makes
    // five faces, the number MeasureShaped has room for.
    auto const add = [&font, service](StringView family) {
        if (font.fallbackCount >= 4 || !service->HasFamily(family))
            return;
        fonts::CachedFont* const face = service->GetFont(family, font.size);
        if (face == nullptr || face == font.primary)
            return;
        for (u32 i = 0; i < font.fallbackCount; ++i)
            if (font.fallbacks[i] == face)
                return;
        font.fallbacks[font.fallbackCount++] = face;
    };
    if (withStyleFamily && !style.family.IsEmpty())
        add(style.family.View());
    ForEachFamily(style.fallbacks.View(), add);
}

namespace detail
{

// Covers tab, space, no-break space and the ASCII digits and punctuation. ASCII letters and line
// feeds are not neutral.
bool IsNeutralForFaces(char32_t c)
{
    return c == 0x09 || c == 0x20 || c == 0xA0 || (c >= 0x21 && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

char32_t DecodeForFaces(StringView text, u64 offset, u64& length)
{
    return DecodeAt(text, offset, length);
}

FaceChoice ChooseFace(fonts::IFontService const& service, StringView family, u16 weight, bool italic)
{
    int clamped = weight < 100 ? 100 : weight > 900 ? 900 : weight;
    // Rounds to the nearest hundred, halves upwards: 349 becomes 300 and 350 becomes 400.
    clamped = (clamped + 50) / 100 * 100;
    int order[9] = {};
    WeightOrder(clamped, order);
    FaceChoice choice;
    // Slant outranks weight: all nine italic names are tried before any upright one. Asked for 700
    // italic, a family with only Light Italic and Bold yields Light Italic with synthetic bold.
    if (italic)
        for (int candidate : order)
        {
            String name = FaceName(family, candidate, true);
            if (service.HasFamily(name.View()))
            {
                choice.name = static_cast<String&&>(name);
                choice.syntheticBold = candidate < 600 && weight >= 600;
                return choice;
            }
        }
    for (int candidate : order)
    {
        String name = FaceName(family, candidate, false);
        if (service.HasFamily(name.View()))
        {
            choice.name = static_cast<String&&>(name);
            // Bold is synthesized only when a weight of 600 or more was asked for and the face
            // found is lighter than 600; a SemiBold face standing in for 700 is left as it is.
            choice.syntheticBold = candidate < 600 && weight >= 600;
            choice.syntheticItalic = italic;
            return choice;
        }
    }
    // The bare name was already tried as weight 400, so ResolveRunFont will normally not find it
    // either and keeps the style's face with these synthetic flags.
    choice.name = String(family);
    choice.syntheticBold = weight >= 600;
    choice.syntheticItalic = italic;
    return choice;
}

namespace
{

// Borrowed, not owned: ShapeMemoScope sets and restores it, and the memo must outlive its scope.
thread_local ShapeMemo* t_shapeMemo = nullptr;
// A long text measures many prefixes while breaking words: past this the
// memo starts afresh rather than growing.
constexpr u64 kShapeMemoPieces = 128;

bool SamePiece(ShapedPiece const& piece, fonts::ITextShaper const& shaper, fonts::ShapeRequest const& request,
               bool plain)
{
    // Compares everything that shaping depends on, so two requests with the same hash cannot share
    // glyphs. The face counts are compared before the faces are read.
    if (piece.plain != plain || piece.shaper != &shaper || piece.faceCount != request.fonts.Size() ||
        piece.direction != static_cast<core::u8>(request.direction) || !(piece.x == request.x) ||
        !(piece.y == request.y) || piece.text.Size() != request.text.Size())
        return false;
    for (u64 i = 0; i < piece.faceCount; ++i)
        if (piece.faces[i] != request.fonts[i])
            return false;
    return piece.text.View() == request.text;
}

// Requests that SamePiece finds equal must get equal keys, or a remembered piece would be missed.
// The reverse need not hold, since SamePiece checks each hit.
u64 PieceKey(fonts::ITextShaper const& shaper, fonts::ShapeRequest const& request, bool plain)
{
    u64 state = core::Fnv1a64(request.text.Data(), request.text.Size());
    u32 x = 0;
    u32 y = 0;
    std::memcpy(&x, &request.x, sizeof(x));
    std::memcpy(&y, &request.y, sizeof(y));
    // -0 and 0 are the same pen.
    if (request.x == 0.0f)
        x = 0;
    if (request.y == 0.0f)
        y = 0;
    state ^= core::Fmix64((u64(x) << 32 | y) + (plain ? 1u : 0u) + (u64(request.direction) << 1));
    state ^= core::Fmix64(u64(std::uintptr_t(&shaper)) + request.fonts.Size());
    // Mixing after each face makes the order count, as the primary and a fallback are not
    // interchangeable.
    for (u64 i = 0; i < request.fonts.Size(); ++i)
        state = core::Fmix64(state + u64(std::uintptr_t(request.fonts[i])));
    return state;
}

// The current memo's piece for the request; null without one.
ShapedPiece const* RememberedPiece(fonts::ITextShaper const& shaper, fonts::ShapeRequest const& request, bool plain,
                                   u64 key)
{
    ShapeMemo const* const memo = t_shapeMemo;
    if (memo == nullptr || request.fonts.Size() > 5)
        return nullptr;
    u64 const count = memo->keys.Size();
    u64 const* const keys = memo->keys.Data();
    // keys and pieces run in parallel, so the scan reads only the compact keys until one matches.
    // The pointer returned is good only until the memo is next changed.
    for (u64 i = 0; i < count; ++i)
    {
        if (keys[i] == key && SamePiece(memo->pieces[i], shaper, request, plain))
            return &memo->pieces[i];
    }
    return nullptr;
}

} // namespace

// Scopes nest: each puts back the memo it found, so they must end in reverse order. A null memo
// turns remembering off for the scope.
ShapeMemoScope::ShapeMemoScope(ShapeMemo* memo) : m_previous(t_shapeMemo)
{
    t_shapeMemo = memo;
}

ShapeMemoScope::~ShapeMemoScope()
{
    t_shapeMemo = m_previous;
}

bool ShapeRemembered(fonts::ITextShaper& shaper, fonts::ShapeRequest const& request, bool plain,
                     core::Array<fonts::GlyphPosition>& glyphs)
{
    auto const shape = [&] {
        // A plain request is shaped with the first face alone; the others pass the whole face list
        // to the shaper.
        if (plain)
            return request.fonts.Size() > 0 && request.fonts[0] != nullptr &&
                   shaper.ShapeText(*request.fonts[0], request.text, request.x, request.y, glyphs).HasValue();
        return shaper.Shape(request, glyphs).HasValue();
    };
    ShapeMemo* const memo = t_shapeMemo;
    if (memo == nullptr || request.fonts.Size() > 5)
        return shape();
    u64 const key = PieceKey(shaper, request, plain);
    if (ShapedPiece const* const known = RememberedPiece(shaper, request, plain, key))
    {
        glyphs = known->glyphs;
        return true;
    }
    // Shaped before the memo is touched, so a failure leaves no entry behind and is tried again
    // next time.
    if (!shape())
        return false;
    // With 128 pieces held, the next new one empties the memo and becomes its first entry.
    if (memo->pieces.Size() >= kShapeMemoPieces)
        memo->Clear();
    ShapedPiece& piece = memo->pieces.EmplaceBack();
    memo->keys.PushBack(key);
    piece.plain = plain;
    piece.shaper = &shaper;
    piece.faceCount = request.fonts.Size();
    for (u64 i = 0; i < piece.faceCount; ++i)
        piece.faces[i] = request.fonts[i];
    piece.direction = static_cast<core::u8>(request.direction);
    piece.x = request.x;
    piece.y = request.y;
    piece.text = String(request.text);
    piece.glyphs = glyphs;
    return true;
}

// trailingFrom is compared with glyph clusters, and callers pass it as a count of code points.
// faceMask is only added to, never cleared. On failure the outputs are left untouched.
bool MeasureShaped(ResolvedRunFont const& font, StringView text, u64 trailingFrom, float& width, float& trailingWidth,
                   u32& faceMask)
{
    if (font.primary == nullptr || font.primary->shaper == nullptr)
        return false;
    fonts::IFont* faces[5] = {};
    u64 const count = font.FaceCount();
    // A missing face stays as a null entry, so that a glyph's fontIndex still matches font.Face.
    for (u64 i = 0; i < count && i < 5; ++i)
        faces[i] = font.Face(i) != nullptr ? font.Face(i)->font : nullptr;
    fonts::ShapeRequest request;
    request.text = text;
    request.fonts = core::Span<fonts::IFont* const>(faces, count < 5 ? count : 5);
    // A remembered piece is read where it lies rather than copied out.
    core::Array<fonts::GlyphPosition> glyphs;
    core::Array<fonts::GlyphPosition> const* shaped = nullptr;
    if (ShapedPiece const* const known =
            RememberedPiece(*font.primary->shaper, request, false, PieceKey(*font.primary->shaper, request, false)))
        shaped = &known->glyphs;
    else if (ShapeRemembered(*font.primary->shaper, request, false, glyphs))
        shaped = &glyphs;
    else
        return false;
    float total = 0.0f;
    float trailing = 0.0f;
    for (fonts::GlyphPosition const& glyph : *shaped)
    {
        total += glyph.advance;
        u64 const cluster = glyph.cluster < 0 ? 0 : static_cast<u64>(glyph.cluster);
        if (cluster >= trailingFrom)
            trailing += glyph.advance;
        // Shifting a 32-bit value by 32 or more is undefined, hence the bound.
        if (glyph.fontIndex < 32)
            faceMask |= u32(1) << glyph.fontIndex;
    }
    width = total;
    trailingWidth = trailing;
    return true;
}

// Adds up the width of each stretch in its own face, so nothing is adjusted between neighbouring
// stretches. A face without a font adds no width but is still marked in the mask.
float MeasureInFaces(ResolvedRunFont const& font, StringView text, u32* faceMask)
{
    float total = 0.0f;
    ForEachFaceStretch(font, text, [&](u64 face, StringView stretch) {
        fonts::CachedFont const* const cached = font.Face(face);
        if (cached != nullptr && cached->font != nullptr)
            total += cached->font->MeasureString(stretch);
        if (faceMask != nullptr && face < 32)
            *faceMask |= u32(1) << face;
    });
    return total;
}

void MeasurePiece(TextPiece& piece, float letterSpacing)
{
    if (piece.font.primary == nullptr || piece.font.primary->font == nullptr)
        return;
    StringView const text = piece.text;
    // Only U+0020 counts as trailing space here; tabs and no-break spaces stay in the kept part.
    u64 kept = text.Size();
    while (kept > 0 && text[kept - 1] == u8' ')
        --kept;
    u64 const n = CodePointCount(text);
    u64 const m = CodePointCount(text.SubStr(0, kept));
    // Bit 0 starts set, so the primary face gives the piece its height even when the text is
    // empty.
    u32 mask = 1;
    if (!text.IsEmpty())
    {
        float w = 0.0f;
        float t = 0.0f;
        if (!MeasureShaped(piece.font, text, m, w, t, mask))
        {
            w = MeasureInFaces(piece.font, text, &mask);
            t = kept < text.Size() ? w - MeasureInFaces(piece.font, text.SubStr(0, kept), &mask) : 0.0f;
        }
        // Letter spacing follows each code point, the last included. For "ab " with a spacing of
        // 2, n is 3 and m is 2: the width grows by 6 and the trailing part by 2.
        piece.width = w + static_cast<f32>(n) * letterSpacing;
        piece.trailing = t + static_cast<f32>(n - m) * letterSpacing;
    }
    u64 const faces = piece.font.FaceCount();
    for (u64 face = 0; face < faces && face < 32; ++face)
        if ((mask & (u32(1) << face)) != 0)
            RaiseMetrics(piece, piece.font.Face(face));
}

// Returns a length in bytes that ends on a grapheme boundary. The first grapheme is accepted
// without measuring, so a caller breaking text moves forward even when maxWidth is too small for
// it.
u64 FittingPrefix(TextPiece const& piece, float maxWidth, float letterSpacing)
{
    StringView const text = piece.text;
    u64 candidate = NextGrapheme(text, 0);
    while (candidate < text.Size())
    {
        u64 const boundary = NextGrapheme(text, candidate);
        // The whole prefix is measured each time, since shaping can make it differ from the sum of
        // its parts. With graphemes 10 wide and a maxWidth of 25, two fit at 20 and the third, at
        // 30, ends the search.
        StringView const prefix = text.SubStr(0, boundary);
        u64 const count = CodePointCount(prefix);
        float width = 0.0f;
        float trailing = 0.0f;
        u32 mask = 0;
        if (!MeasureShaped(piece.font, prefix, count, width, trailing, mask))
            width = MeasureInFaces(piece.font, prefix, nullptr);
        width += static_cast<f32>(count) * letterSpacing;
        // A prefix exactly as wide as maxWidth still fits.
        if (maxWidth < width)
            return candidate;
        candidate = boundary;
    }
    return candidate;
}

} // namespace detail

} // namespace foundation::gui
