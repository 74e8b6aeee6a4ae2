// Shadow lookups of the forward shaders: the directional light's cascades and
// the local lights' atlas tiles. Both maps hold reversed depth, so a point
// is lit where its own depth (plus the bias) is at least the stored one; the
// comparison sampler filters 2 x 2 texels. Results are 1 lit, 0 shadowed.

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

// Clip-space point to map uv (the viewport flips y, so +y is the top row).
float2 ShadowUv(float3 ndc)
{
    return float2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
}

// From the cascade whose far distance covers the point, the point pushed
// along its normal by the bias in that cascade's texels; the shadow fades
// out over the fade width (at most the last cascade) before the reach.
float DirectionalShadow(float3 worldPosition, float3 normal, float viewDepth)
{
    if (View.cascadeCount < 1.0)
        return 1.0;
    float splits[4] = {View.cascadeSplits.x, View.cascadeSplits.y, View.cascadeSplits.z, View.cascadeSplits.w};
    float texels[4] = {View.cascadeTexelSizes.x, View.cascadeTexelSizes.y, View.cascadeTexelSizes.z,
                       View.cascadeTexelSizes.w};
    float reach = splits[3];
    if (viewDepth >= reach)
        return 1.0;
    uint cascade = 0;
    while (cascade < 3 && viewDepth > splits[cascade])
        ++cascade;
    float3 p = worldPosition + normal * (View.shadowNormalBias * texels[cascade]);
    float4 clip = mul(CascadeMatrix(cascade), float4(p, 1.0));
    float3 ndc = clip.xyz / clip.w;
    float2 uv = ShadowUv(ndc);
    if (any(uv < 0.0) || any(uv > 1.0))
        return 1.0;
    float lit = ShadowMap.SampleCmpLevelZero(ShadowSampler, float3(uv, View.cascadeBase + cascade),
                                             ndc.z + View.shadowDepthBias);
    float width = min(View.shadowFadeWidth, reach - splits[2]);
    float fade = width > 0.0 ? saturate((reach - viewDepth) / width) : 1.0;
    return lerp(1.0, lit, fade);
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
