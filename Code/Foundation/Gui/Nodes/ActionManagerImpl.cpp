// The action manager's frame walk, tick actions and node targeting.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Nodes/ActionManager.h"
#include "Foundation/Gui/Nodes/Actions.h"
#include "Foundation/Gui/Nodes/Node.h"

#include <cstdint>

namespace foundation::gui
{

core::TypeInfo const& Action::StaticType()
{
    static core::TypeData const data = [] {
        core::TypeBuilder<Action> builder("Action", "rtti::gui", &core::Object::StaticType());
        return builder.Build();
    }();
    return data.info;
}

core::TypeInfo const& TickAction::StaticType()
{
    static core::TypeData const data = [] {
        core::TypeBuilder<TickAction> builder("TickAction", "rtti::gui", &Action::StaticType());
        return builder.Build();
    }();
    return data.info;
}

// ---- Manager ----

void ActionManager::AddAction(core::RefPtr<Action> action)
{
    if (!action)
        return;
    action->Start();
    m_actions.PushBack(std::move(action));
}

void ActionManager::Update(core::Duration frame, core::Function<float(Node&)> const& timeScaleOf)
{
    Cursor cursor;
    cursor.outer = m_walks;
    m_walks = &cursor;
    // That run in an untargeted tick action: the flags, then the function up
    // to its call pointer. Another kind's own state starts there.
    constexpr usize kHotBytes = 56;
    // A long walk waits on memory: ask early for the bytes a step reads of
    // an action some steps ahead. Only by address: reading a nearer action's
    // flags to pick more lines stalls on lines still on their way.
    constexpr usize kActionsAhead = 8;
    while (cursor.index < m_actions.Size())
    {
        usize const i = cursor.index;
        core::RefPtr<Action> const* const entries = m_actions.Data();
        Action* const action = entries[i].Get();
        if (i + kActionsAhead < m_actions.Size())
        {
            char const* const hot = reinterpret_cast<char const*>(&entries[i + kActionsAhead]->m_hasTarget);
            __builtin_prefetch(hot);
            __builtin_prefetch(hot + kHotBytes - 1);
        }
        bool const ticks = action->m_ticks;
        if (!action->m_hasTarget)
        {
            // Aimed at nothing: nothing to resolve, hold or scale.
            Step(*action, ticks, frame);
        }
        else if (Node* const target = ResolveStepTarget(*action))
        {
            StepOnTarget(*action, *target, frame, timeScaleOf);
        }
        else if (action->GetTarget() != nullptr)
        {
            // The target is gone: drop the action without its done callback.
            RemoveEntry(i);
        }
        else
        {
            Step(*action, ticks, frame);
        }
        if (!cursor.left)
        {
            bool const done = ticks ? static_cast<TickAction*>(action)->IsDone() : action->IsDone();
            // Another kind's IsDone may have removed it already.
            if (!cursor.left)
            {
                if (!done)
                {
                    ++cursor.index;
                    continue;
                }
                RemoveEntry(cursor.index);
            }
        }
        // Let go while still marked: what its destruction removes moves the
        // index, which already names the next action.
        {
            core::RefPtr<Action> const drop = std::move(cursor.held);
        }
        cursor.left = false;
    }
    m_walks = cursor.outer;
}

// A tick action's Update and IsDone are final: called directly, a step
// reads no vtable, only the run of bytes from the base's flags on.
[[gnu::always_inline]] inline void ActionManager::Step(Action& action, bool ticks, core::Duration elapsed)
{
    if (ticks)
        static_cast<TickAction&>(action).Tick(elapsed);
    else
        action.Update(elapsed);
}

// The action's ResolveTarget(), with a node's own resolver done in place.
[[gnu::always_inline]] inline Node* ActionManager::ResolveStepTarget(Action const& action)
{
    Action::WeakTarget const& weak = action.m_weakTarget;
    if (weak.resolve == &Node::ResolveActionTarget) [[likely]]
        return weak.table != nullptr ? weak.table->ResolveInline(weak.index, weak.generation) : nullptr;
    return action.ResolveTarget();
}

// Kept out of the walk's loop: the untargeted step is the one to keep short.
// Flattened so that the pin is taken and dropped without calls.
[[gnu::flatten]] void ActionManager::StepOnTarget(Action& action, Node& target, core::Duration frame,
                                                  core::Function<float(Node&)> const& timeScaleOf)
{
    // What PinWhileLive() answers.
    core::RefPtr<Node> const pin =
        target.IsCounted() && target.RefCount() != 0 ? core::RefPtr<Node>(&target) : core::RefPtr<Node>();
    float const scale = timeScaleOf ? timeScaleOf(target) : 1.0f;
    // Asked first: the action's promise is cheaper than the walk up the
    // parents to the last drawn frame.
    bool const quiet = !action.CanMoveTarget() && target.WasOutOfView();
    if (quiet)
        target.BeginQuietInvalidation();
    Node* const heldBefore = action.m_heldTarget;
    // Only the time-scale callback could have moved the target since.
    action.m_heldTarget = !timeScaleOf || ResolveStepTarget(action) == &target ? &target : nullptr;
    if (scale == 1.0f)
    {
        Step(action, action.m_ticks, frame);
    }
    else if (scale > 0.0f)
    {
        float const dt = static_cast<float>(frame) / 1e9f;
        Step(action, action.m_ticks,
             static_cast<core::Duration>(static_cast<double>(scale) * static_cast<double>(dt) * 1e9));
    }
    action.m_heldTarget = heldBefore;
    if (quiet)
        target.EndQuietInvalidation();
}

void ActionManager::RemoveEntry(usize i)
{
    for (Cursor* cursor = m_walks; cursor != nullptr; cursor = cursor->outer)
    {
        if (cursor->index > i)
        {
            --cursor->index;
        }
        else if (cursor->index == i && !cursor->left)
        {
            // A walk running it keeps it until its step ends.
            cursor->left = true;
            cursor->held = m_actions[i];
        }
    }
    m_actions.RemoveAt(i);
}

void ActionManager::Clear()
{
    for (Cursor* cursor = m_walks; cursor != nullptr; cursor = cursor->outer)
    {
        if (!cursor->left && cursor->index < m_actions.Size())
        {
            cursor->left = true;
            cursor->held = m_actions[cursor->index];
        }
        cursor->index = 0;
    }
    m_actions.Clear();
}

bool ActionManager::RemoveAllActionsFromTarget(Node* target)
{
    bool removed = false;
    for (usize i = 0; i < m_actions.Size();)
    {
        if (m_actions[i]->GetTarget() == target)
        {
            RemoveEntry(i);
            removed = true;
        }
        else
        {
            ++i;
        }
    }
    return removed;
}

Action* ActionManager::GetActionByTag(u64 tag) const
{
    for (core::RefPtr<Action> const& action : m_actions)
    {
        if (action->GetTag() == tag)
            return action.Get();
    }
    return nullptr;
}

// ---- Node entry points ----

void Node::TargetAction(Action& action)
{
    action.SetTarget(this);
    ElementRef const handle = TakeElementRef();
    if (handle.table != nullptr)
        action.SetWeakTarget({handle.table, handle.slot, handle.generation, &Node::ResolveActionTarget});
}

void Node::RunAction(core::RefPtr<Action> action)
{
    if (!action)
        return;
    TargetAction(*action);
    if (ActionManager* manager = GetActionManager())
        manager->AddAction(std::move(action));
}

Node* Node::ResolveActionTarget(Action::WeakTarget const& target)
{
    if (target.table == nullptr || target.index == 0)
        return nullptr;
    return target.table->Resolve(target.index, target.generation);
}

} // namespace foundation::gui
