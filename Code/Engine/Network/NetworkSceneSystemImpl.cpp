#include "Engine/Network/NetworkSceneSystem.h"

namespace engine::net
{

void NetworkSceneSystem::SetEndpoint(foundation::net::NetworkManager* endpoint) noexcept
{
    m_endpoint = endpoint;
}

} // namespace engine::net
