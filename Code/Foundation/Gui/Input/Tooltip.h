#pragma once
// The widget a tooltip or a drop hint shows: one text.
#include "Foundation/Gui/Text/Text.h"
#include "Foundation/Gui/Widgets/UIWidget.h"

namespace foundation::gui
{

class Tooltip : public UIWidget
{
public:
    Tooltip();
    ~Tooltip() override;

    // "Tooltip" in "rtti::gui", base UIWidget.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void SetText(core::StringView text);
    core::StringView GetText() const { return m_text.GetString(); }
    Text& GetTextObject() { return m_text; }

    // The text's natural size plus the padding.
    core::Float2 MeasureText() const;
    core::Color GetBackground() const { return m_background; }

    core::Float2 MeasureContent(core::Float2 available) override;
    void OnDraw(DrawContext& ctx, Rect const& rect) override;
    void OnTextStyleChange() override;

private:
    Text m_text;
    core::Color m_background{0.10f, 0.11f, 0.14f, 0.96f};
};

// The rectangle inside the node's padding, where a text widget draws.
Rect TextBoxOf(Node const& node, Rect const& rect);
// A text widget's text takes the node's text style.
void StyleText(Text& text, UINode::TextStyle const& style, fonts::IFontService* fonts);
// A text drawn inside a widget follows its font, font selection, direction
// and colour, keeping its own alignment.
void FollowTextStyle(Text& text, UINode& node);

} // namespace foundation::gui
