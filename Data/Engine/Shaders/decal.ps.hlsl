// One decal: each pixel's world position, rebuilt from the depth image,
// taken into the decal's unit box ([-0.5, 0.5] on each axis); pixels outside
// it are dropped. The texture is projected along the box's local z, tinted
// by the colour, and faded from fadeStart to fadeEnd as the surface turns
// away from that axis (no fade when both angles are equal).
#include "post/fullscreen.hlsli"

struct DecalConstants
{
    float4x4 transform;
    float4x4 inverseTransform;
    float4x4 inverseViewProjection;
    float4 color;
    float2 texelSize;
    float cosFadeStart;
    float cosFadeEnd;
    float clipYSign;
    float3 pad;
};
Texture2D<float> Depth : register(t0, space0);
SamplerState PointClamp : register(s0, space0);
ConstantBuffer<DecalConstants> Decal : register(b0, space1);
Texture2D<float4> DecalTexture : register(t0, space2);
SamplerState LinearClamp : register(s0, space2);

float3 WorldAt(float2 uv, float depth)
{
    float4 ndc = float4(uv.x * 2.0 - 1.0, (1.0 - uv.y * 2.0) * Decal.clipYSign, depth, 1.0);
    float4 world = mul(Decal.inverseViewProjection, ndc);
    return world.xyz / world.w;
}

float3 WorldAt(float2 uv)
{
    return WorldAt(uv, Depth.SampleLevel(PointClamp, uv, 0));
}

// The step from the pixel to its neighbour on the same surface, along `step`
// or against it: at a silhouette, at open sky or at the image's border one
// neighbour lies off the surface, and its step would turn the normal away
// (the surface's last pixels would fade out).
float3 SurfaceStep(float2 uv, float3 world, float2 step)
{
    float2 aheadUv = uv + step, behindUv = uv - step;
    float aheadDepth = Depth.SampleLevel(PointClamp, aheadUv, 0);
    float behindDepth = Depth.SampleLevel(PointClamp, behindUv, 0);
    bool aheadUsable = aheadDepth > 0.0 && all(aheadUv <= 1.0);
    bool behindUsable = behindDepth > 0.0 && all(behindUv >= 0.0);
    float3 ahead = WorldAt(aheadUv, aheadDepth) - world;
    float3 behind = world - WorldAt(behindUv, behindDepth);
    if (aheadUsable && behindUsable)
        return dot(behind, behind) < dot(ahead, ahead) ? behind : ahead;
    return behindUsable ? behind : ahead;
}

float4 main(FullscreenVaryings input) : SV_Target0
{
    float2 uv = input.uv;
    if (Depth.SampleLevel(PointClamp, uv, 0) <= 0.0)
        discard;
    float3 world = WorldAt(uv);
    float3 local = mul(Decal.inverseTransform, float4(world, 1.0)).xyz;
    if (any(abs(local) > 0.5))
        discard;
    float fade = 1.0;
    if (Decal.cosFadeStart > Decal.cosFadeEnd + 1e-5)
    {
        float3 normal = normalize(cross(SurfaceStep(uv, world, float2(0, Decal.texelSize.y)),
                                        SurfaceStep(uv, world, float2(Decal.texelSize.x, 0))));
        float3 axis = normalize(mul(Decal.transform, float4(0, 0, 1, 0)).xyz);
        float facing = abs(dot(normal, axis));
        fade = saturate((facing - Decal.cosFadeEnd) / (Decal.cosFadeStart - Decal.cosFadeEnd));
    }
    float4 texel = DecalTexture.SampleLevel(LinearClamp, float2(local.x + 0.5, 0.5 - local.y), 0);
    float4 result = texel * Decal.color;
    result.a *= fade;
    return result;
}
