#pragma once
// The base of every profiler view: a styled widget that joins a shared
// ProfileFocus, redraws on its changes, and gives views their source, part
// colours (one stable hue per scope name) and a one-line label drawer.
#include "Foundation/Gui/Text/Text.h"
#include "Foundation/Gui/Widgets/UIWidget.h"
#include "Foundation/Profiler/Gui/ProfileFocus.h"

namespace foundation::profiler::gui
{

class ProfilerWidget : public foundation::gui::UIWidget, public IProfileFocusClient
{
public:
    ProfilerWidget();
    ~ProfilerWidget() override;

    // "ProfilerWidget" in "rtti::profiler::gui", base UIWidget; no creator.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // Leaves the held focus and joins the new one (again when it is the
    // same, which moves the widget to the end of the client list).
    void SetProfileFocus(core::RefPtr<ProfileFocus> focus);
    ProfileFocus* GetProfileFocus() const { return m_focus.Get(); }
    IProfileSource const* Source() const { return m_focus ? m_focus->Source() : nullptr; }

    // 0 to 7, from the name's bytes.
    static u32 HueOf(core::StringView name);
    // The part's background when its style declares one, else the
    // fallback; either way times the part's opacity.
    core::Color PartColor(core::StringView part, core::Color fallback) const;
    core::Color PartTextColor(core::StringView part) const;
    // The colour of "hue-N" for the name's hue: the same in every view.
    core::Color NameColor(core::StringView name) const;
    // Skipped without a font, for empty text or into less than 4 px.
    void DrawLabel(foundation::gui::DrawContext& context, core::StringView text, foundation::gui::Rect const& rect,
                   core::Color color, foundation::gui::TextHAlign align) const;
    float LabelWidth(core::StringView text) const;
    // A filled fold arrow: pointing right when closed, else down.
    static void DrawFoldArrow(foundation::gui::DrawContext& context, core::Float2 centre, bool closed, core::Color color);
    core::Float2 Local(core::Float2 point) const { return ConvertToNodeSpace(point); }

    void CollectStyleParts(core::Array<core::String>& parts) const override;
    void OnTextStyleChange() override;
    void OnProfileSourceChanged() override;
    void OnProfileFramesChanged() override;
    void OnProfileChoiceChanged() override;

private:
    core::RefPtr<ProfileFocus> m_focus;
    // Every label is drawn through it, so it changes while drawing.
    mutable foundation::gui::Text m_label;
};

} // namespace foundation::profiler::gui
