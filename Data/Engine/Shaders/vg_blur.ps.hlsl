// One direction of a separable Gaussian over a layer image. The 32-byte
// block: texel step along the pass, the share of the target the layer fills,
// sigma and the kernel radius (3 sigma). Samples stay inside the layer's
// pixels, so the target's margin never bleeds in.
#include "post/fullscreen.hlsli"

struct VGBlurBlock
{
    float2 texelStep;
    float2 scale;
    float sigma;
    float radius;
    float2 unused;
};

ConstantBuffer<VGBlurBlock> Blur : register(b0, space0);
Texture2D Source : register(t0, space0);
SamplerState LinearClamp : register(s0, space0);

float4 main(FullscreenVaryings input) : SV_Target0
{
    float2 uv = input.uv * Blur.scale;
    float2 low = Blur.texelStep * 0.5;
    float2 high = Blur.scale - Blur.texelStep * 0.5;
    float sigma = max(Blur.sigma, 1e-3);
    int radius = int(min(Blur.radius, 96.0));
    float4 sum = 0.0;
    float total = 0.0;
    for (int i = -radius; i <= radius; ++i)
    {
        float w = exp(-float(i * i) / (2.0 * sigma * sigma));
        sum += Source.SampleLevel(LinearClamp, clamp(uv + Blur.texelStep * float(i), low, high), 0.0) * w;
        total += w;
    }
    return sum / total;
}
