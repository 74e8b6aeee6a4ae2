#pragma once
// The network system of a replicated scene: the endpoint whose replication
// it drives at the scene's fixed steps.
#include "Foundation/Scene/SceneSystem.h"

namespace foundation::net
{
class NetworkManager;
}

namespace engine::net
{

class NetworkSceneSystem final : public foundation::scene::SceneSystem
{
public:
    // Not owned; null for none. Whoever destroys the endpoint clears it first.
    void SetEndpoint(foundation::net::NetworkManager* endpoint) noexcept;
    foundation::net::NetworkManager* Endpoint() const noexcept { return m_endpoint; }

private:
    foundation::net::NetworkManager* m_endpoint = nullptr;
};

} // namespace engine::net
