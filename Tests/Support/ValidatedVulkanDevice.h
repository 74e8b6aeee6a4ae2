#pragma once
// A real Vulkan device (lavapipe in CI) with the Khronos validation layer on,
// for tests that make GPU objects through the GPU interface: Close fails the
// test on any validation error or warning reported while the device lived.
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/Vulkan/VkBackend.h"

#include <gtest/gtest.h>
#include <string>

namespace foundation::testing
{

class ValidatedVulkanDevice
{
public:
    // False, with the reason, when the machine has no Vulkan device.
    bool Open(std::string& reason)
    {
        rhi::vk::VkBackendDesc desc;
        desc.validation = true;
        if (rhi::vk::CreateBackend(desc, m_backend, core::DefaultAllocator()) != core::ErrorCode::Ok)
        {
            reason = "no Vulkan instance on this machine (vkCreateInstance failed)";
            return false;
        }
        core::Span<rhi::Adapter* const> const adapters = m_backend->EnumerateAdapters();
        if (adapters.Size() == 0)
        {
            reason = "the Vulkan loader lists no physical device";
            return false;
        }
        m_errors = rhi::vk::ValidationErrorCount();
        m_warnings = rhi::vk::ValidationWarningCount();
        if (adapters[0]->CreateDevice(rhi::DeviceDesc{}, device) != core::ErrorCode::Ok)
        {
            reason = "the Vulkan device could not be made";
            return false;
        }
        return true;
    }

    // Every object the test made must be gone before.
    void Close()
    {
        if (device != nullptr)
        {
            device->WaitIdle();
            device->Destroy();
            device = nullptr;
        }
        if (m_backend != nullptr)
        {
            m_backend->Destroy();
            m_backend = nullptr;
            EXPECT_EQ(rhi::vk::ValidationErrorCount(), m_errors) << "the validation layer reported errors";
            EXPECT_EQ(rhi::vk::ValidationWarningCount(), m_warnings) << "the validation layer reported warnings";
        }
    }

    rhi::Device* device = nullptr;

private:
    rhi::Backend* m_backend = nullptr;
    rhi::u32 m_errors = 0;
    rhi::u32 m_warnings = 0;
};

} // namespace foundation::testing
