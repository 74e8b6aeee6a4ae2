// Horizon-based occlusion: along `slices` screen directions (rotated per
// pixel and frame), `steps` taps each way within `radius` find how far the
// surroundings rise above the surface's tangent plane; visibility is one
// minus the mean rise, scaled by `intensity`.
#include "screen/ao.hlsli"

struct GtaoConstants
{
    float4x4 inverseProjection;
    float2 texelSize;
    float radius;
    float intensity;
    float projectionScale;
    uint frame;
    int debug;
    uint orthographic;
    uint slices;
    uint steps;
};
[[vk::push_constant]] ConstantBuffer<GtaoConstants> Push;

float main(FullscreenVaryings input) : SV_Target0
{
    float2 uv = input.uv;
    float depth = Depth.SampleLevel(PointClamp, uv, 0);
    if (IsBackground(depth))
        return 1.0;
    float3 centre = ViewPosition(Push.inverseProjection, uv, depth);
    float3 normal = ViewNormal(Push.inverseProjection, uv, Push.texelSize, centre);
    float3 toEye = Push.orthographic != 0 ? float3(0, 0, 1) : normalize(-centre);
    // The radius in pixels: projected at the pixel's distance.
    float pixels = Push.radius * Push.projectionScale * 0.5 / Push.texelSize.y;
    if (Push.orthographic == 0)
        pixels /= max(-centre.z, 1e-4);
    pixels = clamp(pixels, 1.0, 256.0);
    float rotation = Noise(input.position.xy, Push.frame) * 3.14159265;
    float occlusion = 0.0;
    float count = 0.0;
    for (uint slice = 0; slice < Push.slices; ++slice)
    {
        float angle = rotation + 3.14159265 * float(slice) / float(Push.slices);
        float2 direction = float2(cos(angle), sin(angle));
        for (int side = -1; side <= 1; side += 2)
        {
            float rise = 0.0;
            for (uint step = 1; step <= Push.steps; ++step)
            {
                float2 offset = direction * float(side) * pixels * float(step) / float(Push.steps);
                float2 tapUv = uv + offset * Push.texelSize;
                if (any(tapUv < 0.0) || any(tapUv > 1.0))
                    break;
                float3 delta = PositionAt(Push.inverseProjection, tapUv) - centre;
                float distance = length(delta);
                if (distance < 1e-4)
                    continue;
                // Full weight to half the radius, none beyond it.
                float falloff = saturate(2.0 * (1.0 - distance / Push.radius));
                rise = max(rise, saturate(dot(normal, delta / distance) - 0.1) * falloff);
            }
            occlusion += rise;
            count += 1.0;
        }
    }
    float visibility = 1.0 - Push.intensity * occlusion / max(count, 1.0);
    // toEye keeps grazing views from over-darkening.
    return saturate(lerp(1.0, visibility, saturate(dot(normal, toEye) * 4.0)));
}
