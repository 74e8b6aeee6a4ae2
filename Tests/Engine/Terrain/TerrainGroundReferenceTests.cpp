// The walkable ground of a terrain placed in the world by a turn, an uneven
// scale and a move, on a rectangular grid of non-unit cells: every corner
// against the sample's position worked out in double from the grid's
// geometry and carried by the placement, and every sample that stands inside
// the asked box among the corners.
#include "Engine/Terrain/TerrainComponentManager.h"
#include "Engine/Terrain/TerrainSubsystem.h"
#include "Foundation/Heightfield/Heightfield.h"
#include "Foundation/Scene/Scene.h"

#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <utility>

namespace engine::terrain
{
namespace
{

namespace core = foundation::core;
namespace fscene = foundation::scene;
using foundation::heightfield::Heightfield;
using foundation::terrain::TerrainResource;

struct Placement
{
    core::Float3 position;
    float yaw;
    core::Float3 scale;
};

struct Point
{
    double x, y, z;
};

// Scale, then a turn about +Y (local +X to (cos, 0, -sin)), then the move.
Point Place(Placement const& p, Point local)
{
    double const c = std::cos(p.yaw), s = std::sin(p.yaw);
    double const x = local.x * p.scale.x, y = local.y * p.scale.y, z = local.z * p.scale.z;
    return {p.position.x + c * x + s * z, p.position.y + y, p.position.z - s * x + c * z};
}

TEST(TerrainGroundReference, CornersAreThePlacedSamplesAndCoverEverySampleInTheBox)
{
    int const size = 33;
    float const width = 48.0f, depth = 20.0f, minY = -4.0f, maxY = 12.0f;
    core::RefPtr<Heightfield> const field =
        core::MakeRef<Heightfield>(core::DefaultAllocator(), size, core::Float2{width, depth}, minY, maxY);
    for (int z = 0; z < size; ++z)
        for (int x = 0; x < size; ++x)
            field->SetSample(x, z, static_cast<core::u16>((x * 2711 + z * 977 + x * z * 13) % 65536));
    auto local = [&](int i, int j)
    {
        double const n = size - 1;
        return Point{(i / n - 0.5) * width, minY + (double(maxY) - minY) * field->GetSample(i, j) / 65535.0,
                     (j / n - 0.5) * depth};
    };

    struct Case
    {
        char const* name;
        Placement placement;
        core::AABB box;
    };
    Case const cases[] = {
        {"in place, a corner patch", {{0, 0, 0}, 0.0f, {1, 1, 1}}, {{-30, -50, -12}, {-10.2f, 50, 1.7f}}},
        {"moved", {{250, -7, -40}, 0.0f, {1, 1, 1}}, {{230, -50, -44}, {262, 50, -31}}},
        {"turned a quarter", {{0, 0, 0}, 1.5707964f, {1, 1, 1}}, {{-5, -50, -14}, {9, 50, 30}}},
        {"turned and scaled unevenly", {{10, 3, -6}, 0.6f, {2.0f, 0.5f, 1.5f}}, {{-20, -50, -30}, {25, 50, 4}}},
        {"turned back and mirrored", {{-3, 0, 8}, -2.2f, {-1.0f, 1.0f, 0.75f}}, {{-30, -50, -10}, {10, 50, 22}}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        fscene::Scene scene(core::DefaultAllocator(), u8"terrain");
        TerrainComponentManager* const manager = AddTerrainSceneManagers(scene);
        core::RefPtr<TerrainResource> const asset = core::MakeRef<TerrainResource>(core::DefaultAllocator());
        asset->heightfield.SetDirect(field);
        fscene::EntityHandle const entity = scene.CreateEntity(u8"ground");
        manager->Add(entity).terrain.SetDirect(asset);
        Placement const& p = c.placement;
        scene.SetLocalTransform(entity, core::Transform(p.position, core::Quaternion::FromAxisAngle({0, 1, 0}, p.yaw),
                                                        p.scale));

        core::Array<core::Float3> triangles;
        manager->CollectStaticGeometry(scene, c.box, 0.0f, triangles);
        ASSERT_EQ(triangles.Size() % 6, 0u);

        // Every corner is one placed sample; find which by its position.
        std::set<std::pair<int, int>> corners;
        for (core::Float3 const& v : triangles)
        {
            bool matched = false;
            for (int j = 0; j < size && !matched; ++j)
                for (int i = 0; i < size && !matched; ++i)
                {
                    Point const w = Place(p, local(i, j));
                    if (std::fabs(v.x - w.x) < 1e-3 && std::fabs(v.z - w.z) < 1e-3)
                    {
                        EXPECT_NEAR(v.y, w.y, 1e-3) << "sample " << i << ", " << j;
                        corners.insert({i, j});
                        matched = true;
                    }
                }
            EXPECT_TRUE(matched) << v.x << ", " << v.y << ", " << v.z;
        }

        int inside = 0;
        for (int j = 0; j < size; ++j)
            for (int i = 0; i < size; ++i)
            {
                Point const w = Place(p, local(i, j));
                if (w.x > c.box.min.x && w.x < c.box.max.x && w.z > c.box.min.z && w.z < c.box.max.z)
                {
                    ++inside;
                    EXPECT_TRUE(corners.count({i, j}) == 1) << "sample " << i << ", " << j << " in the box";
                }
            }
        EXPECT_GT(inside, 8);

        // Each block's two triangles face up in the terrain's own frame: the
        // placed normal points along the placed +Y (flipped by a mirror).
        double const mirror = p.scale.x * p.scale.y * p.scale.z < 0 ? -1.0 : 1.0;
        for (core::usize t = 0; t < triangles.Size(); t += 3)
        {
            core::Float3 const n =
                core::Cross(triangles[t + 1] - triangles[t], triangles[t + 2] - triangles[t]);
            EXPECT_GT(mirror * n.y, 0.0) << "triangle " << t / 3;
        }
    }
}

} // namespace
} // namespace engine::terrain
