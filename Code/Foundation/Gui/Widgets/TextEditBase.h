#pragma once
// The common base of the editable text widgets: a TextEditModel shown as a
// laid-out text (with an input-method composition spliced in, or masked),
// a placeholder, the blinking caret and the selection, mouse selection, the
// clipboard context menu, and the "input", "change" and "submit" events.
// Subclasses say how the text is laid out, placed and scrolled.
#include "Foundation/Gui/Text/Text.h"
#include "Foundation/Gui/Text/TextEditModel.h"
#include "Foundation/Gui/Widgets/UIWidget.h"

namespace foundation::gui
{

class Menu;
class MenuItem;

class TextEditBase : public UIWidget
{
public:
    TextEditBase();
    ~TextEditBase() override;

    // "TextEditBase" in "rtti::gui", base UIWidget; no creator.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // ---- Text ----
    // Silent: no callback, no event; the text becomes the committed text.
    void SetText(core::StringView text);
    // A reactive read subscribes to the text.
    core::StringView GetText() const;
    TextEditModel& GetModel() { return m_model; }
    TextEditModel const& GetModel() const { return m_model; }
    // Rebuilds the shown text from the model; for owners that changed it.
    void Synced();
    void Commit();
    void Submit();
    void RunEdit(TextEditCommand command);
    void SetOnTextChanging(core::Function<void(core::StringView)> f);
    void SetOnTextChanged(core::Function<void(core::StringView)> f);
    void SetOnSubmit(core::Function<void(core::StringView)> f);

    // ---- Caret and selection ----
    u64 GetCaret() const { return m_model.GetCaret(); }
    void SetCaret(u64 offset);
    // The follow-up of a caret change made through the model.
    void CaretMoved();
    bool HasSelection() const { return m_model.HasSelection(); }
    u64 SelectionStart() const { return m_model.GetSelection().begin; }
    u64 SelectionEnd() const { return m_model.GetSelection().end; }
    core::StringView SelectedText() const { return m_model.SelectedText(); }
    void SelectAll();
    void ClearSelection();

    // ---- Other properties ----
    void SetPlaceholder(core::StringView text);
    core::StringView GetPlaceholder() const { return m_placeholder; }
    void SetPlaceholderColor(core::Color color);
    core::Color GetPlaceholderColor() const { return m_placeholderColor; }
    void SetCaretColor(core::Color color);
    core::Color GetCaretColor() const { return m_caretColor; }
    void SetSelectionColor(core::Color color);
    core::Color GetSelectionColor() const { return m_selectionColor; }
    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const { return m_model.IsReadOnly(); }
    // Grapheme clusters; 0 is none.
    void SetMaxLength(u64 length) { m_model.SetMaxLength(length); }
    u64 GetMaxLength() const { return m_model.GetMaxLength(); }
    void SetInputFilter(InputFilter filter) { m_model.SetFilter(std::move(filter)); }
    // "digits" and "hex-digits" after trimming; anything else is none.
    void SetInputFilterName(core::String const& name);
    core::String GetInputFilterName() const;
    Menu* GetContextMenu() const { return m_contextMenu.Get(); }
    IClipboard* Clipboard();
    bool IsCaretShown() const { return IsFocused() && m_caretOn; }
    bool IsPlaceholderShown() const { return m_placeholderShown; }
    core::StringView GetMask() const { return m_mask; }

    // ---- Display ----
    Text& ShownText() { return m_shownText; }
    Text const& ShownText() const { return m_shownText; }
    Text& HintText() { return m_hintText; }
    u64 DisplayOffset(u64 modelOffset) const;
    u64 ModelOffset(u64 displayOffset) const;
    bool Composing() const { return !m_composition.IsEmpty() && !IsMasked(); }
    core::StringView GetComposition() const { return m_composition; }
    u64 DisplayCaret() const;
    bool CaretUpstream() const;
    // A copy of the line holding the offset; zeros without lines.
    static LaidOutLine LineAt(TextLayout const& layout, u64 displayOffset);
    u64 OffsetAtPoint(core::Float2 point, bool* upstream) const;
    Rect CaretRect() const;
    void ShowCaret();
    void ResetBlink();
    void Update(double seconds);
    // The blink action's step; false ends it.
    bool BlinkStep(core::Duration elapsed);
    void DrawRange(DrawContext& ctx, TextLayout const& layout, core::Float2 origin, u64 start, u64 end,
                   bool composition) const;

    // ---- Node hooks ----
    void OnDraw(DrawContext& ctx, Rect const& rect) override;
    bool GetFocusArea(Rect& rect) const override;
    bool OwnsPressDrag(core::Float2 point) const override;
    bool WantsTextInput() const override { return IsTreeEnabled(); }
    bool IsTextInputSecret() const override { return IsMasked(); }
    bool GetTextInputArea(Rect& rect, f32& caretX) const override;
    void OnSizeChange() override { ShowCaret(); }
    void OnMouseMove(MouseEvent const& event) override;
    void OnMouseDown(MouseEvent const& event) override;
    void OnMouseUp(MouseEvent const& event) override;
    void OnKeyDown(KeyEvent const& event) override;
    void OnTextInput(TextInputEvent const& event) override;
    void OnComposition(CompositionEvent const& event) override;
    void OnContextMenu(MouseEvent const& event) override;
    void OnFocusGained() override;
    void OnFocusLost() override;
    void OnPointerCancel(MouseEvent const& event) override;
    void CollectStyleParts(core::Array<core::String>& parts) const override;
    void OnTextStyleChange() override;
    u32 GetWidgetStates() const override;

    // ---- Subclass slots ----
    virtual TextLayout const& EditLayout() const = 0;
    virtual core::Float2 TextOrigin(Rect editBounds) const = 0;
    // Nothing until a subclass scrolls its text (style changes reach it
    // while the base is being built).
    virtual void KeepCaretInView() {}
    virtual Rect PlaceholderBounds(Rect editBounds) const { return editBounds; }
    virtual Rect EditBounds() const { return GetContentBounds(); }
    virtual bool IsMasked() const { return false; }
    virtual void OnCommitting() {}

protected:
    // Answers the model's visual caret questions from the shown layout.
    class ShownCaretPlaces final : public ITextCaretPlaces
    {
    public:
        explicit ShownCaretPlaces(TextEditBase& widget) : m_widget(widget) {}
        bool OffsetVisually(u64 offset, bool upstream, int direction, u64& outOffset,
                            bool& outUpstream) const override;
        bool IsRightToLeftAt(u64 offset) const override;

    private:
        TextEditBase& m_widget;
    };

    void Edited();
    void NotifyText();
    void FollowCaret();
    void PlacePointer(MouseEvent const& event, bool extend);

    core::RefPtr<Menu> m_contextMenu;
    core::Array<MenuItem*> m_menuItems;
    TextEditModel m_model;
    core::String m_committedText;
    core::String m_composition;
    i32 m_compositionCursor = 0;
    Text m_shownText;
    Observable m_textObservable;
    core::String m_placeholder;
    Text m_hintText;
    core::Color m_placeholderColor{0.55f, 0.58f, 0.62f, 1.0f};
    core::Color m_caretColor{0.90f, 0.92f, 0.95f, 1.0f};
    core::Color m_selectionColor{0.25f, 0.45f, 0.85f, 0.6f};
    core::Function<void(core::StringView)> m_onTextChanging;
    core::Function<void(core::StringView)> m_onTextChanged;
    core::Function<void(core::StringView)> m_onSubmit;
    bool m_dragging = false;
    ShownCaretPlaces m_caretPlaces{*this};
    mutable core::Array<core::Float2> m_rangeScratch;
    bool m_caretOn = true;
    double m_blinkElapsed = 0.0;
    double m_clock = 0.0;
    bool m_blinking = false;
    bool m_placeholderShown = false;
    core::String m_mask;
};

} // namespace foundation::gui
