// Buttons: the text part with its mnemonic and the click.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Button.h"
#include "Foundation/Gui/Label.h"

namespace foundation::gui
{

ButtonBase::ButtonBase()
{
    SetTabFocusable(true);
}

ButtonBase::~ButtonBase() = default;

core::TypeInfo const& ButtonBase::StaticType()
{
    // Built once, on the first call. Asking for the base's StaticType here makes sure the base's
    // data exists first.
    static core::TypeData const data = []
    {
        core::TypeBuilder<ButtonBase> builder("ButtonBase", "rtti::gui", &UIWidget::StaticType());
        return builder.Build();
    }();
    return data.info;
}

// Strips the mnemonic marker and passes its range to the label. Once made, the label is kept, and
// a later empty text only empties it.
void ButtonBase::SetText(core::StringView text)
{
    ParsedMnemonic const parsed = ParseMnemonic(text);
    m_mnemonic = parsed.Mnemonic;
    if (!m_textPart)
    {
        if (parsed.Text.IsEmpty())
            return;
        m_textPart = core::MakeRef<Label>(MemoryAllocator());
        // Keeps the label out of hit testing, so the pointer finds the button itself.
        m_textPart->SetHitTestVisible(false);
        ShareTextStyle(*m_textPart, true);
        AddChild(m_textPart.Get());
    }
    m_textPart->SetText(parsed.Text);
    m_textPart->SetMnemonicRange(parsed.Start, parsed.End);
    RequestLayout();
}

core::StringView ButtonBase::GetText() const
{
    return m_textPart ? m_textPart->GetText() : core::StringView();
}

void ButtonBase::OnMouseDown(MouseEvent const& event)
{
    // Stops the left press without running the callback, which waits for the click.
    if (event.m_button == MouseButton::Left)
        event.m_stopped = true;
}

void ButtonBase::OnMouseClick(MouseEvent const& event)
{
    if (event.m_button != MouseButton::Left)
        return;
    event.m_stopped = true;
    Click();
}

bool ButtonBase::OnActivate()
{
    Click();
    return true;
}

void ButtonBase::OnTextStyleChange()
{
    // The style may change before any text was set, when there is no label yet.
    if (m_textPart)
        ShareTextStyle(*m_textPart, true);
}

void ButtonBase::Click()
{
    // The callback may remove the button and drop its last other reference; without this hold,
    // m_onClick could be destroyed while it runs.
    core::RefPtr<Node> const hold = PinWhileLive();
    if (m_onClick)
        m_onClick();
}

Button::Button()
{
    SetTag(u8"button");
}

Button::~Button() = default;

core::TypeInfo const& Button::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<Button> builder("Button", "rtti::gui", &ButtonBase::StaticType());
        // Only the concrete Button gets a creator; ButtonBase registers none.
        builder.creator = core::TypeBuilder<Button>::Creator();
        return builder.Build();
    }();
    return data.info;
}

} // namespace foundation::gui
