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

private:
    // The reflected setters take views of what the reflection hands over.
    void SetIdText(core::String const& id) { SetId(id); }
    core::String GetIdText() const { return m_id; }

    core::String m_tag;
    core::String m_id;
    core::Array<core::String> m_classes;
    mutable Node* m_positionParent = nullptr;
    mutable i32 m_positionGeneration = 0;
    mutable i32 m_position = 1;
    mutable i32 m_positionCount = 1;
    core::String m_accessLabel;
    bool m_accessHidden = false;
};

} // namespace foundation::gui
