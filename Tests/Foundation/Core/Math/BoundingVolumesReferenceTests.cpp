// Frusta, boxes and spheres against outside references: points carried
// through the view-projection in double and tested against the clip-space
// inequalities, boxes and spheres sampled point by point, corners from the
// inverse of the matrix, and enclosing spheres checked point by point.
#include "Foundation/Core/Math/BoundingVolumes.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace foundation::core
{
namespace
{

// (p, 1) * m in double.
void Clip(Float4x4 const& m, double x, double y, double z, double out[4])
{
    // Points are row vectors, so the translation sits in elements 12 to 14 and a product view *
    // projection applies the view first.
    for (int c = 0; c < 4; ++c)
        out[c] = x * m.m[c] + y * m.m[4 + c] + z * m.m[8 + c] + m.m[12 + c];
}

// How far inside the reversed-depth clip volume (-w <= x, y <= w, 0 <= z <= w)
// a point lies, relative to w: positive inside, negative outside.
double ClipMargin(Float4x4 const& m, double x, double y, double z)
{
    double c[4];
    Clip(m, x, y, z, c);
    // At w <= 0 the division below would flip or blow up the inequalities, so such points count as
    // plainly outside. The negated test also sends a NaN w here.
    if (!(c[3] > 0.0))
        return -1.0;
    double const w = c[3];
    // The smallest of the six distances decides, as one failed inequality puts the point outside.
    // Clip coordinates (0.5, 0, 0.25, 1) give 0.5, 1.5, 1, 1, 0.25 and 0.75, so the margin is
    // 0.25. Dividing by w lets one tolerance serve near and far points alike.
    return std::min({(w - c[0]) / w, (w + c[0]) / w, (w - c[1]) / w, (w + c[1]) / w, c[2] / w, (w - c[2]) / w});
}

// Gauss-Jordan with partial pivoting.
bool InvertDouble(Float4x4 const& m, double inverse[16])
{
    // Each row holds the matrix on the left and the identity on the right. Row operations that
    // turn the left half into the identity turn the right half into the inverse.
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c)
            a[r][c] = c < 4 ? m.m[4 * r + c] : (c - 4 == r ? 1.0 : 0.0);
    for (int col = 0; col < 4; ++col)
    {
        // Taking the largest remaining entry of the column keeps rounding errors small and steps
        // past zeros on the diagonal of an invertible matrix.
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        // Even the largest candidate is zero, so the matrix is singular. On this path the output
        // array is left unwritten.
        if (a[pivot][col] == 0.0)
            return false;
        std::swap(a[pivot], a[col]);
        // Copied first because the loop divides this very element too; read in place, it would
        // become 1 and leave the rest of the row unscaled.
        double const scale = a[col][col];
        for (double& v : a[col])
            v /= scale;
        for (int r = 0; r < 4; ++r)
            if (r != col)
            {
                // Also a copy: the inner loop clears a[r][col] when c reaches col, and later
                // columns still need the old factor.
                double const f = a[r][col];
                for (int c = 0; c < 8; ++c)
                    a[r][c] -= f * a[col][c];
            }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            inverse[4 * r + c] = a[r][4 + c];
    return true;
}

// A view-projection matrix with the label that failure messages print for it.
struct ViewCase
{
    char const* name;
    Float4x4 matrix;
};

// The cameras cover a wide and a tall perspective, where w varies with depth, and an orthographic
// view, where w stays 1. The last one looks almost straight down, so its up vector is -Z; +Y would
// be nearly parallel to the view direction.
std::vector<ViewCase> ViewCases()
{
    return {
        {"perspective along -z",
         Float4x4::LookAtRH({0, 0, 0}, {0, 0, -1}, {0, 1, 0}) * Float4x4::PerspectiveFovRH(1.2f, 1.5f, 0.5f, 60.0f)},
        {"perspective, turned and raised",
         Float4x4::LookAtRH({3, 8, -2}, {-5, 1, 9}, {0, 1, 0}) * Float4x4::PerspectiveFovRH(0.8f, 0.75f, 1.0f, 200.0f)},
        {"orthographic from above", Float4x4::LookAtRH({1, 30, 2}, {1, 0, 2.5f}, {0, 0, -1}) *
                                        Float4x4::OrthographicRH(40.0f, 25.0f, 2.0f, 50.0f)},
    };
}

TEST(BoundingFrustumReference, PointsAgreeWithTheClipSpaceInequalities)
{
    // A fixed seed repeats the engine's sequence on each run. How the distribution maps it to
    // floats is up to the standard library, so the points can differ between toolchains.
    std::mt19937 random(11u);
    std::uniform_real_distribution<float> coordinate(-80.0f, 80.0f);
    for (ViewCase const& view : ViewCases())
    {
        BoundingFrustum const frustum(view.matrix);
        int inside = 0;
        int outside = 0;
        for (int trial = 0; trial < 20000; ++trial)
        {
            Float3 const p(coordinate(random), coordinate(random) * 0.5f, coordinate(random));
            double const margin = ClipMargin(view.matrix, p.x, p.y, p.z);
            // Within float rounding of a plane either answer holds.
            if (std::fabs(margin) < 1e-4)
                continue;
            EXPECT_EQ(frustum.Contains(p), margin > 0.0) << view.name << " " << p.x << ", " << p.y << ", " << p.z;
            (margin > 0.0 ? inside : outside) += 1;
        }
        // Agreement means little if nearly all points fall on one side, so both outcomes must turn
        // up often enough.
        EXPECT_GT(inside, 100) << view.name;
        EXPECT_GT(outside, 100) << view.name;
    }
}

TEST(BoundingFrustumReference, CornersAreTheUnprojectedClipCorners)
{
    for (ViewCase const& view : ViewCases())
    {
        BoundingFrustum const frustum(view.matrix);
        double inverse[16];
        // A fatal assertion, since the corners below would otherwise be computed from an unset
        // inverse.
        ASSERT_TRUE(InvertDouble(view.matrix, inverse));
        // Depth 1 is the near plane, x -1 the left side and y +1 the top.
        struct Corner
        {
            // Position in Corners(), taken from the named constants so that the check does not
            // depend on the order of this table.
            int index;
            double x, y, z;
        };
        Corner const corners[8] = {
            {BoundingFrustum::kNearLeftTop, -1, 1, 1},     {BoundingFrustum::kNearRightTop, 1, 1, 1},
            {BoundingFrustum::kNearRightBottom, 1, -1, 1}, {BoundingFrustum::kNearLeftBottom, -1, -1, 1},
            {BoundingFrustum::kFarLeftTop, -1, 1, 0},      {BoundingFrustum::kFarRightTop, 1, 1, 0},
            {BoundingFrustum::kFarRightBottom, 1, -1, 0},  {BoundingFrustum::kFarLeftBottom, -1, -1, 0}};
        for (Corner const& corner : corners)
        {
            // The clip corner with w = 1 goes through the inverse as a row vector. The result is
            // homogeneous, so its first three components are positions only after division by
            // world[3].
            double world[4];
            for (int c = 0; c < 4; ++c)
                world[c] =
                    corner.x * inverse[c] + corner.y * inverse[4 + c] + corner.z * inverse[8 + c] + inverse[12 + c];
            Float3 const got = frustum.Corners()[corner.index];
            // The tolerance grows with the distance from the origin, as float error does, and the
            // added 1 keeps it above zero there. A corner at (100, 50, 49) gives a scale of 200
            // and a tolerance of 0.02.
            double const scale =
                std::fabs(world[0] / world[3]) + std::fabs(world[1] / world[3]) + std::fabs(world[2] / world[3]) + 1.0;
            EXPECT_NEAR(got.x, world[0] / world[3], 1e-4 * scale) << view.name << " corner " << corner.index;
            EXPECT_NEAR(got.y, world[1] / world[3], 1e-4 * scale) << view.name << " corner " << corner.index;
            EXPECT_NEAR(got.z, world[2] / world[3], 1e-4 * scale) << view.name << " corner " << corner.index;
        }
    }
}

TEST(BoundingFrustumReference, BoxesAndSpheresAgreeWithTheirSampledPoints)
{
    std::mt19937 random(23u);
    std::uniform_real_distribution<float> coordinate(-60.0f, 60.0f);
    std::uniform_real_distribution<float> size(0.1f, 20.0f);
    for (ViewCase const& view : ViewCases())
    {
        BoundingFrustum const frustum(view.matrix);
        // Indexed by the Containment value, so the enumerators have to stay within 0 to 2.
        int counts[3] = {};
        for (int trial = 0; trial < 1500; ++trial)
        {
            Float3 const centre(coordinate(random), coordinate(random) * 0.5f, coordinate(random));
            Float3 const half(size(random), size(random), size(random));
            AABB const box(centre - half, centre + half);
            // Inside when every corner is (the volume is convex), touched when
            // any of a grid of its points is.
            double fewest = 1e30;
            double most = -1e30;
            // Eight steps per axis give 9 * 9 * 9 = 729 points, both end faces included.
            int const n = 8;
            for (int i = 0; i <= n; ++i)
                for (int j = 0; j <= n; ++j)
                    for (int k = 0; k <= n; ++k)
                    {
                        // The float product comes first, so i / n is never an integer division,
                        // which would drop every point but those on the end faces.
                        double const margin = ClipMargin(view.matrix, box.min.x + (box.max.x - box.min.x) * i / n,
                                                         box.min.y + (box.max.y - box.min.y) * j / n,
                                                         box.min.z + (box.max.z - box.min.z) * k / n);
                        // From 0 to n only 0 and n are divisible by n, which picks out the eight
                        // corners.
                        bool const corner = (i % n == 0) && (j % n == 0) && (k % n == 0);
                        if (corner)
                            fewest = std::min(fewest, margin);
                        most = std::max(most, margin);
                    }
            Containment const got = Contains(frustum, box);
            counts[int(got)] += 1;
            // One inside sample proves an overlap. The reverse is not asserted, because the grid
            // can step over a thin one.
            if (most > 1e-4)
            {
                EXPECT_NE(got, Containment::Outside) << view.name << " trial " << trial << ": a point is inside";
            }
            if (fewest > 1e-4)
            {
                EXPECT_EQ(got, Containment::Inside) << view.name << " trial " << trial << ": every corner is inside";
            }
            // Checks the claim the other way round: a box reported Inside may have no corner
            // beyond the tolerance.
            if (got == Containment::Inside)
            {
                EXPECT_GT(fewest, -1e-4) << view.name << " trial " << trial << ": a corner is outside";
            }

            // The sphere through the box's corners, sampled on its surface.
            BoundingSphere const sphere(centre, Length(half));
            Containment const round = Contains(frustum, sphere);
            // The centre belongs to the sphere as well, and seeds both extremes before the surface
            // is sampled.
            double sphereMost = ClipMargin(view.matrix, centre.x, centre.y, centre.z);
            double sphereFewest = sphereMost;
            for (int s = 0; s < 400; ++s)
            {
                // A spiral of points over the sphere.
                double const zc = 1.0 - 2.0 * (s + 0.5) / 400.0;
                // The half step keeps zc within 0.9975 of zero, so the root is taken of a positive
                // number. Equal steps in zc cut bands of equal area, which stops the samples from
                // crowding at the poles.
                double const r = std::sqrt(1.0 - zc * zc);
                double const phi = s * 2.399963229728653;
                double const margin =
                    ClipMargin(view.matrix, centre.x + sphere.radius * r * std::cos(phi),
                               centre.y + sphere.radius * r * std::sin(phi), centre.z + sphere.radius * zc);
                sphereMost = std::max(sphereMost, margin);
                sphereFewest = std::min(sphereFewest, margin);
            }
            if (sphereMost > 1e-4)
            {
                EXPECT_NE(round, Containment::Outside)
                    << view.name << " trial " << trial << ": a sphere point is inside";
            }
            // Only this direction is checked for Inside: with every sample inside, a small cap
            // between samples could still stick out.
            if (round == Containment::Inside)
            {
                EXPECT_GT(sphereFewest, -1e-4) << view.name << " trial " << trial << ": a sphere point is outside";
            }
        }
        // Outside and Intersecting must both occur often; no minimum is set for Inside.
        EXPECT_GT(counts[int(Containment::Outside)], 50) << view.name;
        EXPECT_GT(counts[int(Containment::Intersecting)], 50) << view.name;
    }
}

TEST(BoundingSphereReference, EnclosingSpheresHoldEveryPoint)
{
    std::mt19937 random(5u);
    std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
    std::uniform_real_distribution<float> radius(0.0f, 30.0f);
    for (int trial = 0; trial < 300; ++trial)
    {
        // Sizes run from 1 to 40, so single points, whose sphere has radius 0, come up as well.
        std::vector<Float3> points(1 + trial % 40);
        for (Float3& p : points)
            p = {coordinate(random), coordinate(random) * 0.1f, coordinate(random)};
        BoundingSphere const sphere = BoundingSphere::FromPoints({points.data(), points.size()});
        // The relative slack covers large spheres and the absolute part those of radius 0, where
        // the relative part vanishes.
        for (Float3 const& p : points)
            EXPECT_LE(Distance(sphere.center, p), sphere.radius * (1.0f + 1e-5f) + 1e-4f) << trial;

        // Merge holds both spheres, and is the smallest that does when
        // neither holds the other: its diameter spans both along their axis.
        BoundingSphere const a(points[0], radius(random));
        BoundingSphere const b(Float3(coordinate(random), coordinate(random), coordinate(random)), radius(random));
        BoundingSphere const merged = BoundingSphere::Merge(a, b);
        double const between = Distance(a.center, b.center);
        // A sphere lies within another when the centre distance plus its own radius does not
        // exceed the other's radius.
        for (BoundingSphere const& s : {a, b})
            EXPECT_LE(Distance(merged.center, s.center) + s.radius, merged.radius * (1.0 + 1e-5) + 1e-3) << trial;
        // Containment is tested first, because the half-span formula holds only when neither
        // sphere swallows the other. Centres 10 apart with radii 1 and 3 give (10 + 1 + 3) / 2 =
        // 7; centres 5 apart with radii 2 and 20 give 20, since 5 + 2 <= 20.
        double const smallest = between + a.radius <= b.radius   ? b.radius
                                : between + b.radius <= a.radius ? a.radius
                                                                 : (between + a.radius + b.radius) * 0.5;
        EXPECT_NEAR(merged.radius, smallest, 1e-4 * (smallest + 1.0)) << trial;

        // Expand reaches the point and keeps the old sphere inside.
        BoundingSphere grown = a;
        Float3 const p(coordinate(random), coordinate(random), coordinate(random));
        grown.Expand(p);
        EXPECT_LE(Distance(grown.center, p), grown.radius * (1.0f + 1e-5f) + 1e-3f) << trial;
        // Expanding a copy leaves a as it was, so the grown sphere can be measured against it.
        EXPECT_LE(Distance(grown.center, a.center) + a.radius, grown.radius * (1.0f + 1e-5f) + 1e-3f) << trial;
    }
}

} // namespace
} // namespace foundation::core
