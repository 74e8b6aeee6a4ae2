// The vertex stage every forward material program shares and what its pixel
// stages receive and write, with the view's lights as a pixel sees them.
#include "mesh/shadows.hlsli"

struct ForwardVaryings
{
    float4 position : SV_Position;
    float3 worldPosition : TEXCOORD0;
    float3 normal : TEXCOORD1;
    float4 tangent : TEXCOORD2;
    float2 uv : TEXCOORD3;
    float4 color : COLOR0;
    float4 currentClip : TEXCOORD4;
    float4 previousClip : TEXCOORD5;
    nointerpolation float fade : TEXCOORD6;
};

ForwardVaryings ForwardVertex(MeshVertexInput input)
{
    MeshDrawInstance instance = LoadDrawInstance(input, false);
    SkinnedVertex skinned = SkinVertex(input, instance);
    float4 world = mul(instance.world, float4(skinned.position, 1.0));
    float4 previousWorld = mul(instance.previousWorld, float4(skinned.previousPosition, 1.0));
    ForwardVaryings output;
    output.position = mul(View.viewProjection, world);
    output.worldPosition = world.xyz;
    output.normal = mul((float3x3)instance.world, skinned.normal);
    output.tangent = float4(mul((float3x3)instance.world, skinned.tangent), input.tangent.w);
    output.uv = input.uv;
    output.color = input.color * instance.tint;
    output.currentClip = output.position;
    output.previousClip = mul(View.previousViewProjection, previousWorld);
    output.fade = instance.fade;
    return output;
}

struct ForwardTargets
{
    float4 color : SV_Target0;
#ifdef GBUFFER
    float2 normal : SV_Target1;
    float2 velocity : SV_Target2;
    float2 material : SV_Target3;
    float4 albedo : SV_Target4;
#endif
};

// The shading normal: the interpolated one bent by a tangent-space normal
// (its xy scaled by `scale`) when the vertex has a tangent.
float3 MappedNormal(ForwardVaryings input, float3 tangentNormal, float scale)
{
    float3 n = normalize(input.normal);
    tangentNormal.xy *= scale;
    float3 t = input.tangent.xyz - n * dot(n, input.tangent.xyz);
    if (dot(t, t) > 1e-8)
    {
        t = normalize(t);
        float3 b = cross(n, t) * input.tangent.w;
        n = normalize(tangentNormal.x * t + tangentNormal.y * b + tangentNormal.z * n);
    }
    return n;
}

// The radiance of view light `i` at the point and the direction towards it,
// its shadow applied: the directional light's cascades or a point or spot
// light's atlas tiles.
float3 ViewLight(uint i, float3 worldPosition, float3 normal, float viewDepth, out float3 toLight)
{
    MeshLight light = Lights[View.firstLight + i];
    float3 radiance = LightRadiance(light, worldPosition, toLight);
    if (light.shadowIndex >= 0.0 && dot(radiance, radiance) > 0.0)
    {
        float lit = light.type == 0 ? DirectionalShadow(worldPosition, normal, viewDepth)
                                    : LocalShadow(light, worldPosition, normal);
        radiance *= lerp(1.0, lit, light.shadowStrength);
    }
    return radiance;
}

// The lights that may reach a pixel: its cluster's list, or every light of
// the view when the view has no clusters (or only the placeholder lists).
struct PixelLightList
{
    uint first;
    uint count;
    bool clustered;
};

PixelLightList PixelLights(float2 pixel, float viewDepth)
{
    PixelLightList list;
    list.first = 0;
    list.count = uint(View.lightCount);
    list.clustered = false;
    uint4 grid = View.clusterGrid;
    if (grid.x == 0 || grid.y == 0 || grid.z == 0 || grid.w == 0 || list.count == 0)
        return list;
    float2 origin = float2(asint(View.clusterViewportX), asint(View.clusterViewportY));
    uint2 tile = uint2(max(pixel - origin, 0.0) / float(grid.w));
    tile = min(tile, grid.xy - 1);
    uint slice = ClusterSlice(viewDepth, View.clusterSlicing.z, View.clusterSlicing.w, grid.z);
    uint cluster = ClusterIndex(tile.x, tile.y, slice, grid.x, grid.y);
    uint records;
    uint stride;
    ClusterRecords.GetDimensions(records, stride);
    if (cluster >= records)
        return list;
    ClusterRecord record = ClusterRecords[cluster];
    list.first = record.first;
    list.count = min(record.count, kClusterCapacity);
    list.clustered = true;
    return list;
}

// The view light index of entry k of the list.
uint PixelLight(PixelLightList list, uint k)
{
    return list.clustered ? ClusterIndices[list.first + k] : k;
}

// Octahedral encoding of a unit normal into two components in -1..1.
float2 EncodeNormal(float3 n)
{
    n /= abs(n.x) + abs(n.y) + abs(n.z);
    float2 folded = (1.0 - abs(n.yx)) * float2(n.x >= 0.0 ? 1.0 : -1.0, n.y >= 0.0 ? 1.0 : -1.0);
    return n.z >= 0.0 ? n.xy : folded;
}

// Pixel stages differ in what they read; each still consumes every varying
// the shared vertex stage writes, behind a reserved view word that is 0.
float4 ConsumeVaryings(ForwardVaryings input)
{
    if (View.viewPad6 == 0)
        return float4(0, 0, 0, 0);
    float3 sum = input.worldPosition + input.normal + input.tangent.xyz + input.currentClip.xyz + input.previousClip.xyz;
    return float4(sum, input.tangent.w + input.uv.x + input.uv.y + input.color.x + input.color.y + input.color.z +
                           input.color.w + input.currentClip.w + input.previousClip.w + input.fade);
}

ForwardTargets ForwardOutput(ForwardVaryings input, float3 lit, float alpha, float3 normal, float2 material,
                             float4 albedo)
{
    ForwardTargets output;
    output.color = float4(lit, alpha) + ConsumeVaryings(input);
#ifdef GBUFFER
    output.normal = EncodeNormal(normal);
    // Both matrices are jittered, each moving the image by minus its jitter;
    // the temporal passes want the motion of the scene alone.
    float2 current = input.currentClip.xy / input.currentClip.w + View.jitters.xy;
    float2 previous = input.previousClip.xy / input.previousClip.w + View.jitters.zw;
    output.velocity = (current - previous) * 0.5;
    output.material = material;
    output.albedo = albedo;
#endif
    return output;
}

void ForwardClip(ForwardVaryings input, float alpha, float cutoff)
{
#ifdef ALPHA_TEST
    if (alpha < cutoff)
        discard;
#endif
#ifdef DITHER
    if (DitherDiscards(input.position.xy, input.fade))
        discard;
#endif
}
