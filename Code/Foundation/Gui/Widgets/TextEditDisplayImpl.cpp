// How an editable text is shown: the shown string (composition spliced in,
// or masked), model and display offsets, the caret and its blinking, the
// input-method area, and painting.
#include "Foundation/Fonts/Interfaces.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/NodeBox.h"
#include "Foundation/Gui/Widgets/TextEditBase.h"
#include "Foundation/Vg/Context.h"

namespace foundation::gui
{

namespace
{
// Keeps two byte-offset spaces in step: the model's text and m_shownText, the string that is laid
// out. Synced rebuilds the shown string from the model, the composition or the mask, and the
// offset conversions give right answers only while the two agree. A pointer hit goes from point to
// layout to ModelOffset, while carets, selections and the input-method area go through
// DisplayOffset or DisplayCaret to the layout and are then moved by TextOrigin. EditLayout,
// TextOrigin and KeepCaretInView are supplied by the derived widgets. Update flips the blink flag
// that OnDraw reads.
constexpr f32 kTextEditCaretWidth = 1.5f;

// Lead bytes only: continuation bytes are never cluster starts.
bool TextEditClusterStart(core::StringView text, u64 offset)
{
    // The offset must be below text.Size(), because the byte there is read before the boundary
    // test.
    return (text[offset] & 0xC0) != 0x80 && IsGraphemeBoundary(text, offset);
}

bool TextEditAtlasHas(fonts::IFontAtlas const& atlas, core::StringView text)
{
    u64 at = 0;
    while (at < text.Size())
    {
        u64 length = 1;
        char32_t const code = detail::DecodeAt(text, at, length);
        int const glyph = atlas.GlyphFor(static_cast<int>(code));
        // Glyph 0 and negative results count as missing, so one such code point rejects the whole
        // text; an empty text passes.
        if (glyph <= 0 || !atlas.Contains(glyph))
            return false;
        at += length;
    }
    return true;
}
} // namespace

void TextEditBase::Synced()
{
    core::StringView const text = m_model.GetText();
    if (Composing())
    {
        TextRange const selection = m_model.GetSelection();
        // The composition replaces the selected text in the shown string only; the model keeps its
        // text until the composition is committed elsewhere.
        core::String shown(text.SubStr(0, selection.begin));
        shown.Append(m_composition.View());
        shown.Append(text.SubStr(selection.end, text.Size() - selection.end));
        m_shownText.SetString(shown);
    }
    else if (IsMasked())
    {
        core::String shown;
        for (u64 i = 0; i < text.Size(); ++i)
        {
            // One mask per grapheme cluster, not per byte or code point, which is the same count
            // DisplayOffset and ModelOffset rely on.
            if (TextEditClusterStart(text, i))
                shown.Append(m_mask.View());
        }
        m_shownText.SetString(shown);
    }
    else
        m_shownText.SetString(text);
    bool const shown = !m_placeholder.IsEmpty() && text.IsEmpty();
    if (shown != m_placeholderShown)
    {
        m_placeholderShown = shown;
        MarkStyleStateDirty(StyleState::PlaceholderShown);
    }
    // Must follow SetString: the caret's place is read from the layout of the new shown text.
    ShowCaret();
    Invalidate();
}

u64 TextEditBase::DisplayOffset(u64 x) const
{
    core::StringView const text = m_model.GetText();
    if (IsMasked())
    {
        u64 clusters = 0;
        for (u64 i = 0; i < x && i < text.Size(); ++i)
        {
            if (TextEditClusterStart(text, i))
                ++clusters;
        }
        // Every cluster before x became one mask, so the result is a count times the mask's bytes.
        // With a 3-byte mask and clusters starting at bytes 0, 1 and 3, x = 3 has two clusters
        // before it and gives 6.
        return clusters * m_mask.Size();
    }
    if (Composing())
    {
        TextRange const selection = m_model.GetSelection();
        u64 const s = selection.begin;
        u64 const e = selection.end;
        if (x <= s)
            return x;
        // Offsets inside the replaced selection have no shown counterpart and collapse to its
        // start. With selection 1 to 3 and a 4-byte composition, 2 gives 1, 3 gives 5 and 4 gives
        // 6.
        if (x < e)
            return s;
        return x - e + s + m_composition.Size();
    }
    return x;
}

u64 TextEditBase::ModelOffset(u64 y) const
{
    core::StringView const text = m_model.GetText();
    if (IsMasked())
    {
        u64 const m = m_mask.Size();
        // The zero test guards the division below; anything within the first mask belongs to
        // offset 0.
        if (m == 0 || y < m || text.IsEmpty())
            return 0;
        // Rounds down to a whole mask, so an offset inside a mask's bytes maps to that cluster's
        // start. With 3-byte masks, 6 and 7 both want cluster 2.
        u64 const wanted = y / m;
        u64 clusters = 0;
        for (u64 i = 0; i < text.Size(); ++i)
        {
            if (TextEditClusterStart(text, i))
            {
                if (clusters == wanted)
                    return i;
                ++clusters;
            }
        }
        return text.Size();
    }
    if (Composing())
    {
        TextRange const selection = m_model.GetSelection();
        u64 const s = selection.begin;
        u64 const e = selection.end;
        u64 const c = m_composition.Size();
        if (y <= s)
            return y;
        if (y <= s + c)
            return s;
        // Undoes the shift in DisplayOffset. With selection 1 to 3 and a 4-byte composition, 6
        // gives 6 + 3 - 1 - 4 = 4; the test above keeps the unsigned subtraction from wrapping.
        return y + e - s - c;
    }
    return y;
}

u64 TextEditBase::DisplayCaret() const
{
    if (Composing())
    {
        u64 offset = 0;
        core::StringView const composition = m_composition.View();
        // m_compositionCursor counts code points while the layout wants bytes, so the composition
        // is walked. Cursor 1 before two 3-byte characters gives 3; a cursor past the end stops at
        // the composition's size.
        for (i32 k = 0; k < m_compositionCursor && offset < composition.Size(); ++k)
        {
            u64 length = 1;
            (void)detail::DecodeAt(composition, offset, length);
            offset += length;
        }
        return m_model.GetSelection().begin + (offset < composition.Size() ? offset : composition.Size());
    }
    return DisplayOffset(m_model.GetCaret());
}

bool TextEditBase::CaretUpstream() const
{
    return Composing() ? false : m_model.IsCaretUpstream();
}

LaidOutLine TextEditBase::LineAt(TextLayout const& layout, u64 displayOffset)
{
    if (layout.lines.IsEmpty())
        return LaidOutLine();
    return layout.lines[layout.LineOf(displayOffset)];
}

bool TextEditBase::ShownCaretPlaces::OffsetVisually(u64 offset, bool upstream, int direction, u64& outOffset,
                                                    bool& outUpstream) const
{
    TextLayout const& layout = m_widget.EditLayout();
    if (!layout.lines.IsEmpty())
    {
        u64 shown = 0;
        // The step is taken in the shown text, so bidirectional order and masks are respected; the
        // offset is converted on the way in and again on the way out.
        if (!layout.OffsetVisually(m_widget.DisplayOffset(offset), upstream, direction, shown, outUpstream))
            return false;
        outOffset = m_widget.ModelOffset(shown);
        return true;
    }
    // With no lines there is no visual order to follow, so the caret steps by graphemes in text
    // order, clamped to the text at both ends.
    core::StringView const text = m_widget.m_model.GetText();
    if (direction >= 0)
        outOffset = offset >= text.Size() ? text.Size() : NextGrapheme(text, offset);
    else
        outOffset = PrevGrapheme(text, offset < text.Size() ? offset : text.Size());
    outUpstream = false;
    return true;
}

bool TextEditBase::ShownCaretPlaces::IsRightToLeftAt(u64 offset) const
{
    TextLayout const& layout = m_widget.EditLayout();
    if (layout.lines.IsEmpty())
        return false;
    return LineAt(layout, m_widget.DisplayOffset(offset)).rtl;
}

u64 TextEditBase::OffsetAtPoint(core::Float2 point, bool* upstream) const
{
    core::Float2 const origin = TextOrigin(EditBounds());
    return ModelOffset(EditLayout().OffsetAt(core::Float2(point.x - origin.x, point.y - origin.y), upstream));
}

Rect TextEditBase::CaretRect() const
{
    core::Float2 const origin = TextOrigin(EditBounds());
    TextLayout const& layout = EditLayout();
    u64 const g = DisplayCaret();
    LaidOutLine const line = LineAt(layout, g);
    // An empty text may have no line, so the caret falls back to the font's line height at the top
    // of the text.
    f32 const height = line.height > 0.0f ? line.height : m_shownText.GetLineHeight();
    f32 const top = line.height > 0.0f ? line.top : 0.0f;
    f32 const x = layout.lines.IsEmpty() ? 0.0f : layout.CaretX(g, CaretUpstream());
    return Rect(origin.x + x, origin.y + top, kTextEditCaretWidth, height);
}

bool TextEditBase::GetFocusArea(Rect& rect) const
{
    rect = CaretRect();
    return true;
}

void TextEditBase::ShowCaret()
{
    // Runs before the focus test because an unfocused TextField resets its scroll there, and
    // before the area is read because scrolling moves the caret.
    KeepCaretInView();
    Rect rect;
    if (!IsFocused() || !GetFocusArea(rect))
        return;
    // Walks outwards through all ancestors, so the caret is also revealed when scroll containers
    // are nested.
    for (Node* ancestor = GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent())
    {
        if (ancestor->IsScrollContainer())
            ancestor->ScrollIntoView(*this, rect, ScrollAlign::Nearest, ScrollBehavior::Instant);
    }
}

bool TextEditBase::GetTextInputArea(Rect& rect, f32& caretX) const
{
    TextLayout const& layout = EditLayout();
    core::Float2 const origin = TextOrigin(EditBounds());
    u64 const a = DisplayOffset(m_model.GetSelection().begin);
    u64 const b = Composing() ? a + m_composition.Size() : a;
    u64 const caret = DisplayCaret();
    LaidOutLine const line = LineAt(layout, caret);
    bool const lines = !layout.lines.IsEmpty();
    f32 const xa = lines ? layout.CaretX(a, false) : 0.0f;
    f32 const xb = lines ? layout.CaretX(b, false) : 0.0f;
    // Without a composition both ends coincide, and the minimum width of 1 keeps the area from
    // being empty.
    rect = Rect(origin.x + xa, origin.y + line.top, core::Max(xb - xa, 1.0f), line.height);
    caretX = origin.x + (lines ? layout.CaretX(caret, CaretUpstream()) : 0.0f);
    return true;
}

void TextEditBase::ResetBlink()
{
    m_caretOn = true;
    m_blinkElapsed = 0.0;
    Invalidate();
}

void TextEditBase::Update(double seconds)
{
    m_clock += seconds;
    // The model's clock advances even without focus; only the blinking below depends on it.
    m_model.SetTime(m_clock);
    if (!IsFocused())
        return;
    m_blinkElapsed += seconds;
    if (m_blinkElapsed >= 0.5)
    {
        // Subtracting the half second instead of clearing keeps the remainder: 0.48 + 0.04 leaves
        // 0.02, so the rhythm does not drift with the frame rate.
        m_blinkElapsed -= 0.5;
        m_caretOn = !m_caretOn;
        Invalidate();
    }
}

bool TextEditBase::BlinkStep(core::Duration elapsed)
{
    if (!IsFocused())
    {
        // Clearing the flag together with the false result records that no blink is running once
        // focus is lost.
        m_blinking = false;
        return false;
    }
    Update(static_cast<double>(static_cast<f32>(static_cast<double>(elapsed) / 1e9)));
    return true;
}

void TextEditBase::OnTextStyleChange()
{
    TextStyle const& style = GetTextStyle();
    for (Text* text : {&m_shownText, &m_hintText})
    {
        text->SetFont(style.Font);
        text->SetFontSelection(GetFontService(), style.Family, style.Selection);
        text->SetDirection(TextDirectionFor());
        // Each text keeps its own vertical alignment; white space is not copied either, as the
        // derived constructors choose it.
        text->SetAlignment(style.AlignH, text->GetVAlign());
        text->SetLineHeight(style.LineHeightPixels());
    }
    m_shownText.SetColor(style.Color);
    m_shownText.SetLetterSpacing(style.LetterSpacing);
    m_shownText.SetBreakWords(style.BreakWords);
    m_caretColor = style.Color;
    fonts::CachedFont const* const font = style.Font;
    core::StringView mask = u8"\u00B7";
    // The bullet is used only with a loaded font whose atlas, if there is one, holds it; otherwise
    // the middle dot stands.
    if (font != nullptr && font->font != nullptr &&
        (font->atlas == nullptr || TextEditAtlasHas(*font->atlas, u8"\u2022")))
        mask = u8"\u2022";
    if (m_mask.View() != mask)
    {
        m_mask = core::String(mask);
        // The two masks differ in bytes, 3 for the bullet and 2 for the dot, so a masked string
        // must be rebuilt before offsets are multiplied by the new size.
        if (IsMasked())
            Synced();
    }
    KeepCaretInView();
}

void TextEditBase::OnDraw(DrawContext& ctx, Rect const& rect)
{
    (void)rect;
    Rect const bounds = EditBounds();
    // Widened by the caret's width so that a caret standing at the right edge is not cut off. The
    // pop at the end must be reached on every path.
    ctx.PushClip(Rect(bounds.x, bounds.y, bounds.width + kTextEditCaretWidth, bounds.height));
    bool const composing = Composing();
    if (m_model.GetText().IsEmpty() && !m_placeholder.IsEmpty() && !composing)
        m_hintText.Draw(ctx, PlaceholderBounds(bounds));
    else
    {
        TextLayout const& layout = EditLayout();
        core::Float2 const origin = TextOrigin(bounds);
        TextRange const selection = m_model.GetSelection();
        // Painted before the text so the glyphs stay on top; while composing, the selection is the
        // text being replaced and is not shown.
        if (IsFocused() && m_model.HasSelection() && !composing)
            DrawRange(ctx, layout, origin, DisplayOffset(selection.begin), DisplayOffset(selection.end), false);
        m_shownText.DrawLayout(ctx, layout, origin);
        if (composing)
        {
            u64 const start = DisplayOffset(selection.begin);
            DrawRange(ctx, layout, origin, start, start + m_composition.Size(), true);
        }
    }
    // A selection hides the caret, except while composing, when the caret marks the place inside
    // the composition.
    if (IsFocused() && m_caretOn && (!m_model.HasSelection() || composing))
    {
        NodeBox box;
        box.background = m_caretColor;
        GetPartStyle(u8"caret").Draw(ctx, CaretRect(), box);
    }
    ctx.PopClip();
}

void TextEditBase::DrawRange(DrawContext& ctx, TextLayout const& layout, core::Float2 origin, u64 start, u64 end,
                             bool composition) const
{
    u64 const count = layout.lines.Size();
    for (u64 i = 0; i < count; ++i)
    {
        LaidOutLine const& line = layout.lines[i];
        u64 const a = core::Max(start, line.start);
        u64 const b = core::Min(end, line.end);
        bool const continues = i + 1 < count && end > line.end && layout.lines[i + 1].start != line.end;
        // Skips lines outside the range, but keeps an empty overlap when the break after it is
        // selected, so blank lines show as selected too.
        if (a > b || (a == b && !continues))
            continue;
        layout.RangeOnLine(a, b, i, m_rangeScratch);
        if (!composition && continues)
        {
            f32 const x = layout.CaretXOnLine(line.end, i, true);
            // A 4-pixel tail stands for the selected line break, on the side where the line ends:
            // left for right-to-left lines.
            m_rangeScratch.PushBack(line.rtl ? core::Float2(x - 4.0f, x) : core::Float2(x, x + 4.0f));
        }
        for (core::Float2 const& span : m_rangeScratch)
        {
            if (composition)
                ctx.VG().FillRect(Rect(origin.x + span.x, origin.y + line.top + line.height - 1.0f, span.y - span.x,
                                       1.0f),
                                  m_shownText.GetColor());
            else
            {
                NodeBox box;
                box.background = m_selectionColor;
                GetPartStyle(u8"selection").Draw(
                    ctx, Rect(origin.x + span.x, origin.y + line.top, span.y - span.x, line.height), box);
            }
        }
    }
}

} // namespace foundation::gui
