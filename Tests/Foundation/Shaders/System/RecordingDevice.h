/*
 * Stands between the code under test and a borrowed device: most calls go straight through, while
 * those for shader modules and render pipelines also update public records that tests read
 * directly. Module records are keyed by the pointer the inner device returned and last from a
 * successful create until the matching destroy. The refuse switches are read at each create call,
 * so a test can flip them between two requests. The fixture builds back end, inner device and
 * wrapper in that order and takes them down in reverse. Nothing is locked, so the records suit
 * calls from one thread at a time.
 */
#pragma once
// A device that hands every call to a real one (the null back end's, or
// Vulkan's) and keeps what the shader and pipeline tests look at: the code of
// every shader module made, the pipeline descriptions asked for, and how many
// objects of each kind were made and destroyed. It can refuse modules and
// pretend to be another back end.
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/Null/NullBackend.h"
#include "Foundation/Shaders/Flags.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace foundation::shaders::testing
{

// What a test checks of one render pipeline description.
struct RecordedPipeline
{
    // The module pointers are borrowed and may be stale once the module is destroyed; compare
    // them, do not follow them.
    rhi::ShaderModule* vertexModule = nullptr;
    rhi::ShaderModule* fragmentModule = nullptr;
    // Tells a description without a fragment part from one whose module pointer is null.
    bool hasFragment = false;
    // The list itself is copied, because the description belongs to the caller and may be gone
    // when a test looks.
    std::vector<rhi::VertexBufferLayout> vertexBuffers;
    std::vector<rhi::ColorTargetState> colorTargets;
    rhi::PrimitiveState primitive;
    // When false, depthStencil holds only its default values and says nothing about the request.
    bool hasDepthStencil = false;
    rhi::DepthStencilState depthStencil;
    u32 sampleCount = 0;
    u32 sampleMask = 0;
};

class RecordingDevice final : public rhi::Device
{
public:
    // Takes over the inner device's back end, so the wrapper reports the same one until
    // PretendBackend changes it.
    explicit RecordingDevice(rhi::Device& inner) : m_inner(inner) { m_backendType = inner.BackendType(); }

    // Changes only what is reported; the inner device still does the work. Code that chooses by
    // back end must therefore be asked after this call.
    void PretendBackend(rhi::DeviceBackend backend) { m_backendType = backend; }
    void PretendShaderFormat(rhi::ShaderFormat format) { m_format = format; }

    // Not forwarded: the answer is SPIR-V unless a test sets another format, whatever the inner
    // device prefers.
    rhi::ShaderFormat PreferredShaderFormat() const override { return m_format; }
    bool NeedsClipSpaceYFlip() const override { return m_inner.NeedsClipSpaceYFlip(); }
    rhi::Queue* GetQueue(rhi::QueueType type, u32 index) override { return m_inner.GetQueue(type, index); }
    u32 GetQueueCount(rhi::QueueType type) override { return m_inner.GetQueueCount(type); }
    rhi::FormatSupport GetFormatSupport(rhi::TextureFormat format) override { return m_inner.GetFormatSupport(format); }
    rhi::DeviceCounterSnapshot Counters() const override { return m_inner.Counters(); }
    bool MemoryBudget(u64& budget, u64& usage) const override { return m_inner.MemoryBudget(budget, usage); }
    u32 QueryResultSize(rhi::QueryType type) const override { return m_inner.QueryResultSize(type); }
    rhi::PipelineStatistics DecodePipelineStatistics(void const* data) const override
    {
        return m_inner.DecodePipelineStatistics(data);
    }

    rhi::ErrorCode CreateBuffer(rhi::BufferDesc const& desc, rhi::Buffer*& out) override
    {
        return m_inner.CreateBuffer(desc, out);
    }
    rhi::ErrorCode CreateTexture(rhi::TextureDesc const& desc, rhi::Texture*& out) override
    {
        return m_inner.CreateTexture(desc, out);
    }
    rhi::ErrorCode CreateTextureView(rhi::Texture* texture, rhi::TextureViewDesc const& desc,
                                     rhi::TextureView*& out) override
    {
        return m_inner.CreateTextureView(texture, desc, out);
    }
    rhi::ErrorCode CreateSampler(rhi::SamplerDesc const& desc, rhi::Sampler*& out) override
    {
        return m_inner.CreateSampler(desc, out);
    }
    // Counts the request first, then refuses or forwards it, and records code and entry point only
    // for a module that was really made. A refusal leaves the output pointer untouched.
    rhi::ErrorCode CreateShaderModule(rhi::ShaderModuleDesc const& desc, rhi::ShaderModule*& out) override
    {
        ++moduleRequests;
        if (refuseModules)
            return rhi::ErrorCode::Unknown;
        rhi::ErrorCode const made = m_inner.CreateShaderModule(desc, out);
        if (made == rhi::ErrorCode::Ok)
        {
            // The bytes are copied, since the description's code need not outlive the call. Using
            // assign also replaces anything stored under an address that is used again.
            codes[out].assign(desc.code.Data(), desc.code.Data() + desc.code.Size());
            // The length is passed along, so the name need not end in a zero byte; the cast only
            // turns char8_t text into char.
            entryPoints[out].assign(reinterpret_cast<char const*>(desc.entryPoint.Data()), desc.entryPoint.Size());
        }
        return made;
    }
    rhi::ErrorCode CreateBindGroupLayout(rhi::BindGroupLayoutDesc const& desc, rhi::BindGroupLayout*& out) override
    {
        return m_inner.CreateBindGroupLayout(desc, out);
    }
    rhi::ErrorCode CreateBindGroup(rhi::BindGroupDesc const& desc, rhi::BindGroup*& out) override
    {
        return m_inner.CreateBindGroup(desc, out);
    }
    rhi::ErrorCode CreatePipelineLayout(rhi::PipelineLayoutDesc const& desc, rhi::PipelineLayout*& out) override
    {
        return m_inner.CreatePipelineLayout(desc, out);
    }
    rhi::ErrorCode CreatePipelineCache(rhi::PipelineCacheDesc const& desc, rhi::PipelineCache*& out) override
    {
        return m_inner.CreatePipelineCache(desc, out);
    }
    // The description is recorded before the refusal and before the inner call, so
    // pipelineRequests also lists requests that failed. Only a successful create raises
    // livePipelines: two requests of which one is refused give two records and one live pipeline.
    rhi::ErrorCode CreateRenderPipeline(rhi::RenderPipelineDesc const& desc, rhi::RenderPipeline*& out) override
    {
        RecordedPipeline recorded;
        recorded.vertexModule = desc.vertexModule;
        recorded.vertexBuffers.assign(desc.vertexBuffers.begin(), desc.vertexBuffers.end());
        recorded.hasFragment = desc.fragment.HasValue();
        if (recorded.hasFragment)
        {
            recorded.fragmentModule = desc.fragment->fragmentModule;
            recorded.colorTargets.assign(desc.fragment->colorTargets.begin(), desc.fragment->colorTargets.end());
        }
        recorded.primitive = desc.primitive;
        recorded.hasDepthStencil = desc.depthStencil.HasValue();
        if (recorded.hasDepthStencil)
            recorded.depthStencil = *desc.depthStencil;
        recorded.sampleCount = desc.sampleCount;
        recorded.sampleMask = desc.sampleMask;
        pipelineRequests.push_back(recorded);
        if (refusePipelines)
            return rhi::ErrorCode::Unknown;
        rhi::ErrorCode const made = m_inner.CreateRenderPipeline(desc, out);
        if (made == rhi::ErrorCode::Ok)
            ++livePipelines;
        return made;
    }
    rhi::ErrorCode CreateComputePipeline(rhi::ComputePipelineDesc const& desc, rhi::ComputePipeline*& out) override
    {
        return m_inner.CreateComputePipeline(desc, out);
    }
    rhi::ErrorCode CreateCommandPool(rhi::QueueType type, rhi::CommandPool*& out) override
    {
        return m_inner.CreateCommandPool(type, out);
    }
    rhi::ErrorCode CreateFence(u64 initialValue, rhi::Fence*& out) override
    {
        return m_inner.CreateFence(initialValue, out);
    }
    rhi::ErrorCode CreateQuerySet(rhi::QuerySetDesc const& desc, rhi::QuerySet*& out) override
    {
        return m_inner.CreateQuerySet(desc, out);
    }
    rhi::ErrorCode CreateSwapChain(rhi::Surface* surface, rhi::SwapChainDesc const& desc,
                                   rhi::SwapChain*& out) override
    {
        return m_inner.CreateSwapChain(surface, desc, out);
    }

    void DestroyBuffer(rhi::Buffer*& buffer) override { m_inner.DestroyBuffer(buffer); }
    void DestroyTexture(rhi::Texture*& texture) override { m_inner.DestroyTexture(texture); }
    void DestroyTextureView(rhi::TextureView*& view) override { m_inner.DestroyTextureView(view); }
    void DestroySampler(rhi::Sampler*& sampler) override { m_inner.DestroySampler(sampler); }
    // The pointer comes by reference and the inner device may clear it, so the records are erased
    // while it still holds the key. A null pointer is not counted but is still passed on.
    void DestroyShaderModule(rhi::ShaderModule*& module) override
    {
        if (module != nullptr)
        {
            ++destroyedModules;
            codes.erase(module);
            entryPoints.erase(module);
        }
        m_inner.DestroyShaderModule(module);
    }
    void DestroyBindGroupLayout(rhi::BindGroupLayout*& layout) override { m_inner.DestroyBindGroupLayout(layout); }
    void DestroyBindGroup(rhi::BindGroup*& group) override { m_inner.DestroyBindGroup(group); }
    void DestroyPipelineLayout(rhi::PipelineLayout*& layout) override { m_inner.DestroyPipelineLayout(layout); }
    void DestroyPipelineCache(rhi::PipelineCache*& cache) override { m_inner.DestroyPipelineCache(cache); }
    void DestroyRenderPipeline(rhi::RenderPipeline*& pipeline) override
    {
        if (pipeline != nullptr)
        {
            --livePipelines;
            // Keeps the old address for comparison only. As with modules, it is noted before the
            // inner call may clear the pointer.
            destroyedPipelines.push_back(pipeline);
        }
        m_inner.DestroyRenderPipeline(pipeline);
    }
    void DestroyComputePipeline(rhi::ComputePipeline*& pipeline) override { m_inner.DestroyComputePipeline(pipeline); }
    void DestroyCommandPool(rhi::CommandPool*& pool) override { m_inner.DestroyCommandPool(pool); }
    void DestroyFence(rhi::Fence*& fence) override { m_inner.DestroyFence(fence); }
    void DestroyQuerySet(rhi::QuerySet*& set) override { m_inner.DestroyQuerySet(set); }
    void DestroySwapChain(rhi::SwapChain*& swapChain) override { m_inner.DestroySwapChain(swapChain); }
    void DestroySurface(rhi::Surface*& surface) override { m_inner.DestroySurface(surface); }

    bool IsLost() override { return m_inner.IsLost(); }
    int WaitIdle() override { return m_inner.WaitIdle(); }
    // The inner device belongs to whoever made it.
    void Destroy() override {}

    // Live modules.
    usize ModuleCount() const { return codes.size(); }
    // Gives the recorded code as 32-bit words in the machine's byte order; bytes after the last
    // full word are dropped, so 10 bytes give 2 words. A null, unknown or destroyed module gives
    // an empty list.
    std::vector<std::uint32_t> Words(rhi::ShaderModule* module) const
    {
        // Looks up with find because the index operator would insert an entry for an unknown
        // module and raise ModuleCount.
        auto const found = codes.find(module);
        if (found == codes.end())
            return {};
        std::vector<std::uint32_t> words(found->second.size() / 4);
        std::memcpy(words.data(), found->second.data(), words.size() * 4);
        return words;
    }

    bool refuseModules = false;
    bool refusePipelines = false;
    // Includes requests that were refused or failed, so it shows how often the device was asked
    // and not how many modules exist.
    u64 moduleRequests = 0;
    u64 destroyedModules = 0;
    // Signed, so destroying more pipelines than were made would show as a negative number instead
    // of wrapping round.
    i64 livePipelines = 0;
    std::map<rhi::ShaderModule*, std::vector<u8>> codes;
    std::map<rhi::ShaderModule*, std::string> entryPoints;
    std::vector<RecordedPipeline> pipelineRequests;
    std::vector<rhi::RenderPipeline*> destroyedPipelines;

private:
    // Borrowed, and so never destroyed here; it has to outlive the wrapper.
    rhi::Device& m_inner;
    rhi::ShaderFormat m_format = rhi::ShaderFormat::SpirV;
};

// A null back end's device, wrapped, and temporary folders; made and torn
// down with the fixture.
class NullDeviceTest : public ::testing::Test
{
protected:
    // Each ASSERT returns from this function at once and leaves the later members null. A derived
    // fixture has to check HasFatalFailure before it uses m_device.
    void SetUp() override
    {
        ASSERT_EQ(rhi::null::CreateNullBackend(m_backend, core::DefaultAllocator()), rhi::ErrorCode::Ok);
        core::Span<rhi::Adapter* const> adapters = m_backend->EnumerateAdapters();
        // Guards the index 0 below, which takes the first adapter.
        ASSERT_GT(adapters.Size(), 0u);
        ASSERT_EQ(adapters[0]->CreateDevice(rhi::DeviceDesc{}, m_inner), rhi::ErrorCode::Ok);
        m_device = std::make_unique<RecordingDevice>(*m_inner);
    }
    // GoogleTest also runs this after a SetUp that failed halfway, hence the null checks. The
    // order is the reverse of creation: the wrapper refers to the inner device, which came from
    // the back end's adapter.
    void TearDown() override
    {
        m_device.reset();
        if (m_inner != nullptr)
            m_inner->Destroy();
        if (m_backend != nullptr)
            m_backend->Destroy();
        for (std::string const& folder : m_folders)
        {
            std::error_code error;
            // The overload with an error code does not throw, so a folder that cannot be removed
            // neither fails the test nor stops the loop.
            std::filesystem::remove_all(folder, error);
        }
    }

    // A fresh folder under TMPDIR, removed with its content when the test ends.
    std::string TemporaryFolder(char const* prefix)
    {
        std::string const folder = foundation::testing::MakeTemporaryFolder(prefix);
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that returns a string.
        EXPECT_FALSE(folder.empty()) << "no temporary folder for " << prefix;
        m_folders.push_back(folder);
        return folder;
    }

    // Raw pointers, because back end and device are released through their own Destroy and not
    // with delete.
    rhi::Backend* m_backend = nullptr;
    rhi::Device* m_inner = nullptr;
    std::unique_ptr<RecordingDevice> m_device;
    std::vector<std::string> m_folders;
};

} // namespace foundation::shaders::testing
