// The node's tween entry points, as code and scripts start them.
#include "Foundation/Gui/ActionManager.h"
#include "Foundation/Gui/Node.h"
#include "Foundation/Gui/Tween.h"
#include "Foundation/Gui/TweenGroup.h"

namespace foundation::gui
{

namespace
{

// The running tweens of one property aimed at this node, in run order.
template <class F>
void ForEachRunningTweenOf(Node& node, core::StringView property, F&& f)
{
    // Without a manager nothing is running and f is not called.
    ActionManager* manager = node.GetActionManager();
    if (manager == nullptr)
        return;
    // Count is asked on each step, so the index stays within the list if f changes it.
    for (usize i = 0; i < manager->Count(); ++i)
    {
        Action* action = manager->GetAt(i);
        // The type test makes the downcast below valid; the manager holds other kinds of action
        // too.
        if (action == nullptr || !core::IsSameOrDerivedFrom(&action->GetType(), Tween::StaticType()))
            continue;
        Tween* tween = static_cast<Tween*>(action);
        if (tween->ResolveTarget() == &node && !tween->IsDone() && tween->GetProperty() == property)
            f(*tween);
    }
}

} // namespace

core::RefPtr<Tween> Node::CreateTween(core::StringView property, core::StringView value, float duration,
                                      core::StringView easing)
{
    // An easing text that does not parse gives the default Easing, not a failure.
    core::Optional<Easing> const parsed = ParseEasing(easing);
    core::RefPtr<Tween> tween =
        core::MakeRef<Tween>(IsCounted() ? MemoryAllocator() : core::DefaultAllocator(), core::String(property), core::String(value), duration,
                             parsed ? *parsed : Easing());
    // The tween gets its target but is not started. Animate and SpringTo pass it to RunAction;
    // other callers must do so themselves.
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
    core::RefPtr<Tween> running;
    ForEachRunningTweenOf(*this, property, [&](Tween& tween) {
        // The first match in run order is kept, and the reference holds it after the walk.
        if (!running)
            running = core::RefPtr<Tween>(&tween);
    });
    if (running)
    {
        // A running tween is aimed anew, so no second tween writes the same property beside it.
        running->Spring(stiffness, damping, mass);
        running->Retarget(value);
        return running;
    }
    core::RefPtr<Tween> tween = CreateTween(property, value, 0.0f, core::StringView(u8"ease"));
    // The spring is set before the tween runs; the zero duration and "ease" just fill the
    // arguments of CreateTween.
    tween->Spring(stiffness, damping, mass);
    RunAction(tween);
    return tween;
}

bool Node::StopAnimation(core::StringView property)
{
    bool stopped = false;
    ForEachRunningTweenOf(*this, property, [&](Tween& tween) {
        // Each running match is cancelled, not just the first as in SpringTo.
        tween.Cancel();
        stopped = true;
    });
    return stopped;
}

void Node::Play(core::RefPtr<TweenGroup> group)
{
    // A null group is ignored.
    if (group)
        RunAction(std::move(group));
}

} // namespace foundation::gui
