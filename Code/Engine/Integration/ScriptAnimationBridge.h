#pragma once
// Turns every ended animation one-shot into the handler
// "onAnimationFinished" of the entity's script behaviours, with the clip's
// GUID as its one argument.
#include "Engine/Animation/AnimationListener.h"

namespace engine::animation
{
class AnimationSubsystem;
}

namespace engine::script
{
class ScriptSubsystem;
}

namespace engine::integration
{

class ScriptAnimationBridge
{
public:
    class Listener final : public engine::animation::IAnimationListener
    {
    public:
        void OnOneShotEnded(engine::animation::AnimationOneShotEnded const& ended) override;

        engine::script::ScriptSubsystem* m_scripts = nullptr;
    };

    ScriptAnimationBridge() = default;
    ~ScriptAnimationBridge() { Uninstall(); }
    // The animation subsystem holds a pointer to the listener.
    ScriptAnimationBridge(ScriptAnimationBridge const&) = delete;
    ScriptAnimationBridge& operator=(ScriptAnimationBridge const&) = delete;

    // A second call first leaves the subsystem of the first.
    void Install(engine::animation::AnimationSubsystem& animation, engine::script::ScriptSubsystem& scripts);
    void Uninstall();
    bool Installed() const noexcept { return m_animation != nullptr; }

private:
    Listener m_listener;
    engine::animation::AnimationSubsystem* m_animation = nullptr;
};

} // namespace engine::integration
