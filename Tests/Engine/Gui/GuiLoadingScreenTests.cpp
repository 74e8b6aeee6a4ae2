// The engine's loading screen: its children with and without a logo that
// parses, the bar it hands back, and the layout and inline styles it pins.
#include "Engine/Gui/DefaultLoadingScreen.h"
#include "Foundation/Gui/Widgets/Image.h"
#include "Foundation/Gui/Widgets/Label.h"
#include "Foundation/Gui/Widgets/ProgressBar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine::gui::testing
{
namespace
{

namespace core = foundation::core;
namespace fgui = foundation::gui;

// Casts every child straight to UIWidget, so it suits only a root whose children are all widgets.
// An empty root gives an empty list.
std::vector<std::string> LoadingScreenIds(fgui::UIWidget const& root)
{
    std::vector<std::string> ids;
    for (core::u64 i = 0; i < root.ChildCount(); ++i)
    {
        core::StringView const id = static_cast<fgui::UIWidget*>(root.GetChildAt(i))->GetId();
        // The view is copied by pointer and length, so the id needs no terminator and the strings
        // outlive the widgets.
        ids.emplace_back(reinterpret_cast<char const*>(id.Data()), id.Size());
    }
    return ids;
}

TEST(GuiLoadingScreen, WithoutALogoThatParsesOnlyTheBarAndTheStatus)
{
    for (core::BasicStringView<char8_t> logo :
         {core::BasicStringView<char8_t>(), core::BasicStringView<char8_t>(u8"<html>not a picture</html>")})
    {
        // An empty logo and markup that is not a picture have to end the same way: no logo child,
        // and no failure to build the rest.
        DefaultLoadingScreen const screen = BuildDefaultLoadingScreen(core::DefaultAllocator(), logo);
        ASSERT_TRUE(screen.root);
        EXPECT_EQ(LoadingScreenIds(*screen.root), (std::vector<std::string>{"progress", "status"}));
        // Without a logo the bar moves up to index 0; with one it sits at index 1. Callers should
        // use the returned pointer rather than an index.
        EXPECT_EQ(screen.root->GetChildAt(0), screen.progress);
    }
}

TEST(GuiLoadingScreen, TheLogoComesFirstAndTheLayoutIsPinned)
{
    DefaultLoadingScreen const screen = BuildDefaultLoadingScreen(core::DefaultAllocator(), EngineLogoSvg());
    ASSERT_TRUE(screen.root);
    EXPECT_EQ(LoadingScreenIds(*screen.root), (std::vector<std::string>{"logo", "progress", "status"}));
    EXPECT_EQ(screen.root->GetChildAt(1), screen.progress);
    EXPECT_EQ(screen.root->GetId(), core::StringView(u8"loading-screen"));
    fgui::LayoutStyle const& column = screen.root->GetLayoutStyle();
    EXPECT_EQ(column.flexDirection, fgui::Direction::Column);
    EXPECT_EQ(column.justifyContent, fgui::Justify::Center);
    EXPECT_EQ(column.alignItems, fgui::Align::Center);
    EXPECT_EQ(column.rowGap, 14.0f);
    fgui::LayoutStyle const& logo = screen.root->GetChildAt(0)->GetLayoutStyle();
    // Compared with float tolerance, since 335.16 has no exact binary form.
    EXPECT_FLOAT_EQ(logo.width.value, 335.16f);
    EXPECT_FLOAT_EQ(logo.height.value, 72.0f);
    EXPECT_FLOAT_EQ(logo.margin.bottom, 22.0f);
    fgui::LayoutStyle const& bar = screen.progress->GetLayoutStyle();
    EXPECT_FLOAT_EQ(bar.width.value, 320.0f);
    EXPECT_FLOAT_EQ(bar.height.value, 6.0f);
    // The cast rests on the id check above, which puts the status third.
    auto const* status = static_cast<fgui::Label const*>(screen.root->GetChildAt(2));
    EXPECT_EQ(status->GetText(), core::StringView(u8"Loading"));
    EXPECT_EQ(screen.progress->GetValue(), 0.0);
    // The screen is const but the bar it points to is not, so a caller can drive the progress
    // through the returned pointer.
    screen.progress->SetValue(0.5);
    EXPECT_EQ(screen.progress->GetValue(), 0.5);
}

} // namespace
} // namespace engine::gui::testing
