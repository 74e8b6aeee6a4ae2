#pragma once
// One resource slot's record: what the resource is, the GPU objects behind it
// this frame and the states it starts and ends the frame in.
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/RenderGraph/Descriptors.h"
#include "Foundation/RenderGraph/PersistentResource.h"

namespace foundation::rhi
{
class Buffer;
class Device;
} // namespace foundation::rhi

namespace foundation::rendergraph
{

// Allocated with the graph's allocator and owned by the graph.
struct RenderGraphResource
{
    RenderGraphResource(core::IAllocator& allocator, StringView name_, RGResourceType type_,
                        RGResourceLifetime lifetime_);

    core::BasicString<char8_t> name;
    RGResourceType type;
    RGResourceLifetime lifetime;
    u32 generation = 1;
    // Declared accesses this frame.
    u32 refCount = 0;
    // Resolved against the output size; 0 x 0 for imports.
    RGTextureDesc textureDesc;
    rhi::Texture* texture = nullptr;
    rhi::TextureView* view = nullptr;
    rhi::TextureView* depthOnlyView = nullptr;
    // Changes whenever the texture behind the resource is newly created.
    u64 textureGeneration = 0;
    RGBufferDesc bufferDesc;
    rhi::Buffer* buffer = nullptr;
    // At the start of the frame; after execution, at its end.
    rhi::ResourceState state = rhi::ResourceState::Undefined;
    // The state to leave the resource in after its last use.
    core::Optional<rhi::ResourceState> finalState;
    // After each pass that writes it, the written subresources become shader-readable.
    bool readableAfterWrite = false;
    core::UniquePtr<PersistentResource> persistent;

    // The persistent holder's current texture and view, else the record's own.
    rhi::Texture* CurrentTexture() const noexcept { return persistent ? persistent->CurrentTexture() : texture; }
    rhi::TextureView* CurrentView() const noexcept { return persistent ? persistent->CurrentView() : view; }
    // The texture's own counts when there is a texture, 1 for a buffer, else the description's.
    u32 TotalMipLevels() const noexcept;
    u32 TotalArrayLayers() const noexcept;
    void ResetTracking() noexcept { refCount = 0; }
    // At once, for a transient only: its depth-only view, view, texture and buffer.
    void ReleaseTransient(rhi::Device& device);
};

} // namespace foundation::rendergraph
