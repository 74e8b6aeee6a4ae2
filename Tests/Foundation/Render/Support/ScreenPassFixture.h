/*
 * Reads any graph texture back as 32-bit floats, so tests can check depth, HDR or NaN values that
 * the base fixture's RGBA8 target cannot hold. FrameShown wraps the base Frame: for each valid
 * handle the test returns, Show adds a draw into a float image and a copy into a buffer, and after
 * the wait the buffers are copied into `shown`. Each position in the returned list has its own
 * image, buffer and bind group, reused between frames. Other helpers make float images, register
 * test shaders and fill images with NaNs.
 */
#pragma once
// The pass fixture's device, shader system, graph and frame loop, with any
// graph texture shown into an RGBA32Float image (by a test shader that loads
// texel for texel) and read back after the frame.
// The pass fixture names StringView through the passes' headers.
#include "Foundation/Render/Gpu/PassPipelines.h"
#include "Foundation/Render/Support/PassFixture.h"
#include "Foundation/Shaders/System/ShaderSystem.h"

#include <limits>

namespace foundation::render::testing
{

using core::usize;
using rendergraph::PassBuilder;
using rendergraph::RGPassType;
using rhi::TextureFormat;

// The screen-pass tests' camera: a reversed-depth perspective over the fixture's image.
inline constexpr u32 kW = kWidth;
inline constexpr u32 kH = kHeight;
inline constexpr f32 kNear = 0.1f;
inline constexpr f32 kFar = 100.0f;
inline constexpr f32 kFov = 1.0f;

// The reversed depth a perspective with kNear and kFar stores at `distance`.
inline f32 ReversedDepth(f32 distance)
{
    // Gives 1 at kNear, 0 at kFar and about 0.0991 at distance 1. `distance` must not be 0.
    return kNear * (kFar - distance) / ((kFar - kNear) * distance);
}

// The view points at the caller's characters, so they must outlive it; the length stops at the
// first null.
inline StringView Text(char const* text)
{
    return StringView(reinterpret_cast<char8_t const*>(text), std::strlen(text));
}

// One triangle covering the whole target without a vertex buffer: ids 0, 1 and 2 give the corners
// (-1, 1), (3, 1) and (-1, -3).
inline constexpr char kShowVertex[] = R"(
float4 main(uint id : SV_VertexID) : SV_Position
{
    float2 uv = float2((id << 1) & 2, id & 2);
    return float4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, 0.0, 1.0);
}
)";

// Load takes whole texel coordinates and no sampler, so values arrive unfiltered. Pixel centres
// such as 5.5 truncate to 5, and a target smaller than the source shows its top-left part.
inline constexpr char kShowPixel[] = R"(
Texture2D<float4> Source : register(t0, space0);
float4 main(float4 position : SV_Position) : SV_Target0
{
    return Source.Load(int3(position.xy, 0));
}
)";

class ScreenPassTest : public PassTest
{
public:
    void SetUp() override
    {
        PassTest::SetUp();
        // A skip inside the base SetUp returns from that call alone, so this one has to stop by
        // itself.
        if (device == nullptr)
            return;
        // Must come before the GetVariant calls below, which look the shader up by this name.
        RegisterShader("test_show", kShowVertex, kShowPixel);
        // Mirrors the pixel shader's register(t0, space0); the two must change together.
        rhi::BindGroupLayoutEntry const entry =
            rhi::BindGroupLayoutEntry::SampledTexture(0, rhi::ShaderStage::Fragment, rhi::TextureViewDimension::D2);
        ASSERT_EQ(device->CreateBindGroupLayout({{&entry, 1}, u8"show"}, m_showGroupLayout), core::ErrorCode::Ok);
        rhi::PipelineLayoutDesc layout;
        layout.bindGroupLayouts = {&m_showGroupLayout, 1};
        ASSERT_EQ(device->CreatePipelineLayout(layout, m_showLayout), core::ErrorCode::Ok);
        // Hides the fixture's `target` member within this function.
        rhi::ColorTargetState target;
        // A float format neither clamps nor rounds 32-bit values, so negative numbers and small
        // depths survive.
        target.format = TextureFormat::RGBA32Float;
        rhi::RenderPipelineDesc pipeline;
        pipeline.layout = m_showLayout;
        pipeline.vertexModule = shaders->GetVariant(u8"test_show", shaders::ShaderStage::Vertex, 0);
        pipeline.fragment = rhi::FragmentState{
            shaders->GetVariant(u8"test_show", shaders::ShaderStage::Fragment, 0), {}, {&target, 1}};
        // The winding of the triangle then does not matter.
        pipeline.primitive.cullMode = rhi::CullMode::None;
        pipeline.label = u8"test_show";
        ASSERT_EQ(device->CreateRenderPipeline(pipeline, m_showPipeline), core::ErrorCode::Ok);
    }

    // Releases this class's objects while the device is still open, then lets the base close it.
    // The show targets are missing here because MakeTexture listed them for the base to destroy.
    void TearDown() override
    {
        if (device != nullptr)
        {
            device->WaitIdle();
            for (rhi::BindGroup*& group : m_showGroups)
                device->DestroyBindGroup(group);
            device->DestroyRenderPipeline(m_showPipeline);
            device->DestroyPipelineLayout(m_showLayout);
            device->DestroyBindGroupLayout(m_showGroupLayout);
            for (rhi::Buffer*& buffer : m_buffers)
                device->DestroyBuffer(buffer);
        }
        PassTest::TearDown();
    }

    // Both stages share one name and the entry point `main`; the stage tells them apart.
    void RegisterShader(char const* name, char const* vertex, char const* pixel)
    {
        shaders->RegisterSource(Text(name), shaders::ShaderStage::Vertex, Text(vertex), u8"main", {});
        shaders->RegisterSource(Text(name), shaders::ShaderStage::Fragment, Text(pixel), u8"main", {});
    }

    // An R32Float image (depth values, say) of kWidth x kHeight from a value per pixel.
    template <class Value>
    OwnedTexture MakeFloatImage(Value&& value)
    {
        // One float per pixel, row by row, which is why the upload below states 4 bytes per texel.
        std::vector<f32> texels(u64(kWidth) * kHeight);
        for (u32 y = 0; y < kHeight; ++y)
            for (u32 x = 0; x < kWidth; ++x)
                texels[u64(y) * kWidth + x] = value(x, y);
        return MakeTexture(TextureFormat::R32Float, kWidth, kHeight, rhi::TextureUsage::Sampled, texels.data(), 4);
    }

    // A CPU copy of one shown texture. For an invalid handle it stays empty with width 0, and At
    // must not be called on it.
    struct Shown
    {
        u32 width = 0;
        std::vector<f32> texels;

        // Copies out four floats, 16 bytes. At width 320, texel (1, 2) starts at float (2 * 320 +
        // 1) * 4 = 2564. Coordinates are not checked.
        std::array<f32, 4> At(u32 x, u32 y) const
        {
            std::array<f32, 4> out{};
            std::memcpy(out.data(), texels.data() + (u64(y) * width + x) * 4, 16);
            return out;
        }
    };

    // One frame: `declare` declares into the graph and returns the textures
    // to read back, each shown at `width` x `height` (the top-left part of a
    // larger texture). Returns the graph's Execute result.
    int FrameShown(core::Function<std::vector<RGHandle>()> const& declare, u32 frameIndex = 0, u32 width = kWidth,
                   u32 height = kHeight)
    {
        // Kept outside the lambda because the handles' positions are needed again after Frame
        // returns.
        std::vector<RGHandle> wanted;
        int const result = Frame(
            [&](RGHandle)
            {
                // Show runs after the test's declarations, so its draws follow the passes that
                // write the textures.
                wanted = declare();
                for (usize i = 0; i < wanted.size(); ++i)
                {
                    if (wanted[i].IsValid())
                        Show(wanted[i], i, width, height);
                }
            },
            frameIndex);
        // Sized by all handles, the invalid ones included, so shown[i] belongs to the i-th
        // returned handle. Results of the frame before are dropped.
        shown.assign(wanted.size(), Shown{});
        for (usize i = 0; i < wanted.size(); ++i)
        {
            if (!wanted[i].IsValid())
                continue;
            shown[i].width = width;
            // Frame has waited for the GPU, and Show has created slot i, so the buffer can be
            // mapped.
            auto const* floats = static_cast<f32 const*>(m_buffers[i]->Map());
            shown[i].texels.assign(floats, floats + u64(width) * height * 4);
            m_buffers[i]->Unmap();
        }
        return result;
    }

    // Fills a render target, left in `state`, with NaNs: what an image that
    // was never written may hold.
    void FillWithNaN(rhi::Texture* texture, rhi::TextureView* view, rhi::ResourceState state, u32 frameIndex)
    {
        // The image is imported with `state` as both final and initial state, so the state its
        // owner has noted stays true. This is a full Frame and so also replaces `pixels`.
        Frame(
            [&](RGHandle)
            {
                f32 const nan = std::numeric_limits<f32>::quiet_NaN();
                RGHandle const poisoned = graph->ImportTarget(u8"poisoned", texture, view, state, state);
                PassBuilder(*graph->AddPass(u8"poison", RGPassType::Render))
                    .SetColorTarget(0, poisoned, rhi::LoadOp::Clear, rhi::StoreOp::Store,
                                    rhi::ClearColor{nan, nan, nan, nan})
                    .NeverCull()
                    .SetExecute([](rhi::RenderPassEncoder&) {});
            },
            frameIndex);
    }

    // Fills the history image a pass reads next (the one it did not write
    // last) with NaNs.
    template <class History>
    void FillPreviousHistoryWithNaN(History const& history)
    {
        // Picks the other of two images by the low bit: `current` 0 or 2 gives 1, and 1 gives 0.
        u32 const previous = (history.current & 1u) ^ 1u;
        FillWithNaN(history.texture[previous], history.view[previous], history.state[previous], 1);
    }

    // Copies the names, so the result does not depend on the graph's own strings.
    std::vector<std::string> PassNames() const
    {
        std::vector<std::string> names;
        for (rendergraph::RenderGraphPass const* pass : graph->Passes())
            names.emplace_back(reinterpret_cast<char const*>(pass->name.Data()), pass->name.Size());
        return names;
    }

    // What the last FrameShown read back, in the order of the handles returned.
    std::vector<Shown> shown;

private:
    void Show(RGHandle source, usize index, u32 width, u32 height)
    {
        // The three lists grow together. A slot skipped for an invalid handle holds nulls until it
        // is first used.
        if (m_buffers.size() <= index)
        {
            m_buffers.resize(index + 1, nullptr);
            m_showGroups.resize(index + 1, nullptr);
            m_showTargets.resize(index + 1);
        }
        OwnedTexture& target = m_showTargets[index];
        // Made on first use and again when the size changes. The replaced image stays in the
        // base's list until TearDown, while the buffer is replaced at once.
        if (target.texture == nullptr || target.width != width || target.height != height)
        {
            target = MakeTexture(TextureFormat::RGBA32Float, width, height,
                                 rhi::TextureUsage::RenderTarget | rhi::TextureUsage::CopySrc);
            device->DestroyBuffer(m_buffers[index]);
            rhi::BufferDesc buffer;
            // Four floats per texel: 320 * 180 * 16 = 921600 bytes at full size.
            buffer.size = u64(width) * height * 16;
            buffer.usage = rhi::BufferUsage::CopyDst;
            buffer.memory = rhi::MemoryLocation::GpuToCpu;
            buffer.label = u8"show.readback";
            EXPECT_EQ(device->CreateBuffer(buffer, m_buffers[index]), core::ErrorCode::Ok);
        }
        rhi::Buffer* readback = m_buffers[index];
        // Undefined is enough as the initial state, since the pass clears the image before
        // drawing.
        RGHandle const out = graph->ImportTarget(u8"show.target", target.texture, target.view,
                                                 rhi::ResourceState::CopySrc, rhi::ResourceState::Undefined);
        RGHandle const copy = graph->ImportBuffer(u8"show.readback", readback);
        // ReadTexture tells the graph of the dependency, so it can order the draw after the
        // source's writer and make the source readable.
        PassBuilder(*graph->AddPass(u8"show", RGPassType::Render))
            .SetColorTarget(0, out, rhi::LoadOp::Clear, rhi::StoreOp::Store)
            .ReadTexture(source)
            .NeverCull()
            .SetExecute(
                [this, source, index](rhi::RenderPassEncoder& encoder)
                {
                    // Looked up while recording, not while declaring. A depth-only view is
                    // preferred, and the ordinary view is used if there is none.
                    rhi::TextureView* view = graph->GetDepthOnlyTextureView(source);
                    if (view == nullptr)
                        view = graph->GetTextureView(source);
                    // The frame before has completed, so its group is idle.
                    rhi::BindGroup*& group = m_showGroups[index];
                    device->DestroyBindGroup(group);
                    // The source's view may differ from frame to frame, so the group is made anew
                    // each time. `entry` must live until CreateBindGroup returns.
                    rhi::BindGroupEntry const entry = rhi::BindGroupEntry::TextureEntry(view);
                    rhi::BindGroupDesc desc;
                    desc.layout = m_showGroupLayout;
                    desc.entries = {&entry, 1};
                    ASSERT_EQ(device->CreateBindGroup(desc, group), core::ErrorCode::Ok);
                    encoder.SetPipeline(m_showPipeline);
                    encoder.SetBindGroup(0, group, {});
                    // Three vertices without a buffer; SV_VertexID is all that kShowVertex needs.
                    encoder.Draw(3, 1, 0, 0);
                });
        // `target` refers into m_showTargets, which a later Show may reallocate before the passes
        // are recorded, so the lambda takes the raw pointer.
        rhi::Texture* texture = target.texture;
        PassBuilder(*graph->AddPass(u8"show.copy", RGPassType::Copy))
            .HasSideEffects()
            .CopySrc(out)
            .CopyDst(copy)
            .SetCopyExecute(
                [texture, readback, width, height](rhi::CommandEncoder& commands)
                {
                    rhi::BufferTextureCopyRegion region;
                    // Rows are tightly packed, as At expects: 320 * 16 = 5120 bytes at full width.
                    region.bytesPerRow = width * 16;
                    region.rowsPerImage = height;
                    region.extent = {width, height, 1};
                    commands.CopyTextureToBuffer(texture, readback, region);
                });
    }

    rhi::BindGroupLayout* m_showGroupLayout = nullptr;
    rhi::PipelineLayout* m_showLayout = nullptr;
    rhi::RenderPipeline* m_showPipeline = nullptr;
    // This list and the two below share one index, the position in the list returned to
    // FrameShown.
    std::vector<rhi::BindGroup*> m_showGroups;
    std::vector<OwnedTexture> m_showTargets;
    std::vector<rhi::Buffer*> m_buffers;
};

} // namespace foundation::render::testing
