// The particle script surface from real script back ends: an AngelScript and
// a Luau function stop an entity's effect through `scene.particles` and read
// that it plays until its last particle has died.
#include "Engine/Particles/ParticleComponents.h"
#include "Engine/Particles/ParticlesSubsystemModule.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Particles/ParticleEffect.h"
#include "Foundation/Particles/ParticleModules.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.AngelScript/AngelScriptManager.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Foundation/Script.Luau/LuauScript.h"
#include "Support/Script/TestScriptBackend.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace engine::particles
{
namespace
{

namespace core = foundation::core;
namespace fparticles = foundation::particles;
namespace fscene = foundation::scene;
namespace fscript = foundation::script;
using core::Variant;

// One row of the suite: the same two functions written in one back end's language, so the fixture
// calls them by name without knowing which language runs.
struct ParticleBackend
{
    std::string name;
    // A factory rather than a ready manager: the rows are built when the suite is registered,
    // while Open wants a fresh manager inside the running test.
    std::function<core::RefPtr<fscript::IScriptManager>()> make;
    // "stop" and "playing" (1 or 0) over (Scene s, Entity e).
    std::string source;
};

// A manager over every registered type and one context with a source loaded.
struct ParticleScriptHost
{
    // Brings a script up in a fixed order: types, finalisation, context, error handler, source. It
    // returns void because the ASSERT macros leave by a plain return; on failure the rest of Open
    // is skipped and the test is marked failed.
    void Open(std::function<core::RefPtr<fscript::IScriptManager>()> const& make, std::string const& text,
              char8_t const* name)
    {
        manager = make();
        // Takes the types the global registry holds at this moment, so a fixture has to finish its
        // registrations before it calls Open.
        for (core::TypeInfo const* type : core::GlobalTypeRegistry().All())
            manager->RegisterType(*type);
        manager->FinalizeTypes();
        context = manager->CreateContext();
        ASSERT_TRUE(context);
        // Set before Load so that a message reported while the source loads is recorded and
        // LastError can print it.
        context->SetErrorHandler(&errors);
        // The bytes are taken over with an explicit size, without conversion, so the source has to
        // be valid UTF-8 already. The sources here are ASCII.
        core::String const code(core::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size()));
        ASSERT_EQ(context->Load(code.View(), name, {}), core::ErrorCode::Ok) << LastError();
    }
    // Lets go of the context before the manager that created it. Called from TearDown, while the
    // error handler the context was given is still alive. Both pointers may be null if Open
    // stopped early, which does no harm.
    void Close()
    {
        context = nullptr;
        manager = nullptr;
    }
    // The newest recorded message, or an empty string when there is none, for printing beside a
    // failed check.
    std::string LastError() const { return errors.errors.empty() ? "" : errors.errors.back().text; }

    core::RefPtr<fscript::IScriptManager> manager;
    core::RefPtr<fscript::IScriptContext> context;
    fscript::testing::RecordingErrorHandler errors;
};

class ParticleScripts : public ::testing::TestWithParam<ParticleBackend>, protected ParticleScriptHost
{
protected:
    void SetUp() override
    {
        // Registrations come first because Open hands the manager what the registry holds. The
        // suite runs SetUp once for each back end, so these calls repeat within one process.
        fscript::RegisterScriptFacadeReflection();
        RegisterParticleScriptFacade();
        fparticles::kParticlesResourceModule.RegisterTypes();
        // Has to precede the GetSystem call below, whose result is dereferenced without a check.
        AddParticleSceneManagers(scene);
        fire = scene.CreateEntity(u8"fire");
        ParticleEffectComponent& component = scene.GetSystem<ParticleEffectComponentManager>()->Add(fire);
        fparticles::ParticleSystem& system = *effect.AddSystem(100, 1);
        // At 50 particles a second an update of 0.1 s brings about five, so there are living
        // particles of different ages when the script stops the effect.
        system.emitter.spawnRate = 50.0f;
        core::RefPtr<fparticles::LifetimeInitializer> lifetime =
            core::MakeRef<fparticles::LifetimeInitializer>(core::DefaultAllocator());
        // Equal ends give each particle the same life of 0.5 s, so the moment the last one dies
        // doesn't depend on a random draw.
        lifetime->lifetime = fparticles::RangeFloat{0.5f, 0.5f};
        system.AddInitializer(lifetime);
        component.SetEffect(effect);
        scene.Start();

        Open(GetParam().make, GetParam().source, u8"particles");
    }

    void TearDown() override { Close(); }

    // Runs a script function on the scene and the burning entity. A failed call records a test
    // failure and gives -1.0, which neither expected answer matches; a result that is no float or
    // double, as from stop, gives 0.0.
    double Call(char8_t const* function)
    {
        // The order has to match the scripts' (Scene, Entity) parameters. The span below borrows
        // this array, which lives until Call returns.
        Variant args[] = {Variant::From(fscript::Scene{fscene::WeakSceneRef(&scene)}),
                          Variant::From(fscript::Entity(&scene, fire))};
        core::Result<Variant, core::ErrorCode> result = context->Call(function, core::Span<Variant>(args, 2));
        // EXPECT and an explicit return, since ASSERT can't be used in a function that returns a
        // value.
        EXPECT_TRUE(result.HasValue()) << LastError();
        if (!result.HasValue())
            return -1.0;
        Variant const& value = result.Value();
        // The AngelScript source declares playing as float, whereas a Luau number is a double, so
        // both forms have to be read.
        if (value.Is<float>())
            return *static_cast<float const*>(value.Data());
        if (value.Is<double>())
            return *static_cast<double const*>(value.Data());
        return 0.0;
    }

    // Declared before the scene and so destroyed after it: the scene's component was given this
    // effect.
    fparticles::ParticleEffect effect{core::StringView(u8"fire")};
    fscene::Scene scene{core::DefaultAllocator(), u8"scripts"};
    fscene::EntityHandle fire;
};

// Follows the clock: 0.5 s of emission, a stop, 0.1 s in which the youngest particles are still
// well short of their 0.5 s, then 0.6 s more. That makes 0.7 s since the stop, longer than a life,
// so none is left.
TEST_P(ParticleScripts, StopEndsEmissionAndPlayingEndsWithTheLastParticle)
{
    for (int i = 0; i < 5; ++i)
        scene.Update(0.1f);
    EXPECT_EQ(Call(u8"playing"), 1.0);
    Call(u8"stop");
    scene.Update(0.1f);
    EXPECT_EQ(Call(u8"playing"), 1.0) << "the living particles still play";
    for (int i = 0; i < 6; ++i)
        scene.Update(0.1f);
    EXPECT_EQ(Call(u8"playing"), 0.0);
    // Catches an error the handler recorded even though the call itself returned a value.
    EXPECT_TRUE(errors.errors.empty()) << LastError();
}

// The last argument turns the row's name into the test's suffix, so names have to be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Backends, ParticleScripts,
    ::testing::Values(
        ParticleBackend{"AngelScript",
                        [] { return fscript::angelscript::CreateScriptManager(core::DefaultAllocator()); },
                        "void stop(Scene s, Entity e) { s.particles.stop(e); }\n"
                        "float playing(Scene s, Entity e) { return s.particles.isPlaying(e) ? 1 : 0; }\n"},
        ParticleBackend{"Luau", [] { return fscript::CreateLuauScriptManager(core::DefaultAllocator()); },
                        "function stop(s, e) s.particles:stop(e) end\n"
                        "function playing(s, e) return s.particles:isPlaying(e) and 1 or 0 end\n"}),
    [](::testing::TestParamInfo<ParticleBackend> const& info) { return info.param.name; });

// An effect a script reaches as a member of an object it is handed, as a
// tool's script does: its systems' module lists are appended to by type name.
class ParticleScriptRig final : public core::Object
{
public:
    // The type data is a function-local static: built on the first call and valid from then on, so
    // GetType and the registry refer to one and the same object.
    static core::TypeInfo const& StaticType()
    {
        static core::TypeData const data =
            core::TypeBuilder<ParticleScriptRig>("ParticleScriptRig", "rtti::particles", &core::Object::StaticType())
                .Nested<&ParticleScriptRig::effect>("effect")
                .Constructor<>()
                .Build();
        return data.info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }

    fparticles::ParticleEffect effect{core::StringView(u8"rig")};
};

struct ParticleModuleBackend
{
    std::string name;
    std::function<core::RefPtr<fscript::IScriptManager>()> make;
    // "addBehavior" and "addInitializer" (rig, name): how many modules the
    // first system gained.
    std::string source;
};

// Works without a scene: the script receives the rig itself, and the test inspects the system
// inside it directly.
class ParticleModuleScripts : public ::testing::TestWithParam<ParticleModuleBackend>, protected ParticleScriptHost
{
protected:
    void SetUp() override
    {
        fparticles::RegisterParticleModules();
        fparticles::RegisterParticleEffectReflection();
        // The AngelScript source names ParticleScriptRig as a parameter type, so the type has to
        // be registered before Open loads that source.
        core::GlobalTypeRegistry().Register(ParticleScriptRig::StaticType(), core::kRuntimeTypeDomain);
        rig = core::MakeRef<ParticleScriptRig>(core::DefaultAllocator());
        system = rig->effect.AddSystem(16, 5);
        system->emitter.spawnRate = 100.0f;
        core::RefPtr<fparticles::LifetimeInitializer> lifetime =
            core::MakeRef<fparticles::LifetimeInitializer>(core::DefaultAllocator());
        // Five seconds outlast the single 0.1 s step of the colour test, so no particle dies
        // before it is checked.
        lifetime->lifetime = fparticles::RangeFloat{5.0f, 5.0f};
        system->AddInitializer(lifetime);
        Open(GetParam().make, GetParam().source, u8"modules");
    }

    void TearDown() override { Close(); }

    // Passes the rig and a module name to the script and returns how many modules were gained. A
    // failed call or a result that is no number fails the test and gives -1, which no check
    // expects.
    int Add(char8_t const* function, char const* type)
    {
        Variant args[] = {Variant::From(rig), Variant::From(core::String(core::StringView(
                                                  reinterpret_cast<char8_t const*>(type), std::strlen(type))))};
        core::Result<Variant, core::ErrorCode> result = context->Call(function, core::Span<Variant>(args, 2));
        EXPECT_TRUE(result.HasValue()) << LastError();
        if (!result.HasValue())
            return -1;
        Variant const& value = result.Value();
        // AngelScript returns int as declared; Luau's difference arrives as a double and is cut to
        // int, 1.0 to 1.
        if (value.Is<int>())
            return *static_cast<int const*>(value.Data());
        if (value.Is<double>())
            return int(*static_cast<double const*>(value.Data()));
        ADD_FAILURE() << "not a number";
        return -1;
    }

    // Keeps the effect alive for the raw system pointer below, which points into it.
    core::RefPtr<ParticleScriptRig> rig;
    fparticles::ParticleSystem* system = nullptr;
};

// Two accepted names and two refused ones leave 1 + 1 + 0 + 0 = 2 behaviors, so a refused name has
// to leave the list as it was.
TEST_P(ParticleModuleScripts, BehaviorsAreAppendedByDisplayOrTypeNameAndOthersAddNothing)
{
    EXPECT_EQ(Add(u8"addBehavior", "Radial Force"), 1);
    EXPECT_EQ(Add(u8"addBehavior", "RadialForceBehavior"), 1);
    EXPECT_EQ(Add(u8"addBehavior", "mesh orientation"), 0);
    EXPECT_EQ(Add(u8"addBehavior", "Mesh Orientation"), 0) << "an initializer, not a behavior";
    ASSERT_EQ(system->BehaviorCount(), 2);
    // Compares the addresses of the type objects, which shows that the display name and the type
    // name led to the same class.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(&system->GetBehavior(i)->GetType(), &fparticles::RadialForceBehavior::StaticType());
}

// The system had no colour stream; the appended initializer's stream is
// declared before the next spawn, which colours every new particle.
TEST_P(ParticleModuleScripts, AnAppendedColorInitializerColoursTheNextParticles)
{
    ASSERT_EQ(system->Streams().Colors(), nullptr);
    EXPECT_EQ(Add(u8"addInitializer", "Color"), 1);
    system->Step(0.1f, fparticles::Float3());
    // Without a living particle the loop below would pass without checking anything.
    ASSERT_GT(system->AliveCount(), 0);
    ASSERT_NE(system->Streams().Colors(), nullptr);
    for (int i = 0; i < system->AliveCount(); ++i)
        EXPECT_EQ((*system->Streams().Colors())[i], fparticles::Float4(1.0f, 1.0f, 1.0f, 1.0f)) << i;
    EXPECT_TRUE(errors.errors.empty()) << LastError();
}

// The AngelScript counts are uint, so the difference is cast to the declared int, the form Add
// reads. Luau needs no cast.
INSTANTIATE_TEST_SUITE_P(
    Backends, ParticleModuleScripts,
    ::testing::Values(
        ParticleModuleBackend{
            "AngelScript", [] { return fscript::angelscript::CreateScriptManager(core::DefaultAllocator()); },
            // A list's change ends every borrowed view into the rig, the
            // system's included: it is looked up again.
            "int addBehavior(ParticleScriptRig@ rig, const string &in name) {\n"
            "  uint before = rig.effect.systems_at(0).behaviors_count();\n"
            "  rig.effect.systems_at(0).behaviors_add(name);\n"
            "  return int(rig.effect.systems_at(0).behaviors_count() - before); }\n"
            "int addInitializer(ParticleScriptRig@ rig, const string &in name) {\n"
            "  uint before = rig.effect.systems_at(0).initializers_count();\n"
            "  rig.effect.systems_at(0).initializers_add(name);\n"
            "  return int(rig.effect.systems_at(0).initializers_count() - before); }\n"},
        ParticleModuleBackend{
            "Luau", [] { return fscript::CreateLuauScriptManager(core::DefaultAllocator()); },
            "function addBehavior(rig, name) local before = rig.effect:systems_at(0):behaviors_count()\n"
            "  rig.effect:systems_at(0):behaviors_add(name) return rig.effect:systems_at(0):behaviors_count() - before end\n"
            "function addInitializer(rig, name) local before = rig.effect:systems_at(0):initializers_count()\n"
            "  rig.effect:systems_at(0):initializers_add(name)\n"
            "  return rig.effect:systems_at(0):initializers_count() - before end\n"}),
    [](::testing::TestParamInfo<ParticleModuleBackend> const& info) { return info.param.name; });

} // namespace
} // namespace engine::particles
