/*
 * Exercises TypeRegistry, which finds records by id or by exact namespace and name, and
 * ConstantRegistry, which does the same for named values. The registry hands back the addresses it
 * was given, so the checks compare pointers, and the fixture owns the records for the length of a
 * test. Registrations and collisions reach the fixture's Observed through callbacks set in SetUp,
 * before any record is registered. In both registries the first entry under a key stays.
 */
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/ConstantRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace foundation::core
{
namespace
{

struct RegistryProbe
{
    int value;
};

// Builds a record by value, so two calls with the same names give equal ids at different
// addresses, which is what the registry treats as a collision. The C++ type behind every record is
// the same and plays no part in the id.
TypeInfo Record(char const* ns, char const* name)
{
    return MakeTypeInfo<RegistryProbe>(name, ns, nullptr, 0);
}

// Collects what the registry reports. The callbacks are static and get their object through the
// user pointer, which must therefore point to an Observed, as the cast back is unchecked.
struct Observed
{
    std::vector<u64> registered;
    // The record already registered comes first, the refused one second.
    std::vector<std::pair<TypeInfo const*, TypeInfo const*>> collisions;

    static void OnRegister(void* user, u64 id) { static_cast<Observed*>(user)->registered.push_back(id); }
    static void OnCollision(void* user, TypeInfo const& existing, TypeInfo const& incoming)
    {
        static_cast<Observed*>(user)->collisions.emplace_back(&existing, &incoming);
    }
};

class TypeRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registry.SetRegistrationObserver(&Observed::OnRegister, &observed);
        registry.SetCollisionObserver(&Observed::OnCollision, &observed);
    }

    TypeRegistry registry;
    Observed observed;
    TypeInfo audio = Record("rtti::engine::audio", "AudioSourceComponent");
    // Same names as audio and so the same id, but another address.
    TypeInfo audioAgain = Record("rtti::engine::audio", "AudioSourceComponent");
    TypeInfo settings = Record("rtti::foundation::settings", "UserSettings");
    TypeInfo gui = Record("rtti::profiler::gui", "Overlay");
};

TEST_F(TypeRegistryTest, FindsRegisteredRecordsByIdAndByName)
{
    registry.Register(audio, kRuntimeTypeDomain);
    registry.Register(settings, kRuntimeTypeDomain);
    EXPECT_EQ(registry.FindById(audio.id), &audio);
    EXPECT_EQ(registry.FindByName("rtti::engine::audio", "AudioSourceComponent"), &audio);
    EXPECT_EQ(registry.FindByName("rtti::foundation::settings", "UserSettings"), &settings);
    EXPECT_EQ(registry.Count(), 2u);
    // The generation rises by one for each record added, so two registrations give 2.
    EXPECT_EQ(registry.Generation(), 2u);
    EXPECT_EQ(observed.registered, (std::vector<u64>{audio.id, settings.id}));
}

TEST_F(TypeRegistryTest, NameLookupIsExactAndNeedsTheSameNamespace)
{
    registry.Register(audio, kRuntimeTypeDomain);
    // A difference in case is enough to miss, in the namespace as well as in the name, and a null
    // namespace is no wildcard.
    EXPECT_EQ(registry.FindByName("rtti::engine::Audio", "AudioSourceComponent"), nullptr);
    EXPECT_EQ(registry.FindByName("rtti::engine::audio", "audiosourcecomponent"), nullptr);
    EXPECT_EQ(registry.FindByName(nullptr, "AudioSourceComponent"), nullptr);
    TypeInfo global = Record(nullptr, "Global");
    registry.Register(global, kRuntimeTypeDomain);
    // A record made with a null namespace is found under both the null and the empty one.
    EXPECT_EQ(registry.FindByName("", "Global"), &global);
    EXPECT_EQ(registry.FindByName(nullptr, "Global"), &global);
}

// Placeholders carry the name "<value>" whatever type they stand for, so a lookup by that name
// could not tell them apart. They stay reachable by id.
TEST_F(TypeRegistryTest, PlaceholderIsNeverFoundByName)
{
    registry.Register(TypeOf<RegistryProbe>(), kRuntimeTypeDomain);
    EXPECT_EQ(registry.FindByName("", "<value>"), nullptr);
    EXPECT_EQ(registry.FindById(detail::kSignatureId<RegistryProbe>), &TypeOf<RegistryProbe>());
}

TEST_F(TypeRegistryTest, RegisteringTheSameRecordTwiceChangesNothing)
{
    registry.Register(audio, kRuntimeTypeDomain);
    registry.Register(audio, kRuntimeTypeDomain);
    EXPECT_EQ(registry.Count(), 1u);
    // The same address again is neither a new entry nor a collision: count, generation and both
    // observers stay as they were.
    EXPECT_EQ(registry.Generation(), 1u);
    EXPECT_EQ(observed.registered.size(), 1u);
    EXPECT_TRUE(observed.collisions.empty());
}

TEST_F(TypeRegistryTest, CollisionKeepsTheFirstRecordAndReportsThePair)
{
    registry.Register(audio, kRuntimeTypeDomain);
    registry.Register(audioAgain, kRuntimeTypeDomain);
    EXPECT_EQ(registry.FindById(audio.id), &audio);
    EXPECT_EQ(registry.Count(), 1u);
    EXPECT_EQ(registry.Generation(), 1u);
    ASSERT_EQ(observed.collisions.size(), 1u);
    EXPECT_EQ(observed.collisions[0].first, &audio);
    EXPECT_EQ(observed.collisions[0].second, &audioAgain);
    EXPECT_EQ(observed.registered.size(), 1u);
    // Canonical leads from the refused record to the registered one with the same id.
    EXPECT_EQ(&registry.Canonical(audioAgain), &audio);
}

TEST_F(TypeRegistryTest, CollisionWithoutObserverIsSilent)
{
    // Replaces the observer from SetUp; the collision below must then be resolved without a
    // callback.
    registry.SetCollisionObserver(nullptr, nullptr);
    registry.Register(audio, kRuntimeTypeDomain);
    registry.Register(audioAgain, kRuntimeTypeDomain);
    EXPECT_EQ(registry.FindById(audio.id), &audio);
    EXPECT_TRUE(observed.collisions.empty());
}

// A domain other than the runtime one is recorded on first registration and then stays, unless the
// type is registered again as a runtime type, which drops it. The trace for gui is Editor, still
// Editor after Tooling, then Runtime.
TEST_F(TypeRegistryTest, DomainsAreKeptForNonRuntimeTypesOnly)
{
    TypeDomain const editor = ComputeTypeId(nullptr, "Editor");
    registry.Register(gui, editor);
    EXPECT_EQ(registry.DomainOf(gui.id), editor);
    // Another domain on re-registration leaves the recorded one.
    registry.Register(gui, ComputeTypeId(nullptr, "Tooling"));
    EXPECT_EQ(registry.DomainOf(gui.id), editor);
    registry.Register(gui, kRuntimeTypeDomain);
    EXPECT_EQ(registry.DomainOf(gui.id), kRuntimeTypeDomain);
    // An unknown id also answers with the runtime domain, so DomainOf cannot tell whether a type
    // is registered.
    EXPECT_EQ(registry.DomainOf(0x1234), kRuntimeTypeDomain);
    EXPECT_EQ(registry.Count(), 1u);
}

TEST_F(TypeRegistryTest, UnregisterRemovesKeepingOrderAndCountsOnce)
{
    registry.Register(audio, kRuntimeTypeDomain);
    // The record to be removed gets a domain of its own, so the test can see that this entry goes
    // too.
    registry.Register(settings, ComputeTypeId(nullptr, "Editor"));
    registry.Register(gui, kRuntimeTypeDomain);
    u64 const generation = registry.Generation();
    registry.Unregister(settings.id);
    EXPECT_EQ(registry.Generation(), generation + 1);
    ASSERT_EQ(registry.Count(), 2u);
    EXPECT_EQ(registry.All()[0], &audio);
    EXPECT_EQ(registry.All()[1], &gui);
    EXPECT_EQ(registry.FindById(settings.id), nullptr);
    EXPECT_EQ(registry.DomainOf(settings.id), kRuntimeTypeDomain);
    // Neither a second removal nor an id that was never registered changes anything, so the
    // generation stays one above its earlier value.
    registry.Unregister(settings.id);
    registry.Unregister(0x42);
    EXPECT_EQ(registry.Generation(), generation + 1);
}

TEST_F(TypeRegistryTest, UnknownLookupsGiveNothingAndCanonicalGivesItsArgument)
{
    EXPECT_EQ(registry.FindById(audio.id), nullptr);
    EXPECT_EQ(registry.FindByName("rtti::core", "Float2"), nullptr);
    // With nothing registered under the id, Canonical returns the very record it was given.
    EXPECT_EQ(&registry.Canonical(audio), &audio);
    TypeInfo float2 = Record("rtti::core", "Float2");
    // The name was looked up in vain just before; that miss must not hide a record registered
    // later.
    registry.Register(float2, kRuntimeTypeDomain);
    EXPECT_EQ(registry.FindByName("rtti::core", "Float2"), &float2);
}

TEST_F(TypeRegistryTest, ObserverRemovalStopsReports)
{
    registry.SetRegistrationObserver(nullptr, nullptr);
    registry.Register(audio, kRuntimeTypeDomain);
    EXPECT_TRUE(observed.registered.empty());
}

TEST(GlobalTypeRegistry, IsOneInstance)
{
    EXPECT_EQ(&GlobalTypeRegistry(), &GlobalTypeRegistry());
}

TEST(ConstantRegistry, FirstValueOfANameStays)
{
    ConstantRegistry constants;
    constants.Register("rtti::core", "kPi", &TypeOf<float>(), Variant::From(3.14159265f));
    // Dropped, because namespace and name are already taken. The next line differs in its
    // namespace and is kept, which makes two entries out of three calls.
    constants.Register("rtti::core", "kPi", &TypeOf<float>(), Variant::From(3.0f));
    constants.Register("rtti::other", "kPi", &TypeOf<float>(), Variant::From(4.0f));
    ASSERT_EQ(constants.Count(), 2u);
    NamedConstant const* pi = constants.Find("rtti::core", "kPi");
    ASSERT_NE(pi, nullptr);
    // The type has to be confirmed before the cast below, which reads the bytes as a float without
    // a check.
    ASSERT_TRUE(pi->value.Is<float>());
    EXPECT_FLOAT_EQ(*static_cast<float const*>(pi->value.Data()), 3.14159265f);
    EXPECT_EQ(&constants.At(0), pi);
    EXPECT_EQ(constants.All().Size(), 2u);
    EXPECT_EQ(constants.Find("rtti::core", "kTau"), nullptr);
    // A prefix of a registered namespace is no match.
    EXPECT_EQ(constants.Find("rtti::cor", "kPi"), nullptr);
}

TEST(ConstantRegistry, ComparesWholeStringsNotAddresses)
{
    ConstantRegistry constants;
    // Arrays on the stack have other addresses than the literals used for the lookup, so comparing
    // pointers would find nothing.
    char ns[] = "rtti::core";
    char name[] = "kEpsilon";
    constants.Register(ns, name, &TypeOf<float>(), Variant::From(1e-6f));
    EXPECT_NE(constants.Find("rtti::core", "kEpsilon"), nullptr);
    EXPECT_EQ(constants.Find("rtti::core", "kEpsilonX"), nullptr);
    EXPECT_TRUE(ConstantRegistry::NameEquals("abc", "abc"));
    // One string is the start of the other, so the comparison must include the end of both.
    EXPECT_FALSE(ConstantRegistry::NameEquals("abc", "abcd"));
    EXPECT_FALSE(ConstantRegistry::NameEquals("abd", "abc"));
}

TEST(ConstantRegistry, AtPastTheEndIsAnAssertion)
{
    ConstantRegistry constants;
    constants.Register("rtti::core", "kOne", &TypeOf<int>(), Variant::From(1));
    // With one entry, 1 is the first index out of range. The statement runs in a child process,
    // whose error output is matched against the pattern; the parentheses are escaped because it is
    // a regular expression.
    EXPECT_DEATH(constants.At(1), "index < m_constants.Size\\(\\)");
}

} // namespace
} // namespace foundation::core
