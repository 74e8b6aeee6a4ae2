#pragma once
// The validating layer's transfer batch: refuses writes and submits once the
// batch was destroyed, refuses null and empty writes, and counts the writes
// it accepted so that a submit of nothing is reported.
#include "Foundation/Rhi/Device.h"

namespace foundation::rhi::validation
{

class ValidatedQueue;

class ValidatedTransferBatch final : public TransferBatch
{
public:
    ValidatedTransferBatch(TransferBatch* inner, ValidatedQueue& queue) noexcept : m_inner(inner), m_queue(queue) {}

    void WriteBuffer(Buffer* dst, u64 dstOffset, Span<u8 const> data) override;
    void WriteTexture(Texture* dst, Span<u8 const> data, TextureDataLayout const& layout, Extent3D extent, u32 mipLevel,
                      u32 arrayLayer) override;
    Status Submit() override;
    Status SubmitAsync(Fence* fence, u64 value) override;
    void Reset() override;
    // The wrapper itself lives on until Queue::DestroyTransferBatch.
    void Destroy() override;

    TransferBatch* inner() const noexcept { return m_inner; }
    ValidatedQueue& queue() const noexcept { return m_queue; }

private:
    TransferBatch* m_inner;
    ValidatedQueue& m_queue;
    bool m_destroyed = false;
    u32 m_pendingWrites = 0;
};

} // namespace foundation::rhi::validation
