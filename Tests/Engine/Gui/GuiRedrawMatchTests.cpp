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
                         u8".shadowed button { text-shadow: 2px 3px 0px #0000ff; }\n";

// Twelve buttons, the sheet's classes set on their layer by the cases.
struct Screen : ButtonColumnScreen
{
    Screen() : ButtonColumnScreen(core::StringView(kSheet), 12, 800.0f) {}
};

template <class T>
bool SameBytes(core::Array<T> const& a, core::Array<T> const& b)
{
    return a.Size() == b.Size() && (a.Size() == 0 || std::memcmp(a.Data(), b.Data(), a.Size() * sizeof(T)) == 0);
}

void ExpectSameBatch(vg::VGBatch& got, vg::VGBatch& expected)
{
    ASSERT_GT(expected.VertexCount(), 0u);
    EXPECT_EQ(got.VertexCount(), expected.VertexCount());
    EXPECT_TRUE(SameBytes(got.m_vertices, expected.m_vertices)) << "vertices";
    EXPECT_TRUE(SameBytes(got.m_indices, expected.m_indices)) << "indices";
    EXPECT_TRUE(SameBytes(got.m_boxVertices, expected.m_boxVertices)) << "box vertices";
    // Slot 0 is each context's own white image.
    ASSERT_EQ(got.m_textures.Size(), expected.m_textures.Size());
    for (core::usize i = 1; i < expected.m_textures.Size(); ++i)
        EXPECT_EQ(got.m_textures[i], expected.m_textures[i]) << "texture " << i;
    ASSERT_EQ(got.CommandCount(), expected.CommandCount());
    for (core::u64 i = 0; i < expected.CommandCount(); ++i)
    {
        vg::VGCommand const a = got.GetCommand(i);
        vg::VGCommand const b = expected.GetCommand(i);
        EXPECT_TRUE(a.first == b.first && a.count == b.count && a.texture == b.texture && a.clipRect == b.clipRect &&
                    a.clipMode == b.clipMode && a.drawMode == b.drawMode && a.blendMode == b.blendMode &&
                    a.stencilRef == b.stencilRef && a.layer == b.layer)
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

} // namespace
