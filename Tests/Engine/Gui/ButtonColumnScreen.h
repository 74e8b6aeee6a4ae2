#pragma once
// A game screen of labelled buttons in a column on the overlays layer, under
// a sheet of the test's, drawn a frame at a time as the hosts draw it.
#include "Engine/Gui/GuiSubsystem.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Style/CssParser.h"
#include "Foundation/Gui/Widgets/Button.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/Vg/Context.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace engine::gui::testing
{

inline std::string DataRoot()
{
    char const* root = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
    return std::string(root != nullptr ? root : ".") + "/Data";
}

struct ButtonColumnScreen
{
    ButtonColumnScreen(foundation::core::StringView sheet, int buttonCount, float height)
        : root(DataRoot()),
          files(foundation::core::StringView(reinterpret_cast<char8_t const*>(root.data()), root.size()),
                foundation::core::DefaultAllocator()),
          gui(foundation::core::DefaultAllocator(), files), height(height)
    {
        namespace fgui = foundation::gui;
        gui.OnInit();
        gui.Styles().SetStyleSheet(fgui::CSSParser::Parse(sheet, u8"game", nullptr));
        fgui::UIWidget& layer = *gui.OverlayLayer();
        fgui::LayoutStyle column = layer.GetLayoutStyle();
        column.flexDirection = fgui::Direction::Column;
        layer.SetLayoutStyle(column);
        for (int i = 0; i < buttonCount; ++i)
        {
            auto button = foundation::core::MakeRef<fgui::Button>(foundation::core::DefaultAllocator());
            std::string const text = "Button " + std::to_string(i);
            button->SetText(foundation::core::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size()));
            layer.AddChild(button.Get());
            buttons.push_back(button);
        }
    }
    ~ButtonColumnScreen()
    {
        for (auto& button : buttons)
            gui.OverlayLayer()->RemoveChild(button.Get());
        gui.OnShutdown();
    }

    void Frame(foundation::vg::VGContext& context)
    {
        gui.StyleAndLayOut(*gui.ScreenRoot(), foundation::core::Float2(640.0f, height));
        // The context's own frame start: a batch emptied alone keeps the
        // context's open-run bookkeeping of the frame before.
        context.Clear();
        foundation::gui::DrawContext draw(context, 1.0f);
        gui.ScreenRoot()->DrawFrame(draw);
    }

    std::string root;
    foundation::vfs::NativeFileSystem files;
    GuiSubsystem gui;
    float height;
    std::vector<foundation::core::RefPtr<foundation::gui::Button>> buttons;
};

} // namespace engine::gui::testing
