/*
 * Checks what the Vulkan back end reports about itself and how it reports trouble: adapter limits,
 * refused surfaces, the validation layer announcement and the error counters. Expected values come
 * straight from Vulkan structures or from exact log text. The tests that read output redirect the
 * log sink or standard error around the calls under test, then put it back before checking, so a
 * failed check cannot leave the redirection in place.
 */
#include "Foundation/Rhi/Log.h"
#include "VulkanTestSupport.h"

#include <string>
#include <vector>

#include <cstdio>
#include <cstdlib>

namespace foundation::rhi::vk::testing
{
namespace
{

using VkBackendTest = VulkanTest;

TEST_F(VkBackendTest, ListsTheAdapterWithItsNameTypeAndLimits)
{
    AdapterInfo const info = m_adapter->Info();
    // Printed so that a test log shows which device produced the results. The cast on the name and
    // the one to unsigned long long match the arguments to %s and %llu.
    std::printf("adapter: %s, type %u, vendor 0x%x, device 0x%x, maxTextureDimension2D %u, maxBindGroups %u, "
                "maxPushConstantSize %u, maxBufferSize %llu, timestampPeriodNs %u\n",
                reinterpret_cast<char const*>(info.name.Data()), u32(info.type), info.vendorId, info.deviceId,
                info.features.maxTextureDimension2D, info.features.maxBindGroups, info.features.maxPushConstantSize,
                static_cast<unsigned long long>(info.features.maxBufferSize), info.features.timestampPeriodNs);
    VkPhysicalDeviceProperties const& properties = m_adapter->properties();
    EXPECT_STREQ(reinterpret_cast<char const*>(info.name.Data()), properties.deviceName);
    EXPECT_EQ(info.vendorId, properties.vendorID);
    EXPECT_EQ(info.deviceId, properties.deviceID);
    // Only the CPU type is compared; other device types pass unchecked.
    if (properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU)
    {
        EXPECT_EQ(info.type, AdapterType::Cpu);
    }
    EXPECT_EQ(info.features.maxTextureDimension2D, properties.limits.maxImageDimension2D);
    EXPECT_EQ(info.features.maxBindGroups, properties.limits.maxBoundDescriptorSets);
    EXPECT_EQ(info.features.maxPushConstantSize, properties.limits.maxPushConstantsSize);
    EXPECT_EQ(info.features.maxComputeWorkgroupSizeZ, properties.limits.maxComputeWorkGroupSize[2]);
    // The buffer limit is the largest storage buffer range a descriptor can cover, not the largest
    // allocation.
    EXPECT_EQ(info.features.maxBufferSize, properties.limits.maxStorageBufferRange);
    EXPECT_EQ(info.features.minUniformBufferOffsetAlignment, properties.limits.minUniformBufferOffsetAlignment);
    EXPECT_EQ(info.features.pipelineStatistics, m_adapter->features().pipelineStatisticsQuery != VK_FALSE);
    // A family index is never negative when found, so this asks for some graphics queue family.
    EXPECT_EQ(m_adapter->findQueueFamily(QueueType::Graphics) >= 0, true);
}

TEST_F(VkBackendTest, CountsDescriptorIndexingOnlyWhenTheDeviceOffersItsFeatures)
{
    // Each structure needs its sType set and features12 must hang on pNext before the query,
    // because Vulkan fills only the structures it finds in the chain.
    VkPhysicalDeviceVulkan12Features features12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
    VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    features.pNext = &features12;
    vkGetPhysicalDeviceFeatures2(m_adapter->physicalDevice(), &features);
    // All eight features must be present; a device lacking just one, say runtimeDescriptorArray,
    // has to be reported as not offering descriptor indexing.
    bool const offered = features12.descriptorIndexing && features12.runtimeDescriptorArray &&
                         features12.descriptorBindingPartiallyBound &&
                         features12.descriptorBindingVariableDescriptorCount &&
                         features12.descriptorBindingSampledImageUpdateAfterBind &&
                         features12.descriptorBindingStorageBufferUpdateAfterBind &&
                         features12.shaderSampledImageArrayNonUniformIndexing &&
                         features12.shaderStorageBufferArrayNonUniformIndexing;
    // An API version of 1.2 or later alone does not count.
    ASSERT_GE(m_adapter->properties().apiVersion, u32(VK_API_VERSION_1_2));
    EXPECT_EQ(m_adapter->Info().features.descriptorIndexing, offered);
}

TEST_F(VkBackendTest, RefusesANullWindowHandle)
{
    // The out pointer starts as a non-null address that is never dereferenced, so finding null
    // afterwards proves that CreateSurface wrote it on failure.
    Surface* surface = reinterpret_cast<Surface*>(this);
    EXPECT_EQ(m_backend->CreateSurface(nullptr, surface), ErrorCode::InvalidArgument);
    EXPECT_EQ(surface, nullptr);
}

TEST_F(VkBackendTest, RefusesWindowSystemsThisSystemHasNoSurfacesFor)
{
    std::vector<std::string> messages;
    SetLogSink(KeepLogText, &messages);
    // Any non-null address will do as a window handle here; it gets the call past the null check
    // tested above and on to the platform choice.
    int window = 0;
    Surface* surface = reinterpret_cast<Surface*>(this);
    ErrorCode const win32 = m_backend->CreateSurface(&window, nullptr, surface, SurfacePlatform::Win32);
    Surface* cocoaSurface = reinterpret_cast<Surface*>(this);
    ErrorCode const cocoa = m_backend->CreateSurface(&window, nullptr, cocoaSurface, SurfacePlatform::Cocoa);
    // The sink holds a pointer to the local vector, so it is removed before the function can
    // return.
    SetLogSink(nullptr, nullptr);
    EXPECT_EQ(win32, ErrorCode::Unknown);
    EXPECT_EQ(surface, nullptr);
    EXPECT_EQ(cocoa, ErrorCode::Unknown);
    EXPECT_EQ(cocoaSurface, nullptr);
    // Each attempt logs the platform chosen and then the failure, with neither Wayland nor X11
    // tried as a fallback. Comparing whole vectors also rules out extra messages.
    std::vector<std::string> const expected = {
        "[RHI] Vulkan surface WSI: Win32 (from shell)",
        "VkBackend: surface creation failed (platform=1, tried wayland=0, x11=0)",
        "[RHI] Vulkan surface WSI: Cocoa (from shell)",
        "VkBackend: surface creation failed (platform=4, tried wayland=0, x11=0)",
    };
    EXPECT_EQ(messages, expected);
}

TEST_F(VkBackendTest, AnnouncesTheValidationLayerStateOnStandardError)
{
    ::testing::internal::CaptureStderr();
    Backend* backend = nullptr;
    VkBackendDesc desc;
    desc.validation = ValidationRequested();
    ErrorCode const result = CreateBackend(desc, backend, core::DefaultAllocator());
    std::string const text = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(result, ErrorCode::Ok);
    // The text is already captured, so this second back end can go before the checks on it.
    backend->Destroy();
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with that prefix. The DISABLED form includes the line end, while the ENABLED form lets more
    // follow on the same line.
    if (desc.validation)
        EXPECT_EQ(text.rfind("[Vulkan] validation layers: ENABLED", 0), 0u) << text;
    else
        EXPECT_EQ(text.rfind("[Vulkan] validation layers: DISABLED\n", 0), 0u) << text;
}

// One log call as the sink saw it, with the severity flag kept beside the text.
struct SeenMessage
{
    bool error;
    std::string text;
};

// Log sink whose context is a vector of SeenMessage; the text is copied into a std::string, so it
// outlives the call.
bool KeepSeverity(void* context, bool error, char const* message)
{
    static_cast<std::vector<SeenMessage>*>(context)->push_back({error, message});
    return true;
}

// The layer's messages reach the back end's messenger the way a real error
// would: errors and warnings are counted apart, and the counters are what
// fail validated tests.
TEST_F(VkBackendTest, CountsValidationErrorsAndReportsWarningsOnStandardError)
{
    if (!ValidationRequested())
        GTEST_SKIP() << "runs only with the validation layer on";
    // This is an extension function, so its address has to be asked from the instance; it is null
    // if the instance lacks the debug utils extension.
    auto submit = reinterpret_cast<PFN_vkSubmitDebugUtilsMessageEXT>(
        vkGetInstanceProcAddr(m_adapter->instance(), "vkSubmitDebugUtilsMessageEXT"));
    ASSERT_NE(submit, nullptr);
    std::vector<SeenMessage> logged;
    SetLogSink(KeepSeverity, &logged);
    ::testing::internal::CaptureStderr();
    // The counters run on across tests, so only the difference from these starting values means
    // anything.
    u32 const before = ValidationErrorCount();
    u32 const warningsBefore = ValidationWarningCount();
    struct Case
    {
        VkDebugUtilsMessageSeverityFlagBitsEXT severity;
        char const* text;
    };
    Case const cases[] = {
        {VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT, "probe error"},
        {VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT, "probe warning"},
        {VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT, "probe information"},
    };
    for (Case const& c : cases)
    {
        VkDebugUtilsMessengerCallbackDataEXT data{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CALLBACK_DATA_EXT};
        data.pMessageIdName = "probe";
        data.pMessage = c.text;
        // The counters are read right after the loop, which relies on the messenger being called
        // before submit returns.
        submit(m_adapter->instance(), c.severity, VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT, &data);
    }
    u32 const after = ValidationErrorCount();
    u32 const warningsAfter = ValidationWarningCount();
    std::string const text = ::testing::internal::GetCapturedStderr();
    SetLogSink(nullptr, nullptr);
    // The injected messages are not a fault of this test.
    m_errorsBefore = after;
    // Both baselines move up before the size assertion below, which could leave the function early
    // and let the probes count against the fixture.
    m_warningsBefore = warningsAfter;

    // Three messages go in, yet each counter rises by just one: the information message belongs to
    // neither.
    EXPECT_EQ(after, before + 1);
    EXPECT_EQ(warningsAfter, warningsBefore + 1);
    EXPECT_NE(text.find("[Vulkan ERROR] probe error\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Vulkan WARN] probe warning\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("probe information"), std::string::npos) << text;
    // Two entries, not three, show that the information message does not reach the sink either;
    // the assertion also guards the indexing below.
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_TRUE(logged[0].error);
    // The sink receives the same text as standard error but without the line end.
    EXPECT_EQ(logged[0].text, "[Vulkan ERROR] probe error");
    EXPECT_FALSE(logged[1].error);
    EXPECT_EQ(logged[1].text, "[Vulkan WARN] probe warning");
}

} // namespace
} // namespace foundation::rhi::vk::testing
