#include "Foundation/Rhi/Validation/Tracking.h"
#include "Foundation/Rhi/Validation/ValidatedCommandEncoder.h"
#include "Foundation/Rhi/Validation/ValidatedCommandPool.h"
#include "Foundation/Rhi/Validation/ValidatedRenderBundleEncoder.h"

namespace foundation::rhi::validation
{

ValidatedCommandPool::ValidatedCommandPool(CommandPool* inner, ValidatedDevice& device,
                                           core::IAllocator& allocator) noexcept
    : m_inner(inner), m_device(device), m_allocator(allocator)
{
}

ValidatedCommandPool::~ValidatedCommandPool()
{
    releaseBundleEncoders();
    // The inner encoders went with the inner pool; only the wrappers are left.
    for (ValidatedCommandEncoder* encoder : m_encoders)
        m_allocator.Delete(encoder);
}

void ValidatedCommandPool::releaseBundleEncoders() noexcept
{
    for (ValidatedRenderBundleEncoder* encoder : m_bundleEncoders)
        m_allocator.Delete(encoder);
    m_bundleEncoders.Clear();
}

Status ValidatedCommandPool::CreateEncoder(CommandEncoder*& out)
{
    CommandEncoder* inner = nullptr;
    Status const status = m_inner->CreateEncoder(inner);
    out = nullptr;
    if (status != kStatusOk || inner == nullptr)
        return status;
    ValidatedCommandEncoder* encoder = m_allocator.New<ValidatedCommandEncoder>(inner, m_device, m_allocator);
    if (encoder == nullptr)
    {
        m_inner->DestroyEncoder(inner);
        return kStatusUnknown;
    }
    m_encoders.PushBack(encoder);
    out = encoder;
    return kStatusOk;
}

void ValidatedCommandPool::DestroyEncoder(CommandEncoder*& encoder)
{
    if (encoder == nullptr)
        return;
    DestroyWrapped("CommandPool::DestroyEncoder", encoder, Take(m_encoders, encoder), m_allocator,
                   [this](CommandEncoder*& inner) { m_inner->DestroyEncoder(inner); });
}

void ValidatedCommandPool::Reset()
{
    releaseBundleEncoders();
    m_inner->Reset();
}

RenderBundleEncoder* ValidatedCommandPool::CreateRenderBundleEncoder(RenderBundleDesc const& desc)
{
    return WrapBundleEncoder(m_inner->CreateRenderBundleEncoder(desc), desc, m_device, m_allocator, m_bundleEncoders);
}

} // namespace foundation::rhi::validation
