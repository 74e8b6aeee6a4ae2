/*
 * Draws laid-out text through the vector graphics context. Both Draw overloads find a layout and
 * an origin and hand them to DrawLayout, which paints in a fixed order: the effects of the runs,
 * their glyphs, the decoration boxes, then the icons. DrawRun serves both the effects pass and the
 * glyph pass, and the state pushed on the context tells it which one is running. Positions in the
 * layout are relative to the origin, which is added at drawing time.
 */
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/ResourceProvider.h"
#include "Foundation/Gui/Text/Text.h"
#include "Foundation/Profiler/ScopedProfile.h"
#include "Foundation/Vg/Context.h"
#include "Foundation/Vg/Svg/Renderer.h"

namespace foundation::gui
{

using core::f32;
using core::u64;

namespace
{

bool ShowsEffects(vg::TextEffects const& effects)
{
    bool const outline = effects.outlineWidth > 0.0f && effects.outlineColor.a > 0.0f;
    // A shadow with neither offset nor blur does not count, whatever its alpha.
    bool const shadow = effects.shadowColor.a > 0.0f &&
                        (effects.shadowOffset.x != 0.0f || effects.shadowOffset.y != 0.0f || effects.shadowBlur > 0.0f);
    bool const glow = effects.glowRadius > 0.0f && effects.glowColor.a > 0.0f;
    return outline || shadow || glow;
}

bool IsSvgPath(core::StringView path)
{
    if (IsSvgDataUrl(path))
        return true;
    // Asks for at least one character before the four of the suffix, and keeps the subtraction
    // below from wrapping on short paths.
    if (path.Size() < 5)
        return false;
    core::StringView const tail = path.SubStr(path.Size() - 4, 4);
    return tail == core::StringView(u8".svg") || tail == core::StringView(u8".SVG");
}

} // namespace

void Text::Draw(DrawContext& context, core::Float2 position) const
{
    if (!HasFont() || IsEmpty())
        return;
    DrawLayout(context, LayoutAt(0.0f), position);
}

void Text::Draw(DrawContext& context, core::Rectangle const& rect) const
{
    if (!HasFont() || IsEmpty())
        return;
    // One look-up: the origin is the layout's.
    TextLayout const& layout = LayoutFor(rect);
    DrawLayout(context, layout, OriginOf(layout, rect));
}

void Text::DrawLayout(DrawContext& context, TextLayout const& layout, core::Float2 origin) const
{
    profiler::ScopedProfile const scope("GUI.Draw.Text");
    Sync();
    vg::VGContext& vg = context.VG();
    bool const effectsPass = m_effectRuns;
    if (effectsPass)
    {
        // Read before any run sets its own effects, so each run is layered over the context's
        // effects and not over those of the run before. Drawing all effects ahead of all glyphs
        // keeps one run's shadow or glow from covering its neighbour's letters.
        vg::TextEffects const base = vg.GetTextEffects();
        vg.PushState();
        vg.SetTextEffectsOnly(true);
        for (LaidOutGlyphs const& glyphs : layout.glyphRuns)
        {
            // A run index that is negative or past the document's runs falls back to the context's
            // own effects.
            bool const ownRun = glyphs.run >= 0 && static_cast<u64>(glyphs.run) < m_document.runs.Size();
            vg::TextEffects const effects =
                ownRun ? m_document.runs[static_cast<u64>(glyphs.run)].EffectsOver(base) : base;
            if (!ShowsEffects(effects))
                continue;
            vg.SetTextEffects(effects);
            DrawRun(context, glyphs, origin);
        }
        // The glyphs go plain over their effects.
        vg.PopState();
        // Clearing happens inside a second pushed state, so the caller gets its effects back at
        // the last PopState.
        vg.PushState();
        vg.ClearTextEffects();
    }
    // Each run's kept quads are asked for while the one before is drawn.
    u64 const runs = layout.glyphRuns.Size();
    for (u64 i = 0; i < runs; ++i)
    {
        if (i + 1 < runs)
            vg.PrefetchGlyphRun(layout.glyphRuns[i + 1].drawn);
        DrawRun(context, layout.glyphRuns[i], origin);
    }
    if (effectsPass)
        vg.PopState();
    for (LaidOutBox const& box : layout.decorations)
        vg.FillRect(core::Rectangle(origin.x + box.x, origin.y + box.y, box.width, box.height), box.color);
    if (m_resources == nullptr)
        return;
    for (LaidOutBox const& box : layout.icons)
    {
        if (box.run < 0 || static_cast<u64>(box.run) >= m_document.runs.Size())
            continue;
        core::StringView const path = m_document.runs[static_cast<u64>(box.run)].icon.View();
        core::Rectangle const dest(origin.x + box.x, origin.y + box.y, box.width, box.height);
        if (IsSvgPath(path))
        {
            // An SVG that yields no document draws nothing; it is not tried as a bitmap.
            if (vg::svg::SVGDocument const* document = m_resources->Svg(path))
                vg::svg::SVGRenderer::Render(vg, *document, dest, {});
        }
        else if (image::ImageData const* image = m_resources->LoadImage(path))
        {
            vg.DrawImage(image, dest);
        }
    }
}

void Text::DrawRun(DrawContext& context, LaidOutGlyphs const& run, core::Float2 origin) const
{
    vg::VGContext& vg = context.VG();
    if (run.unshaped)
    {
        Sync();
        if (run.start > run.end || run.end > m_plain.Size() || run.font == nullptr || vg.FontService() == nullptr)
            return;
        // An unshaped run has no glyphs of its own, just a byte range of m_plain, so it is shaped
        // here, or drawn straight from the font's atlas when shaping gives nothing. Its pen needs
        // run.x and the baseline added, while shaped glyphs below already hold positions within
        // the layout.
        core::StringView const text = m_plain.View().SubStr(run.start, run.end - run.start);
        core::Float2 const pen(origin.x + run.x, origin.y + run.baseline);
        f32 width = 0.0f;
        if (core::Array<fonts::GlyphPosition> const* glyphs = vg.ShapedText(text, run.font, width))
            vg.DrawPositionedGlyphs(*glyphs, run.font, pen.x, pen.y, run.color);
        else if (image::ImageData const* atlas = vg.FontService()->GetAtlasTexture(run.font))
            vg.DrawText(text, run.font->atlas, atlas, pen, run.color);
        return;
    }
    if (run.syntheticItalic)
    {
        // Slant about the baseline: x moves right by 0.2 (B - y).
        vg.PushState();
        core::Float4x4 transform = vg.GetTransform();
        f32 const baseline = run.baseline + origin.y;
        for (int c = 0; c < 4; ++c)
        {
            // Row 0 is the image of the x axis and is not changed by the loop, so both lines use
            // its old value. With the baseline at 100, a point at y 80 moves right by 4, one at y
            // 110 moves left by 2, and one on the baseline stays.
            transform.m[4 + c] -= 0.2f * transform.m[c];
            transform.m[12 + c] += 0.2f * baseline * transform.m[c];
        }
        vg.SetTransform(transform);
    }
    vg.DrawPositionedGlyphs(run.glyphs, run.font, origin.x, origin.y, run.color, run.drawn);
    // Bold is imitated by drawing the glyphs again slightly to the right: 2 units at size 48, and
    // never less than 0.5, as at size 12. The effects pass skips the second copy.
    if (run.syntheticBold && !vg.TextEffectsOnly())
    {
        f32 const shift = run.size / 24.0f > 0.5f ? run.size / 24.0f : 0.5f;
        vg.DrawPositionedGlyphs(run.glyphs, run.font, origin.x + shift, origin.y, run.color);
    }
    if (run.syntheticItalic)
        vg.PopState();
}

} // namespace foundation::gui
