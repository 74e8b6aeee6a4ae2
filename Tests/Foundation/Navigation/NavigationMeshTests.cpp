/*
 * Loads navigation mesh blobs, whole and deliberately damaged, and checks the error code and the
 * state the mesh is left in. Damage is done at two levels: Blob reassembles a blob from a header
 * and tiles, so header fields and entries can be changed with the counts still right, while
 * TileLayout finds the polygons, vertices and detail triangles inside a single Detour tile so that
 * they can be overwritten in place. The later tests replace tiles in a loaded mesh, comparing
 * triangle counts, and read the grid description straight from a blob. The starting point is the
 * baked floor of the fixture, 4 x 4 tiles.
 */
#include "Foundation/Navigation/NavigationMesh.h"

#include "Fixtures/FloorWithBlock.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <recastnavigation/DetourNavMesh.h>
#include <string>
#include <vector>

namespace foundation::navigation
{
namespace
{

using testing::FloorBlob;
using testing::BlobTile;
using testing::HeaderOf;
using testing::SpanOf;
using testing::TilesOf;

// A blob with this header (byteCount and tileCount filled in unless given)
// and these tiles.
core::Array<u8> Blob(NavMeshBlobHeader header, std::vector<BlobTile> const& tiles, bool keepCounts = false)
{
    // Entry and data follow each other with no padding, and the data goes in at its real length
    // whatever entry.dataSize says, so a test can make the two disagree.
    std::vector<u8> body;
    for (BlobTile const& tile : tiles)
    {
        u8 const* entry = reinterpret_cast<u8 const*>(&tile.entry);
        body.insert(body.end(), entry, entry + sizeof tile.entry);
        body.insert(body.end(), tile.data.begin(), tile.data.end());
    }
    if (!keepCounts)
    {
        // byteCount leaves out the first 20 bytes of the blob: a bare 48-byte header gives 28.
        // Both counts are overwritten here, so a test that wants a wrong one must pass keepCounts
        // or patch the finished blob.
        header.tileCount = static_cast<u32>(tiles.size());
        header.byteCount = static_cast<u32>(sizeof header + body.size() - 20);
    }
    core::Array<u8> blob;
    blob.Resize(sizeof header + body.size());
    std::memcpy(blob.Data(), &header, sizeof header);
    // An empty vector may return a null data(), which memcpy must not be given even for zero
    // bytes.
    if (!body.empty())
        std::memcpy(blob.Data() + sizeof header, body.data(), body.size());
    return blob;
}

TEST(NavigationMeshTest, TheBakedFloorLoadsWithItsAgentValues)
{
    NavigationMesh mesh(core::DefaultAllocator());
    ASSERT_EQ(mesh.Load(SpanOf(FloorBlob())), ErrorCode::Ok);
    EXPECT_TRUE(mesh.IsValid());
    EXPECT_FLOAT_EQ(mesh.BakedAgentRadius(), 0.6f);
    EXPECT_FLOAT_EQ(mesh.BakedAgentHeight(), 2.0f);
    EXPECT_NE(mesh.NativeHandle(), nullptr);
    NavMeshBlobHeader const header = HeaderOf(FloorBlob());
    EXPECT_EQ(header.tilesX, 4);
    EXPECT_EQ(header.tilesZ, 4);
    EXPECT_EQ(header.tileCount, 16u);
}

TEST(NavigationMeshTest, RefusesBlobsThatBreakTheFormat)
{
    // The cases start from a header and tiles that load, so a refusal comes from the one thing
    // changed.
    NavMeshBlobHeader const good = HeaderOf(FloorBlob());
    std::vector<BlobTile> const tiles = TilesOf(FloorBlob());
    // Works on a copy, so changes do not pile up in good from case to case.
    auto with = [&](auto change)
    {
        NavMeshBlobHeader header = good;
        change(header);
        return header;
    };
    struct Case
    {
        char const* what;
        core::Array<u8> blob;
        ErrorCode expected;
    };
    std::vector<Case> cases;
    {
        // 28 + 20 is exactly the 48 bytes present, so the size agrees and only the missing tile is
        // left to refuse.
        NavMeshBlobHeader header = good;
        header.tileCount = 1;
        header.byteCount = 28;
        cases.push_back({"48 bytes with one declared tile", Blob(header, {}, true), ErrorCode::InvalidArgument});
    }
    // Blob has already written byteCount for the exact size, so adding or dropping a byte
    // afterwards makes the two disagree by one.
    core::Array<u8> longer = Blob(good, {tiles[0]});
    longer.PushBack(0);
    cases.push_back({"one byte more than byteCount + 20", static_cast<core::Array<u8>&&>(longer), ErrorCode::InvalidArgument});
    core::Array<u8> shorter = Blob(good, {tiles[0]});
    shorter.PopBack();
    cases.push_back({"one byte less", static_cast<core::Array<u8>&&>(shorter), ErrorCode::InvalidArgument});
    cases.push_back({"version 1", Blob(with([](auto& h) { h.version = 1; }), {tiles[0]}), ErrorCode::InvalidArgument});
    cases.push_back({"tilesX 0", Blob(with([](auto& h) { h.tilesX = 0; }), {tiles[0]}), ErrorCode::InvalidArgument});
    cases.push_back({"tilesZ 0", Blob(with([](auto& h) { h.tilesZ = 0; }), {tiles[0]}), ErrorCode::InvalidArgument});
    cases.push_back({"tileSize 0", Blob(with([](auto& h) { h.tileSize = 0; }), {tiles[0]}), ErrorCode::InvalidArgument});
    // 1e30 is an ordinary finite float, so a check for NaN and infinity alone would let it pass;
    // the range has to be checked too.
    cases.push_back({"an origin at 1e30", Blob(with([](auto& h) { h.origin[0] = 1e30f; }), {tiles[0]}), ErrorCode::InvalidArgument});
    cases.push_back({"tiles reaching 1e30", Blob(with([](auto& h) { h.tileSize = 1e30f; }), {tiles[0]}), ErrorCode::InvalidArgument});
    // NaN compares false with everything, so a test such as tileSize <= 0 does not catch it.
    cases.push_back({"NaN tileSize", Blob(with([](auto& h) { h.tileSize = NAN; }), {tiles[0]}), ErrorCode::InvalidArgument});
    {
        // The counts match the body here, three entries declared and three present, which leaves
        // the zero dataSize as the reason to refuse.
        BlobTile empty = tiles[1];
        empty.entry.dataSize = 0;
        empty.data.clear();
        cases.push_back({"an empty entry before others", Blob(good, {tiles[0], empty, tiles[2]}), ErrorCode::InvalidArgument});
    }
    {
        core::Array<u8> more = Blob(good, {tiles[0], tiles[1]});
        // Read back from the finished blob to keep the byteCount Blob filled in; only tileCount
        // moves, from 2 to 3.
        NavMeshBlobHeader header = HeaderOf(more);
        header.tileCount = 3;
        std::memcpy(more.Data(), &header, sizeof header);
        cases.push_back({"more tiles declared than present", static_cast<core::Array<u8>&&>(more), ErrorCode::InvalidArgument});
    }
    // Detour's grid takes 16 x 16 tiles of 16,384 polygons with 32-bit
    // references, and refuses 17 x 16.
    cases.push_back({"a 17 x 16 grid", Blob(with([](auto& h) { h.tilesX = 17, h.tilesZ = 16; }), {tiles[0]}), ErrorCode::Internal});
    // 256 tiles take 8 bits and 16,384 polygons 14, which leaves 10 of the 32 for the salt, the
    // fewest Detour accepts. 17 x 16 is 272 tiles, rounded up to 512 and 9 bits, and leaves 9. The
    // grid sets the capacity, not the number of tiles, so a single tile is enough to load.
    cases.push_back({"a 16 x 16 grid", Blob(with([](auto& h) { h.tilesX = 16, h.tilesZ = 16; }), {tiles[0]}), ErrorCode::Ok});
    // The product is formed in 64 bits: it must not wrap into a small grid.
    cases.push_back({"a grid whose product wraps", Blob(with([](auto& h) { h.tilesX = 65536, h.tilesZ = 65536; }), {tiles[0]}),
                     ErrorCode::Internal});
    // Refused before Detour sizes a table of 30 million tiles for it.
    cases.push_back({"a grid of 30 million tiles", Blob(with([](auto& h) { h.tilesX = 15269890, h.tilesZ = 2; }), {tiles[0]}),
                     ErrorCode::Internal});
    // Both entries are well formed by themselves. It is Detour that refuses a second tile at an
    // occupied place, hence Internal and not InvalidArgument.
    cases.push_back({"the same tile twice", Blob(good, {tiles[0], tiles[0]}), ErrorCode::Internal});

    for (Case const& c : cases)
    {
        // A new mesh for each case, so IsValid tells of this load and not of one before.
        NavigationMesh mesh(core::DefaultAllocator());
        EXPECT_EQ(mesh.Load(SpanOf(c.blob)), c.expected) << c.what;
        EXPECT_EQ(mesh.IsValid(), c.expected == ErrorCode::Ok) << c.what;
    }
}

TEST(NavigationMeshTest, AFailedLoadForgetsTheMeshBefore)
{
    // The good load has to come first: it leaves a radius of 0.6, a height of 2.0 and triangles
    // for the failed one to clear.
    NavigationMesh mesh(core::DefaultAllocator());
    ASSERT_EQ(mesh.Load(SpanOf(FloorBlob())), ErrorCode::Ok);
    core::Array<u8> broken = FloorBlob();
    broken[0] = 'X';
    EXPECT_EQ(mesh.Load(SpanOf(broken)), ErrorCode::InvalidArgument);
    EXPECT_FALSE(mesh.IsValid());
    EXPECT_EQ(mesh.BakedAgentRadius(), 0.0f);
    EXPECT_EQ(mesh.BakedAgentHeight(), 0.0f);
    core::Array<core::Float3> triangles;
    mesh.DebugTriangles(triangles);
    EXPECT_TRUE(triangles.IsEmpty());
}

TEST(NavigationMeshTest, ATileCountBelowTheEntriesLoadsTheFirstOnes)
{
    // Only tileCount changes; byteCount still covers the 16 entries, so the size check holds and
    // the last 14 go unread.
    core::Array<u8> blob = FloorBlob();
    NavMeshBlobHeader header = HeaderOf(blob);
    header.tileCount = 2;
    std::memcpy(blob.Data(), &header, sizeof header);
    NavigationMesh mesh(core::DefaultAllocator());
    ASSERT_EQ(mesh.Load(SpanOf(blob)), ErrorCode::Ok);
    // The pointer must be to const: Detour's public getTile is the const one, and its non-const
    // overload is private.
    auto const* native = static_cast<dtNavMesh const*>(mesh.NativeHandle());
    int loaded = 0;
    // getMaxTiles is the number of slots, filled or not; a slot without a tile has a null header.
    for (int i = 0; i < native->getMaxTiles(); ++i)
        loaded += native->getTile(i)->header != nullptr;
    EXPECT_EQ(loaded, 2);
}

// Offsets into a baked tile, as Detour lays it out.
struct TileLayout
{
    std::vector<u8> data;
    dtMeshHeader header;

    // Reads from data, since bytes has been moved from by then. The header is a copy: changes to
    // it reach the tile only through SetHeader. The bytes must hold at least a dtMeshHeader.
    explicit TileLayout(std::vector<u8> bytes) : data(std::move(bytes)) { std::memcpy(&header, data.data(), sizeof header); }
    // Rounds up to a multiple of 4, as Detour pads its sections: 47 becomes 48, and 48 stays.
    static core::usize Align(core::usize size) { return (size + 3) & ~core::usize{3}; }
    core::usize Verts() const { return Align(sizeof(dtMeshHeader)); }
    core::usize Polys() const { return Verts() + Align(12u * header.vertCount); }
    // The sections run header, vertices, polygons, links, detail meshes. The offsets come from the
    // counts in the header copy, so take them before changing a count.
    core::usize DetailMeshes() const
    {
        return Polys() + Align(sizeof(dtPoly) * header.polyCount) + Align(sizeof(dtLink) * header.maxLinkCount);
    }
    void SetHeader() { std::memcpy(data.data(), &header, sizeof header); }
};

TEST(NavigationMeshTest, RefusesTilesWhoseContentDetourWouldTrust)
{
    BlobTile const first = TilesOf(FloorBlob())[0];
    struct Case
    {
        char const* what;
        // A plain function pointer, so the lambdas can capture nothing and work from the
        // TileLayout alone.
        void (*corrupt)(TileLayout&);
    };
    // The corruptions overwrite bytes and never change the tile's length. The polyCount of 16000
    // stays below Detour's 16,384, so a limit on the count does not catch it; it has to be weighed
    // against the size of the data.
    Case const cases[] = {
        {"a polygon vertex past vertCount",
         [](TileLayout& tile)
         {
             dtPoly poly;
             // Copied out, changed and copied back, since the tile is only a run of bytes. Vertex
             // indices run from 0 to vertCount - 1, so vertCount is the first one outside.
             std::memcpy(&poly, tile.data.data() + tile.Polys(), sizeof poly);
             poly.verts[0] = static_cast<unsigned short>(tile.header.vertCount);
             std::memcpy(tile.data.data() + tile.Polys(), &poly, sizeof poly);
         }},
        {"a count past the data", [](TileLayout& tile) { tile.header.polyCount = 16000, tile.SetHeader(); }},
        {"a negative count", [](TileLayout& tile) { tile.header.detailTriCount = -1, tile.SetHeader(); }},
        {"a NaN vertex",
         [](TileLayout& tile)
         {
             // A vertex is three floats, so 4 bytes in is the height of the first one.
             float const nan = NAN;
             std::memcpy(tile.data.data() + tile.Verts() + 4, &nan, sizeof nan);
         }},
        // Detour's nearest-point search dereferences an unset edge without one.
        {"a polygon without detail triangles",
         [](TileLayout& tile)
         {
             dtPolyDetail detail;
             std::memcpy(&detail, tile.data.data() + tile.DetailMeshes(), sizeof detail);
             detail.triCount = 0;
             std::memcpy(tile.data.data() + tile.DetailMeshes(), &detail, sizeof detail);
         }},
        {"a vertex at 1e30",
         [](TileLayout& tile)
         {
             float const far = 1e30f;
             std::memcpy(tile.data.data() + tile.Verts(), &far, sizeof far);
         }},
        {"a detail triangle of one corner",
         [](TileLayout& tile)
         {
             dtPolyDetail detail;
             std::memcpy(&detail, tile.data.data() + tile.DetailMeshes(), sizeof detail);
             // Past the detail meshes and the detail vertices, 12 bytes each, come the detail
             // triangles: 4 bytes each, three corner indices and a byte of edge flags. triBase
             // counts triangles, hence the factor 4 below.
             core::usize const triangles = tile.DetailMeshes() + TileLayout::Align(sizeof(dtPolyDetail) * tile.header.detailMeshCount) +
                                           TileLayout::Align(12u * tile.header.detailVertCount);
             u8* const first = tile.data.data() + triangles + 4 * detail.triBase;
             first[1] = first[0];
             first[2] = first[0];
         }},
        {"a polygon whose detail triangles mark no boundary edge",
         [](TileLayout& tile)
         {
             dtPolyDetail detail;
             std::memcpy(&detail, tile.data.data() + tile.DetailMeshes(), sizeof detail);
             core::usize const triangles = tile.DetailMeshes() + TileLayout::Align(sizeof(dtPolyDetail) * tile.header.detailMeshCount) +
                                           TileLayout::Align(12u * tile.header.detailVertCount);
             // Byte 3 holds the edge flags. They are cleared in every triangle of the polygon,
             // since one flagged edge left over would still be a boundary.
             for (u32 t = 0; t < detail.triCount; ++t)
                 tile.data[triangles + 4 * (detail.triBase + t) + 3] = 0;
         }},
        {"another tile version", [](TileLayout& tile) { tile.header.version = 6, tile.SetHeader(); }},
        {"no links", [](TileLayout& tile) { tile.header.maxLinkCount = 0, tile.SetHeader(); }},
        {"an internal neighbour past the polygons",
         [](TileLayout& tile)
         {
             // neis holds the neighbour's index plus one, with 0 for none. With 5 polygons, 5
             // means the last and 6 is the first value outside, so polyCount + 1 is the smallest
             // bad one.
             dtPoly poly;
             std::memcpy(&poly, tile.data.data() + tile.Polys(), sizeof poly);
             poly.neis[0] = static_cast<unsigned short>(tile.header.polyCount + 1);
             std::memcpy(tile.data.data() + tile.Polys(), &poly, sizeof poly);
         }},
    };
    for (Case const& c : cases)
    {
        TileLayout tile(first.data);
        c.corrupt(tile);
        EXPECT_FALSE(IsSoundDetourTile({tile.data.data(), tile.data.size()})) << c.what;
        // The entry stays as it was and still fits, because the data kept its length, so Load can
        // refuse only for the content.
        BlobTile broken = first;
        broken.data = tile.data;
        NavigationMesh mesh(core::DefaultAllocator());
        EXPECT_EQ(mesh.Load(SpanOf(Blob(HeaderOf(FloorBlob()), {broken}))), ErrorCode::InvalidArgument) << c.what;
    }
    // The untouched tile must pass, or a check that refused everything would satisfy the loop
    // above.
    EXPECT_TRUE(IsSoundDetourTile({first.data.data(), first.data.size()}));
}

TEST(NavigationMeshTest, ReplacingTilesNeedsAGridOfSeveral)
{
    NavigationMesh empty(core::DefaultAllocator());
    EXPECT_EQ(empty.ReplaceTile(0, 0, {}), ErrorCode::InvalidArgument);

    BlobTile tile = TilesOf(FloorBlob())[0];
    NavMeshBlobHeader single = HeaderOf(FloorBlob());
    // A 1 x 1 grid loads like any other but does not take replacements. The refusal must come
    // before the old tile is removed, which the triangles below show.
    single.tilesX = 1;
    single.tilesZ = 1;
    NavigationMesh one(core::DefaultAllocator());
    ASSERT_EQ(one.Load(SpanOf(Blob(single, {tile}))), ErrorCode::Ok);
    EXPECT_EQ(one.ReplaceTile(0, 0, {}), ErrorCode::NotSupported);
    core::Array<core::Float3> triangles;
    one.DebugTriangles(triangles);
    EXPECT_FALSE(triangles.IsEmpty()) << "the tile stays";

    NavigationMesh mesh(core::DefaultAllocator());
    ASSERT_EQ(mesh.Load(SpanOf(FloorBlob())), ErrorCode::Ok);
    // Each reading gets an array of its own, so the counts can be compared whatever DebugTriangles
    // does with earlier contents.
    core::Array<core::Float3> before;
    mesh.DebugTriangles(before);
    core::Array<u8> noTiles;
    // An empty span asks for removal. 9, 9 lies outside the 4 x 4 grid, and that counts as
    // success, not as an error.
    EXPECT_EQ(mesh.ReplaceTile(9, 9, SpanOf(noTiles)), ErrorCode::Ok) << "nothing there, nothing changes";
    core::Array<core::Float3> after;
    mesh.DebugTriangles(after);
    EXPECT_EQ(after.Size(), before.Size());
    EXPECT_EQ(mesh.ReplaceTile(0, 0, SpanOf(noTiles)), ErrorCode::Ok);
    core::Array<core::Float3> removed;
    mesh.DebugTriangles(removed);
    EXPECT_LT(removed.Size(), before.Size());
    // The same bytes put back must bring the triangle count to what it was before the removal.
    EXPECT_EQ(mesh.ReplaceTile(0, 0, {tile.data.data(), tile.data.size()}), ErrorCode::Ok);
    core::Array<core::Float3> restored;
    mesh.DebugTriangles(restored);
    EXPECT_EQ(restored.Size(), before.Size());
}

TEST(NavigationMeshTest, ReadingTheGridOfABlob)
{
    NavigationTileGridDesc grid;
    EXPECT_TRUE(ReadTiledBlobGrid(SpanOf(FloorBlob()), grid));
    EXPECT_EQ(grid.tilesX, 4);
    EXPECT_FLOAT_EQ(grid.tileSize, 10.8f);
    EXPECT_FLOAT_EQ(grid.origin.x, 0.0f);

    NavMeshBlobHeader header = HeaderOf(FloorBlob());
    header.tilesX = 0;
    NavigationTileGridDesc zero;
    // Only the 48 header bytes are here, with the floor's counts kept. The grid is filled from
    // them although the result is false, so a caller must go by the result and not by whether the
    // fields are set.
    EXPECT_FALSE(ReadTiledBlobGrid(SpanOf(Blob(header, {}, true)), zero));
    EXPECT_EQ(zero.tilesX, 0);
    EXPECT_EQ(zero.tilesZ, 4) << "filled all the same";

    core::Array<u8> shortBlob;
    // One byte short of a header, so there is nothing to read, and unlike above the output stays
    // as it was. The 7 is there to show that.
    shortBlob.Resize(47, 0);
    NavigationTileGridDesc untouched;
    untouched.tilesX = 7;
    EXPECT_FALSE(ReadTiledBlobGrid(SpanOf(shortBlob), untouched));
    EXPECT_EQ(untouched.tilesX, 7);
}

} // namespace
} // namespace foundation::navigation
