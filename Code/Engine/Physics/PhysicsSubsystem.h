#pragma once
// The runtime subsystem of physics. So far it holds the contact listeners
// that every scene's physics system calls after each fixed step.
#include "Engine/Physics/ContactListener.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Runtime/Subsystem.h"

namespace engine::physics
{

class PhysicsSubsystem final : public foundation::runtime::Subsystem
{
public:
    int UpdateOrder() const override { return -600; }

    // Null and a listener already registered are ignored. Neither call may
    // come from inside OnContact: the dispatch reads the same list.
    void RegisterContactListener(IContactListener* listener);
    // The first entry equal to the pointer; the others keep their order.
    void UnregisterContactListener(IContactListener* listener);
    // In registration order: what the scene systems call.
    foundation::core::Span<IContactListener* const> ContactListeners() const noexcept
    {
        return {m_contactListeners.Data(), m_contactListeners.Size()};
    }

private:
    foundation::core::Array<IContactListener*> m_contactListeners;
};

} // namespace engine::physics
