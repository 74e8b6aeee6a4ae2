/*
 * Turns UTF-8 text and shaped glyph arrays into textured quads in the context's batch. Each
 * DrawText form that has a CachedFont first asks ShapedText for cached glyph positions and,
 * failing that, falls back to placing one glyph per codepoint in DrawUnshaped. Shaped glyphs go
 * through DrawGlyphRun, which copies finished quads from an earlier identical draw or emits them
 * anew and keeps them. Emission runs in a fixed order: BeginText sets up the batch,
 * EmitGlyphPasses walks the glyphs once per effect, and EndText transforms what was added. The two
 * caches share no storage, but the glyph run cache is keyed by the address of a glyph array, which
 * for cached text lies inside the shaped-text entry.
 */
#include "Foundation/Core/Containers/Hash.h"
#include "Foundation/Fonts/ClusterTextShaper.h"
#include "Foundation/Vg/Context.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>

namespace foundation::vg
{

using fonts::AtlasMode;
using fonts::CachedFont;
using fonts::GlyphPosition;
using fonts::GlyphQuad;
using fonts::IFont;
using fonts::IFontAtlas;
using fonts::TextAlignment;
using fonts::VerticalAlignment;

namespace
{

// The shaped-text cache is emptied, not aged, once it holds this many runs.
constexpr usize kMaxShapedTexts = 4096;
// Effect widths past this many distance-field units would leave the glyph's field.
constexpr f32 kMaxDistanceFieldReach = 0.49f;
// The drawn-run cache is emptied, not aged, once it holds this many runs.
constexpr usize kMaxGlyphRuns = 4096;

// The key covers two addresses and nothing of the glyphs themselves, so a hit only proposes an
// entry: font and places must still be compared. The factor 31 keeps the two halves from being
// interchangeable in the xor.
u64 GlyphRunKey(void const* glyphs, CachedFont const* font) noexcept
{
    return core::Fmix64(u64(std::uintptr_t(glyphs))) ^ (core::Fmix64(u64(std::uintptr_t(font))) * 31u);
}

// Compares the fields that decide where a glyph is drawn; the advance is left out because
// DrawGlyphRun does not read it. A NaN coordinate fails the test, so such a run counts as changed.
bool SamePlaces(GlyphRunEntry const& entry, Array<GlyphPosition> const& glyphs) noexcept
{
    if (entry.places.Size() != glyphs.Size())
        return false;
    GlyphRunEntry::Place const* place = entry.places.Data();
    for (GlyphPosition const& glyph : glyphs)
    {
        if (place->glyph != glyph.glyphIndex || !(place->x == glyph.x) || !(place->y == glyph.y) ||
            !(place->offsetX == glyph.offsetX) || !(place->offsetY == glyph.offsetY))
            return false;
        ++place;
    }
    return true;
}

// Float4x4's == lane by lane: a -0 entry still equals 0, a NaN never equals.
bool SameTransform(Float4x4 const& a, Float4x4 const& b) noexcept
{
    using core::detail::LoadLanes;
    auto const equal = (LoadLanes(a.m) == LoadLanes(b.m)) & (LoadLanes(a.m + 4) == LoadLanes(b.m + 4)) &
                       (LoadLanes(a.m + 8) == LoadLanes(b.m + 8)) & (LoadLanes(a.m + 12) == LoadLanes(b.m + 12));
    // A lane comparison gives all ones or zero, so the four results anded together leave a lane
    // nonzero only if it matched in every row group.
    return (equal[0] & equal[1] & equal[2] & equal[3]) != 0;
}

// TextEffects' == lane by lane: its members are 17 floats in a row, each
// compared by ==, so a -0 still equals 0 and a NaN never equals.
bool SameEffects(TextEffects const& a, TextEffects const& b) noexcept
{
    // The comparison below reads raw bytes, so it holds only while the struct is exactly 17 packed
    // floats. A member added to TextEffects stops the build here instead of being silently ignored
    // by the cache.
    static_assert(sizeof(TextEffects) == 17 * sizeof(f32) && std::is_standard_layout_v<TextEffects>);
    typedef f32 Lanes4 __attribute__((vector_size(16)));
    char const* const x = reinterpret_cast<char const*>(&a);
    char const* const y = reinterpret_cast<char const*>(&b);
    auto const load = [](char const* from) noexcept
    {
        Lanes4 lanes;
        __builtin_memcpy(&lanes, from, sizeof(lanes));
        return lanes;
    };
    // Four loads of 16 bytes cover floats 0 to 15; the seventeenth, at byte 64, is compared by
    // itself because a fifth full load would read past the struct.
    auto const equal = (load(x) == load(y)) & (load(x + 16) == load(y + 16)) & (load(x + 32) == load(y + 32)) &
                       (load(x + 48) == load(y + 48));
    f32 lastX = 0.0f;
    f32 lastY = 0.0f;
    __builtin_memcpy(&lastX, x + 64, sizeof(f32));
    __builtin_memcpy(&lastY, y + 64, sizeof(f32));
    return (equal[0] & equal[1] & equal[2] & equal[3]) != 0 && lastX == lastY;
}

// Each quad's two triangles, (0 1 2) and (0 2 3), from `first` on: two quads
// are three stores of four.
void WriteQuadIndices(u32* to, u32 first, usize quadCount) noexcept
{
    typedef u32 IndexLanes4 __attribute__((vector_size(16)));
    // With `first` at 8 the three stores give 8 9 10 8, 10 11 12 13 and 14 12 14 15, which read in
    // threes are (8 9 10) (8 10 11) (12 13 14) (12 14 15).
    IndexLanes4 const a = {0, 1, 2, 0};
    IndexLanes4 const b = {2, 3, 4, 5};
    IndexLanes4 const c = {6, 4, 6, 7};
    usize q = 0;
    for (; q + 2 <= quadCount; q += 2)
    {
        u32 const base = first + u32(4 * q);
        IndexLanes4 const at = {base, base, base, base};
        // Stored lane by lane: an array of the three goes through the stack.
        IndexLanes4 const first4 = at + a;
        IndexLanes4 const middle4 = at + b;
        IndexLanes4 const last4 = at + c;
        __builtin_memcpy(to + 6 * q, &first4, sizeof(first4));
        __builtin_memcpy(to + 6 * q + 4, &middle4, sizeof(middle4));
        __builtin_memcpy(to + 6 * q + 8, &last4, sizeof(last4));
    }
    // An odd last quad has room for only six indices, so it is written one by one: two four-lane
    // stores would run two indices past the end.
    if (q < quadCount)
    {
        u32 const base = first + u32(4 * q);
        u32* const indices = to + 6 * q;
        indices[0] = base;
        indices[1] = base + 1;
        indices[2] = base + 2;
        indices[3] = base;
        indices[4] = base + 2;
        indices[5] = base + 3;
    }
}

// Comparing bits is stricter than == for zeros, where -0 and 0 differ, and looser for NaN, where
// equal patterns match. That suits a test of whether one stored value can stand in for four.
u32 Bits(f32 value) noexcept
{
    return __builtin_bit_cast(u32, value);
}

bool SameBits(Float2 a, Float2 b) noexcept
{
    return Bits(a.x) == Bits(b.x) && Bits(a.y) == Bits(b.y);
}

bool SameBits(Color const& a, Color const& b) noexcept
{
    return Bits(a.r) == Bits(b.r) && Bits(a.g) == Bits(b.g) && Bits(a.b) == Bits(b.b) && Bits(a.a) == Bits(b.a);
}

// A glyph quad's four vertices, from what sets them apart and what they share.
bool KeepGlyphQuad(VGVertex const* v, KeptGlyphQuad& to) noexcept
{
    u32 const one = Bits(1.0f);
    for (int k = 0; k < 4; ++k)
    {
        // ExpandGlyphQuads writes coverage 1 and repeats one colour and one params pair on all
        // four corners, so a quad that varies in any of these cannot be kept. On false, `to` may
        // be partly filled and must not be used.
        if (Bits(v[k].coverage) != one || !SameBits(v[k].color, v[0].color) || !SameBits(v[k].params, v[0].params))
            return false;
        to.leads[k][0] = v[k].position.x;
        to.leads[k][1] = v[k].position.y;
        to.leads[k][2] = v[k].uv.x;
        to.leads[k][3] = v[k].uv.y;
    }
    to.color = v[0].color;
    to.params = v[0].params;
    return true;
}

// Three stores a vertex: its lead, the colour, and coverage with params,
// which spills into the next vertex's lead, stored after it. The run's last
// vertex spills nothing.
void ExpandGlyphQuads(VGVertex* to, KeptGlyphQuad const* quads, usize count) noexcept
{
    typedef f32 Lanes4 __attribute__((vector_size(16)));
    // The third store of a vertex starts at byte 32 and is 16 long, ending at 48, four bytes past
    // the 44 of the vertex. These offsets are what make the three stores meet without gaps, so a
    // change to VGVertex has to be carried through here.
    static_assert(sizeof(VGVertex) == 44 && offsetof(VGVertex, color) == 16 && offsetof(VGVertex, coverage) == 32);
    auto const load = [](void const* from) noexcept
    {
        Lanes4 lanes;
        __builtin_memcpy(&lanes, from, sizeof(lanes));
        return lanes;
    };
    char* out = reinterpret_cast<char*>(to);
    for (usize q = 0; q < count; ++q)
    {
        KeptGlyphQuad const& quad = quads[q];
        // The quad is read whole before the stores, which the compiler
        // cannot tell apart from it: otherwise the colour is read again for
        // every vertex.
        Lanes4 const leads[4] = {load(quad.leads[0]), load(quad.leads[1]), load(quad.leads[2]), load(quad.leads[3])};
        Lanes4 const color = load(&quad.color);
        Lanes4 const tail = {1.0f, quad.params.x, quad.params.y, 0.0f};
        bool const last = q + 1 == count;
        for (int k = 0; k < 4; ++k, out += sizeof(VGVertex))
        {
            __builtin_memcpy(out, &leads[k], 16);
            __builtin_memcpy(out + 16, &color, 16);
            // The final vertex stores only its own 12 bytes, since the fourth lane would land
            // beyond the space appended for the run.
            if (k < 3 || !last)
                __builtin_memcpy(out + 32, &tail, 16);
            else
                __builtin_memcpy(out + 32, &tail, 12);
        }
    }
}

bool IsDistanceField(IFontAtlas const& atlas)
{
    return atlas.Mode() == AtlasMode::DistanceField;
}

// Different strings can share a key, so ShapedText compares the stored text and font again before
// it trusts a hit.
u64 ShapedTextKey(VGContext::TextView text, CachedFont const* font) noexcept
{
    return core::Fnv1a64(text.Data(), text.Size()) ^ core::Fmix64(u64(std::uintptr_t(font)));
}

// For a box at x 10, 100 wide, and text 40 wide, the start is 10 at the left, 40 centred and 70 at
// the right. Text wider than the box starts left of it when centred or right-aligned.
f32 PlaceX(Rectangle box, f32 width, TextAlignment alignment) noexcept
{
    if (alignment == TextAlignment::Right)
        return box.x + box.width - width;
    if (alignment == TextAlignment::Center)
        return box.x + (box.width - width) * 0.5f;
    return box.x;
}

// y grows downwards, so the ascent is added to get from a top edge to the baseline. With y 0,
// height 40, ascent 12, descent -4 and line height 16, the baseline is 12 for Top, 24 for Middle
// and 36 for Bottom.
f32 PlaceBaseline(Rectangle box, fonts::FontMetrics const& metrics, VerticalAlignment vertical) noexcept
{
    switch (vertical)
    {
    case VerticalAlignment::Top:
        return box.y + metrics.ascent;
    case VerticalAlignment::Middle:
        return box.y + (box.height - metrics.lineHeight) * 0.5f + metrics.ascent;
    case VerticalAlignment::Bottom:
        return box.y + box.height + metrics.descent;
    default:
        return box.y;
    }
}

} // namespace

// Appends one quad in local coordinates, its corners going round from (x0, y0) by way of (x1, y0).
// EndText transforms them later. KeepGlyphQuads relies on this shape of four vertices and six
// indices per quad.
void VGContext::EmitGlyphQuad(GlyphQuad const& quad, Color color, Float2 params)
{
    // Written in place: text is most of a GUI frame's vertices.
    usize const base = m_batch.m_vertices.Size();
    usize const firstIndex = m_batch.m_indices.Size();
    m_batch.m_vertices.Resize(base + 4);
    m_batch.m_indices.Resize(firstIndex + 6);
    // Growing either array can fall short. The sizes are checked before the first write, so
    // nothing is stored past the memory actually obtained.
    if (m_batch.m_vertices.Size() != base + 4 || m_batch.m_indices.Size() != firstIndex + 6)
        return;
    VGVertex* const v = m_batch.m_vertices.Data() + base;
    v[0] = {{quad.x0, quad.y0}, {quad.s0, quad.t0}, color, 1.0f, params};
    v[1] = {{quad.x1, quad.y0}, {quad.s1, quad.t0}, color, 1.0f, params};
    v[2] = {{quad.x1, quad.y1}, {quad.s1, quad.t1}, color, 1.0f, params};
    v[3] = {{quad.x0, quad.y1}, {quad.s0, quad.t1}, color, 1.0f, params};
    // Indices count from the start of the batch's vertex array, not from this run, hence `base` as
    // the first.
    WriteQuadIndices(m_batch.m_indices.Data() + firstIndex, u32(base), 1);
}

// p0 and p1 are effect widths in local units, and they become the quad's params in distance-field
// units. The quad comes by value, so the shift by `offset` stays out of the caller's copy.
void VGContext::EmitGlyphPassQuad(GlyphQuad quad, Float2 offset, Color color, f32 p0, f32 p1, bool distanceField)
{
    Float2 params;
    // The tests on the quad's width and the field range also keep the division below from meeting
    // zero. A pass with both widths at zero, such as the plain one, leaves params at zero.
    if (distanceField && quad.x0 < quad.x1 && m_batch.m_distanceFieldRange > 0.0f && (p0 > 0.0f || p1 > 0.0f))
    {
        // Local units to distance-field units for this glyph.
        f32 const scale =
            (quad.s1 - quad.s0) * m_batch.m_atlasWidth / (quad.x1 - quad.x0) / m_batch.m_distanceFieldRange;
        // A glyph 16 units wide that covers 0.0625 of a 512-texel atlas has 2 texels per unit;
        // with a range of 8 the scale is 0.25. A glow radius of 2 arrives as p0 = 1 and p1 = 2 and
        // gives params (0.25, 0.5).
        params = {p0 * scale, p1 * scale};
        f32 const reach = params.y * 0.5f + params.x;
        // Both values shrink by the same factor, which keeps their ratio. Params (0.25, 0.5) reach
        // 0.5, so they are multiplied by 0.98 and become (0.245, 0.49).
        if (reach > kMaxDistanceFieldReach)
            params = params * (kMaxDistanceFieldReach / reach);
    }
    // The shift happens before the context's transform, so a shadow offset is scaled and rotated
    // along with the text.
    quad.x0 += offset.x;
    quad.x1 += offset.x;
    quad.y0 += offset.y;
    quad.y1 += offset.y;
    EmitGlyphQuad(quad, color, params);
}

// Calls `pass` once per visible layer, from back to front: shadow, glow, outline, then the text.
// Each call is meant to emit all glyphs, so an effect of one glyph cannot cover its neighbour's
// face. Effect colours get the opacity here, while textColor must arrive with it already applied.
template <typename Visitor>
void VGContext::EmitGlyphPasses(IFontAtlas const& atlas, Color textColor, Visitor&& pass)
{
    bool const distanceField = IsDistanceField(atlas);
    TextEffects const& effects = m_state.textEffects;
    // A shadow with neither offset nor blur would lie hidden right under the text and is skipped.
    // Only a distance field can show blur, so a coverage atlas gets a hard copy with a blur of
    // zero.
    if (effects.shadowColor.a > 0.0f &&
        (effects.shadowOffset.x != 0.0f || effects.shadowOffset.y != 0.0f || effects.shadowBlur > 0.0f))
        pass(effects.shadowOffset, ApplyOpacity(effects.shadowColor), 0.0f, distanceField ? effects.shadowBlur : 0.0f);
    if (distanceField)
    {
        if (effects.glowRadius > 0.0f && effects.glowColor.a > 0.0f)
            pass(Float2{}, ApplyOpacity(effects.glowColor), effects.glowRadius * 0.5f, effects.glowRadius);
        if (effects.outlineWidth > 0.0f && effects.outlineColor.a > 0.0f)
            pass(Float2{}, ApplyOpacity(effects.outlineColor), effects.outlineWidth, 0.0f);
    }
    // With textEffectsOnly set and no effect visible, no pass runs at all and the run has no
    // quads.
    if (!m_state.textEffectsOnly)
        pass(Float2{}, textColor, 0.0f, 0.0f);
}

// Must come before any glyph is emitted, because EmitGlyphPassQuad reads the field range and atlas
// width stored here. The returned vertex count marks where this text begins and has to be handed
// to EndText.
usize VGContext::BeginText(IFontAtlas const& atlas, image::ImageData const* atlasImage)
{
    i32 const slot = GetOrAddTexture(atlasImage);
    if (IsDistanceField(atlas))
    {
        SetDrawMode(VGDrawMode::Text);
        m_batch.m_distanceFieldRange = atlas.DistanceFieldRange();
        m_batch.m_atlasWidth = f32(atlas.Width());
        m_batch.m_atlasHeight = f32(atlas.Height());
    }
    SetupForTextureDraw(slot);
    return m_batch.m_vertices.Size();
}

// Transforms everything from firstVertex to the end of the batch, so only untransformed vertices
// may have been added since BeginText.
void VGContext::EndText(IFontAtlas const& atlas, usize firstVertex)
{
    TransformVertices(firstVertex);
    // Coverage text leaves the draw mode alone; the texture slot stays on the atlas.
    if (IsDistanceField(atlas))
        SetDrawMode(VGDrawMode::Plain);
}

void VGContext::DrawUnshaped(TextView text, IFontAtlas const& atlas, image::ImageData const* atlasImage,
                             Float2 baseline, Color color)
{
    usize const first = BeginText(atlas, atlasImage);
    color = ApplyOpacity(color);
    bool const distanceField = IsDistanceField(atlas);
    EmitGlyphPasses(atlas, color,
                    [&](Float2 offset, Color passColor, f32 p0, f32 p1)
                    {
                        // Pen and read position start over in each pass, since each pass lays out
                        // the whole string again.
                        float penX = baseline.x;
                        u64 position = 0;
                        while (position < text.Size())
                        {
                            // Invalid, overlong and surrogate sequences come back as U+FFFD.
                            u64 length = 1;
                            u32 const codepoint = fonts::DecodeUtf8(text, position, length);
                            // A decoded length of zero still moves one byte on, so the loop ends
                            // for whatever input.
                            position += length == 0 ? 1 : length;
                            int const glyph = atlas.GlyphFor(int(codepoint));
                            // A codepoint without a glyph draws nothing and leaves the pen where
                            // it was.
                            if (glyph < 0)
                                continue;
                            GlyphQuad quad;
                            if (atlas.GetGlyphQuad(glyph, penX, baseline.y, quad))
                                EmitGlyphPassQuad(quad, offset, passColor, p0, p1, distanceField);
                        }
                    });
    EndText(atlas, first);
}

void VGContext::DrawText(TextView text, IFontAtlas const* atlas, image::ImageData const* atlasImage, Float2 baseline,
                         Color color)
{
    if (text.IsEmpty() || atlas == nullptr || atlasImage == nullptr)
        return;
    DrawUnshaped(text, *atlas, atlasImage, baseline, color);
}

// Copies the run just emitted, from firstVertex and firstIndex to the end of the batch, into the
// entry's room. It must follow EndText, so that the kept corners are transformed ones. glyphCount
// must not be zero, because it divides the quad count below.
bool VGContext::KeepGlyphQuads(GlyphRunEntry& entry, usize firstVertex, usize firstIndex, usize glyphCount)
{
    usize const vertexCount = m_batch.m_vertices.Size() - firstVertex;
    usize const indexCount = m_batch.m_indices.Size() - firstIndex;
    usize const quadCount = vertexCount / 4;
    // Set to zero first and filled in only after the last quad is copied, so an early return
    // leaves an entry that claims no quads.
    entry.quadCount = 0;
    // Whole passes give a multiple of the glyph count: 5 glyphs with a shadow make 10 quads, 40
    // vertices and 60 indices. Anything else means the emission fell short.
    if (vertexCount % 4 != 0 || indexCount != quadCount * 6 || quadCount % glyphCount != 0)
        return false;
    u32 const* const indices = m_batch.m_indices.Data() + firstIndex;
    for (usize q = 0; q < quadCount; ++q)
    {
        // Replay rebuilds the indices with WriteQuadIndices instead of storing them, so they must
        // follow exactly its pattern here.
        u32 const base = u32(firstVertex + 4 * q);
        u32 const* const at = indices + 6 * q;
        if (at[0] != base || at[1] != base + 1 || at[2] != base + 2 || at[3] != base || at[4] != base + 2 ||
            at[5] != base + 3)
            return false;
    }
    // A run that draws nothing is kept too, and its replay then appends nothing.
    if (quadCount == 0)
        return true;
    KeptGlyphQuad* const to = GlyphQuadRoom(entry, quadCount);
    if (to == nullptr)
        return false;
    VGVertex const* const from = m_batch.m_vertices.Data() + firstVertex;
    for (usize q = 0; q < quadCount; ++q)
        if (!KeepGlyphQuad(from + 4 * q, to[q]))
            return false;
    entry.quadCount = u32(quadCount);
    return true;
}

void VGContext::LeaveGlyphQuadRoom(GlyphRunEntry& entry) noexcept
{
    // The room left behind is only ever taken back by packing.
    m_glyphQuadsHeld -= entry.quadRoom;
    // A room of zero marks the entry as owning no quads, which is how PackGlyphQuads knows to pass
    // over it.
    entry.quadRoom = 0;
    entry.quadFirst = 0;
}

// Gives the entry space for `count` quads, in place if its present room is large enough, otherwise
// at the end of the shared array. The pointer holds only until that array next grows or is packed.
// Null means no room, and the entry then owns none.
KeptGlyphQuad* VGContext::GlyphQuadRoom(GlyphRunEntry& entry, usize count)
{
    if (count <= entry.quadRoom)
        return m_glyphQuads.Data() + entry.quadFirst;
    // The old room is given up before the packing test, so its space counts as free and packing
    // can reclaim it.
    LeaveGlyphQuadRoom(entry);
    // Packing waits until more than half the array is unused: 3000 quads with 1400 held are
    // packed, with 1600 held they are not. Small arrays are left alone.
    if (m_glyphQuads.Size() > 1024 && m_glyphQuads.Size() > 2 * m_glyphQuadsHeld)
        PackGlyphQuads();
    usize const first = m_glyphQuads.Size();
    // Entries store positions and counts as u32, so the array may not grow past what those can
    // address.
    if (first + count > 0xffffffffu)
        return nullptr;
    KeptGlyphQuad* const to = m_glyphQuads.AppendUninitialized(count);
    if (to == nullptr)
        return nullptr;
    entry.quadFirst = u32(first);
    entry.quadRoom = u32(count);
    m_glyphQuadsHeld += count;
    return to;
}

// Closes the gaps between rooms by moving them down. Rooms of 4, 6 and 2 quads at 0, 10 and 30 end
// up at 0, 4 and 10, with 12 quads in all. Positions remembered in handles go stale, which does no
// harm because they serve only as prefetch hints.
void VGContext::PackGlyphQuads()
{
    // Slid down in the block's order; left as it is when the order has no room.
    Array<u32> order;
    order.Reserve(m_glyphRunSlots.Size());
    if (order.Capacity() < m_glyphRunSlots.Size())
        return;
    for (u32 slot = 0; slot < m_glyphRunSlots.Size(); ++slot)
        if (m_glyphRunSlots[slot].quadRoom != 0)
            order.PushBack(slot);
    // Ascending order matters: each room then moves into space already vacated and cannot
    // overwrite one still waiting. Slot order says nothing about position in the array.
    std::sort(order.begin(), order.end(),
              [&](u32 a, u32 b) { return m_glyphRunSlots[a].quadFirst < m_glyphRunSlots[b].quadFirst; });
    usize at = 0;
    KeptGlyphQuad* const quads = m_glyphQuads.Data();
    for (u32 const slot : order)
    {
        GlyphRunEntry& entry = m_glyphRunSlots[slot];
        // Source and target overlap when a room is longer than the distance it moves, hence
        // memmove.
        if (entry.quadFirst != at)
            std::memmove(quads + at, quads + entry.quadFirst, entry.quadRoom * sizeof(KeptGlyphQuad));
        entry.quadFirst = u32(at);
        at += entry.quadRoom;
    }
    m_glyphQuads.Resize(at);
    m_glyphQuadsHeld = at;
}

void VGContext::PrefetchGlyphQuads(u32 first, u32 count) const noexcept
{
    // A handle's hint may date from before a packing or a clear, so the range is checked against
    // the present size. The sum is taken in usize to keep it from wrapping.
    if (usize(first) + count > m_glyphQuads.Size())
        return;
    char const* const bytes = reinterpret_cast<char const*>(m_glyphQuads.Data() + first);
    usize const size = count * sizeof(KeptGlyphQuad);
    for (usize at = 0; at < size; at += 64)
        __builtin_prefetch(bytes + at);
}

// Lets a caller warm the cache ahead of drawing. The stamp is not checked, since a wrong guess
// only fetches memory that goes unused.
void VGContext::PrefetchGlyphRun(GlyphRunHandle const& handle) const noexcept
{
    if (handle.m_context != m_serial || handle.m_slot >= m_glyphRunSlots.Size())
        return;
    char const* const entry = reinterpret_cast<char const*>(&m_glyphRunSlots[handle.m_slot]);
    for (usize at = 0; at < sizeof(GlyphRunEntry); at += 64)
        __builtin_prefetch(entry + at);
    PrefetchGlyphQuads(handle.m_quadFirst, handle.m_quadCount);
}

// The map holds slot numbers and the slots hold positions in the quad array, so all of them have
// to be emptied together. The stamp counter keeps running, so an old handle does not match a slot
// that is filled again.
void VGContext::ForgetGlyphRuns() noexcept
{
    m_glyphRuns.Clear();
    m_glyphRunSlots.Clear();
    m_glyphQuads.Clear();
    m_glyphQuadsHeld = 0;
}

void VGContext::DrawPositionedGlyphs(Array<GlyphPosition> const& glyphs, CachedFont* font, float originX, float originY,
                                     Color color)
{
    DrawGlyphRun(glyphs, font, originX, originY, color, nullptr);
}

// The handle carries the cache entry from one draw to the next and spares the hashing and the
// comparison of places. A caller that edits glyphs in place, with address and count unchanged,
// must reset the handle, or the old quads are drawn.
void VGContext::DrawPositionedGlyphs(Array<GlyphPosition> const& glyphs, CachedFont* font, float originX, float originY,
                                     Color color, GlyphRunHandle& handle)
{
    DrawGlyphRun(glyphs, font, originX, originY, color, &handle);
}

// Takes one of three ways: copy the kept quads when nothing changed, recolour and copy them when
// only colour or opacity did, or emit the run and keep it. The batch should look the same
// whichever way is taken.
void VGContext::DrawGlyphRun(Array<GlyphPosition> const& glyphs, CachedFont* font, float originX, float originY,
                             Color color, GlyphRunHandle* handle)
{
    if (font == nullptr || glyphs.IsEmpty() || m_fontService == nullptr || font->atlas == nullptr)
        return;
    image::ImageData const* image = m_fontService->GetAtlasTexture(font);
    if (image == nullptr)
        return;
    IFontAtlas const& atlas = *font->atlas;
    // The address of the pixel data is remembered with the run, so an atlas that has moved to a
    // new buffer is noticed even if the object is the same.
    void const* const pixels = atlas.PixelData().Data();
    GlyphRunEntry* known = nullptr;
    u32 slot = 0;
    // A live handle vouches for the places; the entry's own glyph address and
    // count still have to agree, so a reallocated array is caught.
    bool placesVouched = false;
    if (handle != nullptr && handle->m_context == m_serial && handle->m_slot < m_glyphRunSlots.Size())
    {
        // The quads' lines are asked for while the entry is read.
        PrefetchGlyphQuads(handle->m_quadFirst, handle->m_quadCount);
        GlyphRunEntry& claimed = m_glyphRunSlots[handle->m_slot];
        // The stamp changes with each refill, so a handle made for an earlier fill of this slot
        // fails here and the hash lookup takes over.
        if (claimed.stamp == handle->m_stamp && claimed.glyphs == glyphs.Data() && claimed.font == font &&
            claimed.places.Size() == glyphs.Size())
        {
            known = &claimed;
            slot = handle->m_slot;
            placesVouched = true;
        }
    }
    // Hashed only where no handle vouches for the entry.
    if (known == nullptr)
    {
        if (u32 const* found = m_glyphRuns.Find(GlyphRunKey(glyphs.Data(), font)))
        {
            slot = *found;
            known = &m_glyphRunSlots[slot];
        }
    }
    // The copy below is most of an unchanged frame's text: its lines are
    // asked for all at once, while the state is compared, unless the
    // handle's hint already asked for them.
    if (known != nullptr && !(placesVouched && handle->m_quadFirst == known->quadFirst &&
                              handle->m_quadCount == known->quadCount))
        PrefetchGlyphQuads(known->quadFirst, known->quadCount);
    // All but the colour and the opacity, which only the vertex colours show.
    bool const placed = known != nullptr && known->font == font && known->atlas == &atlas && known->image == image &&
                        known->pixels == pixels && known->atlasWidth == atlas.Width() &&
                        known->atlasHeight == atlas.Height() && known->originX == originX &&
                        known->originY == originY && known->effectsOnly == m_state.textEffectsOnly &&
                        SameEffects(known->effects, m_state.textEffects) && SameTransform(known->transform, m_state.transform) &&
                        (placesVouched || SamePlaces(*known, glyphs));
    bool const same = placed && known->color == color && known->opacity == m_state.opacity;
    // A run of its one plain pass carries the shown colour on every vertex
    // and nothing else that depends on it: it is recoloured where it lies.
    bool const recolour = !same && placed && !m_state.textEffectsOnly && known->quadCount == glyphs.Size();
    // Runs before the ways part, because copied quads need the same texture slot and draw mode as
    // fresh ones.
    usize const first = BeginText(atlas, image);
    usize const firstIndex = m_batch.m_indices.Size();
    if (recolour)
    {
        // The new colour and opacity are recorded with the quads, so the next unchanged draw
        // counts as the same and is only copied.
        known->color = color;
        known->opacity = m_state.opacity;
        Color const shown = ApplyOpacity(color);
        KeptGlyphQuad* const quads = m_glyphQuads.Data() + known->quadFirst;
        for (usize q = 0; q < known->quadCount; ++q)
            quads[q].color = shown;
    }
    if (same || recolour)
    {
        // Refreshed even when the entry was found by hash, so that the next draw can go straight
        // to the slot.
        if (handle != nullptr)
        {
            handle->m_context = m_serial;
            handle->m_slot = slot;
            handle->m_stamp = known->stamp;
            handle->m_quadFirst = known->quadFirst;
            handle->m_quadCount = known->quadCount;
        }
        // EndText's work is in the copy: the corners were stored transformed.
        usize const quadCount = known->quadCount;
        usize const vertexCount = quadCount * 4;
        VGVertex* const vertices = m_batch.m_vertices.AppendUninitialized(vertexCount);
        // Indices are requested only once the vertices are there, so `to` being set means both
        // arrays have their space.
        u32* const to = vertices != nullptr ? m_batch.m_indices.AppendUninitialized(quadCount * 6) : nullptr;
        if (to != nullptr)
        {
            ExpandGlyphQuads(vertices, m_glyphQuads.Data() + known->quadFirst, quadCount);
            WriteQuadIndices(to, u32(first), quadCount);
        }
        else if (vertices != nullptr)
        {
            // Out of memory: leave what a value-initialising resize would have.
            for (usize i = 0; i < vertexCount; ++i)
                vertices[i] = VGVertex();
        }
        else
            m_batch.m_indices.Resize(firstIndex + quadCount * 6);
        if (IsDistanceField(atlas))
            SetDrawMode(VGDrawMode::Plain);
        return;
    }
    Color const shown = ApplyOpacity(color);
    bool const distanceField = IsDistanceField(atlas);
    bool placedAll = true;
    EmitGlyphPasses(atlas, shown,
                    [&](Float2 offset, Color passColor, f32 p0, f32 p1)
                    {
                        for (GlyphPosition const& glyph : glyphs)
                        {
                            // A copy made for each glyph: the shaped position already includes all
                            // earlier advances, so whatever GetGlyphQuad does to the pen is
                            // dropped.
                            float penX = originX + glyph.x + glyph.offsetX;
                            GlyphQuad quad;
                            if (atlas.GetGlyphQuad(glyph.glyphIndex, penX, originY + glyph.y + glyph.offsetY, quad))
                                EmitGlyphPassQuad(quad, offset, passColor, p0, p1, distanceField);
                            else
                                placedAll = false;
                        }
                    });
    EndText(atlas, first);
    // A glyph the atlas lacked might be there later: such a run is not kept.
    if (!placedAll)
        return;
    // A known entry whose state no longer matches is refilled in its slot, so an animated run does
    // not use up a new one each frame.
    if (known == nullptr)
    {
        // Done before the slot number is taken, since forgetting empties the slots. No entry is
        // held at this point, so no pointer is left dangling.
        if (m_glyphRuns.Size() >= kMaxGlyphRuns)
            ForgetGlyphRuns();
        slot = u32(m_glyphRunSlots.Size());
        m_glyphRunSlots.PushBack(GlyphRunEntry());
        if (m_glyphRunSlots.Size() != usize(slot) + 1)
            return;
        m_glyphRuns.InsertOrAssign(GlyphRunKey(glyphs.Data(), font), slot);
        // Fetched after the push, which may have moved the entries.
        known = &m_glyphRunSlots[slot];
    }
    // Refilled: every handle to the old fill lapses.
    known->stamp = ++m_glyphRunStamp;
    // The address is kept for comparison only. The places are copied, so a later change to the
    // caller's array can be detected.
    known->glyphs = glyphs.Data();
    known->places.Clear();
    for (GlyphPosition const& glyph : glyphs)
        known->places.PushBack({glyph.glyphIndex, glyph.x, glyph.y, glyph.offsetX, glyph.offsetY});
    known->font = font;
    known->atlas = &atlas;
    known->image = image;
    known->pixels = pixels;
    known->atlasWidth = atlas.Width();
    known->atlasHeight = atlas.Height();
    known->originX = originX;
    known->originY = originY;
    known->color = color;
    // The kept corners are already transformed, so they are valid for this one transform only.
    known->transform = m_state.transform;
    known->opacity = m_state.opacity;
    known->effects = m_state.textEffects;
    known->effectsOnly = m_state.textEffectsOnly;
    // A run that could not be kept whole is withdrawn: its room is given back, its key removed and
    // the handle reset. The text itself is already in the batch, so only the next draw pays for
    // it.
    if (!KeepGlyphQuads(*known, first, firstIndex, glyphs.Size()) || known->places.Size() != glyphs.Size())
    {
        known->stamp = 0;
        LeaveGlyphQuadRoom(*known);
        m_glyphRuns.Remove(GlyphRunKey(glyphs.Data(), font));
        if (handle != nullptr)
            handle->Reset();
        return;
    }
    if (handle != nullptr)
    {
        handle->m_context = m_serial;
        handle->m_slot = slot;
        handle->m_stamp = known->stamp;
        handle->m_quadFirst = known->quadFirst;
        handle->m_quadCount = known->quadCount;
    }
}

// Returns the glyphs from the cache, shaping them on a miss, and sets `width` only on success. The
// pointer leads into the cache and should be used before the next call, which may clear or
// overwrite entries. Null tells the caller to fall back to unshaped drawing.
Array<GlyphPosition> const* VGContext::ShapedText(TextView text, CachedFont* font, float& width)
{
    if (font == nullptr || font->shaper == nullptr || text.IsEmpty() || font->font == nullptr)
        return nullptr;
    u64 const key = ShapedTextKey(text, font);
    if (ShapedTextEntry const* entry = m_shapedText.Find(key))
    {
        // Face and atlas are compared as well, because a CachedFont at the same address may have
        // been given others since.
        if (entry->font == font && entry->face == font->font && entry->atlas == font->atlas && entry->text == text)
        {
            width = entry->width;
            return &entry->glyphs;
        }
    }
    if (m_shapedText.Size() >= kMaxShapedTexts)
        m_shapedText.Clear();
    ShapedTextEntry entry;
    // Shaped at the origin, so one entry serves every position; DrawGlyphRun adds the baseline
    // later.
    core::Result<float, core::ErrorCode> const shaped =
        font->shaper->ShapeText(*font->font, text, 0.0f, 0.0f, entry.glyphs);
    if (!shaped)
        return nullptr;
    ++m_shapedTextCount;
    entry.text = core::BasicString<char8_t>(text);
    entry.font = font;
    entry.face = font->font;
    entry.atlas = font->atlas;
    entry.width = shaped.Value();
    // A stale entry, or another string with the same key, is replaced here.
    ShapedTextEntry& stored = m_shapedText.InsertOrAssign(key, std::move(entry));
    width = stored.width;
    return &stored.glyphs;
}

// With a null shaper or a failed shaping, the text is still drawn, one glyph per codepoint from
// the atlas.
void VGContext::DrawText(TextView text, CachedFont* font, Float2 baseline, Color color)
{
    if (font == nullptr || m_fontService == nullptr)
        return;
    float width = 0.0f;
    if (Array<GlyphPosition> const* glyphs = ShapedText(text, font, width))
    {
        DrawPositionedGlyphs(*glyphs, font, baseline.x, baseline.y, color);
        return;
    }
    if (image::ImageData const* image = m_fontService->GetAtlasTexture(font))
        DrawText(text, font->atlas, image, baseline, color);
}

void VGContext::DrawText(TextView text, float pixelSize, Float2 baseline, Color color)
{
    if (text.IsEmpty() || m_fontService == nullptr)
        return;
    if (CachedFont* font = m_fontService->GetFont(pixelSize))
        DrawText(text, font, baseline, color);
}

void VGContext::DrawText(TextView text, IFont const* font, IFontAtlas const* atlas, image::ImageData const* atlasImage,
                         Rectangle box, TextAlignment alignment, Color color)
{
    DrawText(text, font, atlas, atlasImage, box, alignment, VerticalAlignment::Middle, color);
}

void VGContext::DrawText(TextView text, IFont const* font, IFontAtlas const* atlas, image::ImageData const* atlasImage,
                         Rectangle box, TextAlignment alignment, VerticalAlignment vertical, Color color)
{
    if (text.IsEmpty() || font == nullptr)
        return;
    // This form has no shaper, so the width is measured by the font itself to go with unshaped
    // drawing.
    f32 const width = font->MeasureString(text);
    DrawText(text, atlas, atlasImage, {PlaceX(box, width, alignment), PlaceBaseline(box, font->Metrics(), vertical)},
             color);
}

void VGContext::DrawText(TextView text, CachedFont* font, Rectangle box, TextAlignment alignment,
                         VerticalAlignment vertical, Color color)
{
    if (font == nullptr || m_fontService == nullptr)
        return;
    image::ImageData const* image = m_fontService->GetAtlasTexture(font);
    if (image == nullptr)
        return;
    float width = 0.0f;
    if (Array<GlyphPosition> const* glyphs = ShapedText(text, font, width))
    {
        // ShapedText returns glyphs only if font->font is set, so it needs no test of its own
        // here.
        f32 const baseline = PlaceBaseline(box, font->font->Metrics(), vertical);
        DrawPositionedGlyphs(*glyphs, font, PlaceX(box, width, alignment), baseline, color);
        return;
    }
    // The glyphs can be missing because of a null face, so it is tested again before measuring.
    if (text.IsEmpty() || font->font == nullptr)
        return;
    width = font->font->MeasureString(text);
    DrawText(text, font->atlas, image,
             {PlaceX(box, width, alignment), PlaceBaseline(box, font->font->Metrics(), vertical)}, color);
}

// Wrapped text is shaped on every call and does not enter the shaped-text cache. The glyphs live
// in a local array whose address may recur with other content, which the comparison of places in
// DrawGlyphRun catches.
void VGContext::DrawTextWrapped(TextView text, CachedFont* font, Float2 topLeft, float maxWidth, Color color,
                                TextAlignment alignment)
{
    if (text.IsEmpty() || font == nullptr || font->shaper == nullptr || font->font == nullptr ||
        m_fontService == nullptr || m_fontService->GetAtlasTexture(font) == nullptr)
        return;
    Array<GlyphPosition> glyphs;
    float height = 0.0f;
    if (font->shaper->ShapeTextWrapped(*font->font, text, maxWidth, glyphs, height) != core::ErrorCode::Ok)
        return;
    if (alignment != TextAlignment::Left)
        ApplyLineAlignment(glyphs, maxWidth, alignment);
    // Adding the ascent puts the top of the first line, not its baseline, at topLeft.
    DrawPositionedGlyphs(glyphs, font, topLeft.x, topLeft.y + font->font->Metrics().ascent, color);
}

// Only the box's corner and width count; its height neither clips nor moves the text.
void VGContext::DrawTextWrapped(TextView text, CachedFont* font, Rectangle box, Color color, TextAlignment alignment)
{
    DrawTextWrapped(text, font, {box.x, box.y}, box.width, color, alignment);
}

// Shifts each line as a whole within `width`. The glyphs must come line by line, with the last one
// of a line ending it on the right.
void VGContext::ApplyLineAlignment(Array<GlyphPosition>& glyphs, float width, TextAlignment alignment)
{
    if (alignment != TextAlignment::Right && alignment != TextAlignment::Center)
        return;
    usize start = 0;
    while (start < glyphs.Size())
    {
        usize end = start + 1;
        // Lines are told apart by exact equality of y, so glyphs of one line must carry the very
        // same value.
        while (end < glyphs.Size() && glyphs[end].y == glyphs[start].y)
            ++end;
        GlyphPosition const& last = glyphs[end - 1];
        // With width 200 and a last glyph at 150 with advance 10, the slack is 40: the line moves
        // by 40 to the right edge or by 20 to the centre. An overlong line has negative slack and
        // moves left.
        f32 const slack = width - (last.x + last.advance);
        f32 const shift = alignment == TextAlignment::Right ? slack : slack * 0.5f;
        if (shift != 0.0f)
            for (usize i = start; i < end; ++i)
                glyphs[i].x += shift;
        start = end;
    }
}

// The height is that of one line, whatever the text holds, even when it is empty.
Float2 VGContext::MeasureText(TextView text, IFont const* font)
{
    if (font == nullptr)
        return {};
    return {font->MeasureString(text), font->Metrics().lineHeight};
}

f32 VGContext::MeasureTextWidth(TextView text, IFont const* font)
{
    return font == nullptr ? 0.0f : font->MeasureString(text);
}

// Uses the same shaping call as DrawTextWrapped, so the height belongs to the line breaks drawn
// for the same maxWidth. Empty text, a missing part of the font or failed shaping gives 0.
f32 VGContext::MeasureTextWrapped(TextView text, CachedFont* font, float maxWidth)
{
    if (text.IsEmpty() || font == nullptr || font->shaper == nullptr || font->font == nullptr)
        return 0.0f;
    Array<GlyphPosition> glyphs;
    float height = 0.0f;
    if (font->shaper->ShapeTextWrapped(*font->font, text, maxWidth, glyphs, height) != core::ErrorCode::Ok)
        return 0.0f;
    return height;
}

} // namespace foundation::vg
