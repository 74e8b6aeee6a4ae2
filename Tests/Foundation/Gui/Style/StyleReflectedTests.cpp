/*
 * Checks how a resolved style reaches a widget's reflected properties and its named parts.
 * ReflectedImage publishes properties through "css" attributes, and the helpers build a finished
 * style from name and text pairs and apply it. Because the widget remembers what was styled
 * between calls, the order of applying a style, changing the value in code and applying again
 * decides the outcome. Parts are styled directly through ApplyPartStyle first, and then through a
 * parsed sheet and StyleManager::ApplyTree on a small tree.
 */
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Style/CssParser.h"
#include "Foundation/Gui/Style/StyleManager.h"

#include "Foundation/Gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::Text;
using foundation::gui::testing::View;

// An image-like widget: a tint colour and a scale published to style
// sheets, one property under a built-in name, and a parts list.
class ReflectedImage : public UIWidget
{
public:
    core::Color GetImageColor() const { return imageColor; }
    void SetImageColor(core::Color color) { imageColor = color; }
    f32 GetScale() const { return scale; }
    // Counts calls, so a test can tell a skipped setter from one that wrote the same value again.
    void SetScale(f32 value)
    {
        ++scaleWrites;
        scale = value;
    }
    core::Color GetLabelColor() const { return labelColor; }
    void SetLabelColor(core::Color color) { labelColor = color; }

    // The type data is built once, on the first call, and lives until the program ends, so the
    // returned reference stays valid. UIWidget's type is passed as the base.
    static core::TypeInfo const& StaticType()
    {
        static core::TypeData const data = [] {
            core::TypeBuilder<ReflectedImage> builder("ReflectedImage", "rtti::test", &UIWidget::StaticType());
            builder.AccessorProperty<&ReflectedImage::GetImageColor, &ReflectedImage::SetImageColor>("imageColor")
                .PropAttribute("css", core::String(u8"image-color"));
            builder.AccessorProperty<&ReflectedImage::GetScale, &ReflectedImage::SetScale>("scale")
                .PropAttribute("css", core::String(u8"image-scale"));
            // This css name is also that of a built-in property, which lets a test show that the
            // built-in one takes the declaration.
            builder.AccessorProperty<&ReflectedImage::GetLabelColor, &ReflectedImage::SetLabelColor>("labelColor")
                .PropAttribute("css", core::String(u8"color"));
            return builder.Build();
        }();
        return data.info;
    }
    // Styling code receives the widget as a base class, so this override is what leads it to the
    // properties registered above.
    core::TypeInfo const& GetType() const override { return StaticType(); }
    // Appends to the caller's list and leaves entries already in it alone.
    void CollectStyleParts(core::Array<core::String>& parts) const override { parts.PushBack(core::String(u8"handle")); }

    core::Color imageColor = core::Color::White;
    core::Color labelColor = core::Color::White;
    f32 scale = 1.0f;
    int scaleWrites = 0;
};

// Declarations are set in the order given, and Finalize runs once after the last of them.
ResolvedStyle ReflectedStyleOf(std::vector<std::pair<char const*, char const*>> const& declarations)
{
    ResolvedStyle style;
    for (auto const& [name, value] : declarations)
        style.Set(View(name), View(value), false);
    style.Finalize(nullptr);
    return style;
}

// Each call applies a complete new style, so a declaration missing from this call but present in
// the last one counts as removed. An empty list removes them all.
void StyleReflected(ReflectedImage& image, std::vector<std::pair<char const*, char const*>> const& declarations)
{
    ApplyStyle(image, ReflectedStyleOf(declarations), nullptr, nullptr, LengthContext{});
}

TEST(StyleReflected, CodeChangesWinAndRemovedDeclarationsRestore)
{
    ReflectedImage image;
    // Starts as blue so that red and the restored value differ in both channels checked below.
    image.imageColor = core::Color(0.0f, 0.0f, 1.0f, 1.0f);
    StyleReflected(image, {{"image-color", "red"}});
    EXPECT_EQ(image.imageColor.r, 1.0f);
    ASSERT_EQ(image.StyledProperties().Size(), 1u);
    // The stored value is read through an untyped pointer. If it is null, the fallback of -1 fails
    // the comparison instead of being dereferenced.
    EXPECT_EQ(image.StyledProperties()[0].unstyledValue.Data() != nullptr ? static_cast<core::Color const*>(image.StyledProperties()[0].unstyledValue.Data())->b : -1.0f, 1.0f);

    // Removed: the value from before the first styling returns.
    StyleReflected(image, {});
    EXPECT_EQ(image.imageColor.b, 1.0f);
    EXPECT_EQ(image.imageColor.r, 0.0f);
    // The record is still there after the declaration is gone, and restoring the old value does
    // not pin it.
    EXPECT_FALSE(image.StyledProperties()[0].pinned);

    // Set by the sheet, then by code, then changed in the sheet: code wins.
    StyleReflected(image, {{"image-color", "red"}});
    // The value now differs from what the sheet last applied, which the next pass takes as a
    // change made by code.
    image.SetImageColor(core::Color(0.0f, 1.0f, 0.0f, 1.0f));
    StyleReflected(image, {{"image-color", "yellow"}});
    EXPECT_EQ(image.imageColor.g, 1.0f);
    // Yellow has green at 1 too, so it is red staying at 0 that shows the sheet's value was not
    // written.
    EXPECT_EQ(image.imageColor.r, 0.0f);
    EXPECT_TRUE(image.StyledProperties()[0].pinned);

    // Changed by code, then the declaration removed: pinned, stays.
    ReflectedImage other;
    StyleReflected(other, {{"image-color", "red"}});
    other.SetImageColor(core::Color(0.0f, 1.0f, 0.0f, 1.0f));
    StyleReflected(other, {});
    EXPECT_EQ(other.imageColor.g, 1.0f);
    EXPECT_TRUE(other.StyledProperties()[0].pinned);
}

TEST(StyleReflected, BuiltInNamesEqualTextsAndUnparsedValues)
{
    ReflectedImage image;
    StyleReflected(image, {{"color", "red"}, {"image-scale", "1"}});
    // "color" belongs to the text style, never to the widget's property.
    EXPECT_EQ(image.labelColor.g, 1.0f);
    // Red has no green: 0 here and 1 on labelColor show that the declaration went to the text
    // style alone.
    EXPECT_EQ(image.GetTextStyle().Color.g, 0.0f);
    // Equal text forms: no setter call.
    EXPECT_EQ(image.scaleWrites, 0);
    StyleReflected(image, {{"image-scale", "2.5"}});
    EXPECT_EQ(image.scaleWrites, 1);
    EXPECT_EQ(image.scale, 2.5f);
    // The same declaration again finds 2.5 already in place, so the count stays at 1.
    StyleReflected(image, {{"image-scale", "2.5"}});
    EXPECT_EQ(image.scaleWrites, 1);

    ReflectedImage unparsed;
    // Text that cannot be read as a colour still creates a record, but with empty applied text,
    // and the property keeps its white.
    StyleReflected(unparsed, {{"image-color", "not-a-colour"}});
    ASSERT_EQ(unparsed.StyledProperties().Size(), 1u);
    EXPECT_TRUE(unparsed.StyledProperties()[0].appliedText.IsEmpty());
    EXPECT_EQ(unparsed.imageColor.r, 1.0f);
    EXPECT_EQ(unparsed.imageColor.g, 1.0f);

    // Lookup goes by css name, not by property name, so "image-color" is found and "imageColor" is
    // not. "aria-label" is found although ReflectedImage does not register it.
    EXPECT_NE(detail::FindCssProperty(image, u8"image-color"), nullptr);
    EXPECT_NE(detail::FindCssProperty(image, u8"aria-label"), nullptr);
    EXPECT_EQ(detail::FindCssProperty(image, u8"imageColor"), nullptr);
    EXPECT_EQ(Text(detail::ValueText(core::Variant::From(2.5f)).View()), "2.5");
    // Colour channels are written as fractions from 0 to 1, so one half appears as 0.5.
    EXPECT_EQ(Text(detail::ValueText(core::Variant::From(core::Color(1.0f, 0.5f, 0.0f, 1.0f))).View()), "rgba(1, 0.5, 0, 1)");
}

TEST(StylePart, RecordsAndFlags)
{
    ReflectedImage image;
    // A border colour alone sets borderColorSet but not borderSet. With a default LengthContext,
    // 50% comes to 0, so only widthSet tells a declared width from a missing one. Opacity that is
    // not declared reads as 1.
    ApplyPartStyle(image, u8"handle", ReflectedStyleOf({{"border-top-color", "red"}, {"width", "50%"}}), nullptr,
                   LengthContext{});
    PartStyle const* part = image.FindPartStyle(u8"handle");
    ASSERT_NE(part, nullptr);
    EXPECT_TRUE(part->borderColorSet);
    EXPECT_FALSE(part->borderSet);
    EXPECT_TRUE(part->widthSet);
    EXPECT_EQ(part->width, 0.0f);
    EXPECT_EQ(part->opacity, 1.0f);
    EXPECT_FALSE(part->heightSet);

    ApplyPartStyle(image, u8"handle", ReflectedStyleOf({{"opacity", "0"}, {"border-left-style", "solid"},
                                                        {"color", "blue"}, {"height", "12px"}}),
                   nullptr, LengthContext{});
    // The part is looked up again after the second call, so the checks do not depend on the
    // earlier pointer.
    part = image.FindPartStyle(u8"handle");
    EXPECT_EQ(part->opacity, 0.0f);
    EXPECT_TRUE(part->borderSet);
    // The first call had set this flag. Its being clear now shows that a new style replaces the
    // part's record and does not merge into it.
    EXPECT_FALSE(part->borderColorSet);
    EXPECT_TRUE(part->colorSet);
    EXPECT_EQ(part->color.b, 1.0f);
    EXPECT_EQ(part->height, 12.0f);

    // An empty style still creates a record, with the flags below off, and the name need not be
    // one that CollectStyleParts lists.
    ApplyPartStyle(image, u8"empty", ResolvedStyle(), nullptr, LengthContext{});
    PartStyle const* empty = image.FindPartStyle(u8"empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->backgroundSet || empty->borderSet || empty->borderColorSet || empty->radiusSet ||
                 empty->shadowSet || empty->colorSet || empty->widthSet || empty->heightSet);
}

// A tree root that supplies the element table for the restyle pass. It owns the table through the
// reference, and GetElementTable hands out a plain pointer that is valid only while the root holds
// it.
class PartsRoot : public UIWidget
{
public:
    PartsRoot() : table(core::MakeRef<ElementTable>(core::DefaultAllocator())) { SetTag(u8"root"); }
    ElementTable* GetElementTable() override { return table.Get(); }

    core::RefPtr<ElementTable> table;
};

TEST(StylePart, TheRestylePassStylesPartsAndScrollbars)
{
    PartsRoot root;
    core::RefPtr<ReflectedImage> image = core::MakeRef<ReflectedImage>(core::DefaultAllocator());
    image->SetTag(u8"img");
    // The layout style is copied, changed and set back as a whole, so its other fields keep their
    // values.
    LayoutStyle scrolling = image->GetLayoutStyle();
    scrolling.overflowY = Overflow::Scroll;
    image->SetLayoutStyle(scrolling);
    root.AddChild(image.Get());
    StyleManager manager;
    // The variable is declared on img and read only in the thumb's rule, so the thumb gets its
    // colour only if custom properties pass from widget to part.
    manager.SetStyleSheet(CSSParser::Parse(
        u8"img { --thumb: red; overflow-y: scroll } img::handle { opacity: 0.5 } img::scrollbar { width: 7px }"
        u8" img::scrollbar-thumb { background-color: var(--thumb) }",
        u8"parts", nullptr));
    manager.ApplyTree(root);
    ASSERT_TRUE(image->IsScrollContainer());
    ASSERT_NE(image->FindPartStyle(u8"handle"), nullptr);
    EXPECT_EQ(image->FindPartStyle(u8"handle")->opacity, 0.5f);
    // CollectStyleParts names only "handle", yet the pass on this scrolling widget fills both
    // scrollbar parts as well.
    ASSERT_NE(image->FindPartStyle(u8"scrollbar"), nullptr);
    EXPECT_EQ(image->FindPartStyle(u8"scrollbar")->width, 7.0f);
    ASSERT_NE(image->FindPartStyle(u8"scrollbar-thumb"), nullptr);
    EXPECT_TRUE(image->FindPartStyle(u8"scrollbar-thumb")->backgroundSet);
    // The part's parent is the widget's new style: its custom properties reach the part.
    EXPECT_EQ(image->FindPartStyle(u8"scrollbar-thumb")->box.background.r, 1.0f);
    EXPECT_EQ(image->FindPartStyle(u8"scrollbar-thumb")->box.background.a, 1.0f);
}

} // namespace
