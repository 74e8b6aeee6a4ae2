// One environment face of the analytic daylight sky: the Perez luminance and
// chromaticity distributions of the given turbidity around the sun (against
// its light's direction), relative to the zenith's luminance; below the
// horizon the horizon's colour fades to a darker ground.
#include "ibl/ibl.hlsli"

float Perez(float cosTheta, float gamma, float cosGamma, float A, float B, float C, float D, float E)
{
    return (1.0 + A * exp(B / max(cosTheta, 0.01))) * (1.0 + C * exp(D * gamma) + E * cosGamma * cosGamma);
}

float3 SkyRadiance(float3 d, float3 toSun, float T)
{
    float thetaS = acos(clamp(toSun.y, 0.05, 1.0));
    float cosTheta = max(d.y, 0.0);
    float cosGamma = clamp(dot(d, toSun), -1.0, 1.0);
    float gamma = acos(cosGamma);

    float3 AY = float3(0.1787 * T - 1.4630, -0.3554 * T + 0.4275, -0.0227 * T + 5.3251);
    float2 DY = float2(0.1206 * T - 2.5771, -0.0670 * T + 0.3703);
    float3 Ax = float3(-0.0193 * T - 0.2592, -0.0665 * T + 0.0008, -0.0004 * T + 0.2125);
    float2 Dx = float2(-0.0641 * T - 0.8989, -0.0033 * T + 0.0452);
    float3 Ay = float3(-0.0167 * T - 0.2608, -0.0950 * T + 0.0092, -0.0079 * T + 0.2102);
    float2 Dy = float2(-0.0441 * T - 1.6537, -0.0109 * T + 0.0529);

    float t2 = thetaS * thetaS;
    float t3 = t2 * thetaS;
    float3 ts = float3(t3, t2, thetaS);
    float xz = dot(float4(0.00166, -0.00375, 0.00209, 0.0), float4(ts, 1.0)) * T * T +
               dot(float4(-0.02903, 0.06377, -0.03202, 0.00394), float4(ts, 1.0)) * T +
               dot(float4(0.11693, -0.21196, 0.06052, 0.25886), float4(ts, 1.0));
    float yz = dot(float4(0.00275, -0.00610, 0.00317, 0.0), float4(ts, 1.0)) * T * T +
               dot(float4(-0.04214, 0.08970, -0.04153, 0.00516), float4(ts, 1.0)) * T +
               dot(float4(0.15346, -0.26756, 0.06670, 0.26688), float4(ts, 1.0));

    float cosThetaS = cos(thetaS);
    float Y = Perez(cosTheta, gamma, cosGamma, AY.x, AY.y, AY.z, DY.x, DY.y) /
              Perez(1.0, thetaS, cosThetaS, AY.x, AY.y, AY.z, DY.x, DY.y);
    float x = xz * Perez(cosTheta, gamma, cosGamma, Ax.x, Ax.y, Ax.z, Dx.x, Dx.y) /
              Perez(1.0, thetaS, cosThetaS, Ax.x, Ax.y, Ax.z, Dx.x, Dx.y);
    float y = yz * Perez(cosTheta, gamma, cosGamma, Ay.x, Ay.y, Ay.z, Dy.x, Dy.y) /
              Perez(1.0, thetaS, cosThetaS, Ay.x, Ay.y, Ay.z, Dy.x, Dy.y);
    float3 XYZ = float3(x / max(y, 1e-4) * Y, Y, (1.0 - x - y) / max(y, 1e-4) * Y);
    float3 rgb = float3(dot(float3(3.2406, -1.5372, -0.4986), XYZ), dot(float3(-0.9689, 1.8758, 0.0415), XYZ),
                        dot(float3(0.0557, -0.2040, 1.0570), XYZ));
    return max(rgb, 0.0) * 0.25;
}

float4 main(FullscreenVaryings input) : SV_Target0
{
    float3 d = normalize(FaceDirection(Push.face, input.uv));
    float3 toSun = -normalize(Push.sunDirection);
    float T = clamp(Push.turbidity, 1.7, 10.0);
    float3 color = SkyRadiance(float3(d.x, max(d.y, 0.0), d.z), toSun, T);
    if (d.y < 0.0)
        color *= lerp(1.0, 0.3, saturate(-d.y * 4.0));
    return float4(color * Push.intensity, 1.0);
}
