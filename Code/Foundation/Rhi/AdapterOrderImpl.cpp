/*
 * Ranks adapter types and insertion-sorts the adapter pointers in place by that rank.
 */
#include "Foundation/Rhi/AdapterOrder.h"

namespace foundation::rhi
{

u32 AdapterPreferenceRank(AdapterType type) noexcept
{
    switch (type)
    {
    case AdapterType::Discrete:
        return 0;
    case AdapterType::Integrated:
        return 1;
    case AdapterType::Unknown:
        return 2;
    case AdapterType::Cpu:
        return 3;
    }
    // A type not listed above sorts after Cpu.
    return 4;
}

void SortAdaptersByPreference(core::Array<Adapter*>& adapters)
{
    for (usize i = 1; i < adapters.Size(); ++i)
    {
        Adapter* moving = adapters[i];
        u32 const rank = AdapterPreferenceRank(moving->Info().type);
        usize hole = i;
        // Strict > stops at equal ranks, which keeps the sort stable; ranks 3, 0, 1 become 0, 3,
        // 1, then 0, 1, 3.
        while (hole > 0 && AdapterPreferenceRank(adapters[hole - 1]->Info().type) > rank)
        {
            adapters[hole] = adapters[hole - 1];
            --hole;
        }
        adapters[hole] = moving;
    }
}

} // namespace foundation::rhi
