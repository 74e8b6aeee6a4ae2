// The text edit model: undo grouping, filtering and limits, line breaks,
// clipboard commands, vertical moves, snapping and the command names.
#include "Foundation/Gui/GuiTestSupport.h"
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Text/TextEditModel.h"

namespace foundation::gui::testing
{
namespace
{

// An in-memory clipboard whose `has` flag is separate from the text, so a test can tell a
// clipboard that was never written from one that was given an empty string.
struct EditClipboard : IClipboard
{
    bool HasText() const override { return has; }
    core::String GetText() const override { return text; }
    void SetText(core::StringView value) override
    {
        text = core::String(value);
        has = true;
    }
    core::String text;
    bool has = false;
};

// Sets the model's clock before inserting. Grouping depends on that clock and not on real time, so
// the undo counts come out the same however fast the test runs.
void EditTypeAt(TextEditModel& model, double time, char const* text)
{
    model.SetTime(time);
    model.Insert(View(text));
}

TEST(TextEditModel, KeystrokesOfOneKindGroupIntoOneUndoStep)
{
    struct Case
    {
        char const* name;
        double third;
        u64 steps;
    };
    // The second key comes at 0.5, so a third at 1.0 leaves a gap of 0.5 s and joins the step,
    // while one at 2.0 leaves 1.5 s and opens a second. The exact limit between those gaps is not
    // pinned here.
    Case const cases[] = {{"0.5 s apart", 1.0, 1}, {"a 1.5 s pause", 2.0, 2}};
    for (Case const& c : cases)
    {
        TextEditModel model;
        EditTypeAt(model, 0.0, "a");
        EditTypeAt(model, 0.5, "b");
        EditTypeAt(model, c.third, "c");
        EXPECT_EQ(model.GetUndoStack().UndoCount(), c.steps) << c.name;
        // Undoing exactly as many times as there are steps must empty the text, which ties the
        // count to what the entries really restore.
        for (u64 i = 0; i < c.steps; ++i)
            model.Run(TextEditCommand::Undo, nullptr);
        EXPECT_EQ(Text(model.GetText()), "") << c.name;
    }

    // A move in between, a change of kind and a selection each start a step.
    TextEditModel model;
    // Both letters arrive in one Insert, so they are one step. After the move the caret stands
    // between them, and "c" makes "acb" with a second step although only 0.1 s has passed.
    EditTypeAt(model, 0.0, "ab");
    model.Run(TextEditCommand::MoveLeft, nullptr);
    EditTypeAt(model, 0.1, "c");
    EXPECT_EQ(model.GetUndoStack().UndoCount(), 2u);
    // Two deletions in a row are of one kind and share the third step. They remove "c" and then
    // "a", leaving "b".
    model.Run(TextEditCommand::DeleteBackward, nullptr);
    model.Run(TextEditCommand::DeleteBackward, nullptr);
    EXPECT_EQ(model.GetUndoStack().UndoCount(), 3u);
    // "x" replaces the selected "b" as step four. "y" follows 0.1 s later and still becomes step
    // five: typing does not join the step that replaced a selection.
    model.SelectAll();
    EditTypeAt(model, 0.2, "x");
    EditTypeAt(model, 0.3, "y");
    EXPECT_EQ(Text(model.GetText()), "xy");
    EXPECT_EQ(model.GetUndoStack().UndoCount(), 5u);

    // Two undos leave two redo entries; a new edit empties them.
    model.Run(TextEditCommand::Undo, nullptr);
    // The undos go from "xy" to "x" and on to "b", so the single redo below returns to "x".
    model.Run(TextEditCommand::Undo, nullptr);
    EXPECT_EQ(model.GetUndoStack().RedoCount(), 2u);
    // One redo entry is still left after this, so the zero at the end shows that the edit cleared
    // it.
    model.Run(TextEditCommand::Redo, nullptr);
    EXPECT_EQ(Text(model.GetText()), "x");
    EditTypeAt(model, 5.0, "z");
    EXPECT_EQ(model.GetUndoStack().RedoCount(), 0u);
}

TEST(TextEditModel, TheUndoStackKeepsAtLeastOneEntry)
{
    UndoStack stack;
    // A limit of zero is raised to one. With room for one entry the second push drops the older
    // "a", so the undo below gives back "ab".
    stack.SetMaxEntries(0);
    EXPECT_EQ(stack.MaxEntries(), 1u);
    stack.Push(u8"a", 1, 1);
    stack.Push(u8"ab", 2, 2);
    EXPECT_EQ(stack.UndoCount(), 1u);
    UndoEntry out;
    // The caller passes its current state, which moves to the redo side, and receives the saved
    // one in `out`.
    EXPECT_TRUE(stack.Undo(UndoEntry{core::String(u8"abc"), 3, 3}, out));
    EXPECT_EQ(Text(out.text.View()), "ab");
    // With nothing left to undo the call fails and must not store the state it was given, so the
    // redo count stays at one.
    EXPECT_FALSE(stack.Undo(UndoEntry{}, out));
    EXPECT_EQ(stack.RedoCount(), 1u);
}

TEST(TextEditModel, TheFilterTheLimitAndLineBreaksShapeInsertedText)
{
    struct Case
    {
        char const* name;
        bool multiline;
        bool digits;
        u64 maxLength;
        char const* before;
        bool selectAll;
        char const* inserted;
        char const* after;
        bool result;
    };
    // A maxLength of 0 means no limit. Otherwise the room is counted after the selection is taken
    // out: with a limit of 3, "ab" leaves room for just "c", but with "ab" selected all of "cde"
    // fits. The result tells whether the text was changed. Text that is empty as given deletes a
    // selection, while text emptied by the filter is refused.
    Case const cases[] = {
        {"digits filter", false, true, 0, "", false, "12a3", "123", true},
        {"rejected letter over a selection", false, true, 0, "45", true, "x", "45", false},
        {"limit 3 on two letters", false, false, 3, "ab", false, "cde", "abc", true},
        {"limit 3 replacing both", false, false, 3, "ab", true, "cde", "cde", true},
        {"CR LF single-line", false, false, 0, "", false, "one\r\ntwo", "one two", true},
        {"CR LF multiline", true, false, 0, "", false, "one\r\ntwo", "one\ntwo", true},
        {"lone CR multiline", true, false, 0, "", false, "a\rb", "a\nb", true},
        {"controls dropped, tab kept", false, false, 0, "", false, "a\x01\tb", "a\tb", true},
        {"empty over a selection deletes it", false, false, 0, "ab", true, "", "", true},
        {"empty without a selection", false, false, 0, "ab", false, "", "ab", false},
        // Overlong, surrogate and out-of-range forms become one U+FFFD each.
        {"overlong", false, false, 0, "", false, "a\xC0\x8A" "b", "a\xEF\xBF\xBD" "b", true},
        {"surrogate", false, false, 0, "", false, "\xED\xA0\x80", "\xEF\xBF\xBD", true},
        {"beyond U+10FFFF", false, false, 0, "", false, "\xF4\x90\x80\x80", "\xEF\xBF\xBD", true},
        {"cut short", false, false, 0, "", false, "\xE2\x82", "\xEF\xBF\xBD", true},
    };
    for (Case const& c : cases)
    {
        TextEditModel model;
        model.SetMultiline(c.multiline);
        if (c.digits)
            model.SetFilter(InputFilter::Digits());
        model.SetMaxLength(c.maxLength);
        model.SetText(View(c.before));
        if (c.selectAll)
            model.SelectAll();
        EXPECT_EQ(model.Insert(View(c.inserted)), c.result) << c.name;
        EXPECT_EQ(Text(model.GetText()), c.after) << c.name;
    }
    // Repeats the rejected letter to look at the selection itself, because the table compares only
    // text and would not notice if the selection were dropped.
    TextEditModel kept;
    kept.SetFilter(InputFilter::Digits());
    kept.SetText(u8"45");
    kept.SelectAll();
    kept.Insert(u8"x");
    EXPECT_TRUE(kept.HasSelection());
}

TEST(TextEditModel, ClipboardCommands)
{
    TextEditModel model;
    EditClipboard clipboard;
    model.SetText(u8"hello world");
    model.Select({0, 5});
    EXPECT_TRUE(model.Run(TextEditCommand::Copy, &clipboard));
    EXPECT_EQ(Text(clipboard.text.View()), "hello");
    // Cut without a clipboard still deletes the selection and succeeds. The clipboard keeps
    // "hello" from the copy, and the caret is left at 0, so the paste rebuilds the original text.
    EXPECT_TRUE(model.Run(TextEditCommand::Cut, nullptr));
    EXPECT_EQ(Text(model.GetText()), " world");
    EXPECT_TRUE(model.Run(TextEditCommand::Paste, &clipboard));
    EXPECT_EQ(Text(model.GetText()), "hello world");

    TextEditModel masked;
    EditClipboard untouched;
    // With copying disallowed, Copy and Cut still report true, but neither writes to the clipboard
    // and Cut leaves the text in place.
    masked.SetCopyAllowed(false);
    masked.SetText(u8"secret");
    masked.SelectAll();
    EXPECT_TRUE(masked.Run(TextEditCommand::Copy, &untouched));
    EXPECT_TRUE(masked.Run(TextEditCommand::Cut, &untouched));
    EXPECT_FALSE(untouched.has);
    EXPECT_EQ(Text(masked.GetText()), "secret");

    // The clipboard passed to Paste still holds "hello", so the refusal does not come from a lack
    // of text. Caret moves remain available in a read-only model.
    masked.SetReadOnly(true);
    EXPECT_FALSE(masked.Run(TextEditCommand::Paste, &clipboard));
    EXPECT_FALSE(masked.Run(TextEditCommand::Undo, nullptr));
    EXPECT_FALSE(masked.Run(TextEditCommand::DeleteBackward, nullptr));
    EXPECT_FALSE(masked.Insert(u8"x"));
    EXPECT_TRUE(masked.Run(TextEditCommand::MoveLeft, nullptr));
}

TEST(TextEditModel, VerticalMovesHoldTheirColumn)
{
    TextEditModel model;
    model.SetText(u8"abcdef\nxy\nlonger line");
    // A single-line model does not handle vertical moves. The text is set before multiline is
    // turned on, and the steps below rely on its line breaks being kept.
    EXPECT_FALSE(model.Run(TextEditCommand::MoveDown, nullptr));
    model.SetMultiline(true);
    model.SetCaret(4, false, false);
    struct Step
    {
        TextEditCommand command;
        u64 caret;
    };
    // The lines cover bytes 0 to 6, 7 to 9 and 10 to 21. The step from 9 up to 4 is the telling
    // one: the column held is still 4, although the caret has since been at the end of the short
    // line and at 21, which would be column 11.
    Step const steps[] = {
        {TextEditCommand::MoveDown, 9},   // "xy" is shorter: its end
        {TextEditCommand::MoveDown, 14},  // the column 4 again
        {TextEditCommand::MoveDown, 21},  // down from the last line: the end
        {TextEditCommand::MoveUp, 9},     // back up keeps column 4 at most
        {TextEditCommand::MoveUp, 4},
        {TextEditCommand::MoveUp, 0},     // up from the first line: 0
        {TextEditCommand::MoveLineEnd, 6},
        {TextEditCommand::SelectLineStart, 0},
    };
    for (Step const& step : steps)
    {
        EXPECT_TRUE(model.Run(step.command, nullptr));
        EXPECT_EQ(model.GetCaret(), step.caret) << static_cast<int>(step.command);
    }
    // The last step extends the selection, so the anchor stays where MoveLineEnd put the caret.
    EXPECT_EQ(model.GetAnchor(), 6u);
}

TEST(TextEditModel, OffsetsFromOutsideAreSnappedOrClamped)
{
    // "é" as e + combining acute (3 bytes), then the two-byte "ß".
    TextEditModel model;
    model.SetText(u8"e\u0301\u00DFz");
    struct Case
    {
        u64 offset;
        u64 caret;
    };
    // The clusters start at 0, 3 and 5 and the text ends at 6. Offsets inside a cluster go back to
    // its start, and those past the end become 6.
    Case const cases[] = {{1, 0}, {2, 0}, {4, 3}, {5, 5}, {99, 6}};
    for (Case const& c : cases)
    {
        model.SetCaret(c.offset, false, true);
        EXPECT_EQ(model.GetCaret(), c.caret) << c.offset;
        // The upstream side asked for is kept only when the offset was used as given; a snapped or
        // clamped caret loses it.
        EXPECT_EQ(model.IsCaretUpstream(), c.offset == c.caret) << c.offset;
    }
    // A raw move is not snapped but never leaves the text.
    EXPECT_TRUE(model.MoveCaret(99, false, false));
    EXPECT_EQ(model.GetCaret(), 6u);
    // Extending from the anchor at 6 back to 3 selects the last two characters.
    model.MoveCaret(3, true, false);
    EXPECT_EQ(Text(model.SelectedText()), "\u00DFz");
    // Moving without extending drops that selection. If it survived, DeleteForward would remove it
    // instead of finding nothing after the caret.
    model.MoveCaret(1000, false, false);
    model.Run(TextEditCommand::DeleteForward, nullptr);
    EXPECT_EQ(Text(model.GetText()), "e\u0301\u00DFz");
    model.SelectWordAt(99);
    EXPECT_LE(model.GetCaret(), model.GetText().Size());

    // A letter typed before a lone combining mark joins it: the caret goes
    // after the cluster, not into it.
    TextEditModel joined;
    // The mark takes two bytes and the letter one, so the joined cluster ends at 3, whereas the
    // plain end of the insertion would be 1.
    joined.SetText(u8"\u0301");
    joined.SetCaret(0, false, false);
    joined.Insert(u8"e");
    EXPECT_EQ(joined.GetCaret(), 3u);
}

TEST(TextEditModel, FindCommandKnowsExactlyTheThirtySevenNames)
{
    u32 found = 0;
    for (u32 i = 0; i < detail::kTextEditCommandCount; ++i)
    {
        TextEditCommand command;
        // Stops the test on failure, since `command` has no initial value and the next check would
        // read it. That check also ties the order of the name table to the enum values.
        ASSERT_TRUE(TextEditModel::FindCommand(core::StringView(detail::kTextEditCommandNames[i]), command));
        EXPECT_EQ(static_cast<u32>(command), i);
        ++found;
    }
    // The literal count makes the test fail when a command is added or removed, which the loop
    // alone would not notice.
    EXPECT_EQ(found, 37u);
    TextEditCommand command;
    // Lookup is exact: letter case, a trailing space and a missing prefix each cause a refusal.
    char const* const refused[] = {"", "text.Copy", "text.copy ", "copy", "text.submit"};
    for (char const* name : refused)
        EXPECT_FALSE(TextEditModel::FindCommand(View(name), command)) << name;
    TextEditModel model;
    // The values run from 0 to 36, so 37 is the first one past the end and Run must refuse it.
    EXPECT_FALSE(model.Run(static_cast<TextEditCommand>(37), nullptr));
}

} // namespace
} // namespace foundation::gui::testing
