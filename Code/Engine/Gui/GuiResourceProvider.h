#pragma once
// The game GUI's images, texts and SVG pictures, named by asset GUID and found
// through the resource manager. Images are not copied: a pixel-less record of
// the texture's size stands for it, and the texture sink tells the pass
// renderer which view draws it. Pointers handed out stay valid until the
// provider goes (replaced ones are retired, not freed).
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Gui/Nodes/ResourceProvider.h"

namespace foundation::content
{
class Instance;
}

namespace foundation::resource
{
class ResourceManager;
}

namespace foundation::rhi
{
class TextureView;
}

namespace engine::gui
{

namespace core = foundation::core;

class GuiResourceProvider final : public foundation::gui::IResourceProvider
{
public:
    using TextureSink = core::Function<void(foundation::image::ImageData const*, foundation::rhi::TextureView*)>;
    struct State;

    explicit GuiResourceProvider(core::IAllocator& allocator);
    ~GuiResourceProvider() override;

    // The 36-character form, or the same in braces; the nil GUID fails.
    static bool ParseGuid(core::StringView name, core::Guid& out);

    // A new manager starts with empty lists; every record handed out stays valid.
    void SetResourceManager(foundation::resource::ResourceManager* manager);
    foundation::resource::ResourceManager* GetResourceManager() const;
    // The new sink hears of every announced image at once.
    void SetTextureSink(TextureSink sink);

    foundation::image::ImageData const* LoadImage(core::StringView name) override;
    bool LoadText(core::StringView name, core::String& out) override;
    foundation::vg::svg::SVGDocument const* LoadSvg(core::StringView name) override;
    // "'UI/Hud' (<guid>, file 'UI/Hud.rasset')" for an asset's id, as the
    // resource manager names it.
    core::String NameOf(core::StringView name) override;

    // Refreshes every image and picture; true when a text's object changed.
    bool Poll();
    bool TakeImagesArrived()
    {
        bool const arrived = m_imagesArrived;
        m_imagesArrived = false;
        return arrived;
    }
    // Entries made so far, one per name asked for.
    core::usize ImageCount() const;
    core::usize TextCount() const;
    core::usize PictureCount() const;

private:
    core::UniquePtr<State> m_state;
    bool m_imagesArrived = false;
};

} // namespace engine::gui
