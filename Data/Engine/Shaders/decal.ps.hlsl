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

// A place on the screen: `image` addresses the depth image (the view's render
// size), `view` the view's own viewport, whose normalised coordinates the
// view-projection maps. The two differ when the viewport is a part of the
// image (a view beside others in one target).
struct ScreenPoint
{
    float2 image;
    float2 view;
};

float3 WorldAt(float2 view, float depth)
{
    float4 ndc = float4(view.x * 2.0 - 1.0, (1.0 - view.y * 2.0) * Decal.clipYSign, depth, 1.0);
    float4 world = mul(Decal.inverseViewProjection, ndc);
    return world.xyz / world.w;
}

// The step from the pixel to its neighbour on the same surface, along the
// offset or against it: at a silhouette, at open sky or at the viewport's
// border one neighbour lies off the surface, and its step would turn the
// normal away (the surface's last pixels would fade out). Depth is affine
// in screen space across a plane, so the neighbour whose depth differs less
// is the one on the pixel's own surface.
float3 SurfaceStep(ScreenPoint at, float depth, float3 world, ScreenPoint offset)
{
    float2 aheadView = at.view + offset.view, behindView = at.view - offset.view;
    float aheadDepth = Depth.SampleLevel(PointClamp, at.image + offset.image, 0);
    float behindDepth = Depth.SampleLevel(PointClamp, at.image - offset.image, 0);
    bool aheadUsable = aheadDepth > 0.0 && all(aheadView >= 0.0) && all(aheadView <= 1.0);
    bool behindUsable = behindDepth > 0.0 && all(behindView >= 0.0) && all(behindView <= 1.0);
    bool behind = behindUsable && (!aheadUsable || abs(behindDepth - depth) < abs(aheadDepth - depth));
    if (behind)
        return world - WorldAt(behindView, behindDepth);
    return WorldAt(aheadView, aheadDepth) - world;
}

float4 main(FullscreenVaryings input) : SV_Target0
{
    // One pixel in each space, taken before any lane is discarded.
    float2 viewPixel = float2(ddx(input.uv).x, ddy(input.uv).y);
    ScreenPoint at;
    at.image = input.position.xy * Decal.texelSize;
    at.view = input.uv;
    float depth = Depth.SampleLevel(PointClamp, at.image, 0);
    if (depth <= 0.0)
        discard;
    float3 world = WorldAt(at.view, depth);
    float3 local = mul(Decal.inverseTransform, float4(world, 1.0)).xyz;
    if (any(abs(local) > 0.5))
        discard;
    float fade = 1.0;
    if (Decal.cosFadeStart > Decal.cosFadeEnd + 1e-5)
    {
        ScreenPoint down, across;
        down.image = float2(0, Decal.texelSize.y);
        down.view = float2(0, viewPixel.y);
        across.image = float2(Decal.texelSize.x, 0);
        across.view = float2(viewPixel.x, 0);
        float3 normal = normalize(cross(SurfaceStep(at, depth, world, down), SurfaceStep(at, depth, world, across)));
        float3 axis = normalize(mul(Decal.transform, float4(0, 0, 1, 0)).xyz);
        float facing = abs(dot(normal, axis));
        fade = saturate((facing - Decal.cosFadeEnd) / (Decal.cosFadeStart - Decal.cosFadeEnd));
    }
    float4 texel = DecalTexture.SampleLevel(LinearClamp, float2(local.x + 0.5, 0.5 - local.y), 0);
    float4 result = texel * Decal.color;
    result.a *= fade;
    return result;
}
