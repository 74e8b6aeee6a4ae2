// The particle feature's entry into the engine: the component and facade
// records, their script calls and argument checks, the script scene's
// "particles", registering twice, and the domain record in the composition.
#include "Engine/Composition/Composition.h"
#include "Engine/Particles/ParticleComponents.h"
#include "Engine/Particles/ParticlesSubsystemModule.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Foundation/Scene/Scene.h"
#include "Support/ReflectionLines.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace engine::particles
{
namespace
{

namespace core = foundation::core;
namespace fscene = foundation::scene;
namespace fscript = foundation::script;
using core::ErrorCode;
using core::TypeInfo;
using core::Variant;
using foundation::testing::Describe;

// Calls a reflected method by name, the way a script would reach it. A null self makes an empty
// instance, which is what the static functions take. The arguments come by value because invoke
// gets a span of mutable variants. A missing name fails the test and returns NotFound, which the
// checks for InvalidArgument can't mistake for a refusal.
core::Result<Variant, ErrorCode> DomainCall(TypeInfo const& type, void* self, char const* name,
                                            std::vector<Variant> args)
{
    // The first method of that name wins, so this can't tell overloads apart.
    for (core::u32 i = 0; i < type.methodCount; ++i)
        if (std::strcmp(type.methods[i].name, name) == 0)
            return type.methods[i].invoke(self != nullptr ? core::Instance(self, &type) : core::Instance(),
                                          core::Span<Variant>(args.data(), args.size()));
    ADD_FAILURE() << "no method " << name;
    return ErrorCode::NotFound;
}

// Gives each test a scene with the particle manager and two entities: holder has a particle
// component, bare has none. The facade is registered before the scene is made, so the types are
// known to reflection whichever test runs first.
class ParticleDomain : public ::testing::Test
{
protected:
    ParticleDomain()
    {
        RegisterParticleScriptFacade();
        scene = std::make_unique<fscene::Scene>(core::DefaultAllocator(), u8"domain");
        AddParticleSceneManagers(*scene);
        manager = scene->GetSystem<ParticleEffectComponentManager>();
        holder = scene->CreateEntity(u8"holder");
        bare = scene->CreateEntity(u8"bare");
        manager->Add(holder);
    }

    // Packs the scene pointer and the handle into a script entity. It reads the scene member, so
    // it is of use only while the scene exists.
    Variant EntityArg(fscene::EntityHandle entity) const { return Variant::From(fscript::Entity(scene.get(), entity)); }

    // Held by pointer so that a test can destroy the scene halfway and call on with an entity that
    // outlived it.
    std::unique_ptr<fscene::Scene> scene;
    // Points into the scene and dangles once the scene is reset.
    ParticleEffectComponentManager* manager = nullptr;
    fscene::EntityHandle holder;
    fscene::EntityHandle bare;
};

TEST_F(ParticleDomain, TheComponentAndFacadeRecords)
{
    TypeInfo const& component = core::TypeOf<ParticleEffectComponent>();
    // The description is compared line by line, so a renamed, added or reordered property or
    // function fails here. Scripts depend on these names.
    EXPECT_EQ(Describe(component),
              (std::vector<std::string>{
                  "ParticleEffectComponent v1 min0 older byref", "displayName=Particle Effect", "category=Effects",
                  "description=Plays a particle effect at the entity: billboards, trails, meshes or lights.",
                  "static of(Entity) -> ParticleEffectComponent", "static addTo(Entity) -> ParticleEffectComponent",
                  "static removeFrom(Entity) -> bool", ".effect", ".mesh", ".material", ".meshScale", ".lightIntensity",
                  ".lightRange", ".visible"}));
    EXPECT_STREQ(component.typeNamespace, "rtti::engine::particles");
    // The description lists a reference property by name only. This table adds the resource type
    // that each one has to point to.
    struct Reference
    {
        char const* property;
        TypeInfo const* target;
    } const references[] = {
        {"effect", &foundation::particles::ParticleEffectResource::StaticType()},
        {"mesh", &foundation::geometry::StaticMesh::StaticType()},
        {"material", &foundation::materials::Material::StaticType()},
    };
    for (Reference const& item : references)
    {
        TypeInfo const* type = foundation::testing::PropertyOf(component, item.property).type;
        // Asserted first, as the next line calls through the pointer.
        ASSERT_NE(type->reference, nullptr) << item.property;
        EXPECT_EQ(type->reference->targetType(), item.target) << item.property;
    }

    TypeInfo const& facade = core::TypeOf<SceneParticles>();
    EXPECT_EQ(Describe(facade),
              (std::vector<std::string>{"SceneParticles v0 min0 value", "const play(Entity) -> none",
                                        "const stop(Entity) -> none", "const restart(Entity) -> none",
                                        "const pause(Entity, bool) -> none", "const isPlaying(Entity) -> bool",
                                        "const setEffect(Entity, Guid) -> none"}));
    // The description shows parameter types but not their names, so the names are gathered apart
    // as method:parameter. The six methods give eight entries, two of them each from pause and
    // setEffect.
    std::vector<std::string> parameters;
    for (core::u32 i = 0; i < facade.methodCount; ++i)
        for (core::u32 p = 0; p < facade.methods[i].paramCount; ++p)
            parameters.push_back(std::string(facade.methods[i].name) + ":" + facade.methods[i].params[p].name);
    EXPECT_EQ(parameters, (std::vector<std::string>{"play:entity", "stop:entity", "restart:entity", "pause:entity",
                                                    "pause:paused", "isPlaying:entity", "setEffect:entity",
                                                    "setEffect:resourceId"}));
    EXPECT_EQ(facade.constructorCount, 1u);
}

TEST_F(ParticleDomain, CallsCheckTheirArgumentsAndTheComponentFunctionsFindTheComponent)
{
    SceneParticles facade{fscene::WeakSceneRef(scene.get())};
    TypeInfo const& type = core::TypeOf<SceneParticles>();
    // One case each for a missing argument, a wrong type in second place and a wrong type in first
    // place. The entity is valid in the first two, so the refusal there can only be about the
    // other argument.
    struct Refused
    {
        char const* method;
        std::vector<Variant> args;
    } const refused[] = {
        {"pause", {EntityArg(holder)}},
        {"setEffect", {EntityArg(holder), Variant::From(3.0f)}},
        {"play", {Variant::From(1.0f)}},
    };
    for (Refused const& item : refused)
    {
        // The facade's scene is alive, so InvalidArgument comes from the argument check and not
        // from a missing scene.
        core::Result<Variant, ErrorCode> result = DomainCall(type, &facade, item.method, item.args);
        ASSERT_FALSE(result.HasValue()) << item.method;
        EXPECT_EQ(result.Error(), ErrorCode::InvalidArgument) << item.method;
    }
    core::Result<Variant, ErrorCode> playing = DomainCall(type, &facade, "isPlaying", {EntityArg(holder)});
    // Only the type of the answer is checked here; the component has no effect to play.
    ASSERT_TRUE(playing.HasValue() && playing.Value().Is<bool>());

    TypeInfo const& component = core::TypeOf<ParticleEffectComponent>();
    // Reduces a result to the address of the object in it, for comparison with the manager's
    // component. A failed call and an empty value both become null, so a null here doesn't say
    // which of the two it was.
    auto held = [](core::Result<Variant, ErrorCode> result) -> void const*
    {
        if (!result.HasValue() || result.Value().IsEmpty())
            return nullptr;
        return core::ToInstance(result.Value()).Pointer();
    };
    EXPECT_EQ(held(DomainCall(component, nullptr, "of", {EntityArg(holder)})), manager->Get(holder));
    EXPECT_EQ(held(DomainCall(component, nullptr, "of", {EntityArg(bare)})), nullptr);
    ParticleEffectComponent* const before = manager->Get(holder);
    // A marker: if addTo replaced the existing component, the 3 would be lost even if the new one
    // landed at the same address.
    before->meshScale = 3.0f;
    EXPECT_EQ(held(DomainCall(component, nullptr, "addTo", {EntityArg(holder)})), before) << "kept as it was";
    EXPECT_EQ(before->meshScale, 3.0f);
    // For an entity without a component, addTo makes one. The removal that follows then has
    // something to remove and answers true.
    EXPECT_NE(held(DomainCall(component, nullptr, "addTo", {EntityArg(bare)})), nullptr);
    core::Result<Variant, ErrorCode> removed = DomainCall(component, nullptr, "removeFrom", {EntityArg(bare)});
    // The type has to be settled before the raw data is read as a bool below.
    ASSERT_TRUE(removed.HasValue() && removed.Value().Is<bool>());
    EXPECT_TRUE(*static_cast<bool const*>(removed.Value().Data()));

    // A bool is not converted to a number. The write is refused and the old 3 stays, while the
    // float below goes through.
    EXPECT_EQ(foundation::testing::Write(*before, "meshScale", Variant::From(true)),
              core::detail::ToStatus(ErrorCode::InvalidArgument));
    EXPECT_EQ(before->meshScale, 3.0f);
    EXPECT_EQ(foundation::testing::Write(*before, "meshScale", Variant::From(0.5f)),
              core::detail::ToStatus(ErrorCode::Ok));
    EXPECT_EQ(before->meshScale, 0.5f);

    // Built while the scene still exists, since it needs the scene's pointer. After the reset
    // neither the manager nor the component pointer from above may be used.
    fscript::Entity const kept(scene.get(), holder);
    scene.reset();
    EXPECT_EQ(held(DomainCall(component, nullptr, "of", {Variant::From(kept)})), nullptr) << "the scene is gone";
    removed = DomainCall(component, nullptr, "removeFrom", {Variant::From(kept)});
    // With the scene gone the call itself still succeeds and answers false, so a script sees
    // "nothing removed" and no error.
    ASSERT_TRUE(removed.HasValue());
    EXPECT_FALSE(*static_cast<bool const*>(removed.Value().Data()));
}

TEST_F(ParticleDomain, RegisteringTwiceKeepsOneOfEverything)
{
    // The fixture has registered once already, so these are at least the second and third time.
    RegisterParticleScriptFacade();
    RegisterParticleScriptFacade();
    // The two arrays run in parallel: index k picks a type and the name it has as a facade.
    TypeInfo const* types[] = {&core::TypeOf<ParticleEffectComponent>(), &core::TypeOf<SceneParticles>()};
    char const* names[] = {"ParticleEffectComponent", "SceneParticles"};
    for (int k = 0; k < 2; ++k)
    {
        int entries = 0;
        // Types are compared by address, so a second record with the same name wouldn't be counted
        // here; the count of names below covers that for the facades.
        for (TypeInfo const* type : core::GlobalTypeRegistry().All())
            entries += type == types[k] ? 1 : 0;
        int roots = 0;
        for (TypeInfo const* type : fscript::ExtraScriptRootTypes())
            roots += type == types[k] ? 1 : 0;
        int facades = 0;
        // The table holds plain char text while the registered names are char8_t views, hence the
        // cast.
        for (core::StringView name : fscript::ExtraFacadeNames())
            facades += name == core::StringView(reinterpret_cast<char8_t const*>(names[k])) ? 1 : 0;
        EXPECT_EQ(entries, 1) << names[k];
        EXPECT_EQ(roots, 1) << names[k];
        EXPECT_EQ(facades, 1) << names[k];
    }
    TypeInfo const& sceneType = core::TypeOf<fscript::Scene>();
    core::PropertyInfo const* particles = nullptr;
    int count = 0;
    // Runs through all properties without stopping at the first hit, because a duplicate is just
    // what it looks for.
    for (core::u32 i = 0; i < sceneType.propertyCount; ++i)
        if (std::string(sceneType.properties[i].name) == "particles")
        {
            particles = &sceneType.properties[i];
            ++count;
        }
    // Ends the test before the pointer is used to read the property.
    ASSERT_NE(particles, nullptr);
    EXPECT_EQ(count, 1);
    fscript::Scene facade{fscene::WeakSceneRef(scene.get())};
    Variant const read = particles->get(core::Instance(&facade, &sceneType));
    EXPECT_TRUE(read.Is<SceneParticles>());
    // The property can be read but not assigned, even when given the very value it returned.
    EXPECT_EQ(particles->set(core::Instance(&facade, &sceneType), read),
              core::detail::ToStatus(ErrorCode::NotSupported));
}

TEST_F(ParticleDomain, TheDomainComesAfterRenderAndAnimationAndAddsTheManager)
{
    // The qualified name is needed: inside the test the plain one means the fixture class.
    DomainModule const& domain = engine::particles::ParticleDomain();
    EXPECT_EQ(&domain, &engine::particles::ParticleDomain());
    EXPECT_EQ(domain.name, core::BasicStringView<char8_t>(u8"particles"));
    // The record asks for no other domain, so its place behind render and animation is checked on
    // the composed list below.
    EXPECT_TRUE(domain.dependsOn.IsEmpty());
    ASSERT_EQ(domain.resources.Size(), 1u);
    EXPECT_EQ(domain.resources[0], &foundation::particles::kParticlesResourceModule);
    EXPECT_EQ(domain.registerComponentReflection, &RegisterParticleComponentReflection);
    EXPECT_EQ(domain.registerScriptFacades, &RegisterParticleScriptFacade);

    std::vector<std::string> order;
    for (DomainModule const* each : AllDomains())
        order.emplace_back(reinterpret_cast<char const*>(each->name.Data()), each->name.Size());
    // Guards the three indexed reads. More domains may follow, so the size is only a lower bound.
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], "render");
    EXPECT_EQ(order[1], "animation");
    EXPECT_EQ(order[2], "particles");

    // A scene of its own, because the fixture's already has the manager and would prove nothing
    // about the composition.
    fscene::Scene composed(core::DefaultAllocator(), u8"composed");
    AddAllSceneManagers(composed);
    EXPECT_NE(composed.GetSystem<ParticleEffectComponentManager>(), nullptr);
}

} // namespace
} // namespace engine::particles
