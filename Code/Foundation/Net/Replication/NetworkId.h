#pragma once
// The network identity of a replicated entity.
#include "Foundation/Core/Base.h"

namespace foundation::net
{

struct NetworkId
{
    // 0 until replication assigns one.
    core::u32 value = 0;

    friend constexpr bool operator==(NetworkId a, NetworkId b) noexcept { return a.value == b.value; }
};

} // namespace foundation::net
