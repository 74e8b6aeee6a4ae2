#pragma once
// Panes side by side or stacked, with a draggable handle between each two
// neighbours; the panes share the free length by weight above their minimums.
#include "Foundation/Core/Function.h"
#include "Foundation/Gui/Widgets/UIWidget.h"

namespace foundation::gui
{

enum class SplitterAxis : u8
{
    Horizontal = 0,
    Vertical = 1,
};

class Splitter;

// The bar between two panes. Draws nothing of its own: style rules for the
// tag "splitter-handle" and its axis class paint it.
class SplitterHandle : public UIWidget
{
public:
    SplitterHandle();
    ~SplitterHandle() override;

    // "SplitterHandle" in "rtti::gui", base UIWidget.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // Length along the splitter's axis; never negative.
    f32 GetThickness() const { return m_thickness; }
    void SetThickness(f32 thickness);

    // The value is the percentage of the pane length before the handle.
    f64 GetMin() const { return 0.0; }
    f64 GetMax() const { return 100.0; }
    f64 GetValue() const;
    void SetValue(f64 value);
    // True without a splitter parent.
    bool Horizontal() const;

    core::Float2 MeasureContent(core::Float2 available) override;
    bool OwnsPressDrag(core::Float2 point) const override;
    void OnMouseMove(MouseEvent const& event) override;
    void OnMouseDown(MouseEvent const& event) override;
    void OnMouseUp(MouseEvent const& event) override;
    void OnKeyDown(KeyEvent const& event) override;
    void OnPointerCancel(MouseEvent const& event) override;

private:
    Splitter* ParentSplitter() const;
    u64 IndexIn(Splitter const& splitter) const;

    f32 m_thickness = 6.0f;
    f32 m_grabOffset = 0.0f;
    bool m_dragging = false;
};

class Splitter : public UIWidget
{
public:
    struct PaneState
    {
        Node* pane = nullptr;
        f32 weight = 1.0f;
    };

    Splitter();
    ~Splitter() override;

    // "Splitter" in "rtti::gui", base UIWidget.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    SplitterAxis GetAxis() const { return m_axis; }
    bool Horizontal() const { return m_axis == SplitterAxis::Horizontal; }
    void SetAxis(SplitterAxis axis);
    // Gives one handle the axis class and resize cursor.
    void MarkAxis(SplitterHandle& handle);
    // "horizontal" or "vertical"; only exactly "vertical" selects vertical.
    core::String GetAxisName() const;
    void SetAxisName(core::StringView name);
    // The component along the axis.
    f32 Along(core::Float2 v) const { return Horizontal() ? v.x : v.y; }

    u64 GetPaneCount() const { return m_panes.Size(); }
    Node* GetPane(u64 index) const { return index < m_panes.Size() ? m_panes[index].pane : nullptr; }
    SplitterHandle* GetHandle(u64 index) const { return index < m_handles.Size() ? m_handles[index].Get() : nullptr; }
    u64 GetHandleCount() const { return m_handles.Size(); }
    // The current weight of a pane; 0 out of range.
    f32 GetPaneWeight(u64 index) const { return index < m_panes.Size() ? m_panes[index].weight : 0.0f; }

    // Requested weights are kept verbatim; a pane whose requested weight is
    // missing or not positive takes 1.
    void SetWeights(core::Span<f32 const> weights);
    void ResetWeights();
    core::Array<f32> const& GetRequestedWeights() const { return m_requestedWeights; }
    // Blank- or comma-separated numbers; a piece that is not a number counts 1.
    core::String GetWeightsText() const;
    void SetWeightsText(core::StringView text);
    // Calls the resized callback.
    void Changed();
    core::Array<f32> const& GetPaneSizes() const { return m_paneSizes; }
    void SetOnResized(core::Function<void()> onResized);

    // Moves handle `index` so its leading edge lies at `position` from the
    // start of the content box, in physical terms, within both panes' minimums.
    void MoveHandleTo(u64 index, f32 position);
    // Rebuilds panes and handles from the children.
    void SyncPanes();

    core::Float2 MeasureContent(core::Float2 available) override;
    void OnLayout() override;
    void OnChildrenChanged() override;

private:
    friend class SplitterHandle;
    f32 RequestedOr(u64 index, f32 fallback) const;

    SplitterAxis m_axis = SplitterAxis::Horizontal;
    core::Array<PaneState> m_panes;
    core::Array<core::RefPtr<SplitterHandle>> m_handles;
    core::Array<f32> m_requestedWeights;
    core::Array<f32> m_paneSizes;
    core::Array<f32> m_minSizes;
    core::Array<f32> m_handleSizes;
    bool m_syncing = false;
    core::Function<void()> m_onResized;
};

} // namespace foundation::gui
