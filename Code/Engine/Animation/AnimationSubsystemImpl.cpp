/*
 * Plugs animation into the engine from three sides: a domain descriptor whose callbacks add the
 * scene managers and register reflection and script types, the script-facing SceneAnimation
 * object, and the per-frame work of AnimationSubsystem. SceneAnimation holds only a scene
 * reference, so each script call looks its component or player up again and falls back to doing
 * nothing or to a neutral value. One-shots cross both halves: a script call leaves a request in a
 * component's record, the managers later hand back the ends, and the subsystem tells listeners.
 * The subsystem works on a list of scene pointers that observer callbacks fill and empty.
 * Component reflection has to be registered before the script types that build on it.
 */
#include "Engine/Animation/AnimationSubsystem.h"

#include "Engine/Animation/AnimationDomain.h"
#include "Engine/Animation/AnimationReflection.h"
#include "Engine/Animation/AimIkComponent.h"
#include "Engine/Animation/AnimationGraphComponent.h"
#include "Engine/Animation/BoneAttachmentComponent.h"
#include "Engine/Animation/FootIkComponent.h"
#include "Engine/Animation/InstancedSkinningComponent.h"
#include "Engine/Animation/PropertyAnimatorComponent.h"
#include "Engine/Animation/SceneAnimation.h"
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
#include "Foundation/Script.Facades/ScriptRuntimeBinding.h"
#include "Foundation/Script/ScriptCallScope.h"

namespace engine::animation
{

namespace core = foundation::core;
namespace scene = foundation::scene;

namespace
{

// The domain descriptor keeps a span over this array rather than a copy, so the array needs static
// storage.
foundation::resource::ResourceModule const* const kAnimationResources[] = {
    &foundation::animation::kAnimationResourceModule,
    &foundation::propertyanimation::kPropertyAnimationResourceModule,
};

// Runtime registry, extra root type and facade name of one component type.
template <class T>
void RegisterScriptType(char8_t const* name)
{
    // TypeOf<T>() is used in two places here, so the reflection routine of T has to run first;
    // RegisterAnimationScriptFacade keeps that order.
    core::GlobalTypeRegistry().Register(core::TypeOf<T>(), core::kRuntimeTypeDomain);
    foundation::script::RegisterExtraScriptRootType(&core::TypeOf<T>());
    foundation::script::RegisterExtraFacadeName(core::StringView(name));
}

} // namespace

engine::DomainModule const& AnimationDomain()
{
    // Built at the first call and kept for the life of the process, so callers may hold the
    // reference. The 9 is the length of "animation" without its terminator and has to change with
    // the text.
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

// Lookups elsewhere go through GetSystem, so a manager left out here makes the script calls for
// its component quietly do nothing. Bone attachments ask for update order 1 themselves, because
// they read poses the animators have already made.
void AddAnimationSceneManagers(scene::Scene& scene)
{
    scene.AddSystem<AnimationGraphComponentManager>();
    scene.AddSystem<SkeletalAnimationComponentManager>();
    scene.AddSystem<InstancedSkinningComponentManager>();
    scene.AddSystem<PropertyAnimatorComponentManager>();
    scene.AddSystem<TwoBoneIkComponentManager>();
    scene.AddSystem<AimIkComponentManager>();
    scene.AddSystem<FootIkComponentManager>();
    scene.AddSystem<BoneAttachmentComponentManager>();
}

void RttiRegisterEnum_RootMotionMode()
{
    // The static's initialiser does the work, so the language runs it once even with several
    // threads calling; later calls only pass over it.
    static bool const once = []
    {
        core::EnumBuilder<RootMotionMode> builder("RootMotionMode", detail::kReflectionNamespace);
        // The numbers are literals, not read from the enumerators, so a change to RootMotionMode
        // has to be repeated here or names and values drift apart.
        builder.Value("Ignore", 0).Value("Entity", 1).Value("Character", 2).Value("Manual", 3);
        builder.Build();
        return true;
    }();
    (void)once;
}

// Reached from both OnInit and RegisterAnimationScriptFacade; whichever comes first does the work
// and the other finds it done.
void RegisterAnimationComponentReflection()
{
    static bool const once = []
    {
        // Order matters from here on: core types, then entity references, then enums, then the
        // records that use them. An element type precedes its array type, and the array precedes
        // the component that holds it, as with AimIkBone, its array and AimIkComponent.
        core::RegisterCoreTypes();
        scene::RegisterEntityRefReflection();
        core::RegisterArrayType<scene::EntityRef>();
        RttiRegisterEnum_RootMotionMode();
        RttiRegisterEnum_AimBeyondLimits();
        RttiRegisterValue_SkeletalAnimationComponent();
        RttiRegisterValue_AnimationGraphComponent();
        RttiRegisterValue_InstancedSkinningComponent();
        RttiRegisterValue_TwoBoneIkComponent();
        RttiRegisterValue_AimIkBone();
        core::RegisterArrayType<AimIkBone>();
        RttiRegisterValue_AimIkComponent();
        RttiRegisterValue_FootIkLegBones();
        core::RegisterArrayType<FootIkLegBones>();
        RttiRegisterValue_FootIkComponent();
        RttiRegisterValue_BoneAttachmentComponent();
        RttiRegisterEnum_PropertyLoopMode();
        RttiRegisterValue_PropertyAnimatorComponent();
        return true;
    }();
    (void)once;
}

void RegisterAnimationScriptFacade()
{
    // Needed even though OnInit does the same, since nothing here guarantees that a subsystem was
    // initialised before the script types are registered.
    RegisterAnimationComponentReflection();
    RegisterScriptType<SkeletalAnimationComponent>(u8"SkeletalAnimationComponent");
    RegisterScriptType<AnimationGraphComponent>(u8"AnimationGraphComponent");
    RegisterScriptType<InstancedSkinningComponent>(u8"InstancedSkinningComponent");
    RegisterScriptType<PropertyAnimatorComponent>(u8"PropertyAnimatorComponent");
    RegisterScriptType<TwoBoneIkComponent>(u8"TwoBoneIkComponent");
    RegisterScriptType<AimIkComponent>(u8"AimIkComponent");
    RegisterScriptType<FootIkComponent>(u8"FootIkComponent");
    RegisterScriptType<BoneAttachmentComponent>(u8"BoneAttachmentComponent");
    // SceneAnimation is not a component, so the shared reflection routine leaves it out; it gets
    // its own registration just before it is made a script type.
    RttiRegisterValue_SceneAnimation();
    RegisterScriptType<SceneAnimation>(u8"SceneAnimation");
    foundation::script::RegisterScriptFacadeReflection();
    // Ties the name "animation" on the script scene to ForScene, which makes the facade object for
    // that scene.
    foundation::script::ExtendScene<&SceneAnimation::ForScene>("animation");
}

namespace
{

namespace fanim = foundation::animation;
namespace fscript = foundation::script;

// Null has three causes the caller cannot tell apart: the scene is gone, it has no such manager,
// or the entity has no such component. Callers here fetch the pointer anew for each call and never
// store it.
template <class M>
auto* ComponentIn(scene::WeakSceneRef const& reference, fscript::Entity const& entity)
{
    scene::Scene* scene = reference.Get();
    M* manager = scene != nullptr ? scene->GetSystem<M>() : nullptr;
    return manager != nullptr ? manager->Get(entity.Handle()) : nullptr;
}

float NotNegative(float value)
{
    // The comparison is written so that NaN fails it and becomes 0 as well: -0.5 gives 0, NaN
    // gives 0, 0.3 stays 0.3.
    return value >= 0.0f ? value : 0.0f;
}

} // namespace

// Only the weak reference is kept, so an object a script holds on to does not keep its scene
// alive; after the scene ends its calls take their null paths.
SceneAnimation SceneAnimation::ForScene(fscript::Scene const& scene)
{
    return SceneAnimation(scene.SceneRef());
}

SkeletalAnimationComponent* SceneAnimation::Skeletal(Entity entity) const
{
    return ComponentIn<SkeletalAnimationComponentManager>(m_scene, entity);
}

// Null also when the component exists but has no player, so callers need just one check for both
// cases.
fanim::AnimationPlayer* SceneAnimation::SkeletalPlayer(Entity entity) const
{
    SkeletalAnimationComponent* component = Skeletal(entity);
    return component != nullptr ? component->player.Get() : nullptr;
}

fanim::AnimationGraphPlayer* SceneAnimation::GraphPlayer(Entity entity) const
{
    AnimationGraphComponent* component = ComponentIn<AnimationGraphComponentManager>(m_scene, entity);
    return component != nullptr ? component->player.Get() : nullptr;
}

// The graph component wins when an entity has both kinds of animator. RootMotionOf chooses the
// same way, so requests and root motion come from the same component.
OneShotRuntime* SceneAnimation::OneShotOf(Entity entity) const
{
    if (AnimationGraphComponent* graph = ComponentIn<AnimationGraphComponentManager>(m_scene, entity))
        return &graph->oneShot;
    SkeletalAnimationComponent* skeletal = Skeletal(entity);
    return skeletal != nullptr ? &skeletal->oneShot : nullptr;
}

fanim::PoseOverlay* SceneAnimation::OverlayOf(Entity entity) const
{
    // This choice goes by player, not by component: a graph component without a player passes the
    // question on to the skeletal player.
    if (fanim::AnimationGraphPlayer* graph = GraphPlayer(entity))
        return &graph->Overlay();
    fanim::AnimationPlayer* player = SkeletalPlayer(entity);
    return player != nullptr ? &player->Overlay() : nullptr;
}

RootMotionRuntime* SceneAnimation::RootMotionOf(Entity entity) const
{
    if (AnimationGraphComponent* graph = ComponentIn<AnimationGraphComponentManager>(m_scene, entity))
        return &graph->rootMotionState;
    SkeletalAnimationComponent* skeletal = Skeletal(entity);
    return skeletal != nullptr ? &skeletal->rootMotionState : nullptr;
}

void SceneAnimation::play(Entity entity) const
{
    SkeletalAnimationComponent* component = Skeletal(entity);
    if (component == nullptr || component->player == nullptr)
        return;
    // Hands over whatever the clip reference resolves to at this moment, so a setClip made earlier
    // in the same script is already taken into account.
    component->player->Play(component->clip.Get(), true);
}

void SceneAnimation::stop(Entity entity) const
{
    if (fanim::AnimationPlayer* player = SkeletalPlayer(entity))
        player->Stop();
}

void SceneAnimation::pause(Entity entity) const
{
    if (fanim::AnimationPlayer* player = SkeletalPlayer(entity))
        player->Pause();
}

void SceneAnimation::resume(Entity entity) const
{
    if (fanim::AnimationPlayer* player = SkeletalPlayer(entity))
        player->Resume();
}

bool SceneAnimation::isPlaying(Entity entity) const
{
    fanim::AnimationPlayer* player = SkeletalPlayer(entity);
    // Paused and stopped both read as false, and so does an entity without a player. One-shots are
    // not considered; isPlayingOneShot answers for those.
    return player != nullptr && player->State() == fanim::PlaybackState::Playing;
}

float SceneAnimation::time(Entity entity) const
{
    fanim::AnimationPlayer* player = SkeletalPlayer(entity);
    // A missing player reads as 0, the same as a clip at its start; isPlaying helps to tell them
    // apart.
    return player != nullptr ? player->CurrentTime() : 0.0f;
}

void SceneAnimation::setTime(Entity entity, float seconds) const
{
    // Only the time is set here. When a script does this after the scene update, the pose is
    // brought up to date in PostUpdate.
    if (fanim::AnimationPlayer* player = SkeletalPlayer(entity))
        player->SetCurrentTime(seconds);
}

void SceneAnimation::setClip(Entity entity, Guid resourceId, float blendSeconds) const
{
    // The blend time is stored on the component before the clip changes, so it is in place for
    // whoever notices the new clip. The shorter overload leaves this field untouched and so goes
    // with the value already there.
    if (SkeletalAnimationComponent* component = Skeletal(entity))
        component->clipBlendSeconds = NotNegative(blendSeconds);
    setClip(entity, resourceId);
}

void SceneAnimation::setClip(Entity entity, Guid resourceId) const
{
    SkeletalAnimationComponent* component = Skeletal(entity);
    if (component == nullptr)
        return;
    // The identifier is stored even when no resource manager is current; the reference is then
    // merely not bound here. The player is not touched, so the switch is left to whoever reads the
    // component's clip.
    component->clip.SetGuid(resourceId);
    if (foundation::resource::ResourceManager* resources = fscript::CurrentScriptResources())
        component->clip.Bind(*resources);
}

// Works on a local reference and changes no entity. A result of 0 may mean a nil identifier, no
// current resource manager or a clip that did not resolve, so it does not prove that the clip is
// empty.
float SceneAnimation::clipLength(Guid clip) const
{
    foundation::resource::ResourceManager* resources = fscript::CurrentScriptResources();
    if (resources == nullptr || clip.IsNil())
        return 0.0f;
    foundation::resource::Ref<fanim::AnimationClip> reference(clip);
    reference.Bind(*resources);
    fanim::AnimationClip const* resolved = reference.Get();
    return resolved != nullptr ? resolved->duration : 0.0f;
}

void SceneAnimation::playOneShot(Entity entity, Guid clip) const
{
    // Normal speed, a blend of 0.2 on each side and a loops value of 0.
    playOneShot(entity, clip, 1.0f, 0.2f, 0.2f, 0);
}

void SceneAnimation::playOneShot(Entity entity, Guid clip, float speed, float blendIn, float blendOut,
                                 int loops) const
{
    OneShotRuntime* record = OneShotOf(entity);
    foundation::resource::ResourceManager* resources = fscript::CurrentScriptResources();
    // All refusals come before the first write, so a call that is turned down leaves an earlier
    // request as it was.
    if (record == nullptr || clip.IsNil() || resources == nullptr)
        return;
    record->clip.SetGuid(clip);
    record->clip.Bind(*resources);
    // Only the blends are clamped; speed and loops go through as given. Blends of -1 and 0.3 are
    // stored as 0 and 0.3.
    record->settings = {speed, NotNegative(blendIn), NotNegative(blendOut), loops};
    // Nothing starts here: the flag marks the record as a request to be picked up later. A second
    // call before that overwrites the first, so only the last request survives.
    record->pending = true;
}

void SceneAnimation::stopOneShot(Entity entity) const
{
    stopOneShot(entity, 0.2f);
}

void SceneAnimation::stopOneShot(Entity entity, float blendOut) const
{
    OneShotRuntime* record = OneShotOf(entity);
    if (record == nullptr)
        return;
    // Two states have to be ended: a request not yet picked up is cancelled by clearing the flag,
    // and a one-shot already running is blended out through the overlay. Without the first, a play
    // followed at once by a stop would still start.
    record->pending = false;
    if (fanim::PoseOverlay* overlay = OverlayOf(entity))
        overlay->StopOneShot(NotNegative(blendOut));
}

bool SceneAnimation::isPlayingOneShot(Entity entity) const
{
    OneShotRuntime* record = OneShotOf(entity);
    if (record == nullptr)
        return false;
    // A waiting request counts as playing, so a script that asks right after playOneShot gets true
    // although the overlay has not begun.
    if (record->pending)
        return true;
    fanim::PoseOverlay* overlay = OverlayOf(entity);
    return overlay != nullptr && overlay->IsPlayingOneShot();
}

// This and the three setters below reach graph players only; an entity animated by a skeletal
// component alone ignores them without any report.
void SceneAnimation::setFloat(Entity entity, Text name, float value) const
{
    if (fanim::AnimationGraphPlayer* player = GraphPlayer(entity))
        player->SetFloat(name.View(), value);
}

void SceneAnimation::setInt(Entity entity, Text name, int value) const
{
    if (fanim::AnimationGraphPlayer* player = GraphPlayer(entity))
        player->SetInt(name.View(), value);
}

void SceneAnimation::setBool(Entity entity, Text name, bool value) const
{
    if (fanim::AnimationGraphPlayer* player = GraphPlayer(entity))
        player->SetBool(name.View(), value);
}

void SceneAnimation::setTrigger(Entity entity, Text name) const
{
    if (fanim::AnimationGraphPlayer* player = GraphPlayer(entity))
        player->SetTrigger(name.View());
}

// The IK calls pass scene and entity to free functions instead of picking one manager here,
// because three different IK components may be the one concerned.
void SceneAnimation::setIkTarget(Entity entity, core::Float3 worldPosition) const
{
    if (scene::Scene* scene = m_scene.Get())
        SetIkTarget(*scene, entity.Handle(), worldPosition);
}

bool SceneAnimation::ikReached(Entity entity) const
{
    scene::Scene* scene = m_scene.Get();
    return scene != nullptr && IkReached(*scene, entity.Handle());
}

float SceneAnimation::ikError(Entity entity) const
{
    scene::Scene* scene = m_scene.Get();
    // With the scene gone this gives 0 while ikReached gives false, so an error of 0 alone does
    // not mean that the target was reached.
    return scene != nullptr ? IkError(*scene, entity.Handle()) : 0.0f;
}

core::Float3 SceneAnimation::rootMotionTranslation(Entity entity) const
{
    RootMotionRuntime* motion = RootMotionOf(entity);
    // Reading does not reset the stored motion, so asking twice in a row gives the same value. An
    // entity without an animator gives zero motion.
    return motion != nullptr ? motion->translation : core::Float3{0.0f, 0.0f, 0.0f};
}

float SceneAnimation::rootMotionYaw(Entity entity) const
{
    RootMotionRuntime* motion = RootMotionOf(entity);
    return motion != nullptr ? motion->yaw : 0.0f;
}

void RttiRegisterValue_SceneAnimation()
{
    static bool const once = []
    {
        using Self = SceneAnimation;
        using E = fscript::Entity;
        using G = core::Guid;
        // Static so that the built data outlives this lambda. The casts on setClip, playOneShot
        // and stopOneShot pick one overload each, since the address of an overloaded method is
        // ambiguous on its own; a new overload needs its own entry.
        static core::TypeData data =
            core::TypeBuilder<SceneAnimation>("SceneAnimation", detail::kReflectionNamespace)
                .Method<&Self::play>("play", "entity")
                .Method<&Self::stop>("stop", "entity")
                .Method<&Self::pause>("pause", "entity")
                .Method<&Self::resume>("resume", "entity")
                .Method<&Self::isPlaying>("isPlaying", "entity")
                .Method<&Self::time>("time", "entity")
                .Method<&Self::setTime>("setTime", "entity", "seconds")
                .Method<static_cast<void (Self::*)(E, G) const>(&Self::setClip)>("setClip", "entity", "resourceId")
                .Method<static_cast<void (Self::*)(E, G, float) const>(&Self::setClip)>("setClip", "entity",
                                                                                     "resourceId", "blendSeconds")
                .Method<&Self::clipLength>("clipLength", "clip")
                .Method<static_cast<void (Self::*)(E, G) const>(&Self::playOneShot)>("playOneShot", "entity", "clip")
                .Method<static_cast<void (Self::*)(E, G, float, float, float, int) const>(&Self::playOneShot)>(
                    "playOneShot", "entity", "clip", "speed", "blendIn", "blendOut", "loops")
                .Method<static_cast<void (Self::*)(E) const>(&Self::stopOneShot)>("stopOneShot", "entity")
                .Method<static_cast<void (Self::*)(E, float) const>(&Self::stopOneShot)>("stopOneShot", "entity",
                                                                                      "blendOut")
                .Method<&Self::isPlayingOneShot>("isPlayingOneShot", "entity")
                .Method<&Self::setFloat>("setFloat", "entity", "name", "value")
                .Method<&Self::setInt>("setInt", "entity", "name", "value")
                .Method<&Self::setBool>("setBool", "entity", "name", "value")
                .Method<&Self::setTrigger>("setTrigger", "entity", "name")
                .Method<&Self::setIkTarget>("setIkTarget", "entity", "worldPosition")
                .Method<&Self::ikReached>("ikReached", "entity")
                .Method<&Self::ikError>("ikError", "entity")
                .Method<&Self::rootMotionTranslation>("rootMotionTranslation", "entity")
                .Method<&Self::rootMotionYaw>("rootMotionYaw", "entity")
                .Constructor<>()
                .Build();
        core::FillInternedRecord<SceneAnimation>(data.info);
        return true;
    }();
    (void)once;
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
    // Without a scene subsystem nobody reports scenes to this object, so the scene list stays
    // empty and the per-frame loops have nothing to walk.
    if (scenes == nullptr)
        return;
    // The observer is registered once for each of the two lifecycle stages it wants to hear of.
    scenes->RegisterObserver(this, scene::SceneLifecycleStage{1});
    scenes->RegisterObserver(this, scene::SceneLifecycleStage{2});
}

void AnimationSubsystem::OnShutdown()
{
    // The scene subsystem is looked up again rather than remembered from OnReady, so its absence
    // at this point is handled too.
    foundation::runtime::SubsystemManager* manager = Manager();
    engine::scene::SceneSubsystem* scenes =
        manager != nullptr ? manager->GetSubsystem<engine::scene::SceneSubsystem>() : nullptr;
    if (scenes != nullptr)
        scenes->UnregisterObserver(this);
}

void AnimationSubsystem::OnSystemsReady(scene::Scene& scene)
{
    // A plain pointer that owns nothing: it is valid only because OnDestroying takes it out again.
    // Duplicates are not checked, so a scene is expected to be reported once.
    m_scenes.PushBack(&scene);
}

void AnimationSubsystem::OnDestroying(scene::Scene& scene)
{
    for (core::usize i = 0; i < m_scenes.Size(); ++i)
    {
        if (m_scenes[i] != &scene)
            continue;
        m_scenes.RemoveAt(i);
        // Removal shifts the later entries, so the walk ends here instead of going on with a stale
        // index. A scene that was never listed changes nothing.
        return;
    }
}

// Runs in two stages. While no listener has been called, the member list is walked directly, so a
// frame without ends copies nothing. At the first scene with something to tell, the remaining
// scenes are copied and the walk goes on from the copy.
void AnimationSubsystem::TellOneShotsEnded()
{
    // Whether a list a listener may have changed still holds the item.
    auto const holds = [](auto const& list, auto const* item)
    {
        for (auto const* known : list)
            if (known == item)
                return true;
        return false;
    };
    // Compares addresses and never follows the pointer, so it can be asked about a scene that has
    // already been destroyed.
    auto tracked = [&](scene::Scene const* scene) { return holds(m_scenes, scene); };
    auto drain = [this](scene::Scene& scene)
    {
        // Cleared for each scene, otherwise the ends of one scene would be told again under the
        // next.
        m_pendingEnded.Clear();
        if (AnimationGraphComponentManager* graphs = scene.GetSystem<AnimationGraphComponentManager>())
            graphs->DrainEnded(m_pendingEnded);
        if (SkeletalAnimationComponentManager* skeletal = scene.GetSystem<SkeletalAnimationComponentManager>())
            skeletal->DrainEnded(m_pendingEnded);
        // Decided after draining on purpose of order: with no listeners the ends are still taken
        // from the managers and dropped, so they do not pile up and reach a listener that
        // registers later.
        return !m_pendingEnded.IsEmpty() && !m_listeners.IsEmpty();
    };
    auto tell = [&](scene::Scene* scene)
    {
        // From a copy: a listener that updates the subsystem again drains
        // and clears the member list.
        core::Array<OneShotEnded> const ends(m_pendingEnded);
        for (OneShotEnded const& ended : ends)
        {
            // A listener may have destroyed the scene: none of its later
            // ends are told.
            if (!tracked(scene))
                break;
            AnimationOneShotEnded const record{scene, ended.entity, ended.clip};
            // Told from a copy: a listener may register or unregister others
            // or itself. One gone before its turn is skipped; one registered
            // meanwhile hears the next end.
            core::Array<IAnimationListener*> const told(m_listeners);
            for (IAnimationListener* listener : told)
                if (holds(m_listeners, listener))
                    listener->OnOneShotEnded(record);
        }
    };
    // With scenes A, B and C and an end only in B: A drains to nothing, B is drained and C is
    // copied, B is told, then C is drained if it is still tracked, and the loop stops.
    for (core::usize i = 0; i < m_scenes.Size(); ++i)
    {
        scene::Scene* const scene = m_scenes[i];
        if (!drain(*scene))
            continue;
        // Listeners run from here on and may destroy scenes: the rest are
        // walked from a copy, each only while still tracked.
        core::Array<scene::Scene*> rest;
        for (core::usize j = i + 1; j < m_scenes.Size(); ++j)
            rest.PushBack(m_scenes[j]);
        tell(scene);
        // The tracked test has to come first, because drain follows the pointer.
        for (scene::Scene* later : rest)
            if (tracked(later) && drain(*later))
                tell(later);
        // The copy has covered all later scenes, and the listeners may have changed the list, so
        // the index no longer means anything.
        break;
    }
    m_pendingEnded.Clear();
}

void AnimationSubsystem::Update(float dt)
{
    (void)dt;
    // Comes before the render lookup, so ends are told even without a renderer. It also comes
    // before the loop below, because listeners may change the scene list and would otherwise
    // disturb that walk.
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
        // Scenes without any IK component are skipped before the renderer is asked for their debug
        // scene. One component of any of the three kinds is enough to go on.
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
    // Needs no renderer, unlike the debug drawing in Update, and covers scenes with either kind of
    // animator; a missing manager is passed over.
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
    // Keeps each listener in the list at most once, so it hears an end once and a single
    // UnregisterListener removes it completely.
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
        // Ends the search at once, since registration allows no second entry. Null or an unknown
        // pointer matches nothing and leaves the list alone. During a telling this also takes
        // effect immediately, because each listener is looked up here before its turn.
        m_listeners.RemoveAt(i);
        return;
    }
}

} // namespace engine::animation
