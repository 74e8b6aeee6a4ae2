#pragma once
// Reads a small static subset of SVG text into a document: one forward scan,
// no document object model, no logging. Geometry is built here so that
// drawing only walks the tree.
#include "Foundation/Vg/Svg/Parsers.h"

namespace foundation::vg::svg
{

class SVGLoader
{
public:
    // The paint inherited while loading.
    struct PaintStyle
    {
        Optional<Color> fill;
        String fillGradientId;
        Optional<Color> stroke;
        f32 strokeWidth = 1.0f;
        VGLineCap lineCap = VGLineCap::Butt;
        VGLineJoin lineJoin = VGLineJoin::Miter;
    };

    using Attributes = HashMap<String, String>;

    // InvalidArgument without a root "svg" element, OutOfRange when elements
    // nest deeper than 128.
    static Result<SVGDocument, ErrorCode> Load(StringView text);

    static void SkipWhitespace(StringView text, u64& pos);
    // True when the tag closed itself.
    static bool ParseAttributes(StringView text, u64& pos, Attributes& out);
    static PaintStyle Cascade(PaintStyle const& parent, Attributes const& attributes);
    static ErrorCode ParseChildren(StringView text, u64& pos, Array<SVGElement>& elements, SVGDocument& document,
                                   PaintStyle const& style, int depth);
    static ErrorCode TryParseElement(StringView text, u64& pos, Array<SVGElement>& elements, SVGDocument& document,
                                     PaintStyle const& parentStyle, int depth);
    static void SkipTag(StringView text, u64& pos);
    static bool SkipMarkupUnit(StringView text, u64& pos);
    static void SkipClosingTag(StringView text, u64& pos);
    static void ParseGradientStops(StringView text, u64& pos, SVGGradient& gradient);
    static void ParseStopStyle(StringView text, Color& color, float& opacity);
    static void AppendTrimmedText(StringView text, String& out);
    // Of spaces and tabs.
    static StringView Trim(StringView text);
    static f32 Attr(Attributes const& attributes, StringView name);
    static f32 CoordAttr(Attributes const& attributes, StringView name, float fallback);
    static f32 ParsePercentAware(StringView text, float fallback);
    static Optional<float> ParseFloatValue(StringView text);
    static bool ParseFloatFromView(StringView text, u64& pos, float& out);
    static Optional<String> ParseUrlReference(StringView text);
};

} // namespace foundation::vg::svg
