#pragma once
// Text forms of a render graph for tools and debugging sessions: a Graphviz
// DOT graph of passes and resources, and a short summary with the execution
// order. The culling marks are those of the last compilation.
#include "Foundation/Core/Text/String.h"

namespace foundation::rendergraph
{

class RenderGraph;

class GraphDebug
{
public:
    static void ExportDOT(RenderGraph& graph, core::BasicString<char8_t>& out);
    static void ExportSummary(RenderGraph& graph, core::BasicString<char8_t>& out);
};

} // namespace foundation::rendergraph
