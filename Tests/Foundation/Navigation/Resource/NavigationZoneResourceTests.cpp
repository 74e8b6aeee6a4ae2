// Navigation zone assets in both envelope forms: the record as written, the
// resource its factory makes, and what it refuses or loads empty.
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Navigation/Resource/NavigationZone.h"
#include "Support/CookedAssets.h"
#include "Support/LogCapture.h"
#include "Support/StoredRecords.h"

#include "../Fixtures/FloorWithBlock.h"

#include <cstring>
#include <gtest/gtest.h>

namespace foundation::navigation
{
namespace
{

using ::foundation::testing::Form;

// The tests add the case number to the low half, so three cases use the low halves 1, 2 and 3.
core::Guid const kZoneId{0x4E41'0000'0000'0001ull, 0x1ull};

// Each test runs once for each envelope form, which GetParam() supplies.
class NavigationZoneAsset : public ::foundation::testing::CookedAssetTest
{
protected:
    void SetUp() override
    {
        CookedAssetTest::SetUp();
        // Types are registered before a test writes or reads a record. This runs for each test in
        // the same process, so RegisterTypes has to bear being called again.
        kNavigationResourceModule.RegisterTypes();
    }
    ::foundation::testing::AssetLoader Loader()
    {
        return ::foundation::testing::AssetLoader(OpenDatabase(), {&kNavigationResourceModule}, m_services);
    }
    // Nothing here fills this table; the zones load without any service in it.
    resource::ResourceServiceTable m_services;
};

NavigationZoneSource ZoneWith(core::Array<u8> const& blob)
{
    NavigationZoneSource source;
    source.navMeshBlob = blob;
    return source;
}

TEST_P(NavigationZoneAsset, TheRecordKeepsItsBlob)
{
    NavigationZoneSource source = ZoneWith(navigation::testing::FloorBlob());
    NavigationZoneSource read;
    // A stray byte in the target shows whether reading replaces the blob or appends to it:
    // appending would make the size one too large.
    read.navMeshBlob.PushBack(7);
    ASSERT_EQ(::foundation::testing::ReadRecord(GetParam(), ::foundation::testing::WriteRecord(GetParam(), source),
                                                read),
              core::ErrorCode::Ok);
    ASSERT_EQ(read.navMeshBlob.Size(), source.navMeshBlob.Size());
    EXPECT_EQ(std::memcmp(read.navMeshBlob.Data(), source.navMeshBlob.Data(), read.navMeshBlob.Size()), 0);

    NavigationZoneSource empty;
    NavigationZoneSource emptyRead;
    // The same check for an empty blob. Reading has to clear the target even when there are no
    // bytes to copy.
    emptyRead.navMeshBlob.PushBack(7);
    ASSERT_EQ(::foundation::testing::ReadRecord(GetParam(), ::foundation::testing::WriteRecord(GetParam(), empty),
                                                emptyRead),
              core::ErrorCode::Ok);
    EXPECT_TRUE(emptyRead.navMeshBlob.IsEmpty());
    // Pins the data version, so raising it means changing this line as well.
    EXPECT_EQ(NavigationZoneSource::StaticType().dataVersion, 2u);
}

TEST_P(NavigationZoneAsset, TheFactoryLoadsTheMeshAndStaysQuietWithoutOne)
{
    core::Array<u8> corrupt = navigation::testing::FloorBlob();
    // XOR with 0xFF flips every bit, so both bytes are sure to change whatever they held, while
    // the blob keeps its size.
    corrupt[100] ^= 0xFF;
    corrupt[101] ^= 0xFF;
    struct Case
    {
        char const* name;
        core::Array<u8> blob;
        bool valid;
    };
    Case const cases[] = {
        {"Baked", navigation::testing::FloorBlob(), true},
        {"Unbaked", {}, false},
        {"Corrupt", corrupt, false},
    };
    // All three zones are written before the loader opens the database.
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        NavigationZoneSource source = ZoneWith(cases[i].blob);
        Author(core::Guid{kZoneId.high, kZoneId.low + i}, cases[i].name, source);
    }
    auto loader = Loader();
    ::foundation::testing::LogCapture log;
    // The capture starts after the loader is built, so the lines checked below come from binding
    // the zones.
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        resource::Proxy<NavigationZoneResource> const zone =
            loader.manager.Bind<NavigationZoneResource>(core::Guid{kZoneId.high, kZoneId.low + i});
        // Failure to load a mesh does not surface as a null resource. Users of a zone have to ask
        // IsValid().
        ASSERT_NE(zone.Get(), nullptr) << "an empty mesh is still a zone";
        EXPECT_EQ(zone.Get()->IsValid(), cases[i].valid);
        // A zone without a mesh reports a radius of zero, not the value of an earlier bake.
        EXPECT_FLOAT_EQ(zone.Get()->mesh.BakedAgentRadius(), cases[i].valid ? 0.6f : 0.0f);
    }
    // This holds for the corrupt blob too: it may be logged below Warning at most.
    for (auto const& line : log.lines)
        EXPECT_LT(line.level, core::LogLevel::Warning) << line.category << ": " << line.message;
}

// A record of another type under the zone's id.
class OtherRecord final : public core::ISerializable
{
public:
    static core::TypeInfo const& StaticType()
    {
        // A static local gives the type one TypeInfo at one address. Its base is ISerializable and
        // not NavigationZoneSource, so it is a proper record but no zone.
        static core::TypeInfo const info =
            core::MakeTypeInfo<OtherRecord>("OtherRecord", "rtti::navigation::tests", &core::ISerializable::StaticType(), 1);
        return info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(core::ISerializer& serializer) override { core::SerializeKeyed(serializer, "value", value); }
    core::i32 value = 3;
};

TEST_P(NavigationZoneAsset, TheFactoryRefusesAnotherRecordType)
{
    // Both registrations are made so that the record can be stored and found like any other; what
    // is left to refuse is its type.
    core::GlobalTypeRegistry().Register(OtherRecord::StaticType(), core::kRuntimeTypeDomain);
    core::RegisterSerializable<OtherRecord>(core::GlobalSerializableRegistry());
    OtherRecord other;
    Author(kZoneId, "Other", other);
    std::unique_ptr<content::ContentDatabase> database = OpenDatabase();
    // A plain pointer obtained from the database, which therefore stays open until the test ends.
    content::Instance* const instance = database->GetInstance(kZoneId);
    ASSERT_NE(instance, nullptr);
    auto loader = Loader();
    // The factory is called directly rather than through Bind, so the null is its own answer and
    // not the manager's.
    NavigationZoneFactory factory(core::DefaultAllocator());
    EXPECT_EQ(factory.Create(loader.manager, *instance), nullptr);
}

TEST(NavigationZoneResource, TheModuleNamesItsTypes)
{
    // The name is a run of bytes with a length, so the string is built from both and does not
    // count on a terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(kNavigationResourceModule.name.Data()),
                          kNavigationResourceModule.name.Size()),
              "navigation");
    // Stops the test before the list is indexed if it is empty.
    ASSERT_EQ(kNavigationResourceModule.Factories().Size(), 1u);
    // Types are compared by the address of their TypeInfo, not by name.
    EXPECT_EQ(kNavigationResourceModule.Factories()[0].productType(), &NavigationZoneResource::StaticType());
    EXPECT_EQ(kNavigationResourceModule.Factories()[0].sourceType(), &NavigationZoneSource::StaticType());
    kNavigationResourceModule.RegisterTypes();
    EXPECT_EQ(core::GlobalTypeRegistry().FindById(NavigationZoneSource::StaticType().id),
              &NavigationZoneSource::StaticType());
    EXPECT_EQ(core::GlobalTypeRegistry().FindById(NavigationZoneResource::StaticType().id),
              &NavigationZoneResource::StaticType());
    EXPECT_TRUE(core::GlobalSerializableRegistry().Contains(NavigationZoneSource::StaticType().id));
    // Both types are in the type registry, but only the source is serializable: the resource is
    // made by the factory and not read from a record.
    EXPECT_FALSE(core::GlobalSerializableRegistry().Contains(NavigationZoneResource::StaticType().id));
}

// Runs the three parameterised tests in both forms, six runs in all, named by FormName.
INSTANTIATE_TEST_SUITE_P(BothForms, NavigationZoneAsset, ::testing::Values(Form::Xml, Form::Binary),
                         ::foundation::testing::FormName);

} // namespace
} // namespace foundation::navigation
