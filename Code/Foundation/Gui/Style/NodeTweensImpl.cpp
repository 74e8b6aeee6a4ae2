// The node's tween entry points, as code and scripts start them, and the
// rule that a starting tween replaces the running ones of its property.
#include "Foundation/Gui/Nodes/ActionManager.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Style/CssValues.h"
#include "Foundation/Gui/Style/Tween.h"
#include "Foundation/Gui/Style/TweenGroup.h"
#include "Foundation/Gui/Widgets/UINode.h"

namespace foundation::gui
{

namespace detail
{

// Recurses through groups so that a tween nested at any depth is reached: a tween is visited
// itself, a group is walked step by step, and an action of another type is ignored. Finished
// actions are passed over at each level.
void VisitRunningTweens(Action& action, core::Function<void(Tween&)> const& visit)
{
    if (action.IsDone())
        return;
    if (core::IsSameOrDerivedFrom(&action.GetType(), Tween::StaticType()))
    {
        visit(static_cast<Tween&>(action));
        return;
    }
    if (!core::IsSameOrDerivedFrom(&action.GetType(), TweenGroup::StaticType()))
        return;
    TweenGroup& group = static_cast<TweenGroup&>(action);
    for (usize i = 0; i < group.StepCount(); ++i)
    {
        // Held: a visit may end the step and the group may let it go.
        core::RefPtr<Action> const step(group.StepAt(i));
        if (step && group.IsRunning(*step))
            VisitRunningTweens(*step, visit);
    }
}

} // namespace detail

namespace
{

// The running tweens of one property aimed at this node, in run order.
void ForEachRunningTweenOf(Node& node, core::StringView property, core::Function<void(Tween&)> const& f)
{
    // The node's own count answers the common case at once, without walking the manager's whole
    // action list.
    if (node.TweensAimed() == 0)
        return;
    ActionManager* manager = node.GetActionManager();
    if (manager == nullptr)
        return;
    // The count is read again on each pass and the action is held by a reference, because the
    // callback may cancel or replace tweens while the walk is under way.
    for (usize i = 0; i < manager->Count(); ++i)
    {
        core::RefPtr<Action> const action(manager->GetAt(i));
        if (!action)
            continue;
        detail::VisitRunningTweens(*action, [&](Tween& tween) {
            // The target is tested on each tween, not on the outer action, since the steps of one
            // group can aim at different nodes.
            if (tween.ResolveTarget() == &node && tween.GetProperty() == property)
                f(tween);
        });
    }
}

// Text that does not parse gives a default Easing, so a misspelt easing name never stops a tween
// from being created.
Easing EasingOrDefault(core::StringView text)
{
    core::Optional<Easing> const parsed = ParseEasing(text);
    return parsed ? *parsed : Easing();
}

} // namespace

void ReplaceOthersOf(Tween& tween)
{
    Node* const node = tween.ResolveTarget();
    if (node == nullptr)
        return;
    // Starting its first tween, a node has no other to replace: saves a
    // walk over every action each start.
    if (node->TweensAimed() < 2 && tween.GetTarget() == node)
        return;
    ForEachRunningTweenOf(*node, tween.GetProperty(), [&](Tween& other) {
        // The starting tween may itself be in the running list, so it is told apart by address and
        // does not replace itself.
        if (&other != &tween)
            other.Replace();
    });
}

// Builds the tween and aims it at this node but does not run it; the caller can still configure it
// before RunAction.
core::RefPtr<Tween> Node::CreateTween(core::StringView property, core::StringView value, float duration,
                                      core::StringView easing)
{
    core::RefPtr<Tween> tween =
        core::MakeRef<Tween>(IsCounted() ? MemoryAllocator() : core::DefaultAllocator(), core::String(property),
                             core::String(value), duration, EasingOrDefault(easing));
    TargetAction(*tween);
    return tween;
}

core::RefPtr<Tween> Node::Animate(core::StringView property, core::StringView value, float duration,
                                  core::StringView easing)
{
    core::RefPtr<Tween> tween = CreateTween(property, value, duration, easing);
    RunAction(tween);
    return tween;
}

core::RefPtr<Tween> Node::SpringTo(core::StringView property, core::StringView value, float stiffness, float damping,
                                   float mass)
{
    // Only a running spring is retargeted; a timed tween is replaced when
    // the new spring starts.
    core::RefPtr<Tween> running;
    // With several springs running on the property, the last one visited is kept.
    ForEachRunningTweenOf(*this, property, [&](Tween& tween) {
        if (tween.IsSpring())
            running = core::RefPtr<Tween>(&tween);
    });
    if (running)
    {
        // The running spring takes the new constants before its new goal, and the caller gets that
        // existing tween back, not a second one.
        running->Spring(stiffness, damping, mass);
        running->Retarget(value);
        return running;
    }
    core::RefPtr<Tween> tween = CreateTween(property, value, 0.0f, core::StringView(u8"ease"));
    // Called before RunAction, so the tween is already a spring when it starts; the zero duration
    // and the easing above only fill the constructor's arguments.
    tween->Spring(stiffness, damping, mass);
    RunAction(tween);
    return tween;
}

bool Node::StopAnimation(core::StringView property)
{
    bool stopped = false;
    ForEachRunningTweenOf(*this, property, [&](Tween& tween) {
        tween.Cancel();
        stopped = true;
    });
    // Runs even when a tween was cancelled above, so motion of both kinds ends in one call. The
    // type test must come first, as the static_cast checks nothing.
    if (core::IsSameOrDerivedFrom(&GetType(), UINode::StaticType()) && static_cast<UINode*>(this)->RemoveMotion(property))
        stopped = true;
    return stopped;
}

void Node::Play(core::RefPtr<TweenGroup> group)
{
    if (group)
        RunAction(std::move(group));
}

// The data key stands where a node tween has its property name, and the number becomes text
// because a Tween takes its end value as a string.
core::RefPtr<Tween> GUIContext::CreateDataTween(core::StringView key, f64 value, float duration,
                                                core::StringView easing)
{
    core::RefPtr<Tween> tween =
        core::MakeRef<Tween>(MemoryAllocator(), core::String(key), FormatVariant(core::Variant::From<f64>(value)),
                             duration, EasingOrDefault(easing));
    tween->TargetData(m_data);
    return tween;
}

core::RefPtr<Tween> GUIContext::AnimateData(core::StringView key, f64 value, float duration, core::StringView easing)
{
    core::RefPtr<Tween> tween = CreateDataTween(key, value, duration, easing);
    // The tween goes into the context's own action list, as it belongs to no node; the list gets a
    // separate reference and the caller keeps its own.
    m_actions.AddAction(core::RefPtr<Action>(tween.Get()));
    return tween;
}

} // namespace foundation::gui
