// variants: HOLES
// Depth passes draw no colour; under HOLES this stage only cuts the holes.
#include "terrain/terrain.hlsli"

void main(TerrainVaryings input)
{
    TerrainCutHoles(input);
    // The chunk block's last word is 0: the varyings are read, nothing changes.
    if (TerrainConsume(input, Chunk.chunkPad) > 3.0e38)
        discard;
}
