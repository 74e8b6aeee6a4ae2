// The texture records in both envelope forms, the render-texture limits, the
// texture product's ownership of its GPU objects, and the texture module.
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Rhi/Null/NullBackend.h"
#include "Foundation/Texture/Resource/TextureFactory.h"
#include "Support/CookedAssets.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace foundation::texture
{
namespace
{

using ::foundation::testing::Form;
using ::foundation::testing::Text;
using rhi::TextureFormat;

// Each round trip authors a record under one fixed id, opens a content database, reads the object
// back and compares it field by field. The cut test runs the same path over a shortened file and
// expects an empty reference. The remaining tests use no files: they check the values of a new
// record, the bounds of IsValid, and the ownership and factory rules against a null device. There
// the live texture counter is the evidence that something was freed.
core::Guid const kRecordId{0x5EC0'0000'0000'0001ull, 0x0000'0000'0000'0002ull};

// The parameter is the envelope form. The folder, Author, OpenDatabase and ForEachCut come from
// the base fixture, so a test here only fills in a record and compares what ReadBack returns.
class TextureRecords : public ::foundation::testing::CookedAssetTest
{
protected:
    // The base set-up runs first. Registering puts both record types in the global registries,
    // where the module test below looks them up by id.
    void SetUp() override
    {
        CookedAssetTest::SetUp();
        kTextureResourceModule.RegisterTypes();
    }

    // Opens a new database on every call, so a read sees the file as it is now and not an object
    // kept from an earlier read. An id the database does not know gives an empty reference, the
    // same answer the cut test expects for a broken record. The returned reference outlives the
    // database, which closes on return.
    core::RefPtr<core::ISerializable> ReadBack()
    {
        std::unique_ptr<content::ContentDatabase> database = OpenDatabase();
        content::Instance* const instance = database->GetInstance(kRecordId);
        return instance != nullptr ? instance->ReadObject() : core::RefPtr<core::ISerializable>();
    }
};

TEST_P(TextureRecords, ATextureRecordKeepsEveryValue)
{
    // The values differ from the defaults checked further down (width 640 against 0, four layers
    // against 1, mipmaps false against true), so a field lost on the way out or in would show up
    // as its default.
    TextureResource written;
    written.width = 640;
    written.height = 320;
    written.depthOrArrayLayers = 4;
    written.mipLevels = 7;
    written.format = TextureFormat::BC7RGBAUnormSrgb;
    written.shape = TextureShape::Cube;
    written.minFilter = TextureFilter::Trilinear;
    written.magFilter = TextureFilter::Nearest;
    written.wrapU = TextureWrap::Clamp;
    written.wrapV = TextureWrap::Border;
    written.wrapW = TextureWrap::Mirror;
    written.generateMipmaps = false;
    // 8.5 has an exact binary float value, so the comparison after reading can be exact in both
    // forms.
    written.anisotropy = 8.5f;
    Author(kRecordId, "Texture", written);

    core::RefPtr<core::ISerializable> const read = ReadBack();
    ASSERT_TRUE(read);
    // The exact type has to be settled before the static_cast below, which checks nothing itself.
    // ASSERT ends the test here on a mismatch.
    ASSERT_EQ(&read->GetType(), &TextureResource::StaticType());
    auto const& record = static_cast<TextureResource const&>(*read);
    EXPECT_EQ(record.width, 640u);
    EXPECT_EQ(record.height, 320u);
    EXPECT_EQ(record.depthOrArrayLayers, 4u);
    EXPECT_EQ(record.mipLevels, 7u);
    EXPECT_EQ(record.format, TextureFormat::BC7RGBAUnormSrgb);
    EXPECT_EQ(record.shape, TextureShape::Cube);
    EXPECT_EQ(record.minFilter, TextureFilter::Trilinear);
    EXPECT_EQ(record.magFilter, TextureFilter::Nearest);
    EXPECT_EQ(record.wrapU, TextureWrap::Clamp);
    EXPECT_EQ(record.wrapV, TextureWrap::Border);
    EXPECT_EQ(record.wrapW, TextureWrap::Mirror);
    EXPECT_FALSE(record.generateMipmaps);
    EXPECT_EQ(record.anisotropy, 8.5f);
    // The layer count follows the shape, not the stored field: a cube answers 6 although
    // depthOrArrayLayers is 4.
    EXPECT_EQ(record.LayerCount(), 6u);
}

TEST_P(TextureRecords, ARenderTextureRecordKeepsEveryValue)
{
    // All three values differ from those of a new render texture, which is 256 x 256 in
    // RGBA8UnormSrgb.
    RenderTextureResource written;
    written.width = 1920;
    written.height = 1080;
    written.format = TextureFormat::RGBA16Float;
    Author(kRecordId, "Target", written);

    core::RefPtr<core::ISerializable> const read = ReadBack();
    ASSERT_TRUE(read);
    ASSERT_EQ(&read->GetType(), &RenderTextureResource::StaticType());
    auto const& record = static_cast<RenderTextureResource const&>(*read);
    EXPECT_EQ(record.width, 1920u);
    EXPECT_EQ(record.height, 1080u);
    EXPECT_EQ(record.format, TextureFormat::RGBA16Float);
}

// Every scalar kind of the record (u32, u8, bool, f32) cut at any byte reads
// as no record, never as one with made-up values.
TEST_P(TextureRecords, ARecordCutShortAtAnyByteReadsAsNone)
{
    TextureResource written;
    written.width = 64;
    written.height = 64;
    written.mipLevels = 7;
    written.shape = TextureShape::Cube;
    written.generateMipmaps = false;
    written.anisotropy = 8.5f;
    // Author returns a path relative to the test folder, while the cutting helper needs the full
    // one.
    std::string const envelope = m_folder + "/" + Author(kRecordId, "Cut", written);
    ForEachCut(envelope,
               [&](usize length, usize size) { EXPECT_FALSE(ReadBack()) << length << " of " << size << " bytes"; });
    // The whole file is still a record: the cuts, not the path, made the misses.
    EXPECT_TRUE(ReadBack());
}

// Runs each TEST_P above twice, once per form, with the form's name in the test name.
INSTANTIATE_TEST_SUITE_P(BothForms, TextureRecords, ::testing::Values(Form::Xml, Form::Binary),
                         ::foundation::testing::FormName);

TEST(TextureRecordDefaults, AreThoseOfANewRecord)
{
    // A new record has width 0, so it describes no texels until a size is set, yet it already
    // counts one layer and one mip level.
    TextureResource const texture;
    EXPECT_EQ(texture.width, 0u);
    EXPECT_EQ(texture.depthOrArrayLayers, 1u);
    EXPECT_EQ(texture.mipLevels, 1u);
    EXPECT_EQ(texture.format, TextureFormat::RGBA8Unorm);
    EXPECT_EQ(u32(texture.shape), 0u);
    EXPECT_EQ(texture.minFilter, TextureFilter::Linear);
    EXPECT_EQ(texture.magFilter, TextureFilter::Linear);
    EXPECT_EQ(texture.wrapU, TextureWrap::Repeat);
    EXPECT_TRUE(texture.generateMipmaps);
    EXPECT_EQ(texture.anisotropy, 1.0f);
    EXPECT_EQ(texture.LayerCount(), 1u);

    RenderTextureResource const target;
    EXPECT_EQ(target.width, 256u);
    EXPECT_EQ(target.height, 256u);
    EXPECT_EQ(target.format, TextureFormat::RGBA8UnormSrgb);
    // Unlike the texture record, a new render texture passes its own validity check without any
    // field being set.
    EXPECT_TRUE(target.IsValid());
}

TEST(RenderTextureLimits, SizeAndFormat)
{
    // The format is held as a plain number so that the table can step just outside the accepted
    // range.
    struct Row
    {
        u32 width;
        u32 height;
        u32 format;
        bool valid;
    };
    // Sides from 1 to 4096 pass, both ends included. Each failing row breaks one rule only: 4097 x
    // 16 uses format 19, which passes in the first row, and formats 18 and 39 come with a good 16
    // x 16 size. A failure therefore points at a single check.
    Row const rows[] = {
        {1, 1, 19, true},     {4096, 4096, 34, true}, {4097, 16, 19, false}, {16, 4097, 19, false},
        {0, 16, 19, false},   {16, 0, 34, false},     {16, 16, 18, false},   {16, 16, 39, false},
    };
    for (Row const& row : rows)
    {
        RenderTextureResource record;
        record.width = row.width;
        record.height = row.height;
        record.format = TextureFormat(row.format);
        EXPECT_EQ(record.IsValid(), row.valid) << row.width << "x" << row.height << " " << row.format;
    }
}

// The null back end's device, whose counters show what was made and freed.
class NullDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp skips the test body, but TearDown still runs.
        ASSERT_EQ(rhi::null::CreateNullBackend(m_backend, core::DefaultAllocator()), core::ErrorCode::Ok);
        ASSERT_EQ(m_backend->EnumerateAdapters()[0]->CreateDevice(rhi::DeviceDesc{}, device), core::ErrorCode::Ok);
    }
    // The null checks cover a SetUp that stopped half way. The device goes before the back end
    // whose adapter created it.
    void TearDown() override
    {
        if (device != nullptr)
            device->Destroy();
        if (m_backend != nullptr)
            m_backend->Destroy();
    }

    // Returns a bare pointer that the caller must hand on, here to Adopt, which takes over freeing
    // it. EXPECT is used because ASSERT cannot appear in a function that returns a value.
    rhi::Texture* MakeTexture()
    {
        rhi::TextureDesc desc;
        desc.format = TextureFormat::RGBA8Unorm;
        desc.usage = rhi::TextureUsage::Sampled;
        rhi::Texture* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(desc, texture), core::ErrorCode::Ok);
        return texture;
    }

    rhi::Device* device = nullptr;

private:
    rhi::Backend* m_backend = nullptr;
};

TEST_F(NullDevice, ATextureOwnsWhatItAdoptsAndFreesItWithItsLastReference)
{
    core::RefPtr<Texture> texture = core::MakeRef<Texture>(core::DefaultAllocator());
    // Uid 0 means nothing has been adopted yet.
    EXPECT_EQ(texture->Uid(), 0u);
    rhi::Texture* const first = MakeTexture();
    rhi::TextureView* view = nullptr;
    ASSERT_EQ(device->CreateTextureView(first, rhi::TextureViewDesc{}, view), core::ErrorCode::Ok);
    texture->Adopt(device, first, view, nullptr, 4, 2, TextureFormat::RGBA8Unorm, false);
    u64 const firstUid = texture->Uid();
    EXPECT_NE(firstUid, 0u);
    EXPECT_EQ(texture->Width(), 4u);
    EXPECT_EQ(texture->View(), view);
    // Adopting takes over the texture that was made and creates no second one.
    EXPECT_EQ(device->Counters().textureCount, 1u);

    // Adopting again lets the first set go.
    rhi::Texture* const second = MakeTexture();
    // Two textures are alive just before this call. The count of 1 below shows that Adopt freed
    // the first and kept the second.
    texture->Adopt(device, second, nullptr, nullptr, 8, 8, TextureFormat::RGBA8Unorm, true);
    // Each adoption takes a higher uid, so the number tells a replaced set from the one before it
    // even though the Texture object is the same.
    EXPECT_GT(texture->Uid(), firstUid);
    EXPECT_TRUE(texture->IsCube());
    EXPECT_EQ(device->Counters().textureCount, 1u);

    // Dropping the only reference must free the GPU texture now, while the device is still there
    // to free it and to be asked for its counters.
    texture = core::RefPtr<Texture>();
    EXPECT_EQ(device->Counters().textureCount, 0u);
}

TEST_F(NullDevice, TheModuleMakesItsFactoryOnlyWithADevice)
{
    EXPECT_EQ(Text(kTextureResourceModule.name), "texture");
    // Registering twice must do no harm: the loop below still finds each type under its id, with
    // the same TypeInfo object.
    kTextureResourceModule.RegisterTypes();
    kTextureResourceModule.RegisterTypes();
    for (core::TypeInfo const* type : {&TextureResource::StaticType(), &RenderTextureResource::StaticType()})
    {
        EXPECT_STREQ(type->typeNamespace, "rtti::texture");
        EXPECT_EQ(type->base, &core::ISerializable::StaticType());
        EXPECT_EQ(core::GlobalTypeRegistry().FindById(type->id), type);
        EXPECT_TRUE(core::GlobalSerializableRegistry().Contains(type->id));
    }
    EXPECT_STREQ(DecodedTexture::StaticType().name, "DecodedTexture");
    // These two types carry type information but stay out of the global registry. The registry is
    // shared by the whole process, so registering either one in another test of the same program
    // would break these checks.
    EXPECT_EQ(core::GlobalTypeRegistry().FindById(DecodedTexture::StaticType().id), nullptr);
    EXPECT_EQ(core::GlobalTypeRegistry().FindById(Texture::StaticType().id), nullptr);
    EXPECT_STREQ(Texture::StaticType().name, "Texture");

    // The function is asked by index and ends its list with null, so the texture factory has
    // exactly one further cooked type.
    EXPECT_EQ(TextureAlsoCooked(0), &RenderTextureResource::StaticType());
    EXPECT_EQ(TextureAlsoCooked(1), nullptr);

    // ASSERT, because the next line indexes the first entry.
    ASSERT_EQ(kTextureResourceModule.Factories().Size(), 1u);
    resource::ResourceFactoryDesc const& desc = kTextureResourceModule.Factories()[0];
    EXPECT_EQ(desc.productType(), &Texture::StaticType());
    EXPECT_EQ(desc.sourceType(), &TextureResource::StaticType());
    EXPECT_EQ(desc.serviceType(), &core::TypeOf<rhi::Device>());
    EXPECT_EQ(desc.alsoCooked, &TextureAlsoCooked);

    // Without a device among the services, create returns an empty pointer instead of a factory
    // that could not work.
    resource::NoResourceServices const none;
    EXPECT_FALSE(desc.create(core::DefaultAllocator(), none));
    resource::ResourceServiceTable services;
    services.Add<rhi::Device>(device);
    // The factory is a local, so it is gone before TearDown destroys the device it was given.
    core::UniquePtr<resource::IResourceFactory> const factory = desc.create(core::DefaultAllocator(), services);
    ASSERT_TRUE(factory);
    EXPECT_TRUE(factory->SupportsAsync());
    EXPECT_EQ(&factory->ProductType(), &Texture::StaticType());
    EXPECT_EQ(&factory->CookedType(), &TextureResource::StaticType());
}

} // namespace
} // namespace foundation::texture
