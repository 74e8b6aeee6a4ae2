// Vector image assets: the record through both envelope forms, the product
// the factory makes of it, and the registration of both types.
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Vg/Resource/VGResource.h"
#include "Support/CookedAssets.h"

#include <gtest/gtest.h>

#include <string>

namespace foundation::vg
{
namespace
{

// Shared by Author() and Create(), so the factory is always handed the record that the running
// test has just written.
core::Guid const kImageId{0x5F60'0000'0000'0001ull, 0x0000'0000'0000'0065ull};

// A record of another type in the same kind of asset.
class OtherVgRecord final : public core::ISerializable
{
public:
    // The function-local static gives the type one address for the whole run, which matters
    // because these tests compare types by address and not by name.
    static core::TypeInfo const& StaticType()
    {
        static core::TypeInfo const info =
            core::MakeTypeInfo<OtherVgRecord>("OtherVgRecord", "rtti::vgtests", &core::ISerializable::StaticType(), 0);
        return info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(core::ISerializer& serializer) override
    {
        serializer.Key("svg");
        serializer.Text(svg);
    }
    core::BasicString<char8_t> svg;
};

class VectorImageAsset : public foundation::testing::CookedAssetTest
{
protected:
    void SetUp() override
    {
        CookedAssetTest::SetUp();
        // SetUp() runs before each test, so the same types can be registered more than once within
        // a process.
        kVGResourceModule.RegisterTypes();
        // The module registers only its own types. This one is added by hand to both registries so
        // that the record can be found by type when the asset is read.
        core::GlobalTypeRegistry().Register(OtherVgRecord::StaticType(), core::kRuntimeTypeDomain);
        core::RegisterSerializable<OtherVgRecord>(core::GlobalSerializableRegistry());
    }

    core::RefPtr<core::Object> Create()
    {
        resource::ResourceServiceTable const services{};
        foundation::testing::AssetLoader loader(OpenDatabase(), {&kVGResourceModule}, services);
        content::Instance* const instance = loader.database->GetInstance(kImageId);
        // The ASSERT macros return without a value and can't be used in a function that returns
        // one. The failure is recorded here and null returned, so a missing instance still fails a
        // test that expects no product.
        EXPECT_NE(instance, nullptr);
        if (instance == nullptr)
            return {};
        // The loader and its database are locals that end with this call, while the caller goes on
        // to read the product's text. The product therefore has to keep that text alive itself.
        return VectorImageFactory(core::DefaultAllocator()).Create(loader.manager, *instance);
    }
};

TEST_P(VectorImageAsset, TheTextComesBackAndBecomesTheProduct)
{
    // Markup, quotes, an ampersand and a line break must survive either form.
    char const* const texts[] = {
        "<svg width=\"24\" height='24'>\n  <path d=\"M0 0 L24 24\" fill=\"#f00\"/>&amp;</svg>",
        "",
    };
    for (char const* text : texts)
    {
        VectorImageSource written;
        written.svg = core::BasicString<char8_t>(reinterpret_cast<char8_t const*>(text));
        Author(kImageId, "Icon", written);

        std::unique_ptr<content::ContentDatabase> database = OpenDatabase();
        core::RefPtr<core::ISerializable> const read = database->GetInstance(kImageId)->ReadObject();
        ASSERT_TRUE(read);
        // The static_cast below checks nothing at run time, so the exact type has to be
        // established first.
        ASSERT_EQ(&read->GetType(), &VectorImageSource::StaticType());
        EXPECT_EQ(static_cast<VectorImageSource const&>(*read).svg, written.svg) << text;

        core::RefPtr<core::Object> const product = Create();
        // The second round has an empty text and must still give a product: null is the answer to
        // a wrong record type, not to an empty picture.
        ASSERT_TRUE(product) << text;
        ASSERT_EQ(&product->GetType(), &VectorImage::StaticType());
        EXPECT_EQ(static_cast<VectorImage const&>(*product).svg, written.svg) << text;
    }
}

TEST_P(VectorImageAsset, ARecordOfAnotherTypeMakesNoProduct)
{
    OtherVgRecord other;
    other.svg = core::BasicString<char8_t>(u8"<svg/>");
    Author(kImageId, "Other", other);
    // Create() itself reports a missing instance, so this passes only if the record was found and
    // the factory turned it down.
    EXPECT_FALSE(Create());
}

// Runs each TEST_P once per stored form, with FormName supplying the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(BothForms, VectorImageAsset,
                         ::testing::Values(foundation::testing::Form::Xml, foundation::testing::Form::Binary),
                         foundation::testing::FormName);

TEST(VGResource, RegistrationAndFactoryTable)
{
    RegisterVGResource();
    core::TypeInfo const* source = core::GlobalTypeRegistry().FindByName("rtti::vg", "VectorImageSource");
    core::TypeInfo const* product = core::GlobalTypeRegistry().FindByName("rtti::vg", "VectorImage");
    ASSERT_EQ(source, &VectorImageSource::StaticType());
    ASSERT_EQ(product, &VectorImage::StaticType());
    EXPECT_EQ(source->base, &core::ISerializable::StaticType());
    EXPECT_EQ(product->base, &core::Object::StaticType());
    // Goes from the id alone to an object, the way a reader has to when it knows only the stored
    // type. The new record starts with an empty text.
    core::RefPtr<core::ISerializable> const made = core::GlobalSerializableRegistry().Create(source->id);
    ASSERT_TRUE(made);
    ASSERT_EQ(&made->GetType(), source);
    EXPECT_TRUE(static_cast<VectorImageSource const&>(*made).svg.IsEmpty());

    // The name is char8_t data with a length, so the string is built from both and needs no
    // terminator.
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(kVGResourceModule.name.Data()), kVGResourceModule.name.Size()),
              "vg");
    ASSERT_EQ(kVGResourceModule.Factories().Size(), 1u);
    resource::ResourceFactoryDesc const& desc = kVGResourceModule.Factories()[0];
    // The description holds functions that return the types, hence the calls. The results must be
    // the very objects that the registry returned above.
    EXPECT_EQ(desc.productType(), product);
    EXPECT_EQ(desc.sourceType(), source);
    VectorImageFactory const factory(core::DefaultAllocator());
    EXPECT_EQ(&factory.ProductType(), product);
    EXPECT_EQ(&factory.CookedType(), source);
    EXPECT_FALSE(factory.ReadsAuthoredRecord());
    EXPECT_FALSE(factory.SupportsAsync());
}

} // namespace
} // namespace foundation::vg
