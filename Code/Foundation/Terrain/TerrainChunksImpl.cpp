#include "Foundation/Terrain/TerrainChunks.h"

#include "Foundation/Core/Debug.h"
#include "Foundation/Core/Math/BoundingVolumes.h"
#include "Foundation/Heightfield/Heightfield.h"

#include <cmath>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUORAVEL_TERRAIN_WIDE_LEVELS 1
#endif

namespace foundation::terrain
{

using core::AABB;

void BuildChunks(heightfield::Heightfield const& heightfield, core::Array<TerrainChunk>& out)
{
    out.Clear();
    if (heightfield.Size() < kChunkQuads + 1)
        return;
    int const n = (heightfield.Size() - 1) / kChunkQuads;
    out.Reserve(usize(n) * usize(n));
    for (int chunkZ = 0; chunkZ < n; ++chunkZ)
        for (int chunkX = 0; chunkX < n; ++chunkX)
        {
            int const x0 = chunkX * kChunkQuads;
            int const z0 = chunkZ * kChunkQuads;
            int const x1 = x0 + kChunkQuads;
            int const z1 = z0 + kChunkQuads;
            TerrainChunk chunk;
            chunk.chunkX = chunkX;
            chunk.chunkZ = chunkZ;
            chunk.sampleX = x0;
            chunk.sampleZ = z0;
            float low = 0.0f;
            float high = 0.0f;
            heightfield.CellBounds(x0, z0, x1, z1, low, high);
            core::Float2 const from = heightfield.GridToWorld(float(x0), float(z0));
            core::Float2 const to = heightfield.GridToWorld(float(x1), float(z1));
            chunk.bounds = AABB({from.x, low, from.y}, {to.x, high, to.y});
            chunk.hasHoles = heightfield.BlockHasHole(x0, z0, x1, z1);
            if (chunk.hasHoles)
            {
                bool all = true;
                for (int z = z0; z <= z1 && all; ++z)
                    for (int x = x0; x <= x1 && all; ++x)
                        all = heightfield.IsHole(x, z);
                chunk.allHoles = all;
            }
            out.PushBack(chunk);
        }
}

void TerrainQuadtree::Build(core::Span<TerrainChunk const> chunks, int chunksPerSide)
{
    m_nodes.Clear();
    m_chunks = chunks;
    m_chunksPerSide = chunksPerSide;
    if (chunksPerSide <= 0 || chunks.Size() < usize(chunksPerSide) * usize(chunksPerSide))
        return;
    BuildNode(0, chunksPerSide, 0, chunksPerSide);
}

int TerrainQuadtree::BuildNode(int x0, int x1, int z0, int z1)
{
    int const index = int(m_nodes.Size());
    m_nodes.PushBack(Node{});
    if (x1 - x0 == 1 && z1 - z0 == 1)
    {
        int const chunk = z0 * m_chunksPerSide + x0;
        m_nodes[usize(index)].chunk = chunk;
        m_nodes[usize(index)].bounds = m_chunks[usize(chunk)].bounds;
        return index;
    }
    int const width = x1 - x0;
    int const depth = z1 - z0;
    int const xm = width > 1 ? (x0 + x1) / 2 : x1;
    int const zm = (z0 + z1) / 2;
    int const zRanges[2][2] = {{z0, depth >= 2 ? zm : z1}, {zm, z1}};
    int const ranges = depth >= 2 ? 2 : 1;
    int children[4] = {-1, -1, -1, -1};
    int count = 0;
    for (int r = 0; r < ranges; ++r)
    {
        children[count++] = BuildNode(x0, xm, zRanges[r][0], zRanges[r][1]);
        if (width >= 2)
            children[count++] = BuildNode(xm, x1, zRanges[r][0], zRanges[r][1]);
    }
    // Children were appended after the parent: take the parent anew.
    Node& node = m_nodes[usize(index)];
    node.childCount = count;
    for (int i = 0; i < count; ++i)
    {
        node.children[i] = children[i];
        AABB const& child = m_nodes[usize(children[i])].bounds;
        node.bounds.min = {core::Min(node.bounds.min.x, child.min.x), core::Min(node.bounds.min.y, child.min.y),
                           core::Min(node.bounds.min.z, child.min.z)};
        node.bounds.max = {core::Max(node.bounds.max.x, child.max.x), core::Max(node.bounds.max.y, child.max.y),
                           core::Max(node.bounds.max.z, child.max.z)};
    }
    return index;
}

void TerrainQuadtree::Cull(core::BoundingFrustum const& frustum, core::Array<int>& visible) const
{
    CullNodes(Nodes(), frustum, visible);
}

void TerrainQuadtree::CullNodes(core::Span<Node const> nodes, core::BoundingFrustum const& frustum,
                                core::Array<int>& visible)
{
    visible.Clear();
    if (!nodes.IsEmpty())
        CullNodeIn(nodes, 0, frustum, visible);
}

namespace
{

// Depth-first as the containment test would go, but a plane that a node lies
// wholly inside of is not tested again below it: its descendants lie inside
// it too, so the visible list is the same. Each visible leaf's chunk goes to
// `visit` as it is found.
template <typename Visit>
void CullMasked(core::Span<TerrainQuadtree::Node const> nodes, int index, core::Plane const (&planes)[6],
                unsigned mask, Visit& visit)
{
    TerrainQuadtree::Node const& node = nodes[usize(index)];
    core::AABB const& box = node.bounds;
    for (unsigned i = 0; i < 6; ++i)
    {
        if ((mask & (1u << i)) == 0)
            continue;
        core::Plane const& plane = planes[i];
        core::Float3 const nearest{plane.normal.x >= 0.0f ? box.min.x : box.max.x,
                                   plane.normal.y >= 0.0f ? box.min.y : box.max.y,
                                   plane.normal.z >= 0.0f ? box.min.z : box.max.z};
        if (plane.SignedDistance(nearest) > 0.0f)
            return;
        core::Float3 const farthest{plane.normal.x >= 0.0f ? box.max.x : box.min.x,
                                    plane.normal.y >= 0.0f ? box.max.y : box.min.y,
                                    plane.normal.z >= 0.0f ? box.max.z : box.min.z};
        if (plane.SignedDistance(farthest) < 0.0f)
            mask &= ~(1u << i);
    }
    if (node.childCount == 0)
    {
        visit(node.chunk);
        return;
    }
    for (int i = 0; i < node.childCount; ++i)
        CullMasked(nodes, node.children[i], planes, mask, visit);
}

// Room for four more elements at the end of `out`, its buffer doubling as
// pushes grow it; null when the allocation failed.
template <typename T>
T* AppendFour(core::Array<T>& out)
{
    usize const size = out.Size();
    usize const capacity = out.Capacity();
    if (size + 4 > capacity) [[unlikely]]
    {
        usize const doubled = capacity == 0 ? 8 : capacity * 2;
        out.Reserve(doubled > size + 4 ? doubled : size + 4);
        if (size + 4 > out.Capacity())
            return nullptr;
    }
    return out.AppendUninitialized(4);
}

// The cull's visible chunks as a list of their indices.
struct CollectChunks
{
    core::Array<int>& visible;

    void operator()(int chunk) { visible.PushBack(chunk); }
    void Four(int a, int b, int c, int d)
    {
        int* const slot = AppendFour(visible);
        if (slot == nullptr) [[unlikely]]
        {
            for (int chunk : {a, b, c, d})
                visible.PushBack(chunk);
            return;
        }
        slot[0] = a;
        slot[1] = b;
        slot[2] = c;
        slot[3] = d;
    }
};

// The cull's visible chunks as draws whose levels are yet to come, and
// whether any chunk index lies outside the chunks.
struct CollectDraws
{
    core::Span<TerrainChunk const> chunks;
    core::Array<ChunkDraw>& out;
    bool stray = false;

    void operator()(int chunk)
    {
        FOUNDATION_ASSERT(usize(chunk) < chunks.Size());
        stray |= usize(chunk) >= chunks.Size();
        out.PushBack({chunk, 0});
    }
    void Four(int a, int b, int c, int d)
    {
        usize const size = chunks.Size();
        if ((usize(a) >= size) | (usize(b) >= size) | (usize(c) >= size) | (usize(d) >= size)) [[unlikely]]
        {
            FOUNDATION_ASSERT(usize(a) < size);
            FOUNDATION_ASSERT(usize(b) < size);
            FOUNDATION_ASSERT(usize(c) < size);
            FOUNDATION_ASSERT(usize(d) < size);
            stray = true;
        }
        ChunkDraw* const slot = AppendFour(out);
        if (slot == nullptr) [[unlikely]]
        {
            for (int chunk : {a, b, c, d})
                out.PushBack({chunk, 0});
            return;
        }
        slot[0] = {a, 0};
        slot[1] = {b, 0};
        slot[2] = {c, 0};
        slot[3] = {d, 0};
    }
};

#if defined(__SSE2__)
// The same walk with a node's children tested together, one child a lane:
// each plane's nearest and farthest corners are picked by its normal's signs
// (the same for every lane) and each lane sums as Plane::SignedDistance
// does, so every distance has the one-at-a-time test's bits. The node given
// is already known not to be outside.
class ChildCuller
{
public:
    explicit ChildCuller(core::Plane const (&planes)[6]) noexcept
    {
        for (int i = 0; i < 6; ++i)
        {
            core::Plane const& plane = planes[i];
            Lanes& lanes = m_planes[i];
            lanes.nx = _mm_set1_ps(plane.normal.x);
            lanes.ny = _mm_set1_ps(plane.normal.y);
            lanes.nz = _mm_set1_ps(plane.normal.z);
            lanes.d = _mm_set1_ps(plane.d);
            // A NaN component picks the maximum for the nearest corner, as
            // the comparison does one at a time.
            lanes.minX = plane.normal.x >= 0.0f;
            lanes.minY = plane.normal.y >= 0.0f;
            lanes.minZ = plane.normal.z >= 0.0f;
        }
    }

    template <typename Visit>
    void Walk(core::Span<TerrainQuadtree::Node const> nodes, int index, unsigned mask, Visit& visit) const
    {
        TerrainQuadtree::Node const& node = nodes[usize(index)];
        int const count = node.childCount;
        if (count == 0)
        {
            visit(node.chunk);
            return;
        }
        if (mask == 0)
        {
            Inside(nodes, node, visit);
            return;
        }
        // Lanes past the children repeat the first; their answers are not read.
        TerrainQuadtree::Node const* child[4];
        for (int i = 0; i < 4; ++i)
            child[i] = &nodes[usize(node.children[i < count ? i : 0])];
        unsigned outside = 0;
        unsigned inside[6] = {};
        Classify(child, mask, outside, inside);
        for (int c = 0; c < count; ++c)
        {
            if ((outside >> c) & 1u)
                continue;
            TerrainQuadtree::Node const& next = *child[c];
            if (next.childCount == 0)
            {
                visit(next.chunk);
                continue;
            }
            Walk(nodes, node.children[c], ChildMask(mask, inside, c), visit);
        }
    }

    // The leaves below `node`, which is inside every plane: so is everything
    // below it. Leaves are taken here rather than a call each, and a child
    // of four leaves, most of the walk's leaves, without a call at all.
    template <typename Visit>
    static void Inside(core::Span<TerrainQuadtree::Node const> nodes, TerrainQuadtree::Node const& node, Visit& visit)
    {
        if (FourLeaves(nodes, node, visit))
            return;
        for (int i = 0; i < node.childCount; ++i)
        {
            TerrainQuadtree::Node const& next = nodes[usize(node.children[i])];
            if (next.childCount == 0)
                visit(next.chunk);
            else if (!FourLeaves(nodes, next, visit))
                Inside(nodes, next, visit);
        }
    }

    // Whether `node` has four children, all leaves; they are visited at once.
    template <typename Visit>
    static bool FourLeaves(core::Span<TerrainQuadtree::Node const> nodes, TerrainQuadtree::Node const& node,
                           Visit& visit)
    {
        if (node.childCount != 4)
            return false;
        usize const a = usize(node.children[0]);
        usize const b = usize(node.children[1]);
        usize const c = usize(node.children[2]);
        usize const d = usize(node.children[3]);
        usize const size = nodes.Size();
        if (!((a < size) & (b < size) & (c < size) & (d < size)))
            return false;
        TerrainQuadtree::Node const* const base = nodes.Data();
        if ((base[a].childCount | base[b].childCount | base[c].childCount | base[d].childCount) != 0)
            return false;
        visit.Four(base[a].chunk, base[b].chunk, base[c].chunk, base[d].chunk);
        return true;
    }

    // The lanes of the four boxes outside a plane of `mask`, and per plane
    // the lanes wholly inside it.
    void Classify(TerrainQuadtree::Node const* const (&child)[4], unsigned mask, unsigned& outside,
                  unsigned (&inside)[6]) const noexcept
    {
        // Each child's box is min.x .. max.z from its start.
        __m128 r0 = _mm_loadu_ps(&child[0]->bounds.min.x);
        __m128 r1 = _mm_loadu_ps(&child[1]->bounds.min.x);
        __m128 r2 = _mm_loadu_ps(&child[2]->bounds.min.x);
        __m128 r3 = _mm_loadu_ps(&child[3]->bounds.min.x);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        __m128 const minX = r0, minY = r1, minZ = r2, maxX = r3;
        __m128 s0 = _mm_loadu_ps(&child[0]->bounds.max.y);
        __m128 s1 = _mm_loadu_ps(&child[1]->bounds.max.y);
        __m128 s2 = _mm_loadu_ps(&child[2]->bounds.max.y);
        __m128 s3 = _mm_loadu_ps(&child[3]->bounds.max.y);
        _MM_TRANSPOSE4_PS(s0, s1, s2, s3);
        __m128 const maxY = s0, maxZ = s1;
        __m128 const zero = _mm_setzero_ps();
        for (unsigned bits = mask; bits != 0; bits &= bits - 1)
        {
            unsigned const i = unsigned(__builtin_ctz(bits));
            Lanes const& plane = m_planes[i];
            __m128 const nearX = plane.minX ? minX : maxX;
            __m128 const nearY = plane.minY ? minY : maxY;
            __m128 const nearZ = plane.minZ ? minZ : maxZ;
            __m128 const farX = plane.minX ? maxX : minX;
            __m128 const farY = plane.minY ? maxY : minY;
            __m128 const farZ = plane.minZ ? maxZ : minZ;
            __m128 const nearest = _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(plane.nx, nearX), _mm_mul_ps(plane.ny, nearY)),
                           _mm_mul_ps(plane.nz, nearZ)),
                plane.d);
            __m128 const farthest = _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(plane.nx, farX), _mm_mul_ps(plane.ny, farY)),
                           _mm_mul_ps(plane.nz, farZ)),
                plane.d);
            outside |= unsigned(_mm_movemask_ps(_mm_cmpgt_ps(nearest, zero)));
            inside[i] = unsigned(_mm_movemask_ps(_mm_cmplt_ps(farthest, zero)));
        }
    }

    // The planes of `mask` lane `c` is not wholly inside of.
    static unsigned ChildMask(unsigned mask, unsigned const (&inside)[6], int c) noexcept
    {
        for (unsigned i = 0; i < 6; ++i)
            mask &= ~(((inside[i] >> c) & 1u) << i);
        return mask;
    }

private:
    struct Lanes
    {
        __m128 nx, ny, nz, d;
        bool minX, minY, minZ;
    };
    Lanes m_planes[6];
};
#endif

#if defined(__SSE2__)
// The root as a one-node walk, one plane at a time: whether it is outside,
// and the planes it is not wholly inside of.
inline bool RootOutside(TerrainQuadtree::Node const& root, core::Plane const (&planes)[6], unsigned& mask)
{
    bool outside = false;
    mask = 0x3Fu;
    for (unsigned i = 0; i < 6 && !outside; ++i)
    {
        core::Plane const& plane = planes[i];
        core::AABB const& box = root.bounds;
        core::Float3 const nearest{plane.normal.x >= 0.0f ? box.min.x : box.max.x,
                                   plane.normal.y >= 0.0f ? box.min.y : box.max.y,
                                   plane.normal.z >= 0.0f ? box.min.z : box.max.z};
        core::Float3 const farthest{plane.normal.x >= 0.0f ? box.max.x : box.min.x,
                                    plane.normal.y >= 0.0f ? box.max.y : box.min.y,
                                    plane.normal.z >= 0.0f ? box.max.z : box.min.z};
        outside = plane.SignedDistance(nearest) > 0.0f;
        if (plane.SignedDistance(farthest) < 0.0f)
            mask &= ~(1u << i);
    }
    return outside;
}
#endif

// From the root: its own test one plane at a time, then its children
// together where the registers allow.
template <typename Visit>
void CullFrom(core::Span<TerrainQuadtree::Node const> nodes, int index, core::Plane const (&planes)[6], Visit& visit)
{
#if defined(__SSE2__)
    unsigned mask = 0;
    if (!RootOutside(nodes[usize(index)], planes, mask))
        ChildCuller(planes).Walk(nodes, index, mask, visit);
#else
    CullMasked(nodes, index, planes, 0x3Fu, visit);
#endif
}

// SelectChunkLod with what stays the same across a frame's chunks taken once.
// Levels of descending thresholds are counted without a branch (the first
// threshold a size reaches is the number of those above it): chunks found
// one after another land on different levels, and the search's branch
// mispredicted often.
class ChunkLodSelector
{
public:
    ChunkLodSelector(core::Float4x4 const& world, core::Float4x4 const& view, core::Float4x4 const& projection,
                     core::Span<float const> thresholds, float lodBias)
        : m_world(world), m_view(view), m_scale(projection(1, 1)), m_perspective(projection(3, 3) == 0.0f),
          m_biased(lodBias != 0.0f), m_bias(m_biased ? std::exp2(-lodBias) : 1.0f), m_thresholds(thresholds)
    {
        for (usize i = 1; i + 1 < thresholds.Size() && m_descending; ++i)
            m_descending = thresholds[i] >= thresholds[i + 1];
    }

    u32 operator()(TerrainChunk const& chunk) const
    {
        core::Float3 const centre = chunk.bounds.Center();
        float const radius = core::Length(chunk.bounds.Extents());
        float size = m_scale * radius;
        if (m_perspective)
        {
            core::Float3 const viewPoint = core::TransformPoint(core::TransformPoint(centre, m_world), m_view);
            float const depth = core::Max(-viewPoint.z, 0.001f);
            size /= depth;
        }
        if (m_biased)
            size *= m_bias;
        usize const n = m_thresholds.Size();
        if (n < 2)
            return 0;
        if (m_descending && !std::isnan(size))
        {
            u32 level = 0;
            for (usize i = 1; i < n; ++i)
                level += size < m_thresholds[i] ? 1u : 0u;
            return level;
        }
        for (usize i = 0; i + 1 < n; ++i)
            if (size >= m_thresholds[i + 1])
                return u32(i);
        return u32(n - 1);
    }

    // Whether Lanes gives the levels: thresholds that descend, at least two.
    bool HasLanes() const noexcept { return m_descending && m_thresholds.Size() >= 2; }

    // The level of every draw's chunk, four at a time where Lanes can.
    // `inRange`: every draw's chunk is known to lie in `chunks`.
    void Levels(core::Span<TerrainChunk const> chunks, core::Array<ChunkDraw>& draws, bool inRange) const
    {
        usize i = 0;
#if defined(__SSE2__)
        if (HasLanes())
        {
            auto const run = [&](auto compares)
            {
                constexpr usize kCompares = decltype(compares)::value;
                usize start = 0;
#if defined(QUORAVEL_TERRAIN_WIDE_LEVELS)
                if (HasWideRegisters())
                    start = inRange ? WideLevels<kCompares, false>(chunks, draws)
                                    : WideLevels<kCompares, true>(chunks, draws);
#endif
                i = inRange ? LaneLevels<kCompares, false>(chunks, draws, start)
                            : LaneLevels<kCompares, true>(chunks, draws, start);
            };
            switch (m_thresholds.Size() - 1)
            {
            case 1: run(std::integral_constant<usize, 1>{}); break;
            case 2: run(std::integral_constant<usize, 2>{}); break;
            case 3: run(std::integral_constant<usize, 3>{}); break;
            case 4: run(std::integral_constant<usize, 4>{}); break;
            case 5: run(std::integral_constant<usize, 5>{}); break;
            case 6: run(std::integral_constant<usize, 6>{}); break;
            case 7: run(std::integral_constant<usize, 7>{}); break;
            case 8: run(std::integral_constant<usize, 8>{}); break;
            default: run(std::integral_constant<usize, 0>{}); break;
            }
        }
#endif
        for (; i < draws.Size(); ++i)
            draws[i].lod = (*this)(chunks[usize(draws[i].chunk)]);
    }

#if defined(__SSE2__)
    // Four chunks' levels at once where HasLanes(): the same operations in
    // the same order as one at a time, so every level is the same. With the
    // count of thresholds past the first known (at most eight) the
    // comparisons unroll; kCompares 0 counts them at run time.
    template <usize kCompares>
    class Lanes
    {
    public:
        explicit Lanes(ChunkLodSelector const& select) noexcept
            : m_select(select), m_perspective(select.m_perspective), m_biased(select.m_biased)
        {
            usize const n = select.m_thresholds.Size();
            float const* const w = select.m_world.m;
            float const* const v = select.m_view.m;
            // Column j of the world matrix as its rows' x, y, z and the
            // translation.
            for (int j = 0; j < 3; ++j)
                for (int r = 0; r < 4; ++r)
                {
                    m_world[j][r] = _mm_set1_ps(w[r * 4 + j]);
                    m_identity = m_identity && w[r * 4 + j] == (r == j ? 1.0f : 0.0f);
                }
            m_viewZ[0] = _mm_set1_ps(v[2]);
            m_viewZ[1] = _mm_set1_ps(v[6]);
            m_viewZ[2] = _mm_set1_ps(v[10]);
            m_viewZ[3] = _mm_set1_ps(v[14]);
            m_shared = n - 1 < 8 ? n - 1 : 8;
            for (usize k = 0; k < m_shared; ++k)
                m_thresholds[k] = _mm_set1_ps(select.m_thresholds[k + 1]);
            m_scale = _mm_set1_ps(select.m_scale);
            m_bias = _mm_set1_ps(select.m_bias);
            m_last = _mm_set1_epi32(static_cast<int>(n - 1));
        }

        __m128i operator()(core::AABB const& a, core::AABB const& b, core::AABB const& c,
                           core::AABB const& d) const noexcept
        {
            __m128 const half = _mm_set1_ps(0.5f);
            // Each box is min.x .. max.z from its start: its first four
            // floats and its last two, turned into lanes.
            __m128 minX = _mm_loadu_ps(&a.min.x);
            __m128 minY = _mm_loadu_ps(&b.min.x);
            __m128 minZ = _mm_loadu_ps(&c.min.x);
            __m128 maxX = _mm_loadu_ps(&d.min.x);
            _MM_TRANSPOSE4_PS(minX, minY, minZ, maxX);
            auto const tail = [](core::AABB const& box)
            { return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<__m128i const*>(&box.max.y))); };
            __m128 const ab = _mm_unpacklo_ps(tail(a), tail(b));
            __m128 const cd = _mm_unpacklo_ps(tail(c), tail(d));
            __m128 const maxY = _mm_movelh_ps(ab, cd);
            __m128 const maxZ = _mm_movehl_ps(cd, ab);
            __m128 const ex = _mm_mul_ps(_mm_sub_ps(maxX, minX), half);
            __m128 const ey = _mm_mul_ps(_mm_sub_ps(maxY, minY), half);
            __m128 const ez = _mm_mul_ps(_mm_sub_ps(maxZ, minZ), half);
            __m128 const radius =
                _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey)), _mm_mul_ps(ez, ez)));
            __m128 size = _mm_mul_ps(m_scale, radius);
            if (m_perspective)
            {
                __m128 const cx = _mm_mul_ps(_mm_add_ps(minX, maxX), half);
                __m128 const cy = _mm_mul_ps(_mm_add_ps(minY, maxY), half);
                __m128 const cz = _mm_mul_ps(_mm_add_ps(minZ, maxZ), half);
                auto const dot = [](__m128 x, __m128 y, __m128 z, __m128 const* e) {
                    return _mm_add_ps(
                        _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, e[0]), _mm_mul_ps(y, e[1])), _mm_mul_ps(z, e[2])), e[3]);
                };
                __m128 wx, wy, wz;
                if (m_identity)
                {
                    // x * 1 + y * 0 + z * 0 + 0 is x but for the sign of a
                    // zero (which no later step keeps), or NaN where y or z
                    // is not finite: their products with zero carry that.
                    __m128 const zero = _mm_setzero_ps();
                    __m128 const zx = _mm_mul_ps(cx, zero);
                    __m128 const zy = _mm_mul_ps(cy, zero);
                    __m128 const zz = _mm_mul_ps(cz, zero);
                    wx = _mm_add_ps(cx, _mm_add_ps(zy, zz));
                    wy = _mm_add_ps(cy, _mm_add_ps(zx, zz));
                    wz = _mm_add_ps(cz, _mm_add_ps(zx, zy));
                }
                else
                {
                    wx = dot(cx, cy, cz, m_world[0]);
                    wy = dot(cx, cy, cz, m_world[1]);
                    wz = dot(cx, cy, cz, m_world[2]);
                }
                __m128 const ahead = _mm_xor_ps(dot(wx, wy, wz, m_viewZ), _mm_set1_ps(-0.0f));
                // Max(ahead, 0.001): the larger unless ahead is below, NaN kept.
                __m128 const nearest = _mm_set1_ps(0.001f);
                __m128 const below = _mm_cmplt_ps(ahead, nearest);
                __m128 const depth = _mm_or_ps(_mm_and_ps(below, nearest), _mm_andnot_ps(below, ahead));
                size = _mm_div_ps(size, depth);
            }
            if (m_biased)
                size = _mm_mul_ps(size, m_bias);
            __m128i level = _mm_setzero_si128();
            if constexpr (kCompares != 0)
            {
                for (usize k = 0; k < kCompares; ++k)
                    level = _mm_sub_epi32(level, _mm_castps_si128(_mm_cmplt_ps(size, m_thresholds[k])));
            }
            else
            {
                core::Span<float const> const thresholds = m_select.m_thresholds;
                for (usize k = 0; k < m_shared; ++k)
                    level = _mm_sub_epi32(level, _mm_castps_si128(_mm_cmplt_ps(size, m_thresholds[k])));
                for (usize k = m_shared + 1; k < thresholds.Size(); ++k)
                    level = _mm_sub_epi32(level, _mm_castps_si128(_mm_cmplt_ps(size, _mm_set1_ps(thresholds[k]))));
            }
            // A NaN size reaches no threshold: the last level.
            __m128i const unordered = _mm_castps_si128(_mm_cmpunord_ps(size, size));
            return _mm_or_si128(_mm_and_si128(unordered, m_last), _mm_andnot_si128(unordered, level));
        }

    private:
        ChunkLodSelector const& m_select;
        __m128 m_world[3][4];
        __m128 m_viewZ[4];
        __m128 m_thresholds[8];
        __m128 m_scale, m_bias;
        __m128i m_last;
        usize m_shared = 0;
        // The world matrix's first three columns are the identity's (zeros
        // of either sign).
        bool m_identity = true;
        bool m_perspective;
        bool m_biased;
    };

    // The levels of the draws from `start` (a multiple of four) in whole
    // groups of four; the count of draws with levels after them.
    template <usize kCompares, bool kChecked>
    usize LaneLevels(core::Span<TerrainChunk const> chunks, core::Array<ChunkDraw>& draws, usize start) const
    {
        Lanes<kCompares> const lanes(*this);
        usize const groups = draws.Size() / 4 * 4;
        ChunkDraw* const data = draws.Data();
        TerrainChunk const* const base = chunks.Data();
        usize const chunkCount = chunks.Size();
        for (usize i = start; i < groups; i += 4)
        {
            usize const ia = usize(data[i].chunk);
            usize const ib = usize(data[i + 1].chunk);
            usize const ic = usize(data[i + 2].chunk);
            usize const id = usize(data[i + 3].chunk);
            if (kChecked &&
                ((ia >= chunkCount) | (ib >= chunkCount) | (ic >= chunkCount) | (id >= chunkCount))) [[unlikely]]
            {
                // What Span's checked index gives, one at a time.
                for (usize k = 0; k < 4; ++k)
                    data[i + k].lod = (*this)(chunks[usize(data[i + k].chunk)]);
                continue;
            }
            __m128i const level = lanes(base[ia].bounds, base[ib].bounds, base[ic].bounds, base[id].bounds);
            // The draws are (chunk, level) pairs: their chunks kept, the levels laid between.
            __m128i* const pairs = reinterpret_cast<__m128i*>(data + i);
            __m128 const first = _mm_loadu_ps(reinterpret_cast<float const*>(pairs));
            __m128 const second = _mm_loadu_ps(reinterpret_cast<float const*>(pairs + 1));
            __m128i const indices = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
            _mm_storeu_si128(pairs, _mm_unpacklo_epi32(indices, level));
            _mm_storeu_si128(pairs + 1, _mm_unpackhi_epi32(indices, level));
        }
        return groups;
    }

#if defined(QUORAVEL_TERRAIN_WIDE_LEVELS)
    static bool HasWideRegisters() noexcept
    {
        static bool const wide = __builtin_cpu_supports("avx2");
        return wide;
    }

    // Lanes' operations eight chunks at a time, where the processor has the
    // registers: the same operations in the same order, each lane's as one
    // at a time, and no fused multiply-add. The draws from the first group
    // holding a chunk outside the chunks on are left to the four-lane pass;
    // the count of draws with levels is returned.
    template <usize kCompares, bool kChecked>
    [[gnu::target("avx2"), gnu::noinline]] usize WideLevels(core::Span<TerrainChunk const> chunks,
                                                            core::Array<ChunkDraw>& draws) const
    {
        usize const n = m_thresholds.Size();
        float const* const w = m_world.m;
        float const* const v = m_view.m;
        // Column j of the world matrix as its rows' x, y, z and the translation.
        __m256 world[3][4];
        bool identity = true;
        for (int j = 0; j < 3; ++j)
            for (int r = 0; r < 4; ++r)
            {
                world[j][r] = _mm256_set1_ps(w[r * 4 + j]);
                identity = identity && w[r * 4 + j] == (r == j ? 1.0f : 0.0f);
            }
        __m256 const viewZ[4] = {_mm256_set1_ps(v[2]), _mm256_set1_ps(v[6]), _mm256_set1_ps(v[10]),
                                 _mm256_set1_ps(v[14])};
        usize const shared = n - 1 < 8 ? n - 1 : 8;
        __m256 thresholds[8];
        for (usize k = 0; k < shared; ++k)
            thresholds[k] = _mm256_set1_ps(m_thresholds[k + 1]);
        __m256 const half = _mm256_set1_ps(0.5f);
        __m256 const nearest = _mm256_set1_ps(0.001f);
        __m256 const sign = _mm256_set1_ps(-0.0f);
        __m256 const scale = _mm256_set1_ps(m_scale);
        __m256 const bias = _mm256_set1_ps(m_bias);
        __m256 const zero = _mm256_setzero_ps();
        __m256i const last = _mm256_set1_epi32(static_cast<int>(n - 1));
        bool const perspective = m_perspective;
        bool const biased = m_biased;
        usize const groups = draws.Size() / 8 * 8;
        ChunkDraw* const data = draws.Data();
        TerrainChunk const* const base = chunks.Data();
        usize const chunkCount = chunks.Size();
        usize i = 0;
        for (; i < groups; i += 8)
        {
            usize index[8];
            bool stray = false;
            for (usize k = 0; k < 8; ++k)
            {
                index[k] = usize(data[i + k].chunk);
                stray |= index[k] >= chunkCount;
            }
            if (kChecked && stray) [[unlikely]]
                break;
            // Row k holds chunk k's box in its low half and chunk k + 4's in
            // its high one: min.x .. max.x, then max.y and max.z.
            __m256 rows[4];
            __m256 tails[4];
            for (usize k = 0; k < 4; ++k)
            {
                core::AABB const& low = base[index[k]].bounds;
                core::AABB const& high = base[index[k + 4]].bounds;
                rows[k] = _mm256_set_m128(_mm_loadu_ps(&high.min.x), _mm_loadu_ps(&low.min.x));
                tails[k] =
                    _mm256_set_m128(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<__m128i const*>(&high.max.y))),
                                    _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<__m128i const*>(&low.max.y))));
            }
            __m256 const t0 = _mm256_unpacklo_ps(rows[0], rows[1]);
            __m256 const t1 = _mm256_unpackhi_ps(rows[0], rows[1]);
            __m256 const t2 = _mm256_unpacklo_ps(rows[2], rows[3]);
            __m256 const t3 = _mm256_unpackhi_ps(rows[2], rows[3]);
            __m256 const minX = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
            __m256 const minY = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
            __m256 const minZ = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
            __m256 const maxX = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
            __m256 const ab = _mm256_unpacklo_ps(tails[0], tails[1]);
            __m256 const cd = _mm256_unpacklo_ps(tails[2], tails[3]);
            __m256 const maxY = _mm256_shuffle_ps(ab, cd, _MM_SHUFFLE(1, 0, 1, 0));
            __m256 const maxZ = _mm256_shuffle_ps(ab, cd, _MM_SHUFFLE(3, 2, 3, 2));

            __m256 const ex = _mm256_mul_ps(_mm256_sub_ps(maxX, minX), half);
            __m256 const ey = _mm256_mul_ps(_mm256_sub_ps(maxY, minY), half);
            __m256 const ez = _mm256_mul_ps(_mm256_sub_ps(maxZ, minZ), half);
            __m256 const radius = _mm256_sqrt_ps(
                _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(ex, ex), _mm256_mul_ps(ey, ey)), _mm256_mul_ps(ez, ez)));
            __m256 size = _mm256_mul_ps(scale, radius);
            if (perspective)
            {
                __m256 const cx = _mm256_mul_ps(_mm256_add_ps(minX, maxX), half);
                __m256 const cy = _mm256_mul_ps(_mm256_add_ps(minY, maxY), half);
                __m256 const cz = _mm256_mul_ps(_mm256_add_ps(minZ, maxZ), half);
                __m256 wx, wy, wz;
                if (identity)
                {
                    // As Lanes: the zeros' products carry a NaN of y or z.
                    __m256 const zx = _mm256_mul_ps(cx, zero);
                    __m256 const zy = _mm256_mul_ps(cy, zero);
                    __m256 const zz = _mm256_mul_ps(cz, zero);
                    wx = _mm256_add_ps(cx, _mm256_add_ps(zy, zz));
                    wy = _mm256_add_ps(cy, _mm256_add_ps(zx, zz));
                    wz = _mm256_add_ps(cz, _mm256_add_ps(zx, zy));
                }
                else
                {
                    __m256 const(&e0)[4] = world[0];
                    __m256 const(&e1)[4] = world[1];
                    __m256 const(&e2)[4] = world[2];
                    wx = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(cx, e0[0]), _mm256_mul_ps(cy, e0[1])),
                                                     _mm256_mul_ps(cz, e0[2])),
                                       e0[3]);
                    wy = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(cx, e1[0]), _mm256_mul_ps(cy, e1[1])),
                                                     _mm256_mul_ps(cz, e1[2])),
                                       e1[3]);
                    wz = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(cx, e2[0]), _mm256_mul_ps(cy, e2[1])),
                                                     _mm256_mul_ps(cz, e2[2])),
                                       e2[3]);
                }
                __m256 const along =
                    _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(wx, viewZ[0]), _mm256_mul_ps(wy, viewZ[1])),
                                                _mm256_mul_ps(wz, viewZ[2])),
                                  viewZ[3]);
                __m256 const ahead = _mm256_xor_ps(along, sign);
                // Max(ahead, 0.001): the larger unless ahead is below, NaN kept.
                __m256 const below = _mm256_cmp_ps(ahead, nearest, _CMP_LT_OS);
                __m256 const depth = _mm256_or_ps(_mm256_and_ps(below, nearest), _mm256_andnot_ps(below, ahead));
                size = _mm256_div_ps(size, depth);
            }
            if (biased)
                size = _mm256_mul_ps(size, bias);
            __m256i level = _mm256_setzero_si256();
            if constexpr (kCompares != 0)
            {
                for (usize k = 0; k < kCompares; ++k)
                    level =
                        _mm256_sub_epi32(level, _mm256_castps_si256(_mm256_cmp_ps(size, thresholds[k], _CMP_LT_OS)));
            }
            else
            {
                for (usize k = 0; k < shared; ++k)
                    level =
                        _mm256_sub_epi32(level, _mm256_castps_si256(_mm256_cmp_ps(size, thresholds[k], _CMP_LT_OS)));
                for (usize k = shared + 1; k < n; ++k)
                    level = _mm256_sub_epi32(
                        level, _mm256_castps_si256(_mm256_cmp_ps(size, _mm256_set1_ps(m_thresholds[k]), _CMP_LT_OS)));
            }
            // A NaN size reaches no threshold: the last level.
            __m256i const unordered = _mm256_castps_si256(_mm256_cmp_ps(size, size, _CMP_UNORD_Q));
            level = _mm256_or_si256(_mm256_and_si256(unordered, last), _mm256_andnot_si256(unordered, level));
            // The draws are (chunk, level) pairs: their chunks kept, the levels laid between.
            __m128i const halves[2] = {_mm256_castsi256_si128(level), _mm256_extracti128_si256(level, 1)};
            for (usize h = 0; h < 2; ++h)
            {
                __m128i* const pairs = reinterpret_cast<__m128i*>(data + i + 4 * h);
                __m128 const first = _mm_loadu_ps(reinterpret_cast<float const*>(pairs));
                __m128 const second = _mm_loadu_ps(reinterpret_cast<float const*>(pairs + 1));
                __m128i const indices = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
                _mm_storeu_si128(pairs, _mm_unpacklo_epi32(indices, halves[h]));
                _mm_storeu_si128(pairs + 1, _mm_unpackhi_epi32(indices, halves[h]));
            }
        }
        return i;
    }
#endif
#endif

private:
    core::Float4x4 const& m_world;
    core::Float4x4 const& m_view;
    float m_scale;
    bool m_perspective;
    bool m_biased;
    float m_bias;
    core::Span<float const> m_thresholds;
    // NaN thresholds compare as not descending.
    bool m_descending = true;
};

} // namespace

void TerrainQuadtree::CullNodeIn(core::Span<Node const> nodes, int index, core::BoundingFrustum const& frustum,
                                 core::Array<int>& visible)
{
    CollectChunks collect{visible};
    CullFrom(nodes, index, frustum.Planes(), collect);
}

u32 SelectChunkLod(TerrainChunk const& chunk, core::Float4x4 const& world, core::Float4x4 const& view,
                   core::Float4x4 const& projection, core::Span<float const> thresholds, float lodBias)
{
    core::Float3 const centre = chunk.bounds.Center();
    float const radius = core::Length(chunk.bounds.Extents());
    float size = projection(1, 1) * radius;
    if (projection(3, 3) == 0.0f)
    {
        core::Float3 const viewPoint = core::TransformPoint(core::TransformPoint(centre, world), view);
        float const depth = core::Max(-viewPoint.z, 0.001f);
        size /= depth;
    }
    if (lodBias != 0.0f)
        size *= std::exp2(-lodBias);
    usize const n = thresholds.Size();
    if (n < 2)
        return 0;
    for (usize i = 0; i + 1 < n; ++i)
        if (size >= thresholds[i + 1])
            return u32(i);
    return u32(n - 1);
}

void ExtractVisibleChunkDraws(core::Span<TerrainQuadtree::Node const> nodes, core::Span<TerrainChunk const> chunks,
                              core::Float4x4 const& world, core::Float4x4 const& view,
                              core::Float4x4 const& projection, core::BoundingFrustum const& frustum,
                              core::Span<float const> thresholds, float lodBias, core::Array<ChunkDraw>& out)
{
    out.Clear();
    if (nodes.IsEmpty())
        return;
    // The cull writes the draws' chunks straight into `out`, without a list
    // of the visible ones in between; their levels follow in one pass.
    CollectDraws draw{chunks, out};
    CullFrom(nodes, 0, frustum.Planes(), draw);
    ChunkLodSelector const select(world, view, projection, thresholds, lodBias);
    select.Levels(chunks, out, !draw.stray);
}

} // namespace foundation::terrain
