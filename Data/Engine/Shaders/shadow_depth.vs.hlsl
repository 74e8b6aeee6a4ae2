// variants: SKINNED INSTANCED ALPHA_TEST
#include "mesh/records.hlsli"
#include "mesh/depth_stages.hlsli"

DepthVaryings main(MeshVertexInput input)
{
    return DepthVertex(input, false);
}
