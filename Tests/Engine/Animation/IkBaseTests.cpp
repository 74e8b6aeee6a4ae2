// What the three IK components share: the animator search up and down, the
// fade, the stack order, failures logged once per change, the modifier's
// life on the stack, the debug shapes and the script queries.
#include "Foundation/Render/Debug/DebugDraw.h"
#include "Support/IkWorld.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

namespace engine::animation::testing
{
namespace
{

using foundation::testing::LogCapture;

// Takes just the warnings logged under "Animation". The tests compare the whole list, so an extra
// or repeated warning fails them just as a wrong text does.
std::vector<std::string> IkWarnings(LogCapture const& log)
{
    return log.Messages(core::LogLevel::Warning, "Animation");
}

// Each row builds its own world, places the IK entity relative to the animated body, runs four
// steps and then checks the status, the warnings and which animator's modifier stack holds the
// leg's modifier.
TEST(IkAnimatorSearch, UpDownBothAnimatorsAndAmbiguity)
{
    struct Case
    {
        char const* what;
        // Where the IK goes: 0 the body, 1 a child of it, 2 a parent of it.
        int ikAt;
        // Puts another animated entity under the IK entity, beside the body. With the IK above
        // both, the search down meets two candidates and has to refuse rather than pick one.
        bool secondAnimatorBelow;
        bool graphToo;
        IkStatus status;
        // The complete list expected after four steps. An empty list means the row must stay
        // silent, and a single entry also proves that the failure isn't logged again at each step.
        std::vector<std::string> warnings;
    };
    Case const cases[] = {
        {"a mesh child of the animated root", 1, false, false, IkStatus::Running, {}},
        {"a root above the animator", 2, false, false, IkStatus::Running, {}},
        {"both animators on the body: the graph's stack", 0, false, true, IkStatus::Running, {}},
        {"two animators below, none above",
         2,
         true,
         false,
         IkStatus::NoAnimator,
         {"inverse kinematics on 'ik' is off: nothing animated at or above it and several below: put it on or under "
          "one model"}},
    };
    for (Case const& row : cases)
    {
        IkWorld world;
        EntityHandle ik = world.body;
        if (row.ikAt == 1)
        {
            // The body becomes the parent, so the animator is found by going up from the IK
            // entity.
            ik = world.scene->CreateEntity(u8"ik");
            world.scene->SetParent(ik, world.body);
        }
        else if (row.ikAt == 2)
        {
            // The body becomes the child. Nothing at or above the IK entity is animated, so the
            // search has to turn downward.
            ik = world.scene->CreateEntity(u8"ik");
            world.scene->SetParent(world.body, ik);
        }
        else
        {
            ik = world.body;
        }
        if (row.secondAnimatorBelow)
        {
            EntityHandle const other = world.scene->CreateEntity(u8"other");
            world.scene->SetParent(other, ik);
            ManagerOf<SkeletalAnimationComponentManager>(*world.scene).Add(other).skeleton.SetDirect(world.skeleton);
        }
        // The body now carries both a skeletal animation and a graph. The graph gets the same
        // skeleton, so the leg's bone names resolve in either one and the test shows purely which
        // stack is preferred.
        if (row.graphToo)
        {
            AnimationGraphComponent& graph = ManagerOf<AnimationGraphComponentManager>(*world.scene).Add(world.body);
            graph.skeleton.SetDirect(world.skeleton);
            graph.graph.SetDirect(OneStateGraph(Turn(0.5f)));
        }
        TwoBoneIkComponent& leg = world.Leg(ik);
        // Created after the setup and before the first step, so the list holds what the steps
        // themselves log.
        LogCapture log;
        world.Run(4);
        EXPECT_EQ(leg.runtime.status, row.status) << row.what;
        EXPECT_EQ(IkWarnings(log), row.warnings) << row.what;
        // A row without an animator has no stack to look into, so the checks below apply to the
        // running rows.
        if (row.status != IkStatus::Running)
            continue;
        EXPECT_EQ(leg.runtime.animator, world.body) << row.what;
        // With a graph, the modifier must sit on the stack of the graph's player; otherwise it
        // sits on the skeletal animation's stack, which world.Stack() gives.
        fanim::PoseModifierStack& stack =
            row.graphToo ? ManagerOf<AnimationGraphComponentManager>(*world.scene).Get(world.body)->player->Modifiers()
                         : world.Stack();
        EXPECT_TRUE(stack.Contains(leg.runtime.modifier.Get())) << row.what;
        if (row.graphToo)
        {
            // The modifier must not be on both stacks, or the leg would also be solved in the pose
            // that lost the choice.
            EXPECT_FALSE(world.Stack().Contains(leg.runtime.modifier.Get())) << row.what;
        }
    }
}

// Pins both search limits from each side: one entity inside the upward limit and one past it, then
// one child more than the downward limit.
TEST(IkAnimatorSearch, UpwardReachesAThousandTwentyFourEntitiesAndDownwardSixtyFiveThousand)
{
    // Captures nothing and gets its state through the context pointer: the entity to accept, and a
    // count of the calls made so far.
    auto accepting = [](void* context, fscene::Scene& scene, EntityHandle entity)
    {
        auto* target = static_cast<std::pair<EntityHandle, int>*>(context);
        (void)scene;
        // Counted before the comparison, so rejected entities count too. The downward check relies
        // on this to measure how far the search went.
        ++target->second;
        return entity == target->first;
    };
    // The starting entity counts towards the limit. With 1023 ancestors the top is the 1024th
    // entity visited and is found; with 1024 it would be the 1025th, and the search gives up
    // before it.
    for (int const ancestors : {1023, 1024})
    {
        std::unique_ptr<fscene::Scene> scene = MakeAnimationScene();
        EntityHandle top = scene->CreateEntity(u8"top");
        EntityHandle at = top;
        // Builds a single line of entities under the top. Afterwards 'at' is the deepest one, with
        // exactly 'ancestors' entities above it and none below, so going down can't find the top
        // either.
        for (int i = 0; i < ancestors; ++i)
        {
            EntityHandle const child = scene->CreateEntity(u8"link");
            scene->SetParent(child, at);
            at = child;
        }
        std::pair<EntityHandle, int> search{top, 0};
        EXPECT_EQ(ik_detail::FindAnimatorFrom(*scene, at, accepting, &search),
                  ancestors == 1023 ? ik_detail::Lookup::Found : ik_detail::Lookup::None)
            << ancestors;
    }
    std::unique_ptr<fscene::Scene> scene = MakeAnimationScene();
    EntityHandle const root = scene->CreateEntity(u8"root");
    for (int i = 0; i < 65537; ++i)
        scene->SetParent(scene->CreateEntity(u8"c"), root);
    // No real entity equals the invalid handle, so nothing is accepted and the search runs until
    // its limit stops it.
    std::pair<EntityHandle, int> none{fscene::kInvalidEntity, 0};
    // There are 65,537 children, one more than the limit, so the search ends with a child left
    // unvisited.
    EXPECT_EQ(ik_detail::FindAnimatorFrom(*scene, root, accepting, &none), ik_detail::Lookup::None);
    // The root and 1023 of its ancestors upward (it has none), then 65,536 below.
    EXPECT_EQ(none.second, 1 + 65536);
}

TEST(IkFade, WeightsFadeInAndOutAndClampToZeroOne)
{
    struct Case
    {
        float fadeSeconds;
        float weight;
        // Weights expected at successive steps, counted from the first step after the animator's
        // player exists. A weight of 1.5 must level off at 1, and one of -0.5 must stay at 0.
        std::vector<float> in;
        // Weights expected at successive steps after the component is switched off. With no fade,
        // a single step takes the weight to 0.
        std::vector<float> out;
    };
    Case const cases[] = {
        {0.2f, 1.0f, {0.25f, 0.5f, 0.75f, 1.0f}, {0.75f, 0.5f, 0.25f, 0.0f}},
        {0.0f, 1.0f, {1.0f, 1.0f}, {0.0f}},
        {0.0f, 1.5f, {1.0f}, {0.0f}},
        {0.0f, -0.5f, {0.0f}, {0.0f}},
    };
    for (Case const& row : cases)
    {
        IkWorld world;
        TwoBoneIkComponent& leg = world.Leg(world.body);
        leg.fadeSeconds = row.fadeSeconds;
        leg.weight = row.weight;
        // The animator's player comes after the first IK step.
        world.Run(1);
        for (std::size_t i = 0; i < row.in.size(); ++i)
        {
            world.Run(1);
            EXPECT_NEAR(leg.runtime.weight, row.in[i], 1e-5f) << row.fadeSeconds << " in " << i;
        }
        // A modifier belongs on the stack while its weight is above zero. The row with weight -0.5
        // never gets above it, so there the modifier must be absent.
        EXPECT_EQ(world.Stack().Contains(leg.runtime.modifier.Get()), row.in.back() > 0.0f) << row.weight;
        // Switching the component off starts the fade out instead of cutting the effect: from 1
        // the weight goes 0.75, 0.5, 0.25, 0.
        leg.active = false;
        for (std::size_t i = 0; i < row.out.size(); ++i)
        {
            world.Run(1);
            EXPECT_NEAR(leg.runtime.weight, row.out[i], 1e-5f) << row.fadeSeconds << " out " << i;
        }
        // Once the fade has reached zero the modifier has to be gone, not merely left without
        // effect.
        EXPECT_FALSE(world.Stack().Contains(leg.runtime.modifier.Get()));
    }
}

// The aim is added after the leg but has the lower order, so an order of insertion would fail the
// first check.
TEST(IkOrder, LowerOrdersRunFirstAndAChangedOrderMovesAtTheNextStep)
{
    IkWorld world;
    TwoBoneIkComponent& leg = world.Leg(world.body);
    AimIkComponent& aim = world.Add<AimIkComponent>(world.body);
    aim.bones.PushBack({U8("Hips"), 1.0f});
    // Without a fade the aim has its full weight at once and is on the stack when the order is
    // read.
    aim.fadeSeconds = 0.0f;
    aim.order = -1;
    world.Run(3);
    // Reads the stack anew at each call, in the order its entries are kept, so the same lambda
    // serves before and after the change.
    auto order = [&]
    {
        std::vector<fanim::IPoseModifier*> modifiers;
        for (fanim::PoseModifierStack::Entry const& entry : world.Stack().Entries())
            modifiers.push_back(entry.modifier);
        return modifiers;
    };
    EXPECT_EQ(order(), (std::vector<fanim::IPoseModifier*>{aim.runtime.modifier.Get(), leg.runtime.modifier.Get()}));
    // Now below the aim's -1. The stack has to be sorted again at the following step, with neither
    // component added or removed.
    leg.order = -5;
    world.Run(1);
    EXPECT_EQ(order(), (std::vector<fanim::IPoseModifier*>{leg.runtime.modifier.Get(), aim.runtime.modifier.Get()}));
}

// Misspells a bone, corrects it, then misspells it again once the leg runs, to show when names are
// looked up.
TEST(IkFailures, LoggedOncePerChangeAndACorrectedNameRunsAtTheNextStep)
{
    IkWorld world;
    TwoBoneIkComponent& leg = world.Leg(world.body, "Thigh", "Knea", "Foot");
    LogCapture log;
    // Five steps fail for the same reason, yet one warning is expected, since logging follows a
    // change of failure and not the failure itself.
    world.Run(5);
    EXPECT_EQ(leg.runtime.status, IkStatus::MissingBone);
    EXPECT_EQ(leg.runtime.weight, 0.0f);
    EXPECT_EQ(IkWarnings(log), (std::vector<std::string>{
                                   "inverse kinematics on 'body' is off: no bone named 'Knea' in its animator's skeleton"}));
    // While resolving fails it is tried again, so a corrected name takes effect at the next step
    // without the component being added anew.
    leg.midBone = U8("Knee");
    world.Run(1);
    EXPECT_EQ(leg.runtime.status, IkStatus::Running);
    EXPECT_TRUE(world.Stack().Contains(leg.runtime.modifier.Get()));
    // Renaming a resolved bone waits for another skeleton.
    leg.midBone = U8("Knea");
    world.Run(2);
    EXPECT_EQ(leg.runtime.status, IkStatus::Running);
    // Still the one warning from the first misspelling: a leg that has resolved keeps its bones
    // and doesn't look the new name up.
    EXPECT_EQ(IkWarnings(log).size(), 1u);
}

// Tells two states apart: an animator that has no skeleton yet, which is expected to pass and logs
// nothing, and an animator that is gone, which is a failure and is logged.
TEST(IkFailures, WaitingIsSilentAndALostAnimatorWarnsOnce)
{
    IkWorld world;
    // The animator exists but has nothing to resolve bone names in, so the IK waits instead of
    // reporting a missing bone.
    world.Animator().skeleton.SetDirect({});
    EntityHandle const ik = world.scene->CreateEntity(u8"ik");
    world.scene->SetParent(ik, world.body);
    TwoBoneIkComponent& leg = world.Leg(ik);
    LogCapture log;
    world.Run(3);
    EXPECT_EQ(leg.runtime.status, IkStatus::Waiting);
    EXPECT_TRUE(IkWarnings(log).empty());
    world.Animator().skeleton.SetDirect(world.skeleton);
    world.Run(3);
    EXPECT_EQ(leg.runtime.status, IkStatus::Running);
    // Detached before the body is destroyed, so the IK entity no longer hangs under the entity
    // that goes away and is left with nothing animated around it.
    world.scene->SetParent(ik, fscene::kInvalidEntity);
    world.scene->DestroyEntity(world.body);
    world.Run(3);
    EXPECT_EQ(leg.runtime.status, IkStatus::NoAnimator);
    // The full list after nine steps: nothing from the waiting or running phases, and one entry
    // for the three steps without an animator.
    EXPECT_EQ(IkWarnings(log), (std::vector<std::string>{"inverse kinematics on 'ik' is off: no animation graph or "
                                                         "skeletal animation at, above or below it"}));
}

TEST(IkLifetime, DestroyingTheComponentTakesItsModifierOffTheStackFirst)
{
    IkWorld world;
    world.Leg(world.body);
    world.Run(3);
    ASSERT_EQ(world.Stack().Count(), 1u);
    // The stack refers to a modifier that the component owns, so removal must clear the entry
    // before the modifier is freed.
    ManagerOf<TwoBoneIkComponentManager>(*world.scene).RemoveComponent(world.body);
    // Checked before another step runs: the entry has to go during the removal itself, not at the
    // next update.
    EXPECT_TRUE(world.Stack().IsEmpty());
    // Evaluating again must not reach the freed modifier.
    world.Run(2);
    EXPECT_TRUE(world.Stack().IsEmpty());
}

TEST(IkLifetime, AnInactiveEntityOrAMissingTargetTakesTheModifierOff)
{
    IkWorld world;
    TwoBoneIkComponent& leg = world.Leg(world.body);
    world.Run(3);
    ASSERT_TRUE(world.Stack().Contains(leg.runtime.modifier.Get()));
    // No entity with this id is created here, so the reference names a target that can't be found.
    // That differs from an empty reference, which falls back to other targets.
    leg.target = fscene::EntityRef(core::Guid(9, 9));
    world.Run(1);
    EXPECT_FALSE(world.Stack().Contains(leg.runtime.modifier.Get()));
    // A missing target suspends the effect without being a failure: the bones stay resolved and
    // the status stays Running.
    EXPECT_EQ(leg.runtime.status, IkStatus::Running);
    // With the reference empty again the leg has a target, and one step is enough to put the
    // modifier back.
    leg.target = {};
    world.Run(1);
    EXPECT_TRUE(world.Stack().Contains(leg.runtime.modifier.Get()));
}

// Drawing needs both a running status and a stored result, so the test tries it with neither
// result nor step, after one step, and with a result but a failed status.
TEST(IkDebug, NothingBeforeAResultOrWhenNotRunningThenTheChainAndTarget)
{
    IkWorld world;
    TwoBoneIkComponent& leg = world.Leg(world.body);
    foundation::render::debug::DebugDraw draw;
    DrawIk(draw, leg.runtime);
    // One step isn't enough for a result, because the animator's player appears after the first IK
    // step.
    world.Run(1);
    DrawIk(draw, leg.runtime);
    EXPECT_FALSE(draw.HasAnyDraws());
    leg.target = {};
    SetIkTarget(*world.scene, world.body, {0, 0.3f, 0.4f});
    world.Run(2);
    ASSERT_TRUE(leg.runtime.modifier->hasResult);
    // Set by hand to part the two conditions: the result of the last evaluation is still there,
    // and the status alone must keep it from being drawn.
    leg.runtime.status = IkStatus::BadChain;
    DrawIk(draw, leg.runtime);
    EXPECT_FALSE(draw.HasAnyDraws());
    leg.runtime.status = IkStatus::Running;
    DrawIk(draw, leg.runtime);
    // The shapes go to the overlay lines, and the ordinary line list stays empty.
    EXPECT_TRUE(draw.LineVertices().IsEmpty());
    ASSERT_FALSE(draw.OverlayLineVertices().IsEmpty());
    using foundation::render::debug::PackDebugColor;
    core::u32 const chain = PackDebugColor({0.3f, 0.7f, 1.0f, 1.0f});
    core::u32 const reached = PackDebugColor({0.2f, 0.9f, 0.3f, 1.0f});
    // The chain is drawn first and the target mark last, so the first vertex has the chain's
    // colour and the last one the colour for a reached target.
    EXPECT_EQ(draw.OverlayLineVertices()[0].color, chain);
    EXPECT_EQ(draw.OverlayLineVertices().Back().color, reached);
    EXPECT_NEAR(core::Distance(draw.OverlayLineVertices()[0].position, world.Model("Thigh")), 0.0f, 1e-5f);
}

// Puts a leg and a foot component on one entity and asks for the combined answer: reached if both
// have reached, and the larger of the two errors.
TEST(IkQueries, ReachedNeedsEveryComponentAndTheErrorIsTheLargest)
{
    IkWorld world;
    TwoBoneIkComponent& leg = world.Leg(world.body);
    FootIkComponent& feet = world.Add<FootIkComponent>(world.body);
    feet.legs.PushBack({U8("Thigh"), U8("Knee"), U8("Foot"), {}});
    feet.fadeSeconds = 0.0f;
    // Before any step there is no result, which counts as not reached although the error reads 0.
    // An error of 0 alone therefore doesn't mean success.
    EXPECT_FALSE(IkReached(*world.scene, world.body));
    EXPECT_EQ(IkError(*world.scene, world.body), 0.0f);
    SetIkTarget(*world.scene, world.body, {0, 0.3f, 0.4f});
    world.Run(3);
    // No ground: the feet stay as animated, reached; the leg reaches the point.
    EXPECT_TRUE(leg.runtime.modifier->result.reached);
    EXPECT_TRUE(IkReached(*world.scene, world.body));
    // Too far for the leg while the feet remain reached, so a single failing component has to turn
    // the combined answer to false.
    SetIkTarget(*world.scene, world.body, {0, 5, 0});
    world.Run(1);
    EXPECT_FALSE(IkReached(*world.scene, world.body));
    EXPECT_NEAR(IkError(*world.scene, world.body), leg.runtime.modifier->result.error, 1e-6f);
    // The thigh is one unit from the origin and the leg is shorter than one unit, so the foot
    // stays within 2 of the origin and more than 3 short of a point 5 away.
    EXPECT_GT(IkError(*world.scene, world.body), 3.0f);
    // An entity without IK components answers false; having nothing to check doesn't count as
    // reached.
    EXPECT_FALSE(IkReached(*world.scene, world.scene->CreateEntity(u8"none")));
}

} // namespace
} // namespace engine::animation::testing
