#pragma once
// The runtime texture: a GPU texture with one view and one sampler, its size
// and format, and a process-wide id.
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Rhi/Device.h"

namespace foundation::texture
{

class Texture final : public core::Object
{
public:
    // "Texture" in "rtti::texture", based on Object.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    Texture() = default;
    Texture(Texture const&) = delete;
    Texture& operator=(Texture const&) = delete;
    // Destroys the view, the sampler and the texture through the device, at
    // once: whoever releases the last reference knows the GPU is done.
    ~Texture() override;

    // Takes ownership of GPU objects made elsewhere (any it owned before are
    // destroyed) and a new id.
    void Adopt(rhi::Device* device, rhi::Texture* texture, rhi::TextureView* view, rhi::Sampler* sampler,
               core::u32 width, core::u32 height, rhi::TextureFormat format, bool isCube);

    core::u64 Uid() const noexcept { return m_uid; }
    bool IsCube() const noexcept { return m_cube; }
    rhi::Texture* GpuTexture() const noexcept { return m_gpuTexture; }
    rhi::TextureView* View() const noexcept { return m_view; }
    // Null when the sampler could not be made.
    rhi::Sampler* Sampler() const noexcept { return m_sampler; }
    core::u32 Width() const noexcept { return m_width; }
    core::u32 Height() const noexcept { return m_height; }
    rhi::TextureFormat Format() const noexcept { return m_format; }

    // One process-wide counter; the first id is 1.
    static core::u64 NextUid() noexcept;

private:
    void DestroyGpuObjects() noexcept;

    rhi::Device* m_device = nullptr;
    rhi::Texture* m_gpuTexture = nullptr;
    rhi::TextureView* m_view = nullptr;
    rhi::Sampler* m_sampler = nullptr;
    core::u32 m_width = 0;
    core::u32 m_height = 0;
    rhi::TextureFormat m_format = rhi::TextureFormat::RGBA8Unorm;
    bool m_cube = false;
    core::u64 m_uid = 0;
};

} // namespace foundation::texture
