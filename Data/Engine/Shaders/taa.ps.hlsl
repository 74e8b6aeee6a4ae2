// Temporal anti-aliasing. The velocity of the nearest pixel of the 3 x 3
// neighbourhood (largest reversed depth) reprojects the history, which is
// then clipped to the box mean +- gamma * deviation of the current
// neighbourhood so that disoccluded or changed pixels do not ghost; the
// history keeps `blend` of the result while its weight is 1.
#include "post/fullscreen.hlsli"

struct TaaConstants
{
    float2 texelSize;
    float blend;
    float historyWeight;
    float varianceGamma;
    float motionScale;
    float nearZ;
    float farZ;
    uint orthographic;
    uint3 pad;
};
[[vk::push_constant]] ConstantBuffer<TaaConstants> Push;
Texture2D Current : register(t0, space0);
Texture2D History : register(t1, space0);
Texture2D Velocity : register(t2, space0);
Texture2D Depth : register(t3, space0);
SamplerState PointClamp : register(s0, space0);
SamplerState LinearClamp : register(s1, space0);

struct TaaTargets
{
    float4 color : SV_Target0;
    float4 history : SV_Target1;
};

TaaTargets main(FullscreenVaryings input)
{
    int2 size = int2(round(1.0 / Push.texelSize));
    int2 texel = int2(input.position.xy);
    float3 centre = Current.Load(int3(texel, 0)).rgb;
    float3 sum = 0.0;
    float3 squares = 0.0;
    float nearest = -1.0;
    int2 nearestTexel = texel;
    for (int y = -1; y <= 1; ++y)
    {
        for (int x = -1; x <= 1; ++x)
        {
            int2 tap = clamp(texel + int2(x, y), int2(0, 0), size - 1);
            float3 c = Current.Load(int3(tap, 0)).rgb;
            sum += c;
            squares += c * c;
            float d = Depth.Load(int3(tap, 0)).r;
            if (d > nearest)
            {
                nearest = d;
                nearestTexel = tap;
            }
        }
    }
    // Velocity is the clip-space step times 0.5; texture v runs down.
    float2 motion = Velocity.Load(int3(nearestTexel, 0)).xy * Push.motionScale;
    float2 previousUv = input.uv - float2(motion.x, -motion.y);
    float3 mean = sum / 9.0;
    float3 deviation = sqrt(max(squares / 9.0 - mean * mean, 0.0));
    float3 low = mean - Push.varianceGamma * deviation;
    float3 high = mean + Push.varianceGamma * deviation;
    float3 history = clamp(History.SampleLevel(LinearClamp, previousUv, 0).rgb, low, high);
    bool outside = any(previousUv < 0.0) || any(previousUv > 1.0);
    float keep = outside ? 0.0 : Push.blend * Push.historyWeight;
    // Selected, not blended by 0: an image never written may hold NaNs.
    float3 result = keep > 0.0 ? lerp(centre, history, keep) : centre;
    TaaTargets output;
    output.color = float4(result, 1.0);
    output.history = float4(result, 1.0);
    return output;
}
