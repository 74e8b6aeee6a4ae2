// variants: SKINNED INSTANCED WIND
#include "Effects/Wind.hlsli"

struct ViewData
{
    float4x4 viewProjection;
    float4 cameraPosition;
};
ConstantBuffer<ViewData> View : register(b0, space0);

struct DrawConstants
{
    float4x4 world;
    uint instanceBase;
    uint3 padding;
};
[[vk::push_constant]] ConstantBuffer<DrawConstants> Draw;

StructuredBuffer<float4x4> Instances : register(t1, space1);

struct VertexInput
{
    float3 position : POSITION;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
};

struct VertexOutput
{
    float4 position : SV_Position;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
    float3 worldPosition : TEXCOORD1;
};

VertexOutput main(VertexInput input, uint instance : SV_InstanceID)
{
    float4x4 world = Draw.world;
#ifdef INSTANCED
    world = mul(world, Instances[Draw.instanceBase + instance]);
#endif
    float3 position = input.position;
#ifdef WIND
    position = ApplyWind(position);
#endif
    float4 worldPosition = mul(float4(position, 1.0), world);
    VertexOutput output;
    output.position = mul(worldPosition, View.viewProjection);
    output.normal = mul(float4(input.normal, 0.0), world).xyz;
    output.uv = input.uv;
    output.worldPosition = worldPosition.xyz;
    return output;
}
