/*
 * Takes a baked blob of navigation tiles, checks it and builds a Detour mesh from it, then answers
 * questions about the grid those tiles lie on. Load tests the blob's header and grid size, and
 * each tile passes IsSoundDetourTile before AddTileCopy hands a copy to Detour; ReplaceTile sends
 * a non-empty tile through the same two steps. The Detour mesh, the baked agent sizes and the grid
 * live in one Impl that moves with its allocator. Load has to succeed before IsValid holds, and
 * the grid tests return false until then.
 */
#include "Foundation/Navigation/NavigationMesh.h"

#include <cmath>
#include <cstring>
#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourNavMesh.h>

namespace foundation::navigation
{

// A null mesh means nothing is loaded, and the other fields then hold their defaults. FreeMesh
// restores that state and Load fills all the fields together after its last tile is in.
struct NavigationMesh::Impl
{
    dtNavMesh* mesh = nullptr;
    f32 bakedAgentRadius = 0.0f;
    f32 bakedAgentHeight = 0.0f;
    // Cells in the grid, tilesX times tilesZ, not the number of tiles the blob held.
    i32 maxTiles = 0;
    NavigationTileGridDesc grid;
};

namespace
{

using core::i64;
using core::u64;
using core::usize;

// Copies the value out because blob entries and tile arrays can start at any byte offset, where a
// cast pointer could be misaligned. The caller has to know that sizeof(T) bytes are there; nothing
// is checked here.
template <typename T>
T ReadAt(u8 const* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Can run on an Impl that is already empty. Load starts with it and the destructor ends with it.
void FreeMesh(NavigationMesh::Impl& impl)
{
    if (impl.mesh != nullptr)
        dtFreeNavMesh(impl.mesh);
    impl.mesh = nullptr;
    impl.bakedAgentRadius = 0.0f;
    impl.bakedAgentHeight = 0.0f;
    impl.maxTiles = 0;
    impl.grid = NavigationTileGridDesc{};
}

bool Finite(float const* values, usize count)
{
    for (usize i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

// Detour measures squared distances in floats and takes the nearest edge
// below FLT_MAX, reading through a null edge when none is: coordinates stay
// where their squares cannot overflow (far past any world).
constexpr float kMaxCoordinate = 1e15f;

// The negated comparison also refuses NaN, for which every ordered comparison is false. At the
// limit two coordinates differ by at most 2e15, whose square is 4e30, and three such squares still
// sum far below FLT_MAX (about 3.4e38).
bool Bounded(float const* values, usize count)
{
    for (usize i = 0; i < count; ++i)
        if (!(std::fabs(values[i]) <= kMaxCoordinate))
            return false;
    return true;
}

// Rounds up to a multiple of four: 5 becomes 8, while 0 and 8 stay as they are.
constexpr u64 Align4(u64 size)
{
    return (size + 3) & ~u64{3};
}

// The copy goes to Detour's allocator because the mesh frees it with dtFree.
ErrorCode AddTileCopy(dtNavMesh& mesh, u8 const* data, usize size)
{
    auto* copy = static_cast<unsigned char*>(dtAlloc(size, DT_ALLOC_PERM));
    if (copy == nullptr)
        return ErrorCode::OutOfMemory;
    std::memcpy(copy, data, size);
    // With DT_TILE_FREE_DATA the mesh owns the copy once addTile succeeds and frees it with the
    // tile. When addTile fails the copy still belongs to this function, hence the dtFree below.
    if (dtStatusFailed(mesh.addTile(copy, static_cast<int>(size), DT_TILE_FREE_DATA, 0, nullptr)))
    {
        dtFree(copy);
        return ErrorCode::Internal;
    }
    return ErrorCode::Ok;
}

} // namespace

// Works in order of dependence: the header first, then the array sizes it implies, then the
// contents of each array. Each later step indexes only with counts and offsets that an earlier one
// has bounded, so moving a check down can let a read run past the tile.
bool IsSoundDetourTile(core::Span<u8 const> data)
{
    // The upper limit is the largest 32-bit int, since AddTileCopy passes the size to Detour as an
    // int.
    if (data.Size() < sizeof(dtMeshHeader) || data.Size() > 0x7FFFFFFFu)
        return false;
    // Detour reads the tile in place, so the checks read the copy it will get
    // through the same structures, from an aligned buffer.
    dtMeshHeader header;
    std::memcpy(&header, data.Data(), sizeof header);
    if (header.magic != DT_NAVMESH_MAGIC || header.version != DT_NAVMESH_VERSION)
        return false;
    int const counts[] = {header.polyCount,       header.vertCount,      header.maxLinkCount,
                          header.detailMeshCount, header.detailVertCount, header.detailTriCount,
                          header.bvNodeCount,     header.offMeshConCount, header.offMeshBase};
    // Negative counts must go before the size sums, where the cast to u64 would turn -1 into an
    // enormous number.
    for (int count : counts)
        if (count < 0)
            return false;
    // Detour writes the last link's successor on adding: a tile needs one.
    if (header.polyCount > kMaxPolysPerTile || header.maxLinkCount == 0 || header.offMeshBase > header.polyCount)
        return false;
    float const headerFloats[] = {header.walkableHeight, header.walkableRadius, header.walkableClimb,
                                  header.bvQuantFactor};
    if (!Finite(headerFloats, sizeof headerFloats / sizeof headerFloats[0]) || !Bounded(header.bmin, 3) ||
        !Bounded(header.bmax, 3))
        return false;

    // The layout the tile builder writes: each array four-byte aligned, in this order.
    u64 const headerBytes = Align4(sizeof(dtMeshHeader));
    // Three floats a vertex make 12 bytes. With non-negative int counts and small element sizes
    // these 64-bit products and their sum cannot wrap.
    u64 const vertBytes = Align4(u64{12} * static_cast<u64>(header.vertCount));
    u64 const polyBytes = Align4(sizeof(dtPoly) * static_cast<u64>(header.polyCount));
    u64 const linkBytes = Align4(sizeof(dtLink) * static_cast<u64>(header.maxLinkCount));
    u64 const detailMeshBytes = Align4(sizeof(dtPolyDetail) * static_cast<u64>(header.detailMeshCount));
    u64 const detailVertBytes = Align4(u64{12} * static_cast<u64>(header.detailVertCount));
    u64 const detailTriBytes = Align4(u64{4} * static_cast<u64>(header.detailTriCount));
    u64 const bvBytes = Align4(sizeof(dtBVNode) * static_cast<u64>(header.bvNodeCount));
    u64 const offMeshBytes = Align4(sizeof(dtOffMeshConnection) * static_cast<u64>(header.offMeshConCount));
    u64 const total = headerBytes + vertBytes + polyBytes + linkBytes + detailMeshBytes + detailVertBytes +
                      detailTriBytes + bvBytes + offMeshBytes;
    // Bytes left over after the last array are accepted; only a tile too short for its own counts
    // is refused.
    if (total > data.Size())
        return false;

    u8 const* cursor = data.Data() + headerBytes;
    u8 const* verts = cursor;
    cursor += vertBytes;
    u8 const* polys = cursor;
    // The link array is stepped over unread; only its size matters to the layout.
    cursor += polyBytes + linkBytes;
    u8 const* detailMeshes = cursor;
    cursor += detailMeshBytes;
    u8 const* detailVerts = cursor;
    cursor += detailVertBytes;
    u8 const* detailTris = cursor;
    cursor += detailTriBytes;
    u8 const* bvNodes = cursor;
    cursor += bvBytes;
    u8 const* offMeshCons = cursor;

    // The int arithmetic holds because the vertices fit in a tile of less than 2 GiB, so 12 times
    // vertCount is below the int limit. For 100 vertices i runs to 299 and the last float is read
    // at byte 1196.
    for (int i = 0; i < header.vertCount * 3; ++i)
        if (!(std::fabs(ReadAt<float>(verts + 4 * i)) <= kMaxCoordinate))
            return false;
    for (int i = 0; i < header.detailVertCount * 3; ++i)
        if (!(std::fabs(ReadAt<float>(detailVerts + 4 * i)) <= kMaxCoordinate))
            return false;

    for (int p = 0; p < header.polyCount; ++p)
    {
        dtPoly const poly = ReadAt<dtPoly>(polys + sizeof(dtPoly) * static_cast<usize>(p));
        if (poly.vertCount > DT_VERTS_PER_POLYGON)
            return false;
        for (int v = 0; v < poly.vertCount; ++v)
        {
            if (poly.verts[v] >= header.vertCount)
                return false;
            // An internal neighbour is stored as its polygon index plus one, and 0 means none.
            // With 10 polygons the value 10 names polygon 9 and passes, while 11 would name
            // polygon 10 and is refused. Values with DT_EXT_LINK mark borders to other tiles and
            // are no index here.
            u32 const neighbour = poly.neis[v];
            if (neighbour != 0 && (neighbour & DT_EXT_LINK) == 0 && neighbour - 1 >= static_cast<u32>(header.polyCount))
                return false;
        }
        if (poly.getType() == DT_POLYTYPE_OFFMESH_CONNECTION)
        {
            // An off-mesh connection is a segment with two ends and has no detail mesh, so the
            // ground polygon checks below are skipped for it.
            if (poly.vertCount != 2)
                return false;
            continue;
        }
        // Ground polygons find their detail mesh by their own index, and
        // Detour's nearest-point search needs an area and a triangle to walk.
        if (p >= header.detailMeshCount || poly.vertCount < 3)
            return false;
        dtPolyDetail const detail = ReadAt<dtPolyDetail>(detailMeshes + sizeof(dtPolyDetail) * static_cast<usize>(p));
        if (detail.triCount == 0)
            return false;
        // Widened to 64 bits so that a base near the top of its 32-bit range cannot wrap round to
        // a small sum and pass.
        if (u64{detail.vertBase} + detail.vertCount > static_cast<u64>(header.detailVertCount) ||
            u64{detail.triBase} + detail.triCount > static_cast<u64>(header.detailTriCount))
            return false;
        // Detail triangles number the polygon's own corners first and the extra detail vertices
        // after them. With 5 corners and 3 detail vertices the indices 0 to 7 are allowed, and 7
        // means detail vertex 2. DebugTriangles resolves them the same way.
        u32 const corners = u32{poly.vertCount} + detail.vertCount;
        bool boundary = false;
        for (u32 t = 0; t < detail.triCount; ++t)
        {
            u8 const* triangle = detailTris + 4 * (u64{detail.triBase} + t);
            // A triangle of one corner offers Detour no edge to measure.
            if (triangle[0] >= corners || triangle[1] >= corners || triangle[2] >= corners ||
                (triangle[0] == triangle[1] && triangle[1] == triangle[2]))
                return false;
            for (int edge = 0; edge < 3; ++edge)
                boundary = boundary || (dtGetDetailTriEdgeFlags(triangle[3], edge) & DT_DETAIL_EDGE_BOUNDARY) != 0;
        }
        // A point off the polygon snaps to its nearest boundary edge, which
        // Detour reads through a null edge when no triangle marks one.
        if (!boundary)
            return false;
    }

    // A skip may land exactly on the end of the array, which ends the walk. With 15 nodes, node 12
    // may hold -3 (12 + 3 = 15) but not -4. Widening to i64 before negating keeps the smallest int
    // representable.
    for (int n = 0; n < header.bvNodeCount; ++n)
    {
        dtBVNode const node = ReadAt<dtBVNode>(bvNodes + sizeof(dtBVNode) * static_cast<usize>(n));
        // A leaf names its polygon; an inner node how many nodes to skip.
        if (node.i >= 0 ? node.i >= header.polyCount
                        : static_cast<u64>(-static_cast<i64>(node.i)) + static_cast<u64>(n) >
                              static_cast<u64>(header.bvNodeCount))
            return false;
    }

    // Connection polygons occupy the indices from offMeshBase up to polyCount, so a connection
    // naming a ground polygon is refused. Its pos holds both end points, hence six floats.
    for (int c = 0; c < header.offMeshConCount; ++c)
    {
        dtOffMeshConnection const connection =
            ReadAt<dtOffMeshConnection>(offMeshCons + sizeof(dtOffMeshConnection) * static_cast<usize>(c));
        if (connection.poly >= header.polyCount || connection.poly < header.offMeshBase ||
            !Bounded(connection.pos, 6) || !std::isfinite(connection.rad))
            return false;
    }
    return true;
}

// Starts with an empty Impl, so IsValid is false until a Load succeeds.
NavigationMesh::NavigationMesh(core::IAllocator& allocator)
    : m_allocator(&allocator), m_impl(allocator.New<Impl>())
{
}

// m_impl is null once the object has been moved from, and there is nothing left to free. The
// Detour mesh must go before the Impl that holds its only owning pointer.
NavigationMesh::~NavigationMesh()
{
    if (m_impl == nullptr)
        return;
    FreeMesh(*m_impl);
    m_allocator->Delete(m_impl);
}

// The allocator travels with the Impl because Delete has to go to the allocator that made it. The
// source keeps a null m_impl, which IsValid, NativeHandle and the baked sizes accept; Load,
// ReplaceTile and Grid need a non-null one.
NavigationMesh::NavigationMesh(NavigationMesh&& other) noexcept : m_allocator(other.m_allocator), m_impl(other.m_impl)
{
    other.m_impl = nullptr;
}

NavigationMesh& NavigationMesh::operator=(NavigationMesh&& other) noexcept
{
    // Without this test a self-assignment would free the Impl and then keep the dangling pointer.
    if (this != &other)
    {
        this->~NavigationMesh();
        m_allocator = other.m_allocator;
        m_impl = other.m_impl;
        other.m_impl = nullptr;
    }
    return *this;
}

// The previous mesh is dropped before the new blob is looked at, so a failed Load leaves the
// object empty and not on its old data. Raw pointers obtained earlier from NativeHandle are dead
// after this call, whatever it returns.
ErrorCode NavigationMesh::Load(core::Span<u8 const> blob)
{
    FreeMesh(*m_impl);
    usize const size = blob.Size();
    if (size < 20 || size < sizeof(NavMeshBlobHeader))
        return ErrorCode::InvalidArgument;
    NavMeshBlobHeader const header = ReadAt<NavMeshBlobHeader>(blob.Data());
    // byteCount leaves out the first 20 bytes: a blob of 1020 bytes has to say 1000. The signs of
    // tilesX and tilesZ are settled here, before both are cast to u64 and multiplied.
    if (header.magic != kNavMeshBlobMagic || header.version != kNavMeshBlobVersion ||
        size != u64{header.byteCount} + 20 || header.tileCount == 0 || header.tilesX <= 0 || header.tilesZ <= 0 ||
        !(header.tileSize > 0.0f) || !std::isfinite(header.tileSize) || !Bounded(header.origin, 3))
        return ErrorCode::InvalidArgument;

    // Formed in 64 bits: a product past what Detour can index must not wrap
    // into a small grid. Detour sizes its tile table before it finds the
    // grid too large for its references, so larger grids stop here.
    u64 const maxTiles = static_cast<u64>(header.tilesX) * static_cast<u64>(header.tilesZ);
    if (maxTiles > kMaxDetourTiles)
        return ErrorCode::Internal;
    // The grid's far corner, where query points may lie, is bounded too.
    double const extent = double(header.tileSize) * (header.tilesX > header.tilesZ ? header.tilesX : header.tilesZ);
    // The longer side serves for both axes: 10 by 4 tiles of size 32 give an extent of 320, and an
    // origin at -100 is then tested as 420. Doubles keep the product from overflowing.
    if (std::fabs(double(header.origin[0])) + extent > kMaxCoordinate ||
        std::fabs(double(header.origin[2])) + extent > kMaxCoordinate)
        return ErrorCode::InvalidArgument;

    dtNavMesh* mesh = dtAllocNavMesh();
    if (mesh == nullptr)
        return ErrorCode::OutOfMemory;
    dtNavMeshParams params{};
    std::memcpy(params.orig, header.origin, sizeof params.orig);
    params.tileWidth = header.tileSize;
    params.tileHeight = header.tileSize;
    params.maxTiles = static_cast<int>(maxTiles);
    // The same cap that IsSoundDetourTile puts on polyCount, so the polygon indices of an accepted
    // tile fit the references Detour lays out from it.
    params.maxPolys = kMaxPolysPerTile;
    if (dtStatusFailed(mesh->init(&params)))
    {
        dtFreeNavMesh(mesh);
        return ErrorCode::Internal;
    }

    usize offset = sizeof(NavMeshBlobHeader);
    for (u32 i = 0; i < header.tileCount; ++i)
    {
        // offset never exceeds size: it starts at the header size tested above and grows only by
        // amounts found to fit. The unsigned subtraction therefore cannot wrap.
        if (size - offset < sizeof(NavMeshBlobTileEntry))
        {
            dtFreeNavMesh(mesh);
            return ErrorCode::InvalidArgument;
        }
        NavMeshBlobTileEntry const entry = ReadAt<NavMeshBlobTileEntry>(blob.Data() + offset);
        offset += sizeof(NavMeshBlobTileEntry);
        core::Span<u8 const> const tile(blob.Data() + offset, entry.dataSize);
        // The order matters: dataSize has to be known to fit before IsSoundDetourTile reads
        // through the span.
        if (entry.dataSize == 0 || size - offset < entry.dataSize || !IsSoundDetourTile(tile))
        {
            dtFreeNavMesh(mesh);
            return ErrorCode::InvalidArgument;
        }
        ErrorCode const added = AddTileCopy(*mesh, tile.Data(), tile.Size());
        if (added != ErrorCode::Ok)
        {
            // Freeing the mesh also frees the copies of the tiles added so far, which it owns.
            dtFreeNavMesh(mesh);
            return added;
        }
        offset += entry.dataSize;
    }
    // Published only now, so no early return can leave a partly filled mesh in the Impl.
    m_impl->mesh = mesh;
    m_impl->bakedAgentRadius = header.agentRadius;
    m_impl->bakedAgentHeight = header.agentHeight;
    m_impl->maxTiles = static_cast<i32>(maxTiles);
    m_impl->grid.origin = core::Float3{header.origin[0], header.origin[1], header.origin[2]};
    m_impl->grid.tileSize = header.tileSize;
    m_impl->grid.tilesX = header.tilesX;
    m_impl->grid.tilesZ = header.tilesZ;
    return ErrorCode::Ok;
}

// Removes the tile in layer 0 of the cell, then adds the new one; an empty span only removes. The
// Detour mesh itself stays the same object, so its native handle remains good.
ErrorCode NavigationMesh::ReplaceTile(i32 x, i32 z, core::Span<u8 const> tileData)
{
    if (m_impl->mesh == nullptr)
        return ErrorCode::InvalidArgument;
    // A grid of a single cell (1 by 1) cannot have its tile replaced.
    if (m_impl->maxTiles < 2)
        return ErrorCode::NotSupported;
    // Tested before the removal, so malformed data leaves the present tile in place.
    if (!tileData.IsEmpty() && !IsSoundDetourTile(tileData))
        return ErrorCode::InvalidArgument;
    dtMeshTile const* existing = m_impl->mesh->getTileAt(x, z, 0);
    // The null outputs ask for no data back: Detour frees the tile's bytes itself, as they were
    // added with DT_TILE_FREE_DATA.
    if (existing != nullptr && existing->header != nullptr &&
        dtStatusFailed(m_impl->mesh->removeTile(m_impl->mesh->getTileRef(existing), nullptr, nullptr)))
        return ErrorCode::Internal;
    if (tileData.IsEmpty())
        return ErrorCode::Ok;
    return AddTileCopy(*m_impl->mesh, tileData.Data(), tileData.Size());
}

bool NavigationMesh::IsValid() const noexcept
{
    return m_impl != nullptr && m_impl->mesh != nullptr;
}

// Appends three points for each detail triangle and does not clear the array first.
void NavigationMesh::DebugTriangles(core::Array<core::Float3>& out) const
{
    if (!IsValid())
        return;
    dtNavMesh const& mesh = *m_impl->mesh;
    for (int t = 0; t < mesh.getMaxTiles(); ++t)
    {
        // Slots of the tile table that hold no tile have a null header.
        dtMeshTile const* tile = mesh.getTile(t);
        if (tile == nullptr || tile->header == nullptr)
            continue;
        for (int p = 0; p < tile->header->polyCount; ++p)
        {
            dtPoly const& poly = tile->polys[p];
            if (poly.getType() == DT_POLYTYPE_OFFMESH_CONNECTION)
                continue;
            dtPolyDetail const& detail = tile->detailMeshes[p];
            for (int i = 0; i < detail.triCount; ++i)
            {
                unsigned char const* triangle = &tile->detailTris[(detail.triBase + static_cast<unsigned>(i)) * 4];
                for (int corner = 0; corner < 3; ++corner)
                {
                    // An index below vertCount picks a polygon corner, any other a detail vertex
                    // counted from vertBase. For a polygon of 6 corners, index 8 means detail
                    // vertex vertBase + 2.
                    float const* point = triangle[corner] < poly.vertCount
                                             ? &tile->verts[poly.verts[triangle[corner]] * 3]
                                             : &tile->detailVerts[(detail.vertBase + triangle[corner] - poly.vertCount) * 3];
                    out.PushBack(core::Float3{point[0], point[1], point[2]});
                }
            }
        }
    }
}

f32 NavigationMesh::BakedAgentRadius() const noexcept
{
    return m_impl != nullptr ? m_impl->bakedAgentRadius : 0.0f;
}

f32 NavigationMesh::BakedAgentHeight() const noexcept
{
    return m_impl != nullptr ? m_impl->bakedAgentHeight : 0.0f;
}

void* NavigationMesh::NativeHandle() const noexcept
{
    return m_impl != nullptr ? m_impl->mesh : nullptr;
}

// Tells whether a search box around the point can be given to Detour. The margin is the box's half
// extents and widens the grid on x and z; height only has to be finite. On a grid from 0 with 4
// tiles of size 32, a margin of 2 accepts x from -2 to 130.
bool NavigationMesh::IsInsideGrid(core::Float3 point, core::Float3 margin) const noexcept
{
    if (!IsValid() || !std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z))
        return false;
    NavigationTileGridDesc const& grid = m_impl->grid;
    double const minX = double(grid.origin.x) - margin.x;
    double const minZ = double(grid.origin.z) - margin.z;
    double const maxX = double(grid.origin.x) + double(grid.tileSize) * grid.tilesX + margin.x;
    double const maxZ = double(grid.origin.z) + double(grid.tileSize) * grid.tilesZ + margin.z;
    // Half of kMaxSearchTiles tiles, so a box of twice the margin spans at most that many tile
    // widths. A NaN margin fails the comparisons and is refused.
    double const reach = double(kMaxSearchTiles) * grid.tileSize / 2.0;
    return point.x >= minX && point.x <= maxX && point.z >= minZ && point.z <= maxZ && margin.x <= reach &&
           margin.z <= reach;
}

// Refers into the Impl, so a later Load changes what the reference shows and destroying the mesh
// ends it.
NavigationTileGridDesc const& NavigationMesh::Grid() const noexcept
{
    return m_impl->grid;
}

// Weaker than IsInsideGrid: the point may lie outside the grid as long as its cell numbers stay
// below 2^30 in size and so fit an int. With tiles of size 32 that reaches about 3.4e10 units from
// the origin.
bool NavigationMesh::HasTileCell(core::Float3 point) const noexcept
{
    if (!IsValid() || !std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z))
        return false;
    NavigationTileGridDesc const& grid = m_impl->grid;
    double const cellX = (double(point.x) - grid.origin.x) / grid.tileSize;
    double const cellZ = (double(point.z) - grid.origin.z) / grid.tileSize;
    constexpr double kReach = 1073741824.0;
    return std::fabs(cellX) < kReach && std::fabs(cellZ) < kReach;
}

// Reads the header alone, without building a mesh or looking at the tiles, so true does not mean
// that Load will accept the blob.
bool ReadTiledBlobGrid(core::Span<u8 const> blob, NavigationTileGridDesc& out)
{
    if (blob.Size() < sizeof(NavMeshBlobHeader))
        return false;
    NavMeshBlobHeader const header = ReadAt<NavMeshBlobHeader>(blob.Data());
    if (header.magic != kNavMeshBlobMagic || header.version != kNavMeshBlobVersion)
        return false;
    // Written before the dimensions are judged: out is left alone for a short or foreign blob, but
    // changed when the result is false because of a non-positive size.
    out.origin = core::Float3{header.origin[0], header.origin[1], header.origin[2]};
    out.tileSize = header.tileSize;
    out.tilesX = header.tilesX;
    out.tilesZ = header.tilesZ;
    return header.tileSize > 0.0f && header.tilesX > 0 && header.tilesZ > 0;
}

} // namespace foundation::navigation
