// The pick system's requests, their id and readback passes, and the decoding
// of what the GPU wrote once the frame that wrote it has completed.
#include "Foundation/Render/Debug/PickSystem.h"
#include "Foundation/Render/Gpu/GpuRetireQueue.h"
#include "Foundation/RenderGraph/PassBuilder.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"

#include <cstring>

namespace foundation::render
{

using core::f32;
using core::f64;
using core::i64;
using rendergraph::PassBuilder;
using rendergraph::RGHandle;
using rendergraph::RGPassType;
using rendergraph::RGTextureDesc;

// A count of 0 is stored as 1, which makes BeginFrame treat a submission as finished at the very
// next frame.
PickSystem::PickSystem(core::IAllocator& allocator, rhi::Device& device, u32 framesInFlight)
    : m_allocator(allocator), m_device(device), m_framesInFlight(framesInFlight > 0 ? framesInFlight : 1),
      m_slots(allocator)
{
}

// Readback buffers are destroyed directly here, not through the retire queue, so the GPU must have
// finished with them before the pick system goes away.
PickSystem::~PickSystem()
{
    for (Slot& slot : m_slots)
        if (slot.readback != nullptr)
            m_device.DestroyBuffer(slot.readback);
}

// Takes the first free slot, or grows the list when none is free. Nothing is recorded yet: the
// request waits for a DeclarePasses call with the same key, and BeginFrame gives up on it if none
// comes.
u32 PickSystem::Request(void const* key, PickRect const& rect)
{
    Slot* slot = nullptr;
    for (Slot& candidate : m_slots)
    {
        if (candidate.state == SlotState::Free)
        {
            slot = &candidate;
            break;
        }
    }
    if (slot == nullptr)
    {
        slot = &m_slots.PushBack(Slot{});
        slot->hits = core::Array<PickHit>(m_allocator);
    }
    slot->state = SlotState::Requested;
    slot->id = m_nextId;
    slot->key = key;
    slot->rect = rect;
    // A reused slot still holds its previous request's values, so all the tracking fields are
    // reset. Its readback buffer is kept on purpose for EnsureBuffer to reuse.
    slot->submitFrame = 0;
    slot->otherFrameSeen = false;
    slot->hasResult = false;
    slot->waitFrames = 0;
    slot->hits.Clear();
    m_nextId = NextIdAfter(m_nextId);
    return slot->id;
}

// Hands a result out once: success frees the slot, so a second call with the same id returns
// false. True only means the request has ended; `out.valid` tells a real answer, possibly with no
// hits, from a request that was given up.
bool PickSystem::TryTakeResult(u32 id, PickResult& out)
{
    // Free slots and cancelled submissions carry id 0, so it must never match.
    if (id == 0)
        return false;
    for (Slot& slot : m_slots)
    {
        if (slot.id != id || slot.state == SlotState::Free)
            continue;
        if (slot.state != SlotState::Ready)
            return false;
        out.id = id;
        out.hits = std::move(slot.hits);
        // The moved-from array is replaced with a fresh one on the system's allocator, so the
        // slot's next use starts from a known state.
        slot.hits = core::Array<PickHit>(m_allocator);
        out.valid = slot.hasResult;
        Free(slot);
        return true;
    }
    return false;
}

// True from Request until the result is ready, whether or not the passes have been declared. A
// finished, taken or cancelled request is no longer pending.
bool PickSystem::IsPending(u32 id) const noexcept
{
    if (id == 0)
        return false;
    for (Slot const& slot : m_slots)
        if (slot.id == id && slot.state != SlotState::Free && slot.state != SlotState::Ready)
            return true;
    return false;
}

// Counts requests that still need passes for this key; those already submitted are left out.
u32 PickSystem::PendingCount(void const* key) const noexcept
{
    u32 count = 0;
    for (Slot const& slot : m_slots)
        count += slot.state == SlotState::Requested && slot.key == key ? 1 : 0;
    return count;
}

u32 PickSystem::PendingTotal() const noexcept
{
    u32 count = 0;
    for (Slot const& slot : m_slots)
        count += slot.state == SlotState::Requested ? 1 : 0;
    return count;
}

// Leaves the readback buffer and its size in place, so a later request in this slot can avoid an
// allocation.
void PickSystem::Free(Slot& slot)
{
    slot.state = SlotState::Free;
    slot.id = 0;
    slot.key = nullptr;
    slot.hits.Clear();
}

// Ends a request without reading anything back: a rectangle outside the viewport is valid with no
// hits, while a timeout or a failed buffer allocation is invalid.
void PickSystem::Complete(Slot& slot, bool valid)
{
    slot.hits.Clear();
    slot.hasResult = valid;
    slot.state = SlotState::Ready;
}

void PickSystem::Cancel(void const* key)
{
    for (Slot& slot : m_slots)
    {
        if (slot.key != key || slot.state == SlotState::Free)
            continue;
        // The GPU may still be writing this slot's buffer, so the slot can't be freed yet.
        // Clearing the id hides it from callers, and BeginFrame frees it once the frame has
        // completed.
        if (slot.state == SlotState::Submitted)
            slot.id = 0;
        else
            Free(slot);
    }
}

void PickSystem::BeginFrame(u32 frameIndex)
{
    for (Slot& slot : m_slots)
    {
        if (slot.state == SlotState::Requested)
        {
            // Keeps a caller from polling forever when its key is never drawn, for instance
            // because its view has gone.
            if (++slot.waitFrames >= kGiveUpFrames)
                Complete(slot, false);
            continue;
        }
        if (slot.state != SlotState::Submitted)
            continue;
        // Seeing the submit index again is not enough by itself, since it could still be the
        // submitting frame. With two frames in flight and a submit at index 1, index 0 sets the
        // flag and the next index 1 decodes.
        if (frameIndex != slot.submitFrame)
            slot.otherFrameSeen = true;
        // The frame that recorded the passes has completed once its frame
        // index comes round again; with one frame in flight every frame
        // waits for the one before, so the next frame is enough.
        bool const done = m_framesInFlight == 1 || (frameIndex == slot.submitFrame && slot.otherFrameSeen);
        if (!done)
            continue;
        slot.hits.Clear();
        if (slot.readback != nullptr)
        {
            if (auto const* mapped = static_cast<u8 const*>(slot.readback->Map()))
            {
                // The rectangle was clamped in DeclarePasses, so its size and stride here match
                // those the copy was recorded with.
                DecodePickTexels(mapped, slot.rect.width, slot.rect.height, PickRowStride(slot.rect.width), slot.hits);
                slot.readback->Unmap();
            }
        }
        slot.hasResult = true;
        if (slot.id != 0)
            slot.state = SlotState::Ready;
        else
            Free(slot);
    }
}

// Cuts the rectangle to the viewport, and returns false with `rect` untouched when nothing is
// left. In a viewport 100 wide, x = -5 with width 10 becomes x = 0 with width 5.
bool PickSystem::ClampPickRect(PickRect& rect, u32 width, u32 height) noexcept
{
    if (width == 0 || height == 0 || rect.width == 0 || rect.height == 0)
        return false;
    // In 64 bits: no position or size overflows.
    i64 const x0 = rect.x > 0 ? rect.x : 0;
    i64 const y0 = rect.y > 0 ? rect.y : 0;
    i64 const right = i64(rect.x) + rect.width;
    i64 const bottom = i64(rect.y) + rect.height;
    i64 const x1 = right < i64(width) ? right : i64(width);
    i64 const y1 = bottom < i64(height) ? bottom : i64(height);
    if (!(x0 < x1 && y0 < y1))
        return false;
    rect = PickRect{i32(x0), i32(y0), u32(x1 - x0), u32(y1 - y0)};
    return true;
}

// Scales and shifts clip space so that the rectangle fills the whole target. For a width of 800
// and a rectangle at x = 200, 100 wide, sx is 8 and cx is -0.375, so x becomes 8x + 3: the edges
// at -0.5 and -0.25 land on -1 and 1.
core::Float4x4 PickSystem::CropProjectionToRect(core::Float4x4 const& projection, PickRect const& rect, u32 width,
                                                u32 height) noexcept
{
    if (width == 0 || height == 0 || rect.width == 0 || rect.height == 0)
        return projection;
    f64 const sx = f64(width) / rect.width;
    f64 const sy = f64(height) / rect.height;
    f64 const cx = 2.0 * (rect.x + rect.width / 2.0) / width - 1.0;
    // Pixel rows count downwards while clip y points up, hence the reversed sign compared with cx.
    f64 const cy = 1.0 - 2.0 * (rect.y + rect.height / 2.0) / height;
    core::Float4x4 crop = core::Float4x4::Identity();
    crop(0, 0) = f32(sx);
    crop(1, 1) = f32(sy);
    // The shift sits in the fourth row, where it is multiplied by w and so survives the
    // perspective divide.
    crop(3, 0) = f32(-sx * cx);
    crop(3, 1) = f32(-sy * cy);
    return projection * crop;
}

// Collects the distinct hits in row order from the top left. `rowStride` is in bytes and may
// exceed the 8 bytes per texel times the width.
void PickSystem::DecodePickTexels(u8 const* data, u32 width, u32 height, u32 rowStride, core::Array<PickHit>& hits)
{
    hits.Clear();
    if (data == nullptr || width == 0 || height == 0)
        return;
    for (u32 r = 0; r < height; ++r)
    {
        for (u32 c = 0; c < width; ++c)
        {
            u32 texel[2];
            std::memcpy(texel, data + u64(r) * rowStride + u64(c) * 8, 8);
            // The first channel holds a value plus one, leaving 0 for texels nothing was drawn to:
            // {5, 7} decodes to the hit {4, 7}, and {0, 7} is skipped.
            if (texel[0] == 0)
                continue;
            PickHit const hit{texel[0] - 1, texel[1]};
            bool seen = false;
            for (PickHit const& known : hits)
                seen = seen || known == hit;
            if (!seen)
                hits.PushBack(hit);
        }
    }
}

// Only replaces the buffer when it is too small, so a slot's buffer grows to its largest request.
// On failure the slot is left with no buffer and size 0.
bool PickSystem::EnsureBuffer(Slot& slot, u64 size)
{
    if (slot.readback != nullptr && slot.readbackSize >= size)
        return true;
    ReleaseBuffer(slot);
    rhi::BufferDesc desc;
    desc.size = size;
    desc.usage = rhi::BufferUsage::CopyDst;
    desc.memory = rhi::MemoryLocation::GpuToCpu;
    desc.label = u8"pick.readback";
    if (m_device.CreateBuffer(desc, slot.readback) != core::ErrorCode::Ok)
    {
        slot.readback = nullptr;
        return false;
    }
    slot.readbackSize = size;
    return true;
}

void PickSystem::ReleaseBuffer(Slot& slot)
{
    if (slot.readback != nullptr)
    {
        // With a queue the buffer's destruction is left to it; without one the device must go idle
        // first, which stalls.
        if (m_retireQueue != nullptr)
        {
            m_retireQueue->Retire(slot.readback);
            slot.readback = nullptr;
        }
        else
        {
            m_device.WaitIdle();
            m_device.DestroyBuffer(slot.readback);
        }
    }
    slot.readbackSize = 0;
}

// Turns each waiting request of this key into a render pass that draws ids and a copy pass that
// reads them back, and returns how many were declared. Without a callback the requests stay
// waiting, and BeginFrame counts them towards giving up.
u32 PickSystem::DeclarePasses(rendergraph::RenderGraph& graph, void const* key, core::Float4x4 const& view,
                              core::Float4x4 const& projection, u32 viewportWidth, u32 viewportHeight,
                              rhi::TextureFormat depthFormat, u32 frameIndex, PickDrawCallback callback, void* user,
                              void const* userKey)
{
    if (callback == nullptr || m_slots.IsEmpty())
        return 0;
    u32 declared = 0;
    for (Slot& slot : m_slots)
    {
        if (slot.state != SlotState::Requested || slot.key != key)
            continue;
        if (viewportWidth == 0 || viewportHeight == 0 || !ClampPickRect(slot.rect, viewportWidth, viewportHeight))
        {
            // Picking outside the viewport is an answer, not a failure: valid, with no hits.
            Complete(slot, true);
            continue;
        }
        u32 const w = slot.rect.width;
        u32 const h = slot.rect.height;
        u32 const stride = PickRowStride(w);
        if (!EnsureBuffer(slot, u64(stride) * h))
        {
            Complete(slot, false);
            continue;
        }
        core::Float4x4 const viewProjection =
            view * CropProjectionToRect(projection, slot.rect, viewportWidth, viewportHeight);
        // The targets are only as large as the rectangle, so a one-pixel pick renders a single
        // texel.
        RGTextureDesc ids(rhi::TextureFormat::RG32Uint, w, h);
        ids.usage = rhi::TextureUsage::RenderTarget | rhi::TextureUsage::CopySrc;
        RGHandle const idTexture = graph.CreateTransient(u8"pick.ids", ids);
        RGTextureDesc depth(depthFormat, w, h);
        depth.usage = rhi::TextureUsage::DepthStencil;
        RGHandle const depthTexture = graph.CreateTransient(u8"pick.depth", depth);
        RGHandle const readback = graph.ImportBuffer(u8"pick.readback", slot.readback);
        PickRect const rect = slot.rect;
        PassBuilder(*graph.AddPass(u8"pick.ids", RGPassType::Render))
            .SetColorTarget(0, idTexture, rhi::LoadOp::Clear, rhi::StoreOp::Store)
            .SetDepthTarget(depthTexture, rhi::LoadOp::Clear, rhi::StoreOp::Discard, 0.0f, {}, rhi::LoadOp::DontCare,
                            rhi::StoreOp::Discard)
            .SetViewport(0, 0, w, h)
            .NeverCull()
            .SetExecute([callback, user, viewProjection, rect, userKey](rhi::RenderPassEncoder& encoder) {
                callback(user, encoder, viewProjection, rect, userKey);
            });
        // Handles are resolved to real resources only when the pass executes, so the graph must
        // still exist at that point.
        rendergraph::RenderGraph* const owner = &graph;
        PassBuilder(*graph.AddPass(u8"pick.readback", RGPassType::Copy))
            .CopySrc(idTexture)
            .CopyDst(readback)
            .NeverCull()
            .SetCopyExecute([owner, idTexture, readback, w, h, stride](rhi::CommandEncoder& commands) {
                rhi::Texture* const texture = owner->GetTexture(idTexture);
                rhi::Buffer* const buffer = owner->GetBuffer(readback);
                if (texture == nullptr || buffer == nullptr)
                    return;
                rhi::BufferTextureCopyRegion region;
                region.bytesPerRow = stride;
                region.rowsPerImage = h;
                region.extent = {w, h, 1};
                commands.CopyTextureToBuffer(texture, buffer, region);
            });
        // From here the slot and its buffer belong to the GPU until BeginFrame sees the frame
        // complete.
        slot.state = SlotState::Submitted;
        slot.submitFrame = frameIndex;
        slot.otherFrameSeen = false;
        ++declared;
    }
    return declared;
}

} // namespace foundation::render
