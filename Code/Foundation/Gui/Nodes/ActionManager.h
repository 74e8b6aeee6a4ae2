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
    ActionManager() = default;
    // A running walk's place lives in the manager: not to be shared.
    ActionManager(ActionManager const&) = delete;
    ActionManager& operator=(ActionManager const&) = delete;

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
    // Where one walk stands. The operations that remove entries move every
    // walk's index with them, so a walk reads its place back after a step
    // instead of looking its action up again.
    struct Cursor
    {
        usize index = 0;
        // The entry the walk is running was removed: index already names
        // the one that followed it.
        bool left = false;
        // The removed running action, alive until its step ends.
        core::RefPtr<Action> held;
        Cursor* outer = nullptr;
    };
    // Drops the entry; a walk running it keeps it until its step ends.
    void RemoveEntry(usize i);
    static void Step(Action& action, bool ticks, core::Duration elapsed);
    static Node* ResolveStepTarget(Action const& action);
    static void StepOnTarget(Action& action, Node& target, core::Duration frame,
                             core::Function<float(Node&)> const& timeScaleOf);

    core::Array<core::RefPtr<Action>> m_actions;
    // The innermost walk; a step may run a frame of its own.
    Cursor* m_walks = nullptr;
};

} // namespace foundation::gui
