/*
 * Checks what a Vulkan device reports about itself: queues, sample counts, query sizes, memory
 * budget, formats and optional features. Most tests use the shared fixture's default device, while
 * two derived fixtures override the device description to ask for more queues or for every
 * optional feature. Expected values often come from the adapter, so the tests hold on different
 * hardware. The rule that a feature is on only when both requested and offered is tested on plain
 * structs, without a device.
 */
#include "VulkanTestSupport.h"

namespace foundation::rhi::vk::testing
{
namespace
{

using VkDeviceTest = VulkanTest;

TEST_F(VkDeviceTest, CreatesExactlyTheQueuesAskedFor)
{
    EXPECT_EQ(m_device->GetQueueCount(QueueType::Graphics), 1u);
    EXPECT_NE(m_device->GetQueue(QueueType::Graphics, 0), nullptr);
    // Asking past the count gives null rather than a wrapped or clamped queue; compute, with a
    // count of zero, gives null even at index 0.
    EXPECT_EQ(m_device->GetQueue(QueueType::Graphics, 1), nullptr);
    EXPECT_EQ(m_device->GetQueueCount(QueueType::Compute), 0u);
    EXPECT_EQ(m_device->GetQueue(QueueType::Compute, 0), nullptr);
    EXPECT_EQ(m_device->GetQueue(QueueType::Graphics, 0)->Type(), QueueType::Graphics);
    EXPECT_EQ(m_device->DeviceValue(), 2u);
    EXPECT_EQ(m_device->PreferredShaderFormat(), ShaderFormat::SpirV);
    EXPECT_FALSE(m_device->NeedsClipSpaceYFlip());
}

class VkDeviceAskingForOneQueueOfEachType : public VulkanTest
{
protected:
    // One queue per type makes all three compete for the same family on hardware that has a single
    // universal one.
    DeviceDesc deviceDesc() const override
    {
        DeviceDesc desc;
        desc.graphicsQueueCount = 1;
        desc.computeQueueCount = 1;
        desc.transferQueueCount = 1;
        return desc;
    }
};

// Types served by one family share its queues: graphics first, then compute,
// then transfer, never more than the family has.
TEST_F(VkDeviceAskingForOneQueueOfEachType, SharesAFamilyUpToItsQueueCount)
{
    // The sharing rule can be seen only when one family serves all three types, so other layouts
    // skip.
    i32 const graphics = m_adapter->findQueueFamily(QueueType::Graphics);
    if (m_adapter->findQueueFamily(QueueType::Compute) != graphics ||
        m_adapter->findQueueFamily(QueueType::Transfer) != graphics)
        GTEST_SKIP() << "this device has separate compute or transfer families";
    u32 const available = m_adapter->queueFamilies()[usize(graphics)].queueCount;
    EXPECT_EQ(m_device->GetQueueCount(QueueType::Graphics), 1u);
    // With two queues in the family, compute gets the second and transfer gets none; with one,
    // both get none. A shortfall lowers the count and does not fail device creation.
    EXPECT_EQ(m_device->GetQueueCount(QueueType::Compute), available >= 2 ? 1u : 0u);
    EXPECT_EQ(m_device->GetQueueCount(QueueType::Transfer), available >= 3 ? 1u : 0u);
    if (available >= 2)
    {
        // Sharing a family must not mean sharing a queue: the two types get different objects.
        EXPECT_NE(m_device->GetQueue(QueueType::Compute, 0), m_device->GetQueue(QueueType::Graphics, 0));
    }
}

TEST_F(VkDeviceTest, AnswersSampleCountsOnlyUpToFour)
{
    // Zero is accepted just like one. Three is not a power of two, and 8 and 16 are refused
    // whatever the hardware could do.
    EXPECT_TRUE(m_device->SupportsSampleCount(0));
    EXPECT_TRUE(m_device->SupportsSampleCount(1));
    EXPECT_FALSE(m_device->SupportsSampleCount(3));
    EXPECT_FALSE(m_device->SupportsSampleCount(8));
    EXPECT_FALSE(m_device->SupportsSampleCount(16));
    u32 const maximum = m_device->MaxColorDepthSampleCount();
    EXPECT_TRUE(maximum == 1 || maximum == 2 || maximum == 4);
    // The reported maximum must itself pass the support check, which keeps the two queries in
    // agreement.
    EXPECT_TRUE(m_device->SupportsSampleCount(maximum));
}

TEST_F(VkDeviceTest, ReportsQuerySizesAndDecodesStatistics)
{
    EXPECT_EQ(m_device->QueryResultSize(QueryType::Timestamp), 8u);
    EXPECT_EQ(m_device->QueryResultSize(QueryType::Occlusion), 8u);
    bool const statistics = m_device->EnabledFeatures().pipelineStatistics;
    // Six 64-bit counters make 6 * 8 = 48 bytes. Without the feature the size is zero, which tells
    // callers that there is nothing to read back.
    EXPECT_EQ(m_device->QueryResultSize(QueryType::PipelineStatistics), statistics ? 48u : 0u);
    // Distinct values reveal a counter read from the wrong slot: the first must arrive as 1 and
    // the last as 6. With the feature off, the decoder must return zeros even for this data.
    u64 const values[6] = {1, 2, 3, 4, 5, 6};
    PipelineStatistics const decoded = m_device->DecodePipelineStatistics(values);
    EXPECT_EQ(decoded.inputAssemblyVertices, statistics ? 1u : 0u);
    EXPECT_EQ(decoded.computeShaderInvocations, statistics ? 6u : 0u);
    // Null input must decode to zeros and not be read.
    EXPECT_EQ(m_device->DecodePipelineStatistics(nullptr).fragmentShaderInvocations, 0u);
}

TEST_F(VkDeviceTest, LeavesTheBudgetUntouchedWithoutTheBudgetExtension)
{
    // Arbitrary marker values; finding them unchanged afterwards shows that a failed query wrote
    // to neither output.
    u64 budget = 77;
    u64 usage = 88;
    bool const known = m_device->MemoryBudget(budget, usage);
    EXPECT_EQ(known, m_adapter->memoryBudget);
    if (!known)
    {
        EXPECT_EQ(budget, 77u);
        EXPECT_EQ(usage, 88u);
    }
    else
    {
        EXPECT_GT(budget, 0u);
    }
}

TEST_F(VkDeviceTest, ReportsFormatSupportFromTheDevice)
{
    FormatSupport const rgba = m_device->GetFormatSupport(TextureFormat::RGBA8Unorm);
    EXPECT_TRUE(HasAny(rgba, FormatSupport::Sampled));
    EXPECT_TRUE(HasAny(rgba, FormatSupport::RenderTarget));
    EXPECT_FALSE(HasAny(rgba, FormatSupport::DepthStencil));
    EXPECT_TRUE(HasAny(m_device->GetFormatSupport(TextureFormat::Depth32Float), FormatSupport::DepthStencil));
    // A format with no Vulkan counterpart reports no support at all.
    EXPECT_EQ(m_device->GetFormatSupport(TextureFormat::Undefined), FormatSupport::None);
}

TEST_F(VkDeviceTest, RefusesTheExtensionsItDidNotEnable)
{
    // The dummy pointers are non-null and never dereferenced, so the null checks show that each
    // refused call cleared its output.
    MeshPipeline* mesh = reinterpret_cast<MeshPipeline*>(this);
    EXPECT_EQ(m_device->CreateMeshPipeline(MeshPipelineDesc{}, mesh), ErrorCode::NotSupported);
    EXPECT_EQ(mesh, nullptr);
    AccelStruct* accel = reinterpret_cast<AccelStruct*>(this);
    EXPECT_EQ(m_device->CreateAccelStruct(AccelStructDesc{}, accel), ErrorCode::NotSupported);
    EXPECT_EQ(accel, nullptr);
}

TEST_F(VkDeviceTest, WaitsIdle)
{
    EXPECT_EQ(m_device->WaitIdle(), 0);
    EXPECT_FALSE(m_device->IsLost());
}

// Runs without a device: lavapipe offers none of the optional features, so a
// device there cannot show one left off.
TEST(EnabledDeviceFeatures, ReportsAnOptionalFeatureOnlyWhenAskedForAndOffered)
{
    // Stands in for an adapter that has everything; the loop works on a copy, so one row cannot
    // affect the next.
    AdapterInfo::Features offered;
    offered.descriptorIndexing = true;
    offered.meshShader = true;
    offered.rayTracing = true;
    offered.maxMeshOutputVertices = 256;
    offered.maxTaskWorkgroupInvocations = 128;
    offered.maxTextureDimension2D = 8192;
    offered.pipelineStatistics = true;
    struct Case
    {
        bool offeredToo;
        bool descriptorIndexing;
        bool meshShader;
        bool rayTracing;
    };
    // The rows ask for nothing, for each feature alone and for all three. The last asks for all
    // three from an adapter that offers none of them.
    Case const cases[] = {
        {true, false, false, false}, {true, true, false, false}, {true, false, true, false},
        {true, false, false, true},  {true, true, true, true},    {false, true, true, true},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "offered " << c.offeredToo << ", asked " << c.descriptorIndexing
                                          << c.meshShader << c.rayTracing);
        AdapterInfo::Features adapter = offered;
        // Only the three flags are cleared; the mesh limits stay at 256 and 128. The last row thus
        // shows that those limits follow the enabled flag and are not simply copied from the
        // adapter.
        if (!c.offeredToo)
        {
            adapter.descriptorIndexing = false;
            adapter.meshShader = false;
            adapter.rayTracing = false;
        }
        AdapterInfo::Features requested;
        requested.descriptorIndexing = c.descriptorIndexing;
        requested.meshShader = c.meshShader;
        requested.rayTracing = c.rayTracing;
        AdapterInfo::Features const enabled = enabledDeviceFeatures(adapter, requested);
        EXPECT_EQ(enabled.descriptorIndexing, c.offeredToo && c.descriptorIndexing);
        EXPECT_EQ(enabled.meshShader, c.offeredToo && c.meshShader);
        EXPECT_EQ(enabled.rayTracing, c.offeredToo && c.rayTracing);
        bool const mesh = c.offeredToo && c.meshShader;
        // Mesh limits are zero unless the mesh feature is on, so a caller cannot take a limit as a
        // sign of support.
        EXPECT_EQ(enabled.maxMeshOutputVertices, mesh ? 256u : 0u);
        EXPECT_EQ(enabled.maxTaskWorkgroupInvocations, mesh ? 128u : 0u);
        // Core features and limits are what the adapter has.
        EXPECT_EQ(enabled.maxTextureDimension2D, 8192u);
        // Reported although the request never sets it, unlike the three optional features.
        EXPECT_TRUE(enabled.pipelineStatistics);
    }
}

class VkDeviceAskingForEverything : public VulkanTest
{
protected:
    // Requests all three optional features, so whatever ends up disabled was not offered by the
    // adapter.
    DeviceDesc deviceDesc() const override
    {
        DeviceDesc desc;
        desc.features.descriptorIndexing = true;
        desc.features.meshShader = true;
        desc.features.rayTracing = true;
        return desc;
    }
};

TEST_F(VkDeviceAskingForEverything, ReportsOnlyTheFeaturesItEnabled)
{
    AdapterInfo::Features const& enabled = m_device->EnabledFeatures();
    // Since everything was requested, the enabled set must equal what the adapter offers, flag by
    // flag.
    EXPECT_EQ(enabled.descriptorIndexing, m_adapter->descriptorIndexing);
    EXPECT_EQ(enabled.meshShader, m_adapter->meshShader);
    EXPECT_EQ(enabled.rayTracing, m_adapter->rayTracing);
    EXPECT_EQ(m_device->descriptorIndexingEnabled(), enabled.descriptorIndexing);

    // Acceleration structures exist exactly when ray tracing was enabled.
    AccelStructDesc desc;
    desc.type = AccelStructType::TopLevel;
    AccelStruct* accel = reinterpret_cast<AccelStruct*>(this);
    ErrorCode const made = m_device->CreateAccelStruct(desc, accel);
    if (!enabled.rayTracing)
    {
        EXPECT_EQ(made, ErrorCode::NotSupported);
        EXPECT_EQ(accel, nullptr);
        // Nothing was created on this path, so there is nothing to destroy.
        return;
    }
    ASSERT_EQ(made, ErrorCode::Ok);
    EXPECT_EQ(accel->Type(), u32(AccelStructType::TopLevel));
    // A zero device address would mean that the structure cannot be referenced from the GPU.
    EXPECT_NE(accel->DeviceAddress(), 0u);
    EXPECT_GT(m_device->rayTracingProperties().shaderGroupHandleSize, 0u);
    m_device->DestroyAccelStruct(accel);
    EXPECT_EQ(accel, nullptr);
}

TEST_F(VkDeviceTest, ReportsNoOptionalFeatureItWasNotAskedFor)
{
    // Runs on the default device, the counterpart of the fixture that asks for everything:
    // hardware support alone must not turn a feature on.
    AdapterInfo::Features const& enabled = m_device->EnabledFeatures();
    EXPECT_FALSE(enabled.descriptorIndexing);
    EXPECT_FALSE(enabled.meshShader);
    EXPECT_FALSE(enabled.rayTracing);
    EXPECT_EQ(enabled.maxMeshOutputVertices, 0u);
    // Core features are all turned on, so the device reports what the adapter has.
    EXPECT_EQ(enabled.maxTextureDimension2D, m_adapter->properties().limits.maxImageDimension2D);
}

} // namespace
} // namespace foundation::rhi::vk::testing
