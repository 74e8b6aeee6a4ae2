#pragma once
// Small layout widgets: the plain styled container, the separator line and
// the spacer gap of flow containers.
#include "Foundation/Gui/Widgets/UIWidget.h"

namespace foundation::gui
{

// A grouping box with the element tag "panel".
class Panel : public UIWidget
{
public:
    Panel();
    ~Panel() override;

    // "Panel" in "rtti::gui", base UIWidget.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
};

// A thin line across a flow container's main axis: vertical in a row,
// horizontal in a column (and without a parent). Takes no pointer input.
class Separator : public UIWidget
{
public:
    Separator();
    ~Separator() override;

    // "Separator" in "rtti::gui", base UIWidget.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // Never negative.
    void SetThickness(f32 thickness);
    f32 GetThickness() const { return m_thickness; }
    // Whether the parent lays its children out in a row.
    bool IsVertical() const;

    core::Float2 MeasureContent(core::Float2 available) override;
    void OnDraw(DrawContext& ctx, Rect const& rect) override;

private:
    f32 m_thickness = 1.0f;
    // Drawn when the style gives the separator no background.
    core::Color m_color = core::Color(0.5f, 0.54f, 0.6f, 0.35f);
};

// An invisible gap of a fixed length along the container's axis; length 0
// stretches to take up the free space. Takes no pointer input.
class Spacer : public UIWidget
{
public:
    Spacer();
    ~Spacer() override;

    // "Spacer" in "rtti::gui", base UIWidget.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // Never negative; 0 stretches.
    void SetSpace(f32 space);
    f32 GetSpace() const { return m_space; }
    // Writes the grow and shrink factors of the current space and asks for
    // layout.
    void ApplySize();

    core::Float2 MeasureContent(core::Float2 available) override;

private:
    f32 m_space = 0.0f;
};

} // namespace foundation::gui
