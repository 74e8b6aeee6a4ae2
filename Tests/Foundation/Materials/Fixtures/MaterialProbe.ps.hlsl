// Writes what the material binds: its tint as the GPU reads it, the albedo
// texture through the material's sampler scaled by "Scale", and the wind
// offset the vertex stage read.
struct MaterialData
{
    float4 tint;
    float scale;
};
ConstantBuffer<MaterialData> Material : register(b0, space2);
Texture2D AlbedoMap : register(t0, space2);
SamplerState MainSampler : register(s0, space2);

struct FragmentInput
{
    float4 position : SV_Position;
    float4 wind : TEXCOORD0;
};

struct FragmentOutput
{
    float4 tint : SV_Target0;
    float4 albedo : SV_Target1;
    float4 wind : SV_Target2;
};

FragmentOutput main(FragmentInput input)
{
    FragmentOutput output;
    output.tint = Material.tint;
    output.albedo = AlbedoMap.Sample(MainSampler, float2(0.5, 0.5)) * Material.scale;
    output.wind = input.wind;
    return output;
}
