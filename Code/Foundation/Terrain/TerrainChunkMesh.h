#pragma once
// The meshes every terrain chunk is drawn from: one shared grid of 65 x 65
// surface vertices plus their skirt twins, seven shared index lists (one per
// level of detail) and the index lists of chunks with holes. Vertices are
// (column / 64, row / 64, skirt); the vertex stage reads the heights.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Math/Float.h"

namespace foundation::heightfield
{
class Heightfield;
}

namespace foundation::terrain
{

namespace core = foundation::core;

inline constexpr core::u32 kChunkLodCount = 7;
inline constexpr core::u32 kChunkGridVertices = 65 * 65;

// 8450 vertices: the surface rows, then the skirt twins (index + 4225).
void BuildChunkGridVertices(core::Array<core::Float3>& out);
// Every cell of the level (step 2^level) and every border skirt; levels
// above 6 give an empty list.
void BuildChunkGridIndices(core::u32 level, core::Array<core::u32>& out);
// The chunk whose first sample is (sampleX, sampleZ) without its hole cells:
// strict drops a cell with any hole sample, otherwise only cells wholly in a
// hole go. The surface indices (bodyIndexCount of them) precede the skirts.
void BuildHoledChunkIndices(heightfield::Heightfield const& heightfield, int sampleX, int sampleZ, core::u32 level,
                            core::Array<core::u32>& out, core::u32& bodyIndexCount, bool strict);

} // namespace foundation::terrain
