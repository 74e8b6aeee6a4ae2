/*
 * Appends world-space triangles of the terrain surface around a query box, at a spacing the caller
 * picks. For each active terrain with a usable heightfield, the box is moved into terrain space
 * and turned into a range of grid samples. That range is cut into blocks, and a block without
 * holes gives two triangles. The output array is never cleared, so several terrains, or several
 * calls, can add to it.
 */
#include "Engine/Terrain/TerrainComponentManager.h"

#include "Foundation/Heightfield/Heightfield.h"
#include "Foundation/Scene/Scene.h"

#include <cmath>

namespace engine::terrain
{

namespace core = foundation::core;
namespace heightfield = foundation::heightfield;

namespace
{

// Centre as a point, half-extents through |m|: the box around the moved box.
core::AABB StaticGeometryMoveBox(core::AABB const& box, core::Float4x4 const& m)
{
    core::Float3 const c = core::TransformPoint(box.Center(), m);
    core::Float3 const h = box.Extents();
    // The absolute values stop opposite signs from cancelling and shrinking the box. With x and z
    // half-extents of 1 and a 45 degree turn about y, x becomes 0.707 + 0.707 = 1.414.
    core::Float3 const e{
        h.x * std::fabs(m(0, 0)) + h.y * std::fabs(m(1, 0)) + h.z * std::fabs(m(2, 0)),
        h.x * std::fabs(m(0, 1)) + h.y * std::fabs(m(1, 1)) + h.z * std::fabs(m(2, 1)),
        h.x * std::fabs(m(0, 2)) + h.y * std::fabs(m(1, 2)) + h.z * std::fabs(m(2, 2)),
    };
    return core::AABB::FromCenterExtents(c, e);
}

// Clamped as a float first, so huge or NaN bounds never reach the integer
// conversion; NaN reads 0.
int StaticGeometryGridIndex(float value, int n)
{
    // Only NaN differs from itself. It would pass both comparisons below unclamped, and converting
    // it to int is undefined.
    if (!(value == value))
        return 0;
    float const clamped = value < 0.0f ? 0.0f : (value > float(n) ? float(n) : value);
    return static_cast<int>(clamped);
}

// Lists the block borders, ending exactly at the range's end: 0 to 10 by 4 gives 0, 4, 8, 10, so
// the last block may be narrower. The step must be at least 1 or the loop never ends; the wide
// counter keeps the addition from overflowing int.
void StaticGeometryCuts(int from, int to, int step, core::Array<int>& cuts)
{
    cuts.Clear();
    for (long long v = from; v < to; v += step)
        cuts.PushBack(static_cast<int>(v));
    cuts.PushBack(to);
}

} // namespace

void TerrainComponentManager::CollectStaticGeometry(foundation::scene::Scene& scene, core::AABB const& bounds,
                                                    float spacing, core::Array<core::Float3>& triangles)
{
    core::Span<foundation::scene::EntityHandle const> const owners = OwnerHandles();
    for (core::u32 i = 0; i < owners.Size(); ++i)
    {
        TerrainComponent* const component = GetAt(i, owners[i]);
        if (component == nullptr)
            continue;
        heightfield::Heightfield const* const field = ResolveTerrainHeightfield(*component);
        if (field == nullptr || field->Size() < 2 || !scene.IsEffectivelyActive(owners[i]))
            continue;
        core::Float4x4 const world = scene.GetWorldMatrix(owners[i]);
        core::Float2 const size = field->WorldSize();
        core::AABB const local({-size.x * 0.5f, field->MinY(), -size.y * 0.5f},
                               {size.x * 0.5f, field->MaxY(), size.y * 0.5f});
        if (!StaticGeometryMoveBox(local, world).Intersects(bounds))
            continue;
        // With a rotated terrain this box is larger than the query, so triangles may reach outside
        // the bounds but none inside are missed.
        core::AABB const wanted = StaticGeometryMoveBox(bounds, core::Inverse(world));
        int const n = field->Size() - 1;
        core::Float2 const g0 = field->WorldToGrid(wanted.min.x, wanted.min.z);
        core::Float2 const g1 = field->WorldToGrid(wanted.max.x, wanted.max.z);
        // Rounding outwards keeps cells that are only partly covered: 2.3 to 4.1 becomes samples 2
        // to 5.
        int const x0 = StaticGeometryGridIndex(std::floor(g0.x), n);
        int const z0 = StaticGeometryGridIndex(std::floor(g0.y), n);
        int const x1 = StaticGeometryGridIndex(std::ceil(g1.x), n);
        int const z1 = StaticGeometryGridIndex(std::ceil(g1.y), n);
        // A query beside the grid clamps both ends to the same border and leaves no cells.
        if (x1 <= x0 || z1 <= z0)
            continue;
        float const cell = size.x / float(n) > 1e-4f ? size.x / float(n) : 1e-4f;
        // Past n samples every step cuts the same single block.
        int const whole = StaticGeometryGridIndex(spacing / cell, n);
        int const step = whole > 1 ? whole : 1;

        core::Array<int> columns;
        core::Array<int> rows;
        StaticGeometryCuts(x0, x1, step, columns);
        StaticGeometryCuts(z0, z1, step, rows);
        auto const corner = [&](int x, int z)
        {
            core::Float2 const p = field->GridToWorld(float(x), float(z));
            return core::TransformPoint({p.x, field->GetHeightAtGrid(x, z), p.y}, world);
        };
        for (core::usize r = 0; r + 1 < rows.Size(); ++r)
            for (core::usize c = 0; c + 1 < columns.Size(); ++c)
            {
                int const xa = columns[c], xb = columns[c + 1], za = rows[r], zb = rows[r + 1];
                // A single hole drops the whole block, so a coarse step opens a wider gap around
                // it.
                if (field->BlockHasHole(xa, za, xb, zb))
                    continue;
                core::Float3 const q0 = corner(xa, za), q1 = corner(xb, za), q2 = corner(xa, zb),
                                   q3 = corner(xb, zb);
                // Both triangles share the diagonal q0 to q3. With grid x and z running along +x
                // and +z, this order gives right-handed normals pointing up.
                triangles.PushBack(q0);
                triangles.PushBack(q2);
                triangles.PushBack(q3);
                triangles.PushBack(q0);
                triangles.PushBack(q3);
                triangles.PushBack(q1);
            }
    }
}

} // namespace engine::terrain
