// Fill and stroke tessellation beside GLU's polygon tessellator and AGG's
// dash and stroke converters, on the same outlines.
//
// Fills: the engine flattens each path, triangulates it (ear clipping for the
// concave outline) and adds an anti-aliasing fringe; GLU triangulates the
// already flattened outlines (its tessellator takes no curves) and produces no
// fringe. Strokes: the engine cuts the polyline into dashes and emits
// anti-aliased triangles with round joins; AGG cuts it into dashes and emits
// the stroke outlines with round joins that its rasteriser would fill.
#include "Foundation/Vg/Shapes.h"
#include "Foundation/Vg/Tessellation.h"
#include "PeerRatio.h"

#include <GL/glu.h>
#include <agg_conv_dash.h>
#include <agg_conv_stroke.h>
#include <agg_path_storage.h>
#include <array>
#include <cmath>
#include <deque>
#include <vector>

namespace
{

using namespace foundation;
using vg::Float2;

// 1,000 spikes: every other point is reflex, so the outline is ear-clipped.
vg::Path const& ConcaveOutline()
{
    // Built on the first call and then shared. main calls this before the benchmarks start, so
    // construction falls outside the measured loops.
    static vg::Path const path = []
    {
        vg::PathBuilder builder;
        for (int i = 0; i < 2000; ++i)
        {
            // 2,000 points at equal angles, alternating between radius 300 and 260: point 0 is
            // (300, 0) and point 500 lies a quarter turn on at about (0, 300). The odd points sit
            // well inside the line between their neighbours, which makes them reflex.
            float const angle = float(i) * core::kTwoPi / 2000.0f;
            float const radius = (i % 2 == 0) ? 300.0f : 260.0f;
            Float2 const p{radius * core::Cos(angle), radius * core::Sin(angle)};
            if (i == 0)
                builder.MoveTo(p);
            else
                builder.LineTo(p);
        }
        // The loop stops one step short of a full turn, so the last point does not repeat the
        // first; closing adds the missing edge.
        builder.Close();
        return builder.ToPath();
    }();
    return path;
}

std::vector<vg::Path> const& RoundedRects()
{
    static std::vector<vg::Path> const paths = []
    {
        std::vector<vg::Path> out;
        for (int i = 0; i < 1000; ++i)
        {
            vg::PathBuilder builder;
            // Cells of 30 by 20 units, 40 to a row, make 25 rows. Rectangle 45 sits at (150, 20)
            // and is 24 + 45 % 7 = 27 wide. Widths run from 24 to 30, so neighbours at most touch.
            float const x = float(i % 40) * 30.0f;
            float const y = float(i / 40) * 20.0f;
            vg::ShapeBuilder::BuildRoundedRect({x, y, 24.0f + float(i % 7), 16.0f}, {4, 6, 4, 2}, builder);
            out.push_back(builder.ToPath());
        }
        return out;
    }();
    return paths;
}

using Outline = std::vector<std::array<GLdouble, 3>>;

// The outlines GLU is given: the engine's own flattening at the same tolerance.
std::vector<Outline> FlattenedOutlines(std::vector<vg::Path> const& paths)
{
    std::vector<Outline> outlines;
    for (vg::Path const& path : paths)
    {
        core::Array<vg::FlattenedSubPath> subPaths;
        // The tolerance 0.05 has to equal the one RunFills passes to the engine, or the two sides
        // would triangulate outlines with different numbers of points.
        vg::PathFlattener::Flatten(path, 0.05f, subPaths);
        for (vg::FlattenedSubPath const& subPath : subPaths)
        {
            Outline outline;
            for (Float2 const p : subPath.m_points)
                outline.push_back({p.x, p.y, 0.0});
            // Each subpath becomes an outline of its own and later a separate GLU polygon, so a
            // hole would be filled rather than cut out. The paths used here have no holes.
            outlines.push_back(std::move(outline));
        }
    }
    return outlines;
}

// Receives what the callbacks produce. GLU hands its address back to them as the polygon data
// pointer.
struct GluOutput
{
    // First coordinate of the outline being tessellated, from which GluVertex works out point
    // numbers. Set anew for each outline.
    GLdouble const* base = nullptr;
    // Vertices GLU creates where edges meet. GLU keeps pointers to them until the polygon ends,
    // and a deque does not move its elements on push_back as a growing vector would.
    std::deque<std::array<GLdouble, 3>> combined;
    std::vector<std::size_t> indices;
};

void GLAPIENTRY GluVertex(void* vertex, void* data)
{
    GluOutput& out = *static_cast<GluOutput*>(data);
    // The pointer difference counts doubles, three to a point: a vertex 21 doubles past the base
    // is point 7. Numbers restart at 0 with each outline, so they are not indices into one common
    // vertex array.
    out.indices.push_back(std::size_t(static_cast<GLdouble const*>(vertex) - out.base) / 3);
}

// The neighbouring vertices and their weights go unnamed because a vertex carries only its
// position, with nothing to blend. The pointer stored in the result comes back later as the vertex
// argument of GluVertex.
void GLAPIENTRY GluCombine(GLdouble coords[3], void* [4], GLfloat[4], void** result, void* data)
{
    GluOutput& out = *static_cast<GluOutput*>(data);
    out.combined.push_back({coords[0], coords[1], coords[2]});
    *result = out.combined.back().data();
}

// The primitive type carries no news here, since the edge-flag callback restricts GLU to separate
// triangles.
void GLAPIENTRY GluBegin(GLenum) {}
void GLAPIENTRY GluEdgeFlag(GLboolean) {}

// Reused across iterations, as the engine reuses its arrays.
class GluTessellator
{
public:
    GluTessellator() : m_tess(gluNewTess())
    {
        gluTessCallback(m_tess, GLU_TESS_BEGIN, reinterpret_cast<_GLUfuncptr>(&GluBegin));
        // The _DATA variants receive the pointer given to gluTessBeginPolygon, which is how the
        // static callbacks reach their GluOutput.
        gluTessCallback(m_tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&GluVertex));
        gluTessCallback(m_tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&GluCombine));
        // An edge-flag callback makes GLU emit separate triangles only.
        gluTessCallback(m_tess, GLU_TESS_EDGE_FLAG, reinterpret_cast<_GLUfuncptr>(&GluEdgeFlag));
        // The same rule as the FillRule::NonZero that RunFills gives the engine.
        gluTessProperty(m_tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
        // All points have z = 0, so the normal is known; supplying it spares GLU from deriving a
        // plane from the points.
        gluTessNormal(m_tess, 0, 0, 1);
    }
    ~GluTessellator() { gluDeleteTess(m_tess); }

    // One polygon per outline; the triangles of all of them.
    std::size_t Tessellate(std::vector<Outline>& outlines, GluOutput& out)
    {
        // Clearing a vector keeps its capacity, so after the first round the index list no longer
        // has to grow.
        out.indices.clear();
        out.combined.clear();
        for (Outline& outline : outlines)
        {
            // Every outline must have at least one point, because front() on an empty vector is
            // undefined.
            out.base = outline.front().data();
            gluTessBeginPolygon(m_tess, &out);
            gluTessBeginContour(m_tess);
            // The point serves both as coordinates and as the handle returned to GluVertex. GLU
            // holds these pointers until the polygon ends, so the outline must not be resized
            // meanwhile.
            for (std::array<GLdouble, 3>& point : outline)
                gluTessVertex(m_tess, point.data(), point.data());
            gluTessEndContour(m_tess);
            gluTessEndPolygon(m_tess);
        }
        // The number of indices, three per triangle; the caller divides.
        return out.indices.size();
    }

private:
    GLUtesselator* m_tess;
};

void RunFills(benchmark::State& state, std::vector<vg::Path> const& paths)
{
    core::Array<vg::VGVertex> vertices;
    core::Array<core::u32> indices;
    for (auto _ : state)
    {
        // Emptied at the start of each round, not the end, so the arrays still hold the last
        // round's output when the counter is read. The triangles of all paths are appended to the
        // same two arrays.
        vertices.Clear();
        indices.Clear();
        for (vg::Path const& path : paths)
            vg::FillTessellator::Tessellate(path, vg::FillRule::NonZero, core::Color::White, true, vertices, indices,
                                            0.05f, 0.75f);
        benchmark::DoNotOptimize(indices.Data());
    }
    // Includes the fringe triangles, so this counter is not expected to match GLU's for the same
    // case.
    state.counters["triangles"] = double(indices.Size() / 3);
}

void RunGluFills(benchmark::State& state, std::vector<vg::Path> const& paths)
{
    // Flattened before the loop, so GLU's time excludes this step while the engine's includes it.
    std::vector<Outline> outlines = FlattenedOutlines(paths);
    GluTessellator tessellator;
    GluOutput out;
    std::size_t count = 0;
    for (auto _ : state)
    {
        count = tessellator.Tessellate(outlines, out);
        benchmark::DoNotOptimize(out.indices.data());
    }
    state.counters["triangles"] = double(count / 3);
}

void ConcaveFill_Quoravel(benchmark::State& state)
{
    // The braces copy the path into a temporary vector, which lives until RunFills returns; the
    // copy is made before timing starts.
    RunFills(state, {ConcaveOutline()});
}
BENCHMARK(ConcaveFill_Quoravel)->Name("ConcaveOutline2000/Quoravel")->Unit(benchmark::kMicrosecond);

void ConcaveFill_Glu(benchmark::State& state)
{
    RunGluFills(state, {ConcaveOutline()});
}
BENCHMARK(ConcaveFill_Glu)->Name("ConcaveOutline2000/GLU")->Unit(benchmark::kMicrosecond);

void RoundedRects_Quoravel(benchmark::State& state)
{
    RunFills(state, RoundedRects());
}
BENCHMARK(RoundedRects_Quoravel)->Name("RoundedRects1000/Quoravel")->Unit(benchmark::kMicrosecond);

void RoundedRects_Glu(benchmark::State& state)
{
    RunGluFills(state, RoundedRects());
}
BENCHMARK(RoundedRects_Glu)->Name("RoundedRects1000/GLU")->Unit(benchmark::kMicrosecond);

// A wavy line of 10,000 points about 2 units apart.
std::vector<Float2> const& Polyline()
{
    static std::vector<Float2> const points = []
    {
        std::vector<Float2> out;
        for (int i = 0; i < 10000; ++i)
        {
            float const x = float(i) * 2.0f;
            // The slow wave repeats about every 314 units, or 157 points, and the fast one about
            // every 9 units, or 4.5 points. The line therefore bends at nearly every point and
            // keeps the join code busy.
            out.push_back({x, 40.0f * core::Sin(x * 0.02f) + 3.0f * core::Sin(x * 0.7f)});
        }
        return out;
    }();
    return points;
}

constexpr float kStrokeWidth = 4.0f;
// Dash and gap lengths, a period of 18 units. Both sides read these constants, so a change applies
// to both.
constexpr float kDash[] = {12.0f, 6.0f};

void DashedStroke_Quoravel(benchmark::State& state)
{
    std::vector<Float2> const& points = Polyline();
    vg::StrokeStyle style;
    style.width = kStrokeWidth;
    style.join = vg::VGLineJoin::Round;
    core::Array<vg::VGVertex> vertices;
    core::Array<core::u32> indices;
    for (auto _ : state)
    {
        vertices.Clear();
        indices.Clear();
        vg::StrokeTessellator::Tessellate(core::Span<Float2 const>(points.data(), points.size()), false, style,
                                          core::Span<float const>(kDash, 2), true, core::Color::White, vertices,
                                          indices, 0.75f);
        benchmark::DoNotOptimize(indices.Data());
    }
    // Counts vertices of the triangle mesh, whereas the AGG case counts outline commands; the two
    // describe output size and are not a like-for-like comparison.
    state.counters["vertices"] = double(vertices.Size());
}
BENCHMARK(DashedStroke_Quoravel)->Name("DashedStroke10000/Quoravel")->Unit(benchmark::kMicrosecond);

void DashedStroke_Agg(benchmark::State& state)
{
    agg::path_storage path;
    std::vector<Float2> const& points = Polyline();
    path.move_to(points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i)
        path.line_to(points[i].x, points[i].y);
    // The converters refer to their source instead of copying it, so path, dash and stroke have to
    // be declared in this order and stay alive together. Nothing is computed yet: dashes and
    // outlines are generated as vertices are pulled from the stroke.
    agg::conv_dash<agg::path_storage> dash(path);
    dash.add_dash(kDash[0], kDash[1]);
    agg::conv_stroke<agg::conv_dash<agg::path_storage>> stroke(dash);
    stroke.width(kStrokeWidth);
    stroke.line_join(agg::round_join);
    stroke.line_cap(agg::butt_cap);
    std::size_t count = 0;
    for (auto _ : state)
    {
        count = 0;
        double sum = 0.0;
        double x = 0.0;
        double y = 0.0;
        // Restarts the whole chain. Without it the next round would begin at the end of the
        // previous one.
        stroke.rewind(0);
        // Each call pulls one command through stroke, dash and path until the stop command.
        // Commands that end a polygon are counted too, so the count slightly exceeds the number of
        // points.
        for (unsigned command = stroke.vertex(&x, &y); !agg::is_stop(command); command = stroke.vertex(&x, &y))
        {
            // Uses the coordinates, so that the sum handed to DoNotOptimize depends on all the
            // generated output.
            sum += x + y;
            ++count;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["vertices"] = double(count);
}
BENCHMARK(DashedStroke_Agg)->Name("DashedStroke10000/AGG")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Builds the shared inputs up front, so that their allocation does not depend on which case
    // happens to run first.
    ConcaveOutline();
    RoundedRects();
    Polyline();
    // Single-threaded cases: ratios of thread CPU time, median of five.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
