// The cooked image asset in both envelope forms: the record, its "pixels"
// stream through the factory and the resource manager, and the module.
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Image/Resource/ImageResource.h"
#include "Support/CookedAssets.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace foundation::image
{
namespace
{

using ::foundation::testing::Form;
using ::foundation::testing::Text;

// Shared by the tests that author a single asset. The tests that loop over rows make a fresh id
// for each row.
core::Guid const kImageId{0x1111'2222'3333'4444ull, 0x5555'6666'7777'8888ull};

// A stored record of another kind.
class OtherRecord final : public core::ISerializable
{
public:
    // The function-local static gives the type one TypeInfo at one address, built on the first
    // call. Types are compared by that address elsewhere in these tests.
    static core::TypeInfo const& StaticType()
    {
        static core::TypeInfo const info =
            core::MakeTypeInfo<OtherRecord>("OtherRecord", "rtti::tests", &core::ISerializable::StaticType(), 0);
        return info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(core::ISerializer& serializer) override
    {
        serializer.Key("width");
        serializer.Scalar(&width, core::ScalarKind::U32);
    }
    u32 width = 4;
};

// Fills in the four stored values only. The pixels stay empty; tests pass them to Author as a
// stream or set them with SetPixels.
ImageResource Record(u32 width, u32 height, PixelFormat format, ImageColorSpace colorSpace)
{
    ImageResource record;
    record.width = width;
    record.height = height;
    record.format = format;
    record.colorSpace = colorSpace;
    return record;
}

// The step 3 is odd, so no value repeats within 256 bytes, and a shifted or partly copied stream
// would show.
std::vector<u8> Counting(usize count)
{
    std::vector<u8> bytes(count);
    for (usize i = 0; i < count; ++i)
        bytes[i] = u8(3 * i + 1);
    return bytes;
}

// Each TEST_P on this fixture runs once per envelope form, as listed in the instantiation further
// down.
class ImageAsset : public ::foundation::testing::CookedAssetTest
{
protected:
    // Runs before every test, so the registrations are repeated many times within one process and
    // must tolerate that. OtherRecord is registered too, so that a stored one is a known type and
    // its load is refused for being the wrong one.
    void SetUp() override
    {
        CookedAssetTest::SetUp();
        kImageResourceModule.RegisterTypes();
        core::GlobalTypeRegistry().Register(OtherRecord::StaticType(), core::kRuntimeTypeDomain);
        core::RegisterSerializable<OtherRecord>(core::GlobalSerializableRegistry());
    }

    ::foundation::testing::AssetLoader Loader()
    {
        // Opens the database anew on each call, so a loader made after a file was changed does not
        // depend on an earlier one. Author everything first, then call this.
        return ::foundation::testing::AssetLoader(OpenDatabase(), {&kImageResourceModule}, m_services);
    }

    // Nothing here adds a service to the table, so the image module has to load without one.
    resource::ResourceServiceTable m_services;
};

TEST_P(ImageAsset, TheRecordKeepsItsFourValuesButNoPixels)
{
    // RG16F and Linear both differ from a new record's RGBA8 and Srgb, so a value that was not
    // stored or not read back would show.
    ImageResource written = Record(640, 480, PixelFormat::RG16F, ImageColorSpace::Linear);
    core::Array<u8> pixels;
    pixels.Resize(8);
    // The cast does the work of std::move: the array is handed over, and should not be used
    // afterwards.
    written.SetPixels(static_cast<core::Array<u8>&&>(pixels));
    // Passes no stream, so the eight bytes exist only in the object in memory.
    Author(kImageId, "Picture", written);

    std::unique_ptr<content::ContentDatabase> database = OpenDatabase();
    content::Instance* const instance = database->GetInstance(kImageId);
    ASSERT_NE(instance, nullptr);
    // Reads the record directly, without the resource manager or the factory, so no stream is
    // attached to it.
    core::RefPtr<core::ISerializable> const read = instance->ReadObject();
    ASSERT_TRUE(read);
    // Must pass before the static_cast below, which does no check of its own.
    ASSERT_EQ(&read->GetType(), &ImageResource::StaticType());
    auto const& image = static_cast<ImageResource const&>(*read);
    EXPECT_EQ(image.width, 640u);
    EXPECT_EQ(image.height, 480u);
    EXPECT_EQ(image.format, PixelFormat::RG16F);
    EXPECT_EQ(image.colorSpace, ImageColorSpace::Linear);
    EXPECT_TRUE(image.Pixels().IsEmpty());
}

TEST_P(ImageAsset, LoadsWithItsPixelsThroughTheResourceManager)
{
    ImageResource record = Record(3, 2, PixelFormat::RGBA8, ImageColorSpace::Srgb);
    // 3 x 2 pixels of four bytes are 24, exactly the size the record calls for.
    std::vector<u8> const pixels = Counting(24);
    Author(kImageId, "Picture", record, {{"pixels", pixels}});

    ::foundation::testing::AssetLoader loader = Loader();
    resource::Proxy<ImageResource> const loaded = loader.manager.Bind<ImageResource>(kImageId);
    ASSERT_NE(loaded.Get(), nullptr);
    ImageResource const& image = *loaded.Get();
    EXPECT_EQ(std::vector<u8>(image.Pixels().begin(), image.Pixels().end()), pixels);

    ImageDataRef const view = image.View();
    EXPECT_EQ(view.Width(), 3u);
    EXPECT_EQ(view.Height(), 2u);
    EXPECT_EQ(view.Format(), PixelFormat::RGBA8);
    EXPECT_EQ(view.ColorSpace(), ImageColorSpace::Srgb);
    // The view points at the resource's own bytes and copies nothing, so it must not be used after
    // the resource is gone.
    EXPECT_EQ(view.PixelData().Data(), image.Pixels().Data());
    EXPECT_EQ(view.PixelData().Size(), 24u);
}

TEST_P(ImageAsset, KeepsOnlyAStreamOfExactlyTheRecordsSize)
{
    using content::StreamEncoding;
    struct Row
    {
        char const* what;
        usize streamBytes;
        // Bytes handed out per read; 0 for all at once.
        usize readLimit;
        bool written;
        // Bytes the loaded resource must hold: the full ten or none, never a part.
        usize kept;
    };
    // A 5 x 2 R8 image needs 10 bytes.
    Row const rows[] = {
        {"exact", 10, 0, true, 10},
        {"short", 9, 0, true, 0},
        {"long", 11, 0, true, 0},
        {"empty", 0, 0, true, 0},
        {"missing", 0, 0, false, 0},
        {"read short", 10, 8, true, 0},
    };
    // Gives each row its own id and file name, so no row finds the files of an earlier one. The id
    // takes the value before the increment and the name the one after, so the first row is id 1
    // and "Image2".
    u64 next = 1;
    for (Row const& row : rows)
    {
        core::Guid const id{0xABCDull, next++};
        std::string const name = std::string("Image") + std::to_string(next);
        ImageResource record = Record(5, 2, PixelFormat::R8, ImageColorSpace::Linear);
        // "empty" authors a stream of zero bytes while "missing" authors none at all. Both must
        // end without pixels.
        if (row.written)
            Author(id, name.c_str(), record, {{"pixels", Counting(row.streamBytes)}});
        else
            Author(id, name.c_str(), record);
        // Has to be set before the Bind below, which does the reading. The stream then has the
        // right ten bytes, but a read hands out only eight, and the eight must be dropped rather
        // than kept as half an image.
        if (row.readLimit != 0)
            m_mount->shortReads[StreamPath(name.c_str(), "pixels", StreamEncoding::Data)] = row.readLimit;

        ::foundation::testing::AssetLoader loader = Loader();
        resource::Proxy<ImageResource> const loaded = loader.manager.Bind<ImageResource>(id);
        // A bad stream costs only the pixels; the resource itself still loads.
        ASSERT_NE(loaded.Get(), nullptr) << row.what;
        EXPECT_EQ(loaded.Get()->Pixels().Size(), row.kept) << row.what;
        // Without pixels the view still tells the record's size.
        ImageDataRef const view = loaded.Get()->View();
        EXPECT_EQ(view.PixelData().Size(), row.kept) << row.what;
        EXPECT_EQ(view.Width(), 5u) << row.what;
        EXPECT_EQ(view.Height(), 2u) << row.what;
    }
}

// A damaged record whose width x height x bytes per pixel passes 2^64 and
// leaves, wrapped, the length of the stream beside it: the stream is no
// image of that size, and a view over it would send readers far past its end.
TEST_P(ImageAsset, RefusesAStreamThatMatchesOnlyAWrappedSize)
{
    // Each streamBytes is what the size leaves modulo 2^64. (2^62 + 1) x 4 is 2^64 + 4 and wraps
    // to 4; times 16 it wraps to 16, and times 8 to 8. A plain 64-bit product would therefore
    // match the stream, so the size check has to notice the overflow.
    struct Row
    {
        u32 width;
        u32 height;
        PixelFormat format;
        usize streamBytes;
    };
    // 2147418113 x 2147549185 is 2^62 + 1.
    Row const rows[] = {
        {2147418113u, 2147549185u, PixelFormat::RGBA8, 4},
        {2147418113u, 2147549185u, PixelFormat::RGBA32F, 16},
        {2147418113u, 2147549185u, PixelFormat::RGBA16F, 8},
    };
    u64 next = 100;
    for (Row const& row : rows)
    {
        core::Guid const id{0xDA4Aull, next++};
        std::string const name = std::string("Damaged") + std::to_string(next);
        ImageResource record = Record(row.width, row.height, row.format, ImageColorSpace::Srgb);
        Author(id, name.c_str(), record, {{"pixels", Counting(row.streamBytes)}});
        ::foundation::testing::AssetLoader loader = Loader();
        resource::Proxy<ImageResource> const loaded = loader.manager.Bind<ImageResource>(id);
        // The record itself loads, as with any other stream of the wrong size.
        ASSERT_NE(loaded.Get(), nullptr) << name;
        EXPECT_EQ(loaded.Get()->Pixels().Size(), 0u) << name;
        // The view reports no bytes, so a reader that goes by its span touches nothing despite the
        // huge width and height.
        EXPECT_TRUE(loaded.Get()->View().PixelData().IsEmpty()) << name;
    }
}

TEST_P(ImageAsset, TheDataStreamWinsOverTheBinOne)
{
    // 2 x 1 R8 needs two bytes, and both streams have two. Size cannot decide between them, only
    // the encoding.
    ImageResource record = Record(2, 1, PixelFormat::R8, ImageColorSpace::Srgb);
    Author(kImageId, "Picture", record, {{"pixels", {7, 8}}}, content::StreamEncoding::Bin);
    // Written through a second instance so that both files stay.
    std::unique_ptr<content::ContentDatabase> writer = OpenDatabase(m_native.get());
    // Used only to learn the path of the Data stream that belongs to the authored record.
    content::Instance* const instance = writer->GetInstance(kImageId);
    ASSERT_NE(instance, nullptr);
    std::vector<std::byte> const data = {std::byte{1}, std::byte{2}};
    // Pins the file name, so that the bytes saved next really land beside the record where the
    // loader looks.
    ASSERT_EQ(::foundation::testing::Text(instance->DataPath(u8"pixels", content::StreamEncoding::Data).View()),
              "Assets/Picture.pixels.data");
    // Saved straight to the mount rather than through Author, which leaves the Bin file with 7, 8
    // in place.
    ASSERT_EQ(m_native->Save(instance->DataPath(u8"pixels", content::StreamEncoding::Data).View(),
                             core::Span<std::byte const>(data.data(), data.size())),
              core::ErrorCode::Ok);

    ::foundation::testing::AssetLoader loader = Loader();
    resource::Proxy<ImageResource> const loaded = loader.manager.Bind<ImageResource>(kImageId);
    ASSERT_NE(loaded.Get(), nullptr);
    // 1, 2 came from the Data stream; 7, 8 would mean that the Bin one was chosen.
    EXPECT_EQ(std::vector<u8>(loaded.Get()->Pixels().begin(), loaded.Get()->Pixels().end()),
              (std::vector<u8>{1, 2}));
}

TEST_P(ImageAsset, ARecordOfAnotherTypeBuildsNothing)
{
    OtherRecord other;
    // The stream is there, so the load cannot fail for want of pixels.
    Author(kImageId, "Other", other, {{"pixels", Counting(16)}});
    ::foundation::testing::AssetLoader loader = Loader();
    resource::Proxy<ImageResource> const loaded = loader.manager.Bind<ImageResource>(kImageId);
    // A failed load still gives a handle. Its state tells the failure apart from a resource that
    // was never asked for.
    EXPECT_EQ(loaded.Get(), nullptr);
    ASSERT_NE(loaded.Handle(), nullptr);
    EXPECT_EQ(loaded.Handle()->State(), resource::ResourceState::Failed);
}

// A record file cut short at any byte is damage: no image comes of it, and
// nothing reads past the bytes that are there.
TEST_P(ImageAsset, ARecordCutShortAtAnyByteBuildsNothing)
{
    ImageResource record = Record(3, 2, PixelFormat::RGBA8, ImageColorSpace::Linear);
    // Author returns the envelope's path relative to m_folder, so the folder is put in front to
    // get the file on disk.
    std::string const envelope = m_folder + "/" + Author(kImageId, "Cut", record, {{"pixels", Counting(24)}});
    ForEachCut(envelope,
               [&](usize length, usize size)
               {
                   ::foundation::testing::AssetLoader loader = Loader();
                   // A new loader for each cut, so no result can be left over from another length.
                   // The check is non-fatal, and every failing length is reported.
                   resource::Proxy<ImageResource> const loaded = loader.manager.Bind<ImageResource>(kImageId);
                   EXPECT_EQ(loaded.Get(), nullptr) << length << " of " << size << " bytes";
               });
    // The whole file still loads: the cuts, not the path, made the misses.
    ::foundation::testing::AssetLoader loader = Loader();
    // Relies on ForEachCut leaving the file whole again when it returns.
    resource::Proxy<ImageResource> const loaded = loader.manager.Bind<ImageResource>(kImageId);
    ASSERT_NE(loaded.Get(), nullptr);
    EXPECT_EQ(loaded.Get()->Pixels().Size(), 24u);
}

// A pixel stream far longer than any memory (a sparse file of 2 TiB) is no
// image of the record's size: it loads as a record without pixels, with
// nothing allocated for it.
TEST_P(ImageAsset, APixelStreamLongerThanMemoryLoadsWithoutPixels)
{
    ImageResource record = Record(5, 2, PixelFormat::R8, ImageColorSpace::Linear);
    // Authored at the right size, ten bytes, and grown afterwards, so its length is the only thing
    // wrong with it.
    Author(kImageId, "Huge", record, {{"pixels", Counting(10)}});
    // The call returns an empty string on success and otherwise the reason, which then becomes the
    // skip message.
    if (std::string const why = GrowPastMemory(StreamPath("Huge", "pixels", content::StreamEncoding::Data));
        !why.empty())
        GTEST_SKIP() << why;

    ::foundation::testing::AssetLoader loader = Loader();
    resource::Proxy<ImageResource> const loaded = loader.manager.Bind<ImageResource>(kImageId);
    ASSERT_NE(loaded.Get(), nullptr);
    EXPECT_TRUE(loaded.Get()->Pixels().IsEmpty());
    // The record's own values survive the refused stream.
    EXPECT_EQ(loaded.Get()->View().Width(), 5u);
}

// The two forms share every test above, so a change to one envelope reader cannot break its rules
// unnoticed. FormName puts the form into the test name.
INSTANTIATE_TEST_SUITE_P(BothForms, ImageAsset, ::testing::Values(Form::Xml, Form::Binary),
                         ::foundation::testing::FormName);

TEST(ImageResourceRecord, SettingPixelsReplacesThemAndTheViewChecksTheirCount)
{
    ImageResource record = Record(2, 2, PixelFormat::RGBA8, ImageColorSpace::Srgb);
    core::Array<u8> sixteen;
    // 2 x 2 pixels of four bytes are 16, so the view exposes them all.
    sixteen.Resize(16, u8(5));
    record.SetPixels(static_cast<core::Array<u8>&&>(sixteen));
    EXPECT_EQ(record.View().PixelData().Size(), 16u);
    core::Array<u8> twelve;
    twelve.Resize(12);
    // SetPixels takes any number of bytes and drops the earlier ones. The count is checked in
    // View: 12 is not 16, so the view has no pixel data but still tells the width, and Pixels
    // still returns the twelve.
    record.SetPixels(static_cast<core::Array<u8>&&>(twelve));
    EXPECT_EQ(record.Pixels().Size(), 12u);
    EXPECT_TRUE(record.View().PixelData().IsEmpty());
    EXPECT_EQ(record.View().Width(), 2u);
}

TEST(ImageResourceModule, NamesItsTypeAndAFactoryThatNeedsNoService)
{
    EXPECT_EQ(Text(kImageResourceModule.name), "image");
    // Called twice on purpose: a repeat must be harmless, since the fixture's SetUp registers the
    // module again for each test.
    kImageResourceModule.RegisterTypes();
    kImageResourceModule.RegisterTypes();
    core::TypeInfo const& type = ImageResource::StaticType();
    EXPECT_STREQ(type.name, "ImageResource");
    EXPECT_STREQ(type.typeNamespace, "rtti::image");
    EXPECT_EQ(type.base, &core::ISerializable::StaticType());
    EXPECT_EQ(type.dataVersion, 0u);
    // The registry must return this very TypeInfo and not an equal copy, because types are
    // compared by address.
    EXPECT_EQ(core::GlobalTypeRegistry().FindById(type.id), &type);
    // Builds the object from its TypeInfo alone, so the two checks after it see the defaults of a
    // new record.
    core::RefPtr<ImageResource> const made = core::CreateSerializableElement<ImageResource>(type);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->format, PixelFormat::RGBA8);
    EXPECT_EQ(made->colorSpace, ImageColorSpace::Srgb);

    // Must hold before the factory at index 0 is read.
    ASSERT_EQ(kImageResourceModule.Factories().Size(), 1u);
    resource::ResourceFactoryDesc const& desc = kImageResourceModule.Factories()[0];
    // Product and source are the same type: the stored record itself becomes the resource.
    EXPECT_EQ(desc.productType(), &type);
    EXPECT_EQ(desc.sourceType(), &type);
    // A null service type means that the factory asks for none, which is why it can be created
    // below with an empty set of services.
    EXPECT_EQ(desc.serviceType, nullptr);
    resource::NoResourceServices const none;
    core::UniquePtr<resource::IResourceFactory> const factory = desc.create(core::DefaultAllocator(), none);
    ASSERT_TRUE(factory);
    EXPECT_FALSE(factory->SupportsAsync());
    EXPECT_FALSE(factory->ReadsAuthoredRecord());
}

} // namespace
} // namespace foundation::image
