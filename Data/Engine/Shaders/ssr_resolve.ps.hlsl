// The reflections of this frame blended with the view's previous ones
// (reprojected by velocity; kept resolveParam1 of the way while the pixel
// moves less than resolveParam3 pixels), brightness clamped to
// resolveParam4, and composited over the scene colour scaled by
// resolveParam2 when resolveFlag is set. Target 1 is the new history.
#include "post/fullscreen.hlsli"

struct ResolveConstants
{
    float4 viewport;
    float2 texelSize;
    float historyBlend;
    float historyWeight;
    float strength;
    float motionLimit;
    uint composite;
    uint sharedParam;
    float brightest;
};
[[vk::push_constant]] ConstantBuffer<ResolveConstants> Push;
Texture2D<float4> Reflections : register(t0, space0);
Texture2D<float4> History : register(t1, space0);
Texture2D<float4> Velocity : register(t2, space0);
Texture2D<float4> Color : register(t3, space0);
SamplerState PointClamp : register(s0, space0);
SamplerState LinearClamp : register(s1, space0);

struct ResolveTargets
{
    float4 scene : SV_Target0;
    float4 history : SV_Target1;
};

ResolveTargets main(FullscreenVaryings input)
{
    float2 uv = input.uv;
    float4 current = Reflections.SampleLevel(PointClamp, uv, 0);
    current.rgb = min(current.rgb, Push.brightest);
    // Velocity is the clip-space step times 0.5; texture v runs down.
    float2 motion = Velocity.SampleLevel(PointClamp, uv, 0).xy;
    float2 previousUv = uv - float2(motion.x, -motion.y);
    float pixels = length(float2(motion.x, -motion.y) / Push.texelSize);
    float keep = Push.historyWeight * Push.historyBlend * saturate(1.0 - pixels / max(Push.motionLimit, 1e-4));
    if (any(previousUv < 0.0) || any(previousUv > 1.0))
        keep = 0.0;
    // Selected, not blended by 0: an image never written may hold NaNs.
    float4 reflection = keep > 0.0 ? lerp(current, History.SampleLevel(LinearClamp, previousUv, 0), keep) : current;
    float4 scene = Color.SampleLevel(PointClamp, uv, 0);
    ResolveTargets output;
    output.scene = Push.composite != 0 ? float4(scene.rgb + reflection.rgb * reflection.a * Push.strength, scene.a)
                                       : scene;
    output.history = reflection;
    return output;
}
