/*
 * Turns SVG text into a document by recursive descent over one shared cursor. Load finds the root
 * tag, ParseChildren loops over siblings, and TryParseElement builds one element, calling
 * ParseChildren again for groups and defs. The scanning helpers move pos past what they consume,
 * and since no tree of tags exists to fall back on, each end tag has to be consumed exactly once
 * by whoever opened the element. Paint is resolved on the way down, so an element leaves with its
 * final style. Gradients land in the document by id, shapes in the array of their parent.
 */
#include "Foundation/Vg/Svg/Loader.h"

#include "Foundation/Vg/Shapes.h"
#include "Foundation/Vg/Svg/Parsers.h"

namespace foundation::vg::svg
{

namespace
{

// Bounds the recursion and so the call stack. ParseChildren refuses a depth above this, so 128
// nested groups load and one more fails with OutOfRange, whereas ReadTextContent stops descending
// without an error.
constexpr int kLoaderMaxDepth = 128;

// XML white space: what separates a tag's name from its attributes.
bool IsXmlSpace(char8_t c)
{
    return c == u8' ' || c == u8'\t' || c == u8'\n' || c == u8'\r';
}

// Compares exactly, letter case included. A pos at or past the end gives false for the markers
// used here, so callers need no bounds check of their own.
bool LoaderStartsWith(StringView text, u64 pos, StringView word)
{
    return SVGTransformParser::StartsWith(text, pos, word);
}

// Past the next `terminator`, or to the end.
void SkipPast(StringView text, u64& pos, StringView terminator)
{
    while (pos < text.Size())
    {
        if (LoaderStartsWith(text, pos, terminator))
        {
            pos += terminator.Size();
            return;
        }
        ++pos;
    }
}

// Past the ">" of the tag at pos; quoted values may hold ">". True when the
// tag closed itself.
bool SkipToTagEnd(StringView text, u64& pos)
{
    // Holds the quote character that opened the current value, or 0 outside one. In <a t="x>y">
    // the first ">" is passed over because the quote is still open.
    char8_t quote = 0;
    char8_t previous = 0;
    while (pos < text.Size())
    {
        char8_t const c = text[pos++];
        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
        }
        else if (c == u8'"' || c == u8'\'')
        {
            quote = c;
        }
        else if (c == u8'>')
        {
            return previous == u8'/';
        }
        // Updated for quoted characters too, so in <a b="/"> the character before ">" is the
        // quote, not the slash, and the tag counts as open.
        previous = c;
    }
    // A tag cut off by the end of the text counts as not self-closed; the callers' loops then stop
    // because pos has reached the end.
    return false;
}

// Leaves pos on the delimiter for ParseAttributes or SkipToTagEnd to read. For "</g>", with pos on
// the slash, the name is empty, which is how TryParseElement recognises an end tag.
StringView ElementName(StringView text, u64& pos)
{
    u64 const begin = pos;
    while (pos < text.Size())
    {
        char8_t const c = text[pos];
        if (IsXmlSpace(c) || c == u8'>' || c == u8'/')
            break;
        ++pos;
    }
    return text.SubStr(begin, pos - begin);
}

// The view points into the map's string, so the map must outlive it. A missing attribute and an
// empty one both give an empty view; use Has where the difference matters.
StringView Value(SVGLoader::Attributes const& attributes, StringView name)
{
    String const key(name);
    String const* value = attributes.Find(key);
    return value != nullptr ? value->View() : StringView();
}

bool Has(SVGLoader::Attributes const& attributes, StringView name)
{
    String const key(name);
    return attributes.Find(key) != nullptr;
}

// The content and end tag of a shape written with a separate end tag.
void SkipContent(StringView text, u64& pos, bool selfClosing)
{
    if (selfClosing)
        return;
    // Counts open elements without comparing names. For <a><b/></a></path> after a path's start
    // tag it goes to 2 at a, stays there at b, then drops to 1 and to 0.
    int depth = 1;
    while (pos < text.Size() && depth > 0)
    {
        if (text[pos] != u8'<')
        {
            ++pos;
            continue;
        }
        // Must come before the tag tests: a tag written inside a comment or CDATA would otherwise
        // change the count.
        if (SVGLoader::SkipMarkupUnit(text, pos))
            continue;
        if (LoaderStartsWith(text, pos, u8"</"))
        {
            SkipToTagEnd(text, pos);
            --depth;
            continue;
        }
        if (!SkipToTagEnd(text, pos))
            ++depth;
    }
}

// The character data of a text element up to and past its end tag: spans
// give theirs (nested ones too); other elements, comments and CDATA are
// skipped whole, so nothing after the text is taken for it.
void ReadTextContent(StringView text, u64& pos, String& out, int depth)
{
    while (pos < text.Size())
    {
        if (text[pos] != u8'<')
        {
            out.PushBack(text[pos++]);
            continue;
        }
        if (LoaderStartsWith(text, pos, u8"</"))
        {
            // The end tag is taken without checking its name. Each recursion level consumes one,
            // so a finished span returns to the loop of its parent with pos on the text that
            // follows.
            SkipToTagEnd(text, pos);
            return;
        }
        if (SVGLoader::SkipMarkupUnit(text, pos))
            continue;
        // A probe: pos stays on "<" so that SkipTag can still take the whole element when it turns
        // out not to be a span.
        u64 p = pos + 1;
        // At the depth limit a span is skipped with its content like any foreign element, so the
        // text loses that part but the load goes on.
        if (detail::EqualsIgnoreCase(ElementName(text, p), u8"tspan") && depth < kLoaderMaxDepth)
        {
            bool const selfClosing = SkipToTagEnd(text, p);
            pos = p;
            if (!selfClosing)
                ReadTextContent(text, pos, out, depth + 1);
            continue;
        }
        SVGLoader::SkipTag(text, pos);
    }
}

// Gives the index of the matching name, or fallback when none matches, so an unknown word can
// leave an inherited setting alone.
u32 Keyword(StringView value, StringView const* names, u32 count, u32 fallback)
{
    StringView const trimmed = SVGLoader::Trim(value);
    for (u32 i = 0; i < count; ++i)
        if (detail::EqualsIgnoreCase(trimmed, names[i]))
            return i;
    return fallback;
}

} // namespace

// Takes line breaks as well as spaces and tabs, whereas Trim stops at a line break.
void SVGLoader::SkipWhitespace(StringView text, u64& pos)
{
    SVGTransformParser::SkipWhitespace(text, pos);
}

StringView SVGLoader::Trim(StringView text)
{
    return detail::TrimSpacesAndTabs(text);
}

Optional<float> SVGLoader::ParseFloatValue(StringView text)
{
    // Takes the leading run of digits, signs and dots and ignores the rest, so "12px" gives 12. An
    // empty run, as for "auto" or a missing attribute, gives no number.
    usize length = 0;
    while (length < text.Size())
    {
        char8_t const c = text[length];
        if (!((c >= u8'0' && c <= u8'9') || c == u8'+' || c == u8'-' || c == u8'.'))
            break;
        ++length;
    }
    float value = 0.0f;
    if (!detail::ConvertNumber(text.SubStr(0, length), value))
        return {};
    return value;
}

f32 SVGLoader::ParsePercentAware(StringView text, float fallback)
{
    Optional<float> const value = ParseFloatValue(text);
    if (!value)
        return fallback;
    // The sign is looked for at the trimmed end, so "25%" and "25% " both give 0.25, while "25"
    // stays 25.
    StringView const trimmed = Trim(text);
    if (!trimmed.IsEmpty() && trimmed[trimmed.Size() - 1] == u8'%')
        return *value / 100.0f;
    return *value;
}

// Any mix of white space and commas may precede the number. A sign also starts a new one, so
// "10-5" reads as 10 and then -5.
bool SVGLoader::ParseFloatFromView(StringView text, u64& pos, float& out)
{
    while (pos < text.Size() && (IsXmlSpace(text[pos]) || text[pos] == u8','))
        ++pos;
    return detail::ScanNumber(text, pos, false, out);
}

// Missing, empty and non-numeric attributes all read as 0, the default for shape geometry.
f32 SVGLoader::Attr(Attributes const& attributes, StringView name)
{
    Optional<float> const value = ParseFloatValue(Value(attributes, name));
    return value ? *value : 0.0f;
}

// For attributes whose default is not 0, such as the centre of a radial gradient. The fallback
// covers an absent attribute and an unreadable one alike.
f32 SVGLoader::CoordAttr(Attributes const& attributes, StringView name, float fallback)
{
    if (!Has(attributes, name))
        return fallback;
    return ParsePercentAware(Value(attributes, name), fallback);
}

// "url(#sky)" gives "sky". The "#" must follow the parenthesis, apart from white space, and an
// empty id counts as no reference.
Optional<String> SVGLoader::ParseUrlReference(StringView text)
{
    u64 pos = 0;
    SkipWhitespace(text, pos);
    if (!LoaderStartsWith(text, pos, u8"url("))
        return {};
    pos += 4;
    SkipWhitespace(text, pos);
    if (pos >= text.Size() || text[pos] != u8'#')
        return {};
    ++pos;
    u64 const begin = pos;
    while (pos < text.Size() && text[pos] != u8')' && text[pos] != u8' ')
        ++pos;
    if (pos == begin)
        return {};
    return String(text.SubStr(begin, pos - begin));
}

// Expects pos just after the element name and leaves it past the end of the tag, or at the end of
// the text. A repeated attribute keeps its last value.
bool SVGLoader::ParseAttributes(StringView text, u64& pos, Attributes& out)
{
    for (;;)
    {
        SkipWhitespace(text, pos);
        if (pos >= text.Size())
            return false;
        char8_t const c = text[pos];
        if (c == u8'/')
        {
            ++pos;
            if (pos < text.Size() && text[pos] == u8'>')
                ++pos;
            return true;
        }
        if (c == u8'>')
        {
            ++pos;
            return false;
        }
        u64 const nameStart = pos;
        while (pos < text.Size() && text[pos] != u8'=' && !IsXmlSpace(text[pos]) && text[pos] != u8'>')
            ++pos;
        StringView const name = text.SubStr(nameStart, pos - nameStart);
        SkipWhitespace(text, pos);
        // Only quoted values are stored. A bare name is read and dropped, so Has reports it as
        // absent.
        if (pos < text.Size() && text[pos] == u8'=')
        {
            ++pos;
            SkipWhitespace(text, pos);
            if (pos < text.Size() && (text[pos] == u8'"' || text[pos] == u8'\''))
            {
                char8_t const quote = text[pos++];
                u64 const valueStart = pos;
                // Runs to the same kind of quote that opened the value, so the other kind and ">"
                // may appear inside it.
                while (pos < text.Size() && text[pos] != quote)
                    ++pos;
                out.InsertOrAssign(String(name), String(text.SubStr(valueStart, pos - valueStart)));
                if (pos < text.Size())
                    ++pos;
            }
        }
        else if (pos == nameStart)
        {
            // A lone character that ends no name ("/" and ">" were handled).
            ++pos;
        }
    }
}

SVGLoader::PaintStyle SVGLoader::Cascade(PaintStyle const& parent, Attributes const& attributes)
{
    // Starts from a copy of the parent, so whatever is absent or unreadable below stays inherited.
    PaintStyle style = parent;
    if (Has(attributes, u8"fill"))
    {
        StringView const fill = Value(attributes, u8"fill");
        // Tested before the colour parser, whose table also knows "none" as a colour with zero
        // alpha. That would leave a fill set instead of no fill at all.
        if (detail::EqualsIgnoreCase(Trim(fill), u8"none"))
        {
            style.fill = {};
            style.fillGradientId = String();
        }
        else if (Optional<String> id = ParseUrlReference(fill))
        {
            // Only the id is kept and nothing is looked up, so the gradient may be defined later
            // in the text. The fill is set to black beside it.
            style.fillGradientId = std::move(*id);
            style.fill = Color::Black;
        }
        else if (Optional<Color> const color = SVGColorParser::Parse(fill))
        {
            // A plain colour must also clear the inherited id; otherwise a red shape inside a
            // gradient-filled group would carry both.
            style.fill = *color;
            style.fillGradientId = String();
        }
    }
    if (Has(attributes, u8"stroke"))
    {
        StringView const stroke = Value(attributes, u8"stroke");
        if (detail::EqualsIgnoreCase(Trim(stroke), u8"none"))
            style.stroke = {};
        else if (Optional<Color> const color = SVGColorParser::Parse(stroke))
            style.stroke = *color;
    }
    // Needs no Has: a missing attribute is an empty view, which is no number, and the inherited
    // width stays.
    if (Optional<float> const width = ParseFloatValue(Value(attributes, u8"stroke-width")))
        style.strokeWidth = *width;
    // The index found in these tables is cast to the enum, so their order must follow the
    // enumerators' values.
    static StringView const kCaps[] = {u8"butt", u8"round", u8"square"};
    static StringView const kJoins[] = {u8"miter", u8"round", u8"bevel"};
    if (Has(attributes, u8"stroke-linecap"))
        style.lineCap = static_cast<VGLineCap>(
            Keyword(Value(attributes, u8"stroke-linecap"), kCaps, 3, static_cast<u32>(style.lineCap)));
    if (Has(attributes, u8"stroke-linejoin"))
        style.lineJoin = static_cast<VGLineJoin>(
            Keyword(Value(attributes, u8"stroke-linejoin"), kJoins, 3, static_cast<u32>(style.lineJoin)));
    return style;
}

// Takes the constructs that may hide "<" and ">" in their content. On false pos has not moved, so
// callers go on to test for tags at the same place.
bool SVGLoader::SkipMarkupUnit(StringView text, u64& pos)
{
    if (LoaderStartsWith(text, pos, u8"<!--"))
    {
        // Steps over the opener first, so that its own dashes cannot serve as part of the
        // terminator.
        pos += 4;
        SkipPast(text, pos, u8"-->");
        return true;
    }
    if (LoaderStartsWith(text, pos, u8"<![CDATA["))
    {
        pos += 9;
        SkipPast(text, pos, u8"]]>");
        return true;
    }
    if (LoaderStartsWith(text, pos, u8"<?"))
    {
        pos += 2;
        SkipPast(text, pos, u8"?>");
        return true;
    }
    return false;
}

// Consumes one whole unit: markup, an end tag, an element with its content, or else a single
// character. It advances whenever text is left, which ParseChildren needs in order to finish.
void SVGLoader::SkipTag(StringView text, u64& pos)
{
    if (SkipMarkupUnit(text, pos))
        return;
    if (LoaderStartsWith(text, pos, u8"</"))
    {
        SkipToTagEnd(text, pos);
        return;
    }
    if (pos < text.Size() && text[pos] == u8'<')
    {
        // SkipContent takes pos by reference, so it sees the position after SkipToTagEnd has run
        // as its argument. Taking it by value would break this.
        SkipContent(text, pos, SkipToTagEnd(text, pos));
        return;
    }
    if (pos < text.Size())
        ++pos;
}

// Does nothing at the end of the text. ParseChildren and ParseGradientStops stop on "</" without
// consuming it, so this completes their work.
void SVGLoader::SkipClosingTag(StringView text, u64& pos)
{
    SkipWhitespace(text, pos);
    if (LoaderStartsWith(text, pos, u8"</"))
        SkipPast(text, pos, u8">");
}

void SVGLoader::AppendTrimmedText(StringView text, String& out)
{
    for (usize i = 0; i < text.Size(); ++i)
    {
        char8_t const c = text[i];
        // A tab or line break becomes one space, dropped at the start or after another space, so a
        // line break followed by a tab yields a single space. Plain spaces are copied as they are.
        if (c == u8'\t' || c == u8'\n' || c == u8'\r')
        {
            if (!out.IsEmpty() && out[out.Size() - 1] != u8' ')
                out.PushBack(u8' ');
            continue;
        }
        out.PushBack(c);
    }
    // Trims out as a whole, including what it held before the call.
    usize begin = 0;
    usize end = out.Size();
    while (begin < end && out[begin] == u8' ')
        ++begin;
    while (end > begin && out[end - 1] == u8' ')
        --end;
    // The new string is built from the view before out is overwritten, so the view is still valid
    // while it is copied.
    if (begin != 0 || end != out.Size())
        out = String(out.View().SubStr(begin, end - begin));
}

void SVGLoader::ParseStopStyle(StringView text, Color& color, float& opacity)
{
    u64 pos = 0;
    // The bound includes the end, so a last part without ";" is handled. For "stop-color:red", 14
    // characters, end is 14, pos becomes 15 and the loop ends.
    while (pos <= text.Size())
    {
        u64 end = pos;
        while (end < text.Size() && text[end] != u8';')
            ++end;
        StringView const part = text.SubStr(pos, end - pos);
        u64 colon = 0;
        while (colon < part.Size() && part[colon] != u8':')
            ++colon;
        // A part without a colon is ignored, as is the empty one after a trailing ";". Unknown
        // names and unreadable values leave color and opacity as the caller set them.
        if (colon < part.Size())
        {
            StringView const name = Trim(part.SubStr(0, colon));
            StringView const value = Trim(part.SubStr(colon + 1, part.Size() - colon - 1));
            if (detail::EqualsIgnoreCase(name, u8"stop-color"))
            {
                if (Optional<Color> const parsed = SVGColorParser::Parse(value))
                    color = *parsed;
            }
            else if (detail::EqualsIgnoreCase(name, u8"stop-opacity"))
            {
                if (Optional<float> const parsed = ParseFloatValue(value))
                    opacity = *parsed;
            }
        }
        pos = end + 1;
    }
}

void SVGLoader::ParseGradientStops(StringView text, u64& pos, SVGGradient& gradient)
{
    while (pos < text.Size())
    {
        SkipWhitespace(text, pos);
        // This end tag is the gradient's own, because those of its children are consumed below.
        if (pos >= text.Size() || LoaderStartsWith(text, pos, u8"</"))
            break;
        if (text[pos] != u8'<')
        {
            ++pos;
            continue;
        }
        u64 const tagStart = pos;
        if (SkipMarkupUnit(text, pos))
            continue;
        u64 p = pos + 1;
        StringView const name = ElementName(text, p);
        if (!detail::EqualsIgnoreCase(name, u8"stop"))
        {
            pos = tagStart;
            SkipTag(text, pos);
            continue;
        }
        Attributes attributes;
        bool const selfClosing = ParseAttributes(text, p, attributes);
        // Percentages and fractions meet here: "50%" and "0.5" both give 0.5.
        float const offset = CoordAttr(attributes, u8"offset", 0.0f);
        Color color = Color::Black;
        float opacity = 1.0f;
        if (Optional<Color> const parsed = SVGColorParser::Parse(Value(attributes, u8"stop-color")))
            color = *parsed;
        if (Optional<float> const parsed = ParseFloatValue(Value(attributes, u8"stop-opacity")))
            opacity = *parsed;
        // Read after the attributes so that the style declarations override them.
        if (Has(attributes, u8"style"))
            ParseStopStyle(Value(attributes, u8"style"), color, opacity);
        // Opacity scales the alpha the colour already has: "#ff000080" with an opacity of 0.5 ends
        // near 0.25.
        color.a *= opacity;
        gradient.stops.PushBack({offset, color});
        // Takes the end tag of a stop written as a pair. Left in place, it would be mistaken for
        // the end of the gradient and drop the stops after it.
        SkipContent(text, p, selfClosing);
        pos = p;
    }
    SkipClosingTag(text, pos);
}

// Appends the children to elements and leaves pos on the parent's end tag, which the caller
// consumes. The document is passed along only to collect gradients.
ErrorCode SVGLoader::ParseChildren(StringView text, u64& pos, Array<SVGElement>& elements, SVGDocument& document,
                                   PaintStyle const& style, int depth)
{
    if (depth > kLoaderMaxDepth)
        return ErrorCode::OutOfRange;
    while (pos < text.Size())
    {
        SkipWhitespace(text, pos);
        if (pos >= text.Size() || LoaderStartsWith(text, pos, u8"</"))
            break;
        if (text[pos] != u8'<')
        {
            ++pos;
            continue;
        }
        u64 const start = pos;
        ErrorCode const result = TryParseElement(text, pos, elements, document, style, depth);
        // Too deep a nesting ends the whole load. Any other error only means that this is no
        // supported element, and the scan goes on behind it.
        if (result == ErrorCode::OutOfRange)
            return result;
        if (result != ErrorCode::Ok)
        {
            // TryParseElement has already moved into the tag. SkipTag must start at "<" to take
            // the element whole, and comments pass through here as well.
            pos = start;
            SkipTag(text, pos);
        }
    }
    return ErrorCode::Ok;
}

// On Ok pos is past the element and its end tag. On an error it is left somewhere inside the tag,
// and the caller has to restore it.
ErrorCode SVGLoader::TryParseElement(StringView text, u64& pos, Array<SVGElement>& elements, SVGDocument& document,
                                     PaintStyle const& parentStyle, int depth)
{
    if (pos >= text.Size() || text[pos] != u8'<')
        return ErrorCode::InvalidArgument;
    ++pos;
    SkipWhitespace(text, pos);
    StringView const name = ElementName(text, pos);
    // Comments, declarations and end tags are no elements.
    if (name.IsEmpty() || name[0] == u8'!' || name[0] == u8'?')
        return ErrorCode::InvalidArgument;
    Attributes attributes;
    bool const selfClosing = ParseAttributes(text, pos, attributes);
    PaintStyle const style = Cascade(parentStyle, attributes);

    auto is = [&name](StringView candidate) { return detail::EqualsIgnoreCase(name, candidate); };

    // Gradients go to the document and never to elements, so they work inside defs and outside it.
    if (is(u8"linearGradient") || is(u8"radialGradient"))
    {
        SVGGradient gradient;
        gradient.radial = is(u8"radialGradient");
        if (gradient.radial)
        {
            gradient.cx = CoordAttr(attributes, u8"cx", 0.5f);
            gradient.cy = CoordAttr(attributes, u8"cy", 0.5f);
            gradient.r = CoordAttr(attributes, u8"r", 0.5f);
        }
        else
        {
            // The defaults run from (0, 0) to (1, 0), a sweep from left to right.
            gradient.x1 = CoordAttr(attributes, u8"x1", 0.0f);
            gradient.y1 = CoordAttr(attributes, u8"y1", 0.0f);
            gradient.x2 = CoordAttr(attributes, u8"x2", 1.0f);
            gradient.y2 = CoordAttr(attributes, u8"y2", 0.0f);
        }
        gradient.userSpace = detail::EqualsIgnoreCase(Trim(Value(attributes, u8"gradientUnits")), u8"userSpaceOnUse");
        StringView const spread = Trim(Value(attributes, u8"spreadMethod"));
        // 1 repeats and 2 reflects; a missing or unknown method gives 0.
        gradient.spread = detail::EqualsIgnoreCase(spread, u8"repeat")    ? 1
                          : detail::EqualsIgnoreCase(spread, u8"reflect") ? 2
                                                                          : 0;
        if (!selfClosing)
            ParseGradientStops(text, pos, gradient);
        // Without an id nothing could refer to the gradient, so it is dropped, but only after its
        // stops were read to move pos past them.
        if (Has(attributes, u8"id"))
            document.gradients.InsertOrAssign(String(Value(attributes, u8"id")), std::move(gradient));
        return ErrorCode::Ok;
    }
    if (is(u8"defs"))
    {
        if (!selfClosing)
        {
            // Shapes inside defs are parsed and thrown away with this array; only the gradients
            // survive, as they go into the document.
            Array<SVGElement> scratch;
            ErrorCode const result = ParseChildren(text, pos, scratch, document, PaintStyle{Color::Black}, depth + 1);
            if (result != ErrorCode::Ok)
                return result;
            // Without this the parent's loop would take the end tag for its own and stop early.
            SkipClosingTag(text, pos);
        }
        return ErrorCode::Ok;
    }

    SVGElementType type;
    if (is(u8"path"))
        type = SVGElementType::Path;
    else if (is(u8"g"))
        type = SVGElementType::Group;
    else if (is(u8"rect"))
        type = SVGElementType::Rect;
    else if (is(u8"circle"))
        type = SVGElementType::Circle;
    else if (is(u8"ellipse"))
        type = SVGElementType::Ellipse;
    else if (is(u8"line"))
        type = SVGElementType::Line;
    else if (is(u8"polygon"))
        type = SVGElementType::Polygon;
    else if (is(u8"polyline"))
        type = SVGElementType::Polyline;
    else if (is(u8"text"))
        type = SVGElementType::Text;
    else
        return ErrorCode::InvalidArgument;

    SVGElement element(type);
    PathBuilder builder;
    // Stays false for groups, text and unusable path data. Such an element is still added, with
    // the path it was constructed with.
    bool built = false;
    switch (type)
    {
    case SVGElementType::Path:
        // The builder keeps the segments read before an error, but a failed parse leaves built
        // false, so they are not used.
        if (Has(attributes, u8"d"))
            built = SVGPathParser::Parse(Value(attributes, u8"d"), builder) == ErrorCode::Ok;
        break;
    case SVGElementType::Rect: {
        float const x = Attr(attributes, u8"x");
        float const y = Attr(attributes, u8"y");
        float const w = Attr(attributes, u8"width");
        float const h = Attr(attributes, u8"height");
        float const rx = Attr(attributes, u8"rx");
        float const ry = Attr(attributes, u8"ry");
        if (rx > 0.0f || ry > 0.0f)
        {
            // One radius serves all four corners. ry only stands in for a missing rx: 0 and 4 give
            // 4, while 3 and 5 give 3.
            float const radius = rx != 0.0f ? rx : ry;
            ShapeBuilder::BuildRoundedRect(Rectangle{x, y, w, h}, CornerRadii{radius, radius, radius, radius},
                                           builder);
        }
        else
        {
            builder.MoveTo(x, y);
            builder.LineTo(x + w, y);
            builder.LineTo(x + w, y + h);
            builder.LineTo(x, y + h);
            builder.Close();
        }
        built = true;
        break;
    }
    case SVGElementType::Circle:
        ShapeBuilder::BuildCircle(Float2{Attr(attributes, u8"cx"), Attr(attributes, u8"cy")}, Attr(attributes, u8"r"),
                                  builder);
        built = true;
        break;
    case SVGElementType::Ellipse:
        ShapeBuilder::BuildEllipse(Float2{Attr(attributes, u8"cx"), Attr(attributes, u8"cy")},
                                   Attr(attributes, u8"rx"), Attr(attributes, u8"ry"), builder);
        built = true;
        break;
    case SVGElementType::Line:
        builder.MoveTo(Attr(attributes, u8"x1"), Attr(attributes, u8"y1"));
        builder.LineTo(Attr(attributes, u8"x2"), Attr(attributes, u8"y2"));
        built = true;
        break;
    case SVGElementType::Polygon:
    case SVGElementType::Polyline:
        if (Has(attributes, u8"points"))
        {
            StringView const points = Value(attributes, u8"points");
            u64 p = 0;
            bool first = true;
            for (;;)
            {
                float px = 0.0f;
                float py = 0.0f;
                // Both coordinates are needed, so an odd one at the end is dropped: "0,0 10,0 5"
                // gives two points.
                if (!ParseFloatFromView(points, p, px) || !ParseFloatFromView(points, p, py))
                    break;
                if (first)
                    builder.MoveTo(px, py);
                else
                    builder.LineTo(px, py);
                first = false;
            }
            if (type == SVGElementType::Polygon && !first)
                builder.Close();
            built = true;
        }
        break;
    case SVGElementType::Group:
        if (!selfClosing)
        {
            // Children inherit the paint through style, while the group's transform and opacity
            // stay on the group element.
            ErrorCode const result = ParseChildren(text, pos, element.children, document, style, depth + 1);
            if (result != ErrorCode::Ok)
                return result;
            SkipClosingTag(text, pos);
        }
        break;
    case SVGElementType::Text: {
        element.textX = Attr(attributes, u8"x");
        element.textY = Attr(attributes, u8"y");
        if (Optional<float> const size = ParseFloatValue(Value(attributes, u8"font-size")))
            element.fontSize = *size;
        StringView const anchor = Trim(Value(attributes, u8"text-anchor"));
        element.textAnchor = detail::EqualsIgnoreCase(anchor, u8"middle") ? 1
                             : detail::EqualsIgnoreCase(anchor, u8"end")  ? 2
                                                                          : 0;
        element.bold = detail::EqualsIgnoreCase(Trim(Value(attributes, u8"font-weight")), u8"bold");
        if (!selfClosing)
        {
            String raw;
            // Consumes the end tag itself, so no SkipClosingTag follows.
            ReadTextContent(text, pos, raw, depth + 1);
            AppendTrimmedText(raw.View(), element.text);
        }
        break;
    }
    }
    // Groups and text have consumed their end tags already; skipping again would swallow their
    // following siblings. For the others this drops nested elements such as a title.
    if (type != SVGElementType::Group && type != SVGElementType::Text)
        SkipContent(text, pos, selfClosing);
    if (built)
        element.path = builder.ToPath();

    element.fill = style.fill;
    element.fillGradientId = style.fillGradientId;
    element.stroke = style.stroke;
    element.strokeWidth = style.strokeWidth;
    element.lineCap = style.lineCap;
    element.lineJoin = style.lineJoin;
    // Opacity and transform are not part of PaintStyle: they are read from this tag alone, and an
    // unreadable value leaves the element's default.
    if (Optional<float> const opacity = ParseFloatValue(Value(attributes, u8"opacity")))
        element.opacity = *opacity;
    if (Has(attributes, u8"transform"))
        if (Optional<Float4x4> const transform = SVGTransformParser::Parse(Value(attributes, u8"transform")))
            element.transform = *transform;
    // Comes last, so a group whose children failed is never added.
    elements.PushBack(std::move(element));
    return ErrorCode::Ok;
}

Result<SVGDocument, ErrorCode> SVGLoader::Load(StringView text)
{
    u64 pos = 0;
    bool found = false;
    while (pos < text.Size())
    {
        // Whatever precedes the root tag is passed over character by character. The size test
        // keeps the three-character slice inside the text.
        if (text[pos] == u8'<' && pos + 4 <= text.Size() && detail::EqualsIgnoreCase(text.SubStr(pos + 1, 3), u8"svg"))
        {
            u64 const after = pos + 4;
            // The name must end here, so a longer name starting with "svg" is no match. The test
            // for the end comes first to keep the index valid.
            if (after == text.Size() || IsXmlSpace(text[after]) || text[after] == u8'/' || text[after] == u8'>')
            {
                pos = after;
                found = true;
                break;
            }
        }
        ++pos;
    }
    if (!found)
        return ErrorCode::InvalidArgument;
    Attributes attributes;
    bool const selfClosing = ParseAttributes(text, pos, attributes);
    // The inherited paint starts as a black fill without a stroke, and the root's own attributes
    // apply on top.
    PaintStyle const root = Cascade(PaintStyle{Color::Black}, attributes);
    SVGDocument document(Attr(attributes, u8"width"), Attr(attributes, u8"height"));
    // The box supplies the size only when width and height are both 0. Its first two numbers are
    // read just to reach the others: "0 0 24 24" gives 24 by 24.
    if (document.width == 0.0f && document.height == 0.0f && Has(attributes, u8"viewBox"))
    {
        StringView const box = Value(attributes, u8"viewBox");
        u64 p = 0;
        float values[4] = {};
        for (int i = 0; i < 4; ++i)
        {
            if (!ParseFloatFromView(box, p, values[i]))
                break;
            if (i == 2)
                document.width = values[2];
            if (i == 3)
                document.height = values[3];
        }
    }
    if (!selfClosing)
    {
        // The array is a member of the document passed beside it, which works because the callees
        // touch only its gradients. Anything after the root's end tag is not read.
        ErrorCode const result = ParseChildren(text, pos, document.elements, document, root, 0);
        if (result != ErrorCode::Ok)
            return result;
    }
    return document;
}

} // namespace foundation::vg::svg
