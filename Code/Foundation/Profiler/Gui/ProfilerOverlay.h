#pragma once
// The compact in-game performance panel: a frame-time graph of the newest
// 120 frames with 60 and 30 fps budget lines, CPU, GPU and frame-rate lines,
// the most expensive scopes and passes of the newest 30 frames and the
// counters, in a translucent panel pinned to a corner. It takes no input.
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Profiler/Gui/ProfilerWidget.h"

namespace foundation::vg
{
class VGContext;
}

namespace foundation::profiler::gui
{

// The low bit picks the left side, the second bit the bottom.
enum class OverlayCorner : u8
{
    TopRight = 0,
    TopLeft = 1,
    BottomRight = 2,
    BottomLeft = 3,
};

class ProfilerOverlay : public ProfilerWidget
{
public:
    struct TopRow
    {
        core::String name;
        // Self milliseconds a frame.
        float ms = 0.0f;
        // Of the first row's ms; the first row has 1.
        float share = 0.0f;
    };

    struct CounterRow
    {
        core::String name;
        core::String value;
    };

    ProfilerOverlay();
    ~ProfilerOverlay() override;

    // "ProfilerOverlay" in "rtti::profiler::gui", base ProfilerWidget; made
    // by its type record but no markup element.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void Refresh();
    void Compute();
    void SetCorner(OverlayCorner corner);
    OverlayCorner Corner() const { return m_corner; }

    foundation::gui::Rect Panel() const { return PanelIn(GetContentBounds()); }
    foundation::gui::Rect PanelIn(foundation::gui::Rect const& area) const;
    float PanelHeight() const;

    float ScaleMs() const { return m_scale; }
    core::Span<core::Float2 const> CpuPoints() const { return m_cpuPoints; }
    core::Span<core::Float2 const> GpuPoints() const { return m_gpuPoints; }
    core::Span<core::String const> StatLines() const { return m_statLines; }
    core::Span<TopRow const> Scopes() const { return m_scopes; }
    core::Span<TopRow const> Passes() const { return m_passes; }
    core::Span<CounterRow const> Counters() const { return m_counters; }

    // 20, 40 … 10240: the first that holds the peak.
    static float ScaleFor(float peakMs);
    // 0 at the top of the 64 px plot for the scale or more, 64 for 0.
    float YOf(float ms) const;
    // Newest frame at the right edge of a plot that wide.
    void PlaceGraph(float width);
    core::Color PartText(core::StringView part, core::Color fallback) const;
    core::String StatLine(core::StringView label, float value, TimeStats const& stats) const;
    void CollectTopRows(IProfileSource const& source, FrameRange range, TopLane lane, unsigned n, core::Array<TopRow>& rows);
    // The y below the list, which always reserves maxRows rows.
    float DrawTop(foundation::gui::DrawContext& context, core::StringView title, core::Span<TopRow const> rows,
                  unsigned maxRows, core::Color bar, foundation::gui::Rect const& at, core::Color text, core::Color note) const;
    static void StrokeLine(vg::VGContext& vg, core::Span<core::Float2 const> points, core::Float2 origin, core::Color color);

    void OnDraw(foundation::gui::DrawContext& context, foundation::gui::Rect const& rect) override;
    void CollectStyleParts(core::Array<core::String>& parts) const override;
    void OnProfileSourceChanged() override;
    void OnProfileFramesChanged() override;

private:
    core::Array<FrameTime> m_frameTimes;
    core::Array<core::Float2> m_cpuPoints;
    core::Array<core::Float2> m_gpuPoints;
    core::Array<core::String> m_statLines;
    core::Array<TopRow> m_scopes;
    core::Array<TopRow> m_passes;
    core::Array<CounterRow> m_counters;
    core::Array<TopEntry> m_topScratch;
    core::Array<CounterReading> m_readings;
    float m_scale = 20.0f;
    OverlayCorner m_corner = OverlayCorner::TopRight;
};

} // namespace foundation::profiler::gui
