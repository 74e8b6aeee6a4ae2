/*
 * Lets tests judge the renderer by the calls it makes instead of by pixels. The fixture opens a
 * null device, wraps it in a RecordingDevice, creates the shader modules, and on request builds a
 * renderer over the wrapper. Device calls land in the wrapper's public lists and draw state in a
 * RecordingPass, both in call order, while the quad and image helpers supply input. The wrapper
 * and the fixture share the one null device, and only the fixture destroys it, after everything
 * built on it is gone.
 */
#pragma once
// A renderer over the null back end through a recording device (texture,
// pipeline and destroy calls) and a recording pass encoder, for the
// renderer's rules without a GPU.
#include "Foundation/Image/ImageData.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/Null/NullBackend.h"
#include "Foundation/Vg/Renderer/VGRendererModule.h"
#include "Support/ForwardingDevice.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::vg::renderer::testing
{

// SetScissor fills this by position, so the field order has to stay x, y, width, height.
struct RecordedScissor
{
    int x, y;
    u32 width, height;
};

class RecordingDevice final : public foundation::testing::ForwardingDevice
{
public:
    using ForwardingDevice::ForwardingDevice;
    // The fixture keeps its own pointer to the inner device and destroys it in TearDown, so
    // passing this call on would destroy it twice.
    void Destroy() override {}

    core::ErrorCode CreateTexture(rhi::TextureDesc const& desc, rhi::Texture*& out) override
    {
        // A refused format returns before the inner device is reached: out stays as it was and no
        // label is recorded.
        for (rhi::TextureFormat const format : refusedFormats)
            if (desc.format == format)
                return core::ErrorCode::NotSupported;
        core::ErrorCode const result = m_inner->CreateTexture(desc, out);
        if (result == core::ErrorCode::Ok)
            textureLabels.push_back(std::string(reinterpret_cast<char const*>(desc.label.Data()), desc.label.Size()));
        return result;
    }
    void DestroyTexture(rhi::Texture*& texture) override
    {
        // Null is passed on but not counted. The check comes before the inner call, which takes
        // the pointer by reference and could change it.
        if (texture != nullptr)
            ++texturesDestroyed;
        m_inner->DestroyTexture(texture);
    }
    void DestroyTextureView(rhi::TextureView*& view) override
    {
        if (view != nullptr)
            destroyedViews.push_back(view);
        m_inner->DestroyTextureView(view);
    }
    core::ErrorCode CreateRenderPipeline(rhi::RenderPipelineDesc const& desc, rhi::RenderPipeline*& out) override
    {
        // Only the most recent description is kept, so a test has to look before the next pipeline
        // is made.
        lastPipeline = desc;
        lastHasDepthStencil = desc.depthStencil.HasValue();
        if (lastHasDepthStencil)
            lastDepthStencil = *desc.depthStencil;
        // The first colour target is read without a size check, so a description with a fragment
        // stage must have at least one target.
        lastWriteMask = desc.fragment.HasValue() ? desc.fragment->colorTargets[0].writeMask : rhi::ColorWriteMask::None;
        // Counts attempts, since it rises before the inner result is known, whereas textureLabels
        // holds successes only.
        ++pipelinesCreated;
        return m_inner->CreateRenderPipeline(desc, out);
    }

    // The match is exact, and destroyed textures still count because labels are not removed.
    usize TexturesLabelled(char const* label) const
    {
        usize count = 0;
        for (std::string const& made : textureLabels)
            count += made == label ? 1 : 0;
        return count;
    }

    std::vector<rhi::TextureFormat> refusedFormats;
    std::vector<std::string> textureLabels;
    std::vector<rhi::TextureView*> destroyedViews;
    usize texturesDestroyed = 0;
    usize pipelinesCreated = 0;
    rhi::RenderPipelineDesc lastPipeline;
    bool lastHasDepthStencil = false;
    rhi::DepthStencilState lastDepthStencil;
    rhi::ColorWriteMask lastWriteMask = rhi::ColorWriteMask::None;
};

class RecordingPass final : public rhi::RenderPassEncoder
{
public:
    void SetPipeline(rhi::RenderPipeline* pipeline) override { pipelines.push_back(pipeline); }
    void SetBindGroup(u32, rhi::BindGroup* group, core::Span<u32 const> offsets) override
    {
        groups.push_back(group);
        // Only the first dynamic offset is kept, with ~0u standing for none. One entry is pushed
        // for each call, so offsetsSeen and groups share an index; the slot number is not
        // recorded.
        offsetsSeen.push_back(offsets.Size() > 0 ? offsets[0] : ~0u);
    }
    // Calls with an empty body, like this one, leave no trace, so a test cannot tell whether they
    // were made.
    void SetPushConstants(rhi::ShaderStage, u32, u32, void const*) override {}
    void SetVertexBuffer(u32, rhi::Buffer*, u64 offset) override { vertexOffsets.push_back(offset); }
    void SetIndexBuffer(rhi::Buffer*, rhi::IndexFormat, u64) override {}
    // The pipeline is stored with the draw, which spares tests from matching two lists. Both kinds
    // of direct draw go into one list, so their relative order is kept; instance counts are
    // dropped.
    void Draw(u32 count, u32, u32 first, u32) override { draws.push_back({false, count, first, current()}); }
    void DrawIndexed(u32 count, u32, u32 first, i32, u32) override
    {
        draws.push_back({true, count, first, current()});
    }
    void DrawIndirect(rhi::Buffer*, u64, u32, u32) override {}
    void DrawIndexedIndirect(rhi::Buffer*, u64, u32, u32) override {}
    void SetViewport(f32 x, f32 y, f32 w, f32 h, f32, f32) override { viewports.push_back({x, y, w, h}); }
    void SetScissor(i32 x, i32 y, u32 w, u32 h) override { scissors.push_back({x, y, w, h}); }
    void SetBlendConstant(f32, f32, f32, f32) override {}
    void SetStencilReference(u32 reference) override { references.push_back(reference); }
    void ExecuteBundles(core::Span<rhi::RenderBundle* const>) override {}
    void WriteTimestamp(rhi::QuerySet*, u32) override {}
    void BeginOcclusionQuery(rhi::QuerySet*, u32) override {}
    void EndOcclusionQuery(rhi::QuerySet*, u32) override {}
    void End() override {}

    struct DrawCall
    {
        bool indexed;
        u32 count;
        u32 first;
        rhi::RenderPipeline* pipeline;
    };
    struct Viewport
    {
        f32 x, y, w, h;
    };

    std::vector<rhi::RenderPipeline*> pipelines;
    std::vector<rhi::BindGroup*> groups;
    std::vector<u32> offsetsSeen;
    std::vector<u64> vertexOffsets;
    std::vector<DrawCall> draws;
    std::vector<Viewport> viewports;
    std::vector<RecordedScissor> scissors;
    std::vector<u32> references;

private:
    // Gives the pipeline set last, or null for a draw made before any was set.
    rhi::RenderPipeline* current() const { return pipelines.empty() ? nullptr : pipelines.back(); }
};

// An image over caller-owned bytes, whose size may disagree with its pixels.
class TestImage final : public image::ImageData
{
public:
    TestImage(u32 width, u32 height, std::vector<u8> pixels, image::PixelFormat format = image::PixelFormat::RGBA8)
        : m_width(width), m_height(height), m_format(format), m_pixels(std::move(pixels))
    {
    }
    u32 Width() const override { return m_width; }
    u32 Height() const override { return m_height; }
    image::PixelFormat Format() const override { return m_format; }
    // The view points into m_pixels and is valid only as long as the image. Its length is that of
    // the bytes given, not one computed from width and height.
    core::Span<u8 const> PixelData() const override { return {m_pixels.data(), m_pixels.size()}; }
    image::ImageColorSpace ColorSpace() const override { return image::ImageColorSpace::Srgb; }

private:
    u32 m_width;
    u32 m_height;
    image::PixelFormat m_format;
    std::vector<u8> m_pixels;
};

inline std::vector<u8> Opaque(u32 width, u32 height)
{
    // Four bytes per pixel, so 2 by 3 gives 24. Widening the first factor makes the whole product
    // usize instead of letting it wrap at 32 bits.
    return std::vector<u8>(usize(width) * height * 4, 0xFF);
}

class NullRendererTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_EQ(rhi::null::CreateNullBackend(m_backend, core::DefaultAllocator()), core::ErrorCode::Ok);
        ASSERT_EQ(m_backend->EnumerateAdapters()[0]->CreateDevice(rhi::DeviceDesc{}, m_inner), core::ErrorCode::Ok);
        device = std::make_unique<RecordingDevice>(m_inner);
        // The modules all get the same bytes, so only their addresses tell them apart.
        u8 const code[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        for (rhi::ShaderModule*& module : modules)
        {
            rhi::ShaderModuleDesc desc;
            desc.code = {code, 8};
            ASSERT_EQ(m_inner->CreateShaderModule(desc, module), core::ErrorCode::Ok);
        }
    }

    void TearDown() override
    {
        // Teardown runs from user to used: the renderer refers to the wrapper and the modules, the
        // wrapper to the inner device, and that device came from the back end.
        renderer.reset();
        for (rhi::ShaderModule*& module : modules)
            m_inner->DestroyShaderModule(module);
        device.reset();
        if (m_inner != nullptr)
            m_inner->Destroy();
        if (m_backend != nullptr)
            m_backend->Destroy();
    }

    // Every module given; `stencil` picks a stencil format or none.
    void Make(bool stencil = true, int frames = 2, bool withBlur = true)
    {
        VGTargetConfig config;
        // Undefined means no stencil format at all, which is how a test gets a renderer without
        // stencil.
        config.stencilFormat = stencil ? rhi::TextureFormat::Depth24PlusStencil8 : rhi::TextureFormat::Undefined;
        renderer = std::make_unique<VGRenderer>();
        // A failed ASSERT returns only from Make, not from the calling test. The two blur modules
        // are given or left out together.
        ASSERT_EQ(renderer->Initialize(*device, *modules[0], *modules[1], rhi::TextureFormat::BGRA8UnormSrgb, frames,
                                       modules[2], modules[3], modules[4], config, modules[5], modules[6],
                                       modules[7], modules[8], withBlur ? modules[9] : nullptr,
                                       withBlur ? modules[10] : nullptr),
                  0);
    }

    std::unique_ptr<RecordingDevice> device;
    std::unique_ptr<VGRenderer> renderer;
    rhi::ShaderModule* modules[11] = {};

private:
    rhi::Backend* m_backend = nullptr;
    rhi::Device* m_inner = nullptr;
};

// A batch of `quads` solid quads, one command each with the given template.
inline void AddQuad(VGBatch& batch, core::Rectangle r, VGCommand command = {})
{
    // Indices count from the start of the whole batch, so they are shifted by the vertices already
    // there: a second quad gets 4, 5, 6, 4, 6, 7.
    u32 const base = u32(batch.m_vertices.Size());
    Color const white{1, 1, 1, 1};
    batch.m_vertices.PushBack({{r.x, r.y}, {0.5f, 0.5f}, white, 1.0f, {}});
    batch.m_vertices.PushBack({{r.x + r.width, r.y}, {0.5f, 0.5f}, white, 1.0f, {}});
    batch.m_vertices.PushBack({{r.x + r.width, r.y + r.height}, {0.5f, 0.5f}, white, 1.0f, {}});
    batch.m_vertices.PushBack({{r.x, r.y + r.height}, {0.5f, 0.5f}, white, 1.0f, {}});
    // The template is taken by value, and only its range is overwritten, here with first = 6 for a
    // second quad. Its other settings reach the batch unchanged.
    command.first = u32(batch.m_indices.Size());
    command.count = 6;
    for (u32 const index : {0u, 1u, 2u, 0u, 2u, 3u})
        batch.m_indices.PushBack(base + index);
    batch.m_commands.PushBack(command);
}

} // namespace foundation::vg::renderer::testing
