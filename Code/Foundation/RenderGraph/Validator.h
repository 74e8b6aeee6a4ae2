#pragma once
// Looks for mistakes in a declared graph without changing it: reads of
// resources nothing wrote, passes that cannot record, writes nobody read.
// Only the passes' declared accesses count, culled passes included.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/RenderGraph/Types.h"

namespace foundation::rendergraph
{

class RenderGraph;

struct ValidationMessage
{
    static constexpr u32 kWarning = 0;
    static constexpr u32 kError = 1;

    u32 severity = kWarning;
    core::BasicString<char8_t> text;
};

class GraphValidator
{
public:
    // The three checks below, in this order.
    static void Validate(RenderGraph& graph, core::Array<ValidationMessage>& out);
    // Errors; persistent and imported resources count as written from the start.
    static void CheckUninitializedReads(RenderGraph& graph, core::Array<ValidationMessage>& out);
    // Warnings for passes without the callback their type records with.
    static void CheckEmptyPasses(RenderGraph& graph, core::Array<ValidationMessage>& out);
    // Warnings for a write over an earlier write that nothing read in between.
    static void CheckRedundantWrites(RenderGraph& graph, core::Array<ValidationMessage>& out);
    // Appends a report of every check to `out`.
    static void ValidateToString(RenderGraph& graph, core::BasicString<char8_t>& out);
};

} // namespace foundation::rendergraph
