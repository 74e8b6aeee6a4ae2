#pragma once
// Every action of one GUI context, advanced once per frame.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Gui/Nodes/Action.h"

namespace foundation::gui
{

using core::usize;

class ActionManager
{
public:
    // Starts the action and keeps a reference until it is done, its target
    // is gone or it is removed.
    void AddAction(core::RefPtr<Action> action);
    // Scales each action's share by its target's time scale (1 without a
    // function); scale 0, negative or NaN pauses it.
    void Update(core::Duration frame, core::Function<float(Node&)> const& timeScaleOf);
    // Neither stops them nor calls their done callbacks.
    bool RemoveAllActionsFromTarget(Node* target);
    Action* GetActionByTag(u64 tag) const;
    usize Count() const { return m_actions.Size(); }
    // In the order they run; null past the end.
    Action* GetAt(usize i) const { return i < m_actions.Size() ? m_actions[i].Get() : nullptr; }
    bool IsEmpty() const { return m_actions.Size() == 0; }
    void Clear();

private:
    static constexpr usize kMissing = ~usize(0);
    // Callbacks may remove or shift actions, so the walk finds them by identity.
    usize IndexOf(Action const* action) const;
    // Drops the entry; the action the outermost walk is running lives on
    // until its step ends.
    void RemoveEntry(usize i);
    // The outermost walk keeps its running action in m_running, a nested
    // one holds it.
    template <bool kOutermost>
    void Walk(core::Duration frame, core::Function<float(Node&)> const& timeScaleOf);
    static void Step(Action& action, bool ticks, core::Duration elapsed);
    static Node* ResolveStepTarget(Action const& action);
    static void StepOnTarget(Action& action, Node& target, core::Duration frame,
                             core::Function<float(Node&)> const& timeScaleOf);

    core::Array<core::RefPtr<Action>> m_actions;
    // The outermost walk runs actions without a reference of their own.
    Action* m_running = nullptr;
    core::RefPtr<Action> m_runningHeld;
};

} // namespace foundation::gui
