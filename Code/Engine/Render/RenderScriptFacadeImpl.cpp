/*
 * Registers the render types in two stages: first their reflection, once per process, then their
 * script surface. The second stage calls the first itself, so calling it alone is enough.
 * Components and settings pass through one template that enters them in the runtime registry and
 * the script lists, while scene properties are attached afterwards through accessor functions.
 * RenderQuality takes a path of its own because it is a class with static functions that belongs
 * to no scene.
 */
#include "Engine/Render/RenderScriptFacade.h"
#include "Engine/Render/CameraComponent.h"
#include "Engine/Render/DebugDraw.h"
#include "Engine/Render/DecalComponent.h"
#include "Engine/Render/EnvironmentSettings.h"
#include "Engine/Render/InstancedMeshComponent.h"
#include "Engine/Render/LightComponent.h"
#include "Engine/Render/MeshComponent.h"
#include "Engine/Render/PostProcessSettings.h"
#include "Engine/Render/ReflectionProbeComponent.h"
#include "Engine/Render/RenderQuality.h"
#include "Engine/Render/SceneRender.h"
#include "Engine/Render/SettingsSource.h"
#include "Engine/Render/SpriteComponent.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/PropertyAccess.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Foundation/Script.Facades/SceneFacades.h"

namespace engine::render
{

namespace fscript = foundation::script;

namespace
{

// Runtime registry, extra root type and facade name of one reflected type.
template <class T>
void RegisterScriptType(char8_t const* name, bool rootType = true)
{
    core::GlobalTypeRegistry().Register(core::TypeOf<T>(), core::kRuntimeTypeDomain);
    if (rootType)
        fscript::RegisterExtraScriptRootType(&core::TypeOf<T>());
    // Every name passed in this file is a string literal, so the view never points at freed
    // memory, however long it is kept.
    fscript::RegisterExtraFacadeName(core::StringView(name));
}

} // namespace

// The order runs from enums to the settings and components built on them, so a new enum belongs
// ahead of the first record that uses it. Later calls skip the whole list.
void RegisterRenderComponentReflection()
{
    static bool const once = []
    {
        RttiRegisterEnum_LightType();
        RttiRegisterEnum_CameraProjection();
        RttiRegisterEnum_SpriteOrientation();
        RttiRegisterEnum_ShadowUpdateMode();
        RttiRegisterEnum_ProbeUpdateMode();
        RttiRegisterEnum_PoseAssignment();
        RttiRegisterEnum_SkyMode();
        RttiRegisterEnum_SettingsSource();
        RttiRegisterValue_EnvironmentSettings();
        RttiRegisterEnum_TonemapOperator();
        RttiRegisterEnum_AaMode();
        RttiRegisterEnum_AoMode();
        RttiRegisterValue_PostProcessSettings();
        RttiRegisterEnum_QualityTier();
        RttiRegisterEnum_ResolutionTier();
        RttiRegisterValue_RenderQualitySettings();
        // Registered ahead of the component records, so that the array type is known by the time
        // they are described.
        core::RegisterArrayType<foundation::resource::Ref<foundation::materials::Material>>();
        RttiRegisterValue_MeshComponent();
        RttiRegisterValue_InstancedMeshComponent();
        RttiRegisterValue_InstanceMemberComponent();
        RttiRegisterValue_CameraComponent();
        RttiRegisterValue_LightComponent();
        RttiRegisterValue_SpriteComponent();
        RttiRegisterValue_DecalComponent();
        RttiRegisterValue_ReflectionProbeComponent();
        return true;
    }();
    (void)once;
}

// Unlike the reflection stage, this body has no guard and runs in full on each call, so whatever
// is added here must tolerate being repeated.
void RegisterRenderScriptFacade()
{
    // Comes first so that the component records are registered before RegisterScriptType refers to
    // them.
    RegisterRenderComponentReflection();
    RegisterScriptType<MeshComponent>(u8"MeshComponent");
    RegisterScriptType<InstancedMeshComponent>(u8"InstancedMeshComponent");
    RegisterScriptType<InstanceMemberComponent>(u8"InstanceMemberComponent");
    RegisterScriptType<CameraComponent>(u8"CameraComponent");
    RegisterScriptType<LightComponent>(u8"LightComponent");
    RegisterScriptType<SpriteComponent>(u8"SpriteComponent");
    RegisterScriptType<DecalComponent>(u8"DecalComponent");
    RegisterScriptType<ReflectionProbeComponent>(u8"ReflectionProbeComponent");

    // SceneRender is not in the guarded list above, so its record is registered here, just before
    // its first use; DebugDraw below follows the same pattern.
    RttiRegisterValue_SceneRender();
    RegisterScriptType<SceneRender>(u8"SceneRender");
    // Runs before the first ExtendScene, which adds a property to the scene's script type.
    fscript::RegisterScriptFacadeReflection();
    fscript::ExtendScene<&SceneRender::ForScene>("render");

    RttiRegisterValue_DebugDraw();
    RegisterScriptType<DebugDraw>(u8"DebugDraw");
    fscript::ExtendScene<&DebugDraw::ForScene>("debugDraw");

    RegisterScriptType<EnvironmentSettings>(u8"EnvironmentSettings");
    RegisterScriptType<PostProcessSettings>(u8"PostProcessSettings");
    // These two name the property's value type explicitly, as the accessor is a free function
    // rather than a member of the type it serves.
    fscript::ExtendScene<&EnvironmentSettingsOf, EnvironmentSettings>("environment");
    fscript::ExtendScene<&PostProcessSettingsOf, PostProcessSettings>("postProcess");

    core::RegisterArrayType<core::BasicString<char8_t>>();
    // Skips RegisterScriptType: the type information comes from StaticType(), and the class is not
    // made an extra root type. Scripts reach it by its facade name alone.
    core::GlobalTypeRegistry().Register(RenderQuality::StaticType(), core::kRuntimeTypeDomain);
    fscript::RegisterExtraFacadeName(core::StringView(u8"RenderQuality"));
}

} // namespace engine::render
