/*
 * Each fixed step reaches the endpoint's UpdateReplication through a borrowed pointer, and a null
 * pointer makes the step do nothing.
 */
#include "Engine/Network/NetworkSceneSystem.h"

#include "Foundation/Net/Manager/NetworkManager.h"

namespace engine::net
{

void NetworkSceneSystem::SetEndpoint(foundation::net::NetworkManager* endpoint) noexcept
{
    m_endpoint = endpoint;
}

void NetworkSceneSystem::OnFixedUpdate(float step)
{
    (void)step;
    if (m_endpoint != nullptr)
        m_endpoint->UpdateReplication();
}

} // namespace engine::net
