// The editable label: starting an edit, committing, cancelling, the
// validator, the editor's context menu and multi-line editing.
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Text/TextTestFonts.h"
#include "Foundation/Gui/Widgets/EditableLabel.h"
#include "Foundation/Gui/Widgets/TextField.h"
#include "Foundation/Gui/Windows/Menu.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::gui::testing
{
namespace
{

// Runs an editable label in a scene root through whole edits and checks what it reports, where the
// focus goes and which text is left. An edit is opened by a double click, F2 or BeginEdit, typed
// into through the editor the label supplies, and ended by a key, a command, a loss of focus or
// EndEdit. The commit callback and the Change listener write to one shared log, so the tests see
// the order of the reports as well as their content. Most helpers call the handlers directly;
// focus goes through the root's dispatcher.
struct EditableLabelRig
{
    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    BlockFace face;
    core::RefPtr<EditableLabel> label = core::MakeRef<EditableLabel>(core::DefaultAllocator());
    std::vector<std::string> log;

    EditableLabelRig()
    {
        root->SetViewportSize({400.0f, 300.0f});
        root->AddChild(label.Get());
        label->SetFont(&face.cached);
        label->SetText(u8"name");
        label->Arrange(Rect(0.0f, 0.0f, 120.0f, 20.0f));
        // Both callbacks hold a pointer to this rig, so it has to stay where it was built: a copy
        // or a move would leave them writing to the old log.
        label->AddEventListener(EventType::Change, [this](Event const&) { log.push_back("change"); });
        label->SetOnTextCommitted([this](core::StringView text) { log.push_back("committed " + Text(text)); });
    }

    // Hands the label a left press with a click count of 2, without any hit test. The stopped flag
    // shows that the label consumed the press.
    void DoubleClick()
    {
        MouseEvent press(EventType::MouseDown, label.Get(), core::Float2(5.0f, 5.0f), MouseButton::Left, 0);
        press.m_clickCount = 2;
        label->OnMouseDown(press);
        EXPECT_TRUE(press.m_stopped);
    }
    // The label's handler gets the event whatever the target is. Passing the editor as the target
    // therefore stands for a key that bubbled up from it, as the Escape case does.
    void Key(KeyCode key, u32 modifiers, Node* target)
    {
        KeyEvent event(EventType::KeyDown, target, static_cast<u32>(key), modifiers);
        label->OnKeyDown(event);
    }
    // Needs an editor, so an edit must have been started before. Starting an edit selects the
    // whole text, so the first typing replaces it: "name" becomes "other", not "nameother".
    void Type(char const* text)
    {
        TextInputEvent event(label->GetEditor(), View(text));
        label->GetEditor()->OnTextInput(event);
    }
    Node* Focus() const { return root->GetEventDispatcher()->GetFocusNode(); }
};

TEST(EditableLabel, EditsCommitAndCancel)
{
    EditableLabelRig rig;
    rig.DoubleClick();
    ASSERT_TRUE(rig.label->IsEditing());
    TextEditBase* const editor = rig.label->GetEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_NE(dynamic_cast<TextField*>(editor), nullptr);
    EXPECT_TRUE(editor->HasClass(u8"editor"));
    EXPECT_EQ(rig.Focus(), editor);
    EXPECT_EQ(editor->SelectionStart(), 0u);
    // "name" has four characters, so a selection from 0 to 4 covers it.
    EXPECT_EQ(editor->SelectionEnd(), 4u) << "the whole text selected";
    EXPECT_EQ(editor->GetFont(), &rig.face.cached) << "the editor takes the label's font";
    // The result tells that the edit was closed, not that something was committed: it is true here
    // although the log stays empty.
    EXPECT_TRUE(rig.label->EndEdit(true));
    EXPECT_TRUE(rig.log.empty()) << "an unchanged text reports nothing";
    EXPECT_FALSE(editor->IsDisplayed());
    EXPECT_EQ(rig.Focus(), rig.label.Get()) << "the label takes the focus back";

    // F2 is written as the code after F1. With modifier value 2 it is ctrl-F2 and must not start
    // an edit; with 0 the same key does.
    rig.Key(static_cast<KeyCode>(static_cast<u32>(KeyCode::F1) + 1), 2, rig.label.Get());
    EXPECT_FALSE(rig.label->IsEditing()) << "ctrl-F2 does nothing";
    rig.Key(static_cast<KeyCode>(static_cast<u32>(KeyCode::F1) + 1), 0, rig.label.Get());
    ASSERT_TRUE(rig.label->IsEditing());
    EXPECT_EQ(rig.label->GetEditor(), editor) << "the editor is kept between edits";
    rig.Type("typed");
    rig.Key(KeyCode::Escape, 0, editor);
    EXPECT_FALSE(rig.label->IsEditing());
    EXPECT_EQ(Text(rig.label->GetText()), "name") << "Escape discards";
    EXPECT_EQ(rig.Focus(), rig.label.Get());
    EXPECT_TRUE(rig.log.empty());

    rig.label->BeginEdit();
    rig.Type("other");
    EXPECT_TRUE(rig.root->RunCommand(u8"text.submit")) << "Enter submits the editor";
    EXPECT_FALSE(rig.label->IsEditing());
    EXPECT_EQ(Text(rig.label->GetText()), "other");
    // The order counts: the commit callback is called before the Change event is sent.
    EXPECT_EQ(rig.log, (std::vector<std::string>{"committed other", "change"}));

    // Leaving the editor commits too.
    rig.log.clear();
    rig.label->BeginEdit();
    rig.Type("left");
    // Clearing the focus stands for the user moving elsewhere while the edit is still open.
    rig.root->GetEventDispatcher()->SetFocusNode(nullptr);
    EXPECT_FALSE(rig.label->IsEditing());
    EXPECT_EQ(rig.log, (std::vector<std::string>{"committed left", "change"}));

    // Through the dispatcher: F2 on the focused label, Escape bubbling up
    // from the focused editor.
    rig.log.clear();
    rig.label->RequestFocus();
    EventDispatcher& dispatcher = *rig.root->GetEventDispatcher();
    dispatcher.InjectKeyDown(static_cast<u32>(KeyCode::F1) + 1, 0);
    ASSERT_TRUE(rig.label->IsEditing());
    rig.Type("gone");
    dispatcher.InjectKeyDown(static_cast<u32>(KeyCode::Escape), 0);
    EXPECT_FALSE(rig.label->IsEditing());
    // "left" comes from the commit on losing the focus above, so this also shows that the typed
    // "gone" was dropped.
    EXPECT_EQ(Text(rig.label->GetText()), "left");
    EXPECT_TRUE(rig.log.empty());

    rig.label->SetEnabled(false);
    rig.label->BeginEdit();
    EXPECT_FALSE(rig.label->IsEditing()) << "a disabled label does not edit";
}

TEST(EditableLabel, ValidatorRefusalsAndTheEditorsMenu)
{
    EditableLabelRig rig;
    // Refuses just the empty text, so the tests below reach a refusal by emptying the editor.
    rig.label->SetValidator([](core::StringView text) { return !text.IsEmpty(); });
    rig.label->BeginEdit();
    TextEditBase* const editor = rig.label->GetEditor();
    // The whole text is selected when the edit starts, so a single backward delete empties it.
    editor->RunEdit(TextEditCommand::DeleteBackward);
    // The command counts as handled even though the validator refuses the text; the refusal shows
    // in the edit staying open.
    EXPECT_TRUE(rig.root->RunCommand(u8"text.submit"));
    EXPECT_TRUE(rig.label->IsEditing()) << "a refused text keeps the edit open";
    EXPECT_TRUE(editor->HasClass(u8"invalid"));
    // Asking for a commit directly reports the refusal as false and does not end the edit.
    EXPECT_FALSE(rig.label->EndEdit(true));

    // A right click opens the editor's menu, which takes the focus: the edit goes on.
    MouseEvent right(EventType::ContextMenu, editor, core::Float2(5.0f, 5.0f), MouseButton::Right, 0);
    editor->OnContextMenu(right);
    ASSERT_NE(editor->GetContextMenu(), nullptr);
    ASSERT_TRUE(editor->GetContextMenu()->IsOpen());
    // The same loss of focus ends the edit once the menu is closed, as seen below; the open menu
    // is what makes the difference.
    rig.root->GetEventDispatcher()->SetFocusNode(nullptr);
    EXPECT_TRUE(rig.label->IsEditing());
    editor->GetContextMenu()->Close();

    // Leaving with the refused text cancels: the label keeps its text.
    editor->RequestFocus();
    rig.root->GetEventDispatcher()->SetFocusNode(nullptr);
    EXPECT_FALSE(rig.label->IsEditing());
    EXPECT_EQ(Text(rig.label->GetText()), "name");
    EXPECT_TRUE(rig.log.empty());
    rig.label->BeginEdit();
    EXPECT_FALSE(editor->HasClass(u8"invalid")) << "the next edit starts clean";
}

TEST(EditableLabel, MultilineEditsUseAnAreaAndGrow)
{
    EditableLabelRig rig;
    rig.label->BeginEdit();
    rig.label->SetMultiline(true);
    EXPECT_FALSE(rig.label->IsMultiline()) << "ignored while editing";
    // False discards the edit. It has to be over before the switch to several lines is accepted.
    rig.label->EndEdit(false);
    rig.label->SetMultiline(true);
    EXPECT_TRUE(rig.label->IsMultiline());
    // The two modes use different editor types, TextField and TextArea, so the kept editor cannot
    // serve the new mode and the next edit makes another.
    EXPECT_EQ(rig.label->GetEditor(), nullptr) << "the old editor is released";
    EXPECT_EQ(rig.label->GetWhiteSpace(), TextWhiteSpace::PreWrap);
    EXPECT_EQ(rig.label->GetTextAlignV(), TextVAlign::Top);
    rig.label->BeginEdit();
    ASSERT_NE(dynamic_cast<TextArea*>(rig.label->GetEditor()), nullptr);
    f32 const before = rig.label->MeasureContent(core::Float2(100.0f, 0.0f)).y;
    // The edit starts with everything selected, so a newline now would replace "name". Moving to
    // the end drops the selection and gives "name\nmore".
    EXPECT_TRUE(rig.root->RunCommand(u8"text.move-document-end"));
    EXPECT_TRUE(rig.root->RunCommand(u8"text.newline")) << "Enter makes a line in a multi-line edit";
    rig.Type("more");
    EXPECT_EQ(before, 16.0f);
    // Two lines of 16 make 32. The edit is not committed yet, so the measurement follows the
    // editor's text rather than the label's stored one.
    EXPECT_EQ(rig.label->MeasureContent(core::Float2(100.0f, 0.0f)).y, 32.0f) << "the label follows the text";
    EXPECT_TRUE(rig.label->EndEdit(true));
    EXPECT_EQ(Text(rig.label->GetText()), "name\nmore");
}

} // namespace
} // namespace foundation::gui::testing
