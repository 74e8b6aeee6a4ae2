#pragma once
// A free-standing scroll bar: a track with a thumb as long as the page, a
// value that places a page inside the range; the thumb drags, a press on the
// track beside it moves one page step. And the scroll view, a styled widget
// that is a scroll container on both axes.
#include "Foundation/Gui/Widgets/RangeWidget.h"
#include "Foundation/Vg/Shapes.h"

namespace foundation::gui
{

class ScrollBar : public RangeWidget
{
public:
    // Tag "scrollbar", vertical, the page shown, a track box set by code.
    ScrollBar();
    ~ScrollBar() override;

    // "ScrollBar" in "rtti::gui", base RangeWidget.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void SetOrientation(Orientation orientation);
    Orientation GetOrientation() const { return m_orientation; }
    // Trimmed; exactly "vertical" is vertical.
    void SetOrientationName(core::String const& name);
    core::String GetOrientationName() const;
    f64 GetPage() const { return GetPageSize(); }
    void SetPage(f64 page) { SetPageSize(page); }
    // The page over the range, at most 1; 1 for an empty range.
    f32 GetThumbProportion() const;
    void SetTrackColor(core::Color color);
    void SetThumbColor(core::Color color);
    bool IsDragging() const { return m_dragging; }

    f32 TrackLength(Rect const& rect) const;
    // Never below 16 pixels unless the track is, never above the track.
    f32 ThumbLength(f32 track) const;
    // The pointer along the axis from the rectangle's start (from its right
    // edge for a horizontal bar laid out right to left).
    f32 AlongAxis(MouseEvent const& event, Rect const& rect) const;
    // Half the smaller side on every corner: a capsule.
    static vg::CornerRadii Radii(Rect const& rect);
    // The thumb's rectangle in the bar's own space.
    Rect ThumbRect() const;

    core::Float2 MeasureContent(core::Float2 available) override;
    void OnDraw(DrawContext& ctx, Rect const& rect) override;
    bool OwnsPressDrag(core::Float2 point) const override;
    void OnMouseMove(MouseEvent const& event) override;
    void OnMouseDown(MouseEvent const& event) override;
    void OnMouseUp(MouseEvent const& event) override;
    void OnPointerCancel(MouseEvent const& event) override;
    // "thumb".
    void CollectStyleParts(core::Array<core::String>& parts) const override;

private:
    struct Geometry
    {
        Rect content;
        f32 thumb = 0.0f;
        f32 free = 0.0f;
        f32 start = 0.0f;
    };
    Geometry Measure() const;
    void InstallTrackBox();

    Orientation m_orientation = Orientation::Vertical;
    bool m_dragging = false;
    f32 m_grabOffset = 0.0f;
    core::Color m_trackColor = core::Color(0.18f, 0.19f, 0.23f, 1.0f);
    core::Color m_thumbColor = core::Color(0.42f, 0.45f, 0.52f, 1.0f);
};

// Overflow "auto" on both axes as style-level defaults, and tab-focusable;
// the scrolling is the node's own.
class ScrollView : public UIWidget
{
public:
    ScrollView();
    ~ScrollView() override;

    // "ScrollView" in "rtti::gui", base UIWidget.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
};

} // namespace foundation::gui
