// The vector renderer's two hot paths on the null back end (buffers are host
// memory, so the work measured is the renderer's own):
// - Prepare of a 100,000-vertex batch with 1,000 commands (conversion,
//   uploads, command list, uniforms) beside one memcpy of the same bytes
//   into mapped upload memory, the floor;
// - Render of 2,000 commands beside recording the same draws straight on the
//   pass encoder without state tracking, the floor.
#include "Foundation/Image/ImageData.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/Null/NullBackend.h"
#include "Foundation/Vg/Renderer/Renderer.h"
#include "PeerRatio.h"

#include <cstring>
#include <vector>

namespace
{

using namespace foundation;
using vg::VGBatch;
using vg::VGCommand;
using vg::renderer::VGRenderer;

// Prepare benchmark: 100,000 vertices make 25,000 quads and 150,000 indices, so each of the 1,000
// commands draws 150 indices, which is 25 quads.
constexpr int kVertices = 100000;
constexpr int kPrepareCommands = 1000;
// Render benchmark: Fill is asked for four vertices per command, so each command draws a single
// quad of 6 indices and the cost per command dominates.
constexpr int kRenderCommands = 2000;

// Counts what it is given, like a driver's command recording at its cheapest.
class CountingPass final : public rhi::RenderPassEncoder
{
public:
    void SetPipeline(rhi::RenderPipeline*) override { ++calls; }
    void SetBindGroup(core::u32, rhi::BindGroup*, core::Span<core::u32 const>) override { ++calls; }
    void SetPushConstants(rhi::ShaderStage, core::u32, core::u32, void const*) override {}
    void SetVertexBuffer(core::u32, rhi::Buffer*, core::u64) override { ++calls; }
    void SetIndexBuffer(rhi::Buffer*, rhi::IndexFormat, core::u64) override { ++calls; }
    void Draw(core::u32, core::u32, core::u32, core::u32) override { ++calls; }
    // Adds the index count rather than 1, so the result depends on an argument the caller had to
    // compute.
    void DrawIndexed(core::u32 count, core::u32, core::u32, core::i32, core::u32) override { calls += count; }
    void DrawIndirect(rhi::Buffer*, core::u64, core::u32, core::u32) override {}
    void DrawIndexedIndirect(rhi::Buffer*, core::u64, core::u32, core::u32) override {}
    void SetViewport(float, float, float, float, float, float) override { ++calls; }
    // Folds x into the total for the same reason. A negative x would wrap to a huge unsigned
    // value, which is harmless because the total is only a sink and is not reported.
    void SetScissor(core::i32 x, core::i32, core::u32, core::u32) override { calls += core::u64(x); }
    void SetBlendConstant(float, float, float, float) override {}
    void SetStencilReference(core::u32) override { ++calls; }
    void ExecuteBundles(core::Span<rhi::RenderBundle* const>) override {}
    void WriteTimestamp(rhi::QuerySet*, core::u32) override {}
    void BeginOcclusionQuery(rhi::QuerySet*, core::u32) override {}
    void EndOcclusionQuery(rhi::QuerySet*, core::u32) override {}
    void End() override {}
    // A mixed sum of calls, index counts and scissor positions, not a number of calls. The
    // benchmarks pass it to DoNotOptimize.
    core::u64 calls = 0;
};

class WhiteImage final : public image::ImageData
{
public:
    core::u32 Width() const override { return 1; }
    core::u32 Height() const override { return 1; }
    image::PixelFormat Format() const override { return image::PixelFormat::RGBA8; }
    // The span points into this object, so the image has to outlive whoever reads the pixels. Four
    // bytes are one RGBA8 texel, matching the 1x1 size.
    core::Span<core::u8 const> PixelData() const override { return {m_pixel, 4}; }
    image::ImageColorSpace ColorSpace() const override { return image::ImageColorSpace::Srgb; }

private:
    core::u8 m_pixel[4] = {255, 255, 255, 255};
};

// Everything a case needs around its batch. Each benchmark declares it first, so the batch and the
// encoder are destroyed before the device goes away.
struct Setup
{
    Setup()
    {
        rhi::null::CreateNullBackend(backend, core::DefaultAllocator());
        backend->EnumerateAdapters()[0]->CreateDevice(rhi::DeviceDesc{}, device);
        core::u8 const code[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        rhi::ShaderModuleDesc desc;
        desc.code = {code, 8};
        device->CreateShaderModule(desc, vertex);
        device->CreateShaderModule(desc, fragment);
        renderer.Initialize(*device, *vertex, *fragment, rhi::TextureFormat::BGRA8UnormSrgb, 2, nullptr, nullptr,
                            nullptr, {}, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    ~Setup()
    {
        // Runs before the members are destroyed. The renderer lets go of its resources while the
        // device and the shader modules still exist; then the modules go, then the device, then
        // the backend that made it.
        renderer.Dispose();
        device->DestroyShaderModule(vertex);
        device->DestroyShaderModule(fragment);
        device->Destroy();
        backend->Destroy();
    }

    // Quads of four vertices in runs of `commands` commands, alternating two textures and clips.
    void Fill(VGBatch& batch, int vertices, int commands)
    {
        // The push order fixes the texture indices the commands use: whiteA is 0 and whiteB is 1.
        // Fill expects an empty batch, because the vertex indices and command ranges below count
        // from zero.
        batch.m_textures.PushBack(&whiteA);
        batch.m_textures.PushBack(&whiteB);
        int const quads = vertices / 4;
        for (int q = 0; q < quads; ++q)
        {
            // Unit quads are laid out in rows of 200: quad 450 lands at x = 50, y = 2. Rows would
            // repeat from quad 40,000 on, which the sizes used here do not reach.
            float const x = float(q % 200);
            float const y = float(q / 200 % 200);
            // Bit 0 of k moves right and bit 1 moves down the y axis, giving the corners (0,0),
            // (1,0), (0,1) and (1,1) in that order.
            for (int k = 0; k < 4; ++k)
                batch.m_vertices.PushBack({{x + float(k & 1), y + float(k >> 1)}, {0.5f, 0.5f}, {1, 1, 1, 1}, 1.0f, {}});
            // Two triangles, 0-1-3 and 0-3-2, share the diagonal from corner 0 to corner 3.
            for (core::u32 const index : {0u, 1u, 3u, 0u, 3u, 2u})
                batch.m_indices.PushBack(core::u32(q * 4) + index);
        }
        // Rounds down to a multiple of 6 so that no command starts or ends inside a quad. 150,000
        // / 1,000 gives 150 and 12,000 / 2,000 gives 6, so nothing is left over with the current
        // constants; with others, trailing quads would belong to no command. `commands` must not
        // be zero.
        core::u32 const perCommand = core::u32(batch.m_indices.Size() / core::u64(commands)) / 6 * 6;
        for (int c = 0; c < commands; ++c)
        {
            VGCommand command;
            command.first = core::u32(c) * perCommand;
            command.count = perCommand;
            // The texture changes every ten commands: 0 to 9 use whiteA, 10 to 19 whiteB, and so
            // on.
            command.texture = (c / 10) % 2;
            // Every third command is clipped, so clipping switches on and off far more often than
            // the texture changes. The rectangle moves with c as well: command 51 is clipped at x
            // = 1. Its y of 4.5 is fractional, so the scissor computation has to settle on whole
            // pixels.
            command.clipMode = c % 3 == 0 ? 1 : 0;
            command.clipRect = {float(c % 50), 4.5f, 300, 200};
            batch.m_commands.PushBack(command);
        }
    }

    rhi::Backend* backend = nullptr;
    rhi::Device* device = nullptr;
    rhi::ShaderModule* vertex = nullptr;
    rhi::ShaderModule* fragment = nullptr;
    VGRenderer renderer;
    WhiteImage whiteA;
    WhiteImage whiteB;
};

void Prepare_Quoravel(benchmark::State& state)
{
    Setup setup;
    VGBatch batch;
    setup.Fill(batch, kVertices, kPrepareCommands);
    int frame = 0;
    for (auto _ : state)
    {
        // BeginFrame and Prepare get the same frame index, which alternates between 0 and 1 from
        // one iteration to the next.
        setup.renderer.BeginFrame(frame);
        vg::renderer::VGRenderSlice const slice = setup.renderer.Prepare(batch, frame, 1280, 720);
        benchmark::DoNotOptimize(slice);
        frame ^= 1;
    }
    // 100,000 * 44 + 150,000 * 4 = 5,000,000 bytes. The 44 is written by hand as the size of a
    // vertex here and in Prepare_Memcpy, so a change to the vertex layout has to be carried to
    // every place.
    state.counters["bytes"] = double(batch.m_vertices.Size() * 44 + batch.m_indices.Size() * 4);
}
// The reporter groups cases by the text before the slash and looks for "Quoravel" after it, so
// both halves of a pair need exactly the same prefix.
BENCHMARK(Prepare_Quoravel)->Name("Prepare100kVertices1kCommands/Quoravel")->Unit(benchmark::kMicrosecond);

void Prepare_Memcpy(benchmark::State& state)
{
    Setup setup;
    VGBatch batch;
    setup.Fill(batch, kVertices, kPrepareCommands);
    rhi::BufferDesc desc;
    // One buffer holds both parts, vertices first and indices from byte 4,400,000 on.
    desc.size = batch.m_vertices.Size() * 44 + batch.m_indices.Size() * 4;
    desc.usage = rhi::BufferUsage::Vertex;
    desc.memory = rhi::MemoryLocation::CpuToGpu;
    rhi::Buffer* buffer = nullptr;
    setup.device->CreateBuffer(desc, buffer);
    for (auto _ : state)
    {
        // Mapping and unmapping stay inside the timed loop, so the floor includes them.
        auto* memory = static_cast<core::u8*>(buffer->Map());
        std::memcpy(memory, batch.m_vertices.Data(), batch.m_vertices.Size() * 44);
        std::memcpy(memory + batch.m_vertices.Size() * 44, batch.m_indices.Data(), batch.m_indices.Size() * 4);
        buffer->Unmap();
        // Makes the compiler treat the copied bytes as observed; otherwise it could drop the
        // copies.
        benchmark::ClobberMemory();
    }
    // Must happen before `setup` goes out of scope and destroys the device.
    setup.device->DestroyBuffer(buffer);
}
BENCHMARK(Prepare_Memcpy)->Name("Prepare100kVertices1kCommands/memcpy")->Unit(benchmark::kMicrosecond);

void Render_Quoravel(benchmark::State& state)
{
    Setup setup;
    VGBatch batch;
    setup.Fill(batch, kRenderCommands * 4, kRenderCommands);
    setup.renderer.BeginFrame(0);
    // Prepared once, outside the loop: each iteration renders the same slice, with the frame index
    // 0 it was prepared for.
    vg::renderer::VGRenderSlice const slice = setup.renderer.Prepare(batch, 0, 1280, 720);
    CountingPass counting;
    rhi::RenderPassEncoder* pass = &counting;
    // Hides the concrete type from the optimiser. CountingPass is final and visible here, so its
    // calls could otherwise be inlined and the virtual dispatch would vanish from the measurement.
    benchmark::DoNotOptimize(pass);
    for (auto _ : state)
        setup.renderer.Render(*pass, 1280, 720, 0, slice);
    benchmark::DoNotOptimize(counting.calls);
    state.counters["draws"] = double(setup.renderer.LastRenderStats().draws);
}
BENCHMARK(Render_Quoravel)->Name("Render2kCommands/Quoravel")->Unit(benchmark::kMicrosecond);

// The same pass calls with every decision made beforehand.
void Render_Floor(benchmark::State& state)
{
    Setup setup;
    VGBatch batch;
    setup.Fill(batch, kRenderCommands * 4, kRenderCommands);
    setup.renderer.BeginFrame(0);
    vg::renderer::VGRenderSlice const slice = setup.renderer.Prepare(batch, 0, 1280, 720);
    // Positions 0 and 1 match the texture indices that Fill writes into the commands, so c.texture
    // selects the group directly.
    rhi::BindGroup* groups[2] = {setup.renderer.GetBindGroupForTexture(0, 0, vg::VGGradientSpread::Pad),
                                 setup.renderer.GetBindGroupForTexture(1, 0, vg::VGGradientSpread::Pad)};
    // A default command can stand for all of them, since Fill varies only the index range, the
    // texture and the clip.
    rhi::RenderPipeline* pipeline = setup.renderer.PipelineFor(VGCommand{});
    struct Draw
    {
        rhi::BindGroup* group;
        core::i32 x, y;
        core::u32 w, h, first, count;
    };
    std::vector<Draw> draws;
    for (VGCommand const& c : batch.m_commands)
    {
        // Commands without a clip get the full 1280x720 target, so each draw carries a ready
        // scissor and the timed loop needs no branch.
        core::Rectangle const s = c.clipMode == 1 ? VGRenderer::ComputeScissor(c.clipRect, 0, 0, 1280, 720)
                                                  : core::Rectangle{0, 0, 1280, 720};
        draws.push_back({groups[c.texture], core::i32(s.x), core::i32(s.y), core::u32(s.width), core::u32(s.height),
                         c.first, c.count});
    }
    core::u32 const offsets[1] = {slice.uniformOffset};
    CountingPass counting;
    // Through the interface, as the renderer and any caller meet an encoder.
    rhi::RenderPassEncoder* pass = &counting;
    benchmark::DoNotOptimize(pass);
    for (auto _ : state)
    {
        // Set once per pass; only the group, the scissor and the draw are repeated per command.
        pass->SetViewport(0, 0, 1280, 720, 0, 1);
        pass->SetPipeline(pipeline);
        pass->SetVertexBuffer(0, setup.renderer.VertexBuffer(0), slice.vertexOffset);
        pass->SetIndexBuffer(nullptr, rhi::IndexFormat::Uint32, slice.indexOffset);
        for (Draw const& d : draws)
        {
            // Issued for every draw even when the group equals the previous one, so an iteration
            // makes 3 * 2,000 calls plus the four above.
            pass->SetBindGroup(0, d.group, {offsets, 1});
            pass->SetScissor(d.x, d.y, d.w, d.h);
            pass->DrawIndexed(d.count, 1, d.first, 0, 0);
        }
    }
    benchmark::DoNotOptimize(counting.calls);
}
BENCHMARK(Render_Floor)->Name("Render2kCommands/EncoderFloor")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    std::printf("Prepare: the renderer against one memcpy of the batch's vertex and index bytes into upload memory. "
                "Render: the renderer's draw loop against the same pass calls recorded without state tracking.\n");
    // Five repetitions apply unless the command line sets the repetitions or the minimum time
    // itself.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
