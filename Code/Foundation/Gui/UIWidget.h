#pragma once
// The base of every element that style sheets select: tag, id, classes,
// widget states and the position among widget siblings, with the
// accessibility label and hidden flag.
#include "Foundation/Gui/UINode.h"

namespace foundation::gui
{

namespace WidgetState
{
inline constexpr u32 Checked = 1;
inline constexpr u32 Mixed = 2;
inline constexpr u32 Editable = 4;
inline constexpr u32 PlaceholderShown = 8;
inline constexpr u32 Selected = 16;
} // namespace WidgetState

class UIWidget : public UINode
{
public:
    UIWidget() = default;
    ~UIWidget() override;

    // "UIWidget" in "rtti::gui", base UINode.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
    core::String DebugName() const override;

    // WidgetState bits; none for a plain widget.
    virtual u32 GetWidgetStates() const { return 0; }

    void SetTag(core::StringView tag);
    core::StringView GetTag() const { return m_tag; }
    void SetId(core::StringView id);
    core::StringView GetId() const { return m_id; }

    void AddClass(core::StringView name);
    void RemoveClass(core::StringView name);
    void ToggleClass(core::StringView name);
    bool HasClass(core::StringView name) const;
    // Names separated by white space, each added or removed in order.
    void AddClasses(core::StringView text);
    void RemoveClasses(core::StringView text);
    core::Array<core::String> const& Classes() const { return m_classes; }
    usize ClassCount() const { return m_classes.Size(); }

    // 1-based position among the parent's widget children and their number.
    void PositionAmongWidgets(int& position, int& count) const;

    void SetAccessLabel(core::String const& label);
    core::String GetAccessLabel() const { return m_accessLabel; }
    void SetAccessHidden(bool hidden);
    bool IsAccessHidden() const { return m_accessHidden; }
    void SetAccessRoleName(core::String const& role);
    core::String GetAccessRoleName() const { return m_accessRole; }
    // Ids of the labelling, describing and controlled elements.
    void SetAccessLabelledBy(core::String const& ids);
    core::String GetAccessLabelledBy() const { return m_accessLabelledBy; }
    void SetAccessDescribedBy(core::String const& ids);
    core::String GetAccessDescribedBy() const { return m_accessDescribedBy; }
    void SetAccessControls(core::String const& ids);
    core::String GetAccessControls() const { return m_accessControls; }

    void SetTooltip(core::StringView text) { m_tooltip = core::String(text); }
    core::StringView GetTooltipText() const override { return m_tooltip; }
    void SetTooltipInteractive(bool interactive) { m_tooltipInteractive = interactive; }
    bool IsTooltipInteractive() const override { return m_tooltipInteractive; }

    void SetContextMenuId(core::String const& id) { m_contextMenuId = id; }
    core::String GetContextMenuId() const { return m_contextMenuId; }

    enum class DragMode : u8
    {
        Auto = 0,
        None = 1,
        Block = 2,
    };
    void SetDragType(core::String const& type) { m_dragType = type; }
    core::String GetDragType() const { return m_dragType; }
    void SetDragValue(core::String const& value) { m_dragValue = value; }
    core::String GetDragValue() const { return m_dragValue; }
    void SetDragLabel(core::String const& label) { m_dragLabel = label; }
    core::String GetDragLabel() const { return m_dragLabel; }
    // "none" and "block" after trimming; anything else is "auto".
    void SetDragModeName(core::String const& name);
    core::String GetDragModeName() const;
    DragMode GetDragMode() const { return m_dragMode; }
    void SetDropReason(core::String const& reason) { m_dropReason = reason; }
    core::String GetDropReason() const { return m_dropReason; }

private:

    core::String m_tag;
    core::String m_id;
    core::Array<core::String> m_classes;
    mutable Node* m_positionParent = nullptr;
    mutable i32 m_positionGeneration = 0;
    mutable i32 m_position = 1;
    mutable i32 m_positionCount = 1;
    core::String m_accessLabel;
    core::String m_accessRole;
    core::String m_accessLabelledBy;
    core::String m_accessDescribedBy;
    core::String m_accessControls;
    core::String m_tooltip;
    core::String m_contextMenuId;
    core::String m_dragType;
    core::String m_dragValue;
    core::String m_dragLabel;
    core::String m_dropReason;
    bool m_accessHidden = false;
    bool m_tooltipInteractive = false;
    DragMode m_dragMode = DragMode::Auto;
};

} // namespace foundation::gui
