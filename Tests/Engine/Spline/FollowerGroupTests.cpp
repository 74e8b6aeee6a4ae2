// Many followers placed in one update land bit for bit where each would land
// on its own: a scene of one follower (with the followers that hold its
// spline) is the reference, over curves closed and open, straight,
// vertical and of no length, under a turned and scaled spline entity, with
// followers that reverse, stop at an end, do not align, pause, sleep, or
// hold the spline they follow.
#include "Foundation/Core/Math/Quaternion.h"
#include "Foundation/Core/Math/Transform.h"
#include "Support/SplineScene.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace engine::spline::testing
{
namespace
{

using core::Float3;
using foundation::spline::SplinePoint;

enum class Curve
{
    Loop,
    Line,
    Vertical,
    Point,
};

enum class Holder
{
    // The spline entity hangs under a root that no follower is.
    None,
    // This follower's entity is the spline's parent.
    Parent,
    // This follower's entity is the spline entity itself.
    Itself,
};

struct FollowerCase
{
    Curve curve;
    float speed;
    float distance;
    bool loop = true;
    bool align = true;
    bool playing = true;
    bool active = true;
    Holder holder = Holder::None;
};

void ShapeCurve(SplineComponent& spline, Curve curve)
{
    spline.curve.Points().Clear();
    switch (curve)
    {
    case Curve::Loop:
        for (int i = 0; i < 8; ++i)
        {
            float const angle = float(i) * core::kTwoPi / 8.0f;
            spline.curve.Points().PushBack(
                SplinePoint{{6.0f * core::Cos(angle), 0.7f * float(i % 3), 4.0f * core::Sin(angle)}, {}, {}, 0});
        }
        spline.curve.SetClosed(true);
        break;
    case Curve::Line:
        spline.curve.Points().PushBack(SplinePoint{{-2, 0, 1}, {}, {}, 0});
        spline.curve.Points().PushBack(SplinePoint{{3, 1, -2}, {}, {}, 0});
        break;
    case Curve::Vertical:
        spline.curve.Points().PushBack(SplinePoint{{1, 0, 1}, {}, {}, 0});
        spline.curve.Points().PushBack(SplinePoint{{1, 5, 1}, {}, {}, 0});
        break;
    case Curve::Point:
        spline.curve.Points().PushBack(SplinePoint{{2, 2, 2}, {}, {}, 0});
        spline.curve.Points().PushBack(SplinePoint{{2, 2, 2}, {}, {}, 0});
        break;
    }
    spline.curve.UpdateAutoHandles();
    spline.curve.RebuildArcLength();
}

// One spline entity per curve, under a turned, scaled and moved parent, and
// the followers of `cases` in their order; holders are parented as they say.
struct FollowerWorld
{
    std::unique_ptr<Scene> scene = MakeSplineScene();
    std::vector<EntityHandle> runners;

    explicit FollowerWorld(std::vector<FollowerCase> const& cases)
    {
        EntityHandle splines[4];
        for (int c = 0; c < 4; ++c)
        {
            EntityHandle const root = scene->CreateEntity(u8"Root");
            core::Transform placed;
            placed.position = {1.0f + float(c), -2.0f, 0.5f};
            placed.rotation = core::Quaternion::FromAxisAngle(core::Normalized(Float3{0.3f, 1.0f, -0.2f}), 0.7f);
            placed.scale = {1.5f, 0.75f, 2.0f};
            scene->SetLocalTransform(root, placed);
            splines[c] = scene->CreateEntity(u8"Track");
            scene->SetParent(splines[c], root);
            ShapeCurve(ManagerOf<SplineComponentManager>(*scene).Add(splines[c]), Curve(c));
        }
        for (FollowerCase const& c : cases)
        {
            EntityHandle const spline = splines[int(c.curve)];
            EntityHandle runner;
            if (c.holder == Holder::Itself)
            {
                runner = spline;
            }
            else
            {
                runner = scene->CreateEntity(u8"Runner");
                if (c.holder == Holder::Parent)
                    scene->SetParent(spline, runner);
            }
            PathFollowComponent& follower = ManagerOf<PathFollowComponentManager>(*scene).Add(runner);
            follower.spline = fscene::EntityRef(scene->GetEntityId(spline));
            follower.speed = c.speed;
            follower.distance = c.distance;
            follower.loop = c.loop;
            follower.alignToTangent = c.align;
            follower.playing = c.playing;
            if (!c.active)
                scene->SetActive(runner, false);
            runners.push_back(runner);
        }
    }
};

bool SameBits(core::Transform const& a, core::Transform const& b)
{
    float const left[7] = {a.position.x, a.position.y, a.position.z, a.rotation.x,
                           a.rotation.y, a.rotation.z, a.rotation.w};
    float const right[7] = {b.position.x, b.position.y, b.position.z, b.rotation.x,
                            b.rotation.y, b.rotation.z, b.rotation.w};
    return std::memcmp(left, right, sizeof left) == 0;
}

TEST(FollowerGroups, ManyFollowersLandBitForBitWhereEachAloneWould)
{
    std::vector<FollowerCase> cases;
    float const speeds[] = {1.0f, 3.5f, -2.0f, 0.25f, 7.0f, -0.5f};
    // Long runs on the loop, so that whole groups of four form.
    for (int i = 0; i < 23; ++i)
        cases.push_back({Curve::Loop, speeds[i % 6], 0.9f * float(i)});
    // Open lines: travelling on, reversing past the start, stopping at the
    // end, not aligning; and four in a row on the vertical line.
    cases.push_back({Curve::Line, 2.0f, 1.0f});
    cases.push_back({Curve::Line, -3.0f, 0.5f, false});
    cases.push_back({Curve::Line, 4.0f, 5.5f, false});
    cases.push_back({Curve::Line, 1.0f, 2.0f, true, false});
    cases.push_back({Curve::Line, -1.5f, 3.0f});
    for (int i = 0; i < 4; ++i)
        cases.push_back({Curve::Vertical, 0.5f + float(i), float(i)});
    // Loops again, broken up by a paused, a sleeping and a non-aligning one
    // and by one on a curve of no length.
    for (int i = 0; i < 10; ++i)
    {
        FollowerCase c{Curve::Loop, speeds[(i + 2) % 6], 2.0f + float(i)};
        c.playing = i != 3;
        c.active = i != 6;
        c.align = i != 8;
        cases.push_back(c);
        if (i == 4)
            cases.push_back({Curve::Point, 1.0f, 0.0f});
    }
    // Holders of the loop's spline amid followers of it: the ones after them
    // see the curve where the holders moved it.
    FollowerCase parent{Curve::Loop, 1.0f, 4.0f};
    parent.holder = Holder::Parent;
    FollowerCase itself{Curve::Loop, -2.0f, 8.0f};
    itself.holder = Holder::Itself;
    cases.push_back({Curve::Loop, 2.0f, 1.0f});
    cases.push_back(parent);
    for (int i = 0; i < 5; ++i)
        cases.push_back({Curve::Loop, speeds[i], 3.0f * float(i)});
    cases.push_back(itself);
    for (int i = 0; i < 6; ++i)
        cases.push_back({Curve::Loop, speeds[5 - i], 1.0f + 2.0f * float(i)});

    FollowerWorld together(cases);
    // Each alone with the holders of its curve, in the same order.
    std::vector<std::unique_ptr<FollowerWorld>> alone;
    std::vector<std::size_t> aloneIndex;
    for (std::size_t k = 0; k < cases.size(); ++k)
    {
        std::vector<FollowerCase> own;
        for (std::size_t j = 0; j < cases.size(); ++j)
            if (j == k || (cases[j].holder != Holder::None && cases[j].curve == cases[k].curve))
            {
                if (j == k)
                    aloneIndex.push_back(own.size());
                own.push_back(cases[j]);
            }
        alone.push_back(std::make_unique<FollowerWorld>(own));
    }
    for (int frame = 0; frame < 4; ++frame)
    {
        together.scene->Update(0.3f);
        for (std::unique_ptr<FollowerWorld> const& world : alone)
            world->scene->Update(0.3f);
        for (std::size_t k = 0; k < cases.size(); ++k)
        {
            core::Transform const got = together.scene->GetLocalTransform(together.runners[k]);
            core::Transform const want = alone[k]->scene->GetLocalTransform(alone[k]->runners[aloneIndex[k]]);
            EXPECT_TRUE(SameBits(got, want))
                << "follower " << k << " frame " << frame << ": (" << got.position.x << ", " << got.position.y
                << ", " << got.position.z << ") (" << got.rotation.x << ", " << got.rotation.y << ", "
                << got.rotation.z << ", " << got.rotation.w << ") against (" << want.position.x << ", "
                << want.position.y << ", " << want.position.z << ") (" << want.rotation.x << ", "
                << want.rotation.y << ", " << want.rotation.z << ", " << want.rotation.w << ")";
        }
    }
    // The followers did move and turn: the comparison is not between
    // untouched transforms.
    core::Transform const first = together.scene->GetLocalTransform(together.runners[0]);
    EXPECT_FALSE(first.position.x == 0.0f && first.position.z == 0.0f);
    EXPECT_FALSE(first.rotation == core::Quaternion::Identity);
}

} // namespace
} // namespace engine::spline::testing
