// The Starter sample's world GUI documents: the Crate's nameplate (its name
// and a progress bar, floating over it) and the board beside it (a heading
// and a button, drawn into the world), GuiDocumentSources "UI/Nameplate" and
// "UI/Board" in both envelope forms, written by the generator below (the
// checked-in files must be what it writes; QUORAVEL_WRITE_STARTER_GUI=1
// writes them into the sample). They load in both forms and build their widgets.
#include "Foundation/Gui/Widgets/Button.h"
#include "Foundation/Gui/Widgets/Label.h"
#include "Foundation/Gui/Widgets/ProgressBar.h"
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
using ::foundation::testing::View;

// Named by the Start scene's Crate and Board entities.
StarterDocument const kStarterWorldDocuments[] = {
    {u8"37540f28-1686-4001-bae1-c7b881d67338", u8"Nameplate",
     u8"<Panel id=\"nameplate\" width=\"120px\" padding=\"6px\" gap=\"4px\" flex-direction=\"column\" "
     u8"align-items=\"center\" background-color=\"#d81fb0\" border-radius=\"6px\">\n"
     u8"  <Label id=\"nameplate-name\" text=\"Crate\" color=\"#ffffff\"/>\n"
     u8"  <ProgressBar id=\"nameplate-health\" value=\"0.75\" width=\"100px\" height=\"8px\"/>\n"
     u8"</Panel>\n"},
    {u8"c6ceb10d-9641-47e8-8fa4-da97498fb9b3", u8"Board",
     u8"<Panel id=\"board\" width=\"100%\" height=\"100%\" padding=\"12px\" gap=\"10px\" flex-direction=\"column\" "
     u8"align-items=\"center\" justify-content=\"center\" background-color=\"#18c8d8\">\n"
     u8"  <Label id=\"board-heading\" text=\"Board\" font-size=\"28px\" color=\"#0b2a30\"/>\n"
     u8"  <Button id=\"board-button\" text=\"Press\" width=\"140px\" height=\"44px\"/>\n"
     u8"</Panel>\n"},
};

// The entries are named one by one, so a third document in the array would not be written until it
// is added here. The comparison below walks the whole array and would then miss its file, while
// the load test has its own fixed count of two.
void WriteStarterWorldDocuments(std::string const& folder, bool xml)
{
    WriteStarterDocuments(folder, xml, {kStarterWorldDocuments[0], kStarterWorldDocuments[1]});
}

// Gives the node as a T only if its type is exactly T. A null node and a node of another class,
// even one derived from T, both give null, so callers need a single null check after fetching a
// child.
template <class T>
T const* As(fgui::Node* node)
{
    return node != nullptr && &node->GetType() == &T::StaticType() ? static_cast<T const*>(node) : nullptr;
}

class StarterWorld : public ::foundation::testing::TempFolderTest
{
protected:
    StarterWorld() : TempFolderTest("starter-gui-world") {}
};

// Both documents are written by one call per form and then compared one after the other, four
// files in all.
TEST_F(StarterWorld, TheCheckedInDocumentsAreWhatTheGeneratorWrites)
{
    fgui::kGuiResourceModule.RegisterTypes();
    // Being set is enough, whatever the value. The sample's files are then replaced and the loop
    // goes on to the next form without comparing.
    bool const write = std::getenv("QUORAVEL_WRITE_STARTER_GUI") != nullptr;
    for (bool const xml : {true, false})
    {
        std::string const form = xml ? "Content" : "Cooked";
        if (write)
        {
            WriteStarterWorldDocuments(StarterSampleFolder() + "/" + form, xml);
            continue;
        }
        WriteStarterWorldDocuments(m_folder + "/" + form, xml);
        for (StarterDocument const& entry : kStarterWorldDocuments)
        {
            // The file name comes from the entry's own name, so the first entry gives
            // /UI/Nameplate.xasset in the XML form. Renaming an entry moves its file, and the one
            // under the old name stays behind until it is deleted.
            std::string const name = "/UI/" + StarterText8(core::BasicStringView<char8_t>(entry.name)) +
                                     (xml ? ".xasset" : ".rasset");
            SCOPED_TRACE(form + name);
            std::filesystem::path const checkedIn = StarterSampleFolder() + "/" + form + name;
            ASSERT_TRUE(std::filesystem::exists(checkedIn));
            EXPECT_TRUE(StarterFileText(checkedIn) == StarterFileText(m_folder + "/" + form + name));
        }
    }
}

// The documents are only loaded and built here, not pushed as overlays or laid out, so the checks
// are limited to structure and attributes and say nothing about sizes.
TEST(StarterWorldAssets, LoadInBothFormsAndBuildTheirWidgets)
{
    fgui::kGuiResourceModule.RegisterTypes();
    InitialisedGui app;
    for (bool const xml : {true, false})
    {
        SCOPED_TRACE(xml ? "Content" : "Cooked");
        StarterGuiAssets assets(xml);
        // Keeps the built trees alive until the end of the pass; the references and raw pointers
        // below point into them. The size matches the loop's bound, and the index follows the
        // array: 0 is the nameplate, 1 the board.
        core::RefPtr<fgui::Node> built[2];
        for (int i = 0; i < 2; ++i)
        {
            StarterDocument const& entry = kStarterWorldDocuments[i];
            fgui::GuiDocument const* const document = assets.loader.manager.Bind<fgui::GuiDocument>(StarterGuid(entry.id)).Get();
            // A failure names the document, because the trace around it only tells the form.
            ASSERT_NE(document, nullptr) << StarterText8(core::BasicStringView<char8_t>(entry.name));
            EXPECT_EQ(StarterText8(document->markup.View()), StarterText8(core::BasicStringView<char8_t>(entry.markup)));
            built[i] = app.gui->BuildDocument(*document);
            ASSERT_TRUE(built[i]);
        }
        fgui::Node& nameplate = *built[0];
        ASSERT_EQ(nameplate.ChildCount(), 2u);
        // Children are fetched by position, so the order in the markup counts: the label comes
        // first and the bar second. Swapping them would make As return null.
        auto const* name = As<fgui::Label>(nameplate.GetChildAt(0));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(StarterText8(name->GetText()), "Crate");
        auto const* bar = As<fgui::ProgressBar>(nameplate.GetChildAt(1));
        ASSERT_NE(bar, nullptr);
        // Shows that the attribute text "0.75" arrives as a number. The value can be represented
        // exactly in binary, so no rounding is involved.
        EXPECT_DOUBLE_EQ(bar->GetValue(), 0.75);
        fgui::Node& board = *built[1];
        ASSERT_EQ(board.ChildCount(), 2u);
        EXPECT_NE(As<fgui::Label>(board.GetChildAt(0)), nullptr);
        auto const* button = As<fgui::Button>(board.GetChildAt(1));
        ASSERT_NE(button, nullptr);
        // The id is read from the button after the cast, which shows that attributes as well as
        // the element's class survive the envelope.
        EXPECT_EQ(StarterText8(button->GetId()), "board-button");
    }
}

} // namespace
} // namespace engine::gui::testing
