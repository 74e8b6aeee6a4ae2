/*
 * Narrows the graph's frame serial to the 32 bits that age checks compare.
 */
#include "Foundation/Render/Frame/FrameAge.h"
#include "Foundation/RenderGraph/RenderGraph.h"

namespace foundation::render
{

core::u32 AgingFrame(rendergraph::RenderGraph const& graph) noexcept
{
    return core::u32(graph.FrameSerial());
}

} // namespace foundation::render
