/*
 * Scatters instances by drawing random candidates and dropping those that fail a layer's rules.
 * ScatterChunk spreads candidates over a chunk's rectangle and filters them by placement share,
 * slope and height; ScatterStamp spreads them over a disc and filters by slope, height, holes,
 * spacing and a caller's test. Both take a candidate's random numbers before testing it, so the
 * order and number of draws are part of the result. Survivors become matrices in ScatterTransform,
 * whose elements 12 and 14 hold the x and z that spacing and erasing read back.
 */
#include "Foundation/Vegetation/Scatter.h"

#include "Foundation/Core/Math/Random.h"
#include "Foundation/Terrain/SplatWeights.h"
#include "Foundation/Vegetation/Resource/VegetationMask.h"

#include <cmath>
#include <cstring>

namespace foundation::vegetation
{

namespace
{

using core::Float3;
using core::Float4x4;

// A layer's ranges in sorted order with the slope limit as a cosine, worked out once per call
// instead of per candidate.
struct ScatterLimits
{
    float scaleMin = 0.0f;
    float scaleMax = 0.0f;
    float heightMin = 0.0f;
    float heightMax = 0.0f;
    float cosMax = 0.0f;
};

ScatterLimits ScatterLimitsOf(ScatterLayer const& layer)
{
    ScatterLimits limits;
    // Either end of a range may be the larger: a scaleRange of (1.2, 0.8) gives 0.8 to 1.2.
    limits.scaleMin = layer.scaleRange.x < layer.scaleRange.y ? layer.scaleRange.x : layer.scaleRange.y;
    limits.scaleMax = layer.scaleRange.x < layer.scaleRange.y ? layer.scaleRange.y : layer.scaleRange.x;
    limits.heightMin = layer.heightRange.x < layer.heightRange.y ? layer.heightRange.x : layer.heightRange.y;
    limits.heightMax = layer.heightRange.x < layer.heightRange.y ? layer.heightRange.y : layer.heightRange.x;
    float const a = layer.maxSlopeDegrees < 0.0f ? 0.0f : (layer.maxSlopeDegrees > 90.0f ? 90.0f : layer.maxSlopeDegrees);
    // The cosine falls as the slope grows, so a candidate is too steep when its normal's y is
    // below this. A limit of 60 degrees gives 0.5, and a normal with y 0.4 fails.
    limits.cosMax = std::cos(a * 0.017453292f);
    return limits;
}

// Square texel lookup shared by the splat share: clamped, NaN as 0.
float ScatterUnit(float value)
{
    // NaN is the one value unequal to itself. It would slip through the clamp below and then be
    // cast to an integer, which is undefined.
    if (!(value == value))
        return 0.0f;
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

float SplatShare(terrain::SplatWeights const& weights, heightfield::Heightfield const& heightfield, u32 layer,
                 float x, float z)
{
    if (weights.IsEmpty())
        return 0.0f;
    core::Float2 const world = heightfield.WorldSize();
    // Positions are centred on the terrain, so half a width is added: on a terrain 1000 wide, x
    // -500 gives 0, x 0 gives 0.5 and x 500 gives 1. The 1e-6 floor avoids a division by zero.
    float const u = ScatterUnit(x / (world.x > 1e-6f ? world.x : 1e-6f) + 0.5f);
    float const v = ScatterUnit(z / (world.y > 1e-6f ? world.y : 1e-6f) + 0.5f);
    i32 column = static_cast<i32>(u * float(weights.Width() - 1) + 0.5f);
    i32 row = static_cast<i32>(v * float(weights.Height() - 1) + 0.5f);
    // Float rounding on a very large map can push the index past the last texel, so it is clamped
    // again as an integer.
    column = column < 0 ? 0 : (column > weights.Width() - 1 ? weights.Width() - 1 : column);
    row = row < 0 ? 0 : (row > weights.Height() - 1 ? weights.Height() - 1 : row);
    // kBaseSplatLayer is a marker and not a layer index, so it must be sorted out before
    // WeightOfLayer is asked.
    u8 const byte = layer == kBaseSplatLayer ? weights.BaseWeight(column, row) : weights.WeightOfLayer(column, row, layer);
    return float(byte) / 255.0f;
}

// Maps the position as SplatShare does, so both shares in a product come from the same spot. No
// clamp is needed here, because ShareAt clamps and reads NaN as 0.
float MaskShare(VegetationMask const& mask, heightfield::Heightfield const& heightfield, u32 plane, float x, float z)
{
    core::Float2 const world = heightfield.WorldSize();
    return mask.ShareAt(plane, x / (world.x > 1e-6f ? world.x : 1e-6f) + 0.5f,
                        z / (world.y > 1e-6f ? world.y : 1e-6f) + 0.5f);
}

Float3 ScatterNormalised(Float3 v)
{
    float const squared = core::LengthSquared(v);
    // A vector shorter than about 1e-6 comes back as zero instead of being divided by almost
    // nothing.
    if (squared <= 1e-12f)
        return {0.0f, 0.0f, 0.0f};
    float const inverse = 1.0f / std::sqrt(squared);
    return {v.x * inverse, v.y * inverse, v.z * inverse};
}

// The scaled x, y and z axes fill the first three groups of four and the position the last. With
// yaw 0 and no alignment the axes are the unit axes.
Float4x4 ScatterTransform(ScatterLayer const& layer, float yaw, Float3 normal, float scale, Float3 position)
{
    float const c = std::cos(yaw);
    float const s = std::sin(yaw);
    Float3 x{c, 0.0f, -s};
    Float3 y{0.0f, 1.0f, 0.0f};
    Float3 z{s, 0.0f, c};
    if (layer.alignToNormal)
    {
        Float3 const n = ScatterNormalised(normal);
        Float3 t = x;
        // Takes away the part of the yaw direction that runs along the normal, leaving the heading
        // within the surface.
        Float3 u = t - n * core::Dot(t, n);
        // When the heading is almost parallel to the normal nothing usable is left, so the other
        // horizontal axis takes over; it is at right angles to the first and cannot be parallel as
        // well.
        if (core::LengthSquared(u) < 1e-8f)
        {
            t = Float3{s, 0.0f, c};
            u = t - n * core::Dot(t, n);
        }
        u = ScatterNormalised(u);
        x = u;
        y = n;
        // The order of the operands keeps the handedness of the unaligned case: (1,0,0) cross
        // (0,1,0) is (0,0,1).
        z = core::Cross(u, n);
    }
    return Float4x4{{x.x * scale, x.y * scale, x.z * scale, 0.0f, y.x * scale, y.y * scale, y.z * scale, 0.0f,
                     z.x * scale, z.y * scale, z.z * scale, 0.0f, position.x, position.y, position.z, 1.0f}};
}

bool ScatterInHole(heightfield::Heightfield const& heightfield, float x, float z)
{
    if (!heightfield.HasHoles())
        return false;
    int cx = 0;
    int cz = 0;
    heightfield.CellOfLocal(x, z, cx, cz);
    return heightfield.CellHasHole(cx, cz);
}

// Carries the running hash from call to call, so the order of the calls matters as much as the
// bytes. The multiplication wraps, which is well defined for unsigned numbers.
void HashBytes(u64& hash, void const* data, core::usize size)
{
    auto const* bytes = static_cast<u8 const*>(data);
    for (core::usize i = 0; i < size; ++i)
    {
        hash ^= bytes[i];
        hash *= 0x100000001b3ull;
    }
}

} // namespace

// Feeds the fields one at a time, since hashing the whole struct would take in padding and the
// drawing fields. Adding, reordering or resizing a field here changes the hash of every layer.
// Floats go in by their bits, so 0.0 and -0.0 hash differently.
u64 LayerScatterHash(ScatterLayer const& layer)
{
    u64 hash = 0xcbf29ce484222325ull;
    // Little-endian machines: the stored bytes are the memory bytes.
    u8 const align = layer.alignToNormal ? 1 : 0;
    HashBytes(hash, &layer.placement, 1);
    HashBytes(hash, &layer.splatLayer, 4);
    HashBytes(hash, &layer.splatThreshold, 4);
    HashBytes(hash, &layer.maskPlane, 4);
    HashBytes(hash, &layer.density, 4);
    HashBytes(hash, &layer.scaleRange.x, 4);
    HashBytes(hash, &layer.scaleRange.y, 4);
    HashBytes(hash, &layer.maxSlopeDegrees, 4);
    HashBytes(hash, &layer.heightRange.x, 4);
    HashBytes(hash, &layer.heightRange.y, 4);
    HashBytes(hash, &align, 1);
    // The cap belongs in the hash because it decides where ScatterChunk stops.
    HashBytes(hash, &layer.maxInstancesPerChunk, 4);
    return hash;
}

float PlacementShareAt(ScatterLayer const& layer, heightfield::Heightfield const& heightfield,
                       terrain::SplatWeights const* weights, VegetationMask const* mask, float x, float z)
{
    // Comes before the switch so that a hole empties Uniform layers too.
    if (ScatterInHole(heightfield, x, z))
        return 0.0f;
    switch (static_cast<VegetationPlacement>(layer.placement))
    {
    case VegetationPlacement::Uniform:
        return 1.0f;
    case VegetationPlacement::Splat:
        return weights != nullptr ? SplatShare(*weights, heightfield, layer.splatLayer, x, z) : 0.0f;
    case VegetationPlacement::Mask:
        return mask != nullptr ? MaskShare(*mask, heightfield, layer.maskPlane, x, z) : 0.0f;
    case VegetationPlacement::SplatTimesMask:
        if (weights == nullptr || mask == nullptr)
            return 0.0f;
        // The shares multiply, so 0.5 of each gives 0.25.
        return SplatShare(*weights, heightfield, layer.splatLayer, x, z) *
               MaskShare(*mask, heightfield, layer.maskPlane, x, z);
    }
    // Reached by stored values without a case, such as 3; a layer like that places nothing in
    // ScatterChunk.
    return 0.0f;
}

// Plans density times area candidates and keeps each with a probability equal to its share. A
// density of 0.5 on a 64 x 64 chunk plans 2048, and a share of 0.25 throughout keeps about 512
// before the slope and height tests.
void ScatterChunk(u64 seed, terrain::TerrainChunk const& chunk, heightfield::Heightfield const& heightfield,
                  terrain::SplatWeights const* weights, VegetationMask const* mask, ScatterLayer const& layer,
                  core::AABB const& meshBounds, ScatterResult& out)
{
    // Every field is reset before the first return, so a reused result never shows an earlier
    // chunk's instances.
    out.instances.Clear();
    out.bounds = chunk.bounds;
    out.candidates = 0;
    out.usedDensity = 0.0f;
    out.capped = false;
    // Non-finite density (a scene file may hold NaN) places nothing.
    if (heightfield.IsEmpty() || !std::isfinite(layer.density) || layer.density <= 0.0f ||
        layer.maxInstancesPerChunk == 0)
        return;
    float const sizeX = chunk.bounds.max.x - chunk.bounds.min.x;
    float const sizeZ = chunk.bounds.max.z - chunk.bounds.min.z;
    float const area = sizeX * sizeZ;
    if (!std::isfinite(area) || area <= 0.0f)
        return;
    float const planned = layer.density * area;
    // Limits the count while it is still a float, as casting a value too large for u32 is
    // undefined. Adding 0.5 rounds, so a plan of 0.4 gives no candidates.
    out.candidates = static_cast<u32>((planned < float(kMaxScatterCandidates) ? planned : float(kMaxScatterCandidates)) + 0.5f);
    out.usedDensity = layer.density;
    if (out.candidates == 0)
        return;
    ScatterLimits const limits = ScatterLimitsOf(layer);
    core::Random random(seed, kScatterStream);
    // A candidate adds at most one instance and the loop stops at the cap, so the smaller number
    // is enough room.
    u32 const reserve = layer.maxInstancesPerChunk < out.candidates ? layer.maxInstancesPerChunk : out.candidates;
    if (out.instances.Capacity() < reserve)
        out.instances.Reserve(reserve);
    bool const splat = layer.placement == u8(VegetationPlacement::Splat) ||
                       layer.placement == u8(VegetationPlacement::SplatTimesMask);
    for (u32 i = 0; i < out.candidates; ++i)
    {
        // Tested before a candidate is drawn, so a chunk that fills on its very last candidate
        // does not count as capped. When capped, candidates becomes the number tried and
        // usedDensity the cap over the area: 512 on 4096 gives 0.125.
        if (out.instances.Size() >= layer.maxInstancesPerChunk)
        {
            out.capped = true;
            out.usedDensity = float(layer.maxInstancesPerChunk) / area;
            out.candidates = i;
            break;
        }
        // All five numbers are drawn before any test. A candidate dropped after a mask edit
        // therefore leaves the draws of later ones unchanged; a draw moved below a continue would
        // shift them all.
        float const x = chunk.bounds.min.x + random.NextFloat() * sizeX;
        float const z = chunk.bounds.min.z + random.NextFloat() * sizeZ;
        float const r = random.NextFloat();
        float const yaw = random.NextFloat() * 6.2831855f;
        float const s = random.NextFloat();
        float const share = PlacementShareAt(layer, heightfield, weights, mask, x, z);
        // For SplatTimesMask the threshold meets the product, not the splat weight alone: 0.8
        // times 0.5 is 0.4 and fails a threshold of 0.5.
        if (share <= 0.0f || r >= share || (splat && share < layer.splatThreshold))
            continue;
        Float3 const normal = heightfield.GetNormalAt(x, z);
        if (normal.y < limits.cosMax)
            continue;
        float const h = heightfield.GetHeightAt(x, z);
        if (h < limits.heightMin || h > limits.heightMax)
            continue;
        float const scale = limits.scaleMin + s * (limits.scaleMax - limits.scaleMin);
        out.instances.PushBack(ScatterTransform(layer, yaw, normal, scale, {x, h, z}));
    }
    // Inverted mesh bounds count as no mesh, and the result keeps the chunk's own bounds.
    if (out.instances.IsEmpty() || meshBounds.max.x < meshBounds.min.x)
        return;
    // Turning a mesh about its origin cannot carry a point further out than the centre's length
    // plus the extents' length, so that sum times the largest scale covers every yaw and tilt.
    // Lengths 1 and 1.5 at scale 2 give a pad of 5.
    float const pad = limits.scaleMax * (core::Length(meshBounds.Center()) + core::Length(meshBounds.Extents()));
    out.bounds.min = out.bounds.min - Float3{pad, pad, pad};
    out.bounds.max = out.bounds.max + Float3{pad, pad, pad};
}

StampResult ScatterStamp(u64 seed, heightfield::Heightfield const& heightfield, ScatterLayer const& layer,
                         core::AABB const& meshBounds, float centreX, float centreZ, float radius, float density,
                         float strength, float spacing, core::Span<Float4x4 const> existing,
                         core::Function<bool(Float3, float)> const& blocked, core::Array<Float4x4>& out)
{
    StampResult result;
    // Non-finite inputs place nothing, and attempts are capped as candidates are.
    if (!std::isfinite(strength) || !std::isfinite(density) || !std::isfinite(radius) || strength <= 0.0f ||
        density <= 0.0f || radius <= 0.0f || heightfield.IsEmpty())
        return result;
    // Strength above 1 counts as 1, and the rest is density times the disc's area: strength 0.5,
    // density 2 and radius 5 give about 78.5, so 79 attempts.
    float const wanted = (strength < 1.0f ? strength : 1.0f) * density * 3.1415927f * radius * radius;
    if (!std::isfinite(wanted))
        return result;
    result.attempts =
        static_cast<u32>((wanted < float(kMaxScatterCandidates) ? wanted : float(kMaxScatterCandidates)) + 0.5f);
    if (result.attempts == 0)
        return result;
    ScatterLimits const limits = ScatterLimitsOf(layer);
    float const meshRadius =
        meshBounds.max.x >= meshBounds.min.x ? core::Length(meshBounds.Extents()) : 0.5f;
    // Spacing is a multiple of the mesh radius, not a distance: 1.5 with a radius of 2 gives 3,
    // and a candidate at scale 0.5 then needs 1.5.
    float const minimumSpacing = (spacing > 0.0f ? spacing : 0.0f) * meshRadius;
    // Marks where this call's instances begin; those already in `out` affect spacing only if the
    // caller also passes them in `existing`.
    core::usize const firstOwn = out.Size();
    core::Random random(seed, kScatterStream);
    for (u32 attempt = 0; attempt < result.attempts; ++attempt)
    {
        float const angle = random.NextFloat() * 6.2831855f;
        // The square root spreads points evenly over the area. Without it half of them would fall
        // within half the radius, which is a quarter of the disc.
        float const distance = std::sqrt(random.NextFloat()) * radius;
        float const yaw = random.NextFloat() * 6.2831855f;
        float const s = random.NextFloat();
        float const x = centreX + std::cos(angle) * distance;
        float const z = centreZ + std::sin(angle) * distance;
        Float3 const normal = heightfield.GetNormalAt(x, z);
        float const h = heightfield.GetHeightAt(x, z);
        // Splat weights and masks play no part in a stamp. Each attempt ends in exactly one of
        // rejected, crowded, blocked or placed, so the four add up to attempts.
        if (h > limits.heightMax || h < limits.heightMin || normal.y < limits.cosMax || ScatterInHole(heightfield, x, z))
        {
            ++result.rejected;
            continue;
        }
        float const scale = limits.scaleMin + s * (limits.scaleMax - limits.scaleMin);
        float const spacingRadius = minimumSpacing * scale;
        if (spacingRadius > 0.0f)
        {
            bool crowded = false;
            // Compares squared distances on the ground plane, ignoring height. The candidate's own
            // scale sets the radius, and a neighbour at exactly that distance is allowed.
            auto const near = [&](Float4x4 const& other)
            {
                float const dx = other.m[12] - x;
                float const dz = other.m[14] - z;
                return dx * dx + dz * dz < spacingRadius * spacingRadius;
            };
            for (Float4x4 const& other : existing)
                crowded = crowded || near(other);
            for (core::usize i = firstOwn; i < out.Size() && !crowded; ++i)
                crowded = near(out[i]);
            if (crowded)
            {
                ++result.crowded;
                continue;
            }
        }
        // An empty function blocks nothing. It is asked last, after the spacing test, and gets the
        // scaled mesh radius.
        if (blocked && blocked(Float3{x, h, z}, meshRadius * scale))
        {
            ++result.blocked;
            continue;
        }
        out.PushBack(ScatterTransform(layer, yaw, normal, scale, {x, h, z}));
        ++result.placed;
    }
    return result;
}

// Compacts in place: kept never passes i, so an instance moves down over a slot already dealt with
// and the order holds.
u32 EraseInstancesInDisc(core::Array<Float4x4>& instances, float centreX, float centreZ, float radius)
{
    core::usize kept = 0;
    for (core::usize i = 0; i < instances.Size(); ++i)
    {
        float const dx = instances[i].m[12] - centreX;
        float const dz = instances[i].m[14] - centreZ;
        if (dx * dx + dz * dz <= radius * radius)
            continue;
        if (kept != i)
            instances[kept] = instances[i];
        ++kept;
    }
    u32 const removed = static_cast<u32>(instances.Size() - kept);
    instances.Resize(kept);
    return removed;
}

// Chunks are 64 samples apart and share their border sample. Taking 1 off the lower edge brings in
// the chunk before it: a region of just sample 64 gives 63 / 64 = 0 and 64 / 64 = 1, so both
// chunks, while sample 65 gives chunk 1 alone.
void ChunksTouchedBy(heightfield::HeightfieldRegion const& region, i32 chunksPerSide, core::Array<u32>& out)
{
    if (chunksPerSide < 1 || region.IsEmpty())
        return;
    // Pulls the outer borders back in: with 4 chunks a side, sample 256 gives 4, which becomes 3.
    auto const clampChunk = [&](i32 value) { return value < 0 ? 0 : (value > chunksPerSide - 1 ? chunksPerSide - 1 : value); };
    // Integer division would round -1 / 64 to 0; floor gives -1, which the clamp then handles.
    auto const floorDiv = [](i32 value) { return static_cast<i32>(std::floor(double(value) / 64.0)); };
    i32 const firstColumn = clampChunk(floorDiv(region.minX - 1));
    i32 const lastColumn = clampChunk(floorDiv(region.maxX));
    i32 const firstRow = clampChunk(floorDiv(region.minZ - 1));
    i32 const lastRow = clampChunk(floorDiv(region.maxZ));
    for (i32 row = firstRow; row <= lastRow; ++row)
        for (i32 column = firstColumn; column <= lastColumn; ++column)
        {
            u32 const index = static_cast<u32>(row * chunksPerSide + column);
            // The search covers entries from earlier calls as well, so several regions can be
            // gathered into one list without repeats.
            bool held = false;
            for (u32 each : out)
                held = held || each == index;
            if (!held)
                out.PushBack(index);
        }
}

} // namespace foundation::vegetation
