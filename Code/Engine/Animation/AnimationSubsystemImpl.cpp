#include "Engine/Animation/AnimationSubsystem.h"

namespace engine::animation
{

void AnimationSubsystem::RegisterListener(IAnimationListener* listener)
{
    if (listener == nullptr)
        return;
    for (IAnimationListener* registered : m_listeners)
        if (registered == listener)
            return;
    m_listeners.PushBack(listener);
}

void AnimationSubsystem::UnregisterListener(IAnimationListener* listener)
{
    for (foundation::core::usize i = 0; i < m_listeners.Size(); ++i)
    {
        if (m_listeners[i] != listener)
            continue;
        m_listeners.RemoveAt(i);
        return;
    }
}

} // namespace engine::animation
