// A 5 x 5 blur of the gathered light with taps `step` pixels apart (the
// denoise passes double it), each weighted by a binomial kernel and by how
// close its depth is to the centre's relative to blurParam.
#include "post/fullscreen.hlsli"

struct BlurConstants
{
    float2 texelSize;
    float sharpness;
    float step;
    float4x4 inverseProjection;
    float4 viewport;
    float flipY;
    uint pad;
};
[[vk::push_constant]] ConstantBuffer<BlurConstants> Push;
Texture2D<float4> Source : register(t0, space0);
Texture2D<float> Depth : register(t1, space0);
SamplerState PointClamp : register(s0, space0);

float4 main(FullscreenVaryings input) : SV_Target0
{
    static const float kernel[3] = {0.375, 0.25, 0.0625};
    float centre = Depth.SampleLevel(PointClamp, input.uv, 0);
    float4 sum = 0.0;
    float weights = 0.0;
    for (int y = -2; y <= 2; ++y)
    {
        for (int x = -2; x <= 2; ++x)
        {
            float2 uv = input.uv + float2(x, y) * Push.step * Push.texelSize;
            float d = Depth.SampleLevel(PointClamp, uv, 0);
            float relative = abs(d - centre) / max(centre, 1e-6);
            float w = kernel[abs(x)] * kernel[abs(y)] * exp(-relative / Push.sharpness);
            sum += Source.SampleLevel(PointClamp, uv, 0) * w;
            weights += w;
        }
    }
    return sum / max(weights, 1e-6);
}
