#include "Foundation/Core/Text/Format.h"
#include "Foundation/RenderGraph/Debug.h"
#include "Foundation/RenderGraph/RenderGraph.h"

namespace foundation::rendergraph
{

namespace
{

StringView PassColor(RGPassType type) noexcept
{
    switch (type)
    {
    case RGPassType::Render:
        return u8"#4488cc";
    case RGPassType::Compute:
        return u8"#cc8844";
    case RGPassType::Copy:
        return u8"#44aa44";
    }
    return u8"#888888";
}

StringView PassTypeWord(RGPassType type) noexcept
{
    switch (type)
    {
    case RGPassType::Render:
        return u8"Render";
    case RGPassType::Compute:
        return u8"Compute";
    case RGPassType::Copy:
        return u8"Copy";
    }
    return u8"?";
}

StringView LifetimeWord(RGResourceLifetime lifetime) noexcept
{
    switch (lifetime)
    {
    case RGResourceLifetime::Transient:
        return u8"transient";
    case RGResourceLifetime::Persistent:
        return u8"persistent";
    case RGResourceLifetime::Imported:
        return u8"imported";
    }
    return u8"?";
}

// A name inside a quoted DOT string: a quote would end the string and a
// backslash would escape what follows it, so both get a backslash of their
// own. Other names are written as they are.
void AppendQuoted(core::BasicString<char8_t>& out, StringView name)
{
    usize start = 0;
    for (usize i = 0; i < name.Size(); ++i)
    {
        if (name[i] != u8'"' && name[i] != u8'\\')
            continue;
        out.Append(name.SubStr(start, i - start));
        out.Append(u8"\\");
        start = i;
    }
    out.Append(name.SubStr(start, name.Size() - start));
}

} // namespace

void GraphDebug::ExportDOT(RenderGraph& graph, core::BasicString<char8_t>& out)
{
    out.Append(u8"digraph RenderGraph {\n");
    out.Append(u8"  rankdir=LR;\n");
    out.Append(u8"  node [fontname=\"Helvetica\"];\n\n");
    core::Array<RenderGraphPass*> const& passes = graph.Passes();
    for (usize i = 0; i < passes.Size(); ++i)
    {
        RenderGraphPass const& pass = *passes[i];
        core::FormatToV(out, u8"  pass{} [label=\"", i);
        AppendQuoted(out, pass.name.View());
        core::FormatToV(out, u8"\" shape=box style={} fillcolor=\"{}\" fontcolor=\"{}\"",
                        StringView(pass.culled ? u8"dashed" : u8"filled"), PassColor(pass.type),
                        StringView(pass.culled ? u8"gray" : u8"white"));
        if (pass.culled)
            out.Append(u8" color=gray");
        out.Append(u8"];\n");
    }
    out.Append(u8"\n");

    core::Array<RenderGraphResource*> const& resources = graph.Resources();
    for (usize i = 0; i < resources.Size(); ++i)
    {
        RenderGraphResource const* resource = resources[i];
        if (resource == nullptr)
            continue;
        core::FormatToV(out, u8"  res{} [label=\"", i);
        AppendQuoted(out, resource->name.View());
        core::FormatToV(out, u8"\\n({})\" shape={}];\n", LifetimeWord(resource->lifetime),
                        StringView(resource->type == RGResourceType::Buffer ? u8"diamond" : u8"ellipse"));
    }
    out.Append(u8"\n");

    for (usize i = 0; i < passes.Size(); ++i)
    {
        RenderGraphPass const& pass = *passes[i];
        StringView const edgeStyle = pass.culled ? StringView(u8" style=dashed color=gray") : StringView();
        for (RGResourceAccess const& access : pass.accesses)
        {
            u32 const slot = access.handle.index;
            if (slot >= resources.Size() || resources[slot] == nullptr)
                continue;
            StringView const label = AccessLabel(access.kind);
            if (access.IsRead())
                core::FormatToV(out, u8"  res{} -> pass{} [label=\"{}\"{}];\n", slot, i, label, edgeStyle);
            if (access.IsWrite())
                core::FormatToV(out, u8"  pass{} -> res{} [label=\"{}\"{}];\n", i, slot, label, edgeStyle);
        }
    }
    out.Append(u8"}\n");
}

void GraphDebug::ExportSummary(RenderGraph& graph, core::BasicString<char8_t>& out)
{
    u32 const culled = graph.CulledPassCount();
    u32 const total = graph.PassCount();
    u32 counts[3] = {};
    u32 occupied = 0;
    for (RenderGraphResource const* resource : graph.Resources())
    {
        if (resource == nullptr)
            continue;
        ++occupied;
        u32 const lifetime = static_cast<u32>(resource->lifetime);
        if (lifetime < 3)
            ++counts[lifetime];
    }
    out.Append(u8"=== Render Graph Summary ===\n");
    core::FormatToV(out, u8"Passes: {} active, {} culled, {} total\n", total - culled, culled, total);
    core::FormatToV(out, u8"Resources: {} total ({} transient, {} persistent, {} imported)\n", occupied, counts[0],
                    counts[1], counts[2]);
    core::FormatToV(out, u8"Output: {}x{}\n\n", graph.OutputWidth(), graph.OutputHeight());
    core::Array<int> const& order = graph.ExecutionOrder();
    if (order.IsEmpty())
        return;
    out.Append(u8"Execution order:\n");
    for (usize i = 0; i < order.Size(); ++i)
    {
        RenderGraphPass const& pass = *graph.Passes()[static_cast<usize>(order[i])];
        core::FormatToV(out, u8"  {}. [{}] {}\n", i + 1, PassTypeWord(pass.type), pass.name.View());
    }
}

} // namespace foundation::rendergraph
