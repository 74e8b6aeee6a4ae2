#pragma once
// The validating layer's command pool: wraps the encoders and bundle
// encoders it makes, destroys only encoders it made, and releases its bundle
// encoders (with their bundles) when it is reset.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Rhi/Device.h"

namespace foundation::rhi::validation
{

class ValidatedCommandEncoder;
class ValidatedDevice;
class ValidatedRenderBundleEncoder;

class ValidatedCommandPool final : public CommandPool
{
public:
    ValidatedCommandPool(CommandPool* inner, ValidatedDevice& device, core::IAllocator& allocator) noexcept;
    // Releases the encoder and bundle encoder wrappers still alive.
    ~ValidatedCommandPool() override;

    Status CreateEncoder(CommandEncoder*& out) override;
    void DestroyEncoder(CommandEncoder*& encoder) override;
    // Encoders still recording are not checked.
    void Reset() override;
    RenderBundleEncoder* CreateRenderBundleEncoder(RenderBundleDesc const& desc) override;

    void releaseBundleEncoders() noexcept;

    CommandPool* inner() const noexcept { return m_inner; }

private:
    CommandPool* m_inner;
    ValidatedDevice& m_device;
    core::IAllocator& m_allocator;
    core::Array<ValidatedRenderBundleEncoder*> m_bundleEncoders;
    core::Array<ValidatedCommandEncoder*> m_encoders;
};

} // namespace foundation::rhi::validation
