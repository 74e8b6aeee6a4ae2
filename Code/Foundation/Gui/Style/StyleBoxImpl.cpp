// The painting properties of a computed style turned into a node's box:
// background colour and layers, borders, the border image, radii, shadows,
// blurs, blend mode and text effects. Images come from the resource
// provider; without one nothing is loaded.
#include "Foundation/Gui/Nodes/ResourceProvider.h"
#include "Foundation/Gui/Style/StyleManager.h"
#include "Foundation/Image/ImageData.h"
#include "Foundation/Vg/Svg/Types.h"

#include <cmath>

namespace foundation::gui::detail
{

namespace
{

// Terms of a calc() length are indexed by unit, so this slot holds its percentage share.
constexpr usize kBoxPercentTerm = static_cast<usize>(LengthUnit::Percent);

// Chooses between the provider's Svg and LoadImage calls. The suffix is matched at the very end
// and in two spellings only, so "a.Svg" or "a.svg#xywh=0,0,8,8" is loaded as a picture.
bool BoxIsSvgPath(StringView url)
{
    return IsSvgDataUrl(url) ||
           (url.Size() >= 5 && (EndsWith(url, StringView(u8".svg")) || EndsWith(url, StringView(u8".SVG"))));
}

// Pixels and percentage of a layer length; false when the text is no length.
bool BoxLayerLength(StringView text, LengthContext const& lengths, LayerLength& out)
{
    Optional<LengthValue> const parsed = ParseLengthValue(text);
    if (!parsed)
        return false;
    // The base of zero drops any percentage from the pixel part, which is then kept in its own
    // field: calc(50% - 10px) ends as px -10 and percent 50. The drawn area is not known yet, so
    // the two cannot be merged here.
    out.px = ResolveLengthValue(*parsed, lengths, 0.0f);
    if (parsed->unit == LengthUnit::Percent)
        out.percent = parsed->value;
    else if (parsed->unit == LengthUnit::Calc)
        out.percent = parsed->terms[kBoxPercentTerm];
    else
        out.percent = 0.0f;
    return true;
}

// An optional sign, digits and fraction at the start; nothing without digits.
Optional<f32> BoxLeadingNumber(StringView text)
{
    DecimalPrefix const read = ReadDecimalPrefix(text);
    // Text after the number is ignored, so "12px" reads as 12. A zero length means no digits were
    // found.
    if (read.length == 0 || !std::isfinite(read.value))
        return Optional<f32>();
    return static_cast<f32>(read.value);
}

// Four values from one to four by the box-side shorthand rule.
void BoxExpandSides(f32 const* given, usize count, f32 (&out)[4])
{
    if (count == 1)
        out[0] = out[1] = out[2] = out[3] = given[0];
    else if (count == 2)
    {
        // Sides run top, right, bottom, left: "1 2" gives 1 to top and bottom and 2 to right and
        // left.
        out[0] = out[2] = given[0];
        out[1] = out[3] = given[1];
    }
    else if (count == 3)
    {
        out[0] = given[0];
        // With three values the left side copies the right one: "1 2 3" becomes 1, 2, 3, 2.
        out[1] = out[3] = given[1];
        out[2] = given[2];
    }
    else
    {
        // A count of zero would also land here and read four entries, so callers check that
        // something was given first.
        for (usize i = 0; i < 4; ++i)
            out[i] = given[i];
    }
}

// The order matches the fields of CornerRadii as BuildBox fills them by index.
constexpr detail::LonghandName kBoxRadii[4] = {u8"border-top-left-radius", u8"border-top-right-radius",
                                              u8"border-bottom-right-radius", u8"border-bottom-left-radius"};
// Read by AnyBoxProperty. Names beginning with "border-" are matched there by prefix and need no
// entry; any other property BuildBox starts to read does.
constexpr char8_t const* kBoxProperties[] = {u8"background-color", u8"background-image", u8"background-size",
                                             u8"background-position", u8"box-shadow", u8"filter",
                                             u8"backdrop-filter", u8"mix-blend-mode", u8"text-shadow",
                                             u8"text-outline", u8"text-glow"};

// Folds a list of blurs into one radius. Successive Gaussian blurs add their squares, so blurs of
// 3 and 4 act as a single blur of 5. A missing property gives 0.
f32 BoxBlurOf(StyleValue const* value)
{
    if (value == nullptr)
        return 0.0f;
    f32 sum = 0.0f;
    for (FilterFunction const& filter : value->filters)
    {
        // Entries of any other kind add nothing to the sum.
        if (filter.kind != 0)
            continue;
        LengthContext const none;
        f32 const radius = ResolveLengthValue(filter.radius, none, 0.0f);
        sum += radius * radius;
    }
    return std::sqrt(sum);
}

} // namespace

// Splits an atlas reference into the path to load and the part of the picture to use:
// "a.png#xywh=0,16,32,32" returns "a.png" and sets a 32 by 32 rectangle at 0, 16.
String ImagePath(StringView url, core::Rectangle& source)
{
    // Reset first, so that a url without a usable fragment does not keep the rectangle the caller
    // passed in.
    source = core::Rectangle();
    StringView const marker(u8"#xywh=");
    // The full length stands for "not found"; a real match starts earlier because the marker is
    // not empty.
    usize at = url.Size();
    // Written as a sum because the sizes are unsigned: subtracting the marker from a shorter url
    // would wrap around.
    for (usize i = 0; i + marker.Size() <= url.Size(); ++i)
    {
        if (url.SubStr(i, marker.Size()) == marker)
        {
            at = i;
            break;
        }
    }
    if (at == url.Size())
        return String(url);
    usize const after = at + marker.Size();
    f32 numbers[4] = {};
    usize count = 0;
    for (StringView const piece : SplitTopLevel(url.SubStr(after, url.Size() - after), u8','))
    {
        if (count == 4)
            break;
        if (Optional<f32> const number = BoxLeadingNumber(core::Trim(piece)))
            numbers[count++] = *number;
    }
    // Fewer than four numbers leave the rectangle reset, yet the fragment is still cut from the
    // returned path.
    if (count == 4)
        source = core::Rectangle(numbers[0], numbers[1], numbers[2], numbers[3]);
    return String(url.SubStr(0, at));
}

// Sets sizeMode to 1 for auto on both axes, 2 for cover, 3 for contain and 4 when at least one
// axis has a length. Text that does not parse leaves the layer as it was.
void ParseLayerSize(StringView text, LengthContext const& lengths, BoxLayer& layer)
{
    text = core::Trim(text);
    if (text == StringView(u8"cover"))
    {
        layer.sizeMode = 2;
        return;
    }
    if (text == StringView(u8"contain"))
    {
        layer.sizeMode = 3;
        return;
    }
    Array<StringView> const parts = SplitTopLevel(text, u8' ');
    if (parts.Size() < 1 || parts.Size() > 2)
        return;
    LayerLength axes[2];
    // Axes start as auto, so a single value sets the width alone: "50%" gives mode 4 with width
    // 50% and an automatic height.
    bool autos[2] = {true, true};
    for (usize i = 0; i < parts.Size(); ++i)
    {
        if (parts[i] == StringView(u8"auto"))
            continue;
        // Values are gathered in locals, so a bad second part returns before the first has touched
        // the layer.
        if (!BoxLayerLength(parts[i], lengths, axes[i]))
            return;
        autos[i] = false;
    }
    layer.sizeMode = autos[0] && autos[1] ? 1 : 4;
    layer.width = axes[0];
    layer.widthAuto = autos[0];
    layer.height = axes[1];
    layer.heightAuto = autos[1];
}

// Reads one or two parts into an x and y pair of pixels plus percentage. Text with an unknown
// part, or with more than two, leaves the layer's position unchanged.
void ParseLayerPosition(StringView text, LengthContext const& lengths, BoxLayer& layer)
{
    Array<StringView> const parts = SplitTopLevel(core::Trim(text), u8' ');
    if (parts.Size() < 1 || parts.Size() > 2)
        return;
    // An axis that is not mentioned stays centred: "top" alone gives x 50% and y 0%. This is also
    // why "center" needs no work below.
    LayerLength x{0.0f, 50.0f};
    LayerLength y{0.0f, 50.0f};
    bool xGiven = false;
    for (usize i = 0; i < parts.Size(); ++i)
    {
        StringView const part = parts[i];
        // Side keywords pick their axis by name, so "top left" and "left top" give the same
        // result.
        if (part == StringView(u8"left") || part == StringView(u8"right"))
        {
            x = LayerLength{0.0f, part == StringView(u8"left") ? 0.0f : 100.0f};
            xGiven = true;
        }
        else if (part == StringView(u8"top") || part == StringView(u8"bottom"))
            y = LayerLength{0.0f, part == StringView(u8"top") ? 0.0f : 100.0f};
        else if (part == StringView(u8"center"))
            continue;
        else if (part == StringView(u8"auto"))
            return;
        else
        {
            LayerLength length;
            if (!BoxLayerLength(part, lengths, length))
                return;
            // A bare length goes to x only as the first part; "center 10px" therefore keeps x at
            // 50% and puts 10 pixels in y.
            if (i == 0 && !xGiven)
            {
                x = length;
                xGiven = true;
            }
            else
                y = length;
        }
    }
    layer.x = x;
    layer.y = y;
}

// Works in two stages: the text is first sorted into locals, then the image is loaded and its size
// used to turn slices into pixels. The border widths must already be resolved, because unitless
// image widths are multiples of them.
void ParseBorderImage(StringView text, IResourceProvider* resources, LengthContext const& lengths,
                      vg::BorderWidths const& widths, BorderImage& image)
{
    // Slashes outside parentheses get spaces around them so that "30/2" splits into three items,
    // while those inside url(...) stay part of the path.
    String spaced;
    int depth = 0;
    for (char8_t const unit : text)
    {
        // The depth never drops below zero, so a stray closing bracket cannot hide later slashes.
        // Comparing single bytes is enough, as no byte of a multi-byte UTF-8 character equals an
        // ASCII one.
        if (unit == u8'(')
            ++depth;
        else if (unit == u8')' && depth > 0)
            --depth;
        if (unit == u8'/' && depth == 0)
            spaced.Append(StringView(u8" / "));
        else
            spaced.Append(&unit, 1);
    }
    StringView url;
    f32 slices[4] = {};
    bool slicePercent[4] = {};
    usize sliceCount = 0;
    // -1 marks a side without a usable width and is also what ends up in image.widths for it.
    f32 sideWidths[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    bool multiple[4] = {};
    bool widthGiven[4] = {};
    usize widthCount = 0;
    BorderImageRepeat repeats[2] = {};
    usize repeatCount = 0;
    // Counts the slashes passed: 0 is the slices, 1 the widths. Numbers after a second slash are
    // read past without effect.
    int section = 0;
    for (StringView const item : SplitTopLevel(spaced.View(), u8' '))
    {
        if (StartsWith(item, StringView(u8"url(")) && EndsWith(item, StringView(u8")")))
        {
            // Five characters go: the four of "url(" and the closing bracket.
            StringView inside = core::Trim(item.SubStr(4, item.Size() - 5));
            // The size check keeps a lone quote from being taken as both the opening and the
            // closing one.
            if (inside.Size() >= 2 && inside[0] == inside[inside.Size() - 1] &&
                (inside[0] == u8'\'' || inside[0] == u8'"'))
                inside = inside.SubStr(1, inside.Size() - 2);
            url = inside;
            continue;
        }
        if (item == StringView(u8"fill"))
        {
            image.fill = true;
            continue;
        }
        Optional<BorderImageRepeat> repeat;
        // Keywords are recognised in any section, before numbers are looked at. "space" is treated
        // as plain repeat, and a third keyword is dropped.
        if (item == StringView(u8"stretch"))
            repeat = BorderImageRepeat::Stretch;
        else if (item == StringView(u8"repeat") || item == StringView(u8"space"))
            repeat = BorderImageRepeat::Repeat;
        else if (item == StringView(u8"round"))
            repeat = BorderImageRepeat::Round;
        if (repeat)
        {
            if (repeatCount < 2)
                repeats[repeatCount++] = *repeat;
            continue;
        }
        if (item == StringView(u8"/"))
        {
            ++section;
            continue;
        }
        if (section == 0 && sliceCount < 4)
        {
            StringView number = item;
            bool percent = false;
            // A lone "%" has no number to strip, hence the minimum of two characters.
            if (item.Size() >= 2 && EndsWith(item, StringView(u8"%")))
            {
                percent = true;
                number = item.SubStr(0, item.Size() - 1);
            }
            if (Optional<f32> const value = BoxLeadingNumber(number))
            {
                // The flag has to be stored before the count moves on, so that both arrays use the
                // same index.
                slicePercent[sliceCount] = percent;
                slices[sliceCount++] = *value;
            }
        }
        else if (section == 1 && widthCount < 4)
        {
            // An item made only of digits, signs and dots is a multiple of the border width;
            // anything else is tried as a length.
            bool plain = true;
            for (char8_t const unit : item)
                plain = plain && (IsDigitByte(unit) || unit == u8'+' || unit == u8'-' || unit == u8'.');
            // The slot is used up even when the item cannot be read, so later values keep their
            // sides: in "auto 10px", top and bottom stay at -1 and right and left get 10.
            usize const slot = widthCount++;
            if (plain)
            {
                if (Optional<f32> const value = BoxLeadingNumber(item))
                {
                    sideWidths[slot] = *value;
                    multiple[slot] = true;
                    widthGiven[slot] = true;
                }
            }
            else if (Optional<LengthValue> const length = ParseLengthValue(item))
            {
                sideWidths[slot] = ResolveLengthValue(*length, lengths, 0.0f);
                widthGiven[slot] = true;
            }
        }
    }
    // Slices, widths and repeats are left untouched when there is nothing to load; only fill may
    // have been set by now.
    if (resources == nullptr || url.IsEmpty())
        return;

    f32 sizeW = 0.0f;
    f32 sizeH = 0.0f;
    if (BoxIsSvgPath(url))
    {
        vg::svg::SVGDocument const* document = resources->Svg(url);
        // The negated comparison also rejects NaN. Without a positive size, percentage slices
        // would have nothing to refer to.
        if (document == nullptr || !(document->width > 0.0f) || !(document->height > 0.0f))
        {
            image.document = nullptr;
            return;
        }
        image.document = document;
        sizeW = document->width;
        sizeH = document->height;
    }
    else
    {
        String const path = ImagePath(url, image.source);
        image::ImageData const* picture = resources->LoadImage(path.View());
        if (picture == nullptr)
            return;
        image.image = picture;
        // With a cut-out rectangle, percentages refer to that part and not to the whole picture.
        if (image.source.width > 0.0f)
        {
            sizeW = image.source.width;
            sizeH = image.source.height;
        }
        else
        {
            sizeW = static_cast<f32>(picture->Width());
            sizeH = static_cast<f32>(picture->Height());
        }
    }

    f32 const hundred[4] = {100.0f, 100.0f, 100.0f, 100.0f};
    bool const allPercent[4] = {true, true, true, true};
    f32 sliceSides[4];
    bool percentSides[4];
    if (sliceCount == 0)
    {
        // No slices given means 100% on each side.
        BoxExpandSides(hundred, 4, sliceSides);
        for (usize i = 0; i < 4; ++i)
            percentSides[i] = allPercent[i];
    }
    else
    {
        BoxExpandSides(slices, sliceCount, sliceSides);
        f32 flags[4];
        f32 given[4];
        // The percent flags travel as floats so that the same expansion spreads them: "10% 20"
        // marks top and bottom as percentages and right and left as pixels.
        for (usize i = 0; i < 4; ++i)
            given[i] = slicePercent[i] ? 1.0f : 0.0f;
        BoxExpandSides(given, sliceCount, flags);
        for (usize i = 0; i < 4; ++i)
            percentSides[i] = flags[i] != 0.0f;
    }
    for (usize side = 0; side < 4; ++side)
    {
        // Top and bottom slices are measured down the height, left and right across the width: 30%
        // for the left of an image 200 wide is 60.
        f32 const along = side == 0 || side == 2 ? sizeH : sizeW;
        image.slices[side] = percentSides[side] ? along * sliceSides[side] * 0.01f : sliceSides[side];
    }

    if (widthCount > 0)
    {
        f32 expanded[4];
        f32 kinds[4];
        f32 given[4];
        // 0 means no usable width, 1 a length, 2 a multiple of the border. The kinds are expanded
        // beside the values so each side keeps its own.
        for (usize i = 0; i < 4; ++i)
            given[i] = !widthGiven[i] ? 0.0f : (multiple[i] ? 2.0f : 1.0f);
        BoxExpandSides(sideWidths, widthCount, expanded);
        BoxExpandSides(given, widthCount, kinds);
        f32 const border[4] = {widths.top, widths.right, widths.bottom, widths.left};
        for (usize side = 0; side < 4; ++side)
        {
            if (kinds[side] == 0.0f)
                image.widths[side] = -1.0f;
            else if (kinds[side] == 2.0f)
                image.widths[side] = expanded[side] * border[side];
            else
                image.widths[side] = expanded[side];
        }
    }
    // A single keyword serves both axes.
    image.repeatX = repeatCount > 0 ? repeats[0] : BorderImageRepeat::Stretch;
    image.repeatY = repeatCount > 1 ? repeats[1] : image.repeatX;
}

// Looks at names only, never at values, so a border style of none still counts.
bool AnyBoxProperty(ResolvedStyle const& style)
{
    for (ResolvedProperty const& property : style.Properties())
    {
        StringView const name = property.name.View();
        // The prefix has seven characters, so at least one must follow it.
        if (name.Size() >= 8 && StartsWith(name, StringView(u8"border-")))
            return true;
        for (char8_t const* known : kBoxProperties)
        {
            if (name == StringView(known))
                return true;
        }
    }
    return false;
}

// Builds the box afresh on each call. Border widths come before the border image, which scales by
// them. Of the node only its size is read.
NodeBox BuildBox(UINode const& node, ResolvedStyle const& style, IResourceProvider* resources,
                 LengthContext const& lengths)
{
    NodeBox box;
    // Equal to lengths; what drops percentages from shadow and glow lengths is the base of 0.0f
    // passed with it.
    LengthContext const noPercent = lengths;
    if (StyleValue const* value = style.LonghandValue(u8"background-color"); value != nullptr && value->kind == StyleValueKind::Color)
        box.background = value->color;

    if (StyleValue const* images = style.LonghandValue(u8"background-image"); images != nullptr)
    {
        Array<StringView> const sizes = SplitTopLevel(style.GetLonghand(u8"background-size", StringView()), u8',');
        Array<StringView> const positions = SplitTopLevel(style.GetLonghand(u8"background-position", StringView()), u8',');
        for (usize i = 0; i < images->layers.Size(); ++i)
        {
            BackgroundLayer const& parsed = images->layers[i];
            BoxLayer layer;
            if (parsed.kind == BackgroundLayerKind::Gradient)
            {
                u8 const shape = static_cast<u8>(parsed.shape);
                // Shapes 0 and 1 keep their number, and all higher ones share 2.
                layer.gradientKind = shape <= 1 ? shape : 2;
                layer.angle = parsed.angle;
                layer.repeating = parsed.repeating;
                for (GradientStopValue const& stop : SettleStops(parsed.stops))
                    layer.stops.PushBack(vg::GradientStop{stop.position, stop.color});
                box.layers.PushBack(std::move(layer));
                continue;
            }
            // A skipped layer still uses up its index, so the size and position lists stay lined
            // up with the layers as written.
            if (parsed.kind != BackgroundLayerKind::Image)
                continue;
            layer.image = true;
            StringView const url = parsed.image.View();
            if (resources != nullptr)
            {
                if (BoxIsSvgPath(url))
                    layer.document = resources->Svg(url);
                else
                {
                    String const path = ImagePath(url, layer.source);
                    layer.picture = resources->LoadImage(path.View());
                }
            }
            // Nothing was loaded, so the layer is left out. Without a provider this drops each
            // image layer and keeps the gradients.
            if (layer.picture == nullptr && layer.document == nullptr)
                continue;
            // A list shorter than the layers repeats its last entry: with "cover, 50%" the third
            // layer also takes 50%.
            if (!sizes.IsEmpty())
                ParseLayerSize(sizes[i < sizes.Size() ? i : sizes.Size() - 1], lengths, layer);
            if (!positions.IsEmpty())
                ParseLayerPosition(positions[i < positions.Size() ? i : positions.Size() - 1], lengths, layer);
            box.layers.PushBack(std::move(layer));
        }
    }

    // The side longhands spelled out, keys and all: nothing is built per box.
    static constexpr detail::LonghandName kStyles[4] = {u8"border-top-style", u8"border-right-style",
                                                        u8"border-bottom-style", u8"border-left-style"};
    static constexpr detail::LonghandName kWidths[4] = {u8"border-top-width", u8"border-right-width",
                                                        u8"border-bottom-width", u8"border-left-width"};
    static constexpr detail::LonghandName kColors[4] = {u8"border-top-color", u8"border-right-color",
                                                        u8"border-bottom-color", u8"border-left-color"};
    f32 widths[4] = {};
    core::Color colors[4];
    for (usize side = 0; side < 4; ++side)
    {
        StyleValue const* styleValue = style.LonghandValue(kStyles[side]);
        // A side without a style counts as none and gets zero width, even if a width is set for
        // it.
        StringView const line = styleValue != nullptr ? StringView(styleValue->text) : StringView(u8"none");
        BorderLine kind = BorderLine::Solid;
        f32 width = 0.0f;
        if (line != StringView(u8"none") && line != StringView(u8"hidden"))
        {
            StyleValue const* widthValue = style.LonghandValue(kWidths[side]);
            // A visible line without a length for its width is 3 pixels wide.
            width = widthValue != nullptr && widthValue->kind == StyleValueKind::Length
                        ? ResolveLengthValue(widthValue->length, lengths, 0.0f)
                        : 3.0f;
            // Catches NaN as well as negative widths.
            if (!(width > 0.0f))
                width = 0.0f;
            // Any other visible style is drawn as a solid line.
            if (line == StringView(u8"dashed"))
                kind = BorderLine::Dashed;
            else if (line == StringView(u8"dotted"))
                kind = BorderLine::Dotted;
        }
        StyleValue const* colorValue = style.LonghandValue(kColors[side]);
        colors[side] = colorValue != nullptr && colorValue->kind == StyleValueKind::Color ? colorValue->color
                                                                                          : core::Color(0, 0, 0, 1);
        widths[side] = width;
        box.borderLines[side] = kind;
    }
    box.borderWidths = vg::BorderWidths{widths[0], widths[1], widths[2], widths[3]};
    box.borderColors = vg::BorderColors{colors[0], colors[1], colors[2], colors[3]};

    StringView const borderImage = core::Trim(style.GetLonghand(u8"border-image", StringView()));
    if (!borderImage.IsEmpty() && borderImage != StringView(u8"none"))
        ParseBorderImage(borderImage, resources, lengths, box.borderWidths, box.borderImage);

    core::Float2 const size = node.GetSize();
    // Percentage radii refer to the shorter side: 50% on a 200 by 80 node gives 40.
    f32 const radiusBase = size.x < size.y ? size.x : size.y;
    f32 radii[4] = {};
    for (usize corner = 0; corner < 4; ++corner)
    {
        StyleValue const* value = style.LonghandValue(kBoxRadii[corner]);
        if (value != nullptr && value->kind == StyleValueKind::Length)
            radii[corner] = ResolveLengthValue(value->length, lengths, radiusBase);
    }
    box.radii = vg::CornerRadii{radii[0], radii[1], radii[2], radii[3]};

    if (StyleValue const* shadows = style.LonghandValue(u8"box-shadow"))
    {
        for (ShadowValue const& shadow : shadows->shadows)
        {
            BoxShadow out;
            out.offset = core::Float2{ResolveLengthValue(shadow.offsetX, noPercent, 0.0f),
                                      ResolveLengthValue(shadow.offsetY, noPercent, 0.0f)};
            out.blur = ResolveLengthValue(shadow.blur, noPercent, 0.0f);
            out.spread = ResolveLengthValue(shadow.spread, noPercent, 0.0f);
            out.color = shadow.color;
            out.inset = shadow.inset;
            box.shadows.PushBack(out);
        }
    }

    box.filterBlur = BoxBlurOf(style.LonghandValue(u8"filter"));
    box.backdropBlur = BoxBlurOf(style.LonghandValue(u8"backdrop-filter"));

    if (StyleValue const* blend = style.LonghandValue(u8"mix-blend-mode"))
    {
        StringView const mode = blend->text;
        // Modes not listed here fall back to Normal.
        box.blendMode = mode == StringView(u8"screen")         ? vg::VGBlendMode::Screen
                        : mode == StringView(u8"plus-lighter") ? vg::VGBlendMode::PlusLighter
                        : mode == StringView(u8"multiply")     ? vg::VGBlendMode::Multiply
                                                               : vg::VGBlendMode::Normal;
    }

    if (StyleValue const* shadow = style.LonghandValue(u8"text-shadow"))
    {
        // The flag follows the presence of the property, not its content; an empty list sets it
        // and keeps the default offset, blur and colour. Only the first shadow is used.
        box.textEffectFlags |= TextEffectFlag::Shadow;
        if (!shadow->shadows.IsEmpty())
        {
            ShadowValue const& first = shadow->shadows[0];
            box.shadowOffset = core::Float2{ResolveLengthValue(first.offsetX, noPercent, 0.0f),
                                            ResolveLengthValue(first.offsetY, noPercent, 0.0f)};
            box.shadowBlur = ResolveLengthValue(first.blur, noPercent, 0.0f);
            box.shadowColor = first.color;
        }
    }
    if (StyleValue const* outline = style.LonghandValue(u8"text-outline"))
    {
        box.textEffectFlags |= TextEffectFlag::Outline;
        if (!outline->shadows.IsEmpty())
        {
            // The outline has no field of its own in the parsed value: its width arrives as the
            // spread of the first shadow entry.
            box.outlineWidth = ResolveLengthValue(outline->shadows[0].spread, noPercent, 0.0f);
            box.outlineColor = outline->shadows[0].color;
        }
    }
    if (StyleValue const* glow = style.LonghandValue(u8"text-glow"))
    {
        box.textEffectFlags |= TextEffectFlag::Glow;
        if (!glow->shadows.IsEmpty())
        {
            // The glow radius arrives in the blur field of the first entry.
            box.glowRadius = ResolveLengthValue(glow->shadows[0].blur, noPercent, 0.0f);
            box.glowColor = glow->shadows[0].color;
        }
    }
    return box;
}

// Same result as the plain overload, with finished boxes remembered in the memo.
NodeBox BuildBox(UINode const& node, ResolvedStyle const& style, IResourceProvider* resources,
                 LengthContext const& lengths, TextStyleMemo* memo, u64 serial)
{
    // Serial 0 means the style has no identity to remember it by, so such a box is neither looked
    // up nor stored.
    if (memo == nullptr || serial == 0)
        return BuildBox(node, style, resources, lengths);
    core::Float2 const size = node.GetSize();
    for (TextStyleMemo::Box const& entry : memo->boxes)
    {
        // The style itself is not compared; the serial stands for it and must change whenever its
        // values do. Size belongs to the key because percentage radii depend on it. Anything
        // further that BuildBox reads from the node has to be added here too.
        if (entry.serial == serial && entry.size.x == size.x && entry.size.y == size.y &&
            entry.resources == resources && entry.lengths == lengths)
            return entry.box;
    }
    NodeBox box = BuildBox(node, style, resources, lengths);
    // Images and border images come from the resources, which may answer anew.
    StringView const borderImage = core::Trim(style.GetLonghand(u8"border-image", StringView()));
    // This check sits after the build and before the store, so boxes with such images are rebuilt
    // on each call.
    if (style.LonghandValue(u8"background-image") != nullptr ||
        (!borderImage.IsEmpty() && borderImage != StringView(u8"none")))
        return box;
    // The entries form a ring: once all are filled, the one stored longest ago is overwritten.
    TextStyleMemo::Box& kept = memo->boxes[memo->nextBox];
    memo->nextBox = (memo->nextBox + 1) % TextStyleMemo::kEntries;
    kept.serial = serial;
    kept.size = size;
    kept.resources = resources;
    kept.lengths = lengths;
    kept.box = box;
    return box;
}

} // namespace foundation::gui::detail
