// variants: HOLES
// The grid vertex displaced by the height texture; skirt vertices hang below
// the surface by the chunk's skirt depth.
#include "terrain/terrain.hlsli"

ConstantBuffer<TerrainView> View : register(b0, space0);

TerrainVaryings main(TerrainVertexInput input)
{
    return TerrainVertex(input.grid, View.world, View.viewProjection, View.previousViewProjection);
}
