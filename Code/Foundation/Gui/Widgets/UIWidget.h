#pragma once
// The base of every element that style sheets select: tag, id, classes,
// widget states and the position among widget siblings, with the
// accessibility label and hidden flag.
#include "Foundation/Gui/Widgets/UINode.h"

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
    core::Span<core::String const> Classes() const
    {
        return m_oneClass ? core::Span<core::String const>(&m_firstClass, 1)
                          : core::Span<core::String const>(m_classes.Data(), m_classes.Size());
    }
    usize ClassCount() const { return m_oneClass ? 1 : m_classes.Size(); }

    // 1-based position among the parent's widget children and their number.
    void PositionAmongWidgets(int& position, int& count) const;

    void SetAccessLabel(core::String const& label);
    core::String const& GetAccessLabel() const { return ReadTexts().accessLabel; }
    void SetAccessHidden(bool hidden);
    bool IsAccessHidden() const { return m_accessHidden; }
    void SetAccessRoleName(core::String const& role);
    core::String const& GetAccessRoleName() const { return ReadTexts().accessRole; }
    // Ids of the labelling, describing and controlled elements.
    void SetAccessLabelledBy(core::String const& ids);
    core::String const& GetAccessLabelledBy() const { return ReadTexts().accessLabelledBy; }
    void SetAccessDescribedBy(core::String const& ids);
    core::String const& GetAccessDescribedBy() const { return ReadTexts().accessDescribedBy; }
    void SetAccessControls(core::String const& ids);
    core::String const& GetAccessControls() const { return ReadTexts().accessControls; }

    void SetTooltip(core::StringView text) { WriteTexts().tooltip = core::String(text); }
    core::StringView GetTooltipText() const override { return ReadTexts().tooltip; }
    void SetTooltipInteractive(bool interactive) { m_tooltipInteractive = interactive; }
    bool IsTooltipInteractive() const override { return m_tooltipInteractive; }

    // A new id drops the menu found for the old one.
    void SetContextMenuId(core::String const& id);
    core::String GetContextMenuId() const { return ReadTexts().contextMenuId; }
    // Opens the Menu whose id is the context-menu id (found in the root once,
    // then kept) at the event's position; false when there is none.
    bool OpenContextMenu(MouseEvent const& event);
    void OnContextMenu(MouseEvent const& event) override;

    enum class DragMode : u8
    {
        Auto = 0,
        None = 1,
        Block = 2,
    };
    void SetDragType(core::String const& type) { WriteTexts().dragType = type; }
    core::String GetDragType() const { return ReadTexts().dragType; }
    void SetDragValue(core::String const& value) { WriteTexts().dragValue = value; }
    core::String GetDragValue() const { return ReadTexts().dragValue; }
    void SetDragLabel(core::String const& label) { WriteTexts().dragLabel = label; }
    core::String GetDragLabel() const { return ReadTexts().dragLabel; }
    // "none" and "block" after trimming; anything else is "auto".
    void SetDragModeName(core::String const& name);
    core::String GetDragModeName() const;
    DragMode GetDragMode() const { return m_dragMode; }
    void SetDropReason(core::String const& reason) { WriteTexts().dropReason = reason; }
    core::String GetDropReason() const { return ReadTexts().dropReason; }
    // Block keeps drags from starting here and on every ancestor.
    bool OwnsPressDrag(core::Float2 point) const override;
    // Takes an accepted drop type with the drop reason as the hint.
    void OnDragQuery(DropQuery& query) override;

private:

    core::String m_tag;
    core::String m_id;
    // A lone class is kept beside the list, which is used from the second
    // on: most widgets have one, and the list's block cost more to get and
    // give back than the rest of adding it.
    core::String m_firstClass;
    bool m_oneClass = false;
    core::Array<core::String> m_classes;
    mutable Node* m_positionParent = nullptr;
    mutable i32 m_positionGeneration = 0;
    mutable i32 m_position = 1;
    mutable i32 m_positionCount = 1;
    // Texts few widgets set, allocated on the first write; a widget that
    // never wrote them reads empty ones.
    struct RareTexts
    {
        core::String accessLabel;
        core::String accessRole;
        core::String accessLabelledBy;
        core::String accessDescribedBy;
        core::String accessControls;
        core::String tooltip;
        core::String contextMenuId;
        core::String dragType;
        core::String dragValue;
        core::String dragLabel;
        core::String dropReason;
    };
    RareTexts& WriteTexts();
    RareTexts const& ReadTexts() const { return m_texts ? *m_texts : NoTexts(); }
    static RareTexts const& NoTexts();

    core::UniquePtr<RareTexts> m_texts;
    bool m_accessHidden = false;
    bool m_tooltipInteractive = false;
    DragMode m_dragMode = DragMode::Auto;
    core::RefPtr<Node> m_contextMenu;
};

// The first widget in pre-order under root (root included) whose id is id,
// skipping except.
UIWidget* FindWidgetById(Node& root, core::StringView id, Node const* except = nullptr);

// The hidden child host of containers whose markup children are adopted by
// their owner: the callback takes them out of the host.
class MarkupChildHost : public UIWidget
{
public:
    explicit MarkupChildHost(core::Function<void(Node&)> onChildren);
    ~MarkupChildHost() override;

    // "MarkupChildHost" in "rtti::gui", base UIWidget; no creator.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
    void OnChildrenChanged() override;

private:
    core::Function<void(Node&)> m_onChildren;
    // The owner's callback moves children out one by one: each removal
    // lands here again, and is left to the running call.
    bool m_handing = false;
};

} // namespace foundation::gui
