// The per-view group of the forward passes (view constants, lights, shadow
// maps, image-based lighting, reflection probes) and the light clusters of
// group 3, as the mesh renderer binds them.
#include "lights/clusters.hlsli"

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
    // The light clusters' viewport origin in the target (signed).
    uint clusterViewportX;
    uint clusterViewportY;
    // The prefiltered environment's last mip; -1 without image-based lighting.
    float iblMaxLod;
    // Tiles across and down, slices, tile size: all 0 without clusters.
    uint4 clusterGrid;
    // Near and far plane, slice scale and bias.
    float4 clusterSlicing;
    float3 ambient;
    float cascadeCount;
    // Each cascade's far distance, then the world size of its texels.
    float4 cascadeSplits;
    float4 cascadeTexelSizes;
    // In cascade texels, then added to the point's depth.
    float shadowNormalBias;
    float shadowDepthBias;
    float cascadeBase;
    uint localShadowBase;
    float4x4 previousViewProjection;
    float4 jitters;
    // The view's reflection probes: the first record and their number.
    uint firstProbe;
    uint probeCount;
    uint viewPad0;
    uint viewPad1;
    // How far before the shadows' reach they fade out.
    float shadowFadeWidth;
    float clipYSign;
    uint viewPad2;
    uint viewPad3;
    uint viewSettingFlag;
    uint viewPad4;
    uint viewPad5;
    uint viewPad6;
    // Diffuse and specular environment intensity, time, previous time.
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

// One atlas tile of a point light's face or a spot light (96 bytes): scale
// and offset place the tile's uv in the atlas; a light left without tiles
// has scale 0.
struct MeshLocalShadow
{
    float4x4 viewProjection;
    float2 atlasScale;
    float2 atlasOffset;
    float depthBias;
    float atlasLayer;
    // World size of one texel at unit distance, times the light's normal bias.
    float normalBias;
    uint localShadowPad;
};

// One reflection probe (64 bytes); `slot` is its cube in the probe array.
struct MeshProbe
{
    float3 position;
    float intensity;
    float3 boxMin;
    float blendDistance;
    float3 boxMax;
    float slot;
    float mipCount;
    float priority;
    float parallax;
    float probePad;
};

ConstantBuffer<MeshView> View : register(b0, space0);
StructuredBuffer<MeshLight> Lights : register(t0, space0);
Texture2DArray<float> ShadowMap : register(t1, space0);
Texture2DArray<float> ShadowAtlas : register(t2, space0);
StructuredBuffer<MeshLocalShadow> LocalShadows : register(t3, space0);
SamplerComparisonState ShadowSampler : register(s0, space0);
// Nine irradiance SH coefficients (rgb, 0) in the order 1, y, z, x, xy, yz,
// 3z^2 - 1, xz, x^2 - y^2, each the integral of radiance times its basis function.
StructuredBuffer<float4> IrradianceSh : register(t5, space0);
TextureCube<float4> PrefilteredEnvironment : register(t6, space0);
Texture2D<float2> BrdfLookup : register(t7, space0);
SamplerState EnvironmentSampler : register(s1, space0);
TextureCubeArray<float4> ProbeCubes : register(t8, space0);
StructuredBuffer<MeshProbe> Probes : register(t9, space0);

StructuredBuffer<ClusterRecord> ClusterRecords : register(t0, space3);
StructuredBuffer<uint> ClusterIndices : register(t1, space3);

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
