#pragma once
// Where the GUI gets the images, texts and SVG documents that sheets and
// widgets name. Hosts implement the three loaders; SVG data URLs written
// inline are decoded, parsed and cached here, once each.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::image
{
class ImageData;
}

namespace foundation::vg::svg
{
class SVGDocument;
}

namespace foundation::gui
{

class IResourceProvider
{
public:
    struct InlineSvg
    {
        core::String url;
        // Null when the URL did not decode or parse; failures are kept too.
        vg::svg::SVGDocument* document = nullptr;
    };

    explicit IResourceProvider(core::IAllocator& allocator);
    virtual ~IResourceProvider();
    IResourceProvider(IResourceProvider const&) = delete;
    IResourceProvider& operator=(IResourceProvider const&) = delete;
    // Owners destroy providers in place; deleting through this type traps.
    static void operator delete(void* memory);

    // Owned by the provider; null when unknown.
    virtual image::ImageData const* LoadImage(core::StringView name) = 0;
    virtual bool LoadText(core::StringView name, core::String& out) = 0;
    virtual vg::svg::SVGDocument const* LoadSvg(core::StringView name) = 0;
    // How a log line names what a loader was given `name` for: the name in
    // quotes unless the host knows more of it.
    virtual core::String NameOf(core::StringView name);

    // An SVG data URL is decoded here; any other name goes to LoadSvg. The
    // document lives as long as the provider.
    vg::svg::SVGDocument const* Svg(core::StringView name);

private:
    core::IAllocator* m_allocator;
    core::Array<InlineSvg> m_inlineSvgs;
};

// The payload of an SVG data URL, percent-decoded, and base64-decoded when
// the header ends in ";base64". False for anything else or a bad payload.
bool DecodeSvgDataUrl(core::StringView url, core::String& out);

} // namespace foundation::gui
