// The adapted scene brightness of a view in one pixel: the geometric mean of
// the luminance of a 16 x 16 grid of texels over the viewport, moved towards
// from the previous frame's value by 1 - exp(-amount).
#include "post/fullscreen.hlsli"
#include "post/color.hlsli"

struct ExposureConstants
{
    float2 uvScale;
    float2 uvOffset;
    float adaptationAmount;
    float historyWeight;
    uint2 zero;
};
[[vk::push_constant]] ConstantBuffer<ExposureConstants> Push;
Texture2D Hdr : register(t0, space0);
Texture2D Previous : register(t1, space0);
SamplerState LinearClamp : register(s0, space0);

static const uint kGrid = 16;

// An overflowed texel counts as the brightest half float and a NaN as the
// floor: either would otherwise reach the adapted value and, through the
// history, every later frame of the view.
float MeasuredLuminance(float3 color)
{
    float luminance = Luminance(color);
    return isnan(luminance) ? 1e-4 : clamp(luminance, 1e-4, 65504.0);
}

// The history is one half float: a step shorter than one of its steps could
// round back to the previous value in every frame, and the view would stop
// short of the scene for good (slow speeds, high frame rates). Such a step
// moves one half-float step instead, when that lands nearer the measurement.
float StepTowards(float previous, float adapted, float measured)
{
    if (!(previous > 0.0) || isinf(previous))
        return adapted;
    uint bits = f32tof16(previous);
    float next = f16tof32(measured > previous ? bits + 1 : bits - 1);
    if (abs(adapted - previous) >= abs(next - previous))
        return adapted;
    return abs(next - measured) < abs(previous - measured) ? next : adapted;
}

float4 main(FullscreenVaryings input) : SV_Target0
{
    uint width;
    uint height;
    Hdr.GetDimensions(width, height);
    float2 size = float2(width, height);
    float sum = 0.0;
    for (uint y = 0; y < kGrid; ++y)
    {
        for (uint x = 0; x < kGrid; ++x)
        {
            float2 uv = Push.uvOffset + Push.uvScale * ((float2(x, y) + 0.5) / kGrid);
            int2 texel = int2(min(floor(uv * size), size - 1.0));
            sum += log(MeasuredLuminance(Hdr.Load(int3(texel, 0)).rgb));
        }
    }
    float measured = exp(sum / (kGrid * kGrid));
    float previous = Previous.Load(int3(0, 0, 0)).r;
    float blend = Push.historyWeight > 0.5 ? 1.0 - exp(-Push.adaptationAmount) : 1.0;
    // Selected, not blended by 1: an image never written may hold NaNs.
    float adapted = Push.historyWeight > 0.5 ? StepTowards(previous, lerp(previous, measured, blend), measured) : measured;
    // One channel is stored; the others carry the varying so the stages match.
    return float4(adapted, input.uv, 1.0);
}
