// The Starter sample's menus page as the game script shows it: Gui/Menus.xml
// wrapped as the GuiDocumentSource "UI/Menus" in both envelope forms by the
// generator below (the checked-in files must be what it writes;
// QUORAVEL_WRITE_STARTER_GUI=1 writes them into the sample). Both forms load
// and build the menu bar, the quit box and the toast host the script uses.
#include "Foundation/Gui/Widgets/UIWidget.h"
#include "Foundation/Gui/Windows/MenuBar.h"
#include "Foundation/Gui/Windows/MessageBox.h"
#include "Foundation/Gui/Windows/Toast.h"
#include "GuiTestSupport.h"
#include "StarterSampleFiles.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>
#include <string>

namespace engine::gui::testing
{
namespace
{

namespace fgui = foundation::gui;

// Named by the game script, Scripts/Game.
char8_t const kStarterMenusId[] = u8"5a0f3c1e-94d2-4b7a-8c61-2e9d7b4a0f13";

// The markup is read from the sample's XML file on every call, so that file is the single source
// for the generator and for the load test. Its bytes are taken over one by one as char8_t, with no
// conversion of the encoding.
std::u8string StarterMenusMarkup()
{
    std::string const text = StarterFileText(StarterSampleFolder() + "/Gui/Menus.xml");
    return std::u8string(text.begin(), text.end());
}

void WriteStarterMenus(std::string const& folder, bool xml)
{
    std::u8string const markup = StarterMenusMarkup();
    // An empty text stops the helper before it writes, so an existing asset is not replaced by an
    // empty document. ASSERT_FALSE returns from this helper only; the calling test carries on.
    ASSERT_FALSE(markup.empty()) << "Samples/Starter/Gui/Menus.xml";
    WriteStarterDocuments(folder, xml, {{kStarterMenusId, u8"Menus", markup.c_str()}});
}

class StarterMenus : public ::foundation::testing::TempFolderTest
{
protected:
    StarterMenus() : TempFolderTest("starter-gui-menus") {}
};

// Editing Gui/Menus.xml without writing the assets again makes this test fail for both forms,
// since the fresh copies in the temporary folder follow the XML file and the checked-in ones do
// not.
TEST_F(StarterMenus, TheCheckedInDocumentIsWhatTheGeneratorWrites)
{
    fgui::kGuiResourceModule.RegisterTypes();
    bool const write = std::getenv("QUORAVEL_WRITE_STARTER_GUI") != nullptr;
    for (bool const xml : {true, false})
    {
        std::string const form = xml ? "Content" : "Cooked";
        std::string const name = xml ? "/UI/Menus.xasset" : "/UI/Menus.rasset";
        SCOPED_TRACE(form + name);
        if (write)
        {
            WriteStarterMenus(StarterSampleFolder() + "/" + form, xml);
            continue;
        }
        WriteStarterMenus(m_folder + "/" + form, xml);
        std::filesystem::path const checkedIn = StarterSampleFolder() + "/" + form + name;
        // A missing file ends the whole test here, so when the XML form is absent the binary one
        // is not looked at.
        ASSERT_TRUE(std::filesystem::exists(checkedIn));
        EXPECT_TRUE(StarterFileText(checkedIn) == StarterFileText(m_folder + "/" + form + name));
    }
}

TEST(StarterMenusAsset, LoadsInBothFormsAndBuildsWhatTheScriptUses)
{
    fgui::kGuiResourceModule.RegisterTypes();
    InitialisedGui app;
    for (bool const xml : {true, false})
    {
        SCOPED_TRACE(xml ? "Content" : "Cooked");
        StarterGuiAssets assets(xml);
        fgui::GuiDocument const* const document =
            assets.loader.manager.Bind<fgui::GuiDocument>(StarterGuid(kStarterMenusId)).Get();
        ASSERT_NE(document, nullptr);
        // Read again from the sample and not taken from the asset, so a stale envelope is caught
        // in the load test as well.
        std::u8string const markup = StarterMenusMarkup();
        EXPECT_EQ(StarterText8(document->markup.View()),
                  StarterText8(core::BasicStringView<char8_t>(markup.data(), markup.size())));
        core::RefPtr<fgui::Node> const page = app.gui->BuildDocument(*document);
        ASSERT_TRUE(page);
        // The three ids are the contract between the markup and this test. Renaming one in
        // Gui/Menus.xml makes the lookup return null and stops the test at the assertion below,
        // before any of the pointers is dereferenced.
        fgui::Node* const bar = fgui::FindWidgetById(*page, u8"menu-bar");
        fgui::Node* const box = fgui::FindWidgetById(*page, u8"quit-box");
        fgui::Node* const host = fgui::FindWidgetById(*page, u8"toasts");
        ASSERT_TRUE(bar != nullptr && box != nullptr && host != nullptr);
        // Comparing the addresses of the type records demands exactly this class; a widget derived
        // from MenuBar would fail. The two checks below work the same way, and the MessageBox one
        // comes before the cast that asks whether the box is open.
        EXPECT_EQ(&bar->GetType(), &fgui::MenuBar::StaticType());
        EXPECT_EQ(&box->GetType(), &fgui::MessageBox::StaticType());
        EXPECT_EQ(&host->GetType(), &fgui::ToastHost::StaticType());
        EXPECT_FALSE(static_cast<fgui::MessageBox*>(box)->IsOpen()) << "the box waits for Quit";
    }
}

} // namespace
} // namespace engine::gui::testing
