#pragma once
// The validating layer's render bundle encoder and bundle. Bundle draws need
// a pipeline but no viewport or scissor (the pass that runs the bundle gives
// them). The bundle is owned by its bundle encoder and is known to the device
// from Finish until the bundle encoder is released, so a bundle of a reset
// pool is refused by ExecuteBundles.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Rhi/Device.h"

namespace foundation::rhi::validation
{

class ValidatedDevice;

class ValidatedRenderBundle final : public RenderBundle
{
public:
    ValidatedRenderBundle(RenderBundle* inner, bool setsViewport) noexcept
        : m_inner(inner), m_setsViewport(setsViewport)
    {
    }
    RenderBundle* inner() const noexcept { return m_inner; }
    // Its description gave a viewport and scissor of its own: it inherits none from the pass.
    bool setsViewport() const noexcept { return m_setsViewport; }

private:
    RenderBundle* m_inner;
    bool m_setsViewport;
};

class ValidatedRenderBundleEncoder final : public RenderBundleEncoder
{
public:
    ValidatedRenderBundleEncoder(RenderBundleEncoder* inner, RenderBundleDesc const& desc, ValidatedDevice& device,
                                 core::IAllocator& allocator) noexcept
        : m_inner(inner), m_device(device), m_allocator(allocator),
          m_setsViewport(desc.viewportWidth != 0 && desc.viewportHeight != 0)
    {
    }
    // Releases the bundle; the inner bundle encoder and bundle are the inner back end's.
    ~ValidatedRenderBundleEncoder() override;

    void SetPipeline(RenderPipeline* pipeline) override;
    void SetBindGroup(u32 index, BindGroup* group, Span<u32 const> dynamicOffsets) override;
    void SetPushConstants(ShaderStage stages, u32 offset, u32 size, void const* data) override;
    void SetVertexBuffer(u32 slot, Buffer* buffer, u64 offset) override;
    void SetIndexBuffer(Buffer* buffer, IndexFormat format, u64 offset) override;
    void Draw(u32 vertexCount, u32 instanceCount, u32 firstVertex, u32 firstInstance) override;
    void DrawIndexed(u32 indexCount, u32 instanceCount, u32 firstIndex, i32 baseVertex, u32 firstInstance) override;
    void DrawIndirect(Buffer* buffer, u64 offset, u32 drawCount, u32 stride) override;
    void DrawIndexedIndirect(Buffer* buffer, u64 offset, u32 drawCount, u32 stride) override;
    // A second call reports and returns the first call's bundle again.
    RenderBundle* Finish() override;

    bool checkDrawReady(char const* name) const;

    RenderBundleEncoder* inner() const noexcept { return m_inner; }

private:
    RenderBundleEncoder* m_inner;
    ValidatedDevice& m_device;
    core::IAllocator& m_allocator;
    ValidatedRenderBundle* m_bundle = nullptr;
    bool m_setsViewport;
    bool m_pipelineBound = false;
    bool m_finished = false;
};

// Wraps the bundle encoder a pool or command encoder made (null stays null)
// and adds it to that owner's list; null when it cannot be allocated.
ValidatedRenderBundleEncoder* WrapBundleEncoder(RenderBundleEncoder* inner, RenderBundleDesc const& desc,
                                                ValidatedDevice& device, core::IAllocator& allocator,
                                                core::Array<ValidatedRenderBundleEncoder*>& owned);

} // namespace foundation::rhi::validation
