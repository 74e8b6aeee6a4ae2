// Cube-map helpers: the direction through a face texel, as cube maps lay
// their faces out (uv (0, 0) at the face's top-left), and the Hammersley
// points that the filters sample with.
#ifndef IBL_CUBE_HLSLI
#define IBL_CUBE_HLSLI

float3 FaceDirection(uint face, float2 uv)
{
    float2 p = uv * 2.0 - 1.0;
    switch (face)
    {
    case 0: return float3(1.0, -p.y, -p.x);
    case 1: return float3(-1.0, -p.y, p.x);
    case 2: return float3(p.x, 1.0, p.y);
    case 3: return float3(p.x, -1.0, -p.y);
    case 4: return float3(p.x, -p.y, 1.0);
    default: return float3(-p.x, -p.y, -1.0);
    }
}

float2 Hammersley(uint i, uint count)
{
    return float2(float(i) / float(count), float(reversebits(i)) * 2.3283064365386963e-10);
}

#endif
