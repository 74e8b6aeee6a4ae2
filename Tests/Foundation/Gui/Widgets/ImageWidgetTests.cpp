// The image widget: sources resolved through a folder provider, object fit
// and position, measuring, clipping and tinting.
#include "Foundation/Gui/DispatcherTestSupport.h"
#include "Foundation/Gui/NodeTestSupport.h"
#include "Foundation/Gui/Nodes/ImageDrawable.h"
#include "Foundation/Gui/Nodes/SvgDrawable.h"
#include "Foundation/Gui/Widgets/Image.h"
#include "Foundation/Image/ImageIO.h"
#include "WidgetTestResources.h"

#include <gtest/gtest.h>

namespace foundation::gui
{
namespace
{

// A picture of a given size that records how it was drawn.
class SizedDrawable final : public Drawable
{
public:
    explicit SizedDrawable(core::Float2 size) : m_size(size) {}
    void Draw(DrawContext& ctx, Rect const& rect) override
    {
        drawn = rect;
        // The clip is read during the call because that is when it applies to the picture; the
        // result says whether one was set.
        clipped = ctx.VG().GetLocalClipBounds(clip);
        ++plain;
    }
    // Counted apart from Draw, so a test can tell which way the widget chose. The clip is not
    // recorded on this path.
    void DrawTinted(DrawContext&, Rect const& rect, core::Color tint) override
    {
        drawn = rect;
        lastTint = tint;
        ++tinted;
    }
    core::Optional<core::Float2> IntrinsicSize() const override { return m_size; }

    Rect drawn;
    Rect clip;
    bool clipped = false;
    core::Color lastTint;
    int plain = 0;
    int tinted = 0;

private:
    core::Float2 m_size;
};

// Holds a temporary folder of pictures for as long as the object lives and deletes it with
// everything inside at the end. It has to outlive whatever reads from the folder, so the test
// declares it before the resources.
struct ImageFolder
{
    ImageFolder()
    {
        // The object's address is part of the name, so two folders alive at once in a process do
        // not collide.
        folder = std::filesystem::temp_directory_path() /
                 ("quoravel-image-widget-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(folder);
        Save("wide.png", 200, 100);
        std::ofstream((folder / "icon.svg").string())
            << "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='20'><rect width='10' height='20'/></svg>";
        // The same SVG goes under three names, so a different result can only come from the name.
        // The stream above is a temporary that closes at the end of its statement, so the file is
        // complete before it is copied.
        std::filesystem::copy_file(folder / "icon.svg", folder / "plain");
        std::filesystem::copy_file(folder / "icon.svg", folder / "icon.Svg");
    }
    ~ImageFolder() { std::filesystem::remove_all(folder); }

    // ASSERT_EQ returns from the function it stands in, which must return void. A failed write
    // therefore ends Save, and the constructor carries on.
    void Save(char const* name, u32 width, u32 height)
    {
        image::Image picture(width, height, image::PixelFormat::RGBA8, {});
        picture.FillColor(image::Color32{200, 40, 40, 255});
        std::string const path = (folder / name).string();
        ASSERT_EQ(image::io::SaveImage(picture, testing::View(path), image::io::ImageFileFormat::PNG, 90),
                  core::ErrorCode::Ok);
    }

    std::filesystem::path folder;
};

TEST(ImageSources, NamesPickRasterOrSvgAndResolveLazily)
{
    ImageFolder files;
    testing::FolderResources resources(files.folder);
    struct Case
    {
        char const* name;
        char const* kind;
        // Whether an SVG was asked for, found or not; this tells a wrong guess from a missing
        // file.
        bool triedSvg;
    };
    // The ending decides the kind. "icon.Svg" exists but is not taken for an SVG, as the ending is
    // matched case for case. In "dir.v2/plain" the dot belongs to the folder, so the name has no
    // ending and an SVG is tried.
    Case const cases[] = {
        {"wide.png", "ImageDrawable", false},
        {"missing.png", "", false},
        {"plain", "SvgDrawable", true},
        {"icon.svg", "SvgDrawable", true},
        {"icon.Svg", "", false},
        {"dir.v2/plain", "", true},
    };
    for (Case const& c : cases)
    {
        resources.svgsAsked.clear();
        resources.imagesAsked.clear();
        core::RefPtr<Drawable> const drawable =
            PictureDrawable(resources, testing::View(c.name), core::DefaultAllocator());
        // A null drawable gives an empty name, so "" in the table means that nothing was found.
        EXPECT_EQ(drawable ? std::string(drawable->GetType().name) : std::string(), c.kind)
            << c.name;
        EXPECT_EQ(!resources.svgsAsked.empty(), c.triedSvg) << c.name;
    }
    // Each turn clears both lists, so this sees the last case alone. A raster request is optional
    // there, but the first one must carry the whole path.
    EXPECT_TRUE(resources.imagesAsked.empty() || resources.imagesAsked[0] == "dir.v2/plain");

    testing::DispatcherRig rig;
    auto image = core::MakeRef<Image>(core::DefaultAllocator());
    EXPECT_EQ(testing::Text(image->GetTag()), "image");
    image->SetSource(core::String(u8"wide.png"));
    EXPECT_EQ(image->MeasureContent(core::Float2(1e30f, 1e30f)).x, 0.0f) << "no provider yet: pending";
    rig.context->SetResourceProvider(&resources);
    rig.root->AddChild(image.Get());
    // The source set earlier is looked up now that the tree offers a provider; setting it again is
    // not needed. The huge limits leave the size unbounded, so the picture's own 200 by 100 comes
    // back.
    core::Float2 const natural = image->MeasureContent(core::Float2(1e30f, 1e30f));
    EXPECT_EQ(natural.x, 200.0f);
    EXPECT_EQ(natural.y, 100.0f);
    Drawable* const resolved = image->GetDrawable();
    ASSERT_NE(resolved, nullptr);
    image->SetSource(core::String(u8"wide.png"));
    EXPECT_EQ(image->GetDrawable(), resolved) << "the same text keeps the drawable";
    LayoutStyle fixed;
    fixed.width = LayoutLength::Points(300.0f);
    image->SetLayoutStyle(fixed);
    core::Float2 const widthFixed = image->MeasureContent(core::Float2(300.0f, 1e30f));
    EXPECT_EQ(widthFixed.x, 300.0f);
    // The height keeps the picture's proportions: 300 * 100 / 200 = 150.
    EXPECT_EQ(widthFixed.y, 150.0f);
    image->SetSource(core::String(u8"missing.png"));
    EXPECT_EQ(image->GetDrawable(), nullptr);
    image->SetDrawable(core::MakeRef<SizedDrawable>(core::DefaultAllocator(), core::Float2(4.0f, 4.0f)));
    // A drawable set directly replaces the named source, so its text is cleared.
    EXPECT_TRUE(image->GetSource().IsEmpty());
    rig.context->SetResourceProvider(nullptr);
}

struct FitCase
{
    ObjectFit fit;
    core::Float2 picture;
    core::Float2 box;
    char const* position;
    Rect drawn;
};

TEST(ImageFit, DrawnRectanglesAndClips)
{
    // Cover takes the larger scale of 100/200 and 100/100, which is 1, so the picture stays 200
    // wide and is centred at (100 - 200) / 2 = -50. Contain takes the smaller, 0.5, giving 100 by
    // 50. ScaleDown does not enlarge the 10 by 10 picture and centres it at 45, 20. Fill leaves no
    // free space, so its position has no effect.
    FitCase const cases[] = {
        {ObjectFit::ScaleDown, {10.0f, 10.0f}, {100.0f, 50.0f}, "", Rect(45.0f, 20.0f, 10.0f, 10.0f)},
        {ObjectFit::Cover, {200.0f, 100.0f}, {100.0f, 100.0f}, "", Rect(-50.0f, 0.0f, 200.0f, 100.0f)},
        {ObjectFit::None, {50.0f, 50.0f}, {100.0f, 100.0f}, "right bottom", Rect(50.0f, 50.0f, 50.0f, 50.0f)},
        {ObjectFit::Contain, {200.0f, 100.0f}, {100.0f, 100.0f}, "top", Rect(0.0f, 0.0f, 100.0f, 50.0f)},
        {ObjectFit::Fill, {200.0f, 100.0f}, {100.0f, 100.0f}, "left", Rect(0.0f, 0.0f, 100.0f, 100.0f)},
    };
    for (FitCase const& c : cases)
    {
        Image image;
        auto picture = core::MakeRef<SizedDrawable>(core::DefaultAllocator(), c.picture);
        image.SetDrawable(picture);
        image.SetFit(c.fit);
        image.SetObjectPositionName(core::String(testing::View(c.position)));
        // The size is set directly, since no layout runs here.
        image.SetSize(c.box);
        Rect const drawn = image.DrawnBounds();
        EXPECT_EQ(drawn.x, c.drawn.x) << static_cast<int>(c.fit);
        EXPECT_EQ(drawn.y, c.drawn.y) << static_cast<int>(c.fit);
        EXPECT_EQ(drawn.width, c.drawn.width) << static_cast<int>(c.fit);
        EXPECT_EQ(drawn.height, c.drawn.height) << static_cast<int>(c.fit);
        testing::DrawFixture draw;
        image.OnDraw(draw.ctx, image.GetLocalBounds());
        // Of these cases just Cover draws beyond its box, 200 wide in 100; its clip has to be as
        // wide as the box.
        bool const overflows = c.fit == ObjectFit::Cover;
        EXPECT_EQ(picture->plain, 1);
        EXPECT_EQ(picture->clipped, overflows) << "only an overflowing picture is clipped";
        if (overflows)
        {
            EXPECT_EQ(picture->clip.width, 100.0f);
        }
    }
}

TEST(ImageFit, NamesPositionsAndTint)
{
    Image image;
    struct FitName
    {
        char const* text;
        ObjectFit fit;
    };
    // One image serves all the names, so "Cover" after " cover " shows that an unknown name falls
    // back to Fill instead of keeping the previous fit. Blanks around a name are ignored, but its
    // case matters.
    for (FitName const c : {FitName{" cover ", ObjectFit::Cover}, {"Cover", ObjectFit::Fill},
                            {"scale-down", ObjectFit::ScaleDown}, {"fill", ObjectFit::Fill}})
    {
        image.SetFitName(core::String(testing::View(c.text)));
        EXPECT_EQ(image.GetFit(), c.fit) << c.text;
    }
    image.SetFitName(core::String(u8"none"));
    EXPECT_EQ(testing::Text(image.GetFitName()), "none");

    struct PositionName
    {
        char const* text;
        // A position is a fraction of the space left free plus an offset in pixels. With 50 of 100
        // free, a fraction of 1 puts the picture at 50.
        f32 xFraction, xOffset, yFraction, yOffset;
        char const* readBack;
    };
    // Keywords go to their own axis in either order, and an axis not named stays at 50%. Text that
    // is no number reads as 0. With three lengths the third replaces the first, so "1px 2px 3px"
    // gives x = 3 and y = 2.
    PositionName const positions[] = {
        {"", 0.5f, 0.0f, 0.5f, 0.0f, "50% 50%"},
        {"top left", 0.0f, 0.0f, 0.0f, 0.0f, "0% 0%"},
        {"left top", 0.0f, 0.0f, 0.0f, 0.0f, "0% 0%"},
        {"center top", 0.5f, 0.0f, 0.0f, 0.0f, "50% 0%"},
        {"25% 10px", 0.25f, 0.0f, 0.0f, 10.0f, "25% 10px"},
        {"right", 1.0f, 0.0f, 0.5f, 0.0f, "100% 50%"},
        {"right bottom", 1.0f, 0.0f, 1.0f, 0.0f, "100% 100%"},
        {"left 10px", 0.0f, 0.0f, 0.0f, 10.0f, "0% 10px"},
        {"10px", 0.0f, 10.0f, 0.5f, 0.0f, "10px 50%"},
        {"abc %", 0.0f, 0.0f, 0.0f, 0.0f, "0% 0%"},
        {"1px 2px 3px", 0.0f, 3.0f, 0.0f, 2.0f, "3px 2px"},
    };
    for (PositionName const& c : positions)
    {
        image.SetObjectPositionName(core::String(testing::View(c.text)));
        EXPECT_EQ(image.GetObjectPositionX().fraction, c.xFraction) << c.text;
        EXPECT_EQ(image.GetObjectPositionX().offset, c.xOffset) << c.text;
        EXPECT_EQ(image.GetObjectPositionY().fraction, c.yFraction) << c.text;
        EXPECT_EQ(image.GetObjectPositionY().offset, c.yOffset) << c.text;
        EXPECT_EQ(testing::Text(image.GetObjectPositionName()), c.readBack) << c.text;
    }
    EXPECT_EQ(Image::ParseNumber(u8" 1e2\t"), 100.0f);
    // Blanks and exponents are accepted, but a leading plus is not, and the result is then 0.
    EXPECT_EQ(Image::ParseNumber(u8"+1"), 0.0f);

    auto picture = core::MakeRef<SizedDrawable>(core::DefaultAllocator(), core::Float2(10.0f, 10.0f));
    image.SetDrawable(picture);
    image.SetSize(core::Float2(10.0f, 10.0f));
    testing::DrawFixture draw;
    image.OnDraw(draw.ctx, image.GetLocalBounds());
    EXPECT_EQ(picture->plain, 1);
    // White with half alpha is enough to choose the tinted path, although the colour channels
    // change nothing.
    image.SetImageColor(core::Color(1.0f, 1.0f, 1.0f, 0.5f));
    image.OnDraw(draw.ctx, image.GetLocalBounds());
    EXPECT_EQ(picture->tinted, 1);
    EXPECT_EQ(picture->lastTint.a, 0.5f);

    Image empty;
    EXPECT_EQ(empty.MeasureContent(core::Float2(100.0f, 100.0f)).x, 0.0f);
    // Without a drawable there is nothing to measure or draw, and the call has to return without
    // using one.
    empty.OnDraw(draw.ctx, empty.GetLocalBounds());
}

TEST(ImageFit, RasterDrawablesTintTheirImage)
{
    // The drawable is handed a pointer to this local, so it is declared first and goes away last.
    image::ImageDataRef data{4, 2, image::PixelFormat::RGBA8, image::ImageColorSpace::Srgb};
    auto drawable = core::MakeRef<ImageDrawable>(core::DefaultAllocator(), &data,
                                                 core::Color(1.0f, 0.5f, 1.0f, 1.0f));
    ASSERT_TRUE(drawable->IntrinsicSize());
    EXPECT_EQ(drawable->IntrinsicSize()->x, 4.0f);
    EXPECT_EQ(std::string(drawable->GetType().name), "ImageDrawable");
    // A drawable without image data has no size of its own, and drawing it must add no commands.
    ImageDrawable none(nullptr, core::Color::White);
    EXPECT_FALSE(none.IntrinsicSize());
    testing::DrawFixture draw;
    none.Draw(draw.ctx, Rect(0.0f, 0.0f, 4.0f, 2.0f));
    EXPECT_TRUE(draw.Batch().m_commands.IsEmpty());
    drawable->DrawTinted(draw.ctx, Rect(0.0f, 0.0f, 4.0f, 2.0f), core::Color(0.5f, 1.0f, 1.0f, 0.5f));
    // The batch was empty just before, so the commands found here come from the tinted draw.
    EXPECT_FALSE(draw.Batch().m_commands.IsEmpty());
}

} // namespace
} // namespace foundation::gui
