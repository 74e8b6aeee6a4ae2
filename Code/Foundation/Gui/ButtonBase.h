#pragma once
// The base of clickable widgets: a text part with its mnemonic, and a click
// callback run by a primary click or keyboard activation.
#include "Foundation/Core/Function.h"
#include "Foundation/Gui/UIWidget.h"

namespace foundation::gui
{

class Label;

class ButtonBase : public UIWidget
{
public:
    ButtonBase();
    ~ButtonBase() override;

    // "ButtonBase" in "rtti::gui", base UIWidget.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // Reads the '&' mnemonic; the text part is made on the first non-empty text.
    void SetText(core::StringView text);
    core::StringView GetText() const;
    // Null while the button shows no text.
    Label* GetTextPart() const { return m_textPart.Get(); }
    void SetOnClick(core::Function<void()> onClick) { m_onClick = std::move(onClick); }
    char32_t GetMnemonic() const override { return m_mnemonic; }

    void OnMouseDown(MouseEvent const& event) override;
    void OnMouseClick(MouseEvent const& event) override;
    bool OnActivate() override;
    void OnTextStyleChange() override;

protected:
    void Click();

private:
    core::RefPtr<Label> m_textPart;
    char32_t m_mnemonic = 0;
    core::Function<void()> m_onClick;
};

} // namespace foundation::gui
