// The built-in theme: it parses cleanly, its tokens and their light, contrast
// and reduced-motion variants read back from a styled tree, and each widget
// part's colour comes through its own token with the base token behind it.
#include "Engine/Gui/GuiTheme.h"
#include "Foundation/Gui/Style/CssParser.h"
#include "Foundation/Gui/Style/ResolvedStyle.h"
#include "Foundation/Gui/Widgets/UIWidget.h"
#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace engine::gui::testing
{
namespace
{

// Copies the char8_t text into a std::string, so that gtest can compare it with plain literals and
// print it on failure.
std::string ThemeText(core::StringView text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

// A view into text, not a copy: the string has to outlive every use of the result.
core::StringView ThemeView(std::string const& text)
{
    return core::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size());
}

// A GUI whose overlay layer holds bare widgets to probe. The order matters: set preferences on the
// context, Add the widgets, call Style, then read with Get or Part, both of which start from the
// styles cached by that pass.
struct ThemeTree
{
    explicit ThemeTree(std::string const& gameSheet = {})
    {
        // app is already initialised here, as members are constructed before the body runs. An
        // empty sheet skips the call, so the theme is tested alone. A game sheet adds to the theme
        // rather than replacing it: the last test still reads the theme's accent with one set.
        if (!gameSheet.empty())
            app.gui->Styles().SetStyleSheet(fgui::CSSParser::Parse(ThemeView(gameSheet), u8"game", nullptr));
    }

    // Makes a plain UIWidget pose as any widget type through its tag and classes, which are what
    // the style rules select by. The returned reference stays valid because the layer keeps the
    // widget after the local RefPtr is gone.
    fgui::UIWidget& Add(char8_t const* tag, char8_t const* classes = u8"")
    {
        core::RefPtr<fgui::UIWidget> widget = core::MakeRef<fgui::UIWidget>(core::DefaultAllocator());
        widget->SetTag(tag);
        widget->AddClasses(classes);
        app.gui->OverlayLayer()->AddChild(widget.Get());
        return *widget;
    }

    // Styles and lays out from the screen root on a 320 by 200 area, which takes in the overlay
    // layer's widgets. Add them first, as Get looks up cached styles.
    void Style() { app.gui->StyleAndLayOut(*app.gui->ScreenRoot(), core::Float2(320, 200)); }

    // Reads a property or custom property of the widget itself. One that is not set comes back as
    // an empty string. A missing cached style does too, but records a failure first, so a
    // forgotten Style call cannot pass for an unset token.
    std::string Get(fgui::UIWidget& widget, char8_t const* property)
    {
        fgui::ResolvedStyle const* style = app.gui->Styles().CachedStyle(widget);
        EXPECT_NE(style, nullptr);
        return style != nullptr ? ThemeText(style->Get(core::StringView(property), u8"")) : std::string();
    }

    // A part such as a slider's thumb is not a widget in this tree and has no cached style to look
    // up. Its style is resolved on demand, from the sheets in force over the widget and with the
    // widget's own cached style as parent. Style must have run, or that parent is null.
    std::string Part(fgui::UIWidget& widget, char8_t const* part, char8_t const* property)
    {
        fgui::StyleManager& styles = app.gui->Styles();
        fgui::ResolvedStyle const* parent = styles.CachedStyle(widget);
        fgui::ResolvedStyle const style =
            styles.ResolveFor(widget, styles.SubtreeSheetsOver(widget), core::StringView(part), parent, 0);
        return ThemeText(style.Get(core::StringView(property), u8""));
    }

    InitialisedGui app;
};

TEST(GuiTheme, TheSheetParsesWithoutDiagnostics)
{
    core::Array<fgui::GuiDiagnostic> diagnostics;
    fgui::StyleSheet const sheet = fgui::CSSParser::Parse(ThemeStyleSheet(), u8"theme", &diagnostics);
    // Each diagnostic is reported with its line in the sheet, so that one run lists every problem
    // and not just that there was one.
    for (fgui::GuiDiagnostic const& d : diagnostics)
        ADD_FAILURE() << "line " << d.line << ": " << ThemeText(d.message.View());
    EXPECT_TRUE(diagnostics.IsEmpty());
}

// Tables 1 and 2 and the light, contrast palettes, as declared.
std::vector<std::pair<char const*, char const*>> const kDarkTokens = {
    {"--accent", "#33507a"}, {"--on-accent", "#f4f7fb"}, {"--accent-strong", "#4a90d9"},
    {"--selection", "#2f5f9e"}, {"--focus-ring", "#4f9cff"}, {"--surface", "#14161c"},
    {"--surface-sunken", "#14161a"}, {"--surface-raised", "#1d2129"}, {"--surface-header", "#252a35"},
    {"--control", "#20242b"}, {"--control-raised", "#23262e"}, {"--chrome", "#1a1d24"},
    {"--chrome-raised", "#22262f"}, {"--track", "#2b2f37"}, {"--scrollbar", "#1e2128"}, {"--thumb", "#4a505c"},
    {"--text", "#d2d8e0"}, {"--text-dim", "#c2c9d4"}, {"--text-strong", "#f0f4f8"}, {"--text-title", "#e6ebf2"},
    {"--border", "#343b49"}, {"--outline", "#8a93a2"}, {"--separator", "#3a3f4b"}, {"--grip", "#5a6274"},
    {"--danger", "#c0392b"}, {"--success", "#3fa06a"}, {"--warning", "#d9a03a"},
    {"--shadow-color", "rgba(0, 0, 0, 0.5)"}, {"--window-close-text", "#aab3c2"}, {"--radius-small", "3px"},
    {"--radius", "6px"}, {"--radius-large", "10px"}, {"--space-xs", "2px"}, {"--space-s", "4px"},
    {"--space-m", "6px"}, {"--space-l", "9px"}, {"--space-xl", "14px"}, {"--font-small", "12px"},
    {"--font-body", "16px"}, {"--font-title", "20px"}, {"--font-heading", "28px"}, {"--border-width", "1px"},
    {"--focus-width", "2px"}, {"--motion-fast", "0.15s"}, {"--motion-slow", "0.3s"}, {"--easing", "ease"},
    {"--control-hover", "color-mix(in srgb, var(--control-raised) 94%, white)"},
    {"--chrome-hover", "color-mix(in srgb, var(--chrome-raised) 90%, white)"},
    {"--overlay-hover", "rgba(255, 255, 255, 0.18)"}, {"--row-hover", "rgba(255, 255, 255, 0.07)"},
    {"--disabled-opacity", "0.45"},
};

// Besides base tokens this lists widget tokens such as --slider-thumb, which the dark table does
// not have. In the dark theme that part uses a fallback instead: the slider thumb's #cfd6e0 in the
// rows further down matches no dark token.
std::vector<std::pair<char const*, char const*>> const kLightTokens = {
    {"--accent", "#cdd8ea"}, {"--on-accent", "#17202b"}, {"--accent-strong", "#2f6fb0"},
    {"--selection", "#bcd6f4"}, {"--focus-ring", "#2f7de1"}, {"--surface", "#dde3ec"},
    {"--surface-sunken", "#f2f4f8"}, {"--surface-raised", "#f6f8fb"}, {"--surface-header", "#e7ebf2"},
    {"--control", "#ffffff"}, {"--control-raised", "#cfd6e2"}, {"--chrome", "#f2f4f8"},
    {"--chrome-raised", "#d0d6e0"}, {"--track", "#c2cad6"}, {"--scrollbar", "#d5dbe4"}, {"--thumb", "#a3abb8"},
    {"--text", "#1c2530"}, {"--text-dim", "#3a4453"}, {"--text-strong", "#10161d"}, {"--text-title", "#17202b"},
    {"--border", "#c9d1dd"}, {"--outline", "#5a6474"}, {"--separator", "#c2c8d2"}, {"--grip", "#9aa4b4"},
    {"--shadow-color", "rgba(20, 30, 50, 0.25)"},
    {"--control-hover", "color-mix(in srgb, var(--control-raised) 94%, black)"},
    {"--chrome-hover", "color-mix(in srgb, var(--chrome-raised) 92%, black)"},
    {"--overlay-hover", "rgba(0, 0, 0, 0.12)"}, {"--row-hover", "rgba(0, 0, 0, 0.06)"},
    {"--tab-checked-background", "#ffffff"}, {"--tab-checked-text", "#17202b"},
    {"--tab-dragging-background", "#9cc0ef"}, {"--tab-dragging-text", "#17202b"}, {"--menu-highlight", "#9cc0ef"},
    {"--menubar-selected", "#9cc0ef"}, {"--menubar-selected-text", "#17202b"}, {"--tabbar-background", "#d8dee8"},
    {"--tabpages-background", "#e6eaf1"}, {"--slider-thumb", "#3a4658"}, {"--spinbutton-arrow", "#5a6474"},
    {"--dragpreview-background", "#ffffff"}, {"--dragpreview-effect", "#2f6fb0"}, {"--drop-refused", "#c0392b"},
    {"--window-title-text", "#17202b"}, {"--window-close-text", "#5a6474"},
};

TEST(GuiTheme, DarkTokensAndTheirLightVariants)
{
    ThemeTree dark;
    fgui::UIWidget& probe = dark.Add(u8"panel");
    dark.Style();
    // Values are compared as declared text. A var() or color-mix() inside a custom property is
    // read back unexpanded, so --control-hover is expected as the whole color-mix expression and
    // not as a colour.
    for (auto const& [token, value] : kDarkTokens)
        EXPECT_EQ(dark.Get(probe, reinterpret_cast<char8_t const*>(token)), value) << token;
    // Widget tokens are not declared: they fall back where they are read.
    EXPECT_EQ(dark.Get(probe, u8"--button-background"), "");

    ThemeTree light;
    // False selects the light scheme. It is set before Style because the variant is chosen while
    // the styles are resolved.
    light.app.gui->Context().SetColorScheme(false);
    fgui::UIWidget& lit = light.Add(u8"panel");
    light.Style();
    for (auto const& [token, value] : kLightTokens)
        EXPECT_EQ(light.Get(lit, reinterpret_cast<char8_t const*>(token)), value) << token;
    // Untouched by the light palette.
    EXPECT_EQ(light.Get(lit, u8"--danger"), "#c0392b");
}

// Turns on light, more contrast and reduced motion together to see which value wins where palettes
// overlap. --border would be #c9d1dd from the light palette alone and reads #9aa4b4 here, while
// --accent, which the contrast block leaves alone, keeps its light #cdd8ea.
TEST(GuiTheme, MoreContrastAndReducedMotion)
{
    ThemeTree tree;
    tree.app.gui->Context().SetColorScheme(false);
    tree.app.gui->Context().SetContrastPreference(fgui::ContrastPreference::More);
    tree.app.gui->Context().SetReducedMotion(true);
    fgui::UIWidget& probe = tree.Add(u8"panel");
    tree.Style();
    EXPECT_EQ(tree.Get(probe, u8"--border"), "#9aa4b4");
    EXPECT_EQ(tree.Get(probe, u8"--outline"), "#c2c9d4");
    EXPECT_EQ(tree.Get(probe, u8"--separator"), "#8a93a2");
    // Dim text is redirected to the normal text token; the reference comes back as written, not as
    // a colour.
    EXPECT_EQ(tree.Get(probe, u8"--text-dim"), "var(--text)");
    EXPECT_EQ(tree.Get(probe, u8"--focus-width"), "3px");
    // Light values below the contrast block stay.
    EXPECT_EQ(tree.Get(probe, u8"--accent"), "#cdd8ea");

    // A second GUI with default preferences still reads 2px, so the 3px above comes from the
    // preferences, and these belong to one context and not to the process.
    ThemeTree plain;
    fgui::UIWidget& still = plain.Add(u8"panel");
    plain.Style();
    EXPECT_EQ(plain.Get(still, u8"--focus-width"), "2px");
}

// Each part's colour through its widget token, falling back to the base token.
struct ThemeFallback
{
    char8_t const* tag;
    char8_t const* classes;
    // Empty for the widget itself, otherwise the name of a part inside it.
    char8_t const* part;
    char8_t const* property;
    // The final colour or length, after any var() has been followed, unlike the values in the
    // token tables.
    char const* expected;
};

// No game sheet is set, so the rows see the fallback end of the chain. For a button,
// --button-background is undeclared and the background is --accent, #33507a; its left padding of
// 9px equals --space-l. A few values, such as #4a6fa5 for a dragged tab, match no dark token in
// the table above.
TEST(GuiTheme, WidgetPartsFallBackToTheirBaseTokens)
{
    ThemeFallback const rows[] = {
        {u8"div", u8"panel", u8"", u8"background-color", "#14161c"},
        {u8"label", u8"", u8"", u8"color", "#d2d8e0"},
        {u8"button", u8"", u8"", u8"background-color", "#33507a"},
        {u8"button", u8"", u8"", u8"color", "#f4f7fb"},
        {u8"button", u8"", u8"", u8"padding-left", "9px"},
        {u8"tab", u8"", u8"", u8"background-color", "#23262e"},
        {u8"tab", u8"", u8"", u8"color", "#c2c9d4"},
        {u8"tab", u8"dragging", u8"", u8"background-color", "#4a6fa5"},
        {u8"textfield", u8"", u8"", u8"background-color", "#20242b"},
        {u8"textfield", u8"", u8"", u8"color", "#f0f4f8"},
        {u8"listbox", u8"", u8"", u8"background-color", "#14161a"},
        {u8"listbox", u8"", u8"selection", u8"background-color", "#2f5f9e"},
        {u8"tableheader", u8"", u8"", u8"background-color", "#23262e"},
        {u8"combobox", u8"", u8"", u8"color", "#f0f4f8"},
        {u8"scrollview", u8"", u8"", u8"background-color", "#14161a"},
        {u8"scrollbar", u8"", u8"thumb", u8"background-color", "#4a505c"},
        {u8"window", u8"", u8"", u8"background-color", "#1d2129"},
        {u8"window", u8"", u8"title", u8"background-color", "#252a35"},
        {u8"menu", u8"", u8"", u8"background-color", "#1a1d24"},
        {u8"menubar", u8"", u8"", u8"background-color", "#22262f"},
        {u8"tabbar", u8"", u8"", u8"background-color", "#1a1d24"},
        {u8"slider", u8"", u8"track", u8"background-color", "#2b2f37"},
        {u8"slider", u8"", u8"fill", u8"background-color", "#4a90d9"},
        {u8"slider", u8"", u8"thumb", u8"background-color", "#cfd6e0"},
        {u8"toast", u8"", u8"", u8"width", "320px"},
        {u8"checkbox", u8"", u8"mark", u8"background-color", "#4a90d9"},
        {u8"progressbar", u8"", u8"track", u8"background-color", "#2b2f37"},
        {u8"progressbar", u8"", u8"fill", u8"background-color", "#4a90d9"},
    };
    ThemeTree tree;
    // One pointer per row, at the row's own index. The widgets are all added before the single
    // Style call, and the layer keeps them alive.
    std::vector<fgui::UIWidget*> widgets;
    for (ThemeFallback const& row : rows)
        widgets.push_back(&tree.Add(row.tag, row.classes));
    tree.Style();
    for (core::usize i = 0; i < std::size(rows); ++i)
    {
        ThemeFallback const& row = rows[i];
        // An empty part name reads the widget's cached style; any other goes through Part, which
        // resolves the part with that style as its parent.
        std::string const got = row.part[0] != 0 ? tree.Part(*widgets[i], row.part, row.property)
                                                 : tree.Get(*widgets[i], row.property);
        EXPECT_EQ(got, row.expected) << reinterpret_cast<char const*>(row.tag) << " "
                                     << reinterpret_cast<char const*>(row.part) << " "
                                     << reinterpret_cast<char const*>(row.property);
    }
}

// Declaring just the widget token in a game sheet recolours a plain button. The primary dialog
// button does not follow that token and keeps #33507a, the accent, so it still stands out when a
// game restyles its buttons.
TEST(GuiTheme, AGameTokenRecoloursButtonsButNotPrimaryDialogButtons)
{
    ThemeTree tree(":root { --button-background: #102030; }");
    fgui::UIWidget& button = tree.Add(u8"button");
    fgui::UIWidget& primary = tree.Add(u8"button", u8"dialogbutton primary");
    tree.Style();
    EXPECT_EQ(tree.Get(button, u8"background-color"), "#102030");
    EXPECT_EQ(tree.Get(primary, u8"background-color"), "#33507a");
}

} // namespace
} // namespace engine::gui::testing
