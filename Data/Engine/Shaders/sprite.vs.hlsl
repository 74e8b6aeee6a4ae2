// A sprite quad: six corners from the vertex index, placed along the axes its
// orientation chooses (0 camera facing, 1 camera facing about Y, 2 world
// aligned, 3 entity oriented), one instance per sprite.
struct SpriteView
{
    float4x4 viewProjection;
    float4x4 view;
};

ConstantBuffer<SpriteView> View : register(b0, space0);

struct SpriteInput
{
    [[vk::location(0)]] float4 positionSizeX : TEXCOORD0;
    [[vk::location(1)]] float4 sizeYOrientation : TEXCOORD1;
    [[vk::location(2)]] float4 tint : TEXCOORD2;
    [[vk::location(3)]] float4 uvRect : TEXCOORD3;
    [[vk::location(4)]] float4 axisX : TEXCOORD4;
    [[vk::location(5)]] float4 axisY : TEXCOORD5;
    uint vertexIndex : SV_VertexID;
};

struct SpriteVaryings
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    float4 tint : TEXCOORD1;
};

SpriteVaryings main(SpriteInput input)
{
    // Two triangles, counter-clockwise.
    const float2 corners[6] = {float2(-0.5, -0.5), float2(0.5, -0.5), float2(0.5, 0.5),
                               float2(-0.5, -0.5), float2(0.5, 0.5),  float2(-0.5, 0.5)};
    float2 corner = corners[input.vertexIndex % 6];
    uint orientation = asuint(input.sizeYOrientation.y);
    // The view matrix's first two columns are the camera's right and up in world space.
    float3 right = float3(View.view[0][0], View.view[0][1], View.view[0][2]);
    float3 up = float3(View.view[1][0], View.view[1][1], View.view[1][2]);
    if (orientation == 1)
    {
        up = float3(0, 1, 0);
        float3 flat = float3(right.x, 0, right.z);
        right = dot(flat, flat) > 1e-8 ? normalize(flat) : float3(1, 0, 0);
    }
    else if (orientation == 2)
    {
        right = float3(1, 0, 0);
        up = float3(0, 1, 0);
    }
    else if (orientation == 3)
    {
        right = input.axisX.xyz;
        up = input.axisY.xyz;
    }
    float2 size = float2(input.positionSizeX.w, input.sizeYOrientation.x);
    float3 world = input.positionSizeX.xyz + right * (corner.x * size.x) + up * (corner.y * size.y);
    SpriteVaryings output;
    output.position = mul(View.viewProjection, float4(world, 1.0));
    output.uv = input.uvRect.xy + float2(corner.x + 0.5, 0.5 - corner.y) * input.uvRect.zw;
    output.tint = input.tint;
    return output;
}
