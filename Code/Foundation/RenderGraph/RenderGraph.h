#pragma once
// The per-frame render graph. Every frame the frame composer and the pass
// systems declare passes and the resources they read and write; the graph
// culls what nobody needs, orders the rest, finds GPU objects for transient
// resources, records each pass with the barriers it needs, and recycles
// everything at the next frame. GPU objects a frame may still use wait in
// that frame's deferred-deletion slot until the slot comes round again.
//
// Handles of transient and imported resources are valid for one frame only;
// those of persistent resources stay meaningful across frames.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/RenderGraph/BarrierSolver.h"
#include "Foundation/RenderGraph/Descriptors.h"
#include "Foundation/RenderGraph/Pass.h"
#include "Foundation/RenderGraph/Profiler.h"
#include "Foundation/RenderGraph/Resource.h"
#include "Foundation/RenderGraph/ShortText.h"
#include "Foundation/RenderGraph/TransientPool.h"

namespace foundation::rhi
{
class Buffer;
class CommandEncoder;
class Device;
class Texture;
class TextureView;
} // namespace foundation::rhi

namespace foundation::rendergraph
{

struct RenderGraphConfig
{
    // Frames the GPU may still be working on; also the count of deferred-deletion slots.
    u32 framesInFlight = 2;
};

class RenderGraph
{
public:
    // GPU objects to destroy once their frame slot comes round again; any may be null.
    struct DeferredDeletion
    {
        rhi::Texture* texture = nullptr;
        rhi::TextureView* view = nullptr;
        rhi::TextureView* depthOnlyView = nullptr;
        rhi::Buffer* buffer = nullptr;

        // Depth-only view, view, texture, buffer; nothing without a device.
        void Execute(rhi::Device* device);
    };

    // The subresources of one read not yet covered by a writer, while its
    // writers are searched from the nearest earlier pass back.
    struct ReadCoverage
    {
        explicit ReadCoverage(core::IAllocator& allocator) : cells(allocator) {}

        u32 baseMip = 0;
        u32 mipCount = 0;
        u32 baseLayer = 0;
        u32 layerCount = 0;
        // 1 = not yet covered; index mip offset * layerCount + layer offset.
        core::Array<u8> cells;
        u64 remaining = 0;
    };

    // Without a device nothing is ever made on the GPU.
    RenderGraph(core::IAllocator& allocator, rhi::Device* device, RenderGraphConfig config = {});
    ~RenderGraph();
    RenderGraph(RenderGraph const&) = delete;
    RenderGraph& operator=(RenderGraph const&) = delete;

    core::IAllocator& Allocator() const noexcept { return m_allocator; }
    rhi::Device* Device() const noexcept { return m_device; }
    RenderGraphConfig const& Config() const noexcept { return m_config; }

    // Declaring: a pass allocated with the graph's allocator and appended to
    // Passes() is the graph's; its index there is its PassHandle. AddPass does
    // both (null when the allocation fails).
    RenderGraphPass* AddPass(StringView name, RGPassType type)
    {
        // A steady frame: last frame's record, named alike, with room in the
        // list; no call on this path.
        usize const spares = m_sparePasses.Size();
        usize const declared = m_passes.Size();
        if (spares != 0 && declared < m_passes.Capacity())
        {
            RenderGraphPass* spare = m_sparePasses.Data()[spares - 1];
            if (detail::ShortTextSame(spare->name.View(), name))
            {
                m_sparePasses.PopBack();
                spare->type = type;
                m_passes.PushBack(spare);
                return spare;
            }
        }
        return AddPassRecord(name, type);
    }
    core::Array<RenderGraphPass*>& Passes() noexcept { return m_passes; }
    core::Array<RenderGraphPass*> const& Passes() const noexcept { return m_passes; }

    // Transient sizes are resolved against it when they are declared.
    void SetOutputSize(u32 width, u32 height) noexcept;
    u32 OutputWidth() const noexcept { return m_outputWidth; }
    u32 OutputHeight() const noexcept { return m_outputHeight; }

    RGHandle CreateTransient(StringView name, RGTextureDesc desc)
    {
        desc.Resolve(m_outputWidth, m_outputHeight);
        // A steady frame: the record last frame recycled from the slot this
        // one takes, named alike, back in place, as NewResource and Place do
        // it. Everything else takes the full path. Inline: the description is
        // mostly known where it is declared, and is then stored as constants.
        usize const freeSlots = m_freeSlots.Size();
        if (freeSlots == 0)
            return CreateTransientRecord(name, desc);
        u32 const slot = m_freeSlots.Data()[freeSlots - 1];
        RenderGraphResource* resource = slot < m_parked.Size() ? m_parked.Data()[slot] : nullptr;
        if (resource == nullptr || !detail::ShortTextSame(resource->name.View(), name))
            return CreateTransientRecord(name, desc);
        NoteChange();
        m_parked.Data()[slot] = nullptr;
        m_freeSlots.PopBack();
        ResetRecord(*resource, RGResourceType::Texture, RGResourceLifetime::Transient, desc);
        m_resources.Data()[slot] = resource;
        return RGHandle{slot, resource->generation};
    }
    RGHandle CreateTransientBuffer(StringView name, RGBufferDesc desc);
    // Takes a record allocated with the graph's allocator as it is.
    RGHandle AddResource(RenderGraphResource* resource);
    RGHandle RegisterPersistent(StringView name, rhi::Texture* texture, rhi::TextureView* view);
    RGHandle RegisterPersistentPingPong(StringView name, rhi::Texture* a, rhi::Texture* b, rhi::TextureView* viewA,
                                        rhi::TextureView* viewB);
    // The import starts in `initialState` (Undefined when not given) and is
    // left in `finalState` after its last use, when given.
    RGHandle ImportTarget(StringView name, rhi::Texture* texture, rhi::TextureView* view,
                          core::Optional<rhi::ResourceState> finalState = {},
                          core::Optional<rhi::ResourceState> initialState = {});
    RGHandle ImportTarget(StringView name, rhi::Texture* texture, rhi::TextureView* view,
                          rhi::TextureView* depthOnlyView, core::Optional<rhi::ResourceState> finalState,
                          core::Optional<rhi::ResourceState> initialState);
    RGHandle ImportBuffer(StringView name, rhi::Buffer* buffer);
    // After each pass that writes it, the written subresources become shader-readable.
    void RequireReadableAfterWrite(RGHandle handle);

    // Lookups answer null, 0 or the invalid handle for anything that does not
    // resolve; all but Resolve and SwapPingPong also compare generations.
    RenderGraphResource* Resolve(RGHandle handle) const noexcept
    {
        return handle.index < m_resources.Size() ? m_resources.Data()[handle.index] : nullptr;
    }
    RenderGraphResource* ResolveChecked(RGHandle handle) const noexcept
    {
        RenderGraphResource* resource = Resolve(handle);
        return resource != nullptr && resource->generation == handle.generation ? resource : nullptr;
    }
    rhi::Texture* GetTexture(RGHandle handle) const noexcept;
    rhi::TextureView* GetTextureView(RGHandle handle) const noexcept;
    rhi::TextureView* GetDepthOnlyTextureView(RGHandle handle) const noexcept;
    // Compared by pass systems to rebuild bind groups when a transient texture was recreated.
    u64 GetTextureGeneration(RGHandle handle) const noexcept;
    rhi::Buffer* GetBuffer(RGHandle handle) const noexcept;
    rhi::ResourceState GetResourceState(RGHandle handle) const noexcept;
    // The first occupied slot whose name is equal byte for byte.
    RGHandle GetResource(StringView name) const noexcept;
    // Swaps a persistent pair and takes the new current texture and view into the record.
    void SwapPingPong(RGHandle handle);

    u32 PassCount() const noexcept { return static_cast<u32>(m_passes.Size()); }
    // Occupied slots.
    u32 ResourceCount() const noexcept;
    u32 CulledPassCount() const noexcept;
    // Null entries are free slots.
    core::Array<RenderGraphResource*> const& Resources() const noexcept { return m_resources; }
    ResourceList ResourceSpan() const noexcept { return {m_resources.Data(), m_resources.Size()}; }
    core::Array<int> const& ExecutionOrder() const noexcept { return m_executionOrder; }
    bool IsCompiled() const noexcept { return m_compiled; }
    int FrameIndex() const noexcept { return m_frameIndex; }
    // Counts BeginFrame calls: tells frames apart where the frame index
    // repeats (one frame in flight).
    u64 FrameSerial() const noexcept { return m_frameSerial; }

    // Compilation. 0 with nothing done when no pass is declared; 1 when the
    // passes form a cycle or depend on a culled pass; else 0.
    int Compile();
    void BuildResourceReferences();
    void CullPasses();
    void BuildDependencies();
    int TopologicalSort();
    void AllocateTransientResources();

    // The frame cycle: BeginFrame, declaration, Execute, EndFrame.
    void BeginFrame(int frameIndex);
    void FlushDeferred(int frameIndex);
    void RecycleNonPersistent();
    void ClearPasses();
    // Compiles when needed and records every pass on the encoder; with a null
    // encoder it only compiles. 1 when compilation fails, else 0.
    int Execute(rhi::CommandEncoder* encoder);
    void ExecuteRenderPass(RenderGraphPass& pass, rhi::CommandEncoder& encoder);
    void ExecuteComputePass(RenderGraphPass& pass, rhi::CommandEncoder& encoder);
    void ExecuteCopyPass(RenderGraphPass& pass, rhi::CommandEncoder& encoder);
    // The size of the pass's first attachment that has one; false, with the
    // outputs untouched, when none has.
    bool PassRenderArea(RenderGraphPass& pass, u32& width, u32& height) const;
    // A view of part of a texture, destroyed with the frame's deferred slot.
    rhi::TextureView* CreateSubresourceView(RGHandle handle, RGSubresourceRange range);
    core::Array<DeferredDeletion>& DeferredSlot();
    // Pooled textures go back to the pool, everything else to the deferred slot.
    void ReturnTransientResources();
    void EndFrame();
    // Returns everything without recording.
    void Reset();

    // The GPU pass timer for this frame, or null when nothing is timed.
    GraphProfiler* BeginGpuProfiling(rhi::CommandEncoder& encoder);

    TransientTexturePool* Pool() const noexcept { return m_pool.Get(); }
    BarrierSolver& Barriers() noexcept { return m_barriers; }
    GraphProfiler* GpuProfiler() const noexcept { return m_gpuProfiler.Get(); }

private:
    struct AccessRange
    {
        u32 inputBegin = 0;
        u32 inputEnd = 0;
        u32 outputBegin = 0;
        u32 outputEnd = 0;
    };
    // One access of one pass to one slot, in the per-slot index.
    struct SlotUse
    {
        u32 pass = 0;
        u32 access = 0;
        bool output = false;
    };

    // AddPass without a spare record named alike at hand.
    [[gnu::noinline]] RenderGraphPass* AddPassRecord(StringView name, RGPassType type);
    RGHandle Place(RenderGraphResource* resource);
    RenderGraphResource* NewResource(StringView name, RGResourceType type, RGResourceLifetime lifetime);
    // CreateTransient without a spare record and a free slot at hand.
    [[gnu::noinline]] RGHandle CreateTransientRecord(StringView name, RGTextureDesc desc);
    RGHandle Import(StringView name, rhi::Texture* texture, rhi::TextureView* view, rhi::TextureView* depthOnlyView,
                    core::Optional<rhi::ResourceState> const& finalState,
                    core::Optional<rhi::ResourceState> const& initialState);
    void DestroyResource(RenderGraphResource* resource);
    // Resets a record as if newly made and keeps it for the next declaration.
    void SparePass(RenderGraphPass* pass);
    // A recycled record as a new one of that kind has it, but for its name.
    static void ResetRecord(RenderGraphResource& resource, RGResourceType type, RGResourceLifetime lifetime,
                            RGTextureDesc const& desc) noexcept
    {
        // As a new record has it; only the name carries over, as for passes.
        // Parked records hold no persistent holder.
        resource.type = type;
        resource.lifetime = lifetime;
        resource.generation = 1;
        resource.refCount = 0;
        resource.textureDesc = desc;
        resource.texture = nullptr;
        resource.view = nullptr;
        resource.depthOnlyView = nullptr;
        resource.textureGeneration = 0;
        resource.bufferDesc = RGBufferDesc{};
        resource.buffer = nullptr;
        resource.state = rhi::ResourceState::Undefined;
        resource.finalState.Reset();
        resource.readableAfterWrite = false;
    }
    u32 DeferredIndex(int frameIndex) const noexcept;
    u32 SlotCount() const noexcept { return static_cast<u32>(m_resources.Size()); }

    // Compilation helpers.
    void BuildAccessLists();
    core::Span<RGResourceAccess const> Inputs(u32 pass) const noexcept;
    core::Span<RGResourceAccess const> Outputs(u32 pass) const noexcept;
    bool Overlap(RGResourceAccess const& a, RGResourceAccess const& b) const noexcept;
    void CoverageOf(RGResourceAccess const& read, ReadCoverage& coverage) const;
    bool Cover(ReadCoverage& coverage, RGResourceAccess const& write) const;
    // Every texture request a pool hit at once when the requests match the
    // free list entry by entry; the number handed out, 0 otherwise. Notes
    // whether a transient buffer still needs making.
    u32 TakePoolInOrder(bool& buffersPending, bool& preset, bool& depthStencil);
    // The pool's entries to the slots that handed them back, when they are
    // last frame's batch and this compile is the one it was made under.
    u32 TakeBatch();
    bool AllocateTexture(RenderGraphResource& resource, rhi::TextureDesc desc);
    bool MakeDepthOnlyView(RenderGraphResource& resource);
    bool TargetUsable(RGHandle handle) const noexcept;
    void EmitFailedFrameTransitions(rhi::CommandEncoder* encoder);
    // Everything compilation reads of the declaration, flattened into m_nextKey.
    void BuildCompileKey();
    // True, with culling, dependencies and order as the last compile left
    // them, when the declaration equals the one that compile saw.
    bool ReuseCompile();
    // True, counting the references and with culling, dependencies and
    // order as the kept compile left them, when the declaration gives the
    // kept key; compares without writing a key. False leaves every pass's
    // dependencies as declared.
    bool DeclarationMatchesKey();
    // Culling, dependencies and order as the kept compile left them.
    void RestoreKeptCompile();
    // Pass `p`'s culling, order and derived dependencies as the kept compile left them.
    void RestoreKeptPass(u32 p);
    // Restored passes before `passes` back to their declared dependencies,
    // whose counts are in m_pending.
    void UndoRestoredPasses(u32 passes);
    void KeepCompile();
    // Subresource views made this frame wait in the frame's deferred slot.
    void DeferFrameViews();
    // The slots each execution position uses for the last time.
    void BuildLastUses(u32 slots);

    // Barriers of an execution equal to the recorded one are submitted from
    // the barrier solver's tape. True when the slots hold what they held
    // when the tape was recorded and start the frame in the same states.
    bool StartMatchesTape() const noexcept;
    struct TapeSlot;
    bool SlotMatchesTape(RenderGraphResource const* resource, TapeSlot const& slot) const noexcept;
    void KeepTapeStart();
    // Something that can change the barriers from here on (a resource
    // declared, swapped or made readable-after-write, a condition given to a
    // pass) happens while the barriers are replayed: the states are brought
    // to where emitting them would have left them, the passes before
    // `position` and, when `throughBarriers`, that pass's own barriers done,
    // and the execution goes on without the tape.
    void LeaveReplay(usize position, bool throughBarriers);
    void NoteChange()
    {
        if (m_executing) [[unlikely]]
            ChangeWhileExecuting();
    }
    void ChangeWhileExecuting();

    core::IAllocator& m_allocator;
    rhi::Device* m_device;
    RenderGraphConfig m_config;
    core::Array<RenderGraphResource*> m_resources;
    core::Array<u32> m_freeSlots;
    core::Array<RenderGraphPass*> m_passes;
    // Records of earlier frames, already reset, kept with their arrays' buffers
    // so that a steady frame declares without allocating.
    core::Array<RenderGraphPass*> m_sparePasses;
    core::Array<RenderGraphResource*> m_spareResources;
    // Per slot, the record recycled from it, not yet reset: a steady frame
    // takes it back with the slot.
    core::Array<RenderGraphResource*> m_parked;
    core::Array<int> m_executionOrder;
    u32 m_outputWidth = 1920;
    u32 m_outputHeight = 1080;
    int m_frameIndex = 0;
    u64 m_frameSerial = 0;
    bool m_compiled = false;
    // Numbers newly created transient textures.
    u64 m_generation = 0;
    // Frames whose compilation failed are logged once per run of them.
    bool m_failing = false;

    core::UniquePtr<TransientTexturePool> m_pool;
    core::Array<core::Array<DeferredDeletion>> m_deferred;
    core::Array<rhi::TextureView*> m_frameViews;
    core::Array<int> m_lastUse;
    // By execution position, the slots whose last use it is, in access
    // order; kept while compiles are reused.
    core::Array<u32> m_lastUseBegin;
    core::Array<u32> m_lastUseSlots;
    u32 m_lastUseSlotCount = 0;
    bool m_lastUsesKept = false;
    bool m_compileReused = false;
    BarrierSolver m_barriers;
    core::UniquePtr<GraphProfiler> m_gpuProfiler;
    bool m_gpuProfilerFailed = false;
    ProfileNames m_profileNames;

    // Per compilation: every pass's inputs and outputs in one list, and per
    // slot the accesses that name it, in pass order.
    core::Array<RGResourceAccess> m_accessLists;
    // The pass count the lists were built for; kNoPass once the passes are gone.
    u32 m_listedPasses = kNoPass;
    core::Array<AccessRange> m_accessRanges;
    core::Array<u32> m_slotUseBegin;
    core::Array<SlotUse> m_slotUses;
    core::Array<u32> m_pending;
    // Slots handed a pooled texture by the in-order sweep.
    core::Array<u32> m_taken;
    core::Array<u32> m_inDegree;
    core::Array<u32> m_successorBegin;
    core::Array<u32> m_successors;
    ReadCoverage m_coverage;

    // The declaration the last successful compile saw and what it derived,
    // so that an unchanged frame skips culling, dependencies and ordering.
    // The arrays may be longer than the keys they hold.
    core::Array<u32> m_compileKey;
    core::Array<u32> m_nextKey;
    usize m_compileKeySize = 0;
    usize m_nextKeySize = 0;
    bool m_keyKept = false;
    // Per pass, what the kept compile left in it, in one place for its restoring.
    struct KeptPass
    {
        // Its dependencies in m_keptDependencies.
        u32 dependencyBegin = 0;
        u32 dependencyEnd = 0;
        i32 orderIndex = -1;
        bool culled = false;
    };
    core::Array<KeptPass> m_keptPasses;
    core::Array<u32> m_keptRefCounts;
    core::Array<PassHandle> m_keptDependencies;
    core::Array<int> m_keptOrder;
    // Numbers the kept compiles.
    u64 m_compileSerial = 0;

    // The last allocation, under compile m_allocSerial: every transient
    // texture in use asked for one (none had one already), all got one,
    // and no buffer was asked for.
    bool m_allocClean = false;
    bool m_allocDepthStencil = false;
    u32 m_allocRequests = 0;
    u64 m_allocSerial = 0;
    // The slots, in order, whose textures the last return handed to an
    // empty pool: every request of a clean allocation, whose textures were
    // found or made for the descriptions the compile key holds. While the
    // pool holds just them, the same compile hands entry i to slot i
    // without comparing. Only the first m_batchCount entries count.
    core::Array<u32> m_batchSlots;
    u32 m_batchCount = 0;
    bool m_batchValid = false;
    bool m_batchDepthStencil = false;
    u64 m_batchSerial = 0;
    u64 m_batchPoolChanges = 0;

    // What the slots held and the states they started in when the solver's
    // tape was recorded, and the states the records ended in.
    struct TapeSlot
    {
        rhi::Texture* texture = nullptr;
        rhi::Buffer* buffer = nullptr;
        u32 start = 0;
        // The final state, or kNoFinalState.
        u32 final = 0;
        bool occupied = false;
        bool transient = false;
        bool holder = false;
    };
    static constexpr u32 kNoFinalState = 0xFFFFFFFFu;
    core::Array<TapeSlot> m_tapeSlots;
    // The occupied slots of the tape that are not transient textures.
    core::Array<u32> m_tapeOthers;
    // The last execution's transients held the tape's textures; the batch
    // the pool then got came from such an execution; this frame's
    // transients took that batch back.
    bool m_executionAsTape = false;
    bool m_batchAsTape = false;
    bool m_transientsAsTape = false;
    // Since BeginFrame: a readable-after-write request, a record of the caller's placed.
    bool m_frameReadableAsked = false;
    bool m_frameAdded = false;
    // The last compile found no record readable-after-write and no
    // transient record with a holder, set through the graph or on the
    // record itself: what the transients' check against the tape then
    // leaves out cannot differ.
    bool m_compiledPlain = false;
    core::Array<rhi::ResourceState> m_tapeEndStates;
    bool m_tapeValid = false;
    bool m_tapeHolders = false;
    u64 m_tapeSerial = 0;
    u64 m_tapeResets = 0;
    bool m_replaying = false;
    // While replaying: the execution position being recorded, the slot
    // count and the encoder, for LeaveReplay.
    usize m_replayPosition = 0;
    u32 m_replaySlots = 0;
    rhi::CommandEncoder* m_replayEncoder = nullptr;
    // Passes are being recorded; a declaration, swap or readable-after-write
    // request made meanwhile is noted.
    bool m_executing = false;
    bool m_changedWhileExecuting = false;
    // The description render passes are recorded with, kept so that a pass
    // writes only what it sets; colour attachments past m_passDescColors
    // hold their defaults.
    rhi::RenderPassDesc m_passDesc;
    u32 m_passDescColors = 0;
};

} // namespace foundation::rendergraph
