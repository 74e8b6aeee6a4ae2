// The particle script surface from real script back ends: an AngelScript and
// a Luau function stop an entity's effect through `scene.particles` and read
// that it plays until its last particle has died.
#include "Engine/Particles/ParticleComponents.h"
#include "Engine/Particles/ParticlesSubsystemModule.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.AngelScript/AngelScriptManager.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Foundation/Script.Luau/LuauScript.h"
#include "Support/Script/TestScriptBackend.h"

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

struct ParticleBackend
{
    std::string name;
    std::function<core::RefPtr<fscript::IScriptManager>()> make;
    // "stop" and "playing" (1 or 0) over (Scene s, Entity e).
    std::string source;
};

class ParticleScripts : public ::testing::TestWithParam<ParticleBackend>
{
protected:
    void SetUp() override
    {
        fscript::RegisterScriptFacadeReflection();
        RegisterParticleScriptFacade();
        fparticles::kParticlesResourceModule.RegisterTypes();
        AddParticleSceneManagers(scene);
        fire = scene.CreateEntity(u8"fire");
        ParticleEffectComponent& component = scene.GetSystem<ParticleEffectComponentManager>()->Add(fire);
        fparticles::ParticleSystem& system = *effect.AddSystem(100, 1);
        system.emitter.spawnRate = 50.0f;
        core::RefPtr<fparticles::LifetimeInitializer> lifetime =
            core::MakeRef<fparticles::LifetimeInitializer>(core::DefaultAllocator());
        lifetime->lifetime = fparticles::RangeFloat{0.5f, 0.5f};
        system.AddInitializer(lifetime);
        component.SetEffect(effect);
        scene.Start();

        manager = GetParam().make();
        for (core::TypeInfo const* type : core::GlobalTypeRegistry().All())
            manager->RegisterType(*type);
        manager->FinalizeTypes();
        context = manager->CreateContext();
        ASSERT_TRUE(context);
        context->SetErrorHandler(&errors);
        std::string const& text = GetParam().source;
        core::String const code(core::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size()));
        ASSERT_EQ(context->Load(code.View(), u8"particles", {}), core::ErrorCode::Ok) << LastError();
    }

    void TearDown() override
    {
        context = nullptr;
        manager = nullptr;
    }

    std::string LastError() const { return errors.errors.empty() ? "" : errors.errors.back().text; }

    double Call(char8_t const* function)
    {
        Variant args[] = {Variant::From(fscript::Scene{fscene::WeakSceneRef(&scene)}),
                          Variant::From(fscript::Entity(&scene, fire))};
        core::Result<Variant, core::ErrorCode> result = context->Call(function, core::Span<Variant>(args, 2));
        EXPECT_TRUE(result.HasValue()) << LastError();
        if (!result.HasValue())
            return -1.0;
        Variant const& value = result.Value();
        if (value.Is<float>())
            return *static_cast<float const*>(value.Data());
        if (value.Is<double>())
            return *static_cast<double const*>(value.Data());
        return 0.0;
    }

    fparticles::ParticleEffect effect{core::StringView(u8"fire")};
    fscene::Scene scene{core::DefaultAllocator(), u8"scripts"};
    fscene::EntityHandle fire;
    core::RefPtr<fscript::IScriptManager> manager;
    core::RefPtr<fscript::IScriptContext> context;
    fscript::testing::RecordingErrorHandler errors;
};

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
    EXPECT_TRUE(errors.errors.empty()) << LastError();
}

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

} // namespace
} // namespace engine::particles
