// GUI documents and style sheets as assets, and the game GUI's provider of
// images, texts and pictures by GUID over a resource manager.
#include "../../Support/LogCapture.h"
#include "Engine/Gui/GuiResourceProvider.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Gui/Resources/GuiResources.h"
#include "Foundation/Image/ImageData.h"
#include "Foundation/Resource/ResourceHandle.h"
#include "Foundation/Texture/Resource/Texture.h"
#include "Foundation/Vg/Resource/VGResource.h"
#include "Support/CookedAssets.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace engine::gui::testing
{
namespace
{

namespace fgui = foundation::gui;
using foundation::testing::LogCapture;

core::Guid const kSheetId{0x6A95'0000'0000'0001ull, 0x0000'0000'0000'0001ull};
// The two 64-bit halves print in order, so this GUID is the string
// 6a950000-0000-0001-0000-000000000002 that the tests pass to the provider.
core::Guid const kDocumentId{0x6A95'0000'0000'0001ull, 0x0000'0000'0000'0002ull};
core::Guid const kPictureId{0x6A95'0000'0000'0001ull, 0x0000'0000'0000'0003ull};
core::Guid const kImageId{0x6A95'0000'0000'0001ull, 0x0000'0000'0000'0004ull};

// Stands for a GPU texture asset: the factory makes a texture of this size
// whose view is a marker the sink only passes on.
class GuiTestTextureRecord final : public core::ISerializable
{
public:
    static core::TypeInfo const& StaticType()
    {
        // A function-local static gives the type a single address, which matters because types are
        // compared by address in these tests.
        static core::TypeInfo const info = core::MakeTypeInfo<GuiTestTextureRecord>(
            "GuiTestTextureRecord", "rtti::guitests", &core::ISerializable::StaticType(), 0);
        return info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(core::ISerializer& serializer) override
    {
        // The key is written and read by the same code, so changing it alters the stored form in
        // both directions.
        serializer.Key("name");
        serializer.Text(name);
    }
    core::BasicString<char8_t> name;
};

// The result is a number dressed as a pointer and must never be dereferenced. Views 1, 2 and 3
// become addresses 16, 32 and 48, which are distinct and not null.
foundation::rhi::TextureView* GuiTestView(std::uintptr_t n)
{
    return reinterpret_cast<foundation::rhi::TextureView*>(n * 16);
}

class GuiTestTextureFactory final : public foundation::resource::IResourceFactory
{
public:
    // FactoryWithAllocator constructs the factory with an allocator, so one is accepted although
    // it is not used.
    explicit GuiTestTextureFactory(core::IAllocator&) {}
    core::TypeInfo const& ProductType() const override { return foundation::texture::Texture::StaticType(); }
    // Names the record that this factory reads; it must agree with the template arguments in the
    // table below.
    core::TypeInfo const& CookedType() const override { return GuiTestTextureRecord::StaticType(); }
    core::RefPtr<core::Object> Create(foundation::resource::ResourceManager&, foundation::content::Instance&) override
    {
        // Not loaded yet: no view.
        return core::MakeRef<foundation::texture::Texture>(core::DefaultAllocator());
    }
};

// The module below refers to this array by pointer and count, so it has to live as long as the
// module does.
foundation::resource::ResourceFactoryDesc const kGuiTestTextureFactories[1] = {
    foundation::resource::FactoryWithAllocator<foundation::texture::Texture, GuiTestTextureRecord,
                                               GuiTestTextureFactory>(),
};
foundation::resource::ResourceModule const kGuiTestTextures{core::StringView(u8"guitests", 8), nullptr,
                                                            {kGuiTestTextureFactories, 1}};

// Takes the length from the view, so the text needs no terminator, and turns char8_t bytes into
// the char strings that gtest can compare and print.
std::string GuiResourceText(core::StringView text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

class GuiAssets : public foundation::testing::CookedAssetTest
{
protected:
    void SetUp() override
    {
        CookedAssetTest::SetUp();
        // Types are registered before a record is authored or read, because the database has to
        // make records again from their stored type.
        fgui::kGuiResourceModule.RegisterTypes();
        foundation::vg::kVGResourceModule.RegisterTypes();
        core::GlobalTypeRegistry().Register(GuiTestTextureRecord::StaticType(), core::kRuntimeTypeDomain);
        core::RegisterSerializable<GuiTestTextureRecord>(core::GlobalSerializableRegistry());
    }

    void AuthorSheet(char8_t const* css)
    {
        fgui::GuiStyleSheetSource sheet;
        sheet.css = core::BasicString<char8_t>(css);
        // The same GUID is used each time, so a second call followed by Reload acts as an edit of
        // the asset.
        Author(kSheetId, "Sheet", sheet);
    }

    // Opens the database as it is now, so a test authors its first records before calling this.
    // Later edits reach the manager through Reload.
    std::unique_ptr<foundation::testing::AssetLoader> Loader()
    {
        // The service table is empty: none of the factories used here gets a GPU device from it.
        foundation::resource::ResourceServiceTable const services{};
        return std::make_unique<foundation::testing::AssetLoader>(
            OpenDatabase(), std::initializer_list<foundation::resource::ResourceModule const*>{
                                &fgui::kGuiResourceModule, &foundation::vg::kVGResourceModule, &kGuiTestTextures},
            services);
    }

    foundation::texture::Texture& TextureOf(foundation::resource::ResourceManager& manager)
    {
        return *static_cast<foundation::texture::Texture*>(
            manager.Bind(foundation::texture::Texture::StaticType(), kImageId)->Get());
    }
};

TEST_P(GuiAssets, BothRecordsRoundTripAndTheirProductsKeepTheTextByteForByte)
{
    // Not CSS at all, and markup that is not well formed: neither is examined.
    char8_t const css[] = u8"button { color: ; } }} @media {";
    char8_t const markup[] = u8"<Panel><Label text=\"a & b\"></Panel";
    AuthorSheet(css);
    fgui::GuiDocumentSource document;
    document.markup = core::BasicString<char8_t>(markup);
    Author(kDocumentId, "Document", document);

    std::unique_ptr<foundation::testing::AssetLoader> loader = Loader();
    // Reads the stored record itself, before any factory is involved, so an error in storage can
    // be told from one in the product.
    core::RefPtr<core::ISerializable> const sheetRecord = loader->database->GetInstance(kSheetId)->ReadObject();
    ASSERT_TRUE(sheetRecord);
    ASSERT_EQ(&sheetRecord->GetType(), &fgui::GuiStyleSheetSource::StaticType());
    EXPECT_EQ(static_cast<fgui::GuiStyleSheetSource&>(*sheetRecord).css, core::BasicString<char8_t>(css));

    core::Object* const sheet = loader->manager.Bind(fgui::GuiStyleSheet::StaticType(), kSheetId)->Get();
    ASSERT_NE(sheet, nullptr);
    // Bind goes by product type, and comparing type addresses proves that the exact product class
    // came back before the cast.
    ASSERT_EQ(&sheet->GetType(), &fgui::GuiStyleSheet::StaticType());
    EXPECT_EQ(static_cast<fgui::GuiStyleSheet*>(sheet)->css, core::BasicString<char8_t>(css));
    core::Object* const doc = loader->manager.Bind(fgui::GuiDocument::StaticType(), kDocumentId)->Get();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(static_cast<fgui::GuiDocument*>(doc)->markup, core::BasicString<char8_t>(markup));

    // A style sheet asked of a document's record makes nothing.
    fgui::GuiStyleSheetFactory factory(core::DefaultAllocator());
    // The factory checks the record's type and returns null on a mismatch, so a wrong GUID cannot
    // turn markup into a style sheet.
    EXPECT_FALSE(factory.Create(loader->manager, *loader->database->GetInstance(kDocumentId)));
}

TEST_P(GuiAssets, ProviderTextsFollowTheirAssets)
{
    AuthorSheet(u8".a { color: red; }");
    std::unique_ptr<foundation::testing::AssetLoader> loader = Loader();
    GuiResourceProvider provider(core::DefaultAllocator());
    core::String text;
    // Without a resource manager every request for a text fails, even with a valid name.
    EXPECT_FALSE(provider.LoadText(u8"6a950000-0000-0001-0000-000000000001", text));
    provider.SetResourceManager(&loader->manager);
    // Braces and capitals do not matter: this names the same asset as the plain lower-case form.
    ASSERT_TRUE(provider.LoadText(u8"{6A950000-0000-0001-0000-000000000001}", text));
    EXPECT_EQ(GuiResourceText(text.View()), ".a { color: red; }");
    // A text that was just loaded is up to date, so there is no change to tell of.
    EXPECT_FALSE(provider.Poll());

    AuthorSheet(u8".b { color: blue; }");
    ASSERT_TRUE(loader->manager.Reload(kSheetId));
    EXPECT_TRUE(provider.Poll());
    // Polling does not use up the news. It stays true until the text is loaded again, so a caller
    // that did not act the first time is told once more.
    EXPECT_TRUE(provider.Poll());
    ASSERT_TRUE(provider.LoadText(u8"6a950000-0000-0001-0000-000000000001", text));
    EXPECT_EQ(GuiResourceText(text.View()), ".b { color: blue; }");
    // Loading the new text is what settles the change.
    EXPECT_FALSE(provider.Poll());
    // Both spellings led to one entry, since entries go by the GUID and not by the string.
    EXPECT_EQ(provider.TextCount(), 1u);
}

TEST_P(GuiAssets, ProviderImagesArriveAndFollowReloads)
{
    GuiTestTextureRecord record;
    Author(kImageId, "Image", record);
    fgui::GuiDocumentSource document;
    Author(kDocumentId, "Document", document);
    std::unique_ptr<foundation::testing::AssetLoader> loader = Loader();
    GuiResourceProvider provider(core::DefaultAllocator());
    // Keeps each call to the sink in order, so the tests below can check both how many there were
    // and their sequence.
    std::vector<std::pair<foundation::image::ImageData const*, foundation::rhi::TextureView*>> told;
    provider.SetTextureSink([&told](foundation::image::ImageData const* image, foundation::rhi::TextureView* view)
                            { told.emplace_back(image, view); });
    provider.SetResourceManager(&loader->manager);

    // A document is no image, and asking makes no entry.
    EXPECT_EQ(provider.LoadImage(u8"6a950000-0000-0001-0000-000000000002"), nullptr);
    EXPECT_EQ(provider.ImageCount(), 0u);

    core::StringView const name(u8"6a950000-0000-0001-0000-000000000004");
    // There is no size or view to give yet, so the answer is null, but an entry is made. Poll
    // needs it to notice when the texture arrives.
    EXPECT_EQ(provider.LoadImage(name), nullptr);
    EXPECT_EQ(provider.ImageCount(), 1u);
    EXPECT_FALSE(provider.Poll());
    EXPECT_FALSE(provider.TakeImagesArrived());

    foundation::texture::Texture& texture = TextureOf(loader->manager);
    // Plays the end of a texture load: the object that the provider already watches gets a view
    // and a size.
    texture.Adopt(nullptr, nullptr, GuiTestView(1), nullptr, 64, 32, foundation::rhi::TextureFormat::RGBA8UnormSrgb,
                  false);
    provider.Poll();
    EXPECT_TRUE(provider.TakeImagesArrived());
    // The flag is cleared by reading it, so one arrival is reported to one caller only.
    EXPECT_FALSE(provider.TakeImagesArrived());
    foundation::image::ImageData const* const first = provider.LoadImage(name);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Width(), 64u);
    EXPECT_EQ(first->Height(), 32u);
    ASSERT_EQ(told.size(), 1u);
    // The sink hears of the view when the image is made, which links the image record to something
    // that can be drawn.
    EXPECT_EQ(told[0].second, GuiTestView(1));

    // The same size keeps the record and only announces the new view.
    texture.Adopt(nullptr, nullptr, GuiTestView(2), nullptr, 64, 32, foundation::rhi::TextureFormat::RGBA8UnormSrgb,
                  false);
    provider.Poll();
    // A new view for an image of the same size is no arrival: the pointer handed out before stays
    // valid and merely maps to another view.
    EXPECT_FALSE(provider.TakeImagesArrived());
    EXPECT_EQ(provider.LoadImage(name), first);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1], std::make_pair(first, GuiTestView(2)));

    // Another size replaces it; the old record stays readable.
    texture.Adopt(nullptr, nullptr, GuiTestView(3), nullptr, 128, 32, foundation::rhi::TextureFormat::RGBA8UnormSrgb,
                  false);
    provider.Poll();
    foundation::image::ImageData const* const second = provider.LoadImage(name);
    ASSERT_NE(second, nullptr);
    // The size is part of the record, so 64 to 128 wide needs a new one. Whoever holds the old
    // pointer has to ask again to see the change.
    EXPECT_NE(second, first);
    EXPECT_EQ(second->Width(), 128u);
    EXPECT_EQ(first->Width(), 64u);
    ASSERT_EQ(told.size(), 4u);
    // The old record is let go with a null view before the new one is announced, so the sink can
    // drop the first mapping and then add the second.
    EXPECT_EQ(told[2], std::make_pair(first, static_cast<foundation::rhi::TextureView*>(nullptr)));
    EXPECT_EQ(told[3], std::make_pair(second, GuiTestView(3)));

    // A new manager announces every record with a null view and starts empty.
    foundation::testing::AssetLoader other(OpenDatabase(), {&fgui::kGuiResourceModule}, {});
    provider.SetResourceManager(&other.manager);
    // One more call and not two: the first record was already withdrawn when its size changed, so
    // only the second is announced.
    ASSERT_EQ(told.size(), 5u);
    EXPECT_EQ(told[4], std::make_pair(second, static_cast<foundation::rhi::TextureView*>(nullptr)));
    EXPECT_EQ(provider.ImageCount(), 0u);
    // Even after the change of manager the record can be read, so widgets that still hold it do
    // not read freed memory.
    EXPECT_EQ(second->Width(), 128u);
    // The second loader is declared after the provider and is destroyed before it, so the provider
    // must let go of its manager here.
    provider.SetResourceManager(nullptr);
}

TEST_P(GuiAssets, AnSvgThatDoesNotParseIsReportedOnce)
{
    foundation::vg::VectorImageSource picture;
    // Well-formed as XML, but the root element is not an svg element.
    picture.svg = core::BasicString<char8_t>(u8"<html><body/></html>");
    Author(kPictureId, "Picture", picture);
    std::unique_ptr<foundation::testing::AssetLoader> loader = Loader();
    GuiResourceProvider provider(core::DefaultAllocator());
    provider.SetResourceManager(&loader->manager);
    LogCapture log;
    core::StringView const name(u8"6a950000-0000-0001-0000-000000000003");
    // The failure is remembered: asking again returns null without another report, so a widget may
    // ask in every frame.
    EXPECT_EQ(provider.LoadSvg(name), nullptr);
    EXPECT_EQ(provider.LoadSvg(name), nullptr);
    provider.Poll();
    std::vector<std::string> const lines = log.Messages(core::LogLevel::Warning, "GUI");
    // The message keeps its text; the asset's name follows on a line of its own.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "vector image 6a950000-0000-0001-0000-000000000003 does not parse");
    EXPECT_EQ(lines[1],
              "vector image " + GuiResourceText(provider.NameOf(name).View()) + ": the warning above is about it");
    EXPECT_NE(lines[1].find("'Assets/Picture' (6a950000-0000-0001-0000-000000000003"), std::string::npos) << lines[1];

    picture.svg = core::BasicString<char8_t>(u8"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
                                             u8"<rect width=\"8\" height=\"8\" fill=\"#f00\"/></svg>");
    Author(kPictureId, "Picture", picture);
    // The reload drops the remembered failure, so the next request parses the mended text.
    ASSERT_TRUE(loader->manager.Reload(kPictureId));
    EXPECT_NE(provider.LoadSvg(name), nullptr);
    // The failed picture and the good one share one entry.
    EXPECT_EQ(provider.PictureCount(), 1u);
}

TEST_P(GuiAssets, AnSvgSizeThatIsNoNumberIsReportedWithTheAssetsName)
{
    struct Case
    {
        char const* attributes;
        char const* warning; // empty: a sound size, nothing logged
    };
    // About 1e63, while the largest float is about 3.4e38. The text is a proper number and still
    // has no finite value as a float.
    std::string const huge(63, '9'); // past the largest float
    Case const cases[] = {
        {"width=\"NaN\" height=\"8\"", "the SVG root's width \"NaN\" is not a finite number of user units; it "
                                         "is taken as 0"},
        {"width=\"8\" height=\"-Infinity\"", "the SVG root's height \"-Infinity\" is not a finite number of user "
                                               "units; it is taken as 0"},
        {"width=\"8px\" height=\"50%\"", ""},
        {"viewBox=\"0 0 8 8\"", ""},
    };
    // The cases store bare character pointers, so this string and the warning after it must
    // outlive the list they are added to.
    std::string const hugeCase = "width=\"" + huge + "\" height=\"8\"";
    std::string const hugeWarning =
        "the SVG root's width \"" + huge + "\" is not a finite number of user units; it is taken as 0";
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.push_back({hugeCase.c_str(), hugeWarning.c_str()});
    core::StringView const name(u8"6a950000-0000-0001-0000-000000000003");
    for (Case const& c : all)
    {
        foundation::vg::VectorImageSource picture;
        // The rectangle has its own size of 8 by 8, so there is something to draw whatever becomes
        // of the root's width and height.
        std::string const svg = std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" ") + c.attributes +
                                "><rect width=\"8\" height=\"8\" fill=\"#f00\"/></svg>";
        picture.svg = core::BasicString<char8_t>(reinterpret_cast<char8_t const*>(svg.c_str()));
        Author(kPictureId, "Picture", picture);
        // Loader, provider and log are new for each case, so a failure remembered or a line logged
        // for one cannot count for the next.
        std::unique_ptr<foundation::testing::AssetLoader> loader = Loader();
        GuiResourceProvider provider(core::DefaultAllocator());
        provider.SetResourceManager(&loader->manager);
        LogCapture log;
        // The picture still draws; only the size was lost.
        EXPECT_NE(provider.LoadSvg(name), nullptr) << svg;
        provider.Poll();
        std::vector<std::string> const lines = log.Messages(core::LogLevel::Warning, "GUI");
        // A null first character marks a case with a sound size, for which a single line in the
        // log would be a failure.
        if (*c.warning == '\0')
        {
            EXPECT_TRUE(lines.empty()) << svg << ": " << (lines.empty() ? "" : lines[0]);
            continue;
        }
        ASSERT_EQ(lines.size(), 2u) << svg;
        EXPECT_EQ(lines[0], c.warning);
        // The second line names the asset by path, GUID and file. The file's extension depends on
        // the stored form, xasset for XML and rasset for binary.
        EXPECT_EQ(lines[1], "vector image 'Assets/Picture' (6a950000-0000-0001-0000-000000000003, file "
                            "'Assets/Picture." +
                                std::string(GetParam() == foundation::testing::Form::Xml ? "xasset" : "rasset") +
                                "'): the warning above is about it");
        provider.SetResourceManager(nullptr);
    }
}

// Runs every GuiAssets test twice, once with records stored as XML and once as binary, with the
// form in the test's name.
INSTANTIATE_TEST_SUITE_P(BothForms, GuiAssets,
                         ::testing::Values(foundation::testing::Form::Xml, foundation::testing::Form::Binary),
                         foundation::testing::FormName);

TEST(GuiResourceNames, GuidsWithAndWithoutBracesOfEitherCase)
{
    struct Case
    {
        char8_t const* name;
        bool parses;
    };
    // Braces come as a matching pair or not at all: an open one alone or one closed by a
    // parenthesis is refused. Hyphens are required, so the same 32 digits run together do not
    // parse.
    Case const cases[] = {
        {u8"6a950000-0000-0001-0000-000000000004", true},
        {u8"{6a950000-0000-0001-0000-000000000004}", true},
        {u8"6A950000-0000-0001-0000-00000000000A", true},
        {u8"{6a950000-0000-0001-0000-000000000004", false},
        {u8"{6a950000-0000-0001-0000-000000000004)", false},
        {u8"00000000-0000-0000-0000-000000000000", false},
        {u8"{00000000-0000-0000-0000-000000000000}", false},
        {u8"6a950000000000010000000000000004", false},
        {u8"", false},
    };
    for (Case const& c : cases)
    {
        core::Guid guid;
        EXPECT_EQ(GuiResourceProvider::ParseGuid(core::StringView(c.name), guid), c.parses)
            << reinterpret_cast<char const*>(c.name);
    }
    core::Guid a, b;
    ASSERT_TRUE(GuiResourceProvider::ParseGuid(u8"{6a950000-0000-0001-0000-00000000000a}", a));
    ASSERT_TRUE(GuiResourceProvider::ParseGuid(u8"6A950000-0000-0001-0000-00000000000A", b));
    // Braces and letter case affect only whether and how the name is read, never the GUID that
    // results; entries keyed by GUID depend on this.
    EXPECT_EQ(a, b);
}

TEST(GuiResourceModule, RegistrationAndFactories)
{
    fgui::RegisterGuiResource();
    core::TypeInfo const* document = core::GlobalTypeRegistry().FindByName("rtti::gui", "GuiDocumentSource");
    core::TypeInfo const* sheet = core::GlobalTypeRegistry().FindByName("rtti::gui", "GuiStyleSheetSource");
    // The registry must hold the very type objects that the classes return, since type checks
    // compare addresses.
    ASSERT_EQ(document, &fgui::GuiDocumentSource::StaticType());
    ASSERT_EQ(sheet, &fgui::GuiStyleSheetSource::StaticType());
    // The products are registered as well as the records they are made from, under names without
    // the Source suffix.
    EXPECT_EQ(core::GlobalTypeRegistry().FindByName("rtti::gui", "GuiDocument"), &fgui::GuiDocument::StaticType());
    EXPECT_EQ(core::GlobalTypeRegistry().FindByName("rtti::gui", "GuiStyleSheet"), &fgui::GuiStyleSheet::StaticType());
    // Reading an asset starts from a type id, so each record type must be creatable from its id
    // alone.
    EXPECT_TRUE(core::GlobalSerializableRegistry().Create(document->id));
    EXPECT_TRUE(core::GlobalSerializableRegistry().Create(sheet->id));
    EXPECT_EQ(GuiResourceText(fgui::kGuiResourceModule.name), "gui");
    ASSERT_EQ(fgui::kGuiResourceModule.Factories().Size(), 2u);
    // The order is fixed as well: the document's factory first, then the style sheet's.
    EXPECT_EQ(fgui::kGuiResourceModule.Factories()[0].productType(), &fgui::GuiDocument::StaticType());
    EXPECT_EQ(fgui::kGuiResourceModule.Factories()[1].productType(), &fgui::GuiStyleSheet::StaticType());
    fgui::GuiDocumentFactory const factory(core::DefaultAllocator());
    EXPECT_FALSE(factory.SupportsAsync());
    EXPECT_FALSE(factory.ReadsAuthoredRecord());
}

} // namespace
} // namespace engine::gui::testing
