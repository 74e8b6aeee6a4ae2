// variants: ALPHA_TEST GBUFFER DITHER
// The base colour times the albedo texture and the vertex and object tints,
// unaffected by light.
#include "mesh/records.hlsli"
#include "mesh/view.hlsli"
#include "mesh/forward_stages.hlsli"

struct UnlitMaterial
{
    float4 BaseColor;
};

ConstantBuffer<UnlitMaterial> Material : register(b0, space2);
Texture2D AlbedoMap : register(t0, space2);
SamplerState MainSampler : register(s0, space2);

ForwardTargets main(ForwardVaryings input)
{
    float4 albedo = Material.BaseColor * AlbedoMap.Sample(MainSampler, input.uv) * input.color;
    ForwardClip(input, albedo.a, 0.5);
    return ForwardOutput(input, albedo.rgb, albedo.a, normalize(input.normal), float2(0.0, 1.0), float4(albedo.rgb, 0.0));
}
