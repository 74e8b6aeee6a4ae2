// Node direction, mirroring, language and automatic translation.

#include "Foundation/Gui/Nodes/Node.h"

namespace foundation::gui
{

namespace
{

// GetDirectionName indexes this table with the enum's numeric value, so the order must follow
// LayoutDirection.
constexpr char8_t const* kDirectionNames[] = {u8"inherit", u8"ltr", u8"rtl", u8"auto"};
constexpr char8_t const* kAutoTranslateNames[] = {u8"inherit", u8"always", u8"off"};

} // namespace

// Climbs from this node to the nearest explicit Ltr or Rtl. Inherit and Auto are both stepped
// over, and a chain with neither ends at the parentless node, which asks its context.
bool Node::IsRightToLeft() const
{
    Node const* n = this;
    for (;;)
    {
        if (n->m_layoutDirection == LayoutDirection::Ltr || n->m_layoutDirection == LayoutDirection::Rtl)
            return n->m_layoutDirection == LayoutDirection::Rtl;
        if (n->m_parent == nullptr)
            return n->ContextRightToLeft();
        n = n->m_parent;
    }
}

// The nearest value other than Inherit decides, so an Ltr parent hides an Auto grandparent.
bool Node::IsDirectionAuto() const
{
    for (Node const* n = this; n != nullptr; n = n->m_parent)
        if (n->m_layoutDirection != LayoutDirection::Inherit)
            return n->m_layoutDirection == LayoutDirection::Auto;
    return false;
}

void Node::SetLayoutDirection(LayoutDirection direction)
{
    // Code pins the direction even when it does not change it.
    PinStyle(StyleSlotSet::Of({61}));
    if (direction == m_layoutDirection)
        return;
    m_layoutDirection = direction;
    RequestLayoutTree();
    // Must follow the store above, because the notification resolves the direction by reading
    // m_layoutDirection.
    NotifyDirectionChange();
    if (m_styleWriting)
    {
        // The style manager is writing this node: restyle only below it.
        for (core::RefPtr<Node> const& child : m_children)
            child->MarkStyleDirty(true);
    }
    else
    {
        MarkStyleDirty(true);
    }
    Invalidate();
}

void Node::SetDirectionName(core::StringView name)
{
    // An unknown or misspelt name falls back to Inherit.
    LayoutDirection direction = LayoutDirection::Inherit;
    if (name == core::StringView(u8"ltr"))
        direction = LayoutDirection::Ltr;
    else if (name == core::StringView(u8"rtl"))
        direction = LayoutDirection::Rtl;
    else if (name == core::StringView(u8"auto"))
        direction = LayoutDirection::Auto;
    SetLayoutDirection(direction);
}

core::StringView Node::GetDirectionName() const
{
    u8 const value = static_cast<u8>(m_layoutDirection);
    return core::StringView(kDirectionNames[value <= 3 ? value : 0]);
}

// Same refresh as a real change in SetLayoutDirection, but it neither pins the style nor compares
// or stores a direction. It suits a change in the resolved direction while this node's own value
// stays put.
void Node::DirectionChanged()
{
    RequestLayoutTree();
    NotifyDirectionChange();
    if (m_styleWriting)
    {
        for (core::RefPtr<Node> const& child : m_children)
            child->MarkStyleDirty(true);
    }
    else
    {
        MarkStyleDirty(true);
    }
    Invalidate();
}

void Node::NotifyDirectionChange()
{
    NotifyDirectionChange(IsRightToLeft(), IsDirectionAuto());
}

// Hands the resolved answer down, so following children need not each climb the tree again.
void Node::NotifyDirectionChange(bool rightToLeft, bool automatic)
{
    OnDirectionChange(rightToLeft, automatic);
    // The hook may change the tree: read the count again each time.
    for (u64 i = 0; i < m_children.Size(); ++i)
    {
        // The counted reference keeps the child alive even if a hook removes it from the list.
        core::RefPtr<Node> const child = m_children[i];
        // A child that follows its parent sides with it; its own "auto" stops
        // the walk up that would otherwise reach the parent's answer.
        if (child->FollowsParentDirection())
            child->NotifyDirectionChange(rightToLeft,
                                         child->m_layoutDirection == LayoutDirection::Auto || automatic);
    }
}

// Turns an arrow key into a step along the reading direction: Right gives 1 in left-to-right and
// -1 in right-to-left, Left the reverse, and other keys 0.
i32 Node::InlineStep(KeyCode key) const
{
    if (key != KeyCode::Left && key != KeyCode::Right)
        return 0;
    i32 const forward = key == KeyCode::Right ? 1 : -1;
    return IsRightToLeft() ? -forward : forward;
}

void Node::SetMirrorOnRtl(bool mirror)
{
    if (mirror == m_mirrorOnRtl)
        return;
    m_mirrorOnRtl = mirror;
    RefreshMirror();
}

void Node::RefreshMirror()
{
    // Mirroring needs both the opt-in and a right-to-left result. The transform is rebuilt only
    // when that combination flips.
    bool const mirrored = m_mirrorOnRtl && IsRightToLeft();
    if (mirrored == m_mirrored)
        return;
    m_mirrored = mirrored;
    UpdateStyleTransform();
}

void Node::SetAutoTranslateName(core::StringView name)
{
    AutoTranslate mode = AutoTranslate::Inherit;
    if (name == core::StringView(u8"always"))
        mode = AutoTranslate::Always;
    else if (name == core::StringView(u8"off"))
        mode = AutoTranslate::Off;
    SetAutoTranslate(mode);
}

core::StringView Node::GetAutoTranslateName() const
{
    u8 const value = static_cast<u8>(m_autoTranslate);
    return core::StringView(kAutoTranslateNames[value <= 2 ? value : 0]);
}

// The result points into the node's own list, so it must not be held across a change to that list.
// Null means the property has no key.
core::String const* Node::TranslationKey(core::StringView property) const
{
    for (TranslatedProperty const& pair : ReadRare().translatedProperties)
        if (core::StringView(pair.property) == property)
            return &pair.key;
    return nullptr;
}

} // namespace foundation::gui
