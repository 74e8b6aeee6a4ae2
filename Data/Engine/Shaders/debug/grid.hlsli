// The grid plane's push constants: the view-projection, then the 64 bytes a
// caller fills as a grid plane request. The plane lies in XZ at `centre`,
// `halfExtent` to each side, with lines every `cellSize` units drawn
// `lineWidth` pixels wide in `color` (linear RGBA) and faded towards the edge.
struct GridPlane
{
    float3 centre;
    float halfExtent;
    float4 color;
    float cellSize;
    float lineWidth;
    float2 unused0;
    float4 unused1;
};

struct GridConstants
{
    float4x4 viewProjection;
    GridPlane plane;
};
[[vk::push_constant]] ConstantBuffer<GridConstants> Push;

struct GridVaryings
{
    float4 position : SV_Position;
    [[vk::location(0)]] float2 planePosition : TEXCOORD0;
};
