// Entering and leaving the tree with style-driven motion: widgets of a styled
// tree pass through the "entering" and "leaving" states the style sheets
// animate; every step lands at a mutation drain, never inside a style pass.
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Nodes/MutationQueue.h"
#include "Foundation/Gui/Widgets/UIWidget.h"

namespace foundation::gui
{

namespace
{

// True for a UIWidget or a type derived from it, with a dispatcher and a root that has a style
// pass. For other nodes Enter and Leave do not wait for motion.
bool NodeEntranceIsStyledWidget(Node& node)
{
    Node* const root = node.GetRootNode();
    return node.GetEventDispatcher() != nullptr && root != nullptr && root->HasStylePass() &&
           core::IsSameOrDerivedFrom(&node.GetType(), UIWidget::StaticType());
}

} // namespace

// Also true if only an ancestor is leaving, as the subtree goes with it.
bool Node::IsTreeLeaving() const
{
    for (Node const* n = this; n != nullptr; n = n->m_parent)
        if (n->m_leaving)
            return true;
    return false;
}

// m_entranceState is 1 after Enter, 2 after the first settling, and 0 again after the second, when
// Entered is sent. MotionSettled makes the later steps.
void Node::Enter()
{
    if (m_leaving || m_parent == nullptr)
        return;
    if (NodeEntranceIsStyledWidget(*this))
    {
        m_entranceState = 1;
        m_entranceStart = true;
        MarkStyleStateDirty(StyleState::Entering);
        Invalidate();
        return;
    }
    m_entranceState = 0;
    SendEvent(Event(EventType::Entered, this));
}

void Node::Leave()
{
    if (m_leaving || m_parent == nullptr)
        return;
    EventDispatcher* const dispatcher = GetEventDispatcher();
    if (dispatcher == nullptr)
    {
        RemoveFromParent();
        return;
    }
    // Holds a reference to the end of the method, since the calls below may lead to the node's
    // removal.
    core::RefPtr<Node> const hold = PinWhileLive();
    m_leaving = true;
    ++SceneChangeCount();
    if (m_entranceState != 0)
    {
        m_entranceState = 0;
        MarkStyleStateDirty(StyleState::Entering);
    }
    dispatcher->NotifySubtreeRemoved(*this);
    MarkStyleStateDirty(StyleState::Leaving);
    Invalidate();
    if (!NodeEntranceIsStyledWidget(*this))
        FinishLeaving();
}

void Node::FinishLeaving()
{
    if (!m_leaving || m_removalQueued)
        return;
    MutationQueue* const queue = GetMutationQueue();
    core::RefPtr<Node> hold = PinWhileLive();
    if (queue == nullptr || !hold)
    {
        RemoveFromParent();
        return;
    }
    // Stops a later call from queuing a second removal.
    m_removalQueued = true;
    queue->Enqueue(
        [hold = std::move(hold)]
        {
            // The state is read again because it may have changed between queuing and draining.
            if (hold->m_leaving)
                hold->RemoveFromParent();
        });
}

// A node with a dirty style does not count as settled, since the pending pass may start new
// motion.
void Node::MotionSettled()
{
    if (m_styleDirty)
        return;
    if (m_leaving)
    {
        FinishLeaving();
        return;
    }
    if (m_entranceState == 0 || m_settleQueued)
        return;
    auto step = [](Node& node)
    {
        if (node.m_entranceState == 2)
        {
            node.m_entranceState = 0;
            node.SendEvent(Event(EventType::Entered, &node));
        }
        else if (node.m_entranceState == 1)
        {
            node.m_entranceState = 2;
            node.MarkStyleStateDirty(StyleState::Entering);
        }
    };
    MutationQueue* const queue = GetMutationQueue();
    core::RefPtr<Node> hold = PinWhileLive();
    if (queue == nullptr || !hold)
    {
        step(*this);
        return;
    }
    m_settleQueued = true;
    queue->Enqueue(
        [hold = std::move(hold), seen = m_entranceState, step]
        {
            hold->m_settleQueued = false;
            // If Leave has reset the state to 0 in the meantime, the waiting step belongs to an
            // entrance that is over and is dropped.
            if (hold->m_entranceState == seen)
                step(*hold);
        });
}

} // namespace foundation::gui
