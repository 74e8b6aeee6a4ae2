// A particle billboard: six corners from the vertex index, one instance per
// particle. Orientation 0 faces the camera, 1 stands upright about world Y,
// 2 lies flat; a stretched particle's quad is lengthened along its axis.
struct ParticleView
{
    float4x4 viewProjection;
    float4x4 view;
    // Projection elements 10, 14 and 11: view depth to device depth.
    float4 projection;
};

ConstantBuffer<ParticleView> View : register(b0, space0);

struct ParticleInput
{
    [[vk::location(0)]] float4 positionSizeX : TEXCOORD0;
    [[vk::location(1)]] float4 sizeYRotationOrientationSoft : TEXCOORD1;
    [[vk::location(2)]] float4 color : TEXCOORD2;
    [[vk::location(3)]] float4 uvRect : TEXCOORD3;
    [[vk::location(4)]] float4 stretchAxis : TEXCOORD4;
    uint vertexIndex : SV_VertexID;
};

struct ParticleVaryings
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    float4 color : TEXCOORD1;
    float softDistance : TEXCOORD2;
};

ParticleVaryings main(ParticleInput input)
{
    const float2 corners[6] = {float2(-0.5, -0.5), float2(0.5, -0.5), float2(0.5, 0.5),
                               float2(-0.5, -0.5), float2(0.5, 0.5),  float2(-0.5, 0.5)};
    float2 corner = corners[input.vertexIndex % 6];
    float2 size = float2(input.positionSizeX.w, input.sizeYRotationOrientationSoft.x);
    float rotation = input.sizeYRotationOrientationSoft.y;
    float orientation = input.sizeYRotationOrientationSoft.z;
    float3 right = float3(View.view[0][0], View.view[0][1], View.view[0][2]);
    float3 up = float3(View.view[1][0], View.view[1][1], View.view[1][2]);
    if (orientation > 1.5)
    {
        right = float3(1, 0, 0);
        up = float3(0, 0, 1);
    }
    else if (orientation > 0.5)
    {
        up = float3(0, 1, 0);
        float3 flat = float3(right.x, 0, right.z);
        right = dot(flat, flat) > 1e-8 ? normalize(flat) : float3(1, 0, 0);
    }
    float3 axis = input.stretchAxis.xyz;
    float stretch = input.stretchAxis.w;
    if (stretch > 0.0 && dot(axis, axis) > 1e-8)
    {
        // Lengthen along the axis as the camera sees it.
        float3 forward = cross(right, up);
        float3 seen = axis - forward * dot(axis, forward);
        if (dot(seen, seen) > 1e-8)
        {
            up = normalize(seen);
            right = normalize(cross(up, forward));
            size.y += length(axis) * stretch;
        }
    }
    else
    {
        float s = sin(rotation);
        float c = cos(rotation);
        corner = float2(corner.x * c - corner.y * s, corner.x * s + corner.y * c);
    }
    float3 world = input.positionSizeX.xyz + right * (corner.x * size.x) + up * (corner.y * size.y);
    float2 unrotated = corners[input.vertexIndex % 6];
    ParticleVaryings output;
    output.position = mul(View.viewProjection, float4(world, 1.0));
    output.uv = input.uvRect.xy + float2(unrotated.x + 0.5, 0.5 - unrotated.y) * input.uvRect.zw;
    output.color = input.color;
    output.softDistance = input.sizeYRotationOrientationSoft.w;
    return output;
}
