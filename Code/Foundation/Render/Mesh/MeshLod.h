#pragma once
// Level-of-detail choice for meshes: screen coverage of an item's bounding
// sphere, the level it selects from the mesh's thresholds, and hysteresis
// that keeps a (view, object) pair's previous level while the coverage stays
// within 5 percent of it. The mesh renderer runs SelectLod with its history.
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Render/Api/ViewCamera.h"

namespace foundation::geometry
{
class StaticMesh;
} // namespace foundation::geometry

namespace foundation::render
{

using core::f32;
using core::Float3;
using core::u32;
using core::u64;

struct MeshRenderData;
struct RenderRecordContext;

// The (view, object) history map: level chosen last time.
using LodHistory = core::HashMap<u64, u32>;
// Emptied when it holds more than this many entries.
inline constexpr u64 kLodHistoryLimit = 65536;

// Proportional to the sphere's projected height: radius * P[1][1], divided by
// the view-space distance (at least 0.001) for a perspective projection, and
// scaled by 2^-bias when bias is not 0.
f32 LodCoverageFor(ViewCamera const& camera, Float3 center, f32 radius, f32 bias) noexcept;
// The first level whose next threshold the coverage reaches, among the
// min(lodCount, thresholds) selectable levels; 0 for NaN or a single level.
u32 PickLodLevel(geometry::StaticMesh const& mesh, f32 coverage) noexcept;
// `previous` while it lies between the levels 5 percent more and 5 percent
// less coverage would pick, else `candidate`.
u32 ApplyLodHysteresis(geometry::StaticMesh const& mesh, f32 coverage, u32 candidate, u32 previous) noexcept;

// FNV-1a over the context's view address and the object (entity, or mesh uid).
u64 LodHistoryKey(void const* view, u64 object) noexcept;
// The level of one record in one view: forced, coarsest without a view, else
// by coverage with hysteresis against the history, which is then updated.
u32 SelectLod(RenderRecordContext const& context, MeshRenderData const& record, LodHistory& history);

} // namespace foundation::render
