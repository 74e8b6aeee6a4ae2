#pragma once
// Bakes navigation-mesh blobs from triangle soups with Recast and Detour: the
// triangles' box is cut into square tiles, each tile is voxelised, filtered
// and turned into polygons, and the non-empty tiles are packed into a blob.
// Single tiles can be rebuilt and patched into a blob or a loaded mesh.
#include "Foundation/Core/Math/AABB.h"
#include "Foundation/Navigation/NavigationMesh.h"

namespace foundation::navigation
{

// Defaults are the navigation zone's.
struct NavigationBakeParams
{
    f32 cellSize = 0.3f;
    f32 cellHeight = 0.2f;
    f32 agentRadius = 0.6f;
    f32 agentHeight = 2.0f;
    f32 agentMaxClimb = 0.9f;
    f32 agentMaxSlopeDegrees = 45.0f;
    // Tile edge in cells.
    u32 tileSize = 48;
    // Build the tiles on a job system made for the call.
    bool parallel = false;
    // Used only when it is a valid box.
    core::AABB bounds = core::AABB::Empty();
};

// Two debug layers of a bake, in the input's coordinates.
struct NavigationBakeStages
{
    // Point pairs, one per edge of every simplified region contour.
    core::Array<core::Float3> contourLines;
    // A point on top of every walkable span of every second column and row.
    core::Array<core::Float3> walkableSpans;
};

inline constexpr core::usize kMaxBakeStageSpans = 60000;

class NavigationMeshBuilder
{
public:
    static ErrorCode Build(core::Span<core::Float3 const> vertices, core::Span<u32 const> indices,
                           NavigationBakeParams const& params, core::Array<u8>& blob);
    // `stages` may be null; when given, it is appended to.
    static ErrorCode BuildTiled(core::Span<core::Float3 const> vertices, core::Span<u32 const> indices,
                                NavigationBakeParams const& params, core::Array<u8>& blob,
                                NavigationBakeStages* stages);
    // One tile of the grid the triangles give, as bare Detour tile data.
    static ErrorCode BuildTileAt(core::Span<core::Float3 const> vertices, core::Span<u32 const> indices,
                                 NavigationBakeParams const& params, i32 x, i32 z, core::Array<u8>& tile);
    // One tile of a given grid, typically read back from a blob.
    static ErrorCode BuildTileInGrid(core::Span<core::Float3 const> vertices, core::Span<u32 const> indices,
                                     NavigationBakeParams const& params, NavigationTileGridDesc const& grid, i32 x,
                                     i32 z, core::Array<u8>& tile);
};

// Puts one tile's data into a blob (empty data removes the tile). False, and
// the blob unchanged, for a broken blob or when the last tile would go.
bool PatchTiledNavMeshBlob(core::Array<u8>& blob, i32 x, i32 z, core::Span<u8 const> tileData);

} // namespace foundation::navigation
