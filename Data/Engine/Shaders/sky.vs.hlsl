// One triangle over the view at depth 0, the far plane of reversed depth.
#include "sky/sky.hlsli"

SkyVaryings main(uint id : SV_VertexID)
{
    float2 uv = float2((id << 1) & 2, id & 2);
    SkyVaryings output;
    output.ndc = float2(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0);
    output.position = float4(output.ndc.x, output.ndc.y * Sky.clipYSign, 0.0, 1.0);
    return output;
}
