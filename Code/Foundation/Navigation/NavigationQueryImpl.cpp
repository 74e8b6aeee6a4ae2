/*
 * Finds nearest points and paths on a loaded mesh and runs a Detour crowd over it. Both classes
 * send positions through Snap, which checks them against the grid and lets NearestInBox choose a
 * polygon strictly inside the search box. FindPath snaps both ends, finds a polygon corridor and
 * pulls it into points, while the crowd snaps agents and targets and moves them when Update is
 * called. Each object takes the native mesh once, in its constructor, and stays invalid if there
 * was none. A Load on the mesh replaces that native mesh, so queries and crowds have to be built
 * after it.
 */
#include "Foundation/Navigation/NavigationQuery.h"

#include <cfloat>
#include <cmath>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

namespace foundation::navigation
{

struct NavigationMeshQuery::Impl
{
    // Kept beside the Detour query because Snap needs the grid, which Detour's object does not
    // offer in this form.
    NavigationMesh const* mesh = nullptr;
    // Null when the mesh was empty at construction or Detour refused to start; IsValid tests
    // exactly this.
    dtNavMeshQuery* query = nullptr;
    // Detour's defaults: every flag included, none excluded, every area cost 1.
    dtQueryFilter filter;
};

struct NavigationCrowd::Impl
{
    NavigationMesh const* mesh = nullptr;
    dtCrowd* crowd = nullptr;
    // The radius the crowd was really built with, after defaulting and clamping. Usable measures
    // agents against it.
    float maxAgentRadius = 0.0f;
};

namespace
{

// The same box as kQueryHalfExtents, as the plain float array that Detour takes.
constexpr float kHalfExtents[3] = {kQueryHalfExtents.x, kQueryHalfExtents.y, kQueryHalfExtents.z};

bool Finite(core::Float3 value)
{
    return std::isfinite(value.x) && std::isfinite(value.y) && std::isfinite(value.z);
}

// Finite, and a radius whose neighbour search (12 radii) stays within a
// bounded number of the crowd's proximity cells (3 maximum radii each).
bool Usable(NavigationAgentParams const& params, float maxAgentRadius)
{
    // At the limit of 16 maximum radii the search reaches 12 * 16 = 192 maximum radii, which is 64
    // cells of 3 each way. Infinite and NaN values fail before the comparison.
    return std::isfinite(params.radius) && std::isfinite(params.height) && std::isfinite(params.maxSpeed) &&
           std::isfinite(params.maxAcceleration) && params.radius <= kMaxAgentRadiusFactor * maxAgentRadius;
}

core::Float3 Margin(float const* halfExtents)
{
    return core::Float3{halfExtents[0], halfExtents[1], halfExtents[2]};
}

// Detour's nearest-polygon choice (the closest point, or the vertical gap
// less the climb for a point over a polygon), made only among points inside
// the box: Detour tests polygons against the box in quantised steps, a few
// cells generously, and would otherwise snap to points beyond the box.
class NearestInBox final : public dtPolyQuery
{
public:
    // Keeps the pointers and copies nothing, so the three arrays have to outlive the search.
    NearestInBox(dtNavMeshQuery const& query, float const* center, float const* halfExtents, float* nearest)
        : m_query(query), m_center(center), m_halfExtents(halfExtents), m_nearest(nearest)
    {
    }

    // Detour may call this several times in one search, a batch of polygons at a time. The best
    // distance and polygon are therefore members and carry over from batch to batch.
    void process(dtMeshTile const* tile, dtPoly**, dtPolyRef* refs, int count) override
    {
        for (int i = 0; i < count; ++i)
        {
            float closest[3];
            bool over = false;
            if (dtStatusFailed(m_query.closestPointOnPoly(refs[i], m_center, closest, &over)))
                continue;
            float const diff[3] = {m_center[0] - closest[0], m_center[1] - closest[1], m_center[2] - closest[2]};
            // Tested on each axis by itself, since the limit is a box and not a sphere.
            if (std::fabs(diff[0]) > m_halfExtents[0] || std::fabs(diff[1]) > m_halfExtents[1] ||
                std::fabs(diff[2]) > m_halfExtents[2])
                continue;
            float distance = diff[0] * diff[0] + diff[1] * diff[1] + diff[2] * diff[2];
            if (over)
            {
                // A polygon straight above or below costs nothing within climbing height. With a
                // climb of 0.9, a gap of 0.5 scores 0 and a gap of 1.4 scores 0.5 squared, 0.25,
                // which still beats a polygon 0.6 away to the side at 0.36.
                float const gap = std::fabs(diff[1]) - tile->header->walkableClimb;
                distance = gap > 0.0f ? gap * gap : 0.0f;
            }
            // The strict comparison keeps the first of equally near polygons. m_nearest is written
            // only here, so it stays as the caller left it when nothing qualifies.
            if (distance < m_distance)
            {
                m_distance = distance;
                m_polygon = refs[i];
                m_nearest[0] = closest[0];
                m_nearest[1] = closest[1];
                m_nearest[2] = closest[2];
            }
        }
    }

    dtPolyRef Polygon() const { return m_polygon; }

private:
    dtNavMeshQuery const& m_query;
    float const* m_center;
    float const* m_halfExtents;
    float* m_nearest;
    float m_distance = FLT_MAX;
    dtPolyRef m_polygon = 0;
};

// Snaps a point to its nearest polygon; 0 when the search fails, finds
// nothing, or the point lies off the grid where Detour cannot look.
dtPolyRef Snap(dtNavMeshQuery const& query, NavigationMesh const& mesh, dtQueryFilter const& filter,
               float const* halfExtents, core::Float3 point, float* snapped)
{
    // The box's own half extents are the margin, so a point just off the grid can still snap to
    // ground its box reaches. Non-finite points are refused here too, which is why callers such as
    // FindPath and SetTarget do not test for them.
    if (!mesh.IsInsideGrid(point, Margin(halfExtents)))
        return 0;
    float const position[3] = {point.x, point.y, point.z};
    NearestInBox nearest(query, position, halfExtents, snapped);
    if (dtStatusFailed(query.queryPolygons(position, halfExtents, &filter, &nearest)))
        return 0;
    // snapped holds a point only when this is not 0.
    return nearest.Polygon();
}

// Sets only the fields that follow from the caller's parameters and leaves separation weight,
// avoidance type, filter and user data alone: AddAgent fills those itself and SetAgentParams keeps
// the agent's own. A radius of 0.5 gives a neighbour range of 6 and a path optimisation range of
// 15. Turning avoidOthers off clears the bits 2 and 4 of the flags, 31 - 6 = 25.
void SetDetourParams(dtCrowdAgentParams& out, NavigationAgentParams const& params)
{
    out.radius = params.radius;
    out.height = params.height;
    out.maxAcceleration = params.maxAcceleration;
    out.maxSpeed = params.maxSpeed;
    out.collisionQueryRange = params.radius * 12.0f;
    out.pathOptimizationRange = params.radius * 30.0f;
    out.updateFlags = params.avoidOthers ? 31 : 25;
}

} // namespace

// An empty mesh leaves the query null for good: loading the mesh later does not make this object
// valid.
NavigationMeshQuery::NavigationMeshQuery(core::IAllocator& allocator, NavigationMesh const& mesh)
    : m_allocator(&allocator), m_impl(allocator.New<Impl>())
{
    m_impl->mesh = &mesh;
    auto* native = static_cast<dtNavMesh const*>(mesh.NativeHandle());
    if (native == nullptr)
        return;
    m_impl->query = dtAllocNavMeshQuery();
    // A query that failed to start is freed and nulled, so a non-null pointer always means a
    // usable one and IsValid needs no other flag.
    if (m_impl->query != nullptr && dtStatusFailed(m_impl->query->init(native, kMaxQueryNodes)))
    {
        dtFreeNavMeshQuery(m_impl->query);
        m_impl->query = nullptr;
    }
}

// Nothing is left to free after a move, which nulls m_impl.
NavigationMeshQuery::~NavigationMeshQuery()
{
    if (m_impl == nullptr)
        return;
    if (m_impl->query != nullptr)
        dtFreeNavMeshQuery(m_impl->query);
    m_allocator->Delete(m_impl);
}

NavigationMeshQuery::NavigationMeshQuery(NavigationMeshQuery&& other) noexcept
    : m_allocator(other.m_allocator), m_impl(other.m_impl)
{
    other.m_impl = nullptr;
}

NavigationMeshQuery& NavigationMeshQuery::operator=(NavigationMeshQuery&& other) noexcept
{
    // Assigning an object to itself must not reach the destructor call, which would free the Impl
    // it goes on using.
    if (this != &other)
    {
        this->~NavigationMeshQuery();
        m_allocator = other.m_allocator;
        m_impl = other.m_impl;
        other.m_impl = nullptr;
    }
    return *this;
}

bool NavigationMeshQuery::IsValid() const noexcept
{
    return m_impl != nullptr && m_impl->query != nullptr;
}

// out is written only on success.
bool NavigationMeshQuery::FindNearestPoint(core::Float3 point, core::Float3& out) const
{
    if (!IsValid())
        return false;
    float snapped[3];
    if (Snap(*m_impl->query, *m_impl->mesh, m_impl->filter, kHalfExtents, point, snapped) == 0)
        return false;
    out = core::Float3{snapped[0], snapped[1], snapped[2]};
    return true;
}

// Clears the path first, so a failing call leaves it empty and incomplete and never with points of
// an earlier search. NotFound covers an end that cannot be snapped as well as a failed search.
ErrorCode NavigationMeshQuery::FindPath(core::Float3 start, core::Float3 end, NavigationPath& path) const
{
    path.pathPoints.Clear();
    path.complete = false;
    if (!IsValid())
        return ErrorCode::Internal;
    dtNavMeshQuery const& query = *m_impl->query;
    float from[3];
    float to[3];
    dtPolyRef const startPolygon = Snap(query, *m_impl->mesh, m_impl->filter, kHalfExtents, start, from);
    if (startPolygon == 0)
        return ErrorCode::NotFound;
    dtPolyRef const endPolygon = Snap(query, *m_impl->mesh, m_impl->filter, kHalfExtents, end, to);
    if (endPolygon == 0)
        return ErrorCode::NotFound;

    // The corridor is the chain of polygons from start to end, at most 256 of them. When both ends
    // lie in one polygon it holds just that one.
    dtPolyRef corridor[kMaxPathPolys];
    int corridorCount = 0;
    dtStatus const found =
        query.findPath(startPolygon, endPolygon, from, to, &m_impl->filter, corridor, &corridorCount, kMaxPathPolys);
    if (dtStatusFailed(found) || corridorCount == 0)
        return ErrorCode::NotFound;
    // An unreachable target still gives a corridor, towards the nearest polygon the search got to,
    // and Detour marks it partial. One cut short by the buffer does not end in endPolygon. Either
    // way the path is returned with Ok, and complete is false.
    bool const complete = !dtStatusDetail(found, DT_PARTIAL_RESULT) && corridor[corridorCount - 1] == endPolygon;

    float points[kMaxPathPolys * 3];
    int pointCount = 0;
    // Pulls the corridor tight into corner points, three floats each. The null outputs skip the
    // flags and polygon references for each point, which nothing here uses.
    if (dtStatusFailed(query.findStraightPath(from, to, corridor, corridorCount, points, nullptr, nullptr,
                                              &pointCount, kMaxPathPolys, 0)))
        return ErrorCode::Internal;
    if (path.pathPoints.Capacity() < static_cast<core::usize>(pointCount))
        path.pathPoints.Reserve(static_cast<core::usize>(pointCount));
    for (int i = 0; i < pointCount; ++i)
        path.pathPoints.PushBack(core::Float3{points[3 * i], points[3 * i + 1], points[3 * i + 2]});
    path.complete = complete;
    return ErrorCode::Ok;
}

// Leaves the crowd null, and the object invalid, for an empty mesh or an agent count outside 1 to
// kMaxCrowdAgents.
NavigationCrowd::NavigationCrowd(core::IAllocator& allocator, NavigationMesh const& mesh, int maxAgents,
                                 float maxAgentRadius)
    : m_allocator(&allocator), m_impl(allocator.New<Impl>())
{
    m_impl->mesh = &mesh;
    auto* native = static_cast<dtNavMesh*>(mesh.NativeHandle());
    if (native == nullptr || maxAgents <= 0 || maxAgents > kMaxCrowdAgents)
        return;
    // Written as a negation so that NaN also falls back to the default, along with zero, negative
    // and infinite radii.
    if (!(maxAgentRadius > 0.0f) || !std::isfinite(maxAgentRadius))
        maxAgentRadius = kDefaultMaxAgentRadius;
    // Detour places agents in a box twice this radius wide and visits every
    // tile cell of it, at every placement and repair.
    float const widest = mesh.Grid().tileSize * kMaxSearchTiles / 4.0f;
    // Twice this limit is half of kMaxSearchTiles tiles, the very reach that IsInsideGrid allows a
    // margin. A larger radius would make the placement box fail that test, and Snap would find
    // nothing for any agent or target.
    if (maxAgentRadius > widest)
        maxAgentRadius = widest;
    // Stored after the clamp so that Usable judges agents by the radius the crowd's grid is built
    // on.
    m_impl->maxAgentRadius = maxAgentRadius;
    m_impl->crowd = dtAllocCrowd();
    if (m_impl->crowd != nullptr && !m_impl->crowd->init(maxAgents, maxAgentRadius, native))
    {
        dtFreeCrowd(m_impl->crowd);
        m_impl->crowd = nullptr;
    }
}

// The Detour crowd goes first, as the Impl holds the pointer to it.
NavigationCrowd::~NavigationCrowd()
{
    if (m_impl == nullptr)
        return;
    if (m_impl->crowd != nullptr)
        dtFreeCrowd(m_impl->crowd);
    m_allocator->Delete(m_impl);
}

NavigationCrowd::NavigationCrowd(NavigationCrowd&& other) noexcept : m_allocator(other.m_allocator), m_impl(other.m_impl)
{
    other.m_impl = nullptr;
}

NavigationCrowd& NavigationCrowd::operator=(NavigationCrowd&& other) noexcept
{
    // Guards the destructor call below against self-assignment, as in NavigationMeshQuery.
    if (this != &other)
    {
        this->~NavigationCrowd();
        m_allocator = other.m_allocator;
        m_impl = other.m_impl;
        other.m_impl = nullptr;
    }
    return *this;
}

bool NavigationCrowd::IsValid() const noexcept
{
    return m_impl != nullptr && m_impl->crowd != nullptr;
}

// Returns the slot index, or -1. An agent with no polygon in reach is still added: it is active
// and IsAgentValid accepts it, but AgentState reports state 0.
int NavigationCrowd::AddAgent(core::Float3 position, NavigationAgentParams const& params)
{
    if (!IsValid() || !Finite(position) || !Usable(params, m_impl->maxAgentRadius))
        return -1;
    dtCrowdAgentParams detour{};
    SetDetourParams(detour, params);
    // These four are fixed for new agents. Filter 0 is also the one SetTarget snaps with, so agent
    // and target are judged by the same rules.
    detour.separationWeight = 2.0f;
    detour.obstacleAvoidanceType = 3;
    detour.queryFilterType = 0;
    detour.userData = nullptr;
    // Far off the grid Detour's tile lookup would overflow its integer
    // cells; nearer, an agent without a polygon is added unplaced.
    if (!m_impl->mesh->HasTileCell(position))
        return -1;
    float const at[3] = {position.x, position.y, position.z};
    int const index = m_impl->crowd->addAgent(at, &detour);
    // No slot was free, so there is no agent to place.
    if (index < 0)
        return index;
    // Detour places the agent from beyond its placement box as well: place
    // it again by the box alone, or leave it unplaced where it was put.
    dtCrowd& crowd = *m_impl->crowd;
    float snapped[3];
    dtPolyRef const polygon = Snap(*crowd.getNavMeshQuery(), *m_impl->mesh, *crowd.getFilter(detour.queryFilterType),
                                   crowd.getQueryHalfExtents(), position, snapped);
    // at is the position the caller asked for, used when the box holds no polygon.
    float const* place = polygon != 0 ? snapped : at;
    dtCrowdAgent* agent = crowd.getEditableAgent(index);
    // The corridor, the position and the state have to change together: a corridor starting
    // elsewhere than npos would steer the agent from the wrong place. Resetting the boundary drops
    // wall segments gathered around the earlier placement.
    agent->corridor.reset(polygon, place);
    agent->boundary.reset();
    agent->npos[0] = place[0];
    agent->npos[1] = place[1];
    agent->npos[2] = place[2];
    agent->state = polygon != 0 ? DT_CROWDAGENT_STATE_WALKING : DT_CROWDAGENT_STATE_INVALID;
    return index;
}

// A free slot or bad index gives the default result, with valid false. Detour's enums are
// translated into the fixed numbers in the header, so callers do not depend on Detour's values.
NavigationAgentState NavigationCrowd::AgentState(int index) const
{
    NavigationAgentState result;
    if (!IsValid() || index < 0)
        return result;
    dtCrowdAgent const* agent = m_impl->crowd->getAgent(index);
    if (agent == nullptr || !agent->active)
        return result;
    result.valid = true;
    result.state = agent->state == DT_CROWDAGENT_STATE_WALKING   ? 1
                   : agent->state == DT_CROWDAGENT_STATE_OFFMESH ? 2
                                                                 : 0;
    switch (agent->targetState)
    {
    case DT_CROWDAGENT_TARGET_NONE:
        result.targetState = 0;
        break;
    case DT_CROWDAGENT_TARGET_VALID:
        result.targetState = 2;
        break;
    case DT_CROWDAGENT_TARGET_VELOCITY:
        result.targetState = 3;
        break;
    case DT_CROWDAGENT_TARGET_FAILED:
        result.targetState = 4;
        break;
    // Detour passes through several states while a path is requested and waited for; all of them
    // are reported as 1.
    default:
        result.targetState = 1;
        break;
    }
    result.desiredSpeed = agent->desiredSpeed;
    result.cornerCount = agent->ncorners;
    return result;
}

// Unusable values, a bad index or a free slot change nothing, and the caller is not told.
void NavigationCrowd::SetAgentParams(int index, NavigationAgentParams const& params)
{
    if (!IsValid() || index < 0 || !Usable(params, m_impl->maxAgentRadius))
        return;
    dtCrowdAgent const* agent = m_impl->crowd->getAgent(index);
    if (agent == nullptr || !agent->active)
        return;
    // Starts from the agent's present parameters because updateAgentParameters replaces the whole
    // set; a fresh struct would wipe the fields SetDetourParams does not touch.
    dtCrowdAgentParams detour = agent->params;
    SetDetourParams(detour, params);
    m_impl->crowd->updateAgentParameters(index, &detour);
}

void NavigationCrowd::RemoveAgent(int index)
{
    if (IsValid() && index >= 0)
        m_impl->crowd->removeAgent(index);
}

// True means that the request was accepted, not that a path exists. The search runs during later
// updates, and AgentState shows how it went.
bool NavigationCrowd::SetTarget(int index, core::Float3 target)
{
    if (!IsValid() || index < 0)
        return false;
    dtNavMeshQuery const* query = m_impl->crowd->getNavMeshQuery();
    float snapped[3];
    // Uses the crowd's own placement box, which grows with the maximum radius, and not
    // kQueryHalfExtents. A target can therefore snap here and fail in FindPath, or the reverse.
    dtPolyRef const polygon = Snap(*query, *m_impl->mesh, *m_impl->crowd->getFilter(0),
                                   m_impl->crowd->getQueryHalfExtents(), target, snapped);
    if (polygon == 0)
        return false;
    return m_impl->crowd->requestMoveTarget(index, polygon, snapped);
}

// Steers by a velocity in place of a target position. The vector does not pass through Snap, so it
// needs its own test for finite values.
bool NavigationCrowd::SetVelocity(int index, core::Float3 velocity)
{
    if (!IsValid() || index < 0 || !Finite(velocity))
        return false;
    float const value[3] = {velocity.x, velocity.y, velocity.z};
    return m_impl->crowd->requestMoveVelocity(index, value);
}

void NavigationCrowd::ClearTarget(int index)
{
    if (IsValid() && index >= 0)
        m_impl->crowd->resetMoveTarget(index);
}

void NavigationCrowd::Update(float dt)
{
    // The comparison skips zero, negative and NaN steps, none of which may reach the simulation.
    if (IsValid() && dt > 0.0f)
        m_impl->crowd->update(dt, nullptr);
}

// An unknown agent gives a default Float3, which cannot be told from a real position; IsAgentValid
// tells the two apart.
core::Float3 NavigationCrowd::AgentPosition(int index) const
{
    if (!IsValid() || index < 0)
        return {};
    dtCrowdAgent const* agent = m_impl->crowd->getAgent(index);
    if (agent == nullptr || !agent->active)
        return {};
    return core::Float3{agent->npos[0], agent->npos[1], agent->npos[2]};
}

// Gives the velocity the agent actually has, which can differ from the one asked for with
// SetVelocity. Unknown agents again give a default Float3.
core::Float3 NavigationCrowd::AgentVelocity(int index) const
{
    if (!IsValid() || index < 0)
        return {};
    dtCrowdAgent const* agent = m_impl->crowd->getAgent(index);
    if (agent == nullptr || !agent->active)
        return {};
    return core::Float3{agent->vel[0], agent->vel[1], agent->vel[2]};
}

// Slots are reused, so true says that some agent is active at this index, not that it is the one
// the caller added.
bool NavigationCrowd::IsAgentValid(int index) const
{
    if (!IsValid() || index < 0)
        return false;
    dtCrowdAgent const* agent = m_impl->crowd->getAgent(index);
    return agent != nullptr && agent->active;
}

void* NavigationCrowd::NativeHandle() const noexcept
{
    return IsValid() ? m_impl->crowd : nullptr;
}

} // namespace foundation::navigation
