// The dispatcher's tooltip: which node shows one, when it opens, where it
// sits and when it closes.
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Nodes/Node.h"

namespace foundation::gui
{

namespace
{
// The pointer may be away this long from an interactive tooltip's target.
constexpr f32 kInteractiveGrace = 0.3f;
// A tooltip opening this soon after the last one closed skips the delay.
constexpr f32 kTooltipChainWindow = 0.6f;
} // namespace

// m_tooltipContent can still hold content whose popup has closed, so a non-null reference alone
// does not mean a tooltip is on screen. Both are checked here, and the other methods ask this one
// instead of testing the member.
Node* EventDispatcher::GetShownTooltip() const
{
    return m_tooltipContent && IsPopupOpen(*m_tooltipContent) ? m_tooltipContent.Get() : nullptr;
}

// The search starts at the node itself, so a child's own text wins and a child without text uses
// its nearest ancestor's.
Node* EventDispatcher::TooltipProvider(Node* node)
{
    for (Node* n = node; n != nullptr; n = n->GetParent())
        if (!n->GetTooltipText().IsEmpty())
            return n;
    return nullptr;
}

// The Explicit reason matters: the close handler set in ShowTooltip suppresses the target for any
// other reason, and this close must not do that.
void EventDispatcher::HideTooltip()
{
    if (Node* const shown = GetShownTooltip())
        ClosePopup(*shown, PopupCloseReason::Explicit);
}

void EventDispatcher::UpdateTooltip(float dt)
{
    if (m_dragging)
        return;
    Node* candidate = nullptr;
    bool keyboard = false;
    // During touch the candidate is the present target, so the target comparisons below find no
    // change and a tooltip opened by LongPress stays up.
    if (m_touchActive)
        candidate = m_tooltipTarget;
    else
        candidate = TooltipProvider(m_overNode);
    if (candidate == nullptr && !m_touchActive && m_inputKind != InputKind::Pointer && m_keyboardTooltips &&
        m_keyboardCue && m_focusNode != nullptr)
    {
        candidate = TooltipProvider(m_focusNode);
        keyboard = candidate != nullptr;
    }

    Node* shown = GetShownTooltip();
    if (shown != nullptr && m_tooltipInteractive && candidate != m_tooltipTarget)
    {
        if (IsInSubtree(m_overNode, shown))
        {
            m_tooltipGrace = 0.0f;
            return;
        }
        // The grace adds up only while the pointer is on neither the target nor the tooltip. With
        // dt 0.125 the sums 0.125 and 0.25 keep it open, and 0.375 lets the change of target go
        // through.
        m_tooltipGrace += dt;
        if (m_tooltipGrace < kInteractiveGrace)
            return;
    }
    m_tooltipGrace = 0.0f;

    // Suppression ends only when the candidate changes. Moving off to nothing counts, so coming
    // back to the same node starts a fresh wait.
    if (candidate != m_tooltipTarget)
    {
        HideTooltip();
        m_tooltipTarget = candidate;
        m_tooltipWait = 0.0;
        m_tooltipSuppressed = false;
    }
    shown = GetShownTooltip();
    // The text changed under an open tooltip. The wait is kept, so the new text does not sit
    // through the full delay again.
    if (candidate != nullptr && shown != nullptr && !m_tooltipInteractive &&
        candidate->GetTooltipText() != m_tooltipText.View())
        HideTooltip();

    if (candidate == nullptr || m_tooltipSuppressed || m_touchActive || GetShownTooltip() != nullptr)
        return;
    m_tooltipWait += f64(dt);
    // If the last tooltip closed at 10.0, an update at 10.5 opens the next one without delay,
    // while one at 10.7 has to reach m_tooltipDelay.
    bool const chained = m_time - m_lastTooltipHide <= kTooltipChainWindow;
    float const delay = chained ? 0.0f : m_tooltipDelay;
    if (m_tooltipWait >= delay)
        ShowTooltip(*candidate, m_mousePosition, keyboard);
}

void EventDispatcher::ShowTooltip(Node& node, core::Float2 point, bool keyboard)
{
    if (m_root == nullptr)
        return;
    core::RefPtr<Node> const content = node.CreateTooltipContent(node.GetTooltipText());
    if (!content)
        return;
    m_tooltipText = core::String(node.GetTooltipText());
    bool const rtl = node.IsRightToLeft();
    content->SetLayoutDirection(rtl ? LayoutDirection::Rtl : LayoutDirection::Ltr);
    m_tooltipInteractive = node.IsTooltipInteractive();
    if (m_tooltipInteractive)
        content->SetHitTestVisible(true);

    PopupOptions options;
    options.kind = m_tooltipInteractive ? PopupKind::Auto : PopupKind::Tooltip;
    options.useAnchorRect = true;
    options.placement.side = PopupSide::Below;
    options.placement.align = PopupAlign::Start;
    options.placement.offset = 0.0f;
    options.placement.fitToSpace = false;
    options.placement.alignContent = false;
    options.sizeToContent = true;
    if (keyboard)
    {
        core::Float2 const a = node.ConvertToRootSpace(core::Float2(0.0f, 0.0f));
        core::Float2 const b = node.ConvertToRootSpace(node.GetSize());
        // A transform may swap the corners, so the rectangle is rebuilt from minima and absolute
        // differences: (50, 20) and (10, 40) give x 10, y 20, width 40, height 20.
        options.anchorRect = Rect(core::Min(a.x, b.x), core::Min(a.y, b.y), core::Abs(b.x - a.x), core::Abs(b.y - a.y));
        options.placement.gap = 4.0f;
    }
    else
    {
        core::Float2 const at = RootPoint(point);
        options.anchorRect = Rect(at.x + (rtl ? -12.0f : 12.0f), at.y, 0.0f, 0.0f);
        options.placement.gap = 18.0f;
    }
    options.onClose = [this](PopupCloseReason reason) {
        m_lastTooltipHide = m_time;
        if (reason != PopupCloseReason::Explicit)
            m_tooltipSuppressed = true;
    };

    // The old tooltip is hidden before m_tooltipContent is replaced, because GetShownTooltip can
    // find it only through that member.
    HideTooltip();
    m_tooltipContent = content;
    m_tooltipTarget = &node;
    OpenPopup(*m_root, *content, std::move(options));
}

} // namespace foundation::gui
