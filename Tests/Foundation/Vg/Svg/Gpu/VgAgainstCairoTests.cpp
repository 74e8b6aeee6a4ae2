// Paths drawn through the context and the vector renderer (blending in
// encoded values; single-sample with fringes, and 4-sample with
// stencil-and-cover fills) against cairo drawing the same paths with the same
// settings into an image surface: fill rules, holes, strokes of each width,
// join and cap, the miter limit on either side, curves, dashes, gradients
// with each spread, non-uniform scales, clips and layers.
#include "../../Renderer/VgGpuFixture.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <sstream>

namespace foundation::vg::renderer::testing
{
namespace
{

// One path step in a form both sides can replay. M and L use the first two values, Q holds its
// control point and then its end, C two control points and then its end, and Z uses none.
struct CairoOp
{
    char kind; // M, L, Q, C, Z
    float v[6];
};

using CairoOps = std::vector<CairoOp>;

// Any kind other than the four named letters closes the outline, here and in ToCairo alike, so the
// two translations stay in step.
Path ToPath(CairoOps const& ops)
{
    PathBuilder builder;
    for (CairoOp const& op : ops)
    {
        float const* v = op.v;
        switch (op.kind)
        {
        case 'M': builder.MoveTo(v[0], v[1]); break;
        case 'L': builder.LineTo(v[0], v[1]); break;
        case 'Q': builder.QuadTo(v[0], v[1], v[2], v[3]); break;
        case 'C': builder.CubicTo(v[0], v[1], v[2], v[3], v[4], v[5]); break;
        default: builder.Close(); break;
        }
    }
    return builder.ToPath();
}

void ToCairo(cairo_t* cr, CairoOps const& ops)
{
    // The path is part of cairo's context, so an earlier outline would otherwise be drawn along
    // with this one. Points pass through the transform in force at this moment, which is why the
    // cases scale and turn before they draw.
    cairo_new_path(cr);
    for (CairoOp const& op : ops)
    {
        float const* v = op.v;
        switch (op.kind)
        {
        case 'M': cairo_move_to(cr, v[0], v[1]); break;
        case 'L': cairo_line_to(cr, v[0], v[1]); break;
        case 'Q':
        {
            // cairo has no quadratic segment, so the curve is raised to the cubic that traces it
            // exactly: each control point lies two thirds of the way from an end to the
            // quadratic's control. From 0 with control 3 to 6 the controls become 2 and 4. The
            // start is the current point, so a Q has to follow a step that set one.
            double x0, y0;
            cairo_get_current_point(cr, &x0, &y0);
            cairo_curve_to(cr, x0 + 2.0 / 3.0 * (v[0] - x0), y0 + 2.0 / 3.0 * (v[1] - y0),
                           v[2] + 2.0 / 3.0 * (v[0] - v[2]), v[3] + 2.0 / 3.0 * (v[1] - v[3]), v[2], v[3]);
            break;
        }
        case 'C': cairo_curve_to(cr, v[0], v[1], v[2], v[3], v[4], v[5]); break;
        default: cairo_close_path(cr); break;
        }
    }
}

// One drawing, said once and played on both sides.
struct CairoCanvas
{
    // One of the two pointers is set and the other null. The methods choose their side by testing
    // vg, so a canvas with a null vg needs a live cr.
    VGContext* vg = nullptr;
    cairo_t* cr = nullptr;

    void Fill(CairoOps const& ops, Color c, FillRule rule) const
    {
        if (vg != nullptr)
            vg->FillPath(ToPath(ops), c, rule, true);
        else
        {
            ToCairo(cr, ops);
            // The rule stays in cairo's state after the fill, so it is set again for each call and
            // not left to what came before.
            cairo_set_fill_rule(cr, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
            cairo_fill(cr);
        }
    }

    void Stroke(CairoOps const& ops, Color c, StrokeStyle style, std::vector<float> const& dashes = {}) const
    {
        if (vg != nullptr)
            vg->StrokePath(ToPath(ops), c, style, {dashes.data(), dashes.size()}, true);
        else
        {
            ToCairo(cr, ops);
            std::vector<double> const lengths(dashes.begin(), dashes.end());
            // A count of 0 switches dashing off, so the default argument draws a solid line and
            // also clears a pattern left by an earlier stroke. cairo wants doubles, hence the
            // copy.
            cairo_set_dash(cr, lengths.data(), int(lengths.size()), style.dashOffset);
            // cairo measures the width in user space when cairo_stroke runs, so a non-uniform
            // scale set beforehand also makes the line thicker in one direction than in the other.
            cairo_set_line_width(cr, style.width);
            cairo_set_line_cap(cr, style.cap == VGLineCap::Round    ? CAIRO_LINE_CAP_ROUND
                                   : style.cap == VGLineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                                    : CAIRO_LINE_CAP_BUTT);
            cairo_set_line_join(cr, style.join == VGLineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                                    : style.join == VGLineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                      : CAIRO_LINE_JOIN_MITER);
            // Both sides are given the limit as a ratio of mitre length to line width; past it,
            // cairo bevels the corner.
            cairo_set_miter_limit(cr, style.miterLimit);
            cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
            cairo_stroke(cr);
        }
    }

    // Two stops may share an offset, which makes a hard step there; their order in the list then
    // decides which colour lies on which side.
    struct Stop
    {
        float offset;
        Color color;
    };

    // A linear gradient when radius is 0, else a radial one around a.
    void Gradient(CairoOps const& ops, Float2 a, Float2 b, float radius, std::vector<Stop> const& stops,
                  VGGradientSpread spread) const
    {
        if (vg != nullptr)
        {
            // In the radial form b is ignored, and callers pass an empty point for it.
            if (radius > 0.0f)
            {
                VGRadialGradientFill fill(a, radius);
                fill.spread = spread;
                for (Stop const& s : stops)
                    fill.AddStop(s.offset, s.color);
                vg->FillPath(ToPath(ops), fill, FillRule::NonZero, true);
            }
            else
            {
                VGLinearGradientFill fill(a, b);
                fill.spread = spread;
                for (Stop const& s : stops)
                    fill.AddStop(s.offset, s.color);
                vg->FillPath(ToPath(ops), fill, FillRule::NonZero, true);
            }
            return;
        }
        // The inner circle has radius 0 and the same centre, so offset 0 falls on a and offset 1
        // on the circle of the given radius.
        cairo_pattern_t* pattern = radius > 0.0f ? cairo_pattern_create_radial(a.x, a.y, 0.0, a.x, a.y, radius)
                                                 : cairo_pattern_create_linear(a.x, a.y, b.x, b.y);
        for (Stop const& s : stops)
            cairo_pattern_add_color_stop_rgba(pattern, s.offset, s.color.r, s.color.g, s.color.b, s.color.a);
        cairo_pattern_set_extend(pattern, spread == VGGradientSpread::Repeat    ? CAIRO_EXTEND_REPEAT
                                          : spread == VGGradientSpread::Reflect ? CAIRO_EXTEND_REFLECT
                                                                                : CAIRO_EXTEND_PAD);
        // No fill rule is set here. A new cairo context starts with the winding rule, which agrees
        // with NonZero on our side as long as no even-odd Fill ran earlier on the same canvas.
        ToCairo(cr, ops);
        cairo_set_source(cr, pattern);
        cairo_fill(cr);
        // cairo_set_source took its own reference; this drops the one from creation.
        cairo_pattern_destroy(pattern);
    }

    void RoundedRect(float x, float y, float w, float h, float r, Color c) const
    {
        if (vg != nullptr)
        {
            // Square corners go through FillRect, so a case with radius 0 exercises the plain
            // rectangle call.
            if (r > 0.0f)
                vg->FillRoundedRect(Rectangle(x, y, w, h), r, c);
            else
                vg->FillRect(Rectangle(x, y, w, h), c);
            return;
        }
        cairo_new_path(cr);
        double const half = core::kPi / 2;
        // cairo_arc draws a line from the current point to where the arc begins, so four corner
        // arcs supply the straight sides too. They run clockwise on screen from the top right: for
        // the rectangle at (10, 10), 120 by 80 with radius 16, the first is centred on (114, 26).
        // With radius 0 each arc shrinks to its corner point.
        cairo_arc(cr, x + w - r, y + r, r, -half, 0);
        cairo_arc(cr, x + w - r, y + h - r, r, 0, half);
        cairo_arc(cr, x + r, y + h - r, r, half, 2 * half);
        cairo_arc(cr, x + r, y + r, r, 2 * half, 3 * half);
        cairo_close_path(cr);
        cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
        cairo_fill(cr);
    }

    // Our axis-aligned rectangles snap to whole pixels unless told not to.
    void Unsnapped() const
    {
        // cairo does not snap, so there is nothing to switch off on its side. The setting must
        // come before the rectangles it is meant for, and it ends with the case, since Compare
        // makes a new context each time.
        if (vg != nullptr)
            vg->SetPixelSnapEnabled(false);
    }

    // cairo applies the latest transform to the coordinates first. Translate, Rotate, Scale in
    // that order therefore scales a shape about its own origin, turns it and then moves it, and
    // the cases count on both sides composing this way.
    void Scale(float sx, float sy) const
    {
        if (vg != nullptr)
            vg->Scale(sx, sy);
        else
            cairo_scale(cr, sx, sy);
    }

    void Rotate(float angle) const
    {
        // The angle is in radians, and in cairo a positive one turns from the x axis towards the y
        // axis, which is clockwise on screen.
        if (vg != nullptr)
            vg->Rotate(angle);
        else
            cairo_rotate(cr, angle);
    }

    void Translate(float x, float y) const
    {
        if (vg != nullptr)
            vg->Translate(x, y);
        else
            cairo_translate(cr, x, y);
    }

    void ClipRect(float x, float y, float w, float h) const
    {
        // Clips are pushed without a pop; they last until the canvas of the case is dropped. On
        // the cairo side each cairo_clip intersects with the clip already there, so successive
        // calls narrow the area.
        if (vg != nullptr)
            vg->PushClipRect(Rectangle(x, y, w, h));
        else
        {
            cairo_rectangle(cr, x, y, w, h);
            cairo_clip(cr);
        }
    }

    void ClipPath(CairoOps const& ops) const
    {
        if (vg != nullptr)
            vg->PushClipPath(ToPath(ops));
        else
        {
            ToCairo(cr, ops);
            // cairo_clip obeys the current fill rule, so it is set here as well. Under the winding
            // rule the middle of a self-crossing star stays inside the clip.
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
            cairo_clip(cr);
        }
    }

    void BeginLayer() const
    {
        // The cairo half of OpenLayer: drawing is redirected to a transparent group until
        // EndLayer. With a vector context it does nothing.
        if (vg == nullptr)
            cairo_push_group(cr);
    }

    void EndLayer(float opacity) const
    {
        if (vg == nullptr)
        {
            // The finished group becomes the source and is painted once with the opacity, so
            // shapes overlapping inside it do not show through one another.
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, opacity);
        }
    }

    // Our layer opens with its opacity; cairo's group gets it on closing.
    void OpenLayer(float opacity) const
    {
        if (vg != nullptr)
            vg->PushLayer(opacity);
        else
            BeginLayer();
    }

    void CloseLayer(float opacity) const
    {
        if (vg != nullptr)
            vg->PopLayer();
        else
            EndLayer(opacity);
    }
};

struct CairoCase
{
    std::string name;
    // Run once for each side, so it must draw the same thing both times. It also outlives the loop
    // that made it, which is why the lambdas in Cases capture by value.
    std::function<void(CairoCanvas const&)> draw;
    // Self-crossing outlines, holes and clip paths; the triangulated route
    // fills each outline on its own.
    bool needsStencil = false;
};

struct CairoComparison
{
    double ink = 0.0;  // our summed alpha over cairo's, less 1
    int far = 0;       // pixels whose alpha is more than half apart
    int offColour = 0; // solid pixels on both sides whose colours differ by more than 16 levels
    int covered = 0;   // pixels either side touches
};

CairoOps Polyline(std::initializer_list<Float2> points, bool closed)
{
    CairoOps ops;
    bool first = true;
    for (Float2 const p : points)
    {
        ops.push_back({first ? 'M' : 'L', {p.x, p.y}});
        first = false;
    }
    // Closing with a step of its own, not by repeating the first point, gives the stroke a join
    // there where two caps would otherwise meet.
    if (closed)
        ops.push_back({'Z', {}});
    return ops;
}

CairoOps Star(float cx, float cy, float r)
{
    CairoOps ops;
    for (int i = 0; i < 5; ++i)
    {
        // Each step turns 144 degrees, beginning at the top, so the line skips a corner each time
        // and crosses itself. The middle is wound twice: NonZero fills it and EvenOdd leaves it
        // open.
        float const a = -core::kPi / 2 + float(i) * 4.0f * core::kPi / 5.0f;
        ops.push_back({i == 0 ? 'M' : 'L', {cx + r * std::cos(a), cy + r * std::sin(a)}});
    }
    ops.push_back({'Z', {}});
    return ops;
}

CairoOps Square(float x, float y, float s, bool clockwise)
{
    // With y pointing down, right, down, left is clockwise on screen. The direction matters to the
    // non-zero rule, where opposite squares cancel and equal ones add up.
    return clockwise ? Polyline({{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}}, true)
                     : Polyline({{x, y}, {x, y + s}, {x + s, y + s}, {x + s, y}}, true);
}

CairoOps Join(CairoOps a, CairoOps const& b)
{
    // Each part begins with its own M, so the result is one path of separate outlines that are
    // filled together.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A corner of the given angle between its two legs at (128, 150), the legs
// 80 long, opening upwards.
CairoOps Corner(float degrees)
{
    // Half the angle, in radians: degrees / 2 * pi / 180. For 30 degrees the legs end at about
    // (107.3, 92.7) and (148.7, 92.7), with the apex at (128, 170).
    float const half = degrees * core::kPi / 360.0f;
    Float2 const apex{128, 170};
    Float2 const left{apex.x - 80 * std::sin(half), apex.y - 80 * std::cos(half)};
    Float2 const right{apex.x + 80 * std::sin(half), apex.y - 80 * std::cos(half)};
    return Polyline({left, apex, right}, false);
}

// Opaque, so the inside of a shape reaches the alpha of 250 that Compare asks for before it looks
// at colour. Areas drawn with alpha 0.5 or 0.6 are held by ink and far alone.
Color const kInk{0.1f, 0.3f, 0.7f, 1.0f};

std::vector<CairoCase> Cases()
{
    std::vector<CairoCase> cases;
    for (FillRule rule : {FillRule::NonZero, FillRule::EvenOdd})
    {
        std::string const r = rule == FillRule::NonZero ? "non-zero" : "even-odd";
        cases.push_back({"star " + r, [rule](CairoCanvas const& c) { c.Fill(Star(128, 130, 110), kInk, rule); }, true});
        // Going inwards the winding is 1, 0, 1 and the number of crossings 1, 2, 3, so both rules
        // must give a ring with an island in its hole.
        cases.push_back({"opposite holes " + r, [rule](CairoCanvas const& c) {
                             c.Fill(Join(Join(Square(20, 20, 200, true), Square(60, 60, 120, false)),
                                         Square(100, 100, 40, true)),
                                    kInk, rule);
                         }, true});
        // The inner square has winding 2, so it is solid under NonZero and a hole under EvenOdd.
        cases.push_back({"same-way squares " + r, [rule](CairoCanvas const& c) {
                             c.Fill(Join(Square(20, 20, 200, true), Square(60, 60, 120, true)), kInk, rule);
                         }, true});
        // The outer outline runs clockwise and the inner one the other way, so the hole is open
        // under both rules, with cubic and quadratic segments mixed along the edge.
        cases.push_back({"curved ring " + r, [rule](CairoCanvas const& c) {
                             CairoOps ops{{'M', {128, 20}}, {'C', {200, 20, 236, 80, 236, 128}},
                                     {'Q', {236, 236, 128, 236}}, {'C', {60, 236, 20, 190, 20, 128}},
                                     {'Q', {20, 20, 128, 20}}, {'Z', {}},
                                     {'M', {128, 70}}, {'Q', {70, 70, 70, 128}}, {'Q', {70, 186, 128, 186}},
                                     {'Q', {186, 186, 186, 128}}, {'Q', {186, 70, 128, 70}}, {'Z', {}}};
                             c.Fill(ops, kInk, rule);
                         }, true});
    }
    VGLineJoin const joins[] = {VGLineJoin::Miter, VGLineJoin::Round, VGLineJoin::Bevel};
    char const* const joinNames[] = {"miter", "round", "bevel"};
    VGLineCap const caps[] = {VGLineCap::Butt, VGLineCap::Round, VGLineCap::Square};
    char const* const capNames[] = {"butt", "round", "square"};
    for (float width : {1.0f, 3.5f, 20.0f})
        for (int j = 0; j < 3; ++j)
        {
            // At a limit of 10 the 30-degree corner, with its ratio of 1 / sin 15 = 3.9, keeps its
            // mitre, and so does the blunt one. The limit itself is tried separately below.
            StrokeStyle style{width, VGLineCap::Butt, joins[j], 10.0f, 0.0f};
            for (float angle : {30.0f, 150.0f})
            {
                std::ostringstream name;
                name << joinNames[j] << " width " << width << " corner " << angle;
                cases.push_back({name.str(), [style, angle](CairoCanvas const& c) { c.Stroke(Corner(angle), kInk, style); }});
            }
            std::ostringstream closed;
            closed << joinNames[j] << " width " << width << " closed triangle";
            // A closed outline has three joins and no ends, so the cap style has no part in it.
            cases.push_back({closed.str(), [style](CairoCanvas const& c) {
                                 c.Stroke(Polyline({{40, 200}, {216, 200}, {128, 40}}, true), kInk, style);
                             }});
        }
    for (float width : {1.0f, 3.5f, 20.0f})
        for (int k = 0; k < 3; ++k)
        {
            // The open line shows a cap at both ends. Its middle corner is about 50 degrees, a
            // ratio near 2.4, so it stays mitred under the limit of 4.
            StrokeStyle style{width, caps[k], VGLineJoin::Miter, 4.0f, 0.0f};
            std::ostringstream name;
            name << capNames[k] << " cap width " << width;
            cases.push_back({name.str(), [style](CairoCanvas const& c) {
                                 c.Stroke(Polyline({{40, 60}, {200, 100}, {60, 200}}, false), kInk, style);
                             }});
        }
    // The miter limit 4 sits at a corner of 2 asin(1/4) = 28.955 degrees.
    for (float angle : {29.5f, 28.4f})
    {
        std::ostringstream name;
        name << "miter limit 4 corner " << angle;
        cases.push_back({name.str(), [angle](CairoCanvas const& c) {
                             // The ratio is 1 / sin(angle / 2): 3.93 at 29.5 degrees, which keeps
                             // the mitre, and 4.08 at 28.4, which bevels. At width 12 the kept tip
                             // reaches about 23.6 beyond the apex, so a wrong choice is plain to
                             // see.
                             c.Stroke(Corner(angle), kInk, StrokeStyle{12.0f, VGLineCap::Butt, VGLineJoin::Miter, 4.0f, 0.0f});
                         }});
    }
    for (int j = 0; j < 3; ++j)
    {
        StrokeStyle const style{14.0f, VGLineCap::Butt, joins[j], 4.0f, 0.0f};
        cases.push_back({std::string("tight cubic ") + joinNames[j], [style](CairoCanvas const& c) {
                             // The curve goes from left to right, yet its speed in x at the middle
                             // is 3/4 * ((220 - 30) + (10 - 250)) = -37.5. It doubles back on
                             // itself there, and the 14-wide stroke has to cover its own fold.
                             c.Stroke({{'M', {30, 200}}, {'C', {250, 20, 10, 20, 220, 200}}}, kInk, style);
                         }});
        cases.push_back({std::string("cusp cubic ") + joinNames[j], [style](CairoCanvas const& c) {
                             // The same turn taken more slowly: the speed in x at the middle is
                             // 3/4 * ((220 - 40) + (20 - 240)) = -30.
                             c.Stroke({{'M', {40, 200}}, {'C', {240, 40, 20, 40, 220, 200}}}, kInk, style);
                         }});
        cases.push_back({std::string("tight quad ") + joinNames[j], [style](CairoCanvas const& c) {
                             // The bend peaks at (128, 50) with a radius of about 23, over three
                             // times the half width of 7, so here the inner edge of the stroke
                             // bends without folding.
                             c.Stroke({{'M', {40, 220}}, {'Q', {128, -120, 216, 220}}}, kInk, style);
                         }});
    }
    for (int k = 0; k < 3; ++k)
    {
        // The pattern below repeats every 48, and the offset of 7 starts inside the first dash,
        // leaving 17 of its 24. Round and square caps add 3 at each end of a dash, which narrows
        // the gaps of 10 to 4.
        StrokeStyle const style{6.0f, caps[k], VGLineJoin::Round, 4.0f, 7.0f};
        cases.push_back({std::string("dashes with offset, ") + capNames[k] + " caps", [style](CairoCanvas const& c) {
                             c.Stroke(Polyline({{30, 40}, {220, 60}, {60, 210}, {200, 220}}, false), kInk, style,
                                      {24, 10, 4, 10});
                         }});
    }
    // Starting and ending in a gap: our dashes are not joined across the
    // first point of a closed outline, cairo's are.
    cases.push_back({"dashed closed outline", [](CairoCanvas const& c) {
                         // The pattern is 40 long, so an offset of 35 begins 5 before the end of a
                         // gap. The outline measures 4 * 170 = 680, or 17 whole patterns, so it
                         // also ends in that gap and no dash crosses the first point. Changing the
                         // side, the offset or the lengths can undo this.
                         c.Stroke(Square(40, 40, 170, true), kInk,
                                  StrokeStyle{8.0f, VGLineCap::Butt, VGLineJoin::Miter, 4.0f, 35.0f}, {30, 10});
                     }});
    // A translucent stroke is one coat of ink, also where it folds over itself.
    for (int j = 0; j < 3; ++j)
    {
        StrokeStyle const style{16.0f, VGLineCap::Butt, joins[j], 10.0f, 0.0f};
        cases.push_back({std::string("translucent ") + joinNames[j] + " corner", [style](CairoCanvas const& c) {
                             // Painting the overlap twice would raise its alpha from 0.5 to 0.75,
                             // so extra ink appears where the legs meet.
                             c.Stroke(Corner(40.0f), Color{0.1f, 0.3f, 0.7f, 0.5f}, style);
                         }});
    }
    // Non-uniform scales: the stroke's width follows the transform.
    cases.push_back({"stroke under scale 3 x 1", [](CairoCanvas const& c) {
                         // The scale must precede the stroke. A width of 6 then covers 18 pixels
                         // across a vertical stretch of line and 6 across a horizontal one.
                         c.Scale(3, 1);
                         c.Stroke(Polyline({{10, 30}, {70, 60}, {20, 200}}, false), kInk,
                                  StrokeStyle{6.0f, VGLineCap::Square, VGLineJoin::Round, 4.0f, 0.0f});
                     }});
    cases.push_back({"stroked ellipse under scale 1 x 4 and a turn", [](CairoCanvas const& c) {
                         // The radii of 60 and 25 become 60 and 100 by the scale; the outline is
                         // then turned about its own centre and moved to (128, 128).
                         c.Translate(128, 128);
                         c.Rotate(0.5f);
                         c.Scale(1, 4);
                         c.Stroke({{'M', {-60, 0}}, {'C', {-60, -33, -33, -25, 0, -25}}, {'C', {33, -25, 60, -33, 60, 0}},
                                   {'C', {60, 20, 30, 25, 0, 25}}, {'C', {-30, 25, -60, 20, -60, 0}}, {'Z', {}}},
                                  kInk, StrokeStyle{5.0f, VGLineCap::Butt, VGLineJoin::Miter, 4.0f, 0.0f});
                     }});
    // Gradients: opaque stops, so that both interpolate the same values, and
    // ramps that wrap without a step (a step is smeared over one texel of our
    // 256-texel lookup row).
    Color const red{1, 0, 0, 1}, blue{0, 0, 1, 1}, green{0, 0.8f, 0.2f, 1}, grey{0.5f, 0.5f, 0.5f, 1};
    for (VGGradientSpread spread : {VGGradientSpread::Pad, VGGradientSpread::Repeat, VGGradientSpread::Reflect})
    {
        std::string const s = spread == VGGradientSpread::Pad ? "pad" : spread == VGGradientSpread::Repeat ? "repeat" : "reflect";
        cases.push_back({"linear " + s, [=](CairoCanvas const& c) {
                             // The axis is much shorter than the square, so the spread fills
                             // ground before its start and after its end. The same red at both
                             // ends lets the repeated ramp wrap without a jump.
                             c.Gradient(Square(8, 8, 240, true), {90, 40}, {160, 90}, 0,
                                        {{0, red}, {0.4f, green}, {1, red}}, spread);
                         }});
        cases.push_back({"radial " + s, [=](CairoCanvas const& c) {
                             // The farthest corner is about 191 from the centre, nearly four
                             // radii, so the wrapped spreads draw several rings.
                             c.Gradient(Square(8, 8, 240, true), {110, 140}, {}, 50, {{0, grey}, {0.7f, red}, {1, grey}},
                                        spread);
                         }});
    }
    cases.push_back({"linear stops at the ends and repeated", [=](CairoCanvas const& c) {
                         // The axis spans the square exactly, so the colours seen run from green
                         // to blue, step to grey at x = 128 and go on to red. A wrong column of
                         // pixels at the step would be 240 of 57600, inside the allowance of 576
                         // for colour.
                         c.Gradient(Square(8, 8, 240, true), {8, 0}, {248, 0}, 0,
                                    {{0, red}, {0, green}, {0.5f, blue}, {0.5f, grey}, {1, red}, {1, green}},
                                    VGGradientSpread::Pad);
                     }});
    cases.push_back({"unsnapped rectangles at fractional places", [](CairoCanvas const& c) {
                         // Snapping would move these edges to whole pixels, while cairo keeps the
                         // fractions. The bar 0.8 wide runs from 130.6 to 131.4 and so covers 0.4
                         // of each of two columns.
                         c.Unsnapped();
                         c.RoundedRect(10.25f, 20.5f, 100.5f, 30.75f, 0, kInk);
                         c.RoundedRect(130.6f, 140.1f, 0.8f, 90.3f, 0, kInk);
                         c.RoundedRect(20.5f, 180.5f, 90.0f, 1.5f, 0, Color{0.8f, 0.2f, 0.1f, 0.6f});
                     }});
    cases.push_back({"snapped rounded rectangles", [](CairoCanvas const& c) {
                         // The edges lie on whole pixels already, so snapping has nothing to move
                         // and cairo can be compared with it left on.
                         c.RoundedRect(10, 10, 120, 80, 16, kInk);
                         c.RoundedRect(150, 20, 90, 200, 45, Color{0.8f, 0.2f, 0.1f, 0.6f});
                         c.RoundedRect(20, 120, 100, 100, 3.5f, kInk);
                     }});
    cases.push_back({"unsnapped rounded rectangles", [](CairoCanvas const& c) {
                         c.Unsnapped();
                         c.RoundedRect(10.5f, 10.25f, 120, 80, 16, kInk);
                         c.RoundedRect(150, 20, 90, 200, 45, Color{0.8f, 0.2f, 0.1f, 0.6f});
                         c.RoundedRect(20, 120, 100, 100, 3.5f, kInk);
                     }});
    cases.push_back({"rounded rectangle under a turn and a scale", [](CairoCanvas const& c) {
                         c.Translate(128, 128);
                         c.Rotate(0.4f);
                         // The uneven scale turns the corner circles of radius 30 into ellipses of
                         // 45 by 22.5 before the turn.
                         c.Scale(1.5f, 0.75f);
                         c.RoundedRect(-70, -90, 140, 180, 30, kInk);
                     }});
    cases.push_back({"clip rectangles and a path intersect", [](CairoCanvas const& c) {
                         // The two rectangles leave x from 60 to 210 and y from 40 to 160, and the
                         // star cuts that further. The square filled afterwards is larger than
                         // this, so the edges in the picture come from the clips.
                         c.ClipRect(30, 20, 180, 200);
                         c.ClipRect(60, 40, 180, 120);
                         c.ClipPath(Star(128, 128, 120));
                         c.Fill(Square(0, 0, 256, true), kInk, FillRule::NonZero);
                     }, true});
    cases.push_back({"overlapping layer at half opacity", [](CairoCanvas const& c) {
                         // Between 100 and 150 blue hides red completely, and the layer then fades
                         // the result to half. Fading each square by itself would let red through
                         // there. Open and close must name the same opacity, as each side reads a
                         // different one of the two.
                         c.OpenLayer(0.5f);
                         c.Fill(Square(30, 30, 120, true), Color{1, 0, 0, 1}, FillRule::NonZero);
                         c.Fill(Square(100, 100, 120, true), Color{0, 0, 1, 1}, FillRule::NonZero);
                         c.CloseLayer(0.5f);
                     }});
    cases.push_back({"nested layers", [](CairoCanvas const& c) {
                         c.OpenLayer(0.8f);
                         c.Fill(Square(30, 30, 120, true), Color{1, 0, 0, 1}, FillRule::NonZero);
                         // Closing goes from the inside out, so 0.5 belongs to this layer and 0.8
                         // to the outer one. Ink of the inner layer lying on nothing ends at 0.5 *
                         // 0.8 = 0.4 alpha, and over the red square the alpha is 0.8.
                         c.OpenLayer(0.5f);
                         c.Fill(Square(100, 100, 120, true), Color{0, 0, 1, 1}, FillRule::NonZero);
                         c.Fill(Star(120, 120, 90), Color{0, 1, 0, 1}, FillRule::NonZero);
                         c.CloseLayer(0.5f);
                         c.CloseLayer(0.8f);
                     }, true});
    return cases;
}

class VgAgainstCairo : public VgGpuTest
{
protected:
    std::vector<u8> Reference(CairoCase const& c)
    {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
        cairo_t* cr = cairo_create(surface);
        // A null vector context sends each call of the drawing to cairo.
        c.draw(CairoCanvas{nullptr, cr});
        // Pending drawing has to reach the image before its bytes are read.
        cairo_surface_flush(surface);
        std::vector<u8> out(kSize * kSize * 4);
        u8 const* data = cairo_image_surface_get_data(surface);
        int const stride = cairo_image_surface_get_stride(surface);
        for (u32 y = 0; y < kSize; ++y)
            for (u32 x = 0; x < kSize; ++x)
            {
                // A pixel is one word in native byte order, so it is copied whole and split by
                // shifts, not read byte by byte.
                u32 pixel;
                std::memcpy(&pixel, data + y * stride + x * 4, 4);
                u8* o = out.data() + (y * kSize + x) * 4;
                // Premultiplied, as ours.
                o[0] = u8((pixel >> 16) & 0xFF);
                o[1] = u8((pixel >> 8) & 0xFF);
                o[2] = u8(pixel & 0xFF);
                o[3] = u8(pixel >> 24);
            }
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        return out;
    }

    CairoComparison Compare(CairoCase const& c)
    {
        CairoComparison result;
        std::vector<u8> const reference = Reference(c);
        VGContext context;
        Configure(context);
        // The same function as in Reference, now with only the vector context set. Clearing to
        // transparent leaves alpha as the measure of what was drawn.
        Frame(context, [&c](VGContext& vg) { c.draw(CairoCanvas{&vg, nullptr}); }, "cairo-case", rhi::ClearColor{0, 0, 0, 0});
        double oursInk = 0.0;
        double cairoInk = 0.0;
        for (u32 y = 0; y < kSize; ++y)
            for (u32 x = 0; x < kSize; ++x)
            {
                Rgba const ours = At(x, y);
                u8 const* theirs = reference.data() + (y * kSize + x) * 4;
                // Pixels empty on both sides are left out, so the limits in RunAll grow with the
                // size of the drawing and not with that of the frame.
                if (ours.a == 0 && theirs[3] == 0)
                    continue;
                ++result.covered;
                oursInk += ours.a;
                cairoInk += theirs[3];
                if (std::abs(ours.a - int(theirs[3])) > 128)
                    ++result.far;
                // Both values are premultiplied, so on an edge they would differ with coverage
                // alone. Near full alpha they are almost the straight colours, and a gap there is
                // one of colour.
                if (ours.a >= 250 && theirs[3] >= 250)
                {
                    int const channels[3] = {ours.r, ours.g, ours.b};
                    int worst = 0;
                    for (int k = 0; k < 3; ++k)
                        worst = std::max(worst, std::abs(channels[k] - int(theirs[k])));
                    // A pixel counts once however many channels are off.
                    result.offColour += worst > 16 ? 1 : 0;
                }
            }
        // Signed: 1030 of ours against 1000 of cairo's gives +0.03, the most RunAll accepts. If
        // cairo drew nothing the result is 1, which fails there and avoids dividing by zero.
        result.ink = cairoInk > 0.0 ? oursInk / cairoInk - 1.0 : 1.0;
        return result;
    }

    // Pixels on edges differ by coverage: ours is a 0.75-pixel fringe (a
    // 4-sample pattern with stencil fills), cairo's the exact area. Ink,
    // half-pixel misplacements and colours away from the edges are held.
    void RunAll(bool stencil)
    {
        for (CairoCase const& c : Cases())
        {
            // These cases need the whole path resolved at once by the stencil, so the fringed run
            // passes over them.
            if (c.needsStencil && !stencil)
                continue;
            CairoComparison const r = Compare(c);
            // Printed ahead of the checks, so the figures of passing cases can be read as well.
            std::printf("%-48s ink %+.2f %%, far %d, off colour %d, covered %d\n", c.name.c_str(), r.ink * 100, r.far,
                        r.offColour, r.covered);
            EXPECT_GT(r.covered, 0) << c.name;
            EXPECT_LE(std::abs(r.ink), 0.03) << c.name;
            // Integer division: 20000 covered pixels allow 50 far ones and, in the next check, 200
            // off in colour. Below 400 covered pixels no far pixel is allowed.
            EXPECT_LE(r.far, r.covered / 400) << c.name;
            EXPECT_LE(r.offColour, r.covered / 100) << c.name;
        }
    }
};

TEST_F(VgAgainstCairo, FringedSingleSamplePicturesMatch)
{
    // The first argument and the one to RunAll go together: false here makes the single-sample
    // renderer and also leaves out the cases that need the stencil.
    MakeRenderer(false, VGBlendSpace::Encoded);
    RunAll(false);
}

TEST_F(VgAgainstCairo, MultisampledStencilPicturesMatch)
{
    MakeRenderer(true, VGBlendSpace::Encoded);
    RunAll(true);
}

} // namespace
} // namespace foundation::vg::renderer::testing
