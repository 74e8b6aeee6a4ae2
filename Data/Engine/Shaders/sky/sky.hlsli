// The sky pass's block and varyings. Matrices arrive row-major for row vectors
// and are read column-major, so mul(matrix, vector) transforms.
struct SkyConstants
{
    float4x4 inverseViewProjection;
    // The previous frame's view-projection, for the motion target.
    float4x4 motionMatrix;
    float3 cameraPosition;
    float backgroundIntensity;
    float3 sunDirection;
    float sunAngularSize;
    float3 sunColor;
    float sunIntensity;
    float2 jitter;
    float2 previousJitter;
    float clipYSign;
    uint3 zero;
};

ConstantBuffer<SkyConstants> Sky : register(b0, space0);

struct SkyVaryings
{
    float4 position : SV_Position;
    // The projection's own clip coordinates, before any device flip.
    [[vk::location(0)]] float2 ndc : TEXCOORD0;
};
