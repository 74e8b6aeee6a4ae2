// The one-line and the multi-line text edits: layout, placement, scrolling
// that keeps the caret in view, natural size, and the text area's lines.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Widgets/TextField.h"

namespace foundation::gui
{

namespace
{
// Gives the two text edits their geometry: TextField lays out one unwrapped line and scrolls
// sideways, TextArea wraps at its content width and scrolls vertically. Each supplies EditLayout,
// TextOrigin and KeepCaretInView, which the shared edit code uses to place carets, hit-test points
// and paint. The scroll offset is changed by KeepCaretInView, and in the area also by the wheel,
// and TextOrigin turns it into a shift of the text. TextArea also lends its model a ShownLines
// object, so that line moves follow the wrapped layout instead of the raw text.
constexpr f32 kTextFieldDefaultLine = 20.0f;
} // namespace

// ---- TextField ----

TextField::TextField()
{
    SetTag(u8"textfield");
    m_shownText.SetWhiteSpace(TextWhiteSpace::Pre);
    m_shownText.SetAlignment(TextHAlign::Start, TextVAlign::Middle);
    m_hintText.SetAlignment(TextHAlign::Start, TextVAlign::Middle);
    {
        // Inside this scope the alignment is a style write and does not pin its slots, so later
        // style passes can still change it.
        StyleWriteScope const scope(*this);
        SetTextAlignment(TextHAlign::Start, TextVAlign::Middle);
    }
    OnCommand(u8"text.submit", [this](CommandEvent&) { Submit(); }, CommandPhase::Bubble);
}

TextField::~TextField() = default;

core::TypeInfo const& TextField::StaticType()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid and the base type is ready whenever it is needed.
    static core::TypeData const data = []
    {
        core::TypeBuilder<TextField> builder("TextField", "rtti::gui", &TextEditBase::StaticType());
        builder.Attribute("accessRole", core::String(u8"textbox"));
        builder.creator = core::TypeBuilder<TextField>::Creator();
        builder.AccessorProperty<&TextField::IsPassword, &TextField::SetPassword>("password")
            .PropAttribute("css", core::String(u8"password"))
            .PropAttribute("access", core::String(u8"secret"));
        builder.Method<&ElementCast<TextField>, TextField, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

void TextField::SetPassword(bool password)
{
    if (m_password == password)
        return;
    // Set before Synced, which asks IsMasked whether to build masks or plain text.
    m_password = password;
    m_model.SetCopyAllowed(!password);
    Synced();
}

f32 TextField::View(Rect const& editBounds)
{
    // The 1.5 must match the caret width used for drawing: a width of 100 leaves 98.5 for text,
    // with room for a caret at its end.
    return core::Max(editBounds.width - 1.5f, 0.0f);
}

bool TextField::RunsRightToLeft(TextLayout const& layout) const
{
    // An empty field has no line to ask, so the node's own direction decides.
    return layout.lines.IsEmpty() ? IsRightToLeft() : layout.lines[0].rtl;
}

f32 TextField::Slack(TextLayout const& layout, f32 free) const
{
    // With 60 free, Center gives 30 and Right 60; Start gives 0 in left-to-right text and 60 in
    // right-to-left text, and End the reverse. Left takes the default.
    switch (m_shownText.GetHAlign())
    {
    case TextHAlign::Center: return free / 2.0f;
    case TextHAlign::Right: return free;
    case TextHAlign::Start: return RunsRightToLeft(layout) ? free : 0.0f;
    case TextHAlign::End: return RunsRightToLeft(layout) ? 0.0f : free;
    default: break;
    }
    return 0.0f;
}

f32 TextField::ScrollFromLeft(TextLayout const& layout, f32 view) const
{
    f32 const maxScroll = core::Max(layout.size.x - view, 0.0f);
    // Clamped on reading, since the text may have become shorter after m_scrollX was stored.
    f32 const s = core::Min(core::Max(m_scrollX, 0.0f), maxScroll);
    // m_scrollX counts from the edge where the text starts, so 0 shows the beginning in both
    // directions. With 300 of text in a view of 100, right-to-left text at scroll 50 has its
    // window at 200 - 50 = 150.
    return RunsRightToLeft(layout) ? maxScroll - s : s;
}

TextLayout const& TextField::EditLayout() const
{
    return m_shownText.LayoutFor(Rect());
}

core::Float2 TextField::TextOrigin(Rect editBounds) const
{
    // Origin is used here for the vertical place; the rect has no width because the horizontal
    // place is worked out below.
    core::Float2 const origin = m_shownText.Origin(Rect(editBounds.x, editBounds.y, 0.0f, editBounds.height));
    TextLayout const& layout = EditLayout();
    f32 const width = layout.size.x;
    f32 const view = View(editBounds);
    // Text that fits is aligned in the free width and ignores the scroll; wider text ignores the
    // alignment.
    if (width <= view)
        return core::Float2(origin.x + Slack(layout, view - width), origin.y);
    return core::Float2(origin.x - ScrollFromLeft(layout, view), origin.y);
}

void TextField::KeepCaretInView()
{
    // Without focus the field returns to the start of its text.
    if (!IsFocused())
    {
        if (m_scrollX != 0.0f)
        {
            m_scrollX = 0.0f;
            Invalidate();
        }
        return;
    }
    TextLayout const& layout = EditLayout();
    f32 const view = View(EditBounds());
    f32 const x = layout.lines.IsEmpty() ? 0.0f : layout.CaretX(DisplayCaret(), false);
    f32 const maxScroll = core::Max(layout.size.x - view, 0.0f);
    f32 left = ScrollFromLeft(layout, view);
    // Moves the window only as far as needed. With a view of 100 at 0, a caret at 130 moves it to
    // 30, and a later caret at 20 moves it to 20.
    if (x - left > view)
        left = x - view;
    left = core::Min(x, left);
    // Closes the gap that deleting text would leave at the end, and gives 0 when everything fits.
    left = core::Min(core::Max(left, 0.0f), maxScroll);
    // The inverse of ScrollFromLeft: the window's left edge becomes a distance from the starting
    // edge again.
    f32 const scroll = RunsRightToLeft(layout) ? maxScroll - left : left;
    if (scroll != m_scrollX)
    {
        m_scrollX = scroll;
        Invalidate();
    }
}

core::Float2 TextField::MeasureContent(core::Float2 available)
{
    (void)available;
    // The width does not depend on the text, so typing never changes the natural size.
    return core::Float2(160.0f, m_shownText.HasFont() ? m_shownText.GetLineHeight() : kTextFieldDefaultLine);
}

f32 TextField::BaselineAt(core::Float2 size) const
{
    Thickness const chrome = GetChrome();
    // The content box for the size passed in, not the current bounds; chrome larger than the size
    // gives an empty box instead of a negative one.
    Rect const box(chrome.left, chrome.top, core::Max(size.x - chrome.left - chrome.right, 0.0f),
                   core::Max(size.y - chrome.top - chrome.bottom, 0.0f));
    return m_shownText.FirstBaseline(box);
}

// ---- TextArea ----

TextArea::TextArea()
{
    SetTag(u8"textarea");
    SetKeyContext(u8"textinput multiline");
    m_shownText.SetWhiteSpace(TextWhiteSpace::PreWrap);
    m_hintText.SetWhiteSpace(TextWhiteSpace::Normal);
    m_model.SetMultiline(true);
    // The model is handed a pointer to a member of this object, so the destructor has to take it
    // back.
    m_model.SetLines(&m_shownLines);
    OnCommand(u8"text.submit", [this](CommandEvent&) { Submit(); }, CommandPhase::Bubble);
}

TextArea::~TextArea()
{
    // m_shownLines is destroyed before the base class and its m_model, so the model must let go of
    // it first.
    m_model.SetLines(nullptr);
}

core::TypeInfo const& TextArea::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<TextArea> builder("TextArea", "rtti::gui", &TextEditBase::StaticType());
        builder.Attribute("accessRole", core::String(u8"textarea"));
        builder.creator = core::TypeBuilder<TextArea>::Creator();
        builder.AccessorProperty<&TextArea::GetRows, &TextArea::SetRows>("rows").PropAttribute("css", core::String(u8"rows"));
        builder.Method<&ElementCast<TextArea>, TextArea, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

void TextArea::SetRows(int rows)
{
    m_rows = rows < 2 ? 1 : rows;
    // The row count feeds MeasureContent: 3 rows of 20 ask for a height of 60.
    RequestLayout();
}

f32 TextArea::LineHeight() const
{
    return m_shownText.HasFont() ? m_shownText.GetLineHeight() : kTextFieldDefaultLine;
}

core::Float2 TextArea::MeasureText(f32 width) const
{
    f32 const line = LineHeight();
    // Nothing can be measured without text or a font, yet the result still has the height of one
    // line.
    if (m_shownText.IsEmpty() || !m_shownText.HasFont())
        return core::Float2(0.0f, line);
    core::Float2 const size = m_shownText.MeasureWrapped(width);
    return core::Float2(size.x, core::Max(line, size.y));
}

core::Float2 TextArea::MeasureContent(core::Float2 available)
{
    (void)available;
    return core::Float2(240.0f, static_cast<f32>(m_rows) * LineHeight());
}

f32 TextArea::BaselineAt(core::Float2 size) const
{
    Thickness const chrome = GetChrome();
    TextLayout const& layout = m_shownText.LayoutFor(Rect(0.0f, 0.0f, core::Max(size.x - chrome.left - chrome.right, 0.0f), 0.0f));
    f32 const first = layout.lines.IsEmpty() ? 0.0f : layout.lines[0].baseline;
    return chrome.top + first - m_scrollY;
}

TextLayout const& TextArea::EditLayout() const
{
    // The width alone decides the wrapping. It comes from the content bounds, so a change of width
    // moves the line breaks.
    return m_shownText.LayoutFor(Rect(0.0f, 0.0f, GetContentBounds().width, 0.0f));
}

core::Float2 TextArea::TextOrigin(Rect editBounds) const
{
    return core::Float2(editBounds.x, editBounds.y - m_scrollY);
}

void TextArea::KeepCaretInView()
{
    TextLayout const& layout = EditLayout();
    f32 const viewH = GetContentBounds().height;
    LaidOutLine const line = LineAt(layout, DisplayCaret());
    f32 const top = line.top;
    f32 const bottom = top + line.height;
    f32 s = m_scrollY;
    // Scrolls down just enough: with a view of 60 at 0, a line from 80 to 100 gives 40.
    if (bottom - s > viewH)
        s = bottom - viewH;
    // Applied after the bottom test, so the top wins when the line is taller than the view.
    s = core::Min(top, s);
    s = core::Min(layout.size.y - viewH, s);
    // Comes last because the limit above is negative when the text is shorter than the view.
    s = core::Max(s, 0.0f);
    if (s != m_scrollY)
    {
        m_scrollY = s;
        Invalidate();
    }
}

void TextArea::OnMouseWheel(WheelEvent const& event)
{
    TextLayout const& layout = EditLayout();
    f32 const viewH = GetContentBounds().height;
    f32 const maxScroll = core::Max(layout.size.y - viewH, 0.0f);
    // One wheel unit moves three lines, and a positive delta scrolls towards the top. With lines
    // of 20, a delta of -1 adds 60, within the limits.
    f32 const s = core::Min(core::Max(m_scrollY - 3.0f * LineHeight() * event.m_delta.y, 0.0f), maxScroll);
    // At a limit nothing moves and the event is not marked as stopped.
    if (s == m_scrollY)
        return;
    m_scrollY = s;
    event.m_stopped = true;
    Invalidate();
}

TextRange TextArea::ShownLines::LineAt(u64 offset) const
{
    TextLayout const& layout = m_area.EditLayout();
    if (layout.lines.IsEmpty())
        return TextRange{0, 0};
    // The model speaks in its own offsets and the layout in shown ones, so they are converted here
    // and back in the result.
    u64 const index = layout.LineOf(m_area.DisplayOffset(offset));
    LaidOutLine const& line = layout.lines[index];
    u64 const far = layout.OffsetOnLine(index, 1e9f, nullptr);
    return TextRange{m_area.ModelOffset(line.start), m_area.ModelOffset(core::Max(line.start, far))};
}

u64 TextArea::ShownLines::OffsetByLines(u64 offset, int lines, float& goalX) const
{
    TextLayout const& layout = m_area.EditLayout();
    if (layout.lines.IsEmpty())
        return 0;
    u64 const d = m_area.DisplayOffset(offset);
    // A negative goalX means no column is set yet. It is filled from the caret and left for the
    // caller to pass again, so moving through a short line does not lose the column.
    if (goalX < 0.0f)
        goalX = layout.CaretX(d, false);
    i64 const target = static_cast<i64>(layout.LineOf(d)) + lines;
    if (target < 0)
        return 0;
    if (target >= static_cast<i64>(layout.lines.Size()))
        return m_area.m_model.GetText().Size();
    return m_area.ModelOffset(layout.OffsetOnLine(static_cast<u64>(target), goalX, nullptr));
}

int TextArea::ShownLines::LinesPerPage() const
{
    f32 const line = m_area.m_shownText.HasFont() ? m_area.m_shownText.GetLineHeight() : 0.0f;
    // Written as a negated comparison so that NaN is caught along with zero, before the division.
    if (!(line > 0.0f))
        return 1;
    f32 const lines = m_area.GetContentBounds().height / line;
    if (!(lines >= 1.0f))
        return 1;
    // Partly visible lines are dropped: 130 over 20 gives 6. The cap comes before the cast,
    // because converting a float too large for int is undefined.
    return lines > 1e6f ? 1000000 : static_cast<int>(lines);
}

} // namespace foundation::gui
