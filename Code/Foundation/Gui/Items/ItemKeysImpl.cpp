// Item view keys: navigation, paging, range and toggle selection, and
// type-ahead over the items' display texts.
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Items/ItemView.h"
#include "Foundation/Gui/Widgets/TextField.h"

namespace foundation::gui
{

namespace
{

// Turns keys and typed text into navigation, selection, editing and type-ahead. OnKeyDown serves
// an open editor first, then OnExtraKey, then the shortcuts, and last the navigation keys: it
// works out a target, steps past unselectable items and applies the result according to modifiers
// and selection mode. Character keys are claimed there without further action, because their text
// arrives through OnTextInput and goes to TypeAhead. The current item and the range anchor are
// kept as row ids shared with the selection code.
bool IsTypingKey(KeyCode key)
{
    auto const code = static_cast<u32>(key);
    return (code >= static_cast<u32>(KeyCode::A) && code <= static_cast<u32>(KeyCode::Z)) ||
           (code >= static_cast<u32>(KeyCode::Digit0) && code <= static_cast<u32>(KeyCode::Digit9)) ||
           (code >= static_cast<u32>(KeyCode::Minus) && code <= static_cast<u32>(KeyCode::Slash)) ||
           (code >= static_cast<u32>(KeyCode::Numpad0) && code <= static_cast<u32>(KeyCode::NumpadPlus)) ||
           key == KeyCode::NumpadDecimal;
}

// A row count from a quotient: truncated, saturated, NaN giving 0.
int KeyRowsOf(float value)
{
    // NaN is the one value that does not equal itself.
    if (!(value == value))
        return 0;
    // Casting a float outside the int range is undefined, so both ends are clamped first. This
    // literal rounds to 2147483648 as a float, so the largest value that reaches the cast is
    // 2147483520.
    if (value >= 2147483647.0f)
        return 2147483647;
    if (value <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<int>(value);
}

} // namespace

bool ItemView::WantsTextInput() const
{
    return IsTreeEnabled() && ItemCount() != 0;
}

void ItemView::OnTextInput(TextInputEvent const& event)
{
    if (event.m_target == this && TypeAhead(event.m_text))
        event.m_stopped = true;
}

// Returns true for non-empty text whenever there are items, even if nothing matches, so the event
// is still consumed.
bool ItemView::TypeAhead(core::StringView text)
{
    int const count = ItemCount();
    if (text.IsEmpty() || count == 0)
        return false;
    EventDispatcher* dispatcher = GetEventDispatcher();
    float const now = dispatcher != nullptr ? dispatcher->GetTime() : 0.0f;
    // Lives outside the lambda because the view returned for an item points into it.
    core::String kept;
    int const item = m_typeAhead.Find(text, now, count, ItemOfId(m_currentId),
                                      [&](int i)
                                      {
                                          if (i < 0 || i >= ItemCount() ||
                                              (m_model != nullptr && !m_model->IsSelectable(ItemToModelIndex(i))))
                                              kept = core::String();
                                          else
                                              kept = TypeAheadText(i);
                                          return core::StringView(kept);
                                      });
    if (item >= 0)
    {
        u64 const id = ItemIdAt(item);
        ClearSelectionSet();
        InsertSelected(id);
        m_currentId = id;
        m_anchorId = id;
        RefreshSelectionStates();
        NotifySelectionByUser();
        ScrollToItem(item, ScrollAlign::Nearest);
    }
    return true;
}

void ItemView::OnKeyDown(KeyEvent const& event)
{
    // While the field is being typed in, Escape is the one key handled here. The others return
    // early so that they cannot move the selection behind the edit.
    if (m_editing && m_editor && event.m_target == m_editor.Get())
    {
        if (static_cast<KeyCode>(event.m_key) == KeyCode::Escape)
        {
            (void)EndEdit(false);
            event.m_stopped = true;
        }
        return;
    }
    if (event.m_target != this)
        return;
    auto const key = static_cast<KeyCode>(event.m_key);
    u32 const mods = event.m_modifiers;
    // Asked before the count check, so extra keys work in an empty view too.
    if (OnExtraKey(key, mods))
    {
        event.m_stopped = true;
        return;
    }
    int const count = ItemCount();
    if (count == 0)
        return;
    bool const multi = m_selectionMode == SelectionMode::Multi;
    bool const ctrl = (mods & 2u) != 0;
    // The key code right after F1, without modifiers, edits column 0 of the current item. The
    // event is stopped only if the edit really starts.
    if (static_cast<u32>(key) == static_cast<u32>(KeyCode::F1) + 1 && mods == 0)
    {
        int const current = ItemOfId(m_currentId);
        if (current >= 0 && BeginEdit(current, 0))
            event.m_stopped = true;
        return;
    }
    if (key == KeyCode::A && ctrl && multi)
    {
        SelectAll();
        NotifySelectionByUser();
        event.m_stopped = true;
        return;
    }
    if (key == KeyCode::Space && ctrl && multi && ItemOfId(m_currentId) >= 0)
    {
        ToggleSelected(ItemOfId(m_currentId));
        NotifySelectionByUser();
        event.m_stopped = true;
        return;
    }
    // Claimed so that nothing else acts on a key whose text is about to arrive. Combinations with
    // ctrl fall through.
    if ((mods == 0 || mods == 1u) && IsTypingKey(key))
    {
        event.m_stopped = true;
        return;
    }

    int const current = ItemOfId(m_currentId);
    int const base = current > 0 ? current : 0;
    Rect const content = GetContentBounds();
    int columns = 1;
    float rowHeight = 0.0f;
    if (m_layout == ItemLayout::Grid)
    {
        // A content width of 500 with cells 120 wide gives 4.17, so 4 columns; a view narrower
        // than one cell still counts as 1.
        columns = KeyRowsOf(content.width / m_cellWidth);
        if (columns < 1)
            columns = 1;
        rowHeight = m_cellHeight;
    }
    else
    {
        rowHeight = m_heights.At(static_cast<u64>(base));
    }
    // Written as a negation so that NaN also becomes 1; the height is a divisor just below.
    if (!(rowHeight >= 1.0f))
        rowHeight = 1.0f;
    int const rows = KeyRowsOf((content.height - ContentTopInset()) / rowHeight);
    // A page keeps one row in common with the last: 10 visible rows of 4 columns move by 9 * 4 =
    // 36 items. With fewer than 3 rows it moves by one row. The product is 64-bit because the
    // column count can be saturated.
    i64 const page = static_cast<i64>(rows >= 3 ? rows - 1 : 1) * columns;

    i64 target = 0;
    int step = 1;
    bool backward = false;
    bool const arrow = key == KeyCode::Left || key == KeyCode::Right || key == KeyCode::Up || key == KeyCode::Down;
    switch (key)
    {
    case KeyCode::Home:
        target = 0;
        break;
    case KeyCode::End:
        target = count - 1;
        backward = true;
        break;
    case KeyCode::PageUp:
        target = base - page < 0 ? 0 : base - page;
        backward = true;
        break;
    case KeyCode::PageDown:
        target = base + page > count - 1 ? count - 1 : base + page;
        break;
    case KeyCode::Up:
        // In the top row the target is the current item itself: with 4 columns, item 2 stays at 2.
        // Stepping by whole rows keeps the column while unselectable items are skipped.
        target = current < 0 ? 0 : (current - columns < 0 ? current : current - columns);
        step = columns;
        backward = true;
        break;
    case KeyCode::Down:
        // With 10 items in 4 columns, Down from 7 would reach 11, so it stays at 7.
        target = current < 0 ? 0 : (static_cast<i64>(current) + columns >= count ? current : current + columns);
        step = columns;
        break;
    case KeyCode::Left:
    case KeyCode::Right:
        // A list has no sideways movement, so the event is left unstopped for others.
        if (m_layout != ItemLayout::Grid)
            return;
        if (InlineStep(key) < 0)
        {
            target = current - 1 < 0 ? 0 : current - 1;
            backward = true;
        }
        else
        {
            target = current < 0 ? 0 : (current + 1 > count - 1 ? count - 1 : current + 1);
        }
        break;
    default:
        return;
    }

    // Stays at the current item if nothing selectable lies that way. End with 10 items, of which 8
    // and 9 are unselectable, walks back to 7.
    int next = current;
    if (target >= 0 && target < count)
    {
        i64 at = target;
        while (at >= 0 && at < count && !IsItemSelectable(static_cast<int>(at)))
            at += backward ? -step : step;
        if (at >= 0 && at < count)
            next = static_cast<int>(at);
    }
    // At the edge the dispatcher moves the focus on.
    if (arrow && next == current && current >= 0 && IsItemSelected(current))
        return;
    event.m_stopped = true;

    EventDispatcher* dispatcher = GetEventDispatcher();
    if (dispatcher != nullptr && dispatcher->IsKeyboardDrag())
    {
        // The current item is the drop target; the selection is what moves.
        m_currentId = ItemIdAt(next);
        Invalidate();
    }
    else if (multi && ctrl)
    {
        // Moves the current item alone and leaves the selection as it is, so that ctrl and Space
        // can then toggle an item elsewhere.
        m_currentId = ItemIdAt(next);
    }
    else if (multi && (mods & 1u) != 0)
    {
        // SelectRange leaves the anchor in place, so repeated presses grow or shrink the range
        // from the same end.
        SelectRange(next);
        NotifySelectionByUser();
    }
    else if (next < 0)
    {
        // Reached only when there was no current item and no selectable one was found.
        ClearSelectionSet();
        m_currentId = kNoId;
        m_anchorId = kNoId;
        RefreshSelectionStates();
        NotifySelectionByUser();
    }
    else
    {
        SelectOnly(next);
        NotifySelectionByUser();
    }
    ScrollToItem(next, ScrollAlign::Nearest);
}

} // namespace foundation::gui
