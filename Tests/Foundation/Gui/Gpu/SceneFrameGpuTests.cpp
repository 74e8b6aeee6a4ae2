// Whole GUI frames of a scene root on the GPU: a 512 x 512 pixel root at
// display scale 1 and 2 holding a flex column with a row, a grid and a dock
// of boxes and a label of Roboto text, run through the context's update, the
// frame test and DrawFrame; then one box moves and the next frame's damage
// covers both of its places.
#include "../../Fonts/TrueType/TestFonts.h"
#include "../../Vg/Renderer/VgGpuFixture.h"
#include "Foundation/Fonts/TrueType/TrueTypeFontService.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"

namespace foundation::vg::renderer::testing
{
namespace
{

using gui::LayoutLength;
using gui::LayoutStyle;
using gui::Node;

// Builds one scene tree, draws it through the GPU fixture and compares pixels, frame statistics
// and damage bounds with values worked out from the layout. RunSceneFrames drives each test: it
// loads the font, has SceneFrameTree build the nodes, draws a first frame, checks that an idle
// update wants none, then moves the marker and draws again. Layout is in units of 512 / scale
// while pixel reads and damage are in device pixels, so positions are multiplied by the scale
// before they are compared. The order matters, since each step checks the state that the one
// before it left.
constexpr u32 kFramePixels = 512;

class SceneFrameGpuTest : public VgGpuTest
{
public:
    SceneFrameGpuTest() : VgGpuTest(kFramePixels) {}
};

// Draws its text in Roboto, white, from the left of its box.
class SceneFrameLabel final : public Node
{
public:
    void OnDraw(gui::DrawContext& ctx, gui::Rect const&) override
    {
        ctx.VG().DrawText(u8"Quoravel frame", font, Float2{4.0f, 17.0f}, Color{1, 1, 1, 1});
    }
    // Borrowed from the font service, which has to outlive the label; Build sets it before the
    // first draw.
    fonts::CachedFont* font = nullptr;
};

// The edit callback fills in a fresh style before it is applied, so each caller states only what
// differs from the defaults. The local reference ends on return, so the returned pointer is good
// only while the parent keeps the node.
template <class Edit>
Node* SceneFrameBox(Node& parent, Color colour, Edit&& edit)
{
    auto node = core::MakeRef<Node>(core::DefaultAllocator());
    gui::NodeBox box;
    box.background = colour;
    node->SetBox(std::move(box), false);
    LayoutStyle style;
    edit(style);
    node->SetLayoutStyle(style);
    parent.AddChild(node.Get());
    return node.Get();
}

// A track with a fraction of 1 and default lengths. Two of them on an axis share it equally: at
// scale 1 the grid is 496 wide, so each column gets (496 - 8) / 2 = 244.
gui::GridTrack SceneFrameFraction()
{
    return {LayoutLength{}, LayoutLength{}, 1.0f};
}

struct SceneFrameTree
{
    // Declared before root, whose initializer uses it; members are initialized in declaration
    // order.
    core::RefPtr<gui::GUIContext> context = core::MakeRef<gui::GUIContext>(core::DefaultAllocator());
    core::RefPtr<gui::SceneRoot> root = core::MakeRef<gui::SceneRoot>(core::DefaultAllocator(), context);
    // Each box with the colour expected at its centre. The label and the marker are kept out, as
    // they are checked on their own.
    std::vector<std::pair<Node*, Color>> boxes;
    SceneFrameLabel* label = nullptr;
    Node* marker = nullptr;

    void Build(float scale, fonts::CachedFont* font)
    {
        // The root's side in layout units: 512 at scale 1 and 256 at scale 2, so that it fills the
        // same 512 pixels both times.
        float const units = static_cast<float>(kFramePixels) / scale;
        root->SetDisplayScale(scale);
        root->SetViewportSize({static_cast<float>(kFramePixels), static_cast<float>(kFramePixels)});
        LayoutStyle rootStyle;
        rootStyle.width = LayoutLength::Points(units);
        rootStyle.height = LayoutLength::Points(units);
        rootStyle.rowGap = 8.0f;
        root->SetLayoutStyle(rootStyle);
        root->SetPadding({8, 8, 8, 8});
        gui::NodeBox background;
        background.background = Color{0.5f, 0.5f, 0.5f, 1.0f};
        root->SetBox(background, false);

        auto text = core::MakeRef<SceneFrameLabel>(core::DefaultAllocator());
        text->font = font;
        LayoutStyle textStyle;
        textStyle.height = LayoutLength::Points(24.0f);
        text->SetLayoutStyle(textStyle);
        root->AddChild(text.Get());
        label = text.Get();

        Color const clear{0, 0, 0, 0};
        // The row, grid and dock share the height left by the label, padding and gaps. At scale 2
        // that is 256 - 16 - 24 - 3 * 8 = 192, or 64 units each.
        auto grow = [](LayoutStyle& s) { s.flexGrow = 1.0f; };
        Node* row = SceneFrameBox(*root, clear,
                        [&](LayoutStyle& s)
                        {
                            grow(s);
                            s.flexDirection = gui::Direction::Row;
                            s.columnGap = 8.0f;
                        });
        // Growth of 1, 2 and 1 splits the width left after two gaps: at scale 1, 496 - 16 = 480
        // gives 120, 240 and 120.
        for (auto const& [g, colour] : {std::pair{1.0f, Color{1, 0, 0, 1}}, std::pair{2.0f, Color{0, 1, 0, 1}},
                                        std::pair{1.0f, Color{0, 0, 1, 1}}})
            boxes.emplace_back(SceneFrameBox(*row, colour, [g = g](LayoutStyle& s) { s.flexGrow = g; }), colour);
        Node* grid = SceneFrameBox(*root, clear,
                         [&](LayoutStyle& s)
                         {
                             grow(s);
                             s.display = gui::Display::Grid;
                             s.rowGap = 8.0f;
                             s.columnGap = 8.0f;
                             s.gridTemplateColumns.PushBack(SceneFrameFraction());
                             s.gridTemplateColumns.PushBack(SceneFrameFraction());
                             s.gridTemplateRows.PushBack(SceneFrameFraction());
                             s.gridTemplateRows.PushBack(SceneFrameFraction());
                         });
        for (Color const colour : {Color{1, 1, 0, 1}, Color{0, 1, 1, 1}, Color{1, 0, 1, 1}, Color{1, 1, 1, 1}})
            boxes.emplace_back(SceneFrameBox(*grid, colour, [](LayoutStyle&) {}), colour);
        Node* dock = SceneFrameBox(*root, clear,
                         [&](LayoutStyle& s)
                         {
                             grow(s);
                             s.display = gui::Display::Dock;
                         });
        boxes.emplace_back(SceneFrameBox(*dock, Color{0, 0, 0, 1},
                               [](LayoutStyle& s)
                               {
                                   s.dock = gui::Dock::Left;
                                   s.width = LayoutLength::Points(40.0f);
                               }),
                           Color{0, 0, 0, 1});
        boxes.emplace_back(SceneFrameBox(*dock, Color{1, 1, 1, 1},
                               [](LayoutStyle& s)
                               {
                                   s.dock = gui::Dock::Top;
                                   s.height = LayoutLength::Points(20.0f);
                               }),
                           Color{1, 1, 1, 1});
        // No side and no size: its centre is expected in the space that the left and top boxes
        // leave.
        boxes.emplace_back(SceneFrameBox(*dock, Color{1, 0, 0, 1}, [](LayoutStyle&) {}), Color{1, 0, 0, 1});
        // Placed by code over the label's right end; the one box that moves.
        marker = SceneFrameBox(*root, Color{1, 0.5f, 0, 1}, [](LayoutStyle& s) { s.position = gui::Position::Absolute; });
        marker->SetSize({16.0f, 16.0f});
        // At scale 1 this covers x 472 to 488 and y 12 to 28, inside the label's strip but far to
        // the right of its text.
        marker->SetPosition({units - 40.0f, 12.0f});
    }

    // The host's frame: update, then draw when a frame is wanted.
    bool Frame(SceneFrameGpuTest& gpu, VGContext& vg, char const* name)
    {
        context->Update(16'000'000);
        // Read between the update and the drawing, so that it reflects what the update left to
        // draw. It goes back to the caller and does not decide whether the frame is drawn.
        bool const wanted = root->NeedsFrame();
        gpu.Frame(vg,
                  [&](VGContext& c)
                  {
                      gui::DrawContext dc(c, 1.0f);
                      root->DrawFrame(dc);
                  },
                  name);
        return wanted;
    }
};

// The centre of a node in device pixels.
std::pair<u32, u32> SceneFramePixelCentre(gui::SceneRoot const& root, Node const& node)
{
    // The rectangle is in layout units. At scale 2 the marker starts at x 216 and is 16 wide, so
    // its centre 224 becomes pixel 448.
    gui::Rect const r = root.InRootSpace(node);
    float const s = root.GetDisplayScale();
    return {static_cast<u32>((r.x + r.width * 0.5f) * s), static_cast<u32>((r.y + r.height * 0.5f) * s)};
}

Rgba SceneFrameColour(Color c)
{
    return {ToByte(c.r), ToByte(c.g), ToByte(c.b), 255};
}

// Returns void because the skip and the fatal assertions leave only this function; the tests do
// nothing after calling it.
void RunSceneFrames(SceneFrameGpuTest& gpu, float scale, char const* first, char const* second)
{
    // Declared first, so it is destroyed after the vector context and the scene, which both hold
    // its address.
    fonts::TrueTypeFontService service{core::DefaultAllocator(), nullptr};
    std::vector<std::uint8_t> const bytes = fonts::testing::ReadFile(fonts::testing::kRobotoPath);
    if (bytes.empty())
        GTEST_SKIP() << "Roboto is not installed";
    fonts::FontLoadOptions options = fonts::FontLoadOptions::ExtendedLatin();
    options.pixelHeight = 16.0f;
    ASSERT_EQ(service.LoadFontFromMemory(u8"Roboto", Span<u8 const>(bytes.data(), bytes.size()), options),
              core::ErrorCode::Ok);
    fonts::CachedFont* font = service.GetFont(16.0f);
    ASSERT_NE(font, nullptr);
    gpu.MakeRenderer(false);
    VGContext vg(&service);
    gpu.Configure(vg);

    SceneFrameTree scene;
    scene.context->SetFontService(&service);
    scene.Build(scale, font);
    EXPECT_TRUE(scene.Frame(gpu, vg, first));
    EXPECT_EQ(scene.root->GetSize().x, static_cast<float>(kFramePixels) / scale);
    EXPECT_GT(scene.root->GetLastFrameStats().laidOut, 0u);
    // The root, the label, the three containers, ten coloured boxes and the marker make 16. The
    // containers count although their background is fully transparent.
    EXPECT_EQ(scene.root->GetLastFrameStats().drawn, 16u);

    for (auto const& [node, colour] : scene.boxes)
    {
        auto const [x, y] = SceneFramePixelCentre(*scene.root, *node);
        ExpectNear(gpu.At(x, y), SceneFrameColour(colour), 4, "a laid-out box");
    }
    // The label's text lights pixels in its own strip only.
    gui::Rect const strip = scene.root->InRootSpace(*scene.label);
    u32 lit = 0;
    // Only the first 120 units of the strip are scanned, which leaves out the marker. The grey
    // background is about 128 per channel, well under the threshold of 200, so only bright text
    // pixels count.
    for (u32 y = static_cast<u32>(strip.y * scale); y < static_cast<u32>((strip.y + strip.height) * scale); ++y)
        for (u32 x = static_cast<u32>(strip.x * scale); x < static_cast<u32>((strip.x + 120.0f) * scale); ++x)
            lit += gpu.At(x, y).r > 200 && gpu.At(x, y).g > 200 && gpu.At(x, y).b > 200 ? 1 : 0;
    // The floor grows with the area of the glyphs: 60 pixels at scale 1 and 240 at scale 2.
    EXPECT_GT(lit, static_cast<u32>(60 * scale * scale)) << "Roboto text in the label";

    // Nothing changed: no frame is wanted.
    scene.context->Update(16'000'000);
    // Without this check, the frame wanted after the move could be left over from the first one.
    EXPECT_FALSE(scene.root->NeedsFrame());

    auto const [oldX, oldY] = SceneFramePixelCentre(*scene.root, *scene.marker);
    gui::Rect const before = scene.root->InRootSpace(*scene.marker);
    // A shift of 40 for a box 16 wide leaves 24 units between the old and new places, so the old
    // centre must show the background again.
    scene.marker->SetPosition({before.x - 40.0f, before.y});
    // Taken before the next update, so it relies on the new position being visible at once.
    gui::Rect const after = scene.root->InRootSpace(*scene.marker);
    EXPECT_TRUE(scene.Frame(gpu, vg, second));
    auto const [newX, newY] = SceneFramePixelCentre(*scene.root, *scene.marker);
    ExpectNear(gpu.At(newX, newY), {255, 128, 0, 255}, 4, "the moved box");
    ExpectNear(gpu.At(oldX, oldY), SceneFrameColour(Color{0.5f, 0.5f, 0.5f, 1.0f}), 4, "where it was: the root's background");
    // The damage holds both places, in device pixels.
    gui::Rect const bounds = scene.root->GetLastDamageBounds();
    // The box moved left at the same height, so the left edge comes from the new place and the
    // right edge from the old one. At scale 1 the bounds must hold x 432 to 488 and y 12 to 28.
    EXPECT_LE(bounds.x, after.x * scale);
    EXPECT_LE(bounds.y, before.y * scale);
    EXPECT_GE(bounds.x + bounds.width, (before.x + before.width) * scale);
    EXPECT_GE(bounds.y + bounds.height, (before.y + before.height) * scale);
    // Both places together span 56 x 16 units, 896 pixels at scale 1 and 3584 at scale 2, against
    // a limit of 65536. Damage of the whole root would fail here.
    EXPECT_LT(bounds.width * bounds.height, 0.25f * static_cast<float>(kFramePixels * kFramePixels))
        << "a small move damages a small area";
}

TEST_F(SceneFrameGpuTest, AFrameAtScaleOneAndItsDamage)
{
    RunSceneFrames(*this, 1.0f, "gui-scene-frame-scale-1", "gui-scene-frame-scale-1-moved");
}

TEST_F(SceneFrameGpuTest, AFrameAtScaleTwoAndItsDamage)
{
    RunSceneFrames(*this, 2.0f, "gui-scene-frame-scale-2", "gui-scene-frame-scale-2-moved");
}

} // namespace
} // namespace foundation::vg::renderer::testing
