#include "Engine/Physics/PhysicsSubsystem.h"

namespace engine::physics
{

void PhysicsSubsystem::RegisterContactListener(IContactListener* listener)
{
    if (listener == nullptr)
        return;
    for (IContactListener* registered : m_contactListeners)
        if (registered == listener)
            return;
    m_contactListeners.PushBack(listener);
}

void PhysicsSubsystem::UnregisterContactListener(IContactListener* listener)
{
    for (foundation::core::usize i = 0; i < m_contactListeners.Size(); ++i)
    {
        if (m_contactListeners[i] != listener)
            continue;
        m_contactListeners.RemoveAt(i);
        return;
    }
}

} // namespace engine::physics
