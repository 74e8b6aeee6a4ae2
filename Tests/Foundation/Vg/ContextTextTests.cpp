// Text: UTF-8 straight from an atlas, effect passes, positioned and shaped
// glyphs with the shaped-text cache, boxes, wrapping and measuring.
#include "../Fonts/TrueType/TestFonts.h"
#include "Foundation/Fonts/ClusterTextShaper.h"
#include "Foundation/Fonts/Coverage/BakedFont.h"
#include "Foundation/Fonts/Coverage/BakedFontAtlas.h"
#include "Foundation/Fonts/DistanceField/DistanceFieldFontAtlas.h"
#include "Foundation/Fonts/Resource/Font.h"
#include "Foundation/Fonts/Resource/ResourceFontService.h"
#include "Foundation/Fonts/TrueType/TrueTypeFontService.h"
#include "Foundation/Vg/Context.h"
#include "VgTestSupport.h"

#include <gtest/gtest.h>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace foundation::vg
{
namespace
{

using fonts::GlyphPosition;
using fonts::TextAlignment;
using fonts::VerticalAlignment;
using testing::ExpectNear;

// Views the string's bytes as UTF-8 without checking them, so a test can hand over malformed
// sequences on purpose. The view owns nothing: the string must outlive it. A temporary is fine as
// an argument, because it lives until the end of the full call expression.
core::BasicStringView<char8_t> Text(std::string const& bytes)
{
    // The length comes from size(), not from a terminator, so every byte of the string reaches the
    // decoder whatever its value.
    return {reinterpret_cast<char8_t const*>(bytes.data()), bytes.size()};
}

// A distance-field atlas of 64 x 16 pixels with range 4: glyphs 8 x 10 wide
// placed side by side, each advancing the pen by 9. Glyph i sits at atlas x 8 i.
constexpr int kGlyphA = 1;
// These indices double as the atlas layout: FillAtlas puts glyph 2 at x 16, and GlyphOf divides an
// x by 8 to get the 2 back. Changing an index moves its region with it, but the highest one must
// keep 8 * index + 8 within the 64 pixel width.
constexpr int kGlyphB = 2;
constexpr int kGlyphReplacement = 3;
constexpr int kGlyphSlash = 4;

// Either kind of atlas; the same glyphs in both.
template <typename Atlas>
void FillAtlas(Atlas& atlas)
{
    // Blank pixels are enough here because the tests compare geometry, texture coordinates and
    // commands, never sampled colour. The size does matter: texture coordinates are fractions of
    // 64 by 16.
    core::Array<u8> pixels;
    pixels.Resize(64 * 16 * 4, 0);
    atlas.SetPixels(64, 16, std::move(pixels));
    // The requires test drops this statement for an atlas type that has no pixel range, so the one
    // template compiles for both kinds. With range 4 and an 8 pixel glyph drawn 8 units wide, one
    // local unit becomes the 0.25 field units the effect cases count in.
    if constexpr (requires { atlas.SetPixelRange(4.0f); })
        atlas.SetPixelRange(4.0f);
    for (int glyph : {kGlyphA, kGlyphB, kGlyphReplacement, kGlyphSlash})
    {
        // Fields not set here keep their defaults, so every glyph starts at the top row of the
        // atlas and directly at the pen in x.
        fonts::AtlasRegion region;
        region.x = core::u16(8 * glyph);
        region.width = 8;
        region.height = 10;
        // The quad hangs above the baseline: with the pen at y 20 it spans y 10 to 20. The
        // expected top edges throughout the tests come from this, such as 50 - 10 = 40 for a run
        // drawn at y 50.
        region.offsetY = -10.0f;
        region.advanceX = 9.0f;
        atlas.SetRegion(glyph, region);
    }
    // Code points outside these four have no glyph. The decoding test depends on that: 'Z' and the
    // two-byte U+00E9 are valid text but must be skipped, while malformed bytes become the
    // replacement character, which is mapped.
    atlas.SetGlyphFor('A', kGlyphA);
    atlas.SetGlyphFor('B', kGlyphB);
    atlas.SetGlyphFor(int(fonts::kReplacementCharacter), kGlyphReplacement);
    atlas.SetGlyphFor('/', kGlyphSlash);
}

// Matches the 64 by 16 atlas that FillAtlas describes. Several tests compare the address of such
// an image with the texture of a command, so its contents stay zero.
image::OwnedImageData MakeAtlasImage()
{
    std::vector<u8> const pixels(64 * 16 * 4, 0);
    return image::OwnedImageData(64, 16, image::PixelFormat::RGBA8, Span<u8 const>(pixels.data(), pixels.size()),
                                 image::ImageColorSpace::Linear);
}

// The glyph a quad shows, read back from its atlas x.
int GlyphOf(VGBatch const& batch, usize quad)
{
    // The first vertex of a quad is its top-left corner, so its u is the left edge of the region.
    // For glyph 2 that is 16 / 64 = 0.25, and 0.25 * 64 / 8 + 0.5 = 2.5 truncates to 2; the half
    // guards against a float just under a whole number. It holds only for atlases 64 pixels wide
    // with 8 pixel cells.
    return int(batch.m_vertices[quad * 4].uv.x * 64.0f / 8.0f + 0.5f);
}

// Pairs an atlas with its image for the calls that take both directly, without a font service. The
// batch refers to the image by address, so this object must live as long as the batch is
// inspected.
struct FieldAtlas
{
    fonts::DistanceFieldFontAtlas atlas;
    image::OwnedImageData image = MakeAtlasImage();

    FieldAtlas() { FillAtlas(atlas); }
};

TEST(VGContextText, AGlyphQuadIsFourVerticesAndTwoTriangles)
{
    VGContext context;
    // The rectangle is given by its edges, left, top, right, bottom, and not by a size: 1, 2, 5, 8
    // spans 4 units across and 6 down. The texture coordinates follow the same order.
    context.EmitGlyphQuad({1, 2, 5, 8, 0.1f, 0.2f, 0.3f, 0.4f}, Color::Red, {0.5f, 0.25f});
    VGBatch& batch = context.GetBatch();
    ASSERT_EQ(batch.VertexCount(), 4u);
    // The corners run top-left, top-right, bottom-right, bottom-left. Other tests lean on this
    // order when they read vertex 0 of a quad as its top-left and vertex 2 as its bottom-right.
    Float2 const positions[] = {{1, 2}, {5, 2}, {5, 8}, {1, 8}};
    Float2 const uvs[] = {{0.1f, 0.2f}, {0.3f, 0.2f}, {0.3f, 0.4f}, {0.1f, 0.4f}};
    for (usize i = 0; i < 4; ++i)
    {
        EXPECT_EQ(batch.m_vertices[i].position, positions[i]);
        EXPECT_EQ(batch.m_vertices[i].uv, uvs[i]);
        EXPECT_EQ(batch.m_vertices[i].color, Color::Red);
        EXPECT_EQ(batch.m_vertices[i].coverage, 1.0f);
        EXPECT_EQ(batch.m_vertices[i].params, (Float2{0.5f, 0.25f}));
    }
    // Both triangles share the diagonal from corner 0 to corner 2 and wind the same way. Indices
    // count from the quad's first vertex, which is 0 here because the batch was empty.
    u32 const indices[] = {0, 1, 2, 0, 2, 3};
    ASSERT_EQ(batch.IndexCount(), 6u);
    for (usize i = 0; i < 6; ++i)
        EXPECT_EQ(batch.m_indices[i], indices[i]);
}

TEST(VGContextText, UnshapedTextDecodesUtf8AndSkipsUnknownCodePoints)
{
    // The glyphs and penX lists run in parallel, one entry per quad expected. A code point that is
    // skipped has no entry in either, which is how a case says that it neither draws nor moves the
    // pen.
    struct Case
    {
        char const* name;
        std::string bytes;
        std::vector<int> glyphs;
        std::vector<float> penX;
    };
    int const R = kGlyphReplacement;
    // Split literals such as "A\xFF" "B" are needed because a hex escape takes in every hex digit
    // that follows, so \xFFB would be read as one number. The overlong pair \xC0\xAF would spell
    // '/' if decoded naively; the slash has its own glyph so that such a result shows up as 4
    // rather than the expected 3.
    Case const cases[] = {
        {"plain", "AB", {kGlyphA, kGlyphB}, {10, 19}},
        {"invalid byte goes on",
         "A\xFF"
         "B",
         {kGlyphA, R, kGlyphB},
         {10, 19, 28}},
        {"overlong slash", "\xC0\xAF", {R}, {10}},
        {"surrogate", "\xED\xA0\x80", {R}, {10}},
        {"past U+10FFFF",
         "\xF5\x80\x80\x80"
         "A",
         {R, kGlyphA},
         {10, 19}},
        {"missing continuation resumes",
         "\xC3"
         "A",
         {R, kGlyphA},
         {10, 19}},
        {"cut by the end", "A\xE2\x82", {kGlyphA, R}, {10, 19}},
        {"valid two bytes",
         "/\xC3\xA9"
         "A",
         {kGlyphSlash, kGlyphA},
         {10, 19}},
        {"unknown code point keeps the pen", "AZB", {kGlyphA, kGlyphB}, {10, 19}},
    };
    // The atlas is shared because drawing only reads it, while each case gets its own context so
    // that its quads are counted from zero.
    FieldAtlas field;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        VGContext context;
        context.DrawText(Text(c.bytes), &field.atlas, &field.image, Float2{10, 20}, Color::White);
        VGBatch& batch = context.GetBatch();
        // An assertion rather than an expectation: the loop below indexes vertices by the expected
        // glyph count and would run past the end of a shorter batch.
        ASSERT_EQ(batch.VertexCount(), c.glyphs.size() * 4);
        for (usize i = 0; i < c.glyphs.size(); ++i)
        {
            EXPECT_EQ(GlyphOf(batch, i), c.glyphs[i]) << "glyph " << i;
            // With the pen at y 20 and a region offset of -10 the top edge is at 10. Pens advance
            // by 9 while quads are 8 wide, so the second glyph starts at 19, one unit past the
            // right edge of the first.
            EXPECT_EQ(batch.m_vertices[i * 4].position, (Float2{c.penX[i], 10})) << "glyph " << i;
            EXPECT_EQ(batch.m_vertices[i * 4 + 2].position, (Float2{c.penX[i] + 8, 20})) << "glyph " << i;
        }
    }
}

// Every call here lacks one thing it needs, and all of them go to a single context, so one vertex
// count at the end covers the lot. The draw mode is checked too, since an early return must not
// leave the text mode behind.
TEST(VGContextText, NothingWithoutTextAtlasOrImage)
{
    FieldAtlas field;
    VGContext context;
    context.DrawText(u8"", &field.atlas, &field.image, Float2{}, Color::White);
    context.DrawText(u8"A", nullptr, &field.image, Float2{}, Color::White);
    context.DrawText(u8"A", &field.atlas, nullptr, Float2{}, Color::White);
    // A bare size asks the context's font service for a font, and none has been set on this
    // context.
    context.DrawText(u8"A", 16.0f, Float2{}, Color::White);
    // The cast selects the overload that takes a cached font, where an untyped nullptr would not
    // say which one is meant.
    context.DrawText(u8"A", static_cast<fonts::CachedFont*>(nullptr), Float2{}, Color::White);
    context.DrawTextWrapped(u8"A", nullptr, Float2{}, 100.0f, Color::White, TextAlignment::Left);
    Array<GlyphPosition> glyphs;
    context.DrawPositionedGlyphs(glyphs, nullptr, 0, 0, Color::White);
    EXPECT_EQ(context.GetBatch().VertexCount(), 0u);
    EXPECT_EQ(context.DrawMode(), VGDrawMode::Plain);
}

// One pass of one glyph as the batch holds it.
struct Pass
{
    // Offset is measured from where the plain text quad would lie, so it is zero for every pass
    // but the shadow. The params are what each vertex carries for the pass, already converted from
    // local units to field units.
    Float2 offset;
    Color color;
    Float2 params;
};

TEST(VGContextText, EffectPassesRunShadowGlowOutlineTextInOneCommand)
{
    Color const text{1, 1, 1, 1};
    Color const shadow{0, 0, 0, 0.5f};
    Color const glow{0, 1, 0, 1};
    Color const outline{1, 0, 0, 1};
    struct Case
    {
        char const* name;
        bool distanceField;
        TextEffects effects;
        f32 opacity;
        bool effectsOnly;
        // Listed in drawing order, back to front. The text is one letter, so a pass is one quad
        // and the list length gives the vertex count directly.
        std::vector<Pass> passes;
    };
    // Radius 1 at 0.25 field units per local unit gives the glow params (0.125, 0.25), and width 1
    // gives the outline (0.25, 0). In the expected values, the reach of a pass is the first param
    // plus half the second: 0.125 + 0.125 = 0.25 for this glow.
    TextEffects glowAndOutline;
    glowAndOutline.glowRadius = 1.0f;
    glowAndOutline.glowColor = glow;
    glowAndOutline.outlineWidth = 1.0f;
    glowAndOutline.outlineColor = outline;
    TextEffects everything = glowAndOutline;
    everything.shadowOffset = {2, 3};
    everything.shadowColor = shadow;
    // The offset stays zero, so this also shows that blur alone is enough to bring up the shadow
    // pass. Over a coverage atlas the same shadow is drawn with zero params, that is, unblurred.
    TextEffects blurredShadow;
    blurredShadow.shadowBlur = 5.0f;
    blurredShadow.shadowColor = shadow;
    // Width 4 converts to 4 * 0.25 = 1.0, past the furthest reach of 0.49 that the expected passes
    // show, so the outline arrives as (0.49, 0).
    TextEffects wideOutline;
    wideOutline.outlineWidth = 4.0f;
    wideOutline.outlineColor = outline;
    // Radius 2 converts to (0.25, 0.5), which reaches 0.25 + 0.25 = 0.5, just over 0.49. Both
    // params are scaled by 0.49 / 0.5 = 0.98, keeping their proportion, and become (0.245, 0.49).
    TextEffects wideGlow;
    wideGlow.glowRadius = 2.0f;
    wideGlow.glowColor = glow;
    // Glow and outline have sizes but zero alpha, so each must be dropped by its colour. The
    // shadow has an offset but keeps its default colour, and the case expects that default to draw
    // nothing as well.
    TextEffects invisible;
    invisible.shadowOffset = {2, 2};
    invisible.glowRadius = 3.0f;
    invisible.glowColor = Color{0, 1, 0, 0};
    invisible.outlineWidth = 1.0f;
    invisible.outlineColor = Color{1, 0, 0, 0};

    // A glyph is 8 local units over 8 atlas pixels at range 4: 0.25 field
    // units per local unit.
    Case const cases[] = {
        {"coverage ignores glow and outline", false, glowAndOutline, 1.0f, false, {{{}, text, {}}}},
        {"coverage shadow under the text", false, blurredShadow, 1.0f, false, {{{}, shadow, {}}, {{}, text, {}}}},
        {"field glow and outline",
         true,
         glowAndOutline,
         1.0f,
         false,
         {{{}, glow, {0.125f, 0.25f}}, {{}, outline, {0.25f, 0}}, {{}, text, {}}}},
        {"field, all four in order",
         true,
         everything,
         1.0f,
         false,
         {{{2, 3}, shadow, {}}, {{}, glow, {0.125f, 0.25f}}, {{}, outline, {0.25f, 0}}, {{}, text, {}}}},
        // 5 x 0.25 = 1.25 reaches 0.625: scaled back to 0.49.
        {"field blurred shadow", true, blurredShadow, 1.0f, false, {{{}, shadow, {0, 0.98f}}, {{}, text, {}}}},
        {"outline clamped", true, wideOutline, 1.0f, false, {{{}, outline, {0.49f, 0}}, {{}, text, {}}}},
        // (0.25, 0.5) reaches 0.5: both scaled by 0.98.
        {"glow clamped", true, wideGlow, 1.0f, false, {{{}, glow, {0.245f, 0.49f}}, {{}, text, {}}}},
        {"transparent effects draw nothing", true, invisible, 1.0f, false, {{{}, text, {}}}},
        {"opacity halves every pass",
         true,
         everything,
         0.5f,
         false,
         {{{2, 3}, {0, 0, 0, 0.25f}, {}},
          {{}, {0, 1, 0, 0.5f}, {0.125f, 0.25f}},
          {{}, {1, 0, 0, 0.5f}, {0.25f, 0}},
          {{}, {1, 1, 1, 0.5f}, {}}}},
        {"effects only",
         true,
         everything,
         1.0f,
         true,
         {{{2, 3}, shadow, {}}, {{}, glow, {0.125f, 0.25f}}, {{}, outline, {0.25f, 0}}}},
    };
    // Both atlases hold the same glyphs and are drawn with the same image, so a difference between
    // the coverage and field cases can only come from the kind of atlas.
    FieldAtlas field;
    fonts::BakedFontAtlas coverage;
    FillAtlas(coverage);
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cast gives both branches of the conditional the common interface type; two unrelated
        // derived pointers would not convert to each other.
        fonts::IFontAtlas const* atlas =
            c.distanceField ? static_cast<fonts::IFontAtlas const*>(&field.atlas) : &coverage;

        VGContext context;
        context.SetTextEffects(c.effects);
        context.SetTextEffectsOnly(c.effectsOnly);
        // Pushed after the effects are set and before drawing. The opacity multiplies the alpha of
        // every pass: at 0.5 the shadow's 0.5 becomes 0.25 and the opaque passes become 0.5.
        if (c.opacity < 1.0f)
            context.PushOpacity(c.opacity);
        context.DrawText(u8"A", atlas, &field.image, Float2{10, 20}, text);
        // Checked on the context, not on the command: the command below keeps the mode it was
        // drawn with, while the context is already back to plain for whatever is drawn next.
        EXPECT_EQ(context.DrawMode(), VGDrawMode::Plain) << "text leaves the draw mode plain";
        VGBatch& batch = context.GetBatch();
        ASSERT_EQ(batch.VertexCount(), c.passes.size() * 4);
        for (usize i = 0; i < c.passes.size(); ++i)
        {
            SCOPED_TRACE(i);
            Pass const& pass = c.passes[i];
            for (usize corner = 0; corner < 4; ++corner)
            {
                VGVertex const& vertex = batch.m_vertices[i * 4 + corner];
                EXPECT_EQ(vertex.color, pass.color);
                ExpectNear(vertex.params, pass.params, 1e-5f);
            }
            // The pen at (10, 20) puts the plain quad's top-left at (10, 10). The shadow of (2, 3)
            // therefore lands at (12, 13), while the other passes stay in place.
            EXPECT_EQ(batch.m_vertices[i * 4].position, (Float2{10 + pass.offset.x, 10 + pass.offset.y}));
            EXPECT_EQ(GlyphOf(batch, i), kGlyphA);
        }
        // Passes that share texture and mode merge, so four passes of one glyph are one command of
        // 4 * 6 = 24 indices. A state change between passes would split the command and fail here.
        ASSERT_EQ(batch.CommandCount(), 1u) << "every pass shares the atlas and the draw mode";
        EXPECT_EQ(batch.GetCommand(0).count, c.passes.size() * 6);
        EXPECT_EQ(batch.GetCommand(0).drawMode, c.distanceField ? VGDrawMode::Text : VGDrawMode::Plain);
        EXPECT_EQ(batch.GetTextureForCommand(0), &field.image);
    }
}

// Effects-only drops the text pass, and with no effects set no pass remains. The call still adds
// the atlas image to the texture table and makes it current, so a caller may see slot 1 selected
// with an empty vertex list.
TEST(VGContextText, EffectsOnlyWithoutEffectsStillBindsTheAtlas)
{
    FieldAtlas field;
    VGContext context;
    context.SetTextEffectsOnly(true);
    context.DrawText(u8"AB", &field.atlas, &field.image, Float2{0, 0}, Color::White);
    VGBatch& batch = context.GetBatch();
    EXPECT_EQ(batch.VertexCount(), 0u);
    // Slot 0 is the context's own white image, so the first atlas a fresh context meets takes slot
    // 1.
    ASSERT_EQ(batch.m_textures.Size(), 2u);
    EXPECT_EQ(batch.m_textures[1], &field.image);
    EXPECT_EQ(context.TextureSlot(), 1);
    EXPECT_EQ(context.DrawMode(), VGDrawMode::Plain);
}

// The atlas is described as 128 by 32 while the image passed along is 64 by 16. The mismatch shows
// where the batch takes its constants from: the atlas, not the image.
TEST(VGContextText, FieldAtlasesSetTheBatchConstantsAndLaterDrawsArePlain)
{
    fonts::DistanceFieldFontAtlas atlas;
    core::Array<u8> pixels;
    pixels.Resize(128 * 32 * 4, 0);
    atlas.SetPixels(128, 32, std::move(pixels));
    atlas.SetPixelRange(6.0f);
    // No vertical offset is set, so this glyph's top-left corner is the pen itself. Translated by
    // (100, 50), the pen (1, 2) gives the (101, 52) checked below.
    fonts::AtlasRegion region;
    region.width = 4;
    region.height = 4;
    region.advanceX = 5;
    atlas.SetRegion(0, region);
    // Index 0 is an ordinary glyph here, so a lookup that took 0 to mean "none" would draw nothing
    // and fail the test.
    atlas.SetGlyphFor('x', 0);
    image::OwnedImageData const image = MakeAtlasImage();

    VGContext context;
    context.Translate(100, 50);
    context.DrawText(u8"x", &atlas, &image, Float2{1, 2}, Color::White);
    // The transform has already been applied to the glyph vertices when they were emitted, so
    // resetting it now affects the rectangle and not the text.
    context.ResetTransform();
    context.FillRect(Rectangle{0, 0, 4, 4}, Color::Red);
    VGBatch& batch = context.GetBatch();
    EXPECT_EQ(batch.m_distanceFieldRange, 6.0f);
    EXPECT_EQ(batch.m_atlasWidth, 128.0f);
    EXPECT_EQ(batch.m_atlasHeight, 32.0f);
    EXPECT_EQ(batch.m_vertices[0].position, (Float2{101, 52})) << "glyph vertices are transformed";
    // The rectangle cannot join the text's command because the draw mode differs, which gives one
    // command each.
    ASSERT_EQ(batch.CommandCount(), 2u);
    EXPECT_EQ(batch.GetCommand(0).drawMode, VGDrawMode::Text);
    EXPECT_EQ(batch.GetCommand(1).drawMode, VGDrawMode::Plain);

    // Clear empties the drawing but leaves the field range as it was. Code that reads the constant
    // after a Clear must expect the last field atlas's value.
    context.Clear();
    EXPECT_EQ(context.GetBatch().m_distanceFieldRange, 6.0f) << "not reset per frame";
}

// A distance-field font served as a cooked font is: a baked face, the atlas
// and its image in a font entry.
struct ServedFieldFont
{
    // Contexts in the tests hold the address of this service, so the struct has to stay where it
    // is and outlive them. Being declared first, the service is destroyed after the font reference
    // below it.
    fonts::ResourceFontService service{core::DefaultAllocator()};
    core::RefPtr<fonts::Font> font;
    image::OwnedImageData const* image = nullptr;
    fonts::CachedFont* cached = nullptr;

    ServedFieldFont()
    {
        core::IAllocator& allocator = core::DefaultAllocator();
        // Built in dependency order: the entry is completed with face, atlas and image, moved into
        // the font, and the font then registered before the service is asked for a cached font.
        // Asking earlier would find no entry to serve.
        font = core::MakeRef<fonts::Font>(allocator);
        font->SetFamily(u8"Field");
        fonts::Font::Entry entry;
        entry.pixelHeight = 16.0f;
        entry.font = core::MakeUnique<fonts::BakedFont>(allocator);
        entry.font->SetPixelHeight(16.0f);
        entry.font->SetMetrics(fonts::FontMetrics(12.0f, -4.0f, 2.0f, 16.0f, 1.0f));
        // Held by its concrete type until it is filled, because FillAtlas looks for SetPixelRange
        // on the static type. Through the interface pointer the range would silently be left unset
        // if the interface lacks that setter.
        auto atlas = core::MakeUnique<fonts::DistanceFieldFontAtlas>(allocator);
        FillAtlas(*atlas);
        entry.atlas = core::UniquePtr<fonts::IFontAtlas>(std::move(atlas));
        std::vector<u8> const pixels(64 * 16 * 4, 0);
        entry.atlasImage = core::MakeUnique<image::OwnedImageData>(allocator, 64u, 16u, image::PixelFormat::RGBA8,
                                                                   Span<u8 const>(pixels.data(), pixels.size()),
                                                                   image::ImageColorSpace::Linear);
        // Taken before the entry is moved away. The image lives on the heap, so moving the owning
        // pointer leaves this address good, whereas the entry's own pointer is no longer usable
        // afterwards.
        image = entry.atlasImage.Get();
        font->AddEntry(std::move(entry));
        service.AddFont(font.Get());
        // The requested size equals the entry's pixel height of 16. The result may be null, so
        // tests check it before they draw.
        cached = service.GetFont(16.0f);
    }
};

// Unlike the direct atlas calls, only the cached font is passed here; the context gets the atlas
// image through its font service. The test covers offsets, a glyph that the atlas lacks, a second
// line and the order of passes.
TEST(VGContextText, PositionedGlyphsPlaceEachGlyphAtItsPenAndOffset)
{
    ServedFieldFont served;
    ASSERT_NE(served.cached, nullptr);
    VGContext context;
    context.SetFontService(&served.service);
    Array<GlyphPosition> glyphs;
    GlyphPosition a;
    a.glyphIndex = kGlyphA;
    GlyphPosition b;
    b.glyphIndex = kGlyphB;
    // Position and offset add up: x is 100 + 9 + 1 = 110, and the top edge is 50 + 2 - 10 = 42.
    b.x = 9;
    b.offsetX = 1;
    b.offsetY = 2;
    GlyphPosition missing;
    // The atlas has no region for index 40. The glyph must vanish from both passes without
    // shifting the ones after it, since positions are absolute and not accumulated.
    missing.glyphIndex = 40;
    GlyphPosition secondLine;
    secondLine.glyphIndex = kGlyphSlash;
    // The second line's pen is 16 lower, so its top edge is 50 + 16 - 10 = 56, back at x 100.
    secondLine.y = 16;
    for (GlyphPosition const& glyph : {a, b, missing, secondLine})
        glyphs.PushBack(glyph);

    TextEffects effects;
    effects.outlineWidth = 1.0f;
    effects.outlineColor = Color::Red;
    context.SetTextEffects(effects);
    context.DrawPositionedGlyphs(glyphs, served.cached, 100, 50, Color::White);
    VGBatch& batch = context.GetBatch();
    // Outline pass then text pass, three glyphs each (the missing one is skipped).
    ASSERT_EQ(batch.VertexCount(), 24u);
    Float2 const corners[] = {{100, 40}, {110, 42}, {100, 56}};
    int const shown[] = {kGlyphA, kGlyphB, kGlyphSlash};
    for (usize pass = 0; pass < 2; ++pass)
        for (usize i = 0; i < 3; ++i)
        {
            // Passes are not interleaved: quads 0 to 2 are the outlines of the three glyphs and
            // quads 3 to 5 their text. An outline therefore cannot cover a neighbour's text.
            usize const quad = pass * 3 + i;
            EXPECT_EQ(batch.m_vertices[quad * 4].position, corners[i]) << quad;
            EXPECT_EQ(GlyphOf(batch, quad), shown[i]) << quad;
            EXPECT_EQ(batch.m_vertices[quad * 4].color, pass == 0 ? Color::Red : Color::White) << quad;
        }
    ASSERT_EQ(batch.CommandCount(), 1u);
    EXPECT_EQ(batch.GetCommand(0).drawMode, VGDrawMode::Text);
    // The image was never handed to the draw call, so finding it here shows that it came from the
    // service.
    EXPECT_EQ(batch.GetTextureForCommand(0), served.image);

    // Without the service, or for an empty run, nothing.
    VGContext bare;
    // The cached font alone is not enough; drawing needs a service on the context as well. The
    // next call has the service but no glyphs.
    bare.DrawPositionedGlyphs(glyphs, served.cached, 0, 0, Color::White);
    bare.SetFontService(&served.service);
    bare.DrawPositionedGlyphs(Array<GlyphPosition>(), served.cached, 0, 0, Color::White);
    EXPECT_EQ(bare.GetBatch().VertexCount(), 0u);
}

TEST(VGContextText, LinesAlignWithinTheirWidth)
{
    // Each line: {pen y, first x, last x, last advance}.
    struct Line
    {
        f32 y;
        f32 firstX;
        f32 lastX;
        f32 advance;
    };
    struct Case
    {
        // A line's width is taken as its last x plus its last advance. In a width of 100, the line
        // ending at 70 + 10 = 80 shifts by 10 when centred and by 20 when set right, while one
        // ending at 120 is centred by -10 and overhangs both sides equally.
        char const* name;
        TextAlignment alignment;
        std::vector<Line> lines;
        // One shift per line. In the last case the lines end at 50, 100 and 100, giving shifts of
        // 50, 0 and 0; the third starts at x 5 but its width still counts from 0, not from its
        // first glyph.
        std::vector<f32> shift;
    };
    Case const cases[] = {
        {"centre a narrow line", TextAlignment::Center, {{0, 0, 70, 10}}, {10}},
        {"centre a wide line", TextAlignment::Center, {{0, 0, 110, 10}}, {-10}},
        {"right", TextAlignment::Right, {{0, 0, 70, 10}}, {20}},
        {"left changes nothing", TextAlignment::Left, {{0, 0, 70, 10}}, {0}},
        {"unknown changes nothing", TextAlignment(7), {{0, 0, 70, 10}}, {0}},
        {"per line", TextAlignment::Right, {{0, 0, 40, 10}, {20, 0, 90, 10}, {40, 5, 95, 5}}, {50, 0, 0}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Array<GlyphPosition> glyphs;
        for (Line const& line : c.lines)
            for (f32 x : {line.firstX, line.lastX})
            {
                GlyphPosition glyph;
                glyph.x = x;
                glyph.y = line.y;
                glyph.advance = line.advance;
                glyphs.PushBack(glyph);
            }
        // Lines are told apart by the glyphs' y alone, as nothing else in the array marks where
        // one ends.
        VGContext::ApplyLineAlignment(glyphs, 100.0f, c.alignment);
        for (usize i = 0; i < c.lines.size(); ++i)
        {
            // First and last glyph must move by the same amount, so alignment never changes the
            // spacing within a line.
            EXPECT_EQ(glyphs[i * 2].x, c.lines[i].firstX + c.shift[i]) << i;
            EXPECT_EQ(glyphs[i * 2 + 1].x, c.lines[i].lastX + c.shift[i]) << i;
        }
    }
}

// Roboto through the TrueType service; the tests that need it skip without it.
struct Roboto
{
    // The service owns what the raw pointers below refer to, so they are good only while this
    // object lives.
    fonts::TrueTypeFontService service{core::DefaultAllocator(), nullptr};
    fonts::CachedFont* font = nullptr;
    image::ImageData const* image = nullptr;

    Roboto()
    {
        std::vector<std::uint8_t> const bytes = fonts::testing::ReadFile(fonts::testing::kRobotoPath);
        // A missing font file leaves the pointers null, and Ready then reports false. Absence is
        // thus a skip and not a failure.
        if (bytes.empty())
            return;
        fonts::FontLoadOptions options = fonts::FontLoadOptions::ExtendedLatin();
        options.pixelHeight = 20.0f;
        // A font that is present but fails to load ends the same way as a missing one.
        if (service.LoadFontFromMemory(u8"Roboto", Span<u8 const>(bytes.data(), bytes.size()), options) !=
            core::ErrorCode::Ok)
            return;
        font = service.GetFont(20.0f);
        image = font != nullptr ? service.GetAtlasTexture(font) : nullptr;
    }
    // Covers everything the tests dereference without a further check: the cached font, its face,
    // its shaper and the atlas image.
    bool Ready() const { return font != nullptr && font->font != nullptr && font->shaper != nullptr && image; }
};

// Has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and let the test run on. The trailing static_assert makes the caller's
// semicolon legal.
#define REQUIRE_ROBOTO(roboto)                                                                                         \
    if (!(roboto).Ready())                                                                                             \
    {                                                                                                                  \
        GTEST_SKIP() << "Roboto is not installed";                                                                     \
    }                                                                                                                  \
    static_assert(true)

// The left and top edges of everything drawn.
Float2 TopLeft(VGBatch const& batch)
{
    // Starts far beyond any real coordinate so that the first vertex replaces it. An empty batch
    // returns 1e30 in both, which fails the position checks instead of looking like the origin.
    Float2 low{1e30f, 1e30f};
    for (VGVertex const& vertex : batch.m_vertices)
        low = {core::Min(low.x, vertex.position.x), core::Min(low.y, vertex.position.y)};
    return low;
}

TEST(VGContextText, ShapedRunsAreCachedPerTextAndFont)
{
    Roboto roboto;
    REQUIRE_ROBOTO(roboto);
    VGContext context;
    float width = 0.0f;
    // Returns a pointer to the run the context keeps and writes its width through the last
    // argument. Getting the same pointer again is how the test recognises a cache hit.
    Array<GlyphPosition> const* first = context.ShapedText(u8"Label", roboto.font, width);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Size(), 5u);
    EXPECT_GT(width, 0.0f);
    // The shaper and the face's own measuring are separate paths to the width, so they are
    // compared with half a unit of slack. The repeat from the cache below must match exactly.
    EXPECT_NEAR(width, roboto.font->font->MeasureString(u8"Label"), 0.5f);
    float again = 0.0f;
    EXPECT_EQ(context.ShapedText(u8"Label", roboto.font, again), first);
    EXPECT_EQ(again, width);
    EXPECT_EQ(context.ShapedTextCount(), 1u);

    // Another size is another cached font: another run.
    fonts::CachedFont* const larger = roboto.service.GetFont(30.0f);
    ASSERT_NE(larger, nullptr);
    EXPECT_NE(context.ShapedText(u8"Label", larger, again), first);
    EXPECT_GT(again, width);
    EXPECT_EQ(context.ShapedTextCount(), 2u);

    // Empty text and a missing font both give null and add nothing, so the count stays at 2.
    EXPECT_EQ(context.ShapedText(u8"", roboto.font, again), nullptr);
    EXPECT_EQ(context.ShapedText(u8"x", nullptr, again), nullptr);
    EXPECT_EQ(context.ShapedTextCount(), 2u);
    context.Clear();
    EXPECT_EQ(context.ShapedText(u8"Label", roboto.font, again), first) << "Clear keeps the cache";
}

// The count does not drop when the cache is emptied; it goes up by one for every run newly shaped.
// That is why the test sees 4097 and then 4098, and why an unchanged count means the run was
// found.
TEST(VGContextText, TheRunAfterFourThousandNinetySixEmptiesTheCache)
{
    Roboto roboto;
    REQUIRE_ROBOTO(roboto);
    VGContext context;
    float width = 0.0f;
    // Returns a temporary string, and Text only views it. The string lives until the ShapedText
    // call has returned; the later lookups use new strings with equal bytes, so the cache must
    // match by content.
    auto label = [](int i) { return std::to_string(i); };
    for (int i = 0; i < 4096; ++i)
        ASSERT_NE(context.ShapedText(Text(label(i)), roboto.font, width), nullptr);
    EXPECT_EQ(context.ShapedTextCount(), 4096u);
    context.ShapedText(Text(label(0)), roboto.font, width);
    EXPECT_EQ(context.ShapedTextCount(), 4096u) << "still held";

    // Holds 4096 runs before this call, the labels "0" to "4095". The 4097th clears them out first
    // and is then added, so it must survive its own insertion; the repeat below checks that by
    // pointer and by count.
    Array<GlyphPosition> const* last = context.ShapedText(u8"4096", roboto.font, width);
    EXPECT_EQ(context.ShapedTextCount(), 4097u);
    EXPECT_EQ(context.ShapedText(u8"4096", roboto.font, width), last) << "the new run stays";
    EXPECT_EQ(context.ShapedTextCount(), 4097u);
    // Label "0" was held a moment ago without raising the count. Now it has to be shaped again,
    // which takes the count from 4097 to 4098.
    context.ShapedText(Text(label(0)), roboto.font, width);
    EXPECT_EQ(context.ShapedTextCount(), 4098u) << "the old runs are gone";
}

TEST(VGContextText, CachedFontsDrawShapedCoverageText)
{
    Roboto roboto;
    REQUIRE_ROBOTO(roboto);
    VGContext context;
    context.SetFontService(&roboto.service);
    // Glow and outline are set on purpose: this service's atlas holds coverage, not distances, so
    // both must be ignored and leave a single text pass with zero params.
    TextEffects effects;
    effects.glowRadius = 2.0f;
    effects.outlineWidth = 1.0f;
    context.SetTextEffects(effects);
    context.DrawText(u8"Hi there", roboto.font, Float2{10, 30}, Color::Black);
    VGBatch& batch = context.GetBatch();
    float width = 0.0f;
    // Asked for after drawing, this finds the run that DrawText shaped. The count of 1 checked
    // below would be 2 if drawing used a cache of its own.
    Array<GlyphPosition> const* glyphs = context.ShapedText(u8"Hi there", roboto.font, width);
    ASSERT_NE(glyphs, nullptr);
    // The text pass alone: one quad per shaped glyph.
    EXPECT_EQ(batch.VertexCount(), glyphs->Size() * 4);
    ASSERT_EQ(batch.CommandCount(), 1u);
    EXPECT_EQ(batch.GetCommand(0).drawMode, VGDrawMode::Plain);
    EXPECT_EQ(batch.GetTextureForCommand(0), roboto.image);
    EXPECT_EQ(context.ShapedTextCount(), 1u);
    for (VGVertex const& vertex : batch.m_vertices)
        EXPECT_EQ(vertex.params, Float2{});

    // The service's default font at a size draws the same run.
    VGContext sized;
    sized.SetFontService(&roboto.service);
    // Size 20 is the height the font was loaded at, so the service's default at that size leads to
    // the same glyphs and positions.
    sized.DrawText(u8"Hi there", 20.0f, Float2{10, 30}, Color::Black);
    VGBatch& sizedBatch = sized.GetBatch();
    ASSERT_EQ(sizedBatch.VertexCount(), batch.VertexCount());
    for (usize i = 0; i < batch.VertexCount(); ++i)
        EXPECT_EQ(sizedBatch.m_vertices[i].position, batch.m_vertices[i].position);
}

TEST(VGContextText, BoxesPlaceTheRunAndItsBaseline)
{
    Roboto roboto;
    REQUIRE_ROBOTO(roboto);
    fonts::IFont const* face = roboto.font->font;
    fonts::FontMetrics const metrics = face->Metrics();
    float width = 0.0f;
    VGContext reference;
    reference.SetFontService(&roboto.service);
    // Drawn with its pen at the origin, the run shows how far its top-left quad edge lies from the
    // pen. Adding a case's expected pen to that gives the expected edge, without the test knowing
    // any glyph's shape.
    reference.DrawText(u8"Box", roboto.font, Float2{0, 0}, Color::White);
    Float2 const atOrigin = TopLeft(reference.GetBatch());
    // Also fills in the width, which the centre and right cases below need, so it has to come
    // before the table.
    ASSERT_NE(reference.ShapedText(u8"Box", roboto.font, width), nullptr);

    Rectangle const box{20, 40, 200, 60};
    struct Case
    {
        char const* name;
        TextAlignment alignment;
        VerticalAlignment vertical;
        Float2 pen;
    };
    // The box spans x 20 to 220 and y 40 to 100. A pen's y is a baseline: the top case moves down
    // by the ascent, and the bottom case adds the descent, which counts negative and so lifts the
    // baseline above 100. The middle case centres the line height and then adds the ascent.
    Case const cases[] = {
        {"left top", TextAlignment::Left, VerticalAlignment::Top, {20, 40 + metrics.ascent}},
        {"centre middle",
         TextAlignment::Center,
         VerticalAlignment::Middle,
         {20 + (200 - width) / 2, 40 + (60 - metrics.lineHeight) / 2 + metrics.ascent}},
        {"right bottom", TextAlignment::Right, VerticalAlignment::Bottom, {220 - width, 100 + metrics.descent}},
        {"baseline on the top edge", TextAlignment::Left, VerticalAlignment(3), {20, 40}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        VGContext context;
        context.SetFontService(&roboto.service);
        context.DrawText(u8"Box", roboto.font, box, c.alignment, c.vertical, Color::White);
        ExpectNear(TopLeft(context.GetBatch()), {atOrigin.x + c.pen.x, atOrigin.y + c.pen.y}, 1e-3f);

        // The face-and-atlas form measures instead of shaping; Roboto's
        // "Box" has no kerning, so it lands on the same pen.
        VGContext unshaped;
        // Needs no font service, since face, atlas and image are all passed in. Widths come from
        // measuring here, hence the looser tolerance than for the shaped form.
        unshaped.DrawText(u8"Box", face, roboto.font->atlas, roboto.image, box, c.alignment, c.vertical, Color::White);
        ExpectNear(TopLeft(unshaped.GetBatch()), {atOrigin.x + c.pen.x, atOrigin.y + c.pen.y}, 0.05f);
    }

    // Without the vertical alignment the baseline is centred.
    VGContext centred;
    // The overload without a vertical alignment must agree with the middle case, so the expected y
    // is the same formula. Only y is checked.
    centred.DrawText(u8"Box", face, roboto.font->atlas, roboto.image, box, TextAlignment::Left, Color::White);
    EXPECT_NEAR(TopLeft(centred.GetBatch()).y, atOrigin.y + 40 + (60 - metrics.lineHeight) / 2 + metrics.ascent, 0.05f);
}

TEST(VGContextText, WrappedTextBreaksIntoAlignedLines)
{
    Roboto roboto;
    REQUIRE_ROBOTO(roboto);
    VGContext::TextView const text = u8"one two three four five six";
    f32 const lineHeight = roboto.font->font->Metrics().lineHeight;
    // A static call: measuring wrapped text needs a font but no context. Empty text and a missing
    // font both measure as zero height.
    f32 const height = VGContext::MeasureTextWrapped(text, roboto.font, 80.0f);
    EXPECT_GE(height, 2.0f * lineHeight);
    EXPECT_EQ(VGContext::MeasureTextWrapped(u8"", roboto.font, 80.0f), 0.0f);
    EXPECT_EQ(VGContext::MeasureTextWrapped(text, nullptr, 80.0f), 0.0f);

    for (TextAlignment alignment : {TextAlignment::Left, TextAlignment::Right})
    {
        SCOPED_TRACE(int(alignment));
        VGContext context;
        context.SetFontService(&roboto.service);
        // The rectangle is only 5 units high, far less than one line, and still several lines are
        // expected. Its width of 80 decides the breaks; its height neither clips nor limits them.
        context.DrawTextWrapped(text, roboto.font, Rectangle{10, 20, 80, 5}, Color::White, alignment);
        VGBatch& batch = context.GetBatch();
        ASSERT_GT(batch.VertexCount(), 0u);
        std::set<float> tops;
        float right = -1e30f;
        float left = 1e30f;
        for (VGVertex const& vertex : batch.m_vertices)
        {
            right = core::Max(right, vertex.position.x);
            left = core::Min(left, vertex.position.x);
        }
        // Steps by whole quads, so that the top-left vertex of each glyph is read and the bottom
        // edges stay out of the set.
        for (usize quad = 0; quad < batch.VertexCount(); quad += 4)
            tops.insert(batch.m_vertices[quad].position.y);
        EXPECT_GT(tops.size(), 2u) << "several lines";
        // The box ends at x 90. A glyph's quad may overhang its advance a little, hence the 2
        // units of slack on each side.
        EXPECT_LE(right, 10 + 80 + 2.0f);
        EXPECT_GE(left, 10 - 2.0f);
        // Right-aligned text must come within 3 units of the right edge on at least one line.
        // Left-aligned lines may break well short of it, so nothing is asked of them.
        if (alignment == TextAlignment::Right)
        {
            EXPECT_GT(right, 10 + 80 - 3.0f);
        }
        EXPECT_EQ(context.ShapedTextCount(), 0u) << "wrapped text is not cached";
    }
}

TEST(VGContextText, MeasuringAsksTheFace)
{
    Roboto roboto;
    REQUIRE_ROBOTO(roboto);
    fonts::IFont const* face = roboto.font->font;
    Float2 const size = VGContext::MeasureText(u8"Measure", face);
    // Compared exactly: the context is expected to pass on the face's own numbers, not to compute
    // a width of its own. The height is one line height, whatever the text.
    EXPECT_EQ(size.x, face->MeasureString(u8"Measure"));
    EXPECT_GT(size.x, 0.0f);
    EXPECT_EQ(size.y, face->Metrics().lineHeight);
    EXPECT_EQ(VGContext::MeasureTextWidth(u8"Measure", face), size.x);
    EXPECT_EQ(VGContext::MeasureText(u8"Measure", nullptr), Float2{});
    EXPECT_EQ(VGContext::MeasureTextWidth(u8"Measure", nullptr), 0.0f);
}

// A context that drew a run before and draws it again after a change gives
// what a context that never drew it gives for the same state.
TEST(VGContextText, ARunDrawnAgainMatchesAFreshContextWhateverChangedBetween)
{
    ServedFieldFont served;
    ASSERT_NE(served.cached, nullptr);
    struct Case
    {
        char const* name;
        // A plain function pointer, which lambdas without captures convert to. Each change runs
        // twice, once per context, so it must give the same result from the same starting values.
        void (*change)(VGContext& context, Array<GlyphPosition>& glyphs, f32& originX, Color& color);
    };
    Case const cases[] = {
        {"nothing", [](VGContext&, Array<GlyphPosition>&, f32&, Color&) {}},
        {"the transform", [](VGContext& c, Array<GlyphPosition>&, f32&, Color&) { c.Translate(3.0f, -2.0f); }},
        {"the scale", [](VGContext& c, Array<GlyphPosition>&, f32&, Color&) { c.Scale(2.0f, 2.0f); }},
        {"the transform there and back",
         [](VGContext& c, Array<GlyphPosition>&, f32&, Color&)
         {
             c.Translate(3.0f, -2.0f);
             c.Translate(-3.0f, 2.0f);
         }},
        {"the rotation", [](VGContext& c, Array<GlyphPosition>&, f32&, Color&) { c.Rotate(0.5f); }},
        {"the colour", [](VGContext&, Array<GlyphPosition>&, f32&, Color& color) { color = Color::Red; }},
        {"the opacity", [](VGContext& c, Array<GlyphPosition>&, f32&, Color&) { c.PushOpacity(0.5f); }},
        {"the origin", [](VGContext&, Array<GlyphPosition>&, f32& x, Color&) { x += 7.0f; }},
        {"the effects",
         [](VGContext& c, Array<GlyphPosition>&, f32&, Color&)
         {
             TextEffects effects;
             effects.outlineWidth = 1.0f;
             effects.outlineColor = Color::Red;
             c.SetTextEffects(effects);
         }},
        {"effects only",
         [](VGContext& c, Array<GlyphPosition>&, f32&, Color&)
         {
             TextEffects effects;
             effects.glowRadius = 2.0f;
             c.SetTextEffects(effects);
             c.SetTextEffectsOnly(true);
         }},
        {"a glyph moved in place", [](VGContext&, Array<GlyphPosition>& g, f32&, Color&) { g[1].x += 5.0f; }},
        {"a glyph changed in place",
         [](VGContext&, Array<GlyphPosition>& g, f32&, Color&) { g[0].glyphIndex = kGlyphSlash; }},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Built anew for every case because some changes edit the glyphs, and a leftover edit
        // would leak into the next case.
        Array<GlyphPosition> glyphs;
        for (int const index : {kGlyphA, kGlyphB, kGlyphSlash})
        {
            GlyphPosition glyph;
            glyph.glyphIndex = index;
            glyph.x = f32(10 * glyphs.Size());
            glyphs.PushBack(glyph);
        }
        VGContext warmed;
        warmed.SetFontService(&served.service);
        // Drawn twice so that the context has both stored the run and met it again before the
        // change. The Clear afterwards empties the batch but not what the context remembers.
        warmed.DrawPositionedGlyphs(glyphs, served.cached, 100, 50, Color::White);
        warmed.DrawPositionedGlyphs(glyphs, served.cached, 100, 50, Color::White);
        warmed.Clear();

        f32 originX = 100.0f;
        Color color = Color::White;
        // Copied before any change, so each side is changed exactly once. The copy also sits at
        // another address, which the result must not depend on.
        Array<GlyphPosition> freshGlyphs = glyphs;
        VGContext fresh;
        fresh.SetFontService(&served.service);
        c.change(fresh, freshGlyphs, originX, color);
        fresh.DrawPositionedGlyphs(freshGlyphs, served.cached, originX, 50, color);

        // The first change may have altered these two, so they go back to their start; otherwise
        // the origin case would compare 107 with 114.
        originX = 100.0f;
        color = Color::White;
        // No handle is involved here, so nothing tells the context that a glyph was edited in
        // place. It has to notice the new x or index itself, although the array's address and
        // length are unchanged.
        c.change(warmed, glyphs, originX, color);
        warmed.DrawPositionedGlyphs(glyphs, served.cached, originX, 50, color);

        VGBatch const& expected = fresh.GetBatch();
        VGBatch const& got = warmed.GetBatch();
        // Without this, two empty batches would count as a match.
        ASSERT_GT(expected.VertexCount(), 0u);
        ASSERT_EQ(got.VertexCount(), expected.VertexCount());
        for (usize i = 0; i < expected.m_vertices.Size(); ++i)
        {
            EXPECT_EQ(got.m_vertices[i].position, expected.m_vertices[i].position) << i;
            EXPECT_EQ(got.m_vertices[i].uv, expected.m_vertices[i].uv) << i;
            EXPECT_EQ(got.m_vertices[i].color, expected.m_vertices[i].color) << i;
            EXPECT_EQ(got.m_vertices[i].params, expected.m_vertices[i].params) << i;
        }
        ASSERT_EQ(got.IndexCount(), expected.IndexCount());
        for (usize i = 0; i < expected.m_indices.Size(); ++i)
            EXPECT_EQ(got.m_indices[i], expected.m_indices[i]) << i;
        ASSERT_EQ(got.CommandCount(), expected.CommandCount());
    }
}

} // namespace
} // namespace foundation::vg

namespace foundation::vg
{
namespace
{

// Byte for byte: vertices and indices as stored, commands field by field
// (their padding is not part of what they say), and the texture table past
// slot 0, each context's own white image.
void ExpectSameBatch(VGBatch const& got, VGBatch const& expected)
{
    // Assertions in a helper return from the helper only, and the calling test carries on. An
    // empty expected batch is refused so that drawing nothing on both sides cannot pass.
    ASSERT_GT(expected.VertexCount(), 0u);
    ASSERT_EQ(got.VertexCount(), expected.VertexCount());
    // Stricter than comparing values: memcmp tells -0.0 from 0.0 and covers fields that a
    // hand-written list might forget. The sizes were asserted equal just above, so neither read
    // runs past its buffer.
    EXPECT_EQ(std::memcmp(got.m_vertices.Data(), expected.m_vertices.Data(), expected.m_vertices.Size() * sizeof(VGVertex)),
              0);
    ASSERT_EQ(got.IndexCount(), expected.IndexCount());
    EXPECT_EQ(std::memcmp(got.m_indices.Data(), expected.m_indices.Data(), expected.m_indices.Size() * sizeof(u32)), 0);
    ASSERT_EQ(got.CommandCount(), expected.CommandCount());
    for (u64 i = 0; i < expected.CommandCount(); ++i)
    {
        VGCommand const a = got.GetCommand(i);
        VGCommand const b = expected.GetCommand(i);
        // Compared by name because padding bytes may differ between equal commands. A field added
        // to VGCommand has to be added here too, or a difference in it goes unseen.
        EXPECT_TRUE(a.first == b.first && a.count == b.count && a.texture == b.texture && a.clipRect == b.clipRect &&
                    a.clipMode == b.clipMode && a.scissorWithStencil == b.scissorWithStencil &&
                    a.blendMode == b.blendMode && a.stencilRef == b.stencilRef && a.drawMode == b.drawMode &&
                    a.fillPhase == b.fillPhase && a.fillRule == b.fillRule && a.spread == b.spread &&
                    a.layer == b.layer && a.compositeLayer == b.compositeLayer &&
                    a.compositeBlurred == b.compositeBlurred)
            << "command " << i;
    }
    ASSERT_EQ(got.m_textures.Size(), expected.m_textures.Size());
    // Slot 0 is passed over since the two contexts never share it; from slot 1 on, both must refer
    // to the very same image objects.
    for (usize i = 1; i < expected.m_textures.Size(); ++i)
        EXPECT_EQ(got.m_textures[i], expected.m_textures[i]) << "texture " << i;
    EXPECT_EQ(got.m_atlasWidth, expected.m_atlasWidth);
}

Array<GlyphPosition> ThreeGlyphs()
{
    Array<GlyphPosition> glyphs;
    for (int const index : {kGlyphA, kGlyphB, kGlyphSlash})
    {
        GlyphPosition glyph;
        glyph.glyphIndex = index;
        // Uses the size before the push, giving x 0, 10 and 20. The spacing exceeds the 8 unit
        // width, so the quads do not overlap.
        glyph.x = f32(10 * glyphs.Size());
        glyphs.PushBack(glyph);
    }
    return glyphs;
}

// What a change may touch: the context's state, the glyphs (whose owner
// resets the handle when it edits them, as a laid-out run's owner does), the
// origin, the colour and the font.
struct RunScene
{
    // References, so that a change acts on the test's own objects. Origin, colour and font are
    // plain values: the test must read them back from the scene when it draws.
    VGContext& context;
    Array<GlyphPosition>& glyphs;
    GlyphRunHandle& handle;
    f32 originX = 100.0f;
    Color color = Color::White;
    fonts::CachedFont* font = nullptr;
    fonts::CachedFont* otherFont = nullptr;
};

// A run drawn through its handle after a change gives, in every byte, what a
// context that never drew it gives for the same state.
TEST(VGContextText, ARunDrawnThroughItsHandleMatchesAFreshContextWhateverChangedBetween)
{
    struct Case
    {
        char const* name;
        void (*change)(RunScene& scene);
        // Edits the glyphs or the atlas, which both sides share: made once.
        bool shared = false;
    };
    // State changes are replayed on both contexts. Those marked shared edit the glyph array or the
    // atlas that the fresh side also reads, so one application serves both.
    Case const cases[] = {
        {"nothing", [](RunScene&) {}},
        {"the transform", [](RunScene& s) { s.context.Translate(3.0f, -2.0f); }},
        {"the rotation", [](RunScene& s) { s.context.Rotate(0.5f); }},
        {"the colour", [](RunScene& s) { s.color = Color::Red; }},
        {"the opacity", [](RunScene& s) { s.context.PushOpacity(0.5f); }},
        {"the origin", [](RunScene& s) { s.originX += 7.0f; }},
        {"the clip", [](RunScene& s) { s.context.PushClipRect({90.0f, 30.0f, 20.0f, 30.0f}); }},
        {"the effects",
         [](RunScene& s)
         {
             TextEffects effects;
             effects.outlineWidth = 1.0f;
             effects.outlineColor = Color::Red;
             s.context.SetTextEffects(effects);
         }},
        {"effects only",
         [](RunScene& s)
         {
             TextEffects effects;
             effects.glowRadius = 2.0f;
             s.context.SetTextEffects(effects);
             s.context.SetTextEffectsOnly(true);
         }},
        {"the text, edited in place",
         [](RunScene& s)
         {
             // The array keeps its address and size, so the reset below is what tells the context
             // that the kept quads no longer hold.
             s.glyphs[0].glyphIndex = kGlyphReplacement;
             s.glyphs[2].x += 4.0f;
             s.handle.Reset();
         },
         true},
        {"the text, grown into a new buffer",
         [](RunScene& s)
         {
             // The handle is not reset: the glyphs' new address must be enough.
             GlyphPosition glyph;
             glyph.glyphIndex = kGlyphB;
             glyph.x = 40.0f;
             // Asking for more than the capacity forces a new buffer, so the glyphs' address
             // changes: a capacity of 3 would ask for 20. Pushing alone might fit the old buffer
             // and leave the address as it was.
             s.glyphs.Reserve(s.glyphs.Capacity() * 4 + 8);
             s.glyphs.PushBack(glyph);
         },
         true},
        {"the font", [](RunScene& s) { s.font = s.otherFont; }},
        {"the atlas, regrown with a glyph moved",
         [](RunScene& s)
         {
             // The cast is valid because ServedFieldFont builds this kind of atlas. The atlas
             // object stays the same while its contents change, so comparing atlas pointers would
             // not reveal the change.
             auto& atlas = static_cast<fonts::DistanceFieldFontAtlas&>(*s.font->atlas);
             core::Array<u8> pixels;
             // Doubling the width changes the texture coordinates of glyphs that did not move:
             // glyph 2 at x 16 goes from u 16 / 64 = 0.25 to 16 / 128 = 0.125.
             pixels.Resize(128 * 16 * 4, 0);
             atlas.SetPixels(128, 16, std::move(pixels));
             fonts::AtlasRegion region;
             // Lies beyond the old width of 64, so this place exists only in the regrown atlas.
             region.x = 72;
             region.width = 8;
             region.height = 10;
             region.offsetY = -10.0f;
             region.advanceX = 9.0f;
             atlas.SetRegion(kGlyphA, region);
         },
         true},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case on its own fonts: the atlas case changes one.
        ServedFieldFont served;
        // Equal in content to the first but a separate object, so the font case swaps one font for
        // a look-alike with its own image.
        ServedFieldFont other;
        ASSERT_NE(served.cached, nullptr);
        ASSERT_NE(other.cached, nullptr);

        Array<GlyphPosition> glyphs = ThreeGlyphs();
        GlyphRunHandle handle;
        VGContext warmed;
        warmed.SetFontService(&served.service);
        // The first frame fills the kept run and the handle; the second draws through a handle
        // that is already filled.
        for (int frame = 0; frame < 2; ++frame)
        {
            warmed.Clear();
            warmed.DrawPositionedGlyphs(glyphs, served.cached, 100, 50, Color::White, handle);
        }
        EXPECT_FALSE(handle.IsEmpty());
        warmed.Clear();
        RunScene scene{warmed, glyphs, handle, 100.0f, Color::White, served.cached, other.cached};
        c.change(scene);
        // The change swaps only the font pointer. The service that knows the new font has to
        // follow, or the draw would ask the old service for it.
        if (scene.font == other.cached)
            warmed.SetFontService(&other.service);
        warmed.DrawPositionedGlyphs(glyphs, scene.font, scene.originX, 50, scene.color, handle);

        // Fresh: a context that never drew, the same glyphs and state.
        Array<GlyphPosition> freshGlyphs = glyphs;
        GlyphRunHandle freshHandle;
        VGContext fresh;
        fresh.SetFontService(scene.font == other.cached ? &other.service : &served.service);
        // Takes the place of the glyphs in the replayed scene; what the fresh context really draws
        // is the copy taken above.
        Array<GlyphPosition> unused = ThreeGlyphs();
        RunScene replay{fresh, unused, freshHandle, 100.0f, Color::White, served.cached, other.cached};
        // A shared change is already in the copied glyphs or in the atlas itself, so replaying it
        // would apply it twice.
        if (!c.shared)
            c.change(replay);
        replay.font = scene.font;
        fresh.DrawPositionedGlyphs(freshGlyphs, replay.font, replay.originX, 50, replay.color);

        ExpectSameBatch(warmed.GetBatch(), fresh.GetBatch());
        // And the same again through the handle once more, now refilled or confirmed.
        warmed.Clear();
        // The second round puts both contexts through the same calls, Clear and then the change
        // again, so they stay comparable. The fresh context is no longer unused by now, but it
        // still draws without a handle.
        fresh.Clear();
        RunScene again{warmed, glyphs, handle, 100.0f, Color::White, served.cached, other.cached};
        RunScene replayAgain{fresh, unused, freshHandle, 100.0f, Color::White, served.cached, other.cached};
        if (!c.shared)
        {
            c.change(again);
            c.change(replayAgain);
        }
        // Set outright because a shared change was not replayed, and both sides must draw with the
        // font that was settled on in the first round.
        again.font = scene.font;
        replayAgain.font = scene.font;
        warmed.DrawPositionedGlyphs(glyphs, again.font, again.originX, 50, again.color, handle);
        fresh.DrawPositionedGlyphs(freshGlyphs, replayAgain.font, replayAgain.originX, 50, replayAgain.color);
        ExpectSameBatch(warmed.GetBatch(), fresh.GetBatch());
    }
}

// A kept run copied through its handle writes its quads' indices from where
// its vertices land, for runs of either parity behind other drawing, and is
// kept only while every place the transform takes a corner from is the same:
// frame after frame the batch is, byte for byte, a fresh context's.
TEST(VGContextText, KeptRunsWriteTheirIndicesAndWatchEveryTransformEntry)
{
    ServedFieldFont served;
    ASSERT_NE(served.cached, nullptr);
    // Five indices for the longest run below; shorter runs use the first few of them.
    int const glyphIndices[] = {kGlyphA, kGlyphB, kGlyphSlash, kGlyphA, kGlyphB};
    // The entries a corner's x and y are made from.
    int const entries[] = {0, 1, 4, 5, 12, 13};
    // Lengths 1 to 5 cover odd and even quad counts, so code that writes indices for two quads at
    // a time is tried with and without one left over.
    for (usize count = 1; count <= 5; ++count)
    {
        // A fill drawn first means that the run's vertices do not start at 0. Indices copied
        // unchanged from an earlier frame would then point into the rectangle.
        for (bool const ahead : {false, true})
        {
            SCOPED_TRACE(::testing::Message() << count << " glyphs" << (ahead ? " after a fill" : ""));
            Array<GlyphPosition> glyphs;
            for (usize g = 0; g < count; ++g)
            {
                GlyphPosition glyph;
                glyph.glyphIndex = glyphIndices[g];
                glyph.x = f32(10 * g);
                glyphs.PushBack(glyph);
            }
            GlyphRunHandle handle;
            VGContext warmed;
            warmed.SetFontService(&served.service);
            // Identity first, then each entry moved in turn and back.
            std::vector<Float4x4> transforms(3, Float4x4::Identity());
            // Every group of three frames holds a moved transform twice and then identity: a
            // change, a repeat that may reuse the kept run, and a change back. With the three
            // leading identity frames that makes 3 + 6 * 3 = 21 frames.
            for (int const entry : entries)
            {
                Float4x4 moved = Float4x4::Identity();
                // Adding works for every entry: a scale on the diagonal goes from 1 to 1.5, and a
                // shear or translation from 0 to 0.5. One entry moves at a time, so a comparison
                // that overlooks it cannot be rescued by another.
                moved.m[entry] += 0.5f;
                transforms.push_back(moved);
                transforms.push_back(moved);
                transforms.push_back(Float4x4::Identity());
            }
            for (usize frame = 0; frame < transforms.size(); ++frame)
            {
                SCOPED_TRACE(::testing::Message() << "frame " << frame);
                warmed.Clear();
                if (ahead)
                    warmed.FillRect({0.0f, 0.0f, 8.0f, 8.0f}, Color::Red);
                // Set after the fill, so that the rectangle is the same in every frame and only
                // the run feels the change.
                warmed.SetTransform(transforms[frame]);
                warmed.DrawPositionedGlyphs(glyphs, served.cached, 100, 50, Color::White, handle);
                warmed.SetTransform(Float4x4::Identity());

                // Made anew for each frame, so the expected batch never depends on anything
                // remembered.
                VGContext fresh;
                fresh.SetFontService(&served.service);
                if (ahead)
                    fresh.FillRect({0.0f, 0.0f, 8.0f, 8.0f}, Color::Red);
                fresh.SetTransform(transforms[frame]);
                Array<GlyphPosition> freshGlyphs = glyphs;
                fresh.DrawPositionedGlyphs(freshGlyphs, served.cached, 100, 50, Color::White);
                fresh.SetTransform(Float4x4::Identity());
                ExpectSameBatch(warmed.GetBatch(), fresh.GetBatch());
            }
        }
    }
}

// A handle is honoured only by the context that issued it: another context
// whose entry for the same glyph array holds other places draws them afresh.
TEST(VGContextText, AHandleFromAnotherContextIsNotHonoured)
{
    // The setup makes the two contexts disagree about one and the same array. The first keeps
    // quads for glyph A, the second keeps quads for the replacement glyph, and the second is then
    // given the first one's handle.
    ServedFieldFont served;
    ASSERT_NE(served.cached, nullptr);
    Array<GlyphPosition> glyphs = ThreeGlyphs();
    GlyphRunHandle handle;
    VGContext first;
    first.SetFontService(&served.service);
    first.DrawPositionedGlyphs(glyphs, served.cached, 100, 50, Color::White, handle);

    // The second context's first entry, for the same array, with other places.
    VGContext second;
    second.SetFontService(&served.service);
    // Saved so that the array can be put back exactly, at the same address, after the second
    // context has kept the altered version.
    GlyphPosition const kept = glyphs[0];
    glyphs[0].glyphIndex = kGlyphReplacement;
    GlyphRunHandle secondHandle;
    second.DrawPositionedGlyphs(glyphs, served.cached, 100, 50, Color::White, secondHandle);
    // The edit is undone without resetting any handle, so the second context's entry is now out of
    // date. Trusting the foreign handle would bring that entry back and show glyph 3 where glyph 1
    // belongs.
    glyphs[0] = kept;
    second.Clear();
    second.DrawPositionedGlyphs(glyphs, served.cached, 100, 50, Color::White, handle);

    VGContext fresh;
    fresh.SetFontService(&served.service);
    fresh.DrawPositionedGlyphs(glyphs, served.cached, 100, 50, Color::White);
    ExpectSameBatch(second.GetBatch(), fresh.GetBatch());
    // States the outcome directly as well, so a failure here names the glyph and not just a byte
    // difference.
    EXPECT_EQ(GlyphOf(second.GetBatch(), 0), kGlyphA);
}

// A run kept under text effects, or as effects only, whose colour or opacity
// then changes, draws every pass as a fresh context does: only a run of its
// one plain pass may be recoloured where it lies.
TEST(VGContextText, AKeptRunUnderEffectsRecolouredMatchesAFreshContext)
{
    struct Case
    {
        char const* name;
        TextEffects effects;
        bool effectsOnly = false;
    };
    // Shadow and outline each add a pass in a colour of its own, which a change of text colour
    // must leave alone. Rewriting one colour across all kept vertices would spoil that pass.
    TextEffects shadow;
    shadow.shadowOffset = {1.0f, 2.0f};
    shadow.shadowColor = Color(0.0f, 0.0f, 0.0f, 0.5f);
    TextEffects outline;
    outline.outlineWidth = 1.0f;
    outline.outlineColor = Color::Blue;
    Case const cases[] = {
        {"plain", {}},
        {"a shadow", shadow},
        {"an outline", outline},
        {"a shadow, effects only", shadow, true},
        {"an outline, effects only", outline, true},
    };
    struct Change
    {
        char const* name;
        Color color;
        f32 opacity;
    };
    // Colour and opacity reach the vertices differently: the opacity scales the alpha of every
    // pass, while the colour concerns the text pass. They are therefore tried apart and together.
    Change const changes[] = {
        {"the colour", Color::Red, 1.0f},
        {"the opacity", Color::White, 0.5f},
        {"both", Color::Green, 0.25f},
    };
    for (Case const& c : cases)
    {
        for (Change const& change : changes)
        {
            SCOPED_TRACE(std::string(c.name) + ", " + change.name);
            ServedFieldFont served;
            ASSERT_NE(served.cached, nullptr);
            Array<GlyphPosition> glyphs = ThreeGlyphs();
            GlyphRunHandle handle;
            VGContext warmed;
            warmed.SetFontService(&served.service);
            // Both contexts go through this one function, so they differ only in whether a handle
            // is passed.
            auto const draw = [&](VGContext& context, Color color, f32 opacity, GlyphRunHandle* through)
            {
                context.Clear();
                context.SetTextEffects(c.effects);
                context.SetTextEffectsOnly(c.effectsOnly);
                // Nothing pops this, so the test counts on the Clear above to drop an opacity
                // pushed in an earlier frame. Otherwise the middle frame, drawn at full opacity,
                // would come out darker than the fresh one.
                if (opacity < 1.0f)
                    context.PushOpacity(opacity);
                if (through != nullptr)
                    context.DrawPositionedGlyphs(glyphs, served.cached, 100, 50, color, *through);
                else
                    context.DrawPositionedGlyphs(glyphs, served.cached, 100, 50, color);
            };
            draw(warmed, Color::White, 1.0f, &handle);
            draw(warmed, Color::White, 1.0f, &handle);
            // Changed, then back, then changed again: each against a fresh context.
            for (int frame = 0; frame < 3; ++frame)
            {
                SCOPED_TRACE(frame);
                // Frames 0 and 2 use the change and frame 1 the original, so a run recoloured in
                // place must also find its way back without drift.
                Color const color = frame == 1 ? Color::White : change.color;
                f32 const opacity = frame == 1 ? 1.0f : change.opacity;
                draw(warmed, color, opacity, &handle);
                VGContext fresh;
                fresh.SetFontService(&served.service);
                draw(fresh, color, opacity, nullptr);
                ASSERT_FALSE(fresh.GetBatch().m_vertices.IsEmpty());
                ExpectSameBatch(warmed.GetBatch(), fresh.GetBatch());
            }
        }
    }
}

// A kept run under every effect pass, drawn again with any one effect value
// changed and then back, gives what a context that never drew it gives:
// each value of the effects decides whether the kept quads still hold.
TEST(VGContextText, AKeptRunWithAnyOneEffectValueChangedMatchesAFreshContext)
{
    // Every effect is switched on with a visible colour, so each value below affects some quad.
    // The cases then change one value at a time.
    TextEffects all;
    all.outlineWidth = 1.0f;
    all.outlineColor = Color(0.2f, 0.3f, 0.4f, 1.0f);
    all.shadowOffset = {1.0f, 2.0f};
    all.shadowBlur = 1.5f;
    all.shadowColor = Color(0.1f, 0.2f, 0.3f, 0.5f);
    all.glowRadius = 2.0f;
    all.glowColor = Color(0.9f, 0.8f, 0.7f, 0.6f);
    struct Case
    {
        char const* name;
        void (*change)(TextEffects& effects);
    };
    Case const cases[] = {
        {"outline width", [](TextEffects& e) { e.outlineWidth = 0.5f; }},
        {"outline red", [](TextEffects& e) { e.outlineColor.r = 0.7f; }},
        {"outline green", [](TextEffects& e) { e.outlineColor.g = 0.7f; }},
        {"outline blue", [](TextEffects& e) { e.outlineColor.b = 0.7f; }},
        {"outline alpha", [](TextEffects& e) { e.outlineColor.a = 0.7f; }},
        {"shadow x", [](TextEffects& e) { e.shadowOffset.x = 3.0f; }},
        {"shadow y", [](TextEffects& e) { e.shadowOffset.y = 3.0f; }},
        {"shadow blur", [](TextEffects& e) { e.shadowBlur = 0.5f; }},
        {"shadow red", [](TextEffects& e) { e.shadowColor.r = 0.7f; }},
        {"shadow green", [](TextEffects& e) { e.shadowColor.g = 0.7f; }},
        {"shadow blue", [](TextEffects& e) { e.shadowColor.b = 0.7f; }},
        {"shadow alpha", [](TextEffects& e) { e.shadowColor.a = 0.7f; }},
        {"glow radius", [](TextEffects& e) { e.glowRadius = 1.0f; }},
        {"glow red", [](TextEffects& e) { e.glowColor.r = 0.2f; }},
        {"glow green", [](TextEffects& e) { e.glowColor.g = 0.2f; }},
        {"glow blue", [](TextEffects& e) { e.glowColor.b = 0.2f; }},
        {"glow alpha", [](TextEffects& e) { e.glowColor.a = 0.2f; }},
    };
    ServedFieldFont served;
    ASSERT_NE(served.cached, nullptr);
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        TextEffects changed = all;
        c.change(changed);
        // Guards the table: a case that happened to set the value already there would compare
        // equal and test nothing.
        ASSERT_FALSE(changed == all);
        Array<GlyphPosition> glyphs = ThreeGlyphs();
        GlyphRunHandle handle;
        VGContext warmed;
        warmed.SetFontService(&served.service);
        auto const draw = [&](VGContext& context, TextEffects const& effects, GlyphRunHandle* through)
        {
            context.Clear();
            context.SetTextEffects(effects);
            if (through != nullptr)
                context.DrawPositionedGlyphs(glyphs, served.cached, 100, 50, Color::White, *through);
            else
                context.DrawPositionedGlyphs(glyphs, served.cached, 100, 50, Color::White);
        };
        draw(warmed, all, &handle);
        draw(warmed, all, &handle);
        // Changed, back, and changed again, through the handle and without.
        for (int frame = 0; frame < 4; ++frame)
        {
            SCOPED_TRACE(frame);
            // Even frames are changed and odd ones are back to the start. Frames 0 and 1 go
            // through the handle and frames 2 and 3 without it, so both ways of finding the kept
            // run see the change and the return.
            TextEffects const& effects = frame % 2 == 0 ? changed : all;
            draw(warmed, effects, frame < 2 ? &handle : nullptr);
            VGContext fresh;
            fresh.SetFontService(&served.service);
            draw(fresh, effects, nullptr);
            ASSERT_FALSE(fresh.GetBatch().m_vertices.IsEmpty());
            ExpectSameBatch(warmed.GetBatch(), fresh.GetBatch());
        }
    }
}

// Many runs kept and drawn again frame after frame, some of them changed
// each frame, give in every byte what a context that never drew them gives:
// their quads share one store, which runs outgrow and move out of, and
// which is packed again once most of it is left behind.
TEST(VGContextText, ManyKeptRunsFrameAfterFrameMatchAFreshContext)
{
    ServedFieldFont served;
    ASSERT_NE(served.cached, nullptr);
    struct Run
    {
        // The array and its handle belong together: whoever edits the glyphs resets the handle.
        // Position and colour are passed with each draw, so they change without a reset.
        Array<GlyphPosition> glyphs;
        GlyphRunHandle handle;
        f32 x = 0.0f;
        Color color = Color::White;
        bool shown = true;
    };
    // The glyphs' owner resets the handle whenever it edits them.
    auto const resize = [](Run& run, usize count, usize salt)
    {
        // The salt turns the cycle so that neighbouring runs show different glyphs: salt 2 with 3
        // glyphs gives slash, replacement, A. A run drawn from another run's quads would therefore
        // show up.
        int const cycle[] = {kGlyphA, kGlyphB, kGlyphSlash, kGlyphReplacement};
        run.glyphs.Clear();
        for (usize k = 0; k < count; ++k)
        {
            GlyphPosition glyph;
            glyph.glyphIndex = cycle[(salt + k) % 4];
            glyph.x = f32(10 * k);
            run.glyphs.PushBack(glyph);
        }
        run.handle.Reset();
    };
    struct Frame
    {
        char const* what;
        // The resize lambda is passed in as an argument because a function pointer cannot carry
        // captures.
        void (*change)(Run& run, usize i, decltype(resize)& resize);
        bool outlined = false;
    };
    // A quarter stay as they were, drawn from wherever packing moved them.
    auto const grow = [](Run& run, usize i, decltype(resize)& resize)
    {
        // Growing runs start at 3 to 5 glyphs and gain 8 in each of five frames, ending at 43 to
        // 45. The fourth run of every group stays at 6 and only has to survive the others moving
        // around it.
        if (i % 4 != 3)
            resize(run, run.glyphs.Size() + 8, i);
    };
    // The frames build on one another: every change stays in force for the later ones, so their
    // order matters. Hiding comes before showing again, and the five growths before the shrinking.
    Frame const frames[] = {
        {"drawn first", [](Run&, usize, decltype(resize)&) {}},
        {"drawn again", [](Run&, usize, decltype(resize)&) {}},
        {"some texts changed",
         [](Run& run, usize i, decltype(resize)&)
         {
             if (i % 3 == 0)
             {
                 // Only every third run is edited and reset, so changed and kept runs sit side by
                 // side in one frame.
                 run.glyphs[0].glyphIndex = kGlyphReplacement;
                 run.handle.Reset();
             }
         }},
        {"some moved", [](Run& run, usize i, decltype(resize)&) { run.x += i % 2 == 0 ? 3.0f : 0.0f; }},
        {"some recoloured",
         [](Run& run, usize i, decltype(resize)&)
         {
             if (i % 4 == 1)
                 run.color = Color{0.25f, 0.5f, 1.0f, 0.75f};
         }},
        {"some hidden", [](Run& run, usize i, decltype(resize)&) { run.shown = i % 5 != 0; }},
        {"shown again", [](Run& run, usize, decltype(resize)&) { run.shown = true; }},
        {"all grown", grow},
        {"all grown twice", grow},
        {"all grown three times", grow},
        {"all grown four times", grow},
        {"all grown five times", grow},
        {"some shrunk", [](Run& run, usize i, decltype(resize)& resize)
         {
             // Cuts the odd runs down to two glyphs with a shifted cycle, so a run now needs far
             // less room than it had.
             if (i % 2 == 1)
                 resize(run, 2, i + 1);
         }},
        {"outlined, two quads a glyph", [](Run&, usize, decltype(resize)&) {}, true},
        {"plain again", [](Run&, usize, decltype(resize)&) {}},
        {"unchanged", [](Run&, usize, decltype(resize)&) {}},
    };
    constexpr usize kRuns = 64;
    // Sized once and never resized afterwards, so the runs and their handles stay in place for the
    // whole test.
    Array<Run> runs;
    runs.Resize(kRuns);
    // Room enough that the glyphs keep their address: the context finds each
    // run's entry again and refills it, in its room or past it.
    for (usize i = 0; i < kRuns; ++i)
    {
        // Room for 64 glyphs is more than the largest run of 45 ever needs, so no growth
        // reallocates the array.
        runs[i].glyphs.Reserve(64);
        resize(runs[i], 3 + i % 4, i);
    }
    TextEffects outline;
    outline.outlineWidth = 1.0f;
    outline.outlineColor = Color::Red;
    VGContext warmed;
    warmed.SetFontService(&served.service);
    for (Frame const& frame : frames)
    {
        SCOPED_TRACE(frame.what);
        // Applied once per frame, before either context draws, because both read the same runs.
        for (usize i = 0; i < kRuns; ++i)
            frame.change(runs[i], i, resize);
        VGContext fresh;
        fresh.SetFontService(&served.service);
        warmed.Clear();
        // Set on both contexts in every frame, with default effects when not outlined, so that the
        // frame after the outlined one is plain again.
        warmed.SetTextEffects(frame.outlined ? outline : TextEffects());
        fresh.SetTextEffects(frame.outlined ? outline : TextEffects());
        for (usize i = 0; i < kRuns; ++i)
        {
            Run& run = runs[i];
            // Neither context draws a hidden run. Its handle is left alone, so when it is shown
            // again it may refer to quads kept from an earlier frame.
            if (!run.shown)
                continue;
            f32 const y = f32(20 + 3 * i);
            // Both contexts draw the runs in the same order, which the byte comparison needs. Only
            // the warmed one gets the handle, and the fresh one starts with nothing kept.
            warmed.DrawPositionedGlyphs(run.glyphs, served.cached, 100.0f + run.x, y, run.color, run.handle);
            fresh.DrawPositionedGlyphs(run.glyphs, served.cached, 100.0f + run.x, y, run.color);
        }
        ExpectSameBatch(warmed.GetBatch(), fresh.GetBatch());
    }
}

} // namespace
} // namespace foundation::vg
