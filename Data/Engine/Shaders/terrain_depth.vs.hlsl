// variants: HOLES
// The biased depth pass's vertex stage (shadow maps), the same placement.
#include "terrain/terrain.hlsli"

ConstantBuffer<TerrainPickView> View : register(b0, space0);

TerrainVaryings main(TerrainVertexInput input)
{
    return TerrainVertex(input.grid, View.world, View.viewProjection, View.viewProjection);
}
