/*
 * Checks what StyleManager makes of the at-rules in a document sheet: imports, keyframes, sprite
 * sheets and font faces. ExpandWith is the shared path: it parses the sheet, hands it over with a
 * provider that may be null, and styles a short-lived root. The tests then read the expanded
 * sheet, the number of loads, the logged warnings or the fonts offered to a loader. SheetFiles
 * serves sheets from memory, so load counts and order are exact.
 */
#include "Foundation/Gui/Style/CssParser.h"
#include "Foundation/Gui/Nodes/ResourceProvider.h"
#include "Foundation/Gui/Style/StyleManager.h"
#include "Foundation/Fonts/Interfaces.h"

#include "Foundation/Gui/GuiTestSupport.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::Text;
using foundation::gui::testing::View;

// Sheets by path; counts what was asked for.
class SheetFiles final : public IResourceProvider
{
public:
    SheetFiles() : IResourceProvider(core::DefaultAllocator()) {}
    image::ImageData const* LoadImage(StringView) override { return nullptr; }
    bool LoadText(StringView name, core::String& out) override
    {
        // Counted before the lookup, so a sheet that does not exist counts as a load too.
        ++loads;
        auto const found = files.find(Text(name));
        if (found == files.end())
            return false;
        out = core::String(View(found->second));
        return true;
    }
    vg::svg::SVGDocument const* LoadSvg(StringView) override { return nullptr; }

    std::map<std::string, std::string> files;
    int loads = 0;
};

// A font service without fonts that claims to have exactly one family, the one in known. It lets a
// test decide which face counts as already present.
class KnownFaces final : public fonts::IFontService
{
public:
    fonts::CachedFont* GetFont(float) override { return nullptr; }
    fonts::CachedFont* GetFont(StringView, float) override { return nullptr; }
    image::ImageData* GetAtlasTexture(fonts::CachedFont*) override { return nullptr; }
    image::ImageData* GetAtlasTexture(StringView, float) override { return nullptr; }
    void ReleaseFont(fonts::CachedFont*) override {}
    StringView DefaultFontFamily() const override { return u8""; }
    bool HasFamily(StringView name) const override { return Text(name) == known; }

    std::string known;
};

// A root that owns the element table it hands out, so the table lives as long as the tree.
class ImportsRoot : public UIWidget
{
public:
    ImportsRoot() : table(core::MakeRef<ElementTable>(core::DefaultAllocator())) { SetTag(u8"root"); }
    ElementTable* GetElementTable() override { return table.Get(); }

    core::RefPtr<ElementTable> table;
};

// The selector texts of the document sheet's rules, in order.
std::vector<std::string> ImportedSelectors(StyleManager const& manager)
{
    std::vector<std::string> out;
    for (StyleRule const& rule : manager.GetStyleSheet().Rules())
        out.push_back(Text(rule.SelectorText()));
    return out;
}

// The root dies when this returns, so what the tests look at afterwards is what the manager itself
// holds. The callers declare the provider before the manager, so it outlives every use the manager
// makes of it.
void ExpandWith(StyleManager& manager, IResourceProvider* files, char const* sheet)
{
    manager.SetStyleSheet(CSSParser::Parse(View(sheet), u8"game.css", nullptr));
    manager.SetResourceProvider(files);
    ImportsRoot root;
    manager.ApplyTree(root);
}

TEST(StyleImports, ImportsComeFirstInOrderAndCyclesAndMissingSheetsAreSkipped)
{
    SheetFiles files;
    files.files["a.css"] = "@import 'x.css'; .a {} @keyframes k { to { opacity: 0.1 } } @keyframes j { to { opacity: 0.1 } }";
    files.files["b.css"] = "@import 'b.css'; .b {} @keyframes k { to { opacity: 0.2 } } @keyframes j { to { opacity: 0.2 } }";
    files.files["x.css"] = "@import 'missing.css'; .x {}";
    StyleManager manager;
    // Imports expand depth first: a.css brings in x.css before its own rule, then b.css follows,
    // and the document's rule comes last. The sheets asked for are a.css, x.css, missing.css and
    // b.css, four in all.
    ExpandWith(manager, &files, "@import 'a.css'; @import 'b.css'; .own {} @keyframes k { to { opacity: 0.3 } }");
    EXPECT_EQ(ImportedSelectors(manager), (std::vector<std::string>{".x", ".a", ".b", ".own"}));
    // b.css imports itself: loaded once. x.css's import does not load.
    EXPECT_EQ(files.loads, 4);

    // Each @keyframes block here has one stop with one property, so the first of both is enough.
    // An empty string means no such animation was found.
    auto const endOpacity = [&](char const* name) {
        Keyframes const* found = manager.GetStyleSheet().FindKeyframes(View(name));
        return found != nullptr ? Text(found->stops[0].properties[0].value.View()) : std::string();
    };
    // The last definition of a name wins. The document's k comes after both imported ones, and j
    // exists only in the imports, where b.css follows a.css.
    EXPECT_EQ(endOpacity("k"), "0.3");
    EXPECT_EQ(endOpacity("j"), "0.2");
}

TEST(StyleImports, AnImportedSheetWithPartsThatDoNotReadIsNamedWithTheFirstOfThem)
{
    struct Case
    {
        char const* sheet;
        // Null means that no warning at all is expected.
        char const* said;
    };
    Case const cases[] = {
        {".a { color: red }\n.b { color: bl", "style sheet 'cut.css': 1 of its parts do not read and are left out; the "
                                              "first, on line 2: the rule for .b is not closed"},
        {"\x01\x7f garbage ; .a { color: red } @bogus x;\n.c { width 4px }",
         "style sheet 'cut.css': 3 of its parts do not read and are left out; the first, on line 1: the selector "
         "\x01\x7f garbage ; .a matches nothing (a pseudo-class or function it does not know, or a typo)"},
        {".a { color: red }\n/* a comment */ @media (min-width: 10px) { .b { width: 4px } }", nullptr},
    };
    for (Case const& c : cases)
    {
        SheetFiles files;
        files.files["cut.css"] = c.sheet;
        StyleManager manager;
        // Must exist before the expansion, as the warning is logged while the import is read.
        foundation::testing::LogCapture log;
        ExpandWith(manager, &files, "@import 'cut.css';");
        std::vector<std::string> const said = log.Messages(core::LogLevel::Warning, "GUI");
        // The whole list is compared, so one sheet may log one warning at most, however many of
        // its parts fail.
        EXPECT_EQ(said, c.said != nullptr ? std::vector<std::string>{c.said} : std::vector<std::string>{}) << c.sheet;
        // What reads is kept.
        EXPECT_FALSE(ImportedSelectors(manager).empty()) << c.sheet;
    }
}

TEST(StyleImports, ExpansionIsBoundedAndSpritesResolveWithoutAProvider)
{
    // Twenty sheets each importing the next twice would expand a million times.
    SheetFiles files;
    for (int i = 0; i < 20; ++i)
    {
        std::string const next = "s" + std::to_string(i + 1) + ".css";
        // s0 asks for s1 twice, s1 for s2 twice, and so on, which doubles the loads at each level.
        // No sheet imports itself or an earlier one, so skipping cycles would not end this; a
        // limit on the total does.
        files.files["s" + std::to_string(i) + ".css"] =
            "@import '" + next + "'; @import '" + next + "'; .r" + std::to_string(i) + " {}";
    }
    StyleManager manager;
    ExpandWith(manager, &files, "@import 's0.css';");
    EXPECT_EQ(files.loads, static_cast<int>(StyleManager::kMaxImports));

    // Forty nested levels stop at the depth bound.
    SheetFiles deep;
    // A plain chain makes one load per level, so the number of loads is the depth that was
    // reached.
    for (int i = 0; i < 40; ++i)
        deep.files["d" + std::to_string(i) + ".css"] = "@import 'd" + std::to_string(i + 1) + ".css'; .d {}";
    StyleManager nested;
    ExpandWith(nested, &deep, "@import 'd0.css';");
    EXPECT_EQ(deep.loads, static_cast<int>(StyleManager::kMaxImportDepth));

    StyleManager sprites;
    // The sprite's numbers are x, y, width and height: 0 16 16 16 becomes the fragment
    // xywh=0,16,16,16 behind the sheet's image. The sprite is declared in the user agent sheet and
    // used in the document's, so names resolve across both.
    sprites.SetUserAgentSheet(
        CSSParser::Parse(u8"@spritesheet ui { src: url(ui.png); arrow: 0 16 16 16 }", u8"agent", nullptr));
    // Without a provider a.css adds nothing, which leaves .x as the only rule.
    ExpandWith(sprites, nullptr, "@import 'a.css'; .x { background-image: url(arrow) }");
    ASSERT_EQ(sprites.GetStyleSheet().Rules().Size(), 1u);
    EXPECT_EQ(Text(sprites.GetStyleSheet().Rules()[0].Properties()[0].value.View()), "url(ui.png#xywh=0,16,16,16)");
}

TEST(StyleImports, FontFacesAreOfferedByFaceNameUnlessKnown)
{
    struct Row
    {
        u16 weight;
        u8 italic;
        char const* name;
    };
    // Weights go to the nearest hundred with halves going up: 149 is Thin, 150 is ExtraLight and
    // 750 is ExtraBold. Beyond the ends they are held, so 0 is Thin and 1000 is Black. Weight 400
    // adds no word to the family.
    Row const rows[] = {{600, 1, "Inter SemiBold Italic"}, {400, 0, "Inter"},     {0, 0, "Inter Thin"},
                        {1000, 0, "Inter Black"},          {149, 0, "Inter Thin"}, {150, 0, "Inter ExtraLight"},
                        {750, 0, "Inter ExtraBold"},        {500, 0, "Inter Medium"}};
    for (Row const& row : rows)
    {
        FontFaceRule face;
        face.family = core::String(u8"Inter");
        face.weight = row.weight;
        face.style = row.italic;
        EXPECT_EQ(Text(StyleManager::FaceName(face).View()), row.name) << row.weight;
    }

    KnownFaces fonts;
    // This is the name the user agent face below gets from its weight of 700, so that face must
    // not be offered.
    fonts.known = "Inter Bold";
    std::vector<std::string> offered;
    StyleManager manager;
    manager.SetUserAgentSheet(
        CSSParser::Parse(u8"@font-face { font-family: Inter; src: url(i.ttf); font-weight: 700 }", u8"agent", nullptr));
    manager.SetFontService(&fonts);
    // Returning false says that the face did not load. The lambda writes into offered, which is
    // declared before the manager and so outlives it.
    manager.SetFontFaceLoader([&](StringView name, StringView source) {
        offered.push_back(Text(name) + "|" + Text(source));
        return false;
    });
    ExpandWith(manager, nullptr, "@font-face { font-family: Inter; src: url(l.ttf); font-weight: 300 }");
    ASSERT_EQ(offered.size(), 1u);
    // "Inter Light" is 11 characters long. The source after the bar is not compared.
    EXPECT_EQ(offered[0].substr(0, 11), "Inter Light");
}

} // namespace
