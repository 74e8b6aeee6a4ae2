#pragma once
// The renderer fixture with what tests of the frame composer draw into: a
// colour target the composer leaves in CopySrc, a buffer it is copied out to,
// the renderer tests' camera and view settings pointing at the target.
#include "Foundation/Render/Frame/RenderFrame.h"
#include "Foundation/Render/Support/MeshRendererFixture.h"

#include <cstring>
#include <vector>

namespace foundation::render::testing
{

class ComposedFrameFixture : public MeshRendererTest
{
protected:
    void TearDown() override
    {
        if (device != nullptr)
        {
            device->DestroyBuffer(readback);
            device->DestroyTextureView(targetView);
            device->DestroyTexture(target);
        }
        MeshRendererTest::TearDown();
    }

    // The target, its readback buffer and the view set-up over it. The camera
    // is at z = 5 looking down -z over -2..2, reversed depth from 0.1 to 10.
    void MakeTarget(rhi::TextureFormat format, u32 width, u32 height, u32 texelBytes, Float4 clearColor)
    {
        m_width = width;
        m_height = height;
        m_texelBytes = texelBytes;
        rhi::TextureDesc desc;
        desc.format = format;
        desc.width = width;
        desc.height = height;
        desc.usage = rhi::TextureUsage::RenderTarget | rhi::TextureUsage::CopySrc;
        ASSERT_EQ(device->CreateTexture(desc, target), core::ErrorCode::Ok);
        ASSERT_EQ(device->CreateTextureView(target, rhi::TextureViewDesc{}, targetView), core::ErrorCode::Ok);
        rhi::BufferDesc buffer;
        buffer.size = u64(width) * height * texelBytes;
        buffer.usage = rhi::BufferUsage::CopyDst;
        buffer.memory = rhi::MemoryLocation::GpuToCpu;
        ASSERT_EQ(device->CreateBuffer(buffer, readback), core::ErrorCode::Ok);

        camera.view = Translation(0.0f, 0.0f, -5.0f);
        camera.position = {0.0f, 0.0f, 5.0f};
        camera.projection = Float4x4{};
        camera.projection(0, 0) = 0.5f;
        camera.projection(1, 1) = 0.5f;
        camera.projection(2, 2) = 1.0f / 9.9f;
        camera.projection(3, 2) = 10.0f / 9.9f;
        camera.projection(3, 3) = 1.0f;
        settings.clearColor = clearColor;
        settings.targetTexture = target;
        settings.initialState = rhi::ResourceState::Undefined;
        settings.finalState = rhi::ResourceState::CopySrc;
    }

    // Recorded after the frame ends, in the same encoder.
    void CopyTargetOut(rhi::CommandEncoder& encoder)
    {
        rhi::BufferTextureCopyRegion region;
        region.bytesPerRow = m_width * m_texelBytes;
        region.rowsPerImage = m_height;
        region.extent = {m_width, m_height, 1};
        encoder.CopyTextureToBuffer(target, readback, region);
    }

    // The copied target, once the submission that copied it has finished.
    template <typename T>
    void ReadTarget(std::vector<T>& out)
    {
        out.resize(u64(m_width) * m_height * m_texelBytes / sizeof(T));
        std::memcpy(out.data(), readback->Map(), out.size() * sizeof(T));
        readback->Unmap();
    }

    RendererRegistry registry;
    rhi::Texture* target = nullptr;
    rhi::TextureView* targetView = nullptr;
    rhi::Buffer* readback = nullptr;
    ViewCamera camera;
    ViewSettings settings;

private:
    u32 m_width = 0;
    u32 m_height = 0;
    u32 m_texelBytes = 0;
};

} // namespace foundation::render::testing
