// The two-bone, aim and foot components on a rig: which bone lists resolve
// and with which text, where their targets come from, the aim's limits and
// hold-off, and the foot probes' grounds, plants, pelvis and reuse.
#include "Foundation/Core/Math/Transform.h"
#include "Support/IkWorld.h"
#include "Support/LogCapture.h"

#include <array>
#include <gtest/gtest.h>

namespace engine::animation::testing
{
namespace
{

using foundation::testing::LogCapture;

// Gives the latest warning, or an empty text if there was none. The check is needed because back()
// on an empty vector is undefined.
std::string IkComponentReason(LogCapture const& log)
{
    std::vector<std::string> const lines = log.Messages(core::LogLevel::Warning, "Animation");
    return lines.empty() ? std::string() : lines.back();
}

// Resolves one chain per row in a fresh world. The bones must run downward from start to mid,
// while the end may lie below the mid or outside the chain altogether.
TEST(TwoBoneIk, WhichChainsResolve)
{
    struct Case
    {
        char const* start;
        char const* mid;
        char const* end;
        IkStatus status;
        // Looked for as a part of the warning, not compared whole. An empty text is found in any
        // string, so the running rows are decided by their status.
        char const* reason;
    };
    char const* const notAChain = "are not a chain (the mid below the start, the end below the mid or apart from the "
                                  "chain)";
    // 'Hand' is accepted as an end apart from the chain, and Hips, Foot, Toe shows that bones may
    // be skipped between the joints. Repeating a bone or reversing the order is refused, and an
    // empty name counts as a missing bone.
    Case const cases[] = {
        {"Thigh", "Knee", "Foot", IkStatus::Running, ""},
        {"Knee", "Thigh", "Foot", IkStatus::BadChain, notAChain},
        {"Thigh", "Knee", "Hand", IkStatus::Running, ""},
        {"Thigh", "Knee", "Thigh", IkStatus::BadChain, notAChain},
        {"Thigh", "Knee", "Knee", IkStatus::BadChain, notAChain},
        {"Thigh", "Knee", "Side", IkStatus::BadChain, notAChain},
        {"Knee", "Foot", "Thigh", IkStatus::BadChain, notAChain},
        {"Hips", "Foot", "Toe", IkStatus::Running, ""},
        {"Thigh", "Knee", "", IkStatus::MissingBone, "no bone named '' in its animator's skeleton"},
        {"Thigh", "Knee", "Heel", IkStatus::MissingBone, "no bone named 'Heel' in its animator's skeleton"},
    };
    for (Case const& row : cases)
    {
        IkWorld world;
        TwoBoneIkComponent& leg = world.Leg(world.body, row.start, row.mid, row.end);
        LogCapture log;
        // The first step comes before the animator has its player; the second can resolve the
        // bones.
        world.Run(2);
        std::string const what = std::string(row.start) + "," + row.mid + "," + row.end;
        EXPECT_EQ(leg.runtime.status, row.status) << what;
        EXPECT_NE(IkComponentReason(log).find(row.reason), std::string::npos) << what << ": " << IkComponentReason(log);
        if (row.status == IkStatus::Running)
        {
            // Compares bone indices, so a chain that resolved to some other bone would fail even
            // though it runs.
            EXPECT_EQ(leg.runtime.modifier->chain.end, world.Bone(row.end)) << what;
        }
    }
}

// Walks through the sources of a target in turn: the component's own entity, the point set by
// script, then a target entity, whose rotation the foot also takes on.
TEST(TwoBoneIk, TheTargetIsTheEntityThenTheScriptPointAndMatchRotationFollowsIt)
{
    IkWorld world;
    // Moving the body one unit along X makes world and model space differ, so a target that isn't
    // brought into the model's space would miss.
    world.scene->SetLocalPosition(world.body, {1, 0, 0});
    EntityHandle const handle = world.scene->CreateEntity(core::Guid(5, 5), u8"handle");
    // A quarter turn about Y, which takes the forward axis +Z to +X. The foot's rotation is
    // checked against that below.
    world.scene->SetLocalTransform(handle, core::Transform({1, 0.3f, 0.4f},
                                                           core::Quaternion::FromAxisAngle({0, 1, 0}, 1.5707964f),
                                                           {1, 1, 1}));
    TwoBoneIkComponent& leg = world.Leg(world.body);
    world.Run(2);
    // Nil and no script point: the entity itself, (1, 0, 0), one unit from the hip: out of reach.
    EXPECT_EQ(leg.runtime.targetWorld, (core::Float3{1, 0, 0}));
    EXPECT_FALSE(leg.runtime.modifier->result.reached);
    // Given in world space. With the body at (1, 0, 0) it becomes (0, 0.3, 0.4) in the model, the
    // point the foot is measured against.
    SetIkTarget(*world.scene, world.body, {1, 0.3f, 0.4f});
    world.Run(1);
    EXPECT_TRUE(leg.runtime.modifier->result.reached);
    // The length of both leg segments, measured in the solved pose. It scales the tolerance, so
    // the foot may miss by a thousandth of the leg.
    float const length = core::Distance(world.Model("Thigh"), world.Model("Knee")) + core::Distance(world.Model("Knee"), world.Model("Foot"));
    EXPECT_LE(core::Distance(world.Model("Foot"), {0, 0.3f, 0.4f}), 0.001f * length);
    // The point stays while the target is nil.
    world.Run(1);
    EXPECT_EQ(leg.runtime.targetWorld, (core::Float3{1, 0.3f, 0.4f}));
    // The script point is still set, and the target entity has to win over it. Both are at the
    // same place, so what changes for the foot is its rotation.
    leg.target = fscene::EntityRef(core::Guid(5, 5));
    leg.matchRotation = true;
    world.Run(1);
    core::Float3 translation;
    core::Quaternion rotation;
    core::Float3 scale;
    // The body isn't rotated, so the foot's rotation in the model can be compared directly with
    // the target's rotation in the world.
    core::Decompose(world.Stack().Model().At(world.Bone("Foot")), translation, rotation, scale);
    core::Float3 const forward = core::RotateVector(rotation, {0, 0, 1});
    // Forward after a quarter turn about Y is (sin 90, 0, cos 90), which is (1, 0, 0).
    EXPECT_NEAR(forward.x, 1.0f, 1e-4f);
    EXPECT_NEAR(forward.z, 0.0f, 1e-4f);
    // Matching the rotation must not push the foot off the target.
    EXPECT_LE(core::Distance(translation, {0, 0.3f, 0.4f}), 0.001f * length);
}

// An entity kept in centimetres (scaled by 0.01 or less) is far from
// singular: a world target s from the hips takes the foot a model unit away.
TEST(TwoBoneIk, AnEntityKeptInCentimetresMeetsItsWorldTarget)
{
    // The determinant of such a scale is s cubed: 0.000001 for 0.01 and 0.000000125 for 0.005. A
    // fixed small threshold on it would take these entities for singular.
    for (float const s : {0.01f, 0.005f})
    {
        IkWorld world;
        world.scene->SetLocalTransform(world.body, core::Transform({1, 0, 0}, core::Quaternion::Identity, {s, s, s}));
        TwoBoneIkComponent& leg = world.Leg(world.body);
        // Undoing the body's offset and scale gives (0, 0.3, 0.4) in the model for either size.
        // For 0.01 the world point is (1, 0.003, 0.004).
        SetIkTarget(*world.scene, world.body, {1, 0.3f * s, 0.4f * s});
        world.Run(2);
        EXPECT_TRUE(leg.runtime.modifier->result.reached) << s;
        float const length = core::Distance(world.Model("Thigh"), world.Model("Knee")) +
                             core::Distance(world.Model("Knee"), world.Model("Foot"));
        EXPECT_LE(core::Distance(world.Model("Foot"), {0, 0.3f, 0.4f}), 0.001f * length) << s;
    }
}

struct AimCase
{
    // A null entry stands for the spine bone with the same index, which lets the long lists be
    // written before the bone names exist.
    std::vector<char const*> bones;
    IkStatus status;
    // The warning's text after its common beginning. An empty one marks a row that must run.
    std::string reason;
};

// Checks the limit of 16 bones from both sides and the rule that each listed bone lies below the
// one before it, on a spine of 16 bones in a line.
TEST(AimIk, WhichChainsResolve)
{
    std::vector<char const*> sixteen(16, "Spine0");
    std::vector<char const*> seventeen(17, "Spine0");
    // Replaces the first 16 entries of both lists by null. The 17th entry of the longer list keeps
    // its name, and that list is refused for its length.
    for (int i = 0; i < 16; ++i)
        sixteen[std::size_t(i)] = seventeen[std::size_t(i)] = nullptr;
    // Bones may be left out between two entries, as in Spine0, Spine4, Spine15. The same bone
    // twice is refused, because a bone isn't below itself.
    AimCase const cases[] = {
        {{}, IkStatus::BadChain, "an aim takes 1 to 16 bones, it lists 0"},
        {seventeen, IkStatus::BadChain, "an aim takes 1 to 16 bones, it lists 17"},
        {sixteen, IkStatus::Running, ""},
        {{"Spine3"}, IkStatus::Running, ""},
        {{"Spine3", "Spine2"}, IkStatus::BadChain, "'Spine2' is not below 'Spine3'"},
        {{"Spine1", "Spine1"}, IkStatus::BadChain, "'Spine1' is not below 'Spine1'"},
        {{"Spine0", "Spine4", "Spine15"}, IkStatus::Running, ""},
        {{"Spine0", "Neck"}, IkStatus::MissingBone, "no bone named 'Neck' in its animator's skeleton"},
    };
    std::vector<RigBone> spine;
    std::vector<std::string> names;
    // All the names are made before a pointer to any is taken. Adding to the vector later could
    // move the strings and leave the rig with dangling pointers.
    for (int i = 0; i < 16; ++i)
        names.push_back("Spine" + std::to_string(i));
    // Each bone's parent is the one before it. For the first, i - 1 gives -1, which marks the
    // root; it sits at the origin and the others 0.2 above their parents.
    for (int i = 0; i < 16; ++i)
        spine.push_back({names[std::size_t(i)].c_str(), i - 1, {0, i == 0 ? 0.0f : 0.2f, 0}});
    for (AimCase const& row : cases)
    {
        IkWorld world(NamedRig(spine));
        AimIkComponent& aim = world.Add<AimIkComponent>(world.body);
        for (std::size_t i = 0; i < row.bones.size(); ++i)
            aim.bones.PushBack({U8(row.bones[i] != nullptr ? row.bones[i] : names[i].c_str()), 1.0f});
        LogCapture log;
        world.Run(2);
        EXPECT_EQ(aim.runtime.status, row.status) << row.reason;
        if (!row.reason.empty())
        {
            // Compared as a whole here, including the entity's name, unlike the two-bone test,
            // which looks for a part of the text.
            EXPECT_EQ(IkComponentReason(log), "inverse kinematics on 'body' is off: " + row.reason);
        }
        else
        {
            EXPECT_EQ(aim.runtime.modifier->aimBones.Size(), row.bones.size());
        }
    }
}

// Four bones up +Y aiming their +Z; the last one aims.
struct AimWorld : IkWorld
{
    // D ends up 3 units above the root. The target starts at (0, 2, 5), one unit lower and five in
    // front, which is about 11 degrees down and within the limits.
    AimWorld() : IkWorld(NamedRig({{"A", -1, {0, 0, 0}}, {"B", 0, {0, 1, 0}}, {"C", 1, {0, 1, 0}}, {"D", 2, {0, 1, 0}}}))
    {
        // Created before Place is called, since that moves whatever entity this handle names.
        target = scene->CreateEntity(core::Guid(6, 1), u8"target");
        AimIkComponent& c = Aim();
        c.bones.PushBack({U8("C"), 0.5f});
        c.bones.PushBack({U8("D"), 1.0f});
        c.target = fscene::EntityRef(core::Guid(6, 1));
        Place({0, 2, 5});
    }
    // Adds the component at the first call, made by the constructor, and finds the same one
    // afterwards, so tests can change the settings made there.
    AimIkComponent& Aim()
    {
        if (AimIkComponent* c = ManagerOf<AimIkComponentManager>(*scene).Get(body))
            return *c;
        return Add<AimIkComponent>(body);
    }
    // The target has no parent, so its local position is also its world position.
    void Place(core::Float3 at) { scene->SetLocalPosition(target, at); }
    // Where the last bone's +Z axis points in the model after the latest evaluation; (0, 0, 1)
    // means that the aim has turned nothing.
    core::Float3 Forward()
    {
        core::Float3 t;
        core::Quaternion r;
        core::Float3 s;
        core::Decompose(Stack().Model().At(Bone("D")), t, r, s);
        return core::RotateVector(r, {0, 0, 1});
    }
    EntityHandle target;
};

// Moves a target out of the limits under both settings. Release gives up the aim by easing its
// weight to zero and takes it up again later; Hold keeps the full weight and stops turning at the
// limit.
TEST(AimIk, ReleaseEasesOffPastTheLimitsAndBackInHoldStopsAtThem)
{
    for (AimBeyondLimits const mode : {AimBeyondLimits::Release, AimBeyondLimits::Hold})
    {
        AimWorld world;
        AimIkComponent& aim = world.Aim();
        aim.beyondLimits = mode;
        aim.fadeSeconds = 0.2f;
        // One step passes without a player and four take the weight from 0 to 1 in quarters, so
        // six leave one to spare.
        world.Run(6);
        ASSERT_EQ(aim.runtime.weight, 1.0f);
        EXPECT_TRUE(aim.runtime.modifier->result.reached);
        // 90 degrees to the side, past the 60 allowed.
        world.Place({5, 3, 0});
        // Time for the modifier to evaluate the moved target and report that it lies beyond the
        // limits.
        world.Run(2);
        EXPECT_TRUE(aim.runtime.modifier->result.beyondLimits);
        world.Run(4);
        if (mode == AimBeyondLimits::Release)
        {
            EXPECT_EQ(aim.runtime.weight, 0.0f);
            // Unlike a component that is switched off, a released aim stays on the stack at weight
            // zero. It has to pick up again by itself when the target returns.
            EXPECT_TRUE(world.Stack().Contains(aim.runtime.modifier.Get()));
            EXPECT_NEAR(world.Forward().z, 1.0f, 1e-4f);
            world.Place({0, 2, 5});
            world.Run(2);
            // Checked after two steps and again after six: the weight has to rise from zero and
            // then arrive at exactly 1.
            EXPECT_GT(aim.runtime.weight, 0.0f);
            world.Run(4);
            EXPECT_EQ(aim.runtime.weight, 1.0f);
        }
        else
        {
            EXPECT_EQ(aim.runtime.weight, 1.0f);
            // At the limit on the target's side.
            EXPECT_NEAR(std::atan2(world.Forward().x, world.Forward().z), 1.0471976f, 2e-3f);
        }
    }
}

// Zero is a real limit and doesn't mean unlimited. The target is at D's height and about 11
// degrees to the side, so even this small turn must be refused and reported.
TEST(AimIk, LimitsOfZeroAllowNoTurn)
{
    AimWorld world;
    AimIkComponent& aim = world.Aim();
    aim.maxTurn = 0.0f;
    aim.maxTilt = 0.0f;
    aim.fadeSeconds = 0.0f;
    world.Place({1, 3, 5});
    world.Run(3);
    EXPECT_TRUE(aim.runtime.modifier->result.beyondLimits);
    EXPECT_NEAR(world.Forward().z, 1.0f, 1e-5f);
}

// Checks the count of one to four legs, the order of the bones within a leg and the pelvis name,
// with the exact warning for each refusal.
TEST(FootIk, WhichLegsResolve)
{
    struct Case
    {
        std::vector<std::array<char const*, 3>> legs;
        // An empty name means that no pelvis is used and is accepted, whereas a name that the
        // skeleton lacks stops the whole component.
        char const* pelvis;
        IkStatus status;
        std::string reason;
    };
    // Listed several times in some rows. Four copies of one leg are accepted, so the limit is on
    // the count and repeats are allowed.
    std::array<char const*, 3> const leg = {"Thigh", "Knee", "Foot"};
    char const* const notALeg =
        "are not a leg (the shin below the thigh, the foot below the shin or apart from the leg)";
    Case const cases[] = {
        {{}, "", IkStatus::BadChain, "foot IK takes 1 to 4 legs, it lists 0"},
        {{leg, leg, leg, leg, leg}, "", IkStatus::BadChain, "foot IK takes 1 to 4 legs, it lists 5"},
        {{leg}, "", IkStatus::Running, ""},
        {{leg, leg, leg, leg}, "Hips", IkStatus::Running, ""},
        {{{"Thigh", "Knee", "Fut"}}, "Hips", IkStatus::MissingBone, "no bone named 'Fut' in its animator's skeleton"},
        {{leg}, "Hipz", IkStatus::MissingBone, "no bone named 'Hipz' in its animator's skeleton"},
        {{{"Thigh", "Knee", "Side"}}, "", IkStatus::BadChain, std::string("'Thigh', 'Knee', 'Side' ") + notALeg},
        {{{"Thigh", "Knee", "Hand"}}, "", IkStatus::Running, ""},
        {{{"Knee", "Foot", "Thigh"}}, "", IkStatus::BadChain, std::string("'Knee', 'Foot', 'Thigh' ") + notALeg},
    };
    for (Case const& row : cases)
    {
        IkWorld world;
        FootIkComponent& feet = world.Add<FootIkComponent>(world.body);
        for (auto const& names : row.legs)
            feet.legs.PushBack({U8(names[0]), U8(names[1]), U8(names[2]), {}});
        feet.pelvisBone = U8(row.pelvis);
        LogCapture log;
        // The failure lasts several steps, and the comparison with a list of one entry shows that
        // it is logged once.
        world.Run(3);
        EXPECT_EQ(feet.runtime.status, row.status) << row.reason;
        if (!row.reason.empty())
        {
            EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Animation"),
                      (std::vector<std::string>{"inverse kinematics on 'body' is off: " + row.reason}));
        }
        else
        {
            // The modifier must hold as many legs as the component lists, so none has been dropped
            // on the way.
            EXPECT_EQ(feet.runtime.modifier->legs.Size(), row.legs.size());
        }
    }
}

// A rig with one foot component and, if asked for, a ground that answers its rays. The tests set
// the ground's height and read the probe results through the two pointers.
struct FootWorld : IkWorld
{
    explicit FootWorld(bool ground)
    {
        // Without this system the scene has nothing that answers rays, which is a case of its own
        // in the tests.
        if (ground)
            rays = scene->AddSystem<TestGround>();
        FootIkComponent& c = Add<FootIkComponent>(body);
        c.legs.PushBack({U8("Thigh"), U8("Knee"), U8("Foot"), {}});
        c.pelvisBone = U8("Hips");
        // Full weight at once, so the measured positions aren't blended with the animated pose.
        c.fadeSeconds = 0.0f;
        feet = &c;
    }
    // Null when the world was made without ground, so a test may use it only after asking for one.
    TestGround* rays = nullptr;
    // Points at the component inside its manager. No further foot component is added to these
    // worlds after it is taken.
    FootIkComponent* feet = nullptr;
};

// Having no ray query isn't a failure: the modifier still reports a solution, and the pose keeps
// its animated values, with the hips at 1 and the foot at 0.05.
TEST(FootIk, WithoutARayQueryTheFeetAndPelvisStayAsAnimated)
{
    FootWorld world(false);
    world.Run(3);
    EXPECT_TRUE(world.feet->runtime.modifier->result.solved);
    EXPECT_NEAR(core::Distance(world.Model("Hips"), {0, 1, 0}), 0.0f, 1e-6f);
    EXPECT_NEAR(core::Distance(world.Model("Foot"), {0, 0.05f, 0}), 0.0f, 1e-5f);
}

TEST(FootIk, GroundHalfAUnitBelowLowersThePelvisByItsLimit)
{
    FootWorld world(true);
    // The pelvis would have to drop by 0.5 to follow the ground, more than it is allowed.
    world.rays->height = -0.5f;
    world.Run(2);
    // Required first, because the ground point read below has a meaning only if the ray hit.
    ASSERT_TRUE(world.feet->runtime.modifier->groundHit[0]);
    // The hips start at 1 and may drop by 0.3, which leaves them at 0.7 however deep the ground
    // is.
    EXPECT_NEAR(world.Model("Hips").y, 0.7f, 1e-4f);
    EXPECT_NEAR(world.feet->runtime.modifier->groundPoint[0].y, -0.5f, 1e-5f);
}

// A foot counts as fully planted up to one lift height above the animation's ground and as lifted
// from two on. In between the plant falls in a straight line, as 2 minus the lift heights.
TEST(FootIk, PlantsFadeBetweenOneAndTwoLiftHeights)
{
    struct Case
    {
        // The foot's height above groundHeight, counted in lift heights.
        float lifts;
        float plant;
    };
    for (Case const row : {Case{1.0f, 1.0f}, Case{1.5f, 0.5f}, Case{2.0f, 0.0f}})
    {
        FootWorld world(true);
        world.rays->height = -0.5f;
        world.feet->liftHeight = 0.1f;
        // The foot stands 0.05 up in the model.
        world.feet->groundHeight = 0.05f - row.lifts * 0.1f;
        world.Run(2);
        EXPECT_NEAR(world.feet->runtime.modifier->footState.legPlant[0], row.plant, 1e-4f) << row.lifts;
    }
}

// First checks that the rays' length follows the entity's scale, then that asking for the pose
// again within a step neither casts rays nor moves the pelvis on.
TEST(FootIk, AScaledEntityCastsLongerRaysAndASecondEvaluationReusesTheProbes)
{
    for (float const scale : {1.0f, 2.0f})
    {
        FootWorld world(true);
        world.scene->SetLocalTransform(world.body, core::Transform({0, 0, 0}, core::Quaternion::Identity,
                                                                   {scale, scale, scale}));
        world.Run(2);
        // Ray lengths are set in model units and cast in the world, so an entity twice as large
        // needs 2.5 where one of normal size needs 1.25.
        EXPECT_NEAR(world.rays->lastMaxDistance, 1.25f * scale, 1e-5f) << scale;
    }
    FootWorld world(true);
    world.rays->height = -0.5f;
    world.feet->lowerRate = 1.0f;
    world.Run(2);
    // Moves the ground between two steps, giving the pelvis a new height to go to. An extra
    // evaluation that advanced it again could then show in its offset.
    world.rays->height = -0.2f;
    world.Run(1);
    int const casts = world.rays->casts;
    // Kept for an exact comparison: the repeated evaluation has to return the same offset, not one
    // that is merely close.
    float const pelvis = world.feet->runtime.modifier->footState.pelvisOffset;
    (void)world.Animator().player->GetSkinningMatrices();
    EXPECT_EQ(world.rays->casts, casts);
    EXPECT_EQ(world.feet->runtime.modifier->footState.pelvisOffset, pelvis);
    world.Run(1);
    // The next step probes again, with one cast for the one leg. The stored hits are thus reused
    // within a step and not beyond it.
    EXPECT_EQ(world.rays->casts, casts + 1);
}

} // namespace
} // namespace engine::animation::testing
