/*
 * Answers height, normal, hole and ray queries over a square grid of samples. Integer access goes
 * through Index() or clamped bounds, so reads past the border repeat the edge. Local positions
 * pass through WorldToGrid() first. GetHeightAt() carries the continuous queries: GetNormalAt()
 * takes differences of it, and MarchRay() compares ray points with it through SignedGap(). Samples
 * and hole flags are parallel arrays, and m_holeCount must match the flags because hole tests
 * return early when it is 0. There is no locking, so writes must not overlap reads on other
 * threads.
 */
#include "Foundation/Heightfield/Heightfield.h"

#include "Foundation/Core/Reflection/TypeBuilder.h"

#include <atomic>
#include <cmath>

namespace foundation::heightfield
{

core::TypeInfo const& Heightfield::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<Heightfield>("Heightfield", "rtti::heightfield", &core::Object::StaticType(), 0);
    return info;
}

u64 Heightfield::NextUid()
{
    static std::atomic<u64> counter{0};
    // fetch_add returns the old value, hence the + 1. Relaxed order is enough, since the ids only
    // have to differ and order no other data.
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

Heightfield::Heightfield() : m_uid(NextUid()) {}

Heightfield::Heightfield(int size, core::Float2 worldSize, float minY, float maxY)
    : m_uid(NextUid()), m_size(size), m_worldSize(worldSize), m_minY(minY), m_maxY(maxY)
{
    // Widened before multiplying: 50000 × 50000 would overflow an int. A size of 0 or less leaves
    // both arrays empty.
    usize const count = size > 0 ? usize(size) * usize(size) : 0;
    m_samples.Resize(count, 0);
    m_holes.Resize(count, 0);
}

// Rows are stored one after another. With size 4, (5, 1) clamps to (3, 1) and gives 1 × 4 + 3 = 7.
// The grid must not be empty, as there is no edge sample to clamp to; callers check that first.
usize Heightfield::Index(int x, int z) const
{
    int const last = m_size - 1;
    int const cx = x < 0 ? 0 : (x > last ? last : x);
    int const cz = z < 0 ? 0 : (z > last ? last : z);
    return usize(cz) * usize(m_size) + usize(cx);
}

u16 Heightfield::GetSample(int x, int z) const
{
    return m_samples.IsEmpty() ? u16(0) : m_samples[Index(x, z)];
}

float Heightfield::GetHeightAtGrid(int x, int z) const
{
    return SampleToWorldY(float(GetSample(x, z)));
}

void Heightfield::SetSample(int x, int z, u16 value)
{
    if (m_samples.IsEmpty())
        return;
    m_samples[Index(x, z)] = value;
}

bool Heightfield::SetHoles(core::Span<u8 const> flags)
{
    if (flags.Size() != m_holes.Size())
        return false;
    // Counted afresh while copying, and any nonzero flag is stored as 0xFF.
    m_holeCount = 0;
    for (usize i = 0; i < flags.Size(); ++i)
    {
        m_holes[i] = flags[i] != 0 ? 0xFF : 0;
        m_holeCount += flags[i] != 0 ? 1 : 0;
    }
    return true;
}

bool Heightfield::IsHole(int x, int z) const
{
    return !m_holes.IsEmpty() && m_holes[Index(x, z)] != 0;
}

void Heightfield::SetHole(int x, int z, bool hole)
{
    if (m_holes.IsEmpty())
        return;
    u8& flag = m_holes[Index(x, z)];
    // Without this, setting the same hole twice would count it twice and m_holeCount would drift
    // from the flags.
    if ((flag != 0) == hole)
        return;
    flag = hole ? 0xFF : 0;
    m_holeCount += hole ? 1 : -1;
}

bool Heightfield::CellHasHole(int cx, int cz) const
{
    // Also covers the empty grid, where Index() may not be used.
    if (m_holeCount == 0)
        return false;
    return m_holes[Index(cx, cz)] != 0 || m_holes[Index(cx + 1, cz)] != 0 || m_holes[Index(cx, cz + 1)] != 0 ||
           m_holes[Index(cx + 1, cz + 1)] != 0;
}

bool Heightfield::BlockHasHole(int x0, int z0, int x1, int z1) const
{
    if (m_holeCount == 0)
        return false;
    int const last = m_size - 1;
    x0 = Clamp(x0, 0, last), z0 = Clamp(z0, 0, last), x1 = Clamp(x1, 0, last), z1 = Clamp(z1, 0, last);
    if (z0 > z1 || x0 > x1)
        return false;
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x)
            if (m_holes[usize(z) * usize(m_size) + usize(x)] != 0)
                return true;
    return false;
}

void Heightfield::CellBounds(int x0, int z0, int x1, int z1, float& minHeight, float& maxHeight) const
{
    if (z0 > z1 || x0 > x1 || m_samples.IsEmpty())
    {
        // The swapped pair is neutral when merged with other bounds by minimum and maximum.
        minHeight = m_maxY;
        maxHeight = m_minY;
        return;
    }
    // Samples beyond the grid read its edge: the clamped block has the same
    // extremes and is never larger than the grid.
    int const last = m_size - 1;
    x0 = Clamp(x0, 0, last), z0 = Clamp(z0, 0, last), x1 = Clamp(x1, 0, last), z1 = Clamp(z1, 0, last);
    // Raw samples are compared and only the two extremes converted, which holds because height
    // rises with the sample value while MaxY is above MinY.
    u16 low = 0xFFFF;
    u16 high = 0;
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x)
        {
            u16 const sample = m_samples[usize(z) * usize(m_size) + usize(x)];
            low = sample < low ? sample : low;
            high = sample > high ? sample : high;
        }
    minHeight = SampleToWorldY(float(low));
    maxHeight = SampleToWorldY(float(high));
}

core::Float2 Heightfield::WorldToGrid(float x, float z) const
{
    // Samples lie on the borders, so n counts cells, not samples. With size 5 and width 100, x =
    // -50, 0 and 50 map to 0, 2 and 4.
    float const n = float(m_size - 1);
    return {(x / m_worldSize.x + 0.5f) * n, (z / m_worldSize.y + 0.5f) * n};
}

core::Float2 Heightfield::GridToWorld(float gx, float gz) const
{
    // The inverse of WorldToGrid(). It needs at least two samples per side, because n is the
    // divisor.
    float const n = float(m_size - 1);
    return {(gx / n - 0.5f) * m_worldSize.x, (gz / n - 0.5f) * m_worldSize.y};
}

namespace
{

// A grid coordinate clamped to [0, hi] as a float, NaN as 0, before any
// conversion to an integer: positions come from files.
float ClampGrid(float g, float hi)
{
    // Negated on purpose: comparisons with NaN are false, so NaN lands here instead of reaching an
    // undefined conversion to int.
    if (!(g > 0.0f))
        return 0.0f;
    return g < hi ? g : hi;
}

bool Finite(core::Float3 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

void Heightfield::CellOfLocal(float x, float z, int& cx, int& cz) const
{
    // A side of 5 samples has 4 cells, so the last cell index is size - 2.
    float const lastCell = float(m_size > 2 ? m_size - 2 : 0);
    core::Float2 const grid = WorldToGrid(x, z);
    cx = int(std::floor(ClampGrid(grid.x, lastCell)));
    cz = int(std::floor(ClampGrid(grid.y, lastCell)));
}

u16 Heightfield::WorldYToSample(float y) const
{
    float const range = m_maxY - m_minY;
    if (!(range > 0.0f))
        return 0;
    float const t = (y - m_minY) / range;
    // Catches NaN as well as heights below MinY.
    if (!(t >= 0.0f))
        return 0;
    // With a range of 0 to 100, y = 50 gives 32767.5, which lround takes away from zero to 32768.
    return u16(std::lround(double(t < 1.0f ? t : 1.0f) * 65535.0));
}

float Heightfield::GetHeightAt(float x, float z) const
{
    if (m_size < 1)
        return 0.0f;
    float const n = float(m_size - 1);
    core::Float2 const grid = WorldToGrid(x, z);
    float const gx = ClampGrid(grid.x, n);
    float const gz = ClampGrid(grid.y, n);
    // The cell stops at size - 2 so that a right-hand neighbour exists. On the far edge of a grid
    // of 5, gx = 4 gives ix = 3 and fx = 1, which yields the last sample.
    int const c = m_size > 1 ? m_size - 2 : 0;
    int const ix = Clamp(int(std::floor(gx)), 0, c);
    int const iz = Clamp(int(std::floor(gz)), 0, c);
    float const fx = gx - float(ix);
    float const fz = gz - float(iz);
    float const h00 = float(GetSample(ix, iz));
    float const h10 = float(GetSample(ix + 1, iz));
    float const h01 = float(GetSample(ix, iz + 1));
    float const h11 = float(GetSample(ix + 1, iz + 1));
    // Blends along x in both rows, then between the rows. Corners 0, 100, 200, 300 with fx = 0.5
    // and fz = 0.25 give a = 50, b = 250 and s = 100.
    float const a = h00 + fx * (h10 - h00);
    float const b = h01 + fx * (h11 - h01);
    float const s = a + fz * (b - a);
    return m_minY + (m_maxY - m_minY) * (s / 65535.0f);
}

core::Float3 Heightfield::GetNormalAt(float x, float z) const
{
    if (m_size < 1)
        return {0.0f, 1.0f, 0.0f};
    // A single sample divides by zero here; the check below turns the resulting infinity or NaN
    // into the upright normal.
    float const dx = m_worldSize.x / float(m_size - 1);
    float const dz = m_worldSize.y / float(m_size - 1);
    // A grid without extent has no slope to measure.
    if (!(dx > 0.0f) || !(dz > 0.0f) || !std::isfinite(dx) || !std::isfinite(dz))
        return {0.0f, 1.0f, 0.0f};
    // Negated because the normal leans away from the rise: a height gain of 2 over 2 × dx = 2
    // gives sx = -1.
    float const sx = -(GetHeightAt(x + dx, z) - GetHeightAt(x - dx, z)) / (2.0f * dx);
    float const sz = -(GetHeightAt(x, z + dz) - GetHeightAt(x, z - dz)) / (2.0f * dz);
    return core::Float3{sx, 1.0f, sz} / core::Sqrt(sx * sx + 1.0f + sz * sz);
}

bool Heightfield::ClipToAabb(core::Float3 origin, core::Float3 direction, core::Float3 boxMin, core::Float3 boxMax,
                             float& tNear, float& tFar)
{
    // Starting at 0 ignores whatever lies behind the origin, and an origin inside the box starts
    // there. farT keeps its initial value if no axis limits the ray, which MarchRay() uses to
    // detect a zero direction.
    float nearT = 0.0f;
    float farT = core::kFloatMax;
    float const o[3] = {origin.x, origin.y, origin.z};
    float const d[3] = {direction.x, direction.y, direction.z};
    float const lo[3] = {boxMin.x, boxMin.y, boxMin.z};
    float const hi[3] = {boxMax.x, boxMax.y, boxMax.z};
    for (int axis = 0; axis < 3; ++axis)
    {
        // A ray parallel to this slab is inside it along its whole length or not at all, and
        // dividing by such a small component would be useless.
        if (core::Abs(d[axis]) < 1e-8f)
        {
            if (o[axis] < lo[axis] || o[axis] > hi[axis])
                return false;
            continue;
        }
        float const inverse = 1.0f / d[axis];
        // Origin -5, direction 1 and bounds -2 to 2 give 3 and 7. A negative direction swaps the
        // two, hence the Min and Max below.
        float const t1 = (lo[axis] - o[axis]) * inverse;
        float const t2 = (hi[axis] - o[axis]) * inverse;
        nearT = core::Max(nearT, core::Min(t1, t2));
        farT = core::Min(farT, core::Max(t1, t2));
        if (nearT > farT)
            return false;
    }
    tNear = nearT;
    tFar = farT;
    return true;
}

float Heightfield::SignedGap(core::Float3 origin, core::Float3 direction, float t) const
{
    return (origin.y + direction.y * t) - GetHeightAt(origin.x + direction.x * t, origin.z + direction.z * t);
}

bool Heightfield::HoleAt(core::Float3 origin, core::Float3 direction, float t) const
{
    if (m_holeCount == 0)
        return false;
    int cx = 0;
    int cz = 0;
    CellOfLocal(origin.x + direction.x * t, origin.z + direction.z * t, cx, cz);
    return CellHasHole(cx, cz);
}

bool Heightfield::QueryRay(core::Float3 origin, core::Float3 direction, float& t) const
{
    return MarchRay(origin, direction, t, true);
}

bool Heightfield::QueryRayIgnoringHoles(core::Float3 origin, core::Float3 direction, float& t) const
{
    return MarchRay(origin, direction, t, false);
}

// Clips the ray to the terrain's box, walks it in steps of about half a cell until the gap turns
// from positive to zero or less, then narrows the crossing by bisection.
bool Heightfield::MarchRay(core::Float3 origin, core::Float3 direction, float& t, bool honourHoles) const
{
    if (m_size < 1 || !Finite(origin) || !Finite(direction))
        return false;
    // With unit length, t is a distance.
    direction = core::Normalized(direction);
    float const halfW = m_worldSize.x * 0.5f;
    float const halfD = m_worldSize.y * 0.5f;
    float tNear = 0.0f;
    float tFar = 0.0f;
    if (!ClipToAabb(origin, direction, {-halfW, m_minY, -halfD}, {halfW, m_maxY, halfD}, tNear, tFar))
        return false;
    // A ray that does not move (zero direction) never leaves the box.
    if (!(tFar < core::kFloatMax))
        return false;
    float const half = m_worldSize.x / float(m_size - 1) * 0.5f;
    // The faster of horizontal and vertical motion advances half a cell per step. With half = 1
    // and direction (0.6, -0.8, 0), m is 0.8 and the step 1.25, so the ray drops 1 and moves 0.75
    // sideways.
    float const m = core::Max(core::Sqrt(direction.x * direction.x + direction.z * direction.z), core::Abs(direction.y));
    float const step = m > 1e-6f ? half / m : half;
    if (!(step > 0.0f) || !std::isfinite(step))
        return false;
    bool const holes = honourHoles && m_holeCount != 0;
    auto const holeUnder = [&](float at) { return holes && HoleAt(origin, direction, at); };

    float previousGap = SignedGap(origin, direction, tNear);
    // A ray that enters at or below the surface hits right there, unless over a hole. In that case
    // it has to come out above the surface before it can hit.
    if (previousGap <= 0.0f && !holeUnder(tNear))
    {
        t = tNear;
        return true;
    }
    float previousT = tNear;
    float running = tNear;
    for (;;)
    {
        float const advanced = running + step;
        // Far from the origin a step can vanish in the rounding.
        if (!(advanced > running))
            return false;
        running = advanced;
        // The last probe is pulled back to tFar, so the end of the box is still tested.
        float const at = running < tFar ? running : tFar;
        float const gap = SignedGap(origin, direction, at);
        if (previousGap > 0.0f && gap <= 0.0f)
        {
            // lo stays above the surface and hi on or below it. Twelve halvings shrink the bracket
            // to 1/4096 of its length.
            float lo = previousT;
            float hi = at;
            for (int i = 0; i < 12; ++i)
            {
                float const mid = (lo + hi) * 0.5f;
                if (SignedGap(origin, direction, mid) > 0.0f)
                    lo = mid;
                else
                    hi = mid;
            }
            float const hit = (lo + hi) * 0.5f;
            // A crossing over a hole is dropped and the march goes on beneath the surface; as
            // previousGap is then not positive, only a later crossing from above counts.
            if (!holeUnder(hit))
            {
                t = hit;
                return true;
            }
        }
        if (at >= tFar)
            return false;
        previousGap = gap;
        previousT = at;
    }
}

} // namespace foundation::heightfield
