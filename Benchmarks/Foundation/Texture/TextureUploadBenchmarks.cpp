// Building a 2048 x 2048 RGBA8 texture with its full mip chain (12 levels,
// 22,369,620 bytes) from cooked texel bytes on the machine's Vulkan device
// (lavapipe in CI, no validation layer): the texture, view and sampler are
// made, every level is uploaded through a transfer batch and waited for, and
// the texture is released again. Beside it the floor: a plain memcpy of the
// same bytes into a buffer allocated for it. Times are per texture; "bytes"
// counts the texel bytes.
#include "Foundation/Rhi/Vulkan/VkBackend.h"
#include "Foundation/Texture/Resource/TextureFactory.h"
#include "Foundation/Texture/Resource/TextureUpload.h"
#include "PeerRatio.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>

namespace core = foundation::core;
namespace rhi = foundation::rhi;
namespace texture = foundation::texture;

namespace
{

constexpr core::u32 kEdge = 2048;

texture::TextureResource const& Record()
{
    static texture::TextureResource const record = []
    {
        texture::TextureResource made;
        made.width = kEdge;
        made.height = kEdge;
        made.mipLevels = texture::FullMipChainLength(kEdge, kEdge);
        made.format = rhi::TextureFormat::RGBA8Unorm;
        return made;
    }();
    return record;
}

core::Array<core::u8> const& Texels()
{
    static core::Array<core::u8> const texels = []
    {
        core::u64 total = 0;
        for (core::u32 mip = 0; mip < Record().mipLevels; ++mip)
        {
            core::u32 const edge = kEdge >> mip;
            total += core::u64(edge) * edge * 4;
        }
        core::Array<core::u8> made;
        made.Resize(total);
        for (core::usize i = 0; i < made.Size(); ++i)
            made[i] = core::u8(i * 2654435761u >> 24);
        return made;
    }();
    return texels;
}

// The device, made once for the whole run; null when the machine has none.
struct Gpu
{
    Gpu()
    {
        if (rhi::vk::CreateBackend(rhi::vk::VkBackendDesc{}, backend, core::DefaultAllocator()) != core::ErrorCode::Ok)
            return;
        if (backend->EnumerateAdapters().Size() == 0)
            return;
        backend->EnumerateAdapters()[0]->CreateDevice(rhi::DeviceDesc{}, device);
    }

    rhi::Backend* backend = nullptr;
    rhi::Device* device = nullptr;
};

rhi::Device* Device()
{
    static Gpu gpu;
    return gpu.device;
}

void UploadMipChain_Quoravel(benchmark::State& state)
{
    rhi::Device* const device = Device();
    if (device == nullptr)
    {
        state.SkipWithError("no Vulkan device on this machine");
        return;
    }
    texture::TextureFactory factory(core::DefaultAllocator(), *device);
    for (auto _ : state)
    {
        core::RefPtr<core::Object> built = factory.BuildTexture(Record(), Texels());
        if (!built)
        {
            state.SkipWithError("the texture was not built");
            return;
        }
        benchmark::DoNotOptimize(built.Get());
    }
    state.SetBytesProcessed(state.iterations() * core::i64(Texels().Size()));
}

void UploadMipChain_Memcpy(benchmark::State& state)
{
    core::usize const bytes = Texels().Size();
    for (auto _ : state)
    {
        void* const copy = std::malloc(bytes);
        std::memcpy(copy, Texels().Data(), bytes);
        benchmark::DoNotOptimize(copy);
        benchmark::ClobberMemory();
        std::free(copy);
    }
    state.SetBytesProcessed(state.iterations() * core::i64(bytes));
}

BENCHMARK(UploadMipChain_Quoravel)->Name("UploadMipChain/Quoravel")->Unit(benchmark::kMillisecond);
BENCHMARK(UploadMipChain_Memcpy)->Name("UploadMipChain/memcpy")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv);
}
