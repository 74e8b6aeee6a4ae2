#pragma once
// How far a task has come: a rounded track with a fill from the start edge,
// or, for work of unknown length, a band that sweeps across the track.
#include "Foundation/Gui/Widgets/RangeWidget.h"

namespace foundation::gui
{

class ProgressBar : public RangeWidget
{
public:
    ProgressBar();
    ~ProgressBar() override;

    // "ProgressBar" in "rtti::gui", base RangeWidget.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // Restarts the sweep phase when the mode changes.
    void SetIndeterminate(bool indeterminate);
    bool IsIndeterminate() const { return m_indeterminate; }
    f32 GetSweepPhase() const { return m_sweepPhase; }
    bool IsSweeping() const { return m_sweeping; }
    // Fallbacks where the style sheet gives the "track" or "fill" part no background.
    void SetTrackColor(core::Color color);
    void SetFillColor(core::Color color);
    core::Color GetTrackColor() const { return m_trackColor; }
    core::Color GetFillColor() const { return m_fillColor; }
    // Starts the sweep action unless it runs or there is no action manager.
    void Sweep();

    // 160 x 10 whatever the mode.
    core::Float2 MeasureContent(core::Float2 available) override;
    void OnDraw(DrawContext& ctx, Rect const& rect) override;
    void CollectStyleParts(core::Array<core::String>& parts) const override;

    // One sweep cycle, in seconds.
    static constexpr f32 kSweepSeconds = 1.4f;

private:
    bool m_indeterminate = false;
    bool m_sweeping = false;
    f32 m_sweepPhase = 0.0f;
    core::Color m_trackColor{0.24f, 0.26f, 0.30f, 1.0f};
    core::Color m_fillColor{0.31f, 0.63f, 0.85f, 1.0f};
};

} // namespace foundation::gui
