/*
 * Keeps a node's style flags, its pinned slots and the values that follow from style, such as
 * padding, margin, content bounds and the transform. A change marks the node dirty and flags its
 * ancestors, so dirty nodes can be found from the root; ClearStyleDirty resets a single node.
 * Setters such as SetAlpha and SetPadding pin their slots unless m_styleWriting is set, which
 * tells values set by code from those written by styling.
 */
#include "Foundation/Gui/Nodes/Node.h"
#include "Foundation/Gui/Style/StyleSelector.h"

namespace foundation::gui
{

// ---- Style state ----

void Node::ClimbStyleDirty()
{
    // Stopping at the first flagged ancestor is right only while everything above a flagged node
    // is flagged too. Clearing an ancestor with flagged nodes still below it would cut later
    // climbs short of the root.
    for (Node* p = m_parent; p != nullptr && !p->m_styleDirtyDescendant; p = p->m_parent)
        p->m_styleDirtyDescendant = true;
}

void Node::MarkStyleDirty(bool subtree)
{
    m_styleDirty = true;
    // Sticky: a later call without subtree does not cancel an earlier one with it.
    m_styleSubtreeDirty = m_styleSubtreeDirty || subtree;
    ClimbStyleDirty();
}

void Node::ChildrenStyleChanged()
{
    // Child order feeds both selector matching and stacking, so what is cached for either is
    // dropped together.
    m_childIndexStale = true;
    m_stackingKnown = false;
    m_childIndexChanged.Clear();
    MarkAccessDirty();
    // Structural pseudo-classes such as first-child read the arrangement.
    m_childrenArrangementChanged = true;
    detail::NoteMatchInputChange();
    m_styleDirty = true;
    ClimbStyleDirty();
}

void Node::MarkStyleMotionDirty()
{
    // Leaves m_styleDirty alone, so a request for motion does not by itself hold up MotionSettled.
    m_styleMotionDirty = true;
    ClimbStyleDirty();
}

void Node::MarkStyleStateDirty(u32 bits)
{
    m_changedStyleStates |= bits;
    detail::NoteMatchInputChange();
    m_styleDirty = true;
    ClimbStyleDirty();
}

void Node::SetForcedStyleStates(u32 bits)
{
    if (bits == m_forcedStyleStates)
        return;
    // Holds the bits that differ in either direction: 0011 to 0110 gives 0101.
    u32 const changed = m_forcedStyleStates ^ bits;
    m_forcedStyleStates = bits;
    u32 marks = changed;
    // focus-visible implies focus, disabled flips enabled.
    if ((changed & StyleState::FocusVisible) != 0)
        marks |= StyleState::Focus;
    if ((changed & StyleState::Disabled) != 0)
        marks |= StyleState::Enabled;
    MarkStyleStateDirty(marks);
}

void Node::ClearStyleDirty()
{
    m_changedStyleStates = 0;
    m_styleDirty = false;
    m_styleSubtreeDirty = false;
    m_styleDirtyDescendant = false;
    m_styleMotionDirty = false;
    m_childrenArrangementChanged = false;
}

// ---- Pins ----

void Node::PinStyle(StyleSlotSet slots)
{
    // Writes made by styling must not pin, or they would look like values set by code.
    if (!m_styleWriting)
        m_stylePins |= slots;
}

void Node::UnpinStyle(StyleSlotSet slots)
{
    m_stylePins = m_stylePins & ~slots;
    m_styleDirty = true;
    ClimbStyleDirty();
}

// The values are taken once, on the first call, and later calls return the stored ones. The first
// call therefore has to come before styling overwrites the members.
Node::UnstyledValues const& Node::CaptureUnstyledValues()
{
    if (m_unstyled == nullptr)
        m_unstyled = NewUnstyled();
    UnstyledValues& unstyled = *m_unstyled;
    if (!unstyled.captured)
    {
        unstyled.alpha = m_alpha;
        unstyled.padding = m_padding;
        unstyled.layoutStyle = m_layoutStyle;
        unstyled.visible = m_visible;
        unstyled.enabled = m_enabled;
        unstyled.clipChildren = m_clipChildren;
        unstyled.captured = true;
    }
    return unstyled;
}

// ---- Layout style and metrics ----

void Node::SetLayoutStyle(LayoutStyle const& style)
{
    // Compares the old style with the new one, so it has to run before the assignment, as does the
    // zIndex test.
    PinStyle(ChangedLayoutSlots(m_layoutStyle, style));
    if (style.zIndex != m_layoutStyle.zIndex && m_parent != nullptr)
        m_parent->m_stackingKnown = false;
    m_layoutStyle = style;
    ++SceneChangeCount();
    RequestLayout();
    if (m_parent != nullptr)
        m_parent->RequestLayout();
}

void Node::SetPadding(Thickness padding)
{
    PinStyle(StyleSlotSet::Of({1, 2, 3, 4}));
    m_padding = padding;
    // GetPadding adds the percentages to the fixed part, so they are cleared to make the given
    // padding the whole of it.
    m_paddingPercent = Thickness{};
    RequestLayout();
    Invalidate();
}

void Node::SetPaddingPercent(Thickness percent)
{
    if (percent == m_paddingPercent)
        return;
    m_paddingPercent = percent;
    RequestLayout();
    Invalidate();
}

// A left padding of 4 plus 10 percent of a base width of 200 gives 4 + 20 = 24. Without a positive
// base width only the fixed part counts.
Thickness Node::GetPadding() const
{
    Thickness const& pc = m_paddingPercent;
    bool const none = pc.left == 0.0f && pc.top == 0.0f && pc.right == 0.0f && pc.bottom == 0.0f;
    if (none || m_percentBaseWidth <= 0.0f)
        return m_padding;
    // Every side resolves against the width, as in CSS.
    float const k = m_percentBaseWidth * 0.01f;
    return {m_padding.left + pc.left * k, m_padding.top + pc.top * k, m_padding.right + pc.right * k,
            m_padding.bottom + pc.bottom * k};
}

void Node::SetMargin(Thickness margin)
{
    PinStyle(StyleSlotSet::Of({5, 6, 7, 8}));
    m_layoutStyle.margin = margin;
    m_layoutStyle.marginPercent = Thickness{};
    RequestLayout();
    if (m_parent != nullptr)
        m_parent->RequestLayout();
}

// Adds percentages as GetPadding does, but against the width the caller passes in.
Thickness Node::GetMarginWithin(float width) const
{
    Thickness const& pc = m_layoutStyle.marginPercent;
    Thickness const& m = m_layoutStyle.margin;
    bool const none = pc.left == 0.0f && pc.top == 0.0f && pc.right == 0.0f && pc.bottom == 0.0f;
    if (width <= 0.0f || none)
        return m;
    float const k = width * 0.01f;
    return {m.left + pc.left * k, m.top + pc.top * k, m.right + pc.right * k, m.bottom + pc.bottom * k};
}

Thickness Node::GetBorderThickness() const
{
    return m_borderThickness;
}

Thickness Node::GetChrome() const
{
    Thickness const b = GetBorderThickness();
    Thickness const p = GetPadding();
    return {b.left + p.left, b.top + p.top, b.right + p.right, b.bottom + p.bottom};
}

// The size stops at zero: 10 wide with 8 of chrome on each side gives x = 8 and width 0.
Rect Node::GetContentBounds() const
{
    Thickness const c = GetChrome();
    return Rect(c.left, c.top, core::Max(m_size.x - c.left - c.right, 0.0f),
                core::Max(m_size.y - c.top - c.bottom, 0.0f));
}

// The baseline is the lower edge of the content: a height of 40 with a bottom border of 1 and
// padding of 4 gives 35.
f32 Node::BaselineAt(core::Float2 size) const
{
    return size.y - (m_borderThickness.bottom + GetPadding().bottom);
}

// ---- Alpha and box ----

void Node::SetAlpha(float alpha)
{
    PinStyle(StyleSlotSet::Of({0}));
    m_alpha = alpha;
    Invalidate();
}

void Node::SetBox(NodeBox box, bool fromStyle)
{
    m_box = std::move(box);
    // Read from m_box, because box has already been moved from.
    vg::BorderWidths const& w = m_box.borderWidths;
    m_borderThickness = {w.left, w.top, w.right, w.bottom};
    m_boxFromStyle = fromStyle;
    Invalidate();
}

bool Node::BoxFills() const
{
    return m_box.background.a > 0.0f || m_box.layers.Size() != 0 || m_box.borderImage.HasPicture();
}

// ---- CSS transform ----

void Node::SetStyleTransform(core::Array<TransformFunction> functions, LengthValue originX, LengthValue originY,
                             bool fromStyle)
{
    Rare& rare = WriteRare();
    rare.styleTransforms = std::move(functions);
    rare.transformOriginX = originX;
    rare.transformOriginY = originY;
    m_transformFromStyle = fromStyle;
    UpdateStyleTransform();
}

namespace
{

// With an extent of 80, 50% gives 40 and calc(50% + 10px) gives 50.
float OriginAgainst(LengthValue const& length, float extent)
{
    if (length.unit == LengthUnit::Percent)
        return length.value * extent / 100.0f;
    if (length.unit == LengthUnit::Calc)
        return extent * length.terms[static_cast<u32>(LengthUnit::Percent)] / 100.0f +
               length.terms[static_cast<u32>(LengthUnit::Px)];
    return length.value;
}

} // namespace

// Origin and functions are worked out against m_size, so the result holds only for the current
// size.
void Node::UpdateStyleTransform()
{
    Rare const& rare = ReadRare();
    float const ox = OriginAgainst(rare.transformOriginX, m_size.x);
    float const oy = OriginAgainst(rare.transformOriginY, m_size.y);
    Transform2D m = ComposeTransforms(rare.styleTransforms, m_size);
    // The offset is relative to the origin. With width 100 and ox = 20, x = 10 lies at -10; the
    // flip gives 10 + 100 - 40 = 70, which is 90 from the left edge, the mirror of 10.
    if (m_mirrored)
        m = m * Transform2D{-1.0f, 0.0f, 0.0f, 1.0f, m_size.x - 2.0f * ox, 0.0f};
    SetExtraTransform(m, core::Float2(ox, oy));
    Invalidate();
}

} // namespace foundation::gui
