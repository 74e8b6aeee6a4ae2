/*
 * Cuts the ground under a triangle soup into square tiles and runs Recast on each, giving Detour
 * tile data. The public builders check input and params, derive the grid from the vertices or take
 * it from a description, then use the same routine for a tile. NotFound stands for a tile without
 * ground: a whole bake skips it, while other errors end the bake. A full bake gathers tiles in
 * slots, serially or on jobs, and packs the good ones row by row behind a header; patching merges
 * one tile into such a blob in the same order.
 */
#include "Foundation/Navigation/NavigationMeshBuilder.h"

#include "Foundation/Core/Threading/JobSystem.h"
#include "Foundation/Profiler/ScopedProfile.h"

#include <cmath>
#include <cstring>
#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/Recast.h>

namespace foundation::navigation
{

namespace
{

using core::u64;
using core::usize;

// Tile (0, 0) starts at bounds.min on X and Z. The tiles are whole squares, so the grid can reach
// past bounds.max.
struct TileGrid
{
    core::AABB bounds;
    f32 tileWorldSize = 0.0f;
    i32 tilesX = 0;
    i32 tilesZ = 0;
};

bool Finite(f32 value)
{
    return std::isfinite(value);
}

// Recast divides by the cell sizes and turns agent sizes into cell counts:
// anything but positive finite cells and finite, non-negative agents would
// make nonsense or undefined conversions.
bool SaneParams(NavigationBakeParams const& params)
{
    return params.tileSize != 0 && Finite(params.cellSize) && params.cellSize > 0.0f && Finite(params.cellHeight) &&
           params.cellHeight > 0.0f && Finite(params.agentRadius) && params.agentRadius >= 0.0f &&
           Finite(params.agentHeight) && params.agentHeight >= 0.0f && Finite(params.agentMaxClimb) &&
           params.agentMaxClimb >= 0.0f && Finite(params.agentMaxSlopeDegrees) &&
           params.agentMaxSlopeDegrees >= 0.0f;
}

// Recast takes counts as int, hence the upper limits. Whether each index names a vertex is checked
// later, in BuildOneTile.
bool SaneInput(core::Span<core::Float3 const> vertices, core::Span<u32 const> indices)
{
    return !vertices.IsEmpty() && !indices.IsEmpty() && indices.Size() % 3 == 0 && vertices.Size() <= 0x7FFFFFFFu &&
           indices.Size() <= 0x7FFFFFFFu;
}

// A cell count of the grid, or -1 when it does not fit an i32.
i32 CellCount(double value)
{
    // Negating the comparison makes NaN fail too. The range test has to come before the cast,
    // which is undefined for values an i32 can't hold.
    if (!(value >= 0.0) || value > 2147483647.0)
        return -1;
    return static_cast<i32>(value);
}

// Takes the box of all vertices, used by a triangle or not, cuts it down to params.bounds if that
// is valid, and lays tiles over it. After a false return, grid may be partly filled.
bool ComputeTileGrid(core::Span<core::Float3 const> vertices, NavigationBakeParams const& params, TileGrid& grid)
{
    if (vertices.IsEmpty() || params.tileSize == 0)
        return false;
    core::AABB bounds = core::AABB::Empty();
    for (core::Float3 const& vertex : vertices)
    {
        // fmin and fmax would quietly pass over a NaN, so bad vertices are refused before they are
        // merged.
        if (!Finite(vertex.x) || !Finite(vertex.y) || !Finite(vertex.z))
            return false;
        bounds.min = core::Float3{std::fmin(bounds.min.x, vertex.x), std::fmin(bounds.min.y, vertex.y),
                                  std::fmin(bounds.min.z, vertex.z)};
        bounds.max = core::Float3{std::fmax(bounds.max.x, vertex.x), std::fmax(bounds.max.y, vertex.y),
                                  std::fmax(bounds.max.z, vertex.z)};
    }
    if (params.bounds.IsValid())
    {
        bounds.min = core::Float3{std::fmax(bounds.min.x, params.bounds.min.x), std::fmax(bounds.min.y, params.bounds.min.y),
                                  std::fmax(bounds.min.z, params.bounds.min.z)};
        bounds.max = core::Float3{std::fmin(bounds.max.x, params.bounds.max.x), std::fmin(bounds.max.y, params.bounds.max.y),
                                  std::fmin(bounds.max.z, params.bounds.max.z)};
        // Equal sides pass, so flat ground at a single height still has a usable box.
        if (bounds.min.x > bounds.max.x || bounds.min.y > bounds.max.y || bounds.min.z > bounds.max.z)
            return false;
    }
    grid.bounds = bounds;
    grid.tileWorldSize = static_cast<f32>(params.tileSize) * params.cellSize;
    if (!Finite(grid.tileWorldSize) || !(grid.tileWorldSize > 0.0f))
        return false;
    // Rounded up so that a partly covered edge still gets a tile: with the default 48 cells of
    // 0.3, a tile is 14.4 wide and a box 30 wide needs 3. The difference is taken in double, where
    // two far apart f32 ends can't overflow.
    i32 const tilesX = CellCount(std::ceil((double(bounds.max.x) - bounds.min.x) / grid.tileWorldSize));
    i32 const tilesZ = CellCount(std::ceil((double(bounds.max.z) - bounds.min.z) / grid.tileWorldSize));
    // A box without width gives 0 and counts as 1 tile. The product is formed in 64 bits and held
    // to the i32 range, so BuildTiled can number the tiles in u32.
    if (tilesX < 0 || tilesZ < 0 || u64(tilesX < 1 ? 1 : tilesX) * u64(tilesZ < 1 ? 1 : tilesZ) > 0x7FFFFFFFu)
        return false;
    grid.tilesX = tilesX < 1 ? 1 : tilesX;
    grid.tilesZ = tilesZ < 1 ? 1 : tilesZ;
    return true;
}

// Owners of Recast's objects, freed on every path.
struct RecastObjects
{
    rcHeightfield* solid = nullptr;
    rcCompactHeightfield* compact = nullptr;
    rcContourSet* contours = nullptr;
    rcPolyMesh* polygons = nullptr;
    rcPolyMeshDetail* detail = nullptr;

    // Members still null after an early return do no harm: Recast's free functions accept null.
    ~RecastObjects()
    {
        rcFreePolyMeshDetail(detail);
        rcFreePolyMesh(polygons);
        rcFreeContourSet(contours);
        rcFreeCompactHeightfield(compact);
        rcFreeHeightField(solid);
    }
};

// Adds one tile's debug geometry to stages, turning cell numbers back into input coordinates. The
// heightfield includes the tile's border, so spans near a tile edge can turn up in the neighbour's
// layer as well.
void CollectStages(rcHeightfield const& solid, rcContourSet const& contours, NavigationBakeStages& stages)
{
    for (int row = 0; row < solid.height; row += 2)
    {
        for (int column = 0; column < solid.width; column += 2)
        {
            // Tested once per column, so a column begun below the limit is added whole. The break
            // leaves only this row; later rows stop at their first column.
            if (stages.walkableSpans.Size() > kMaxBakeStageSpans - 1)
                break;
            for (rcSpan const* span = solid.spans[column + row * solid.width]; span != nullptr; span = span->next)
            {
                if (span->area == RC_NULL_AREA)
                    continue;
                // The point is the cell's centre on X and Z; on Y, smax counts steps of ch above
                // bmin.
                stages.walkableSpans.PushBack(core::Float3{solid.bmin[0] + (static_cast<f32>(column) + 0.5f) * solid.cs,
                                                           solid.bmin[1] + static_cast<f32>(span->smax) * solid.ch,
                                                           solid.bmin[2] + (static_cast<f32>(row) + 0.5f) * solid.cs});
            }
        }
    }
    // Contours have a bmin of their own: Recast takes the border off both it and the vertices, so
    // solid.bmin would shift the lines.
    auto point = [&](int const* vertex)
    {
        return core::Float3{contours.bmin[0] + static_cast<f32>(vertex[0]) * contours.cs,
                            contours.bmin[1] + static_cast<f32>(vertex[1]) * contours.ch,
                            contours.bmin[2] + static_cast<f32>(vertex[2]) * contours.cs};
    };
    for (int c = 0; c < contours.nconts; ++c)
    {
        rcContour const& contour = contours.conts[c];
        for (int v = 0; v < contour.nverts; ++v)
        {
            stages.contourLines.PushBack(point(&contour.verts[v * 4]));
            // The modulo closes the loop: four vertices give the pairs 0-1, 1-2, 2-3 and 3-0. Each
            // vertex takes four ints, of which the first three are its position.
            stages.contourLines.PushBack(point(&contour.verts[((v + 1) % contour.nverts) * 4]));
        }
    }
}

// Runs one tile from triangles to Detour data, with scratch arrays from the tile's allocator. tile
// is written only on the way to Ok. NotFound reports a tile without polygons, and stages may
// already have been added to by then.
ErrorCode BuildOneTile(core::Span<core::Float3 const> vertices, core::Span<u32 const> indices,
                       NavigationBakeParams const& params, TileGrid const& grid, i32 x, i32 z, core::Array<u8>& tile,
                       NavigationBakeStages* stages)
{
    if (x < 0 || z < 0 || x >= grid.tilesX || z >= grid.tilesZ)
        return ErrorCode::InvalidArgument;
    core::Array<int> triangles(tile.GetAllocator());
    triangles.Resize(indices.Size());
    for (usize i = 0; i < indices.Size(); ++i)
    {
        // Recast looks vertices up without a range check, so an index past the end has to stop
        // here.
        if (indices[i] >= vertices.Size())
            return ErrorCode::InvalidArgument;
        triangles[i] = static_cast<int>(indices[i]);
    }

    rcConfig config{};
    config.cs = params.cellSize;
    config.ch = params.cellHeight;
    config.walkableSlopeAngle = params.agentMaxSlopeDegrees;
    // Agent sizes become whole cells: height and radius round up and climb rounds down, which
    // favours clearance. The 0.0001 keeps float noise from adding or losing a cell. By default 2.0
    // / 0.2 gives 10, 0.9 / 0.2 gives 4 and 0.6 / 0.3 gives 2.
    config.walkableHeight = static_cast<int>(std::ceil(params.agentHeight / config.ch - 0.0001f));
    config.walkableClimb = static_cast<int>(std::floor(params.agentMaxClimb / config.ch + 0.0001f));
    config.walkableRadius = static_cast<int>(std::ceil(params.agentRadius / config.cs - 0.0001f));
    config.maxEdgeLen = static_cast<int>(12.0f / config.cs);
    config.maxSimplificationError = 1.3f;
    config.minRegionArea = 64;
    config.mergeRegionArea = 400;
    config.maxVertsPerPoly = 6;
    // The detail distances are in world units, 1.8 and 0.2 by default, whereas the edge length and
    // region areas above are in cells.
    config.detailSampleDist = 6.0f * config.cs;
    config.detailSampleMaxError = config.ch;
    config.tileSize = static_cast<int>(params.tileSize);
    // The border lets erosion and region building see the neighbour's ground, so that adjacent
    // tiles meet at their edges. By default it is 2 + 3 = 5 cells, which makes the field 48 + 2 *
    // 5 = 58 cells a side.
    config.borderSize = config.walkableRadius + 3;
    config.width = config.tileSize + 2 * config.borderSize;
    config.height = config.tileSize + 2 * config.borderSize;
    f32 const border = static_cast<f32>(config.borderSize) * config.cs;
    // By default tile 1 starts 14.4 past the grid's corner and its field 1.5 before that, at 12.9.
    // Y isn't tiled: each tile takes the grid's full height.
    config.bmin[0] = grid.bounds.min.x + static_cast<f32>(x) * grid.tileWorldSize - border;
    config.bmin[1] = grid.bounds.min.y;
    config.bmin[2] = grid.bounds.min.z + static_cast<f32>(z) * grid.tileWorldSize - border;
    config.bmax[0] = grid.bounds.min.x + static_cast<f32>(x + 1) * grid.tileWorldSize + border;
    config.bmax[1] = grid.bounds.max.y;
    config.bmax[2] = grid.bounds.min.z + static_cast<f32>(z + 1) * grid.tileWorldSize + border;

    rcContext context(false);
    RecastObjects recast;
    float const* points = &vertices[0].x;
    int const vertexCount = static_cast<int>(vertices.Size());
    int const triangleCount = static_cast<int>(indices.Size() / 3);
    recast.solid = rcAllocHeightfield();
    if (recast.solid == nullptr ||
        !rcCreateHeightfield(&context, *recast.solid, config.width, config.height, config.bmin, config.bmax, config.cs,
                             config.ch))
        return ErrorCode::Internal;
    core::Array<unsigned char> areas(tile.GetAllocator());
    // Areas start at 0, which is unwalkable; the marking below changes only triangles within the
    // slope limit.
    areas.Resize(static_cast<usize>(triangleCount), 0);
    rcMarkWalkableTriangles(&context, config.walkableSlopeAngle, points, vertexCount, triangles.Data(), triangleCount,
                            areas.Data());
    if (!rcRasterizeTriangles(&context, points, vertexCount, triangles.Data(), areas.Data(), triangleCount,
                              *recast.solid, config.walkableClimb))
        return ErrorCode::Internal;
    // The order matters: the first filter makes low obstacles walkable, and the two after it take
    // away ledges and spans without headroom, among them ones the first has just let in.
    rcFilterLowHangingWalkableObstacles(&context, config.walkableClimb, *recast.solid);
    rcFilterLedgeSpans(&context, config.walkableHeight, config.walkableClimb, *recast.solid);
    rcFilterWalkableLowHeightSpans(&context, config.walkableHeight, *recast.solid);

    recast.compact = rcAllocCompactHeightfield();
    // Each step needs the one before: erosion shrinks the walkable area by the agent's radius, the
    // distance field measures what is left, and regions are grown from that field.
    if (recast.compact == nullptr ||
        !rcBuildCompactHeightfield(&context, config.walkableHeight, config.walkableClimb, *recast.solid,
                                   *recast.compact) ||
        !rcErodeWalkableArea(&context, config.walkableRadius, *recast.compact) ||
        !rcBuildDistanceField(&context, *recast.compact) ||
        !rcBuildRegions(&context, *recast.compact, config.borderSize, config.minRegionArea, config.mergeRegionArea))
        return ErrorCode::Internal;
    recast.contours = rcAllocContourSet();
    if (recast.contours == nullptr ||
        !rcBuildContours(&context, *recast.compact, config.maxSimplificationError, config.maxEdgeLen,
                         *recast.contours, RC_CONTOUR_TESS_WALL_EDGES))
        return ErrorCode::Internal;
    recast.polygons = rcAllocPolyMesh();
    if (recast.polygons == nullptr ||
        !rcBuildPolyMesh(&context, *recast.contours, config.maxVertsPerPoly, *recast.polygons))
        return ErrorCode::Internal;
    recast.detail = rcAllocPolyMeshDetail();
    if (recast.detail == nullptr || !rcBuildPolyMeshDetail(&context, *recast.polygons, *recast.compact,
                                                           config.detailSampleDist, config.detailSampleMaxError,
                                                           *recast.detail))
        return ErrorCode::Internal;

    // Collected before the return for empty tiles, so such a tile still adds what it has to the
    // debug layers.
    if (stages != nullptr)
        CollectStages(*recast.solid, *recast.contours, *stages);
    rcPolyMesh& mesh = *recast.polygons;
    if (mesh.npolys == 0)
        return ErrorCode::NotFound;
    // Detour's default query filter passes over polygons without flags, so walkable ones need a
    // bit set.
    for (int p = 0; p < mesh.npolys; ++p)
        mesh.flags[p] = mesh.areas[p] == RC_WALKABLE_AREA ? 1 : 0;

    dtNavMeshCreateParams create{};
    create.verts = mesh.verts;
    create.vertCount = mesh.nverts;
    create.polys = mesh.polys;
    create.polyAreas = mesh.areas;
    create.polyFlags = mesh.flags;
    create.polyCount = mesh.npolys;
    create.nvp = mesh.nvp;
    create.detailMeshes = recast.detail->meshes;
    create.detailVerts = recast.detail->verts;
    create.detailVertsCount = recast.detail->nverts;
    create.detailTris = recast.detail->tris;
    create.detailTriCount = recast.detail->ntris;
    create.userId = 0;
    create.tileX = x;
    // Detour numbers tiles by X and Y, and its tile Y runs along world Z.
    create.tileY = z;
    create.tileLayer = 0;
    // The polygon mesh's own box is used because config's still includes the border.
    std::memcpy(create.bmin, mesh.bmin, sizeof create.bmin);
    std::memcpy(create.bmax, mesh.bmax, sizeof create.bmax);
    // Detour wants the agent in world units, not in the cell counts given to Recast.
    create.walkableHeight = params.agentHeight;
    create.walkableRadius = params.agentRadius;
    create.walkableClimb = params.agentMaxClimb;
    create.cs = config.cs;
    create.ch = config.ch;
    create.buildBvTree = true;
    unsigned char* data = nullptr;
    int dataSize = 0;
    if (!dtCreateNavMeshData(&create, &data, &dataSize) || data == nullptr || dataSize <= 0)
    {
        dtFree(data);
        return ErrorCode::Internal;
    }
    // The data comes from Detour's allocator, so it is copied into tile and released with dtFree.
    tile.Resize(static_cast<usize>(dataSize));
    std::memcpy(tile.Data(), data, static_cast<usize>(dataSize));
    dtFree(data);
    return ErrorCode::Ok;
}

// Copies the value as raw bytes, so T must be trivially copyable; memcpy works at any alignment of
// the end of out.
template <typename T>
void Append(core::Array<u8>& out, T const& value)
{
    usize const at = out.Size();
    out.Resize(at + sizeof value);
    std::memcpy(out.Data() + at, &value, sizeof value);
}

void AppendBytes(core::Array<u8>& out, u8 const* bytes, usize count)
{
    usize const at = out.Size();
    out.Resize(at + count);
    // memcpy must not be given a null pointer even for 0 bytes, and an empty input may have one.
    if (count != 0)
        std::memcpy(out.Data() + at, bytes, count);
}

// One tile's result during a full bake. A job writes only to the slot of its own tile, so slots
// need no lock.
struct TileSlot
{
    explicit TileSlot(core::IAllocator& allocator) : data(allocator) {}

    core::Array<u8> data;
    ErrorCode status = ErrorCode::NotFound;
    NavigationBakeStages stages;
};

// Builds into a separate array and moves it over tile on Ok. Otherwise tile stays as it was passed
// in, which is empty for both callers.
ErrorCode BuildSingle(core::Span<core::Float3 const> vertices, core::Span<u32 const> indices,
                      NavigationBakeParams const& params, TileGrid const& grid, i32 x, i32 z, core::Array<u8>& tile)
{
    core::Array<u8> built(tile.GetAllocator());
    ErrorCode const status = BuildOneTile(vertices, indices, params, grid, x, z, built, nullptr);
    if (status == ErrorCode::Ok)
        tile = static_cast<core::Array<u8>&&>(built);
    return status;
}

} // namespace

ErrorCode NavigationMeshBuilder::Build(core::Span<core::Float3 const> vertices, core::Span<u32 const> indices,
                                       NavigationBakeParams const& params, core::Array<u8>& blob)
{
    return BuildTiled(vertices, indices, params, blob, nullptr);
}

ErrorCode NavigationMeshBuilder::BuildTiled(core::Span<core::Float3 const> vertices, core::Span<u32 const> indices,
                                            NavigationBakeParams const& params, core::Array<u8>& blob,
                                            NavigationBakeStages* stages)
{
    profiler::ScopedProfile scope("Navigation.BakeTiled");
    // Emptied before any check, so that a failed bake can't leave an old blob behind.
    blob.Clear();
    TileGrid grid;
    if (!SaneInput(vertices, indices) || !SaneParams(params) || !ComputeTileGrid(vertices, params, grid))
        return ErrorCode::InvalidArgument;

    core::IAllocator& allocator = blob.GetAllocator();
    u32 const tileCount = static_cast<u32>(grid.tilesX) * static_cast<u32>(grid.tilesZ);
    core::Array<TileSlot> slots(allocator);
    slots.Reserve(tileCount);
    // All slots exist before the first tile is built, so no growth can move them while jobs hold
    // references.
    for (u32 i = 0; i < tileCount; ++i)
        slots.EmplaceBack(allocator);
    auto buildTile = [&](unsigned i)
    {
        TileSlot& slot = slots[i];
        // Tiles are numbered row by row: with 3 columns, number 7 is column 1 of row 2.
        slot.status = BuildOneTile(vertices, indices, params, grid, static_cast<i32>(i % u32(grid.tilesX)),
                                   static_cast<i32>(i / u32(grid.tilesX)), slot.data,
                                   stages != nullptr ? &slot.stages : nullptr);
    };
    if (params.parallel && tileCount > 1)
    {
        // Jobs allocate through the blob's allocator at the same time, so a parallel bake needs
        // one that allows concurrent calls.
        core::JobSystem jobs(allocator, 0);
        jobs.ParallelFor(tileCount, buildTile, 1);
    }
    else
    {
        for (u32 i = 0; i < tileCount; ++i)
            buildTile(i);
    }

    u32 built = 0;
    for (TileSlot const& slot : slots)
    {
        // An empty tile is normal. Any other error ends the bake before stages or blob receive
        // anything, and the lowest-numbered failing tile decides the code.
        if (slot.status != ErrorCode::Ok && slot.status != ErrorCode::NotFound)
            return slot.status;
        if (slot.status == ErrorCode::Ok)
            ++built;
    }
    // Merged in tile order, so the layers don't depend on how jobs were scheduled, and handed over
    // even if every tile turns out empty.
    if (stages != nullptr)
        for (TileSlot const& slot : slots)
        {
            for (core::Float3 const& point : slot.stages.contourLines)
                stages->contourLines.PushBack(point);
            for (core::Float3 const& point : slot.stages.walkableSpans)
                stages->walkableSpans.PushBack(point);
        }
    if (built == 0)
        return ErrorCode::NotFound;

    NavMeshBlobHeader header{};
    header.magic = kNavMeshBlobMagic;
    header.version = kNavMeshBlobVersion;
    header.agentRadius = params.agentRadius;
    header.agentHeight = params.agentHeight;
    header.origin[0] = grid.bounds.min.x;
    header.origin[1] = grid.bounds.min.y;
    header.origin[2] = grid.bounds.min.z;
    header.tileSize = grid.tileWorldSize;
    header.tilesX = grid.tilesX;
    header.tilesZ = grid.tilesZ;
    header.tileCount = built;
    Append(blob, header);
    for (u32 i = 0; i < tileCount; ++i)
    {
        TileSlot const& slot = slots[i];
        if (slot.status != ErrorCode::Ok)
            continue;
        NavMeshBlobTileEntry const entry{static_cast<i32>(i % u32(grid.tilesX)), static_cast<i32>(i / u32(grid.tilesX)),
                                         static_cast<u32>(slot.data.Size())};
        Append(blob, entry);
        AppendBytes(blob, slot.data.Data(), slot.data.Size());
    }
    // The length is known only now, so it is written over the 0 at offset 16, where byteCount
    // sits. One tile of 1000 bytes makes a blob of 48 + 12 + 1000 = 1060 bytes and a byteCount of
    // 1040.
    u32 const byteCount = static_cast<u32>(blob.Size() - 20);
    std::memcpy(blob.Data() + 16, &byteCount, sizeof byteCount);
    return ErrorCode::Ok;
}

// The grid follows the box of the vertices, so moving an outermost vertex can shift every tile. To
// rebuild a tile for an existing blob, use BuildTileInGrid with that blob's grid.
ErrorCode NavigationMeshBuilder::BuildTileAt(core::Span<core::Float3 const> vertices, core::Span<u32 const> indices,
                                             NavigationBakeParams const& params, i32 x, i32 z, core::Array<u8>& tile)
{
    tile.Clear();
    TileGrid grid;
    if (!SaneInput(vertices, indices) || !SaneParams(params) || !ComputeTileGrid(vertices, params, grid))
        return ErrorCode::InvalidArgument;
    return BuildSingle(vertices, indices, params, grid, x, z, tile);
}

// Needs params whose tileSize times cellSize equals desc.tileSize, such as 48 * 0.3 = 14.4: the
// field's cell count comes from params, its position from desc.
ErrorCode NavigationMeshBuilder::BuildTileInGrid(core::Span<core::Float3 const> vertices, core::Span<u32 const> indices,
                                                 NavigationBakeParams const& params, NavigationTileGridDesc const& desc,
                                                 i32 x, i32 z, core::Array<u8>& tile)
{
    tile.Clear();
    TileGrid grid;
    // ComputeTileGrid still runs for its vertex checks and the Y range. x and z are tested against
    // desc's counts later, in BuildOneTile.
    if (!SaneInput(vertices, indices) || !SaneParams(params) || !ComputeTileGrid(vertices, params, grid) ||
        !(desc.tileSize > 0.0f) || !Finite(desc.tileSize) || desc.tilesX <= 0 || desc.tilesZ <= 0 ||
        !Finite(desc.origin.x) || !Finite(desc.origin.z))
        return ErrorCode::InvalidArgument;
    // The description gives the grid; the vertices only its height.
    grid.bounds.min = core::Float3{desc.origin.x, grid.bounds.min.y, desc.origin.z};
    grid.bounds.max = core::Float3{desc.origin.x + static_cast<f32>(desc.tilesX) * desc.tileSize, grid.bounds.max.y,
                                   desc.origin.z + static_cast<f32>(desc.tilesZ) * desc.tileSize};
    grid.tileWorldSize = desc.tileSize;
    grid.tilesX = desc.tilesX;
    grid.tilesZ = desc.tilesZ;
    return BuildSingle(vertices, indices, params, grid, x, z, tile);
}

// Copies the entries one by one into a new body, putting the given tile at its place in row order
// and leaving out the entry it replaces.
bool PatchTiledNavMeshBlob(core::Array<u8>& blob, i32 x, i32 z, core::Span<u8 const> tileData)
{
    if (blob.Size() < sizeof(NavMeshBlobHeader))
        return false;
    NavMeshBlobHeader header;
    std::memcpy(&header, blob.Data(), sizeof header);
    if (header.magic != kNavMeshBlobMagic || header.version != kNavMeshBlobVersion)
        return false;
    // In 64 bits: stored values may be anything.
    auto order = [&](i32 column, i32 row) { return core::i64(row) * header.tilesX + column; };
    core::i64 const wanted = order(x, z);
    core::Array<u8> body(blob.GetAllocator());
    u32 entries = 0;
    bool inserted = false;
    auto insert = [&]
    {
        // Set for a removal too, so that the step runs once whether or not it writes an entry.
        inserted = true;
        if (tileData.IsEmpty())
            return;
        Append(body, NavMeshBlobTileEntry{x, z, static_cast<u32>(tileData.Size())});
        AppendBytes(body, tileData.Data(), tileData.Size());
        ++entries;
    };
    usize offset = sizeof(NavMeshBlobHeader);
    for (u32 i = 0; i < header.tileCount; ++i)
    {
        // Subtracting from the size can't wrap, because offset moves only over entries that were
        // found to fit; adding an untrusted dataSize to offset could.
        if (blob.Size() - offset < sizeof(NavMeshBlobTileEntry))
            return false;
        NavMeshBlobTileEntry entry;
        std::memcpy(&entry, blob.Data() + offset, sizeof entry);
        if (blob.Size() - offset - sizeof entry < entry.dataSize)
            return false;
        core::i64 const position = order(entry.tileX, entry.tileZ);
        // With 3 columns, tile (1, 2) has position 7. Among entries at 4, 7 and 8, the new data
        // goes in before the old 7, which is then left out, and 8 follows.
        if (!inserted && position >= wanted)
            insert();
        if (position != wanted)
        {
            AppendBytes(body, blob.Data() + offset, sizeof entry + entry.dataSize);
            ++entries;
        }
        offset += sizeof entry + entry.dataSize;
    }
    // No stored tile has this position or a later one, so the new tile goes last.
    if (!inserted)
        insert();
    // insert has already narrowed the tile's size to u32, but an oversized one is turned away here
    // before blob changes. The 28 are the header's bytes after byteCount, 48 - 20.
    if (entries == 0 || tileData.Size() > 0xFFFFFFFFu || body.Size() > 0xFFFFFFFFu - 28)
        return false;
    header.byteCount = static_cast<u32>(body.Size() + 28);
    header.tileCount = entries;
    core::Array<u8> patched(blob.GetAllocator());
    patched.Reserve(sizeof header + body.Size());
    Append(patched, header);
    AppendBytes(patched, body.Data(), body.Size());
    // Replaced only at the end, so each return above leaves blob as it was. Agent sizes and grid
    // carry over in the copied header.
    blob = static_cast<core::Array<u8>&&>(patched);
    return true;
}

} // namespace foundation::navigation
