/*
 * Checks Entity, the value through which scripts hold an entity of a scene: a scene reference and
 * a handle, resolved again when used. Most tests circle one rule: an entity that no longer
 * resolves reads as defaults and ignores writes, and a change never reaches another scene, even
 * one that took over the slot of an ended scene. Some tests call the C++ methods, others go
 * through the reflected method table with an Instance and Variants, as a script call would. The
 * messages test also needs a script context, since sending works only during a script call.
 */
#include "Support/FacadeWorld.h"

#include <gtest/gtest.h>
#include <memory>

namespace foundation::script
{
namespace
{

using core::Float3;
using core::Quaternion;
using core::Variant;

// GoogleTest builds this anew for each test, so tests may end world early or create further scenes
// beside it. The type registration runs before each test and has to bear being repeated.
class EntityFacade : public ::testing::Test
{
protected:
    void SetUp() override { testing::RegisterFacadeTestTypes(); }

    std::unique_ptr<scene::Scene> NewScene(char8_t const* name = u8"world")
    {
        return std::make_unique<scene::Scene>(core::DefaultAllocator(), name);
    }
    // The result does not own the scene or the entity; copies of it can go stale when either ends.
    static Entity Make(scene::Scene& scene, char8_t const* name)
    {
        return Entity(&scene, scene.CreateEntity(name));
    }

    // The reflected method of Entity with this name and parameter count.
    static core::MethodInfo const* Method(char const* name, core::u32 paramCount)
    {
        core::TypeInfo const& type = core::TypeOf<Entity>();
        // The count tells setPosition(Float3), with one parameter, from setPosition(x, y, z), with
        // three.
        for (core::u32 i = 0; i < type.methodCount; ++i)
            if (core::NameEquals(type.methods[i].name, name) && type.methods[i].paramCount == paramCount)
                return &type.methods[i];
        // Null instead of a recorded failure, so callers have to assert on the pointer before they
        // use it.
        return nullptr;
    }

    std::unique_ptr<scene::Scene> world = NewScene();
};

TEST_F(EntityFacade, IsAReflectedPlainValue)
{
    core::TypeInfo const& type = core::TypeOf<Entity>();
    EXPECT_STREQ(type.name, "Entity");
    EXPECT_STREQ(type.typeNamespace, "rtti::script");
    // The id follows from the namespace and the name, so renaming either one gives the type
    // another id.
    EXPECT_EQ(type.id, core::ComputeTypeId("rtti::script", "Entity"));
    EXPECT_EQ(type.base, nullptr);
    EXPECT_EQ(type.size, sizeof(Entity));
    EXPECT_TRUE(type.triviallyCopyable);
    EXPECT_NE(type.valueOps, nullptr);
    EXPECT_EQ(type.attributeCount, 0u);
    // The count and both ends of the table are fixed: Equals at 0, isValid at 1 and send at 32,
    // the last of 33. Adding or moving a reflected method means changing these numbers too.
    ASSERT_EQ(type.methodCount, 33u);
    EXPECT_STREQ(type.methods[0].name, "Equals");
    EXPECT_TRUE(type.methods[0].isStatic);
    EXPECT_EQ(type.methods[0].operatorKind, core::MethodOperator::Equals);
    EXPECT_STREQ(type.methods[1].name, "isValid");
    EXPECT_TRUE(type.methods[1].isConst);
    EXPECT_STREQ(type.methods[32].name, "send");
    EXPECT_STREQ(type.methods[32].params[1].name, "payload");
    EXPECT_EQ(type.methods[32].params[1].type(), &core::TypeOf<Variant>());
    ASSERT_EQ(type.propertyCount, 1u);
    EXPECT_STREQ(type.properties[0].name, "scene");
    EXPECT_EQ(type.properties[0].type, &core::TypeOf<Scene>());
    EXPECT_EQ(type.properties[0].flags, core::PropertyFlags::ReadOnly);
    ASSERT_EQ(type.constructorCount, 1u);
    core::Result<Variant, core::ErrorCode> made = type.constructors[0].invoke({});
    // Also guards the cast below, which would read a wrong or missing value otherwise.
    ASSERT_TRUE(made.HasValue() && made.Value().Is<Entity>());
    Entity const null = *static_cast<Entity const*>(made.Value().Data());
    // The default constructor gives the null entity: the highest index a 32-bit number can hold,
    // generation 0 and scene reference 0.
    EXPECT_EQ(null.Handle().index, 0xFFFFFFFFu);
    EXPECT_EQ(null.Handle().generation, 0u);
    EXPECT_EQ(null.SceneRef().Value(), 0u);
}

TEST_F(EntityFacade, EqualityComparesResolvedScenesAndHandles)
{
    // Two null entities are equal although neither is valid, so equality says nothing about
    // whether an entity exists.
    EXPECT_TRUE(Entity::Equals(Entity(), Entity()));
    EXPECT_FALSE(Entity().isValid());
    Entity const a = Make(*world, u8"a");
    // An Entity rebuilt from the same scene and handle equals the first: identity lies in those
    // two values, not in the object.
    EXPECT_TRUE(Entity::Equals(a, Entity(world.get(), a.Handle())));
    EXPECT_FALSE(Entity::Equals(a, Make(*world, u8"b")));

    // Two gone scenes both resolve to none: the handles decide.
    auto first = NewScene(u8"first");
    auto second = NewScene(u8"second");
    Entity const x = Make(*first, u8"x");
    Entity const y = Make(*second, u8"y");
    // The first entities of two new scenes have the same handle, so at this point only the scenes
    // tell x and y apart.
    ASSERT_EQ(x.Handle(), y.Handle());
    EXPECT_FALSE(Entity::Equals(x, y));
    first.reset();
    second.reset();
    // The same pair that differed a moment ago is now equal, so an answer from Equals holds only
    // while the scenes live.
    EXPECT_TRUE(Entity::Equals(x, y));
    EXPECT_FALSE(x.isValid());
}

TEST_F(EntityFacade, AStaleEntityAnswersTheDefaults)
{
    Entity entity = Make(*world, u8"gone");
    Entity const child = Make(*world, u8"child");
    // The child and the moved position give the entity something to lose; otherwise the defaults
    // below could come from an entity that was never changed.
    child.setParent(entity);
    entity.setPosition(1, 2, 3);
    Entity const stale = entity;
    world->DestroyEntity(entity.Handle());
    // A destroyed entity and the null entity have to answer alike: zero for positions, one for
    // scales, and the identity rotation, whose w is 1.
    for (Entity const& value : {stale, Entity()})
    {
        EXPECT_FALSE(value.active());
        EXPECT_FALSE(value.activeInHierarchy());
        EXPECT_TRUE(value.name().IsEmpty());
        EXPECT_EQ(value.position().x, 0.0f);
        EXPECT_EQ(value.worldPosition().z, 0.0f);
        EXPECT_EQ(value.rotation().w, 1.0f);
        EXPECT_EQ(value.worldRotation().w, 1.0f);
        EXPECT_EQ(value.worldScale().y, 1.0f);
        EXPECT_EQ(value.scale().z, 1.0f);
        EXPECT_EQ(value.localTransform().scale.x, 1.0f);
        EXPECT_TRUE(value.id().IsNil());
        EXPECT_FALSE(value.parent().isValid());
        EXPECT_FALSE(value.firstChild().isValid());
        EXPECT_FALSE(value.nextSibling().isValid());
        EXPECT_FALSE(value.findChildByName(core::String(u8"child")).isValid());
    }
    // Changes are harmless and reach nobody.
    Entity mutableStale = stale;
    mutableStale.setName(core::String(u8"x"));
    mutableStale.setActive(false);
    mutableStale.setRotationEuler(10, 20, 30);
    mutableStale.destroy();
    // Zero, not one: destroying the parent took the child along, and the calls on the stale copy
    // created nothing.
    EXPECT_EQ(world->EntityCount(), 0u);
    // The scene reference is handed out unchecked.
    EXPECT_EQ(stale.sceneHandle().SceneRef().Value(), scene::WeakSceneRef(world.get()).Value());
}

TEST_F(EntityFacade, TransformsAndWorldQueries)
{
    Entity parent = Make(*world, u8"parent");
    Entity child = Make(*world, u8"child");
    child.setParent(parent);
    parent.setPosition(Float3{10, 0, 0});
    parent.setScale(2, 2, 2);
    // The angles are in degrees and the third one turns about z.
    parent.setRotationEuler(0, 0, 90);
    child.setPosition(1, 0, 0);
    // The child's local (1, 0, 0) is scaled by 2 to (2, 0, 0), turned by 90 degrees about z to (0,
    // 2, 0) and moved by (10, 0, 0), which gives (10, 2, 0).
    Float3 const world = child.worldPosition();
    EXPECT_NEAR(world.x, 10.0f, 1e-5f);
    EXPECT_NEAR(world.y, 2.0f, 1e-5f);
    EXPECT_NEAR(child.worldScale().x, 2.0f, 1e-5f);
    Quaternion const turned = child.worldRotation();
    // A quaternion holds the half angle: for 90 degrees, z is sin 45 and w is cos 45, both about
    // 0.7071. The child has no rotation of its own yet, so this is the parent's.
    EXPECT_NEAR(turned.z, 0.70710677f, 1e-5f);
    EXPECT_NEAR(turned.w, 0.70710677f, 1e-5f);

    // Its length is the square root of 30, about 5.48, so normalising would turn the y of 2 into
    // about 0.37.
    Quaternion const odd{1, 2, 3, 4};
    child.setRotation(odd);
    EXPECT_EQ(child.rotation().y, 2.0f) << "not normalised";
    EXPECT_EQ(child.position().x, 1.0f);
    // setLocalTransform writes the whole transform. The rotation keeps its w of 4 because the copy
    // read here carried it along.
    core::Transform moved = child.localTransform();
    moved.scale = {3, 3, 3};
    child.setLocalTransform(moved);
    EXPECT_EQ(child.scale().z, 3.0f);
    EXPECT_EQ(child.rotation().w, 4.0f);
}

// The reflected position calls scripts make every frame answer alike for
// every way an argument can be held, and refuse what does not match.
TEST_F(EntityFacade, ReflectedPositionCallsTakeEveryFormOfAnArgument)
{
    core::TypeInfo const& type = core::TypeOf<Entity>();
    core::MethodInfo const* const setPosition = Method("setPosition", 1);
    core::MethodInfo const* const position = Method("position", 0);
    ASSERT_TRUE(setPosition != nullptr && position != nullptr);
    Entity entity = Make(*world, u8"mover");
    // The Instance points at the local entity, so that has to stay alive as long as self is used.
    core::Instance const self(&entity, &type);
    auto read = [&](core::Instance const& on)
    {
        core::Result<Variant, core::ErrorCode> result = position->invoke(on, {});
        EXPECT_TRUE(result.HasValue() && result.Value().Is<Float3>());
        // The fallback of -1 equals none of the values expected below, so a failed read fails the
        // comparison as well.
        return result.HasValue() ? *static_cast<Float3 const*>(result.Value().Data()) : Float3{-1, -1, -1};
    };
    Float3 const copied{4, 5, 6};
    Variant const made = Variant::From(Float3{1, 2, 3});
    struct Case
    {
        char const* label;
        Variant argument;
        float x;
    };
    // The x values differ from case to case and from the starting 0, so a write that did nothing
    // would show as the value of the case before.
    Case const cases[] = {
        {"made by From", made, 1},
        {"a bitwise copy", Variant::CopyOf(core::TypeOf<Float3>(), &copied), 4},
        {"a moved value", Variant(Variant::From(Float3{7, 8, 9})), 7},
    };
    for (Case const& item : cases)
    {
        // invoke needs arguments it may change, while the cases are const, so each call gets a
        // copy.
        Variant argument = item.argument;
        core::Result<Variant, core::ErrorCode> set = setPosition->invoke(self, {&argument, 1});
        ASSERT_TRUE(set.HasValue()) << item.label;
        EXPECT_TRUE(set.Value().IsEmpty()) << item.label;
        EXPECT_EQ(read(self).x, item.x) << item.label;
        // Asks the scene itself too; otherwise a reflected read and write could agree with each
        // other and still miss the entity.
        EXPECT_EQ(world->GetLocalTransform(entity.Handle()).position.x, item.x) << item.label;
    }
    // A double, which does not fit, followed by a Float3, which does. The calls below pass a wrong
    // type, no argument, two for a method of one, and one for a method of none.
    Variant wrong[] = {Variant::From(1.0), Variant::From(Float3{0, 0, 0})};
    EXPECT_EQ(setPosition->invoke(self, {wrong, 1}).Error(), core::ErrorCode::InvalidArgument);
    // The count is zero although the pointer leads to a fitting Float3, so the count has to be
    // checked before the argument is read.
    EXPECT_EQ(setPosition->invoke(self, {wrong + 1, 0}).Error(), core::ErrorCode::InvalidArgument);
    EXPECT_EQ(setPosition->invoke(self, {wrong, 2}).Error(), core::ErrorCode::InvalidArgument);
    EXPECT_EQ(position->invoke(self, {wrong, 1}).Error(), core::ErrorCode::InvalidArgument);
    EXPECT_EQ(read(self).x, 7.0f) << "refused calls change nothing";

    // A stale entity reads the default and ignores the write.
    Entity stale = entity;
    world->DestroyEntity(entity.Handle());
    core::Instance const gone(&stale, &type);
    Variant argument = made;
    // A stale entity is not an error, unlike a mismatched argument: the call succeeds and the
    // write is dropped.
    EXPECT_TRUE(setPosition->invoke(gone, {&argument, 1}).HasValue());
    EXPECT_EQ(read(gone).x, 0.0f);
}

// A reflected write places the entity and its subtree anew, whether the
// transform pass had placed them since the last write or not; an entity of a
// scene that ended resolves to nothing, even when a new scene took the ended
// one's slot and holds the same handle.
TEST_F(EntityFacade, ReflectedPositionWritesMoveTheSubtreeOfTheirOwnScene)
{
    core::TypeInfo const& type = core::TypeOf<Entity>();
    core::MethodInfo const* const setPosition = Method("setPosition", 1);
    core::MethodInfo const* const position = Method("position", 0);
    ASSERT_TRUE(setPosition != nullptr && position != nullptr);
    auto read = [&](Entity& entity)
    {
        core::Result<Variant, core::ErrorCode> result = position->invoke(core::Instance(&entity, &type), {});
        EXPECT_TRUE(result.HasValue() && result.Value().Is<Float3>());
        // As before, the fallback of -1 is none of the expected values.
        return result.HasValue() ? *static_cast<Float3 const*>(result.Value().Data()) : Float3{-1, -1, -1};
    };
    auto write = [&](Entity& entity, Float3 to)
    {
        Variant argument = Variant::From(to);
        return setPosition->invoke(core::Instance(&entity, &type), {&argument, 1}).HasValue();
    };

    Entity parent = Make(*world, u8"parent");
    Entity child = Make(*world, u8"child");
    child.setParent(parent);
    // The child sits 1 above its parent, so its world x follows the parent's x while its world y
    // stays 1.
    child.setPosition(0, 1, 0);
    struct Case
    {
        char const* label;
        bool placedBefore;
        float x;
    };
    // The middle case skips the pass, so the write of 7 follows the write of 5 with no
    // UpdateTransforms between them; the third case then runs the pass over that 7 before it
    // writes -2.
    Case const cases[] = {{"after the pass", true, 5}, {"before the pass", false, 7}, {"after it again", true, -2}};
    // The x of the last write, which the next pass has to confirm. It starts at 0 because the
    // parent has not been moved yet.
    float placed = 0;
    for (Case const& item : cases)
    {
        if (item.placedBefore)
        {
            world->UpdateTransforms();
            EXPECT_EQ(child.worldPosition().x, placed) << item.label << ", placed by the pass";
        }
        ASSERT_TRUE(write(parent, {item.x, 0, 0})) << item.label;
        EXPECT_EQ(read(parent).x, item.x) << item.label;
        // No pass has run since the write, yet the world positions of the parent and the child
        // must already follow it.
        EXPECT_EQ(parent.worldPosition().x, item.x) << item.label;
        EXPECT_EQ(child.worldPosition().x, item.x) << item.label;
        EXPECT_EQ(child.worldPosition().y, 1.0f) << item.label;
        placed = item.x;
    }
    world->UpdateTransforms();
    EXPECT_EQ(child.worldPosition().x, placed) << "placed by the pass";

    // Ending the scene first frees its slot for the next one to take, while parent still holds the
    // old reference.
    world.reset();
    std::unique_ptr<scene::Scene> next = NewScene(u8"next");
    scene::EntityHandle const reused = next->CreateEntity(u8"first");
    // The casts keep the low 32 bits of the scene references, which carry the slot. With slot and
    // handle both equal, only the rest of the reference can tell the old scene from the new one.
    ASSERT_TRUE(reused == parent.Handle() && static_cast<core::u32>(scene::WeakSceneRef(next.get()).Value()) ==
                                                 static_cast<core::u32>(parent.SceneRef().Value()))
        << "the fixture needs the ended scene's slot and the same handle";
    // The 3 marks the entity of the new scene: reading 3 through parent, or finding the 9 in the
    // new scene, would mean that the old entity had reached it.
    next->SetLocalPosition(reused, {3, 3, 3});
    EXPECT_EQ(read(parent).x, 0.0f);
    // The write reports success though it is dropped, so a script cannot tell from the call that
    // its scene has ended.
    EXPECT_TRUE(write(parent, {9, 9, 9}));
    EXPECT_EQ(next->GetLocalTransform(reused).position.x, 3.0f);
}

TEST_F(EntityFacade, HierarchyChangesStayInTheirScene)
{
    Entity a = Make(*world, u8"a");
    Entity b = Make(*world, u8"b");
    Entity grandchild = Make(*world, u8"grandchild");
    b.setParent(a);
    grandchild.setParent(b);
    // The search covers direct children only: b is found, while the grandchild one level further
    // down is not.
    EXPECT_TRUE(Entity::Equals(a.findChildByName(core::String(u8"b")), b));
    EXPECT_FALSE(a.findChildByName(core::String(u8"grandchild")).isValid());
    EXPECT_TRUE(Entity::Equals(b.parent(), a));
    EXPECT_TRUE(Entity::Equals(a.firstChild(), b));

    // Onto its own descendant: nothing changes.
    a.setParent(grandchild);
    EXPECT_FALSE(a.parent().isValid());

    auto other = NewScene(u8"other");
    Entity const stranger = Make(*other, u8"stranger");
    // A descendant as parent was refused and left things as they were, but a parent from another
    // scene does change something: grandchild leaves b.
    grandchild.setParent(stranger);
    EXPECT_FALSE(grandchild.parent().isValid()) << "another scene's parent makes a root";
    b.setParent(Entity());
    EXPECT_FALSE(b.parent().isValid());

    // b has just become a root, so a has no children left, and c and d become its only ones, in
    // that order.
    Entity c = Make(*world, u8"c");
    c.setParent(a);
    Entity d = Make(*world, u8"d");
    d.setParent(a);
    // Neither target fits, one being of another scene and one null, so the order stays c, d. The
    // move before c then turns it into d, c.
    d.moveBefore(stranger);
    d.moveBefore(Entity());
    EXPECT_TRUE(Entity::Equals(c.nextSibling(), d)) << "moves need a sibling of this scene";
    d.moveBefore(c);
    EXPECT_TRUE(Entity::Equals(a.firstChild(), d));
    EXPECT_TRUE(Entity::Equals(d.nextSibling(), c));

    // Keeping the world transform turns the old world matrix into the local one.
    a.setPosition(5, 0, 0);
    c.setPosition(1, 0, 0);
    // With a at x 5 and c at local x 1, c stands at world x 6. The second argument keeps that
    // place, so as a root its local x becomes 6.
    c.setParent(Entity(), true);
    EXPECT_NEAR(c.position().x, 6.0f, 1e-5f);
}

TEST_F(EntityFacade, ActivityAndNames)
{
    Entity parent = Make(*world, u8"parent");
    Entity child = Make(*world, u8"child");
    child.setParent(parent);
    parent.setActive(false);
    // active() is the entity's own flag and stays true, while activeInHierarchy() also depends on
    // the parent, which is switched off here.
    EXPECT_TRUE(child.active());
    EXPECT_FALSE(child.activeInHierarchy());
    child.setName(core::String(u8"renamed"));
    EXPECT_EQ(testing::Text(child.name().View()), "renamed");
    EXPECT_EQ(child.id(), world->GetEntityId(child.Handle()));
}

TEST_F(EntityFacade, DestroyInsideAnUpdateWaitsForTheScene)
{
    Entity doomed = Make(*world, u8"doomed");
    testing::UpdateHook* hook = world->AddSystem<testing::UpdateHook>();
    bool validAfterDestroy = false;
    hook->onUpdate = [&]
    {
        // Inside an update the entity stays valid after destroy(), so later code in the same
        // callback still reaches it. It is gone once Update has returned.
        doomed.destroy();
        validAfterDestroy = doomed.isValid();
    };
    world->Update(0.016f);
    EXPECT_TRUE(validAfterDestroy);
    EXPECT_FALSE(doomed.isValid());
}

TEST_F(EntityFacade, MessagesNeedANameAndARunningScriptCall)
{
    // Counts the messages that reach dispatch. Each send below is either stopped on the way or
    // raises the count by one.
    int dispatched = 0;
    ScriptRuntimeBinding binding;
    binding.dispatch = [&](scene::Scene*, scene::EntityHandle, core::StringView, core::Span<Variant const>)
    { ++dispatched; };
    ScriptServices services;
    services.Add(binding);
    testing::TestScriptCatalog catalog;
    core::RefPtr<IScriptManager> manager = testing::MakeTestScriptManager(core::DefaultAllocator(), {&catalog, 0});
    core::RefPtr<IScriptContext> context = manager->CreateContext();
    context->SetServiceResolver(services.Resolver());
    Entity const target = Make(*world, u8"target");

    target.send(core::String(u8"ping"));
    EXPECT_EQ(dispatched, 0) << "outside any script call";
    {
        // Makes the context current for the block. The send that did nothing a moment ago gets
        // through inside it, once name and target are good.
        ScriptCallScope scope(context.Get());
        target.send(core::String(u8""));
        EXPECT_EQ(dispatched, 0) << "an empty name";
        Entity().send(core::String(u8"ping"));
        EXPECT_EQ(dispatched, 0) << "the null entity";
        // The first send that meets every condition: a running call, a name and an entity that
        // exists. An empty payload does not stop it.
        target.send(core::String(u8"ping"), Variant());
        EXPECT_EQ(dispatched, 1);
        // Changed on the binding after it was added: the count would rise to 2 if the services had
        // kept a copy. A binding without dispatch makes send do nothing.
        binding.dispatch = nullptr;
        target.send(core::String(u8"ping"));
        EXPECT_EQ(dispatched, 1) << "a run without dispatch";
    }
}

} // namespace
} // namespace foundation::script
