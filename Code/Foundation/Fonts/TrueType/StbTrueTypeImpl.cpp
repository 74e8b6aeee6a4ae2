// stb_truetype's implementation, compiled once for the module. Its assertions
// are off: they would stop the program on untrusted font data that the
// module's own checks let through to stb's bounded readers.
#define STB_TRUETYPE_IMPLEMENTATION
// Compiles stb_truetype and packs a glyph list in three passes over one heap array: measure each
// box, give it a place on a row, then render it and fill its record. The glyph list, the scratch
// array and the output records share one index, so they stay in step. The row cursor lives in the
// context's pack_info and moves on from wherever it stands. The caller must have run
// stbtt_PackBegin, set the pixels and the oversampling, and calls stbtt_PackEnd afterwards.
#define STBTT_assert(x) ((void)0)
#include "Foundation/Fonts/TrueType/StbPacking.h"
#include "Foundation/Fonts/TrueType/TrueTypeFontAtlas.h"

#include <cmath>
#include <cstdlib>
// stb's functions stay inside the library: a program that links another stb
// copy must not reach this one, built with stb_truetype's own rectangle packer.
#pragma GCC visibility push(hidden)
#include <stb/stb_truetype.h>
#pragma GCC visibility pop

static_assert(sizeof(foundation::fonts::PackedGlyph) == sizeof(stbtt_packedchar),
              "the packing record keeps stb's layout");

namespace foundation::fonts
{

namespace
{

struct Scratch
{
    int width;
    int height;
    int x;
    int y;
    bool placed;
};

// Moves the quad back by half the spread of the box filter: a factor of 2 gives (1 - 2) / 4 =
// -0.25 pixel, and 1 gives 0. The double 1.0 keeps the subtraction from wrapping as unsigned.
float OversampleShift(unsigned oversample)
{
    return oversample == 0 ? 0.0f : static_cast<float>(1.0 - oversample) / (2.0f * static_cast<float>(oversample));
}

} // namespace

int EngineStbPackGlyphs(stbtt_pack_context* context, stbtt_fontinfo const* info, float pixelHeight, int const* glyphs,
                        int count, PackedGlyph* packed)
{
    // An empty list leaves nothing unplaced, and returning here avoids malloc(0), whose null
    // result would read as failure.
    if (count <= 0)
        return 1;
    // The system heap, as stb's own packing does.
    auto* scratch = static_cast<Scratch*>(std::malloc(sizeof(Scratch) * static_cast<std::size_t>(count)));
    if (scratch == nullptr)
        return 0;
    float const scale = stbtt_ScaleForPixelHeight(info, pixelHeight);
    unsigned const ox = context->h_oversample;
    unsigned const oy = context->v_oversample;
    float const sx = scale * static_cast<float>(ox);
    float const sy = scale * static_cast<float>(oy);
    int const padding = context->padding;
    // This cast and the x, y and bottom_y fields hold only for the simple packer inside
    // stb_truetype; stb_rect_pack's context is a different struct.
    auto* rows = static_cast<stbrp_context*>(context->pack_info);

    for (int index = 0; index < count; ++index)
    {
        Scratch& glyph = scratch[index];
        glyph = Scratch{0, 0, 0, 0, false};
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (stbtt_GetGlyphBox(info, glyphs[index], &x0, &y0, &x1, &y1) == 0)
            continue;
        int const ix0 = static_cast<int>(std::floor(static_cast<float>(x0) * sx));
        // Font units grow upwards and bitmap rows downwards, so the top edge comes from -y1.
        int const iy0 = static_cast<int>(std::floor(static_cast<float>(-y1) * sy));
        int const ix1 = static_cast<int>(std::ceil(static_cast<float>(x1) * sx));
        int const iy1 = static_cast<int>(std::ceil(static_cast<float>(-y0) * sy));
        if (ix1 > ix0 && iy1 > iy0)
        {
            // The filter spreads the image over ox - 1 more columns. With ox 2, padding 1 and
            // scaled edges 1.2 and 12.4, the box runs from 1 to 13 and the width is 12 + 1 + 1 =
            // 14.
            glyph.width = ix1 - ix0 + static_cast<int>(ox) - 1 + padding;
            glyph.height = iy1 - iy0 + static_cast<int>(oy) - 1 + padding;
        }
    }

    // Rows in list order over the area stbtt_PackBegin set up.
    for (int index = 0; index < count; ++index)
    {
        Scratch& glyph = scratch[index];
        if (rows->x + glyph.width > rows->width)
        {
            rows->x = 0;
            rows->y = rows->bottom_y;
        }
        // The first glyph that does not fit in height ends placement, so every later one stays
        // unplaced, even a smaller one.
        if (rows->y + glyph.height > rows->height)
            break;
        glyph.x = rows->x;
        glyph.y = rows->y;
        glyph.placed = true;
        rows->x += glyph.width;
        if (rows->y + glyph.height > rows->bottom_y)
            rows->bottom_y = rows->y + glyph.height;
    }

    int result = 1;
    for (int index = 0; index < count; ++index)
    {
        Scratch glyph = scratch[index];
        PackedGlyph& record = packed[index];
        record = PackedGlyph{};
        int advance = 0;
        int bearing = 0;
        stbtt_GetGlyphHMetrics(info, glyphs[index], &advance, &bearing);
        float const scaledAdvance = static_cast<float>(advance) * scale;
        // Tested before placed, so that a blank glyph listed after the break above still gets its
        // advance and does not fail the pack.
        if (glyph.width == 0 || glyph.height == 0)
        {
            record.xadvance = scaledAdvance;
            continue;
        }
        if (!glyph.placed)
        {
            result = 0;
            continue;
        }
        glyph.x += padding;
        glyph.y += padding;
        glyph.width -= padding;
        glyph.height -= padding;
        unsigned char* target = context->pixels + glyph.x + glyph.y * context->stride_in_bytes;
        // Renders only the unfiltered box: 14 less padding is 13, and 13 - 2 + 1 = 12 columns. The
        // filters then widen it in place and count on the spare columns and rows being zero
        // beforehand.
        stbtt_MakeGlyphBitmapSubpixel(info, target, glyph.width - static_cast<int>(ox) + 1,
                                      glyph.height - static_cast<int>(oy) + 1, context->stride_in_bytes, sx, sy, 0.0f,
                                      0.0f, glyphs[index]);
        if (ox > 1)
            stbtt__h_prefilter(target, glyph.width, glyph.height, context->stride_in_bytes, ox);
        if (oy > 1)
            stbtt__v_prefilter(target, glyph.width, glyph.height, context->stride_in_bytes, oy);
        record.x0 = static_cast<core::u16>(glyph.x);
        record.y0 = static_cast<core::u16>(glyph.y);
        record.x1 = static_cast<core::u16>(glyph.x + glyph.width);
        record.y1 = static_cast<core::u16>(glyph.y + glyph.height);
        record.xadvance = scaledAdvance;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        float bx = 0.0f;
        float by = 0.0f;
        if (stbtt_GetGlyphBox(info, glyphs[index], &x0, &y0, &x1, &y1) != 0)
        {
            bx = std::floor(static_cast<float>(x0) * sx);
            by = std::floor(static_cast<float>(-y1) * sy);
        }
        float const shiftX = OversampleShift(ox);
        float const shiftY = OversampleShift(oy);
        // Offsets return to drawn pixels: bx 1 with ox 2 gives 0.5 - 0.25 = 0.25, and the right
        // edge is (1 + 13) / 2 - 0.25 = 6.75.
        record.xoff = bx * (1.0f / static_cast<float>(ox)) + shiftX;
        record.yoff = by * (1.0f / static_cast<float>(oy)) + shiftY;
        record.xoff2 = (bx + static_cast<float>(glyph.width)) * (1.0f / static_cast<float>(ox)) + shiftX;
        record.yoff2 = (by + static_cast<float>(glyph.height)) * (1.0f / static_cast<float>(oy)) + shiftY;
    }
    std::free(scratch);
    return result;
}

} // namespace foundation::fonts
