#pragma once
// The core of every editable text field: the UTF-8 text, caret and anchor,
// typed and pasted text through a filter and a length limit, the named
// editing commands, and undo that groups keystrokes of one kind. Lines,
// pages and visual caret moves come from the owning widget's layout when it
// gives them, else from the plain text.
#include "Foundation/Gui/Text/InputFilter.h"
#include "Foundation/Gui/Text/TextSegmentation.h"
#include "Foundation/Gui/Text/UndoStack.h"

namespace foundation::gui
{

class IClipboard;

// Line geometry of the text as the owner shows it.
class ITextLines
{
public:
    virtual ~ITextLines() = default;
    virtual TextRange LineAt(core::u64 offset) const = 0;
    // Reads and updates the pixel goal of vertical moves.
    virtual core::u64 OffsetByLines(core::u64 offset, int delta, float& goalX) const = 0;
    virtual int LinesPerPage() const = 0;
};

// Visual caret movement over bidirectional text.
class ITextCaretPlaces
{
public:
    virtual ~ITextCaretPlaces() = default;
    // One step left (-1) or right (+1) on screen; false when there is none.
    virtual bool OffsetVisually(core::u64 offset, bool upstream, int direction, core::u64& outOffset,
                                bool& outUpstream) const = 0;
    virtual bool IsRightToLeftAt(core::u64 offset) const = 0;
};

enum class TextEditCommand : core::u8
{
    MoveLeft = 0,
    MoveRight,
    MoveWordLeft,
    MoveWordRight,
    MoveLineStart,
    MoveLineEnd,
    MoveUp,
    MoveDown,
    MovePageUp,
    MovePageDown,
    MoveDocumentStart,
    MoveDocumentEnd,
    SelectLeft,
    SelectRight,
    SelectWordLeft,
    SelectWordRight,
    SelectLineStart,
    SelectLineEnd,
    SelectUp,
    SelectDown,
    SelectPageUp,
    SelectPageDown,
    SelectDocumentStart,
    SelectDocumentEnd,
    SelectAll,
    DeleteBackward,
    DeleteForward,
    DeleteWordBackward,
    DeleteWordForward,
    DeleteToLineStart,
    DeleteToLineEnd,
    Newline,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
};

namespace detail
{
inline constexpr core::u32 kTextEditCommandCount = 37;
// Indexed by the command's value.
extern char8_t const* const kTextEditCommandNames[kTextEditCommandCount];
} // namespace detail

class TextEditModel
{
public:
    enum class RunKind : core::u8
    {
        None = 0,
        Typing = 1,
        DeleteBackward = 2,
        DeleteForward = 3,
        Discrete = 4,
    };

    // ---- Text ----
    core::StringView GetText() const { return m_text.View(); }
    // Caret and anchor at the end; history cleared.
    void SetText(core::StringView text);

    // ---- Caret and selection ----
    core::u64 GetCaret() const { return m_caret; }
    core::u64 GetAnchor() const { return m_anchor; }
    bool IsCaretUpstream() const { return m_upstream; }
    bool HasSelection() const { return m_caret != m_anchor; }
    TextRange GetSelection() const;
    core::StringView SelectedText() const;
    // Clamped to the length and moved back to a grapheme boundary.
    core::u64 Snap(core::u64 offset) const;
    void SetCaret(core::u64 offset, bool extend, bool upstream);
    void Select(TextRange range);
    void SelectAll();
    void SelectWordAt(core::u64 offset);
    // Clamped to the length but not snapped: callers that know the layout.
    bool MoveCaret(core::u64 offset, bool extend, bool upstream);

    // ---- Settings ----
    void SetMultiline(bool multiline) { m_multiline = multiline; }
    bool IsMultiline() const { return m_multiline; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool IsReadOnly() const { return m_readOnly; }
    // In grapheme clusters; 0 is unlimited.
    void SetMaxLength(core::u64 length) { m_maxLength = length; }
    core::u64 GetMaxLength() const { return m_maxLength; }
    void SetFilter(InputFilter filter) { m_filter = std::move(filter); }
    InputFilter const& GetFilter() const { return m_filter; }
    // False for masked fields: nothing reaches the clipboard.
    void SetCopyAllowed(bool allowed) { m_copyAllowed = allowed; }
    bool IsCopyAllowed() const { return m_copyAllowed; }
    void SetLines(ITextLines const* lines) { m_lines = lines; }
    void SetCaretPlaces(ITextCaretPlaces const* places) { m_caretPlaces = places; }
    UndoStack& GetUndoStack() { return m_undo; }
    UndoStack const& GetUndoStack() const { return m_undo; }
    void SetTime(double seconds) { m_time = seconds; }
    double GetTime() const { return m_time; }

    core::u64 GetVersion() const { return m_version; }
    void Changed() { ++m_version; }
    // The next edit starts a new undo step.
    void EndRun() { m_runKind = RunKind::None; }

    // ---- Editing ----
    bool Insert(core::StringView text) { return InsertText(text, RunKind::Typing); }
    bool InsertText(core::StringView text, RunKind kind);
    // The clipboard may be null.
    bool Run(TextEditCommand command, IClipboard* clipboard);
    static bool FindCommand(core::StringView name, TextEditCommand& out);

    // ---- Steps of the commands ----
    bool MoveAcross(int direction, bool extend);
    bool MoveLines(int delta, bool extend);
    TextRange LineAt(core::u64 offset) const;
    int PageLines() const;
    core::u64 OffsetByTextLines(int delta);
    bool RightToLeftHere() const;
    bool DeleteTo(core::u64 target, RunKind kind);
    bool StepHistory(bool undo);
    void Remember(RunKind kind);

private:
    void MovedTo(core::u64 caret, bool extend);
    void Replace(TextRange range, core::StringView with, RunKind kind);

    core::String m_text;
    core::u64 m_caret = 0;
    core::u64 m_anchor = 0;
    core::u64 m_version = 0;
    UndoStack m_undo;
    InputFilter m_filter;
    ITextLines const* m_lines = nullptr;
    ITextCaretPlaces const* m_caretPlaces = nullptr;
    bool m_upstream = false;
    core::u64 m_maxLength = 0;
    float m_goalX = -1.0f;
    double m_time = 0.0;
    double m_lastEditTime = 0.0;
    RunKind m_runKind = RunKind::None;
    bool m_multiline = false;
    bool m_readOnly = false;
    bool m_copyAllowed = true;
};

} // namespace foundation::gui
