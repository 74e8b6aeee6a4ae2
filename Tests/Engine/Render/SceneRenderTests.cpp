// The render script facade's native methods on a render scene, and the
// render feature's script registrations.
#include "Engine/Render/RenderScriptFacade.h"
#include "Engine/Render/SceneRender.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Foundation/Script.Facades/ScriptRuntimeBinding.h"
#include "Foundation/Script/ScriptCallScope.h"
#include "Foundation/Script/ScriptServices.h"
#include "Support/RenderWorld.h"
#include "Support/Script/FacadeCallDriver.h"
#include "Support/Script/TestScriptBackend.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>

namespace engine::render::testing
{
namespace
{

namespace fscript = foundation::script;
using core::Guid;

// Calls the facade's methods directly from C++ and checks them by reading the components they
// write to. The fixture makes a render scene with one entity and its mesh component, and the
// facade reaches that scene through a weak reference, so one test can destroy the scene and go on
// calling. Nothing is loaded: a GUID is stored and stays unbound, and only the test that opens a
// script call scope has a resource manager callback to count. The last test uses no scene and
// inspects the type registry and the script lists after registering twice.
Guid Id(core::u64 low)
{
    Guid id;
    id.low = low;
    id.high = 0x1234;
    return id;
}

// The text is viewed as char8_t without conversion and its length comes from strlen, so it must be
// null-terminated; plain ASCII names are valid UTF-8 as they stand.
core::BasicString<char8_t> Name(char const* text)
{
    return core::BasicString<char8_t>(core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(text),
                                                                     std::strlen(text)));
}

class SceneRenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scene = MakeRenderScene();
        handle = scene->CreateEntity(u8"hero");
        // The entity pairs the raw scene pointer with the handle, so it does not keep the scene
        // alive.
        entity = fscript::Entity(scene.get(), handle);
        MeshComponent& mesh = ManagerOf<MeshComponentManager>(*scene).Add(handle);
        // One slot to begin with, so that a larger count in a test can only come from the facade
        // growing the list.
        mesh.materials.Resize(1);
        render = SceneRender(foundation::scene::WeakSceneRef(scene.get()));
    }

    // Looks the component up afresh on each call, so a test sees the present state after the
    // facade has changed it. The result is dereferenced unchecked: the scene must be alive and the
    // component still on the entity.
    MeshComponent& Mesh() { return *ManagerOf<MeshComponentManager>(*scene).Get(handle); }

    std::unique_ptr<fscene::Scene> scene;
    fscene::EntityHandle handle;
    fscript::Entity entity;
    SceneRender render;
};

TEST_F(SceneRenderTest, MaterialSlotsGrowUpToTheSlotAndRefuseNegativeOrHugeOnes)
{
    // Slot 3 of a one-slot list: it must grow to 3 + 1 = 4 entries, which leaves slots 1 and 2 as
    // fillers with a nil GUID.
    EXPECT_TRUE(render.setMaterial(entity, Id(7), 3));
    ASSERT_EQ(Mesh().materials.Size(), 4u);
    EXPECT_EQ(Mesh().materials[3].GetGuid(), Id(7));
    for (core::usize slot : {1u, 2u})
    {
        EXPECT_TRUE(Mesh().materials[slot].GetGuid().IsNil()) << slot;
        EXPECT_FALSE(Mesh().materials[slot].IsBound()) << slot;
    }
    EXPECT_TRUE(render.setMaterial(entity, Id(8)));
    EXPECT_EQ(Mesh().materials[0].GetGuid(), Id(8)) << "the two-parameter form is slot 0";
    // The values lie just below the range, just past its end and at the largest i32. The size is
    // checked after each call because a refusal must also leave the list ungrown, still 4 from the
    // call for slot 3.
    for (core::i32 slot : {-1, SceneRender::kMaxMaterialSlots, INT_MAX})
    {
        EXPECT_FALSE(render.setMaterial(entity, Id(9), slot)) << slot;
        EXPECT_EQ(Mesh().materials.Size(), 4u) << slot;
    }
    // The last valid index makes the list exactly kMaxMaterialSlots long.
    EXPECT_TRUE(render.setMaterial(entity, Id(10), SceneRender::kMaxMaterialSlots - 1));
    EXPECT_EQ(Mesh().materials.Size(), core::usize(SceneRender::kMaxMaterialSlots));
}

TEST_F(SceneRenderTest, PropertyOverridesAreReplacedAddedAndCleared)
{
    EXPECT_TRUE(render.setMaterialFloat(entity, 0, Name("Roughness"), 0.25f));
    // The same slot and name again: the value is overwritten in place, so the count stays 1 and x
    // reads 0.75.
    EXPECT_TRUE(render.setMaterialFloat(entity, 0, Name("Roughness"), 0.75f));
    ASSERT_EQ(Mesh().propertyOverrides.Size(), 1u);
    EXPECT_EQ(Mesh().propertyOverrides[0].value.x, 0.75f);
    EXPECT_EQ(Mesh().propertyOverrides[0].kind, 4u);
    // A new name appends a second entry. Its kind tells the setters apart: 16 here against 4 for
    // the single float.
    EXPECT_TRUE(render.setMaterialFloat4(entity, 0, Name("Tint"), core::Float4{1, 2, 3, 4}));
    ASSERT_EQ(Mesh().propertyOverrides.Size(), 2u);
    EXPECT_EQ(Mesh().propertyOverrides[1].kind, 16u);
    EXPECT_EQ(Mesh().propertyOverrides[1].value.w, 4.0f);
    EXPECT_FALSE(render.clearMaterialProperty(entity, 0, Name("Metallic"))) << "never set";
    EXPECT_TRUE(render.clearMaterialProperty(entity, 0, Name("Roughness")));
    EXPECT_EQ(Mesh().propertyOverrides.Size(), 1u);
    // A negative slot is refused by both calls, although an override named Tint does exist in slot
    // 0.
    EXPECT_FALSE(render.setMaterialFloat(entity, -1, Name("Roughness"), 1.0f));
    EXPECT_FALSE(render.clearMaterialProperty(entity, -1, Name("Tint")));
}

TEST_F(SceneRenderTest, MeshAndCameraTargetsTakeTheGuidWithoutAResourceManager)
{
    // No script call is running, so there is no resource manager to bind with. The call still
    // succeeds, because storing the GUID is enough.
    EXPECT_TRUE(render.setMesh(entity, Id(3)));
    EXPECT_EQ(Mesh().mesh.GetGuid(), Id(3));
    EXPECT_FALSE(Mesh().mesh.IsBound());

    // An entity without components: the setters answer false and do not add the component they
    // miss. The same camera call succeeds once the component is there.
    fscript::Entity const bare(scene.get(), scene->CreateEntity(u8"bare"));
    EXPECT_FALSE(render.setMesh(bare, Id(3))) << "no mesh component";
    EXPECT_FALSE(render.setCameraTarget(bare, Id(4))) << "no camera component";
    CameraComponent& camera = ManagerOf<CameraComponentManager>(*scene).Add(bare.Handle());
    EXPECT_TRUE(render.setCameraTarget(bare, Id(4)));
    EXPECT_EQ(camera.target.GetGuid(), Id(4));
    // A nil GUID is a valid argument that clears the target, not an error.
    EXPECT_TRUE(render.setCameraTarget(bare, Guid{}));
    EXPECT_TRUE(camera.target.GetGuid().IsNil());
    EXPECT_FALSE(camera.target.IsBound());
}

TEST_F(SceneRenderTest, TheResourceManagerIsAskedOfTheCallingRun)
{
    auto driver = fscript::testing::TestFacadeBackend().make();
    core::RefPtr<fscript::IScriptManager> manager = driver->CreateManager(core::DefaultAllocator());
    manager->FinalizeTypes();
    core::RefPtr<fscript::IScriptContext> context = manager->CreateContext();
    ASSERT_TRUE(context);
    int asked = 0;
    fscript::ScriptRuntimeBinding binding;
    // Counts how often a manager is asked for and returns null, so nothing gets bound and the
    // calls must succeed all the same.
    binding.resources = [&asked]() -> foundation::resource::ResourceManager*
    {
        ++asked;
        return nullptr;
    };
    fscript::ScriptServices services;
    services.Add(binding);
    context->SetServiceResolver(services.Resolver());
    ManagerOf<CameraComponentManager>(*scene).Add(handle);
    {
        // Until the closing brace this context is the calling run, and the facade finds the
        // callback through its service resolver. The count goes to 1 with setMesh and 2 with
        // setMaterial, stays there for the nil target, and reaches 3 with the last camera target.
        fscript::ScriptCallScope scope(context.Get());
        EXPECT_TRUE(render.setMesh(entity, Id(5)));
        EXPECT_TRUE(render.setMaterial(entity, Id(6), 1));
        EXPECT_TRUE(render.setCameraTarget(entity, Guid{}));
        EXPECT_EQ(asked, 2) << "a nil target binds nothing";
        EXPECT_TRUE(render.setCameraTarget(entity, Id(7)));
    }
    EXPECT_TRUE(render.setMesh(entity, Id(8)));
    EXPECT_EQ(asked, 3) << "outside a script call no run is asked";
    EXPECT_EQ(Mesh().mesh.GetGuid(), Id(8));
    // Locals are destroyed in reverse order, which would take the services before the context that
    // was given their resolver. Letting go of the context and then the manager by hand turns that
    // round.
    context = nullptr;
    manager = nullptr;
}

TEST_F(SceneRenderTest, EveryCallOnADestroyedSceneAnswersNeutrally)
{
    // The fixture's pointer owns the scene. From here on Mesh() must not be used, and the entity
    // still carries the old pointer, so each call has to notice the loss through the weak
    // reference.
    scene.reset();
    EXPECT_EQ(render.MeshOf(entity), nullptr);
    EXPECT_FALSE(render.setMesh(entity, Id(1)));
    EXPECT_FALSE(render.setMaterial(entity, Id(1)));
    EXPECT_FALSE(render.setMaterial(entity, Id(1), 2));
    EXPECT_FALSE(render.setMaterialFloat(entity, 0, Name("A"), 1.0f));
    EXPECT_FALSE(render.setMaterialFloat4(entity, 0, Name("A"), core::Float4{}));
    EXPECT_FALSE(render.clearMaterialProperty(entity, 0, Name("A")));
    EXPECT_FALSE(render.setCameraTarget(entity, Id(1)));
    core::Float3 const light = render.lightAt(core::Float3{0, 0, 0});
    EXPECT_EQ(light.x, 0.0f);
    EXPECT_EQ(light.y, 0.0f);
    EXPECT_EQ(light.z, 0.0f);
    EXPECT_EQ(render.lightAt(core::Float3{1, 2, 3}, 5).x, 0.0f);
}

TEST(RenderScriptFacade, RegisteringTwiceKeepsOnePropertyAndOneRootEntryPerType)
{
    RegisterRenderScriptFacade();
    RegisterRenderScriptFacade();
    core::TypeInfo const& sceneType = core::TypeOf<fscript::Scene>();
    for (char const* name : {"render", "environment", "postProcess"})
    {
        // Counts every match instead of stopping at the first, so a second registration that added
        // a duplicate would show as 2.
        int found = 0;
        for (core::u32 i = 0; i < sceneType.propertyCount; ++i)
            found += std::strcmp(sceneType.properties[i].name, name) == 0 ? 1 : 0;
        EXPECT_EQ(found, 1) << name;
    }
    // Types are compared by the address of their TypeInfo, not by name.
    core::TypeInfo const* const roots[] = {&core::TypeOf<MeshComponent>(),   &core::TypeOf<CameraComponent>(),
                                           &core::TypeOf<SceneRender>(),     &core::TypeOf<EnvironmentSettings>(),
                                           &core::TypeOf<PostProcessSettings>()};
    for (core::TypeInfo const* root : roots)
    {
        int found = 0;
        for (core::TypeInfo const* type : fscript::ExtraScriptRootTypes())
            found += type == root ? 1 : 0;
        EXPECT_EQ(found, 1) << root->name;
    }
    for (core::TypeInfo const* type : fscript::ExtraScriptRootTypes())
        EXPECT_NE(type, &RenderQuality::StaticType()) << "RenderQuality is a facade name, not a root type";
    // Both names share one counter: one entry for each gives 2, and an extra entry from the second
    // registration would raise it.
    int names = 0;
    for (core::StringView name : fscript::ExtraFacadeNames())
        names += name == core::StringView(u8"RenderQuality") || name == core::StringView(u8"SceneRender") ? 1 : 0;
    EXPECT_EQ(names, 2);
    // The facade's methods in order, overloads as separate entries.
    core::TypeInfo const& facade = core::TypeOf<SceneRender>();
    ASSERT_EQ(facade.methodCount, 9u);
    EXPECT_STREQ(facade.methods[0].name, "setMesh");
    EXPECT_STREQ(facade.methods[2].name, "setMaterial");
    EXPECT_STREQ(facade.methods[8].name, "lightAt");
    EXPECT_STREQ(facade.typeNamespace, "rtti::engine::render");
}

} // namespace
} // namespace engine::render::testing
