#pragma once
// The widget that shows one picture: a drawable handed in, or a source name
// resolved lazily through the scene's resource provider. The picture is
// fitted into the content box, placed by an object position, tinted and
// clipped to the content box and the box's rounded corners.
#include "Foundation/Gui/Nodes/Drawable.h"
#include "Foundation/Gui/Widgets/UIWidget.h"

namespace foundation::gui
{

enum class ObjectFit : u8
{
    Fill = 0,
    Contain = 1,
    Cover = 2,
    None = 3,
    ScaleDown = 4,
};

// Position along one axis: start + fraction × free space + offset.
struct ObjectPositionAxis
{
    f32 fraction = 0.5f;
    f32 offset = 0.0f;
};

class Image : public UIWidget
{
public:
    Image();
    ~Image() override;

    // "Image" in "rtti::gui", base UIWidget.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // Clears the source.
    void SetDrawable(core::RefPtr<Drawable> drawable);
    // Null while a source is pending or found nothing.
    Drawable* GetDrawable() const { return m_drawable.Get(); }
    // A new text drops the drawable; it is resolved at the next measure,
    // layout or draw.
    void SetSource(core::String const& source);
    core::String GetSource() const { return m_source; }
    void SetFit(ObjectFit fit);
    ObjectFit GetFit() const { return m_fit; }
    // "contain", "cover", "none", "scale-down" after trimming; else "fill".
    void SetFitName(core::String const& name);
    core::String GetFitName() const;
    void SetObjectPosition(ObjectPositionAxis x, ObjectPositionAxis y);
    ObjectPositionAxis GetObjectPositionX() const { return m_positionX; }
    ObjectPositionAxis GetObjectPositionY() const { return m_positionY; }
    // Keywords, percentages and pixel offsets, x first.
    void SetObjectPositionName(core::String const& text);
    core::String GetObjectPositionName() const;
    // Trimmed decimal text; 0 when it does not read.
    static f32 ParseNumber(core::StringView text);
    void SetImageColor(core::Color color);
    core::Color GetImageColor() const { return m_imageColor; }

    void LoadSource() const;
    core::Optional<core::Float2> IntrinsicSize() const;
    // Where the picture is drawn, in node space.
    Rect DrawnBounds() const;

    core::Float2 MeasureContent(core::Float2 available) override;
    void OnLayout() override;
    void OnDraw(DrawContext& ctx, Rect const& rect) override;

private:
    // A cache of the source, filled by const queries.
    mutable core::RefPtr<Drawable> m_drawable;
    core::String m_source;
    mutable bool m_resolved = true;
    ObjectFit m_fit = ObjectFit::Fill;
    ObjectPositionAxis m_positionX;
    ObjectPositionAxis m_positionY;
    core::Color m_imageColor = core::Color::White;
};

} // namespace foundation::gui
