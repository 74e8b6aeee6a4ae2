// The animation facade from AngelScript on the Starter sample's characters:
// the script's calls through `scene.animation` do what the same calls made
// natively do to a second copy of the scene.
#include "Engine/Animation/AnimationDomain.h"
#include "Engine/Animation/SceneAnimation.h"
#include "Foundation/Content/ContentDatabase.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Scene/Resource/SceneAsset.h"
#include "Foundation/Scene/Resource/Support/SceneFiles.h"
#include "Foundation/Script.AngelScript/AngelScriptManager.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Foundation/Script.Facades/ScriptRuntimeBinding.h"
#include "Foundation/Script/ScriptCallScope.h"
#include "Foundation/Script/ScriptServices.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Support/CookedAssets.h"
#include "Support/IkWorld.h"
#include "Support/Script/TestScriptBackend.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace engine::animation::testing
{
namespace
{

namespace fscript = foundation::script;
using core::Variant;

// Each function forwards to one facade call. The constants in `lean` and the parameter name in
// `blend` must match the native calls in the test, or the two scenes drift apart.
constexpr char8_t kAnimationScript[] = u8R"(
void lean(Scene s, Entity e, Guid clip) { s.animation.playOneShot(e, clip, 1.0f, 0.1f, 0.1f, 1); }
float length(Scene s, Guid clip) { return s.animation.clipLength(clip); }
bool leaning(Scene s, Entity e) { return s.animation.isPlayingOneShot(e); }
void aim(Scene s, Entity e, Float3 p) { s.animation.setIkTarget(e, p); }
float error(Scene s, Entity e) { return s.animation.ikError(e); }
void blend(Scene s, Entity e, float v) { s.animation.setFloat(e, "Lean", v); }
)";

// Holds two scenes read from the same file and served by one asset loader, so a difference between
// them can only come from how they are driven. Members are destroyed in reverse order: the scenes
// go before the loader, and the loader before the file system its database reads from.
struct StarterRun
{
    StarterRun()
    {
        // Without the variable the sample is looked for under the working directory.
        char const* root = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
        std::string const base = std::string(root != nullptr ? root : ".") + "/Samples/Starter/Content";
        files = std::make_unique<foundation::vfs::NativeFileSystem>(foundation::testing::View(base),
                                                                    core::DefaultAllocator());
        // The types of all the domain's modules are registered before the loader is built,
        // although the loader itself is given only the first module.
        for (foundation::resource::ResourceModule const* module : AnimationDomain().resources)
            module->RegisterTypes();
        loader = std::make_unique<foundation::testing::AssetLoader>(
            std::make_unique<foundation::content::ContentDatabase>(core::DefaultAllocator(), *files,
                                                                   foundation::xml::XmlSerializerFactory(),
                                                                   u8".xasset"),
            std::initializer_list<foundation::resource::ResourceModule const*>{AnimationDomain().resources[0]},
            resourceServices);
        std::ifstream file(base + "/Scenes/Start.scene.data", std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        // `bytes.str()` returns the whole content on each call, so the second scene reads the same
        // bytes as the first.
        for (std::unique_ptr<fscene::Scene>* scene : {&scripted, &native})
        {
            *scene = MakeAnimationScene();
            // ASSERT macros cannot be used in a constructor, so a scene that fails to read ends
            // the process.
            if (fscene::testing::ReadSceneBytes(bytes.str(), **scene) != core::ErrorCode::Ok)
                std::abort();
            fscene::ResolveSceneResources(**scene, loader->manager);
        }
        // The lambda keeps `this`, so the object must stay where it was built for as long as the
        // services are used.
        runtime.resources = [this]() -> foundation::resource::ResourceManager* { return &loader->manager; };
        services.Add(runtime);
    }

    std::unique_ptr<foundation::vfs::NativeFileSystem> files;
    foundation::resource::ResourceServiceTable resourceServices;
    std::unique_ptr<foundation::testing::AssetLoader> loader;
    std::unique_ptr<fscene::Scene> scripted;
    std::unique_ptr<fscene::Scene> native;
    fscript::ScriptRuntimeBinding runtime;
    fscript::ScriptServices services;
};

TEST(AnimationAngelScript, TheFacadesCallsOnTheSampleActAsTheNativeOnes)
{
    // Both registrations come before the loop over the global registry, which hands the manager
    // only the types present when it runs.
    fscript::RegisterScriptFacadeReflection();
    RegisterAnimationScriptFacade();
    StarterRun run;
    core::RefPtr<fscript::IScriptManager> manager = fscript::angelscript::CreateScriptManager(core::DefaultAllocator());
    for (core::TypeInfo const* type : core::GlobalTypeRegistry().All())
        manager->RegisterType(*type);
    // Closes the type set: it follows the last RegisterType and precedes the context that compiles
    // the script.
    manager->FinalizeTypes();
    core::RefPtr<fscript::IScriptContext> context = manager->CreateContext();
    ASSERT_TRUE(context);
    fscript::testing::RecordingErrorHandler errors;
    context->SetErrorHandler(&errors);
    // Set before loading, so the resolver is in place for every script call the test makes.
    context->SetServiceResolver(run.services.Resolver());
    ASSERT_EQ(context->Load(core::StringView(kAnimationScript), u8"animation", {}), core::ErrorCode::Ok)
        << (errors.errors.empty() ? "" : errors.errors.back().text);
    // A failed call records a test failure with the last script error and returns an empty
    // Variant, so the test runs on and callers must check the type before reading the data.
    auto call = [&](char8_t const* name, std::vector<Variant> arguments)
    {
        core::Result<Variant, core::ErrorCode> result =
            context->Call(name, core::Span<Variant>(arguments.data(), arguments.size()));
        EXPECT_TRUE(result.HasValue()) << (errors.errors.empty() ? "" : errors.errors.back().text);
        return result.HasValue() ? result.Value() : Variant();
    };

    // Accepts either floating-point width. The -1 for other types also fails the check for a
    // positive length. Widening a float to double loses nothing, so casting back to float for the
    // comparisons is exact.
    auto number = [](Variant const& value)
    {
        if (value.Is<float>())
            return double(*static_cast<float const*>(value.Data()));
        if (value.Is<double>())
            return *static_cast<double const*>(value.Data());
        ADD_FAILURE() << "not a number";
        return -1.0;
    };
    core::Guid lean;
    ASSERT_TRUE(core::Guid::TryParse(foundation::testing::View("3a87ca4c-3b09-4344-97f7-f230986edab0"), lean));
    fscene::Scene& a = *run.scripted;
    fscene::Scene& b = *run.native;
    fscript::Scene const scene{fscene::WeakSceneRef(&a)};
    SceneAnimation const native{fscene::WeakSceneRef(&b)};
    // Looks the name up in the scene it is given, because a handle made for one copy must not be
    // used on the other.
    auto entity = [](fscene::Scene& in, char8_t const* name) { return fscript::Entity(&in, in.FindEntityByName(name)); };
    Variant const bender = Variant::From(entity(a, u8"Bender"));
    Variant const dancer = Variant::From(entity(a, u8"Dancer"));
    // The native side needs the same resources in reach as the script's call.
    fscript::ScriptCallScope const scope(context.Get());

    Variant const length = call(u8"length", {Variant::From(scene), Variant::From(lean)});
    // Rules out the case where both sides agree only because neither found the clip and both gave
    // 0.
    EXPECT_GT(number(length), 0.0);
    EXPECT_EQ(float(number(length)), native.clipLength(lean));

    core::Float3 const point{4.6f, 1.3f, 1.7f};
    // The script drives the first scene and the native calls below drive the second, with equal
    // values. All of them come before the first update, so both copies enter frame one in the same
    // state.
    call(u8"lean", {Variant::From(scene), bender, Variant::From(lean)});
    call(u8"aim", {Variant::From(scene), bender, Variant::From(point)});
    call(u8"blend", {Variant::From(scene), dancer, Variant::From(0.9f)});
    native.playOneShot(entity(b, u8"Bender"), lean, 1.0f, 0.1f, 0.1f, 1);
    native.setIkTarget(entity(b, u8"Bender"), point);
    native.setFloat(entity(b, u8"Dancer"), U8("Lean"), 0.9f);
    // Twenty steps of 1/60 make a third of a second, and the one-shot must still be playing then
    // for the checks below to hold. Equal step sizes are needed for the exact comparisons.
    for (int frame = 0; frame < 20; ++frame)
    {
        a.Update(1.0f / 60.0f);
        b.Update(1.0f / 60.0f);
    }
    Variant const leaning = call(u8"leaning", {Variant::From(scene), bender});
    // Must be an ASSERT: the next line reads the data as a bool, which an empty Variant from a
    // failed call would not hold.
    ASSERT_TRUE(leaning.Is<bool>());
    EXPECT_TRUE(*static_cast<bool const*>(leaning.Data()));
    EXPECT_TRUE(native.isPlayingOneShot(entity(b, u8"Bender")));
    Variant const error = call(u8"error", {Variant::From(scene), bender});
    // Compares the two errors with each other only; how near the target the limb comes is not
    // tested.
    EXPECT_EQ(float(number(error)), native.ikError(entity(b, u8"Bender")));
    // Both copies pose the characters alike.
    for (char8_t const* name : {u8"Bender", u8"Dancer"})
    {
        std::vector<core::Float4x4> const one = ScenePalette(a, a.FindEntityByName(name));
        std::vector<core::Float4x4> const two = ScenePalette(b, b.FindEntityByName(name));
        // The fixed count keeps two empty palettes from passing as equal, and both size checks
        // stop the test before the loop could index past an end.
        ASSERT_EQ(one.size(), 4u);
        ASSERT_EQ(one.size(), two.size());
        for (std::size_t i = 0; i < one.size(); ++i)
            for (int k = 0; k < 16; ++k)
                EXPECT_EQ(one[i].m[k], two[i].m[k]);
    }
    // The text after << is evaluated only when the check fails, so `back()` is not called on an
    // empty list.
    EXPECT_TRUE(errors.errors.empty()) << errors.errors.back().text;
}

} // namespace
} // namespace engine::animation::testing
