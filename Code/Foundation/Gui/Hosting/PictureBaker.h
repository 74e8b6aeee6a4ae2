#pragma once
// SVG pictures rendered once at the pixel size they are shown at: small
// pictures packed into shared atlas pages, box skins into textures of their
// own. The vector renderers that draw the GUI are told about every baked
// texture; a picture is not ready until the next Record has baked it.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Gui/Hosting/AtlasPacker.h"
#include "Foundation/Gui/Nodes/PictureBaker.h"
#include "Foundation/Image/ImageData.h"
#include "Foundation/Vg/Renderer/Renderer.h"
#include "Foundation/Vg/Svg/Types.h"

namespace foundation::fonts
{
class IFontService;
}

namespace foundation::vg
{
class VGContext;
}

namespace foundation::gui
{

struct PictureBakerSetup
{
    rhi::ShaderModule* vertex = nullptr;
    rhi::ShaderModule* pixel = nullptr;
    rhi::ShaderModule* gradRadial = nullptr;
    rhi::ShaderModule* gradConic = nullptr;
    rhi::ShaderModule* distanceField = nullptr;
    rhi::TextureFormat format = rhi::TextureFormat::RGBA8UnormSrgb;
    vg::renderer::VGBlendSpace blendSpace = vg::renderer::VGBlendSpace::Linear;
    u32 framesInFlight = 1;
};

class GpuPictureBaker final : public IPictureBaker
{
public:
    static constexpr u32 kAtlasPageSize = 1024;
    static constexpr u32 kAtlasMaxPicture = 128;
    static constexpr u32 kMaxPages = 4;
    // Records a picture may go unasked for before it is dropped.
    static constexpr u64 kIdleRecords = 600;
    // Unasked-for atlas pictures a repack drops.
    static constexpr u64 kRepackIdleRecords = 60;

    struct Entry
    {
        // The asker's document; it may be gone by the time the picture is baked.
        vg::svg::SVGDocument const* document = nullptr;
        u32 width = 0;
        u32 height = 0;
        u64 lastUsed = 0;
        // The key under which the texture is registered with the renderers.
        core::UniquePtr<image::ImageDataRef> image;
        rhi::Texture* texture = nullptr;
        // Set: baked.
        rhi::TextureView* view = nullptr;
        // The other of the sRGB and UNORM views, for renderers of the other blend space.
        rhi::TextureView* twinView = nullptr;
        // The document as it was first asked for: what is baked, and what a
        // later asker at the same address must match, path instances included.
        vg::svg::SVGDocument copy;
        core::Array<u64> pathIds;
    };

    struct AtlasPage
    {
        explicit AtlasPage(core::IAllocator& allocator);

        ShelfPacker packer;
        core::UniquePtr<image::ImageDataRef> image;
        rhi::Texture* texture = nullptr;
        rhi::TextureView* view = nullptr;
        rhi::TextureView* twinView = nullptr;
        bool clearNext = true;
    };

    struct AtlasEntry
    {
        // As in Entry: the asker's document, and the copy that is baked.
        vg::svg::SVGDocument const* document = nullptr;
        u32 width = 0;
        u32 height = 0;
        bool tinted = false;
        u64 lastUsed = 0;
        u64 page = 0;
        u32 x = 0;
        u32 y = 0;
        bool baked = false;
        vg::svg::SVGDocument copy;
        core::Array<u64> pathIds;
    };

    GpuPictureBaker(core::IAllocator& allocator, rhi::Device& device, fonts::IFontService* fonts);
    ~GpuPictureBaker() override;
    GpuPictureBaker(GpuPictureBaker const&) = delete;
    GpuPictureBaker& operator=(GpuPictureBaker const&) = delete;

    // 0 on success, 2 without the "vg" pair, else the renderer's error.
    int Initialize(PictureBakerSetup const& setup);
    bool IsInitialized() const noexcept { return m_renderer.IsInitialized(); }
    void SetFontService(fonts::IFontService* fonts);

    void AddTarget(vg::renderer::VGRenderer& renderer);
    void RemoveTarget(vg::renderer::VGRenderer& renderer);
    core::usize TargetCount() const noexcept { return m_targets.Size(); }

    Region AtlasRegion(vg::svg::SVGDocument const& document, u32 width, u32 height, bool tinted) override;
    image::ImageData const* Baked(vg::svg::SVGDocument const& document, u32 width, u32 height) override;
    u64 Generation() const override { return m_generation; }

    // Evicts what went unasked for, then records every pending bake; true
    // when something was baked.
    bool Record(rhi::CommandEncoder& encoder, int frameSlot);

    core::usize BakeCount() const noexcept { return m_entries.Size(); }
    core::usize AtlasPictureCount() const noexcept { return m_atlasEntries.Size(); }
    core::usize AtlasPageCount() const noexcept { return m_pages.Size(); }
    u64 Clock() const noexcept { return m_clock; }
    // Repacks run so far, at most one between two Record calls.
    u64 Repacks() const noexcept { return m_repacks; }
    core::Array<core::UniquePtr<Entry>> const& Entries() const noexcept { return m_entries; }
    core::Array<core::UniquePtr<AtlasPage>> const& Pages() const noexcept { return m_pages; }
    rhi::TextureFormat Format() const noexcept { return m_format; }

    // Does not wait for the GPU: the owner makes the device idle first.
    void Dispose();

private:
    bool Place(AtlasEntry& entry);
    bool PackAnew();
    bool Bake(rhi::CommandEncoder& encoder, int frameSlot, Entry& entry);
    bool BakePage(rhi::CommandEncoder& encoder, int frameSlot, u64 page);
    bool MakeTarget(u32 width, u32 height, char8_t const* label, rhi::Texture*& texture, rhi::TextureView*& view,
                    rhi::TextureView*& twinView);
    // The view a renderer samples: decoded to linear light for one that
    // blends in it, the stored bytes for one that blends encoded values.
    rhi::TextureView* ViewFor(vg::renderer::VGRenderer const& target, rhi::TextureView* view,
                              rhi::TextureView* twinView) const;
    void Register(image::ImageData const* image, rhi::TextureView* view, rhi::TextureView* twinView);
    void Unregister(image::ImageData const* image);
    void Release(Entry& entry);
    void Release(AtlasPage& page);

    core::IAllocator& m_allocator;
    rhi::Device* m_device;
    vg::renderer::VGRenderer m_renderer;
    core::UniquePtr<vg::VGContext> m_context;
    rhi::TextureFormat m_format = rhi::TextureFormat::RGBA8UnormSrgb;
    core::Array<vg::renderer::VGRenderer*> m_targets;
    core::Array<core::UniquePtr<Entry>> m_entries;
    core::Array<core::UniquePtr<AtlasPage>> m_pages;
    core::Array<core::UniquePtr<AtlasEntry>> m_atlasEntries;
    bool m_repacked = false;
    u64 m_clock = 0;
    u64 m_generation = 0;
    u64 m_repacks = 0;
};

} // namespace foundation::gui
