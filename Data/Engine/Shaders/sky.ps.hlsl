// The environment cube along the pixel's view ray times the background
// intensity, plus the sun disc (the sun sits against its light's direction;
// its angular size is a diameter in degrees). The motion target holds half
// the clip-space step since the previous frame of a point at infinity, jitter
// removed, as the temporal passes read it.
#include "sky/sky.hlsli"

TextureCube<float4> Environment : register(t0, space0);
SamplerState LinearClamp : register(s0, space0);

struct SkyTargets
{
    float4 color : SV_Target0;
    float2 motion : SV_Target1;
};

float3 Unproject(float2 ndc, float depth)
{
    float4 p = mul(Sky.inverseViewProjection, float4(ndc, depth, 1.0));
    return p.xyz / p.w;
}

SkyTargets main(SkyVaryings input)
{
    // From the near plane towards a farther point: the view ray of both
    // perspective and orthographic projections.
    float3 direction = normalize(Unproject(input.ndc, 0.5) - Unproject(input.ndc, 1.0));
    float3 color = Environment.SampleLevel(LinearClamp, direction, 0.0).rgb * Sky.backgroundIntensity;
    if (Sky.sunIntensity > 0.0)
    {
        float3 toSun = -normalize(Sky.sunDirection);
        float cosRadius = cos(radians(max(Sky.sunAngularSize, 0.0) * 0.5));
        if (dot(direction, toSun) >= cosRadius)
            color += Sky.sunColor * Sky.sunIntensity;
    }
    float4 previous = mul(Sky.motionMatrix, float4(direction, 0.0));
    float2 previousNdc = previous.w != 0.0 ? previous.xy / previous.w : input.ndc;
    SkyTargets output;
    output.color = float4(color, 1.0);
    // The sky is drawn unjittered; the previous matrix moved the image by
    // minus the previous jitter.
    output.motion = (input.ndc - (previousNdc + Sky.previousJitter)) * 0.5;
    return output;
}
