#pragma once
// GPU picking: a caller files a request with a view key and a rectangle; when
// a view with that key is composed, a small pass draws the view's pickable
// items into an id texture covering only the rectangle (the projection is
// cropped so the rectangle fills it) and a copy pass reads it back; once that
// frame's GPU work is known to be done the texels are decoded into distinct
// entity hits, which the caller takes by the request's id. Render thread only.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Rhi/Descriptors.h"

namespace foundation::rhi
{
class Buffer;
class Device;
class RenderPassEncoder;
} // namespace foundation::rhi

namespace foundation::rendergraph
{
class RenderGraph;
}

namespace foundation::render
{

using core::i32;
using core::u32;
using core::u64;
using core::u8;

class GpuRetireQueue;

// Pixels of the view's viewport.
struct PickRect
{
    i32 x = 0;
    i32 y = 0;
    u32 width = 0;
    u32 height = 0;
};

// An entity handle: the id texture holds (index + 1, generation) per pixel.
struct PickHit
{
    u32 index = 0;
    u32 generation = 0;

    bool operator==(PickHit const& other) const noexcept = default;
};

struct PickResult
{
    u32 id = 0;
    core::Array<PickHit> hits;
    // The readback happened: false after a time-out or without a buffer.
    bool valid = false;
};

// Records the view's pick draws into the id pass.
using PickDrawCallback = void (*)(void* user, rhi::RenderPassEncoder& encoder, core::Float4x4 const& viewProjection,
                                  PickRect const& rect, void const* userKey);

class PickSystem
{
public:
    enum class SlotState : u8
    {
        Free = 0,
        Requested = 1,
        Submitted = 2,
        Ready = 3,
    };
    struct Slot
    {
        SlotState state = SlotState::Free;
        // 0 once cancelled while submitted.
        u32 id = 0;
        void const* key = nullptr;
        PickRect rect;
        rhi::Buffer* readback = nullptr;
        u64 readbackSize = 0;
        u32 submitFrame = 0;
        bool otherFrameSeen = false;
        bool hasResult = false;
        u32 waitFrames = 0;
        core::Array<PickHit> hits;
    };

    // A request no composed view served completes at this many BeginFrames.
    static constexpr u32 kGiveUpFrames = 33;

    PickSystem(core::IAllocator& allocator, rhi::Device& device, u32 framesInFlight);
    ~PickSystem();
    PickSystem(PickSystem const&) = delete;
    PickSystem& operator=(PickSystem const&) = delete;

    // Without one, replaced readback buffers are destroyed once the device is idle.
    void SetRetireQueue(GpuRetireQueue* queue) noexcept { m_retireQueue = queue; }

    // Never 0; after 4294967295 the ids start again at 1.
    u32 Request(void const* key, PickRect const& rect);
    // False for 0, an unknown id or a request not ready yet; else the slot is freed.
    bool TryTakeResult(u32 id, PickResult& out);
    bool IsPending(u32 id) const noexcept;
    u32 PendingCount(void const* key) const noexcept;
    u32 PendingTotal() const noexcept;
    // A submitted request only loses its id; its slot is freed when its readback completes.
    void Cancel(void const* key);
    // Once per frame before declaration.
    void BeginFrame(u32 frameIndex);
    // The passes of every request of `key`; the number declared.
    u32 DeclarePasses(rendergraph::RenderGraph& graph, void const* key, core::Float4x4 const& view,
                      core::Float4x4 const& projection, u32 viewportWidth, u32 viewportHeight,
                      rhi::TextureFormat depthFormat, u32 frameIndex, PickDrawCallback callback, void* user,
                      void const* userKey);

    core::Span<Slot const> Slots() const noexcept { return core::Span<Slot const>(m_slots); }

    // The id handed out after `id`: 0 is skipped.
    static u32 NextIdAfter(u32 id) noexcept { return id == 0xFFFFFFFFu ? 1 : id + 1; }
    static bool ClampPickRect(PickRect& rect, u32 width, u32 height) noexcept;
    static core::Float4x4 CropProjectionToRect(core::Float4x4 const& projection, PickRect const& rect, u32 width,
                                               u32 height) noexcept;
    // width x 8 rounded up to a multiple of 256.
    static u32 PickRowStride(u32 width) noexcept { return (width * 8 + 255) / 256 * 256; }
    static void DecodePickTexels(u8 const* data, u32 width, u32 height, u32 rowStride, core::Array<PickHit>& hits);

    bool EnsureBuffer(Slot& slot, u64 size);
    void ReleaseBuffer(Slot& slot);

private:
    void Complete(Slot& slot, bool valid);
    void Free(Slot& slot);

    core::IAllocator& m_allocator;
    rhi::Device& m_device;
    GpuRetireQueue* m_retireQueue = nullptr;
    u32 m_framesInFlight;
    u32 m_nextId = 1;
    core::Array<Slot> m_slots;
};

} // namespace foundation::render
