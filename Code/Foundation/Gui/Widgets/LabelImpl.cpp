// Labels and the drag preview built on them.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Widgets/Label.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Input/Tooltip.h"

namespace foundation::gui
{

namespace
{
// Shows one text and keeps two forms of it: m_rawText as it was given and m_text as it is
// displayed. SetText derives the second from the first, through ParseMnemonic when the label
// captions another widget and is not rich; SetFor runs it again from the raw form. Measuring and
// drawing first call SyncServices, and drawing also brings the mnemonic underline up to date.
// Mouse handlers look up links in rich text, while OnActivate hands focus to the captioned widget.
// RichText is the same label switched to rich mode on construction.
bool IsContinuation(char8_t c)
{
    return c >= 0x80 && c <= 0xBF;
}

// One character from text[at]; its length goes to length. Bad forms give
// U+FFFD, ending before the bad byte.
char32_t DecodeMnemonic(core::StringView text, usize at, usize& length)
{
    // The caller must pass an index inside the text; only the bytes after this one are checked
    // against the end.
    char8_t const lead = text[at];
    usize extra = 0;
    char32_t code = 0;
    if (lead < 0x80)
    {
        length = 1;
        return lead;
    }
    if (lead >= 0xC0 && lead <= 0xDF)
    {
        extra = 1;
        code = lead & 0x1F;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        extra = 2;
        code = lead & 0x0F;
    }
    else if (lead >= 0xF0 && lead <= 0xF7)
    {
        extra = 3;
        code = lead & 0x07;
    }
    else
    {
        length = 1;
        return 0xFFFD;
    }
    for (usize k = 1; k <= extra; ++k)
    {
        // Only the bytes accepted so far are counted, so in E2 41 the length is 1 and the 41 is
        // read next as an ordinary "A".
        if (at + k >= text.Size() || !IsContinuation(text[at + k]))
        {
            length = k;
            return 0xFFFD;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x02 to 0x82 to 0x20AC.
        code = (code << 6) | (text[at + k] & 0x3F);
    }
    length = extra + 1;
    return code;
}
} // namespace

ParsedMnemonic ParseMnemonic(core::StringView text)
{
    ParsedMnemonic parsed;
    bool taken = false;
    usize i = 0;
    while (i < text.Size())
    {
        char8_t const c = text[i];
        // Tested before the single mark, so a doubled one never becomes a mnemonic: "&&&x"
        // displays "&x" with x as the mnemonic.
        if (c == u8'&' && i + 1 < text.Size() && text[i + 1] == u8'&')
        {
            parsed.Text.PushBack(u8'&');
            i += 2;
            continue;
        }
        // Once a mnemonic is taken, later single marks fall through and stay visible, as does one
        // at the very end: "&File &Edit" displays "File &Edit".
        if (c == u8'&' && i + 1 < text.Size() && !taken)
        {
            usize length = 1;
            char32_t code = DecodeMnemonic(text, i + 1, length);
            if (code >= U'A' && code <= U'Z')
                code = code - U'A' + U'a';
            taken = true;
            parsed.Mnemonic = code;
            // Start and End are byte offsets into the text without marks. "Save &As" gives 5 and 6
            // with the mnemonic "a", while the displayed letter keeps its capital.
            parsed.Start = parsed.Text.Size();
            parsed.Text.Append(text.Data() + i + 1, length);
            parsed.End = parsed.Text.Size();
            i += 1 + length;
            continue;
        }
        // Copying byte by byte passes multi-byte characters through unchanged.
        parsed.Text.PushBack(c);
        ++i;
    }
    return parsed;
}

Label::Label() : m_text(core::StringView(), nullptr, core::Color::White)
{
    SetTag(u8"label");
    // A new text and a new node's text style agree on every field but the
    // alignment, written to the text here: OnTextStyleChange would copy no
    // other change into it.
    m_text.SetAlignment(TextHAlign::Start, TextVAlign::Middle);
    StyleWriteScope const scope(*this);
    SetInitialTextAlignment(TextHAlign::Start, TextVAlign::Middle);
}

Label::~Label() = default;

core::TypeInfo const& Label::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<Label> builder("Label", "rtti::gui", &UIWidget::StaticType());
        builder.Attribute("accessRole", core::String(u8"label"));
        builder.creator = core::TypeBuilder<Label>::Creator();
        builder.AccessorProperty<&Label::GetText, &Label::SetText>("text")
            .PropAttribute("access", core::String(u8"name"))
            .PropAttribute("translatable", true);
        builder.AccessorProperty<&UINode::GetTextColor, &UINode::SetTextColor>("textColor");
        builder.AccessorProperty<&Label::IsRich, &Label::SetRich>("rich");
        builder.AccessorProperty<&Label::GetTextOverflowName, &Label::SetTextOverflowName>("textOverflow")
            .PropAttribute("css", core::String(u8"text-overflow"));
        builder.AccessorProperty<&Label::GetLineClamp, &Label::SetLineClamp>("lineClamp")
            .PropAttribute("css", core::String(u8"line-clamp"));
        builder.Method<&ElementCast<Label>, Label, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

void Label::NotifyText()
{
    // Observable::Notify walks a snapshot, so observers may leave meanwhile.
    m_textObservable.Notify();
}

void Label::SetText(core::StringView text)
{
    // Copied into the room the last text left: no temporary, and a long
    // text reuses the buffer.
    m_rawText.Assign(text);
    // Without a captioned widget, or in rich mode, an "&" has no special meaning and is passed on
    // as it is.
    if (!m_for.IsEmpty() && !m_rich)
    {
        ParsedMnemonic const parsed = ParseMnemonic(text);
        m_mnemonic = parsed.Mnemonic;
        m_mnemonicStart = parsed.Start;
        m_mnemonicEnd = parsed.End;
        // OnDraw leaves the underline alone when the range is empty, so an old one has to be
        // removed here.
        if (!(m_mnemonicEnd > m_mnemonicStart))
            m_text.SetUnderline(0, 0);
        // Comes before the comparison because the mark can move while the displayed text stays the
        // same, as from "&Save" to "S&ave".
        Invalidate();
        if (m_text.GetString() == parsed.Text.View())
            return;
        m_text.SetString(parsed.Text);
    }
    else
    {
        // An unchanged text causes no layout and wakes no observers.
        if (m_text.GetString() == text)
            return;
        if (m_rich)
            m_text.SetMarkup(text);
        else
            m_text.SetString(text);
    }
    RequestLayout();
    Invalidate();
    NotifyText();
}

core::StringView Label::GetText() const
{
    // Pairs with NotifyText: whoever reads the text here is told when SetText changes it.
    m_textObservable.Track();
    return m_text.GetString();
}

void Label::SetRich(bool rich)
{
    if (m_rich == rich)
        return;
    m_rich = rich;
    // Copied because the calls below replace the very text they are given.
    core::String const current(m_text.GetString());
    if (rich)
        m_text.SetMarkup(current);
    else
        m_text.SetString(current);
    RequestLayout();
    Invalidate();
}

void Label::SetFor(core::String const& id)
{
    if (m_for == id)
        return;
    m_for = id;
    m_mnemonic = 0;
    m_mnemonicStart = 0;
    m_mnemonicEnd = 0;
    m_text.SetUnderline(0, 0);
    Invalidate();
    // SetText assigns to m_rawText, so it must be given a copy and not a view of that same buffer.
    core::String const raw = m_rawText;
    // Emptying the displayed text makes the comparison in SetText fail for a text that is not
    // empty, so it is set anew with layout and notification.
    m_text.SetString(core::StringView());
    SetText(raw);
}

void Label::SetMnemonicRange(u64 start, u64 end)
{
    m_mnemonicStart = start;
    m_mnemonicEnd = end;
    // As in SetText, an empty range must clear the underline here, since OnDraw will not.
    if (!(start < end))
        m_text.SetUnderline(0, 0);
    Invalidate();
}

void Label::SetTextOverflow(TextOverflow overflow)
{
    m_text.SetOverflow(overflow);
    Invalidate();
}

void Label::SetTextOverflowName(core::String const& name)
{
    core::StringView const text = core::Trim(name);
    // An unknown name selects clipping.
    TextOverflow overflow = TextOverflow::Clip;
    if (text == core::StringView(u8"ellipsis"))
        overflow = TextOverflow::Ellipsis;
    else if (text == core::StringView(u8"ellipsis-start"))
        overflow = TextOverflow::EllipsisStart;
    else if (text == core::StringView(u8"ellipsis-middle"))
        overflow = TextOverflow::EllipsisMiddle;
    SetTextOverflow(overflow);
}

core::String Label::GetTextOverflowName() const
{
    switch (m_text.GetOverflow())
    {
    case TextOverflow::Ellipsis: return core::String(u8"ellipsis");
    case TextOverflow::EllipsisStart: return core::String(u8"ellipsis-start");
    case TextOverflow::EllipsisMiddle: return core::String(u8"ellipsis-middle");
    case TextOverflow::Clip: break;
    }
    return core::String(u8"clip");
}

void Label::SetLineClamp(int lines)
{
    // The test comes before the cast, which would turn a negative count into a huge limit.
    m_text.SetMaxLines(lines > 0 ? static_cast<u32>(lines) : 0u);
    RequestLayout();
    Invalidate();
}

void Label::SyncServices()
{
    // A plain label needs neither here; its font service is passed along in OnTextStyleChange.
    if (!m_rich)
        return;
    m_text.SetFontService(GetFontService());
    m_text.SetResourceProvider(GetResourceProvider());
}

bool Label::SetMarkupAttribute(core::StringView name, core::StringView value)
{
    if (name == core::StringView(u8"text"))
        SetText(value);
    else if (name == core::StringView(u8"rich"))
        SetRich(value == core::StringView(u8"true"));
    else if (name == core::StringView(u8"for"))
        SetFor(core::String(value));
    else
        return false;
    return true;
}

core::Float2 Label::MeasureContent(core::Float2 available)
{
    SyncServices();
    if (!m_text.HasFont())
        return core::Float2(0.0f, 0.0f);
    // An empty label still takes the height of one line, so its row does not collapse and jump
    // when text arrives.
    if (m_text.IsEmpty())
        return core::Float2(0.0f, m_text.GetLineHeight());
    return m_text.MeasureWrapped(available.x);
}

f32 Label::BaselineAt(core::Float2 size) const
{
    // The same inset box that the content would get at this size, without needing a finished
    // layout. A width of 100 with 8 on each side leaves 84, and chrome larger than the size leaves
    // 0, not a negative extent.
    Thickness const chrome = GetChrome();
    Rect const box(chrome.left, chrome.top, core::Max(size.x - chrome.left - chrome.right, 0.0f),
                   core::Max(size.y - chrome.top - chrome.bottom, 0.0f));
    return m_text.FirstBaseline(box);
}

Rect Label::TextBounds() const
{
    return GetContentBounds();
}

Rect Label::GetInkBounds() const
{
    Rect bounds = UIWidget::GetInkBounds();
    // When the node clips, OnDraw cuts the text at the local bounds, so it cannot add to the ink.
    if (ClipsChildren() || !m_text.HasFont() || m_text.IsEmpty())
        return bounds;
    Rect const content = TextBounds();
    TextLayout const& layout = m_text.LayoutFor(content);
    core::Float2 const origin = m_text.OriginOf(layout, content);
    // The wider of box and laid-out text is used, so a line that overruns the content is still
    // covered.
    Rect const ink(origin.x, origin.y, core::Max(content.width, layout.size.x), layout.size.y);
    // The union is taken on edges, not on sizes, because the text may begin left of or above the
    // bounds.
    f32 const left = core::Min(bounds.x, ink.x);
    f32 const top = core::Min(bounds.y, ink.y);
    f32 const right = core::Max(bounds.x + bounds.width, ink.x + ink.width);
    f32 const bottom = core::Max(bounds.y + bounds.height, ink.y + ink.height);
    return Rect(left, top, right - left, bottom - top);
}

void Label::OnDraw(DrawContext& ctx, Rect const& rect)
{
    (void)rect;
    SyncServices();
    // Decided on each draw because the display of mnemonics can be switched without the text
    // changing. An empty range leaves the underline as it is.
    if (m_mnemonicEnd > m_mnemonicStart)
    {
        if (AreMnemonicsShown())
            m_text.SetUnderline(m_mnemonicStart, m_mnemonicEnd);
        else
            m_text.SetUnderline(0, 0);
    }
    if (ClipsChildren())
    {
        ctx.PushClip(GetLocalBounds());
        m_text.Draw(ctx, TextBounds());
        ctx.PopClip();
    }
    else
        m_text.Draw(ctx, TextBounds());
}

void Label::OnMouseMove(MouseEvent const& event)
{
    // Uses the box that OnDraw passes to the text, so the area that reacts lines up with the drawn
    // link. GetCursorNow reads the result.
    m_linkHover = m_rich && !m_text.LinkAt(TextBounds(), ConvertToNodeSpace(event.m_position)).IsEmpty();
}

void Label::OnMouseLeave(MouseEvent const& event)
{
    (void)event;
    m_linkHover = false;
}

Cursor Label::GetCursorNow() const
{
    return m_linkHover ? Cursor::Pointer : UIWidget::GetCursorNow();
}

void Label::OnMouseClick(MouseEvent const& event)
{
    if (!m_rich || event.m_button != MouseButton::Left)
        return;
    core::StringView const link = m_text.LinkAt(TextBounds(), ConvertToNodeSpace(event.m_position));
    // A click beside the links is not stopped and remains available to other handlers.
    if (link.IsEmpty())
        return;
    event.m_stopped = true;
    // Copied before sending, because a listener may change the label's text and so end the storage
    // behind the view.
    core::String const target(link);
    SendEvent(LinkEvent(this, target));
}

bool Label::OnActivate()
{
    if (m_for.IsEmpty())
        return false;
    // Climbs to the topmost node so that the id is looked for in the whole tree and not just below
    // the label.
    Node* root = this;
    while (root->GetParent() != nullptr)
        root = root->GetParent();
    UIWidget* const target = FindWidgetById(*root, m_for, this);
    // Returning false reports that the focus has not moved, whether the target is absent, disabled
    // or not tab-focusable.
    if (target == nullptr || !target->IsTreeEnabled() || !target->IsTabFocusable())
        return false;
    target->RequestFocus();
    return true;
}

void Label::OnTextStyleChange()
{
    // The text object holds its own copy of these settings, so a style field that affects the text
    // has to be passed on here to take effect.
    TextStyle const& style = GetTextStyle();
    m_text.SetFont(style.Font);
    m_text.SetFontSelection(GetFontService(), style.Family, style.Selection);
    m_text.SetColor(style.Color);
    m_text.SetAlignment(style.AlignH, style.AlignV);
    m_text.SetDirection(TextDirectionFor());
    m_text.SetWhiteSpace(style.WhiteSpace);
    m_text.SetLineHeight(style.LineHeightPixels());
    m_text.SetLetterSpacing(style.LetterSpacing);
    m_text.SetBreakWords(style.BreakWords);
}

RichText::RichText()
{
    // Replaces the tag "label", which the base constructor has already set by this point.
    SetTag(u8"richtext");
    SetRich(true);
}

RichText::~RichText() = default;

core::TypeInfo const& RichText::StaticType()
{
    static core::TypeData const data = []
    {
        // Naming Label as the base type links this type to the properties registered there, so
        // they are not repeated.
        core::TypeBuilder<RichText> builder("RichText", "rtti::gui", &Label::StaticType());
        builder.creator = core::TypeBuilder<RichText>::Creator();
        builder.Method<&ElementCast<RichText>, RichText, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

} // namespace foundation::gui
