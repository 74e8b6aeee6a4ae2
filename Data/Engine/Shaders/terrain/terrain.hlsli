// What every terrain program shares: the per-terrain view block (group 0),
// the per-chunk block (group 1), the height texture (group 2), the grid
// vertex and the varyings each vertex stage writes and each pixel stage reads.
struct TerrainView
{
    float4x4 world;
    float4x4 viewProjection;
    float4x4 view;
    float4x4 previousViewProjection;
    float4x4 cascades[4];
    float4 sunDirection;
    float4 cameraPosition;
    float4 jitters;
    float4 shadowSplits;
    float4 shadowTexelSizes;
    float shadowsBound;
    float shadowCascadeBase;
    float2 shadowBiases;
    float shadowFade;
    float clipYSign;
    float heightBlendContrast;
    uint hasHeight;
    float paletteLayerCount;
    uint hasSplat;
    float baseTileScale;
    uint hasBaseAlbedo;
    uint hasMask;
    uint viewPad0;
    uint viewPad1;
    uint viewPad2;
    float shadowExtra;
    uint viewPad3;
    uint viewPad4;
    uint viewPad5;
};

// The pick pass's block shares the two matrices, then the id.
struct TerrainPickView
{
    float4x4 world;
    float4x4 viewProjection;
    uint4 pickId;
};

struct TerrainChunkData
{
    // Origin x, z and size x, z of the chunk in the heightfield's space.
    float4 originSize;
    // First sample column and row, quads along x and z.
    float4 sampleQuads;
    // World heights of sample values 0 and 65535, samples per side twice.
    float4 heightRange;
    float skirtDepth;
    uint chunkPad;
};

ConstantBuffer<TerrainChunkData> Chunk : register(b0, space1);
Texture2D<uint> HeightMap : register(t0, space2);

struct TerrainVertexInput
{
    // Column / 64, row / 64, 1 for a skirt vertex.
    [[vk::location(0)]] float3 grid : TEXCOORD0;
};

struct TerrainVaryings
{
    float4 position : SV_Position;
    float3 worldPosition : TEXCOORD0;
    float3 normal : TEXCOORD1;
    // 0..1 over the whole heightfield, sample centres at (i + 0.5) / size.
    float2 fieldUv : TEXCOORD2;
    float4 currentClip : TEXCOORD3;
    float4 previousClip : TEXCOORD4;
};

float TerrainHeightAt(int column, int row)
{
    int last = int(Chunk.heightRange.z) - 1;
    uint raw = HeightMap.Load(int3(clamp(column, 0, last), clamp(row, 0, last), 0));
    return lerp(Chunk.heightRange.x, Chunk.heightRange.y, float(raw) / 65535.0);
}

struct TerrainPoint
{
    float3 local;
    float3 normal;
    float2 fieldUv;
};

// The grid vertex placed on the heightfield, in the heightfield's space.
TerrainPoint TerrainPlace(float3 grid)
{
    int column = int(Chunk.sampleQuads.x + round(grid.x * Chunk.sampleQuads.z));
    int row = int(Chunk.sampleQuads.y + round(grid.y * Chunk.sampleQuads.w));
    TerrainPoint placed;
    float height = TerrainHeightAt(column, row);
    if (grid.z > 0.5)
        height -= Chunk.skirtDepth;
    placed.local = float3(Chunk.originSize.x + grid.x * Chunk.originSize.z, height,
                         Chunk.originSize.y + grid.y * Chunk.originSize.w);
    float cellX = Chunk.originSize.z / Chunk.sampleQuads.z;
    float cellZ = Chunk.originSize.w / Chunk.sampleQuads.w;
    float dx = TerrainHeightAt(column + 1, row) - TerrainHeightAt(column - 1, row);
    float dz = TerrainHeightAt(column, row + 1) - TerrainHeightAt(column, row - 1);
    placed.normal = normalize(float3(-dx / (2.0 * cellX), 1.0, -dz / (2.0 * cellZ)));
    placed.fieldUv = (float2(column, row) + 0.5) / Chunk.heightRange.z;
    return placed;
}

// Normals go through the inverse transpose of the placement, so that an
// uneven scale tilts them as it tilts the surface: the cofactors of the
// placed axes, turned round when the placement mirrors.
float3 TerrainPlaceNormal(float4x4 world, float3 normal)
{
    float3x3 axes = transpose((float3x3)world);
    float3 x = axes[0];
    float3 y = axes[1];
    float3 z = axes[2];
    float3 placed = cross(y, z) * normal.x + cross(z, x) * normal.y + cross(x, y) * normal.z;
    return dot(x, cross(y, z)) < 0.0 ? -placed : placed;
}

TerrainVaryings TerrainVertex(float3 grid, float4x4 world, float4x4 viewProjection, float4x4 previousViewProjection)
{
    TerrainPoint placed = TerrainPlace(grid);
    float4 worldPosition = mul(world, float4(placed.local, 1.0));
    TerrainVaryings output;
    output.position = mul(viewProjection, worldPosition);
    output.worldPosition = worldPosition.xyz;
    output.normal = TerrainPlaceNormal(world, placed.normal);
    output.fieldUv = placed.fieldUv;
    output.currentClip = output.position;
    output.previousClip = mul(previousViewProjection, worldPosition);
    return output;
}

#ifdef HOLES
Texture2D HoleMap : register(t1, space2);
SamplerState HoleSampler : register(s0, space2);

// Hole samples read 1; the outline runs half-way to their solid neighbours.
void TerrainCutHoles(TerrainVaryings input)
{
    if (HoleMap.Sample(HoleSampler, input.fieldUv).r > 0.5)
        discard;
}
#else
void TerrainCutHoles(TerrainVaryings input)
{
}
#endif

// Every varying feeds the result behind a value that is always 0, so the
// pixel stages consume what the shared vertex stage writes.
float TerrainConsume(TerrainVaryings input, uint zero)
{
    if (zero == 0)
        return 0.0;
    return input.worldPosition.x + input.normal.x + input.fieldUv.x + input.currentClip.x + input.previousClip.x;
}
