// The Starter sample's game sheet (a GuiStyleSheetSource, listed in the
// project's guiStyleSheetIds), its HUD document (a GuiDocumentSource the
// game script pushes onto the screens) and the HUD's icon (a
// VectorImageSource), under UI/ in both envelope forms (the
// XML one under Content/, its binary twin under Cooked/, since nothing cooks
// assets yet). The generator below writes them; the checked-in files must be
// what it writes, byte for byte, and they load through the resource manager.
// QUORAVEL_WRITE_STARTER_GUI=1 writes them into the sample instead of
// comparing. Applied over the engine's loading screen, the sheet colours the
// bar's track.
#include "Engine/Gui/DefaultLoadingScreen.h"
#include "Foundation/Content/ContentDatabase.h"
#include "Foundation/Content/Group.h"
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Gui/Resources/GuiResources.h"
#include "Foundation/Gui/Style/CssParser.h"
#include "Foundation/Gui/Style/ResolvedStyle.h"
#include "Foundation/Gui/Widgets/ProgressBar.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/Vg/Resource/VGResource.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "GuiTestSupport.h"
#include "StarterSampleFiles.h"
#include "Support/CookedAssets.h"
#include "Support/StdText.h"
#include "Support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace engine::gui::testing
{
namespace
{

namespace fgui = foundation::gui;
using ::foundation::testing::View;

// Listed in Samples/Starter/Project.xml.
char8_t const kStarterSheetId[] = u8"7d3f0b6e-21a4-4c59-8e17-5b9a0c2d4e61";

// Named by the game script, Scripts/Game.
char8_t const kStarterHudId[] = u8"b7e2c4a1-5d3f-4e8b-9a6c-1f2e3d4c5b6a";

// Named by the HUD's icon.
char8_t const kStarterIconId[] = u8"e4c8a2f6-3b1d-4f7a-9c5e-8d2b6a4f1c37";

// The HUD's 48 x 48 icon: a green tile with a white disc and a dark bar,
// flat colours that a screenshot can be held against.
char8_t const kStarterIconSvg[] = u8"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\">"
                                  u8"<rect x=\"2\" y=\"2\" width=\"44\" height=\"44\" rx=\"8\" fill=\"#1fa85a\"/>"
                                  u8"<circle cx=\"24\" cy=\"22\" r=\"11\" fill=\"#ffffff\"/>"
                                  u8"<rect x=\"12\" y=\"36\" width=\"24\" height=\"5\" fill=\"#16324f\"/></svg>";

// What the sheet says: the loading bar's track in the sample's own blue, and
// the HUD at the top left with its jump prompt pulsing.
char8_t const kStarterSheetCss[] = u8"/* The Starter sample's game sheet. */\n"
                                   u8":root {\n"
                                   u8"  --progress-track: #2d4f7c;\n"
                                   u8"}\n"
                                   u8"#hud {\n"
                                   u8"  padding: 64px 0 0 16px;\n"
                                   u8"  align-items: start;\n"
                                   u8"  gap: 6px;\n"
                                   u8"}\n"
                                   u8"#hud-title {\n"
                                   u8"  font-size: 22px;\n"
                                   u8"  color: #ffffff;\n"
                                   u8"}\n"
                                   u8"#hud-icon {\n"
                                   u8"  width: 48px;\n"
                                   u8"  height: 48px;\n"
                                   u8"}\n"
                                   u8"#hud-jump {\n"
                                   u8"  color: #ffe08a;\n"
                                   u8"  animation: hud-pulse 1s linear infinite alternate;\n"
                                   u8"}\n"
                                   u8"@keyframes hud-pulse {\n"
                                   u8"  from { opacity: 1; }\n"
                                   u8"  to { opacity: 0.3; }\n"
                                   u8"}\n";

// The HUD: a screen that neither covers nor blocks the game, with the title,
// the prompt of the "Jump" action, a button and the icon.
char8_t const kStarterHudMarkup[] = u8"<Screen id=\"hud\" blocks=\"false\" back=\"none\">\n"
                                    u8"  <Label id=\"hud-title\" text=\"Starter\"/>\n"
                                    u8"  <Prompt id=\"hud-jump\" action=\"Jump\"/>\n"
                                    u8"  <Button id=\"hud-wave\" text=\"Wave\"/>\n"
                                    u8"  <Image id=\"hud-icon\" src=\"e4c8a2f6-3b1d-4f7a-9c5e-8d2b6a4f1c37\"/>\n"
                                    u8"</Screen>\n";

// Turns the text of an id into a Guid. A text that does not parse is recorded as a failure, but
// the function still returns and the test goes on with whatever the id then holds. EXPECT is
// needed because the ASSERT macros can only be used in functions that return void.
core::Guid StarterGuid(char8_t const* text)
{
    core::Guid id;
    EXPECT_TRUE(core::Guid::TryParse(text, id));
    return id;
}

core::Guid StarterSheetId()
{
    return StarterGuid(kStarterSheetId);
}

// The assets "UI/Theme", "UI/Hud" and "UI/Icon" under `folder` in one form.
void WriteSheet(std::string const& folder, bool xml)
{
    // Creates the missing parents as well and accepts a folder that is already there, so the same
    // call serves the empty temporary folder and the sample's existing one.
    std::filesystem::create_directories(folder);
    foundation::vfs::NativeFileSystem files(View(folder), core::DefaultAllocator());
    // The serializer and the file extension are chosen by the same flag and belong together: XML
    // goes with .xasset, binary with .rasset. The load test opens its database with the same
    // pairs, and a change on one side only would leave it unable to find or read these files.
    foundation::content::ContentDatabase database(
        core::DefaultAllocator(), files,
        xml ? foundation::xml::XmlSerializerFactory() : core::BinarySerializerFactory(),
        xml ? core::StringView(u8".xasset") : core::StringView(u8".rasset"));
    // The group supplies the "/UI/" part of the paths that the comparison builds, such as
    // /UI/Theme.xasset.
    foundation::content::Group* group = database.RootGroup()->CreateGroup(u8"UI");
    fgui::GuiStyleSheetSource sheet;
    sheet.css = core::BasicString<char8_t>(kStarterSheetCss);
    // The id is given and not generated for two reasons: the project lists the sheet by it, and a
    // new id on each run would make the output differ from the checked-in files. The object is
    // stored as a GuiStyleSheetSource, while the load test binds the same id as a GuiStyleSheet.
    // The document and the icon below follow the same pattern.
    foundation::content::Instance* instance = group->CreateInstanceWithId(StarterSheetId(), u8"Theme", sheet.GetType());
    // A failed assertion leaves the helper at once, so the assets after it are not written. The
    // order is theme, HUD, icon.
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->WriteObject(sheet), core::ErrorCode::Ok);
    fgui::GuiDocumentSource hud;
    hud.markup = core::BasicString<char8_t>(kStarterHudMarkup);
    foundation::content::Instance* const document =
        group->CreateInstanceWithId(StarterGuid(kStarterHudId), u8"Hud", hud.GetType());
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->WriteObject(hud), core::ErrorCode::Ok);
    // The HUD's Image element names this icon by the text of its id inside the markup. Nothing
    // ties that text to kStarterIconId, so the two have to be changed together.
    foundation::vg::VectorImageSource icon;
    icon.svg = core::BasicString<char8_t>(kStarterIconSvg);
    foundation::content::Instance* const picture =
        group->CreateInstanceWithId(StarterGuid(kStarterIconId), u8"Icon", icon.GetType());
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->WriteObject(icon), core::ErrorCode::Ok);
}

class StarterSheet : public ::foundation::testing::TempFolderTest
{
protected:
    StarterSheet() : TempFolderTest("starter-gui-sheet") {}
};

// Covers six files, three assets in two forms. All three are written in one go per form, before
// the first of them is compared.
TEST_F(StarterSheet, TheCheckedInSheetIsWhatTheGeneratorWrites)
{
    // Two modules are registered because the generator stores types of both: the style sheet and
    // the document belong to the GUI resources, the icon to the vector graphics ones.
    fgui::kGuiResourceModule.RegisterTypes();
    foundation::vg::kVGResourceModule.RegisterTypes();
    // Any value of the variable selects writing, since only its presence is tested. In that mode
    // the sample is overwritten and no comparison takes place.
    bool const write = std::getenv("QUORAVEL_WRITE_STARTER_GUI") != nullptr;
    for (bool const xml : {true, false})
    {
        std::string const form = xml ? "Content" : "Cooked";
        if (write)
        {
            WriteSheet(StarterSampleFolder() + "/" + form, xml);
            continue;
        }
        WriteSheet(m_folder + "/" + form, xml);
        for (char const* asset : {"/UI/Theme", "/UI/Hud", "/UI/Icon"})
        {
            // The extension is wrapped in a std::string because two character pointers cannot be
            // added. The trace then reads, for example, Cooked/UI/Hud.rasset.
            std::string const name = asset + std::string(xml ? ".xasset" : ".rasset");
            SCOPED_TRACE(form + name);
            std::filesystem::path const checkedIn = StarterSampleFolder() + "/" + form + name;
            ASSERT_TRUE(std::filesystem::exists(checkedIn));
            // The whole contents are compared, so a changed space in one of the constants above is
            // enough to fail. The failure gives the file name from the trace, not the differing
            // text.
            EXPECT_TRUE(StarterFileText(checkedIn) == StarterFileText(m_folder + "/" + form + name));
        }
    }
}

// Reads the checked-in files directly and never calls the generator, so it shows that the files of
// the sample itself can be loaded, in whichever form.
TEST(StarterSheetAsset, LoadsThroughTheResourceManagerInBothFormsAndIsListed)
{
    fgui::kGuiResourceModule.RegisterTypes();
    foundation::vg::kVGResourceModule.RegisterTypes();
    for (bool const xml : {true, false})
    {
        SCOPED_TRACE(xml ? "Content" : "Cooked");
        std::string const folder = StarterSampleFolder() + (xml ? "/Content" : "/Cooked");
        // The file system and the service table are declared before the loader that uses them.
        // Locals are destroyed in reverse order, so both outlive it; moving them below the loader
        // would break that.
        foundation::vfs::NativeFileSystem files(View(folder), core::DefaultAllocator());
        foundation::resource::ResourceServiceTable services;
        ::foundation::testing::AssetLoader loader(
            std::make_unique<foundation::content::ContentDatabase>(
                core::DefaultAllocator(), files,
                xml ? foundation::xml::XmlSerializerFactory() : core::BinarySerializerFactory(),
                xml ? core::StringView(u8".xasset") : core::StringView(u8".rasset")),
            {&fgui::kGuiResourceModule, &foundation::vg::kVGResourceModule}, services);
        foundation::vg::VectorImage const* const icon =
            loader.manager.Bind<foundation::vg::VectorImage>(StarterGuid(kStarterIconId)).Get();
        ASSERT_NE(icon, nullptr);
        // sizeof counts the closing zero of the array, and the view must not: an id constant of 36
        // characters has a sizeof of 37, and 37 - 1 gives the length. This works because char8_t
        // is one byte wide, and only on the arrays themselves, not on pointers to them.
        EXPECT_EQ(StarterText8(icon->svg.View()),
                  StarterText8(core::BasicStringView<char8_t>(kStarterIconSvg, sizeof kStarterIconSvg - 1)));
        fgui::GuiStyleSheet const* const sheet = loader.manager.Bind<fgui::GuiStyleSheet>(StarterSheetId()).Get();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(StarterText8(sheet->css.View()), StarterText8(core::BasicStringView<char8_t>(kStarterSheetCss, sizeof kStarterSheetCss - 1)));
        fgui::GuiDocument const* const hud = loader.manager.Bind<fgui::GuiDocument>(StarterGuid(kStarterHudId)).Get();
        ASSERT_NE(hud, nullptr);
        EXPECT_EQ(StarterText8(hud->markup.View()),
                  StarterText8(core::BasicStringView<char8_t>(kStarterHudMarkup, sizeof kStarterHudMarkup - 1)));
    }
    std::string const project = StarterFileText(StarterSampleFolder() + "/Project.xml");
    // Searches for the literal text, so the count of 1, the line break and the two tabs all
    // matter. Listing a second sheet or indenting the project file differently fails the test even
    // if the id is still there. The project text is printed on failure to show which it was.
    EXPECT_NE(project.find("<array name=\"guiStyleSheetIds\" count=\"1\">\n\t\t<string>" +
                           StarterText8(core::BasicStringView<char8_t>(kStarterSheetId, sizeof kStarterSheetId - 1)) + "</string>"),
              std::string::npos)
        << project;
}

TEST(StarterSheetAsset, OverTheLoadingScreenItColoursTheTrackAndLeavesTheRest)
{
    InitialisedGui app;
    // The sheet is parsed straight from the constant and needs no asset files, so this test can
    // pass while the checked-in files are out of date. It is set before the styling pass below,
    // whose cached result the checks read.
    app.gui->Styles().SetStyleSheet(fgui::CSSParser::Parse(
        core::StringView(kStarterSheetCss, sizeof kStarterSheetCss - 1), u8"game", nullptr));
    DefaultLoadingScreen screen = BuildDefaultLoadingScreen(core::DefaultAllocator(), EngineLogoSvg());
    app.gui->PushOverlay(*screen.root);
    // Fills the style cache for the overlay; the lookup of the progress bar's style below relies
    // on it.
    app.gui->StyleAndLayOut(*app.gui->ScreenRoot(), core::Float2(640, 360));
    fgui::StyleManager& styles = app.gui->Styles();
    fgui::ResolvedStyle const* const bar = styles.CachedStyle(*screen.progress);
    ASSERT_NE(bar, nullptr);
    // Resolves the part named "track" of the progress bar, with the bar's own cached style passed
    // along. The game sheet has no rule for the track itself. It only sets --progress-track on
    // :root, so finding #2d4f7c here shows that the variable reaches the part.
    fgui::ResolvedStyle const track =
        styles.ResolveFor(*screen.progress, styles.SubtreeSheetsOver(*screen.progress), u8"track", bar, 0);
    EXPECT_EQ(StarterText8(track.Get(u8"background-color", u8"")), "#2d4f7c");
    // The counterpart to the track: the game sheet does not set the variable behind the fill, so
    // the fill must keep the theme's colour. A game sheet that replaced the theme instead of
    // adding to it would fail here.
    fgui::ResolvedStyle const fill =
        styles.ResolveFor(*screen.progress, styles.SubtreeSheetsOver(*screen.progress), u8"fill", bar, 0);
    EXPECT_EQ(StarterText8(fill.Get(u8"background-color", u8"")), "#4a90d9") << "the theme's --accent-strong";
    // Takes the root off the layer while both the screen and the GUI still exist.
    app.gui->RemoveOverlay(*screen.root);
}

} // namespace
} // namespace engine::gui::testing
