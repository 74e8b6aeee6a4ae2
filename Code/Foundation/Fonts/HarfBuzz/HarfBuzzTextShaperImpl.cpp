/*
 * Turns code points into positioned glyphs with HarfBuzz. ShapeText wraps its font in a request
 * for the base class's Shape, while ShapeRun does the shaping proper: it splits a range by font,
 * then by script, and shapes each item at a running pen. ShapeTextWrapped measures whole
 * paragraphs with ShapeRun, picks line breaks from the widths, and has ShapeLine produce the final
 * glyphs. Fonts without source bytes go to the TrueType shaper instead. The font cache and the
 * single buffer are changed by shaping, so one shaper must not serve two threads at once.
 */
#include "Foundation/Fonts/HarfBuzz/HarfBuzzShaping.h"
#include "Foundation/Fonts/HarfBuzz/HarfBuzzTextShaper.h"

#include <algorithm>
#include <harfbuzz/hb-ot.h>
#include <harfbuzz/hb.h>

namespace foundation::fonts
{

namespace
{

using core::u32;
using core::u64;
using StringView = core::BasicStringView<char8_t>;

// The substitution features whose lookups shaping can apply.
constexpr hb_tag_t kFeatures[] = {
    HB_TAG('c', 'c', 'm', 'p'), HB_TAG('l', 'o', 'c', 'l'),
    HB_TAG('r', 'l', 'i', 'g'), HB_TAG('l', 'i', 'g', 'a'),
    HB_TAG('c', 'l', 'i', 'g'), HB_TAG('c', 'a', 'l', 't'),
    HB_TAG('r', 'c', 'l', 't'), HB_TAG('i', 's', 'o', 'l'),
    HB_TAG('i', 'n', 'i', 't'), HB_TAG('m', 'e', 'd', 'i'),
    HB_TAG('m', 'e', 'd', '2'), HB_TAG('f', 'i', 'n', 'a'),
    HB_TAG('f', 'i', 'n', '2'), HB_TAG('f', 'i', 'n', '3'),
    HB_TAG('n', 'u', 'k', 't'), HB_TAG('a', 'k', 'h', 'n'),
    HB_TAG('r', 'p', 'h', 'f'), HB_TAG('r', 'k', 'r', 'f'),
    HB_TAG('p', 'r', 'e', 'f'), HB_TAG('b', 'l', 'w', 'f'),
    HB_TAG('a', 'b', 'v', 'f'), HB_TAG('h', 'a', 'l', 'f'),
    HB_TAG('p', 's', 't', 'f'), HB_TAG('v', 'a', 't', 'u'),
    HB_TAG('c', 'j', 'c', 't'), HB_TAG('p', 'r', 'e', 's'),
    HB_TAG('a', 'b', 'v', 's'), HB_TAG('b', 'l', 'w', 's'),
    HB_TAG('p', 's', 't', 's'), HB_TAG('h', 'a', 'l', 'n'),
    HB_TAG('l', 'j', 'm', 'o'), HB_TAG('v', 'j', 'm', 'o'),
    HB_TAG('t', 'j', 'm', 'o'), 0,
};

// A stretch of code points, end excluded, that one font and one script cover. The script stays
// HB_SCRIPT_INVALID when the stretch holds nothing but characters that fit any script.
struct ScriptItem
{
    u64 start = 0;
    u64 end = 0;
    core::u8 fontIndex = 0;
    hb_script_t script = HB_SCRIPT_INVALID;
};

// Spaces, digits, punctuation and combining marks carry such values; they must not split an item,
// or a word would be cut off from its own marks.
bool JoinsAnyScript(hb_script_t script)
{
    return script == HB_SCRIPT_INHERITED || script == HB_SCRIPT_COMMON || script == HB_SCRIPT_UNKNOWN;
}

ITextShaper* MakeHarfBuzzShaper(core::IAllocator& allocator)
{
    return allocator.New<HarfBuzzTextShaper>();
}

// Set by Install and Uninstall alone, so it does not notice changes made to the shaper factory
// directly.
bool& InstalledFlag()
{
    static bool installed = false;
    return installed;
}

} // namespace

HarfBuzzTextShaper::~HarfBuzzTextShaper()
{
    // Each cached font holds the remaining reference to its face, and the face to its blob, so
    // releasing the font releases all three. The font bytes belong to the IFont and are not freed.
    for (CachedHarfBuzzFont const& cached : m_fontCache)
        hb_font_destroy(cached.font);
    if (m_buffer != nullptr)
        hb_buffer_destroy(m_buffer);
}

// Entries are matched by address and length of the bytes, not by IFont, so two sizes of one
// typeface that share their bytes share an entry. That works because no size is set on the
// HarfBuzz font: its positions come in font units, and ShapeRun scales them for the font at hand.
hb_font_t* HarfBuzzTextShaper::FontFor(IFont const& font)
{
    core::Span<core::u8 const> const bytes = font.SourceData();
    if (bytes.Size() == 0)
        return nullptr;
    for (CachedHarfBuzzFont const& cached : m_fontCache)
    {
        if (cached.data == bytes.Data() && cached.size == bytes.Size())
            return cached.font;
    }
    // The blob points at the font's bytes; they outlive the shaper's use.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<char const*>(bytes.Data()), static_cast<unsigned>(bytes.Size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    // HarfBuzz counts references: the face keeps the blob alive and the font keeps the face alive,
    // so the local references can be dropped at once.
    hb_blob_destroy(blob);
    hb_font_t* made = hb_font_create(face);
    hb_face_destroy(face);
    m_fontCache.PushBack(CachedHarfBuzzFont{made, bytes.Data(), bytes.Size()});
    return made;
}

core::Result<float, core::ErrorCode> HarfBuzzTextShaper::ShapeText(IFont& font, StringView text,
                                                                   core::Array<GlyphPosition>& glyphs)
{
    return ShapeText(font, text, 0.0f, 0.0f, glyphs);
}

core::Result<float, core::ErrorCode> HarfBuzzTextShaper::ShapeText(IFont& font, StringView text, float x, float y,
                                                                   core::Array<GlyphPosition>& glyphs)
{
    IFont* const fonts[] = {&font};
    ShapeRequest request;
    request.text = text;
    request.fonts = core::Span<IFont* const>(fonts, 1);
    request.x = x;
    request.y = y;
    return Shape(request, glyphs);
}

// Appends to glyphs without clearing it and returns the width covered, not the final pen position.
// start and end index codepoints, with end excluded. The clusters written out are indices into the
// same whole array, so callers can match glyphs from several runs against one text.
core::Result<float, core::ErrorCode> HarfBuzzTextShaper::ShapeRun(ShapeRequest const& request,
                                                                  core::Array<u32> const& codepoints,
                                                                  core::Array<u64> const& offsets, u64 start, u64 end,
                                                                  RunDirection direction, float x, float y,
                                                                  core::Array<GlyphPosition>& glyphs)
{
    hb_language_t const language = request.language.IsEmpty()
                                       ? HB_LANGUAGE_INVALID
                                       : hb_language_from_string(reinterpret_cast<char const*>(request.language.Data()),
                                                                 static_cast<int>(request.language.Size()));
    core::Array<u32> localCodepoints;
    core::Array<u64> localOffsets;
    for (u64 index = start; index < end; ++index)
        localCodepoints.PushBack(codepoints[index]);
    // Copies one offset more than there are code points, when it exists, so that the last code
    // point's end in bytes is known too.
    for (u64 index = start; index <= end && index < offsets.Size(); ++index)
        localOffsets.PushBack(offsets[index]);
    core::Array<FontRun> runs;
    // The runs count from the start of the local copies, so start is added back below: with start
    // 10, a run of 0 to 3 covers code points 10 to 13.
    ItemizeByFont(request.fonts, localCodepoints, localOffsets, runs);

    // Script items inside each font run, in absolute code point indices.
    core::Array<ScriptItem> items;
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    for (FontRun const& run : runs)
    {
        u64 const runStart = start + run.start;
        u64 const runEnd = start + run.end;
        // A script given by the request wins over detection, and each font run becomes a single
        // item.
        if (request.script != 0)
        {
            items.PushBack(ScriptItem{runStart, runEnd, run.fontIndex,
                                      hb_script_from_iso15924_tag(static_cast<hb_tag_t>(request.script))});
            continue;
        }
        ScriptItem item{runStart, runStart, run.fontIndex, HB_SCRIPT_INVALID};
        for (u64 index = runStart; index < runEnd; ++index)
        {
            hb_script_t const script = hb_unicode_script(unicode, codepoints[index]);
            if (!JoinsAnyScript(script))
            {
                // Leading neutral characters take the first real script that follows them: in "1
                // a" all three code points form one Latin item.
                if (item.script == HB_SCRIPT_INVALID)
                {
                    item.script = script;
                }
                else if (script != item.script)
                {
                    // Neutrals between two scripts stay with the earlier one. For "ab 1 где" the
                    // Cyrillic letter at index 5 closes the Latin item as 0 to 5 and opens the
                    // next, which ends at 8.
                    item.end = index;
                    items.PushBack(item);
                    item = ScriptItem{index, index, run.fontIndex, script};
                }
            }
        }
        item.end = runEnd;
        // An empty font run yields no item, so count is above zero for items found by detection.
        if (item.end > item.start)
            items.PushBack(item);
    }

    hb_direction_t const runDirection = direction == RunDirection::LeftToRight   ? HB_DIRECTION_LTR
                                        : direction == RunDirection::RightToLeft ? HB_DIRECTION_RTL
                                                                                 : HB_DIRECTION_INVALID;
    float pen = x;
    core::Array<GlyphPosition> fallbackGlyphs;
    core::Array<u32> sortedClusters;
    for (u64 visit = 0; visit < items.Size(); ++visit)
    {
        // Glyphs are laid out from left to right, so in a right-to-left run the item that is last
        // in the text comes first on screen. HarfBuzz does the same for the glyphs within an item.
        ScriptItem const& item =
            direction == RunDirection::RightToLeft ? items[items.Size() - 1 - visit] : items[visit];
        IFont* font = request.fonts[item.fontIndex];
        // A null font is skipped: its code points yield no glyphs and the pen stays put.
        if (font == nullptr)
            continue;
        u64 const first = glyphs.Size();
        hb_font_t* harfBuzzFont = FontFor(*font);
        if (harfBuzzFont == nullptr)
        {
            // offsets are byte positions in the request's text, and the entry at item.end closes
            // the range; offsets therefore needs one entry past the last code point.
            StringView const bytes(request.text.Data() + offsets[item.start], offsets[item.end] - offsets[item.start]);
            core::Result<float, core::ErrorCode> const width =
                m_fallback.ShapeText(*font, bytes, pen, y, fallbackGlyphs);
            if (width.HasValue())
            {
                for (GlyphPosition glyph : fallbackGlyphs)
                {
                    // The fallback sees only the item's bytes and counts clusters from their
                    // start; adding item.start makes them indices into the whole text again.
                    glyph.cluster += static_cast<core::i32>(item.start);
                    glyphs.PushBack(glyph);
                }
                pen += width.Value();
            }
        }
        else
        {
            u32 const count = static_cast<u32>(item.end - item.start);
            // One buffer for the shaper's life, reset to its new state for
            // every item: shaping allocates nothing once it has grown.
            if (m_buffer == nullptr)
                m_buffer = hb_buffer_create();
            hb_buffer_t* buffer = m_buffer;
            hb_buffer_reset(buffer);
            // At this level HarfBuzz does not merge a mark into its base letter's cluster up
            // front, while cluster values still run in one direction. Characters thus keep
            // separate clusters unless shaping itself joins them.
            hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
            // Only the item is passed, starting at offset 0, so the clusters that come back run
            // from 0 to count - 1.
            hb_buffer_add_utf32(buffer, codepoints.Data() + item.start, static_cast<int>(count), 0,
                                static_cast<int>(count));
            if (item.script != HB_SCRIPT_INVALID)
                hb_buffer_set_script(buffer, item.script);
            // The run's direction holds for items of neutrals too; without one
            // the script's own direction does.
            hb_direction_t itemDirection = runDirection;
            if (itemDirection == HB_DIRECTION_INVALID && item.script != HB_SCRIPT_INVALID)
                itemDirection = hb_script_get_horizontal_direction(item.script);
            if (itemDirection != HB_DIRECTION_INVALID)
                hb_buffer_set_direction(buffer, itemDirection);
            if (language != HB_LANGUAGE_INVALID)
                hb_buffer_set_language(buffer, language);
            // Fills in only what is still unset, so it has to come after the setters above;
            // hb_shape needs a direction in the buffer.
            hb_buffer_guess_segment_properties(buffer);
            hb_shape(harfBuzzFont, buffer, nullptr, 0);

            unsigned glyphCount = 0;
            hb_glyph_info_t const* infos = hb_buffer_get_glyph_infos(buffer, &glyphCount);
            hb_glyph_position_t const* positions = hb_buffer_get_glyph_positions(buffer, &glyphCount);
            float const scale = font->Metrics().scale;
            // Read back from the buffer because the direction may have been guessed.
            bool const rightToLeft = hb_buffer_get_direction(buffer) == HB_DIRECTION_RTL;
            // A cluster ends where the next higher one starts, but right-to-left output lists
            // clusters in falling order. A sorted copy serves both directions.
            sortedClusters.Clear();
            for (unsigned index = 0; index < glyphCount; ++index)
                sortedClusters.PushBack(infos[index].cluster);
            std::sort(sortedClusters.begin(), sortedClusters.end());
            glyphs.Reserve(glyphs.Size() + glyphCount);
            for (unsigned index = 0; index < glyphCount; ++index)
            {
                u32 const cluster = infos[index].cluster;
                // With four code points and clusters 3, 2, 0, the sorted list is 0, 2, 3: cluster
                // 0 ends at 2 and has length 2, cluster 2 has length 1, and cluster 3 ends at
                // count with length 1. Glyphs that share a cluster all get the same length, since
                // upper_bound steps over equal values.
                u32 const* next = std::upper_bound(sortedClusters.begin(), sortedClusters.end(), cluster);
                u32 const clusterEnd = next != sortedClusters.end() ? *next : count;
                // Filled in place: a record built aside and copied in costs
                // more than the shaping around it.
                GlyphPosition& glyph = glyphs.EmplaceBack();
                glyph.cluster = static_cast<core::i32>(item.start + cluster);
                glyph.glyphIndex = static_cast<core::i32>(infos[index].codepoint);
                // x and y are the pen position alone; the shaping offset is kept apart in offsetX
                // and offsetY, so marks do not disturb the pen.
                glyph.x = pen;
                glyph.y = y;
                glyph.advance = static_cast<float>(positions[index].x_advance) * scale;
                glyph.info.codepoint = static_cast<core::i32>(codepoints[item.start + (cluster < count ? cluster : 0)]);
                glyph.info.glyphIndex = glyph.glyphIndex;
                glyph.info.advanceWidth = glyph.advance;
                glyph.clusterLength = static_cast<core::i32>(clusterEnd - cluster);
                glyph.offsetX = static_cast<float>(positions[index].x_offset) * scale;
                // HarfBuzz's y axis points up and the one used here points down, hence the sign.
                glyph.offsetY = -static_cast<float>(positions[index].y_offset) * scale;
                glyph.rightToLeft = rightToLeft;
                pen += glyph.advance;
            }
        }
        // Covers glyphs from both paths. In a run requested as right-to-left, those from the
        // fallback are marked so as well.
        for (u64 index = first; index < glyphs.Size(); ++index)
        {
            glyphs[index].fontIndex = item.fontIndex;
            if (direction == RunDirection::RightToLeft)
                glyphs[index].rightToLeft = true;
        }
    }
    return pen - x;
}

// Breaks at line feeds, then wraps each paragraph to maxWidth. height counts every line, empty
// ones included, and empty text is one line high.
core::ErrorCode HarfBuzzTextShaper::ShapeTextWrapped(IFont& font, StringView text, float maxWidth,
                                                     core::Array<GlyphPosition>& glyphs, float& height)
{
    if (FontFor(font) == nullptr)
        return m_fallback.ShapeTextWrapped(font, text, maxWidth, glyphs, height);
    glyphs.Clear();
    height = 0.0f;
    float const lineHeight = font.Metrics().lineHeight;
    core::Array<u32> codepoints;
    core::Array<u64> offsets;
    DecodeWithOffsets(text, codepoints, offsets);
    IFont* const fonts[] = {&font};
    ShapeRequest request;
    request.text = text;
    request.fonts = core::Span<IFont* const>(fonts, 1);
    float y = 0.0f;
    u64 p = 0;
    u64 const count = codepoints.Size();
    core::Array<GlyphPosition> shaped;
    core::Array<float> widths;
    for (;;)
    {
        // Reached for empty text or after a final line feed, which opens one more empty line: "a"
        // followed by a line feed is two lines high.
        if (p == count)
        {
            y += lineHeight;
            break;
        }
        u64 paragraphEnd = p;
        while (paragraphEnd < count && codepoints[paragraphEnd] != 0x0A)
            ++paragraphEnd;
        if (paragraphEnd == p)
        {
            y += lineHeight;
        }
        else
        {
            BidiLevels levels;
            bool const usable = ResolveLevels(TextDirection::Auto, codepoints, p, paragraphEnd, levels);
            // Cleared first so that no width of the previous paragraph is carried over.
            widths.Clear();
            widths.Resize(paragraphEnd - p);
            auto const addWidths = [&]
            {
                for (GlyphPosition const& glyph : shaped)
                {
                    // A cluster's whole advance is booked on its first code point. The other code
                    // points of a ligature keep width 0, and several glyphs of one cluster add up.
                    if (glyph.cluster >= 0 && static_cast<u64>(glyph.cluster) >= p &&
                        static_cast<u64>(glyph.cluster) < paragraphEnd)
                        widths[static_cast<u64>(glyph.cluster) - p] += glyph.advance;
                }
            };
            if (usable)
            {
                u64 stretch = 0;
                // Runs one step past the last level so that the final stretch is shaped too.
                // Levels 0 0 1 1 0 give the stretches 0 to 2, 2 to 4 and 4 to 5, and an odd level
                // means right-to-left.
                for (u64 index = 1; index <= levels.levels.Size(); ++index)
                {
                    if (index < levels.levels.Size() && levels.levels[index] == levels.levels[stretch])
                        continue;
                    shaped.Clear();
                    bool const odd = (levels.levels[stretch] & 1) != 0;
                    ShapeRun(request, codepoints, offsets, p + stretch, p + index,
                             odd ? RunDirection::RightToLeft : RunDirection::LeftToRight, 0.0f, 0.0f, shaped);
                    addWidths();
                    stretch = index;
                }
            }
            else
            {
                shaped.Clear();
                ShapeRun(request, codepoints, offsets, p, paragraphEnd, RunDirection::Auto, 0.0f, 0.0f, shaped);
                addWidths();
            }
            u64 lineStart = p;
            while (lineStart < paragraphEnd)
            {
                float running = 0.0f;
                // The largest u64 stands for "no space on this line yet".
                u64 lastSpace = ~u64(0);
                u64 lineEnd = paragraphEnd;
                for (u64 index = lineStart; index < paragraphEnd; ++index)
                {
                    float const width = widths[index - p];
                    // The first code point is accepted whatever its width, so each line takes at
                    // least one and the loop always advances. A space may hang over the edge
                    // instead of starting the next line.
                    bool const fits = index == lineStart || codepoints[index] == 0x20 || running + width <= maxWidth;
                    if (!fits)
                    {
                        // With widths of 10 and a maxWidth of 35, "ab cd" overflows at "c" (30 +
                        // 10), so the line ends after the space, at 3. "abcd" has no space and is
                        // cut before "d", also at 3.
                        lineEnd = lastSpace != ~u64(0) ? lastSpace + 1 : index;
                        break;
                    }
                    if (codepoints[index] == 0x20)
                        lastSpace = index;
                    running += width;
                }
                // The widths above only choose the breaks; each line is shaped here by itself, and
                // these are the glyphs the caller gets.
                ShapeLine(request, codepoints, offsets, lineStart, lineEnd, usable ? &levels : nullptr, 0.0f, y, glyphs,
                          p);
                y += lineHeight;
                lineStart = lineEnd;
            }
        }
        if (paragraphEnd == count)
            break;
        p = paragraphEnd + 1;
    }
    height = y;
    return core::ErrorCode::Ok;
}

// Given "f" and "i", the result can hold an "fi" ligature glyph, but neither letter's own glyph. A
// font without source bytes leaves the list empty.
void HarfBuzzTextShaper::CollectReachableGlyphs(IFont const& font, core::Span<int const> codepoints,
                                                core::Array<int>& glyphs)
{
    glyphs.Clear();
    hb_font_t* harfBuzzFont = FontFor(font);
    if (harfBuzzFont == nullptr)
        return;
    // The face stays owned by the font and is not released here.
    hb_face_t* face = hb_font_get_face(harfBuzzFont);
    hb_set_t* nominal = hb_set_create();
    for (int const codepoint : codepoints)
    {
        hb_codepoint_t glyph = 0;
        // Code points of zero or below, and those the font has no glyph for, add nothing to the
        // starting set.
        if (codepoint > 0 && hb_font_get_nominal_glyph(harfBuzzFont, static_cast<hb_codepoint_t>(codepoint), &glyph))
            hb_set_add(nominal, glyph);
    }
    hb_set_t* lookups = hb_set_create();
    // The two null lists stand for all scripts and all languages, so the result does not depend on
    // the text's language. The 0 at the end of kFeatures marks where the list stops.
    hb_ot_layout_collect_lookups(face, HB_OT_TAG_GSUB, nullptr, nullptr, kFeatures, lookups);
    hb_set_t* closure = hb_set_create();
    hb_set_union(closure, nominal);
    // Grows the set in place with what the lookups can produce from it, including results built
    // from other results; it must therefore already hold the nominal glyphs.
    hb_ot_layout_lookups_substitute_closure(face, lookups, closure);
    hb_set_subtract(closure, nominal);
    // With this start value hb_set_next begins at the smallest member, so glyph indices come out
    // in rising order.
    hb_codepoint_t glyph = HB_SET_VALUE_INVALID;
    while (hb_set_next(closure, &glyph))
        glyphs.PushBack(static_cast<int>(glyph));
    hb_set_destroy(closure);
    hb_set_destroy(lookups);
    hb_set_destroy(nominal);
}

void HarfBuzzShaping::Install()
{
    TextShaperFactory::Register(&MakeHarfBuzzShaper);
    InstalledFlag() = true;
}

// Must pass the same function that Install registered, since that is what identifies the entry.
void HarfBuzzShaping::Uninstall()
{
    TextShaperFactory::Unregister(&MakeHarfBuzzShaper);
    InstalledFlag() = false;
}

bool HarfBuzzShaping::IsInstalled()
{
    return InstalledFlag();
}

// Works whether or not the shaper is installed, as it goes past the factory.
ITextShaper* HarfBuzzShaping::CreateShaper(core::IAllocator& allocator)
{
    return MakeHarfBuzzShaper(allocator);
}

} // namespace foundation::fonts
