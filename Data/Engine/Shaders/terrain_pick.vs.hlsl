// variants: HOLES
#include "terrain/terrain.hlsli"

ConstantBuffer<TerrainPickView> View : register(b0, space0);

TerrainVaryings main(TerrainVertexInput input)
{
    return TerrainVertex(input.grid, View.world, View.viewProjection, View.viewProjection);
}
