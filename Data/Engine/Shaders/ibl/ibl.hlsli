// What the image-based-lighting passes share: their 80-byte push block, the
// sky's yaw and the GGX sampling of the filters.
#include "ibl/cube.hlsli"
#include "post/fullscreen.hlsli"

struct IBLConstants
{
    uint face;
    uint skyMode;
    float roughness;
    float intensity;
    float3 sunDirection;
    float sunAngularSize;
    float3 horizon;
    float sunIntensity;
    float3 zenith;
    float rotation;
    float3 ground;
    float turbidity;
};
[[vk::push_constant]] ConstantBuffer<IBLConstants> Push;

static const float kPi = 3.14159265;

// Turns a direction about the vertical axis by the sky's yaw.
float3 Yaw(float3 d, float angle)
{
    float s = sin(angle);
    float c = cos(angle);
    return float3(c * d.x + s * d.z, d.y, -s * d.x + c * d.z);
}

// A half vector around +z from the GGX distribution of alpha a (roughness squared).
float3 SampleGgx(float2 xi, float a)
{
    float phi = 2.0 * kPi * xi.x;
    float cosTheta = sqrt((1.0 - xi.y) / (1.0 + (a * a - 1.0) * xi.y));
    float sinTheta = sqrt(max(1.0 - cosTheta * cosTheta, 0.0));
    return float3(cos(phi) * sinTheta, sin(phi) * sinTheta, cosTheta);
}
