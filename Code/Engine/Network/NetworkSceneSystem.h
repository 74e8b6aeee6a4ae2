#pragma once
// The network system of a replicated scene: on each fixed step of the scene
// it runs one replication step of its endpoint.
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

    // Every fixed step, also while the simulation is off; the step length is
    // not used.
    void OnFixedUpdate(float step) override;

private:
    foundation::net::NetworkManager* m_endpoint = nullptr;
};

} // namespace engine::net
