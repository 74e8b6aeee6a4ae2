#pragma once
// The styled element base: a node with the inline style declarations that
// code and markup set on it. The text style and the part styles join it
// with the widgets that draw text.
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Gui/Node.h"

namespace foundation::gui
{

struct InlineStyleDeclaration
{
    core::String Name;
    core::String Value;
};

class UINode : public Node
{
public:
    UINode() = default;
    ~UINode() override;

    // "UINode" in "rtti::gui", base Node.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // Adds or replaces a declaration; only this node is restyled.
    void SetInlineStyle(core::StringView name, core::StringView value);
    void RemoveInlineStyle(core::StringView name);
    core::Span<InlineStyleDeclaration const> GetInlineStyle() const
    {
        return core::Span<InlineStyleDeclaration const>(m_inlineStyle.Data(), m_inlineStyle.Size());
    }

private:
    core::Array<InlineStyleDeclaration> m_inlineStyle;
};

} // namespace foundation::gui
