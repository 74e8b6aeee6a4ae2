// What scripts reach of the render components and quality levels, called
// from script code of the tests' back end: `of`, `addTo` and `removeFrom` of
// every component, the probe's `capture`, and the RenderQuality functions
// with and without a run's quality choice.
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Script.Facades/Entity.h"
#include "Foundation/Script.Facades/ScriptFacades.h"
#include "Foundation/Script.Facades/ScriptRuntimeBinding.h"
#include "Foundation/Script/ScriptServices.h"
#include "Engine/Render/RenderScriptFacade.h"
#include "Support/RenderWorld.h"
#include "Support/Script/FacadeCallDriver.h"
#include "Support/Script/TestScriptBackend.h"

#include <gtest/gtest.h>

namespace engine::render::testing
{
namespace
{

namespace fscript = foundation::script;
using core::ErrorCode;
using core::Result;
using core::Variant;

// Safe to call from each test's SetUp: the function-local static runs the lambda on the first call
// only, so both registrations happen once per process however many tests use the fixture.
void RegisterRenderScriptTypes()
{
    static bool const once = []
    {
        fscript::RegisterScriptFacadeReflection();
        RegisterRenderScriptFacade();
        return true;
    }();
    (void)once;
}

// Gives each test its own script manager, context, service list and scene, so components and
// services added by one test are not seen by the next. Static and On are the two ways into script
// code.
class RenderScriptAccess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before the loop below, which hands the script manager whatever the global
        // registry holds at that moment.
        RegisterRenderScriptTypes();
        driver = fscript::testing::TestFacadeBackend().make();
        manager = driver->CreateManager(core::DefaultAllocator());
        for (core::TypeInfo const* type : core::GlobalTypeRegistry().All())
            manager->RegisterType(*type);
        // Follows the last RegisterType and precedes CreateContext, so the context is made from a
        // complete set of types.
        manager->FinalizeTypes();
        context = manager->CreateContext();
        // A fatal failure here skips the test body, but TearDown still runs, so its resets have to
        // cope with members that were never filled.
        ASSERT_TRUE(context);
        context->SetErrorHandler(&errors);
        services.Add(binding);
        context->SetServiceResolver(services.Resolver());
        ASSERT_EQ(driver->Prepare(*context), ErrorCode::Ok);
        scene = MakeRenderScene();
    }
    void TearDown() override
    {
        // Explicit because members are otherwise destroyed in reverse declaration order, which
        // would end services, binding and errors while the context still had the handler's address
        // and the resolver. Here the context reference is dropped while those are alive, then the
        // manager, then the driver that created it.
        scene.reset();
        context = nullptr;
        manager = nullptr;
        driver.reset();
    }

    // Calls a function by type name: the receiver is left as an empty Variant.
    Result<Variant, ErrorCode> Static(char const* type, char const* method, std::vector<Variant> args = {})
    {
        return driver->Run(*context, fscript::testing::FacadeCall{type, method, std::move(args), Variant()});
    }
    // Calls a method on an object: the type name stays empty and the receiver Variant says what is
    // called.
    Result<Variant, ErrorCode> On(Variant receiver, char const* method, std::vector<Variant> args = {})
    {
        return driver->Run(*context, fscript::testing::FacadeCall{"", method, std::move(args), std::move(receiver)});
    }

    std::unique_ptr<fscript::testing::IFacadeCallDriver> driver;
    core::RefPtr<fscript::IScriptManager> manager;
    core::RefPtr<fscript::IScriptContext> context;
    fscript::testing::RecordingErrorHandler errors;
    fscript::ScriptRuntimeBinding binding;
    // Asked through the resolver at call time, so a test may still add a service after SetUp, as
    // the quality test does with its choice.
    fscript::ScriptServices services;
    std::unique_ptr<fscene::Scene> scene;
};

// Gives null for a failed call and for an empty Variant alike. The result is taken by value and
// gone on return, so the pointer is usable only because the Variant refers to a component stored
// in its manager. The cast to T is unchecked; the caller must name the right component type.
template <class T>
T const* Held(Result<Variant, ErrorCode> result)
{
    if (!result.HasValue() || result.Value().IsEmpty())
        return nullptr;
    return static_cast<T const*>(core::ToInstance(result.Value()).Pointer());
}

// A failed call records a test failure and gives T{}. A successful call holding another type also
// gives T{}, but records nothing.
template <class T>
T ValueOf(Result<Variant, ErrorCode> const& result)
{
    EXPECT_TRUE(result.HasValue());
    // HasValue is tested again because EXPECT_TRUE does not stop the function, and Value must not
    // be read from a failed result.
    if (!result.HasValue() || !result.Value().Is<T>())
        return T{};
    return *static_cast<T const*>(result.Value().Data());
}

TEST_F(RenderScriptAccess, EveryComponentIsReachedAddedAndRemoved)
{
    // Pairs the name scripts use with the C++ manager of the same component, so what a script call
    // returns can be checked against the scene itself.
    struct Case
    {
        char const* type;
        fscene::ComponentManagerBase* manager;
    };
    Case const cases[] = {
        {"MeshComponent", &ManagerOf<MeshComponentManager>(*scene)},
        {"InstancedMeshComponent", &ManagerOf<InstancedMeshComponentManager>(*scene)},
        {"InstanceMemberComponent", &ManagerOf<InstanceMemberComponentManager>(*scene)},
        {"SpriteComponent", &ManagerOf<SpriteComponentManager>(*scene)},
        {"DecalComponent", &ManagerOf<DecalComponentManager>(*scene)},
        {"CameraComponent", &ManagerOf<CameraComponentManager>(*scene)},
        {"LightComponent", &ManagerOf<LightComponentManager>(*scene)},
        {"ReflectionProbeComponent", &ManagerOf<ReflectionProbeComponentManager>(*scene)},
    };
    fscript::Entity const entity(scene.get(), scene->CreateEntity(u8"hero"));
    Variant const of = Variant::From(entity);
    for (Case const& item : cases)
    {
        // Asking for an absent component is a successful call with an empty answer, not an error.
        Result<Variant, ErrorCode> none = Static(item.type, "of", {of});
        ASSERT_TRUE(none.HasValue()) << item.type;
        EXPECT_TRUE(none.Value().IsEmpty()) << item.type;
        Result<Variant, ErrorCode> added = Static(item.type, "addTo", {of});
        ASSERT_TRUE(added.HasValue()) << item.type;
        Variant reference = added.Value();
        // Comparing addresses shows that the script holds the manager's own component and not a
        // copy.
        EXPECT_EQ(core::ToInstance(reference).Pointer(), item.manager->GetComponentInstance(entity.Handle()).Pointer())
            << item.type;
        EXPECT_TRUE(Static(item.type, "addTo", {of}).HasValue());
        EXPECT_EQ(item.manager->ComponentCount(), 1u) << "a second addTo adds nothing: " << item.type;
        EXPECT_TRUE(ValueOf<bool>(Static(item.type, "removeFrom", {of}))) << item.type;
        // The answer tells whether something was removed: true for the first call, false for the
        // second, which is still a successful call.
        EXPECT_FALSE(ValueOf<bool>(Static(item.type, "removeFrom", {of}))) << item.type;
        EXPECT_EQ(item.manager->ComponentCount(), 0u) << item.type;
    }
    EXPECT_TRUE(errors.errors.empty());
}

TEST_F(RenderScriptAccess, ANewCameraFromAScriptHasTheDefaultsAndAProbeCaptures)
{
    fscript::Entity const entity(scene.get(), scene->CreateEntity(u8"eye"));
    CameraComponent const* camera = Held<CameraComponent>(Static("CameraComponent", "addTo", {Variant::From(entity)}));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->farZ, 1000.0f);
    EXPECT_TRUE(camera->primary);

    Result<Variant, ErrorCode> probe = Static("ReflectionProbeComponent", "addTo", {Variant::From(entity)});
    ASSERT_TRUE(probe.HasValue());
    // Both calls go through the same reference, and each adds one to captureCounter, hence 2
    // below.
    ASSERT_TRUE(On(probe.Value(), "capture").HasValue());
    ASSERT_TRUE(On(probe.Value(), "capture").HasValue());
    EXPECT_EQ(ManagerOf<ReflectionProbeComponentManager>(*scene).Get(entity.Handle())->captureCounter, 2u);
}

TEST_F(RenderScriptAccess, ALightAddedFromAScriptHasTheCreationValuesAndASecondAddToKeepsIt)
{
    fscript::Entity const entity(scene.get(), scene->CreateEntity(u8"lamp"));
    Variant const of = Variant::From(entity);
    LightComponent const* light = Held<LightComponent>(Static("LightComponent", "addTo", {of}));
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->type, LightType::Directional);
    EXPECT_EQ(light->color.r, 1.0f);
    EXPECT_EQ(light->color.a, 1.0f);
    EXPECT_EQ(light->intensity, 1.0f);
    EXPECT_EQ(light->range, 10.0f);
    EXPECT_EQ(light->innerAngle, 0.5f);
    EXPECT_EQ(light->outerAngle, 0.6f);
    EXPECT_EQ(light->shadowUpdate, ShadowUpdateMode::Realtime);
    EXPECT_TRUE(light->enabled);
    EXPECT_FALSE(light->castsShadows);
    EXPECT_EQ(light->shadowDepthBiasScale, 1.0f);
    EXPECT_EQ(light->shadowNormalBias, 0.02f);
    EXPECT_EQ(light->shadowStrength, 1.0f);

    // Changed from the creation value 1 to 4 so that a second addTo which reset the light in place
    // would show; the address alone would still match.
    ManagerOf<LightComponentManager>(*scene).Get(entity.Handle())->intensity = 4.0f;
    LightComponent const* again = Held<LightComponent>(Static("LightComponent", "addTo", {of}));
    ASSERT_EQ(again, light) << "the same light";
    EXPECT_EQ(again->intensity, 4.0f);

    Result<Variant, ErrorCode> const probe = Static("ReflectionProbeComponent", "addTo", {of});
    ASSERT_TRUE(probe.HasValue());
    // The extra argument makes the call fail before the probe is touched, so the counter stays at
    // 0.
    Result<Variant, ErrorCode> const refused = On(probe.Value(), "capture", {Variant::From(core::i32{1})});
    EXPECT_FALSE(refused.HasValue()) << "capture takes no argument";
    EXPECT_EQ(ManagerOf<ReflectionProbeComponentManager>(*scene).Get(entity.Handle())->captureCounter, 0u);
}


// With no RenderQualityChoice among the services the calls still succeed, answering with an empty
// list, an empty label and false.
TEST_F(RenderScriptAccess, QualityFunctionsAnswerNeutrallyWithoutAChoice)
{
    core::Array<core::String> const levels = ValueOf<core::Array<core::String>>(Static("RenderQuality", "levels"));
    EXPECT_TRUE(levels.IsEmpty());
    EXPECT_TRUE(ValueOf<core::String>(Static("RenderQuality", "current")).IsEmpty());
    EXPECT_FALSE(ValueOf<bool>(Static("RenderQuality", "set", {Variant::From(core::String(u8"High"))})));
    EXPECT_EQ(RenderQuality::Resolve(), nullptr) << "outside script calls";
}

TEST_F(RenderScriptAccess, QualityFunctionsListAndPickTheOfferedLevels)
{
    RenderQualityChoice choice;
    choice.m_levels.PushBack(OfferedLevel(1, u8"Low"));
    choice.m_levels.PushBack(OfferedLevel(2, u8"High"));
    // Shares its label with the level before it and differs only in its number, so a pick by label
    // has two candidates.
    choice.m_levels.PushBack(OfferedLevel(3, u8"High"));
    std::vector<core::u64> chosen;
    choice.m_onChosen = [&](OfferedQualityLevel const& level) { chosen.push_back(level.guid.low); };
    // The test later reads m_current from this same object, so the service has to be the local
    // choice itself and not a copy.
    services.Add(choice);

    core::Array<core::String> const levels = ValueOf<core::Array<core::String>>(Static("RenderQuality", "levels"));
    ASSERT_EQ(levels.Size(), 3u);
    EXPECT_EQ(levels[0], core::String(u8"Low"));
    EXPECT_EQ(levels[2], core::String(u8"High")) << "both levels of one label are listed";
    EXPECT_TRUE(ValueOf<core::String>(Static("RenderQuality", "current")).IsEmpty()) << "none current yet";

    // An unknown label is refused without changing the current level or calling m_onChosen; the
    // list checked at the end holds no entry for it.
    EXPECT_FALSE(ValueOf<bool>(Static("RenderQuality", "set", {Variant::From(core::String(u8"Medium"))})));
    EXPECT_TRUE(choice.m_current.IsNil());
    EXPECT_TRUE(ValueOf<bool>(Static("RenderQuality", "set", {Variant::From(core::String(u8"High"))})));
    // "High" fits levels 2 and 3, and the search stops at 2. Only the guid can show this, since
    // the label returned by current would be the same for either.
    EXPECT_EQ(choice.m_current, core::Guid(7, 2)) << "the first of that label";
    EXPECT_EQ(ValueOf<core::String>(Static("RenderQuality", "current")), core::String(u8"High"));
    EXPECT_EQ(chosen, (std::vector<core::u64>{2}));
    EXPECT_TRUE(errors.errors.empty());
}

} // namespace
} // namespace engine::render::testing
