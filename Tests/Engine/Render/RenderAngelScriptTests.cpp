// Render components and the render script surface from AngelScript code:
// scripts act on the live component in its scene, a reference kept past
// `removeFrom` is gone, and the scene's render, debugDraw and postProcess
// and the RenderQuality functions reach the run's services.
#include "Engine/Render/RenderScriptFacade.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Script/ScriptServices.h"
#include "Foundation/Script.AngelScript/AngelScriptManager.h"
#include "Foundation/Script.Facades/Entity.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Foundation/Script.Facades/SceneFacades.h"
#include "Support/RenderWorld.h"
#include "Support/Script/TestScriptBackend.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace engine::render::testing
{
namespace
{

namespace fscript = foundation::script;
using core::ErrorCode;
using core::Variant;

// `held` is a script global, so the handle that add() stores outlives that call and readHeld() can
// still use it after remove() has run. add() also writes and reads through the handle, so it
// returns a value only when addTo gave it a usable component.
constexpr char8_t kSource[] = u8R"(
LightComponent@ held;
float add(Entity e) { @held = LightComponent::addTo(e); held.intensity = 3.5f; held.type = LightType::Spot; return held.intensity; }
bool remove(Entity e) { return LightComponent::removeFrom(e); }
float readHeld() { return held.intensity; }
)";

// An AngelScript manager over every registered type with one context whose
// errors are recorded.
struct AngelScriptRun
{
    // The order matters. The loop registers what the global registry holds at that moment, so a
    // type reflected after it would be unknown to the scripts, and FinalizeTypes has to follow the
    // last RegisterType and precede the context. A constructor can't use ASSERT_*, so a failed
    // creation leaves `context` null for the test to check.
    AngelScriptRun()
    {
        fscript::RegisterScriptFacadeReflection();
        RegisterRenderScriptFacade();
        manager = fscript::angelscript::CreateScriptManager(core::DefaultAllocator());
        for (core::TypeInfo const* type : core::GlobalTypeRegistry().All())
            manager->RegisterType(*type);
        manager->FinalizeTypes();
        context = manager->CreateContext();
        if (context)
            context->SetErrorHandler(&errors);
    }
    ~AngelScriptRun()
    {
        // Members are destroyed in reverse order, so without this body `errors` would go first
        // while the context still held its address. Both references are dropped here, the context
        // before the manager that created it.
        context = nullptr;
        manager = nullptr;
    }
    // Gives an empty string when nothing was recorded, so it can be streamed into an assertion
    // message whether or not there was an error.
    std::string LastError() const { return errors.errors.empty() ? "" : errors.errors.back().text; }

    core::RefPtr<fscript::IScriptManager> manager;
    core::RefPtr<fscript::IScriptContext> context;
    // The context is given this member's address, so the struct has to stay where it was built: in
    // a copy, the context would still report to the handler of the source object.
    fscript::testing::RecordingErrorHandler errors;
};

TEST(RenderAngelScript, AScriptChangesTheLiveLightAndAHeldReferenceIsGoneAfterRemoval)
{
    AngelScriptRun run;
    core::RefPtr<fscript::IScriptContext>& context = run.context;
    fscript::testing::RecordingErrorHandler& errors = run.errors;
    ASSERT_TRUE(context);
    ASSERT_EQ(context->Load(core::StringView(kSource), u8"render", {}), ErrorCode::Ok) << run.LastError();

    std::unique_ptr<fscene::Scene> scene = MakeRenderScene();
    // The entity pairs the scene with the handle. The script receives it as an argument, and the
    // checks use the same handle to look the light up from C++.
    fscript::Entity const entity(scene.get(), scene->CreateEntity(u8"lamp"));
    Variant argument = Variant::From(entity);
    core::Result<Variant, ErrorCode> const added = context->Call(u8"add", core::Span<Variant>(&argument, 1));
    ASSERT_TRUE(added.HasValue()) << (errors.errors.empty() ? "" : errors.errors[0].text);
    // The light is looked up through the scene's manager and not through the script's handle, so a
    // write that only reached a script-side copy would fail here. 3.5 is exact in binary, which
    // makes the plain equality sound.
    LightComponent const* light = ManagerOf<LightComponentManager>(*scene).Get(entity.Handle());
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->intensity, 3.5f) << "the write reached the scene's light";
    EXPECT_EQ(light->type, LightType::Spot);

    core::Result<Variant, ErrorCode> const removed = context->Call(u8"remove", core::Span<Variant>(&argument, 1));
    // A value here says only that the script ran to its end. The manager lookup on the next line
    // is what shows that the component has left the entity.
    ASSERT_TRUE(removed.HasValue());
    EXPECT_EQ(ManagerOf<LightComponentManager>(*scene).Get(entity.Handle()), nullptr);
    // Emptied so that the message examined below can only come from readHeld().
    errors.errors.clear();
    EXPECT_FALSE(context->Call(u8"readHeld", {}).HasValue());
    ASSERT_FALSE(errors.errors.empty());
    // Searches for the sentence within the message, so text that the script engine puts around it
    // does not matter.
    EXPECT_NE(errors.errors.back().text.find("the object is gone (destroyed, or a component no longer on its entity)"),
              std::string::npos)
        << errors.errors.back().text;
}

// Each function goes through one scene extension or RenderQuality. expose() reads back through the
// same property chain it wrote. levels() puts ";" after every label, so the joined text ends with
// one. pick() reports whether set() took the label, followed by the label that is then current.
constexpr char8_t kSurface[] = u8R"(
bool swap(Scene s, Entity e, Guid id) { return s.render.setMesh(e, id); }
void draw(Scene s) { s.debugDraw.line(Float3(0, 0, 0), Float3(1, 0, 0), Color(1, 0, 0, 1)); }
bool expose(Scene s) { s.postProcess.exposureEV = 1.5f; return s.postProcess.exposureEV == 1.5f; }
string levels() { array<string>@ all = RenderQuality::levels(); string joined; for (uint i = 0; i < all.length(); ++i) joined += all[i] + ";"; return joined; }
string pick(string label) { return (RenderQuality::set(label) ? "yes " : "no ") + RenderQuality::current(); }
)";


TEST(RenderAngelScript, TheSceneExtensionsAndRenderQualityWorkFromScript)
{
    // Declared outside the inner block so that the subsystem outlives the binding, the script run
    // and the scene, which are all torn down at the end of that block.
    NullDeviceRender render;
    RenderSubsystem& subsystem = render.Subsystem();
    {
        RenderScriptBinding binding;
        binding.subsystem = &subsystem;
        RenderQualityChoice choice;
        for (auto [id, label] : {std::pair{1, u8"Low"}, std::pair{2, u8"Medium"}, std::pair{3, u8"High"}})
            choice.m_levels.PushBack(OfferedLevel(core::u64(id), label));
        // The binding, the choice and this table are declared before the run, so they are still
        // alive when the context that uses the resolver is released.
        fscript::ScriptServices services;
        services.Add(binding);
        services.Add(choice);

        AngelScriptRun run;
        core::RefPtr<fscript::IScriptContext>& context = run.context;
        fscript::testing::RecordingErrorHandler& errors = run.errors;
        ASSERT_TRUE(context);
        context->SetServiceResolver(services.Resolver());
        ASSERT_EQ(context->Load(core::StringView(kSurface), u8"surface", {}), ErrorCode::Ok) << run.LastError();
        // A failed call is reported without ending the test and yields an empty Variant. The
        // ASSERT on the result's type after a call then stops the test before Data() is cast.
        auto const call = [&](char8_t const* name, std::vector<Variant> arguments)
        {
            core::Result<Variant, ErrorCode> result =
                context->Call(name, core::Span<Variant>(arguments.data(), arguments.size()));
            EXPECT_TRUE(result.HasValue()) << run.LastError();
            return result.HasValue() ? result.Value() : Variant();
        };

        std::unique_ptr<fscene::Scene> scene = MakeRenderScene();
        fscene::EntityHandle const crate = scene->CreateEntity(u8"crate");
        // swap() only calls setMesh, so the mesh component it changes has to be on the entity
        // beforehand.
        ManagerOf<MeshComponentManager>(*scene).Add(crate);
        fscript::Scene const value{fscene::WeakSceneRef(scene.get())};
        // Used purely as an id: no mesh asset is made under it, and the check compares the guid
        // that the component ends up with.
        core::Guid const mesh(0x42, 9);
        Variant const swapped = call(u8"swap", {Variant::From(value), Variant::From(fscript::Entity(scene.get(), crate)),
                                                Variant::From(mesh)});
        ASSERT_TRUE(swapped.Is<bool>());
        EXPECT_TRUE(*static_cast<bool const*>(swapped.Data()));
        EXPECT_EQ(ManagerOf<MeshComponentManager>(*scene).Get(crate)->mesh.GetGuid(), mesh);

        call(u8"draw", {Variant::From(value)});
        foundation::render::debug::DebugDraw const& list = subsystem.DebugScene(*scene);
        ASSERT_EQ(list.LineVertices().Size(), 2u) << "one depth-tested line";
        // Red and alpha at 1 fill the two outer bytes with FF, and green and blue at 0 leave the
        // two inner bytes zero.
        EXPECT_EQ(list.LineVertices()[0].color, 0xFF0000FFu);

        Variant const exposure = call(u8"expose", {Variant::From(value)});
        ASSERT_TRUE(exposure.Is<bool>());
        EXPECT_TRUE(*static_cast<bool const*>(exposure.Data())) << "read back through the property";
        EXPECT_EQ(ManagerOf<PostProcessSystem>(*scene).Effective().exposureEV, 1.5f) << "the scene's live record";

        Variant const labels = call(u8"levels", {});
        ASSERT_TRUE(labels.Is<core::String>());
        EXPECT_EQ(*static_cast<core::String const*>(labels.Data()), core::String(u8"Low;Medium;High;"));
        Variant const wrongCase = call(u8"pick", {Variant::From(core::String(u8"medium"))});
        ASSERT_TRUE(wrongCase.Is<core::String>());
        // Labels match by exact case, so "medium" is refused. Nothing has been chosen yet, so the
        // current label is empty and only "no " with its trailing space is left.
        EXPECT_EQ(*static_cast<core::String const*>(wrongCase.Data()), core::String(u8"no "));
        Variant const picked = call(u8"pick", {Variant::From(core::String(u8"Medium"))});
        ASSERT_TRUE(picked.Is<core::String>());
        EXPECT_EQ(*static_cast<core::String const*>(picked.Data()), core::String(u8"yes Medium"));
        // "Medium" was offered with id 2, and the choice records the level's guid, not its label.
        EXPECT_EQ(choice.m_current, core::Guid(7, 2));
        EXPECT_TRUE(errors.errors.empty()) << run.LastError();
    }
}

} // namespace
} // namespace engine::render::testing
