#pragma once
// The order in which back ends offer their adapters.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Rhi/Device.h"

namespace foundation::rhi
{

// Discrete 0, Integrated 1, Unknown 2, Cpu 3.
u32 AdapterPreferenceRank(AdapterType type) noexcept;
// Stable: by rank, equal ranks keep their order.
void SortAdaptersByPreference(core::Array<Adapter*>& adapters);

} // namespace foundation::rhi
