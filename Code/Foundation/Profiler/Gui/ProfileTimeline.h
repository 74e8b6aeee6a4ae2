#pragma once
// The chosen frames as a horizontal time axis: one lane per profiled thread
// and one for GPU passes, a row per nesting depth, a bar per scope. Scopes
// too narrow to draw merge with their narrow neighbours into hatched bars.
// It zooms, pans, folds lanes, chooses names and marks spans on the ruler.
#include "Foundation/Profiler/Gui/ProfilerWidget.h"

namespace foundation::profiler::gui
{

class ProfileTimeline : public ProfilerWidget
{
public:
    static constexpr float kLabelWidth = 128.0f;
    static constexpr float kHeaderHeight = 36.0f;
    static constexpr float kLaneGap = 6.0f;
    static constexpr float kRowHeight = 18.0f;
    static constexpr float kBarHeight = 16.0f;
    static constexpr float kMinBarWidth = 3.0f;
    static constexpr float kMergeGap = 2.0f;
    static constexpr u32 kGpuLane = 0xFFFFFFFFu;

    struct Lane
    {
        core::String name;
        bool gpu = false;
        u32 thread = 0;
        u32 rows = 1;
        bool folded = false;
        float y = 0.0f;
        float height = 0.0f;
    };

    struct Bar
    {
        u32 lane = 0;
        u32 row = 0;
        // The first scope's for a merged bar.
        u32 name = 0;
        bool gpu = false;
        u64 begin = 0;
        // The greatest end of a merged bar's scopes.
        u64 end = 0;
        // 0 for one scope, else how many were merged.
        u32 merged = 0;
        foundation::gui::Rect rect;
    };

    struct FrameEdge
    {
        u64 frame = 0;
        float x0 = 0.0f;
        float x1 = 0.0f;
        float ms = 0.0f;
    };

    struct Pending : Bar
    {
        bool open = false;
    };

    // One row of a lane while Compute places it: its unflushed bar and the
    // bars it has made. Kept across rebuilds for the storage.
    struct RowScratch
    {
        Pending pending;
        core::Array<Bar> bars;
    };

    struct LaneScratch
    {
        // Indexed by depth, up to kDirectRows.
        core::Array<RowScratch> rows;
        // Scopes of rows at kDirectRows or deeper, in frame and record order.
        core::Array<Bar> deep;
    };

    // Rows placed as their scopes stream by; deeper ones are grouped first.
    static constexpr u32 kDirectRows = 64;

    enum class Drag : u8
    {
        None = 0,
        Press = 1,
        Pan = 2,
        RulerPress = 3,
        SpanSelect = 4,
    };

    ProfileTimeline();
    ~ProfileTimeline() override;

    // "ProfileTimeline" in "rtti::profiler::gui", base ProfilerWidget.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // Rebuilds the layout when the view, scroll, size or data changed.
    void Compute() const;
    core::Span<Lane const> Lanes() const;
    core::Span<Bar const> Bars() const;
    core::Span<FrameEdge const> FrameEdges() const;
    Bar const* Hovered() const;
    Bar const* BarAt(core::Float2 p) const;
    i32 LaneAt(core::Float2 p) const;
    bool IsChosen(Bar const& bar) const;
    float LanesHeight() const;
    float LaneScroll() const { return m_laneScroll; }
    double ViewBegin() const { return m_viewBegin; }
    double ViewEnd() const { return m_viewEnd; }
    Drag DragState() const { return m_drag; }
    double TickAt(float px) const;
    float XAt(double t) const;
    foundation::gui::Rect PlotBounds() const;
    // One microsecond of ticks.
    double MinSpan() const;
    bool FramesSpan(u64& first, u64& last) const;
    // Every scope of the lane in the chosen frames, unmerged, all depths.
    core::Array<Bar> AllBarsOf(Lane const& lane) const;
    bool IsFolded(u32 thread) const;
    void SetFolded(u32 thread, bool folded);

    void FitView();
    void ZoomTo(double a, double b);
    void ZoomAt(float x, float factor);
    void ZoomToLane(Lane const& lane);
    void PanBy(float dx, float dy);
    void ScrollLanes(float d);
    void BeginDrag(Drag kind, core::Float2 p);
    void Hover();

    // To the nearest tick; negatives and NaN are 0, beyond 2^64 the maximum.
    static u64 RoundTick(double t);
    static float PickStep(float raw);
    static core::String FormatStep(float value, float step);
    // What a bar shows: nothing up to 24 px, the name with its milliseconds
    // when they fit with 8 px to spare, else the name alone.
    static core::String BarLabel(core::StringView name, core::StringView full, float width, float fullWidth);
    // "×N" on merged bars wider than 28 px.
    static core::String MergedLabel(u32 merged, float width);
    // Nothing under 30 px, the number up to 150, else number and milliseconds.
    static core::String FrameLabel(FrameEdge const& edge);
    static void DrawArrow(foundation::gui::DrawContext& context, core::Float2 centre, bool folded, core::Color color);
    static void DrawHatch(foundation::gui::DrawContext& context, foundation::gui::Rect const& rect, core::Color color);

    foundation::gui::Cursor GetCursorNow() const override;
    void OnDraw(foundation::gui::DrawContext& context, foundation::gui::Rect const& rect) override;
    core::StringView GetTooltipText() const override;
    void OnMouseLeave(foundation::gui::MouseEvent const& event) override;
    void OnMouseMove(foundation::gui::MouseEvent const& event) override;
    void OnMouseDown(foundation::gui::MouseEvent const& event) override;
    void OnMouseUp(foundation::gui::MouseEvent const& event) override;
    void OnMouseWheel(foundation::gui::WheelEvent const& event) override;
    void OnPointerCancel(foundation::gui::MouseEvent const& event) override;
    void CollectStyleParts(core::Array<core::String>& parts) const override;
    void OnProfileSourceChanged() override;
    void OnProfileFramesChanged() override;
    void OnProfileChoiceChanged() override;

private:
    Lane& LaneFor(u32 thread, IProfileSource const& source) const;
    void Place(Pending& pending, u32 lane, u32 row, u32 name, bool gpu, u64 begin, u64 end) const;
    // Place with the plot and the scope's x already known.
    void PlaceAt(Pending& pending, foundation::gui::Rect const& plot, u32 lane, u32 row, u32 name, bool gpu, u64 begin,
                 u64 end, float x0, float x1) const;
    void Flush(Pending& pending) const;
    float ClampScroll(float s) const;
    void DrawTicks(foundation::gui::DrawContext& context, foundation::gui::Rect const& plot, core::Color text) const;

    double m_viewBegin = 0.0;
    double m_viewEnd = 1.0;
    float m_laneScroll = 0.0f;
    core::Array<u32> m_folded;
    Drag m_drag = Drag::None;
    core::Float2 m_dragStart{0.0f, 0.0f};
    core::Float2 m_dragLast{0.0f, 0.0f};
    core::Float2 m_hoverPoint{0.0f, 0.0f};
    bool m_hovering = false;
    mutable core::String m_tooltip;
    mutable core::Array<Lane> m_lanes;
    mutable core::Array<Bar> m_bars;
    mutable core::Array<FrameEdge> m_frameEdges;
    mutable core::Array<LaneScratch> m_laneScratch;
    mutable i32 m_hovered = -1;
    mutable bool m_dirty = true;
    mutable double m_cachedBegin = 0.0;
    mutable double m_cachedEnd = 0.0;
    mutable float m_cachedScroll = 0.0f;
    mutable core::Float2 m_cachedSize{-1.0f, -1.0f};
};

} // namespace foundation::profiler::gui
