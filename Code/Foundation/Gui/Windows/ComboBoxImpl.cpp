/*
 * Every user change of the choice (a picked list row, an arrow key, a typed letter) passes through
 * SelectByUser, which wraps SetSelectedIndex and adds the "change" event. SetSelectedIndex stores
 * the index, refreshes the shown text, wakes bindings and runs the callback, in that order. The
 * list popup is built at the first opening and then kept, so later edits of the items are mirrored
 * into it. Typing takes two events: OnKeyDown only marks the key as handled, and OnTextInput does
 * the search.
 */
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Input/Popup.h"
#include "Foundation/Gui/Input/Tooltip.h"
#include "Foundation/Gui/Items/ItemView.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Widgets/ListBox.h"
#include "Foundation/Gui/Windows/ComboBox.h"
#include "Foundation/Vg/Context.h"

namespace foundation::gui
{

namespace
{

// Keys that give text: letters, digits, minus to slash and the keypad but
// its enter key.
bool ComboBoxTypingKey(u32 key)
{
    return (key >= 16 && key <= 51) || (key >= 76 && key <= 86) ||
           (key >= 93 && key <= 108 && key != static_cast<u32>(KeyCode::NumpadEnter));
}

// The first UTF-8 sequence of the text, cut short at the first byte that
// does not continue it.
core::StringView ComboBoxFirstCharacter(core::StringView text)
{
    // The first byte is read without a check, so the text must not be empty; OnTextInput returns
    // early on empty text.
    u8 const lead = static_cast<u8>(text[0]);
    // The high bits of the lead byte give the length: 0xC3 & 0xE0 is 0xC0, so two bytes. ASCII and
    // a stray continuation byte match none of the tests and stay at one.
    usize length = 1;
    if ((lead & 0xE0u) == 0xC0u)
        length = 2;
    else if ((lead & 0xF0u) == 0xE0u)
        length = 3;
    else if ((lead & 0xF8u) == 0xF0u)
        length = 4;
    usize end = 1;
    // Both limits are needed for broken input: the bytes E2 82 41 announce three, but 41 is no
    // continuation byte, so the result is the first two.
    while (end < length && end < text.Size() && (static_cast<u8>(text[end]) & 0xC0u) == 0x80u)
        ++end;
    // The view points into the caller's text and is valid only as long as that text.
    return core::StringView(text.Data(), end);
}

} // namespace

core::TypeInfo const& ComboBox::StaticType()
{
    // The type data is built once, on the first call, and shared by all later ones.
    static core::TypeData const data = []
    {
        core::TypeBuilder<ComboBox> builder("ComboBox", "rtti::gui", &UIWidget::StaticType());
        builder.Attribute("accessRole", core::String(u8"combobox"));
        builder.Attribute("accessActivate", true);
        builder.creator = core::TypeBuilder<ComboBox>::Creator();
        builder.AccessorProperty<&ComboBox::GetItemsText, &ComboBox::SetItemsText>("items")
            .PropAttribute("css", core::String(u8"items"));
        // GetSelectedIndex links a binding and Notify wakes it, so writes and reads through this
        // two-way property stay in step. SetSelectedIndex ignores an equal value, which ends the
        // round trip.
        builder.AccessorProperty<&ComboBox::GetSelectedIndex, &ComboBox::SetSelectedIndex>("selected")
            .PropAttribute("css", core::String(u8"selected"))
            .PropAttribute("twoWay", true);
        builder.AccessorProperty<&ComboBox::GetPlaceholder, &ComboBox::SetPlaceholder>("placeholder")
            .PropAttribute("css", core::String(u8"placeholder"))
            .PropAttribute("translatable", true);
        builder.Method<&ElementCast<ComboBox>, ComboBox, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

ComboBox::ComboBox() : m_shown(core::StringView(), nullptr, core::Color(1.0f, 1.0f, 1.0f, 1.0f))
{
    SetTag(u8"combobox");
    SetTabFocusable(true);
    m_shown.SetAlignment(TextHAlign::Start, TextVAlign::Middle);
    // Nothing is chosen yet, so this puts the placeholder's colour in place of the white given
    // above.
    ShowSelection();
}

// Defaulted here, where ListBox is a complete type; the header only declares it, and releasing
// m_dropdown needs the full class.
ComboBox::~ComboBox() = default;

void ComboBox::AddItem(core::StringView text)
{
    m_items.PushBack(core::String(text));
    // A list already built gets the same item, so a row index means the same item in m_items and
    // in the popup.
    if (m_dropdown)
        m_dropdown->AddItem(text);
    RequestLayout();
}

// Replaces all items and drops the choice. "Red||Blue|" gives three items, Red, an empty one and
// Blue: an empty piece counts when a bar ends it, not when the text does.
void ComboBox::SetItemsText(core::String const& text)
{
    m_items.Clear();
    if (m_dropdown)
        m_dropdown->Clear();
    core::StringView const all = text.View();
    usize start = 0;
    // The loop runs one step past the last character so that the final piece is handled too; the
    // size test in `cut` comes first and keeps that step from reading beyond the text.
    for (usize at = 0; at <= all.Size(); ++at)
    {
        bool const cut = at < all.Size() && all[at] == u8'|';
        if (!cut && at < all.Size())
            continue;
        core::StringView const piece = core::Trim(core::StringView(all.Data() + start, at - start));
        if (!piece.IsEmpty() || cut)
            AddItem(piece);
        start = at + 1;
    }
    RequestLayout();
    // The old index would point at an unrelated item now. This path does not go through
    // SetSelectedIndex: bindings are woken, but the selection callback does not run.
    if (m_selectedIndex != -1)
    {
        m_selectedIndex = -1;
        ShowSelection();
        m_selection.Notify();
    }
}

core::String ComboBox::GetItemsText() const
{
    return JoinItems(m_items);
}

int ComboBox::GetSelectedIndex() const
{
    m_selection.Track();
    return m_selectedIndex;
}

// The view refers to the string held in m_items, so it must not be kept across a change of the
// items. With no choice it is empty.
core::StringView ComboBox::GetSelectedText() const
{
    return m_selectedIndex >= 0 ? ItemAt(static_cast<usize>(m_selectedIndex)) : core::StringView();
}

void ComboBox::SetSelectedIndex(int index)
{
    // -1 is valid and clears the choice; with three items the accepted range is -1 to 2. An equal
    // index stops here, so the callback runs for real changes only.
    if (index < -1 || index >= static_cast<int>(m_items.Size()) || index == m_selectedIndex)
        return;
    // The index and shown text are updated before anyone is told, so a binding or callback that
    // reads the box sees the new choice.
    m_selectedIndex = index;
    ShowSelection();
    m_selection.Notify();
    if (m_onSelectionChanged)
        m_onSelectionChanged(index);
}

void ComboBox::SelectByUser(int index)
{
    int const before = m_selectedIndex;
    // The selection callback may release the last outside reference to the box; the pin keeps it
    // alive for the comparison and the event below.
    core::RefPtr<Node> const hold = PinWhileLive();
    SetSelectedIndex(index);
    // Comparing afterwards covers a refused index, an equal one and a callback that put the old
    // choice back: none of these sends "change".
    if (m_selectedIndex != before)
        SendEvent(Event(EventType::Change, this));
}

void ComboBox::SetOnSelectionChanged(core::Function<void(int)> fn)
{
    // The former callback and whatever it captured are destroyed before the new one moves in.
    m_onSelectionChanged = core::Function<void(int)>();
    m_onSelectionChanged = std::move(fn);
}

// Brings m_shown in line with the index, the items, the placeholder and the colours, so it must
// run after any of these change. An index outside the list, -1 included, shows the placeholder.
void ComboBox::ShowSelection()
{
    if (m_selectedIndex >= 0 && m_selectedIndex < static_cast<int>(m_items.Size()))
    {
        m_shown.SetString(m_items[static_cast<usize>(m_selectedIndex)].View());
        m_shown.SetColor(GetTextColor());
    }
    else
    {
        m_shown.SetString(m_placeholder.View());
        m_shown.SetColor(m_placeholderColor);
    }
    Invalidate();
}

void ComboBox::SetPlaceholder(core::String const& text)
{
    m_placeholder = text;
    ShowSelection();
}

void ComboBox::SetPlaceholderColor(core::Color color)
{
    m_placeholderColor = color;
    ShowSelection();
}

void ComboBox::BuildDropdown()
{
    if (m_dropdown)
        return;
    m_dropdown = core::MakeRef<ListBox>(MemoryAllocator());
    ShareTextStyle(*m_dropdown, false);
    m_dropdown->SetItemHeight(m_itemHeight);
    // Copies the items present now; from here on AddItem and SetItemsText keep the list in step.
    for (core::String const& item : m_items)
        m_dropdown->AddItem(item.View());
    // The list lives no longer than the box: a plain pointer is enough.
    m_dropdown->SetOnItemActivated([this](int index) { OnPicked(index); });
}

void ComboBox::OpenDropdown()
{
    EventDispatcher* const dispatcher = GetEventDispatcher();
    // Without a dispatcher or items nothing opens and no error is raised; OnActivate learns the
    // outcome by asking IsOpen.
    if (dispatcher == nullptr || m_items.IsEmpty())
        return;
    BuildDropdown();
    // Outside a style-write scope: style sheets cannot change it.
    LayoutStyle layout = m_dropdown->GetLayoutStyle();
    // Set at each opening because the list is reused while the box may have been resized. The
    // height has only a cap: at 24 per row, six rows (144) fit under 160 and a seventh (168) does
    // not, padding aside.
    layout.width = LayoutLength::Points(GetWidth());
    layout.height = LayoutLength();
    layout.maxHeight = LayoutLength::Points(m_dropdownMaxHeight);
    m_dropdown->SetLayoutStyle(layout);
    // Keys or code may have changed the choice since the list was last open.
    if (m_selectedIndex >= 0)
        m_dropdown->SetSelectedIndex(m_selectedIndex);
    PopupOptions options;
    options.kind = PopupKind::Auto;
    options.modal = false;
    options.takeFocus = true;
    options.anchor = this;
    options.placement.side = PopupSide::Below;
    options.placement.align = PopupAlign::Start;
    options.placement.gap = 0.0f;
    options.placement.fitToSpace = true;
    options.placement.offset = 0.0f;
    options.sizeToContent = true;
    options.returnHome = false;
    dispatcher->OpenPopup(*this, *m_dropdown, std::move(options));
}

void ComboBox::CloseDropdown()
{
    EventDispatcher* const dispatcher = GetEventDispatcher();
    if (dispatcher != nullptr && m_dropdown)
        dispatcher->ClosePopup(*m_dropdown, PopupCloseReason::Explicit);
}

// The box keeps no open flag of its own. Asking the dispatcher gives the right answer even when
// the popup was closed by another route.
bool ComboBox::IsOpen() const
{
    EventDispatcher* const dispatcher = const_cast<ComboBox*>(this)->GetEventDispatcher();
    return m_dropdown && dispatcher != nullptr && dispatcher->IsPopupOpen(*m_dropdown);
}

void ComboBox::OnPicked(int index)
{
    // SelectByUser runs a callback and listeners that may let go of the box, and CloseDropdown
    // still needs it afterwards.
    core::RefPtr<Node> const hold = PinWhileLive();
    SelectByUser(index);
    CloseDropdown();
}

core::Float2 ComboBox::MeasureContent(core::Float2)
{
    fonts::CachedFont* const font = GetFont();
    if (font == nullptr || font->font == nullptr)
        return core::Float2(24.0f, 20.0f);
    f32 widest = 0.0f;
    // Measuring every item, not just the chosen one, keeps the width steady when the choice
    // changes. The placeholder does not count.
    for (core::String const& item : m_items)
        widest = core::Max(widest, font->font->MeasureString(item.View()));
    fonts::FontMetrics const metrics = font->font->Metrics();
    // OnDraw keeps 16 of the extra 24 for the arrow, so the widest text has 8 to spare. Descent is
    // expected to be negative: ascent 12, descent -3 and gap 1 give a height of 16.
    return core::Float2(widest + 24.0f, metrics.ascent - metrics.descent + metrics.lineGap);
}

f32 ComboBox::BaselineAt(core::Float2 size) const
{
    Thickness const chrome = GetChrome();
    // The same 16 that OnDraw takes off the text width; the two must change together. Mirroring is
    // ignored because it moves the text sideways only.
    f32 const w = core::Max(size.x - chrome.left - chrome.right - 16.0f, 0.0f);
    f32 const h = core::Max(size.y - chrome.top - chrome.bottom, 0.0f);
    return m_shown.FirstBaseline(Rect(chrome.left, chrome.top, w, h));
}

void ComboBox::OnDraw(DrawContext& ctx, Rect const& rect)
{
    // The box's own colour is painted only when the styled box does not fill, or it would cover
    // that fill.
    if (!BoxFills())
        ctx.VG().FillRect(rect, m_background);
    Rect const content = GetContentBounds();
    f32 const textWidth = core::Max(content.width - 16.0f, 0.0f);
    // With a content width of 100, the text takes 0 to 84 and the arrow 88 to 96; in right-to-left
    // layout the arrow takes 4 to 12 and the text 16 to 100.
    f32 const textX = IsRightToLeft() ? content.x + content.width - textWidth : content.x;
    m_shown.Draw(ctx, Rect(textX, content.y, textWidth, content.height));
    f32 const ax = IsRightToLeft() ? content.x + 4.0f : content.x + content.width - 12.0f;
    f32 const ay = content.y + (content.height - 5.0f) * 0.5f;
    vg::PathBuilder path;
    path.MoveTo(ax, ay);
    path.LineTo(ax + 8.0f, ay);
    path.LineTo(ax + 4.0f, ay + 5.0f);
    path.Close();
    ctx.VG().FillPath(path.ToPath(), m_arrowColor, static_cast<vg::FillRule>(0), true);
}

bool ComboBox::WantsTextInput() const
{
    // OnTextInput has nothing to search in an empty list, so no text input is asked for.
    return IsTreeEnabled() && !m_items.IsEmpty();
}

void ComboBox::OnMouseClick(MouseEvent const& event)
{
    event.m_stopped = true;
    if (IsOpen())
        CloseDropdown();
    else
        OpenDropdown();
}

void ComboBox::OnKeyDown(KeyEvent const& event)
{
    if (event.m_target != this || m_items.IsEmpty())
        return;
    u32 const key = event.m_key;
    // Must come before the general modifier test, which would turn this combination away.
    if (key == static_cast<u32>(KeyCode::Down) && event.m_modifiers == 4u)
    {
        event.m_stopped = true;
        OpenDropdown();
        return;
    }
    if (event.m_modifiers != 0)
        return;
    int const count = static_cast<int>(m_items.Size());
    if (key == static_cast<u32>(KeyCode::Down))
    {
        // From -1 the down key picks the first item. At the last item the event is not stopped, so
        // others can still use the key.
        if (m_selectedIndex < count - 1)
        {
            SelectByUser(m_selectedIndex + 1);
            event.m_stopped = true;
        }
        return;
    }
    if (key == static_cast<u32>(KeyCode::Up))
    {
        if (m_selectedIndex > 0)
        {
            SelectByUser(m_selectedIndex - 1);
            event.m_stopped = true;
        }
        return;
    }
    // Nothing is chosen here; the matching text event does that. Stopping the key keeps handlers
    // further on from acting on it as well.
    if (ComboBoxTypingKey(key))
        event.m_stopped = true;
}

bool ComboBox::OnActivate()
{
    OpenDropdown();
    // Reports what really happened: an empty box opens nothing and returns false.
    return IsOpen();
}

void ComboBox::OnTextInput(TextInputEvent const& event)
{
    if (event.m_target != this || m_items.IsEmpty() || event.m_text.IsEmpty())
        return;
    event.m_stopped = true;
    core::StringView const first = ComboBoxFirstCharacter(event.m_text);
    usize const count = m_items.Size();
    // The search begins after the current item, so typing the same letter again moves to the next
    // match. With four items and index 2 the order is 3, 0, 1, 2; the current item comes last, and
    // choosing it again changes nothing.
    usize const from = m_selectedIndex < 0 ? 0 : static_cast<usize>(m_selectedIndex) + 1;
    for (usize k = 0; k < count; ++k)
    {
        usize const at = (from + k) % count;
        if (StartsWithIgnoringCase(m_items[at].View(), first))
        {
            SelectByUser(static_cast<int>(at));
            return;
        }
    }
}

void ComboBox::OnTextStyleChange()
{
    FollowTextStyle(m_shown, *this);
    // Must follow the style update, since the placeholder keeps its own colour instead of the text
    // colour.
    ShowSelection();
    m_arrowColor = GetTextColor();
    if (m_dropdown)
        ShareTextStyle(*m_dropdown, false);
}

} // namespace foundation::gui
