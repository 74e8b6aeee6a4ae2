/*
 * Walks the passes in declaration order and appends a message for each finding. Each check keeps
 * its own state, made with the graph's allocator and gone when the check returns. Resources are
 * told apart by slot index alone: neither the handle's generation nor the subresource range is
 * compared. Both access checks go through a pass's reads before its writes, so the order of
 * accesses within one pass does not affect the outcome.
 */
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/RenderGraph/Validator.h"

namespace foundation::rendergraph
{

namespace
{

// The view points into the resource's own name, so use it while the resource lives. An index past
// the list or an empty slot gives the placeholder, which lets callers pass an index they have not
// checked.
StringView ResourceName(RenderGraph const& graph, u32 index) noexcept
{
    core::Array<RenderGraphResource*> const& resources = graph.Resources();
    if (index >= resources.Size() || resources[index] == nullptr)
        return u8"???";
    return resources[index]->name.View();
}

template <typename... Args>
void Add(core::Array<ValidationMessage>& out, u32 severity, char8_t const* format, Args const&... args)
{
    // The message goes into the list first and its text is formatted in place, with the list's own
    // allocator.
    ValidationMessage& message =
        out.EmplaceBack(ValidationMessage{severity, core::BasicString<char8_t>(out.GetAllocator())});
    core::FormatToV(message.text, format, args...);
}

} // namespace

void GraphValidator::Validate(RenderGraph& graph, core::Array<ValidationMessage>& out)
{
    CheckUninitializedReads(graph, out);
    CheckEmptyPasses(graph, out);
    CheckRedundantWrites(graph, out);
}

void GraphValidator::CheckUninitializedReads(RenderGraph& graph, core::Array<ValidationMessage>& out)
{
    core::Array<RenderGraphResource*> const& resources = graph.Resources();
    core::Array<bool> written(graph.Allocator());
    written.Resize(resources.Size(), false);
    // Empty slots start as unwritten, just like transient resources.
    for (usize i = 0; i < resources.Size(); ++i)
        written[i] = resources[i] != nullptr && resources[i]->lifetime != RGResourceLifetime::Transient;
    // Indices past the list are tracked too, so that each is reported until written.
    core::HashMap<u32, bool> writtenElsewhere(graph.Allocator());
    // For an index past the list, presence in the map is what counts; the stored value is not
    // looked at.
    auto const isWritten = [&](u32 index) -> bool
    { return index < written.Size() ? written[index] : writtenElsewhere.Find(index) != nullptr; };

    for (RenderGraphPass const* pass : graph.Passes())
    {
        // Reads are tested before this pass's writes are noted, so a pass cannot satisfy its own
        // read: RwStorage on a transient resource that no earlier pass wrote is an error.
        for (RGResourceAccess const& access : pass->accesses)
        {
            u32 const index = access.handle.index;
            if (access.IsRead() && index != kInvalidIndex && !isWritten(index))
                Add(out, ValidationMessage::kError,
                    u8"Pass '{}' reads resource '{}' (index {}) which has not been written to", pass->name.View(),
                    ResourceName(graph, index), index);
        }
        for (RGResourceAccess const& access : pass->accesses)
        {
            u32 const index = access.handle.index;
            if (!access.IsWrite() || index == kInvalidIndex)
                continue;
            if (index < written.Size())
                written[index] = true;
            else
                writtenElsewhere.InsertOrAssign(index, true);
        }
    }
}

void GraphValidator::CheckEmptyPasses(RenderGraph& graph, core::Array<ValidationMessage>& out)
{
    for (RenderGraphPass const* pass : graph.Passes())
    {
        // Stays false for a type outside the three cases, so such a pass is reported too.
        bool recorded = false;
        switch (pass->type)
        {
        case RGPassType::Render:
            // Either callback is enough for a render pass.
            recorded = pass->execute || pass->bundleExecute;
            break;
        case RGPassType::Compute:
            recorded = static_cast<bool>(pass->computeExecute);
            break;
        case RGPassType::Copy:
            recorded = static_cast<bool>(pass->copyExecute);
            break;
        }
        if (!recorded)
            Add(out, ValidationMessage::kWarning, u8"Pass '{}' has no execute callback", pass->name.View());
    }
}

void GraphValidator::CheckRedundantWrites(RenderGraph& graph, core::Array<ValidationMessage>& out)
{
    // The slot's last writer, while nothing has read what it wrote.
    core::HashMap<u32, RenderGraphPass const*> lastWriter(graph.Allocator());
    for (RenderGraphPass const* pass : graph.Passes())
    {
        // A read clears the earlier writer before this pass is entered as one. If A writes slot 3,
        // B uses it as ColorRw and C as ColorOut, B draws no warning, while C is warned about B.
        for (RGResourceAccess const& access : pass->accesses)
            if (access.IsRead() && access.handle.index != kInvalidIndex)
                lastWriter.Remove(access.handle.index);
        for (RGResourceAccess const& access : pass->accesses)
        {
            u32 const index = access.handle.index;
            if (!access.IsWrite() || index == kInvalidIndex)
                continue;
            if (RenderGraphPass const* const* earlier = lastWriter.Find(index))
                Add(out, ValidationMessage::kWarning,
                    u8"Resource '{}' written by pass '{}' was already written by '{}' without being read",
                    ResourceName(graph, index), pass->name.View(), (*earlier)->name.View());
            // The newest writer replaces the older one even after a warning, so three unread
            // writes in a row give two warnings, each naming the write just before.
            lastWriter.InsertOrAssign(index, pass);
        }
    }
}

void GraphValidator::ValidateToString(RenderGraph& graph, core::BasicString<char8_t>& out)
{
    core::Array<ValidationMessage> messages(graph.Allocator());
    Validate(graph, messages);
    if (messages.IsEmpty())
    {
        out.Append(u8"Render graph validation: OK (no issues)\n");
        return;
    }
    core::FormatToV(out, u8"Render graph validation: {} issue(s)\n", messages.Size());
    for (ValidationMessage const& message : messages)
        core::FormatToV(out, u8"  [{}] {}\n",
                        StringView(message.severity == ValidationMessage::kError ? u8"ERROR" : u8"WARNING"),
                        message.text.View());
}

} // namespace foundation::rendergraph
