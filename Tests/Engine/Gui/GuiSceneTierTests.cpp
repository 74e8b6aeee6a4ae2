// The scene GUI: a tier per scene, canvases stacked by order and moved into
// texture roots and back, the canvas host's design-resolution scaling,
// billboards projected into the view and kept in step with their
// components, and world panels: their pixel sizes and the pointer ray's hits.
#include "Engine/Gui/GuiComponents.h"
#include "Engine/Gui/GuiSubsystem.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Widgets/UIWidget.h"
#include "Foundation/Scene/Scene.h"
#include "GuiTestSupport.h"
#include "../../Support/LogCapture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace engine::gui::testing
{
namespace
{

namespace fscene = foundation::scene;
using fscene::EntityHandle;

// The markup is put straight into a fresh document in memory, so a test needs no asset on disk.
// The document gets no id here; a test that needs one sets it on the component's reference.
core::RefPtr<fgui::GuiDocument> SceneTierDocument(char8_t const* markup)
{
    core::RefPtr<fgui::GuiDocument> document = core::MakeRef<fgui::GuiDocument>(core::DefaultAllocator());
    document->markup = core::BasicString<char8_t>(markup);
    return document;
}

// A GUI with one scene whose systems are ready.
struct SceneTierRig
{
    // Declared before the scene, so the GUI is constructed first and outlives it.
    InitialisedGui app;
    std::unique_ptr<fscene::Scene> scene = std::make_unique<fscene::Scene>(core::DefaultAllocator(), u8"tier");

    SceneTierRig()
    {
        // The managers go in before the ready call, and Canvas() and Billboard() dereference them
        // unchecked, so they must exist before either is used.
        AddGuiSceneManagers(*scene);
        app.gui->OnSystemsReady(*scene);
    }
    ~SceneTierRig()
    {
        // The GUI drops its tier while the scene is still alive to be looked up by. The first test
        // has already made this call itself, so a second one for the same scene must do nothing.
        app.gui->OnDestroying(*scene);
        scene.reset();
    }

    // Tier() and Root() dereference the lookup unchecked, so they may be used only while the tier
    // exists. After OnDestroying, ask SceneRootFor and compare with null, as the first test does.
    GuiSubsystem::SceneTier& Tier() { return *app.gui->SceneTierFor(*scene); }
    fgui::SceneRoot& Root() { return *app.gui->SceneRootFor(*scene); }
    // Runs one frame's start, which is where component changes reach the node tree. A test changes
    // fields, calls this, and then looks at the hosts and roots.
    void Sync() { app.gui->BeginFrame(0.016f); }

    // Tests hold the returned reference while they add further components, so the manager has to
    // keep its components at stable addresses.
    GuiCanvasComponent& Canvas(EntityHandle entity, char8_t const* markup, core::i32 order = 0)
    {
        GuiCanvasComponent& canvas = scene->GetSystem<GuiCanvasComponentManager>()->Add(entity);
        canvas.document.SetDirect(SceneTierDocument(markup));
        canvas.order = order;
        return canvas;
    }
    GuiBillboardComponent& Billboard(EntityHandle entity, char8_t const* markup)
    {
        GuiBillboardComponent& billboard = scene->GetSystem<GuiBillboardComponentManager>()->Add(entity);
        billboard.document.SetDirect(SceneTierDocument(markup));
        return billboard;
    }
    // The root's children after the billboard layer.
    std::vector<fgui::Node const*> Hosts()
    {
        // Child order is stacking order from back to front, so comparing the whole vector checks
        // membership and order together. Child 0 is the billboard layer, which is why the loop
        // starts at 1.
        std::vector<fgui::Node const*> hosts;
        for (core::u64 i = 1; i < Root().ChildCount(); ++i)
            hosts.push_back(Root().GetChildAt(i));
        return hosts;
    }
};

TEST(GuiSceneTiers, ATierPerSceneOnceAndGoneWithItsScene)
{
    SceneTierRig rig;
    // The rig's constructor has already announced this scene. The repeat must find the existing
    // tier, leaving the count at 1.
    rig.app.gui->OnSystemsReady(*rig.scene);
    EXPECT_EQ(rig.app.gui->SceneTierCount(), 1u);
    fgui::SceneRoot& root = rig.Root();
    EXPECT_EQ(root.GetLayoutStyle().display, fgui::Display::Stack);
    ASSERT_EQ(root.ChildCount(), 1u);
    EXPECT_EQ(root.GetChildAt(0), rig.Tier().billboards.Get());
    // The billboard layer is present from the start, so an empty layer must not count as content.
    EXPECT_FALSE(GuiSubsystem::HasContent(rig.Tier()));

    // Gives the scene a texture root to own, so that the teardown below has something beyond the
    // tier to release.
    rig.Canvas(rig.scene->CreateEntity(u8"t"), u8"<Label text=\"t\"/>").renderMode = GuiCanvasRenderMode::RenderTexture;
    rig.Sync();
    EXPECT_EQ(rig.app.gui->TextureRootCount(), 1u);
    // This scene was never announced to the GUI, so ending it has no tier to remove and must leave
    // the rig's alone.
    fscene::Scene other(core::DefaultAllocator(), u8"other");
    rig.app.gui->OnDestroying(other);
    EXPECT_EQ(rig.app.gui->SceneTierCount(), 1u) << "another scene's end";
    rig.app.gui->OnDestroying(*rig.scene);
    EXPECT_EQ(rig.app.gui->SceneTierCount(), 0u);
    EXPECT_EQ(rig.app.gui->TextureRootCount(), 0u) << "its texture roots go with it";
    EXPECT_EQ(rig.app.gui->SceneRootFor(*rig.scene), nullptr);
}

TEST(GuiSceneTiers, CanvasesStackByOrderAndEqualOrdersKeepTheirStacking)
{
    SceneTierRig rig;
    GuiCanvasComponent& front = rig.Canvas(rig.scene->CreateEntity(u8"front"), u8"<Label text=\"a\"/>", 5);
    GuiCanvasComponent& back = rig.Canvas(rig.scene->CreateEntity(u8"back"), u8"<Label text=\"b\"/>", -2);
    rig.Sync();
    EXPECT_TRUE(GuiSubsystem::HasContent(rig.Tier()));
    ASSERT_TRUE(front.host && back.host);
    // The canvas at -2 was created second yet comes first in the children, so order decides and
    // not creation.
    EXPECT_EQ(rig.Hosts(), (std::vector<fgui::Node const*>{back.host.Get(), front.host.Get()})) << "-2 behind";
    EXPECT_EQ(front.host->GetChildAt(0), front.root.Get());
    EXPECT_TRUE(front.host->GetTag() == core::StringView(u8"canvas"));

    // With equal orders the previous stacking stays: back remains first although front was created
    // earlier. Falling back to creation order would swap them here.
    front.order = 0;
    back.order = 0;
    rig.Sync();
    EXPECT_EQ(rig.Hosts(), (std::vector<fgui::Node const*>{back.host.Get(), front.host.Get()})) << "equal: kept";
    // -3 is now below back's 0, so front moves behind it without either host being rebuilt by the
    // test.
    front.order = -3;
    rig.Sync();
    EXPECT_EQ(rig.Hosts(), (std::vector<fgui::Node const*>{front.host.Get(), back.host.Get()}));
}

TEST(GuiSceneTiers, ARenderTextureCanvasMovesIntoATextureRootAndBackIntoANewHost)
{
    SceneTierRig rig;
    EntityHandle const entity = rig.scene->CreateEntity(u8"c");
    GuiCanvasComponent& moving = rig.Canvas(entity, u8"<Label text=\"m\"/>", 1);
    // A neighbour at order 9 that stays put, so the moving canvas's place among the hosts can be
    // checked on leaving and on returning.
    GuiCanvasComponent& other = rig.Canvas(rig.scene->CreateEntity(u8"o"), u8"<Label text=\"o\"/>", 9);
    rig.Sync();
    fgui::Node* const document = moving.root.Get();
    ASSERT_NE(document, nullptr);
    // Holding a reference keeps the old host's memory in use. Without it the new host could be
    // allocated at the same address, and the pointer comparison further down would prove nothing.
    core::RefPtr<fgui::UIWidget> const oldHost = moving.host;

    moving.renderMode = GuiCanvasRenderMode::RenderTexture;
    rig.Sync();
    EXPECT_FALSE(moving.host);
    EXPECT_EQ(rig.Hosts(), (std::vector<fgui::Node const*>{other.host.Get()})) << "its host left in the same frame";
    ASSERT_TRUE(moving.textureRoot);
    EXPECT_EQ(moving.root.Get(), document) << "the same tree, not rebuilt";
    EXPECT_EQ(document->GetParent(), moving.textureRoot.Get());
    EXPECT_EQ(rig.app.gui->TextureRootCount(), 1u);

    moving.renderMode = GuiCanvasRenderMode::ScreenOverlay;
    rig.Sync();
    ASSERT_TRUE(moving.host);
    EXPECT_NE(moving.host.Get(), oldHost.Get()) << "a new host";
    EXPECT_EQ(document->GetParent(), moving.host.Get());
    EXPECT_FALSE(moving.textureRoot);
    EXPECT_EQ(rig.app.gui->TextureRootCount(), 0u) << "unclaimed, dropped";
    // The new host is made after the neighbour's, yet order 1 sorts it before order 9.
    EXPECT_EQ(rig.Hosts(), (std::vector<fgui::Node const*>{moving.host.Get(), other.host.Get()})) << "then by order";
}

TEST(GuiSceneTiers, AReferenceCanvasIsScaledToFitAndCentredOnWholePixels)
{
    SceneTierRig rig;
    GuiCanvasComponent& scaled = rig.Canvas(rig.scene->CreateEntity(u8"s"), u8"<Label text=\"s\"/>");
    scaled.scalerMode = GuiScalerMode::ReferenceResolution;
    GuiCanvasComponent& zero = rig.Canvas(rig.scene->CreateEntity(u8"z"), u8"<Label text=\"z\"/>");
    zero.scalerMode = GuiScalerMode::ReferenceResolution;
    zero.referenceResolution = {0.0f, 1080.0f};
    rig.Sync();
    // The scale is the smaller of 1280 / 1920 = 0.667 and 1024 / 1080 = 0.948, so the width fits
    // exactly. The height becomes 1080 × 0.667 = 720, and the spare 304 pixels are split into 152
    // above and below.
    rig.app.gui->StyleAndLayOut(rig.Root(), {1280.0f, 1024.0f});
    EXPECT_FLOAT_EQ(scaled.root->GetScale().x, 0.6666667f);
    EXPECT_FLOAT_EQ(scaled.root->GetScale().y, 0.6666667f);
    EXPECT_EQ(scaled.root->GetPosition(), (core::Float2{0.0f, 152.0f}));
    // The layout size stays in design units; only the node's scale shrinks it. With the scale
    // origin at the top left corner, the position is where the scaled canvas starts on screen.
    EXPECT_EQ(scaled.root->GetSize(), (core::Float2{1920.0f, 1080.0f}));
    EXPECT_EQ(scaled.root->GetScaleOrigin(), (core::Float2{0.0f, 0.0f}));
    // A reference side of 0 gives no usable ratio, so the canvas falls back to scale 1 and fills
    // the viewport.
    EXPECT_EQ(zero.root->GetScale(), (core::Float2{1.0f, 1.0f})) << "a zero reference side";
    EXPECT_EQ(zero.root->GetSize(), (core::Float2{1280.0f, 1024.0f}));
}

// w = −z: points in front of a camera at the origin looking down −z are seen.
core::Float4x4 SceneTierPerspective()
{
    core::Float4x4 m = core::Float4x4::Identity();
    // Vectors are rows here, so w = z · m(2,3) + m(3,3) = -z. x and y pass through unchanged: (1,
    // 0, -4) has w = 4 and lands at 1 / 4 of the half width right of centre.
    m(2, 3) = -1.0f;
    m(3, 3) = 0.0f;
    return m;
}

core::Float4x4 SceneTierAt(core::Float3 position)
{
    core::Float4x4 m = core::Float4x4::Identity();
    // Translation sits in the last row, matching the row-vector convention of the projection
    // above.
    m(3, 0) = position.x, m(3, 1) = position.y, m(3, 2) = position.z;
    return m;
}

TEST(GuiBillboards, ProjectionHidesWhatIsNotInFrontAndScalesWithDistance)
{
    core::Float4x4 const perspective = SceneTierPerspective();
    GuiBillboardComponent fixed;
    // At z = -2, w is 2 and the projected point is (0, 0), the middle of a 200 × 100 viewport:
    // (100, 50). The default scale mode leaves the scale at 1 at any distance.
    GuiBillboardPlacement const ahead =
        PlaceBillboard(fixed, SceneTierAt({0.0f, 0.0f, -2.0f}), perspective, {}, {200.0f, 100.0f});
    EXPECT_TRUE(ahead.visible);
    EXPECT_FLOAT_EQ(ahead.x, 100.0f);
    EXPECT_FLOAT_EQ(ahead.y, 50.0f);
    EXPECT_EQ(ahead.scale, 1.0f);
    // z = 0 gives w = 0 and z = 3 gives w = -3. Both must be turned away, as dividing by them
    // would yield infinity or a mirrored position.
    for (float z : {0.0f, 3.0f})
        EXPECT_FALSE(PlaceBillboard(fixed, SceneTierAt({0.0f, 0.0f, z}), perspective, {}, {200.0f, 100.0f}).visible)
            << "on or behind the camera plane at z " << z;

    GuiBillboardComponent scaled;
    scaled.scaleMode = GuiBillboardScale::Distance;
    struct Case
    {
        float distance;
        float scale;
    } const cases[] = {{2.0f, 2.0f}, {20.0f, 0.5f}, {100.0f, 0.3f}};
    // The scale is 10 / distance held between 0.3 and 2: at 2 m it is 5, cut to 2; at 20 m it is
    // 0.5; at 100 m it is 0.1, raised to 0.3.
    for (Case const& item : cases)
        EXPECT_FLOAT_EQ(
            PlaceBillboard(scaled, SceneTierAt({0.0f, 0.0f, -item.distance}), perspective, {}, {200.0f, 100.0f}).scale,
            item.scale)
            << item.distance;
    // At the camera itself the distance counts as 0.001: 10000 clamps to 2.
    GuiBillboardPlacement const atCamera =
        PlaceBillboard(scaled, SceneTierAt({0.0f, 0.0f, -1.0f}), core::Float4x4::Identity(), {0.0f, 0.0f, -1.0f},
                       {200.0f, 100.0f});
    EXPECT_EQ(atCamera.scale, 2.0f);

    // Screen orientation turns the offset with the entity; cylindrical adds it in world axes.
    core::Float4x4 turned = SceneTierAt({0.0f, 0.0f, -4.0f});
    // A quarter turn about z: the entity's x axis becomes world +y. The offset (1, 0, 0) thus ends
    // at (0, 1, -4) when it turns with the entity and at (1, 0, -4) when it does not.
    turned(0, 0) = 0.0f, turned(0, 1) = 1.0f, turned(1, 0) = -1.0f, turned(1, 1) = 0.0f;
    GuiBillboardComponent offset;
    offset.offset = {1.0f, 0.0f, 0.0f};
    GuiBillboardPlacement const world = PlaceBillboard(offset, turned, perspective, {}, {200.0f, 100.0f});
    offset.orientation = GuiBillboardOrientation::Screen;
    GuiBillboardPlacement const local = PlaceBillboard(offset, turned, perspective, {}, {200.0f, 100.0f});
    EXPECT_FLOAT_EQ(world.x, 125.0f) << "(1, 0, -4): x / 4 of the half width";
    EXPECT_FLOAT_EQ(world.y, 50.0f);
    EXPECT_FLOAT_EQ(local.x, 100.0f) << "(0, 1, -4)";
    // Screen y runs downwards, so one unit up at w = 4 gives 50 - 50 / 4 = 37.5.
    EXPECT_FLOAT_EQ(local.y, 37.5f);
}

TEST(GuiBillboards, TheLayerFollowsTheComponentsAndPlacementSkipsInactiveOnes)
{
    SceneTierRig rig;
    EntityHandle const shown = rig.scene->CreateEntity(u8"shown");
    EntityHandle const idle = rig.scene->CreateEntity(u8"idle");
    GuiBillboardComponent& plate = rig.Billboard(shown, u8"<Label text=\"Crate\"/>");
    GuiBillboardComponent& resting = rig.Billboard(idle, u8"<Label text=\"Idle\"/>");
    rig.scene->SetActive(idle, false);
    rig.Sync();
    fgui::UIWidget& layer = *rig.Tier().billboards;
    // The inactive entity's billboard is built and kept in the layer too; it is merely not
    // displayed.
    ASSERT_EQ(layer.ChildCount(), 2u);
    EXPECT_EQ(plate.root->GetLayoutStyle().position, fgui::Position::Absolute);
    EXPECT_TRUE(plate.root->IsDisplayed());
    EXPECT_FALSE(resting.root->IsDisplayed()) << "its entity is inactive";

    rig.scene->SetLocalTransform(shown, core::Transform{{0.0f, 0.0f, -2.0f}, core::Quaternion::Identity, core::Float3::One});
    // The idle entity stands at the same visible point as the other, so only its inactivity can
    // keep it from being placed.
    rig.scene->SetLocalTransform(idle, core::Transform{{0.0f, 0.0f, -2.0f}, core::Quaternion::Identity, core::Float3::One});
    // Layout has to run before placement, which needs the laid-out size to put the bottom centre
    // on the anchor.
    rig.app.gui->StyleAndLayOut(rig.Root(), {200.0f, 100.0f});
    core::Float2 const size = plate.root->GetSize();
    frender::SceneOverlayView view;
    view.scene = rig.scene.get();
    view.viewProjection = SceneTierPerspective();
    view.viewportWidth = 200;
    view.viewportHeight = 100;
    fgui::LayoutLength const restingLeft = resting.root->GetLayoutStyle().left;
    rig.app.gui->PlaceBillboards(rig.Tier(), view);
    EXPECT_EQ(plate.root->GetLayoutStyle().left.value, 100.0f - 0.5f * size.x) << "bottom centre on the anchor";
    EXPECT_EQ(plate.root->GetLayoutStyle().top.value, 50.0f - size.y);
    // Scaling about the bottom centre keeps that point on the anchor whatever the scale.
    EXPECT_EQ(plate.root->GetScaleOrigin(), (core::Float2{0.5f * size.x, size.y}));
    EXPECT_EQ(resting.root->GetLayoutStyle().left.unit, restingLeft.unit) << "skipped";
    view.viewProjection = core::Float4x4::Identity();
    // Now w is -1 for every point, so the active billboard counts as not in front of the camera.
    view.viewProjection(3, 3) = -1.0f;
    rig.app.gui->PlaceBillboards(rig.Tier(), view);
    // Two separate states: the sync sets displayed from the entity's activity, while placement
    // sets visible from the projection.
    EXPECT_FALSE(plate.root->IsVisible()) << "hidden, not undisplayed";
    EXPECT_TRUE(plate.root->IsDisplayed());

    // From here plate refers to a removed component, so only the layer is read. The node leaves
    // the layer at the next sync.
    rig.scene->GetSystem<GuiBillboardComponentManager>()->RemoveComponent(shown);
    rig.Sync();
    EXPECT_EQ(layer.ChildCount(), 1u) << "a removed billboard leaves the layer";
}

TEST(GuiSceneTiers, AComponentsDocumentThatDoesNotBuildIsNamed)
{
    SceneTierRig rig;
    core::Guid const plateId{0x6A95'0000'0000'0002ull, 0x0000'0000'0000'0007ull};
    core::Guid const hudId{0x6A95'0000'0000'0002ull, 0x0000'0000'0000'0008ull};
    GuiBillboardComponent& plate = rig.Billboard(rig.scene->CreateEntity(u8"plate"), u8"<NoSuchElement/>");
    // The reference now carries both the direct document, which is what fails to build, and an id,
    // which is what the warning prints.
    plate.document.SetGuid(plateId);
    GuiCanvasComponent& hud = rig.Canvas(rig.scene->CreateEntity(u8"hud"), u8"<NoSuchElement/>");
    hud.document.SetGuid(hudId);
    // Capture starts before the first sync because the warning comes once. The second sync finds
    // the roots still null and must not repeat it.
    foundation::testing::LogCapture log;
    rig.Sync();
    rig.Sync();
    EXPECT_FALSE(plate.root);
    EXPECT_FALSE(hud.root);
    std::vector<std::string> const warnings = log.Messages(core::LogLevel::Warning, "GUI");
    // Once per change of the document, each message followed by the name.
    std::vector<std::string> named;
    // Other GUI warnings may stand between the pairs, so each match takes just the message after
    // it. The assertion guards the read past a match in last place.
    for (std::size_t i = 0; i < warnings.size(); ++i)
        if (warnings[i] == "a component's document did not build")
        {
            ASSERT_LT(i + 1, warnings.size());
            named.push_back(warnings[i + 1]);
        }
    // The id prints as lower-case hex in groups of 8, 4, 4, 4 and 12 digits, high half first.
    // Comparing whole vectors also fixes the count at one per component.
    std::vector<std::string> const expected = {
        "GUI document '6a950000-0000-0002-0000-000000000007': the warning above is about it",
        "GUI document '6a950000-0000-0002-0000-000000000008': the warning above is about it",
    };
    EXPECT_EQ(named, expected);
}

TEST(GuiWorldPanels, PixelSizesAreWholeAndClampedWhateverIsStored)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        core::Float2 size;
        float pixelsPerMeter;
        core::Float2 pixels;
    } const cases[] = {
        {{1.6f, 0.9f}, 200.0f, {320.0f, 180.0f}}, {{0.01f, 0.9f}, 200.0f, {16.0f, 180.0f}},
        {{20.0f, 1.0f}, 200.0f, {2044.0f, 200.0f}}, {{100.0f, 50.0f}, 0.25f, {100.0f, 50.0f}},
        {{nan, -1.0f}, 200.0f, {16.0f, 16.0f}},   {{1.0f, 1.0f}, nan, {16.0f, 16.0f}},
        {{1e30f, 1.0f}, 1e30f, {2044.0f, 2044.0f}},
    };
    // Each side is metres × pixels per metre, held to 16..2044: 0.01 × 200 = 2 rises to 16 and 20
    // × 200 = 4000 drops to 2044. The density itself is at least 1, so 100 m at 0.25 gives 100 and
    // not 25. NaN and negative sides end at 16, and 1e30 × 1e30, too large for a float, ends at
    // 2044.
    for (Case const& item : cases)
    {
        GuiWorldPanelComponent panel;
        panel.sizeMeters = item.size;
        panel.pixelsPerMeter = item.pixelsPerMeter;
        EXPECT_EQ(WorldPanelPixels(panel), item.pixels) << item.size.x << " x " << item.size.y << " at "
                                                        << item.pixelsPerMeter;
    }
}

TEST(GuiWorldPanels, RayHitsMissParallelAndBehindAndCountTheBorderAsInside)
{
    // A 2 × 1 m panel facing +z at (0, 0, -5).
    core::Float4x4 const panel = SceneTierAt({0.0f, 0.0f, -5.0f});
    core::Float2 const size{2.0f, 1.0f};
    GuiPanelHit const centre = RayHitGuiPanel({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, panel, size);
    ASSERT_TRUE(centre.hit);
    EXPECT_FLOAT_EQ(centre.distance, 5.0f);
    EXPECT_EQ(centre.uv, (core::Float2{0.5f, 0.5f}));
    // The ray starts behind the panel and runs towards +z, meeting its back face.
    GuiPanelHit const back = RayHitGuiPanel({0.0f, 0.0f, -10.0f}, {0.0f, 0.0f, 1.0f}, panel, size);
    EXPECT_TRUE(back.hit) << "both faces";
    // The ray runs at right angles to the panel's normal, so there is no crossing point to divide
    // out.
    EXPECT_FALSE(RayHitGuiPanel({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, panel, size).hit) << "parallel";
    // The crossing lies at distance -5, and a negative distance is no hit.
    EXPECT_FALSE(RayHitGuiPanel({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, panel, size).hit) << "behind the origin";
    // u = x / 2 + 0.5 and v = 0.5 - y / 1, so (-1, 0.5) is (0, 0), the top left corner, and (1,
    // -0.5) below is (1, 1). v grows downwards, as GUI coordinates do.
    GuiPanelHit const left = RayHitGuiPanel({-1.0f, 0.5f, 0.0f}, {0.0f, 0.0f, -1.0f}, panel, size);
    ASSERT_TRUE(left.hit) << "the border is inside";
    EXPECT_EQ(left.uv, (core::Float2{0.0f, 0.0f}));
    GuiPanelHit const right = RayHitGuiPanel({1.0f, -0.5f, 0.0f}, {0.0f, 0.0f, -1.0f}, panel, size);
    ASSERT_TRUE(right.hit);
    EXPECT_EQ(right.uv, (core::Float2{1.0f, 1.0f}));
    EXPECT_FALSE(RayHitGuiPanel({1.01f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, panel, size).hit);
    // The entity's scale does not change the panel's extent.
    core::Float4x4 scaled = panel;
    // Were the scale applied, the half width would be 3 m and the ray at x = 1.5 would hit. It
    // stays at 1 m, so the ray misses.
    scaled(0, 0) = 3.0f;
    EXPECT_FALSE(RayHitGuiPanel({1.5f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, scaled, size).hit);
}

// An orthographic camera 400 wide and 200 high over a depth of 1000 (a
// view-projection determinant of 5e-8) is far from singular: the pointer's
// ray starts on the near plane under the pointer and runs straight ahead.
TEST(GuiWorldPanels, AWideOrthographicCameraCastsThePointerRayFromUnderThePointer)
{
    foundation::render::ViewCamera camera;
    // The determinant is about 2/400 × 2/200 × 1/1000 = 5e-8 in size, so a test for singularity
    // with a coarser fixed threshold would reject this ordinary camera.
    camera.projection = core::Float4x4::OrthographicRH(400.0f, 200.0f, 0.1f, 1000.0f);
    camera.view = core::Float4x4::Identity();
    camera.view(3, 0) = -30.0f;
    struct Case
    {
        core::Float2 pointer;
        core::Float3 origin;
    };
    // An 800 × 400 viewport: two pixels a unit; the camera sits at x = 30.
    Case const cases[] = {
        {{400, 200}, {30, 0, -0.1f}}, {{600, 100}, {130, 50, -0.1f}}, {{0, 400}, {-170, -100, -0.1f}}};
    for (Case const& c : cases)
    {
        core::Float3 origin;
        core::Float3 direction;
        // Pointer (600, 100) is 200 pixels right of and 100 above the centre, hence 100 and 50
        // units: x = 30 + 100 = 130, y = 50. The depth is that of the near plane, -0.1.
        GuiPointerRay(camera, c.pointer, {800, 400}, origin, direction);
        EXPECT_NEAR(origin.x, c.origin.x, 1e-3f) << c.pointer.x;
        EXPECT_NEAR(origin.y, c.origin.y, 1e-3f) << c.pointer.x;
        EXPECT_NEAR(origin.z, c.origin.z, 1e-3f) << c.pointer.x;
        EXPECT_NEAR(direction.x, 0.0f, 1e-5f);
        EXPECT_NEAR(direction.y, 0.0f, 1e-5f);
        // Orthographic rays are parallel, so each pointer gets the same unit direction and only
        // the origin moves.
        EXPECT_NEAR(direction.z, -1.0f, 1e-5f);
    }
}

} // namespace
} // namespace engine::gui::testing
