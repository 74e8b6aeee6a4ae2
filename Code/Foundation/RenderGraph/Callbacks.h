#pragma once
// The recording callbacks of a pass and its run-time condition. Captures
// larger than Function's inline buffer come from the default allocator.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Function.h"

namespace foundation::rhi
{
class CommandEncoder;
class ComputePassEncoder;
class RenderBundle;
class RenderPassEncoder;
} // namespace foundation::rhi

namespace foundation::rendergraph
{

using RenderExecute = core::Function<void(rhi::RenderPassEncoder&)>;
// Fills the array with bundles before the render pass begins; may fan out to jobs.
using BundleExecute = core::Function<void(rhi::CommandEncoder&, core::Array<rhi::RenderBundle*>&)>;
using ComputeExecute = core::Function<void(rhi::ComputePassEncoder&)>;
using CopyExecute = core::Function<void(rhi::CommandEncoder&)>;
// Asked at execution; false skips the pass entirely.
using EnableCondition = core::Function<bool()>;

} // namespace foundation::rendergraph
