#pragma once
// The validating layer's swap chain: follows each image from acquire through
// Queue::SubmitFrame to present and reports frames that skip a step, above
// all a present whose work went through a plain submit (only SubmitFrame
// waits on the acquire and signals the present). The textures and views it
// returns are the inner swap chain's.
#include "Foundation/Rhi/Device.h"

namespace foundation::rhi::validation
{

class ValidatedDevice;

class ValidatedSwapChain final : public SwapChain
{
public:
    ValidatedSwapChain(SwapChain* inner, ValidatedDevice& device) noexcept : m_inner(inner), m_device(device) {}

    TextureFormat Format() const override { return m_inner->Format(); }
    u32 Width() const override { return m_inner->Width(); }
    u32 Height() const override { return m_inner->Height(); }
    u32 BufferCount() const override { return m_inner->BufferCount(); }
    u32 CurrentImageIndex() const override { return m_inner->CurrentImageIndex(); }
    Status AcquireNextImage() override;
    Texture* CurrentTexture() override { return m_inner->CurrentTexture(); }
    TextureView* CurrentTextureView() override { return m_inner->CurrentTextureView(); }
    TextureFormat AlternateViewFormat() const override { return m_inner->AlternateViewFormat(); }
    TextureView* CurrentAlternateTextureView() override { return m_inner->CurrentAlternateTextureView(); }
    u32 PreRotation() const override { return m_inner->PreRotation(); }
    // A queue that is not one of the device's wrappers is refused with kStatusUnknown.
    Status Present(Queue* queue) override;
    Status Resize(u32 width, u32 height) override;

    // Whether an image is acquired; when it is, its frame counts as submitted from now on.
    bool NoteFrameSubmitted() noexcept;

    SwapChain* inner() const noexcept { return m_inner; }

private:
    SwapChain* m_inner;
    ValidatedDevice& m_device;
    bool m_imageAcquired = false;
    bool m_frameSubmitted = false;
};

} // namespace foundation::rhi::validation
