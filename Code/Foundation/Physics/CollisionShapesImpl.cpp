// Shapes from plain descriptions, the cooked blob format, and triangles of
// built shapes for static geometry.
#include "Foundation/Physics/PhysicsWorldState.h"

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>
#include <LinearMath/btConvexHullComputer.h>

#include <cmath>
#include <cstring>

namespace foundation::physics
{

namespace
{

// Sub-shape type numbers of the blob; anything above the highest number the
// format may ever use is refused before the rest is read.
constexpr u8 kBlobHull = 1;
constexpr u8 kBlobMesh = 2;
// Types 3 to 33 pass this first test but match no reader, so RestoreBlob still turns them down
// after the header.
constexpr u8 kBlobHighestType = 33;
// Written by WriteHeader and compared for equality in RestoreBlob, so raising it makes every blob
// cooked before unreadable.
constexpr u8 kBlobVersion = 1;
// The largest finite float: a height at or above it marks a missing sample, see IsHole.
constexpr f32 kHole = 3.4028235e38f;
constexpr f32 kHeightfieldBoundsPad = 0.001f;
// Used twice: cooking stores it as the hull's convex radius, and restoring caps whatever radius
// the blob holds to it.
constexpr f32 kMaxHullRadius = 0.05f;
constexpr float kPi = 3.14159265358979f;

// Reads past the end set the failed flag and copy nothing.
class BlobIn
{
public:
    explicit BlobIn(core::Span<std::byte const> bytes) : m_bytes(bytes) {}

    // Failure sticks: once a read runs short, every later one returns zero as well. Callers can
    // therefore read several fields in a row and test Failed() once, provided they do so before
    // relying on the values.
    template <class T>
    T Read()
    {
        T value{};
        // The subtraction cannot wrap, because the position moves only after this test and so
        // never passes the size.
        if (m_failed || m_bytes.Size() - m_position < sizeof(T))
        {
            m_failed = true;
            return value;
        }
        // Copied rather than cast, since a field may lie at any alignment. The bytes are taken in
        // the machine's own order, just as BlobOut wrote them.
        std::memcpy(&value, m_bytes.Data() + m_position, sizeof(T));
        m_position += sizeof(T);
        return value;
    }
    u64 Remaining() const { return m_bytes.Size() - m_position; }
    bool Failed() const { return m_failed; }

private:
    core::Span<std::byte const> m_bytes;
    usize m_position = 0;
    bool m_failed = false;
};

// Appends to the caller's array and never clears it. If the array already holds bytes, the blob
// starts after them, and only that later part may be handed to RestoreBlob.
class BlobOut
{
public:
    explicit BlobOut(core::Array<std::byte>& out) : m_out(out) {}
    template <class T>
    void Write(T value)
    {
        usize const at = m_out.Size();
        m_out.Resize(at + sizeof(T));
        std::memcpy(m_out.Data() + at, &value, sizeof(T));
    }

private:
    core::Array<std::byte>& m_out;
};

// Four bytes: type, version and a 16-bit zero. RestoreBlob refuses a blob whose last field is not
// zero.
void WriteHeader(BlobOut& out, u8 type)
{
    out.Write<u8>(type);
    out.Write<u8>(kBlobVersion);
    out.Write<u16>(0);
}

bool Finite(float v)
{
    return std::isfinite(v);
}

// The hull computer over points; faces as triangle fans. Empty on failure.
struct HullFaces
{
    core::Array<btVector3> vertices;
    // Three indices into vertices per triangle.
    core::Array<int> triangles;
    f32 volume = 0.0f;
    // Per unit volume of the solid: its centroid and second moment about
    // the origin.
    btVector3 centroid{0, 0, 0};
    btMatrix3x3 secondMoment{0, 0, 0, 0, 0, 0, 0, 0, 0};
};

// Needs at least one point, as it takes the address of the first; the callers make sure of four.
// With shrink above zero the faces are moved inwards by that distance. The result has empty arrays
// when no usable hull comes out, so callers test the vertex count.
HullFaces ComputeHull(btVector3 const* points, int count, f32 shrink)
{
    HullFaces hull;
    btConvexHullComputer computer;
    // btVector3 holds four floats; the hull computer reads the first three of each.
    btScalar const done = computer.compute(&points[0].x(), int(sizeof(btVector3)), count, shrink, shrink > 0 ? 0.5f : 0.0f);
    // A negative result means that the shrinking left nothing of the hull.
    if (done < 0 || computer.vertices.size() < 3)
        return hull;
    // Points spread wider than a float spans leave the computer with
    // overflowed, not-a-number vertices: such a hull is none.
    for (int i = 0; i < computer.vertices.size(); ++i)
    {
        btVector3 const& v = computer.vertices[i];
        if (!Finite(v.x()) || !Finite(v.y()) || !Finite(v.z()))
            return hull;
    }
    for (int i = 0; i < computer.vertices.size(); ++i)
        hull.vertices.PushBack(computer.vertices[i]);
    // Measuring from a corner of the hull instead of the origin keeps the tetrahedra small when
    // the points lie far away, so less precision is lost in the products.
    btVector3 const reference = computer.vertices[0];
    double volume = 0.0;
    // Over tetrahedra from the first vertex: each adds its volume times its
    // centroid, and V/20 (sum v v^T + s s^T) of its four corners with sum s.
    double moment[3] = {0, 0, 0};
    double second[3][3] = {};
    for (int f = 0; f < computer.faces.size(); ++f)
    {
        // Walks the face's edge loop and fans it from the first edge's source. A quad 0, 1, 2, 3
        // starts with edge 0-1, gives (0, 1, 2) from edge 1-2 and (0, 2, 3) from edge 2-3, and
        // stops at edge 3-0, whose target is the start.
        btConvexHullComputer::Edge const* first = &computer.edges[computer.faces[f]];
        int const v0 = first->getSourceVertex();
        btConvexHullComputer::Edge const* edge = first->getNextEdgeOfFace();
        while (edge->getTargetVertex() != v0)
        {
            int const v1 = edge->getSourceVertex();
            int const v2 = edge->getTargetVertex();
            hull.triangles.PushBack(v0);
            hull.triangles.PushBack(v1);
            hull.triangles.PushBack(v2);
            btVector3 const a = computer.vertices[v0] - reference;
            btVector3 const b = computer.vertices[v1] - reference;
            btVector3 const c = computer.vertices[v2] - reference;
            // Signed by the winding; faces that contain the reference vertex add zero.
            double const tetra = double(a.dot(b.cross(c))) / 6.0;
            volume += tetra;
            btVector3 const corners[4] = {reference, computer.vertices[v0], computer.vertices[v1],
                                          computer.vertices[v2]};
            btVector3 const sum = corners[0] + corners[1] + corners[2] + corners[3];
            for (int i = 0; i < 3; ++i)
            {
                // The sum of the four corners over 4 is the tetrahedron's centroid. It uses the
                // real positions, not those relative to the reference, so the result is about the
                // origin.
                moment[i] += tetra * double(sum[i]) / 4.0;
                for (int j = 0; j < 3; ++j)
                {
                    double product = double(sum[i]) * double(sum[j]);
                    for (btVector3 const& corner : corners)
                        product += double(corner[i]) * double(corner[j]);
                    second[i][j] += tetra * product / 20.0;
                }
            }
            edge = edge->getNextEdgeOfFace();
        }
    }
    // Only the stored volume loses its sign. The divisions below use the signed one, so the sign
    // cancels and the centroid comes out right whichever way the faces wind.
    hull.volume = f32(std::fabs(volume));
    if (!Finite(hull.volume))
        return HullFaces{};
    // A flat hull has no volume to divide by and keeps a zero centroid and second moment.
    if (volume != 0.0)
        for (int i = 0; i < 3; ++i)
        {
            hull.centroid[i] = btScalar(moment[i] / volume);
            for (int j = 0; j < 3; ++j)
                hull.secondMoment[i][j] = btScalar(second[i][j] / volume);
        }
    return hull;
}

// Heights on a regular grid centred on the origin; triangles touching a hole
// sample are left out. The library's own heightfield has no holes.
class HeightfieldShape final : public btConcaveShape
{
public:
    // Trusts its caller for the sizes: heights must hold at least sampleCount squared values, and
    // sampleCount must be 2 or more or the cell sizes divide by zero. BuildOne checks both first.
    // The heights are copied, so the span may go away afterwards.
    HeightfieldShape(core::Span<float const> heights, u32 sampleCount, core::Float2 size)
        : m_sampleCount(sampleCount), m_size(size)
    {
        // The library picks its collision algorithm by this type; a concave one makes it ask
        // processAllTriangles for the triangles near a body.
        m_shapeType = FAST_CONCAVE_MESH_PROXYTYPE;
        usize const count = usize(sampleCount) * sampleCount;
        m_heights.Resize(count);
        std::memcpy(m_heights.Data(), heights.Data(), count * sizeof(float));
        m_cellX = size.x / f32(sampleCount - 1);
        m_cellZ = size.y / f32(sampleCount - 1);
        // Holes are kept out of the height range, or one of them would stretch the bounds to the
        // float limit. With nothing but holes the range stays 0 to 0.
        bool any = false;
        for (float h : m_heights)
        {
            if (IsHole(h))
                continue;
            m_minY = any ? btMin(m_minY, h) : h;
            m_maxY = any ? btMax(m_maxY, h) : h;
            any = true;
        }
    }

    // The negated comparison is also true for NaN, so NaN, both infinities and the marker value
    // all count as holes.
    static bool IsHole(float h) { return !(h < kHole) || !std::isfinite(h); }

    void getAabb(btTransform const& t, btVector3& aabbMin, btVector3& aabbMax) const override
    {
        btVector3 const localMin =
            btVector3(-0.5f * m_size.x, m_minY, -0.5f * m_size.y) * m_scaling;
        btVector3 const localMax = btVector3(0.5f * m_size.x, m_maxY, 0.5f * m_size.y) * m_scaling;
        // A negative scale turns a minimum into a maximum, so the corners are sorted again before
        // the transform.
        btVector3 const lo = VecMin(localMin, localMax);
        btVector3 const hi = VecMax(localMin, localMax);
        // A millimetre more on every side: the broadphase's slab test turns
        // a ray along a face into 0 times infinity and drops rays that run
        // down the field's far edges, which the last cells still own.
        btTransformAabb(lo, hi, getMargin() + kHeightfieldBoundsPad, t, aabbMin, aabbMax);
    }

    // Reports the triangles of every cell whose x and z range meets the box; height is not tested,
    // so a triangle may lie above or below the box.
    void processAllTriangles(btTriangleCallback* callback, btVector3 const& aabbMin,
                             btVector3 const& aabbMax) const override
    {
        // Into unscaled grid space; a negative scale swaps the bounds.
        btVector3 lo = aabbMin, hi = aabbMax;
        for (int axis = 0; axis < 3; ++axis)
        {
            btScalar const s = m_scaling[axis];
            // Dividing by a zero scale is impossible; the axis keeps the bounds as they were
            // given.
            if (s == 0)
                continue;
            btScalar const a = aabbMin[axis] / s, b = aabbMax[axis] / s;
            lo[axis] = btMin(a, b);
            hi[axis] = btMax(a, b);
        }
        // Cells per side, one less than the samples per side.
        int const last = int(m_sampleCount) - 1;
        // Cell k spans grid [k, k + 1], both edges included: a box on the
        // far edge (grid = last) still meets the last cell.
        auto cellRange = [last](btScalar from, btScalar to, float origin, float cell, int& first, int& end)
        {
            // In grid units. With 5 samples over a size of 4, last is 4, the cell is 1 and the
            // origin -2: x = 2 gives 4, which is clamped to cell 3, while x = 2.5 gives 4.5, which
            // is past the edge.
            double const a = (double(from) - origin) / cell;
            double const b = (double(to) - origin) / cell;
            // Clamped while still a double, because converting a value beyond the int range is
            // undefined.
            first = int(btMax(0.0, btMin(double(last - 1), std::floor(a))));
            end = int(btMax(0.0, btMin(double(last - 1), std::floor(b))));
            // Makes the range empty, so that the loops do not run, when the box lies wholly
            // outside the grid. The negated tests catch NaN too.
            if (!(a <= double(last)) || !(b >= 0.0))
                end = first - 1;
        };
        int x0, x1, z0, z1;
        cellRange(lo.x(), hi.x(), -0.5f * m_size.x, m_cellX, x0, x1);
        cellRange(lo.z(), hi.z(), -0.5f * m_size.y, m_cellZ, z0, z1);
        for (int j = z0; j <= z1; ++j)
        {
            for (int i = x0; i <= x1; ++i)
            {
                float const h00 = Height(i, j), h10 = Height(i + 1, j), h01 = Height(i, j + 1),
                            h11 = Height(i + 1, j + 1);
                // Split along the diagonal from the low corner to the high
                // one, as the terrain draws its cells and hands them to
                // navigation, so that bodies rest on the ground that shows.
                btVector3 tri[3];
                if (!IsHole(h00) && !IsHole(h01) && !IsHole(h11))
                {
                    tri[0] = Vertex(i, j, h00);
                    tri[1] = Vertex(i, j + 1, h01);
                    tri[2] = Vertex(i + 1, j + 1, h11);
                    // Triangle numbers come from the cell, two per cell, and do not shift when
                    // holes drop triangles. With 3 samples per side last is 2, so cell (1, 1) has
                    // numbers 6 and 7.
                    callback->processTriangle(tri, 0, 2 * (j * last + i));
                }
                // Tested separately from the first half: a hole at h01 removes only that one, a
                // hole at h10 only this one, and a hole at h00 or h11 both.
                if (!IsHole(h00) && !IsHole(h11) && !IsHole(h10))
                {
                    tri[0] = Vertex(i, j, h00);
                    tri[1] = Vertex(i + 1, j + 1, h11);
                    tri[2] = Vertex(i + 1, j, h10);
                    callback->processTriangle(tri, 0, 2 * (j * last + i) + 1);
                }
            }
        }
    }

    void setLocalScaling(btVector3 const& scaling) override { m_scaling = scaling; }
    btVector3 const& getLocalScaling() const override { return m_scaling; }
    // Zero inertia, as a height field is used only as a static shape; see StaticOnly.
    void calculateLocalInertia(btScalar, btVector3& inertia) const override { inertia.setZero(); }
    char const* getName() const override { return "Heightfield"; }

private:
    // Row by row: i runs along x within a row, j along z from row to row.
    float Height(int i, int j) const { return m_heights[usize(j) * m_sampleCount + usize(i)]; }
    btVector3 Vertex(int i, int j, float h) const
    {
        return btVector3(-0.5f * m_size.x + f32(i) * m_cellX, h, -0.5f * m_size.y + f32(j) * m_cellZ) * m_scaling;
    }

    core::Array<float> m_heights;
    u32 m_sampleCount = 0;
    core::Float2 m_size;
    f32 m_cellX = 1.0f;
    f32 m_cellZ = 1.0f;
    f32 m_minY = 0.0f;
    f32 m_maxY = 0.0f;
    btVector3 m_scaling{1, 1, 1};
};

// Hands the shape to the BuiltShape, which deletes in reverse order of these calls. A shape that
// refers to another must therefore be added after it.
template <class T>
T* Own(BuiltShape& into, T* shape)
{
    into.owned.PushBack(shape);
    return shape;
}

// Reads in the order CookConvexHull writes: density, radius, vertex count, then three floats per
// vertex. On false the leaf may be half filled; BuildOne then drops it, and shapes already owned
// go with the BuiltShape.
bool RestoreHull(BlobIn& in, f32 density, ShapeLeaf& leaf, BuiltShape& into)
{
    f32 const ownDensity = in.Read<f32>();
    f32 const radius = in.Read<f32>();
    u32 const count = in.Read<u32>();
    // The count is checked against the bytes left before anything is reserved, so a false count
    // cannot cause a huge allocation. The product is formed in 64 bits because 12 times a large
    // 32-bit count would wrap.
    if (in.Failed() || count < 4 || u64(count) * 12u > in.Remaining() || !Finite(ownDensity) || !Finite(radius) ||
        radius < 0.0f)
        return false;
    leaf.points.Reserve(count);
    for (u32 i = 0; i < count; ++i)
    {
        f32 const x = in.Read<f32>(), y = in.Read<f32>(), z = in.Read<f32>();
        if (!Finite(x) || !Finite(y) || !Finite(z))
            return false;
        leaf.points.PushBack(btVector3(x, y, z));
    }
    if (in.Failed())
        return false;
    // Volume, centroid and second moment come from the full hull, not the shrunken one used for
    // collision, so the radius does not change the mass.
    HullFaces const outer = ComputeHull(leaf.points.Data(), int(count), 0.0f);
    if (outer.vertices.Size() < 3)
        return false;
    leaf.kind = LeafKind::Hull;
    leaf.volume = outer.volume;
    leaf.centroid = outer.centroid;
    leaf.secondMoment = outer.secondMoment;
    // The caller's density wins, then the blob's, then 1000. A density of 0 thus means not given:
    // 500 over a stored 1000 yields 500, and 0 yields 1000.
    leaf.density = density > 0.0f ? density : (ownDensity > 0.0f ? ownDensity : 1000.0f);
    // The library puts its margin outside the points: shrink them by the
    // convex radius so the outer surface stays on the cooked points.
    HullFaces const inner = (radius > 0.0f && outer.volume > 1e-9f)
                                ? ComputeHull(leaf.points.Data(), int(count), btMin(radius, kMaxHullRadius))
                                : HullFaces{};
    // Without a usable inner hull the full one is used with zero margin, so the margin adds
    // nothing outside the cooked points.
    bool const shrunk = inner.vertices.Size() >= 4 && inner.volume > 0.0f;
    HullFaces const& used = shrunk ? inner : outer;
    auto* hull = Own(into, new btConvexHullShape(&used.vertices[0].x(), int(used.vertices.Size()), sizeof(btVector3)));
    hull->setMargin(shrunk ? btMin(radius, kMaxHullRadius) : 0.0f);
    hull->optimizeConvexHull();
    // The hull shape caches its local bounds, so they are worked out again once the margin and the
    // points are final.
    hull->recalcLocalAabb();
    leaf.shape = hull;
    return true;
}

// Reads in the order CookTriangleMesh writes: both counts, 12 bytes per vertex, 12 bytes of
// indices per triangle and then 4 bytes of user data per triangle. The 16 in the size check is
// those last two together.
bool RestoreMesh(BlobIn& in, ShapeLeaf& leaf, BuiltShape& into)
{
    u32 const vertexCount = in.Read<u32>();
    u32 const triangleCount = in.Read<u32>();
    // Every count against the bytes left, in 64 bits.
    if (in.Failed() || vertexCount == 0 || triangleCount == 0 ||
        u64(vertexCount) * 12u + u64(triangleCount) * 16u > in.Remaining())
        return false;
    auto* mesh = new MeshData;
    // Owned from the start, so the early returns below leak nothing.
    into.meshes.PushBack(mesh);
    mesh->vertices.Resize(usize(vertexCount) * 3);
    for (float& v : mesh->vertices)
    {
        v = in.Read<f32>();
        if (!Finite(v))
            return false;
    }
    mesh->indices.Resize(usize(triangleCount) * 3);
    for (int& index : mesh->indices)
    {
        u32 const value = in.Read<u32>();
        // The library indexes the vertices without checking, so each index is tested here.
        if (value >= vertexCount)
            return false;
        index = int(value);
    }
    mesh->triangleUserData.Resize(triangleCount);
    for (u32& value : mesh->triangleUserData)
        value = in.Read<u32>();
    if (in.Failed())
        return false;
    // Holds pointers into the mesh's arrays, not copies. They must not be resized from here on,
    // and the mesh must outlive both this object and the shape built on it; Reset deletes in that
    // order.
    auto* arrays = new btTriangleIndexVertexArray(int(triangleCount), mesh->indices.Data(), 3 * sizeof(int),
                                                  int(vertexCount), mesh->vertices.Data(), 3 * sizeof(float));
    into.meshInterfaces.PushBack(arrays);
    leaf.kind = LeafKind::Mesh;
    leaf.mesh = mesh;
    leaf.shape = Own(into, new btBvhTriangleMeshShape(arrays, true));
    return true;
}

// The one entry to the blob format. The header is judged as a whole before the type picks a
// reader, and an empty blob fails.
bool RestoreBlob(core::Span<std::byte const> blob, f32 density, ShapeLeaf& leaf, BuiltShape& into)
{
    if (blob.Size() == 0 || u8(blob[0]) > kBlobHighestType)
        return false;
    BlobIn in(blob);
    u8 const type = in.Read<u8>();
    u8 const version = in.Read<u8>();
    u16 const reserved = in.Read<u16>();
    if (in.Failed() || version != kBlobVersion || reserved != 0)
        return false;
    if (type == kBlobHull)
        return RestoreHull(in, density, leaf, into);
    if (type == kBlobMesh)
        return RestoreMesh(in, leaf, into);
    return false;
}

constexpr btScalar kPlaneSlabHalfDepth = 0.5f;

// False for NaN and infinity as well as for zero and negative sizes.
bool SizePositive(f32 value)
{
    return Finite(value) && value > 0.0f;
}

// Moves a triangle to world space and appends it whole, without clipping, if its bounding box
// meets the bounds. Touching counts as meeting. The test is coarse: a slanted triangle can pass
// although only its box reaches in.
void PushTriangle(btTransform const& world, btVector3 const& a, btVector3 const& b, btVector3 const& c,
                  btVector3 const& boundsMin, btVector3 const& boundsMax, core::Array<core::Float3>& out)
{
    btVector3 const wa = world * a, wb = world * b, wc = world * c;
    btVector3 const lo = VecMin(VecMin(wa, wb), wc);
    btVector3 const hi = VecMax(VecMax(wa, wb), wc);
    if (hi.x() < boundsMin.x() || lo.x() > boundsMax.x() || hi.y() < boundsMin.y() || lo.y() > boundsMax.y() ||
        hi.z() < boundsMin.z() || lo.z() > boundsMax.z())
        return;
    out.PushBack(FromBt(wa));
    out.PushBack(FromBt(wb));
    out.PushBack(FromBt(wc));
}

// Passes a concave shape's triangles on to PushTriangle. They arrive in the leaf's frame with
// scale already applied, so world carries only rotation and position. All four fields must be set
// before use.
struct TriangleCollector final : btTriangleCallback
{
    btTransform world;
    btVector3 boundsMin, boundsMax;
    core::Array<core::Float3>* out = nullptr;
    void processTriangle(btVector3* triangle, int, int) override
    {
        PushTriangle(world, triangle[0], triangle[1], triangle[2], boundsMin, boundsMax, *out);
    }
};

// A fixed tessellation: rings of a sphere of radius r, the upper half lifted
// by +lift and the lower by -lift (a capsule when lift > 0).
void RoundTriangles(f32 r, f32 lift, btVector3 const& scale, btTransform const& world, btVector3 const& lo,
                    btVector3 const& hi, core::Array<core::Float3>& out)
{
    constexpr int kRings = 8;
    constexpr int kSlices = 12;
    // There are ten rings of points, 0 to 9. Rings 4 and 5 are both the equator, one lifted up and
    // one down, and the band between them is the capsule's cylinder.
    auto point = [&](int ring, int slice) {
        // Rings 0..kRings/2 the upper cap, kRings/2+1..kRings+1 the lower.
        int const capRing = ring <= kRings / 2 ? ring : ring - 1;
        f32 const theta = kPi * f32(capRing) / f32(kRings);
        // The remainder makes slice 12 the very same point as slice 0, so the seam closes without
        // a rounding gap.
        f32 const phi = 2.0f * kPi * f32(slice % kSlices) / f32(kSlices);
        f32 const y = r * std::cos(theta) + (ring <= kRings / 2 ? lift : -lift);
        return btVector3(r * std::sin(theta) * std::cos(phi), y, r * std::sin(theta) * std::sin(phi)) * scale;
    };
    for (int ring = 0; ring <= kRings; ++ring)
    {
        for (int slice = 0; slice < kSlices; ++slice)
        {
            btVector3 const a = point(ring, slice), b = point(ring, slice + 1);
            btVector3 const c = point(ring + 1, slice), d = point(ring + 1, slice + 1);
            // At the poles one edge of the quad shrinks to a point, so one of its two triangles is
            // left out. Nine bands of 12 quads give 216 triangles, less 12 at each pole: 192
            // before the bounds test.
            if (ring != 0)
                PushTriangle(world, a, b, d, lo, hi, out);
            if (ring != kRings)
                PushTriangle(world, a, d, c, lo, hi, out);
        }
    }
}

} // namespace

bool IsFinite(core::Float3 v)
{
    return Finite(v.x) && Finite(v.y) && Finite(v.z);
}

bool IsFinite(core::Quaternion q)
{
    return Finite(q.x) && Finite(q.y) && Finite(q.z) && Finite(q.w);
}

// Scales a quaternion to unit length and falls back to no rotation when that cannot be done. (0,
// 0, 0, 2) becomes (0, 0, 0, 1); all zeros gives the identity, as does a component of 1e20, whose
// square overflows a float.
btQuaternion UnitRotation(core::Quaternion q)
{
    f32 const length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (!IsFinite(q) || !(length > 1e-12f) || !Finite(length))
        return btQuaternion::getIdentity();
    return {q.x / length, q.y / length, q.z / length, q.w / length};
}

BuiltShape::BuiltShape(BuiltShape&& other) noexcept
    : root(other.root), leaves(std::move(other.leaves)), owned(std::move(other.owned)),
      meshes(std::move(other.meshes)), meshInterfaces(std::move(other.meshInterfaces))
{
    // The root is a plain pointer, which moving does not clear; left set, it would point at a
    // shape the other object no longer owns.
    other.root = nullptr;
}

BuiltShape& BuiltShape::operator=(BuiltShape&& other) noexcept
{
    // Without this test a self-assignment would delete the shapes and then take over the dangling
    // pointers.
    if (this != &other)
    {
        Reset();
        root = other.root;
        leaves = std::move(other.leaves);
        owned = std::move(other.owned);
        meshes = std::move(other.meshes);
        meshInterfaces = std::move(other.meshInterfaces);
        other.root = nullptr;
    }
    return *this;
}

BuiltShape::~BuiltShape()
{
    Reset();
}

// The order matters: shapes refer to mesh interfaces, and those to the mesh data, so each is
// deleted before what it points to. The object is then empty and can be filled again.
void BuiltShape::Reset()
{
    // Wrappers and compounds were added after what they hold: delete newest first.
    for (usize i = owned.Size(); i > 0; --i)
        delete owned[i - 1];
    for (btStridingMeshInterface* mesh : meshInterfaces)
        delete mesh;
    for (MeshData* mesh : meshes)
        delete mesh;
    owned.Clear();
    meshInterfaces.Clear();
    meshes.Clear();
    leaves.Clear();
    root = nullptr;
}

// One such leaf is enough to make the whole body static, even among boxes and spheres.
bool BuiltShape::StaticOnly() const
{
    for (ShapeLeaf const& leaf : leaves)
        if (leaf.kind == LeafKind::Mesh || leaf.kind == LeafKind::Plane || leaf.kind == LeafKind::Heightfield)
            return true;
    return false;
}

// Leaf volumes are stored unscaled, so the scale is applied here, without its sign since mirroring
// does not change the volume. A box of half extents 0.5 at density 1000 weighs 1000, and 2000 with
// a scale of (-1, 2, 1).
f32 BuiltShape::MassFromDensity() const
{
    f32 mass = 0.0f;
    for (ShapeLeaf const& leaf : leaves)
        mass += leaf.density * leaf.volume * std::fabs(leaf.scale.x() * leaf.scale.y() * leaf.scale.z());
    return mass;
}

// Spreads the given mass over the leaves, sums their second moments about the root's origin, moves
// the sum to the centre of mass and diagonalizes it. Both mass and the mass from density are
// divisors here, so neither may be zero.
void BuiltShape::MassProperties(btScalar mass, btTransform& principal, btVector3& inertia) const
{
    f32 const derived = MassFromDensity();
    btVector3 centre(0, 0, 0);
    // Sum of m p p^T about the root's origin.
    btMatrix3x3 second(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (ShapeLeaf const& leaf : leaves)
    {
        // The leaf's part of the mass by density and volume, rescaled so that all the parts add up
        // to mass.
        btScalar const share =
            leaf.density * leaf.volume * std::fabs(leaf.scale.x() * leaf.scale.y() * leaf.scale.z()) * (mass / derived);
        // Rotation times scale, which takes the leaf's unscaled moments straight into the root's
        // frame.
        btMatrix3x3 const toRoot = leaf.local.getBasis().scaled(leaf.scale);
        btVector3 const at = leaf.local.getOrigin();
        btVector3 const offset = toRoot * leaf.centroid;
        btMatrix3x3 const own = toRoot * leaf.secondMoment * toRoot.transpose();
        // With p = at + q for a point q of the leaf, p p^T expands into these four terms; the two
        // mixed ones hold the centroid offset and vanish when it is zero.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                second[i][j] += share * (own[i][j] + offset[i] * at[j] + at[i] * offset[j] + at[i] * at[j]);
        centre += share * (offset + at);
    }
    centre /= mass;
    btMatrix3x3 tensor;
    // Removing m c c^T moves the second moment from the origin to the centre of mass. It is stored
    // negated, for the inertia tensor is trace times identity minus this matrix.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            tensor[i][j] = -(second[i][j] - mass * centre[i] * centre[j]);
    // Taken before the diagonal is changed below. For a unit cube of mass 6 each diagonal second
    // moment is 0.5, the trace 1.5 and the inertia 1.0, which equals m (1 + 1) / 12.
    btScalar const trace = -(tensor[0][0] + tensor[1][1] + tensor[2][2]);
    for (int i = 0; i < 3; ++i)
        tensor[i][i] += trace;
    btMatrix3x3 axes;
    // Leaves the principal moments on the tensor's diagonal and writes the matching rotation to
    // axes. Together with the centre that forms the frame in which the inertia is diagonal.
    tensor.diagonalize(axes, btScalar(1e-5), 20);
    principal = btTransform(axes, centre);
    inertia.setValue(tensor[0][0], tensor[1][1], tensor[2][2]);
}

// Builds one shape and appends its leaf only on success. On false, into may still own shapes or
// meshes made on the way; BuildShape clears them with Reset.
bool BuildOne(ShapeDesc const& shape, f32 density, BuiltShape& into, btTransform const& local)
{
    ShapeLeaf leaf;
    leaf.local = local;
    bool const scaled = shape.scale.x != 1.0f || shape.scale.y != 1.0f || shape.scale.z != 1.0f;
    if (!IsFinite(shape.scale))
        return false;
    switch (shape.kind)
    {
    case ShapeKind::Box:
    {
        core::Float3 const h = shape.halfExtents;
        f32 const m = btMin(h.x, btMin(h.y, h.z));
        if (!SizePositive(m) || !IsFinite(h))
            return false;
        auto* box = Own(into, new btBoxShape(ToBt(h)));
        // The box shape takes its margin out of its half extents, so the margin must stay below
        // the smallest one. Half extents of 0.02 give a margin of 0.01, and 1.0 gives the cap of
        // 0.05.
        box->setMargin(btMin(0.5f * m, 0.05f));
        leaf.kind = LeafKind::Box;
        leaf.halfExtents = ToBt(h);
        leaf.volume = 8.0f * h.x * h.y * h.z;
        // The mean of x squared over a box is hx squared over 3, and likewise for the other axes.
        // Like the other second moments it is per unit volume and unscaled.
        leaf.secondMoment = btMatrix3x3(h.x * h.x / 3.0f, 0, 0, 0, h.y * h.y / 3.0f, 0, 0, 0, h.z * h.z / 3.0f);
        leaf.shape = box;
        break;
    }
    case ShapeKind::Sphere:
    {
        // Sizes that are not positive numbers would put NaN into the broad phase.
        if (!SizePositive(shape.radius))
            return false;
        leaf.kind = LeafKind::Sphere;
        leaf.radius = shape.radius;
        leaf.volume = 4.0f / 3.0f * kPi * shape.radius * shape.radius * shape.radius;
        f32 const fifth = shape.radius * shape.radius / 5.0f;
        leaf.secondMoment = btMatrix3x3(fifth, 0, 0, 0, fifth, 0, 0, 0, fifth);
        leaf.shape = Own(into, new btSphereShape(shape.radius));
        break;
    }
    case ShapeKind::Capsule:
    {
        if (!SizePositive(shape.radius) || !Finite(shape.halfHeight) || shape.halfHeight < 0.0f)
            return false;
        leaf.kind = LeafKind::Capsule;
        leaf.radius = shape.radius;
        leaf.halfHeight = shape.halfHeight;
        f32 const r = shape.radius, h = shape.halfHeight;
        f32 const cylinder = kPi * r * r * 2.0f * h, ball = 4.0f / 3.0f * kPi * r * r * r;
        leaf.volume = cylinder + ball;
        // The library weighs a capsule as its bounding box. The cylinder and
        // the two half balls, these moved out along y by h from their flat
        // faces (their centroids sit 3r/8 beyond).
        f32 const across = (cylinder * r * r / 4.0f + ball * r * r / 5.0f) / leaf.volume;
        f32 const along = (cylinder * h * h / 3.0f + ball * (r * r / 5.0f + h * h + 0.75f * h * r)) / leaf.volume;
        leaf.secondMoment = btMatrix3x3(across, 0, 0, 0, along, 0, 0, 0, across);
        // The library's capsule takes the full height of the cylinder between the two cap centres,
        // not half of it.
        leaf.shape = Own(into, new btCapsuleShape(r, 2.0f * h));
        break;
    }
    case ShapeKind::Cooked:
        if (!RestoreBlob(shape.blob, density, leaf, into))
            return false;
        break;
    case ShapeKind::Plane:
    {
        f32 const length = core::Length(shape.planeNormal);
        if (!IsFinite(shape.planeNormal) || !(length > 1e-12f) || !Finite(shape.planeConstant) ||
            !SizePositive(shape.planeHalfExtent))
            return false;
        btVector3 const normal = ToBt(shape.planeNormal / length);
        leaf.kind = LeafKind::Plane;
        // For a plane the leaf's fields are used differently: halfExtents holds the unit normal
        // and radius the plane constant. LeafTriangles reads them back that way.
        leaf.halfExtents = normal;
        leaf.radius = shape.planeConstant;
        leaf.planeHalfExtent = shape.planeHalfExtent;
        // A slab whose top face is the square the static geometry hands to
        // navigation (same centre and axes), so that bodies past its edge
        // fall. A metre deep: a thin slab lets fast bodies pass in one step.
        btVector3 u, v;
        btPlaneSpace1(normal, u, v);
        btScalar const extent = shape.planeHalfExtent;
        // The columns are v, normal and u, so the box's y axis follows the normal. This order
        // keeps it a right-handed rotation, because v cross normal is u.
        btMatrix3x3 const axes(v.x(), normal.x(), u.x(), v.y(), normal.y(), u.y(), v.z(), normal.z(), u.z());
        // Plane points satisfy normal . p + constant = 0, so a constant of -2 with an upward
        // normal puts the top at y = 2.
        btVector3 const top = normal * -shape.planeConstant;
        auto* slab = Own(into, new btBoxShape(btVector3(extent, kPlaneSlabHalfDepth, extent)));
        slab->setMargin(btMin(0.5f * btMin(extent, kPlaneSlabHalfDepth), 0.05f));
        auto* plane = Own(into, new btCompoundShape(false, 1));
        // The slab is sunk by its half depth along the normal, which brings its upper face onto
        // the plane.
        plane->addChildShape(btTransform(axes, top - normal * kPlaneSlabHalfDepth), slab);
        leaf.shape = plane;
        break;
    }
    case ShapeKind::Heightfield:
    {
        // sampleCount² in 64 bits: 65536² wraps a 32-bit count to 0.
        u64 const needed = u64(shape.sampleCount) * u64(shape.sampleCount);
        // At least 2 samples per side are needed for one cell. The upper limit lets through 46340
        // per side, whose square is just below 2^31.
        if (shape.sampleCount < 2 || u64(shape.heights.Size()) < needed || !Finite(shape.size.x) ||
            !Finite(shape.size.y) || needed > (u64(1) << 31))
            return false;
        leaf.kind = LeafKind::Heightfield;
        leaf.shape = Own(into, new HeightfieldShape(shape.heights, shape.sampleCount, shape.size));
        break;
    }
    default:
        return false;
    }
    bool const convex = leaf.kind == LeafKind::Box || leaf.kind == LeafKind::Sphere || leaf.kind == LeafKind::Capsule;
    // Cooked hulls are left out because RestoreHull has already picked their density, perhaps from
    // the blob.
    if (convex)
        leaf.density = density > 0.0f ? density : 1000.0f;
    if (scaled)
    {
        leaf.scale = ToBt(shape.scale);
        // A mesh is scaled by a wrapper around the built shape instead of by scaling the shape
        // itself. The wrapper is owned after the mesh shape and so deleted before it, and it is a
        // concave shape too, which LeafTriangles relies on.
        if (leaf.kind == LeafKind::Mesh)
            leaf.shape = Own(into, new btScaledBvhTriangleMeshShape(static_cast<btBvhTriangleMeshShape*>(leaf.shape),
                                                                   leaf.scale));
        else
            leaf.shape->setLocalScaling(leaf.scale);
    }
    into.leaves.PushBack(std::move(leaf));
    return true;
}

// Builds all shapes of a body or none: one bad shape leaves the result empty, with a null root. An
// empty list of shapes gives the same.
BuiltShape BuildShape(BodyDesc const& desc)
{
    BuiltShape built;
    if (desc.shapes.IsEmpty())
        return built;
    ShapeDesc const& first = desc.shapes[0];
    // A single shape at the origin without rotation becomes the root itself and needs no compound.
    // A NaN in the offset compares unequal to 0 and so goes on to the compound path, where it is
    // refused.
    if (desc.shapes.Size() == 1 && first.offset.x == 0.0f && first.offset.y == 0.0f && first.offset.z == 0.0f &&
        first.rotation.x == 0.0f && first.rotation.y == 0.0f && first.rotation.z == 0.0f)
    {
        if (BuildOne(first, desc.density, built, btTransform::getIdentity()))
            built.root = built.leaves[0].shape;
        else
            built.Reset();
        return built;
    }
    auto* compound = new btCompoundShape(true, int(desc.shapes.Size()));
    for (ShapeDesc const& shape : desc.shapes)
    {
        if (!IsFinite(shape.offset))
        {
            // The compound is not owned until the end, so Reset would not free it and each failing
            // path deletes it by hand.
            delete compound;
            built.Reset();
            return built;
        }
        btTransform const local(UnitRotation(shape.rotation), ToBt(shape.offset));
        if (!BuildOne(shape, desc.density, built, local))
        {
            delete compound;
            built.Reset();
            return built;
        }
        compound->addChildShape(local, built.leaves.Back().shape);
    }
    // Owned last, after all its children, so that Reset deletes it before them.
    built.owned.PushBack(compound);
    built.root = compound;
    return built;
}

// Appends a leaf's triangles in world space, three points each, leaving out those whose box misses
// the bounds. Convex leaves are rebuilt from their stored sizes with the scale applied here;
// meshes and height fields come from the shape, which scales them itself.
void LeafTriangles(ShapeLeaf const& leaf, btTransform const& world, btVector3 const& boundsMin,
                   btVector3 const& boundsMax, core::Array<core::Float3>& out)
{
    btVector3 const& s = leaf.scale;
    switch (leaf.kind)
    {
    case LeafKind::Box:
    {
        btVector3 const h = leaf.halfExtents * s;
        btVector3 corner[8];
        // The bits of the index pick the signs: corner 5 is binary 101, so +x, -y, +z.
        for (int i = 0; i < 8; ++i)
            corner[i] = btVector3(i & 1 ? h.x() : -h.x(), i & 2 ? h.y() : -h.y(), i & 4 ? h.z() : -h.z());
        // Two triangles per face, wound outwards.
        static int const faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                         {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
        for (auto const& f : faces)
            PushTriangle(world, corner[f[0]], corner[f[1]], corner[f[2]], boundsMin, boundsMax, out);
        break;
    }
    case LeafKind::Sphere:
        RoundTriangles(leaf.radius, 0.0f, s, world, boundsMin, boundsMax, out);
        break;
    case LeafKind::Capsule:
        RoundTriangles(leaf.radius, leaf.halfHeight, s, world, boundsMin, boundsMax, out);
        break;
    case LeafKind::Hull:
    {
        // Computed again from the cooked points because the collision hull may have been shrunk by
        // its radius.
        HullFaces const hull = ComputeHull(leaf.points.Data(), int(leaf.points.Size()), 0.0f);
        for (usize i = 0; i + 2 < hull.triangles.Size(); i += 3)
            PushTriangle(world, hull.vertices[usize(hull.triangles[i])] * s,
                         hull.vertices[usize(hull.triangles[i + 1])] * s,
                         hull.vertices[usize(hull.triangles[i + 2])] * s, boundsMin, boundsMax, out);
        break;
    }
    case LeafKind::Plane:
    {
        btVector3 const n = leaf.halfExtents;
        btVector3 u, v;
        // The same call with the same normal as in BuildOne, so the square lines up with the
        // slab's top face.
        btPlaneSpace1(n, u, v);
        btVector3 const centre = n * -leaf.radius;
        btScalar const e = leaf.planeHalfExtent;
        btVector3 const a = centre - u * e - v * e, b = centre + u * e - v * e;
        btVector3 const c = centre + u * e + v * e, d = centre - u * e + v * e;
        // Wound about the normal, like the box's faces.
        PushTriangle(world, a, b, c, boundsMin, boundsMax, out);
        PushTriangle(world, a, c, d, boundsMin, boundsMax, out);
        break;
    }
    case LeafKind::Mesh:
    case LeafKind::Heightfield:
    {
        // The box in the leaf's frame; bounds near the float range stay huge.
        btVector3 localMin, localMax;
        // With bounds this wide the transform below could overflow, so the query takes a fixed
        // huge box. The collector still tests against the real bounds.
        bool const huge = boundsMax.x() - boundsMin.x() > 1e30f || boundsMax.y() - boundsMin.y() > 1e30f ||
                          boundsMax.z() - boundsMin.z() > 1e30f;
        if (huge)
        {
            localMin = btVector3(-1e30f, -1e30f, -1e30f);
            localMax = btVector3(1e30f, 1e30f, 1e30f);
        }
        else
        {
            btTransform const inverse = world.inverse();
            btVector3 const centre = (boundsMin + boundsMax) * 0.5f;
            btVector3 const half = (boundsMax - boundsMin) * 0.5f;
            // The turned box is enclosed by an axis-aligned one and may reach further than the
            // bounds; PushTriangle drops the surplus in world space.
            btTransformAabb(centre - half, centre + half, 0.0f, inverse, localMin, localMax);
        }
        TriangleCollector collector;
        collector.world = world;
        collector.boundsMin = boundsMin;
        collector.boundsMax = boundsMax;
        collector.out = &out;
        static_cast<btConcaveShape*>(leaf.shape)->processAllTriangles(&collector, localMin, localMax);
        break;
    }
    }
}

// Stores only the hull's corners, so interior points vanish and the faces are computed again on
// load. Eight cube corners take 4 + 12 + 96 = 112 bytes. On failure out is left untouched.
bool CookConvexHull(core::Span<core::Float3 const> points, core::Array<std::byte>& out, f32 hullTolerance)
{
    (void)hullTolerance;
    if (points.Size() < 4 || points.Size() > (usize(1) << 24))
        return false;
    EnterLibrary();
    core::Array<btVector3> input;
    input.Reserve(points.Size());
    bool ok = true;
    for (core::Float3 const& p : points)
    {
        // The loop runs on after a bad point, but the hull is then not computed.
        ok = ok && IsFinite(p);
        input.PushBack(ToBt(p));
    }
    HullFaces const hull = ok ? ComputeHull(input.Data(), int(input.Size()), 0.0f) : HullFaces{};
    // RestoreHull refuses fewer than four vertices, so such a hull is not written at all.
    ok = ok && hull.vertices.Size() >= 4;
    if (ok)
    {
        BlobOut blob(out);
        WriteHeader(blob, kBlobHull);
        blob.Write<f32>(1000.0f);
        blob.Write<f32>(kMaxHullRadius);
        blob.Write<u32>(u32(hull.vertices.Size()));
        for (btVector3 const& v : hull.vertices)
        {
            blob.Write<f32>(v.x());
            blob.Write<f32>(v.y());
            blob.Write<f32>(v.z());
        }
    }
    LeaveLibrary();
    return ok;
}

// Checks everything before the first write, so a refusal leaves out unchanged. User data is
// optional: either empty, in which case zeros are stored, or one value per triangle. Four vertices
// and two triangles take 4 + 8 + 48 + 32 = 92 bytes.
bool CookTriangleMesh(core::Span<core::Float3 const> positions, core::Span<u32 const> indices,
                      core::Span<u32 const> triangleUserData, core::Array<std::byte>& out)
{
    if (positions.Size() == 0 || indices.Size() == 0 || indices.Size() % 3 != 0 ||
        (triangleUserData.Size() != 0 && triangleUserData.Size() != indices.Size() / 3) ||
        positions.Size() > 0x7FFFFFFFu || indices.Size() / 3 > 0x7FFFFFFFu)
        return false;
    // An index past the vertices would read outside them when the mesh is used.
    for (usize i = 0; i < indices.Size(); ++i)
        if (indices[i] >= positions.Size())
            return false;
    for (core::Float3 const& p : positions)
        if (!IsFinite(p))
            return false;
    EnterLibrary();
    BlobOut blob(out);
    WriteHeader(blob, kBlobMesh);
    blob.Write<u32>(u32(positions.Size()));
    blob.Write<u32>(u32(indices.Size() / 3));
    for (core::Float3 const& p : positions)
    {
        blob.Write<f32>(p.x);
        blob.Write<f32>(p.y);
        blob.Write<f32>(p.z);
    }
    for (usize i = 0; i < indices.Size(); ++i)
        blob.Write<u32>(indices[i]);
    for (usize t = 0; t < indices.Size() / 3; ++t)
        blob.Write<u32>(triangleUserData.Size() != 0 ? triangleUserData[t] : 0u);
    LeaveLibrary();
    return true;
}

// Appends the triangles of a cooked blob in its own frame. It fails when the blob cannot be
// restored or when it yields no triangle.
bool ExtractShapeTriangles(core::Span<std::byte const> blob, core::Array<core::Float3>& out)
{
    EnterLibrary();
    BuiltShape built;
    ShapeLeaf leaf;
    usize const before = out.Size();
    bool ok = RestoreBlob(blob, 0.0f, leaf, built);
    if (ok)
    {
        // Half the largest float, so that the width from -half to half is still finite. The width
        // is above 1e30, which selects the wide query in LeafTriangles.
        f32 const half = 1.7014117e38f;
        LeafTriangles(leaf, btTransform::getIdentity(), btVector3(-half, -half, -half), btVector3(half, half, half),
                      out);
        ok = out.Size() > before;
    }
    LeaveLibrary();
    return ok;
}

// Appends the triangles of all bodies that meet the bounds and returns how many bodies could not
// be built. A failed body is skipped and the others still count, so out can be filled even when
// the result is not zero.
usize AppendBodyTriangles(core::Span<BodyDesc const> bodies, core::AABB const& bounds, core::Array<core::Float3>& out)
{
    EnterLibrary();
    usize failed = 0;
    btVector3 const lo = ToBt(bounds.min), hi = ToBt(bounds.max);
    for (usize b = 0; b < bodies.Size(); ++b)
    {
        BodyDesc const& desc = bodies[b];
        BuiltShape const built = IsFinite(desc.position) ? BuildShape(desc) : BuiltShape{};
        if (!built.IsValid())
        {
            ++failed;
            continue;
        }
        btTransform const body(UnitRotation(desc.rotation), ToBt(desc.position));
        for (ShapeLeaf const& leaf : built.leaves)
        {
            // Leaf to body first, then body to world.
            btTransform const world = body * leaf.local;
            btVector3 leafMin, leafMax;
            leaf.shape->getAabb(world, leafMin, leafMax);
            // Skips a whole leaf by its box before any triangles are made. Plane leaves pass on to
            // the test per triangle.
            if (leaf.kind != LeafKind::Plane &&
                (leafMax.x() < lo.x() || leafMin.x() > hi.x() || leafMax.y() < lo.y() || leafMin.y() > hi.y() ||
                 leafMax.z() < lo.z() || leafMin.z() > hi.z()))
                continue;
            LeafTriangles(leaf, world, lo, hi, out);
        }
    }
    LeaveLibrary();
    return failed;
}

} // namespace foundation::physics
