// One environment face of the procedural sky: ground below the horizon,
// horizon blending into zenith above it, and a soft glow around the sun (the
// sun sits against its light's direction; the sky pass draws the disc). Sky
// mode 2 is one flat colour, the zenith's. Both are scaled by the intensity.
#include "ibl/ibl.hlsli"

float4 main(FullscreenVaryings input) : SV_Target0
{
    float3 d = normalize(FaceDirection(Push.face, input.uv));
    if (Push.skyMode == 2)
        return float4(Push.zenith * Push.intensity, 1.0);
    float3 color;
    if (d.y >= 0.0)
        color = lerp(Push.horizon, Push.zenith, pow(saturate(d.y), 0.5));
    else
        color = lerp(Push.horizon, Push.ground, saturate(-d.y * 4.0));
    float3 toSun = -normalize(Push.sunDirection);
    float glow = pow(saturate(dot(d, toSun)), 64.0) * 0.5 * Push.sunIntensity;
    color += glow * Push.horizon * saturate(d.y * 8.0 + 1.0);
    return float4(color * Push.intensity, 1.0);
}
