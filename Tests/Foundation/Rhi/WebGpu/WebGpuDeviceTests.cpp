// The device: what it asks of the adapter, its switches, queues, answers,
// format support and what happens when it is lost.
#include "Foundation/Graphics/GraphicsDevice.h"
#include "Foundation/Rhi/WebGpu/Support/WebGpuFixture.h"
#include "Support/ScopedEnvironment.h"

namespace foundation::rhi::webgpu::testing
{
namespace
{

using foundation::testing::ScopedEnvironment;

// Adds nothing of its own: the device, the backend and the helpers that make, pump and read the
// log come from WebGpuTest.
class WebGpuDeviceTest : public WebGpuTest
{
};

TEST_F(WebGpuDeviceTest, RequiresWhatTheAdapterHasInItsOrder)
{
    // This reference points into the fake's global state, so the adapter must be set up before
    // MakeDevice sends the request that gets recorded.
    FakeAdapter& setup = FakeWebGpu().adapters[0];
    setup.features = {WGPUFeatureName_DepthClipControl, WGPUFeatureName_TextureCompressionASTC,
                     WGPUFeatureName_TimestampQuery, WGPUFeatureName_TextureCompressionBC};
    setup.pushConstants = true;
    setup.float32Filterable = true;
    setup.encoderTimestamps = true;
    MakeDevice();
    // The vector comparison checks order as well as content. Depth clipping is listed first in the
    // setup but comes fourth here, after timestamps, BC and ASTC, so the request follows a fixed
    // order and not the adapter's. The three features switched on by flags come after those four.
    EXPECT_EQ(FakeWebGpu().requiredFeatures,
              (std::vector<WGPUFeatureName>{WGPUFeatureName_TimestampQuery, WGPUFeatureName_TextureCompressionBC,
                                            WGPUFeatureName_TextureCompressionASTC, WGPUFeatureName_DepthClipControl,
                                            WGPUNativeFeature_PushConstants, WGPUFeatureName_Float32Filterable,
                                            WGPUNativeFeature_TimestampQueryInsideEncoders}));
    EXPECT_TRUE(FakeWebGpu().requiredLimitsGiven);
    EXPECT_TRUE(device->EnabledFeatures().timestampQueries);
    EXPECT_EQ(device->EnabledFeatures().maxPushConstantSize, 128u);
    EXPECT_FALSE(device->EmulatesPushConstants());
    EXPECT_EQ(Texts(false).back(), "WebGpuAdapter: float32-filterable ENABLED");
    EXPECT_EQ(device->BackendType(), DeviceBackend::WebGPU);
    EXPECT_EQ(device->DeviceValue(), 2u);
}

TEST_F(WebGpuDeviceTest, WithoutExtrasTimestampsAreOffAndPushConstantsEmulated)
{
    FakeAdapter& setup = FakeWebGpu().adapters[0];
    setup.features = {WGPUFeatureName_TimestampQuery};
    // A failed limits query does not stop creation: the device is still made, and the request goes
    // out without required limits.
    setup.limitsFail = true;
    MakeDevice();
    // The plain timestamp feature is still requested, although the device then reports timestamps
    // as off. What is requested and what is enabled are separate answers.
    EXPECT_EQ(FakeWebGpu().requiredFeatures, (std::vector<WGPUFeatureName>{WGPUFeatureName_TimestampQuery}));
    EXPECT_FALSE(FakeWebGpu().requiredLimitsGiven);
    EXPECT_FALSE(device->EnabledFeatures().timestampQueries) << "timestamps only where encoders can write them";
    EXPECT_TRUE(device->EmulatesPushConstants());
    EXPECT_EQ(Texts(false).back(), "WebGpuAdapter: float32-filterable MISSING (rgba32f linear-sample will fail)");
    // Emulating push constants does not by itself move the device to WGSL; SPIR-V stays the
    // preferred format.
    EXPECT_EQ(device->PreferredShaderFormat(), ShaderFormat::SpirV);
}

TEST_F(WebGpuDeviceTest, ARequestThatFailsOrNeverCompletesGivesNoDevice)
{
    // Only the backend is made here, because the test calls CreateDevice itself to see the error
    // code and the output pointer.
    ASSERT_TRUE(MakeBackend());
    Adapter* adapter = backend->EnumerateAdapters()[0];
    Device* made = nullptr;
    FakeWebGpu().failDeviceRequest = true;
    EXPECT_EQ(adapter->CreateDevice(DeviceDesc{}, made), ErrorCode::Unknown);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(Texts(true).back(), "[webgpu] RequestDevice failed: no device here");

    // The failure switch is cleared first, so that the second request can only go wrong by staying
    // unanswered. Both cases return Unknown with a null device; the log text is what tells them
    // apart.
    FakeWebGpu().failDeviceRequest = false;
    FakeWebGpu().holdDeviceRequest = true;
    EXPECT_EQ(adapter->CreateDevice(DeviceDesc{}, made), ErrorCode::Unknown);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(Texts(true).back(), "[webgpu] RequestDevice callback did not fire (pump timed out)");
    // Two calls to CreateDevice made two requests, so neither outcome is retried.
    EXPECT_EQ(FakeWebGpu().CountOf("wgpuAdapterRequestDevice"), 2u);

    // The late answer frees the abandoned request and gives its device back.
    u64 const live = FakeWebGpu().liveObjects;
    // Releasing the held answer is followed by processing the instance's events, which is where
    // the late callback gets its chance to run.
    FakeWebGpu().ReleaseHeld();
    static_cast<WebGpuBackend*>(backend)->Api().wgpuInstanceProcessEvents(
        static_cast<WebGpuBackend*>(backend)->Instance());
    EXPECT_EQ(FakeWebGpu().liveObjects, live);
    // The first request failed without yielding a device, so this single release belongs to the
    // late one.
    EXPECT_EQ(FakeWebGpu().CountOf("wgpuDeviceRelease"), 1u);
}

TEST_F(WebGpuDeviceTest, TheWgslVariableTurnsWgslModeOnWhateverItsValue)
{
    for (char const* value : {"0", "1", "yes"})
    {
        // The variable object lives for one round of the loop, so it has to be declared before
        // MakeDevice for the backend and device to be created under it.
        ScopedEnvironment variable("ENV_WEBGPU_WGSL", value);
        MakeDevice();
        EXPECT_TRUE(device->WgslMode()) << value;
        EXPECT_EQ(device->PreferredShaderFormat(), ShaderFormat::Wgsl) << value;
        EXPECT_TRUE(device->EmulatesPushConstants()) << value;
        // MakeDevice fills the fixture's members again in the next round, so this round's objects
        // go first, the device before the backend that it came from. The pointers are cleared so
        // that nothing later touches the destroyed objects.
        device->Destroy();
        device = nullptr;
        backend->Destroy();
        backend = nullptr;
    }
    ScopedEnvironment empty("ENV_WEBGPU_WGSL", "");
    MakeDevice();
    EXPECT_FALSE(device->WgslMode());
}

TEST_F(WebGpuDeviceTest, OneQueueOfEachTypeAndTheFixedAnswers)
{
    MakeDevice();
    // Each type has one queue, so index 0 is the only valid one and index 1 gives null.
    EXPECT_EQ(device->GetQueue(QueueType::Graphics, 1), nullptr);
    for (QueueType type : {QueueType::Graphics, QueueType::Compute, QueueType::Transfer})
    {
        ASSERT_NE(device->GetQueue(type, 0), nullptr);
        EXPECT_EQ(device->GetQueue(type, 0)->Type(), type);
        EXPECT_EQ(device->GetQueueCount(type), 1u);
    }
    // A value outside the three queue types gives null as well, instead of some default queue.
    EXPECT_EQ(device->GetQueue(QueueType(7), 0), nullptr);
    EXPECT_EQ(device->MaxColorDepthSampleCount(), 4u);
    // WebGPU knows only sample counts 1 and 4, so 2 is refused although it lies below the maximum
    // of 4.
    EXPECT_TRUE(device->SupportsSampleCount(1));
    EXPECT_TRUE(device->SupportsSampleCount(4));
    EXPECT_FALSE(device->SupportsSampleCount(2));
    EXPECT_FALSE(device->SupportsSampleCount(8));
    // A timestamp or occlusion result is one 64-bit value, hence 8 bytes. Size 0 marks a query
    // type that has no result here.
    EXPECT_EQ(device->QueryResultSize(QueryType::Timestamp), 8u);
    EXPECT_EQ(device->QueryResultSize(QueryType::Occlusion), 8u);
    EXPECT_EQ(device->QueryResultSize(QueryType::PipelineStatistics), 0u);
    // The outputs start at recognisable values: when the call returns false without writing them,
    // their sum is still 7 + 9 = 16.
    u64 used = 7;
    u64 budget = 9;
    EXPECT_FALSE(device->MemoryBudget(used, budget));
    EXPECT_EQ(used + budget, 16u);
    EXPECT_FALSE(device->NeedsClipSpaceYFlip());
    EXPECT_EQ(device->WaitIdle(), 0);
    // The latest poll is examined, which is the one WaitIdle caused, so polls made during device
    // creation do not matter.
    EXPECT_EQ(FakeWebGpu().CallsOf("wgpuDevicePoll").back().args[0], 1u) << "a blocking poll";
}

TEST_F(WebGpuDeviceTest, FormatSupportFollowsWhatWebGpuOffers)
{
    // BC is the only compression family on offer, which is why the BC rows below can be sampled
    // and filtered while the ASTC rows expect None.
    FakeWebGpu().adapters[0].features = {WGPUFeatureName_TextureCompressionBC};
    MakeDevice();
    // Storage is not part of this set. In the table only the two 32-bit float rows expect it, and
    // those in turn lack Blendable and Filterable.
    FormatSupport const full =
        FormatSupport::Sampled | FormatSupport::RenderTarget | FormatSupport::Blendable | FormatSupport::Filterable;
    FormatSupport const sampledFilterable = FormatSupport::Sampled | FormatSupport::Filterable;
    // The rows fall into groups: signed normalized and packed float formats are sampled and
    // filtered but not rendered to, integer formats are rendered to but neither blended nor
    // filtered, and depth or stencil formats carry DepthStencil in place of RenderTarget. The last
    // row casts the format count itself, one past the highest format, and must give None.
    struct Case
    {
        TextureFormat format;
        FormatSupport expected;
    } const cases[] = {
        {TextureFormat::Undefined, FormatSupport::None},
        {TextureFormat::RGBA16Unorm, FormatSupport::None},
        {TextureFormat::RGBA16Snorm, FormatSupport::None},
        {TextureFormat::R8Snorm, sampledFilterable},
        {TextureFormat::RGBA8Snorm, sampledFilterable},
        {TextureFormat::RG11B10Ufloat, sampledFilterable},
        {TextureFormat::RGB9E5Ufloat, sampledFilterable},
        {TextureFormat::R8Uint, FormatSupport::Sampled | FormatSupport::RenderTarget},
        {TextureFormat::RGB10A2Uint, FormatSupport::Sampled | FormatSupport::RenderTarget},
        {TextureFormat::RGBA32Sint, FormatSupport::Sampled | FormatSupport::RenderTarget},
        {TextureFormat::R32Float, FormatSupport::Sampled | FormatSupport::Storage | FormatSupport::RenderTarget},
        {TextureFormat::RGBA32Float, FormatSupport::Sampled | FormatSupport::Storage | FormatSupport::RenderTarget},
        {TextureFormat::Depth16Unorm, FormatSupport::Sampled | FormatSupport::DepthStencil},
        {TextureFormat::Stencil8, FormatSupport::Sampled | FormatSupport::DepthStencil},
        {TextureFormat::BC1RGBAUnorm, sampledFilterable},
        {TextureFormat::BC7RGBAUnormSrgb, sampledFilterable},
        {TextureFormat::ASTC4x4Unorm, FormatSupport::None},
        {TextureFormat::ASTC8x8UnormSrgb, FormatSupport::None},
        {TextureFormat::R8Unorm, full},
        {TextureFormat::RGBA8UnormSrgb, full},
        {TextureFormat::BGRA8Unorm, full},
        {TextureFormat::RGB10A2Unorm, full},
        {TextureFormat::RGBA16Float, full},
        {TextureFormat(kTextureFormatCount), FormatSupport::None},
    };
    for (Case const& item : cases)
        EXPECT_EQ(u32(device->GetFormatSupport(item.format)), u32(item.expected)) << "format " << u32(item.format);
}

TEST_F(WebGpuDeviceTest, ALossIsReportedAndMarkedButTheDevicesOwnDestructionIsNot)
{
    MakeDevice();
    FakeWebGpuLoseDevice(WGPUDeviceLostReason_Unknown, "gone");
    // Losing the device only queues the notice. The flag changes when Pump delivers the callback,
    // so code that never pumps does not learn of the loss.
    EXPECT_FALSE(device->IsLost());
    Pump();
    EXPECT_TRUE(device->IsLost());
    // The whole list is compared, so the loss must be the only entry. The reason is printed as its
    // enum number, and Unknown is 1.
    EXPECT_EQ(Texts(true), (std::vector<std::string>{"[webgpu] device LOST (reason 1): gone"}));
    // The destruction's own callback arrives while the device's cell lives
    // (the sanitizer would see it read freed memory otherwise).
    device->Destroy();
    device = nullptr;
    // The count is still 1, so the callback caused by Destroy added no second loss message.
    EXPECT_EQ(Texts(true).size(), 1u);
}

TEST(WebGpuGraphicsDevice, WithoutAnImplementationTheGraphicsDeviceFallsBackToVulkan)
{
    // The collector has to exist before the device is created, since the messages under test are
    // logged during creation.
    GpuLogCollector log;
    graphics::GraphicsDeviceDesc desc;
    desc.backend = graphics::BackendType::WebGPU;
    auto made = graphics::CreateGraphicsDevice(desc);
    std::vector<std::string> lines;
    // Other code may log in between, so only lines that start with the function's name are kept;
    // rfind with position 0 is a prefix test.
    for (GpuLogLine const& line : log.lines)
    {
        if (line.text.rfind("CreateGraphicsDevice:", 0) == 0)
            lines.push_back(line.text);
    }
    // Further lines with this prefix may follow, depending on how Vulkan fares, so only the first
    // two are fixed. They are checked before the skip below, which keeps the WebGPU half tested on
    // machines without Vulkan.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "CreateGraphicsDevice: WebGPU CreateBackend failed");
    EXPECT_EQ(lines[1], "CreateGraphicsDevice: WebGPU unavailable; using Vulkan instead");
    if (!made.HasValue())
        GTEST_SKIP() << "no Vulkan driver on this machine";
    EXPECT_EQ(made.Value()->Raw()->BackendType(), DeviceBackend::Vulkan);
}

} // namespace
} // namespace foundation::rhi::webgpu::testing
