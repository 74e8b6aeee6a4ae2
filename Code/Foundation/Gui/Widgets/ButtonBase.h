#pragma once
// The clickable widget base: when a press activates, auto-repeat while held,
// an optional checked/indeterminate state with exclusive groups, and up to
// three parts (indicator, icon, text) laid out in a row. ButtonGroup is an
// explicit exclusive group; ButtonIndicator draws a subclass's indicator.
#include "Foundation/Gui/Nodes/Drawable.h"
#include "Foundation/Gui/Widgets/UIWidget.h"

namespace foundation::gui
{

class ButtonBase;
class Image;
class Label;

enum class ButtonAction : u8
{
    Release = 0,
    Press = 1,
};

class ButtonGroup : public core::RefCounted
{
public:
    ButtonGroup() = default;
    // Members forget the group: none keeps a link to it.
    ~ButtonGroup() override;

    void SetAllowsNone(bool allows) { m_allowsNone = allows; }
    bool AllowsNone() const { return m_allowsNone; }
    core::Array<ButtonBase*> const& GetButtons() const { return m_buttons; }
    void SetOnChanged(core::Function<void(ButtonBase*)> onChanged) { m_onChanged = std::move(onChanged); }
    // Appends the button, twice when joined twice; a destroyed button leaves
    // every group listing it, each occurrence.
    void Join(ButtonBase* button);
    // Removes the first occurrence.
    void Leave(ButtonBase* button);

private:
    friend class ButtonBase;
    void RemoveEvery(ButtonBase* button);

    core::Array<ButtonBase*> m_buttons;
    bool m_allowsNone = false;
    core::Function<void(ButtonBase*)> m_onChanged;
};

class ButtonIndicator : public UIWidget
{
public:
    explicit ButtonIndicator(ButtonBase* owner);
    ~ButtonIndicator() override;

    // "ButtonIndicator" in "rtti::gui", base UIWidget.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
    core::Float2 MeasureContent(core::Float2 available) override;
    void OnDraw(DrawContext& ctx, Rect const& rect) override;

private:
    ButtonBase* m_owner;
};

class ButtonBase : public UIWidget
{
public:
    ButtonBase();
    ~ButtonBase() override;

    // "ButtonBase" in "rtti::gui", base UIWidget; no creator.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void SetOnClick(core::Function<void()> onClick) { m_onClick = std::move(onClick); }
    bool HasOnClick() const { return static_cast<bool>(m_onClick); }
    void SetOnToggled(core::Function<void(bool)> onToggled) { m_onToggled = std::move(onToggled); }
    void SetActionOn(ButtonAction action) { m_actionOn = action; }
    ButtonAction GetActionOn() const { return m_actionOn; }
    // Exactly "press" presses; anything else releases.
    void SetActionOnName(core::String const& name);
    core::String GetActionOnName() const;
    void SetRepeat(bool repeat) { m_repeat = repeat; }
    bool IsRepeat() const { return m_repeat; }
    // At least 0 and 0.01 seconds.
    void SetRepeatDelay(f32 seconds);
    f32 GetRepeatDelay() const { return m_repeatDelay; }
    void SetRepeatInterval(f32 seconds);
    f32 GetRepeatInterval() const { return m_repeatInterval; }

    void SetToggle(bool toggle);
    bool IsToggle() const { return m_toggle; }
    // True only takes on toggle buttons.
    void SetChecked(bool checked);
    // A reactive read subscribes to the checked state.
    bool IsChecked() const;
    // Without callbacks or events; checking unchecks the group's other toggles.
    void ApplyChecked(bool checked);
    // ApplyChecked, then a user change's notifications when it changed.
    void ChangeCheckedByUser(bool checked);
    void SetIndeterminateState(bool indeterminate);
    bool IsIndeterminateState() const { return m_indeterminate; }
    void SetKeepsChecked(bool keeps) { m_keepsChecked = keeps; }
    bool KeepsChecked() const;
    void SetGroup(core::RefPtr<ButtonGroup> group);
    ButtonGroup* GetGroup() const { return m_group.Get(); }
    // Toggle buttons of one name and no group are exclusive.
    void SetName(core::String const& name) { m_name = name; }
    core::String GetName() const { return m_name; }
    void CollectGroup(core::Array<ButtonBase*>& out) const;
    void CollectNamed(Node const& node, core::Array<ButtonBase*>& out) const;

    void SetText(core::StringView text);
    void ApplyText(core::StringView text);
    core::StringView GetText() const;
    void SetIcon(core::RefPtr<Drawable> icon);
    void SetIconSource(core::String const& source);
    core::String GetIconSource() const { return m_iconSource; }
    void SetCheckedIconSource(core::String const& source);
    core::String GetCheckedIconSource() const { return m_checkedIconSource; }
    void ShowIconSource();
    void EnsureIconPart();
    void MakeIndicator();
    void RedrawIndicator();
    Label* GetTextPart() const { return m_textPart.Get(); }
    Image* GetIconPart() const { return m_iconPart.Get(); }
    ButtonIndicator* GetIndicatorPart() const { return m_indicatorPart.Get(); }
    usize PartIndex() const { return m_indicatorPart ? 1 : 0; }

    // One activation: toggle (without a bound command), the command, then the click callback.
    void Activate();
    void StartRepeat();

    char32_t GetMnemonic() const override { return m_mnemonic; }
    f32 BaselineAt(core::Float2 size) const override;
    bool IsCurrentInGroup() const override;
    void OnBoundCommandState(BoundCommandState const& state) override;
    void OnBoundCommandText(core::StringView label, core::StringView icon, core::StringView shortcut) override;
    void OnMouseDown(MouseEvent const& event) override;
    void OnMouseUp(MouseEvent const& event) override;
    void OnMouseClick(MouseEvent const& event) override;
    void OnKeyDown(KeyEvent const& event) override;
    bool OnActivate() override;
    void OnPointerCancel(MouseEvent const& event) override;
    // "text".
    bool SetMarkupAttribute(core::StringView name, core::StringView value) override;
    void OnTextStyleChange() override;
    u32 GetWidgetStates() const override;

    virtual core::Float2 IndicatorSize() const { return core::Float2(20.0f, 20.0f); }
    virtual void DrawIndicator(DrawContext& ctx, Rect const& rect) const
    {
        (void)ctx;
        (void)rect;
    }
    virtual void OnCheckedChange() {}

private:
    friend class ButtonGroup;
    void NotifyUserToggle(bool was);
    void Forget(ButtonGroup* group);

    core::Function<void()> m_onClick;
    core::Function<void(bool)> m_onToggled;
    core::RefPtr<ButtonGroup> m_group;
    // Every group that lists this button, joined or set.
    core::Array<ButtonGroup*> m_memberOf;
    core::String m_name;
    core::String m_iconSource;
    core::String m_checkedIconSource;
    core::RefPtr<Label> m_textPart;
    char32_t m_mnemonic = 0;
    core::RefPtr<Image> m_iconPart;
    core::RefPtr<ButtonIndicator> m_indicatorPart;
    Observable m_checkedObservable;
    Observable m_textObservable;
    ButtonAction m_actionOn = ButtonAction::Release;
    bool m_toggle = false;
    bool m_checked = false;
    bool m_indeterminate = false;
    bool m_keepsChecked = false;
    bool m_textFromCommand = false;
    bool m_repeat = false;
    bool m_repeatHeld = false;
    bool m_repeatRunning = false;
    f32 m_repeatDelay = 0.5f;
    f32 m_repeatInterval = 0.08f;
    // In nanoseconds, where the frames' whole nanoseconds, the delay and the
    // interval add and subtract exactly: in float seconds the rounding put a
    // repeat due on a frame one frame later.
    f64 m_repeatElapsed = 0.0;
};

} // namespace foundation::gui
