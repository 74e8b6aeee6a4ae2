#pragma once
// A shared picture that image widgets and box painting draw into a rectangle.
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Core/Result.h"
#include "Foundation/Gui/Nodes/LayoutStyle.h"

namespace foundation::gui
{

class DrawContext;

class Drawable : public core::Object
{
public:
    ~Drawable() override = default;

    // "Drawable" in "rtti::gui".
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
    virtual void Draw(DrawContext& ctx, Rect const& rect) = 0;
    // Drawables that cannot be tinted draw as they are.
    virtual void DrawTinted(DrawContext& ctx, Rect const& rect, core::Color tint);
    virtual core::Optional<core::Float2> IntrinsicSize() const { return {}; }

    core::Color GetColor() const { return m_color; }
    void SetColor(core::Color color) { m_color = color; }
    float GetAlpha() const { return m_color.a; }
    void SetAlpha(float alpha) { m_color.a = alpha; }

protected:
    core::Color m_color;
};

} // namespace foundation::gui
