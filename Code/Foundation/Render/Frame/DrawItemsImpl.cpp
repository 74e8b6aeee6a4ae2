#include "Foundation/Render/Frame/DrawItems.h"
#include "Foundation/Rhi/Commands.h"

#include <cstring>

namespace foundation::render
{

u32 DrawKeyDepth(float viewZ, float invFar, SortMode mode) noexcept
{
    float d = -viewZ * invFar;
    // A NaN position (scripts can set one) would make the conversion below
    // undefined; such a draw sorts as if at the camera.
    if (!(d > 0.0f))
        d = 0.0f;
    else if (d > 1.0f)
        d = 1.0f;
    float const scaled = mode == SortMode::FrontToBack ? d * 16777215.0f : (1.0f - d) * 16777215.0f;
    return u32(scaled) & kDrawKeyDepthMask;
}

u64 CategoryRunEnd(core::Span<DrawItem const> sorted, u64 begin) noexcept
{
    u64 const category = sorted[begin].sortKey >> 48;
    u64 const size = sorted.Size();
    // Double the step while it stays in the category, then bisect the last step.
    u64 low = begin;
    u64 step = 1;
    while (low + step < size && sorted[low + step].sortKey >> 48 == category)
    {
        low += step;
        step *= 2;
    }
    u64 high = low + step < size ? low + step : size;
    while (high - low > 1)
    {
        u64 const middle = low + (high - low) / 2;
        if (sorted[middle].sortKey >> 48 == category)
            low = middle;
        else
            high = middle;
    }
    return high;
}

void RadixSortDrawItems(core::Array<DrawItem>& items, core::Array<DrawItem>& scratch)
{
    usize const count = items.Size();
    if (count < 2)
        return;
    scratch.Resize(count);

    // All eight histograms in one read of the keys; the passes then only scatter.
    u64 counters[8][256];
    std::memset(counters, 0, sizeof(counters));
    DrawItem const* const input = items.Data();
    for (usize i = 0; i < count; ++i)
    {
        u64 const key = input[i].sortKey;
        for (u32 pass = 0; pass < 8; ++pass)
            ++counters[pass][(key >> (pass * 8)) & 0xFF];
    }

    DrawItem* source = items.Data();
    DrawItem* destination = scratch.Data();
    for (u32 pass = 0; pass < 8; ++pass)
    {
        u64* const offsets = counters[pass];
        u32 const shift = pass * 8;
        // A byte every key shares would move nothing: the pass is skipped.
        if (offsets[(input[0].sortKey >> shift) & 0xFF] == count)
            continue;
        u64 sum = 0;
        for (u32 bucket = 0; bucket < 256; ++bucket)
        {
            u64 const n = offsets[bucket];
            offsets[bucket] = sum;
            sum += n;
        }
        for (usize i = 0; i < count; ++i)
        {
            DrawItem const item = source[i];
            destination[offsets[(item.sortKey >> shift) & 0xFF]++] = item;
        }
        DrawItem* const swap = source;
        source = destination;
        destination = swap;
    }
    // After an odd number of passes the result is in the scratch array.
    if (source != items.Data())
        std::memcpy(items.Data(), source, count * sizeof(DrawItem));
}

void EmitDraw(rhi::RenderCommandEncoder& encoder, ResolvedDraw const& draw)
{
    if (draw.pipeline == nullptr || draw.indexBuffer == nullptr)
        return;
    encoder.SetPipeline(draw.pipeline);
    for (u32 slot = 0; slot < 2; ++slot)
    {
        if (draw.bindGroups[slot] == nullptr)
            continue;
        if (draw.hasDynamicOffset[slot] == 1)
            encoder.SetBindGroup(slot, draw.bindGroups[slot], core::Span<u32 const>(&draw.dynamicOffsets[slot], 1));
        else
            encoder.SetBindGroup(slot, draw.bindGroups[slot], core::Span<u32 const>());
    }
    for (u32 slot = 2; slot < 4; ++slot)
    {
        if (draw.bindGroups[slot] != nullptr)
            encoder.SetBindGroup(slot, draw.bindGroups[slot], core::Span<u32 const>());
    }
    for (u32 slot = 0; slot < 3; ++slot)
    {
        if (draw.vertexBuffers[slot].buffer != nullptr)
            encoder.SetVertexBuffer(slot, draw.vertexBuffers[slot].buffer, draw.vertexBuffers[slot].offset);
    }
    encoder.SetIndexBuffer(draw.indexBuffer, draw.indexFormat, draw.indexOffset);
    encoder.DrawIndexed(draw.indexCount, draw.instanceCount, 0, 0, 0);
}

} // namespace foundation::render
