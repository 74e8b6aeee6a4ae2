#pragma once
// A zone's baked walkable ground: the navigation-mesh blob (a 48-byte header
// and the zone's non-empty Detour tiles) and the live tiled mesh made from
// it. Blobs come from files, so every tile is checked before Detour sees it.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Result.h"

namespace foundation::navigation
{

using core::ErrorCode;
using core::f32;
using core::i32;
using core::u32;
using core::u8;

inline constexpr u32 kNavMeshBlobMagic = 0x564E4144u; // "DANV"
inline constexpr u32 kNavMeshBlobVersion = 2;
inline constexpr i32 kMaxPolysPerTile = 16384;
// Detour's 32-bit polygon references keep 10 bits of salt: 14 bits of
// polygons leave 8 for tiles.
inline constexpr u32 kMaxDetourTiles = 256;
inline constexpr f32 kMaxSearchTiles = 256.0f;

#pragma pack(push, 1)
struct NavMeshBlobHeader
{
    u32 magic;
    u32 version;
    f32 agentRadius;
    f32 agentHeight;
    // Bytes after offset 20: the blob's size minus 20.
    u32 byteCount;
    f32 origin[3];
    f32 tileSize;
    i32 tilesX;
    i32 tilesZ;
    u32 tileCount;
};

struct NavMeshBlobTileEntry
{
    i32 tileX;
    i32 tileZ;
    u32 dataSize;
};
#pragma pack(pop)
static_assert(sizeof(NavMeshBlobHeader) == 48 && sizeof(NavMeshBlobTileEntry) == 12);

struct NavigationTileGridDesc
{
    core::Float3 origin;
    f32 tileSize = 0.0f;
    i32 tilesX = 0;
    i32 tilesZ = 0;
};

// Move-only. Queries and crowds made on a mesh must go before it.
class NavigationMesh
{
public:
    explicit NavigationMesh(core::IAllocator& allocator);
    ~NavigationMesh();
    NavigationMesh(NavigationMesh&& other) noexcept;
    NavigationMesh& operator=(NavigationMesh&& other) noexcept;
    NavigationMesh(NavigationMesh const&) = delete;
    NavigationMesh& operator=(NavigationMesh const&) = delete;

    // Whatever the outcome, the mesh held before is gone; a failure leaves
    // the mesh empty.
    ErrorCode Load(core::Span<u8 const> blob);
    // Replaces (or with empty data removes) the tile at column x, row z.
    ErrorCode ReplaceTile(i32 x, i32 z, core::Span<u8 const> tileData);
    bool IsValid() const noexcept;
    // Appends the detail triangles of every tile, three corners each.
    void DebugTriangles(core::Array<core::Float3>& out) const;
    f32 BakedAgentRadius() const noexcept;
    f32 BakedAgentHeight() const noexcept;
    // The Detour mesh, for queries and crowds; null while empty.
    void* NativeHandle() const noexcept;
    // Whether a finite point lies on the tile grid widened by `margin` on X
    // and Z, and a box of that half size spans at most kMaxSearchTiles tiles
    // a side: Detour turns positions into tile cells with unchecked
    // float-to-int conversions and visits every cell of a search box, so
    // points from scripts are checked first.
    bool IsInsideGrid(core::Float3 point, core::Float3 margin) const noexcept;
    // Whether a finite point's tile cell fits Detour's integer cells.
    bool HasTileCell(core::Float3 point) const noexcept;
    // The loaded grid; all zero while empty.
    NavigationTileGridDesc const& Grid() const noexcept;

    struct Impl;

private:
    core::IAllocator* m_allocator;
    Impl* m_impl;
};

// False (and `out` untouched) for a short blob or another magic or version;
// otherwise fills `out` and answers whether the grid is usable.
bool ReadTiledBlobGrid(core::Span<u8 const> blob, NavigationTileGridDesc& out);

// Whether `data` is a Detour tile whose every count, index and float can be
// trusted: its layout fits, indices stay inside their arrays, floats are finite
// and coordinates within 1e15, and every ground polygon has detail triangles.
bool IsSoundDetourTile(core::Span<u8 const> data);

} // namespace foundation::navigation
