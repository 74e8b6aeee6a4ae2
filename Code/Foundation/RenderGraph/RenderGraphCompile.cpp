#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/Rhi/Device.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace foundation::rendergraph
{

namespace
{

struct Interval
{
    u32 begin = 0;
    u32 end = 0;
};

// [base, base + count), a count of 0 reaching to the total.
Interval Span(u32 base, u32 count, u32 total) noexcept
{
    u64 const end = count == 0 ? total : static_cast<u64>(base) + count;
    return {base, end > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(end)};
}

constexpr u32 Smaller(u32 a, u32 b) noexcept
{
    return a < b ? a : b;
}

constexpr u32 Larger(u32 a, u32 b) noexcept
{
    return a < b ? b : a;
}

bool Intersect(Interval a, Interval b) noexcept
{
    return a.begin < b.end && b.begin < a.end;
}

bool IsDepthFormat(rhi::TextureFormat format) noexcept
{
    u32 const value = static_cast<u32>(format);
    return value >= static_cast<u32>(rhi::TextureFormat::Depth16Unorm) &&
           value <= static_cast<u32>(rhi::TextureFormat::Depth32FloatStencil8);
}

bool IsDepthStencilFormat(rhi::TextureFormat format) noexcept
{
    return format == rhi::TextureFormat::Depth24PlusStencil8 || format == rhi::TextureFormat::Depth32FloatStencil8;
}

// TotalMipLevels and TotalArrayLayers, here where they are asked per slot and per access.
u32 MipsOf(RenderGraphResource const& resource) noexcept
{
    if (rhi::Texture const* current = resource.CurrentTexture())
        return current->Desc().mipLevels;
    return resource.type == RGResourceType::Buffer ? 1 : resource.textureDesc.mipLevels;
}

u32 LayersOf(RenderGraphResource const& resource) noexcept
{
    if (rhi::Texture const* current = resource.CurrentTexture())
        return current->Desc().arrayLayers;
    return resource.type == RGResourceType::Buffer ? 1 : resource.textureDesc.arrayLayers;
}

void AddDependencyIfNew(RenderGraphPass& pass, PassHandle dependency)
{
    for (PassHandle known : pass.dependencies)
        if (known == dependency)
            return;
    pass.dependencies.PushBack(dependency);
}

} // namespace

core::Span<RGResourceAccess const> RenderGraph::Inputs(u32 pass) const noexcept
{
    AccessRange const& range = m_accessRanges[pass];
    return {m_accessLists.Data() + range.inputBegin, range.inputEnd - range.inputBegin};
}

core::Span<RGResourceAccess const> RenderGraph::Outputs(u32 pass) const noexcept
{
    AccessRange const& range = m_accessRanges[pass];
    return {m_accessLists.Data() + range.outputBegin, range.outputEnd - range.outputBegin};
}

void RenderGraph::BuildAccessLists()
{
    u32 const passes = PassCount();
    u32 const slots = SlotCount();
    m_accessLists.Clear();
    m_accessRanges.Resize(passes);
    for (u32 p = 0; p < passes; ++p)
    {
        RenderGraphPass const& pass = *m_passes[p];
        AccessRange& range = m_accessRanges[p];
        range.inputBegin = range.inputEnd = static_cast<u32>(m_accessLists.Size());
        range.outputBegin = range.outputEnd = range.inputEnd;
        pass.GetInputs(m_accessLists);
        range.inputEnd = range.outputBegin = static_cast<u32>(m_accessLists.Size());
        pass.GetOutputs(m_accessLists);
        range.outputEnd = static_cast<u32>(m_accessLists.Size());
    }

    // Per slot, every access naming it, in pass order (a counting sort).
    m_slotUseBegin.Clear();
    m_slotUseBegin.Resize(static_cast<usize>(slots) + 1, 0);
    for (RGResourceAccess const& access : m_accessLists)
        if (access.handle.index < slots)
            ++m_slotUseBegin[access.handle.index + 1];
    for (u32 s = 0; s < slots; ++s)
        m_slotUseBegin[s + 1] += m_slotUseBegin[s];
    m_slotUses.Resize(m_slotUseBegin[slots]);
    m_pending.Clear();
    m_pending.Resize(slots, 0);
    for (u32 p = 0; p < passes; ++p)
    {
        AccessRange const& range = m_accessRanges[p];
        for (u32 a = range.inputBegin; a < range.outputEnd; ++a)
        {
            u32 const slot = m_accessLists[a].handle.index;
            if (slot >= slots)
                continue;
            m_slotUses[m_slotUseBegin[slot] + m_pending[slot]++] = SlotUse{p, a, a >= range.outputBegin};
        }
    }
    m_listedPasses = passes;
}

bool RenderGraph::Overlap(RGResourceAccess const& a, RGResourceAccess const& b) const noexcept
{
    if (a.range.IsWhole() || b.range.IsWhole())
        return true;
    RenderGraphResource const* resource = Resolve(a.handle);
    u32 const mips = resource != nullptr ? MipsOf(*resource) : 1;
    u32 const layers = resource != nullptr ? LayersOf(*resource) : 1;
    return Intersect(Span(a.range.baseMip, a.range.mipCount, mips), Span(b.range.baseMip, b.range.mipCount, mips)) &&
           Intersect(Span(a.range.baseLayer, a.range.layerCount, layers),
                     Span(b.range.baseLayer, b.range.layerCount, layers));
}

int RenderGraph::Compile()
{
    if (m_passes.IsEmpty())
        return 0;
    // Both count the references too. The comparison writes nothing; the key
    // is only built when it fails.
    bool keyBuilt = true;
    if (m_keyKept && DeclarationMatchesKey())
    {
        m_compileReused = true;
    }
    else
    {
        BuildCompileKey();
        keyBuilt = m_nextKeySize != 0;
        m_compileReused = ReuseCompile();
    }
    if (!m_compileReused)
    {
        m_lastUsesKept = false;
        CullPasses();
        BuildDependencies();
        if (TopologicalSort() != 0)
        {
            m_keyKept = false;
            return 1;
        }
        // Without a key (no room for it) there is nothing to keep.
        if (keyBuilt)
            KeepCompile();
        else
            m_keyKept = false;
    }
    AllocateTransientResources();
    m_compiled = true;
    return 0;
}

namespace
{

// Every use of a resource in the key: handle, kind or operations, range.
constexpr usize kUseWords = 7;
// Every slot in the key: head, generation, layers, mips, then the texture
// description's format, width, height, samples and usage (zero for a free
// slot), so that slot s starts at word 2 + s * kSlotWords.
constexpr usize kSlotWords = 9;

u64 Pair(u32 const* words) noexcept
{
    u64 value;
    std::memcpy(&value, words, sizeof(value));
    return value;
}

u64 Pair(u32 low, u32 high) noexcept
{
    return static_cast<u64>(low) | static_cast<u64>(high) << 32;
}

void WriteUse(u32* key, RGHandle h, u32 word, RGSubresourceRange const& r) noexcept
{
    key[0] = h.index;
    key[1] = h.generation;
    key[2] = word;
    key[3] = r.baseMip;
    key[4] = r.mipCount;
    key[5] = r.baseLayer;
    key[6] = r.layerCount;
}

// An access lies in memory as the key holds a use: handle, kind (with its
// zero bytes), range, without padding.
static_assert(sizeof(RGResourceAccess) == kUseWords * sizeof(u32));
static_assert(std::has_unique_object_representations_v<RGResourceAccess>);
static_assert(offsetof(RGResourceAccess, kind) == 2 * sizeof(u32));
static_assert(offsetof(RGResourceAccess, range) == 3 * sizeof(u32));

// A handle's index and generation, and a range's mips and layers, lie in
// memory in the key's order: each pair is read as one word.
static_assert(offsetof(RGHandle, generation) == offsetof(RGHandle, index) + sizeof(u32));
static_assert(offsetof(RGSubresourceRange, mipCount) == offsetof(RGSubresourceRange, baseMip) + sizeof(u32));
static_assert(offsetof(RGSubresourceRange, layerCount) == offsetof(RGSubresourceRange, baseLayer) + sizeof(u32));
static_assert(offsetof(RGTextureDesc, mipLevels) == offsetof(RGTextureDesc, arrayLayers) + sizeof(u32));
static_assert(offsetof(RGTextureDesc, height) == offsetof(RGTextureDesc, width) + sizeof(u32));
static_assert(offsetof(RGTextureDesc, sampleCount) == offsetof(RGTextureDesc, mipLevels) + sizeof(u32));
static_assert(offsetof(RGTextureDesc, usage) == offsetof(RGTextureDesc, sampleCount) + sizeof(u32));
static_assert(offsetof(rhi::TextureDesc, height) == offsetof(rhi::TextureDesc, width) + sizeof(u32));
static_assert(offsetof(rhi::TextureDesc, sampleCount) == offsetof(rhi::TextureDesc, mipLevels) + sizeof(u32));

bool SameUse(u32 const* key, RGHandle const& h, u32 word, RGSubresourceRange const& r) noexcept
{
    return ((Pair(key) ^ Pair(&h.index)) | (Pair(key + 3) ^ Pair(&r.baseMip)) | (Pair(key + 5) ^ Pair(&r.baseLayer)) |
            (key[2] ^ word)) == 0;
}

// Array layers and mip levels, in one word pair.
// Also notes in `notPlain` a record that has a holder without being
// persistent, where it looks at the holder anyway.
u64 LayersAndMips(RenderGraphResource const& resource, u32& notPlain) noexcept
{
    // Mostly neither a holder nor a texture yet: one test for both.
    if ((reinterpret_cast<std::uintptr_t>(resource.texture) |
         reinterpret_cast<std::uintptr_t>(resource.persistent.Get())) == 0) [[likely]]
        return resource.type == RGResourceType::Buffer ? Pair(1, 1) : Pair(&resource.textureDesc.arrayLayers);
    if (resource.persistent && resource.lifetime != RGResourceLifetime::Persistent)
        notPlain = 1;
    if (rhi::Texture const* current = resource.CurrentTexture())
        return Pair(current->Desc().arrayLayers, current->Desc().mipLevels);
    if (resource.type == RGResourceType::Buffer)
        return Pair(1, 1);
    return Pair(&resource.textureDesc.arrayLayers);
}

// A texture description's format, width, height, samples and usage, in five words.
void WriteDescription(u32* key, RGTextureDesc const& desc) noexcept
{
    key[0] = static_cast<u32>(desc.format);
    std::memcpy(key + 1, &desc.width, 2 * sizeof(u32));
    std::memcpy(key + 3, &desc.sampleCount, 2 * sizeof(u32));
}

// Eight bytes of a record read as one word pair.
template <class Record>
void ReadBytes(unsigned char (&bytes)[8], Record const& record, usize offset) noexcept
{
    std::memcpy(bytes, reinterpret_cast<unsigned char const*>(&record) + offset, sizeof(bytes));
}

u64 Pair(unsigned char const (&bytes)[8]) noexcept
{
    u64 value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

// The kind, the lifetime and the generation as they lie in the record, with
// a byte telling an occupied slot from a free one (all zero) and one telling
// whether a final state is set in place of the two between them, in one
// word pair. Built in a register: the bytes replaced are the padding's.
u64 ResourceHead(RenderGraphResource const& resource) noexcept
{
    static_assert(offsetof(RenderGraphResource, lifetime) == offsetof(RenderGraphResource, type) + 1 &&
                  offsetof(RenderGraphResource, generation) == offsetof(RenderGraphResource, type) + 4 &&
                  sizeof(RGResourceType) == 1 && sizeof(RGResourceLifetime) == 1 && sizeof(resource.generation) == 4);
    static_assert(std::endian::native == std::endian::little, "the masks below name bytes 2 and 3 of the pair");
    unsigned char bytes[8];
    ReadBytes(bytes, resource, offsetof(RenderGraphResource, type));
    return (Pair(bytes) & 0xFFFFFFFF0000FFFFull) | 0x10000ull |
           static_cast<u64>(resource.finalState.HasValue() ? 1 : 0) << 24;
}

// The type and the four flags beside it as they lie in the record, with
// whether a condition is set in place of what follows them, in one word
// pair. The condition counts: an execution replays the barriers of a
// recorded one only when no pass can be skipped.
u64 PassHead(RenderGraphPass const& pass) noexcept
{
    static_assert(offsetof(RenderGraphPass, neverCull) == offsetof(RenderGraphPass, type) + 1 &&
                  offsetof(RenderGraphPass, hasSideEffects) == offsetof(RenderGraphPass, type) + 2 &&
                  offsetof(RenderGraphPass, hasDepthTarget) == offsetof(RenderGraphPass, type) + 3 &&
                  offsetof(RenderGraphPass, depthReadOnly) == offsetof(RenderGraphPass, type) + 4 &&
                  offsetof(RenderGraphPass, accesses) >= offsetof(RenderGraphPass, type) + 8 &&
                  sizeof(RGPassType) == 1);
    static_assert(std::endian::native == std::endian::little, "the mask below keeps bytes 0 to 4 of the pair");
    unsigned char bytes[8];
    ReadBytes(bytes, pass, offsetof(RenderGraphPass, type));
    return (Pair(bytes) & 0xFFFFFFFFFFull) | static_cast<u64>(pass.enableIf ? 1 : 0) << 40;
}

u32 Operations(rhi::LoadOp load, rhi::StoreOp store) noexcept
{
    return static_cast<u32>(load) | static_cast<u32>(store) << 16;
}

// The most words one pass can take in the key.
usize PassBound(RenderGraphPass const& pass) noexcept
{
    return 5 + kUseWords * (pass.accesses.Size() + pass.colorTargets.Size() + 1) + pass.dependencies.Size();
}

} // namespace

void RenderGraph::BuildCompileKey()
{
    // Sized for the longest key this declaration can give, then written
    // through a pointer: no capacity check per word.
    usize bound = 2 + static_cast<usize>(SlotCount()) * kSlotWords;
    for (RenderGraphPass const* pass : m_passes)
        bound += PassBound(*pass);
    if (m_nextKey.Size() < bound)
    {
        m_nextKey.Resize(bound);
        // No room (an allocation failed and its handler went on): an empty
        // key, the references counted as the key would have counted them.
        if (m_nextKey.Size() < bound) [[unlikely]]
        {
            m_nextKeySize = 0;
            m_compiledPlain = false;
            BuildResourceReferences();
            return;
        }
    }
    u32* key = m_nextKey.Data();
    RenderGraphResource* const* const records = m_resources.Data();
    u32 const slots = SlotCount();
    *key++ = slots;
    *key++ = PassCount();
    u32 notPlain = 0;
    for (u32 s = 0; s < slots; ++s)
    {
        RenderGraphResource* resource = records[s];
        if (resource == nullptr)
        {
            std::memset(key, 0, kSlotWords * sizeof(u32));
            key += kSlotWords;
            continue;
        }
        // A record is plain when it is not readable-after-write and, unless
        // persistent, has no holder, as a transient declared through the graph.
        notPlain |= static_cast<u32>(resource->readableAfterWrite);
        // Counted afresh below, so that compiling twice in a frame counts each access once.
        resource->refCount = 0;
        u64 const head = ResourceHead(*resource);
        std::memcpy(key, &head, sizeof(head));
        u64 const extents = LayersAndMips(*resource, notPlain);
        std::memcpy(key + 2, &extents, sizeof(extents));
        WriteDescription(key + 4, resource->textureDesc);
        key += kSlotWords;
    }
    m_compiledPlain = notPlain == 0;
    for (RenderGraphPass const* pass : m_passes)
    {
        u64 const head = PassHead(*pass);
        std::memcpy(key, &head, sizeof(head));
        key += 2;
        *key++ = static_cast<u32>(pass->accesses.Size());
        // The accesses as they lie in memory: handle, kind, range.
        if (!pass->accesses.IsEmpty())
            std::memcpy(key, pass->accesses.Data(), pass->accesses.Size() * sizeof(RGResourceAccess));
        key += kUseWords * pass->accesses.Size();
        for (RGResourceAccess const& access : pass->accesses)
            if (access.handle.index < slots)
                if (RenderGraphResource* resource = records[access.handle.index])
                    ++resource->refCount;
        *key++ = static_cast<u32>(pass->colorTargets.Size());
        for (RGColorTarget const& target : pass->colorTargets)
        {
            WriteUse(key, target.target, Operations(target.load, target.store), target.range);
            key += kUseWords;
        }
        if (pass->hasDepthTarget)
        {
            WriteUse(key, pass->depthTarget, Operations(pass->depthLoad, pass->depthStore), pass->depthRange);
            key += kUseWords;
        }
        *key++ = static_cast<u32>(pass->dependencies.Size());
        for (PassHandle dependency : pass->dependencies)
            *key++ = dependency;
    }
    m_nextKeySize = static_cast<usize>(key - m_nextKey.Data());
}

[[gnu::always_inline]] inline void RenderGraph::RestoreKeptPass(u32 p)
{
    RenderGraphPass& pass = *m_passes.Data()[p];
    KeptPass const& from = m_keptPasses.Data()[p];
    pass.culled = from.culled;
    pass.orderIndex = from.orderIndex;
    // The declared dependencies are the kept list's head (the key
    // compared them); the derived ones follow.
    usize const count = from.dependencyEnd - from.dependencyBegin;
    usize const declared = pass.dependencies.Size();
    if (count == declared)
        return;
    // A few entries, copied one by one into room made at once in the buffer
    // the record kept: no capacity check per entry, no call for a block copy.
    PassHandle* const out = pass.dependencies.AppendUninitialized(count - declared);
    if (out == nullptr) [[unlikely]]
        return;
    PassHandle const* const derived = m_keptDependencies.Data() + from.dependencyBegin + declared;
    for (usize d = 0; d < count - declared; ++d)
        out[d] = derived[d];
}

// Flattened: the appends that restore each pass would otherwise be calls.
[[gnu::flatten]] bool RenderGraph::DeclarationMatchesKey()
{
    // Walks the declaration as BuildCompileKey writes it, comparing with the
    // kept key. The key is read in step with its own layout: its slot and
    // pass counts are the declaration's, and every count that says how far
    // a pass's part reaches (accesses, targets, the depth bit, dependencies)
    // is compared before the words it counts are read, so every read lies
    // inside the kept key. It matches only when every word compared equal.
    u32 const* key = m_compileKey.Data();
    u32 const* const keyEnd = key + m_compileKeySize;
    RenderGraphResource* const* const records = m_resources.Data();
    u32 const slots = SlotCount();
    if (m_compileKeySize < 2 + static_cast<usize>(slots) * kSlotWords || key[0] != slots || key[1] != PassCount() ||
        m_keptRefCounts.Size() != slots)
        return false;
    u32 const* const counts = m_keptRefCounts.Data();
    key += 2;
    u32 notPlain = 0;
    for (u32 s = 0; s < slots; ++s)
    {
        RenderGraphResource* resource = records[s];
        if (resource == nullptr)
        {
            if (key[0] != 0)
                return false;
            key += kSlotWords;
            continue;
        }
        RGTextureDesc const& desc = resource->textureDesc;
        notPlain |= static_cast<u32>(resource->readableAfterWrite);
        if (((Pair(key) ^ ResourceHead(*resource)) | (Pair(key + 2) ^ LayersAndMips(*resource, notPlain)) |
             (key[4] ^ static_cast<u32>(desc.format)) | (Pair(key + 5) ^ Pair(&desc.width)) |
             (Pair(key + 7) ^ Pair(&desc.sampleCount))) != 0)
            return false;
        key += kSlotWords;
        // The same accesses name the same slots: the count is the kept one.
        // A mismatch further on sends Compile to BuildCompileKey, which counts afresh.
        resource->refCount = counts[s];
    }
    // Each pass is restored once it compared equal, while its record is at
    // hand; a mismatch further on puts the declared dependencies back.
    u32 const passes = PassCount();
    if (m_keptPasses.Size() != passes)
        return false;
    m_pending.Resize(passes);
    if (m_pending.Size() != passes) [[unlikely]]
        return false;
    u32* const declaredCounts = m_pending.Data();
    RenderGraphPass* const* const passRecords = m_passes.Data();
    u32 p = 0;
    auto const mismatch = [&]
    {
        UndoRestoredPasses(p);
        return false;
    };
    for (; p < passes; ++p)
    {
        RenderGraphPass const* pass = passRecords[p];
        usize const accesses = pass->accesses.Size();
        usize const dependencies = pass->dependencies.Size();
        if (((Pair(key) ^ PassHead(*pass)) | (key[2] ^ static_cast<u32>(accesses))) != 0)
            return mismatch();
        key += 3;
        if (accesses != 0 && std::memcmp(key, pass->accesses.Data(), accesses * sizeof(RGResourceAccess)) != 0)
            return mismatch();
        key += kUseWords * accesses;
        if (*key++ != static_cast<u32>(pass->colorTargets.Size()))
            return mismatch();
        for (RGColorTarget const& target : pass->colorTargets)
        {
            if (!SameUse(key, target.target, Operations(target.load, target.store), target.range))
                return mismatch();
            key += kUseWords;
        }
        if (pass->hasDepthTarget)
        {
            if (!SameUse(key, pass->depthTarget, Operations(pass->depthLoad, pass->depthStore), pass->depthRange))
                return mismatch();
            key += kUseWords;
        }
        if (*key++ != static_cast<u32>(dependencies))
            return mismatch();
        PassHandle const* declared = pass->dependencies.Data();
        for (usize d = 0; d < dependencies; ++d)
            if (key[d] != declared[d])
                return mismatch();
        key += dependencies;
        declaredCounts[p] = static_cast<u32>(dependencies);
        RestoreKeptPass(p);
    }
    if (key != keyEnd)
        return mismatch();
    usize const ordered = m_keptOrder.Size();
    m_executionOrder.Resize(ordered);
    if (ordered != 0)
        std::memcpy(m_executionOrder.Data(), m_keptOrder.Data(), ordered * sizeof(int));
    m_compiledPlain = notPlain == 0;
    return true;
}

void RenderGraph::UndoRestoredPasses(u32 passes)
{
    u32 const* const declaredCounts = m_pending.Data();
    for (u32 p = 0; p < passes; ++p)
        m_passes[p]->dependencies.Resize(declaredCounts[p]);
}

bool RenderGraph::ReuseCompile()
{
    if (!m_keyKept || m_nextKeySize != m_compileKeySize ||
        std::memcmp(m_nextKey.Data(), m_compileKey.Data(), m_nextKeySize * sizeof(u32)) != 0)
        return false;
    RestoreKeptCompile();
    return true;
}

void RenderGraph::RestoreKeptCompile()
{
    u32 const passes = PassCount();
    for (u32 p = 0; p < passes; ++p)
        RestoreKeptPass(p);
    usize const ordered = m_keptOrder.Size();
    m_executionOrder.Resize(ordered);
    if (ordered != 0)
        std::memcpy(m_executionOrder.Data(), m_keptOrder.Data(), ordered * sizeof(int));
}

void RenderGraph::KeepCompile()
{
    u32 const passes = PassCount();
    m_keptPasses.Resize(passes);
    m_keptDependencies.Clear();
    usize dependencies = 0;
    for (u32 p = 0; p < passes; ++p)
    {
        RenderGraphPass const& pass = *m_passes[p];
        KeptPass& kept = m_keptPasses[p];
        kept.culled = pass.culled;
        kept.orderIndex = pass.orderIndex;
        kept.dependencyBegin = static_cast<u32>(m_keptDependencies.Size());
        for (PassHandle dependency : pass.dependencies)
            m_keptDependencies.PushBack(dependency);
        kept.dependencyEnd = static_cast<u32>(m_keptDependencies.Size());
        dependencies += pass.dependencies.Size();
    }
    m_keptOrder.Clear();
    for (int index : m_executionOrder)
        m_keptOrder.PushBack(index);
    u32 const slots = SlotCount();
    m_keptRefCounts.Resize(slots);
    for (u32 s = 0; s < slots; ++s)
        m_keptRefCounts[s] = m_resources[s] != nullptr ? m_resources[s]->refCount : 0;
    // Without room for all of it (an allocation failed and its handler went
    // on) nothing is kept: a later frame would restore what is missing.
    if (m_keptPasses.Size() != passes || m_keptDependencies.Size() != dependencies ||
        m_keptOrder.Size() != m_executionOrder.Size() || m_keptRefCounts.Size() != slots) [[unlikely]]
    {
        m_keyKept = false;
        return;
    }
    // The key stays what the declaration was before dependencies were derived.
    std::swap(m_compileKey, m_nextKey);
    std::swap(m_compileKeySize, m_nextKeySize);
    m_keyKept = true;
    ++m_compileSerial;
}

void RenderGraph::BuildResourceReferences()
{
    // Counted afresh, so that compiling twice in a frame counts each access once.
    for (RenderGraphResource* resource : m_resources)
        if (resource != nullptr)
            resource->refCount = 0;
    for (RenderGraphPass const* pass : m_passes)
        for (RGResourceAccess const& access : pass->accesses)
            if (RenderGraphResource* resource = Resolve(access.handle))
                ++resource->refCount;
}

void RenderGraph::CullPasses()
{
    u32 const passes = PassCount();
    for (RenderGraphPass* pass : m_passes)
        pass->culled = !pass->ShouldSurviveCulling();
    BuildAccessLists();

    // Passes that write an import with a final state are the roots.
    for (u32 p = 0; p < passes; ++p)
    {
        RenderGraphPass& pass = *m_passes[p];
        if (!pass.culled)
            continue;
        for (RGResourceAccess const& output : Outputs(p))
        {
            RenderGraphResource const* resource = Resolve(output.handle);
            if (resource != nullptr && resource->finalState.HasValue())
            {
                pass.culled = false;
                break;
            }
        }
    }

    // Every writer of what a live pass reads lives, not only the latest one.
    // The set reached does not depend on the order the passes are visited in.
    m_pending.Clear();
    for (u32 p = 0; p < passes; ++p)
        if (!m_passes[p]->culled)
            m_pending.PushBack(p);
    while (!m_pending.IsEmpty())
    {
        u32 const live = m_pending.Back();
        m_pending.PopBack();
        for (RGResourceAccess const& input : Inputs(live))
        {
            u32 const slot = input.handle.index;
            if (slot >= SlotCount())
                continue;
            for (u32 u = m_slotUseBegin[slot]; u < m_slotUseBegin[slot + 1]; ++u)
            {
                SlotUse const& use = m_slotUses[u];
                RenderGraphPass& writer = *m_passes[use.pass];
                if (!use.output || !writer.culled)
                    continue;
                RGResourceAccess const& output = m_accessLists[use.access];
                if (output.handle == input.handle && Overlap(output, input))
                {
                    writer.culled = false;
                    m_pending.PushBack(use.pass);
                }
            }
        }
    }
}

void RenderGraph::CoverageOf(RGResourceAccess const& read, ReadCoverage& coverage) const
{
    RenderGraphResource const* resource = Resolve(read.handle);
    u32 const mips = resource != nullptr ? MipsOf(*resource) : 1;
    u32 const layers = resource != nullptr ? LayersOf(*resource) : 1;
    // Counts beyond the resource are cut to it: no writer can cover what is not there.
    auto const count = [](u32 base, u32 requested, u32 total) -> u32
    {
        u32 const available = base < total ? total - base : 1;
        return requested == 0 || requested > available ? available : requested;
    };
    coverage.baseMip = read.range.baseMip;
    coverage.mipCount = count(read.range.baseMip, read.range.mipCount, mips);
    coverage.baseLayer = read.range.baseLayer;
    coverage.layerCount = count(read.range.baseLayer, read.range.layerCount, layers);
    coverage.remaining = static_cast<u64>(coverage.mipCount) * coverage.layerCount;
    coverage.cells.Clear();
    coverage.cells.Resize(static_cast<usize>(coverage.remaining), 1);
}

bool RenderGraph::Cover(ReadCoverage& coverage, RGResourceAccess const& write) const
{
    RenderGraphResource const* resource = Resolve(write.handle);
    u32 const mips = resource != nullptr ? MipsOf(*resource) : 1;
    u32 const layers = resource != nullptr ? LayersOf(*resource) : 1;
    Interval writtenMips{0, mips};
    Interval writtenLayers{0, layers};
    if (!write.range.IsWhole())
    {
        writtenMips = Span(write.range.baseMip, write.range.mipCount, mips);
        writtenLayers = Span(write.range.baseLayer, write.range.layerCount, layers);
    }
    u32 const mipBegin = Larger(writtenMips.begin, coverage.baseMip);
    u32 const mipEnd = Smaller(writtenMips.end, coverage.baseMip + coverage.mipCount);
    u32 const layerBegin = Larger(writtenLayers.begin, coverage.baseLayer);
    u32 const layerEnd = Smaller(writtenLayers.end, coverage.baseLayer + coverage.layerCount);
    bool covered = false;
    for (u32 mip = mipBegin; mip < mipEnd; ++mip)
    {
        for (u32 layer = layerBegin; layer < layerEnd; ++layer)
        {
            u8& cell = coverage.cells[static_cast<usize>(mip - coverage.baseMip) * coverage.layerCount +
                                      (layer - coverage.baseLayer)];
            if (cell != 0)
            {
                cell = 0;
                --coverage.remaining;
                covered = true;
            }
        }
    }
    return covered;
}

void RenderGraph::BuildDependencies()
{
    // The lists culling made serve here too; culled passes count as having none.
    if (m_listedPasses != PassCount())
        BuildAccessLists();
    u32 const passes = PassCount();
    u32 const slots = SlotCount();
    for (u32 i = 0; i < passes; ++i)
    {
        RenderGraphPass& pass = *m_passes[i];
        if (pass.culled)
            continue;

        // Read after write: the nearest earlier writer of each read subresource.
        for (RGResourceAccess const& input : Inputs(i))
        {
            u32 const slot = input.handle.index;
            if (slot >= slots)
                continue;
            CoverageOf(input, m_coverage);
            u32 u = m_slotUseBegin[slot + 1];
            while (u > m_slotUseBegin[slot] && m_coverage.remaining != 0)
            {
                SlotUse const& use = m_slotUses[--u];
                if (use.pass >= i || !use.output || m_passes[use.pass]->culled)
                    continue;
                RGResourceAccess const& output = m_accessLists[use.access];
                if (output.handle == input.handle && Cover(m_coverage, output))
                    AddDependencyIfNew(pass, use.pass);
            }
        }

        // Write after write and after read: back to the nearest earlier
        // writer, taking every reader met on the way.
        for (RGResourceAccess const& output : Outputs(i))
        {
            u32 const slot = output.handle.index;
            if (slot >= slots)
                continue;
            u32 u = m_slotUseBegin[slot + 1];
            while (u > m_slotUseBegin[slot])
            {
                u32 const earlier = m_slotUses[u - 1].pass;
                if (earlier >= i || m_passes[earlier]->culled)
                {
                    --u;
                    continue;
                }
                bool writes = false;
                bool reads = false;
                for (; u > m_slotUseBegin[slot] && m_slotUses[u - 1].pass == earlier; --u)
                {
                    SlotUse const& use = m_slotUses[u - 1];
                    RGResourceAccess const& access = m_accessLists[use.access];
                    if (access.handle == output.handle && Overlap(access, output))
                        (use.output ? writes : reads) = true;
                }
                if (writes || reads)
                    AddDependencyIfNew(pass, earlier);
                if (writes)
                    break;
            }
        }
    }
}

int RenderGraph::TopologicalSort()
{
    u32 const passes = PassCount();
    m_executionOrder.Clear();
    m_inDegree.Clear();
    m_inDegree.Resize(passes, 0);
    m_successorBegin.Clear();
    m_successorBegin.Resize(static_cast<usize>(passes) + 1, 0);
    u32 live = 0;
    for (u32 i = 0; i < passes; ++i)
    {
        RenderGraphPass& pass = *m_passes[i];
        pass.orderIndex = -1;
        if (pass.culled)
            continue;
        ++live;
        for (PassHandle dependency : pass.dependencies)
            if (dependency < passes)
                ++m_successorBegin[dependency + 1];
    }
    for (u32 i = 0; i < passes; ++i)
        m_successorBegin[i + 1] += m_successorBegin[i];
    // Successors in the order the edges were met: by dependent, then by list position.
    m_successors.Resize(m_successorBegin[passes]);
    m_pending.Clear();
    m_pending.Resize(passes, 0);
    for (u32 i = 0; i < passes; ++i)
    {
        RenderGraphPass const& pass = *m_passes[i];
        if (pass.culled)
            continue;
        for (PassHandle dependency : pass.dependencies)
        {
            if (dependency >= passes)
                continue;
            m_successors[m_successorBegin[dependency] + m_pending[dependency]++] = i;
            ++m_inDegree[i];
        }
    }

    // First in, first out: the execution order itself is the queue.
    for (u32 i = 0; i < passes; ++i)
        if (!m_passes[i]->culled && m_inDegree[i] == 0)
            m_executionOrder.PushBack(static_cast<int>(i));
    for (usize front = 0; front < m_executionOrder.Size(); ++front)
    {
        u32 const ready = static_cast<u32>(m_executionOrder[front]);
        m_passes[ready]->orderIndex = static_cast<i32>(front);
        for (u32 s = m_successorBegin[ready]; s < m_successorBegin[ready + 1]; ++s)
        {
            u32 const successor = m_successors[s];
            if (--m_inDegree[successor] == 0)
                m_executionOrder.PushBack(static_cast<int>(successor));
        }
    }
    return m_executionOrder.Size() == live ? 0 : 1;
}

bool RenderGraph::MakeDepthOnlyView(RenderGraphResource& resource)
{
    rhi::TextureViewDesc desc;
    desc.dimension = rhi::TextureViewDimension::D2;
    desc.aspect = rhi::TextureAspect::DepthOnly;
    desc.label = u8"RGDepthOnlyView";
    return m_device->CreateTextureView(resource.texture, desc, resource.depthOnlyView) == core::ErrorCode::Ok &&
           resource.depthOnlyView != nullptr;
}

bool RenderGraph::AllocateTexture(RenderGraphResource& resource, rhi::TextureDesc desc)
{
    // Stencil8 has no depth aspect but is a depth-stencil attachment all the same.
    bool const depthStencil = IsDepthFormat(desc.format) || rhi::HasStencilAspect(desc.format);
    desc.usage |=
        rhi::TextureUsage::Sampled | (depthStencil ? rhi::TextureUsage::DepthStencil : rhi::TextureUsage::RenderTarget);
    if (m_device->CreateTexture(desc, resource.texture) != core::ErrorCode::Ok || resource.texture == nullptr)
    {
        resource.texture = nullptr;
        return false;
    }
    rhi::TextureViewDesc view;
    view.dimension = rhi::TextureViewDimension::D2;
    bool made = m_device->CreateTextureView(resource.texture, view, resource.view) == core::ErrorCode::Ok &&
                resource.view != nullptr;
    if (made && IsDepthStencilFormat(desc.format))
        made = MakeDepthOnlyView(resource);
    if (!made)
    {
        m_device->DestroyTextureView(resource.depthOnlyView);
        m_device->DestroyTextureView(resource.view);
        m_device->DestroyTexture(resource.texture);
    }
    return made;
}

namespace
{

bool NeedsTexture(RenderGraphResource const* resource) noexcept
{
    return resource != nullptr && resource->lifetime == RGResourceLifetime::Transient &&
           resource->type == RGResourceType::Texture && resource->refCount != 0 && resource->texture == nullptr;
}

// A transient texture in use that already has a texture: it asks for none.
bool HasTexture(RenderGraphResource const* resource) noexcept
{
    return resource != nullptr && resource->lifetime == RGResourceLifetime::Transient &&
           resource->type == RGResourceType::Texture && resource->refCount != 0 && resource->texture != nullptr;
}

bool NeedsBuffer(RenderGraphResource const* resource) noexcept
{
    return resource != nullptr && resource->lifetime == RGResourceLifetime::Transient &&
           resource->type == RGResourceType::Buffer && resource->refCount != 0 && resource->buffer == nullptr;
}

} // namespace

u32 RenderGraph::TakeBatch()
{
    // The compile key compared every slot's description with the one its
    // texture went back with, and the same slots ask: no comparison left.
    bool const ready = m_batchValid && m_compileReused && m_batchSerial == m_compileSerial &&
                       m_pool->Changes() == m_batchPoolChanges && m_pool->Count() == m_batchCount;
    m_batchValid = false;
    if (!ready || m_batchCount == 0)
        return 0;
    RenderGraphResource* const* const records = m_resources.Data();
    u32 const* const slots = m_batchSlots.Data();
    usize const count = m_batchCount;
    // The slots were noted in slot order: the last one tells whether all are there.
    if (slots[count - 1] >= m_resources.Size())
        return 0;
    // Entry i to slot i, from the batch as the pool keeps it or from its built entries.
    auto const hand = [&](auto const* entries)
    {
        for (usize i = 0; i < count; ++i)
        {
            RenderGraphResource* resource = records[slots[i]];
            if (resource == nullptr || resource->texture != nullptr) [[unlikely]]
            {
                for (usize t = 0; t < i; ++t)
                {
                    records[slots[t]]->texture = nullptr;
                    records[slots[t]]->view = nullptr;
                    records[slots[t]]->textureGeneration = 0;
                }
                return false;
            }
            resource->texture = entries[i].texture;
            resource->view = entries[i].view;
            resource->textureGeneration = entries[i].generation;
        }
        return true;
    };
    core::Span<TransientTexturePool::BatchEntry const> const pending = m_pool->Batch();
    if (!(pending.Size() == count ? hand(pending.Data()) : hand(m_pool->Entries().Data())))
        return 0;
    if (m_batchDepthStencil)
        for (usize i = 0; i < count; ++i)
            if (IsDepthStencilFormat(records[slots[i]]->textureDesc.format) && !MakeDepthOnlyView(*records[slots[i]]))
                records[slots[i]]->depthOnlyView = nullptr;
    m_pool->TakeAll();
    return static_cast<u32>(count);
}

u32 RenderGraph::TakePoolInOrder(bool& buffersPending, bool& preset, bool& depthStencilOut)
{
    // A steady frame asks, in slot order, for the textures the last one
    // handed back in the same order: request i then matches free entry i, and
    // asking one by one would give each request that entry.
    core::Span<TransientTexturePool::Entry const> const free = m_pool->Entries();
    usize const count = free.Size();
    if (count == 0)
        return 0;
    TransientTexturePool::Entry const* const entries = free.Data();
    RenderGraphResource* const* const records = m_resources.Data();
    usize const slots = m_resources.Size();
    // Handed out as they match, the slots noted; a mismatch takes them back.
    // Room for every entry up front, so that noting a slot is one store;
    // without it (an allocation failed and its handler went on) the
    // requests are served one by one.
    if (m_taken.Size() < count)
    {
        m_taken.Resize(count);
        if (m_taken.Size() < count) [[unlikely]]
            return 0;
    }
    u32* const taken = m_taken.Data();
    usize next = 0;
    bool matched = true;
    bool depthStencil = false;
    for (usize s = 0; s < slots; ++s)
    {
        RenderGraphResource* resource = records[s];
        if (!NeedsTexture(resource))
        {
            buffersPending = buffersPending || NeedsBuffer(resource);
            preset = preset || HasTexture(resource);
            continue;
        }
        if (next == count)
        {
            matched = false;
            break;
        }
        RGTextureDesc const& want = resource->textureDesc;
        TransientTexturePool::Entry const& entry = entries[next];
        rhi::TextureDesc const& have = entry.desc;
        // DescriptorsMatch against the description the request would make,
        // neighbouring fields compared as word pairs.
        if (((Pair(static_cast<u32>(have.dimension), static_cast<u32>(have.format)) ^
              Pair(static_cast<u32>(rhi::TextureDimension::D2), static_cast<u32>(want.format))) |
             (Pair(&have.width) ^ Pair(&want.width)) | (Pair(have.depth, have.arrayLayers) ^ Pair(1, want.arrayLayers)) |
             (Pair(&have.mipLevels) ^ Pair(&want.mipLevels)) |
             (static_cast<u32>(have.usage) ^ static_cast<u32>(want.usage))) != 0)
        {
            matched = false;
            break;
        }
        resource->texture = entry.texture;
        resource->view = entry.view;
        resource->textureGeneration = entry.generation;
        depthStencil = depthStencil || IsDepthStencilFormat(want.format);
        taken[next++] = static_cast<u32>(s);
    }
    if (!matched || next != count)
    {
        for (usize t = 0; t < next; ++t)
        {
            records[taken[t]]->texture = nullptr;
            records[taken[t]]->view = nullptr;
            records[taken[t]]->textureGeneration = 0;
        }
        return 0;
    }
    if (depthStencil)
        for (usize t = 0; t < next; ++t)
            if (IsDepthStencilFormat(records[taken[t]]->textureDesc.format) && !MakeDepthOnlyView(*records[taken[t]]))
                records[taken[t]]->depthOnlyView = nullptr;
    m_pool->TakeAll();
    depthStencilOut = depthStencil;
    return static_cast<u32>(next);
}

void RenderGraph::AllocateTransientResources()
{
    m_transientsAsTape = false;
    if (m_device == nullptr)
        return;
    u32 failures = 0;
    u32 misses = 0;
    bool buffersPending = false;
    bool preset = false;
    m_allocClean = false;
    m_allocSerial = m_compileSerial;
    bool depthStencil = m_batchDepthStencil;
    u32 hits = m_pool ? TakeBatch() : 0;
    if (hits != 0)
    {
        m_transientsAsTape = m_batchAsTape;
        // The batch's compile saw no buffer asked for and no texture set.
        m_allocRequests = hits;
        m_allocClean = m_keyKept;
        m_allocDepthStencil = depthStencil;
        return;
    }
    depthStencil = false;
    hits = m_pool ? TakePoolInOrder(buffersPending, preset, depthStencil) : 0;
    // The sweep served every texture request and saw every slot: only buffers can be left.
    if (hits != 0 && !buffersPending)
    {
        m_allocRequests = hits;
        m_allocClean = m_keyKept && !preset;
        m_allocDepthStencil = depthStencil;
        return;
    }
    bool buffers = false;
    RenderGraphResource const* firstFailure = nullptr;
    for (RenderGraphResource* resource : m_resources)
    {
        if (resource == nullptr || resource->lifetime != RGResourceLifetime::Transient || resource->refCount == 0)
            continue;
        if (resource->type == RGResourceType::Buffer)
        {
            buffers = true;
            // Already made by an earlier compilation of this frame.
            if (resource->buffer != nullptr)
                continue;
            rhi::BufferDesc desc;
            desc.size = resource->bufferDesc.size;
            desc.usage = resource->bufferDesc.usage;
            desc.label = resource->name.View();
            if (m_device->CreateBuffer(desc, resource->buffer) != core::ErrorCode::Ok)
                resource->buffer = nullptr;
            resource->state = rhi::ResourceState::Undefined;
            continue;
        }
        if (resource->texture != nullptr)
        {
            preset = true;
            continue;
        }
        rhi::TextureDesc const desc = resource->textureDesc.ToTextureDesc(resource->name.View());
        depthStencil = depthStencil || IsDepthStencilFormat(desc.format);
        if (m_pool && m_pool->TryAcquire(desc, resource->texture, resource->view, resource->textureGeneration))
        {
            ++hits;
            if (IsDepthStencilFormat(desc.format) && !MakeDepthOnlyView(*resource))
                resource->depthOnlyView = nullptr;
            continue;
        }
        ++misses;
        if (!AllocateTexture(*resource, desc))
        {
            ++failures;
            if (firstFailure == nullptr)
                firstFailure = resource;
        }
        resource->textureGeneration = ++m_generation;
    }
    m_allocRequests = hits + misses;
    m_allocClean = m_keyKept && failures == 0 && !buffers && !preset;
    m_allocDepthStencil = depthStencil;
    if (failures != 0)
        core::Logf(core::LogLevel::Warning, u8"RenderGraph",
                   u8"transient alloc FAILED {}/{} (poolHit={}); first fail '{}' {}x{}", failures, misses, hits,
                   firstFailure->name.View(), firstFailure->textureDesc.width, firstFailure->textureDesc.height);
}

} // namespace foundation::rendergraph
