/*
 * Each image or SVG request is logged, looked up in a map by name, and read from the folder only
 * on a miss. The maps own the results and callers get raw pointers, which stay valid as long as
 * the provider lives because no entry is replaced or erased. Failures are not stored, so asking
 * again reads the file again.
 */
#pragma once
// A resource provider over a folder, as a game's GUI finds its pictures:
// PNG files decode to RGBA images and SVG files parse to documents, each
// once; the names asked for are kept.
#include "Foundation/Gui/GuiTestSupport.h"
#include "Foundation/Gui/Nodes/ResourceProvider.h"
#include "Foundation/Image/DecodedPng.h"
#include "Foundation/Image/Image.h"
#include "Foundation/Vg/Svg/Loader.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace foundation::gui::testing
{

class FolderResources final : public IResourceProvider
{
public:
    explicit FolderResources(std::filesystem::path folder)
        : IResourceProvider(core::DefaultAllocator()), m_folder(std::move(folder))
    {
    }

    image::ImageData const* LoadImage(core::StringView name) override
    {
        std::string const key = Text(name);
        // Logged before the lookup, so repeats and failures count too: asking twice for one good
        // picture gives two entries but one decode.
        imagesAsked.push_back(key);
        if (auto found = m_images.find(key); found != m_images.end())
            return found->second.get();
        foundation::testing::DecodedPng const png = foundation::testing::DecodePng((m_folder / key).string());
        // The pixels are passed on below as RGBA8 with no conversion, so a three-channel PNG gives
        // null, just like an unreadable one.
        if (!png.loaded || png.channels != 4)
            return nullptr;
        auto made = std::make_unique<image::Image>(
            static_cast<core::u32>(png.width), static_cast<core::u32>(png.height), image::PixelFormat::RGBA8,
            core::Span<core::u8 const>(png.pixels.data(), png.pixels.size()));
        return (m_images[key] = std::move(made)).get();
    }
    // Neither logged nor cached; out is left untouched when the file cannot be opened.
    bool LoadText(core::StringView name, core::String& out) override
    {
        // Binary mode keeps line endings as they are on disk.
        std::ifstream file(m_folder / Text(name), std::ios::binary);
        if (!file)
            return false;
        std::stringstream text;
        text << file.rdbuf();
        out = core::String(View(text.str()));
        return true;
    }
    vg::svg::SVGDocument const* LoadSvg(core::StringView name) override
    {
        std::string const key = Text(name);
        svgsAsked.push_back(key);
        if (auto found = m_svgs.find(key); found != m_svgs.end())
            return found->second.get();
        core::String text;
        if (!LoadText(name, text))
            return nullptr;
        auto loaded = vg::svg::SVGLoader::Load(text);
        if (!loaded)
            return nullptr;
        auto made = std::make_unique<vg::svg::SVGDocument>(std::move(loaded.Value()));
        // The map holds pointers, so documents handed out earlier do not move as it grows.
        return (m_svgs[key] = std::move(made)).get();
    }

    std::vector<std::string> imagesAsked;
    std::vector<std::string> svgsAsked;

private:
    std::filesystem::path m_folder;
    std::map<std::string, std::unique_ptr<image::Image>> m_images;
    std::map<std::string, std::unique_ptr<vg::svg::SVGDocument>> m_svgs;
};

} // namespace foundation::gui::testing
