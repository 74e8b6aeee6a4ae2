// The picture baker: shelf placement on atlas pages, which pictures go to
// the atlas, eviction after 600 records, repacking once a frame, and baked
// pictures drawn back through the GUI's renderers on the GPU.
#include "../../Vg/Renderer/VgGpuFixture.h"
#include "Foundation/Gui/Hosting/PassRenderer.h"
#include "Foundation/Gui/Hosting/PictureBaker.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Nodes/SvgDrawable.h"
#include "Foundation/Gui/Widgets/Image.h"
#include "Foundation/Vg/Batch.h"
#include "Foundation/Vg/Svg/Loader.h"

#include <deque>
#include <optional>

namespace foundation::vg::renderer::testing
{
namespace
{

using gui::GpuPictureBaker;
using gui::GuiPassRenderer;
using gui::ShelfPacker;

// Drives the picture baker through its cycle: asking for a picture finds nothing but queues it, a
// record on an encoder outside a pass bakes what is queued, and asking again returns the image and
// its rectangle. Small pictures share atlas pages and others get a texture each, so several tests
// run both ways. Eviction and repacking are tested on bakers that were never initialised, where
// records merely advance the count. The pixel tests draw a baked picture over a 64 x 64 target and
// compare it with this icon's colours, whose disc, tile and bar are probed at fixed points.
constexpr char8_t kIconSvg[] = u8"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
                               u8"<rect x=\"4\" y=\"4\" width=\"56\" height=\"56\" rx=\"10\" fill=\"#2a7fff\"/>"
                               u8"<circle cx=\"32\" cy=\"32\" r=\"17\" fill=\"#ffcc00\"/>"
                               u8"<rect x=\"24\" y=\"10\" width=\"16\" height=\"6\" fill=\"#e0306a\"/></svg>";
// One flat colour over the whole picture, so that a leftover bake of the icon would show at either
// probe.
constexpr char8_t kRedSvg[] = u8"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
                              u8"<rect x=\"0\" y=\"0\" width=\"64\" height=\"64\" fill=\"#ff0000\"/></svg>";

// A parse failure fails the test but still returns an empty document, so the value of a failed
// result is never read.
svg::SVGDocument Parsed(char8_t const* text)
{
    core::Result<svg::SVGDocument, core::ErrorCode> document = svg::SVGLoader::Load(core::StringView(text));
    EXPECT_TRUE(document.HasValue());
    return document.HasValue() ? std::move(document.Value()) : svg::SVGDocument();
}

// Walks one packer through placements that depend on those before them. An item may join a shelf
// if it fits and 4 x its height is at least 3 x the shelf's; otherwise it opens a new shelf below,
// if there is room.
TEST(ShelfPacker, PlacesOnTheLowestShelfItFillsThreeQuartersOf)
{
    ShelfPacker packer(core::DefaultAllocator(), 1024, 1024);
    struct Step
    {
        u32 w, h;
        bool placed;
        u32 x, y;
    };
    Step const steps[] = {
        {100, 40, true, 0, 0},    // opens the first shelf
        {100, 29, true, 0, 40},   // 3 x 40 > 4 x 29: a second shelf
        {50, 30, true, 100, 0},   // 3 x 40 = 4 x 30: the first shelf qualifies
        {50, 29, true, 100, 40},  // only the second shelf qualifies
        {10, 1000, false, 0, 0},  // 40 + 29 + 1000 > 1024
        {0, 10, false, 0, 0},
        {1025, 10, false, 0, 0},
        {10, 1025, false, 0, 0},
    };
    // Placed items alone count, without the waste above them: 4000 + 2900 + 1500 + 1450 = 9850.
    u64 area = 0;
    for (Step const& step : steps)
    {
        core::Optional<ShelfPacker::Position> const at = packer.Place(step.w, step.h);
        // An assertion, not an expectation, because the lines below read the position and must not
        // do so when there is none.
        ASSERT_EQ(at.HasValue(), step.placed) << step.w << "x" << step.h;
        if (!step.placed)
            continue;
        area += u64(step.w) * step.h;
        EXPECT_EQ(at->x, step.x) << step.w << "x" << step.h;
        EXPECT_EQ(at->y, step.y) << step.w << "x" << step.h;
    }
    EXPECT_EQ(packer.AreaUsed(), area);
    EXPECT_EQ(packer.Shelves().Size(), 2u);
    packer.Reset();
    EXPECT_EQ(packer.AreaUsed(), 0u);
    // The same size was refused above with 69 rows taken; after the reset it fits at the top.
    core::Optional<ShelfPacker::Position> const again = packer.Place(10, 1000);
    ASSERT_TRUE(again.HasValue());
    EXPECT_EQ(again->y, 0u);
}

class PictureBakerGpuTest : public VgGpuTest
{
public:
    PictureBakerGpuTest() : VgGpuTest(64) {}

    // Passes on the shaders a baker needs. One frame in flight matches the frame index 0 that the
    // tests hand to every record.
    gui::PictureBakerSetup Setup() const
    {
        gui::VgShaderSet const& s = Shaders();
        gui::PictureBakerSetup setup;
        setup.vertex = s.vertex;
        setup.pixel = s.pixel;
        setup.gradRadial = s.gradRadial;
        setup.gradConic = s.gradConic;
        setup.distanceField = s.distanceField;
        setup.framesInFlight = 1;
        return setup;
    }

    // Records on an encoder of its own and waits for it.
    bool Record(GpuPictureBaker& baker)
    {
        bool baked = false;
        // The bake is recorded in the callback that runs before the pass, and the pass itself
        // draws nothing. The result says whether anything was baked.
        OwnFrame([&](rhi::CommandEncoder& encoder) { baked = baker.Record(encoder, 0); },
                 [](rhi::RenderPassEncoder&) {}, "picture-baker-record");
        return baked;
    }

    // One shape for both kinds of picture, so that a test can show either without knowing where it
    // is stored.
    struct Picture
    {
        bool found = false;
        image::ImageData const* image = nullptr;
        Rectangle rect;
    };

    // A 64 x 64 picture from the atlas or in a texture of its own.
    static Picture Ask(GpuPictureBaker& baker, svg::SVGDocument const& document, bool atlas)
    {
        if (atlas)
        {
            // Asking is also the request: the first call queues the picture and returns found as
            // false, and a call after the next record returns its place on the page.
            gui::IPictureBaker::Region const region = baker.AtlasRegion(document, 64, 64, false);
            return {region.found, region.image, region.rect};
        }
        // Null until baked; after that the picture fills its own texture, so its rectangle starts
        // at 0.
        image::ImageData const* image = baker.Baked(document, 64, 64);
        return {image != nullptr, image, Rectangle(0, 0, 64, 64)};
    }

    // Draws the picture over the whole target through a renderer that
    // blends the stored values, so the pixels read back as baked.
    void Show(Picture const& picture, char const* name)
    {
        // The fixture's renderer must already exist and be a target of the baker, or it has no
        // texture for this image. The white tint leaves the colours as they are.
        VGContext context;
        Configure(context);
        Frame(context,
              [&](VGContext& vg)
              {
                  vg.DrawImagePremultiplied(picture.image, Rectangle(0, 0, 64, 64), picture.rect,
                                            Color{1.0f, 1.0f, 1.0f, 1.0f});
              },
              name);
    }
};

// Follows one picture from request to settled atlas, with the size limit checked on each side
// separately.
TEST_F(PictureBakerGpuTest, OnlyPicturesUpTo128PixelsGoToTheAtlasAndAppearAfterARecord)
{
    GpuPictureBaker baker(core::DefaultAllocator(), *device, nullptr);
    ASSERT_EQ(baker.Initialize(Setup()), 0);
    svg::SVGDocument const document(16.0f, 16.0f);
    struct Row
    {
        u32 w, h;
        bool atlas;
    };
    Row const rows[] = {{128, 128, true}, {129, 128, false}, {128, 129, false}, {0, 10, false}, {10, 0, false}};
    for (Row const& row : rows)
    {
        // Nothing is found for any row: the first is queued but not yet baked, and the others are
        // too large or have an empty side. That leaves one picture in the atlas.
        EXPECT_FALSE(baker.AtlasRegion(document, row.w, row.h, false).found) << row.w << "x" << row.h;
    }
    ASSERT_EQ(baker.AtlasPictureCount(), 1u);
    u64 const before = baker.Generation();
    EXPECT_TRUE(Record(baker));
    // The generation goes up by one for a record that baked, which tells a caller that pictures
    // have changed.
    EXPECT_EQ(baker.Generation(), before + 1);
    gui::IPictureBaker::Region const region = baker.AtlasRegion(document, 128, 128, false);
    ASSERT_TRUE(region.found);
    ASSERT_EQ(region.image, baker.Pages()[0]->image.Get());
    // A one-pixel gutter surrounds each picture, so on a page of 1024 the rectangle stays between
    // 1 and 1023.
    EXPECT_GE(region.rect.x, 1.0f);
    EXPECT_GE(region.rect.y, 1.0f);
    EXPECT_EQ(region.rect.width, 128.0f);
    EXPECT_EQ(region.rect.height, 128.0f);
    EXPECT_LE(region.rect.x + region.rect.width, 1023.0f);
    EXPECT_LE(region.rect.y + region.rect.height, 1023.0f);
    // A tinted silhouette is another picture.
    EXPECT_FALSE(baker.AtlasRegion(document, 128, 128, true).found);
    EXPECT_EQ(baker.AtlasPictureCount(), 2u);

    // Nothing new: the generation holds and no pass is recorded.
    EXPECT_TRUE(Record(baker));
    // The record just above baked the silhouette asked for before it, so the value is taken here;
    // the next record is the one with nothing to do.
    u64 const settled = baker.Generation();
    EXPECT_FALSE(Record(baker));
    EXPECT_EQ(baker.Generation(), settled);
    ASSERT_EQ(baker.AtlasPageCount(), 1u);
    rhi::Texture const* page = baker.Pages()[0]->texture;
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(core::StringView(page->Desc().label), core::StringView(u8"picture atlas"));
    EXPECT_EQ(page->Desc().width, 1024u);
}

// Covers pictures kept outside the atlas and the list of renderers that are told about them.
TEST_F(PictureBakerGpuTest, BoxSkinsGetATextureOfTheirOwnThatEveryTargetKnows)
{
    MakeRenderer(false);
    GpuPictureBaker baker(core::DefaultAllocator(), *device, nullptr);
    ASSERT_EQ(baker.Initialize(Setup()), 0);
    baker.AddTarget(renderer);
    // Adding the same renderer twice must leave it listed once.
    baker.AddTarget(renderer);
    EXPECT_EQ(baker.TargetCount(), 1u);
    svg::SVGDocument const document(24.0f, 24.0f);
    EXPECT_EQ(baker.Baked(document, 48, 40), nullptr);
    // A second request before the record finds the queued entry and does not add another.
    EXPECT_EQ(baker.Baked(document, 48, 40), nullptr);
    EXPECT_EQ(baker.BakeCount(), 1u);
    EXPECT_TRUE(Record(baker));
    image::ImageData const* const skin = baker.Baked(document, 48, 40);
    ASSERT_NE(skin, nullptr);
    // The texture has the size asked for, 48 x 40, not the document's 24 x 24.
    EXPECT_EQ(skin->Width(), 48u);
    EXPECT_EQ(skin->Height(), 40u);
    EXPECT_TRUE(renderer.IsExternalTextureRegistered(skin));
    rhi::Texture const* texture = baker.Entries()[0]->texture;
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(core::StringView(texture->Desc().label), core::StringView(u8"picture bake"));
    EXPECT_EQ(texture->Desc().format, rhi::TextureFormat::RGBA8UnormSrgb);

    // A target added later learns of what is baked; one removed forgets it.
    VGRenderer late;
    gui::VgShaderSet const& s = Shaders();
    ASSERT_EQ(late.Initialize(*device, *s.vertex, *s.pixel, rhi::TextureFormat::BGRA8UnormSrgb, 1, nullptr, nullptr,
                              nullptr, VGTargetConfig{}, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    baker.AddTarget(late);
    EXPECT_TRUE(late.IsExternalTextureRegistered(skin));
    // Removed before it is disposed, so that the baker does not keep a disposed renderer as a
    // target. The other target keeps its registration.
    baker.RemoveTarget(late);
    EXPECT_FALSE(late.IsExternalTextureRegistered(skin));
    EXPECT_TRUE(renderer.IsExternalTextureRegistered(skin));
    late.Dispose();
}

// Ages are counted in records, for own textures and atlas pictures alike, and each request starts
// the count again.
TEST_F(PictureBakerGpuTest, PicturesUnaskedForMoreThan600RecordsGo)
{
    // Never initialised: records only count and evict.
    GpuPictureBaker baker(core::DefaultAllocator(), *device, nullptr);
    svg::SVGDocument const kept(8.0f, 8.0f);
    svg::SVGDocument const dropped(8.0f, 8.0f);
    EXPECT_EQ(baker.Baked(kept, 8, 8), nullptr);
    EXPECT_EQ(baker.Baked(dropped, 8, 8), nullptr);
    EXPECT_FALSE(baker.AtlasRegion(kept, 8, 8, false).found);
    EXPECT_FALSE(baker.AtlasRegion(dropped, 8, 8, false).found);
    // An encoder is needed just to call Record; with the baker not initialised nothing is baked,
    // so it is never submitted.
    rhi::CommandEncoder* encoder = nullptr;
    rhi::CommandPool* pool = nullptr;
    ASSERT_EQ(device->CreateCommandPool(rhi::QueueType::Graphics, pool), core::ErrorCode::Ok);
    ASSERT_EQ(pool->CreateEncoder(encoder), rhi::kStatusOk);
    for (int i = 0; i < 600; ++i)
    {
        EXPECT_FALSE(baker.Record(*encoder, 0));
        // Asks for one document again after the 300th record, which leaves it 301 records old at
        // the end, while the other reaches 601.
        if (i == 299)
        {
            baker.Baked(kept, 8, 8);
            baker.AtlasRegion(kept, 8, 8, false);
        }
    }
    // At exactly 600 records without a request both are still there; the next record takes the
    // second one past the limit.
    EXPECT_EQ(baker.BakeCount(), 2u);
    EXPECT_EQ(baker.AtlasPictureCount(), 2u);
    baker.Record(*encoder, 0);
    EXPECT_EQ(baker.BakeCount(), 1u);
    EXPECT_EQ(baker.AtlasPictureCount(), 1u);
    EXPECT_EQ(baker.Entries()[0]->document, &kept);
    // Evicting is not baking, so the generation has not moved.
    EXPECT_EQ(baker.Generation(), 0u);
    pool->DestroyEncoder(encoder);
    device->DestroyCommandPool(pool);
}

// Fills the atlas to its last place with a single old picture in it, then overflows it twice in
// one frame and once in the next.
TEST_F(PictureBakerGpuTest, AFullAtlasRepacksOnceAFrameDroppingPicturesUnaskedForSixtyFrames)
{
    GpuPictureBaker baker(core::DefaultAllocator(), *device, nullptr);
    // 130 x 130 with the gutters: 49 to a page, 196 in four pages.
    std::deque<svg::SVGDocument> documents;
    // 196 documents fill the atlas and two more overflow it. A deque does not move its elements as
    // it grows, so the address of each document stays the same.
    for (int i = 0; i < 198; ++i)
        documents.emplace_back(16.0f, 16.0f);
    rhi::CommandPool* pool = nullptr;
    rhi::CommandEncoder* encoder = nullptr;
    ASSERT_EQ(device->CreateCommandPool(rhi::QueueType::Graphics, pool), core::ErrorCode::Ok);
    ASSERT_EQ(pool->CreateEncoder(encoder), rhi::kStatusOk);
    // Asked for alone and then left for 61 records, this picture is past the limit of sixty while
    // the 195 that follow are fresh.
    baker.AtlasRegion(documents[0], 128, 128, false);
    for (int i = 0; i < 61; ++i)
        baker.Record(*encoder, 0);
    // With 1024 / 130 = 7 to a row and 7 rows, these complete 4 x 49 = 196 pictures without a
    // repack.
    for (usize i = 1; i < 196; ++i)
        baker.AtlasRegion(documents[i], 128, 128, false);
    EXPECT_EQ(baker.AtlasPageCount(), 4u);
    EXPECT_EQ(baker.AtlasPictureCount(), 196u);
    EXPECT_EQ(baker.Repacks(), 0u);
    // The first picture has gone unasked for 61 frames: the repack drops it
    // and makes room.
    baker.AtlasRegion(documents[196], 128, 128, false);
    EXPECT_EQ(baker.Repacks(), 1u);
    // One picture left and one came in, so the count is unchanged.
    EXPECT_EQ(baker.AtlasPictureCount(), 196u);
    // Full again in the same frame: no second repack, the picture is dropped.
    baker.AtlasRegion(documents[197], 128, 128, false);
    EXPECT_EQ(baker.Repacks(), 1u);
    EXPECT_EQ(baker.AtlasPictureCount(), 196u);
    EXPECT_EQ(baker.AtlasPageCount(), 4u);
    // The next frame may repack again (and finds nothing to drop).
    baker.Record(*encoder, 0);
    // The record above began a new frame, which allows another repack. No picture is old enough to
    // leave, so the new one still finds no place.
    baker.AtlasRegion(documents[197], 128, 128, false);
    EXPECT_EQ(baker.Repacks(), 2u);
    EXPECT_EQ(baker.AtlasPictureCount(), 196u);
    pool->DestroyEncoder(encoder);
    device->DestroyCommandPool(pool);
}

// The same icon drawn as vectors on the first frame and from the atlas on
// the second reads back alike, in a pass that blends in linear light (sRGB
// view) and in one that blends the stored values (UNORM view): the pass
// renderer's baker bakes in the blend space of its first renderer.
TEST_F(PictureBakerGpuTest, AnIconDrawnFromTheAtlasMatchesItsVectors)
{
    core::RefPtr<gui::SvgDrawable> drawable = gui::SvgDrawable::FromText(core::DefaultAllocator(), kIconSvg);
    ASSERT_NE(drawable, nullptr);
    struct Row
    {
        VGBlendSpace space;
        rhi::TextureFormat format;
        rhi::TextureFormat baked;
        char const* vectors;
        char const* atlas;
    };
    Row const rows[] = {
        {VGBlendSpace::Linear, rhi::TextureFormat::BGRA8UnormSrgb, rhi::TextureFormat::RGBA8UnormSrgb,
         "picture-vectors", "picture-atlas"},
        {VGBlendSpace::Encoded, rhi::TextureFormat::BGRA8Unorm, rhi::TextureFormat::RGBA8Unorm,
         "picture-vectors-encoded", "picture-atlas-encoded"},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.atlas);
        // Made anew for each row, since the baker keeps the format of its first renderer. It is
        // declared before the context and the root, so it outlives them and the baker pointer the
        // context was given. The name hides the fixture's renderer.
        GuiPassRenderer renderer(core::DefaultAllocator(), *device, 1, nullptr, Shaders(),
                                 rhi::TextureFormat::RGBA8UnormSrgb, VGBlendSpace::Linear);
        gui::GpuPictureBaker* baker = renderer.Baker();
        ASSERT_NE(baker, nullptr);
        auto context = core::MakeRef<gui::GUIContext>(core::DefaultAllocator());
        context->SetPictureBaker(baker);
        auto root = core::MakeRef<gui::SceneRoot>(core::DefaultAllocator(), context);
        root->SetViewportSize({64.0f, 64.0f});
        gui::NodeBox ground;
        ground.background = core::Color{0.1f, 0.12f, 0.15f, 1.0f};
        root->SetBox(ground, false);
        auto icon = core::MakeRef<gui::Image>(core::DefaultAllocator());
        icon->SetDrawable(drawable);
        gui::LayoutStyle style;
        style.width = gui::LayoutLength::Points(64.0f);
        style.height = gui::LayoutLength::Points(64.0f);
        icon->SetLayoutStyle(style);
        root->AddChild(icon.Get());
        root->UpdateLayout();

        gui::GuiPassView view;
        view.width = 64;
        view.height = 64;
        view.format = row.format;
        view.blendSpace = row.space;
        // Tells the frame helper to use the target view that matches the row's format.
        bool const encoded = row.space == VGBlendSpace::Encoded;
        auto frame = [&](char const* name)
        {
            renderer.BeginFrame();
            gui::GuiPassRenderer::Prepared prepared;
            OwnFrame([&](rhi::CommandEncoder& encoder)
                     {
                         // Bakes are recorded before the tree is prepared. In the first frame
                         // nothing has been asked for yet, so the icon is drawn as vectors and the
                         // request is queued; the second frame bakes it first and then draws it
                         // from the page.
                         renderer.RecordBakes(encoder, 0);
                         prepared = renderer.Prepare(*root, view, &encoder);
                     },
                     [&](rhi::RenderPassEncoder& pass) { renderer.Draw(pass, prepared); }, name, {0, 0, 0, 1},
                     encoded);
        };
        frame(row.vectors);
        EXPECT_EQ(baker->Generation(), 0u);
        // The constructor was given the sRGB format in both rows, so the second row shows that the
        // baker follows the view's blend space.
        EXPECT_EQ(baker->Format(), row.baked);
        // A copy, because the next frame overwrites the fixture's pixels.
        std::vector<u8> const vectors = pixels;
        frame(row.atlas);
        EXPECT_EQ(baker->Generation(), 1u);
        ASSERT_EQ(baker->AtlasPageCount(), 1u);
        // The second frame drew the page, not the paths.
        image::ImageData const* page = baker->Pages()[0]->image.Get();
        VGBatch const& batch = renderer.Context().GetBatch();
        // Similar pixels alone would not prove the atlas was used, so the batch has to name the
        // page among its textures.
        bool drewPage = false;
        for (usize i = 0; i < batch.m_textures.Size(); ++i)
            drewPage = drewPage || batch.m_textures[i] == page;
        EXPECT_TRUE(drewPage);
        int worst = 0;
        for (usize i = 0; i < pixels.size(); ++i)
            worst = std::max(worst, std::abs(int(pixels[i]) - int(vectors[i])));
        // The loose limit covers the whole picture, where edges may be smoothed differently in the
        // two frames; the points below lie well inside a shape and must agree within 2.
        EXPECT_LE(worst, 24);
        // The points fall in the disc, the tile and the bar, in that order.
        for (auto [x, y] : {std::pair{32u, 32u}, std::pair{10u, 40u}, std::pair{31u, 12u}})
        {
            // Rows of 64 pixels with four bytes each: (10, 40) starts at (40 x 64 + 10) x 4 =
            // 10280.
            usize const at = (usize(y) * 64 + x) * 4;
            ExpectNear(At(x, y), Rgba{vectors[at], vectors[at + 1], vectors[at + 2], 255}, 2, "inside");
        }
    }
}

// A renderer of the other blend space samples the page through its twin
// view: the stored colours come out as they were baked, not decoded twice.
TEST_F(PictureBakerGpuTest, ARendererOfTheOtherBlendSpaceReadsThePageThroughItsTwinView)
{
    GpuPictureBaker baker(core::DefaultAllocator(), *device, nullptr);
    ASSERT_EQ(baker.Initialize(Setup()), 0);
    // The baker was set up without a blend space and bakes to an sRGB format, while this renderer
    // blends stored values, so the two differ.
    MakeRenderer(false, VGBlendSpace::Encoded);
    baker.AddTarget(renderer);
    core::Result<svg::SVGDocument, core::ErrorCode> document =
        svg::SVGLoader::Load(core::StringView(kIconSvg));
    ASSERT_TRUE(document.HasValue());
    EXPECT_FALSE(baker.AtlasRegion(document.Value(), 64, 64, false).found);
    EXPECT_TRUE(Record(baker));
    gui::IPictureBaker::Region const region = baker.AtlasRegion(document.Value(), 64, 64, false);
    ASSERT_TRUE(region.found);
    // The twin is a second view of the same page in the plain format. Read through the sRGB view,
    // the disc's green of 204 would be decoded and come out near 154.
    ASSERT_NE(baker.Pages()[0]->twinView, nullptr);
    EXPECT_EQ(baker.Pages()[0]->twinView->Desc().format, rhi::TextureFormat::RGBA8Unorm);
    VGContext context;
    Configure(context);
    Frame(context,
          [&](VGContext& vg)
          {
              vg.DrawImagePremultiplied(region.image, Rectangle(0, 0, 64, 64), region.rect,
                                        Color{1.0f, 1.0f, 1.0f, 1.0f});
          },
          "picture-atlas-twin");
    // #ffcc00 in the disc, #2a7fff in the tile: the stored bytes.
    ExpectNear(At(32, 32), Rgba{255, 204, 0, 255}, 2, "disc");
    ExpectNear(At(10, 40), Rgba{42, 127, 255, 255}, 2, "tile");
}

// A picture is baked on the record after it is asked for; its document may
// be gone by then (a node shown for one frame), and the bake still shows it.
TEST_F(PictureBakerGpuTest, APictureWhoseDocumentIsGoneBeforeTheRecordIsBakedAsAsked)
{
    // Blending stored values lets the probes compare against the colours written in the icon.
    MakeRenderer(false, VGBlendSpace::Encoded);
    for (bool const atlas : {true, false})
    {
        SCOPED_TRACE(atlas ? "atlas" : "own texture");
        GpuPictureBaker baker(core::DefaultAllocator(), *device, nullptr);
        ASSERT_EQ(baker.Initialize(Setup()), 0);
        baker.AddTarget(renderer);
        core::UniquePtr<svg::SVGDocument> document =
            core::MakeUnique<svg::SVGDocument>(core::DefaultAllocator(), Parsed(kIconSvg));
        EXPECT_FALSE(Ask(baker, *document, atlas).found);
        // From here on the baker has to work from what it kept when asked, as the document no
        // longer exists.
        document.Reset();
        EXPECT_TRUE(Record(baker));
        Picture picture;
        if (atlas)
        {
            // With the document gone it cannot be asked for again, so the picture is taken
            // straight from the baker's own lists.
            ASSERT_EQ(baker.AtlasPageCount(), 1u);
            // The first picture on a page sits inside a one-pixel gutter.
            picture = {true, baker.Pages()[0]->image.Get(), Rectangle(1, 1, 64, 64)};
        }
        else
        {
            ASSERT_EQ(baker.BakeCount(), 1u);
            // A view shows that the entry has really been given a texture, not just queued.
            ASSERT_NE(baker.Entries()[0]->view, nullptr);
            picture = {true, baker.Entries()[0]->image.Get(), Rectangle(0, 0, 64, 64)};
        }
        Show(picture, atlas ? "picture-gone-atlas" : "picture-gone-own");
        ExpectNear(At(32, 32), Rgba{255, 204, 0, 255}, 2, "disc");
        ExpectNear(At(10, 40), Rgba{42, 127, 255, 255}, 2, "tile");
        // The renderer lives on into the next round while this baker does not, so it is taken off
        // the target list first.
        baker.RemoveTarget(renderer);
    }
}

// Another picture made where a freed one lived is a picture of its own, not
// the bake of the one before.
TEST_F(PictureBakerGpuTest, ANewDocumentAtAFreedOnesAddressGetsABakeOfItsOwn)
{
    MakeRenderer(false, VGBlendSpace::Encoded);
    for (bool const atlas : {true, false})
    {
        SCOPED_TRACE(atlas ? "atlas" : "own texture");
        GpuPictureBaker baker(core::DefaultAllocator(), *device, nullptr);
        ASSERT_EQ(baker.Initialize(Setup()), 0);
        baker.AddTarget(renderer);
        // The optional builds each document in the same storage, which makes the address repeat
        // reliably instead of leaving it to the allocator.
        std::optional<svg::SVGDocument> slot;
        svg::SVGDocument const* const first = &slot.emplace(Parsed(kIconSvg));
        EXPECT_FALSE(Ask(baker, *slot, atlas).found);
        EXPECT_TRUE(Record(baker));
        // The first document's picture has to be baked and found before it is freed; otherwise
        // there would be no old bake to confuse with the new one.
        ASSERT_TRUE(Ask(baker, *slot, atlas).found);
        slot.reset();
        // If the address differed, the rest would pass without testing anything, so this stops the
        // test.
        ASSERT_EQ(&slot.emplace(Parsed(kRedSvg)), first);
        // A match by address alone would return the icon's picture here.
        EXPECT_FALSE(Ask(baker, *slot, atlas).found);
        EXPECT_TRUE(Record(baker));
        Picture const picture = Ask(baker, *slot, atlas);
        ASSERT_TRUE(picture.found);
        Show(picture, atlas ? "picture-reused-atlas" : "picture-reused-own");
        // The old bake would show yellow at this point and blue at the next; the new one is red at
        // both.
        ExpectNear(At(32, 32), Rgba{255, 0, 0, 255}, 2, "centre");
        ExpectNear(At(10, 40), Rgba{255, 0, 0, 255}, 2, "corner");
        baker.RemoveTarget(renderer);
    }
}

// The same live document asked for again finds its picture whatever it
// holds: gradients, groups, strokes and text.
TEST_F(PictureBakerGpuTest, ADocumentAskedForAgainFindsItsPicture)
{
    // Holds many kinds of content, since a document that failed to match itself in any part would
    // be queued and baked again on each request.
    constexpr char8_t kRich[] =
        u8"<svg xmlns='http://www.w3.org/2000/svg' width='32' height='32'>"
        u8"<defs><linearGradient id='a' x1='0' x2='1'><stop offset='0' stop-color='#f00'/>"
        u8"<stop offset='1' stop-color='#00f'/></linearGradient>"
        u8"<radialGradient id='b'><stop offset='0.5' stop-color='#0f0'/></radialGradient></defs>"
        u8"<g transform='translate(2 3)' opacity='0.5' stroke='#123456' stroke-width='2'>"
        u8"<rect width='10' height='10' fill='url(#a)'/><circle cx='20' cy='20' r='6' fill='url(#b)'/></g>"
        u8"<path d='M1 1 L30 1 Q31 16 30 30 Z' fill='#abcdef'/><text x='4' y='28' font-size='8'>Hi</text></svg>";
    svg::SVGDocument const rich = Parsed(kRich);
    // Makes sure both gradients were parsed, so the comparison really covers them.
    ASSERT_EQ(rich.gradients.Size(), 2u);
    svg::SVGDocument const icon = Parsed(kIconSvg);
    for (svg::SVGDocument const* document : {&rich, &icon})
    {
        for (bool const atlas : {true, false})
        {
            SCOPED_TRACE(atlas ? "atlas" : "own texture");
            GpuPictureBaker baker(core::DefaultAllocator(), *device, nullptr);
            // No renderer is added as a target: the test looks at whether pictures are found, not
            // at how they look.
            ASSERT_EQ(baker.Initialize(Setup()), 0);
            EXPECT_FALSE(Ask(baker, *document, atlas).found);
            EXPECT_TRUE(Record(baker));
            EXPECT_TRUE(Ask(baker, *document, atlas).found);
            // The request before this found the baked picture and queued nothing, so there is
            // nothing to record, and the count below stays at 1.
            EXPECT_FALSE(Record(baker));
            EXPECT_TRUE(Ask(baker, *document, atlas).found);
            EXPECT_EQ(atlas ? baker.AtlasPictureCount() : baker.BakeCount(), 1u);
        }
    }
}

} // namespace
} // namespace foundation::vg::renderer::testing
