/*
 * Checks how scripts look up, add and remove a component of an entity, first through the C++
 * templates and then through the reflected static methods of Health. The fixture holds one scene
 * with a HealthManager, and Make creates entities in it. Lookup and add answer with a Variant that
 * refers to the component instead of holding its address. The tests therefore ask two things:
 * whether an answer is empty, and whether an earlier one still resolves after a removal, a
 * destroyed entity or an ended scene.
 */
#include "Foundation/Run/RunBase.h"
#include "Support/FacadeWorld.h"

#include <gtest/gtest.h>
#include <memory>

namespace foundation::script
{
namespace
{

using core::Variant;
using testing::Health;
using testing::HealthManager;
using testing::HpOf;

// GoogleTest builds a new fixture object for each test, so each starts with a fresh scene and no
// components.
class ComponentAccess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testing::RegisterFacadeTestTypes();
        manager = world->AddSystem<HealthManager>();
    }

    Entity Make(char8_t const* name) { return Entity(world.get(), world->CreateEntity(name)); }
    // Taking the Variant by value gives ToInstance one it may change, so const references can be
    // tested too.
    static bool Resolves(Variant reference) { return core::ToInstance(reference).Pointer() != nullptr; }

    std::unique_ptr<scene::Scene> world = std::make_unique<scene::Scene>(core::DefaultAllocator(), u8"arena");
    // Points into world and must not be used once world is reset.
    HealthManager* manager = nullptr;
};

TEST_F(ComponentAccess, OfFindsOnlyWhatIsThere)
{
    Entity const hero = Make(u8"hero");
    // An entity without the component and the null entity both give an empty Variant, not an
    // error.
    EXPECT_TRUE(ComponentOf<Health>(hero).IsEmpty());
    EXPECT_TRUE(ComponentOf<Health>(Entity()).IsEmpty());
    manager->Add(hero.Handle()).hp = 42.0f;
    Variant const reference = ComponentOf<Health>(hero);
    ASSERT_TRUE(reference.IsResolving()) << "a reference, never an address";
    EXPECT_EQ(reference.Type(), &core::TypeOf<Health>());
    EXPECT_EQ(HpOf(reference), 42.0f);

    scene::Scene bare(core::DefaultAllocator(), u8"bare");
    EXPECT_TRUE(ComponentOf<Health>(Entity(&bare, bare.CreateEntity(u8"x"))).IsEmpty()) << "no manager";
    // Ends the scene while hero and reference still name it. Both have to notice: the lookup
    // answers empty and the old reference stops resolving.
    world.reset();
    EXPECT_TRUE(ComponentOf<Health>(hero).IsEmpty()) << "an unloaded scene";
    EXPECT_FALSE(Resolves(reference));
}

TEST_F(ComponentAccess, AddToTwiceGivesOneComponent)
{
    Entity const hero = Make(u8"hero");
    Variant const first = ComponentAddTo<Health>(hero);
    ASSERT_TRUE(Resolves(first));
    // Writes 7 over the starting value of 100. Had the second call replaced or reset the
    // component, the 7 would be lost.
    static_cast<Health*>(core::ToInstance(const_cast<Variant&>(first)).Pointer())->hp = 7.0f;
    Variant const second = ComponentAddTo<Health>(hero);
    EXPECT_EQ(manager->ComponentCount(), 1u);
    EXPECT_EQ(HpOf(second), 7.0f) << "the second call changes nothing";

    Entity const gone = Make(u8"gone");
    // A destroyed entity gets no component, and neither does one in a scene without a manager; the
    // count stays at 1, the component of hero.
    world->DestroyEntity(gone.Handle());
    EXPECT_TRUE(ComponentAddTo<Health>(gone).IsEmpty());
    EXPECT_EQ(manager->ComponentCount(), 1u);
    scene::Scene bare(core::DefaultAllocator(), u8"bare");
    EXPECT_TRUE(ComponentAddTo<Health>(Entity(&bare, bare.CreateEntity(u8"x"))).IsEmpty());
}

TEST_F(ComponentAccess, RemoveFromAtOnceOutsideAnUpdate)
{
    Entity const hero = Make(u8"hero");
    // False means there was nothing to remove: here before the add, later on the repeated call and
    // for the null entity.
    EXPECT_FALSE(ComponentRemoveFrom<Health>(hero));
    Variant const reference = ComponentAddTo<Health>(hero);
    EXPECT_TRUE(ComponentRemoveFrom<Health>(hero));
    // No update is running, so the component is gone as soon as the call returns and the count is
    // already 0.
    EXPECT_FALSE(Resolves(reference));
    EXPECT_EQ(manager->ComponentCount(), 0u);
    EXPECT_FALSE(ComponentRemoveFrom<Health>(hero));
    EXPECT_FALSE(ComponentRemoveFrom<Health>(Entity()));
}

TEST_F(ComponentAccess, InsideAnUpdateRemovalOnlyMarksTheComponentLeaving)
{
    Entity const hero = Make(u8"hero");
    Variant const reference = ComponentAddTo<Health>(hero);
    testing::UpdateHook* hook = world->AddSystem<testing::UpdateHook>();
    bool removed = false;
    bool stillCounted = false;
    bool hiddenFromOf = false;
    // Runs inside world->Update and only records what it sees; the expectations follow after the
    // update. The component is then still counted, yet a lookup no longer finds it.
    hook->onUpdate = [&]
    {
        removed = ComponentRemoveFrom<Health>(hero);
        stillCounted = manager->ComponentCount() == 1;
        hiddenFromOf = ComponentOf<Health>(hero).IsEmpty();
    };
    world->Update(0.016f);
    EXPECT_TRUE(removed);
    EXPECT_TRUE(stillCounted) << "only marked as leaving";
    EXPECT_TRUE(hiddenFromOf);
    // Without this the second update would run the removal again. The count is checked only after
    // that update, so the test does not fix in which of the two the component goes.
    hook->onUpdate = nullptr;
    world->Update(0.016f);
    EXPECT_EQ(manager->ComponentCount(), 0u);
    EXPECT_FALSE(Resolves(reference));
}

TEST_F(ComponentAccess, AnOldReferenceNeverResolvesInAReusedSlot)
{
    Entity const first = Make(u8"first");
    Variant const old = ComponentAddTo<Health>(first);
    world->DestroyEntity(first.Handle());
    Entity const reused = Make(u8"reused");
    // The test means something only if the new entity took the old index, so that the index alone
    // cannot tell the two apart.
    ASSERT_EQ(reused.Handle().index, first.Handle().index);
    ComponentAddTo<Health>(reused);
    // One, not two: the component of the destroyed entity went with it, and the one counted
    // belongs to the new entity.
    ASSERT_EQ(manager->ComponentCount(), 1u);
    EXPECT_FALSE(Resolves(old));
    EXPECT_TRUE(ComponentOf<Health>(first).IsEmpty());
}

TEST_F(ComponentAccess, MethodsAreStaticAndTakeOneEntity)
{
    core::TypeInfo const& type = core::TypeOf<Health>();
    // At least three, since only positions 0 to 2 are checked and further methods may follow.
    ASSERT_GE(type.methodCount, 3u);
    char const* const names[] = {"of", "addTo", "removeFrom"};
    for (int i = 0; i < 3; ++i)
    {
        core::MethodInfo const& method = type.methods[i];
        EXPECT_STREQ(method.name, names[i]);
        EXPECT_TRUE(method.isStatic);
        EXPECT_FALSE(method.isConst);
        ASSERT_EQ(method.paramCount, 1u);
        EXPECT_EQ(method.params[0].type(), &core::TypeOf<Entity>());
        EXPECT_STREQ(method.params[0].name, "");
    }
    EXPECT_EQ(type.methods[0].returnType(), &type);
    EXPECT_EQ(type.methods[1].returnType(), &type);
    EXPECT_EQ(type.methods[2].returnType(), &core::TypeOf<bool>());

    Entity const hero = Make(u8"hero");
    // Two equal entities let one array serve both the refused call with two arguments and the
    // accepted call with one.
    Variant args[] = {Variant::From(hero), Variant::From(hero)};
    EXPECT_EQ(type.methods[0].invoke({}, {}).Error(), core::ErrorCode::InvalidArgument);
    EXPECT_EQ(type.methods[1].invoke({}, {args, 2}).Error(), core::ErrorCode::InvalidArgument);
    // The third kind of refusal, after a missing argument and one too many: the count is right but
    // the type is not. The component count of 0 below shows that the refused calls added nothing.
    Variant notAnEntity = Variant::From(1.0f);
    EXPECT_EQ(type.methods[1].invoke({}, {&notAnEntity, 1}).Error(), core::ErrorCode::InvalidArgument);
    EXPECT_EQ(manager->ComponentCount(), 0u);
    core::Result<Variant, core::ErrorCode> added = type.methods[1].invoke({}, {args, 1});
    ASSERT_TRUE(added.HasValue());
    // A component added through reflection starts with 100 hp.
    EXPECT_EQ(HpOf(added.Value()), 100.0f);
}

} // namespace
} // namespace foundation::script
