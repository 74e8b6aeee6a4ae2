/*
 * Passes the end of each animation one-shot on to the script subsystem while the bridge is
 * installed. The listener gets its script pointer before it is registered and loses it only after
 * it is unregistered, so it is never registered without one. Uninstall can be repeated, which lets
 * the destructor follow an explicit call.
 */
#include "Engine/Integration/ScriptAnimationBridge.h"

#include "Engine/Animation/AnimationSubsystem.h"
#include "Engine/Script/ScriptSubsystem.h"
#include "Foundation/Core/Reflection/Variant.h"

namespace engine::integration
{

namespace core = foundation::core;

void ScriptAnimationBridge::Listener::OnOneShotEnded(engine::animation::AnimationOneShotEnded const& ended)
{
    if (m_scripts == nullptr)
        return;
    core::Array<core::Variant> arguments;
    arguments.PushBack(core::Variant::From(ended.clip));
    // The cast passes the array as an rvalue, like std::move; it is not used afterwards.
    m_scripts->DeliverEvent(ended.scene, ended.entity, u8"onAnimationFinished",
                            static_cast<core::Array<core::Variant>&&>(arguments));
}

void ScriptAnimationBridge::Install(engine::animation::AnimationSubsystem& animation,
                                    engine::script::ScriptSubsystem& scripts)
{
    if (m_animation != nullptr)
        m_animation->UnregisterListener(&m_listener);
    m_animation = &animation;
    m_listener.m_scripts = &scripts;
    animation.RegisterListener(&m_listener);
}

void ScriptAnimationBridge::Uninstall()
{
    if (m_animation != nullptr)
    {
        m_animation->UnregisterListener(&m_listener);
        m_animation = nullptr;
    }
    m_listener.m_scripts = nullptr;
}

} // namespace engine::integration
