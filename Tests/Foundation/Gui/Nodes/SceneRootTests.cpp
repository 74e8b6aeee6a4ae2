// Scene roots: services, viewport and scale, time, frame reasons,
// publication, damage and the profiler scopes of layout and drawing.
#include "Foundation/Gui/NodeTestSupport.h"
#include "Foundation/Gui/Nodes/Actions.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Profiler/Profiler.h"

#include <cmath>

namespace foundation::gui::testing
{
namespace
{

// One context and one root bound to it. Members are built in declaration order and root's
// initialiser reads context, so context has to stay declared first.
struct RootFixture
{
    core::RefPtr<GUIContext> context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    core::RefPtr<SceneRoot> root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);

    // Builds a child with an opaque blue background, so that drawing it yields geometry for the
    // vertex and damage checks. The parent keeps the node alive: some tests drop the returned
    // reference at once and go on using a raw pointer.
    core::RefPtr<TestNode> AddBox(Node& parent, Rect rect)
    {
        auto node = MakeTestNode();
        node->SetPosition({rect.x, rect.y});
        node->SetSize({rect.width, rect.height});
        NodeBox box;
        box.background = core::Color(0.0f, 0.0f, 1.0f, 1.0f);
        node->SetBox(box, false);
        parent.AddChild(node.Get());
        return node;
    }
    // Laid out first, as the host does.
    void Draw()
    {
        root->UpdateLayout();
        // The draw context is new on each call, so whatever carries over from one Draw to the
        // next, such as the last damage, lives in the root.
        DrawFixture f;
        root->DrawFrame(f.ctx);
    }
};

// A callback that returns true keeps its action running. The action therefore never finishes by
// itself, and a test has to pause the root or hide the node to quiet it.
core::RefPtr<TickAction> EndlessTickAction()
{
    return core::MakeRef<TickAction>(core::DefaultAllocator(), [](core::Duration) { return true; });
}

TEST(SceneRoot, AnswersTheTreesServicesFromItsContext)
{
    RootFixture f;
    auto child = MakeTestNode();
    f.root->AddChild(child.Get());
    EXPECT_EQ(child->GetSceneRoot(), f.root.Get());
    EXPECT_EQ(child->GetGUIContext(), f.context.Get());
    EXPECT_EQ(child->GetEffectScheduler(), &f.context->GetEffectScheduler());
    EXPECT_EQ(child->GetActionManager(), &f.context->GetActionManager());
    EXPECT_EQ(child->GetMutationQueue(), &f.context->GetMutationQueue());
    EXPECT_EQ(child->GetElementTable(), f.context->GetElementTable());
    EXPECT_EQ(child->GetElementSet(), &f.context->GetElementSet());
    // The dispatcher and the frame statistics belong to the root, while the services above come
    // from the context and are shared by the roots on it.
    EXPECT_EQ(child->GetEventDispatcher(), f.root->GetEventDispatcher());
    EXPECT_EQ(child->GetFrameStats(), f.root->GetFrameStats());
    EXPECT_EQ(f.root->GetEventDispatcher()->GetRoot(), f.root.Get());
    // A node that was never added to a tree has no root to ask and answers null.
    EXPECT_EQ(MakeTestNode()->GetSceneRoot(), nullptr);
    EXPECT_EQ(Text(f.root->DebugName().View()), "SceneRoot");
}

// Reasons are read from the last frame's statistics after NeedsFrame has been asked, so the order
// of the calls matters here.
TEST(SceneRoot, FreshStatisticsDescribeNothingAndALayoutReasonAlone)
{
    RootFixture f;
    f.root->PublishFrame();
    EXPECT_EQ(Text(f.root->GetLastFrameStats().Describe().View()),
              "style 0 us (0 restyled), layout 0 us (0 laid out), draw 0 us (0 drawn, 0 culled, 0 vertices, 0 "
              "commands); asked by: nothing");
    // A full frame settles what a new root still has to do; without it the check on the next line
    // would fail on the first-frame work.
    f.Draw();
    EXPECT_FALSE(f.root->NeedsFrame());
    f.root->RequestLayout();
    // Drops the redraw flag, so that the pending layout is left as the one reason the description
    // can name.
    f.root->ClearNeedsRedraw();
    EXPECT_TRUE(f.root->NeedsFrame());
    std::string const text = Text(f.root->GetLastFrameStats().Describe().View());
    // Compares from the semicolon on, because the timings and counts before it differ from run to
    // run.
    EXPECT_EQ(text.substr(text.find(';')), "; asked by: layout");
}

TEST(SceneRoot, ViewportAndDisplayScale)
{
    // The expected size is the viewport divided by the stored scale: 800 x 600 at scale 2 gives
    // 400 x 300, and 8 x 6 at the floor of 0.01 gives 800 x 600.
    struct Case
    {
        float scale;
        core::Float2 viewport;
        float stored;
        core::Float2 size;
    };
    float const nan = std::nanf("");
    Case const cases[] = {
        {2.0f, {800.0f, 600.0f}, 2.0f, {400.0f, 300.0f}},
        {1.0f, {800.0f, 0.0f}, 1.0f, {800.0f, 0.0f}},
        // Stored as the floor and scaled by it, never by 0 or NaN.
        {0.0f, {8.0f, 6.0f}, 0.01f, {800.0f, 600.0f}},
        {-3.0f, {8.0f, 6.0f}, 0.01f, {800.0f, 600.0f}},
        {nan, {8.0f, 6.0f}, 0.01f, {800.0f, 600.0f}},
        // No viewport leaves the size alone.
        {2.0f, {0.0f, 0.0f}, 2.0f, {123.0f, 45.0f}},
    };
    for (Case const& c : cases)
    {
        RootFixture f;
        // A size that no viewport in the table produces, so the last row can tell an untouched
        // size from a computed one.
        f.root->SetSize({123.0f, 45.0f});
        f.root->SetDisplayScale(c.scale);
        f.root->SetViewportSize(c.viewport);
        // The stored scale passes through unchanged and can be compared exactly. The sizes below
        // come from a division by 0.01, which has no exact binary form, so they need a tolerance.
        EXPECT_EQ(f.root->GetDisplayScale(), c.stored) << c.scale;
        EXPECT_EQ(f.root->GetScale().x, c.stored) << c.scale;
        EXPECT_EQ(f.root->GetScale().y, c.stored) << c.scale;
        EXPECT_NEAR(f.root->GetSize().x, c.size.x, 1e-2f) << c.scale;
        EXPECT_NEAR(f.root->GetSize().y, c.size.y, 1e-2f) << c.scale;
        EXPECT_EQ(f.root->TopPixelScale(), c.stored);
    }
    // At scale 1.5 the 300 x 150 viewport becomes 200 x 100 for media queries, and the resolution
    // is 96 x 1.5 = 144. Colour scheme and motion come from the context, the input kind from the
    // root's dispatcher.
    RootFixture f;
    f.context->SetColorScheme(false);
    f.context->SetReducedMotion(true);
    f.root->SetDisplayScale(1.5f);
    f.root->SetViewportSize({300.0f, 150.0f});
    f.root->GetEventDispatcher()->SetInputKind(InputKind::Pad);
    MediaContext const media = f.root->GetMediaContext();
    EXPECT_EQ(media.width, 200.0f);
    EXPECT_EQ(media.height, 100.0f);
    EXPECT_EQ(media.resolution, 144.0f);
    EXPECT_FALSE(media.darkScheme);
    EXPECT_TRUE(media.reducedMotion);
    EXPECT_EQ(media.inputKind, InputKind::Pad);
}

TEST(SceneRoot, TimeScaleStoresNothingBelowZero)
{
    RootFixture f;
    // NaN compares false with everything, so a plain test for "less than zero" would let it
    // through; both values have to end as 0.
    for (float const bad : {-1.0f, std::nanf("")})
    {
        f.root->SetTimeScale(bad);
        EXPECT_EQ(f.root->GetTimeScale(), 0.0f);
    }
    f.root->SetTimeScale(2.0f);
    EXPECT_EQ(f.root->EffectiveTimeScale(), 2.0f);
    // Pausing makes the effective scale 0 whatever scale was set, here 2.
    f.root->SetPaused(true);
    EXPECT_EQ(f.root->EffectiveTimeScale(), 0.0f);
}

// Both roots share the context's action manager, so a root has to tell its own nodes' actions from
// those of the other tree.
TEST(SceneRoot, RunningActionsAskForFramesOfTheirOwnRootOnly)
{
    RootFixture f;
    auto other = core::MakeRef<SceneRoot>(core::DefaultAllocator(), f.context);
    auto mine = f.AddBox(*f.root, Rect(0, 0, 10, 10));
    auto theirs = f.AddBox(*other, Rect(0, 0, 10, 10));
    // Uses up the reasons left by building the tree. After this, a frame can be asked for by an
    // action alone.
    f.Draw();
    theirs->RunAction(EndlessTickAction());
    EXPECT_FALSE(f.root->NeedsFrame()) << "another root's tween";

    mine->RunAction(EndlessTickAction());
    EXPECT_TRUE(f.root->NeedsFrame());
    // The reasons were filled in by the NeedsFrame call just above. The name is that of the node
    // the action runs on.
    FrameReasons const& reasons = f.root->GetLastFrameStats().reasons;
    EXPECT_TRUE(reasons.animation);
    EXPECT_EQ(Text(reasons.animationName.View()), "Node");

    // A paused root has no time to give its actions, so a running one is no reason for a frame.
    f.root->SetPaused(true);
    EXPECT_FALSE(f.root->NeedsFrame());
    f.root->SetPaused(false);
    mine->SetVisible(false);
    // Hiding the node is a change that wants a frame itself. Drawing once clears that, and what
    // remains is the question whether the hidden node's action still asks.
    f.Draw();
    EXPECT_FALSE(f.root->NeedsFrame()) << "a hidden node";
}

// NeedsFrame is deliberately absent here: the statistics have to be published by drawing alone,
// without a question beforehand to gather them.
TEST(SceneRoot, DrawingWithoutAskingPublishesTheGatheredStatistics)
{
    RootFixture f;
    f.root->SetViewportSize({64.0f, 64.0f});
    Node* column = f.AddBox(*f.root, Rect(0, 0, 64, 64)).Get();
    f.AddBox(*column, Rect(0, 0, 8, 8));
    // Lays out once before Draw, which runs UpdateLayout again with nothing left to do. The count
    // of 2 from this first pass must survive that second, idle one.
    f.root->UpdateLayout();
    u32 const laidOut = f.root->LastLayoutCount();
    EXPECT_EQ(laidOut, 2u);
    f.Draw();
    FrameStats const& stats = f.root->GetLastFrameStats();
    EXPECT_EQ(stats.laidOut, laidOut);
    EXPECT_EQ(stats.frame, 1u);
    // The whole tree is drawn: the root, the column and the small box inside it.
    EXPECT_EQ(stats.drawn, 3u);
    EXPECT_GT(stats.vertices, 0u);
    EXPECT_GT(stats.commands, 0u);
    EXPECT_EQ(f.root->GetLastDrawnFrame(), 1u);
    // The next frame's figures start from zero.
    EXPECT_EQ(f.root->GetFrameStats()->laidOut, 0u);
}

// Bakes nothing: regions are empty and images null. Its one useful part is the generation number,
// which the test changes by hand.
class GenerationBaker final : public IPictureBaker
{
public:
    Region AtlasRegion(vg::svg::SVGDocument const&, u32, u32, bool) override { return {}; }
    image::ImageData const* Baked(vg::svg::SVGDocument const&, u32, u32) override { return nullptr; }
    u64 Generation() const override { return generation; }
    u64 generation = 5;
};

TEST(SceneRoot, ANewBakerGenerationRedrawsTheRoot)
{
    RootFixture f;
    GenerationBaker baker;
    f.context->SetPictureBaker(&baker);
    f.Draw();
    EXPECT_FALSE(f.root->NeedsFrame());
    // The context holds a pointer to this baker, so the next NeedsFrame sees 6 where the last
    // drawn frame saw 5. No node was touched, yet the root has to redraw.
    baker.generation = 6;
    EXPECT_TRUE(f.root->NeedsFrame());
    EXPECT_TRUE(f.root->GetLastFrameStats().reasons.redraw);
}

TEST(SceneRoot, DamageOfAMovedBoxAndItsBounds)
{
    RootFixture f;
    f.root->SetViewportSize({200.0f, 200.0f});
    auto box = f.AddBox(*f.root, Rect(10, 10, 20, 20));
    // The first draw covers a tree that has never been shown. The second finds nothing changed,
    // which is why its damage list is empty and its bounds are the default rectangle.
    f.Draw();
    f.Draw();
    EXPECT_EQ(f.root->GetLastDamage().Size(), 0u);
    EXPECT_EQ(f.root->GetLastDamageBounds(), Rect());

    box->SetPosition({100.0f, 50.0f});
    f.Draw();
    // The old place must be repainted as well as the new one, or the box would leave a copy
    // behind. The list is searched, so its order and any further rectangles do not matter.
    bool oldArea = false, newArea = false;
    for (Rect const& r : f.root->GetLastDamage())
    {
        oldArea = oldArea || r == Rect(10, 10, 20, 20);
        newArea = newArea || r == Rect(100, 50, 20, 20);
    }
    EXPECT_TRUE(oldArea);
    EXPECT_TRUE(newArea);
    // The union of both places: from (10, 10) to the right edge 100 + 20 = 120 and the bottom edge
    // 50 + 20 = 70, hence 110 wide and 60 high.
    EXPECT_EQ(f.root->GetLastDamageBounds(), Rect(10, 10, 110, 60));
}

// Collects the scope names of the latest frame over all its threads, repeats included, so that
// callers can count them. Without a recorded frame the list is empty.
std::vector<std::string> SceneRootScopeNames(profiler::Profiler& profiler)
{
    std::vector<std::string> names;
    profiler::FrameRecord const* record = profiler.LatestFrame();
    if (record == nullptr)
        return names;
    for (profiler::ThreadFrame const& thread : record->threads)
        for (profiler::ScopeEvent const& event : thread.events)
            names.push_back(Text(profiler.NameOf(event.nameId)));
    return names;
}

TEST(SceneRoot, LayoutAndDrawingAreProfiledPerRoot)
{
    RootFixture f;
    auto second = core::MakeRef<SceneRoot>(core::DefaultAllocator(), f.context);
    f.root->AddChild(MakeTestNode().Get());
    second->AddChild(MakeTestNode().Get());
    profiler::Profiler& profiler = profiler::Profiler::Get();
    profiler.Arm();
    profiler.BeginFrame();
    // Nothing here calls UpdateLayout directly. The update passes no time and covers both roots of
    // the context, as the single call for the pair.
    f.context->Update(0);
    for (SceneRoot* root : {f.root.Get(), second.Get()})
    {
        DrawFixture d;
        root->DrawFrame(d.ctx);
    }
    // The frame is closed before its record is read below; disarming afterwards leaves that record
    // readable.
    profiler.EndFrame();
    profiler.Disarm();
    std::vector<std::string> const names = SceneRootScopeNames(profiler);
    // Exactly two, one for each root: a scope shared by the roots would give 1, and a layout run
    // twice would give more.
    EXPECT_EQ(std::count(names.begin(), names.end(), "GUI.Layout"), 2);
    EXPECT_EQ(std::count(names.begin(), names.end(), "GUI.Draw"), 2);
}

} // namespace
} // namespace foundation::gui::testing

namespace foundation::gui::testing
{
namespace
{

TEST(GuiScriptBinding, ARootSourceAnswersBeforeTheStoredRoot)
{
    RootFixture f;
    auto other = core::MakeRef<SceneRoot>(core::DefaultAllocator(), f.context);
    GuiScriptBinding binding;
    EXPECT_EQ(binding.Root(), nullptr);
    binding.root = f.root.Get();
    EXPECT_EQ(binding.Root(), f.root.Get());
    // The stored root is still set at this point, so the answer shows that the source takes
    // precedence over it.
    binding.rootSource = [&] { return other.Get(); };
    EXPECT_EQ(binding.Root(), other.Get());
    // A source that answers null is still an answer: the binding does not fall back to the stored
    // root.
    binding.rootSource = [] { return static_cast<SceneRoot*>(nullptr); };
    EXPECT_EQ(binding.Root(), nullptr);
}

} // namespace
} // namespace foundation::gui::testing

namespace foundation::gui::testing
{
namespace
{

// Counts how often it is asked and answers as told, so a test can see which nodes the search
// reached as well as which one took the entry.
class EnterableNode final : public Node
{
public:
    bool EnterFromKeyboard() override
    {
        ++asked;
        return accepts;
    }
    int asked = 0;
    bool accepts = true;
};

TEST(SceneRoot, KeyboardEntryGoesToTheFirstVisibleEnabledNodeThatAccepts)
{
    RootFixture f;
    auto hiddenBar = core::MakeRef<EnterableNode>(core::DefaultAllocator());
    hiddenBar->SetVisible(false);
    auto panel = MakeTestNode();
    auto refusing = core::MakeRef<EnterableNode>(core::DefaultAllocator());
    refusing->accepts = false;
    auto bar = core::MakeRef<EnterableNode>(core::DefaultAllocator());
    // Child order decides the search: the hidden bar comes first and is passed over, then the
    // panel's children are tried in turn.
    f.root->AddChild(hiddenBar.Get());
    f.root->AddChild(panel.Get());
    panel->AddChild(refusing.Get());
    panel->AddChild(bar.Get());
    EXPECT_TRUE(SceneRoot::EnterFromKeyboardIn(*f.root));
    EXPECT_EQ(hiddenBar->asked, 0);
    // The refusing node is asked once, and its false sends the search on to its sibling.
    EXPECT_EQ(refusing->asked, 1);
    EXPECT_EQ(bar->asked, 1);
    // Disabling the panel rules out everything below it, and the remaining bar is hidden, so
    // nobody can accept.
    panel->SetEnabled(false);
    EXPECT_FALSE(SceneRoot::EnterFromKeyboardIn(*f.root));
}

TEST(SceneRoot, FocusInThisTreeAndRootSpaceBounds)
{
    RootFixture f;
    // With nothing focused the answer is the root itself, not null.
    EXPECT_EQ(f.root->FocusInThisTree(), f.root.Get());
    auto field = MakeTestNode();
    field->SetTabFocusable(true);
    field->SetPosition({10.0f, 20.0f});
    field->SetSize({30.0f, 40.0f});
    f.root->AddChild(field.Get());
    field->RequestFocus();
    EXPECT_EQ(f.root->FocusInThisTree(), field.Get());
    // The root's own scale does not count: root space is the root's.
    f.root->SetDisplayScale(2.0f);
    EXPECT_EQ(f.root->InRootSpace(*field), Rect(10, 20, 30, 40));
    // A quarter turn swaps the sides of the 30 x 40 field, and the result is the upright rectangle
    // around it, 40 x 30. Pi is rounded here, hence the tolerance.
    field->SetRotation(3.14159265f * 0.5f);
    Rect const turned = f.root->InRootSpace(*field);
    EXPECT_NEAR(turned.width, 40.0f, 1e-3f);
    EXPECT_NEAR(turned.height, 30.0f, 1e-3f);
}

} // namespace
} // namespace foundation::gui::testing
