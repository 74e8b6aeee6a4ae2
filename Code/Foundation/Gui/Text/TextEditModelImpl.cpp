// The text edit model and its undo stack.
#include "Foundation/Fonts/ClusterTextShaper.h"
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Text/TextEditModel.h"

#include <algorithm>

namespace foundation::gui
{

using core::u64;

namespace detail
{
// FindCommand casts the index of a match straight to TextEditCommand, so order and count must
// follow the enum. A command added in one place has to be added at the same position in the other.
char8_t const* const kTextEditCommandNames[kTextEditCommandCount] = {
    u8"text.move-left",
    u8"text.move-right",
    u8"text.move-word-left",
    u8"text.move-word-right",
    u8"text.move-line-start",
    u8"text.move-line-end",
    u8"text.move-up",
    u8"text.move-down",
    u8"text.move-page-up",
    u8"text.move-page-down",
    u8"text.move-document-start",
    u8"text.move-document-end",
    u8"text.select-left",
    u8"text.select-right",
    u8"text.select-word-left",
    u8"text.select-word-right",
    u8"text.select-line-start",
    u8"text.select-line-end",
    u8"text.select-up",
    u8"text.select-down",
    u8"text.select-page-up",
    u8"text.select-page-down",
    u8"text.select-document-start",
    u8"text.select-document-end",
    u8"text.select-all",
    u8"text.delete-backward",
    u8"text.delete-forward",
    u8"text.delete-word-backward",
    u8"text.delete-word-forward",
    u8"text.delete-to-line-start",
    u8"text.delete-to-line-end",
    u8"text.newline",
    u8"text.undo",
    u8"text.redo",
    u8"text.cut",
    u8"text.copy",
    u8"text.paste",
};
} // namespace detail

namespace
{

// Walks the whole text, so the cost grows with its length. An 'e' followed by a combining accent
// counts as one.
u64 TextEditGraphemes(core::StringView text)
{
    u64 count = 0;
    for (u64 at = 0; at < text.Size(); at = NextGrapheme(text, at))
        ++count;
    return count;
}

// The offset after the first `count` grapheme clusters, at most `limit`.
u64 TextEditAdvance(core::StringView text, u64 from, u64 count, u64 limit)
{
    u64 at = from;
    for (u64 i = 0; i < count && at < limit; ++i)
        at = std::min<u64>(NextGrapheme(text, at), limit);
    return at;
}

} // namespace

// ---- Undo stack ----

void UndoStack::Append(core::Array<UndoEntry>& list, UndoEntry entry) const
{
    // The oldest entry makes room for the new one. The test for an empty list matters when
    // m_maxEntries is 0: nothing can be removed then, and the list still keeps one entry.
    if (list.Size() >= m_maxEntries && !list.IsEmpty())
        list.RemoveAt(0);
    list.PushBack(std::move(entry));
}

void UndoStack::Push(core::StringView text, u64 caret, u64 anchor)
{
    // The redo entries continue from a text that the new edit replaces, so they can no longer be
    // reached.
    m_redo.Clear();
    Append(m_undo, UndoEntry{core::String(text), caret, anchor});
}

// Undo and Redo are this one move with the lists swapped. With "a" in the undo list and "ab" as
// current, undoing puts "ab" on the redo list and hands out "a". An empty source returns false and
// changes neither list.
bool UndoStack::Step(core::Array<UndoEntry>& from, core::Array<UndoEntry>& to, UndoEntry const& current,
                     UndoEntry& out, u64 maxEntries)
{
    if (from.IsEmpty())
        return false;
    if (to.Size() >= maxEntries && !to.IsEmpty())
        to.RemoveAt(0);
    to.PushBack(UndoEntry{current.text, current.caret, current.anchor});
    out = std::move(from.Back());
    from.PopBack();
    return true;
}

bool UndoStack::Undo(UndoEntry const& current, UndoEntry& out)
{
    return Step(m_undo, m_redo, current, out, m_maxEntries);
}

bool UndoStack::Redo(UndoEntry const& current, UndoEntry& out)
{
    return Step(m_redo, m_undo, current, out, m_maxEntries);
}

void UndoStack::Clear()
{
    m_undo.Clear();
    m_redo.Clear();
}

// ---- Text, caret and selection ----

void TextEditModel::SetText(core::StringView text)
{
    // The text is taken as given: read-only, filter and length limit are not consulted here. The
    // text may thus be longer than m_maxLength, which InsertText allows for.
    m_text = core::String(text);
    m_caret = m_anchor = m_text.Size();
    m_upstream = false;
    m_undo.Clear();
    m_runKind = RunKind::None;
    m_goalX = -1.0f;
    ++m_version;
}

TextRange TextEditModel::GetSelection() const
{
    // The anchor may lie on either side of the caret: caret 3 with anchor 7 and caret 7 with
    // anchor 3 both give 3 to 7.
    return TextRange{std::min(m_caret, m_anchor), std::max(m_caret, m_anchor)};
}

core::StringView TextEditModel::SelectedText() const
{
    TextRange const range = GetSelection();
    // This is a view into m_text, so it must be used before the next edit.
    return m_text.View().SubStr(range.begin, range.end - range.begin);
}

u64 TextEditModel::Snap(u64 offset) const
{
    core::StringView const text = m_text.View();
    u64 const clamped = std::min<u64>(offset, text.Size());
    // Inside a UTF-8 sequence is never a boundary.
    bool const whole = clamped == text.Size() || (text[clamped] & 0xC0) != 0x80;
    return whole && IsGraphemeBoundary(text, clamped) ? clamped : PrevGrapheme(text, clamped);
}

// Moves of the caret that are not edits come through here. It clears the upstream flag, the undo
// run and the goal column, so a caller that wants to keep the flag or the goal must set it again
// afterwards. Ending the run makes typing after a caret move a new undo step.
void TextEditModel::MovedTo(u64 caret, bool extend)
{
    m_caret = caret;
    if (!extend)
        m_anchor = caret;
    m_upstream = false;
    m_runKind = RunKind::None;
    m_goalX = -1.0f;
}

void TextEditModel::SetCaret(u64 offset, bool extend, bool upstream)
{
    u64 const snapped = Snap(offset);
    MovedTo(snapped, extend);
    // The upstream side belongs to the exact offset asked for, so it is dropped when snapping
    // moved the caret.
    m_upstream = snapped == offset && upstream;
}

void TextEditModel::Select(TextRange range)
{
    // The anchor is set first and then kept by extending, which leaves the caret at the range's
    // end.
    m_anchor = Snap(range.begin);
    MovedTo(Snap(range.end), true);
}

void TextEditModel::SelectAll()
{
    Select(TextRange{0, m_text.Size()});
}

void TextEditModel::SelectWordAt(u64 offset)
{
    Select(WordRangeAt(m_text.View(), Snap(offset)));
}

bool TextEditModel::MoveCaret(u64 offset, bool extend, bool upstream)
{
    // Trusted for grapheme boundaries, never beyond the text.
    MovedTo(std::min<u64>(offset, m_text.Size()), extend);
    m_upstream = upstream;
    return true;
}

// ---- Editing ----

void TextEditModel::Remember(RunKind kind)
{
    // Has to run before the text changes, since the snapshot is what undo returns to. The pause is
    // measured from the last edit, not from the start of the group: typing at 0, 0.7 and 1.4
    // seconds is one step, and a key at 2.5 starts another. An undo or redo that changes the text
    // ends the run, so the next edit pushes and thereby clears the redo list.
    if (kind == RunKind::Discrete || kind != m_runKind || m_time - m_lastEditTime > 1.0)
        m_undo.Push(m_text.View(), m_caret, m_anchor);
    m_runKind = kind;
    m_lastEditTime = m_time;
}

void TextEditModel::Replace(TextRange range, core::StringView with, RunKind kind)
{
    Remember(kind);
    // Offsets are in bytes and must lie within the text. Replacing 1 to 3 of "hello" with "X"
    // joins "h", "X" and "lo", and the caret lands at 2.
    core::String text(m_text.View().SubStr(0, range.begin));
    text.Append(with);
    text.Append(m_text.View().SubStr(range.end, m_text.Size() - range.end));
    m_text = std::move(text);
    u64 caret = range.begin + with.Size();
    // Text joined across the edit (a letter before a combining mark) may
    // make one cluster of it: the caret goes after the cluster.
    if (Snap(caret) != caret)
        caret = NextGrapheme(m_text.View(), caret);
    m_caret = m_anchor = caret;
    m_upstream = false;
    m_goalX = -1.0f;
    ++m_version;
}

bool TextEditModel::InsertText(core::StringView text, RunKind kind)
{
    if (m_readOnly)
        return false;
    core::String cleaned;
    for (u64 at = 0; at < text.Size();)
    {
        u64 length = 1;
        char32_t const c = fonts::DecodeUtf8(text, at, length);
        at += length;
        // The carriage return of a pair is skipped and the line feed after it makes the break, so
        // "a\r\nb" gives one break, not two. A lone carriage return also counts as a break.
        if (c == U'\r' && at < text.Size() && text[at] == u8'\n')
            continue;
        if (c == U'\r' || c == U'\n')
        {
            // In a multiline field a break goes in without asking the filter. Otherwise it becomes
            // a space, if the filter accepts one.
            if (m_multiline)
                cleaned.Append(core::StringView(u8"\n"));
            else if (m_filter.Accept(U' '))
                cleaned.Append(core::StringView(u8" "));
            continue;
        }
        if ((c < 32 && c != U'\t') || !m_filter.Accept(c))
            continue;
        core::AppendUtf8(cleaned, c);
    }
    TextRange const selection = GetSelection();
    if (m_maxLength > 0)
    {
        // The selection is about to go, so its clusters count as free. With a limit of 5, "abcd"
        // and "cd" selected, 2 are kept and there is room for 3, so pasting "wxyz" inserts "wxy".
        // The comparison before the subtraction gives 0 when the text already exceeds the limit.
        u64 const total = TextEditGraphemes(m_text.View());
        u64 const selected = TextEditGraphemes(SelectedText());
        u64 const kept = total - selected;
        u64 const room = m_maxLength > kept ? m_maxLength - kept : 0;
        cleaned = core::String(cleaned.View().SubStr(0, TextEditAdvance(cleaned.View(), 0, room, cleaned.Size())));
    }
    // An empty input deliberately deletes the selection, but input that the filter or the limit
    // reduced to nothing leaves the selection alone.
    if (cleaned.IsEmpty() && !(text.IsEmpty() && HasSelection()))
        return false;
    // Replacing a selection is an undo step of its own, even while typing.
    Replace(selection, cleaned.View(), HasSelection() ? RunKind::Discrete : kind);
    return true;
}

bool TextEditModel::DeleteTo(u64 target, RunKind kind)
{
    if (m_readOnly)
        return false;
    target = std::min<u64>(target, m_text.Size());
    // A selection takes precedence and the target is then ignored.
    TextRange const range = HasSelection() ? GetSelection()
                                           : TextRange{std::min(m_caret, target), std::max(m_caret, target)};
    // Nothing to delete, as with a backspace at the start, still counts as handled, but it ends
    // the undo run.
    if (range.IsEmpty())
    {
        m_runKind = RunKind::None;
        return true;
    }
    Replace(range, core::StringView(), HasSelection() ? RunKind::Discrete : kind);
    return true;
}

bool TextEditModel::StepHistory(bool undo)
{
    if (m_readOnly)
        return false;
    UndoEntry const current{m_text, m_caret, m_anchor};
    UndoEntry out;
    // An empty history also returns true; false is kept for read-only fields.
    if (!(undo ? m_undo.Undo(current, out) : m_undo.Redo(current, out)))
        return true;
    m_text = std::move(out.text);
    // The text is restored first because both offsets are clamped to its length. The anchor is set
    // directly and MovedTo extends, so the old selection comes back too.
    m_anchor = std::min<u64>(out.anchor, m_text.Size());
    MovedTo(std::min<u64>(out.caret, m_text.Size()), true);
    ++m_version;
    return true;
}

// ---- Movement ----

bool TextEditModel::RightToLeftHere() const
{
    return m_caretPlaces != nullptr && m_caretPlaces->IsRightToLeftAt(m_caret);
}

bool TextEditModel::MoveAcross(int direction, bool extend)
{
    if (m_caretPlaces == nullptr)
    {
        MovedTo(direction < 0 ? PrevGrapheme(m_text.View(), m_caret) : NextGrapheme(m_text.View(), m_caret), extend);
        return true;
    }
    u64 out = m_caret;
    bool outUpstream = false;
    bool upstream = false;
    u64 caret = m_caret;
    // When there is no further step on screen, the caret keeps both its offset and its upstream
    // side.
    if (m_caretPlaces->OffsetVisually(m_caret, m_upstream, direction, out, outUpstream))
    {
        caret = Snap(out);
        upstream = caret == out && outUpstream;
    }
    else
        upstream = m_upstream;
    MovedTo(caret, extend);
    m_upstream = upstream;
    return true;
}

// Without an owner's layout, a line is what lies between line feeds, and neither the feed nor a
// carriage return before it belongs to the range. In "ab\r\ncd", offset 1 gives 0 to 2.
TextRange TextEditModel::LineAt(u64 offset) const
{
    if (m_lines != nullptr)
        return m_lines->LineAt(offset);
    core::StringView const text = m_text.View();
    offset = std::min<u64>(offset, text.Size());
    u64 begin = offset;
    while (begin > 0 && text[begin - 1] != u8'\n')
        --begin;
    u64 end = offset;
    while (end < text.Size() && text[end] != u8'\n')
        ++end;
    if (end > begin && text[end - 1] == u8'\r')
        --end;
    return TextRange{begin, end};
}

int TextEditModel::PageLines() const
{
    // At least one line, so that a page command still moves when the owner reports none.
    return m_lines != nullptr ? std::max(1, m_lines->LinesPerPage()) : 1;
}

u64 TextEditModel::OffsetByTextLines(int delta)
{
    core::StringView const text = m_text.View();
    TextRange line = LineAt(m_caret);
    // A negative goal means none is set. Here it counts grapheme clusters, while with m_lines the
    // same field holds pixels. In "abcdef\nab\nabcdef" with the caret at 5, moving down stops at
    // 9, the end of the short line, and moving down again reaches column 5 at 15.
    if (m_goalX < 0.0f)
        m_goalX = static_cast<float>(TextEditGraphemes(text.SubStr(line.begin, m_caret - line.begin)));
    for (int step = 0; step < (delta < 0 ? -delta : delta); ++step)
    {
        if (delta < 0)
        {
            // Going up from the first line leads to the start of the text, and going down from the
            // last leads to its end.
            if (line.begin == 0)
                return 0;
            line = LineAt(line.begin - 1);
            continue;
        }
        // The line's end may lie before a carriage return, or short of the line feed in the
        // owner's layout, so the feed has to be searched for.
        u64 feed = line.end;
        while (feed < text.Size() && text[feed] != u8'\n')
            ++feed;
        if (feed >= text.Size())
            return text.Size();
        line = LineAt(feed + 1);
    }
    return TextEditAdvance(text, line.begin, static_cast<u64>(m_goalX), line.end);
}

bool TextEditModel::MoveLines(int delta, bool extend)
{
    if (!m_multiline)
        return false;
    u64 const target = m_lines != nullptr ? m_lines->OffsetByLines(m_caret, delta, m_goalX) : OffsetByTextLines(delta);
    // MovedTo clears the goal, so it is saved and put back; otherwise passing a short line would
    // lose the column.
    float const goal = m_goalX;
    MovedTo(Snap(target), extend);
    m_goalX = goal;
    return true;
}

bool TextEditModel::FindCommand(core::StringView name, TextEditCommand& out)
{
    if (name.IsEmpty())
        return false;
    for (core::u32 i = 0; i < detail::kTextEditCommandCount; ++i)
        if (name == core::StringView(detail::kTextEditCommandNames[i]))
        {
            // On failure the out value is left untouched.
            out = static_cast<TextEditCommand>(i);
            return true;
        }
    return false;
}

// The result tells whether the command was taken, not whether something changed: MoveLeft at the
// start of the text returns true, while MoveUp in a single-line field returns false.
bool TextEditModel::Run(TextEditCommand command, IClipboard* clipboard)
{
    using C = TextEditCommand;
    core::StringView const text = m_text.View();
    bool const rtl = RightToLeftHere();
    // Left and right are meant on screen. Where the text at the caret runs right to left, a step
    // to the right goes to the previous boundary in the text.
    auto const word = [&](bool forward)
    { return forward != rtl ? NextWordBoundary(text, m_caret) : PrevWordBoundary(text, m_caret); };
    switch (command)
    {
    case C::MoveLeft:
    case C::MoveRight:
        // Without extending, an arrow key collapses the selection to its edge on that side and
        // goes no further. In right-to-left text the left edge is the selection's end.
        if (HasSelection())
        {
            TextRange const selection = GetSelection();
            bool const left = command == C::MoveLeft;
            MovedTo(left != rtl ? selection.begin : selection.end, false);
            return true;
        }
        return MoveAcross(command == C::MoveLeft ? -1 : 1, false);
    case C::SelectLeft:
    case C::SelectRight:
        return MoveAcross(command == C::SelectLeft ? -1 : 1, true);
    case C::MoveWordLeft:
    case C::MoveWordRight:
    case C::SelectWordLeft:
    case C::SelectWordRight:
        MovedTo(word(command == C::MoveWordRight || command == C::SelectWordRight),
                command == C::SelectWordLeft || command == C::SelectWordRight);
        return true;
    case C::MoveLineStart:
    case C::SelectLineStart:
        MovedTo(LineAt(m_caret).begin, command == C::SelectLineStart);
        return true;
    case C::MoveLineEnd:
    case C::SelectLineEnd:
        MovedTo(LineAt(m_caret).end, command == C::SelectLineEnd);
        return true;
    case C::MoveUp:
    case C::SelectUp:
        return MoveLines(-1, command == C::SelectUp);
    case C::MoveDown:
    case C::SelectDown:
        return MoveLines(1, command == C::SelectDown);
    case C::MovePageUp:
    case C::SelectPageUp:
        return MoveLines(-PageLines(), command == C::SelectPageUp);
    case C::MovePageDown:
    case C::SelectPageDown:
        return MoveLines(PageLines(), command == C::SelectPageDown);
    case C::MoveDocumentStart:
    case C::SelectDocumentStart:
        MovedTo(0, command == C::SelectDocumentStart);
        return true;
    case C::MoveDocumentEnd:
    case C::SelectDocumentEnd:
        MovedTo(text.Size(), command == C::SelectDocumentEnd);
        return true;
    case C::SelectAll:
        SelectAll();
        return true;
    case C::DeleteBackward:
        // Deletion follows the order of the text and not the screen, so rtl plays no part in it.
        return DeleteTo(PrevGrapheme(text, m_caret), RunKind::DeleteBackward);
    case C::DeleteForward:
        return DeleteTo(NextGrapheme(text, m_caret), RunKind::DeleteForward);
    case C::DeleteWordBackward:
        return DeleteTo(PrevWordBoundary(text, m_caret), RunKind::Discrete);
    case C::DeleteWordForward:
        return DeleteTo(NextWordBoundary(text, m_caret), RunKind::Discrete);
    case C::DeleteToLineStart:
        return DeleteTo(LineAt(m_caret).begin, RunKind::Discrete);
    case C::DeleteToLineEnd:
        return DeleteTo(LineAt(m_caret).end, RunKind::Discrete);
    case C::Newline:
        // Without this test InsertText would turn the break into a space in a single-line field.
        if (!m_multiline || m_readOnly)
            return false;
        return InsertText(core::StringView(u8"\n"), RunKind::Discrete);
    case C::Undo:
    case C::Redo:
        return StepHistory(command == C::Undo);
    case C::Cut:
        if (!m_copyAllowed)
            return true;
        // The clipboard gets the text before the deletion changes m_text. A read-only field copies
        // and keeps its text.
        if (clipboard != nullptr && HasSelection())
            clipboard->SetText(SelectedText());
        if (!m_readOnly && HasSelection())
            DeleteTo(m_caret, RunKind::Discrete);
        return true;
    case C::Copy:
        if (clipboard != nullptr && HasSelection() && m_copyAllowed)
            clipboard->SetText(SelectedText());
        return true;
    case C::Paste:
        if (m_readOnly)
            return false;
        if (clipboard != nullptr && clipboard->HasText())
        {
            core::String const pasted = clipboard->GetText();
            InsertText(pasted.View(), RunKind::Discrete);
        }
        return true;
    }
    return false;
}

} // namespace foundation::gui
