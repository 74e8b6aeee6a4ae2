#pragma once
// A disclosure box: a header button with a title and a triangle over a
// content area that opens and closes, optionally sliding, optionally as one
// of an accordion group, optionally built at its first opening.
#include "Foundation/Core/Function.h"
#include "Foundation/Gui/Nodes/Reactive.h"
#include "Foundation/Gui/Widgets/ButtonBase.h"
#include "Foundation/Gui/Widgets/Panel.h"

namespace foundation::gui
{

// Fills the open (pointing down) or closed (pointing right, or left under
// right-to-left) disclosure triangle centred in `rect`.
void DrawDisclosure(DrawContext& ctx, Rect const& rect, bool open, bool rightToLeft, core::Color color);

// The expander's header: its indicator is the disclosure triangle, coloured
// by the part "chevron".
class ExpanderHeader : public ButtonBase
{
public:
    ExpanderHeader();
    ~ExpanderHeader() override;

    // "ExpanderHeader" in "rtti::gui", base ButtonBase.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void SetOpenShown(bool open);
    bool IsOpenShown() const { return m_openShown; }

    // A closed header opens on drag hover and ends the search there.
    bool OnDragHoverOpen(core::Float2 point) override;
    void CollectStyleParts(core::Array<core::String>& parts) const override;
    core::Float2 IndicatorSize() const override { return core::Float2(12.0f, 12.0f); }
    void DrawIndicator(DrawContext& ctx, Rect const& rect) const override;

private:
    bool m_openShown = false;
};

class Expander : public UIWidget
{
public:
    Expander();
    ~Expander() override;

    // "Expander" in "rtti::gui", base UIWidget.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void SetTitle(core::StringView title);
    core::StringView GetTitle() const;
    void SetTitleString(core::String const& title) { SetTitle(title); }
    core::String GetTitleString() const { return core::String(GetTitle()); }

    // Subscribes a current observer, so bindings follow the state.
    bool IsOpen() const;
    // Runs the factory on opening, closes same-named expanders, snaps or
    // animates, then reports through the callback and a "toggle" event.
    void SetOpen(bool open);
    void Toggle() { SetOpen(!m_open); }

    // Expanders of one non-empty name in a tree form an accordion.
    void SetName(core::String const& name);
    core::String GetName() const { return m_name; }
    void SetAnimated(bool animated) { m_animated = animated; }
    bool IsAnimated() const { return m_animated; }
    // Consumed by the next opening.
    void SetContentFactory(core::Function<void(Node&)> factory);
    void SetOnToggled(core::Function<void(bool)> onToggled);

    ExpanderHeader* GetHeader() const { return m_header.Get(); }
    Node* GetContent() const { return m_content.Get(); }
    // The clipping wrapper around the content.
    Node* GetRevealWrapper() const { return m_wrapper.Get(); }
    f32 GetReveal() const { return m_reveal; }
    bool IsAnimating() const { return m_animating; }

    Node* GetChildHost() override { return m_content.Get(); }
    u32 GetWidgetStates() const override;

private:
    void CloseNamed(Node& node);
    void Animate();
    bool RevealStep(core::Duration elapsed);

    core::RefPtr<ExpanderHeader> m_header;
    core::RefPtr<Panel> m_wrapper;
    core::RefPtr<Panel> m_content;
    core::String m_name;
    bool m_open = false;
    Observable m_openObservable;
    bool m_animated = false;
    bool m_animating = false;
    f32 m_reveal = 0.0f;
    core::Function<void(Node&)> m_contentFactory;
    core::Function<void(bool)> m_onToggled;
};

} // namespace foundation::gui
