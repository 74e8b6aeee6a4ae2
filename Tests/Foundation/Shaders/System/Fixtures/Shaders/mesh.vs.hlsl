// variants: SKINNED INSTANCED WIND DITHER
#include "effects/wind.hlsli"
#include "effects/dissolve.hlsli"

// Every attribute of the mesh layout is read, in location order.
struct VertexInput
{
    float3 position : POSITION;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
    float4 color : COLOR0;
    float4 tangent : TANGENT;
};

struct VertexOutput
{
    float4 position : SV_Position;
    float4 color : COLOR0;
};

VertexOutput main(VertexInput input)
{
    float3 position = input.position;
#ifdef WIND
    position = ApplyWind(position);
#endif
#ifdef DITHER
    position = ApplyDissolve(position);
#endif
    VertexOutput output;
    output.position = float4(position, 1.0);
    output.color = input.color * float4(input.normal * 0.5 + 0.5, input.uv.x) + input.tangent * input.uv.y;
    return output;
}
