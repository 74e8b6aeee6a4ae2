#pragma once
// GPU objects that frames in flight may still use wait here, one per entry,
// until enough frames have passed; then they are destroyed through the device.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Rhi/Descriptors.h"

namespace foundation::rhi
{
class BindGroup;
class Buffer;
class Device;
class RenderPipeline;
class Texture;
class TextureView;
} // namespace foundation::rhi

namespace foundation::render
{

using core::i32;
using core::u64;
using core::u8;
using core::usize;

class GpuRetireQueue
{
public:
    // Exactly one object is set.
    struct Entry
    {
        rhi::Texture* texture = nullptr;
        rhi::TextureView* view = nullptr;
        rhi::BindGroup* bindGroup = nullptr;
        rhi::Buffer* buffer = nullptr;
        rhi::RenderPipeline* pipeline = nullptr;
        i32 framesLeft = 0;
    };

    GpuRetireQueue() noexcept = default;
    explicit GpuRetireQueue(core::IAllocator& allocator) noexcept : m_entries(allocator) {}
    GpuRetireQueue(GpuRetireQueue const&) = delete;
    GpuRetireQueue& operator=(GpuRetireQueue const&) = delete;

    // Latency max(framesInFlight, 1) + 1: with 2 frames in flight an object
    // retired in one frame is destroyed by the third Tick after it.
    void Initialize(rhi::Device* device, i32 framesInFlight) noexcept;

    // The caller gives up the object and clears its own pointer; null is ignored.
    void Retire(rhi::Buffer* buffer);
    void Retire(rhi::Texture* texture);
    void Retire(rhi::TextureView* view);
    void Retire(rhi::BindGroup* group);
    void Retire(rhi::RenderPipeline* pipeline);

    // Once per frame; nothing without a device.
    void Tick();
    // Destroys what the entry holds: view, texture, bind group, buffer, pipeline.
    void Free(Entry& entry);
    // Destroys everything at once (after the device went idle); without a
    // device the entries are only dropped.
    void Flush();
    u64 PendingCount() const noexcept { return m_entries.Size(); }
    i32 Latency() const noexcept { return m_latency; }

private:
    void Append(Entry entry);

    rhi::Device* m_device = nullptr;
    i32 m_latency = 2;
    core::Array<Entry> m_entries;
};

} // namespace foundation::render
