// View-space positions from reversed depth, and the octahedral normals the
// forward pass writes. Texture v runs down; normalised device y runs up.

float3 ViewPosition(float4x4 inverseProjection, float2 uv, float depth)
{
    float4 ndc = float4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, depth, 1.0);
    float4 view = mul(inverseProjection, ndc);
    return view.xyz / view.w;
}

// An orthographic inverse projection gives every depth the same w.
bool IsOrthographicInverse(float4x4 inverseProjection)
{
    float nearW = mul(inverseProjection, float4(0, 0, 1, 1)).w;
    float farW = mul(inverseProjection, float4(0, 0, 0, 1)).w;
    return abs(nearW - farW) < 1e-6;
}

float3 DecodeNormal(float2 e)
{
    float3 n = float3(e, 1.0 - abs(e.x) - abs(e.y));
    if (n.z < 0.0)
        n.xy = (1.0 - abs(n.yx)) * float2(n.x >= 0.0 ? 1.0 : -1.0, n.y >= 0.0 ? 1.0 : -1.0);
    return normalize(n);
}

// A cheap per-pixel hash in 0..1.
float Noise(float2 pixel, uint frame)
{
    return frac(52.9829189 * frac(dot(pixel + float(frame) * 5.588238, float2(0.06711056, 0.00583715))));
}
