/*
 * Connects the audio engine to scenes, runs and the subsystem's life cycle. A scene whose systems
 * are ready is put in a list and its audio system gets the engine pointer and a resolver, which
 * turns a run into an engine run group on first use. Focus, pause and stop notices then mute,
 * pause or end that group. Update frees the groups whose fade is over, hands listener poses of
 * audible scenes to the engine's slots and then advances the engine. The engine lives from OnInit
 * to OnShutdown; outside that span calls do nothing or return an empty value.
 */
#include "Engine/Audio/AudioSubsystem.h"

#include "Engine/Audio/AudioReflection.h"
#include "Engine/Render/CameraComponent.h"
#include "Engine/Scene/SceneSubsystem.h"
#include "Foundation/Profiler/ScopedProfile.h"
#include "Foundation/Run/RunManager.h"
#include "Foundation/Runtime/SubsystemManager.h"
#include "Foundation/Scene/Scene.h"

namespace engine::audio
{

namespace fscene = foundation::scene;
namespace frun = foundation::run;
using foundation::audio::AudioEngine;

namespace
{

constexpr float kRunEndFadeSeconds = 0.1f;
// Added to the fade before a group is destroyed: a 0.1 s fade keeps the group for 0.15 s, which is
// three updates at a dt of 0.05.
constexpr float kRunGroupLingerSeconds = 0.05f;
// Frame times summed in float fall short of their decimal total by a few
// ulps; a group whose time is up to this slack has had its time.
constexpr float kEndedRunSlackSeconds = 1e-5f;

} // namespace

// Takes the first camera owner that still resolves to a component. On false the pose is left as
// the caller passed it.
bool CameraListenerPose(fscene::Scene& scene, ListenerPose& pose)
{
    auto* cameras = scene.GetSystem<engine::render::CameraComponentManager>();
    if (cameras == nullptr)
        return false;
    core::Span<fscene::EntityHandle const> const owners = cameras->OwnerHandles();
    for (core::u32 i = 0; i < owners.Size(); ++i)
    {
        if (cameras->GetAt(i, owners[i]) == nullptr)
            continue;
        pose = PoseFromWorldMatrix(scene.GetWorldMatrix(owners[i]));
        return true;
    }
    return false;
}

AudioSubsystem::AudioSubsystem(foundation::audio::AudioEngineSettings const& settings) : m_settings(settings) {}

// Tracked systems may be gone by now: only the engine is ours to free.
AudioSubsystem::~AudioSubsystem()
{
    m_engine.Reset();
}

void AudioSubsystem::OnRegister(foundation::runtime::SubsystemManager* manager)
{
    Subsystem::OnRegister(manager);
    // The binding is filled before it is registered, so whoever finds the service finds a
    // subsystem in it.
    m_binding.subsystem = this;
    if (manager != nullptr)
        manager->RegisterService<AudioScriptBinding>(m_binding);
}

void AudioSubsystem::OnUnregister()
{
    if (Manager() != nullptr)
        Manager()->UnregisterService<AudioScriptBinding>();
    Subsystem::OnUnregister();
}

void AudioSubsystem::OnInit()
{
    core::IAllocator& allocator = core::DefaultAllocator();
    m_engine = core::MakeUnique<AudioEngine>(allocator, allocator, m_settings);
    // Scenes that became ready before this point were given a null engine by OnSystemsReady; they
    // get the real one here.
    for (SceneEntry const& entry : m_scenes)
        entry.system->SetEngine(m_engine.Get());
    RegisterAudioComponentReflection();
}

void AudioSubsystem::OnReady()
{
    foundation::runtime::SubsystemManager* manager = Manager();
    if (manager == nullptr)
        return;
    if (auto* scenes = manager->GetSubsystem<engine::scene::SceneSubsystem>())
    {
        scenes->RegisterObserver(this, fscene::SceneLifecycleStage{1});
        scenes->RegisterObserver(this, fscene::SceneLifecycleStage{2});
        m_observing = true;
    }
    m_runManager = manager->RunManager();
    if (m_runManager == nullptr)
        return;
    m_runManager->Subscribe(*this);
    // Subscribing reports later changes, so the focus that exists already is read once by hand. Id
    // 0 stands for no focused run, and then no group is muted.
    frun::IRun* focused = m_runManager->Focused();
    m_focusedRun = focused != nullptr ? focused->Id() : 0;
    ApplyRunAudibility();
}

// The order matters: notices are cut off first so that no new scene or run arrives, then the
// systems let go of the engine, and the engine is freed last.
void AudioSubsystem::OnShutdown()
{
    if (m_observing && Manager() != nullptr)
        if (auto* scenes = Manager()->GetSubsystem<engine::scene::SceneSubsystem>())
            scenes->UnregisterObserver(this);
    m_observing = false;
    if (m_runManager != nullptr)
        m_runManager->Unsubscribe(*this);
    m_runManager = nullptr;
    // A scene stopped after this point must not reach the freed engine or
    // ask this subsystem for a run group. No destroy notice comes any more,
    // so the entries are dropped with the wiring.
    DetachSystems();
    m_scenes.Clear();
    m_engine.Reset();
}

void AudioSubsystem::DetachSystems()
{
    for (SceneEntry const& entry : m_scenes)
    {
        entry.system->SetEngine(nullptr);
        // The resolver holds a bare pointer to this subsystem, so it has to be cleared as well as
        // the engine.
        entry.system->SetRunGroupResolver({});
    }
}

void AudioSubsystem::OnEnterBackground()
{
    if (m_engine)
        m_engine->Suspend();
}

void AudioSubsystem::OnEnterForeground()
{
    if (m_engine)
        m_engine->Resume();
}

// A scene without an audio system is not tracked. The engine may still be null here, in which case
// OnInit supplies it later.
void AudioSubsystem::OnSystemsReady(fscene::Scene& scene)
{
    AudioSceneSystem* system = scene.GetSystem<AudioSceneSystem>();
    if (system == nullptr)
        return;
    system->SetEngine(m_engine.Get());
    system->SetRunGroupResolver([this](frun::IRun* run) { return RunGroupFor(run); });
    m_scenes.PushBack(SceneEntry{&scene, system});
}

// Entries hold bare pointers, and Update reads through them each frame, so the entry must go
// before the scene does.
void AudioSubsystem::OnDestroying(fscene::Scene& scene)
{
    for (core::usize i = 0; i < m_scenes.Size(); ++i)
        if (m_scenes[i].scene == &scene)
        {
            m_scenes.RemoveAt(i);
            return;
        }
}

// Fills the listener slots from 0 in scene order; next is both the number filled and the next free
// slot. With 4 slots and two audible scenes giving 1 and 2 poses, slots 0 to 2 are set and slot 3
// is disabled. When slots run out, later scenes get none.
void AudioSubsystem::Update(float dt)
{
    if (!m_engine)
        return;
    foundation::profiler::ScopedProfile const scope("Audio.Engine");
    ReapEndedRuns(dt);
    core::u32 const count = m_engine->ListenerCount();
    core::u32 next = 0;
    for (SceneEntry const& entry : m_scenes)
    {
        if (next >= count)
            break;
        // A scene of a muted run lends no listener, or the focused run would be heard from a place
        // in another run's world.
        if (!entry.system->Started() || !IsRunAudible(entry.scene->Run()))
            continue;
        for (ListenerPose const& pose : entry.system->ListenerPoses())
        {
            if (next >= count)
                break;
            m_engine->SetListenerTransformIndexed(next, pose.position, pose.forward, pose.up, pose.velocity);
            m_engine->SetListenerEnabled(next, true);
            ++next;
        }
    }
    // No scene gave a pose, so the first camera found in an audible scene serves as the listener,
    // with zero velocity.
    if (next == 0 && count > 0)
    {
        for (SceneEntry const& entry : m_scenes)
        {
            if (!entry.system->Started() || !IsRunAudible(entry.scene->Run()))
                continue;
            ListenerPose pose;
            if (CameraListenerPose(*entry.scene, pose))
            {
                m_engine->SetListenerTransformIndexed(0, pose.position, pose.forward, pose.up, core::Float3{});
                m_engine->SetListenerEnabled(0, true);
                break;
            }
        }
        // Set even when no camera was found: slot 0 then keeps its last transform and enabled
        // state, and disabling starts at slot 1.
        next = 1;
    }
    for (core::u32 index = next; index < count; ++index)
        m_engine->SetListenerEnabled(index, false);
    // Comes last so that the engine's step works with this frame's listeners.
    m_engine->Update(dt);
}

// The exact opposite of IsRunAudible for the same id; change both together. With run 7 focused,
// run 9 is muted and run 7 is not; with focus 0 or m_hearAllRuns set, neither is.
bool AudioSubsystem::MutedRun(core::u64 runId) const
{
    return !m_hearAllRuns && m_focusedRun != 0 && m_focusedRun != runId;
}

// Finds the run's group or makes one, so a run that asks for no sound costs no group. A result of
// 0 means there is no group.
core::u64 AudioSubsystem::RunGroupFor(frun::IRun* run)
{
    if (run == nullptr || !m_engine)
        return 0;
    core::u64 const id = run->Id();
    for (RunEntry const& entry : m_runs)
        if (entry.runId == id && entry.runGroup != 0)
            return entry.runGroup;
    core::u64 const group = m_engine->CreateRunGroup();
    // A failed engine hands out 0: leave no entry, so the next use asks again.
    if (group == 0)
        return 0;
    m_runs.PushBack(RunEntry{id, group});
    // Notices that came before the group existed had nothing to act on, so the present state is
    // applied here. A run paused before its first sound starts with a paused group.
    m_engine->SetRunGroupMuted(group, MutedRun(id));
    m_engine->SetRunGroupPaused(group, run->State() == frun::RunState::Paused);
    return group;
}

// Unlike RunGroupFor, the lookups create nothing.
core::u64 AudioSubsystem::FindRunGroup(frun::IRun const* run) const
{
    return run != nullptr ? FindRunGroup(run->Id()) : 0;
}

core::u64 AudioSubsystem::FindRunGroup(core::u64 runId) const
{
    for (RunEntry const& entry : m_runs)
        if (entry.runId == runId && entry.runGroup != 0)
            return entry.runGroup;
    return 0;
}

// A scene that belongs to no run counts as audible whatever the focus.
bool AudioSubsystem::IsRunAudible(frun::IRun const* run) const
{
    return run == nullptr || IsRunAudible(run->Id());
}

bool AudioSubsystem::IsRunAudible(core::u64 runId) const
{
    return m_hearAllRuns || m_focusedRun == 0 || m_focusedRun == runId;
}

void AudioSubsystem::SetHearAllRuns(bool hearAll)
{
    m_hearAllRuns = hearAll;
    ApplyRunAudibility();
}

// Rewrites the mute state of each known group, so it can be called after any change of focus or of
// m_hearAllRuns. Groups made later read both in RunGroupFor.
void AudioSubsystem::ApplyRunAudibility()
{
    if (!m_engine)
        return;
    for (RunEntry const& entry : m_runs)
        m_engine->SetRunGroupMuted(entry.runGroup, MutedRun(entry.runId));
}

void AudioSubsystem::OnFocusChanged(frun::IRun* run)
{
    m_focusedRun = run != nullptr ? run->Id() : 0;
    ApplyRunAudibility();
}

// A run without a group needs nothing here, since RunGroupFor reads the run's state when it makes
// one.
void AudioSubsystem::OnRunPaused(frun::IRun& run, bool paused)
{
    core::u64 const group = FindRunGroup(run.Id());
    if (group != 0 && m_engine)
        m_engine->SetRunGroupPaused(group, paused);
}

void AudioSubsystem::OnRunStopping(frun::IRun& run)
{
    EndRunGroup(run.Id(), kRunEndFadeSeconds);
}

// Does nothing if OnRunStopping has already ended the group. It still ends one when no stop notice
// came, or when a group was made after that notice.
void AudioSubsystem::OnRunDestroyed(frun::IRun& run)
{
    EndRunGroup(run.Id(), kRunEndFadeSeconds);
}

// The group leaves m_runs at once, so lookups no longer find it, but it is destroyed later by
// ReapEndedRuns to give the fade time to play.
void AudioSubsystem::EndRunGroup(core::u64 runId, float fadeSeconds)
{
    for (core::usize i = 0; i < m_runs.Size(); ++i)
    {
        if (m_runs[i].runId != runId)
            continue;
        if (m_engine)
        {
            m_engine->StopRunGroup(m_runs[i].runGroup, fadeSeconds);
            m_endingRuns.PushBack(EndingRun{m_runs[i].runGroup, fadeSeconds + kRunGroupLingerSeconds});
        }
        m_runs.RemoveAt(i);
        return;
    }
}

void AudioSubsystem::ReapEndedRuns(float dt)
{
    // Walks from the back so that RemoveAt shifts just the entries already visited. The test
    // before the decrement ends the loop at 0 without wrapping the unsigned index.
    for (core::usize i = m_endingRuns.Size(); i-- > 0;)
    {
        m_endingRuns[i].secondsLeft -= dt;
        if (m_endingRuns[i].secondsLeft > kEndedRunSlackSeconds)
            continue;
        if (m_engine)
            m_engine->DestroyRunGroup(m_endingRuns[i].runGroup);
        m_endingRuns.RemoveAt(i);
    }
}

void AudioSubsystem::Stop(VoiceHandle voice)
{
    if (m_engine)
        m_engine->Stop(voice);
}

bool AudioSubsystem::IsPlaying(VoiceHandle voice) const
{
    return m_engine && m_engine->IsPlaying(voice);
}

void AudioSubsystem::SetBusVolume(AudioBus bus, float volume)
{
    if (m_engine)
        m_engine->SetBusVolume(bus, volume);
}

// Without an engine this reads 0, the same as a bus turned fully down.
float AudioSubsystem::BusVolume(AudioBus bus) const
{
    return m_engine ? m_engine->BusVolume(bus) : 0.0f;
}

// Without an engine the caller gets a default handle.
VoiceHandle AudioSubsystem::PlayMusic(core::RefPtr<foundation::audio::AudioClip> const& clip, float fadeSeconds,
                                      float volume, core::u64 runGroup)
{
    return m_engine ? m_engine->PlayMusic(clip, fadeSeconds, volume, runGroup) : VoiceHandle{};
}

void AudioSubsystem::StopMusic(float fadeSeconds, core::u64 runGroup)
{
    if (m_engine)
        m_engine->StopMusic(fadeSeconds, runGroup);
}

} // namespace engine::audio
