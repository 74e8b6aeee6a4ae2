/*
 * Defines a device, the objects it makes, a command encoder and a holder for caller-owned
 * textures, for testing code that drives rhi::Device. Calls that record or submit work append
 * lines to the device's public log, so a test runs its code and then reads log, barriers and
 * renderPasses. Public switches on the device make chosen creations fail, and they count at the
 * moment of the create call. The encoder, the queue and CallerTextures keep a plain reference to
 * the device, so it has to outlive them. Handles are cast to the Recording types without a check,
 * so objects of another device must not be passed in.
 */
#pragma once
// A GPU device double that makes plain objects in host memory and logs every
// call it is given, in order, as one line of text; barriers and render passes
// are also kept as records. Timestamps come from a counter (or a script), and
// resolving a query set copies its values into the buffer at once.
#include "Foundation/Rhi/Device.h"

#include <deque>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace foundation::rendergraph::testing
{

using rhi::u32;
using rhi::u64;
using rhi::u8;

// Copies the characters, so the result stays valid after the storage behind the view has gone.
std::string Text(core::BasicStringView<char8_t> text);
// "0x20" and the like.
std::string StateText(rhi::ResourceState state);

// Needed ahead of its definition because the encoder takes and stores a reference to the device.
class RecordingDevice;

// Adds the label as an owned string, which log lines read back through a downcast from
// rhi::Texture.
class RecordingTexture final : public rhi::Texture
{
public:
    RecordingTexture(rhi::TextureDesc const& desc, std::string label_) : Texture(desc), label(std::move(label_)) {}
    std::string label;
};

// Holds its texture by pointer and reads the texture's label only when Name is called, so the
// texture must still be alive whenever the view is logged, its destruction included.
class RecordingView final : public rhi::TextureView
{
public:
    RecordingView(rhi::Texture* texture, rhi::TextureViewDesc const& desc, std::string label_)
        : TextureView(texture, desc), label(std::move(label_))
    {
    }
    // "<texture label>/<view label>", or "<texture label>/" for an unlabelled view.
    std::string Name() const;
    std::string label;
};

// The storage is zero-filled, sized once from desc.size and not resized by the device or the
// encoder, so a mapped pointer stays good for the buffer's whole life.
class RecordingBuffer final : public rhi::Buffer
{
public:
    RecordingBuffer(rhi::BufferDesc const& desc, std::string label_)
        : Buffer(desc), label(std::move(label_)), memory(desc.size)
    {
    }
    // Hands out the same pointer on every call, whether or not an earlier mapping was ended; what
    // a resolve copied in can be read through it.
    void* Map() override
    {
        ++maps;
        return memory.data();
    }
    void Unmap() override { ++unmaps; }
    // Keeps offset and size exactly as given, in call order, with no check against the size of the
    // buffer.
    void FlushRange(u64 offset, u64 size) override { flushes.push_back({offset, size}); }
    std::string label;
    std::vector<u8> memory;
    // Counted, not logged.
    int maps = 0;
    int unmaps = 0;
    std::vector<std::pair<u64, u64>> flushes;
};

// A pipeline statistics query takes six values and any other query takes one, so a statistics set
// of 4 queries holds 24 values.
class RecordingQuerySet final : public rhi::QuerySet
{
public:
    RecordingQuerySet(rhi::QuerySetDesc const& desc, std::string label_)
        : QuerySet(desc.type, desc.count), label(std::move(label_)),
          values(desc.type == rhi::QueryType::PipelineStatistics ? desc.count * 6 : desc.count)
    {
    }
    std::string label;
    // Query k starts at index k * 6 in a statistics set and at index k otherwise; the encoder's
    // reset, end and resolve rely on this layout.
    std::vector<u64> values;
};

// One record stands for one Barrier call, even a call with an empty group. The resource pointers
// inside are borrowed and do not keep the resources alive.
struct BarrierRecord
{
    std::vector<rhi::TextureBarrier> textures;
    std::vector<rhi::BufferBarrier> buffers;
};

// The label is kept apart as an owned string because the one in the descriptor only refers to the
// caller's characters; desc.label is therefore empty here.
struct RenderPassRecord
{
    rhi::RenderPassDesc desc;
    std::string label;
};

// Records into its device's log.
class RecordingEncoder final : public rhi::CommandEncoder
{
public:
    explicit RecordingEncoder(RecordingDevice& device);
    ~RecordingEncoder() override;

    // The returned pass encoder belongs to this encoder and is the same object on every call, so
    // the caller must not delete it.
    rhi::RenderPassEncoder* BeginRenderPass(rhi::RenderPassDesc const& desc) override;
    rhi::ComputePassEncoder* BeginComputePass(rhi::StringView label) override;
    // Logs the call and returns null, so no bundle can be recorded through this encoder.
    rhi::RenderBundleEncoder* CreateRenderBundleEncoder(rhi::RenderBundleDesc const& desc) override;
    void Barrier(rhi::BarrierGroup const& group) override;
    void CopyBufferToBuffer(rhi::Buffer*, u64, rhi::Buffer*, u64, u64) override;
    void CopyBufferToTexture(rhi::Buffer*, rhi::Texture*, rhi::BufferTextureCopyRegion const&) override;
    void CopyTextureToBuffer(rhi::Texture*, rhi::Buffer*, rhi::BufferTextureCopyRegion const&) override;
    void CopyTextureToTexture(rhi::Texture*, rhi::Texture*, rhi::TextureCopyRegion const&) override;
    void Blit(rhi::Texture*, rhi::Texture*) override;
    void GenerateMipmaps(rhi::Texture*) override;
    void ResolveTexture(rhi::Texture*, rhi::Texture*) override;
    void ResetQuerySet(rhi::QuerySet* set, u32 first, u32 count) override;
    void WriteTimestamp(rhi::QuerySet* set, u32 index) override;
    void BeginPipelineStatisticsQuery(rhi::QuerySet* set, u32 index) override;
    void EndPipelineStatisticsQuery(rhi::QuerySet* set, u32 index) override;
    void ResolveQuerySet(rhi::QuerySet* set, u32 first, u32 count, rhi::Buffer* dst, u64 dstOffset) override;
    void BeginDebugLabel(rhi::StringView name, float, float, float, float) override;
    void EndDebugLabel() override;
    void InsertDebugLabel(rhi::StringView name, float, float, float, float) override;
    // Returns the address of a member, so the command buffer lives as long as the encoder and
    // repeated calls give the same pointer.
    rhi::CommandBuffer* Finish() override;

private:
    class RenderPass;
    class ComputePass;

    RecordingDevice& m_device;
    // Plain pointers, because the two pass classes are still incomplete here; the constructor
    // makes them and the destructor deletes them.
    RenderPass* m_renderPass;
    ComputePass* m_computePass;
    rhi::CommandBuffer m_commands;
};

class RecordingDevice final : public rhi::Device
{
public:
    RecordingDevice();
    ~RecordingDevice() override;

    rhi::ShaderFormat PreferredShaderFormat() const override { return shaderFormat; }
    bool NeedsClipSpaceYFlip() const override { return false; }
    // Gives the one queue for Graphics at index 0 while hasQueue is set, and null for anything
    // else.
    rhi::Queue* GetQueue(rhi::QueueType type, u32 index) override;
    // Uses the same condition as GetQueue, so the count and the lookup agree.
    u32 GetQueueCount(rhi::QueueType type) override { return type == rhi::QueueType::Graphics && hasQueue ? 1 : 0; }
    rhi::FormatSupport GetFormatSupport(rhi::TextureFormat) override { return rhi::FormatSupport::Sampled; }
    rhi::DeviceCounterSnapshot Counters() const override { return {}; }
    // Returns false and leaves both arguments untouched.
    bool MemoryBudget(u64&, u64&) const override { return false; }
    u32 QueryResultSize(rhi::QueryType type) const override;
    rhi::PipelineStatistics DecodePipelineStatistics(void const* data) const override;

    // This and the other create functions set `out` to null when they return an error.
    core::ErrorCode CreateBuffer(rhi::BufferDesc const& desc, rhi::Buffer*& out) override;
    core::ErrorCode CreateTexture(rhi::TextureDesc const& desc, rhi::Texture*& out) override;
    core::ErrorCode CreateTextureView(rhi::Texture* texture, rhi::TextureViewDesc const& desc,
                                      rhi::TextureView*& out) override;
    core::ErrorCode CreateSampler(rhi::SamplerDesc const& desc, rhi::Sampler*& out) override;
    core::ErrorCode CreateShaderModule(rhi::ShaderModuleDesc const& desc, rhi::ShaderModule*& out) override;
    core::ErrorCode CreateBindGroupLayout(rhi::BindGroupLayoutDesc const& desc, rhi::BindGroupLayout*& out) override;
    core::ErrorCode CreateBindGroup(rhi::BindGroupDesc const& desc, rhi::BindGroup*& out) override;
    core::ErrorCode CreatePipelineLayout(rhi::PipelineLayoutDesc const& desc, rhi::PipelineLayout*& out) override;
    core::ErrorCode CreatePipelineCache(rhi::PipelineCacheDesc const& desc, rhi::PipelineCache*& out) override;
    core::ErrorCode CreateRenderPipeline(rhi::RenderPipelineDesc const& desc, rhi::RenderPipeline*& out) override;
    core::ErrorCode CreateComputePipeline(rhi::ComputePipelineDesc const& desc, rhi::ComputePipeline*& out) override;
    core::ErrorCode CreateCommandPool(rhi::QueueType type, rhi::CommandPool*& out) override;
    core::ErrorCode CreateFence(u64 initialValue, rhi::Fence*& out) override;
    core::ErrorCode CreateQuerySet(rhi::QuerySetDesc const& desc, rhi::QuerySet*& out) override;
    core::ErrorCode CreateSwapChain(rhi::Surface* surface, rhi::SwapChainDesc const& desc,
                                    rhi::SwapChain*& out) override;

    // Destroy functions take the pointer by reference and null it, so a second call through the
    // same variable does nothing.
    void DestroyBuffer(rhi::Buffer*& buffer) override;
    void DestroyTexture(rhi::Texture*& texture) override;
    void DestroyTextureView(rhi::TextureView*& view) override;
    void DestroySampler(rhi::Sampler*& sampler) override;
    void DestroyShaderModule(rhi::ShaderModule*& module) override;
    void DestroyBindGroupLayout(rhi::BindGroupLayout*& layout) override;
    void DestroyBindGroup(rhi::BindGroup*& group) override;
    void DestroyPipelineLayout(rhi::PipelineLayout*& layout) override;
    void DestroyPipelineCache(rhi::PipelineCache*& cache) override;
    void DestroyRenderPipeline(rhi::RenderPipeline*& pipeline) override;
    void DestroyComputePipeline(rhi::ComputePipeline*& pipeline) override;
    void DestroyCommandPool(rhi::CommandPool*& pool) override;
    void DestroyFence(rhi::Fence*& fence) override;
    void DestroyQuerySet(rhi::QuerySet*& set) override;
    void DestroySwapChain(rhi::SwapChain*& swapChain) override;
    void DestroySurface(rhi::Surface*& surface) override;

    bool IsLost() override { return false; }
    // Only counted, whereas waiting on the queue is logged as "QueueWaitIdle".
    int WaitIdle() override
    {
        ++waitIdleCalls;
        return 0;
    }
    void Destroy() override {}

    // Sets all three feature flags at once, so a flag passed as false is switched off again.
    void EnableTimestamps(bool timestamps, bool statistics, bool calibrated);
    void EnableInheritedQueries(bool inherited) { m_features.inheritedQueries = inherited; }

    // Public because the encoder, its passes and the queue all write through it.
    void Log(std::string line) { log.push_back(std::move(line)); }
    // Lines that start with `prefix`, in order.
    std::vector<std::string> Lines(std::string const& prefix) const;
    // Forgets the log, the barriers and the render passes.
    void ClearLog();
    // Takes the next scripted value if there is one, else advances the clock.
    u64 NextTimestamp();

    rhi::ShaderFormat shaderFormat = rhi::ShaderFormat::SpirV;
    // Holds failed creations too, since they are logged before the failure is decided.
    std::vector<std::string> log;
    std::vector<BarrierRecord> barriers;
    std::vector<RenderPassRecord> renderPasses;
    // Texture labels whose creation fails, and whether views and query sets can be made.
    std::set<std::string> failTextures;
    // Texture formats and buffer labels whose creation fails.
    std::set<rhi::TextureFormat> failFormats;
    // Matched against the whole label, not a prefix.
    std::set<std::string> failBuffers;
    int waitIdleCalls = 0;
    bool failViews = false;
    bool failQuerySets = false;
    // Clearing it hides the queue from GetQueue and GetQueueCount; the queue object itself stays.
    bool hasQueue = true;
    bool calibrationWorks = true;
    // Nanoseconds per timestamp tick.
    float timestampPeriod = 1.0f;
    // Handed out by WriteTimestamp before the counter is used.
    std::deque<u64> scriptedTimestamps;
    // Raised by 10 before it is handed out, so the first counted timestamp is 1010.
    u64 clock = 1000;
    // Live objects made by the device.
    int liveTextures = 0;
    int liveViews = 0;
    int liveBuffers = 0;
    int liveQuerySets = 0;
    // Goes up with each successful creation and never down, so it shows whether textures were
    // reused where liveTextures cannot.
    int texturesMade = 0;

private:
    class Queue;
    class Pool;
    class Fence;
    // Owned by the device from constructor to destructor.
    Queue* m_queue;
};

// Textures of the caller's, such as imports. Declared before a graph, it
// outlives it: the graph may still hold views of them until it goes.
class CallerTextures
{
public:
    // Stores a reference only, so the device must be destroyed after this object.
    explicit CallerTextures(RecordingDevice& device) : m_device(device) {}
    ~CallerTextures();
    // A copy would destroy the same textures a second time.
    CallerTextures(CallerTextures const&) = delete;
    CallerTextures& operator=(CallerTextures const&) = delete;

    // RGBA8; with a default view when `view` is given.
    rhi::Texture* Make(char8_t const* label, u32 width, u32 height, u32 mips = 1, rhi::TextureView** view = nullptr);

private:
    RecordingDevice& m_device;
    // May contain null entries after a failed creation; destruction skips them.
    std::vector<rhi::Texture*> m_textures;
    std::vector<rhi::TextureView*> m_views;
};

} // namespace foundation::rendergraph::testing
