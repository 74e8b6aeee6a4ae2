#pragma once
// The GPU side of materials, one per device: the white, flat-normal and black
// 1x1 textures and the default sampler every material falls back to, shared
// samplers and bind-group layouts, and per prepared instance its uniform
// buffer, effect buffers and bind group. Uniform changes rewrite buffers in
// place; texture and sampler changes make a new bind group and retire the old
// one for three ticks.
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Materials/Instance.h"
#include "Foundation/Rhi/Descriptors.h"

namespace foundation::rhi
{
class BindGroup;
class Buffer;
class Device;
class Queue;
class Texture;
} // namespace foundation::rhi

namespace foundation::materials
{

class MaterialSystem final : public IMaterialInstanceSink
{
public:
    struct RetiredBindGroup
    {
        rhi::BindGroup* bindGroup = nullptr;
        u32 framesLeft = 0;
    };

    // One slot per effect group of the instance's material; null for a group without a block.
    struct EffectBuffers
    {
        core::Array<rhi::Buffer*> buffers;
    };

    explicit MaterialSystem(core::IAllocator& allocator = core::DefaultAllocator());
    // Every instance this system prepared must be gone (or detached) before.
    ~MaterialSystem() override;
    MaterialSystem(MaterialSystem const&) = delete;
    MaterialSystem& operator=(MaterialSystem const&) = delete;

    // 0 on success, 1 when the device has no graphics queue or a default
    // resource cannot be made (what was made stays for Shutdown).
    int Initialize(rhi::Device& device);
    void Shutdown();
    // The sampler and texture steps of Initialize alone.
    int CreateDefaultResources();

    rhi::Device* Device() const noexcept { return m_device; }
    rhi::Sampler* DefaultSampler() const noexcept { return m_defaultSampler; }
    rhi::TextureView* WhiteTexture() const noexcept { return m_whiteView; }
    rhi::TextureView* NormalTexture() const noexcept { return m_normalView; }
    rhi::TextureView* BlackTexture() const noexcept { return m_blackView; }

    // RGBA8 unorm, sampled; the texel is uploaded through a transfer batch.
    bool CreateTexture1x1(core::Color32 color, rhi::Texture*& texture, rhi::TextureView*& view);
    // Cached by state; the default sampler, uncached, when creation fails.
    rhi::Sampler* GetOrCreateSampler(rhi::AddressMode u, rhi::AddressMode v, rhi::FilterMode min, rhi::FilterMode mag,
                                     rhi::MipmapFilterMode mip);
    // u | v << 4 | min << 8 | mag << 12 | mip << 16.
    static u64 SamplerKey(rhi::AddressMode u, rhi::AddressMode v, rhi::FilterMode min, rhi::FilterMode mag,
                          rhi::MipmapFilterMode mip) noexcept;

    // Materials with equal hashes share one layout.
    static u64 ComputeLayoutHash(Material& material) noexcept;
    // Null when the material binds nothing or creation fails.
    rhi::BindGroupLayout* GetOrCreateLayout(Material& material);

    static bool HasUniformBuffers(Material const& material) noexcept;
    rhi::Buffer* EnsureUniformBuffer(MaterialInstance& instance);
    bool UpdateUniformBuffer(MaterialInstance& instance);
    bool UpdateEffectBuffers(MaterialInstance& instance);

    // Brings the instance's buffers and bind group up to date; null on failure
    // (the dirty flags stay set, so the next call tries again).
    rhi::BindGroup* PrepareInstance(MaterialInstance& instance, rhi::BindGroupLayout* layout);
    bool UpdateBindGroup(MaterialInstance& instance, rhi::BindGroupLayout* layout);
    rhi::BindGroup* GetBindGroup(MaterialInstance& instance) const noexcept;

    void MarkInstanceDirty(MaterialInstance* instance) override;
    // Once per frame before draws resolve: prepares every queued instance and empties the list.
    void PrepareDirtyInstances();
    // The slot becomes null; the list keeps its length.
    void RemoveFromDirty(MaterialInstance* instance) noexcept;
    core::Span<MaterialInstance* const> DirtyList() const noexcept
    {
        return core::Span<MaterialInstance* const>(m_dirtyList);
    }

    // Destroys retired bind groups whose wait is over; once per frame.
    void TickRetired();
    core::Span<RetiredBindGroup const> RetiredBindGroups() const noexcept
    {
        return core::Span<RetiredBindGroup const>(m_retiredBindGroups);
    }
    // The caller takes over the objects (to retire them itself).
    rhi::Buffer* DetachUniformBuffer(MaterialInstance* instance);
    void DetachEffectBuffers(MaterialInstance* instance, core::Array<rhi::Buffer*>& out);
    rhi::BindGroup* DetachBindGroup(MaterialInstance* instance);
    // Destroys the instance's objects at once.
    void ReleaseInstance(MaterialInstance* instance) override;

    // Byte comparison; false for an empty needle or one longer than the text.
    static bool Contains(StringView text, StringView needle) noexcept;

private:
    // PrepareInstance without looking the bind group up.
    bool Prepare(MaterialInstance& instance, rhi::BindGroupLayout* layout);
    // The queueing of a dirty instance when the list must grow first.
    void QueueGrowing(MaterialInstance* instance);

    core::IAllocator* m_allocator;
    rhi::Device* m_device = nullptr;
    rhi::Queue* m_queue = nullptr;
    rhi::Sampler* m_defaultSampler = nullptr;
    core::Array<RetiredBindGroup> m_retiredBindGroups;
    rhi::Texture* m_whiteTexture = nullptr;
    rhi::TextureView* m_whiteView = nullptr;
    rhi::Texture* m_normalTexture = nullptr;
    rhi::TextureView* m_normalView = nullptr;
    rhi::Texture* m_blackTexture = nullptr;
    rhi::TextureView* m_blackView = nullptr;
    core::HashMap<u64, rhi::BindGroupLayout*> m_layouts;
    core::HashMap<u64, rhi::Sampler*> m_samplers;
    core::HashMap<MaterialInstance*, rhi::Buffer*> m_uniformBuffers;
    core::HashMap<MaterialInstance*, EffectBuffers> m_effectBuffers;
    core::HashMap<MaterialInstance*, rhi::BindGroup*> m_bindGroups;
    core::Array<MaterialInstance*> m_dirtyList;
    core::Array<rhi::BindGroupEntry> m_entryScratch;
};

} // namespace foundation::materials
