// The in-place editor of an editable label: made on the first edit, kept
// hidden between edits, laid exactly over the label's text.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Widgets/EditableLabel.h"
#include "Foundation/Gui/Widgets/TextField.h"
#include "Foundation/Gui/Windows/Menu.h"

namespace foundation::gui
{

// Edits a label's text through a child editor that is shown only during an edit. BeginEdit makes
// the editor if needed, copies the text in and gives it focus. Submit, blur and Escape all leave
// through EndEdit, which validates, hides the editor and writes changed text back. The m_editing
// flag ties the paths together: it blocks nested edits, stops the label drawing its own text and
// fixes the editor kind until the edit is over.
EditableLabel::EditableLabel()
{
    SetTag(u8"editablelabel");
    SetTabFocusable(true);
}

EditableLabel::~EditableLabel() = default;

core::TypeInfo const& EditableLabel::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<EditableLabel> builder("EditableLabel", "rtti::gui", &Label::StaticType());
        builder.creator = core::TypeBuilder<EditableLabel>::Creator();
        builder.Method<&EditableLabel::BeginEdit>("beginEdit");
        builder.Method<&ElementCast<EditableLabel>, EditableLabel, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

void EditableLabel::EnsureEditor()
{
    // An existing editor is reused, and its kind always matches m_multiline because SetMultiline
    // drops it on a change.
    if (m_editor)
        return;
    if (m_multiline)
    {
        core::RefPtr<TextArea> area = core::MakeRef<TextArea>(MemoryAllocator());
        // The label measures the editor's text: it grows while typing.
        area->SetOnTextChanging([this](core::StringView) { RequestLayout(); });
        m_editor = area;
    }
    else
        m_editor = core::MakeRef<TextField>(MemoryAllocator());
    m_editor->AddClass(u8"editor");
    ShareTextStyle(*m_editor, true);
    m_editor->SetOnSubmit([this](core::StringView) { (void)EndEdit(true); });
    // A raw pointer, since a counted one captured by the editor's own listener would make the
    // editor keep itself alive.
    TextEditBase* const editor = m_editor.Get();
    m_editor->AddEventListener(
        EventType::Blur,
        [this, editor](Event const&)
        {
            // Right-clicking the editor opens its menu: the edit goes on.
            Menu* const menu = editor->GetContextMenu();
            if (menu != nullptr && menu->IsOpen())
                return;
            // With focus gone the edit can't stay open, so refused text is discarded and the label
            // keeps its old text.
            if (m_editing && !EndEdit(true))
                (void)EndEdit(false);
        },
        false);
    AddChild(m_editor.Get());
}

void EditableLabel::BeginEdit()
{
    if (m_editing || !IsTreeEnabled())
        return;
    EnsureEditor();
    m_editing = true;
    m_editor->SetText(GetText());
    // A refusal followed by a cancel leaves this class on the reused editor.
    m_editor->RemoveClass(u8"invalid");
    m_editor->SetDisplayed(true);
    m_editor->GetModel().SelectAll();
    m_editor->RequestFocus();
    RequestLayout();
    Invalidate();
}

bool EditableLabel::EndEdit(bool commit)
{
    if (!m_editing)
        return true;
    // The validator, callback and listeners may drop the last outside reference to this label.
    core::RefPtr<Node> const hold(this);
    core::String const text(m_editor->GetText());
    // Runs before the comparison with the old text, so even unchanged text can be refused;
    // cancelling skips the validator.
    if (commit && m_validator && !m_validator(text.View()))
    {
        m_editor->AddClass(u8"invalid");
        return false;
    }
    // Cleared before the editor is hidden, so a blur caused by hiding it or by moving focus does
    // not commit again.
    m_editing = false;
    // Read before hiding, which may take focus away. The label takes focus only from its editor,
    // never from another widget the user has moved to.
    bool const hadFocus = m_editor->IsFocused();
    m_editor->SetDisplayed(false);
    if (hadFocus)
        RequestFocus();
    RequestLayout();
    // Committing "Ab" over "Ab" ends the edit without a callback or Change event.
    if (commit && text.View() != Label::GetText())
    {
        SetText(text.View());
        if (m_onTextCommitted)
            m_onTextCommitted(text.View());
        SendEvent(Event(EventType::Change, this));
    }
    Invalidate();
    return true;
}

void EditableLabel::SetMultiline(bool multiline)
{
    if (multiline == m_multiline || m_editing)
        return;
    m_multiline = multiline;
    {
        StyleWriteScope const scope(*this);
        SetWhiteSpace(multiline ? TextWhiteSpace::PreWrap : TextWhiteSpace::Normal);
        SetTextAlignment(GetTextAlignH(), multiline ? TextVAlign::Top : TextVAlign::Middle);
    }
    if (m_editor)
    {
        RemoveChild(m_editor.Get());
        m_editor = nullptr;
    }
}

void EditableLabel::SetValidator(core::Function<bool(core::StringView)> validator)
{
    if (&validator != &m_validator)
        m_validator = std::move(validator);
}

void EditableLabel::SetOnTextCommitted(core::Function<void(core::StringView)> f)
{
    if (&f != &m_onTextCommitted)
        m_onTextCommitted = std::move(f);
}

core::Float2 EditableLabel::MeasureContent(core::Float2 available)
{
    // The label's own text is stale until commit, so the typed text sets the size. The cast holds
    // because SetMultiline is refused during an edit.
    if (m_editing && m_multiline)
        return static_cast<TextArea*>(m_editor.Get())->MeasureText(available.x);
    return Label::MeasureContent(available);
}

void EditableLabel::OnLayout()
{
    if (!m_editor)
        return;
    Rect const content = GetContentBounds();
    Thickness const chrome = m_editor->GetChrome();
    // Grows the editor by its chrome so its inner area matches the label's content. With content x
    // 10, width 100 and chrome of 4 on both sides, it sits at x 6 with width 108.
    m_editor->Arrange(Rect(content.x - chrome.left, content.y - chrome.top, content.width + chrome.left + chrome.right,
                           content.height + chrome.top + chrome.bottom));
}

void EditableLabel::OnDraw(DrawContext& ctx, Rect const& rect)
{
    if (!m_editing)
        Label::OnDraw(ctx, rect);
}

void EditableLabel::OnMouseDown(MouseEvent const& event)
{
    if (event.m_button == MouseButton::Left && event.m_clickCount == 2 && event.m_target == this)
    {
        BeginEdit();
        event.m_stopped = true;
    }
}

void EditableLabel::OnKeyDown(KeyEvent const& event)
{
    // The key is one past F1, that is F2. The target test leaves keys pressed inside the editor
    // alone.
    if (event.m_key == static_cast<u32>(KeyCode::F1) + 1 && event.m_modifiers == 0 && event.m_target == this)
    {
        BeginEdit();
        event.m_stopped = true;
    }
    else if (event.m_key == static_cast<u32>(KeyCode::Escape) && m_editing && event.m_target == m_editor.Get())
    {
        (void)EndEdit(false);
        event.m_stopped = true;
    }
}

void EditableLabel::OnTextStyleChange()
{
    Label::OnTextStyleChange();
    if (m_editor)
        ShareTextStyle(*m_editor, true);
}

} // namespace foundation::gui
