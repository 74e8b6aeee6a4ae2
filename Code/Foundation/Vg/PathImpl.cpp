/*
 * Keeps a path as a command list and one flat point list, and walks the two in step. The builder
 * appends to its own lists and copies them into a path; containment, length, distance lookups and
 * flattening all read a path through the iterator, which hands out each command with its points
 * and the current point before it. Builder and iterator follow the same rule: a move sets the
 * sub-path start, and a close returns the current point to it. Curves are sampled at fixed counts
 * for hit tests and lengths, but to a tolerance when flattened.
 */
#include "Foundation/Vg/Curves.h"
#include "Foundation/Vg/Path.h"
#include "Foundation/Vg/Vector2.h"

#include <atomic>

namespace foundation::vg
{

namespace detail
{

u64 NextPathInstanceId() noexcept
{
    // A function-local static is initialised on first use, so paths built during static
    // initialisation get proper ids too. Relaxed order is enough because only the uniqueness of
    // the number matters; no other data is published through it.
    static std::atomic<u64> counter{1};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

} // namespace detail

namespace
{

// These counts must match what PathBuilder pushes for each command, or every later command would
// read the wrong points. Close and unknown values take none.
u32 PointsOf(PathCommand kind) noexcept
{
    switch (kind)
    {
    case PathCommand::MoveTo:
    case PathCommand::LineTo:
        return 1;
    case PathCommand::QuadTo:
        return 2;
    case PathCommand::CubicTo:
        return 3;
    default:
        return 0;
    }
}

// Fixed sampling, as the winding test and the length walks want it.
constexpr int kQuadraticChords = 8;
constexpr int kCubicChords = 16;
// Shared by GetLength and both distance walks, so a distance taken from the total length fits the
// per-segment lengths.
constexpr int kLengthSegments = 16;

float SegmentLength(PathSegment const& segment)
{
    switch (segment.kind)
    {
    case PathCommand::LineTo:
        return vg::detail::Length(segment.points[0] - segment.start);
    case PathCommand::QuadTo:
        return CurveUtils::QuadraticLength(segment.start, segment.points[0], segment.points[1], kLengthSegments);
    case PathCommand::CubicTo:
        return CurveUtils::CubicLength(segment.start, segment.points[0], segment.points[1], segment.points[2],
                                       kLengthSegments);
    // Moves and closes add no length, so a gap between sub-paths costs no distance.
    default:
        return 0.0f;
    }
}

// The distance walks need this filter: at distance 0 a move of length 0 would pass their length
// test and then be read as a cubic, with points it does not have.
bool IsMeasured(PathCommand kind) noexcept
{
    return kind == PathCommand::LineTo || kind == PathCommand::QuadTo || kind == PathCommand::CubicTo;
}

} // namespace

bool PathIterator::GetNext(PathSegment& out)
{
    // Resets `out` even when the call is about to return false, so no span from the previous
    // command lingers.
    out = PathSegment{};
    if (m_commandIndex >= m_commands.Size())
        return false;
    PathCommand const kind = m_commands[m_commandIndex++];
    out.kind = kind;
    // Taken before m_current moves on; for a curve this is its first control point, which the
    // point list does not repeat.
    out.start = m_current;
    u32 const count = PointsOf(kind);
    if (count != 0)
    {
        FOUNDATION_ASSERT(m_pointIndex + count <= m_points.Size());
        // Still needed where assertions are compiled out. Using up the commands makes every later
        // call return false as well, instead of resuming with misaligned points.
        if (m_pointIndex + count > m_points.Size())
        {
            m_commandIndex = m_commands.Size();
            return false;
        }
        out.points = Span<Float2 const>(m_points.Data() + m_pointIndex, count);
        m_pointIndex += count;
        // The last point of a command is its end, whatever the kind.
        m_current = out.points[count - 1];
        if (kind == PathCommand::MoveTo)
            m_subPathStart = m_current;
    }
    else if (kind == PathCommand::Close)
    {
        m_current = m_subPathStart;
    }
    return true;
}

// The lists are not checked against each other here; a shortage of points shows only when the
// iterator reaches it.
Path::Path(Array<PathCommand> commands, Array<Float2> points) noexcept
    : m_commands(std::move(commands)), m_points(std::move(points)), m_instanceId(detail::NextPathInstanceId())
{
}

Path::Path(Path const& other)
    : m_commands(other.m_commands), m_points(other.m_points), m_instanceId(detail::NextPathInstanceId())
{
}

Path::Path(Path&& other) noexcept
    : m_commands(std::move(other.m_commands)), m_points(std::move(other.m_points)), m_instanceId(other.m_instanceId)
{
    // Clearing makes the source a definite empty path, whatever the arrays' own move leaves
    // behind. It then needs another id, or two different contents would share one.
    other.m_commands.Clear();
    other.m_points.Clear();
    other.m_instanceId = detail::NextPathInstanceId();
}

Path& Path::operator=(Path const& other)
{
    // Self-assignment keeps the id, as the content does not change.
    if (this != &other)
    {
        m_commands = other.m_commands;
        m_points = other.m_points;
        m_instanceId = detail::NextPathInstanceId();
    }
    return *this;
}

Path& Path::operator=(Path&& other) noexcept
{
    // Without this test a self-move would clear its own lists.
    if (this != &other)
    {
        m_commands = std::move(other.m_commands);
        m_points = std::move(other.m_points);
        m_instanceId = other.m_instanceId;
        other.m_commands.Clear();
        other.m_points.Clear();
        other.m_instanceId = detail::NextPathInstanceId();
    }
    return *this;
}

// Counts moves only. Drawing on after a close adds nothing here, although Flatten opens a new
// sub-path for it.
u64 Path::SubPathCount() const noexcept
{
    u64 count = 0;
    for (PathCommand const command : m_commands)
        count += command == PathCommand::MoveTo ? 1 : 0;
    return count;
}

Rectangle Path::GetBounds() const noexcept
{
    if (m_points.IsEmpty())
        return {};
    Float2 low = m_points[0];
    Float2 high = m_points[0];
    for (Float2 const p : m_points)
    {
        low = {core::Min(low.x, p.x), core::Min(low.y, p.y)};
        high = {core::Max(high.x, p.x), core::Max(high.y, p.y)};
    }
    return {low.x, low.y, high.x - low.x, high.y - low.y};
}

// Tests one edge against a ray from the point towards +x: 1 when the edge crosses it with growing
// y, -1 with falling y, else 0. For the point (0, 0), the edge (1, -1) to (1, 1) gives s = 2 and
// so 1; reversed, it gives -1. The lower end belongs to an edge and the upper does not, so a ray
// through a shared vertex is not counted twice, and horizontal edges never count.
int Path::RayCrossing(Float2 point, Float2 a, Float2 b) noexcept
{
    float const s = (point.y - a.y) * (b.x - a.x) - (point.x - a.x) * (b.y - a.y);
    if (point.y >= a.y)
        return point.y < b.y && s > 0.0f ? 1 : 0;
    return point.y >= b.y && s < 0.0f ? -1 : 0;
}

bool Path::Contains(Float2 point, FillRule rule) const
{
    // Sums the signed crossings over all sub-paths. `previous` is the end of the last chord
    // tested, so that the chords join without gaps.
    int winding = 0;
    Float2 previous;
    Float2 start;
    PathIterator iterator = GetIterator();
    PathSegment segment;
    while (iterator.GetNext(segment))
    {
        switch (segment.kind)
        {
        case PathCommand::MoveTo:
            previous = start = segment.points[0];
            break;
        case PathCommand::LineTo:
            winding += RayCrossing(point, previous, segment.points[0]);
            previous = segment.points[0];
            break;
        case PathCommand::QuadTo:
            // Starts at 1 because the sample at 0 is `previous` already. The last parameter is
            // exactly 1.
            for (int i = 1; i <= kQuadraticChords; ++i)
            {
                Float2 const sample = CurveUtils::QuadraticPointAt(segment.start, segment.points[0], segment.points[1],
                                                                   float(i) / kQuadraticChords);
                winding += RayCrossing(point, previous, sample);
                previous = sample;
            }
            break;
        case PathCommand::CubicTo:
            for (int i = 1; i <= kCubicChords; ++i)
            {
                Float2 const sample = CurveUtils::CubicPointAt(segment.start, segment.points[0], segment.points[1],
                                                               segment.points[2], float(i) / kCubicChords);
                winding += RayCrossing(point, previous, sample);
                previous = sample;
            }
            break;
        case PathCommand::Close:
            // An explicit close contributes its edge; if the path is back at its start already,
            // the edge has no height and counts 0.
            winding += RayCrossing(point, previous, start);
            previous = start;
            break;
        }
    }
    // Each crossing changes the sum by one either way, so its lowest bit is the parity of the
    // crossing count, for negative sums too.
    if (rule == FillRule::EvenOdd)
        return (winding & 1) != 0;
    if (rule == FillRule::NonZero)
        return winding != 0;
    return false;
}

f32 Path::GetLength() const
{
    f32 length = 0.0f;
    PathIterator iterator = GetIterator();
    PathSegment segment;
    while (iterator.GetNext(segment))
        length += SegmentLength(segment);
    return length;
}

// Uses up the distance segment by segment. On two lines of 10 and 5, distance 12 leaves 2 for the
// second, so t is 0.4. On a curve the fraction of its length serves directly as the parameter.
Float2 Path::GetPointAtDistance(f32 distance) const
{
    f32 remaining = distance;
    PathIterator iterator = GetIterator();
    PathSegment segment;
    while (iterator.GetNext(segment))
    {
        if (!IsMeasured(segment.kind))
            continue;
        f32 const length = SegmentLength(segment);
        // With >= a distance that falls on a joint belongs to the end of the earlier segment.
        if (length >= remaining)
        {
            // A segment of length 0 is reached with nothing remaining; t = 0 avoids 0 / 0.
            f32 const t = length > 0.0f ? remaining / length : 0.0f;
            if (segment.kind == PathCommand::LineTo)
                return segment.start + (segment.points[0] - segment.start) * t;
            if (segment.kind == PathCommand::QuadTo)
                return CurveUtils::QuadraticPointAt(segment.start, segment.points[0], segment.points[1], t);
            return CurveUtils::CubicPointAt(segment.start, segment.points[0], segment.points[1], segment.points[2], t);
        }
        remaining -= length;
    }
    // Past the end the last stored point is returned, even if it came from a trailing move; a path
    // without points gives (0, 0).
    return m_points.IsEmpty() ? Float2{} : m_points.Back();
}

// The same walk as GetPointAtDistance, so both pick the same segment for a distance; at a corner
// that is the direction of the incoming one. Past the end the result is (1, 0), not the last
// direction.
Float2 Path::GetTangentAtDistance(f32 distance) const
{
    f32 remaining = distance;
    PathIterator iterator = GetIterator();
    PathSegment segment;
    while (iterator.GetNext(segment))
    {
        if (!IsMeasured(segment.kind))
            continue;
        f32 const length = SegmentLength(segment);
        if (length >= remaining)
        {
            f32 const t = length > 0.0f ? remaining / length : 0.0f;
            // Same limit and fallback as the curve tangents use.
            if (segment.kind == PathCommand::LineTo)
                return length > 1e-4f ? (segment.points[0] - segment.start) / length : Float2{1.0f, 0.0f};
            if (segment.kind == PathCommand::QuadTo)
                return CurveUtils::QuadraticTangentAt(segment.start, segment.points[0], segment.points[1], t);
            return CurveUtils::CubicTangentAt(segment.start, segment.points[0], segment.points[1], segment.points[2],
                                              t);
        }
        remaining -= length;
    }
    return {1.0f, 0.0f};
}

void PathBuilder::MoveTo(Float2 point)
{
    m_commands.PushBack(PathCommand::MoveTo);
    m_points.PushBack(point);
    // Both are set, so a later Close returns to this point.
    m_current = m_subPathStart = point;
    m_hasCurrentPoint = true;
}

void PathBuilder::EnsureMoveTo()
{
    if (!m_hasCurrentPoint)
        MoveTo(Float2{});
}

void PathBuilder::LineTo(Float2 point)
{
    // A segment needs a move before it, because flattening ignores whatever comes before the first
    // one.
    EnsureMoveTo();
    m_commands.PushBack(PathCommand::LineTo);
    m_points.PushBack(point);
    m_current = point;
}

void PathBuilder::QuadTo(Float2 control, Float2 end)
{
    EnsureMoveTo();
    m_commands.PushBack(PathCommand::QuadTo);
    m_points.PushBack(control);
    m_points.PushBack(end);
    m_current = end;
}

void PathBuilder::CubicTo(Float2 control1, Float2 control2, Float2 end)
{
    EnsureMoveTo();
    m_commands.PushBack(PathCommand::CubicTo);
    m_points.PushBack(control1);
    m_points.PushBack(control2);
    m_points.PushBack(end);
    m_current = end;
}

void PathBuilder::ArcTo(float rx, float ry, float xAxisRotation, bool largeArc, bool sweep, Float2 end)
{
    // The cubics are pushed directly below, so the opening move has to be secured here, and before
    // m_current serves as the arc's start.
    EnsureMoveTo();
    Array<Float2> cubics;
    CurveUtils::ArcToCubics(m_current, rx, ry, xAxisRotation, largeArc, sweep, end, cubics);
    // Takes whole groups of three. Writing the test as i + 2 avoids an unsigned wrap when the arc
    // produced nothing.
    for (usize i = 0; i + 2 < cubics.Size(); i += 3)
    {
        m_commands.PushBack(PathCommand::CubicTo);
        m_points.PushBack(cubics[i]);
        m_points.PushBack(cubics[i + 1]);
        m_points.PushBack(cubics[i + 2]);
    }
    // The requested end is kept rather than the last cubic's computed one, so rounding does not
    // build up over a chain of arcs.
    m_current = end;
}

void PathBuilder::Close()
{
    // A close before any move has no sub-path to end and is dropped.
    if (!m_hasCurrentPoint)
        return;
    m_commands.PushBack(PathCommand::Close);
    m_current = m_subPathStart;
}

// Each call makes a path with an id of its own, so two snapshots of an unchanged builder still
// count as different contents.
Path PathBuilder::ToPath() const
{
    Array<PathCommand> commands;
    commands.Reserve(m_commands.Size());
    for (PathCommand const command : m_commands)
        commands.PushBack(command);
    Array<Float2> points;
    points.Reserve(m_points.Size());
    for (Float2 const point : m_points)
        points.PushBack(point);
    return Path(std::move(commands), std::move(points));
}

void PathBuilder::Clear() noexcept
{
    m_commands.Clear();
    m_points.Clear();
    m_current = m_subPathStart = Float2{};
    m_hasCurrentPoint = false;
}

bool PathFlattener::PointsEqual(Float2 a, Float2 b) noexcept
{
    // Compares squared lengths, so points less than 0.01 apart are equal. This does not depend on
    // the flattening tolerance.
    return vg::detail::LengthSquared(a - b) < 1e-4f;
}

void PathFlattener::AddPoint(Array<Float2>& points, Float2 p)
{
    if (points.IsEmpty() || !PointsEqual(points.Back(), p))
        points.PushBack(p);
}

void PathFlattener::DeduplicateFrom(Array<Float2>& points, u64 first)
{
    // Compacting in place keeps the pass linear where removing one by one would not.
    usize const begin = usize(first < 1 ? 1 : first);
    if (begin >= points.Size())
        return;
    // Each point is compared with the last one kept, not its old neighbour, so a run of tiny steps
    // cannot vanish whole. For x of 0, 0.006 and 0.012 the second is dropped, but the third is
    // 0.012 from the first and stays.
    usize kept = begin;
    for (usize i = begin; i < points.Size(); ++i)
    {
        if (PointsEqual(points[i], points[kept - 1]))
            continue;
        points[kept++] = points[i];
    }
    points.Resize(kept);
}

void PathFlattener::Flatten(Path const& path, float tolerance, Array<FlattenedSubPath>& out)
{
    // Points into `out`, whose elements may move when it grows, so it is taken anew from every
    // EmplaceBack.
    FlattenedSubPath* current = nullptr;
    PathIterator iterator = path.GetIterator();
    PathSegment segment;
    while (iterator.GetNext(segment))
    {
        if (segment.kind == PathCommand::MoveTo)
        {
            current = &out.EmplaceBack(false);
            current->m_points.PushBack(segment.points[0]);
            continue;
        }
        if (current == nullptr)
            continue;
        // Drawing on after a close starts a new sub-path at the closed one's
        // start, where the close left the current point.
        if (current->m_closed && (segment.kind == PathCommand::LineTo || segment.kind == PathCommand::QuadTo ||
                                   segment.kind == PathCommand::CubicTo))
        {
            current = &out.EmplaceBack(false);
            current->m_points.PushBack(segment.start);
        }
        // Bound only after the possible switch to a new sub-path above; earlier it would refer to
        // the closed one.
        Array<Float2>& points = current->m_points;
        switch (segment.kind)
        {
        case PathCommand::LineTo:
            AddPoint(points, segment.points[0]);
            break;
        case PathCommand::QuadTo:
        {
            // Flattening emits the curve's start again, which normally repeats the last point
            // held. Deduplicating from the old size compares it with that point and drops it,
            // leaving earlier points alone.
            usize const n = points.Size();
            CurveUtils::FlattenQuadratic(segment.start, segment.points[0], segment.points[1], tolerance, points);
            DeduplicateFrom(points, n);
            break;
        }
        case PathCommand::CubicTo:
        {
            usize const n = points.Size();
            CurveUtils::FlattenCubic(segment.start, segment.points[0], segment.points[1], segment.points[2], tolerance,
                                     points);
            DeduplicateFrom(points, n);
            break;
        }
        case PathCommand::Close:
            // The flag stands for the closing edge, so end points that repeat the first are
            // removed: a square drawn back to its start goes from five points to four. At least
            // two points remain.
            current->m_closed = true;
            if (points.Size() >= 3)
                while (points.Size() > 2 && PointsEqual(points.Back(), points[0]))
                    points.PopBack();
            break;
        default:
            break;
        }
    }
}

} // namespace foundation::vg
