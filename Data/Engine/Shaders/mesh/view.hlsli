// The per-view group of the forward passes: view constants, lights, shadow
// maps and the image-based-lighting inputs.

struct MeshView
{
    float4x4 viewProjection;
    float4x4 view;
    float4x4 cascadeViewProjection0;
    float4x4 cascadeViewProjection1;
    float4x4 cascadeViewProjection2;
    float4x4 cascadeViewProjection3;
    float3 cameraPosition;
    float lightCount;
    uint firstLight;
    uint clusterParam5;
    uint clusterParam6;
    float iblParameter;
    uint4 clusterParams;
    float4 clusterBlock;
    float3 ambient;
    float cascadeCount;
    float4 cascadeSplits;
    float4 cascadeTexelSizes;
    float shadowParam2;
    float shadowParam3;
    float cascadeBase;
    uint localShadowBase;
    float4x4 previousViewProjection;
    float4 jitters;
    uint auxParam0;
    uint auxParam1;
    uint viewPad0;
    uint viewPad1;
    float shadowParam1;
    float clipYSign;
    uint viewPad2;
    uint viewPad3;
    uint viewSettingFlag;
    uint viewPad4;
    uint viewPad5;
    uint viewPad6;
    float4 iblAndTimes;
};

struct MeshLight
{
    float3 position;
    float range;
    float3 color;
    float intensity;
    float3 direction;
    uint type;
    float cosInner;
    float cosOuter;
    float shadowIndex;
    float shadowStrength;
};

ConstantBuffer<MeshView> View : register(b0, space0);
StructuredBuffer<MeshLight> Lights : register(t0, space0);
Texture2DArray<float> ShadowMap : register(t1, space0);
SamplerComparisonState ShadowSampler : register(s0, space0);

float4x4 CascadeMatrix(uint cascade)
{
    if (cascade == 0)
        return View.cascadeViewProjection0;
    if (cascade == 1)
        return View.cascadeViewProjection1;
    if (cascade == 2)
        return View.cascadeViewProjection2;
    return View.cascadeViewProjection3;
}

// 1 lit, 0 shadowed, from the cascade whose far distance covers the point
// (reversed depth: a stored depth above the point's means an occluder).
float DirectionalShadow(float3 worldPosition, float viewDepth)
{
    if (View.cascadeCount < 1.0)
        return 1.0;
    float splits[4] = {View.cascadeSplits.x, View.cascadeSplits.y, View.cascadeSplits.z, View.cascadeSplits.w};
    uint cascade = 0;
    while (cascade < 3 && viewDepth > splits[cascade])
        ++cascade;
    float4 clip = mul(CascadeMatrix(cascade), float4(worldPosition, 1.0));
    float3 ndc = clip.xyz / clip.w;
    float2 uv = float2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
    if (any(uv < 0.0) || any(uv > 1.0))
        return 1.0;
    return ShadowMap.SampleCmpLevelZero(ShadowSampler, float3(uv, View.cascadeBase + cascade),
                                        ndc.z + View.shadowParam3);
}

// Radiance arriving from light `light` at the point, and the direction towards it.
float3 LightRadiance(MeshLight light, float3 worldPosition, out float3 toLight)
{
    if (light.type == 0)
    {
        toLight = -light.direction;
        return light.color * light.intensity;
    }
    float3 offset = light.position - worldPosition;
    float distanceSquared = max(dot(offset, offset), 1e-8);
    toLight = offset * rsqrt(distanceSquared);
    float ratio = distanceSquared / max(light.range * light.range, 1e-8);
    float window = saturate(1.0 - ratio * ratio);
    float attenuation = window * window / (distanceSquared + 1.0);
    if (light.type == 2)
        attenuation *= smoothstep(light.cosOuter, light.cosInner, dot(-toLight, light.direction));
    return light.color * light.intensity * attenuation;
}
