#pragma once
// A WebGPU back end over the fake implementation, its first adapter's device
// and the GPU log of the test.
#include "Foundation/Graphics/GpuLogCollector.h"
#include "Foundation/Rhi/WebGpu/Support/FakeWebGpu.h"
#include "Foundation/Rhi/WebGpu/WebGpuBackend.h"
#include "Foundation/Rhi/WebGpu/WebGpuDevice.h"
#include "Foundation/Rhi/WebGpu/WebGpuSurface.h"
#include "Support/BuiltFiles.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::rhi::webgpu::testing
{

using graphics::testing::GpuLogCollector;
using graphics::testing::GpuLogLine;

inline StringView FakeLibrary()
{
    char const* const path = ::foundation::testing::BuiltFile(QUORAVEL_FAKE_WEBGPU);
    return StringView(reinterpret_cast<char8_t const*>(path), std::strlen(path));
}

class WebGpuTest : public ::testing::Test
{
protected:
    WebGpuTest()
    {
        FakeWebGpu().Reset();
        FakeWebGpu().adapters.push_back(FakeAdapter{});
    }

    ~WebGpuTest() override
    {
        if (device != nullptr)
            device->Destroy();
        if (backend != nullptr)
            backend->Destroy();
        FakeWebGpu().Reset();
    }

    // The back end over the adapters set up so far; false when it fails.
    bool MakeBackend()
    {
        WebGpuBackendDesc desc;
        desc.libraryPath = FakeLibrary();
        return CreateBackend(desc, backend, core::DefaultAllocator()) == 0;
    }

    // The back end and a device on its first adapter.
    void MakeDevice()
    {
        ASSERT_TRUE(MakeBackend());
        ASSERT_FALSE(backend->EnumerateAdapters().IsEmpty());
        Device* made = nullptr;
        ASSERT_EQ(backend->EnumerateAdapters()[0]->CreateDevice(DeviceDesc{}, made), ErrorCode::Ok);
        device = static_cast<WebGpuDevice*>(made);
    }

    WebGpuBuffer* MakeBuffer(u64 size, MemoryLocation memory = MemoryLocation::GpuOnly,
                             BufferUsage usage = BufferUsage::Uniform | BufferUsage::CopyDst)
    {
        BufferDesc desc;
        desc.size = size;
        desc.memory = memory;
        desc.usage = usage;
        Buffer* buffer = nullptr;
        EXPECT_EQ(device->CreateBuffer(desc, buffer), ErrorCode::Ok);
        return static_cast<WebGpuBuffer*>(buffer);
    }

    void Destroy(WebGpuBuffer* buffer)
    {
        Buffer* base = buffer;
        device->DestroyBuffer(base);
    }

    // Runs the callbacks waiting for an event pump.
    void Pump() { device->Api()->wgpuInstanceProcessEvents(device->Instance()); }

    std::vector<std::string> Texts(bool errors) const
    {
        std::vector<std::string> texts;
        for (GpuLogLine const& line : log.lines)
        {
            if (line.isError == errors)
                texts.push_back(line.text);
        }
        return texts;
    }

    GpuLogCollector log;
    Backend* backend = nullptr;
    WebGpuDevice* device = nullptr;
};

} // namespace foundation::rhi::webgpu::testing
