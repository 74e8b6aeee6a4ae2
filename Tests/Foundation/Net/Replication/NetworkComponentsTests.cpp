// The two network components: defaults, stored records (keys, kinds, what
// is left out, bit-exact floats), reflection and the script access.
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Script.Facades/Entity.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Foundation/Net/Replication/Support/NetScene.h"
#include "Support/RecordedKeys.h"
#include "Support/ReflectionLines.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace foundation::net::testing
{
namespace
{

using core::Variant;
using scene::EntityHandle;

// Writes the entity's record of `from` and reads it into `to` for `into`.
void CopyRecordBinary(scene::ComponentManagerBase& from, EntityHandle entity, scene::ComponentManagerBase& to,
                      EntityHandle into)
{
    core::MemoryStream memory(core::DefaultAllocator());
    {
        core::BinarySerializer writer(memory, core::SerializeMode::Write);
        from.WriteComponent(writer, entity);
    }
    memory.Seek(0, core::sys::SeekOrigin::Begin);
    core::BinarySerializer reader(memory, core::SerializeMode::Read);
    to.ReadComponent(reader, into);
}

TEST(NetworkComponents, NewComponentsHoldTheirDefaults)
{
    NetworkComponent const network;
    EXPECT_EQ(network.id.value, 0u);
    EXPECT_EQ(network.authority, NetworkAuthority::Server);
    EXPECT_EQ(network.prefab, core::Guid());
    EXPECT_EQ(network.owner, 0u);
    NetworkedTransform const transform;
    float const expected[10] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
    static_assert(sizeof(NetworkedTransform) == 10 * sizeof(float));
    EXPECT_EQ(std::memcmp(&transform, expected, sizeof expected), 0);
}

TEST(NetworkComponents, ATransformsInstanceIsItsEntitysOwnRecordInAnyOrderAfterRemovals)
{
    auto scene = MakeNetScene();
    NetworkedTransformComponentManager& transforms = Transforms(*scene);
    std::vector<EntityHandle> entities;
    for (int i = 0; i < 6; ++i)
    {
        EntityHandle const entity = scene->CreateEntity(u8"e");
        transforms.Add(entity).position.x = static_cast<float>(i);
        entities.push_back(entity);
    }
    // The last record moves into the removed one's place.
    transforms.RemoveComponent(entities[1]);
    struct Case
    {
        int entity;
        float x;
    };
    for (Case row : {Case{0, 0}, Case{2, 2}, Case{3, 3}, Case{5, 5}, Case{4, 4}, Case{0, 0}, Case{4, 4}, Case{1, -1}})
    {
        core::Instance const instance = transforms.GetComponentInstance(entities[static_cast<std::size_t>(row.entity)]);
        if (row.x < 0)
        {
            EXPECT_EQ(instance.Type(), nullptr) << row.entity;
            continue;
        }
        ASSERT_EQ(instance.Type(), &core::TypeOf<NetworkedTransform>()) << row.entity;
        EXPECT_EQ(static_cast<NetworkedTransform const*>(instance.Pointer())->position.x, row.x) << row.entity;
    }
}

TEST(NetworkComponents, RecordsWriteTheirKeysInOrderAndNothingWithoutAComponent)
{
    auto scene = MakeNetScene();
    EntityHandle const entity = scene->CreateEntity(u8"e");
    EXPECT_TRUE(foundation::testing::RecordedKeys(Network(*scene), entity).empty());
    EXPECT_TRUE(foundation::testing::RecordedKeys(Transforms(*scene), entity).empty());
    foundation::testing::KeyRecorder nothing;
    Network(*scene).WriteComponent(nothing, entity);
    EXPECT_TRUE(nothing.entries.empty()) << "not even the version header";

    Network(*scene).Add(entity);
    Transforms(*scene).Add(entity);
    EXPECT_EQ(foundation::testing::RecordedKeys(Network(*scene), entity),
              (std::vector<std::string>{"id:u32", "authority:u8", "prefab:guid"}));
    EXPECT_EQ(foundation::testing::RecordedKeys(Transforms(*scene), entity),
              (std::vector<std::string>{"position{", "x:f32", "y:f32", "z:f32", "}", "rotation{", "x:f32", "y:f32",
                                        "z:f32", "w:f32", "}", "scale{", "x:f32", "y:f32", "z:f32", "}"}));
}

TEST(NetworkComponents, BinaryRecordsRoundTripWithoutTheOwnerAndAddTheComponent)
{
    auto scene = MakeNetScene();
    EntityHandle const entity = scene->CreateEntity(u8"e");
    NetworkComponent& network = Network(*scene).Add(entity);
    network.id.value = 0xC0FFEE01u;
    network.authority = NetworkAuthority::Client;
    network.prefab = core::Guid(0x1122334455667788ull, 0x99AABBCCDDEEFF00ull);
    network.owner = 9;
    NetworkedTransform& transform = Transforms(*scene).Add(entity);
    // Bit patterns a float text form or a lossy path would not keep.
    float const odd[10] = {1e-45f, -0.0f, 3.4028235e38f, 0.1f, -1.17549435e-38f, 1.0f / 3.0f, 0.70710677f,
                           123456.789f, -2.5f, 7e-39f};
    std::memcpy(&transform, odd, sizeof odd);

    auto read = MakeNetScene();
    EntityHandle const fresh = read->CreateEntity(u8"f");
    CopyRecordBinary(Network(*scene), entity, Network(*read), fresh);
    CopyRecordBinary(Transforms(*scene), entity, Transforms(*read), fresh);
    NetworkComponent const* back = Network(*read).Get(fresh);
    ASSERT_NE(back, nullptr) << "reading adds the component";
    EXPECT_EQ(back->id.value, 0xC0FFEE01u);
    EXPECT_EQ(back->authority, NetworkAuthority::Client);
    EXPECT_EQ(back->prefab, network.prefab);
    EXPECT_EQ(back->owner, 0u) << "the owner is not stored";
    NetworkedTransform const* copied = Transforms(*read).Get(fresh);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(std::memcmp(copied, odd, sizeof odd), 0);

    // A second read overwrites the stored fields in place and keeps the owner.
    Network(*read).Get(fresh)->owner = 4;
    network.id.value = 12;
    CopyRecordBinary(Network(*scene), entity, Network(*read), fresh);
    EXPECT_EQ(Network(*read).ComponentCount(), 1u);
    EXPECT_EQ(Network(*read).Get(fresh)->id.value, 12u);
    EXPECT_EQ(Network(*read).Get(fresh)->owner, 4u);
}

class NetworkReflection : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterNetworkComponentScriptFacade(); }
};

TEST_F(NetworkReflection, RecordsAttributesMethodsAndProperties)
{
    using foundation::testing::Describe;
    EXPECT_EQ(Describe(core::TypeOf<NetworkComponent>()),
              (std::vector<std::string>{
                  "NetworkComponent v1 min0 value", "displayName=Network Identity", "category=Networking",
                  "description=Marks the entity as networked, giving it a network id and an owner, server or client.",
                  "static of(Entity) -> NetworkComponent", "static addTo(Entity) -> NetworkComponent",
                  "static removeFrom(Entity) -> bool", ".id flagged", ".authority flagged", ".owner flagged"}));
    EXPECT_EQ(Describe(core::TypeOf<NetworkedTransform>()),
              (std::vector<std::string>{
                  "NetworkedTransform v1 min0 value", "displayName=Networked Transform", "category=Networking",
                  "description=Sends the entity's position, rotation and scale over the network, smoothed on clients.",
                  ".position", "  net.replicated=true", ".rotation", "  net.replicated=true", ".scale",
                  "  net.replicated=true"}));
    for (char const* name : {"id", "authority", "owner"})
        EXPECT_EQ(static_cast<core::u32>(foundation::testing::PropertyOf(core::TypeOf<NetworkComponent>(), name).flags),
                  1u)
            << name;
    EXPECT_STREQ(core::TypeOf<NetworkComponent>().typeNamespace, "rtti::net");
    EXPECT_STREQ(core::TypeOf<NetworkAuthority>().name, "NetworkAuthority");
    EXPECT_STREQ(core::TypeOf<NetworkAuthority>().typeNamespace, "rtti::net");
}

TEST_F(NetworkReflection, RegistrationRunsOnceAndRegistersEachNameOnce)
{
    RegisterNetworkComponentScriptFacade();
    core::u64 const registered = core::GlobalTypeRegistry().Count();
    core::TypeInfo const* before = &core::TypeOf<NetworkComponent>();
    core::u32 const properties = before->propertyCount;
    for (int i = 0; i < 3; ++i)
    {
        RegisterReplicationComponents();
        RegisterNetworkComponentScriptFacade();
        RttiRegisterValue_NetworkComponent();
        RttiRegisterValue_NetworkedTransform();
        RttiRegisterEnum_NetworkAuthority();
    }
    EXPECT_EQ(&core::TypeOf<NetworkComponent>(), before);
    EXPECT_EQ(before->propertyCount, properties);
    EXPECT_EQ(core::GlobalTypeRegistry().Count(), registered);
    auto roots = foundation::script::ExtraScriptRootTypes();
    EXPECT_EQ(std::count(roots.begin(), roots.end(), &core::TypeOf<NetworkComponent>()), 1);
    auto names = foundation::script::ExtraFacadeNames();
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](core::StringView name)
                            { return name.Size() == 16 && std::memcmp(name.Data(), "NetworkComponent", 16) == 0; }),
              1);
    EXPECT_NE(core::GlobalTypeRegistry().FindById(core::TypeOf<NetworkComponent>().id), nullptr);
    EXPECT_NE(core::GlobalTypeRegistry().FindById(core::TypeOf<NetworkedTransform>().id), nullptr);
}

core::Result<Variant, core::ErrorCode> CallNetworkStatic(char const* name, Variant argument)
{
    core::TypeInfo const& type = core::TypeOf<NetworkComponent>();
    for (core::u32 i = 0; i < type.methodCount; ++i)
        if (std::strcmp(type.methods[i].name, name) == 0)
            return type.methods[i].invoke(core::Instance(), core::Span<Variant>(&argument, 1));
    ADD_FAILURE() << "no method " << name;
    return core::ErrorCode::NotFound;
}

void const* NetworkHeld(core::Result<Variant, core::ErrorCode> result)
{
    if (!result.HasValue() || result.Value().IsEmpty())
        return nullptr;
    return core::ToInstance(result.Value()).Pointer();
}

TEST_F(NetworkReflection, ScriptsFindAddAndRemoveTheNetworkIdentity)
{
    auto scene = MakeNetScene();
    Variant const entity = Variant::From(foundation::script::Entity(scene.get(), scene->CreateEntity(u8"e")));
    EXPECT_EQ(NetworkHeld(CallNetworkStatic("of", entity)), nullptr);
    auto removed = CallNetworkStatic("removeFrom", entity);
    ASSERT_TRUE(removed.HasValue());
    EXPECT_FALSE(*static_cast<bool const*>(removed.Value().Data()));
    void const* added = NetworkHeld(CallNetworkStatic("addTo", entity));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(NetworkHeld(CallNetworkStatic("addTo", entity)), added);
    EXPECT_EQ(Network(*scene).ComponentCount(), 1u);
    EXPECT_EQ(NetworkHeld(CallNetworkStatic("of", entity)), added);
    EXPECT_EQ(CallNetworkStatic("of", Variant::From(1.5f)).Error(), core::ErrorCode::InvalidArgument);
}

TEST_F(NetworkReflection, PropertyWritesTakeOnlyTheirValueKinds)
{
    using foundation::testing::Write;
    struct Case
    {
        char const* property;
        Variant value;
        bool accepted;
    };
    Case const cases[] = {
        {"authority", Variant::From<core::i64>(1), true},
        {"authority", Variant::From<double>(1.0), true},
        {"authority", Variant::From(NetworkAuthority::Client), true},
        {"authority", Variant::From<float>(1.0f), false},
        {"owner", Variant::From<core::u32>(7), true},
        {"owner", Variant::From<core::i64>(7), false},
        {"owner", Variant::From<double>(7.0), false},
        {"id", Variant::From(NetworkId{3}), true},
        {"id", Variant::From<core::u32>(3), false},
    };
    for (Case const& row : cases)
    {
        NetworkComponent component;
        component.owner = 2;
        core::Status const status = Write(component, row.property, row.value);
        EXPECT_EQ(status == core::detail::ToStatus(core::ErrorCode::Ok), row.accepted) << row.property;
        if (std::strcmp(row.property, "authority") == 0)
        {
            EXPECT_EQ(component.authority, row.accepted ? NetworkAuthority::Client : NetworkAuthority::Server);
        }
        if (std::strcmp(row.property, "owner") == 0)
        {
            EXPECT_EQ(component.owner, row.accepted ? 7u : 2u);
        }
        if (std::strcmp(row.property, "id") == 0)
        {
            EXPECT_EQ(component.id.value, row.accepted ? 3u : 0u);
        }
    }
}

} // namespace
} // namespace foundation::net::testing
