#pragma once
// Once per frame, after every update, pumps the network transport of each
// running game that is networking.
#include "Foundation/Runtime/Subsystem.h"

namespace engine::net
{

class NetworkSubsystem final : public foundation::runtime::Subsystem
{
public:
    void OnInit() override;
    // Each networked run is updated inside its deferred-mutation scope and
    // flushed before the next one.
    void PostUpdate(float deltaSeconds) override;
};

} // namespace engine::net
