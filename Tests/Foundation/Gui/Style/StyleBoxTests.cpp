/*
 * Checks how resolved style declarations become the NodeBox of a node: background layers, border
 * sides, radii, shadows, effects and border images. Most cases pass name and value pairs to BoxOf,
 * which has BoxStyleOf turn them into a finalized ResolvedStyle and hands that to detail::BuildBox
 * with a short-lived node. The helpers that parse layer sizes, positions, image paths and border
 * images are also called directly, to reach rejected input. BoxResources answers resource requests
 * with fixed objects and records each image and SVG name, so a test can compare both the pointer
 * it gets back and the loader that was chosen.
 */
#include "Foundation/Gui/Nodes/ResourceProvider.h"
#include "Foundation/Gui/Style/StyleManager.h"
#include "Foundation/Image/ImageData.h"
#include "Foundation/Vg/Svg/Types.h"

#include "Foundation/Gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::Text;
using foundation::gui::testing::View;

// Every image is 200 x 100 and every SVG document 10 x 20; the names asked
// for are kept.
class BoxResources final : public IResourceProvider
{
public:
    BoxResources() : IResourceProvider(core::DefaultAllocator()) {}
    image::ImageData const* LoadImage(StringView name) override
    {
        images.push_back(Text(name));
        // The address of a member is handed out, so the provider has to outlive a result that is
        // compared with it.
        return &picture;
    }
    bool LoadText(StringView, core::String&) override { return false; }
    vg::svg::SVGDocument const* LoadSvg(StringView name) override
    {
        documents.push_back(Text(name));
        return &document;
    }

    image::ImageDataRef picture{200, 100, image::PixelFormat::RGBA8, image::ImageColorSpace::Srgb};
    vg::svg::SVGDocument document{10.0f, 20.0f};
    std::vector<std::string> images;
    std::vector<std::string> documents;
};

// Sets the pairs in list order and finalizes once after the last one, so the style is complete
// before a box is built from it.
ResolvedStyle BoxStyleOf(std::vector<std::pair<char const*, char const*>> const& declarations)
{
    ResolvedStyle style;
    for (auto const& [name, value] : declarations)
        style.Set(View(name), View(value), false);
    style.Finalize(nullptr);
    return style;
}

// The node lives only for this call and the box is returned by value. The size is set before
// building because percentage radii resolve against it; the zero default is enough for cases that
// use none.
NodeBox BoxOf(std::vector<std::pair<char const*, char const*>> const& declarations, IResourceProvider* resources,
              core::Float2 size = {0.0f, 0.0f})
{
    UINode node;
    node.SetSize(size);
    return detail::BuildBox(node, BoxStyleOf(declarations), resources, LengthContext{16.0f, 16.0f, 0.0f, 0.0f});
}

TEST(StyleBox, LayersTakeTheirSizeAndPositionEntries)
{
    BoxResources files;
    NodeBox const one = BoxOf({{"background-image", "linear-gradient(red, blue), url(a.png)"},
                               {"background-size", "cover"},
                               {"background-position", "right 10px"}},
                              &files);
    // Two images but one size and one position entry: the second layer reuses the single entry of
    // each list.
    ASSERT_EQ(one.layers.Size(), 2u);
    EXPECT_FALSE(one.layers[0].image);
    // The gradient stays at mode 0 although cover is declared, while the image layer below takes
    // mode 2 from the same entry.
    EXPECT_EQ(one.layers[0].sizeMode, 0);
    EXPECT_EQ(one.layers[0].stops.Size(), 2u);
    EXPECT_TRUE(one.layers[1].image);
    EXPECT_EQ(one.layers[1].sizeMode, 2);
    // Keywords become percentages and lengths stay in px, each in its own field: "right 10px"
    // gives x 100 percent and y 10 px.
    EXPECT_EQ(one.layers[1].x.percent, 100.0f);
    EXPECT_EQ(one.layers[1].y.px, 10.0f);

    NodeBox const two = BoxOf({{"background-image", "linear-gradient(red, blue), url(a.png)"},
                               {"background-size", "cover, 10px 50%"}},
                              &files);
    ASSERT_EQ(two.layers.Size(), 2u);
    // With two size entries the layers pair up by index, so the second reads "10px 50%" and gets
    // mode 4, explicit lengths.
    EXPECT_EQ(two.layers[1].sizeMode, 4);
    EXPECT_EQ(two.layers[1].width.px, 10.0f);
    EXPECT_EQ(two.layers[1].height.percent, 50.0f);
    EXPECT_FALSE(two.layers[1].heightAuto);

    // The builds above asked for a.png; clearing leaves just the names of the next build. No SVG
    // has been requested yet, so the other list needs no clearing.
    files.images.clear();
    NodeBox const sources = BoxOf({{"background-image", "url(icons.png#xywh=0,16,16,16), url(b.Svg), url(c.svg)"}}, &files);
    ASSERT_EQ(sources.layers.Size(), 3u);
    // The fragment is cut off before the name reaches the provider. The extension test is
    // case-sensitive: b.Svg goes to the image loader and only c.svg to the SVG loader.
    EXPECT_EQ(files.images, (std::vector<std::string>{"icons.png", "b.Svg"}));
    EXPECT_EQ(files.documents, (std::vector<std::string>{"c.svg"}));
    // The fragment reads x, y, width, height, so 0,16,16,16 is a 16 by 16 region starting 16 down.
    EXPECT_EQ(sources.layers[0].source.y, 16.0f);
    EXPECT_EQ(sources.layers[0].source.width, 16.0f);

    // No provider: image layers are dropped, gradients stay.
    EXPECT_EQ(BoxOf({{"background-image", "url(a.png), linear-gradient(red, blue)"}}, nullptr).layers.Size(), 1u);

    // Non-zero starting values show that an incomplete fragment resets the rectangle: with three
    // numbers instead of four, width goes from 3 to 0, not to the 16 that was given.
    core::Rectangle source(1, 2, 3, 4);
    EXPECT_EQ(Text(detail::ImagePath(View("icons.png#xywh=0,16,16"), source).View()), "icons.png");
    EXPECT_EQ(source.width, 0.0f);
    EXPECT_EQ(Text(detail::ImagePath(View("a.png"), source).View()), "a.png");
    // Pieces without a number are skipped, not read as zero, a unit after a number is ignored, and
    // numbers past the fourth are dropped. The four taken are 1, 2, 3 and 4.5, so height is 4.5.
    detail::ImagePath(View("a#xywh=1px, ,x,2,3,4.5,9"), source);
    EXPECT_EQ(source.x, 1.0f);
    EXPECT_EQ(source.height, 4.5f);

    struct SizeRow
    {
        char const* text;
        u8 mode;
        bool widthAuto;
        f32 width;
    };
    // "1 2 3" has too many values and "bogus" is no size, so both leave the layer at its defaults,
    // mode 0 with automatic width. "auto 5px" still counts as mode 4 because one axis has a
    // length.
    SizeRow const sizes[] = {{"contain", 3, true, 0.0f}, {"auto", 1, true, 0.0f},  {"20px", 4, false, 20.0f},
                             {"1 2 3", 0, true, 0.0f},   {"bogus", 0, true, 0.0f}, {"auto 5px", 4, true, 0.0f}};
    for (SizeRow const& row : sizes)
    {
        // A fresh layer for each row, so that a rejected text shows the defaults and not the
        // result of the row before.
        BoxLayer layer;
        detail::ParseLayerSize(View(row.text), LengthContext{}, layer);
        EXPECT_EQ(layer.sizeMode, row.mode) << row.text;
        EXPECT_EQ(layer.widthAuto, row.widthAuto) << row.text;
        EXPECT_EQ(layer.width.px, row.width) << row.text;
    }
    BoxLayer rejected;
    // A position does not accept auto, so y stays at 0 percent.
    detail::ParseLayerPosition(View("left auto"), LengthContext{}, rejected);
    EXPECT_EQ(rejected.y.percent, 0.0f);
    BoxLayer centred;
    // One keyword is enough for both axes here: center sets x and y to 50 percent.
    detail::ParseLayerPosition(View("center"), LengthContext{}, centred);
    EXPECT_EQ(centred.x.percent, 50.0f);
    EXPECT_EQ(centred.y.percent, 50.0f);
}

TEST(StyleBox, BordersRadiiShadowsAndEffects)
{
    // Top has a style but neither width nor colour, bottom has a width but a hidden style, left
    // has all three, and right has nothing.
    NodeBox const top = BoxOf({{"border-top-style", "solid"}, {"border-bottom-style", "hidden"},
                               {"border-bottom-width", "9px"}, {"border-left-style", "dashed"},
                               {"border-left-width", "2px"}, {"border-left-color", "red"}},
                              nullptr);
    // A visible style without a width gets 3 px, and without a colour it gets opaque black.
    EXPECT_EQ(top.borderWidths.top, 3.0f);
    EXPECT_EQ(top.borderColors.top.a, 1.0f);
    EXPECT_EQ(top.borderColors.top.r, 0.0f);
    // A hidden style forces the width to 0 even though 9px is declared.
    EXPECT_EQ(top.borderWidths.bottom, 0.0f);
    EXPECT_EQ(top.borderWidths.right, 0.0f);
    EXPECT_EQ(top.borderWidths.left, 2.0f);
    // Lines are indexed top, right, bottom, left, so 3 is the left side.
    EXPECT_EQ(top.borderLines[3], BorderLine::Dashed);
    EXPECT_EQ(top.borderColors.left.r, 1.0f);

    NodeBox const round = BoxOf({{"border-radius", "50%"}}, nullptr, {100.0f, 40.0f});
    // On a 100 by 40 node 50% gives 20, half of the shorter side, and not 50.
    EXPECT_EQ(round.radii.topLeft, 20.0f);
    EXPECT_EQ(round.radii.bottomLeft, 20.0f);

    NodeBox const effects = BoxOf({{"filter", "blur(3px) blur(4px)"},
                                   {"backdrop-filter", "blur(2px)"},
                                   {"box-shadow", "1px 2px 3px 4px red, inset 0 0 5px blue"},
                                   {"mix-blend-mode", "screen"},
                                   {"text-glow", "6px"},
                                   {"text-outline", "none"}},
                                  nullptr);
    // Several blurs combine as the root of the sum of squares: 3 and 4 give sqrt(9 + 16) = 5, not
    // 7.
    EXPECT_FLOAT_EQ(effects.filterBlur, 5.0f);
    EXPECT_FLOAT_EQ(effects.backdropBlur, 2.0f);
    ASSERT_EQ(effects.shadows.Size(), 2u);
    // Shadows keep their declared order. The fourth length is the spread, and a leading inset
    // keyword marks the second one.
    EXPECT_EQ(effects.shadows[0].spread, 4.0f);
    EXPECT_TRUE(effects.shadows[1].inset);
    EXPECT_EQ(effects.blendMode, vg::VGBlendMode::Screen);
    // Declaring text-outline as none still sets the Outline flag, with a width of 0. The glow
    // names no colour and comes out white.
    EXPECT_EQ(effects.textEffectFlags, TextEffectFlag::Glow | TextEffectFlag::Outline);
    EXPECT_EQ(effects.glowColor.r, 1.0f);
    EXPECT_EQ(effects.glowColor.g, 1.0f);
    EXPECT_EQ(effects.outlineWidth, 0.0f);
}

// Each side reads its own three longhands: a side declared alone, or all four
// each declared differently, give what the declarations say side by side.
TEST(StyleBox, EverySideReadsItsOwnBorderLonghands)
{
    // The position in this table is the side's index for the whole test: it selects the colour,
    // the entry in Case::sides and the value read back from the box.
    char const* const sides[4] = {"top", "right", "bottom", "left"};
    char const* const lines[4] = {"solid", "dashed", "dotted", "hidden"};
    char const* const colors[4] = {"#ff0000", "#00ff00", "#0000ff", "#ffff00"};
    // An empty initializer gives declared = false, which is how the cases leave a side out. The
    // line field indexes both the style names above and the expected kinds below.
    struct Side
    {
        bool declared;
        int line;
        float width;
    };
    struct Case
    {
        char const* what;
        Side sides[4];
    };
    // In the last case the line indices run 2, 0, 1, 3, so the first three sides would fail if a
    // side took its neighbour's style. Left is hidden there and must come out with width 0 despite
    // its 9px.
    Case const cases[] = {
        {"top alone", {{true, 0, 2.0f}, {}, {}, {}}},
        {"right alone", {{}, {true, 1, 4.0f}, {}, {}}},
        {"bottom alone", {{}, {}, {true, 2, 6.0f}, {}}},
        {"left alone", {{}, {}, {}, {true, 0, 8.0f}}},
        {"all four different", {{true, 2, 1.0f}, {true, 0, 5.0f}, {true, 1, 7.0f}, {true, 3, 9.0f}}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::string> texts;
        for (int side = 0; side < 4; ++side)
        {
            if (!c.sides[side].declared)
                continue;
            std::string const stem = std::string("border-") + sides[side];
            // Adds three name and value pairs per side; "right alone" yields border-right-style
            // dashed, border-right-width 4px and border-right-color #00ff00. The cast to int
            // avoids a text such as 4.000000px.
            texts.insert(texts.end(), {stem + "-style", lines[c.sides[side].line], stem + "-width",
                                       std::to_string(static_cast<int>(c.sides[side].width)) + "px", stem + "-color",
                                       colors[side]});
        }
        // The pointers are taken only after the last string is in place, since a growing vector
        // moves its strings and would leave earlier c_str() results dangling.
        std::vector<std::pair<char const*, char const*>> declarations;
        for (std::size_t i = 0; i < texts.size(); i += 2)
            declarations.emplace_back(texts[i].c_str(), texts[i + 1].c_str());
        NodeBox const box = BoxOf(declarations, nullptr);
        float const widths[4] = {box.borderWidths.top, box.borderWidths.right, box.borderWidths.bottom,
                                 box.borderWidths.left};
        core::Color const drawn[4] = {box.borderColors.top, box.borderColors.right, box.borderColors.bottom,
                                      box.borderColors.left};
        // The fourth entry belongs to hidden, which the box records as Solid; just its zero width
        // keeps it from showing.
        BorderLine const kinds[4] = {BorderLine::Solid, BorderLine::Dashed, BorderLine::Dotted, BorderLine::Solid};
        for (int side = 0; side < 4; ++side)
        {
            SCOPED_TRACE(sides[side]);
            Side const& given = c.sides[side];
            bool const shown = given.declared && given.line != 3;
            EXPECT_EQ(widths[side], shown ? given.width : 0.0f);
            EXPECT_EQ(box.borderLines[side], given.declared ? kinds[given.line] : BorderLine::Solid);
            // Unset, a side's colour is opaque black.
            float const red = given.declared ? (colors[side][1] == 'f' ? 1.0f : 0.0f) : 0.0f;
            // Index 3 is the first green digit of #rrggbb, as index 1 is the first red one. A
            // hidden side keeps its colour, so left in the last case still expects red and green
            // at 1.
            float const green = given.declared ? (colors[side][3] == 'f' ? 1.0f : 0.0f) : 0.0f;
            EXPECT_EQ(drawn[side].r, red);
            EXPECT_EQ(drawn[side].g, green);
            EXPECT_EQ(drawn[side].a, 1.0f);
        }
    }
}

TEST(StyleBox, BorderImagesSliceTheirSource)
{
    BoxResources files;
    NodeBox const framed = BoxOf({{"border-top-style", "solid"}, {"border-top-width", "3px"},
                                  {"border-bottom-style", "solid"}, {"border-bottom-width", "5px"},
                                  {"border-image", "url(frame.png) 30% 10 / 2 4px round"}},
                                 &files);
    BorderImage const& image = framed.borderImage;
    EXPECT_EQ(image.image, &files.picture);
    // Two slice values serve top and bottom, then right and left. 30% is taken of the image
    // height, 100, and gives 30; the plain 10 is used as it stands.
    EXPECT_FLOAT_EQ(image.slices[0], 30.0f);
    EXPECT_FLOAT_EQ(image.slices[1], 10.0f);
    EXPECT_FLOAT_EQ(image.slices[2], 30.0f);
    EXPECT_FLOAT_EQ(image.slices[3], 10.0f);
    // A plain number multiplies that side's border width, so 2 gives 3 * 2 = 6 at the top and 5 *
    // 2 = 10 at the bottom. The 4px for right and left is a length and ignores the border.
    EXPECT_FLOAT_EQ(image.widths[0], 6.0f);
    EXPECT_FLOAT_EQ(image.widths[1], 4.0f);
    EXPECT_FLOAT_EQ(image.widths[2], 10.0f);
    EXPECT_FLOAT_EQ(image.widths[3], 4.0f);
    // A single repeat keyword applies to both axes.
    EXPECT_EQ(image.repeatX, BorderImageRepeat::Round);
    EXPECT_EQ(image.repeatY, BorderImageRepeat::Round);

    BorderImage whole;
    detail::ParseBorderImage(View("url('skin.svg') fill stretch repeat"), &files, LengthContext{},
                             vg::BorderWidths{}, whole);
    EXPECT_EQ(whole.document, &files.document);
    EXPECT_TRUE(whole.fill);
    // Without slice values each slice is the full source extent: height 20 for the top, width 10
    // for the right.
    EXPECT_FLOAT_EQ(whole.slices[0], 20.0f);
    EXPECT_FLOAT_EQ(whole.slices[1], 10.0f);
    // A negative width marks that none was declared.
    EXPECT_EQ(whole.widths[0], -1.0f);
    // With two keywords the second one is for the vertical axis.
    EXPECT_EQ(whole.repeatY, BorderImageRepeat::Repeat);

    BorderImage unloaded;
    // Without a provider nothing is taken over: even the slice value 10, which needs no image,
    // stays at 0.
    detail::ParseBorderImage(View("url(frame.png) 10"), nullptr, LengthContext{}, vg::BorderWidths{}, unloaded);
    EXPECT_EQ(unloaded.image, nullptr);
    EXPECT_EQ(unloaded.slices[0], 0.0f);
}

TEST(StyleBox, BoxPropertiesAndApplyStyle)
{
    struct Row
    {
        char const* name;
        bool box;
    };
    // "border-x" counts but "border-" does not, so the prefix needs something after it. Only the
    // name decides: background-color is accepted here with 1px as its value.
    Row const rows[] = {{"background-color", true}, {"border-x", true},  {"border-", false},
                        {"text-glow", true},        {"color", false},    {"mix-blend-mode", true},
                        {"backdrop-filter", true},  {"opacity", false}};
    for (Row const& row : rows)
    {
        ResolvedStyle style;
        style.Set(View(row.name), View("1px"), false);
        EXPECT_EQ(detail::AnyBoxProperty(style), row.box) << row.name;
    }

    UINode node;
    ApplyStyle(node, BoxStyleOf({{"background-color", "red"}}), nullptr, nullptr, LengthContext{});
    EXPECT_TRUE(node.IsBoxFromStyle());
    EXPECT_EQ(node.GetBox().background.r, 1.0f);
    // The same node is styled again without any box property, so the red background must be
    // cleared instead of surviving from the first call.
    ApplyStyle(node, BoxStyleOf({{"opacity", "0.5"}}), nullptr, nullptr, LengthContext{});
    EXPECT_EQ(node.GetBox().background.a, 0.0f);
}

} // namespace
