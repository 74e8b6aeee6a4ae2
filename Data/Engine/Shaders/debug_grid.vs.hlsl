// Two triangles covering the grid plane, made from the vertex index.
#include "debug/grid.hlsli"

GridVaryings main(uint id : SV_VertexID)
{
    static const float2 kCorners[6] = {float2(-1, -1), float2(1, -1), float2(1, 1),
                                       float2(-1, -1), float2(1, 1), float2(-1, 1)};
    float2 offset = kCorners[id] * Push.plane.halfExtent;
    float3 world = Push.plane.centre + float3(offset.x, 0.0, offset.y);
    GridVaryings output;
    output.position = mul(Push.viewProjection, float4(world, 1.0));
    output.planePosition = offset;
    return output;
}
