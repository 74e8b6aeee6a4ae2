// Shadow lookups of the forward shaders: the directional light's cascades and
// the local lights' atlas tiles. Both maps hold reversed depth, so a point
// is lit where its own depth (plus the bias) is at least the stored one; the
// comparison sampler filters 2 x 2 texels. Results are 1 lit, 0 shadowed.
#include "lights/directional_shadow.hlsli"

float DirectionalShadow(float3 worldPosition, float3 normal, float viewDepth)
{
    DirectionalShadowInputs inputs;
    inputs.cascades[0] = View.cascadeViewProjection0;
    inputs.cascades[1] = View.cascadeViewProjection1;
    inputs.cascades[2] = View.cascadeViewProjection2;
    inputs.cascades[3] = View.cascadeViewProjection3;
    inputs.cascadeCount = View.cascadeCount;
    inputs.splits = View.cascadeSplits;
    inputs.texelSizes = View.cascadeTexelSizes;
    inputs.normalBias = View.shadowNormalBias;
    inputs.depthBias = View.shadowDepthBias;
    inputs.cascadeBase = View.cascadeBase;
    inputs.fadeWidth = View.shadowFadeWidth;
    return CascadedShadow(inputs, ShadowMap, ShadowSampler, worldPosition, normal, viewDepth);
}

// The point light face looking along the axis nearest to `d`, in the tile
// order +x, -x, +y, -y, +z, -z.
uint CubeFace(float3 d)
{
    float3 a = abs(d);
    if (a.x >= a.y && a.x >= a.z)
        return d.x >= 0.0 ? 0 : 1;
    if (a.y >= a.z)
        return d.y >= 0.0 ? 2 : 3;
    return d.z >= 0.0 ? 4 : 5;
}

// A point or spot light's shadow from its atlas tile (a point light's six
// faces follow its first record). Without an atlas (the 1 x 1 placeholder),
// past the records or for a light left without tiles the point is lit.
float LocalShadow(MeshLight light, float3 worldPosition, float3 normal)
{
    uint atlasSize;
    uint atlasHeight;
    uint atlasLayers;
    uint atlasLevels;
    ShadowAtlas.GetDimensions(0, atlasSize, atlasHeight, atlasLayers, atlasLevels);
    if (atlasSize <= 1)
        return 1.0;
    float3 fromLight = worldPosition - light.position;
    uint index = View.localShadowBase + uint(light.shadowIndex) + (light.type == 1 ? CubeFace(fromLight) : 0);
    uint count;
    uint stride;
    LocalShadows.GetDimensions(count, stride);
    if (index >= count)
        return 1.0;
    MeshLocalShadow tile = LocalShadows[index];
    if (tile.atlasScale.x <= 0.0)
        return 1.0;
    float3 p = worldPosition + normal * (tile.normalBias * length(fromLight));
    float4 clip = mul(tile.viewProjection, float4(p, 1.0));
    if (clip.w <= 0.0)
        return 1.0;
    float3 ndc = clip.xyz / clip.w;
    float2 uv = ShadowUv(ndc);
    if (any(uv < 0.0) || any(uv > 1.0) || ndc.z <= 0.0)
        return 1.0;
    // Half a texel inside the tile, so the filter never reads a neighbour.
    float halfTexel = 0.5 / (tile.atlasScale.x * float(atlasSize));
    uv = clamp(uv, halfTexel, 1.0 - halfTexel);
    return ShadowAtlas.SampleCmpLevelZero(ShadowSampler, float3(tile.atlasOffset + uv * tile.atlasScale, tile.atlasLayer),
                                          ndc.z + tile.depthBias);
}
