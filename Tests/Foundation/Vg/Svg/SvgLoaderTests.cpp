// The reader: root, sizes, shapes, paint cascade, gradients, nesting, skipping
// and text.
#include "Foundation/Vg/Svg/Loader.h"

#include <gtest/gtest.h>

#include <string>

namespace foundation::vg::svg
{
namespace
{

// Runs small SVG documents, written as string literals, through SVGLoader::Load and checks the
// element tree, paint and gradients that come back. Markup goes in through LoadText, which hands
// back the whole Result so that failures can be checked too, or through LoadOk where it has to
// load; LoaderString turns the reader's strings into std::string for comparison. Each test builds
// its own documents, so no state is shared and the order of the tests does not matter. The last
// test calls the number, url() and case helpers directly, without a document.
Result<SVGDocument, ErrorCode> LoadText(std::string const& text)
{
    return SVGLoader::Load(StringView(reinterpret_cast<char8_t const*>(text.data()), text.size()));
}

// A failed load is recorded together with its markup, but the test goes on: ASSERT returns without
// a value, so gtest does not allow it in a function that returns one. The caller then holds a
// default document, which is why the tests assert the number of elements before they index into
// them.
SVGDocument LoadOk(std::string const& text)
{
    Result<SVGDocument, ErrorCode> result = LoadText(text);
    EXPECT_TRUE(result.HasValue()) << text;
    if (!result.HasValue())
        return {};
    return std::move(result).Value();
}

// Built from pointer and size, so no terminator is needed. Reading char8_t storage through a char
// pointer is allowed by the aliasing rules.
std::string LoaderString(String const& text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

// Each row holds markup and either the error or the size it must give. The error is compared as
// well as the failure, so a refusal for another reason is noticed.
TEST(SvgLoader, RootAndSize)
{
    struct Case
    {
        char const* text;
        ErrorCode error; // Ok when it loads
        // Compared only for rows that load; the zeros in failing rows are filler.
        float width;
        float height;
    };
    // The root's own width and height win over the view box: 40 by 30 stands against a box of 300
    // by 150. What neither supplies stays 0, so "10,20,300" gives 300 by 0. Units are dropped,
    // which makes '50%' a plain 50, and an exponent is not read, so '1e3' is 1. The root's name
    // matches in any case, but only as a whole: "svgx" is refused.
    Case const cases[] = {
        {"<html></html>", ErrorCode::InvalidArgument, 0, 0},
        {"", ErrorCode::InvalidArgument, 0, 0},
        // Any XML white space ends the root's name and an attribute's.
        {"<svg\nwidth='5'></svg>", ErrorCode::Ok, 5, 0},
        {"<svg\twidth\t=\t'5'\r\nheight\r\n='6'/>", ErrorCode::Ok, 5, 6},
        {"<svg\r\nviewBox='0 0\r\n8 9'/>", ErrorCode::Ok, 8, 9},
        {"<svgx width='5'/>", ErrorCode::InvalidArgument, 0, 0},
        {"<?xml version='1.0'?><!-- c --><SVG width='7' height='8'></SVG>", ErrorCode::Ok, 7, 8},
        {"<svg width='100px' height='50%'/>", ErrorCode::Ok, 100, 50},
        {"<svg viewBox='10 20 300 150'></svg>", ErrorCode::Ok, 300, 150},
        {"<svg viewBox='10,20,300'></svg>", ErrorCode::Ok, 300, 0},
        {"<svg width='40' height='30' viewBox='0 0 300 150'></svg>", ErrorCode::Ok, 40, 30},
        {"<svg width='1e3'/>", ErrorCode::Ok, 1, 0},
        // Forty nines are infinite in f32: no value.
        {"<svg width='9999999999999999999999999999999999999999' height='2'/>", ErrorCode::Ok, 0, 2},
        {"<svg>", ErrorCode::Ok, 0, 0},
    };
    for (Case const& c : cases)
    {
        Result<SVGDocument, ErrorCode> const result = LoadText(c.text);
        if (c.error != ErrorCode::Ok)
        {
            ASSERT_FALSE(result.HasValue()) << c.text;
            EXPECT_EQ(result.Error(), c.error) << c.text;
            // A failed result has no value, so the size checks below must not be reached.
            continue;
        }
        ASSERT_TRUE(result.HasValue()) << c.text;
        EXPECT_EQ(result.Value().width, c.width) << c.text;
        EXPECT_EQ(result.Value().height, c.height) << c.text;
    }
}

// Shapes whose geometry cannot be read keep their place in the element list, with an empty path.
// An index therefore still matches the position in the markup, and a consumer has to check the
// path before using it.
TEST(SvgLoader, ShapesKeepDocumentOrder)
{
    SVGDocument const doc = LoadOk("<svg width='10' height='10'>"
                                   "<rect x='1' y='2' width='3' height='4'></rect>"
                                   "<circle cx='5' cy='5' r='2'/>"
                                   "<ellipse cx='5' cy='5' rx='2' ry='1'/>"
                                   "<line x1='0' y1='0' x2='4' y2='4'/>"
                                   "<polygon points='0,0 4,0 4 4 9'/>"
                                   "<polyline points='0 0, 1 1'/>"
                                   "<polygon/>"
                                   "<path d='M0 0 L10'/>"
                                   "<path d='M0 0 L10 0'/>"
                                   "<path d='M0 0 L1e39 0'/>"
                                   "</svg>");
    SVGElementType const expected[] = {SVGElementType::Rect,    SVGElementType::Circle,   SVGElementType::Ellipse,
                                       SVGElementType::Line,    SVGElementType::Polygon,  SVGElementType::Polyline,
                                       SVGElementType::Polygon, SVGElementType::Path,     SVGElementType::Path,
                                       SVGElementType::Path};
    // Asserted, since the loop and the checks after it index up to element 9.
    ASSERT_EQ(doc.elements.Size(), 10u);
    for (usize i = 0; i < 10; ++i)
        EXPECT_EQ(doc.elements[i].type, expected[i]) << i;
    Rectangle const rect = doc.elements[0].path->GetBounds();
    EXPECT_EQ(rect.x, 1.0f);
    EXPECT_EQ(rect.y, 2.0f);
    EXPECT_EQ(rect.width, 3.0f);
    EXPECT_EQ(rect.height, 4.0f);
    // A lone trailing number is dropped; the polygon closes.
    Path const& polygon = *doc.elements[4].path;
    // The list '0,0 4,0 4 4 9' has seven numbers: three pairs and a 9 left over. Commas and spaces
    // separate alike.
    EXPECT_EQ(polygon.PointCount(), 3u);
    EXPECT_EQ(polygon.Commands()[polygon.CommandCount() - 1], PathCommand::Close);
    EXPECT_FALSE(doc.elements[6].path.HasValue()) << "polygon without points";
    // The move before it was complete, yet one bad command voids the whole path rather than
    // leaving the part read so far.
    EXPECT_FALSE(doc.elements[7].path.HasValue()) << "path missing a coordinate";
    EXPECT_TRUE(doc.elements[8].path.HasValue());
    // 1e39 lies beyond the largest float, about 3.4e38.
    EXPECT_FALSE(doc.elements[9].path.HasValue()) << "an infinite coordinate is no coordinate";
}

// One attribute alone is enough to round the corners, and where rx is 3 and ry is 6 the radius is
// 3. The rectangles have no x, so they start at 0 and the first point's x is the radius itself.
TEST(SvgLoader, RoundedRectRadius)
{
    struct Case
    {
        char const* attributes;
        float radius;
    };
    Case const cases[] = {{"rx='4'", 4}, {"ry='6'", 6}, {"rx='3' ry='6'", 3}};
    for (Case const& c : cases)
    {
        SVGDocument const doc = LoadOk(std::string("<svg><rect width='40' height='40' ") + c.attributes + "/></svg>");
        ASSERT_EQ(doc.elements.Size(), 1u);
        Path const& path = *doc.elements[0].path;
        // The top edge starts after the corner: its first point is the radius in.
        EXPECT_NEAR(path.Points()[0].x, c.radius, 1e-4f) << c.attributes;
        // Rounding must not change the extent: the box stays 40 wide whatever the radius.
        EXPECT_NEAR(path.GetBounds().width, 40.0f, 1e-4f);
    }
}

// Paint runs from the root through the group to each child, and a child replaces only what it
// states in a form the reader accepts. The fill, for instance, is red on the root, none on the
// group and blue on the second path.
TEST(SvgLoader, PaintCascade)
{
    SVGDocument const doc = LoadOk("<svg fill='red' stroke-width='3'>"
                                   "<g fill='none' stroke='#00f' stroke-linecap='ROUND' stroke-linejoin='bevel'>"
                                   "<path d='M0 0 L1 1' Fill='#0f0'/>"
                                   "<path d='M0 0 L1 1' fill='blue' stroke='url(#g)'/>"
                                   "<rect width='1' height='1' fill='url(#grad)' opacity='0.5' transform='scale(2)'/>"
                                   "<rect width='1' height='1' fill='bogus' stroke='none' transform='bogus(1)'/>"
                                   "</g>"
                                   "<circle r='1'/>"
                                   "</svg>");
    ASSERT_EQ(doc.elements.Size(), 2u);
    SVGElement const& group = doc.elements[0];
    ASSERT_TRUE(group.IsGroup());
    ASSERT_EQ(group.children.Size(), 4u);
    SVGElement const& capitalFill = group.children[0];
    // Attribute names are case sensitive while keyword values are not: 'Fill' is ignored and
    // leaves the group's none in force, but 'ROUND' below still gives a round cap.
    EXPECT_FALSE(capitalFill.fill.HasValue()) << "Fill is not fill";
    // Set on the root only, so it has to pass through a group that does not mention it.
    EXPECT_EQ(capitalFill.strokeWidth, 3.0f);
    EXPECT_EQ(capitalFill.lineCap, VGLineCap::Round);
    EXPECT_EQ(capitalFill.lineJoin, VGLineJoin::Bevel);
    ASSERT_TRUE(capitalFill.stroke);
    EXPECT_EQ(capitalFill.stroke->b, 1.0f);
    SVGElement const& urlStroke = group.children[1];
    ASSERT_TRUE(urlStroke.fill);
    EXPECT_EQ(urlStroke.fill->b, 1.0f);
    ASSERT_TRUE(urlStroke.stroke) << "a url() stroke keeps the inherited one";
    EXPECT_EQ(urlStroke.stroke->b, 1.0f);
    SVGElement const& gradientFill = group.children[2];
    // A url() fill keeps the bare id, without '#', and a colour beside it. That colour has red 0
    // and alpha 1 although the inherited fill is none, so having a fill does not mean that a plain
    // colour was given.
    EXPECT_EQ(LoaderString(gradientFill.fillGradientId), "grad");
    ASSERT_TRUE(gradientFill.fill);
    EXPECT_EQ(gradientFill.fill->r, 0.0f);
    EXPECT_EQ(gradientFill.fill->a, 1.0f);
    // Opacity is held apart from the paint: the fill's alpha above is still 1.
    EXPECT_EQ(gradientFill.opacity, 0.5f);
    EXPECT_EQ(gradientFill.transform.m[0], 2.0f);
    SVGElement const& bogus = group.children[3];
    EXPECT_FALSE(bogus.fill.HasValue()) << "an unknown fill keeps the inherited none";
    EXPECT_FALSE(bogus.stroke.HasValue());
    EXPECT_EQ(bogus.transform.m[0], 1.0f) << "an invalid transform leaves the identity";
    // The circle follows the closing tag of the group, so neither the group's none fill nor its
    // blue stroke may leak into it.
    SVGElement const& outside = doc.elements[1];
    ASSERT_TRUE(outside.fill);
    EXPECT_EQ(outside.fill->r, 1.0f) << "the root's fill reaches its children";
    EXPECT_FALSE(outside.stroke.HasValue());
}

// The rectangle names a gradient that is defined after it. The element stores only the id and the
// gradients are looked up by id, so definitions may come in any order.
TEST(SvgLoader, Gradients)
{
    SVGDocument const doc = LoadOk(
        "<svg><rect width='1' height='1' fill='url( #late)'/>"
        "<defs><linearGradient id='late' x1='10%' x2='50' gradientUnits='userSpaceOnUse' spreadMethod='Reflect'>"
        "<stop offset='50%' stop-color='red' stop-opacity='1' style='stop-color: red; stop-opacity:0.5'></stop>"
        "<!-- <stop offset='1'/> --><foo/>"
        "<stop offset='1' stop-color='bogus'/>"
        "</linearGradient>"
        "<radialGradient id='r' spreadMethod='repeat'/>"
        "<linearGradient x1='3'/>"
        "<linearGradient id='twice' x1='1'/><linearGradient id='twice' x1='2'/>"
        "<rect width='5' height='5'/>"
        "</defs></svg>");
    ASSERT_EQ(doc.elements.Size(), 1u) << "elements inside defs are not in the document";
    // Five gradients are written: 'late', 'r', one without an id, and 'twice' two times, which
    // takes a single entry.
    EXPECT_EQ(doc.gradients.Size(), 3u) << "the one without id is dropped";
    SVGGradient const* late = doc.gradients.Find(String(u8"late"));
    ASSERT_NE(late, nullptr);
    EXPECT_FALSE(late->radial);
    // A percentage becomes a fraction, 10% to 0.1, even though this gradient is in user space; the
    // plain '50' stays 50.
    EXPECT_FLOAT_EQ(late->x1, 0.1f);
    EXPECT_FLOAT_EQ(late->x2, 50.0f);
    EXPECT_FLOAT_EQ(late->y2, 0.0f);
    EXPECT_TRUE(late->userSpace);
    // Reflect is 2 and repeat, checked on the radial gradient below, is 1. The keyword matches in
    // any case.
    EXPECT_EQ(late->spread, 2u);
    // Neither the stop inside the comment nor the unknown element adds an entry.
    ASSERT_EQ(late->stops.Size(), 2u);
    EXPECT_FLOAT_EQ(late->stops[0].offset, 0.5f);
    EXPECT_FLOAT_EQ(late->stops[0].color.r, 1.0f);
    EXPECT_FLOAT_EQ(late->stops[0].color.a, 0.5f) << "the style wins over the attribute";
    EXPECT_FLOAT_EQ(late->stops[1].color.r, 0.0f) << "an invalid stop colour stays black";
    SVGGradient const* radial = doc.gradients.Find(String(u8"r"));
    ASSERT_NE(radial, nullptr);
    EXPECT_TRUE(radial->radial);
    // Nothing but id and spread is given, so these are the defaults: centre and radius at one
    // half.
    EXPECT_EQ(radial->cx, 0.5f);
    EXPECT_EQ(radial->r, 0.5f);
    EXPECT_FALSE(radial->userSpace);
    EXPECT_EQ(radial->spread, 1u);
    SVGGradient const* twice = doc.gradients.Find(String(u8"twice"));
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(twice->x1, 2.0f) << "the later of two with one id is kept";
    EXPECT_EQ(LoaderString(doc.elements[0].fillGradientId), "late");
}

// Wraps one rectangle in count groups; the root is not counted. A count of 2 gives svg, g, g,
// rect.
std::string NestedGroups(int count)
{
    std::string text = "<svg>";
    for (int i = 0; i < count; ++i)
        text += "<g>";
    text += "<rect width='1' height='1'/>";
    for (int i = 0; i < count; ++i)
        text += "</g>";
    return text + "</svg>";
}

// Checks both sides of the limit: 128 groups load and 129 do not. A change to the limit has to
// move both numbers.
TEST(SvgLoader, NestingLimit)
{
    Result<SVGDocument, ErrorCode> const deep = LoadText(NestedGroups(128));
    ASSERT_TRUE(deep.HasValue());
    // Points into the value held by deep, so it is good only as long as deep lives.
    SVGElement const* element = &deep.Value().elements[0];
    int depth = 0;
    // Walks down the only child of each group and stops at the rectangle. The size check inside
    // guards the index and shows that no level gained or lost an element.
    while (element->type == SVGElementType::Group)
    {
        ASSERT_EQ(element->children.Size(), 1u);
        element = &element->children[0];
        ++depth;
    }
    EXPECT_EQ(depth, 128);
    EXPECT_EQ(element->type, SVGElementType::Rect);

    Result<SVGDocument, ErrorCode> const tooDeep = LoadText(NestedGroups(129));
    ASSERT_FALSE(tooDeep.HasValue());
    // Too much depth fails the whole load; the caller gets no shortened tree.
    EXPECT_EQ(tooDeep.Error(), ErrorCode::OutOfRange);
}

// An unknown element goes with all its content, so the circle of radius 1 never shows up. The
// quoted '>' does not end its tag. The "<g>" inside the comment and the CDATA section must not
// open a group, or the shapes after it would become children instead of elements of the root.
TEST(SvgLoader, SkippedMarkup)
{
    SVGDocument const doc = LoadOk("<svg>"
                                   "<!-- <g> --><rect width='1' height='1'/>"
                                   "<unknown a='>'><g><circle r='1'/></g><x/></unknown>"
                                   "<![CDATA[ <g> ]]>"
                                   "<path d='M0 0 L1 1'><title>t</title></path>"
                                   "stray text"
                                   "<circle r='2'/>"
                                   "<g/>"
                                   "</svg>");
    ASSERT_EQ(doc.elements.Size(), 4u);
    EXPECT_EQ(doc.elements[0].type, SVGElementType::Rect);
    EXPECT_EQ(doc.elements[1].type, SVGElementType::Path);
    EXPECT_EQ(doc.elements[2].type, SVGElementType::Circle);
    EXPECT_EQ(doc.elements[3].type, SVGElementType::Group);
    // The type still says Group, so the type and IsGroup() are not interchangeable: IsGroup() is
    // false here, where there are no children.
    EXPECT_FALSE(doc.elements[3].IsGroup()) << "an empty group";
}

// Covers the text's content and attributes, and that reading it leaves the elements after it in
// their place.
TEST(SvgLoader, Text)
{
    SVGDocument const doc = LoadOk("<svg><text x='3' y='4' font-size='12px' text-anchor='MIDDLE' font-weight='Bold'>"
                                   "  Hello\n   World </text>"
                                   "<text/>"
                                   "<text font-weight='700' text-anchor='end'>a<tspan>b<tspan>c</tspan></tspan>"
                                   "<!-- </text> --><desc>not <b>shown</b></desc><tspan/>d</text>"
                                   "<g fill='red'><text>e<tspan>f</tspan></text><rect width='2' height='2'/></g>"
                                   "<circle r='1'/></svg>");
    // Three texts, a group and a circle: spans add to their text and make no elements of their
    // own.
    ASSERT_EQ(doc.elements.Size(), 5u);
    SVGElement const& first = doc.elements[0];
    EXPECT_EQ(first.type, SVGElementType::Text);
    // The ends are trimmed, but inner white space is not collapsed: the line break turns into a
    // space and joins the three behind it, which makes four.
    EXPECT_EQ(LoaderString(first.text), "Hello    World");
    EXPECT_EQ(first.textX, 3.0f);
    EXPECT_EQ(first.textY, 4.0f);
    EXPECT_EQ(first.fontSize, 12.0f);
    // MIDDLE is 1 and end, checked below, is 2.
    EXPECT_EQ(first.textAnchor, 1u);
    EXPECT_TRUE(first.bold);
    EXPECT_TRUE(doc.elements[1].text.IsEmpty());
    // Spans give their text; what is not text is skipped, and the elements
    // after the text keep their place and their group's paint.
    SVGElement const& second = doc.elements[2];
    // Letters come from two levels of spans and from the text after them. The "</text>" in the
    // comment does not end the element, and the description is dropped along with its nested tag.
    EXPECT_EQ(LoaderString(second.text), "abcd");
    EXPECT_EQ(second.textAnchor, 2u);
    // Only the word sets bold here: 'Bold' did so above, the number 700 does not.
    EXPECT_FALSE(second.bold);
    EXPECT_EQ(second.fontSize, 16.0f);
    SVGElement const& group = doc.elements[3];
    ASSERT_EQ(group.children.Size(), 2u);
    EXPECT_EQ(LoaderString(group.children[0].text), "ef");
    EXPECT_EQ(group.children[1].type, SVGElementType::Rect);
    ASSERT_TRUE(group.children[1].fill.HasValue());
    EXPECT_EQ(*group.children[1].fill, (Color{1, 0, 0, 1}));
    EXPECT_EQ(doc.elements[4].type, SVGElementType::Circle);
}

// ParseFloatValue reports failure with an empty result, ParsePercentAware by returning the
// fallback it was given. Both are run on the same texts.
TEST(SvgLoader, NumberHelpers)
{
    struct Case
    {
        char const* text;
        bool valid;
        float plain;
        // The fallback passed below is -1, which no valid row expects, so a failure cannot pass
        // for a value.
        float percentAware;
    };
    // Reading stops at the first character that does not belong to the number: "12px" is 12 and
    // "1e3" is 1. White space in front is not skipped, so " 5 " is no number.
    Case const cases[] = {
        {"12px", true, 12, 12},     {"50%", true, 50, 0.5f},   {"1e3", true, 1, 1},  {"", false, 0, -1},
        {"px", false, 0, -1},       {"-2.5", true, -2.5f, -2.5f}, {" 5 ", false, 0, -1},
        {"9999999999999999999999999999999999999999", false, 0, -1},
    };
    for (Case const& c : cases)
    {
        StringView const text(reinterpret_cast<char8_t const*>(c.text));
        Optional<float> const plain = SVGLoader::ParseFloatValue(text);
        // Asserted, because the value is dereferenced next.
        ASSERT_EQ(plain.HasValue(), c.valid) << c.text;
        if (c.valid)
        {
            EXPECT_FLOAT_EQ(*plain, c.plain) << c.text;
        }
        EXPECT_FLOAT_EQ(SVGLoader::ParsePercentAware(text, -1.0f), c.percentAware) << c.text;
    }
    struct UrlCase
    {
        char const* text;
        char const* id; // null: no reference
    };
    // Spaces around the reference and around the id are trimmed, and the closing parenthesis may
    // be missing. The '#', a lower case "url" and an id of at least one character are required.
    UrlCase const urls[] = {{"url(#a)", "a"}, {" url( #bc )", "bc"}, {"url(a)", nullptr},
                            {"URL(#a)", nullptr}, {"url(#)", nullptr}, {"url(#x", "x"}};
    for (UrlCase const& c : urls)
    {
        Optional<String> const id = SVGLoader::ParseUrlReference(StringView(reinterpret_cast<char8_t const*>(c.text)));
        ASSERT_EQ(id.HasValue(), c.id != nullptr) << c.text;
        if (c.id != nullptr)
        {
            EXPECT_EQ(LoaderString(*id), c.id) << c.text;
        }
    }
    EXPECT_TRUE(detail::EqualsIgnoreCase(u8"", u8""));
    EXPECT_TRUE(detail::EqualsIgnoreCase(u8"LinearGradient", u8"lineargradient"));
    // One being the start of the other is not enough; the lengths must match too.
    EXPECT_FALSE(detail::EqualsIgnoreCase(u8"g", u8"gg"));
}

} // namespace
} // namespace foundation::vg::svg
