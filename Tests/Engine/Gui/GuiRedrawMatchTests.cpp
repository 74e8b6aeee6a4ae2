// A screen drawn again by a context that drew it before gives, byte for
// byte, what a context that never drew it gives, whatever changed between.
#include "Engine/Gui/ButtonColumnScreen.h"
#include "Foundation/Vg/Context.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
namespace fgui = foundation::gui;
using engine::gui::testing::ButtonColumnScreen;

char8_t const kSheet[] = u8".recolour button { color: #ff2040; }\n"
                         u8".bigger button { font-size: 26px; }\n"
                         u8".shadowed button { text-shadow: 2px 3px 0px #0000ff; }\n"
                         u8"button.hot { color: #20ff40; background-color: #402030; }\n"
                         u8"button.wide { padding: 12px 60px; }\n"
                         u8"button:hover { background-color: #335577; }\n"
                         u8".scroller { overflow-y: scroll; height: 200px; }\n";

// Twelve buttons, the sheet's classes set on their layer by the cases.
struct Screen : ButtonColumnScreen
{
    explicit Screen(int buttons = 12) : ButtonColumnScreen(core::StringView(kSheet), buttons, 800.0f) {}
};

template <class T>
bool SameBytes(core::Array<T> const& a, core::Array<T> const& b)
{
    return a.Size() == b.Size() && (a.Size() == 0 || std::memcmp(a.Data(), b.Data(), a.Size() * sizeof(T)) == 0);
}

// Texture handles are compared only for contexts over the same screen's atlases.
void ExpectSameBatch(vg::VGBatch& got, vg::VGBatch& expected, bool sameAtlases = true)
{
    ASSERT_GT(expected.VertexCount(), 0u);
    EXPECT_EQ(got.VertexCount(), expected.VertexCount());
    EXPECT_TRUE(SameBytes(got.m_vertices, expected.m_vertices)) << "vertices";
    EXPECT_TRUE(SameBytes(got.m_indices, expected.m_indices)) << "indices";
    EXPECT_TRUE(SameBytes(got.m_boxVertices, expected.m_boxVertices)) << "box vertices";
    // Slot 0 is each context's own white image.
    ASSERT_EQ(got.m_textures.Size(), expected.m_textures.Size());
    for (core::usize i = 1; sameAtlases && i < expected.m_textures.Size(); ++i)
        EXPECT_EQ(got.m_textures[i], expected.m_textures[i]) << "texture " << i;
    ASSERT_EQ(got.CommandCount(), expected.CommandCount());
    for (core::u64 i = 0; i < expected.CommandCount(); ++i)
    {
        vg::VGCommand const a = got.GetCommand(i);
        vg::VGCommand const b = expected.GetCommand(i);
        EXPECT_TRUE(a.first == b.first && a.count == b.count && a.texture == b.texture && a.clipRect == b.clipRect &&
                    a.clipMode == b.clipMode && a.drawMode == b.drawMode && a.blendMode == b.blendMode &&
                    a.stencilRef == b.stencilRef && a.layer == b.layer && a.fillPhase == b.fillPhase &&
                    a.fillRule == b.fillRule && a.spread == b.spread && a.scissorWithStencil == b.scissorWithStencil &&
                    a.compositeLayer == b.compositeLayer && a.compositeBlurred == b.compositeBlurred)
            << "command " << i;
    }
}

TEST(GuiRedrawMatch, AScreenDrawnAgainMatchesAFreshContextWhateverChanged)
{
    struct Case
    {
        char const* name;
        void (*change)(Screen& screen);
    };
    Case const cases[] = {
        {"nothing", [](Screen&) {}},
        {"a text", [](Screen& s) { s.buttons[3]->SetText(u8"Changed text"); }},
        {"the colour", [](Screen& s) { s.gui.OverlayLayer()->AddClasses(u8"recolour"); }},
        {"the font", [](Screen& s) { s.gui.OverlayLayer()->AddClasses(u8"bigger"); }},
        {"the effects", [](Screen& s) { s.gui.OverlayLayer()->AddClasses(u8"shadowed"); }},
        {"an opacity", [](Screen& s) { s.buttons[2]->SetAlpha(0.5f); }},
        {"a transform", [](Screen& s) { s.buttons[1]->SetRotation(0.3f); }},
        {"a scale", [](Screen& s) { s.buttons[5]->SetScale(1.5f, 1.25f); }},
        {"a clip", [](Screen& s) { s.buttons[4]->SetClipChildren(true); }},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Screen screen;
        vg::VGContext warmed(screen.gui.Fonts());
        warmed.SetAnalyticBoxes(true);
        for (int i = 0; i < 3; ++i)
            screen.Frame(warmed);
        c.change(screen);
        // The first frame after the change refills what it touched; the
        // second draws through what the first kept.
        for (int i = 0; i < 2; ++i)
        {
            screen.Frame(warmed);
            vg::VGContext fresh(screen.gui.Fonts());
            fresh.SetAnalyticBoxes(true);
            screen.Frame(fresh);
            ExpectSameBatch(warmed.GetBatch(), fresh.GetBatch());
        }
    }
}

template <class T>
core::Array<T> CopyOf(core::Array<T> const& from)
{
    core::Array<T> to;
    for (T const& item : from)
        to.PushBack(item);
    return to;
}

// What a frame left in its context's batch, taken before the next frame empties it.
vg::VGBatch Taken(vg::VGContext& context)
{
    vg::VGBatch& batch = context.GetBatch();
    vg::VGBatch taken;
    taken.m_vertices = CopyOf(batch.m_vertices);
    taken.m_indices = CopyOf(batch.m_indices);
    taken.m_boxVertices = CopyOf(batch.m_boxVertices);
    taken.m_commands = CopyOf(batch.m_commands);
    taken.m_layers = CopyOf(batch.m_layers);
    taken.m_textures = CopyOf(batch.m_textures);
    taken.m_distanceFieldRange = batch.m_distanceFieldRange;
    taken.m_atlasWidth = batch.m_atlasWidth;
    taken.m_atlasHeight = batch.m_atlasHeight;
    return taken;
}

// The nodes under the layer that the last frame drew.
std::vector<fgui::Node const*> DrawnNodes(Screen& screen)
{
    std::vector<fgui::Node const*> drawn;
    core::u32 const frame = screen.gui.ScreenRoot()->GetLastDrawnFrame();
    std::vector<fgui::Node const*> open{screen.gui.OverlayLayer()};
    while (!open.empty())
    {
        fgui::Node const* node = open.back();
        open.pop_back();
        if (node->GetDrawnFrame() == frame)
            drawn.push_back(node);
        for (core::u64 i = 0; i < node->ChildCount(); ++i)
            open.push_back(node->GetChildAt(i));
    }
    return drawn;
}

TEST(GuiRedrawMatch, FramesCopyingUnchangedNodesMatchAFreshDrawingOfTheSameTree)
{
    struct Case
    {
        char const* name;
        void (*prepare)(Screen& screen);
        void (*change)(Screen& screen);
        // Past 32 children a layer draws those reaching the view through its index.
        int buttons = 12;
    };
    Case const cases[] = {
        {"nothing", nullptr, [](Screen&) {}},
        {"a colour on the layer", nullptr, [](Screen& s) { s.gui.OverlayLayer()->AddClasses(u8"recolour"); }},
        {"a colour taken away", [](Screen& s) { s.gui.OverlayLayer()->AddClasses(u8"recolour"); },
         [](Screen& s) { s.gui.OverlayLayer()->RemoveClass(u8"recolour"); }},
        {"a text", nullptr, [](Screen& s) { s.buttons[3]->SetText(u8"Changed text"); }},
        {"a text of the same length", nullptr, [](Screen& s) { s.buttons[3]->SetText(u8"Button X"); }},
        {"a class on one button", nullptr, [](Screen& s) { s.buttons[7]->AddClasses(u8"hot"); }},
        {"a hover", nullptr, [](Screen& s) { s.buttons[4]->SetHovered(true); }},
        {"a button added", nullptr,
         [](Screen& s)
         {
             auto button = core::MakeRef<fgui::Button>(core::DefaultAllocator());
             button->SetText(u8"Added");
             s.gui.OverlayLayer()->AddChildAt(button.Get(), 2);
             s.buttons.push_back(button);
         }},
        {"a button removed", nullptr, [](Screen& s) { s.gui.OverlayLayer()->RemoveChild(s.buttons[5].Get()); }},
        {"a button hidden", nullptr, [](Screen& s) { s.buttons[6]->SetVisible(false); }},
        {"a scroll", [](Screen& s) { s.gui.OverlayLayer()->AddClasses(u8"scroller"); },
         [](Screen& s) { s.gui.OverlayLayer()->SetScrollOffset(core::Float2(0.0f, 60.0f)); }},
        {"a clip", nullptr, [](Screen& s) { s.buttons[4]->SetClipChildren(true); }},
        {"a size", nullptr, [](Screen& s) { s.buttons[6]->AddClasses(u8"wide"); }},
        {"an opacity", nullptr, [](Screen& s) { s.buttons[2]->SetAlpha(0.5f); }},
        {"a transparent button", nullptr, [](Screen& s) { s.buttons[2]->SetAlpha(0.0f); }},
        {"a transform", nullptr, [](Screen& s) { s.buttons[1]->SetRotation(0.3f); }},
        {"nothing, in a long column", nullptr, [](Screen&) {}, 40},
        {"a colour, in a long column", nullptr, [](Screen& s) { s.buttons[30]->AddClasses(u8"hot"); }, 40},
        {"a text, in a long column", nullptr, [](Screen& s) { s.buttons[3]->SetText(u8"Changed text"); }, 40},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Screen screen(c.buttons);
        if (c.prepare != nullptr)
            c.prepare(screen);
        vg::VGContext warmed(screen.gui.Fonts());
        warmed.SetAnalyticBoxes(true);
        for (int i = 0; i < 3; ++i)
            screen.Frame(warmed);
        c.change(screen);
        // The frame after the change copies what it did not touch; the one
        // after that copies everything.
        std::vector<vg::VGBatch> frames;
        std::vector<fgui::FrameStats> stats;
        std::vector<std::vector<fgui::Node const*>> drawn;
        for (int i = 0; i < 2; ++i)
        {
            screen.Frame(warmed);
            frames.push_back(Taken(warmed));
            stats.push_back(screen.gui.ScreenRoot()->GetLastFrameStats());
            drawn.push_back(DrawnNodes(screen));
        }
        // A context the tree never drew into has nothing to copy from.
        vg::VGContext fresh(screen.gui.Fonts());
        fresh.SetAnalyticBoxes(true);
        screen.Frame(fresh);
        fgui::FrameStats const expected = screen.gui.ScreenRoot()->GetLastFrameStats();
        std::vector<fgui::Node const*> const expectedDrawn = DrawnNodes(screen);
        for (core::usize i = 0; i < frames.size(); ++i)
        {
            SCOPED_TRACE(i == 0 ? "the frame after the change" : "the frame after that");
            ExpectSameBatch(frames[i], fresh.GetBatch());
            EXPECT_TRUE(SameBytes(frames[i].m_layers, fresh.GetBatch().m_layers)) << "layers";
            EXPECT_EQ(frames[i].m_atlasWidth, fresh.GetBatch().m_atlasWidth);
            EXPECT_EQ(stats[i].drawn, expected.drawn);
            EXPECT_EQ(stats[i].culled, expected.culled);
            EXPECT_EQ(stats[i].vertices, expected.vertices);
            EXPECT_EQ(stats[i].commands, expected.commands);
            EXPECT_EQ(drawn[i], expectedDrawn);
        }
    }
}

// Every node of the layer's subtree, depth first.
std::vector<fgui::Node*> NodesUnder(fgui::Node& top)
{
    std::vector<fgui::Node*> nodes;
    std::vector<fgui::Node*> open{&top};
    while (!open.empty())
    {
        fgui::Node* node = open.back();
        open.pop_back();
        nodes.push_back(node);
        for (core::u64 i = node->ChildCount(); i-- > 0;)
            open.push_back(node->GetChildAt(i));
    }
    return nodes;
}

// What restyling wrote into a node and where layout put it, in one comparable text.
std::string Written(Screen& screen, fgui::Node& node)
{
    std::string out = std::to_string(node.GetX()) + "," + std::to_string(node.GetY()) + " " +
                      std::to_string(node.GetWidth()) + "x" + std::to_string(node.GetHeight());
    if (fgui::ResolvedStyle const* style = screen.gui.Styles().CachedStyle(node))
    {
        for (fgui::ResolvedProperty const& property : style->Properties())
            out += " " + std::string(property.name.View().begin(), property.name.View().end()) + ":" +
                   std::string(property.text.View().begin(), property.text.View().end()) +
                   (property.important ? "!" : "");
    }
    if (core::IsSameOrDerivedFrom(&node.GetType(), fgui::UINode::StaticType()))
    {
        fgui::UINode::TextStyle const& text = static_cast<fgui::UINode&>(node).GetTextStyle();
        out += " text " + std::to_string(text.Color.r) + "," + std::to_string(text.Color.g) + "," +
               std::to_string(text.Color.b) + "," + std::to_string(text.Color.a) + " " + std::to_string(text.Size) +
               (text.Font != nullptr ? " font" : "");
    }
    return out;
}

// Classes flipped on the layer frame after frame, and back, leave every node
// with what a screen built with the classes of that frame lays out and draws,
// and with the styles its widgets resolve one by one (the drawing as a context that never drew the screen draws it):
// the computed styles shared between the buttons, the colours
// painted over kept text and the layout left alone by a colour.
TEST(GuiRedrawMatch, ClassFlipsLeaveEveryNodeAsAScreenBuiltWithThoseClasses)
{
    char8_t const* const steps[] = {u8"recolour", u8"", u8"recolour", u8"bigger", u8"recolour bigger",
                                    u8"bigger", u8"", u8"recolour", u8"recolour shadowed", u8""};
    // One button of its own class: its siblings' shared style is not its.
    Screen screen;
    screen.buttons[4]->AddClasses(u8"hot");
    vg::VGContext warmed(screen.gui.Fonts());
    warmed.SetAnalyticBoxes(true);
    screen.Frame(warmed);
    for (char8_t const* step : steps)
    {
        SCOPED_TRACE(reinterpret_cast<char const*>(step));
        for (char8_t const* name : {u8"recolour", u8"bigger", u8"shadowed"})
            screen.gui.OverlayLayer()->RemoveClass(name);
        if (*step != 0)
            screen.gui.OverlayLayer()->AddClasses(step);
        screen.Frame(warmed);

        Screen fresh;
        fresh.buttons[4]->AddClasses(u8"hot");
        if (*step != 0)
            fresh.gui.OverlayLayer()->AddClasses(step);
        vg::VGContext context(fresh.gui.Fonts());
        context.SetAnalyticBoxes(true);
        fresh.Frame(context);
        // Its styles by the plain path: each widget resolved on its own,
        // outside a pass (nothing shared), parents first.
        for (fgui::Node* node : NodesUnder(*fresh.gui.OverlayLayer()))
            if (core::IsSameOrDerivedFrom(&node->GetType(), fgui::UIWidget::StaticType()))
                fresh.gui.Styles().ApplyTo(*static_cast<fgui::UIWidget*>(node));
        std::vector<fgui::Node*> const got = NodesUnder(*screen.gui.OverlayLayer());
        std::vector<fgui::Node*> const expected = NodesUnder(*fresh.gui.OverlayLayer());
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(Written(screen, *got[i]), Written(fresh, *expected[i])) << "node " << i;
        // The drawing, against the other screen's (whose atlases are its
        // own) and a context that never drew this one.
        vg::VGBatch drawn = Taken(warmed);
        ExpectSameBatch(drawn, context.GetBatch(), false);
        vg::VGContext never(screen.gui.Fonts());
        never.SetAnalyticBoxes(true);
        screen.Frame(never);
        ExpectSameBatch(drawn, never.GetBatch());
    }
}

} // namespace
