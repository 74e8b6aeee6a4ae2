// Colours, transform lists and path data.
#include "Foundation/Vg/Svg/Parsers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace foundation::vg::svg
{
namespace
{

// Feeds colour, transform and path strings to the three parsers and compares the outcome with
// fixed values. Most tests walk a table whose rows hold the text, whether it must parse and what
// it must give. ParsersView wraps the text for the parser, Apply sends a point through a parsed
// matrix, and Record copies a path into vectors that can be compared. The path parser writes into
// a builder that the test supplies, and the checks read its current point or the finished path.
struct ColorCase
{
    char const* text;
    bool valid;
    u32 packed; // red lowest, alpha highest
};

// The length comes from the terminator, so text with an embedded null would be cut short there.
StringView ParsersView(char const* text)
{
    return StringView(reinterpret_cast<char8_t const*>(text));
}

TEST(SvgColorParser, FormsAndFailures)
{
    // Channels fill the number from the low byte: "rgb( 1 ,2, 3 )" is 0xFF030201, with alpha FF
    // added. Out of range channels are clamped, so -5, 300 and 7 become 0, 255 and 7. Colour names
    // match in any case, but "rgb(" only in lower case. "none" and "transparent" both succeed with
    // 0, so the result does not tell them apart.
    ColorCase const cases[] = {
        {"#F00", true, 0xFF0000FF},
        {"#ff0000", true, 0xFF0000FF},
        {"#FF0000FF", true, 0xFF0000FF},
        {"#f00f", false, 0},
        {"#ff000080", true, 0x800000FF},
        {"#12345g", false, 0},
        {"  Red\t", true, 0xFF0000FF},
        {"RED", true, 0xFF0000FF},
        {"rebeccapurple", false, 0},
        {"rgb(255, 0, 0)", true, 0xFF0000FF},
        {"rgb(255 0 0)", true, 0xFF0000FF},
        {"rgb( 1 ,2, 3 )", true, 0xFF030201},
        {"rgb(100%, 0%, 0%)", false, 0},
        {"rgb(10.5, 0, 0)", false, 0},
        {"rgba(0, 0, 0, 1)", false, 0},
        {"RGB(1, 2, 3)", false, 0},
        {"rgb(0, 0)", false, 0},
        {"transparent", true, 0x00000000},
        {"none", true, 0x00000000},
        {"", false, 0},
        // Saturated, then clamped like CSS: no overflow.
        {"rgb(99999999999, 0, 0)", true, 0xFF0000FF},
        {"rgb(-5, 300, 7)", true, 0xFF07FF00},
    };
    for (ColorCase const& c : cases)
    {
        Result<u32, ErrorCode> const bytes = SVGColorParser::ParseBytes(ParsersView(c.text));
        ASSERT_EQ(bytes.HasValue(), c.valid) << c.text;
        if (c.valid)
            EXPECT_EQ(bytes.Value(), c.packed) << c.text;
        else
            EXPECT_EQ(bytes.Error(), ErrorCode::InvalidArgument) << c.text;
        // The float form has to accept and refuse exactly the same texts as the byte form.
        EXPECT_EQ(SVGColorParser::Parse(ParsersView(c.text)).HasValue(), c.valid) << c.text;
    }
    Optional<Color> const half = SVGColorParser::Parse(u8"#ff000080");
    ASSERT_TRUE(half);
    EXPECT_FLOAT_EQ(half->r, 1.0f);
    EXPECT_FLOAT_EQ(half->a, 128.0f / 255.0f);
}

// Treats the point as (x, y, 0, 1) and the matrix as stored by columns, with the translation in
// entries 12 and 13. For "translate(10, 20) scale(2)" and the point (1, 1), x is 2 * 1 + 10 = 12.
Float2 Apply(Float4x4 const& m, Float2 p)
{
    return {m.m[0] * p.x + m.m[4] * p.y + m.m[12], m.m[1] * p.x + m.m[5] * p.y + m.m[13]};
}

struct TransformCase
{
    char const* text;
    bool valid;
    Float2 in;
    Float2 out;
};

TEST(SvgTransformParser, ListsMapPoints)
{
    // The last transform in a list acts on the point first. "scale(2) translate(10, 20)" takes (1,
    // 1) to (11, 21) and then to (22, 42). "rotate(90, 10, 10)" turns the offset (10, 0) of (20,
    // 10) into (0, 10), which gives (10, 20). Exponents are read here, so 1e1 is 10, unlike in the
    // loader's ParseFloatValue. Function names are case sensitive, and rotate takes one or three
    // numbers, not two.
    TransformCase const cases[] = {
        {"", true, {3, 4}, {3, 4}},
        {" \n\t", true, {3, 4}, {3, 4}},
        {"translate(10)", true, {1, 1}, {11, 1}},
        {"translate(10, 20) scale(2)", true, {1, 1}, {12, 22}},
        {"scale(2) translate(10, 20)", true, {1, 1}, {22, 42}},
        {"scale(2, 3)", true, {1, 1}, {2, 3}},
        {"rotate(90, 10, 10)", true, {20, 10}, {10, 20}},
        {"rotate(90)", true, {1, 0}, {0, 1}},
        {"rotate(90 10)", false, {}, {}},
        {"skewX(45)", true, {0, 2}, {2, 2}},
        {"skewY(45)", true, {2, 0}, {2, 2}},
        {"matrix(1 2 3 4 5 6)", true, {1, 1}, {9, 12}},
        {"translate(1e1 0)", true, {0, 0}, {10, 0}},
        {"Translate(1 2)", false, {}, {}},
        {"translate(1 2), scale(2)", false, {}, {}},
        {"translate(1 2", false, {}, {}},
        {"translate 1 2)", false, {}, {}},
        {"matrix(1 2 3 4 5)", false, {}, {}},
        // A number beyond float range is no number.
        {"translate(1e39)", false, {}, {}},
    };
    for (TransformCase const& c : cases)
    {
        Optional<Float4x4> const m = SVGTransformParser::Parse(ParsersView(c.text));
        ASSERT_EQ(m.HasValue(), c.valid) << c.text;
        if (!c.valid)
            continue;
        Float2 const out = Apply(*m, c.in);
        EXPECT_NEAR(out.x, c.out.x, 1e-4f) << c.text;
        EXPECT_NEAR(out.y, c.out.y, 1e-4f) << c.text;
    }
}

struct PathRecord
{
    std::vector<PathCommand> commands;
    std::vector<Float2> points;
};

// The result owns its copies, so it stays good after the temporary path that callers pass in is
// gone.
PathRecord Record(Path const& path)
{
    PathRecord record;
    for (PathCommand const c : path.Commands())
        record.commands.push_back(c);
    for (Float2 const p : path.Points())
        record.points.push_back(p);
    return record;
}

struct PathCase
{
    char const* text;
    bool valid;
    // The builder's current point after the last command; not looked at when the text must fail.
    Float2 end;
};

TEST(SvgPathParser, CommandsAndFailures)
{
    // Pairs after a move are lines: "m10 10 20 20" goes to (10, 10), then on by (20, 20) to (30,
    // 30). Z takes no numbers, so any that follow it are an error. Arc flags are single digits
    // that need no separator: "1120 0" reads as flags 1 and 1 and the end (20, 0), while a flag of
    // 2 is refused.
    PathCase const cases[] = {
        {"M10 10 20 20", true, {20, 20}},
        {"m10 10 20 20", true, {30, 30}},
        {"M0 0 L10 0 Z", true, {0, 0}},
        {"M0 0 L10 0 Z 5 5", false, {}},
        {"10 10", false, {}},
        {"M0 0 L10", false, {}},
        {"M0 0 H5 V7", true, {5, 7}},
        {"M1 1 h5 v7", true, {6, 8}},
        {"M0,0 A10,10 0 1,1 20,0", true, {20, 0}},
        {"M0 0 a10 10 0 1120 0", true, {20, 0}},
        {"M0 0 A10 10 0 2 1 20 0", false, {}},
        {"M0 0 Q5 5 10 0 T20 0", true, {20, 0}},
        {"M1e1 0", true, {10, 0}},
        {"M0 0 X", false, {}},
        // Infinite coordinates would poison arcs and flattening.
        {"M0 0 L1e39 0", false, {}},
        {"M0 0 A1e39 1 0 0 1 5 5", false, {}},
        {"", true, {0, 0}},
    };
    for (PathCase const& c : cases)
    {
        // Needed afresh for each row, or commands from the rows before would pile up.
        PathBuilder builder;
        ErrorCode const result = SVGPathParser::Parse(ParsersView(c.text), builder);
        EXPECT_EQ(result == ErrorCode::Ok, c.valid) << c.text;
        // Empty text succeeds without adding a command, so there is no end point to compare.
        if (c.valid && builder.CommandCount() > 0)
        {
            EXPECT_NEAR(builder.CurrentPoint().x, c.end.x, 1e-3f) << c.text;
            EXPECT_NEAR(builder.CurrentPoint().y, c.end.y, 1e-3f) << c.text;
        }
    }
}

// Writes one arc in absolute form with commas and in relative form with its flags run together. It
// starts at the origin, where relative and absolute coordinates are the same.
TEST(SvgPathParser, TwoArcSpellingsAgree)
{
    PathBuilder a;
    PathBuilder b;
    ASSERT_EQ(SVGPathParser::Parse(u8"M0,0 A10,10 0 1,1 20,0", a), ErrorCode::Ok);
    ASSERT_EQ(SVGPathParser::Parse(u8"M0 0 a10 10 0 1120 0", b), ErrorCode::Ok);
    PathRecord const ra = Record(a.ToPath());
    PathRecord const rb = Record(b.ToPath());
    EXPECT_EQ(ra.commands, rb.commands);
    ASSERT_EQ(ra.points.size(), rb.points.size());
    // A move and a single straight line would have just two points; more shows that the arc was
    // really turned into curves.
    ASSERT_GT(ra.points.size(), 2u);
    for (size_t i = 0; i < ra.points.size(); ++i)
    {
        EXPECT_NEAR(ra.points[i].x, rb.points[i].x, 1e-4f);
        EXPECT_NEAR(ra.points[i].y, rb.points[i].y, 1e-4f);
    }
}

// The implied control is twice the current point minus the last control. After the first cubic
// that is 2 * (10, 0) - (10, 10) = (10, -10).
TEST(SvgPathParser, SmoothCurvesReflectTheLastControl)
{
    PathBuilder builder;
    ASSERT_EQ(SVGPathParser::Parse(u8"M0 0 C 0 10 10 10 10 0 S 20 -10 20 0", builder), ErrorCode::Ok);
    PathRecord const r = Record(builder.ToPath());
    ASSERT_EQ(r.commands, (std::vector<PathCommand>{PathCommand::MoveTo, PathCommand::CubicTo, PathCommand::CubicTo}));
    // Move, then three points per cubic: the second cubic's first control.
    ASSERT_EQ(r.points.size(), 7u);
    EXPECT_FLOAT_EQ(r.points[4].x, 10.0f);
    EXPECT_FLOAT_EQ(r.points[4].y, -10.0f);

    // Without a cubic before it the control is the current point.
    PathBuilder plain;
    ASSERT_EQ(SVGPathParser::Parse(u8"M5 5 S 20 -10 20 0", plain), ErrorCode::Ok);
    PathRecord const p = Record(plain.ToPath());
    ASSERT_EQ(p.points.size(), 4u);
    EXPECT_FLOAT_EQ(p.points[1].x, 5.0f);
    EXPECT_FLOAT_EQ(p.points[1].y, 5.0f);

    // A quadratic's reflection after Q, and the control the T leaves behind.
    PathBuilder quad;
    ASSERT_EQ(SVGPathParser::Parse(u8"M0 0 Q5 5 10 0 T20 0 T30 0", quad), ErrorCode::Ok);
    PathRecord const q = Record(quad.ToPath());
    ASSERT_EQ(q.points.size(), 7u);
    // The first T reflects (5, 5) about (10, 0) to (15, -5). The second must reflect that implied
    // control, not the one written after Q: 2 * (20, 0) - (15, -5) = (25, 5).
    EXPECT_FLOAT_EQ(q.points[3].x, 15.0f);
    EXPECT_FLOAT_EQ(q.points[3].y, -5.0f);
    EXPECT_FLOAT_EQ(q.points[5].x, 25.0f);
    EXPECT_FLOAT_EQ(q.points[5].y, 5.0f);
}

TEST(SvgPathParser, RelativeCommandsAndImplicitRepeats)
{
    PathBuilder builder;
    // Runs through (10, 10), (30, 30), (35, 30) and (40, 30), back to (10, 10) at z, and ends at
    // (11, 11).
    ASSERT_EQ(SVGPathParser::Parse(u8"m10 10 20 20 l5 0 5 0 z l1 1", builder), ErrorCode::Ok);
    PathRecord const r = Record(builder.ToPath());
    ASSERT_GE(r.points.size(), 5u);
    EXPECT_FLOAT_EQ(r.points[1].x, 30.0f); // implicit l after m
    EXPECT_FLOAT_EQ(r.points[2].x, 35.0f);
    EXPECT_FLOAT_EQ(r.points[3].x, 40.0f);
    // After z the current point is the sub-path start.
    EXPECT_FLOAT_EQ(builder.CurrentPoint().x, 11.0f);
    EXPECT_FLOAT_EQ(builder.CurrentPoint().y, 11.0f);
}

} // namespace
} // namespace foundation::vg::svg
