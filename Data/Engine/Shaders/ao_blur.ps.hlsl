// Nine taps of the occlusion along one axis, weighted by a Gaussian and by
// how close each tap's depth is to the centre's (relative to it, scaled by
// the sharpness), so occlusion does not bleed across depth edges.
#include "post/fullscreen.hlsli"

struct BlurConstants
{
    float2 direction;
    float2 texelSize;
    float sharpness;
    float3 pad;
};
[[vk::push_constant]] ConstantBuffer<BlurConstants> Push;
Texture2D<float> Source : register(t0, space0);
Texture2D<float> Depth : register(t1, space0);
SamplerState PointClamp : register(s0, space0);

float main(FullscreenVaryings input) : SV_Target0
{
    float2 uv = input.uv;
    float centreDepth = Depth.SampleLevel(PointClamp, uv, 0);
    float sum = 0.0;
    float weights = 0.0;
    for (int i = -4; i <= 4; ++i)
    {
        float2 tapUv = uv + Push.direction * Push.texelSize * float(i);
        float d = Depth.SampleLevel(PointClamp, tapUv, 0);
        float relative = abs(d - centreDepth) / max(centreDepth, 1e-6);
        float w = exp(-float(i * i) / 8.0) * exp(-relative * Push.sharpness);
        sum += Source.SampleLevel(PointClamp, tapUv, 0) * w;
        weights += w;
    }
    return sum / max(weights, 1e-6);
}
