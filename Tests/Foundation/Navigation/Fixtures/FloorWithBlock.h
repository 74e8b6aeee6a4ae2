#pragma once
// A 40 x 40 m floor with a 2 m block in its middle, baked in 4 x 4 tiles of
// 36 cells of 0.3 m with the zone's agent values: the ground the navigation
// tests walk on. The bake is made once per test program.
#include "Foundation/Navigation/NavigationMeshBuilder.h"

#include <cstring>
#include <vector>

namespace foundation::navigation::testing
{

struct Soup
{
    std::vector<core::Float3> vertices;
    std::vector<u32> indices;

    void Quad(core::Float3 a, core::Float3 b, core::Float3 c, core::Float3 d)
    {
        u32 const base = static_cast<u32>(vertices.size());
        vertices.insert(vertices.end(), {a, b, c, d});
        indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }

    // The top and four sides of a box standing on y = 0, wound upwards.
    void Block(float minX, float minZ, float maxX, float maxZ, float height)
    {
        Quad({minX, height, minZ}, {minX, height, maxZ}, {maxX, height, maxZ}, {maxX, height, minZ});
        Quad({minX, 0, minZ}, {minX, height, minZ}, {maxX, height, minZ}, {maxX, 0, minZ});
        Quad({maxX, 0, maxZ}, {maxX, height, maxZ}, {minX, height, maxZ}, {minX, 0, maxZ});
        Quad({minX, 0, maxZ}, {minX, height, maxZ}, {minX, height, minZ}, {minX, 0, minZ});
        Quad({maxX, 0, minZ}, {maxX, height, minZ}, {maxX, height, maxZ}, {maxX, 0, maxZ});
    }

    core::Span<core::Float3 const> Vertices() const { return {vertices.data(), vertices.size()}; }
    core::Span<u32 const> Indices() const { return {indices.data(), indices.size()}; }
};

inline constexpr float kBlockMin = 19.0f;
inline constexpr float kBlockMax = 21.0f;

inline Soup FloorWithBlock()
{
    Soup soup;
    // Wound so that the normal points up (+y).
    soup.Quad({0, 0, 0}, {0, 0, 40}, {40, 0, 40}, {40, 0, 0});
    soup.Block(kBlockMin, kBlockMin, kBlockMax, kBlockMax, 2.0f);
    return soup;
}

inline NavigationBakeParams FloorParams(bool parallel = false)
{
    NavigationBakeParams params;
    params.cellSize = 0.3f;
    params.tileSize = 36;
    params.parallel = parallel;
    return params;
}

inline core::Array<u8> const& FloorBlob()
{
    static core::Array<u8> const blob = []
    {
        Soup const soup = FloorWithBlock();
        core::Array<u8> baked;
        NavigationMeshBuilder::Build(soup.Vertices(), soup.Indices(), FloorParams(), baked);
        return baked;
    }();
    return blob;
}

inline core::Span<u8 const> SpanOf(core::Array<u8> const& bytes)
{
    return {bytes.Data(), bytes.Size()};
}

// The entries of a baked blob, for blobs assembled by hand.
struct BlobTile
{
    NavMeshBlobTileEntry entry;
    std::vector<u8> data;
};

inline std::vector<BlobTile> TilesOf(core::Array<u8> const& blob)
{
    NavMeshBlobHeader header;
    std::memcpy(&header, blob.Data(), sizeof header);
    std::vector<BlobTile> tiles;
    core::usize offset = sizeof header;
    for (u32 i = 0; i < header.tileCount; ++i)
    {
        BlobTile tile;
        std::memcpy(&tile.entry, blob.Data() + offset, sizeof tile.entry);
        offset += sizeof tile.entry;
        tile.data.assign(blob.Data() + offset, blob.Data() + offset + tile.entry.dataSize);
        offset += tile.entry.dataSize;
        tiles.push_back(tile);
    }
    return tiles;
}

inline NavMeshBlobHeader HeaderOf(core::Array<u8> const& blob)
{
    NavMeshBlobHeader header;
    std::memcpy(&header, blob.Data(), sizeof header);
    return header;
}

} // namespace foundation::navigation::testing
