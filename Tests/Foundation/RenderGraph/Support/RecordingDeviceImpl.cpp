/*
 * Turns recorded commands into text and keeps just enough behaviour behind them for the calling
 * code to carry on. The device makes a pool, the pool lends its one encoder, the encoder lends its
 * two pass objects and its command buffer, and a submission on the queue signals the fence at
 * once. Buffers and query sets have real storage, while draws, copies and dispatches change no
 * data. Query values are written while commands are being recorded, not on submission. Creation
 * logs before it decides on failure and destruction logs before it deletes, so labels are read
 * while their objects still exist.
 */
#include "Foundation/Core/System/System.h"
#include "Foundation/RenderGraph/Support/RecordingDevice.h"

#include <cstdio>
#include <cstring>

namespace foundation::rendergraph::testing
{

// The cast only reinterprets char8_t as char, and the explicit size means the view needs no
// terminating zero.
std::string Text(core::BasicStringView<char8_t> text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

std::string StateText(rhi::ResourceState state)
{
    // Room for "0x", the eight hex digits of a 32-bit value and the terminator, 11 characters in
    // all.
    char text[16];
    std::snprintf(text, sizeof(text), "0x%x", static_cast<unsigned>(state));
    return text;
}

namespace
{

// Shows the all-ones count as "*", so a barrier over all remaining levels reads "m1+*" and one
// over two levels reads "m1+2".
std::string Count(u32 count)
{
    return count == 0xFFFFFFFFu ? "*" : std::to_string(count);
}

// The cast is unchecked: the texture must be a RecordingTexture or null. The overloads below make
// the same demand of their types.
std::string LabelOf(rhi::Texture const* texture)
{
    return texture != nullptr ? static_cast<RecordingTexture const*>(texture)->label : "null";
}

std::string NameOf(rhi::TextureView const* view)
{
    return view != nullptr ? static_cast<RecordingView const*>(view)->Name() : "null";
}

std::string LabelOf(rhi::QuerySet const* set)
{
    return set != nullptr ? static_cast<RecordingQuerySet const*>(set)->label : "null";
}

std::string LabelOf(rhi::Buffer const* buffer)
{
    return buffer != nullptr ? static_cast<RecordingBuffer const*>(buffer)->label : "null";
}

// The %g format drops trailing zeros, so 1.0f gives "1" and 0.5f gives "0.5". It keeps six
// significant digits, so 1234567 gives "1.23457e+06".
std::string Number(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
    return text;
}

} // namespace

// Looks up the texture's label on each call instead of storing it, so it reads the texture object
// every time.
std::string RecordingView::Name() const
{
    return LabelOf(GetTexture()) + "/" + label;
}

// Holds nothing but the device reference, which is why one object can serve every render pass of
// its encoder. It does not check that a pass is open or that End was called.
class RecordingEncoder::RenderPass final : public rhi::RenderPassEncoder
{
public:
    explicit RenderPass(RecordingDevice& device) : m_device(device) {}
    void SetPipeline(rhi::RenderPipeline*) override { m_device.Log("SetPipeline"); }
    void SetBindGroup(u32 index, rhi::BindGroup*, core::Span<u32 const>) override
    {
        m_device.Log("SetBindGroup " + std::to_string(index));
    }
    // Only the size reaches the log; the stage, the offset and the bytes are dropped.
    void SetPushConstants(rhi::ShaderStage, u32, u32 size, void const*) override
    {
        m_device.Log("SetPushConstants " + std::to_string(size));
    }
    void SetVertexBuffer(u32, rhi::Buffer*, u64) override { m_device.Log("SetVertexBuffer"); }
    void SetIndexBuffer(rhi::Buffer*, rhi::IndexFormat, u64) override { m_device.Log("SetIndexBuffer"); }
    // Logs the first two arguments, as in "Draw 3 1"; the last two are ignored, so a test cannot
    // tell draws apart by them.
    void Draw(u32 vertices, u32 instances, u32, u32) override
    {
        m_device.Log("Draw " + std::to_string(vertices) + " " + std::to_string(instances));
    }
    void DrawIndexed(u32, u32, u32, rhi::i32, u32) override { m_device.Log("DrawIndexed"); }
    void DrawIndirect(rhi::Buffer*, u64, u32, u32) override { m_device.Log("DrawIndirect"); }
    void DrawIndexedIndirect(rhi::Buffer*, u64, u32, u32) override { m_device.Log("DrawIndexedIndirect"); }
    void SetViewport(float x, float y, float width, float height, float minDepth, float maxDepth) override
    {
        m_device.Log("SetViewport " + Number(x) + " " + Number(y) + " " + Number(width) + " " + Number(height) + " " +
                     Number(minDepth) + " " + Number(maxDepth));
    }
    void SetScissor(rhi::i32 x, rhi::i32 y, u32 width, u32 height) override
    {
        m_device.Log("SetScissor " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " +
                     std::to_string(height));
    }
    void SetBlendConstant(float, float, float, float) override { m_device.Log("SetBlendConstant"); }
    void SetStencilReference(u32) override { m_device.Log("SetStencilReference"); }
    // Logs how many bundles were passed, not which ones.
    void ExecuteBundles(core::Span<rhi::RenderBundle* const> bundles) override
    {
        m_device.Log("ExecuteBundles " + std::to_string(bundles.Size()));
    }
    // Writes no value and takes no timestamp, unlike the encoder's own WriteTimestamp. The
    // different name also keeps these lines out of a search for the prefix "WriteTimestamp".
    void WriteTimestamp(rhi::QuerySet*, u32) override { m_device.Log("PassWriteTimestamp"); }
    void BeginOcclusionQuery(rhi::QuerySet*, u32) override { m_device.Log("BeginOcclusionQuery"); }
    void EndOcclusionQuery(rhi::QuerySet*, u32) override { m_device.Log("EndOcclusionQuery"); }
    void End() override { m_device.Log("EndRenderPass"); }

private:
    RecordingDevice& m_device;
};

// Most names here carry "Compute", so a prefix search for "SetPipeline" or "SetBindGroup" finds
// the render pass calls alone.
class RecordingEncoder::ComputePass final : public rhi::ComputePassEncoder
{
public:
    explicit ComputePass(RecordingDevice& device) : m_device(device) {}
    void SetPipeline(rhi::ComputePipeline*) override { m_device.Log("SetComputePipeline"); }
    void SetBindGroup(u32 index, rhi::BindGroup*, core::Span<u32 const>) override
    {
        m_device.Log("SetComputeBindGroup " + std::to_string(index));
    }
    void SetPushConstants(rhi::ShaderStage, u32, u32, void const*) override { m_device.Log("SetComputePushConstants"); }
    void Dispatch(u32 x, u32 y, u32 z) override
    {
        m_device.Log("Dispatch " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z));
    }
    void DispatchIndirect(rhi::Buffer*, u64) override { m_device.Log("DispatchIndirect"); }
    void ComputeBarrier() override { m_device.Log("ComputeBarrier"); }
    void WriteTimestamp(rhi::QuerySet*, u32) override { m_device.Log("ComputeWriteTimestamp"); }
    void End() override { m_device.Log("EndComputePass"); }

private:
    RecordingDevice& m_device;
};

// Both passes are made up front and reused, so beginning a pass allocates no new pass object.
RecordingEncoder::RecordingEncoder(RecordingDevice& device)
    : m_device(device), m_renderPass(new RenderPass(device)), m_computePass(new ComputePass(device))
{
}

RecordingEncoder::~RecordingEncoder()
{
    // Pointers returned by the begin functions end here.
    delete m_renderPass;
    delete m_computePass;
}

// Builds a line such as "BeginRenderPass main color=hdr/a>back/b depth=z/c (read-only)", where ">"
// leads to the resolve target. Attachment order in the line is the order of the descriptor.
rhi::RenderPassEncoder* RecordingEncoder::BeginRenderPass(rhi::RenderPassDesc const& desc)
{
    // The descriptor is copied whole, but its view pointers still refer to objects that may be
    // destroyed before the record is read.
    RenderPassRecord record{desc, Text(desc.label)};
    // The view would dangle once the caller's string is gone; record.label has the characters.
    record.desc.label = {};
    m_device.renderPasses.push_back(record);
    std::string line = "BeginRenderPass " + record.label;
    // Only the first colorAttachmentCount entries are in use; a null view among them is logged as
    // "null".
    for (u64 i = 0; i < desc.colorAttachmentCount; ++i)
    {
        rhi::RenderPassColorAttachment const& color = desc.colorAttachments[i];
        line += " color=" + NameOf(color.view);
        if (color.resolveTarget != nullptr)
            line += ">" + NameOf(color.resolveTarget);
    }
    // The attachment is optional, so its members may be read only after this check. Without one,
    // the line has no depth part at all.
    if (desc.depthStencilAttachment.HasValue())
        line += std::string(" depth=") + NameOf(desc.depthStencilAttachment->view) +
                (desc.depthStencilAttachment->depthReadOnly ? " (read-only)" : "");
    if (desc.bundlesOnly)
        line += " bundles";
    m_device.Log(line);
    return m_renderPass;
}

rhi::ComputePassEncoder* RecordingEncoder::BeginComputePass(rhi::StringView label)
{
    m_device.Log("BeginComputePass " + Text(label));
    return m_computePass;
}

rhi::RenderBundleEncoder* RecordingEncoder::CreateRenderBundleEncoder(rhi::RenderBundleDesc const&)
{
    m_device.Log("CreateRenderBundleEncoder");
    // There is no bundle encoder to give, so the caller has to cope with null.
    return nullptr;
}

// Writes one line for the whole group, textures before buffers, such as "Barrier a 0x1>0x2, b
// 0x2>0x4". An empty group still logs "Barrier" and adds an empty record, so lines and records
// stay matched one to one.
void RecordingEncoder::Barrier(rhi::BarrierGroup const& group)
{
    BarrierRecord record;
    std::string line = "Barrier";
    // Becomes a comma after the first entry. Both loops share it, so the first buffer after a
    // texture is also set off by a comma.
    char const* separator = " ";
    for (rhi::TextureBarrier const& barrier : group.textures)
    {
        record.textures.push_back(barrier);
        line += separator + LabelOf(barrier.texture) + " " + StateText(barrier.before) + ">" + StateText(barrier.after);
        // The range is printed only when it is not the whole texture. Level 1 alone, with a layer
        // count of 0xFFFFFFFF from layer 0, adds " m1+1 l0+*".
        if (barrier.baseMipLevel != 0 || barrier.mipLevelCount != rhi::kAllLevels || barrier.baseArrayLayer != 0 ||
            barrier.arrayLayerCount != rhi::kAllLayers)
            line += " m" + std::to_string(barrier.baseMipLevel) + "+" + Count(barrier.mipLevelCount) + " l" +
                    std::to_string(barrier.baseArrayLayer) + "+" + Count(barrier.arrayLayerCount);
        separator = ", ";
    }
    for (rhi::BufferBarrier const& barrier : group.buffers)
    {
        record.buffers.push_back(barrier);
        line += separator + LabelOf(barrier.buffer) + " " + StateText(barrier.before) + ">" + StateText(barrier.after);
        separator = ", ";
    }
    // The record keeps the full barrier structures, for checks on fields that the text leaves out.
    m_device.barriers.push_back(record);
    m_device.Log(line);
}

// Neither labels nor sizes are logged, and the memory of the buffers is not changed.
void RecordingEncoder::CopyBufferToBuffer(rhi::Buffer*, u64, rhi::Buffer*, u64, u64)
{
    m_device.Log("CopyBufferToBuffer");
}

// Names the texture only; the buffer and the region are left out of the line.
void RecordingEncoder::CopyBufferToTexture(rhi::Buffer*, rhi::Texture* texture, rhi::BufferTextureCopyRegion const&)
{
    m_device.Log("CopyBufferToTexture " + LabelOf(texture));
}

void RecordingEncoder::CopyTextureToBuffer(rhi::Texture* texture, rhi::Buffer*, rhi::BufferTextureCopyRegion const&)
{
    m_device.Log("CopyTextureToBuffer " + LabelOf(texture));
}

void RecordingEncoder::CopyTextureToTexture(rhi::Texture* src, rhi::Texture* dst, rhi::TextureCopyRegion const&)
{
    m_device.Log("CopyTextureToTexture " + LabelOf(src) + " " + LabelOf(dst));
}

void RecordingEncoder::Blit(rhi::Texture* src, rhi::Texture* dst)
{
    m_device.Log("Blit " + LabelOf(src) + " " + LabelOf(dst));
}

void RecordingEncoder::GenerateMipmaps(rhi::Texture* texture)
{
    m_device.Log("GenerateMipmaps " + LabelOf(texture));
}

void RecordingEncoder::ResolveTexture(rhi::Texture* src, rhi::Texture* dst)
{
    m_device.Log("ResolveTexture " + LabelOf(src) + " " + LabelOf(dst));
}

// Zeroes the values of the given queries at once. The set must not be null, although the label
// lookup would accept that.
void RecordingEncoder::ResetQuerySet(rhi::QuerySet* set, u32 first, u32 count)
{
    auto* queries = static_cast<RecordingQuerySet*>(set);
    // Values per query, matching how the query set sized its storage.
    u32 const width = queries->Type() == rhi::QueryType::PipelineStatistics ? 6 : 1;
    // For a statistics set, first 1 and count 2 clear values 6 to 17. The second condition stops
    // at the end of the storage when the range runs past it.
    for (u32 i = first * width; i < (first + count) * width && i < queries->values.size(); ++i)
        queries->values[i] = 0;
    m_device.Log("ResetQuerySet " + LabelOf(set) + " " + std::to_string(first) + " " + std::to_string(count));
}

void RecordingEncoder::WriteTimestamp(rhi::QuerySet* set, u32 index)
{
    auto* queries = static_cast<RecordingQuerySet*>(set);
    // An index past the end is still logged but takes no timestamp, so scripted values are not
    // used up by it.
    if (index < queries->values.size())
        queries->values[index] = m_device.NextTimestamp();
    m_device.Log("WriteTimestamp " + LabelOf(set) + " " + std::to_string(index));
}

// Writes no values; they appear when the query ends.
void RecordingEncoder::BeginPipelineStatisticsQuery(rhi::QuerySet* set, u32 index)
{
    m_device.Log("BeginPipelineStatisticsQuery " + LabelOf(set) + " " + std::to_string(index));
}

void RecordingEncoder::EndPipelineStatisticsQuery(rhi::QuerySet* set, u32 index)
{
    // Counters that tell the queries apart: query k counts k + 1 of everything, times the counter's position.
    auto* queries = static_cast<RecordingQuerySet*>(set);
    // Query 1 fills values 6 to 11 with 2, 4, 6, 8, 10 and 12. The bound keeps an index past the
    // end from writing outside the storage.
    for (u32 c = 0; c < 6 && index * 6 + c < queries->values.size(); ++c)
        queries->values[index * 6 + c] = (index + 1) * (c + 1);
    m_device.Log("EndPipelineStatisticsQuery " + LabelOf(set) + " " + std::to_string(index));
}

// Copies right away, so the buffer must exist with its final size when the command is recorded,
// and values written to the set later are not seen.
void RecordingEncoder::ResolveQuerySet(rhi::QuerySet* set, u32 first, u32 count, rhi::Buffer* dst, u64 dstOffset)
{
    auto* queries = static_cast<RecordingQuerySet*>(set);
    auto* buffer = static_cast<RecordingBuffer*>(dst);
    u32 const width = queries->Type() == rhi::QueryType::PipelineStatistics ? 6 : 1;
    // Widened before the multiplication so the byte count is computed in 64 bits: two statistics
    // queries take 2 * 6 * 8 = 96 bytes.
    u64 const bytes = static_cast<u64>(count) * width * sizeof(u64);
    // All or nothing: if the source or the target range does not fit, no byte is copied, yet the
    // line below is logged all the same.
    if ((first + count) * width <= queries->values.size() && dstOffset + bytes <= buffer->memory.size())
        std::memcpy(buffer->memory.data() + dstOffset, queries->values.data() + first * width, bytes);
    m_device.Log("ResolveQuerySet " + LabelOf(set) + " " + std::to_string(first) + " " + std::to_string(count) + " " +
                 LabelOf(dst));
}

// The four floats are ignored, and nothing checks that labels are closed in pairs.
void RecordingEncoder::BeginDebugLabel(rhi::StringView name, float, float, float, float)
{
    m_device.Log("BeginDebugLabel " + Text(name));
}

void RecordingEncoder::EndDebugLabel()
{
    m_device.Log("EndDebugLabel");
}

void RecordingEncoder::InsertDebugLabel(rhi::StringView name, float, float, float, float)
{
    m_device.Log("InsertDebugLabel " + Text(name));
}

// Does not close or reset anything, so the encoder can go on recording afterwards.
rhi::CommandBuffer* RecordingEncoder::Finish()
{
    m_device.Log("Finish");
    return &m_commands;
}

// A plain number in host memory that changes only through Signal.
class RecordingDevice::Fence final : public rhi::Fence
{
public:
    explicit Fence(u64 value) : m_value(value) {}
    u64 CompletedValue() override { return m_value; }
    // Never blocks and ignores the timeout. With the fence at 3, waiting for 3 returns true and
    // waiting for 4 returns false at once.
    bool Wait(u64 value, u64) override { return m_value >= value; }
    // Stores the value as given, even if it is lower than the current one.
    void Signal(u64 value) { m_value = value; }

private:
    u64 m_value;
};

// Takes submissions without looking into the command buffers; only their number is logged.
class RecordingDevice::Queue final : public rhi::Queue
{
public:
    explicit Queue(RecordingDevice& device) : rhi::Queue(rhi::QueueType::Graphics), m_device(device) {}
    using rhi::Queue::SubmitFrame;
    void Submit(core::Span<rhi::CommandBuffer* const> buffers) override
    {
        m_device.Log("Submit " + std::to_string(buffers.Size()));
    }
    void Submit(core::Span<rhi::CommandBuffer* const> buffers, rhi::Fence* fence, u64 value) override
    {
        m_device.Log("Submit " + std::to_string(buffers.Size()) + " signal " + std::to_string(value));
        // The work counts as finished on submission, so a following Wait for this value succeeds.
        // The fence must be non-null and made by this device.
        static_cast<Fence*>(fence)->Signal(value);
    }
    void Submit(core::Span<rhi::CommandBuffer* const> buffers, core::Span<rhi::Fence* const>, core::Span<u64 const>,
                rhi::Fence* fence, u64 value) override
    {
        // The fences to wait for are ignored, and the log line is the same as for a submission
        // without them.
        Submit(buffers, fence, value);
    }
    void SubmitFrame(core::Span<rhi::CommandBuffer* const> buffers, rhi::SwapChain&, core::Span<rhi::Fence* const>,
                     core::Span<u64 const>, rhi::Fence* fence, u64 value) override
    {
        // The swap chain is not touched, so a frame submission shows up in the log as an ordinary
        // "Submit".
        Submit(buffers, fence, value);
    }
    void WaitIdle() override { m_device.Log("QueueWaitIdle"); }
    // Callers get null with a status that says batches are not supported, and have to take another
    // path for uploads.
    rhi::Status CreateTransferBatch(rhi::TransferBatch*& out) override
    {
        out = nullptr;
        return rhi::kStatusNotSupported;
    }
    void DestroyTransferBatch(rhi::TransferBatch*& batch) override { batch = nullptr; }
    float TimestampPeriod() const override { return m_device.timestampPeriod; }
    bool CalibrateTimestamps(u64& gpuTicks, u64& hostTime) override
    {
        // Logged before the switch is tested, so failed attempts can be counted too; on failure
        // both outputs keep their old values.
        m_device.Log("CalibrateTimestamps");
        if (!m_device.calibrationWorks)
            return false;
        // Reads the clock without advancing it, so calibrating does not shift later timestamps.
        // Scripted timestamps do not move this clock.
        gpuTicks = m_device.clock;
        // Host time is real, so this half of the pair differs from run to run.
        hostTime = core::sys::GetTicks();
        return true;
    }

private:
    RecordingDevice& m_device;
};

// Owns one encoder by value and lends it out on every request, so two encoders taken from one pool
// are the same object.
class RecordingDevice::Pool final : public rhi::CommandPool
{
public:
    explicit Pool(RecordingDevice& device) : m_encoder(device) {}
    rhi::Status CreateEncoder(rhi::CommandEncoder*& out) override
    {
        out = &m_encoder;
        return rhi::kStatusOk;
    }
    // Only clears the caller's pointer; the encoder itself lives until the pool is destroyed.
    void DestroyEncoder(rhi::CommandEncoder*& encoder) override { encoder = nullptr; }
    void Reset() override {}
    rhi::RenderBundleEncoder* CreateRenderBundleEncoder(rhi::RenderBundleDesc const&) override { return nullptr; }

private:
    RecordingEncoder m_encoder;
};

// The queue gets a device still under construction, which works because it only stores the
// reference.
RecordingDevice::RecordingDevice() : m_queue(new Queue(*this)) {}

// Only the queue is freed here. Other objects must be handed to the matching destroy function
// beforehand, and the live counters tell whether that was done.
RecordingDevice::~RecordingDevice()
{
    delete m_queue;
}

// The statistics flag also decides what QueryResultSize and DecodePipelineStatistics return.
void RecordingDevice::EnableTimestamps(bool timestamps, bool statistics, bool calibrated)
{
    m_features.timestampQueries = timestamps;
    m_features.pipelineStatistics = statistics;
    m_features.calibratedTimestamps = calibrated;
}

rhi::Queue* RecordingDevice::GetQueue(rhi::QueueType type, u32 index)
{
    return type == rhi::QueueType::Graphics && index == 0 && hasQueue ? m_queue : nullptr;
}

u32 RecordingDevice::QueryResultSize(rhi::QueryType type) const
{
    // Six counters of 8 bytes make 48, in step with the six values per query in the query set.
    // Zero means the feature is off; other query types give 8 whatever the flags say.
    if (type == rhi::QueryType::PipelineStatistics)
        return m_features.pipelineStatistics ? 48 : 0;
    return 8;
}

rhi::PipelineStatistics RecordingDevice::DecodePipelineStatistics(void const* data) const
{
    rhi::PipelineStatistics statistics;
    // Copies byte by byte, so the data needs no alignment but must hold sizeof(statistics) bytes.
    // Null data or a disabled feature skips the copy.
    if (data != nullptr && m_features.pipelineStatistics)
        std::memcpy(&statistics, data, sizeof(statistics));
    return statistics;
}

// Returns copies, so the result survives ClearLog. The prefix "CreateTexture" also finds
// "CreateTextureView" lines; end it with a space to keep them out. An empty prefix matches every
// line.
std::vector<std::string> RecordingDevice::Lines(std::string const& prefix) const
{
    std::vector<std::string> found;
    for (std::string const& line : log)
        if (line.compare(0, prefix.size(), prefix) == 0)
            found.push_back(line);
    return found;
}

// Leaves the live counters, the clock, the scripted timestamps and the failure switches as they
// are.
void RecordingDevice::ClearLog()
{
    log.clear();
    barriers.clear();
    renderPasses.clear();
}

u64 RecordingDevice::NextTimestamp()
{
    // Scripted values leave the clock alone: after a script of 5 and 7, the next two calls on a
    // fresh device give 1010 and 1020.
    if (!scriptedTimestamps.empty())
    {
        u64 const value = scriptedTimestamps.front();
        scriptedTimestamps.pop_front();
        return value;
    }
    clock += 10;
    return clock;
}

core::ErrorCode RecordingDevice::CreateBuffer(rhi::BufferDesc const& desc, rhi::Buffer*& out)
{
    std::string const label = Text(desc.label);
    Log("CreateBuffer " + label + " " + std::to_string(desc.size));
    // Tested after logging, so the attempt shows up in the log while liveBuffers counts successes
    // only.
    if (failBuffers.count(label) != 0)
    {
        out = nullptr;
        return core::ErrorCode::OutOfMemory;
    }
    out = new RecordingBuffer(desc, label);
    ++liveBuffers;
    return core::ErrorCode::Ok;
}

core::ErrorCode RecordingDevice::CreateTexture(rhi::TextureDesc const& desc, rhi::Texture*& out)
{
    std::string const label = Text(desc.label);
    char usage[16];
    std::snprintf(usage, sizeof(usage), "0x%x", static_cast<unsigned>(desc.usage));
    Log("CreateTexture " + label + " " + std::to_string(desc.width) + "x" + std::to_string(desc.height) +
        " format=" + std::to_string(static_cast<u32>(desc.format)) + " usage=" + usage);
    // Either match is enough, so a format can be refused whatever the label is.
    if (failTextures.count(label) != 0 || failFormats.count(desc.format) != 0)
    {
        out = nullptr;
        return core::ErrorCode::OutOfMemory;
    }
    out = new RecordingTexture(desc, label);
    ++liveTextures;
    ++texturesMade;
    return core::ErrorCode::Ok;
}

core::ErrorCode RecordingDevice::CreateTextureView(rhi::Texture* texture, rhi::TextureViewDesc const& desc,
                                                   rhi::TextureView*& out)
{
    std::string const label = Text(desc.label);
    // Counts are printed as raw numbers here, so an all-ones count reads 4294967295 and not "*" as
    // in a barrier line.
    Log("CreateTextureView " + LabelOf(texture) + "/" + label +
        " dim=" + std::to_string(static_cast<u32>(desc.dimension)) + " m" + std::to_string(desc.baseMipLevel) + "+" +
        std::to_string(desc.mipLevelCount) + " l" + std::to_string(desc.baseArrayLayer) + "+" +
        std::to_string(desc.arrayLayerCount) + " aspect=" + std::to_string(static_cast<u32>(desc.aspect)));
    // A null texture, perhaps left by a failed creation, is refused here and logged as "null".
    if (failViews || texture == nullptr)
    {
        out = nullptr;
        return core::ErrorCode::InvalidArgument;
    }
    // The view does not keep the texture alive; it has to be destroyed first.
    out = new RecordingView(texture, desc, label);
    ++liveViews;
    return core::ErrorCode::Ok;
}

core::ErrorCode RecordingDevice::CreateQuerySet(rhi::QuerySetDesc const& desc, rhi::QuerySet*& out)
{
    std::string const label = Text(desc.label);
    Log("CreateQuerySet " + label + " " + std::to_string(desc.count));
    if (failQuerySets)
    {
        out = nullptr;
        return core::ErrorCode::OutOfMemory;
    }
    out = new RecordingQuerySet(desc, label);
    ++liveQuerySets;
    return core::ErrorCode::Ok;
}

// Any queue type is accepted. Pools and fences always succeed and have no live counter.
core::ErrorCode RecordingDevice::CreateCommandPool(rhi::QueueType, rhi::CommandPool*& out)
{
    Log("CreateCommandPool");
    out = new Pool(*this);
    return core::ErrorCode::Ok;
}

core::ErrorCode RecordingDevice::CreateFence(u64 initialValue, rhi::Fence*& out)
{
    Log("CreateFence");
    out = new Fence(initialValue);
    return core::ErrorCode::Ok;
}

// What the render graph never makes.
core::ErrorCode RecordingDevice::CreateSampler(rhi::SamplerDesc const&, rhi::Sampler*& out)
{
    // Nothing is logged for these kinds, and `out` is cleared so that no stale pointer is left
    // behind.
    out = nullptr;
    return core::ErrorCode::NotSupported;
}
core::ErrorCode RecordingDevice::CreateShaderModule(rhi::ShaderModuleDesc const&, rhi::ShaderModule*& out)
{
    out = nullptr;
    return core::ErrorCode::NotSupported;
}
core::ErrorCode RecordingDevice::CreateBindGroupLayout(rhi::BindGroupLayoutDesc const&, rhi::BindGroupLayout*& out)
{
    out = nullptr;
    return core::ErrorCode::NotSupported;
}
core::ErrorCode RecordingDevice::CreateBindGroup(rhi::BindGroupDesc const&, rhi::BindGroup*& out)
{
    out = nullptr;
    return core::ErrorCode::NotSupported;
}
core::ErrorCode RecordingDevice::CreatePipelineLayout(rhi::PipelineLayoutDesc const&, rhi::PipelineLayout*& out)
{
    out = nullptr;
    return core::ErrorCode::NotSupported;
}
core::ErrorCode RecordingDevice::CreatePipelineCache(rhi::PipelineCacheDesc const&, rhi::PipelineCache*& out)
{
    out = nullptr;
    return core::ErrorCode::NotSupported;
}
core::ErrorCode RecordingDevice::CreateRenderPipeline(rhi::RenderPipelineDesc const&, rhi::RenderPipeline*& out)
{
    out = nullptr;
    return core::ErrorCode::NotSupported;
}
core::ErrorCode RecordingDevice::CreateComputePipeline(rhi::ComputePipelineDesc const&, rhi::ComputePipeline*& out)
{
    out = nullptr;
    return core::ErrorCode::NotSupported;
}
core::ErrorCode RecordingDevice::CreateSwapChain(rhi::Surface*, rhi::SwapChainDesc const&, rhi::SwapChain*& out)
{
    out = nullptr;
    return core::ErrorCode::NotSupported;
}

void RecordingDevice::DestroyBuffer(rhi::Buffer*& buffer)
{
    // Null is ignored without a log line, so "DestroyBuffer" lines count real destructions.
    if (buffer == nullptr)
        return;
    // Must come before the delete, since the label is part of the object.
    Log("DestroyBuffer " + LabelOf(buffer));
    delete static_cast<RecordingBuffer*>(buffer);
    buffer = nullptr;
    --liveBuffers;
}

void RecordingDevice::DestroyTexture(rhi::Texture*& texture)
{
    if (texture == nullptr)
        return;
    Log("DestroyTexture " + LabelOf(texture));
    delete static_cast<RecordingTexture*>(texture);
    texture = nullptr;
    --liveTextures;
}

void RecordingDevice::DestroyTextureView(rhi::TextureView*& view)
{
    if (view == nullptr)
        return;
    // The name includes the texture's label, so this would read freed memory if the texture had
    // been destroyed before its view.
    Log("DestroyTextureView " + NameOf(view));
    delete static_cast<RecordingView*>(view);
    view = nullptr;
    --liveViews;
}

void RecordingDevice::DestroyQuerySet(rhi::QuerySet*& set)
{
    if (set == nullptr)
        return;
    Log("DestroyQuerySet " + LabelOf(set));
    delete static_cast<RecordingQuerySet*>(set);
    set = nullptr;
    --liveQuerySets;
}

// The pool's encoder goes with it, and so do the pass encoders and the command buffer obtained
// from that encoder.
void RecordingDevice::DestroyCommandPool(rhi::CommandPool*& pool)
{
    if (pool == nullptr)
        return;
    Log("DestroyCommandPool");
    delete static_cast<Pool*>(pool);
    pool = nullptr;
}

void RecordingDevice::DestroyFence(rhi::Fence*& fence)
{
    if (fence == nullptr)
        return;
    Log("DestroyFence");
    delete static_cast<Fence*>(fence);
    fence = nullptr;
}

// The device never makes one, so there is nothing to free; the same holds for the kinds below.
void RecordingDevice::DestroySampler(rhi::Sampler*& sampler)
{
    sampler = nullptr;
}
void RecordingDevice::DestroyShaderModule(rhi::ShaderModule*& module)
{
    module = nullptr;
}
void RecordingDevice::DestroyBindGroupLayout(rhi::BindGroupLayout*& layout)
{
    layout = nullptr;
}
void RecordingDevice::DestroyBindGroup(rhi::BindGroup*& group)
{
    group = nullptr;
}
void RecordingDevice::DestroyPipelineLayout(rhi::PipelineLayout*& layout)
{
    layout = nullptr;
}
void RecordingDevice::DestroyPipelineCache(rhi::PipelineCache*& cache)
{
    cache = nullptr;
}
void RecordingDevice::DestroyRenderPipeline(rhi::RenderPipeline*& pipeline)
{
    pipeline = nullptr;
}
void RecordingDevice::DestroyComputePipeline(rhi::ComputePipeline*& pipeline)
{
    pipeline = nullptr;
}
void RecordingDevice::DestroySwapChain(rhi::SwapChain*& swapChain)
{
    swapChain = nullptr;
}
void RecordingDevice::DestroySurface(rhi::Surface*& surface)
{
    surface = nullptr;
}

CallerTextures::~CallerTextures()
{
    // Views go before textures, because logging a view reads its texture's label. Null entries
    // from failed creations are passed over by the destroy functions.
    for (rhi::TextureView*& view : m_views)
        m_device.DestroyTextureView(view);
    for (rhi::Texture*& texture : m_textures)
        m_device.DestroyTexture(texture);
}

// The holder keeps ownership of what it returns. The caller must not destroy the texture or the
// view, because the pointers stored here would not be cleared and would be destroyed again.
rhi::Texture* CallerTextures::Make(char8_t const* label, u32 width, u32 height, u32 mips, rhi::TextureView** view)
{
    rhi::TextureDesc desc;
    desc.format = rhi::TextureFormat::RGBA8Unorm;
    desc.width = width;
    desc.height = height;
    desc.mipLevels = mips;
    desc.label = label;
    rhi::Texture* texture = nullptr;
    // The error code is not used: on failure `texture` is null, and null is stored and returned.
    m_device.CreateTexture(desc, texture);
    m_textures.push_back(texture);
    if (view != nullptr)
    {
        // With a null texture this fails too and sets the caller's view to null, so both results
        // are null together.
        m_device.CreateTextureView(texture, {}, *view);
        m_views.push_back(*view);
    }
    return texture;
}

} // namespace foundation::rendergraph::testing
