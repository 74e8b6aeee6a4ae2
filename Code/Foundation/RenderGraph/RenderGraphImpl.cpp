#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/Rhi/Device.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace foundation::rendergraph
{

namespace
{

// Byte-equal texts: names of 4 to 32 bytes in words, without a call.
bool SameText(StringView a, StringView b) noexcept
{
    usize const size = a.Size();
    if (size != b.Size())
        return false;
    if (size >= 4 && size <= 32)
        return detail::ShortTextSame(a, b);
    return std::memcmp(a.Data(), b.Data(), size) == 0;
}

// Out of line: a steady frame names its recycled records alike, and the
// callers' common path then needs no room for the copy.
[[gnu::noinline]] void Rename(core::BasicString<char8_t>& text, StringView name)
{
    text.Clear();
    text.Append(name);
}

// A record in a new slot at the end of the list; without room there (an
// allocation failed and its handler went on) the record goes and there is no
// resource, rather than a handle past the list. Out of line: a steady frame
// takes free slots, and Place stays small enough to be inlined.
[[gnu::noinline]] RGHandle Append(core::Array<RenderGraphResource*>& resources, core::IAllocator& allocator,
                                  RenderGraphResource* resource)
{
    u32 const slot = static_cast<u32>(resources.Size());
    resources.PushBack(resource);
    if (resources.Size() == slot) [[unlikely]]
    {
        allocator.Delete(resource);
        return RGHandle::Invalid();
    }
    return RGHandle{slot, resource->generation};
}

} // namespace

void RenderGraph::DeferredDeletion::Execute(rhi::Device* device)
{
    if (device == nullptr)
        return;
    device->DestroyTextureView(depthOnlyView);
    device->DestroyTextureView(view);
    device->DestroyTexture(texture);
    device->DestroyBuffer(buffer);
}

RenderGraph::RenderGraph(core::IAllocator& allocator, rhi::Device* device, RenderGraphConfig config)
    : m_allocator(allocator), m_device(device), m_config(config), m_resources(allocator), m_freeSlots(allocator),
      m_passes(allocator), m_sparePasses(allocator), m_spareResources(allocator), m_parked(allocator), m_executionOrder(allocator),
      m_deferred(allocator), m_frameViews(allocator), m_lastUse(allocator), m_lastUseBegin(allocator),
      m_lastUseSlots(allocator), m_barriers(allocator), m_profileNames(allocator), m_accessLists(allocator),
      m_accessRanges(allocator), m_slotUseBegin(allocator), m_slotUses(allocator), m_pending(allocator),
      m_taken(allocator), m_inDegree(allocator), m_successorBegin(allocator), m_successors(allocator),
      m_coverage(allocator), m_compileKey(allocator), m_nextKey(allocator), m_keptPasses(allocator),
      m_keptRefCounts(allocator),
      m_keptDependencies(allocator), m_keptOrder(allocator), m_batchSlots(allocator)
{
    u32 const slots = config.framesInFlight == 0 ? 1 : config.framesInFlight;
    m_deferred.Reserve(slots);
    for (u32 i = 0; i < slots; ++i)
        m_deferred.EmplaceBack(allocator);
    if (device != nullptr)
        m_pool = core::MakeUnique<TransientTexturePool>(allocator, allocator, *device);
}

RenderGraph::~RenderGraph()
{
    DeferFrameViews();
    for (core::Array<DeferredDeletion>& slot : m_deferred)
    {
        for (DeferredDeletion& entry : slot)
            entry.Execute(m_device);
        slot.Clear();
    }
    ClearPasses();
    for (RenderGraphResource*& resource : m_resources)
    {
        // A compilation without an execution leaves its transients' objects in the records.
        if (resource != nullptr && m_device != nullptr)
            resource->ReleaseTransient(*m_device);
        DestroyResource(resource);
        resource = nullptr;
    }
    for (RenderGraphPass* pass : m_sparePasses)
        m_allocator.Delete(pass);
    for (RenderGraphResource* resource : m_spareResources)
        DestroyResource(resource);
    for (RenderGraphResource* resource : m_parked)
        DestroyResource(resource);
    m_pool.Reset();
    m_gpuProfiler.Reset();
    m_barriers.ClearTrackers();
}

RenderGraphPass* RenderGraph::AddPassRecord(StringView name, RGPassType type)
{
    RenderGraphPass* pass = nullptr;
    if (!m_sparePasses.IsEmpty())
    {
        pass = m_sparePasses.Back();
        m_sparePasses.PopBack();
        // A spare keeps its last name: a steady frame names its passes alike.
        if (!SameText(pass->name.View(), name))
            Rename(pass->name, name);
        pass->type = type;
    }
    else
    {
        pass = m_allocator.New<RenderGraphPass>(m_allocator, name, type);
    }
    if (pass == nullptr)
        return nullptr;
    usize const declared = m_passes.Size();
    m_passes.PushBack(pass);
    // No room in the list (an allocation failed and its handler went on):
    // no pass, rather than one the graph neither runs nor frees.
    if (m_passes.Size() == declared) [[unlikely]]
    {
        m_allocator.Delete(pass);
        return nullptr;
    }
    return pass;
}

void RenderGraph::SetOutputSize(u32 width, u32 height) noexcept
{
    m_outputWidth = width;
    m_outputHeight = height;
}

RGHandle RenderGraph::Place(RenderGraphResource* resource)
{
    if (resource == nullptr)
        return RGHandle::Invalid();
    NoteChange();
    if (m_freeSlots.IsEmpty())
        return Append(m_resources, m_allocator, resource);
    // The last freed slot is reused first.
    u32 const slot = m_freeSlots.Back();
    m_freeSlots.PopBack();
    m_resources[slot] = resource;
    return RGHandle{slot, resource->generation};
}

RenderGraphResource* RenderGraph::NewResource(StringView name, RGResourceType type, RGResourceLifetime lifetime)
{
    // The record parked in the slot Place will take, else a spare one.
    RenderGraphResource* resource = nullptr;
    if (!m_freeSlots.IsEmpty() && m_freeSlots.Back() < m_parked.Size() && m_parked[m_freeSlots.Back()] != nullptr)
    {
        resource = m_parked[m_freeSlots.Back()];
        m_parked[m_freeSlots.Back()] = nullptr;
    }
    else if (!m_spareResources.IsEmpty())
    {
        resource = m_spareResources.Back();
        m_spareResources.PopBack();
    }
    else
    {
        return m_allocator.New<RenderGraphResource>(m_allocator, name, type, lifetime);
    }
    ResetRecord(*resource, type, lifetime, RGTextureDesc{});
    if (!SameText(resource->name.View(), name))
        Rename(resource->name, name);
    return resource;
}

// Inline in ClearPasses, its one caller: a record reset is a few stores, less
// than the call around it.
[[gnu::always_inline]] inline void RenderGraph::SparePass(RenderGraphPass* pass)
{
    if (pass == nullptr)
        return;
    // Every field back to what a new pass has (each callback's capture is
    // released now, as before); only the buffers and the name, compared
    // when the record is handed out again, carry over.
    pass->type = RGPassType::Render;
    pass->accesses.Clear();
    pass->colorTargets.Clear();
    pass->hasDepthTarget = false;
    pass->depthTarget = RGHandle{};
    pass->depthLoad = rhi::LoadOp::Clear;
    pass->depthStore = rhi::StoreOp::Store;
    pass->clearDepth = 0.0f;
    pass->depthReadOnly = false;
    pass->stencilLoad = rhi::LoadOp::DontCare;
    pass->stencilStore = rhi::StoreOp::Discard;
    pass->clearStencil = 0;
    pass->depthRange = RGSubresourceRange{};
    pass->dependencies.Clear();
    pass->hasViewport = false;
    pass->viewportX = 0;
    pass->viewportY = 0;
    pass->viewportWidth = 0;
    pass->viewportHeight = 0;
    pass->culled = false;
    pass->neverCull = false;
    pass->hasSideEffects = false;
    pass->enableIf = nullptr;
    pass->orderIndex = -1;
    pass->execute = nullptr;
    pass->bundleExecute = nullptr;
    pass->computeExecute = nullptr;
    pass->copyExecute = nullptr;
    m_sparePasses.PushBack(pass);
}

void RenderGraph::DestroyResource(RenderGraphResource* resource)
{
    m_allocator.Delete(resource);
}

RGHandle RenderGraph::CreateTransientRecord(StringView name, RGTextureDesc desc)
{
    RenderGraphResource* resource = NewResource(name, RGResourceType::Texture, RGResourceLifetime::Transient);
    if (resource == nullptr)
        return RGHandle::Invalid();
    resource->textureDesc = desc;
    return Place(resource);
}

RGHandle RenderGraph::CreateTransientBuffer(StringView name, RGBufferDesc desc)
{
    RenderGraphResource* resource = NewResource(name, RGResourceType::Buffer, RGResourceLifetime::Transient);
    if (resource == nullptr)
        return RGHandle::Invalid();
    resource->bufferDesc = desc;
    return Place(resource);
}

RGHandle RenderGraph::AddResource(RenderGraphResource* resource)
{
    m_frameAdded = true;
    return Place(resource);
}

RGHandle RenderGraph::RegisterPersistent(StringView name, rhi::Texture* texture, rhi::TextureView* view)
{
    RenderGraphResource* resource = NewResource(name, RGResourceType::Texture, RGResourceLifetime::Persistent);
    if (resource == nullptr)
        return RGHandle::Invalid();
    resource->persistent = core::MakeUnique<PersistentResource>(m_allocator, m_allocator, texture, view);
    resource->texture = texture;
    resource->view = view;
    return Place(resource);
}

RGHandle RenderGraph::RegisterPersistentPingPong(StringView name, rhi::Texture* a, rhi::Texture* b,
                                                 rhi::TextureView* viewA, rhi::TextureView* viewB)
{
    RenderGraphResource* resource = NewResource(name, RGResourceType::Texture, RGResourceLifetime::Persistent);
    if (resource == nullptr)
        return RGHandle::Invalid();
    resource->persistent = core::MakeUnique<PersistentResource>(m_allocator, m_allocator, a, b, viewA, viewB);
    resource->texture = a;
    resource->view = viewA;
    return Place(resource);
}

RGHandle RenderGraph::Import(StringView name, rhi::Texture* texture, rhi::TextureView* view,
                             rhi::TextureView* depthOnlyView, core::Optional<rhi::ResourceState> const& finalState,
                             core::Optional<rhi::ResourceState> const& initialState)
{
    RenderGraphResource* resource = NewResource(name, RGResourceType::Texture, RGResourceLifetime::Imported);
    if (resource == nullptr)
        return RGHandle::Invalid();
    resource->texture = texture;
    resource->view = view;
    resource->depthOnlyView = depthOnlyView;
    resource->finalState = finalState;
    // GPU textures record no state of their own: without an initial state the
    // contents count as undefined.
    resource->state = initialState.HasValue() ? *initialState : rhi::ResourceState::Undefined;
    return Place(resource);
}

RGHandle RenderGraph::ImportTarget(StringView name, rhi::Texture* texture, rhi::TextureView* view,
                                   core::Optional<rhi::ResourceState> finalState,
                                   core::Optional<rhi::ResourceState> initialState)
{
    return Import(name, texture, view, nullptr, finalState, initialState);
}

RGHandle RenderGraph::ImportTarget(StringView name, rhi::Texture* texture, rhi::TextureView* view,
                                   rhi::TextureView* depthOnlyView, core::Optional<rhi::ResourceState> finalState,
                                   core::Optional<rhi::ResourceState> initialState)
{
    return Import(name, texture, view, depthOnlyView, finalState, initialState);
}

RGHandle RenderGraph::ImportBuffer(StringView name, rhi::Buffer* buffer)
{
    RenderGraphResource* resource = NewResource(name, RGResourceType::Buffer, RGResourceLifetime::Imported);
    if (resource == nullptr)
        return RGHandle::Invalid();
    resource->buffer = buffer;
    return Place(resource);
}

void RenderGraph::RequireReadableAfterWrite(RGHandle handle)
{
    NoteChange();
    m_frameReadableAsked = true;
    if (RenderGraphResource* resource = Resolve(handle))
    {
        resource->readableAfterWrite = true;
        m_barriers.NoteReadableAfterWrite();
    }
}

rhi::Texture* RenderGraph::GetTexture(RGHandle handle) const noexcept
{
    RenderGraphResource const* resource = ResolveChecked(handle);
    return resource != nullptr ? resource->CurrentTexture() : nullptr;
}

rhi::TextureView* RenderGraph::GetTextureView(RGHandle handle) const noexcept
{
    RenderGraphResource const* resource = ResolveChecked(handle);
    return resource != nullptr ? resource->CurrentView() : nullptr;
}

rhi::TextureView* RenderGraph::GetDepthOnlyTextureView(RGHandle handle) const noexcept
{
    RenderGraphResource const* resource = ResolveChecked(handle);
    return resource != nullptr ? resource->depthOnlyView : nullptr;
}

u64 RenderGraph::GetTextureGeneration(RGHandle handle) const noexcept
{
    RenderGraphResource const* resource = ResolveChecked(handle);
    return resource != nullptr ? resource->textureGeneration : 0;
}

rhi::Buffer* RenderGraph::GetBuffer(RGHandle handle) const noexcept
{
    RenderGraphResource const* resource = ResolveChecked(handle);
    return resource != nullptr ? resource->buffer : nullptr;
}

rhi::ResourceState RenderGraph::GetResourceState(RGHandle handle) const noexcept
{
    RenderGraphResource const* resource = ResolveChecked(handle);
    return resource != nullptr ? resource->state : rhi::ResourceState::Undefined;
}

RGHandle RenderGraph::GetResource(StringView name) const noexcept
{
    for (u32 slot = 0; slot < SlotCount(); ++slot)
    {
        RenderGraphResource const* resource = m_resources[slot];
        if (resource != nullptr && resource->name.View() == name)
            return RGHandle{slot, resource->generation};
    }
    return RGHandle::Invalid();
}

void RenderGraph::SwapPingPong(RGHandle handle)
{
    NoteChange();
    RenderGraphResource* resource = Resolve(handle);
    if (resource == nullptr || !resource->persistent)
        return;
    resource->persistent->Swap();
    resource->texture = resource->persistent->CurrentTexture();
    resource->view = resource->persistent->CurrentView();
}

u32 RenderGraph::ResourceCount() const noexcept
{
    u32 count = 0;
    for (RenderGraphResource const* resource : m_resources)
        count += resource != nullptr ? 1 : 0;
    return count;
}

u32 RenderGraph::CulledPassCount() const noexcept
{
    u32 count = 0;
    for (RenderGraphPass const* pass : m_passes)
        count += pass->culled ? 1 : 0;
    return count;
}

u32 RenderGraph::DeferredIndex(int frameIndex) const noexcept
{
    // A negative frame index would otherwise give a negative slot.
    int const slots = static_cast<int>(m_deferred.Size());
    int const remainder = frameIndex % slots;
    return static_cast<u32>(remainder < 0 ? remainder + slots : remainder);
}

core::Array<RenderGraph::DeferredDeletion>& RenderGraph::DeferredSlot()
{
    return m_deferred[DeferredIndex(m_frameIndex)];
}

void RenderGraph::FlushDeferred(int frameIndex)
{
    if (m_device == nullptr)
        return;
    core::Array<DeferredDeletion>& slot = m_deferred[DeferredIndex(frameIndex)];
    for (DeferredDeletion& entry : slot)
        entry.Execute(m_device);
    slot.Clear();
}

void RenderGraph::ClearPasses()
{
    // Last first, so that the next frame's pass i is handed this frame's record i.
    RenderGraphPass* const* const passes = m_passes.Data();
    for (usize i = m_passes.Size(); i-- > 0;)
        SparePass(passes[i]);
    m_passes.Clear();
    m_executionOrder.Clear();
    m_listedPasses = kNoPass;
}

namespace
{

static_assert(std::is_trivially_copyable_v<RGTextureDesc>, "batch entries copy descriptions as bytes");

// One transient's GPU objects: its texture back to the pool (or, without a
// pool or a view, with its views to the deferred slot), its buffer deferred.
// True when the texture went to the pool.
[[gnu::always_inline]] inline bool HandBack(RenderGraphResource& resource,
                                            core::Array<RenderGraph::DeferredDeletion>& deferred,
                                            TransientTexturePool* pool)
{
    bool pooled = false;
    if (resource.texture != nullptr)
    {
        if (pool != nullptr && resource.view != nullptr)
        {
            pooled = true;
            // The label is dropped by the pool: none is made.
            pool->ReturnOne(resource.textureDesc, resource.texture, resource.view, resource.textureGeneration);
            if (resource.depthOnlyView != nullptr)
                deferred.PushBack(RenderGraph::DeferredDeletion{nullptr, nullptr, resource.depthOnlyView, nullptr});
        }
        else
        {
            deferred.PushBack(
                RenderGraph::DeferredDeletion{resource.texture, resource.view, resource.depthOnlyView, nullptr});
        }
        resource.texture = nullptr;
        resource.view = nullptr;
        resource.depthOnlyView = nullptr;
    }
    if (resource.buffer != nullptr)
    {
        deferred.PushBack(RenderGraph::DeferredDeletion{nullptr, nullptr, nullptr, resource.buffer});
        resource.buffer = nullptr;
    }
    return pooled;
}

// Recycling rarely finds objects left: kept out of line, so that the hand-back
// loop of ReturnTransientResources keeps HandBack inline.
[[gnu::noinline]] void HandBackLeftover(RenderGraphResource& resource,
                                        core::Array<RenderGraph::DeferredDeletion>& deferred,
                                        TransientTexturePool* pool)
{
    if (pool != nullptr)
        pool->BeginReturns(1);
    HandBack(resource, deferred, pool);
    if (pool != nullptr)
        pool->EndReturns();
}

bool HoldsObjects(RenderGraphResource const& resource) noexcept
{
    return resource.lifetime == RGResourceLifetime::Transient &&
           (resource.texture != nullptr || resource.buffer != nullptr);
}

} // namespace

void RenderGraph::RecycleNonPersistent()
{
    u32 const slots = SlotCount();
    if (m_parked.Size() < slots)
        m_parked.Resize(slots, nullptr);
    core::Array<DeferredDeletion>& deferred = DeferredSlot();
    TransientTexturePool* const pool = m_pool.Get();
    RenderGraphResource** const records = m_resources.Data();
    RenderGraphResource** const parked = m_parked.Data();
    // Hands each freed slot to `free`, in slot order.
    auto const walk = [&](auto free)
    {
        for (u32 slot = 0; slot < slots; ++slot)
        {
            RenderGraphResource* const resource = records[slot];
            if (resource == nullptr)
                continue;
            if (resource->lifetime == RGResourceLifetime::Persistent)
            {
                resource->ResetTracking();
                continue;
            }
            // The usual record holds no texture, buffer or holder: one test for the three.
            if ((reinterpret_cast<std::uintptr_t>(resource->texture) | reinterpret_cast<std::uintptr_t>(resource->buffer) |
                 reinterpret_cast<std::uintptr_t>(resource->persistent.Get())) != 0) [[unlikely]]
            {
                // Transients a compilation gave objects to without an execution
                // after it would otherwise lose them with their records; handed
                // back in slot order, as ReturnTransientResources does.
                if (HoldsObjects(*resource))
                    HandBackLeftover(*resource, deferred, pool);
                // The record is parked with its slot, to be reset when the slot
                // is taken again; a holder goes now, as it would with the record.
                if (resource->persistent)
                    resource->persistent.Reset();
            }
            records[slot] = nullptr;
            free(slot, resource);
        }
    };
    auto const park = [this, parked](u32 slot, RenderGraphResource* resource)
    {
        if (parked[slot] != nullptr) [[unlikely]]
            m_spareResources.PushBack(parked[slot]);
        parked[slot] = resource;
    };
    // Room for every slot, written through a pointer and cut to the slots
    // freed at the end: no capacity check per slot. Without the room (an
    // allocation failed and its handler went on) each slot is appended, and
    // a record with no place to be parked in goes.
    usize const kept = m_freeSlots.Size();
    m_freeSlots.Resize(kept + slots);
    if (m_freeSlots.Size() != kept + slots || m_parked.Size() < slots) [[unlikely]]
    {
        m_freeSlots.Resize(kept);
        usize const parkable = m_parked.Size();
        walk(
            [&](u32 slot, RenderGraphResource* resource)
            {
                if (slot < parkable)
                    park(slot, resource);
                else
                    DestroyResource(resource);
                m_freeSlots.PushBack(slot);
            });
        return;
    }
    u32* const freed = m_freeSlots.Data() + kept;
    usize count = 0;
    walk(
        [&](u32 slot, RenderGraphResource* resource)
        {
            park(slot, resource);
            freed[count++] = slot;
        });
    m_freeSlots.Resize(kept + count);
}

void RenderGraph::BeginFrame(int frameIndex)
{
    m_frameIndex = frameIndex;
    ++m_frameSerial;
    FlushDeferred(frameIndex);
    ClearPasses();
    RecycleNonPersistent();
    m_compiled = false;
    m_frameReadableAsked = false;
    m_frameAdded = false;
}

void RenderGraph::ReturnTransientResources()
{
    core::Array<DeferredDeletion>& deferred = DeferredSlot();
    RenderGraphResource* const* const records = m_resources.Data();
    usize const slots = m_resources.Size();
    TransientTexturePool* const pool = m_pool.Get();
    if (pool == nullptr)
    {
        m_executionAsTape = false;
        for (usize s = 0; s < slots; ++s)
            if (records[s] != nullptr && HoldsObjects(*records[s]))
                HandBack(*records[s], deferred, pool);
        return;
    }
    pool->BeginReturns(slots);
    // Into an empty pool after a clean allocation of the kept compile, the
    // slots handed back are noted: the next frame of that compile takes
    // them back without comparing.
    // Each texture there was made or found for its slot's description as
    // that compile's key holds it.
    bool batch = pool->Count() == 0 && m_allocClean && m_keyKept && m_allocSerial == m_compileSerial;
    // Without room to note the slots (an allocation failed and its handler
    // went on) none is noted.
    if (batch && m_batchSlots.Size() < slots)
    {
        m_batchSlots.Resize(slots);
        batch = m_batchSlots.Size() >= slots;
    }
    m_batchValid = false;
    if (!batch)
    {
        m_executionAsTape = false;
        for (usize s = 0; s < slots; ++s)
            if (records[s] != nullptr && HoldsObjects(*records[s]))
                HandBack(*records[s], deferred, pool);
        pool->EndReturns();
        m_allocClean = false;
        return;
    }
    u32* const noted = m_batchSlots.Data();
    usize count = 0;
    // One walk for the batch and for a pool that takes the textures one by
    // one: `give` takes the usual slot's texture and view. What follows is
    // what HandBack does for a transient holding a texture and a view.
    auto const walk = [&](auto give) [[gnu::always_inline]]
    {
        for (usize s = 0; s < slots; ++s)
        {
            RenderGraphResource* resource = records[s];
            if (resource == nullptr)
                continue;
            if (resource->texture != nullptr && resource->view != nullptr &&
                resource->lifetime == RGResourceLifetime::Transient)
            {
                give(*resource, count);
                noted[count++] = static_cast<u32>(s);
                resource->texture = nullptr;
                resource->view = nullptr;
                // A depth-only view, then a buffer, as HandBack defers them.
                if (resource->depthOnlyView != nullptr) [[unlikely]]
                {
                    deferred.PushBack(DeferredDeletion{nullptr, nullptr, resource->depthOnlyView, nullptr});
                    resource->depthOnlyView = nullptr;
                }
                if (resource->buffer != nullptr) [[unlikely]]
                {
                    deferred.PushBack(DeferredDeletion{nullptr, nullptr, nullptr, resource->buffer});
                    resource->buffer = nullptr;
                }
                continue;
            }
            // Nothing here goes to the pool: a texture without a view is deferred.
            if (HoldsObjects(*resource))
                HandBack(*resource, deferred, pool);
        }
    };
    if (TransientTexturePool::BatchEntry* const out = pool->BeginBatch(slots))
    {
        // The pool keeps the batch as the records held it, its entries built
        // only when something other than the next frame's TakeBatch asks.
        walk(
            [out](RenderGraphResource const& resource, usize at)
            {
                TransientTexturePool::BatchEntry& entry = out[at];
                // The description as it lies in memory: two wide moves, not a field at a time.
                std::memcpy(static_cast<void*>(&entry.desc), &resource.textureDesc, sizeof(RGTextureDesc));
                entry.texture = resource.texture;
                entry.view = resource.view;
                entry.generation = resource.textureGeneration;
            });
        pool->EndBatch(count);
    }
    else
    {
        walk([pool](RenderGraphResource const& resource, usize)
             { pool->ReturnOne(resource.textureDesc, resource.texture, resource.view, resource.textureGeneration); });
        pool->EndReturns();
    }
    m_allocClean = false;
    m_batchCount = static_cast<u32>(count);
    m_batchAsTape = m_executionAsTape;
    m_executionAsTape = false;
    if (count == m_allocRequests)
    {
        m_batchValid = true;
        m_batchDepthStencil = m_allocDepthStencil;
        m_batchSerial = m_compileSerial;
        m_batchPoolChanges = pool->Changes();
    }
}

void RenderGraph::EndFrame()
{
    m_compiled = false;
    if (m_pool)
        m_pool->EndFrame();
}

void RenderGraph::Reset()
{
    ReturnTransientResources();
    ClearPasses();
    RecycleNonPersistent();
    m_compiled = false;
}

} // namespace foundation::rendergraph
