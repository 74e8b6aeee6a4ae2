// The scroll bar and the scroll view.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Input/Event.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Widgets/ScrollBar.h"

namespace foundation::gui
{

namespace
{
constexpr f32 kMinThumb = 16.0f;
} // namespace

ScrollBar::ScrollBar()
{
    SetTag(u8"scrollbar");
    // With the page shown, the value is the start of the page and stops at max - pageSize: for 0
    // to 100 with page 20, it goes up to 80, where the thumb touches the end of the track.
    SetPageShown(true);
    InstallTrackBox();
}

ScrollBar::~ScrollBar() = default;

core::TypeInfo const& ScrollBar::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<ScrollBar> builder("ScrollBar", "rtti::gui", &RangeWidget::StaticType());
        builder.Attribute("accessRole", core::String(u8"scrollbar"));
        builder.AccessorProperty<&ScrollBar::GetPage, &ScrollBar::SetPage>("page").PropAttribute("css", core::String(u8"page"));
        builder.AccessorProperty<&ScrollBar::GetOrientationName, &ScrollBar::SetOrientationName>("orientation")
            .PropAttribute("css", core::String(u8"orientation"));
        builder.Method<&ElementCast<ScrollBar>, ScrollBar, Node>("of");
        builder.creator = core::TypeBuilder<ScrollBar>::Creator();
        return builder.Build();
    }();
    return data.info;
}

void ScrollBar::InstallTrackBox()
{
    NodeBox box;
    box.background = m_trackColor;
    // The track is the node's own box, which is why OnDraw paints the thumb alone and
    // SetTrackColor has to install the box again.
    SetBox(box, false);
}

void ScrollBar::SetOrientation(Orientation orientation)
{
    m_orientation = orientation;
    Invalidate();
}

void ScrollBar::SetOrientationName(core::String const& name)
{
    // An empty or unknown name gives horizontal, although a new bar is vertical.
    SetOrientation(core::Trim(name) == core::StringView(u8"vertical") ? Orientation::Vertical
                                                                        : Orientation::Horizontal);
}

core::String ScrollBar::GetOrientationName() const
{
    return core::String(m_orientation == Orientation::Vertical ? u8"vertical" : u8"horizontal");
}

f32 ScrollBar::GetThumbProportion() const
{
    RangeValue const& range = GetRange();
    // The full span counts here, not the shortened one the value moves in: page 25 of 0 to 100
    // gives 0.25. A page of 0 gives 0, which ThumbLength raises to its minimum.
    f64 const span = range.max - range.min;
    if (!(span > 0.0))
        return 1.0f;
    return static_cast<f32>(core::Min(range.pageSize / span, 1.0));
}

void ScrollBar::SetTrackColor(core::Color color)
{
    m_trackColor = color;
    InstallTrackBox();
}

void ScrollBar::SetThumbColor(core::Color color)
{
    m_thumbColor = color;
    Invalidate();
}

f32 ScrollBar::TrackLength(Rect const& rect) const
{
    return m_orientation == Orientation::Vertical ? rect.height : rect.width;
}

f32 ScrollBar::ThumbLength(f32 track) const
{
    // The cap comes last so that it wins over the minimum: on a track of 200 a share of 0.02 is 4
    // and becomes 16, while on a track of 10 the thumb is 10.
    return core::Min(core::Max(GetThumbProportion() * track, kMinThumb), track);
}

f32 ScrollBar::AlongAxis(MouseEvent const& event, Rect const& rect) const
{
    // The event position is brought into the bar's own space, the one the content rectangle uses.
    core::Float2 const p = ConvertToNodeSpace(event.m_position);
    if (m_orientation == Orientation::Vertical)
        return p.y - rect.y;
    // In a bar from 0 to 120 laid out right to left, a pointer at 100 is 20 along the axis.
    return IsRightToLeft() ? rect.x + rect.width - p.x : p.x - rect.x;
}

vg::CornerRadii ScrollBar::Radii(Rect const& rect)
{
    f32 const r = core::Min(rect.width, rect.height) / 2.0f;
    return vg::CornerRadii{r, r, r, r};
}

ScrollBar::Geometry ScrollBar::Measure() const
{
    Geometry g;
    g.content = GetContentBounds();
    f32 const track = TrackLength(g.content);
    g.thumb = ThumbLength(track);
    // This is the distance the thumb can travel. Track 200 and thumb 40 leave 160, so ratio 0.5
    // starts the thumb at 80. Drawing, hit testing and dragging all use these figures, so they
    // agree on where the thumb is.
    g.free = core::Max(track - g.thumb, 0.0f);
    g.start = static_cast<f32>(GetRatio()) * g.free;
    return g;
}

Rect ScrollBar::ThumbRect() const
{
    Geometry const g = Measure();
    Rect const& r = g.content;
    if (m_orientation == Orientation::Vertical)
        return Rect(r.x, r.y + g.start, r.width, g.thumb);
    // The start counts from the right edge here: with width 120, thumb 30 and start 0, the left
    // side of the thumb is at 90.
    if (IsRightToLeft())
        return Rect(r.x + r.width - g.start - g.thumb, r.y, g.thumb, r.height);
    return Rect(r.x + g.start, r.y, g.thumb, r.height);
}

core::Float2 ScrollBar::MeasureContent(core::Float2 available)
{
    (void)available;
    return m_orientation == Orientation::Vertical ? core::Float2(12.0f, 120.0f) : core::Float2(120.0f, 12.0f);
}

void ScrollBar::OnDraw(DrawContext& ctx, Rect const& rect)
{
    (void)rect;
    Rect const thumb = ThumbRect();
    NodeBox box;
    box.background = m_thumbColor;
    box.radii = Radii(thumb);
    GetPartStyle(u8"thumb").Draw(ctx, thumb, box);
}

bool ScrollBar::OwnsPressDrag(core::Float2 point) const
{
    (void)point;
    // The track beside the thumb is included, because OnMouseDown handles a press there as well.
    return true;
}

void ScrollBar::OnMouseDown(MouseEvent const& event)
{
    if (event.m_button != MouseButton::Left)
        return;
    // Both outcomes below, the drag and the page step, use up the press; other buttons pass on
    // untouched.
    event.m_stopped = true;
    Geometry const g = Measure();
    f32 const along = AlongAxis(event, g.content);
    if (along >= g.start && along <= g.start + g.thumb)
    {
        m_dragging = true;
        // The thumb keeps its place under the pointer and does not jump to it: grabbed at 55 with
        // its start at 40, the offset is 15, and a move to 65 puts the start at 50.
        m_grabOffset = along - g.start;
        return;
    }
    core::RefPtr<Node> const pin = PinWhileLive();
    f64 const step = GetRange().PageStep();
    // A page press is complete in itself, so it is final and commits at once. Overshooting is
    // harmless, as the value is constrained: with 0 to 100, page 20 and value 70, a step forward
    // lands on 80.
    ChangeByUser(along < g.start ? GetValue() - step : GetValue() + step, true);
}

void ScrollBar::OnMouseMove(MouseEvent const& event)
{
    if (!m_dragging)
        return;
    Geometry const g = Measure();
    // A thumb that fills the track has no travel, and the division below would be by zero.
    if (g.free <= 0.0f)
        return;
    // This inverts the start computed in Measure: pointer 95, offset 15 and travel 160 give 0.5.
    // On a linear range from 0 to 100 with page 20 that is value 40. A pointer past either end is
    // clamped by FromRatio.
    f32 const ratio = (AlongAxis(event, g.content) - m_grabOffset) / g.free;
    core::RefPtr<Node> const pin = PinWhileLive();
    // Not final, so a drag reports "input" as it goes and leaves "change" to the release.
    ChangeByUser(GetRange().FromRatio(ratio), false);
}

void ScrollBar::OnMouseUp(MouseEvent const& event)
{
    (void)event;
    if (m_dragging)
    {
        core::RefPtr<Node> const pin = PinWhileLive();
        Commit();
    }
    m_dragging = false;
}

void ScrollBar::OnPointerCancel(MouseEvent const& event)
{
    // A cancelled drag ends like a release: the value reached so far stays and is committed, not
    // put back.
    OnMouseUp(event);
}

void ScrollBar::CollectStyleParts(core::Array<core::String>& parts) const
{
    parts.PushBack(core::String(u8"thumb"));
}

ScrollView::ScrollView()
{
    SetTag(u8"scrollview");
    SetTabFocusable(true);
    StyleWriteScope const scope(*this);
    // Only the two overflow fields change; the rest of the current style is written back as read.
    LayoutStyle layout = GetLayoutStyle();
    layout.overflowX = Overflow::Auto;
    layout.overflowY = Overflow::Auto;
    SetLayoutStyle(layout);
}

ScrollView::~ScrollView() = default;

core::TypeInfo const& ScrollView::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<ScrollView> builder("ScrollView", "rtti::gui", &UIWidget::StaticType());
        builder.Attribute("accessRole", core::String(u8"scrollview"));
        builder.creator = core::TypeBuilder<ScrollView>::Creator();
        builder.Method<&ElementCast<ScrollView>, ScrollView, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

} // namespace foundation::gui
