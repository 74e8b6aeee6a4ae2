#pragma once
// Roboto at 14 pixels and a root of the target's size over a ground colour,
// shared by the GUI render tests that build their widgets in code.
#include "../../Fonts/TrueType/TestFonts.h"
#include "../../Vg/Renderer/VgGpuFixture.h"
#include "Foundation/Fonts/TrueType/TrueTypeFontService.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace foundation::vg::renderer::testing
{

// An opaque colour as the read-back bytes.
inline Rgba GuiGpuColour(Color c)
{
    return {ToByte(c.r), ToByte(c.g), ToByte(c.b), 255};
}

// A file of the source tree, e.g. "Samples/Starter/Gui/Widgets.xml"; empty
// when it cannot be read.
inline std::string GuiGpuSourceFile(char const* relative)
{
    char const* root = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
    std::ifstream file(std::string(root != nullptr ? root : ".") + "/" + relative, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

struct GuiGpuScene
{
    fonts::TrueTypeFontService service{core::DefaultAllocator(), nullptr};
    fonts::CachedFont* font = nullptr;
    core::RefPtr<gui::GUIContext> context = core::MakeRef<gui::GUIContext>(core::DefaultAllocator());
    core::RefPtr<gui::SceneRoot> root = core::MakeRef<gui::SceneRoot>(core::DefaultAllocator(), context);

    // False when Roboto is not installed or its face does not load.
    bool Load(float width, float height, Color ground)
    {
        std::vector<std::uint8_t> const bytes = fonts::testing::ReadFile(fonts::testing::kRobotoPath);
        if (bytes.empty())
            return false;
        fonts::FontLoadOptions options = fonts::FontLoadOptions::ExtendedLatin();
        options.pixelHeight = 14.0f;
        if (service.LoadFontFromMemory(u8"Roboto", Span<u8 const>(bytes.data(), bytes.size()), options) !=
            core::ErrorCode::Ok)
            return false;
        font = service.GetFont(14.0f);
        if (font == nullptr)
            return false;
        context->SetFontService(&service);
        root->SetViewportSize({width, height});
        gui::LayoutStyle style;
        style.width = gui::LayoutLength::Points(width);
        style.height = gui::LayoutLength::Points(height);
        root->SetLayoutStyle(style);
        gui::NodeBox rootBox;
        rootBox.background = ground;
        root->SetBox(rootBox, false);
        return true;
    }
};

} // namespace foundation::vg::renderer::testing
