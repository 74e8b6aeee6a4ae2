// variants: SKINNED INSTANCED DITHER
#include "mesh/records.hlsli"
#include "mesh/view.hlsli"
#include "mesh/forward_stages.hlsli"

ForwardVaryings main(MeshVertexInput input)
{
    return ForwardVertex(input);
}
