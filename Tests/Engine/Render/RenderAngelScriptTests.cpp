// Render components from AngelScript code: scripts act on the live
// component in its scene, and a reference kept past `removeFrom` is gone.
#include "Engine/Render/RenderScriptFacade.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Script.AngelScript/AngelScriptManager.h"
#include "Foundation/Script.Facades/Entity.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Support/RenderWorld.h"
#include "Support/Script/TestScriptBackend.h"

#include <gtest/gtest.h>

namespace engine::render::testing
{
namespace
{

namespace fscript = foundation::script;
using core::ErrorCode;
using core::Variant;

constexpr char8_t kSource[] = u8R"(
LightComponent@ held;
float add(Entity e) { @held = LightComponent::addTo(e); held.intensity = 3.5f; held.type = LightType::Spot; return held.intensity; }
bool remove(Entity e) { return LightComponent::removeFrom(e); }
float readHeld() { return held.intensity; }
)";

TEST(RenderAngelScript, AScriptChangesTheLiveLightAndAHeldReferenceIsGoneAfterRemoval)
{
    fscript::RegisterScriptFacadeReflection();
    RegisterRenderScriptFacade();
    core::RefPtr<fscript::IScriptManager> manager = fscript::angelscript::CreateScriptManager(core::DefaultAllocator());
    for (core::TypeInfo const* type : core::GlobalTypeRegistry().All())
        manager->RegisterType(*type);
    manager->FinalizeTypes();
    core::RefPtr<fscript::IScriptContext> context = manager->CreateContext();
    ASSERT_TRUE(context);
    fscript::testing::RecordingErrorHandler errors;
    context->SetErrorHandler(&errors);
    ASSERT_EQ(context->Load(core::StringView(kSource), u8"render", {}), ErrorCode::Ok)
        << (errors.errors.empty() ? "" : errors.errors[0].text);

    std::unique_ptr<fscene::Scene> scene = MakeRenderScene();
    fscript::Entity const entity(scene.get(), scene->CreateEntity(u8"lamp"));
    Variant argument = Variant::From(entity);
    core::Result<Variant, ErrorCode> const added = context->Call(u8"add", core::Span<Variant>(&argument, 1));
    ASSERT_TRUE(added.HasValue()) << (errors.errors.empty() ? "" : errors.errors[0].text);
    LightComponent const* light = ManagerOf<LightComponentManager>(*scene).Get(entity.Handle());
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->intensity, 3.5f) << "the write reached the scene's light";
    EXPECT_EQ(light->type, LightType::Spot);

    core::Result<Variant, ErrorCode> const removed = context->Call(u8"remove", core::Span<Variant>(&argument, 1));
    ASSERT_TRUE(removed.HasValue());
    EXPECT_EQ(ManagerOf<LightComponentManager>(*scene).Get(entity.Handle()), nullptr);
    errors.errors.clear();
    EXPECT_FALSE(context->Call(u8"readHeld", {}).HasValue());
    ASSERT_FALSE(errors.errors.empty());
    EXPECT_NE(errors.errors.back().text.find("the object is gone (destroyed, or a component no longer on its entity)"),
              std::string::npos)
        << errors.errors.back().text;
    context = nullptr;
    manager = nullptr;
}

} // namespace
} // namespace engine::render::testing
