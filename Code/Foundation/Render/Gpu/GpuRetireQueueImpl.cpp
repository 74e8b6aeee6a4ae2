#include "Foundation/Render/Gpu/GpuRetireQueue.h"
#include "Foundation/Rhi/Device.h"

namespace foundation::render
{

void GpuRetireQueue::Initialize(rhi::Device* device, i32 framesInFlight) noexcept
{
    m_device = device;
    m_latency = (framesInFlight > 1 ? framesInFlight : 1) + 1;
}

void GpuRetireQueue::Append(Entry entry)
{
    entry.framesLeft = m_latency;
    m_entries.PushBack(entry);
}

void GpuRetireQueue::Retire(rhi::Buffer* buffer)
{
    if (buffer != nullptr)
        Append(Entry{nullptr, nullptr, nullptr, buffer, nullptr, 0});
}

void GpuRetireQueue::Retire(rhi::Texture* texture)
{
    if (texture != nullptr)
        Append(Entry{texture, nullptr, nullptr, nullptr, nullptr, 0});
}

void GpuRetireQueue::Retire(rhi::TextureView* view)
{
    if (view != nullptr)
        Append(Entry{nullptr, view, nullptr, nullptr, nullptr, 0});
}

void GpuRetireQueue::Retire(rhi::BindGroup* group)
{
    if (group != nullptr)
        Append(Entry{nullptr, nullptr, group, nullptr, nullptr, 0});
}

void GpuRetireQueue::Retire(rhi::RenderPipeline* pipeline)
{
    if (pipeline != nullptr)
        Append(Entry{nullptr, nullptr, nullptr, nullptr, pipeline, 0});
}

void GpuRetireQueue::Free(Entry& entry)
{
    if (m_device == nullptr)
        return;
    if (entry.view != nullptr)
        m_device->DestroyTextureView(entry.view);
    if (entry.texture != nullptr)
        m_device->DestroyTexture(entry.texture);
    if (entry.bindGroup != nullptr)
        m_device->DestroyBindGroup(entry.bindGroup);
    if (entry.buffer != nullptr)
        m_device->DestroyBuffer(entry.buffer);
    if (entry.pipeline != nullptr)
        m_device->DestroyRenderPipeline(entry.pipeline);
}

void GpuRetireQueue::Tick()
{
    if (m_device == nullptr)
        return;
    // Destroyed from the last entry to the first; the survivors keep their order.
    usize const count = m_entries.Size();
    bool anyDue = false;
    for (usize i = count; i-- > 0;)
    {
        Entry& entry = m_entries[i];
        if (entry.framesLeft-- <= 1)
        {
            Free(entry);
            entry = Entry{};
            anyDue = true;
        }
    }
    if (!anyDue)
        return;
    usize kept = 0;
    for (usize i = 0; i < count; ++i)
    {
        Entry const& entry = m_entries[i];
        if (entry.texture != nullptr || entry.view != nullptr || entry.bindGroup != nullptr || entry.buffer != nullptr ||
            entry.pipeline != nullptr)
            m_entries[kept++] = entry;
    }
    m_entries.Resize(kept);
}

void GpuRetireQueue::Flush()
{
    for (Entry& entry : m_entries)
        Free(entry);
    m_entries.Clear();
}

} // namespace foundation::render
