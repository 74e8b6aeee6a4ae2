#pragma once
// Cooked-asset tests whose factories make GPU objects: the validated Vulkan
// device offered to the factories as a service, and one loader at a time,
// destroyed (with every product) before the device.
#include "Support/CookedAssets.h"
#include "Support/ValidatedVulkanDevice.h"

#include <initializer_list>
#include <memory>

namespace foundation::testing
{

using Modules = std::initializer_list<resource::ResourceModule const*>;

class GpuAssetTest : public CookedAssetTest
{
protected:
    void SetUp() override
    {
        CookedAssetTest::SetUp();
        std::string reason;
        if (!m_gpu.Open(reason))
            GTEST_SKIP() << reason;
        m_services.Add<rhi::Device>(m_gpu.device);
    }

    void TearDown() override
    {
        m_loader.reset();
        BeforeDeviceCloses();
        m_gpu.Close();
        CookedAssetTest::TearDown();
    }

    // What a derived fixture made on the device goes here.
    virtual void BeforeDeviceCloses() {}

    // A new loader over a database opened now: assets authored later are
    // not found by it.
    AssetLoader& Loader(Modules modules, core::TaskPool* pool = nullptr)
    {
        m_loader.reset();
        m_loader = std::make_unique<AssetLoader>(OpenDatabase(), modules, m_services, pool);
        return *m_loader;
    }

    ValidatedVulkanDevice m_gpu;
    resource::ResourceServiceTable m_services;
    std::unique_ptr<AssetLoader> m_loader;
};

} // namespace foundation::testing
