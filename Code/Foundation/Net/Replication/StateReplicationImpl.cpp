#include "Foundation/Net/Replication/StateReplication.h"

#include <utility>

namespace foundation::net
{

void StateReplication::SetSpawnHandler(SpawnHandler handler)
{
    m_spawnHandler = std::move(handler);
}

bool StateReplication::HasSpawnHandler() const noexcept
{
    return static_cast<bool>(m_spawnHandler);
}

} // namespace foundation::net
