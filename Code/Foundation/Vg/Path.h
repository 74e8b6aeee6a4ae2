#pragma once
// Immutable paths of move, line, quadratic, cubic and close commands with a
// process-unique content id, the builder that makes them (elliptical arcs
// included), the segment iterator and the flattening into polylines.
#include "Foundation/Vg/Batch.h"

namespace foundation::vg
{

// Stored in paths; the values are fixed.
enum class PathCommand : u8
{
    MoveTo = 0,
    LineTo = 1,
    QuadTo = 2,
    CubicTo = 3,
    Close = 4,
};

namespace detail
{

// Safe from any thread; the first id is 1, so 0 is never issued.
u64 NextPathInstanceId() noexcept;

} // namespace detail

struct PathSegment
{
    PathCommand kind = PathCommand::MoveTo;
    // 1, 1, 2, 3 or 0 points by kind, into the path's point list.
    Span<Float2 const> points;
    // The current point before the command.
    Float2 start;
};

class PathIterator
{
public:
    PathIterator(Span<PathCommand const> commands, Span<Float2 const> points) noexcept
        : m_commands(commands), m_points(points)
    {
    }

    // False once every command is consumed. A command naming more points
    // than remain is an assertion of the point span.
    bool GetNext(PathSegment& out);

private:
    Span<PathCommand const> m_commands;
    Span<Float2 const> m_points;
    u64 m_commandIndex = 0;
    u64 m_pointIndex = 0;
    Float2 m_current;
    Float2 m_subPathStart;
};

// Every construction and copy takes a fresh id, so an id names one content; a
// move hands the id over with the arrays and the emptied source takes a new one.
class Path
{
public:
    Path() noexcept : m_instanceId(detail::NextPathInstanceId()) {}
    Path(Array<PathCommand> commands, Array<Float2> points) noexcept;
    Path(Path const& other);
    Path(Path&& other) noexcept;
    Path& operator=(Path const& other);
    Path& operator=(Path&& other) noexcept;
    ~Path() = default;

    u64 InstanceId() const noexcept { return m_instanceId; }
    Span<PathCommand const> Commands() const noexcept { return {m_commands.Data(), m_commands.Size()}; }
    Span<Float2 const> Points() const noexcept { return {m_points.Data(), m_points.Size()}; }
    u64 CommandCount() const noexcept { return m_commands.Size(); }
    u64 PointCount() const noexcept { return m_points.Size(); }
    PathIterator GetIterator() const noexcept { return {Commands(), Points()}; }

    u64 SubPathCount() const noexcept;
    // Over every stored point, control points included; (0, 0, 0, 0) when empty.
    Rectangle GetBounds() const noexcept;
    // Sub-paths are not closed implicitly: only drawn edges count. Any rule
    // other than the two gives false.
    bool Contains(Float2 point, FillRule rule) const;
    static int RayCrossing(Float2 point, Float2 a, Float2 b) noexcept;

    // The closing edges are not measured.
    f32 GetLength() const;
    // Not clamped: a negative distance lands on the first segment's extension.
    Float2 GetPointAtDistance(f32 distance) const;
    Float2 GetTangentAtDistance(f32 distance) const;

    static constexpr f32 CrossProduct(Float2 a, Float2 b) noexcept { return a.x * b.y - a.y * b.x; }

private:
    Array<PathCommand> m_commands;
    Array<Float2> m_points;
    u64 m_instanceId;
};

class PathBuilder
{
public:
    void MoveTo(float x, float y) { MoveTo(Float2{x, y}); }
    void MoveTo(Float2 point);
    // A move to (0, 0) when there is no current point yet.
    void EnsureMoveTo();
    void LineTo(float x, float y) { LineTo(Float2{x, y}); }
    void LineTo(Float2 point);
    void QuadTo(float cx, float cy, float x, float y) { QuadTo(Float2{cx, cy}, Float2{x, y}); }
    void QuadTo(Float2 control, Float2 end);
    void CubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y)
    {
        CubicTo(Float2{c1x, c1y}, Float2{c2x, c2y}, Float2{x, y});
    }
    void CubicTo(Float2 control1, Float2 control2, Float2 end);
    // An elliptical arc as cubics; the rotation is in radians. The current
    // point becomes the end even when no cubic was needed.
    void ArcTo(float rx, float ry, float xAxisRotation, bool largeArc, bool sweep, float x, float y)
    {
        ArcTo(rx, ry, xAxisRotation, largeArc, sweep, Float2{x, y});
    }
    void ArcTo(float rx, float ry, float xAxisRotation, bool largeArc, bool sweep, Float2 end);
    // Keeps the current point flag, so a following LineTo starts from the
    // sub-path start without a new move.
    void Close();

    // A snapshot; the builder goes on.
    Path ToPath() const;
    void Clear() noexcept;

    Float2 CurrentPoint() const noexcept { return m_current; }
    u64 CommandCount() const noexcept { return m_commands.Size(); }

private:
    Array<PathCommand> m_commands;
    Array<Float2> m_points;
    Float2 m_current;
    Float2 m_subPathStart;
    bool m_hasCurrentPoint = false;
};

struct FlattenedSubPath
{
    explicit FlattenedSubPath(bool closed = false) noexcept : m_closed(closed) {}

    Array<Float2> m_points;
    bool m_closed;
};

class PathFlattener
{
public:
    // Appends; `out` is not cleared. Segments before the first move are ignored.
    static void Flatten(Path const& path, float tolerance, Array<FlattenedSubPath>& out);
    static void AddPoint(Array<Float2>& points, Float2 p);
    // Drops, from max(first, 1) on, every point equal to its predecessor.
    static void DeduplicateFrom(Array<Float2>& points, u64 first);
    static bool PointsEqual(Float2 a, Float2 b) noexcept;
};

} // namespace foundation::vg
