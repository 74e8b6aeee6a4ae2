#pragma once
// A label the user edits in place: a double click or F2 shows a text field
// (a text area for a multi-line label) over the label's text, Enter or
// leaving it commits, Escape cancels, and a validator may refuse the text.
#include "Foundation/Gui/Widgets/Label.h"

namespace foundation::gui
{

class TextEditBase;

class EditableLabel : public Label
{
public:
    EditableLabel();
    ~EditableLabel() override;

    // "EditableLabel" in "rtti::gui", base Label; created by markup and
    // scripts, with the method "beginEdit".
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void BeginEdit();
    // False when the validator refused the text: the edit goes on.
    bool EndEdit(bool commit);
    bool IsEditing() const { return m_editing; }
    TextEditBase* GetEditor() const { return m_editor.Get(); }
    // Ignored while editing; the next edit makes an editor of the new kind.
    void SetMultiline(bool multiline);
    bool IsMultiline() const { return m_multiline; }
    void SetValidator(core::Function<bool(core::StringView)> validator);
    void SetOnTextCommitted(core::Function<void(core::StringView)> f);

    core::Float2 MeasureContent(core::Float2 available) override;
    void OnLayout() override;
    void OnDraw(DrawContext& ctx, Rect const& rect) override;
    void OnMouseDown(MouseEvent const& event) override;
    void OnKeyDown(KeyEvent const& event) override;
    void OnTextStyleChange() override;

private:
    void EnsureEditor();

    core::RefPtr<TextEditBase> m_editor;
    bool m_editing = false;
    bool m_multiline = false;
    core::Function<bool(core::StringView)> m_validator;
    core::Function<void(core::StringView)> m_onTextCommitted;
};

} // namespace foundation::gui
