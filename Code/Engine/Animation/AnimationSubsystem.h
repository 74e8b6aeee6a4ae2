#pragma once
// The runtime subsystem of animation. So far it holds the listeners told of
// every ended one-shot.
#include "Engine/Animation/AnimationListener.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Runtime/Subsystem.h"

namespace engine::animation
{

class AnimationSubsystem final : public foundation::runtime::Subsystem
{
public:
    // Null and a listener already registered are ignored.
    void RegisterListener(IAnimationListener* listener);
    // The first entry equal to the pointer; the others keep their order.
    void UnregisterListener(IAnimationListener* listener);
    // In registration order.
    foundation::core::Span<IAnimationListener* const> Listeners() const noexcept
    {
        return {m_listeners.Data(), m_listeners.Size()};
    }

private:
    foundation::core::Array<IAnimationListener*> m_listeners;
};

} // namespace engine::animation
