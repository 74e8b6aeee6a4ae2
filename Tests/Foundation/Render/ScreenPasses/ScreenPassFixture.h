/*
 * Runs render graph passes on a real device and hands their results to the test as CPU-side
 * floats. Frame takes the test's declare callback, appends a draw and a copy through Show for each
 * valid handle it returns, executes the graph, and waits for the fence before it fills `shown`.
 * Because of that wait, the targets, buffers and bind groups kept per result index can be reused
 * or replaced by the next frame. MakeTexture files what it creates in m_textures, and TearDown
 * destroys those textures after the graph that imported them.
 */
#pragma once
// A validated Vulkan device with the shader system over the data root, a
// render graph and the frame loop: declare, then any graph texture shown
// into an RGBA32Float image (by a test shader that loads texel for texel),
// submitted, waited for and read back.
#include "Foundation/Core/Function.h"
#include "Foundation/RenderGraph/PassBuilder.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Shaders/System/Host.h"
#include "Foundation/Shaders/System/ShaderSystem.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Support/ValidatedVulkanDevice.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace foundation::render::testing
{

using core::f32;
using core::i32;
using core::u16;
using core::u32;
using core::u64;
using core::u8;
using core::usize;
using rendergraph::PassBuilder;
using rendergraph::RenderGraph;
using rendergraph::RGHandle;
using rendergraph::RGPassType;
using rhi::TextureFormat;
using StringView = core::BasicStringView<char8_t>;

// Wraps the characters without copying them, so the text must outlive the view. The length
// excludes the terminating zero.
inline StringView Text(char const* text)
{
    return StringView(reinterpret_cast<char8_t const*>(text), std::strlen(text));
}

inline u16 FloatToHalf(f32 value)
{
    u32 bits = 0;
    // Copying the bytes reads the bit pattern without breaking the aliasing rules, as a pointer
    // cast would.
    std::memcpy(&bits, &value, 4);
    u32 const sign = (bits >> 16) & 0x8000u;
    i32 const exponent = i32((bits >> 23) & 0xFF) - 127 + 15;
    // Magnitudes below 2^-14 would need a subnormal half; they become zero with the sign kept.
    if (exponent <= 0)
        return u16(sign);
    u32 const mantissa = bits & 0x7FFFFFu;
    u32 half = sign | (u32(exponent) << 10) | (mantissa >> 13);
    // Rounds to nearest on the 13 dropped bits, where 0x1000 is exactly half, and a tie goes to
    // the even result. A carry out of the mantissa moves into the exponent as it should:
    // 0x3FFFFFFF, just under 2, gives 0x3FFF and then 0x4000, which is 2.0.
    if ((mantissa & 0x1FFFu) > 0x1000u || ((mantissa & 0x1FFFu) == 0x1000u && (half & 1u)))
        ++half;
    return u16(half);
}

// One triangle that covers the whole target without a vertex buffer. Ids 0, 1 and 2 give uv (0,0),
// (2,0) and (0,2), so the corners are (-1,1), (3,1) and (-1,-3) and the parts outside the viewport
// are clipped.
inline constexpr char kShowVertex[] = R"(
struct Out { float4 position : SV_Position; };
Out main(uint id : SV_VertexID)
{
    float2 uv = float2((id << 1) & 2, id & 2);
    Out o;
    o.position = float4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, 0.0, 1.0);
    return o;
}
)";

// SV_Position is at pixel centres, so the integer conversion picks the texel of the same index:
// pixel (3.5, 7.5) loads texel (3, 7). There is no filtering or scaling, so the source should have
// the target's size.
inline constexpr char kShowPixel[] = R"(
Texture2D<float4> Source : register(t0, space0);
float4 main(float4 position : SV_Position) : SV_Target0
{
    return Source.Load(int3(position.xy, 0));
}
)";

// Plain pointers with no destructor: copies refer to the same texture, and destruction is left to
// the fixture's list.
struct OwnedTexture
{
    rhi::Texture* texture = nullptr;
    rhi::TextureView* view = nullptr;
    u32 width = 0;
    u32 height = 0;
};

class ScreenPassTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        std::string reason;
        // The skip returns from here with `device` still null, which is how TearDown knows that
        // there is nothing to destroy.
        if (!m_gpu.Open(reason))
            GTEST_SKIP() << reason;
        device = m_gpu.device;
        char const* root = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
        // Kept in a member because the file system is given a view of these characters.
        m_dataRoot = std::string(root != nullptr ? root : ".") + "/Data";
        m_fileSystem = std::make_unique<vfs::NativeFileSystem>(
            StringView(reinterpret_cast<char8_t const*>(m_dataRoot.data()), m_dataRoot.size()),
            core::DefaultAllocator());
        ASSERT_TRUE(m_host.Initialize(*device, *m_fileSystem, shaders::ShaderPackPolicy::CompileOnly));
        shaders = m_host.System();
        // Has to come before the pipeline below, which asks for both variants by this name.
        RegisterShader("test_show", kShowVertex, kShowPixel);
        graph = std::make_unique<RenderGraph>(core::DefaultAllocator(), device, rendergraph::RenderGraphConfig{2});
        ASSERT_EQ(device->CreateCommandPool(rhi::QueueType::Graphics, m_pool), core::ErrorCode::Ok);
        ASSERT_EQ(device->CreateFence(0, m_fence), core::ErrorCode::Ok);
        // Binding 0 for the fragment stage matches register(t0, space0) in the show pixel shader.
        rhi::BindGroupLayoutEntry const entry =
            rhi::BindGroupLayoutEntry::SampledTexture(0, rhi::ShaderStage::Fragment, rhi::TextureViewDimension::D2);
        ASSERT_EQ(device->CreateBindGroupLayout({{&entry, 1}, u8"show"}, m_showGroupLayout), core::ErrorCode::Ok);
        rhi::PipelineLayoutDesc layout;
        layout.bindGroupLayouts = {&m_showGroupLayout, 1};
        ASSERT_EQ(device->CreatePipelineLayout(layout, m_showLayout), core::ErrorCode::Ok);
        rhi::ColorTargetState target;
        target.format = TextureFormat::RGBA32Float;
        rhi::RenderPipelineDesc pipeline;
        pipeline.layout = m_showLayout;
        pipeline.vertexModule = shaders->GetVariant(u8"test_show", shaders::ShaderStage::Vertex, 0);
        pipeline.fragment = rhi::FragmentState{
            shaders->GetVariant(u8"test_show", shaders::ShaderStage::Fragment, 0), {}, {&target, 1}};
        // With culling off, the winding of the full-screen triangle does not matter.
        pipeline.primitive.cullMode = rhi::CullMode::None;
        pipeline.label = u8"test_show";
        ASSERT_EQ(device->CreateRenderPipeline(pipeline, m_showPipeline), core::ErrorCode::Ok);
    }

    // Passes made by a test are destroyed here, before the device.
    virtual void ReleasePasses() {}

    void TearDown() override
    {
        if (device != nullptr)
        {
            // The GPU may still be using the objects destroyed below, so it has to be idle first.
            device->WaitIdle();
            ReleasePasses();
            // The graph goes before the textures and buffers that were imported into it.
            graph.reset();
            for (rhi::BindGroup*& group : m_showGroups)
                device->DestroyBindGroup(group);
            device->DestroyRenderPipeline(m_showPipeline);
            device->DestroyPipelineLayout(m_showLayout);
            device->DestroyBindGroupLayout(m_showGroupLayout);
            m_host.Shutdown();
            // This list also holds the show targets, including those replaced after a size change,
            // so m_showTargets must not be destroyed separately or its textures would be destroyed
            // twice.
            for (OwnedTexture& texture : m_textures)
            {
                device->DestroyTextureView(texture.view);
                device->DestroyTexture(texture.texture);
            }
            for (rhi::Buffer*& buffer : m_buffers)
                device->DestroyBuffer(buffer);
            device->DestroyFence(m_fence);
            device->DestroyCommandPool(m_pool);
        }
        m_gpu.Close();
    }

    // Files both stages under one name with the entry point `main`; GetVariant then tells them
    // apart by stage.
    void RegisterShader(char const* name, char const* vertex, char const* pixel)
    {
        shaders->RegisterSource(Text(name), shaders::ShaderStage::Vertex, Text(vertex), u8"main", {});
        shaders->RegisterSource(Text(name), shaders::ShaderStage::Fragment, Text(pixel), u8"main", {});
    }

    // An uploaded 2D texture (`texels` as the format lays them out), or an
    // empty one without data.
    OwnedTexture MakeTexture(TextureFormat format, u32 width, u32 height, rhi::TextureUsage usage,
                             void const* data = nullptr, u32 bytesPerTexel = 0)
    {
        // The checks in this function are EXPECT and not ASSERT because gtest's ASSERT macros
        // return without a value, which a function returning a texture cannot do.
        OwnedTexture owned{nullptr, nullptr, width, height};
        rhi::TextureDesc desc;
        desc.format = format;
        desc.width = width;
        desc.height = height;
        // The upload needs CopyDst, so it is added only when there is data; callers pass just the
        // usage their test needs.
        desc.usage = usage | (data != nullptr ? rhi::TextureUsage::CopyDst : rhi::TextureUsage::None);
        desc.label = u8"test";
        EXPECT_EQ(device->CreateTexture(desc, owned.texture), core::ErrorCode::Ok);
        rhi::TextureViewDesc view;
        view.format = format;
        EXPECT_EQ(device->CreateTextureView(owned.texture, view, owned.view), core::ErrorCode::Ok);
        if (data != nullptr)
        {
            rhi::Queue* queue = device->GetQueue(rhi::QueueType::Graphics, 0);
            rhi::TransferBatch* batch = nullptr;
            EXPECT_EQ(queue->CreateTransferBatch(batch), rhi::kStatusOk);
            // Widened before multiplying so the product is not computed in 32 bits. Rows are
            // tightly packed: a 4 x 2 RGBA16Float image has 8 bytes a texel, 32 a row and 64 in
            // all, and `data` must hold that many.
            u64 const bytes = u64(width) * height * bytesPerTexel;
            batch->WriteTexture(owned.texture, core::Span<u8 const>(static_cast<u8 const*>(data), bytes),
                                rhi::TextureDataLayout{0, width * bytesPerTexel, height}, rhi::Extent3D{width, height, 1},
                                0, 0);
            EXPECT_EQ(batch->Submit(), rhi::kStatusOk);
            queue->DestroyTransferBatch(batch);
        }
        // From here the fixture owns the texture; a test must not destroy the returned copy.
        m_textures.push_back(owned);
        return owned;
    }

    // An RGBA16Float image from a colour per pixel.
    template <class Colour>
    OwnedTexture MakeHdrImage(u32 width, u32 height, Colour&& colour)
    {
        std::vector<u16> texels(u64(width) * height * 4);
        for (u32 y = 0; y < height; ++y)
            for (u32 x = 0; x < width; ++x)
            {
                // `colour` is called once per pixel, row by row from y = 0, and its result must
                // convert to four floats in RGBA order.
                std::array<f32, 4> const c = colour(x, y);
                for (u32 i = 0; i < 4; ++i)
                    texels[(u64(y) * width + x) * 4 + i] = FloatToHalf(c[i]);
            }
        return MakeTexture(TextureFormat::RGBA16Float, width, height, rhi::TextureUsage::Sampled, texels.data(), 8);
    }

    // An R32Float image (depth values, say) from a value per pixel.
    template <class Value>
    OwnedTexture MakeFloatImage(u32 width, u32 height, Value&& value)
    {
        std::vector<f32> texels(u64(width) * height);
        for (u32 y = 0; y < height; ++y)
            for (u32 x = 0; x < width; ++x)
                texels[u64(y) * width + x] = value(x, y);
        return MakeTexture(TextureFormat::R32Float, width, height, rhi::TextureUsage::Sampled, texels.data(), 4);
    }

    // Both states are ShaderRead, so the texture ends a frame as it began and can be imported
    // again in the next one.
    RGHandle ImportSampled(OwnedTexture const& texture, StringView name = u8"input")
    {
        return graph->ImportTarget(name, texture.texture, texture.view, rhi::ResourceState::ShaderRead,
                                   rhi::ResourceState::ShaderRead);
    }

    // One result of a frame, four floats per texel, row after row. For an invalid handle the size
    // stays 0 and `texels` stays empty.
    struct Shown
    {
        u32 width = 0;
        u32 height = 0;
        std::vector<f32> texels;

        std::array<f32, 4> At(u32 x, u32 y) const
        {
            std::array<f32, 4> out{};
            // Skips y full rows and x texels, then copies 16 bytes, four floats. At width 64,
            // texel (2, 1) starts at float (64 + 2) * 4 = 264. The coordinates must lie inside the
            // image.
            std::memcpy(out.data(), texels.data() + (u64(y) * width + x) * 4, 16);
            return out;
        }
    };

    // One frame: `declare` declares into the graph and returns the textures
    // to read back (each `width` x `height`), which are shown into float
    // images and copied out. Returns the graph's Execute result.
    int Frame(core::Function<std::vector<RGHandle>()> const& declare, u32 width, u32 height, u32 frameIndex = 0)
    {
        rhi::CommandEncoder* encoder = nullptr;
        EXPECT_EQ(m_pool->CreateEncoder(encoder), rhi::kStatusOk);
        graph->BeginFrame(int(frameIndex));
        graph->SetOutputSize(width, height);
        std::vector<RGHandle> const wanted = declare();
        // Drops the previous frame's results, so a handle that is invalid this time cannot show
        // old texels.
        shown.assign(wanted.size(), Shown{});
        for (usize i = 0; i < wanted.size(); ++i)
        {
            // An invalid handle is skipped but keeps its place, so `shown[i]` still belongs to the
            // i-th handle returned.
            if (!wanted[i].IsValid())
                continue;
            if (m_showTargets.size() <= i)
                m_showTargets.push_back(MakeTexture(TextureFormat::RGBA32Float, width, height,
                                                    rhi::TextureUsage::RenderTarget | rhi::TextureUsage::CopySrc));
            if (m_showTargets[i].width != width || m_showTargets[i].height != height)
                m_showTargets[i] = MakeTexture(TextureFormat::RGBA32Float, width, height,
                                               rhi::TextureUsage::RenderTarget | rhi::TextureUsage::CopySrc);
            if (m_buffers.size() <= i)
                m_buffers.push_back(nullptr);
            // A buffer is replaced only when it is too small; a larger one is kept and only its
            // first part is used. A 64 x 64 image needs 64 * 64 * 16 = 65,536 bytes.
            if (m_buffers[i] == nullptr || m_bufferBytes.size() <= i || m_bufferBytes[i] < u64(width) * height * 16)
            {
                device->DestroyBuffer(m_buffers[i]);
                rhi::BufferDesc buffer;
                buffer.size = u64(width) * height * 16;
                buffer.usage = rhi::BufferUsage::CopyDst;
                buffer.memory = rhi::MemoryLocation::GpuToCpu;
                buffer.label = u8"readback";
                EXPECT_EQ(device->CreateBuffer(buffer, m_buffers[i]), core::ErrorCode::Ok);
                m_bufferBytes.resize(m_buffers.size(), 0);
                m_bufferBytes[i] = buffer.size;
            }
            // Declared after the test's own passes, so the source has its final contents when it
            // is read.
            Show(wanted[i], m_showTargets[i], m_buffers[i], i);
        }
        int const result = graph->Execute(encoder);
        graph->EndFrame();
        rhi::CommandBuffer* commands = encoder->Finish();
        EXPECT_NE(commands, nullptr);
        // The fence starts at 0 and each submission signals the next higher value, so the wait
        // below cannot be satisfied by an earlier frame.
        device->GetQueue(rhi::QueueType::Graphics, 0)->Submit({&commands, 1}, m_fence, ++m_fenceValue);
        EXPECT_TRUE(m_fence->Wait(m_fenceValue, 30'000'000'000ull));
        m_pool->DestroyEncoder(encoder);
        // The pool's memory may be recycled only after the wait above, once the GPU has finished
        // with the commands.
        m_pool->Reset();
        for (usize i = 0; i < wanted.size(); ++i)
        {
            if (!wanted[i].IsValid())
                continue;
            shown[i].width = width;
            shown[i].height = height;
            auto const* floats = static_cast<f32 const*>(m_buffers[i]->Map());
            // Copied out so the texels stay valid after Unmap and after the next frame overwrites
            // the buffer.
            shown[i].texels.assign(floats, floats + u64(width) * height * 4);
            m_buffers[i]->Unmap();
        }
        return result;
    }

    // Compares whole names against the graph's pass list. It looks at no culling state, so true
    // means the pass is listed, not that it ran.
    bool PassDeclared(char const* name) const
    {
        for (rendergraph::RenderGraphPass const* pass : graph->Passes())
        {
            if (pass->name == Text(name))
                return true;
        }
        return false;
    }

    std::vector<std::string> PassNames() const
    {
        std::vector<std::string> names;
        // Built from pointer and size because a view need not end in a zero.
        for (rendergraph::RenderGraphPass const* pass : graph->Passes())
            names.emplace_back(reinterpret_cast<char const*>(pass->name.Data()), pass->name.Size());
        return names;
    }

    rhi::Device* device = nullptr;
    shaders::ShaderSystem* shaders = nullptr;
    std::unique_ptr<RenderGraph> graph;
    // Results of the latest Frame call, in the order of the handles its callback returned.
    std::vector<Shown> shown;

private:
    void Show(RGHandle source, OwnedTexture const& target, rhi::Buffer* readback, usize index)
    {
        u32 const width = target.width;
        u32 const height = target.height;
        // The old contents are not needed, since the draw clears and then covers the whole target.
        RGHandle const out = graph->ImportTarget(u8"show.target", target.texture, target.view,
                                                 rhi::ResourceState::CopySrc, rhi::ResourceState::Undefined);
        RGHandle const copy = graph->ImportBuffer(u8"show.readback", readback);
        if (m_showGroups.size() <= index)
            m_showGroups.resize(index + 1, nullptr);
        // ReadTexture makes this pass depend on whatever wrote the source; NeverCull keeps it in
        // the graph.
        PassBuilder(*graph->AddPass(u8"show", RGPassType::Render))
            .SetColorTarget(0, out, rhi::LoadOp::Clear, rhi::StoreOp::Store)
            .ReadTexture(source)
            .NeverCull()
            .SetExecute(
                [this, source, index](rhi::RenderPassEncoder& encoder)
                {
                    // Looked up when the pass executes and not when it is declared: a later Show
                    // call in the same frame may resize m_showGroups and move its elements.
                    rhi::BindGroup** group = &m_showGroups[index];
                    // A depth texture is sampled through its depth-only view; when there is none,
                    // the ordinary view is used.
                    rhi::TextureView* view = graph->GetDepthOnlyTextureView(source);
                    if (view == nullptr)
                        view = graph->GetTextureView(source);
                    // The source's view can differ from frame to frame, so the group is made anew
                    // each time. The old one is no longer in use because Frame waits for its
                    // submission.
                    device->DestroyBindGroup(*group);
                    rhi::BindGroupEntry const entry = rhi::BindGroupEntry::TextureEntry(view);
                    rhi::BindGroupDesc desc;
                    desc.layout = m_showGroupLayout;
                    desc.entries = {&entry, 1};
                    ASSERT_EQ(device->CreateBindGroup(desc, *group), core::ErrorCode::Ok);
                    encoder.SetPipeline(m_showPipeline);
                    encoder.SetBindGroup(0, *group, {});
                    encoder.Draw(3, 1, 0, 0);
                });
        // Taken out of `target` for the lambda to capture by value: `target` refers to an element
        // of m_showTargets, which can move when that vector grows before the graph executes.
        rhi::Texture* texture = target.texture;
        // The only reader of the buffer is the CPU, after the frame, so the copy is marked as
        // having side effects to keep it from being culled.
        PassBuilder(*graph->AddPass(u8"show.copy", RGPassType::Copy))
            .HasSideEffects()
            .CopySrc(out)
            .CopyDst(copy)
            .SetCopyExecute(
                [texture, readback, width, height](rhi::CommandEncoder& commands)
                {
                    rhi::BufferTextureCopyRegion region;
                    // Four 32-bit floats make 16 bytes a texel, 1,024 a row at width 64. Without
                    // row padding, Frame can read the buffer as one flat array.
                    region.bytesPerRow = width * 16;
                    region.rowsPerImage = height;
                    region.extent = {width, height, 1};
                    commands.CopyTextureToBuffer(texture, readback, region);
                });
    }

    foundation::testing::ValidatedVulkanDevice m_gpu;
    std::string m_dataRoot;
    std::unique_ptr<vfs::NativeFileSystem> m_fileSystem;
    shaders::ShaderSystemHost m_host;
    rhi::CommandPool* m_pool = nullptr;
    rhi::Fence* m_fence = nullptr;
    // The last value submitted; it only rises, across all frames of a test.
    u64 m_fenceValue = 0;
    rhi::BindGroupLayout* m_showGroupLayout = nullptr;
    rhi::PipelineLayout* m_showLayout = nullptr;
    rhi::RenderPipeline* m_showPipeline = nullptr;
    std::vector<rhi::BindGroup*> m_showGroups;
    // Aliases of entries in m_textures, one per result index, made again when the requested size
    // changes.
    std::vector<OwnedTexture> m_showTargets;
    std::vector<rhi::Buffer*> m_buffers;
    // Sizes in bytes of the buffers at the same indices in m_buffers, used to decide when one must
    // grow.
    std::vector<u64> m_bufferBytes;
    std::vector<OwnedTexture> m_textures;
};

} // namespace foundation::render::testing
