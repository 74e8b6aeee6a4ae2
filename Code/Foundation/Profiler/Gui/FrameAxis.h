#pragma once
// The visible window of frame numbers that the frame strip and counter plots
// share, and the base of those views: the label column and plot geometry,
// the columns the window turns into, choosing frames with the mouse,
// zooming and panning, and the hovered frame's tooltip.
#include "Foundation/Core/Function.h"
#include "Foundation/Profiler/Gui/ProfilerWidget.h"

namespace foundation::profiler::gui
{

class IFrameAxisClient
{
public:
    virtual ~IFrameAxisClient() = default;
    virtual void OnFrameAxisChanged() = 0;
};

// Frame numbers of the source are u64 and may lie anywhere in that range
// (a loaded capture): the window is kept in doubles for zooming, but the
// source's bounds and every column step are integers, and every conversion
// from a double saturates.
class FrameAxis : public core::RefCounted
{
public:
    explicit FrameAxis(core::IAllocator& allocator);
    ~FrameAxis() override;

    double First() const { return m_first; }
    double Count() const { return m_count; }
    bool Fits() const { return m_fits; }
    bool HasFrames() const { return m_hasFrames; }
    u64 Oldest() const { return m_oldest; }
    u64 Newest() const { return m_newest; }

    // Fit mode over [a, b].
    void Fit(u64 first, u64 last);
    void Show(double first, double count);
    // Takes the source's bounds; in fit mode also shows all of it.
    void Track(IProfileSource const* source);
    // Keeps `frame` in place; between 8 frames and the whole history.
    void ZoomAbout(double frame, double factor);
    void PanBy(double frames);

    // Rounded down.
    static double Whole(double x);
    // Saturating: NaN and negatives give 0, beyond the range the maximum.
    static u64 ToFrame(double x);
    double FrameAt(float x, float width) const;
    float OffsetOf(double frame, float width) const;

    void Join(IFrameAxisClient* client);
    void Leave(IFrameAxisClient* client);

private:
    double Clamped(double first, double count) const;
    void Store(double first, double count);

    double m_first = 0.0;
    double m_count = 1.0;
    u64 m_oldest = 0;
    u64 m_newest = 0;
    bool m_hasFrames = false;
    bool m_fits = true;
    core::Array<IFrameAxisClient*> m_clients;
};

// One drawable column of the plot: frames [first, last], x from the plot's left.
struct FrameColumn
{
    u64 first = 0;
    u64 last = 0;
    float x = 0.0f;
    float width = 0.0f;
};

class FrameAxisView : public ProfilerWidget, public IFrameAxisClient
{
public:
    FrameAxisView();
    ~FrameAxisView() override;

    // "FrameAxisView" in "rtti::profiler::gui", base ProfilerWidget; no creator.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // Called after every pick of frames by the mouse or by Pick.
    core::Function<void()> onPick;

    void SetFrameAxis(core::RefPtr<FrameAxis> axis);
    FrameAxis* GetFrameAxis() const { return m_axis.Get(); }

    // Right of a label column of min(width, 128).
    foundation::gui::Rect PlotBounds() const;
    // The recorded frame under x (limited to the source's range).
    bool FrameAtX(float x, u64& frame) const;
    // One per pixel when zoomed out, else one per frame.
    void GetColumns(core::Array<FrameColumn>& columns) const;
    void Pick(u64 first, u64 last);
    void DrawChosenBox(foundation::gui::DrawContext& context, core::Span<FrameColumn const> columns,
                       foundation::gui::Rect const& plot) const;
    virtual core::String DescribeFrame(u64 frame) const = 0;

    foundation::gui::Cursor GetCursorNow() const override;
    core::StringView GetTooltipText() const override;
    void OnMouseLeave(foundation::gui::MouseEvent const& event) override;
    void OnMouseMove(foundation::gui::MouseEvent const& event) override;
    void OnMouseDown(foundation::gui::MouseEvent const& event) override;
    void OnMouseUp(foundation::gui::MouseEvent const& event) override;
    void OnMouseWheel(foundation::gui::WheelEvent const& event) override;
    void OnPointerCancel(foundation::gui::MouseEvent const& event) override;
    void CollectStyleParts(core::Array<core::String>& parts) const override;
    void OnProfileSourceChanged() override;
    void OnFrameAxisChanged() override;

protected:
    // The milliseconds of a tick count, for a frequency of 0 as 1.
    static float TicksToMs(u64 ticks, u64 frequency);
    // Whether a column overlaps the chosen frames.
    static bool Overlaps(FrameColumn const& column, FrameRange chosen);
    void ChooseFrames(u64 first, u64 last);

private:
    core::RefPtr<FrameAxis> m_axis;
    bool m_pressed = false;
    u64 m_pressFrame = 0;
    float m_pressX = 0.0f;
    bool m_panning = false;
    float m_panStartX = 0.0f;
    double m_panStartFirst = 0.0;
    bool m_hovering = false;
    float m_hoverX = 0.0f;
    core::String m_tip;
};

} // namespace foundation::profiler::gui
