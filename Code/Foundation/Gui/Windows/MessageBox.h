#pragma once
// The modal message box: a title, a wrapped message and a row of buttons,
// reporting the chosen button by name and, for the standard ones, as a
// result; a box declared in markup goes back to its place, hidden.
#include "Foundation/Gui/Windows/Window.h"

namespace foundation::gui
{

class Button;

enum class DialogRole : u8
{
    Normal = 0,
    Primary = 1,
    Cancel = 2,
    Destructive = 3,
};

class MessageBox : public Window
{
public:
    enum class Result : u8
    {
        Ok = 0,
        Cancel = 1,
        Yes = 2,
        No = 3,
    };
    enum class Buttons : u8
    {
        Ok = 0,
        OkCancel = 1,
        YesNo = 2,
    };
    static constexpr char8_t const* kNames[4] = {u8"ok", u8"cancel", u8"yes", u8"no"};

    MessageBox();
    ~MessageBox() override;

    // "MessageBox" in "rtti::gui", base Window.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void Configure(core::StringView title, core::StringView message, Buttons buttons);
    void BuildButtons(Buttons buttons);
    void AddStandard(Result result);
    Button* AddButton(core::StringView label, core::StringView name, DialogRole role);
    Button* MakeButton(core::StringView name, DialogRole role);
    void ClearButtons();
    usize ButtonCount() const { return m_buttons.Size(); }
    Button* ButtonAt(usize index) const { return index < m_buttons.Size() ? m_buttons[index].Get() : nullptr; }
    core::StringView ButtonNameAt(usize index) const
    {
        return index < m_buttonNames.Size() ? m_buttonNames[index].View() : core::StringView();
    }
    DialogRole GetButtonRole(usize index) const
    {
        return index < m_buttonRoles.Size() ? m_buttonRoles[index] : DialogRole::Normal;
    }
    Button* GetDefaultButton() const;
    usize CancelIndex() const;
    void SetMessage(core::StringView message);
    core::StringView GetMessage() const;
    Label* GetMessagePart() const { return m_message.Get(); }
    UIWidget* GetButtonRow() const { return m_buttonRow.Get(); }
    void SetMessageColor(core::Color color);
    void SetOnResult(core::Function<void(Result)> fn) { m_onResult = std::move(fn); }
    core::String GetResultName() const { return m_resultName; }
    bool HasHome() const { return Node::FromHandle(m_home) != nullptr; }
    bool Show();
    void Finish(core::StringView name);
    void LayoutContent();
    void BuildVerbs(core::StringView text);

    // "text" and "buttons".
    bool SetMarkupAttribute(core::StringView name, core::StringView value) override;
    void OnTextStyleChange() override;
    void RequestClose() override;
    bool AnswersBack() const override { return true; }
    void OnModalRefused() override;
    void OnWindowGone() override;

private:
    core::RefPtr<Label> m_message;
    core::RefPtr<UIWidget> m_buttonRow;
    core::Array<core::RefPtr<Button>> m_buttons;
    core::Array<core::String> m_buttonNames;
    core::Array<DialogRole> m_buttonRoles;
    core::Function<void(Result)> m_onResult;
    core::String m_resultName;
    // A handle, not a reference: the open box would hold its home, and the
    // home's tree the box, for good.
    core::Variant m_home;
    u64 m_homeIndex = 0;
};

} // namespace foundation::gui
