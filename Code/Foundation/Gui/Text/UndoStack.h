#pragma once
// Snapshots of an edited text for undo and redo, oldest first, bounded.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::gui
{

struct UndoEntry
{
    core::String text;
    core::u64 caret = 0;
    core::u64 anchor = 0;
};

class UndoStack
{
public:
    bool CanUndo() const { return !m_undo.IsEmpty(); }
    bool CanRedo() const { return !m_redo.IsEmpty(); }
    core::u64 UndoCount() const { return m_undo.Size(); }
    core::u64 RedoCount() const { return m_redo.Size(); }
    core::u64 MaxEntries() const { return m_maxEntries; }
    // At least 1; longer lists lose one oldest entry per later addition.
    void SetMaxEntries(core::u64 n) { m_maxEntries = n > 1 ? n : 1; }
    // Empties the redo list.
    void Push(core::StringView text, core::u64 caret, core::u64 anchor);
    // `current` goes to the other list; false when there is no step.
    bool Undo(UndoEntry const& current, UndoEntry& out);
    bool Redo(UndoEntry const& current, UndoEntry& out);
    void Clear();

private:
    void Append(core::Array<UndoEntry>& list, UndoEntry entry) const;
    static bool Step(core::Array<UndoEntry>& from, core::Array<UndoEntry>& to, UndoEntry const& current,
                     UndoEntry& out, core::u64 maxEntries);

    core::Array<UndoEntry> m_undo;
    core::Array<UndoEntry> m_redo;
    core::u64 m_maxEntries = 100;
};

} // namespace foundation::gui
