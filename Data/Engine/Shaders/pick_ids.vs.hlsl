// variants: SKINNED INSTANCED ALPHA_TEST
#define DEPTH_PICK 1
#include "mesh/records.hlsli"
#include "mesh/depth_stages.hlsli"

DepthVaryings main(MeshVertexInput input)
{
    return DepthVertex(input, true);
}
