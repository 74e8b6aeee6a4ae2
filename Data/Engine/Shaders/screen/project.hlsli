// Texture coordinates of a view-space point, from the projection's scale
// (floats 0 and 5) and offset (floats 8 and 9 of a perspective projection,
// the negated 12 and 13 of an orthographic one).
float2 ProjectToUv(float3 p, float2 scale, float2 offset, bool orthographic)
{
    float2 ndc = orthographic ? p.xy * scale - offset : (p.xy * scale + p.z * offset) / -p.z;
    return float2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
}
