// variants: ALPHA_TEST RECEIVE_SHADOWS

struct DrawConstants
{
    float4x4 world;
    uint instanceBase;
    uint3 padding;
};
[[vk::push_constant]] ConstantBuffer<DrawConstants> Draw;

Texture2D<float> ShadowMap : register(t1, space0);
SamplerComparisonState ShadowSampler : register(s1, space0);

struct MaterialData
{
    float4 baseColor;
    float roughness;
    float metallic;
    float2 padding;
};
ConstantBuffer<MaterialData> Material : register(b0, space2);
Texture2D BaseColorMap : register(t0, space2);
SamplerState BaseSampler : register(s0, space2);

struct Light
{
    float4 positionRange;
    float4 color;
};
StructuredBuffer<Light> Lights : register(t0, space3);
RWStructuredBuffer<uint> Feedback : register(u0, space3);

struct PixelInput
{
    float4 position : SV_Position;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
    float3 worldPosition : TEXCOORD1;
};

struct PixelOutput
{
    float4 color : SV_Target0;
    float4 normal : SV_Target1;
    float4 material : SV_Target2;
    float2 velocity : SV_Target3;
    float4 albedo : SV_Target4;
};

PixelOutput main(PixelInput input)
{
    float4 albedo = BaseColorMap.Sample(BaseSampler, input.uv) * Material.baseColor;
#ifdef ALPHA_TEST
    clip(albedo.a - 0.5);
#endif
    float shadow = ShadowMap.SampleCmpLevelZero(ShadowSampler, input.uv, input.position.z);
    Light light = Lights[Draw.instanceBase];
    float3 toLight = normalize(light.positionRange.xyz - input.worldPosition);
    float lit = saturate(dot(normalize(input.normal), toLight)) * shadow;
    InterlockedAdd(Feedback[0], 1);
    PixelOutput output;
    output.color = float4(albedo.rgb * light.color.rgb * lit, albedo.a);
    output.normal = float4(normalize(input.normal) * 0.5 + 0.5, 1.0);
    output.material = float4(Material.roughness, Material.metallic, 0.0, 1.0);
    output.velocity = float2(0.0, 0.0);
    output.albedo = albedo;
    return output;
}
