#pragma once
// What a frame carries of one terrain: the index lists of its partly holed
// chunks, one per level of detail.
#include "Foundation/Core/Base.h"

namespace foundation::rhi
{
class Buffer;
}

namespace engine::terrain
{

inline constexpr foundation::core::u32 kTerrainLodLevels = 7;

struct HoledChunkMesh
{
    foundation::core::u32 chunk = 0;
    // Null where the level has no indices or the device refused the buffer.
    foundation::rhi::Buffer* indexBuffers[kTerrainLodLevels] = {};
    foundation::core::u32 indexCounts[kTerrainLodLevels] = {};
    // The surface's share; the skirt indices follow.
    foundation::core::u32 bodyIndexCounts[kTerrainLodLevels] = {};
};

} // namespace engine::terrain
