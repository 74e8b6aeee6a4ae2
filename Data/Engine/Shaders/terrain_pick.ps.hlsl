// variants: HOLES
// Entity index + 1 and generation; 0 in the first word means nothing was hit.
#include "terrain/terrain.hlsli"

ConstantBuffer<TerrainPickView> View : register(b0, space0);

uint2 main(TerrainVaryings input) : SV_Target0
{
    TerrainCutHoles(input);
    return View.pickId.xy + uint2(TerrainConsume(input, View.pickId.z), 0);
}
