/*
 * Checks how the registry maps type ids to factories, and how it reports new entries and id
 * collisions. A small family of types feeds it: Circle derives from Shape, while Sound is related
 * to them only through ISerializable. Most tests use a registry of their own; the element test
 * goes through the global one, because the element helpers take no registry, and removes its
 * entries at the end. Records are compared by address, which works because StaticType() returns
 * the same object on every call.
 */
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"

#include <gtest/gtest.h>
#include <vector>

namespace foundation::core
{
namespace
{

class Shape : public ISerializable
{
public:
    static TypeInfo const& StaticType()
    {
        // Built on the first call. Asking for the base's record in the initializer makes sure that
        // record exists first, whatever the order in which types are used.
        static TypeInfo const info = MakeTypeInfo<Shape>("Shape", "rtti::tests", &ISerializable::StaticType(), 1);
        return info;
    }
    TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(ISerializer&) override {}
};

// Inherits Serialize() from Shape but needs its own StaticType() and GetType(). Without the
// override a Circle would report Shape's record, and the identity checks below would fail.
class Circle final : public Shape
{
public:
    static TypeInfo const& StaticType()
    {
        static TypeInfo const info = MakeTypeInfo<Circle>("Circle", "rtti::tests", &Shape::StaticType(), 1);
        return info;
    }
    TypeInfo const& GetType() const override { return StaticType(); }
};

class Sound final : public ISerializable
{
public:
    static TypeInfo const& StaticType()
    {
        static TypeInfo const info = MakeTypeInfo<Sound>("Sound", "rtti::tests", &ISerializable::StaticType(), 1);
        return info;
    }
    TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(ISerializer&) override {}
};

// Collects what the registry reports. The callbacks are plain functions, so the Observed object
// travels as the `user` pointer and must live as long as it is set as an observer. Collisions are
// kept as addresses, which lets a test check that the very records it passed in come back.
struct Observed
{
    std::vector<u64> registered;
    std::vector<std::pair<TypeInfo const*, TypeInfo const*>> collisions;

    static void OnRegistered(void* user, u64 id) { static_cast<Observed*>(user)->registered.push_back(id); }
    static void OnCollision(void* user, TypeInfo const& kept, TypeInfo const& rejected)
    {
        static_cast<Observed*>(user)->collisions.emplace_back(&kept, &rejected);
    }
};

RefPtr<ISerializable> MakeCircle()
{
    return MakeRef<Circle>(DefaultAllocator());
}

TEST(SerializableRegistryTests, TheSameRecordTwiceKeepsOneEntryAndTellsNobody)
{
    SerializableRegistry registry;
    Observed observed;
    registry.SetRegistrationObserver(&Observed::OnRegistered, &observed);
    registry.SetCollisionObserver(&Observed::OnCollision, &observed);
    registry.Register(Circle::StaticType(), &MakeCircle);
    registry.Register(Circle::StaticType(), &MakeCircle);
    // Two calls to Register() but one id in the list: the repeat is neither announced as new nor
    // treated as a collision.
    EXPECT_EQ(observed.registered, std::vector<u64>{Circle::StaticType().id});
    EXPECT_TRUE(observed.collisions.empty());
    EXPECT_TRUE(registry.Contains(Circle::StaticType().id));
}

TEST(SerializableRegistryTests, AnotherRecordUnderATakenIdKeepsTheFirstAndReportsTheCollision)
{
    SerializableRegistry registry;
    Observed observed;
    registry.SetCollisionObserver(&Observed::OnCollision, &observed);
    // The id follows from the namespace and name, not from the C++ type, so a record for Sound
    // under Circle's names gets Circle's id. The assertion below guards this, since the rest of
    // the test means nothing without a clash.
    TypeInfo const impostor = MakeTypeInfo<Sound>("Circle", "rtti::tests", nullptr, 1);
    ASSERT_EQ(impostor.id, Circle::StaticType().id);
    registry.Register(Circle::StaticType(), &MakeCircle);
    // This factory makes a Sound, so the created object shows which registration won: had the
    // impostor replaced the entry, GetType() below would return Sound's record.
    registry.Register(impostor, []() -> RefPtr<ISerializable> { return MakeRef<Sound>(DefaultAllocator()); });
    ASSERT_EQ(observed.collisions.size(), 1u);
    EXPECT_EQ(observed.collisions[0].first, &Circle::StaticType());
    EXPECT_EQ(observed.collisions[0].second, &impostor);
    RefPtr<ISerializable> created = registry.Create(Circle::StaticType().id);
    ASSERT_TRUE(created);
    EXPECT_EQ(&created->GetType(), &Circle::StaticType());

    registry.SetCollisionObserver(nullptr, nullptr);
    registry.Register(impostor, &MakeCircle); // without an observer the collision is silent
    EXPECT_EQ(observed.collisions.size(), 1u);
}

TEST(SerializableRegistryTests, UnregisteredIdsCreateNothing)
{
    SerializableRegistry registry;
    RegisterSerializable<Circle>(registry);
    RefPtr<ISerializable> circle = registry.Create(Circle::StaticType().id);
    ASSERT_TRUE(circle);
    // The caller holds the sole reference; the registry keeps none to the objects it creates.
    EXPECT_EQ(circle->RefCount(), 1u);
    registry.Unregister(Circle::StaticType().id);
    // Sound was never registered here, so this checks that removing an unknown id is tolerated.
    registry.Unregister(Sound::StaticType().id);
    EXPECT_FALSE(registry.Contains(Circle::StaticType().id));
    EXPECT_FALSE(registry.Create(Circle::StaticType().id));
}

TEST(SerializableRegistryTests, ElementsAreCreatedOnlyAsTheirBaseOrADerivedType)
{
    SerializableRegistry& global = GlobalSerializableRegistry();
    RegisterSerializable<Circle>(global);
    RegisterSerializable<Sound>(global);
    EXPECT_TRUE(CanCreateSerializableElement<Shape>(Circle::StaticType()));
    // Shape would fit as its own base, but nothing registered it, so there is no factory to create
    // it with.
    EXPECT_FALSE(CanCreateSerializableElement<Shape>(Shape::StaticType()));

    RefPtr<Shape> shape = CreateSerializableElement<Shape>(Circle::StaticType());
    ASSERT_TRUE(shape);
    EXPECT_EQ(&shape->GetType(), &Circle::StaticType());
    EXPECT_EQ(shape->RefCount(), 1u);
    // Sound is registered and can be created, yet it is not a Shape, so the result is null rather
    // than a wrongly typed pointer.
    EXPECT_FALSE(CreateSerializableElement<Shape>(Sound::StaticType())) << "unrelated: released, not returned";
    EXPECT_FALSE(CreateSerializableElement<Shape>(Shape::StaticType())) << "not registered";

    // The global registry outlives this test, so the entries are taken out again to keep them from
    // showing up in others.
    global.Unregister(Circle::StaticType().id);
    global.Unregister(Sound::StaticType().id);
}

TEST(SerializableRegistryTests, TheSerializableRecordDescribesItself)
{
    TypeInfo const& type = ISerializable::StaticType();
    EXPECT_STREQ(type.name, "ISerializable");
    EXPECT_STREQ(type.typeNamespace, "rtti::core");
    EXPECT_EQ(type.base, &Object::StaticType());
    // The base record has data version 0, unlike the test types above, which pass 1.
    EXPECT_EQ(type.dataVersion, 0u);
    EXPECT_EQ(type.id, ComputeTypeId("rtti::core", "ISerializable"));
    Circle circle;
    EXPECT_TRUE(circle.SourceName().IsEmpty());
}

} // namespace
} // namespace foundation::core
