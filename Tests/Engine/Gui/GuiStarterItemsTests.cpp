// The Starter sample's item views document: a GuiDocumentSource "UI/Items"
// in both envelope forms, written by the generator below (the checked-in
// files must be what it writes; QUORAVEL_WRITE_STARTER_GUI=1 writes them into
// the sample), holding a list of the sample's objects with multi selection
// and reordering by drag, a table of them and the start scene as a tree.
// Built by the GUI subsystem over its overlays, every view shows its rows.
#include "Foundation/Content/ContentDatabase.h"
#include "Foundation/Content/Group.h"
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Gui/Items/ListView.h"
#include "Foundation/Gui/Items/TableView.h"
#include "Foundation/Gui/Items/TreeView.h"
#include "Foundation/Gui/Resources/GuiResources.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "GuiTestSupport.h"
#include "StarterSampleFiles.h"
#include "Support/CookedAssets.h"
#include "Support/StdText.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>
#include <string>

namespace engine::gui::testing
{
namespace
{

namespace fgui = foundation::gui;
using ::foundation::testing::View;

// The generator stores the document under this id and the load test binds it by the same text. The
// id is part of what is written, so a change here calls for new checked-in files in both forms.
char8_t const kStarterItemsId[] = u8"26d214c0-bef2-4fbd-96bd-6e6d596ce9e4";

// The numbers in the load test are counted from this text: three top-level views, five list items,
// five table rows under three columns and seven tree items. The heights and gaps add up to 130 +
// 130 + 180 + 2 * 12 = 464, within the panel's 520. An edit here needs newly written files as well
// as matching expectations.
char8_t const kStarterItemsMarkup[] =
    u8"<Panel id=\"items\" width=\"420px\" height=\"520px\" gap=\"12px\" flex-direction=\"column\">\n"
    u8"  <ListView id=\"objects\" items=\"Cube|Ground|Sprite|Light|Camera\" selection-mode=\"multi\" "
    u8"height=\"130px\"/>\n"
    u8"  <TableView id=\"object-table\" columns=\"Object|Kind|Size\" column-widths=\"120px 30% auto\" "
    u8"height=\"130px\">\n"
    u8"    <TableItem cells=\"Cube|mesh|1\"/>\n"
    u8"    <TableItem cells=\"Ground|mesh|50\"/>\n"
    u8"    <TableItem cells=\"Sprite|image|0.5\"/>\n"
    u8"    <TableItem cells=\"Light|light|-\"/>\n"
    u8"    <TableItem cells=\"Camera|camera|-\"/>\n"
    u8"  </TableView>\n"
    u8"  <TreeView id=\"scene-tree\" height=\"180px\">\n"
    u8"    <TreeItem text=\"Start\" expanded=\"true\">\n"
    u8"      <TreeItem text=\"Ground\"/>\n"
    u8"      <TreeItem text=\"Props\" expanded=\"true\">\n"
    u8"        <TreeItem text=\"Cube\"/>\n"
    u8"        <TreeItem text=\"Sprite\"/>\n"
    u8"      </TreeItem>\n"
    u8"      <TreeItem text=\"Light\"/>\n"
    u8"      <TreeItem text=\"Camera\"/>\n"
    u8"    </TreeItem>\n"
    u8"  </TreeView>\n"
    u8"</Panel>\n";

core::Guid StarterItemsId()
{
    return StarterGuid(kStarterItemsId);
}

// Writes a single form per call, so callers run it once with xml true for Content and once with
// false for Cooked. The group "UI" and the name "Items" give the path /UI/Items that the
// comparison appends to the folder.
void WriteStarterItems(std::string const& folder, bool xml)
{
    WriteStarterDocuments(folder, xml, {{kStarterItemsId, u8"Items", kStarterItemsMarkup}});
}

class StarterItems : public ::foundation::testing::TempFolderTest
{
protected:
    StarterItems() : TempFolderTest("starter-gui-items") {}
};

TEST_F(StarterItems, TheCheckedInDocumentIsWhatTheGeneratorWrites)
{
    fgui::kGuiResourceModule.RegisterTypes();
    // Only the variable's presence counts, not its value: setting it to 0 also switches the test
    // to writing.
    bool const write = std::getenv("QUORAVEL_WRITE_STARTER_GUI") != nullptr;
    for (bool const xml : {true, false})
    {
        std::string const form = xml ? "Content" : "Cooked";
        std::string const name = xml ? "/UI/Items.xasset" : "/UI/Items.rasset";
        SCOPED_TRACE(form + name);
        // Writing ends the pass with continue, so a run in this mode compares nothing. A second
        // run without the variable is what proves the new files.
        if (write)
        {
            WriteStarterItems(StarterSampleFolder() + "/" + form, xml);
            continue;
        }
        WriteStarterItems(m_folder + "/" + form, xml);
        std::filesystem::path const checkedIn = StarterSampleFolder() + "/" + form + name;
        ASSERT_TRUE(std::filesystem::exists(checkedIn));
        // Comparing inside EXPECT_TRUE reports a mismatch as plain false, where EXPECT_EQ would
        // print both files in full, the binary form included.
        EXPECT_TRUE(StarterFileText(checkedIn) == StarterFileText(m_folder + "/" + form + name));
    }
}

TEST(StarterItemsAsset, LoadsInBothFormsAndEveryViewShowsItsRows)
{
    fgui::kGuiResourceModule.RegisterTypes();
    // One GUI serves both passes while the assets are opened anew for each form, so whatever a
    // pass puts on the screen has to be taken off again before the next.
    InitialisedGui app;
    for (bool const xml : {true, false})
    {
        SCOPED_TRACE(xml ? "Content" : "Cooked");
        StarterGuiAssets assets(xml);
        fgui::GuiDocument const* const document = assets.loader.manager.Bind<fgui::GuiDocument>(StarterItemsId()).Get();
        ASSERT_NE(document, nullptr);
        // The loaded markup is held against the constant before anything is built, so damage in
        // the envelope shows up here and not as a wrong row count further down.
        EXPECT_EQ(StarterText8(document->markup.View()),
                  StarterText8(core::BasicStringView<char8_t>(kStarterItemsMarkup, sizeof kStarterItemsMarkup - 1)));

        core::RefPtr<fgui::Node> const built = app.gui->BuildDocument(*document);
        ASSERT_TRUE(built);
        fgui::Node* const views = built.Get();
        ASSERT_EQ(views->ChildCount(), 3u);
        app.gui->PushOverlay(*built);
        // Row counts and sizes are read only after this call, because they depend on the layout.
        // The 640 x 720 screen has room for the panel's 420 x 520.
        app.gui->StyleAndLayOut(*app.gui->ScreenRoot(), core::Float2(640, 720));

        auto& list = static_cast<fgui::ListView&>(*views->GetChildAt(0));
        ASSERT_TRUE(core::IsSameOrDerivedFrom(&list.GetType(), fgui::ListView::StaticType()));
        EXPECT_EQ(StarterText8(list.GetItemsText().View()), "Cube|Ground|Sprite|Light|Camera");
        EXPECT_EQ(list.GetSelectionMode(), fgui::SelectionMode::Multi);
        EXPECT_EQ(list.VisibleRowCount(), 5u) << "130 points show all five rows of 24";
        // The items model takes a reorder of the list's own rows.
        core::String reason;
        // Describes dragging the last row to the front: index 4 is Camera, and the target is the
        // place before index 0, Cube. The source is the list's own model, which makes it a
        // reorder. The test asks only whether the drop is allowed, and a refusal prints the
        // model's reason.
        fgui::ModelDrop drop;
        drop.source = list.GetModel();
        drop.ids.PushBack(list.ItemIdAt(4));
        drop.target = list.ItemToModelIndex(0);
        drop.place = fgui::DropPlace::Before;
        drop.effect = fgui::DropEffect::Move;
        EXPECT_EQ(list.GetModel()->CanDrop(drop, reason), fgui::DropEffect::Move) << StarterText8(reason.View());

        auto& table = static_cast<fgui::TableView&>(*views->GetChildAt(1));
        ASSERT_TRUE(core::IsSameOrDerivedFrom(&table.GetType(), fgui::TableView::StaticType()));
        EXPECT_EQ(table.GetColumnCount(), 3u);
        EXPECT_EQ(table.HeaderCellCount(), 3u);
        EXPECT_EQ(table.ItemCount(), 5);
        EXPECT_EQ(table.GetSize().y, 130.0f);
        // The header leaves 130 - 26 = 104 points for rows, and 104 / 24 is a little over four, so
        // the partly shown fifth row counts as visible too.
        EXPECT_EQ(table.VisibleRowCount(), 5u) << "26 points of header, then four rows of 24 and part of a fifth";
        // Just the first column has a width in pixels; the other two are a percentage and auto,
        // and are not checked.
        EXPECT_EQ(table.GetColumnWidth(0), 120.0f);

        auto& tree = static_cast<fgui::TreeView&>(*views->GetChildAt(2));
        ASSERT_TRUE(core::IsSameOrDerivedFrom(&tree.GetType(), fgui::TreeView::StaticType()));
        ASSERT_EQ(tree.ItemCount(), 7);
        std::string depths;
        for (int i = 0; i < tree.ItemCount(); ++i)
            depths += std::to_string(tree.ItemDepth(i));
        // One digit per row from top to bottom: Start 0, Ground 1, Props 1, Cube 2, Sprite 2,
        // Light 1, Camera 1. Both parents are marked expanded in the markup, so their children are
        // among the seven rows.
        EXPECT_EQ(depths, "0112211");
        EXPECT_EQ(tree.VisibleRowCount(), 7u);
        app.gui->RemoveOverlay(*built);
    }
}

} // namespace
} // namespace engine::gui::testing
