// variants: ALPHA_TEST
// Only alpha-tested materials run a pixel stage in the depth-like passes.
#include "mesh/records.hlsli"
#include "mesh/depth_stages.hlsli"

void main(DepthVaryings input)
{
    DepthClip(input);
}
