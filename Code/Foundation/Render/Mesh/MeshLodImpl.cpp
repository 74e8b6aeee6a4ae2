/*
 * Turns a bounding sphere's projected size into a mesh level and steadies that choice from call to
 * call. SelectLod first settles a missing mesh, a forced level and a null view, none of which
 * touch the history. Otherwise the coverage goes through PickLodLevel and, if the key has an
 * entry, ApplyLodHysteresis. The level returned is also the one stored, so it becomes the next
 * call's previous level.
 */
#include "Foundation/Geometry/Mesh.h"
#include "Foundation/Render/Frame/RenderView.h"
#include "Foundation/Render/Frame/Renderer.h"
#include "Foundation/Render/Mesh/MeshLod.h"

#include <cmath>
#include <cstdint>

namespace foundation::render
{

namespace
{
constexpr u64 kFnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr u64 kFnvPrime = 0x100000001b3ull;

u32 SelectableLevels(geometry::StaticMesh const& mesh) noexcept
{
    u32 const thresholds = u32(mesh.lodCoverage.Size());
    return mesh.lodCount < thresholds ? mesh.lodCount : thresholds;
}
} // namespace

f32 LodCoverageFor(ViewCamera const& camera, Float3 center, f32 radius, f32 bias) noexcept
{
    core::Float4x4 const& p = camera.projection;
    core::Float4x4 const& v = camera.view;
    f32 coverage = radius * p(1, 1);
    // A perspective matrix has 0 here; an orthographic one has 1, and its coverage does not depend
    // on distance.
    if (p(3, 3) == 0.0f)
    {
        f32 const depth = -(v(0, 2) * center.x + v(1, 2) * center.y + v(2, 2) * center.z + v(3, 2));
        coverage /= depth > 0.001f ? depth : 0.001f;
    }
    if (bias != 0.0f)
        coverage *= std::exp2(-bias);
    return coverage;
}

u32 PickLodLevel(geometry::StaticMesh const& mesh, f32 coverage) noexcept
{
    if (mesh.lodCount <= 1 || mesh.lodCoverage.Size() <= 1 || std::isnan(coverage))
        return 0;
    u32 const n = SelectableLevels(mesh);
    // Entry 0 is never compared. With three levels and thresholds {1, 0.5, 0.2}, coverage 0.3
    // misses 0.5 but reaches 0.2, giving level 1; 0.1 reaches neither, giving level 2.
    for (u32 level = 0; level + 1 < n; ++level)
    {
        if (coverage >= mesh.lodCoverage[level + 1])
            return level;
    }
    return n - 1;
}

u32 ApplyLodHysteresis(geometry::StaticMesh const& mesh, f32 coverage, u32 candidate, u32 previous) noexcept
{
    if (SelectableLevels(mesh) < 2)
        return previous != 0 ? candidate : 0;
    // With a next threshold of 0.5 and previous level 0, coverage 0.49 keeps 0 because 0.5145
    // still reaches it; 0.47 gives 0.4935, so the candidate wins.
    u32 const lo = PickLodLevel(mesh, coverage * 1.05f);
    u32 const hi = PickLodLevel(mesh, coverage * 0.95f);
    return lo <= previous && previous <= hi ? previous : candidate;
}

u64 LodHistoryKey(void const* view, u64 object) noexcept
{
    u64 const address = u64(reinterpret_cast<std::uintptr_t>(view));
    return (((kFnvOffsetBasis ^ address) * kFnvPrime) ^ object) * kFnvPrime;
}

u32 SelectLod(RenderRecordContext const& context, MeshRenderData const& record, LodHistory& history)
{
    geometry::StaticMesh const* mesh = record.mesh;
    if (mesh == nullptr || mesh->lodCount <= 1)
        return 0;
    if (record.forceLod >= 0)
        return u32(record.forceLod) < mesh->lodCount - 1 ? u32(record.forceLod) : mesh->lodCount - 1;
    if (context.view == nullptr)
        return mesh->lodCount - 1;

    f32 const coverage =
        LodCoverageFor(context.view->Camera(), record.boundsCenter, record.boundsRadius, record.lodBias);
    u32 result = PickLodLevel(*mesh, coverage);
    // Records without an entity share one entry per mesh and view.
    u64 const key = LodHistoryKey(context.view, record.entity != 0 ? record.entity : mesh->uid);
    if (u32 const* previous = history.Find(key))
        result = ApplyLodHysteresis(*mesh, coverage, result, *previous);
    // The previous level has been read by now, since clearing invalidates the pointer Find gave.
    // Other pairs lose their hysteresis once.
    if (history.Size() > kLodHistoryLimit)
        history.Clear();
    history.InsertOrAssign(key, result);
    return result;
}

} // namespace foundation::render
