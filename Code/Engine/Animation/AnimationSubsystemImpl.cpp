#include "Engine/Animation/AnimationSubsystem.h"

#include "Engine/Animation/AnimationDomain.h"
#include "Engine/Animation/AnimationReflection.h"
#include "Engine/Animation/AimIkComponent.h"
#include "Engine/Animation/AnimationGraphComponent.h"
#include "Engine/Animation/FootIkComponent.h"
#include "Engine/Animation/SkeletalAnimationComponent.h"
#include "Engine/Animation/TwoBoneIkComponent.h"
#include "Engine/Render/RenderSubsystem.h"
#include "Engine/Scene/SceneSubsystem.h"
#include "Foundation/Animation/AnimationResource.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/PropertyAnimation/PropertyAnimationResource.h"
#include "Foundation/Runtime/SubsystemManager.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"

namespace engine::animation
{

namespace core = foundation::core;
namespace scene = foundation::scene;

namespace
{

foundation::resource::ResourceModule const* const kAnimationResources[] = {
    &foundation::animation::kAnimationResourceModule,
    &foundation::propertyanimation::kPropertyAnimationResourceModule,
};

// Runtime registry, extra root type and facade name of one component type.
template <class T>
void RegisterScriptType(char8_t const* name)
{
    core::GlobalTypeRegistry().Register(core::TypeOf<T>(), core::kRuntimeTypeDomain);
    foundation::script::RegisterExtraScriptRootType(&core::TypeOf<T>());
    foundation::script::RegisterExtraFacadeName(core::StringView(name));
}

} // namespace

engine::DomainModule const& AnimationDomain()
{
    static engine::DomainModule const domain{
        .name = core::BasicStringView<char8_t>(u8"animation", 9),
        .dependsOn = {},
        .addSceneManagers = &AddAnimationSceneManagers,
        .registerComponentReflection = &RegisterAnimationComponentReflection,
        .registerScriptFacades = &RegisterAnimationScriptFacade,
        .resources = core::Span<foundation::resource::ResourceModule const* const>(
            kAnimationResources, sizeof kAnimationResources / sizeof kAnimationResources[0]),
    };
    return domain;
}

void AddAnimationSceneManagers(scene::Scene& scene)
{
    scene.AddSystem<AnimationGraphComponentManager>();
    scene.AddSystem<SkeletalAnimationComponentManager>();
    scene.AddSystem<TwoBoneIkComponentManager>();
    scene.AddSystem<AimIkComponentManager>();
    scene.AddSystem<FootIkComponentManager>();
}

void RttiRegisterEnum_RootMotionMode()
{
    static bool const once = []
    {
        core::EnumBuilder<RootMotionMode> builder("RootMotionMode", detail::kReflectionNamespace);
        builder.Value("Ignore", 0).Value("Entity", 1).Value("Character", 2).Value("Manual", 3);
        builder.Build();
        return true;
    }();
    (void)once;
}

void RegisterAnimationComponentReflection()
{
    static bool const once = []
    {
        core::RegisterCoreTypes();
        scene::RegisterEntityRefReflection();
        core::RegisterArrayType<scene::EntityRef>();
        RttiRegisterEnum_RootMotionMode();
        RttiRegisterEnum_AimBeyondLimits();
        RttiRegisterValue_SkeletalAnimationComponent();
        RttiRegisterValue_AnimationGraphComponent();
        RttiRegisterValue_TwoBoneIkComponent();
        RttiRegisterValue_AimIkBone();
        core::RegisterArrayType<AimIkBone>();
        RttiRegisterValue_AimIkComponent();
        RttiRegisterValue_FootIkLegBones();
        core::RegisterArrayType<FootIkLegBones>();
        RttiRegisterValue_FootIkComponent();
        return true;
    }();
    (void)once;
}

void RegisterAnimationScriptFacade()
{
    RegisterAnimationComponentReflection();
    RegisterScriptType<SkeletalAnimationComponent>(u8"SkeletalAnimationComponent");
    RegisterScriptType<AnimationGraphComponent>(u8"AnimationGraphComponent");
    RegisterScriptType<TwoBoneIkComponent>(u8"TwoBoneIkComponent");
    RegisterScriptType<AimIkComponent>(u8"AimIkComponent");
    RegisterScriptType<FootIkComponent>(u8"FootIkComponent");
}

void AnimationSubsystem::OnInit()
{
    RegisterAnimationComponentReflection();
}

void AnimationSubsystem::OnReady()
{
    foundation::runtime::SubsystemManager* manager = Manager();
    engine::scene::SceneSubsystem* scenes =
        manager != nullptr ? manager->GetSubsystem<engine::scene::SceneSubsystem>() : nullptr;
    if (scenes == nullptr)
        return;
    scenes->RegisterObserver(this, scene::SceneLifecycleStage{1});
    scenes->RegisterObserver(this, scene::SceneLifecycleStage{2});
}

void AnimationSubsystem::OnShutdown()
{
    foundation::runtime::SubsystemManager* manager = Manager();
    engine::scene::SceneSubsystem* scenes =
        manager != nullptr ? manager->GetSubsystem<engine::scene::SceneSubsystem>() : nullptr;
    if (scenes != nullptr)
        scenes->UnregisterObserver(this);
}

void AnimationSubsystem::OnSystemsReady(scene::Scene& scene)
{
    m_scenes.PushBack(&scene);
}

void AnimationSubsystem::OnDestroying(scene::Scene& scene)
{
    for (core::usize i = 0; i < m_scenes.Size(); ++i)
    {
        if (m_scenes[i] != &scene)
            continue;
        m_scenes.RemoveAt(i);
        return;
    }
}

void AnimationSubsystem::TellOneShotsEnded()
{
    for (scene::Scene* scene : m_scenes)
    {
        m_pendingEnded.Clear();
        if (AnimationGraphComponentManager* graphs = scene->GetSystem<AnimationGraphComponentManager>())
            graphs->DrainEnded(m_pendingEnded);
        if (SkeletalAnimationComponentManager* skeletal = scene->GetSystem<SkeletalAnimationComponentManager>())
            skeletal->DrainEnded(m_pendingEnded);
        if (m_pendingEnded.IsEmpty() || m_listeners.IsEmpty())
            continue;
        for (OneShotEnded const& ended : m_pendingEnded)
        {
            AnimationOneShotEnded const record{scene, ended.entity, ended.clip};
            core::usize const count = m_listeners.Size();
            for (core::usize i = 0; i < count; ++i)
                m_listeners[i]->OnOneShotEnded(record);
        }
    }
    m_pendingEnded.Clear();
}

void AnimationSubsystem::Update(float dt)
{
    (void)dt;
    TellOneShotsEnded();
    foundation::runtime::SubsystemManager* manager = Manager();
    engine::render::RenderSubsystem* render =
        manager != nullptr ? manager->GetSubsystem<engine::render::RenderSubsystem>() : nullptr;
    if (render == nullptr)
        return;
    for (scene::Scene* scene : m_scenes)
    {
        TwoBoneIkComponentManager* twoBone = scene->GetSystem<TwoBoneIkComponentManager>();
        AimIkComponentManager* aim = scene->GetSystem<AimIkComponentManager>();
        FootIkComponentManager* foot = scene->GetSystem<FootIkComponentManager>();
        bool const any = (twoBone != nullptr && twoBone->ComponentCount() > 0) ||
                         (aim != nullptr && aim->ComponentCount() > 0) ||
                         (foot != nullptr && foot->ComponentCount() > 0);
        if (!any)
            continue;
        foundation::render::debug::DebugDraw& draw = render->DebugScene(*scene);
        if (twoBone != nullptr)
            twoBone->DrawDebug(draw);
        if (aim != nullptr)
            aim->DrawDebug(draw);
        if (foot != nullptr)
            foot->DrawDebug(draw);
    }
}

void AnimationSubsystem::PostUpdate(float dt)
{
    (void)dt;
    for (scene::Scene* scene : m_scenes)
    {
        if (AnimationGraphComponentManager* graphs = scene->GetSystem<AnimationGraphComponentManager>())
            graphs->EvaluateChangedPoses();
        if (SkeletalAnimationComponentManager* skeletal = scene->GetSystem<SkeletalAnimationComponentManager>())
            skeletal->EvaluateChangedPoses();
    }
}

void AnimationSubsystem::RegisterListener(IAnimationListener* listener)
{
    if (listener == nullptr)
        return;
    for (IAnimationListener* registered : m_listeners)
        if (registered == listener)
            return;
    m_listeners.PushBack(listener);
}

void AnimationSubsystem::UnregisterListener(IAnimationListener* listener)
{
    for (core::usize i = 0; i < m_listeners.Size(); ++i)
    {
        if (m_listeners[i] != listener)
            continue;
        m_listeners.RemoveAt(i);
        return;
    }
}

} // namespace engine::animation
