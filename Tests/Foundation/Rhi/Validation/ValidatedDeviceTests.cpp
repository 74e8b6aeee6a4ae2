// The device's bookkeeping: which descriptions pass, format twins, bind
// group counts around bindless entries, destroys of objects it does not hold
// (twice, or of another device), the leak report, and queue wrappers.
#include "ValidationBench.h"

namespace foundation::rhi::validation::testing
{
namespace
{

// Refusal needs the Storage bit together with CpuToGpu or GpuToCpu memory. The bit is found inside
// a combination too, as Storage with CopySrc shows, whereas StorageRead and Uniform pass in
// CpuToGpu memory.
TEST(ValidatedDevice, StorageBuffersAreRefusedOnlyInHostMemory)
{
    struct Case
    {
        BufferUsage usage;
        MemoryLocation memory;
        bool made;
    };
    Case const cases[] = {
        {BufferUsage::Storage, MemoryLocation::GpuOnly, true},
        {BufferUsage::Storage, MemoryLocation::GpuPreferred, true},
        {BufferUsage::Storage, MemoryLocation::CpuToGpu, false},
        {BufferUsage::Storage | BufferUsage::CopySrc, MemoryLocation::GpuToCpu, false},
        {BufferUsage::StorageRead, MemoryLocation::CpuToGpu, true},
        {BufferUsage::Uniform, MemoryLocation::CpuToGpu, true},
    };
    Bench bench;
    for (Case const& test : cases)
    {
        // Packs both values into one number for the failure text: a usage value of 4 with a memory
        // value of 2 would show as 42.
        SCOPED_TRACE(u32(test.usage) * 10 + u32(test.memory));
        BufferDesc desc;
        desc.size = 64;
        desc.usage = test.usage;
        desc.memory = test.memory;
        Buffer* buffer = nullptr;
        std::vector<GpuLogLine> const lines = Messages(
            [&] {
                EXPECT_EQ(bench.device->CreateBuffer(desc, buffer),
                          test.made ? ErrorCode::Ok : ErrorCode::InvalidArgument);
            });
        EXPECT_EQ(buffer != nullptr, test.made);
        EXPECT_EQ(lines.size(), test.made ? 0u : 1u);
        // Also reached after a refusal, with a null buffer. It stands outside the capture, so
        // lines holds just what CreateBuffer reported: one message for a refusal and none
        // otherwise.
        bench.device->DestroyBuffer(buffer);
    }
}

// The twin of a format is its sRGB or linear counterpart, accepted in either direction. An
// Undefined alternate means that none is asked for. A change of channel order, a format paired
// with itself and an Undefined base format are refused, and so is the ASTC pair, although its
// names pair up like the others.
TEST(ValidatedDevice, AnAlternateViewFormatMustBeTheFormatsTwin)
{
    struct Case
    {
        TextureFormat format;
        TextureFormat alternate;
        bool made;
    };
    Case const cases[] = {
        {TextureFormat::RGBA8Unorm, TextureFormat::RGBA8UnormSrgb, true},
        {TextureFormat::RGBA8UnormSrgb, TextureFormat::RGBA8Unorm, true},
        {TextureFormat::BGRA8Unorm, TextureFormat::BGRA8UnormSrgb, true},
        {TextureFormat::BC1RGBAUnormSrgb, TextureFormat::BC1RGBAUnorm, true},
        {TextureFormat::BC2RGBAUnorm, TextureFormat::BC2RGBAUnormSrgb, true},
        {TextureFormat::BC3RGBAUnorm, TextureFormat::BC3RGBAUnormSrgb, true},
        {TextureFormat::BC7RGBAUnorm, TextureFormat::BC7RGBAUnormSrgb, true},
        {TextureFormat::R32Float, TextureFormat::Undefined, true},
        {TextureFormat::RGBA8Unorm, TextureFormat::BGRA8Unorm, false},
        {TextureFormat::RGBA8Unorm, TextureFormat::BGRA8UnormSrgb, false},
        {TextureFormat::ASTC4x4Unorm, TextureFormat::ASTC4x4UnormSrgb, false},
        {TextureFormat::R8Unorm, TextureFormat::R8Unorm, false},
        {TextureFormat::Undefined, TextureFormat::RGBA8Unorm, false},
    };
    Bench bench;
    for (Case const& test : cases)
    {
        // The format takes the places from the hundreds up, the alternate the ones below: values 5
        // and 6 would show as 506.
        SCOPED_TRACE(u32(test.format) * 100 + u32(test.alternate));
        TextureDesc desc;
        desc.format = test.format;
        desc.alternateViewFormat = test.alternate;
        Texture* texture = nullptr;
        // Takes in the messages of the refused cases for the rest of this round. Their text is not
        // compared here, just the result code.
        GpuLogCollector quiet;
        EXPECT_EQ(bench.device->CreateTexture(desc, texture), test.made ? ErrorCode::Ok : ErrorCode::InvalidArgument);
        bench.device->DestroyTexture(texture);
    }

    TextureDesc flat;
    flat.format = TextureFormat::RGBA8Unorm;
    flat.depth = 0;
    Texture* texture = nullptr;
    EXPECT_EQ(bench.device->CreateTexture(flat, texture), ErrorCode::Ok) << "depth is not tested";
    bench.device->DestroyTexture(texture);
}

// Asking for the twin is allowed when the texture was made with it as its alternate view format.
// The same sRGB request is therefore refused on plain and accepted on twinned, while the texture's
// own format and Undefined need no alternate.
TEST(ValidatedDevice, AViewInTheTwinFormatNeedsTheTexturesAlternateViewFormat)
{
    Bench bench;
    Texture* plain = bench.MakeTexture({}, TextureFormat::RGBA8Unorm);
    Texture* twinned = bench.MakeTexture({}, TextureFormat::RGBA8Unorm, TextureFormat::RGBA8UnormSrgb);
    struct Case
    {
        Texture* texture;
        TextureFormat format;
        ErrorCode result;
    };
    Case const cases[] = {
        {plain, TextureFormat::RGBA8UnormSrgb, ErrorCode::InvalidArgument},
        {twinned, TextureFormat::RGBA8UnormSrgb, ErrorCode::Ok},
        {plain, TextureFormat::RGBA8Unorm, ErrorCode::Ok},
        {plain, TextureFormat::Undefined, ErrorCode::Ok},
        // Unrelated formats are the back end's to judge.
        {plain, TextureFormat::R32Float, ErrorCode::Ok},
    };
    for (Case const& test : cases)
    {
        SCOPED_TRACE(u32(test.format));
        // Taken anew in each round, so that the count below sees this view's create alone: 1 when
        // it was let through, 0 when the layer refused it before the back end.
        std::size_t const mark = bench.context.calls.size();
        TextureViewDesc desc;
        desc.format = test.format;
        TextureView* view = nullptr;
        GpuLogCollector quiet;
        EXPECT_EQ(bench.device->CreateTextureView(test.texture, desc, view), test.result);
        EXPECT_EQ(bench.context.Count("Device::CreateTextureView", mark), test.result == ErrorCode::Ok ? 1u : 0u);
        bench.device->DestroyTextureView(view);
    }
}

// Builds a layout whose bindless entry sits in the middle. Two of its three entries need a bind
// group entry, and from the second on the indices differ: layout entry 2 is served by description
// entry 1.
BindGroupLayout* TwoEntriesAndABindlessOne(Bench& bench)
{
    BindGroupLayoutEntry entries[3];
    entries[0].type = BindingType::UniformBuffer;
    entries[1].type = BindingType::BindlessTextures;
    entries[1].count = kBindlessCount;
    entries[2].type = BindingType::Sampler;
    BindGroupLayout* layout = nullptr;
    EXPECT_EQ(bench.device->CreateBindGroupLayout({{entries, 3}, {}}, layout), ErrorCode::Ok);
    return layout;
}

// A wrong number of entries refuses the group, while a wrong content is reported and the group is
// still made. The three descriptions below show first the refusal, then a clean create, then the
// report with a group.
TEST(ValidatedDevice, ABindGroupHasOneEntryPerLayoutEntryThatIsNotBindless)
{
    Bench bench;
    BindGroupLayout* layout = TwoEntriesAndABindlessOne(bench);
    Buffer* buffer = bench.MakeBuffer();
    Sampler* sampler = nullptr;
    ASSERT_EQ(bench.device->CreateSampler(SamplerDesc{}, sampler), ErrorCode::Ok);
    // The third entry is empty and just makes the count wrong. Slices of the same array serve for
    // both descriptions: all 3 are refused, the first 2 fit the layout.
    BindGroupEntry const entries[3] = {BindGroupEntry::BufferEntry(buffer, 0, 0), BindGroupEntry::SamplerEntry(sampler),
                                       BindGroupEntry{}};
    BindGroupDesc desc;
    desc.layout = layout;
    desc.entries = {entries, 3};
    BindGroup* group = nullptr;
    // The count is settled before the contents: 3 against 2 gives this one message, and the empty
    // third entry draws none of its own.
    std::vector<GpuLogLine> lines =
        Messages([&] { EXPECT_EQ(bench.device->CreateBindGroup(desc, group), ErrorCode::InvalidArgument); });
    EXPECT_EQ(lines, std::vector<GpuLogLine>{
                         Error("[Validation] CreateBindGroup: entry count (3) does not match non-bindless layout entry "
                               "count (2)")});
    EXPECT_EQ(group, nullptr);

    desc.entries = {entries, 2};
    lines = Messages([&] { EXPECT_EQ(bench.device->CreateBindGroup(desc, group), ErrorCode::Ok); });
    EXPECT_TRUE(lines.empty());
    EXPECT_NE(group, nullptr);
    bench.device->DestroyBindGroup(group);

    // The sampler slot pairs with the second entry of the description, past the bindless one.
    BindGroupEntry const withoutSampler[2] = {BindGroupEntry::BufferEntry(buffer, 0, 0), BindGroupEntry{}};
    desc.entries = {withoutSampler, 2};
    // The index in the message is the one in the description, 1, and not the sampler's place in
    // the layout, which is 2.
    lines = Messages([&] { EXPECT_EQ(bench.device->CreateBindGroup(desc, group), ErrorCode::Ok); });
    EXPECT_EQ(lines, std::vector<GpuLogLine>{
                         Error("[Validation] CreateBindGroup: entry [1] expects a sampler but Sampler is null")});
    EXPECT_NE(group, nullptr);
}

// Destroying twice, or on a device that did not make the object, would free
// what is gone or what another device owns: neither reaches a back end.
TEST(ValidatedDevice, ObjectsDestroyedTwiceOrOnAnotherDeviceStayWithTheirOwner)
{
    // Each bench has its own recording context, so the two logs show which back end a call
    // reached.
    Bench owner;
    Bench other;
    Buffer* buffer = owner.MakeBuffer();
    Fence* fence = owner.MakeFence();
    SwapChain* chain = owner.MakeSwapChain();
    CommandPool* pool = owner.Pool();
    // The destroys take the pointer by reference and set it to null, so the addresses are kept
    // aside for the second attempt further down.
    Fence* const fenceAddress = fence;
    SwapChain* const chainAddress = chain;
    std::size_t const ownerMark = owner.context.calls.size();
    std::size_t const otherMark = other.context.calls.size();

    // Copies for the foreign device to clear. The owner's own variables must survive, since they
    // are used and properly destroyed afterwards.
    Buffer* buffer2 = buffer;
    Fence* fence2 = fence;
    SwapChain* chain2 = chain;
    CommandPool* pool2 = pool;
    std::vector<GpuLogLine> const lines = Messages(
        [&]
        {
            other.device->DestroyBuffer(buffer2);
            other.device->DestroyFence(fence2);
            other.device->DestroySwapChain(chain2);
            other.device->DestroyCommandPool(pool2);
        });
    // One line for each of the four kinds, and each of them a warning: a foreign object is
    // reported, not treated as an error.
    EXPECT_EQ(lines.size(), 4u);
    for (GpuLogLine const& line : lines)
        EXPECT_FALSE(line.isError) << line.text;
    EXPECT_EQ(buffer2, nullptr);
    EXPECT_TRUE(owner.CallsSince(ownerMark).empty());
    EXPECT_TRUE(other.CallsSince(otherMark).empty());

    // Still the owner's, alive and working.
    EXPECT_EQ(chain->AcquireNextImage(), kStatusOk);
    // Passing the fence and chain through a submit and a present shows that the foreign destroys
    // left the owner's wrappers usable.
    owner.queue->SubmitFrame({}, *chain, fence, 1);
    EXPECT_EQ(chain->Present(owner.queue), kStatusOk);
    owner.device->DestroyBuffer(buffer);
    owner.device->DestroyFence(fence);
    owner.device->DestroySwapChain(chain);
    owner.device->DestroyCommandPool(pool);
    // The bench keeps its own pointers to the pool and to the encoder made from it. Both are stale
    // once the pool is destroyed, so they are cleared by hand.
    owner.pool = nullptr;
    owner.encoder = nullptr;
    std::vector<std::string> const destroys = {"Device::DestroyBuffer", "Device::DestroyFence",
                                               "Device::DestroySwapChain", "Device::DestroyCommandPool"};
    std::vector<std::string> const calls = owner.CallsSince(ownerMark);
    // The acquire, the submit and the present were recorded after the same mark, so the comparison
    // takes just the last four calls, which must be the destroys in the order they were made.
    EXPECT_EQ(std::vector<std::string>(calls.end() - 4, calls.end()), destroys);

    // A second destroy on the owner reports and reaches nothing.
    std::size_t const again = owner.context.calls.size();
    std::vector<GpuLogLine> const twice = Messages(
        [&]
        {
            // These point to wrappers that are already destroyed. The layer has to recognise them
            // as untracked by address alone, since reading through them would touch memory that is
            // gone.
            Fence* staleFence = fenceAddress;
            SwapChain* staleChain = chainAddress;
            owner.device->DestroyFence(staleFence);
            owner.device->DestroySwapChain(staleChain);
        });
    EXPECT_EQ(twice,
              (std::vector<GpuLogLine>{
                  Warning("[Validation] DestroyFence: resource was not tracked (double-destroy or wrong device?)"),
                  Warning("[Validation] DestroySwapChain: resource was not tracked (double-destroy or wrong "
                          "device?)")}));
    EXPECT_TRUE(owner.CallsSince(again).empty());
}

// The report goes kind by kind: a line with the count, then one line for each live object of that
// kind with its label. Textures come before their views.
TEST(ValidatedDevice, TheLeakReportNamesEachLiveBufferTextureAndViewByLabel)
{
    Bench bench;
    bench.MakeView(bench.MakeTexture(u8"albedo"));
    std::vector<GpuLogLine> const lines = Messages(
        [&]
        {
            bench.device->Destroy();
            // The bench still holds this pointer, so it is cleared in the same step in which the
            // device goes.
            bench.device = nullptr;
        });
    std::vector<GpuLogLine> const expected = {
        Warning("[Validation] Device destroyed with 1 live Texture(s)"),
        Warning("[Validation]   live Texture: albedo"),
        Warning("[Validation] Device destroyed with 1 live TextureView(s)"),
        Warning("[Validation]   live TextureView: albedo/view"),
    };
    EXPECT_EQ(lines, expected);
}

// The order of the report is fixed by kind and not by creation: the sampler is made first here,
// yet the buffers lead. Within the buffers, the order is that of creation, and one without a label
// is listed as (unlabelled). The other kinds here get a count alone.
TEST(ValidatedDevice, TheLeakReportCountsEveryKindInItsOrder)
{
    Bench bench;
    Sampler* sampler = nullptr;
    PipelineCache* cache = nullptr;
    MeshPipeline* mesh = nullptr;
    ASSERT_EQ(bench.device->CreateSampler(SamplerDesc{}, sampler), ErrorCode::Ok);
    ASSERT_EQ(bench.device->CreatePipelineCache(PipelineCacheDesc{}, cache), ErrorCode::Ok);
    ASSERT_EQ(bench.device->CreateMeshPipeline(MeshPipelineDesc{}, mesh), ErrorCode::Ok);
    bench.MakeQuerySet(QueryType::Occlusion);
    bench.MakeSwapChain();
    bench.MakeFence();
    bench.MakeFence();
    // The helpers create more than they are named for. The shader module, bind group layout and
    // pipeline layout in the expected report come from these calls, as the test makes none of them
    // directly.
    bench.Group();
    bench.Pipeline();
    bench.Compute();
    bench.Pool();
    bench.MakeBuffer(u8"vertices");
    bench.MakeBuffer();
    std::vector<GpuLogLine> lines = Messages(
        [&]
        {
            // The swap chain's surface is destroyed separately and ahead of the device, and the
            // expected report has no line for it.
            bench.device->DestroySurface(bench.surface);
            bench.device->Destroy();
            bench.device = nullptr;
        });
    std::vector<GpuLogLine> const expected = {
        Warning("[Validation] Device destroyed with 2 live Buffer(s)"),
        Warning("[Validation]   live Buffer: vertices"),
        Warning("[Validation]   live Buffer: (unlabelled)"),
        Warning("[Validation] Device destroyed with 1 live Sampler(s)"),
        Warning("[Validation] Device destroyed with 1 live ShaderModule(s)"),
        Warning("[Validation] Device destroyed with 1 live BindGroupLayout(s)"),
        Warning("[Validation] Device destroyed with 1 live BindGroup(s)"),
        Warning("[Validation] Device destroyed with 1 live PipelineLayout(s)"),
        Warning("[Validation] Device destroyed with 1 live PipelineCache(s)"),
        Warning("[Validation] Device destroyed with 1 live RenderPipeline(s)"),
        Warning("[Validation] Device destroyed with 1 live ComputePipeline(s)"),
        Warning("[Validation] Device destroyed with 1 live MeshPipeline(s)"),
        Warning("[Validation] Device destroyed with 1 live CommandPool(s)"),
        Warning("[Validation] Device destroyed with 2 live Fence(s)"),
        Warning("[Validation] Device destroyed with 1 live SwapChain(s)"),
        Warning("[Validation] Device destroyed with 1 live QuerySet(s)"),
    };
    EXPECT_EQ(lines, expected);
}

// The script's hook runs while the inner device is being destroyed and calls back into the
// wrapper. Each create must then give Unknown and a null output, write no message and reach
// nothing, so the log since the mark holds the destroy alone.
TEST(ValidatedDevice, CreatesDuringTeardownAreRefusedAndTheExtensionsSayNothing)
{
    Bench bench;
    // The hook captures by reference and runs inside Destroy, so this variable and lines have to
    // live until that call returns.
    Device* device = bench.device;
    std::vector<GpuLogLine> lines;
    bench.context.script.onDeviceDestroy = [&]
    {
        lines = Messages(
            [&]
            {
                // The outputs start as non-null addresses without objects behind them, so that the
                // null checks below prove the refused creates cleared them.
                MeshPipeline* mesh = reinterpret_cast<MeshPipeline*>(std::uintptr_t(64));
                AccelStruct* accel = reinterpret_cast<AccelStruct*>(std::uintptr_t(64));
                RayTracingPipeline* rays = reinterpret_cast<RayTracingPipeline*>(std::uintptr_t(64));
                EXPECT_EQ(device->CreateMeshPipeline(MeshPipelineDesc{}, mesh), ErrorCode::Unknown);
                EXPECT_EQ(device->CreateAccelStruct(AccelStructDesc{}, accel), ErrorCode::Unknown);
                EXPECT_EQ(device->CreateRayTracingPipeline(RayTracingPipelineDesc{}, rays), ErrorCode::Unknown);
                EXPECT_EQ(mesh, nullptr);
                EXPECT_EQ(accel, nullptr);
                EXPECT_EQ(rays, nullptr);
            });
    };
    std::size_t const mark = bench.context.calls.size();
    device->Destroy();
    bench.device = nullptr;
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(bench.CallsSince(mark), std::vector<std::string>{"Device::Destroy"});
}

// Asking again for the same type and index must give the same wrapper, since callers compare
// queues by pointer, as this test does. Different inner queues get different wrappers, and each
// reports the type of the queue it stands for.
TEST(ValidatedDevice, EachInnerQueueHasOneWrapperAndTheBaseDataIsTheInnerDevices)
{
    Bench bench;
    Queue* graphics = bench.device->GetQueue(QueueType::Graphics, 0);
    EXPECT_EQ(graphics, bench.queue);
    EXPECT_NE(dynamic_cast<ValidatedQueue*>(graphics), nullptr);
    EXPECT_EQ(graphics->Type(), QueueType::Graphics);
    Queue* compute = bench.device->GetQueue(QueueType::Compute, 0);
    EXPECT_NE(compute, graphics);
    EXPECT_EQ(compute->Type(), QueueType::Compute);
    EXPECT_EQ(bench.device->GetQueue(QueueType::Compute, 0), compute);
    // Where the inner device has no queue at an index, the caller gets null and not a wrapper
    // around nothing.
    EXPECT_EQ(bench.device->GetQueue(QueueType::Graphics, 1), nullptr);
    // The recording device's own values, unlike any real back end's.
    EXPECT_EQ(bench.device->EnabledFeatures().maxBindGroups, 7u);
    // The wrapper has to answer with the inner device's data. A wrapper left with values of its
    // own would fail on these unusual ones.
    EXPECT_EQ(bench.device->DeviceValue(), 9u);
    EXPECT_EQ(bench.device->BackendType(), DeviceBackend::WebGPU);
}

} // namespace
} // namespace foundation::rhi::validation::testing
