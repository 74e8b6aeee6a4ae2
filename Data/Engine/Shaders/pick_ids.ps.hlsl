// variants: ALPHA_TEST
// Writes the low word of (entity + 1) and the entity's high word: 0 is "nothing".
#define DEPTH_PICK 1
#include "mesh/records.hlsli"
#include "mesh/depth_stages.hlsli"

uint2 main(DepthVaryings input) : SV_Target0
{
    DepthClip(input);
    return input.pickId;
}
