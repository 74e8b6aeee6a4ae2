// The game GUI's construction and start: the default root's layers, fonts and
// their retirement, the theme and game sheets, overlays and the domain record.
#include "../../Support/LogCapture.h"
#include "../../Support/TempFolder.h"
#include "Engine/Gui/GuiDomain.h"
#include "Engine/Gui/GuiTheme.h"
#include "Engine/Gui/GuiTouchGuide.h"
#include "Foundation/Core/Memory/MemoryTag.h"
#include "Foundation/Fonts/Resource/Font.h"
#include "Foundation/Gui/Gamekit/ScreenStack.h"
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Resources/GuiResources.h"
#include "Foundation/Resource/ResourceFactory.h"
#include "GuiTestSupport.h"

#include <gtest/gtest.h>

namespace engine::gui::testing
{
namespace
{

using foundation::testing::LogCapture;

// Copies the view's bytes into a std::string so that GoogleTest can compare and print them. The
// size is passed along, so the view needs no closing zero.
std::string GuiText(core::StringView text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

// Makes a font that has a family name and no font data set. That is enough for the SetFonts tests,
// which look at family names, counts and pointers and draw no text.
core::RefPtr<foundation::fonts::Font> GuiFont(char8_t const* family)
{
    core::RefPtr<foundation::fonts::Font> font = core::MakeRef<foundation::fonts::Font>(core::DefaultAllocator());
    font->SetFamily(family);
    return font;
}

TEST(GuiSubsystem, OrdersAndTheDefaultRootsLayers)
{
    InitialisedGui app;
    GuiSubsystem& gui = *app.gui;
    EXPECT_EQ(gui.UpdateOrder(), -640);
    // The subsystem implements two overlay interfaces that each offer OverlayOrder. The cast picks
    // the interface the question is put through, so both answers are checked.
    EXPECT_EQ(static_cast<frender::IScreenOverlay&>(gui).OverlayOrder(), 10);
    EXPECT_EQ(static_cast<frender::ISceneOverlay&>(gui).OverlayOrder(), 10);
    fgui::SceneRoot* root = gui.ScreenRoot();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->ChildCount(), 3u);
    // Reads a layer's tag by its index. The middle layer is recognised by its id instead, and the
    // pointer comparisons below tie all three positions to the subsystem's accessors.
    auto tagOf = [root](core::u64 i) { return GuiText(static_cast<fgui::UIWidget*>(root->GetChildAt(i))->GetTag()); };
    EXPECT_EQ(tagOf(0), "touchguide");
    EXPECT_EQ(static_cast<fgui::UIWidget*>(root->GetChildAt(1))->GetId(), core::StringView(u8"screens"));
    EXPECT_EQ(tagOf(2), "overlays");
    EXPECT_EQ(root->GetChildAt(0), gui.TouchGuide());
    EXPECT_EQ(root->GetChildAt(1), gui.Screens());
    EXPECT_EQ(root->GetChildAt(2), gui.OverlayLayer());
    // The overlay layer must not be hit itself.
    EXPECT_FALSE(gui.OverlayLayer()->IsHitTestVisible());
    EXPECT_EQ(gui.OverlayLayer()->GetLayoutStyle().display, fgui::Display::Stack);
    EXPECT_EQ(root->GetLayoutStyle().display, fgui::Display::Stack);
    EXPECT_EQ(gui.TouchGuide()->ControlCount(), 0u);
    ASSERT_NE(gui.Fonts(), nullptr);
    EXPECT_EQ(GuiText(gui.Fonts()->DefaultFontFamily()), "Roboto");
}

// Without an input subsystem there is no tracker: the screen root starts at
// the pointer, as a tracker does, and not at the dispatcher's own keyboard.
TEST(GuiSubsystem, TheScreenRootStartsAtThePointer)
{
    InitialisedGui app;
    ASSERT_NE(app.gui->ScreenRoot(), nullptr);
    EXPECT_EQ(app.gui->ScreenRoot()->GetEventDispatcher()->GetInputKind(), fgui::InputKind::Pointer);
}

// Starts the GUI on an empty data root. The start must still succeed with a font service that has
// no default family, and the absence is reported as information, not as a warning.
TEST(GuiSubsystem, AMissingBuiltInFontIsReportedAndLeavesNoFamily)
{
    std::string const empty = foundation::testing::MakeTemporaryFolder("gui-nofont");
    ASSERT_FALSE(empty.empty());
    // Installed before the GUI is created, since the message appears during its start.
    LogCapture log;
    {
        // The inner block ends the GUI before the log is read and the folder it was started on is
        // removed.
        InitialisedGui app(empty);
        ASSERT_NE(app.gui->Fonts(), nullptr);
        EXPECT_TRUE(app.gui->Fonts()->DefaultFontFamily().IsEmpty());
    }
    std::vector<std::string> const lines = log.Messages(core::LogLevel::Info, "GUI");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "built-in font 'Engine/Fonts/roboto/Roboto-Regular.ttf' not in the data root: GUI text needs "
                        "the project's fonts");
    std::filesystem::remove_all(empty);
}

// Two lists count as the same if the fonts left after dropping the nulls are the same. The first
// call and the second both come down to A, B, so the second does nothing. The third has only A,
// which builds a new service and retires the old one.
TEST(GuiSubsystem, SetFontsChangesOnlyOnAChangeAndRetiresTheOldService)
{
    InitialisedGui app;
    GuiSubsystem& gui = *app.gui;
    core::RefPtr<foundation::fonts::Font> body = GuiFont(u8"Body");
    core::RefPtr<foundation::fonts::Font> a = GuiFont(u8"A");
    core::RefPtr<foundation::fonts::Font> b = GuiFont(u8"B");
    foundation::fonts::Font const* first[] = {a.Get(), nullptr, b.Get()};
    gui.SetFonts(body.Get(), {first, 3});
    EXPECT_EQ(GuiText(gui.Fonts()->DefaultFontFamily()), "Body");
    // Taking over from the built-in font does not add to the retired count, so the 1 after the
    // third call stands for the "Body" service alone.
    EXPECT_EQ(gui.RetiredFontServices(), 0u);
    foundation::fonts::IFontService* const service = gui.Fonts();
    foundation::fonts::Font const* same[] = {nullptr, a.Get(), nullptr, b.Get(), nullptr};
    gui.SetFonts(body.Get(), {same, 5});
    // The same pointer shows that the service was kept and not rebuilt with equal contents.
    EXPECT_EQ(gui.Fonts(), service);
    EXPECT_EQ(gui.RetiredFontServices(), 0u);
    foundation::fonts::Font const* fewer[] = {a.Get()};
    gui.SetFonts(body.Get(), {fewer, 1});
    EXPECT_NE(gui.Fonts(), nullptr);
    EXPECT_EQ(gui.RetiredFontServices(), 1u);
    // The GUI context has to follow the change; if it still held the retired service, this would
    // fail.
    EXPECT_EQ(gui.Context().GetFontService(), gui.Fonts());
}

TEST(GuiSubsystem, FallbacksWithoutADefaultWaitAndKeepTheBuiltInFont)
{
    InitialisedGui app;
    GuiSubsystem& gui = *app.gui;
    foundation::fonts::IFontService* const builtin = gui.Fonts();
    core::RefPtr<foundation::fonts::Font> a = GuiFont(u8"A");
    core::RefPtr<foundation::fonts::Font> b = GuiFont(u8"B");
    foundation::fonts::Font const* fallbacks[] = {a.Get(), b.Get()};
    // Starts after the GUI does, so only messages caused by SetFonts are counted below.
    LogCapture log;
    gui.SetFonts(nullptr, {fallbacks, 2});
    EXPECT_EQ(gui.Fonts(), builtin);
    std::vector<std::string> const lines = log.Messages(core::LogLevel::Warning, "GUI");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "2 GUI font(s) wait for a default font");
}

TEST(GuiSubsystem, StyleSheetIdsBecomeImportLinesAndTheGenerationGrows)
{
    InitialisedGui app;
    GuiSubsystem& gui = *app.gui;
    core::Guid const one(u8"0123abcd-0000-4000-8000-00000000000a");
    core::Guid const two(u8"0123abcd-0000-4000-8000-00000000000b");
    // The null id in the middle must be skipped without disturbing the order of the others: three
    // go in and two are kept.
    core::Guid const ids[] = {one, core::Guid(), two};
    core::u64 const before = gui.SheetGeneration();
    gui.SetStyleSheets({ids, 3});
    ASSERT_EQ(gui.StyleSheets().Size(), 2u);
    EXPECT_EQ(gui.StyleSheets()[0], one);
    EXPECT_EQ(gui.StyleSheets()[1], two);
    // The generation grows by one per call, not per sheet. Clearing the list counts as a change
    // too, hence before + 2 further down.
    EXPECT_EQ(gui.SheetGeneration(), before + 1);
    EXPECT_EQ(GuiText(GameSheetText(gui.StyleSheets()).View()),
              "@import \"{0123abcd-0000-4000-8000-00000000000a}\";\n"
              "@import \"{0123abcd-0000-4000-8000-00000000000b}\";\n");
    gui.SetStyleSheets({});
    EXPECT_EQ(gui.StyleSheets().Size(), 0u);
    EXPECT_EQ(gui.SheetGeneration(), before + 2);
    EXPECT_TRUE(GameSheetText({}).IsEmpty());
}

TEST(GuiSubsystem, TheThemeEndsWithTheFontRuleOnlyWithAFamily)
{
    std::string const withFamily = GuiText(UserAgentSheetText(u8"Roboto").View());
    std::string const rule = ":root { font-family: \"Roboto\"; font-size: var(--font-body); }\n";
    // Guards the subtraction below: the sizes are unsigned, so a text shorter than the rule would
    // wrap round to a huge position and substr would throw.
    ASSERT_GT(withFamily.size(), rule.size());
    EXPECT_EQ(withFamily.substr(withFamily.size() - rule.size()), rule);
    std::string const without = GuiText(UserAgentSheetText({}).View());
    EXPECT_EQ(without.find("font-family: \"Roboto\""), std::string::npos);
    // Without a family the text must equal the bare theme, so no part of the rule may be left
    // behind, not even the font size.
    EXPECT_EQ(without, GuiText(ThemeStyleSheet()));
}

TEST(GuiSubsystem, OverlaysArePushedAndRemovedOnlyThroughTheLayer)
{
    InitialisedGui app;
    GuiSubsystem& gui = *app.gui;
    core::RefPtr<fgui::UIWidget> panel = core::MakeRef<fgui::UIWidget>(core::DefaultAllocator());
    gui.PushOverlay(*panel);
    EXPECT_EQ(gui.OverlayCount(), 1u);
    // Pushing a widget that is already on the layer must not add it twice; the count stays at 1.
    gui.PushOverlay(*panel);
    EXPECT_EQ(gui.OverlayCount(), 1u);
    core::RefPtr<fgui::UIWidget> elsewhere = core::MakeRef<fgui::UIWidget>(core::DefaultAllocator());
    // Puts a widget on the screens layer to show that RemoveOverlay leaves alone what is not an
    // overlay: its parent is unchanged afterwards.
    gui.Screens()->AddChild(elsewhere.Get());
    gui.RemoveOverlay(*elsewhere);
    EXPECT_EQ(elsewhere->GetParent(), gui.Screens());
    gui.RemoveOverlay(*panel);
    EXPECT_EQ(gui.OverlayCount(), 0u);
    EXPECT_EQ(panel->GetParent(), nullptr);

    LogCapture log;
    foundation::gui::GuiDocument document;
    // A document without markup counts as nothing to show: the result is null and nothing is
    // logged. The unknown element below also gives null, but with warnings.
    EXPECT_FALSE(gui.PushOverlay(document));
    EXPECT_EQ(gui.OverlayCount(), 0u);
    EXPECT_TRUE(log.lines.empty());

    document.markup = core::BasicString<char8_t>(u8"<NoSuchElement/>");
    EXPECT_FALSE(gui.PushOverlay(document));
    EXPECT_EQ(gui.OverlayCount(), 0u);
    // The loader reports the unknown element; the GUI adds its own line.
    std::vector<std::string> const warnings = log.Messages(core::LogLevel::Warning, "GUI");
    ASSERT_FALSE(warnings.empty());
    // Only the last warning is compared, because the GUI's own line comes after the loader's
    // report.
    EXPECT_EQ(warnings.back(), "a component's document did not build");

    document.markup = core::BasicString<char8_t>(u8"<Label text=\"Ready\"/>");
    // The returned node is the one placed on the layer, so a caller can keep it and hand it to
    // RemoveOverlay later.
    core::RefPtr<fgui::Node> const built = gui.PushOverlay(document);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->GetParent(), gui.OverlayLayer());
    EXPECT_EQ(gui.OverlayCount(), 1u);
}

// Constructs the subsystem by hand, since InitialisedGui would also initialise it. Overlay calls
// made this early are ignored and not kept for later, and the root lookups return null, so callers
// have to check for it.
TEST(GuiSubsystem, OverlayCallsBeforeInitDoNothing)
{
    std::unique_ptr<foundation::vfs::NativeFileSystem> files = GuiFiles(GuiDataRoot());
    GuiSubsystem gui(core::DefaultAllocator(), *files);
    core::RefPtr<fgui::UIWidget> panel = core::MakeRef<fgui::UIWidget>(core::DefaultAllocator());
    gui.PushOverlay(*panel);
    EXPECT_EQ(gui.OverlayCount(), 0u);
    EXPECT_EQ(panel->GetParent(), nullptr);
    EXPECT_EQ(gui.ScreenRoot(), nullptr);
    EXPECT_EQ(gui.ScreenRootFor(nullptr), nullptr);
}

TEST(GuiSubsystem, ASecondSubsystemReusesTheMemoryTag)
{
    std::unique_ptr<foundation::vfs::NativeFileSystem> files = GuiFiles(GuiDataRoot());
    auto first = std::make_unique<GuiSubsystem>(core::DefaultAllocator(), *files);
    // The count is read after the first subsystem exists and compared before and after the second.
    // No fixed number is expected, as other code in the process may have registered tags already.
    std::uint32_t const tags = core::detail::MemoryTags().count.load();
    auto second = std::make_unique<GuiSubsystem>(core::DefaultAllocator(), *files);
    EXPECT_EQ(core::detail::MemoryTags().count.load(), tags);
    EXPECT_EQ(core::RegisterMemoryTag("GUI"), core::RegisterMemoryTag("GUI"));
}

TEST(GuiSubsystem, TheDomainListsItsThreeResourceModulesInOrder)
{
    engine::DomainModule const& domain = GuiDomain();
    EXPECT_EQ(GuiText(domain.name), "gui");
    ASSERT_EQ(domain.resources.Size(), 3u);
    EXPECT_EQ(GuiText(domain.resources[0]->name), "gui");
    EXPECT_EQ(GuiText(domain.resources[1]->name), "vg");
    EXPECT_EQ(GuiText(domain.resources[2]->name), "fonts");
    // Repeated calls must return the same object, so its address can be kept and compared.
    EXPECT_EQ(&GuiDomain(), &domain);
}

} // namespace
} // namespace engine::gui::testing
