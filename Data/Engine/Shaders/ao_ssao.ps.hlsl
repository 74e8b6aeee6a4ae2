// Hemisphere occlusion: `samples` points in the hemisphere over the surface,
// within `radius`, projected back to the screen; a point is occluded when
// the depth image holds a surface in front of it by more than the bias and
// within the radius.
#include "screen/ao.hlsli"
#include "screen/project.hlsli"

struct SsaoConstants
{
    float4x4 inverseProjection;
    float2 texelSize;
    float2 projectionOffset;
    float projectionScaleX;
    float projectionScaleY;
    float radius;
    float intensity;
    float bias;
    uint samples;
    int debug;
    uint orthographic;
    uint pad;
};
[[vk::push_constant]] ConstantBuffer<SsaoConstants> Push;

float main(FullscreenVaryings input) : SV_Target0
{
    float2 uv = input.uv;
    float depth = Depth.SampleLevel(PointClamp, uv, 0);
    if (IsBackground(depth))
        return 1.0;
    float3 centre = ViewPosition(Push.inverseProjection, uv, depth);
    float3 normal = ViewNormal(Push.inverseProjection, uv, Push.texelSize, centre);
    float3 helper = abs(normal.y) < 0.99 ? float3(0, 1, 0) : float3(1, 0, 0);
    float3 tangent = normalize(cross(helper, normal));
    float3 bitangent = cross(normal, tangent);
    float seed = Noise(input.position.xy, 0);
    float occluded = 0.0;
    for (uint i = 0; i < Push.samples; ++i)
    {
        // A spiral over the hemisphere, denser near the centre.
        float t = (float(i) + 0.5) / float(Push.samples);
        float phi = (float(i) * 2.39996323) + seed * 6.2831853;
        float cosTheta = sqrt(1.0 - t);
        float sinTheta = sqrt(t);
        float3 local = float3(cos(phi) * sinTheta, sin(phi) * sinTheta, cosTheta);
        float scale = lerp(0.1, 1.0, t * t);
        float3 p = centre + (tangent * local.x + bitangent * local.y + normal * local.z) * Push.radius * scale;
        float2 tapUv = ProjectToUv(p, float2(Push.projectionScaleX, Push.projectionScaleY), Push.projectionOffset,
                                   Push.orthographic != 0);
        if (any(tapUv < 0.0) || any(tapUv > 1.0))
            continue;
        float sceneZ = PositionAt(Push.inverseProjection, tapUv).z;
        float range = saturate(Push.radius / max(abs(centre.z - sceneZ), 1e-4));
        occluded += (sceneZ >= p.z + Push.bias ? 1.0 : 0.0) * range;
    }
    return saturate(1.0 - Push.intensity * occluded / float(Push.samples));
}
