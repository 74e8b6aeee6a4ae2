// The debug-draw script facade: each call lands in the render subsystem's
// list of the facade's scene, only inside a script call of a run that
// offers the subsystem.
#include "Engine/Render/DebugDraw.h"
#include "Engine/Render/RenderScriptFacade.h"
#include "Engine/Render/RenderSubsystem.h"
#include "Foundation/Script/ScriptCallScope.h"
#include "Foundation/Script/ScriptServices.h"
#include "Support/RenderWorld.h"
#include "Support/Script/FacadeCallDriver.h"
#include "Support/Script/TestScriptBackend.h"

#include <cstring>
#include <string>
#include <gtest/gtest.h>

namespace engine::render::testing
{
namespace
{

namespace fscript = foundation::script;
using List = foundation::render::debug::DebugDraw;
using core::Color;
using core::Float3;

// Views the characters of `text` as char8_t units. The length comes from strlen, so the terminator
// is left out and a null pointer is not allowed. The tests pass literals, which outlive the draw
// call.
DebugDraw::Text Label(char const* text)
{
    return DebugDraw::Text(
        core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(text), std::strlen(text)));
}

// Compares two vertex lists bit for bit, position and colour alike, so a test can hold the
// facade's output against a list it filled itself. The sizes are compared first because memcmp
// reads a.Size() elements from both sides, and two empty lists return early since their Data()
// need not point at anything.
bool SameVertices(core::Array<foundation::render::debug::DebugVertex> const& a,
                  core::Array<foundation::render::debug::DebugVertex> const& b)
{
    if (a.Size() != b.Size())
        return false;
    return a.IsEmpty() || std::memcmp(a.Data(), b.Data(), a.Size() * sizeof(a[0])) == 0;
}

// Keeps one scene, one render subsystem and one script context alive per test. The binding is a
// member because the services go on reading it after Add: one test sets binding.subsystem to null
// later and expects the next script call to find no subsystem.
class DebugDrawFacadeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        render = std::make_unique<NullDeviceRender>();
        subsystem = &render->Subsystem();
        binding.subsystem = subsystem;
        services.Add(binding);
        m_driver = fscript::testing::TestFacadeBackend().make();
        m_manager = m_driver->CreateManager(core::DefaultAllocator());
        m_manager->FinalizeTypes();
        context = m_manager->CreateContext();
        ASSERT_TRUE(context);
        context->SetServiceResolver(services.Resolver());
        scene = MakeRenderScene();
        draw = DebugDraw(foundation::scene::WeakSceneRef(scene.get()));
    }

    // Lets go of the context before its manager, and of the manager before the driver that made
    // it. Left to member destruction, the order would be the reverse of declaration, with
    // m_manager and m_driver going first while `context` is still held.
    void TearDown() override
    {
        context = nullptr;
        m_manager = nullptr;
        m_driver.reset();
        render.reset();
        scene.reset();
    }

    List& SceneList() { return subsystem->DebugScene(*scene); }

    std::unique_ptr<NullDeviceRender> render;
    RenderSubsystem* subsystem = nullptr;
    RenderScriptBinding binding;
    fscript::ScriptServices services;
    core::RefPtr<fscript::IScriptContext> context;
    std::unique_ptr<fscene::Scene> scene;
    DebugDraw draw;

private:
    std::unique_ptr<fscript::testing::IFacadeCallDriver> m_driver;
    core::RefPtr<fscript::IScriptManager> m_manager;
};

TEST_F(DebugDrawFacadeTest, TheOverloadsDrawWhatTheirTableSays)
{
    fscript::ScriptCallScope scope(context.Get());
    Color const green{0, 1, 0, 0.5f};
    List expected;

    draw.line(0, 0, 0, 1, 0, 0, 1, 0, 0);
    ASSERT_EQ(SceneList().LineVertices().Size(), 2u);
    // The packed colour holds alpha in the top byte and red in the lowest, so opaque red gives
    // 0xFF0000FF. Further down, green with alpha 0.5 gives 0x8000FF00, as 0.5 * 255 = 127.5 ends
    // up as 0x80.
    EXPECT_EQ(SceneList().LineVertices()[0].color, 0xFF0000FFu) << "red of alpha 1";
    EXPECT_TRUE(SceneList().OverlayLineVertices().IsEmpty()) << "the scene's geometry can hide it";
    draw.line(Float3{0, 0, 0}, Float3{0, 1, 0}, green, true);
    EXPECT_EQ(SceneList().OverlayLineVertices().Size(), 2u);
    draw.line(Float3{0, 0, 0}, Float3{0, 1, 0}, green);
    ASSERT_EQ(SceneList().LineVertices().Size(), 4u);
    EXPECT_EQ(SceneList().LineVertices()[2].color, 0x8000FF00u) << "a Color keeps its alpha of 0.5";
    SceneList().Clear();

    // Arrows: head size 0.1 unless given, never overlay.
    draw.arrow(Float3{0, 0, 0}, Float3{2, 0, 0}, green);
    // The expected vertices come from the list's own DrawArrow with the defaults written out, so
    // the test checks which values the overload passes on and not the shape of an arrow.
    expected.DrawArrow(Float3{0, 0, 0}, Float3{2, 0, 0}, green, 0.1f, false);
    EXPECT_TRUE(SameVertices(SceneList().LineVertices(), expected.LineVertices()));
    SceneList().Clear();
    expected.Clear();
    draw.arrow(Float3{0, 0, 0}, Float3{2, 0, 0}, green, 0.5f);
    expected.DrawArrow(Float3{0, 0, 0}, Float3{2, 0, 0}, green, 0.5f, false);
    EXPECT_TRUE(SameVertices(SceneList().LineVertices(), expected.LineVertices()));
    SceneList().Clear();
    expected.Clear();
    draw.arrow(0, 0, 0, 2, 0, 0, 0, 1, 0);
    expected.DrawArrow(Float3{0, 0, 0}, Float3{2, 0, 0}, Color{0, 1, 0, 1}, 0.1f, false);
    EXPECT_TRUE(SameVertices(SceneList().LineVertices(), expected.LineVertices()));
    EXPECT_TRUE(SceneList().OverlayLineVertices().IsEmpty());
    SceneList().Clear();

    // Spheres: three circles of 24 segments, 72 lines.
    draw.sphere(0, 0, 0, 1, 1, 1, 1);
    EXPECT_EQ(SceneList().LineVertices().Size(), 144u);
    draw.wireSphere(Float3{0, 0, 0}, 1.0f, green);
    EXPECT_EQ(SceneList().LineVertices().Size(), 288u);
    SceneList().Clear();

    draw.ray(Float3{0, 0, 0}, Float3{0, 0, 3}, green, true);
    draw.wireBox(Float3{0, 0, 0}, Float3{1, 1, 1}, green, true);
    draw.cross(Float3{0, 0, 0}, 1.0f, green, true);
    EXPECT_TRUE(SceneList().LineVertices().IsEmpty());
    // One line for the ray, twelve edges for the box and three lines for the cross, at two
    // vertices a line.
    EXPECT_EQ(SceneList().OverlayLineVertices().Size(), 2u + 24u + 6u);
    SceneList().Clear();

    draw.screenText(4, 5, Label("hp"), green);
    draw.screenText(4, 15, Label("mp"), green, 3.0f);
    draw.text(Float3{1, 2, 3}, Label("here"), green);
    draw.text(1, 2, 3, Label(""), 1, 1, 1);
    ASSERT_EQ(SceneList().Commands2D().Size(), 2u);
    EXPECT_EQ(SceneList().Commands2D()[0].scale, 1.0f);
    EXPECT_EQ(SceneList().Commands2D()[1].scale, 3.0f);
    EXPECT_EQ(SceneList().TextCommands3D().Size(), 1u) << "an empty label draws nothing";
}

TEST_F(DebugDrawFacadeTest, WithoutACallARenderSubsystemOrTheSceneNothingIsDrawn)
{
    draw.line(0, 0, 0, 1, 0, 0, 1, 0, 0);
    EXPECT_FALSE(SceneList().HasAnyDraws()) << "outside a script call";
    {
        binding.subsystem = nullptr;
        fscript::ScriptCallScope scope(context.Get());
        draw.line(0, 0, 0, 1, 0, 0, 1, 0, 0);
    }
    EXPECT_FALSE(SceneList().HasAnyDraws()) << "a run without a render subsystem";
    binding.subsystem = subsystem;
    fscript::ScriptCallScope scope(context.Get());
    // Made while the scene is alive and used again after it is gone. The draw that succeeds in
    // between shows that this facade object works, so the null TargetList at the end comes from
    // the lost scene alone.
    DebugDraw const stale = DebugDraw::ForScene(fscript::Scene(foundation::scene::WeakSceneRef(scene.get())));
    stale.line(0, 0, 0, 1, 0, 0, 1, 0, 0);
    EXPECT_TRUE(SceneList().HasAnyDraws());
    subsystem->ClearDebugLists();
    EXPECT_FALSE(SceneList().HasAnyDraws()) << "a draw lasts one frame";
    subsystem->OnDestroying(*scene);
    scene.reset();
    stale.line(0, 0, 0, 1, 0, 0, 1, 0, 0);
    EXPECT_EQ(stale.TargetList(), nullptr);
}

TEST(DebugDrawFacadeReflection, TwentyMethodsInTableOrderAndOneSceneProperty)
{
    RegisterRenderScriptFacade();
    // Registering twice must add nothing. A second pass that did would show as more than 20
    // methods or as a second debugDraw property, which is why the loop at the end counts all
    // matches and does not stop at the first.
    RegisterRenderScriptFacade();
    core::TypeInfo const& type = core::TypeOf<DebugDraw>();
    // Overloads share a name, so their position tells them apart: index 0 is the line that takes
    // nine numbers, index 16 the arrow whose fourth parameter is the head size.
    char const* const names[] = {"line",    "ray",  "arrow", "sphere",  "cross",   "text",       "line",
                                 "line",    "ray",  "ray",   "wireBox", "wireBox", "wireSphere", "cross",
                                 "cross",   "arrow", "arrow", "text",   "screenText", "screenText"};
    ASSERT_EQ(type.methodCount, 20u);
    for (core::u32 i = 0; i < 20; ++i)
        EXPECT_STREQ(type.methods[i].name, names[i]) << i;
    EXPECT_EQ(type.methods[0].paramCount, 9u);
    EXPECT_STREQ(type.methods[16].params[3].name, "headSize");
    int found = 0;
    core::TypeInfo const& sceneType = core::TypeOf<fscript::Scene>();
    for (core::u32 i = 0; i < sceneType.propertyCount; ++i)
        found += std::strcmp(sceneType.properties[i].name, "debugDraw") == 0 ? 1 : 0;
    EXPECT_EQ(found, 1);
}

} // namespace
} // namespace engine::render::testing
