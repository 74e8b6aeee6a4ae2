/*
 * Keeps the records of run groups and scene groups and hangs their sound groups into the miniaudio
 * node graph. A voice plays into its scene's group, that into the run's group and that into the
 * shared bus, so a gain or pause set at one level reaches what hangs below it. Groups are built on
 * first use and take over their owner's current state; later changes are pushed to the groups that
 * exist. Pausing fades first and notes an end frame, at which HaltFadedSounds stops the groups.
 * Teardown starts at the voices and ends at the run.
 */
#include "Foundation/Audio/Detail/AudioEngineState.h"

#include <cmath>

namespace foundation::audio
{

namespace
{

// The comparison is also false for NaN, so both -0.5 and NaN give 0. Values above 1 pass
// unchanged.
float NonNegativeGain(float value) noexcept
{
    return value > 0.0f ? value : 0.0f;
}

// The result always indexes the fixed bus arrays, because a value outside the enum's range is
// routed to Effects.
usize RoutedBus(AudioBus bus) noexcept
{
    auto const index = static_cast<usize>(bus);
    return index < kFixedBusCount ? index : static_cast<usize>(AudioBus::Effects);
}

// Id 0 stands for "no group" and is answered without a lookup. The maps hold pointers to
// separately allocated records, so a record stays where it is when its map grows.
template <class T>
T* FindRecord(core::HashMap<u64, T*> const& map, u64 id)
{
    if (id == 0)
        return nullptr;
    T* const* const found = map.Find(id);
    return found != nullptr ? *found : nullptr;
}

// Has the signature that ReleaseVoicesWhere takes as a function pointer. Id 0 would match every
// voice outside a run, so callers look up the record first.
bool InRun(VoiceSlot const& slot, u64 id)
{
    return slot.runGroup == id;
}

bool InScene(VoiceSlot const& slot, u64 id)
{
    return slot.sceneGroup == id;
}

} // namespace

// Null means that no gain or mute was ever set for this name; callers read that as gain 1 and not
// muted.
RunGroupData::NamedGain const* RunGroupData::FindNamed(core::StringView name) const
{
    for (NamedGain const& entry : namedGains)
        if (entry.name.View() == name)
            return &entry;
    return nullptr;
}

// The reference points into namedGains, so use it before another name is added.
RunGroupData::NamedGain& RunGroupData::EnsureNamed(core::StringView name)
{
    for (NamedGain& entry : namedGains)
        if (entry.name.View() == name)
            return entry;
    NamedGain& added = namedGains.EmplaceBack();
    added.name = core::String(name);
    return added;
}

RunGroupData* AudioEngine::Impl::FindRun(u64 id)
{
    return FindRecord(runGroups, id);
}

RunGroupData const* AudioEngine::Impl::FindRun(u64 id) const
{
    return FindRecord(runGroups, id);
}

SceneGroupData* AudioEngine::Impl::FindScene(u64 id)
{
    return FindRecord(sceneGroups, id);
}

SceneGroupData const* AudioEngine::Impl::FindScene(u64 id) const
{
    return FindRecord(sceneGroups, id);
}

// Bus 0 acts as the run's master and scales everything the run plays. With master 0.5, run volume
// 0.8 and muteGain 1 the result is 0.4.
float AudioEngine::Impl::RunVoiceGain(RunGroupData const& run) const
{
    float const master = run.busMuted[0] ? 0.0f : run.busVolume[0];
    return master * run.volume * run.muteGain;
}

float AudioEngine::Impl::RunGroupGain(RunGroupData const& run, usize bus) const
{
    // Bus 0 is already a factor of RunVoiceGain. Multiplying it in again would square it, turning
    // a master of 0.5 into 0.25.
    if (bus == 0)
        return RunVoiceGain(run);
    return RunVoiceGain(run) * (run.busMuted[bus] ? 0.0f : run.busVolume[bus]);
}

// A run's child group hangs directly on its custom bus and not on the run's child of the parent
// bus. The run's gains for all ancestors are therefore folded into one number here. With 0.5 on
// the bus, 0.8 on its parent, 0.5 on the fixed bus above and a run gain of 1, the child gets 0.2.
float AudioEngine::Impl::RunCustomGain(RunGroupData const& run, core::i32 index) const
{
    float gain = 1.0f;
    core::i32 at = index;
    core::i32 top = index;
    // A chain without repeats visits each bus at most once, so the step limit matters only for a
    // parent loop, which it ends. A negative parent index marks the top of the chain.
    for (usize step = 0; step <= customBuses.Size() && at >= 0 && static_cast<usize>(at) < customBuses.Size(); ++step)
    {
        CustomBusData const& bus = *customBuses[static_cast<usize>(at)];
        if (RunGroupData::NamedGain const* named = run.FindNamed(bus.name.View()))
            gain *= named->muted ? 0.0f : named->gain;
        top = at;
        at = bus.parentIndex;
    }
    // An index outside the array never entered the loop and leaves top invalid; the result is then
    // RunVoiceGain alone.
    if (top >= 0 && static_cast<usize>(top) < customBuses.Size())
    {
        usize const fixed = customBuses[static_cast<usize>(top)]->parentBus;
        // Fixed bus 0 is left out because RunVoiceGain below already contains it.
        if (fixed != 0 && fixed < kFixedBusCount)
            gain *= run.busMuted[fixed] ? 0.0f : run.busVolume[fixed];
    }
    return gain * RunVoiceGain(run);
}

// Recomputes every existing group of the run, since one change to the master or to a parent bus
// can alter many of them. Groups built later get their gain in RunParentFor or CustomRunChild.
// Call it after each change to a volume or bus mute.
void AudioEngine::Impl::ApplyRunGains(u64 id, RunGroupData& run)
{
    for (usize bus = 0; bus < kFixedBusCount; ++bus)
        if (run.groupCreated[bus])
            ma_sound_group_set_volume(&run.groups[bus], RunGroupGain(run, bus));
    for (usize index = 0; index < customBuses.Size(); ++index)
        if (ma_sound_group* const* child = customBuses[index]->runChildren.Find(id))
            ma_sound_group_set_volume(*child, RunCustomGain(run, static_cast<core::i32>(index)));
}

// Returns the frame at which a pausing group has to be stopped, or kNoFadeEnd when nothing is left
// to halt. A sound group is a ma_sound in miniaudio, so FadeOut and the sound setters accept it.
u64 AudioEngine::Impl::SetGroupPaused(ma_sound_group* group, bool paused)
{
    if (paused)
        return FadeOut(group, FadeMilliseconds());
    // The all-ones time means that no stop is scheduled.
    ma_sound_set_stop_time_in_pcm_frames(group, ~ma_uint64(0));
    // The pause left the group's fader at 0, so starting the group without this fade would leave
    // it silent.
    ma_sound_set_fade_in_milliseconds(group, 0.0f, 1.0f, FadeMilliseconds());
    ma_sound_group_start(group);
    // Storing this over the old end cancels a pending halt. Otherwise a group resumed during its
    // pause fade would still be stopped when that fade ran out.
    return kNoFadeEnd;
}

// The group gets its own allocation because the node graph links nodes by address and the maps may
// move their entries. The caller owns the result and gives it back through FreeChildGroup. The
// flag leaves out pitch shifting, which groups do not use here.
ma_sound_group* AudioEngine::Impl::MakeChildGroup(ma_sound_group* parent)
{
    auto* const group = static_cast<ma_sound_group*>(allocator.Allocate(sizeof(ma_sound_group), alignof(ma_sound_group)));
    if (group == nullptr)
        return nullptr;
    if (ma_sound_group_init(&engine, MA_SOUND_FLAG_NO_PITCH, parent, group) != MA_SUCCESS)
    {
        // A group that failed to initialise is not in the graph, so only its memory is returned.
        allocator.Free(group);
        return nullptr;
    }
    return group;
}

// An id without an entry is ignored, which lets the teardown methods sweep all custom buses
// without asking which of them the run or scene used.
void AudioEngine::Impl::FreeChildGroup(core::HashMap<u64, ma_sound_group*>& map, u64 id)
{
    ma_sound_group* const* const found = map.Find(id);
    if (found == nullptr)
        return;
    // Copy the pointer before Remove, because found points into the map's own storage.
    ma_sound_group* const group = *found;
    map.Remove(id);
    // Uninit detaches the group from the graph, so it has to come before the memory is freed.
    ma_sound_group_uninit(group);
    allocator.Free(group);
}

// Finds or builds the run's group on one fixed bus. An unknown run, or a group that can't be
// built, falls back to the shared bus group, and null is left only when that bus has no group
// either. The bus must be a valid index, as RoutedBus gives.
ma_sound_group* AudioEngine::Impl::RunParentFor(u64 id, usize bus)
{
    if (RunGroupData* const run = FindRun(id))
    {
        if (!run->groupCreated[bus] && buses[bus].created &&
            ma_sound_group_init(&engine, MA_SOUND_FLAG_NO_PITCH, &buses[bus].group, &run->groups[bus]) == MA_SUCCESS)
        {
            // This flag is what later permits volume changes, pausing and uninit, so it is set
            // only after a successful init.
            run->groupCreated[bus] = true;
            // Earlier volume and pause calls reached only the groups that existed then, so a new
            // group has to catch up. It stops without a fade because nothing has been heard from
            // it yet.
            ma_sound_group_set_volume(&run->groups[bus], RunGroupGain(*run, bus));
            if (run->paused)
                ma_sound_group_stop(&run->groups[bus]);
        }
        if (run->groupCreated[bus])
            return &run->groups[bus];
    }
    return buses[bus].created ? &buses[bus].group : nullptr;
}

// A known scene decides the run through its own runGroup; the run argument counts only when there
// is no such scene or its run yields no parent.
ma_sound_group* AudioEngine::Impl::GroupFor(u64 sceneId, u64 run, AudioBus requested)
{
    usize const bus = RoutedBus(requested);
    if (SceneGroupData* const scene = FindScene(sceneId))
    {
        if (scene->groupCreated[bus])
            return &scene->groups[bus];
        if (ma_sound_group* const parent = RunParentFor(scene->runGroup, bus))
        {
            if (ma_sound_group_init(&engine, MA_SOUND_FLAG_NO_PITCH, parent, &scene->groups[bus]) == MA_SUCCESS)
            {
                scene->groupCreated[bus] = true;
                if (scene->paused)
                    ma_sound_group_stop(&scene->groups[bus]);
                return &scene->groups[bus];
            }
            // Without a scene group the voice still plays, one level higher in the chain.
            return parent;
        }
    }
    return RunParentFor(run, bus);
}

// The index must be valid; it is not checked. Null is returned only when the bus itself has no
// group, while an unknown run or a failed allocation yields the bus's own group.
ma_sound_group* AudioEngine::Impl::CustomRunChild(u64 id, core::i32 index)
{
    CustomBusData& bus = *customBuses[static_cast<usize>(index)];
    if (!bus.groupCreated)
        return nullptr;
    RunGroupData* const run = FindRun(id);
    if (run == nullptr)
        return &bus.group;
    if (ma_sound_group* const* found = bus.runChildren.Find(id))
        return *found;
    ma_sound_group* const child = MakeChildGroup(&bus.group);
    if (child == nullptr)
        return &bus.group;
    // This one gain covers the bus, its ancestors and the run, so no other group has to apply the
    // run's share.
    ma_sound_group_set_volume(child, RunCustomGain(*run, index));
    if (run->paused)
        ma_sound_group_stop(child);
    bus.runChildren.InsertOrAssign(id, child);
    return child;
}

// Works like GroupFor for a custom bus: the scene's child sits below the run's child, and the
// nearest existing level is returned when one can't be built. The index must be valid here too.
ma_sound_group* AudioEngine::Impl::CustomGroupFor(u64 sceneId, u64 run, core::i32 index)
{
    CustomBusData& bus = *customBuses[static_cast<usize>(index)];
    if (!bus.groupCreated)
        return nullptr;
    SceneGroupData* const scene = FindScene(sceneId);
    ma_sound_group* const parent = CustomRunChild(scene != nullptr ? scene->runGroup : run, index);
    if (scene == nullptr || parent == nullptr)
        return parent;
    if (ma_sound_group* const* found = bus.sceneChildren.Find(sceneId))
        return *found;
    ma_sound_group* const child = MakeChildGroup(parent);
    if (child == nullptr)
        return parent;
    if (scene->paused)
        ma_sound_group_stop(child);
    bus.sceneChildren.InsertOrAssign(sceneId, child);
    return child;
}

// Reverb output gets a group of its own beside the scene's Effects group. That group feeds the
// insert reverb, so sending the reverb's output back into it would close a loop. Being a scene
// group, it also lets a scene pause hold the reverb tail.
ma_node* AudioEngine::Impl::SceneWetNode(SceneGroupData& scene)
{
    constexpr usize kEffects = static_cast<usize>(AudioBus::Effects);
    if (scene.wetGroupCreated)
        return &scene.wetGroup;
    ma_sound_group* const parent = RunParentFor(scene.runGroup, kEffects);
    if (parent == nullptr)
        return nullptr;
    // On failure the reverb plays straight into the parent, and the next call tries again because
    // the flag stays unset.
    if (ma_sound_group_init(&engine, MA_SOUND_FLAG_NO_PITCH, parent, &scene.wetGroup) != MA_SUCCESS)
        return parent;
    scene.wetGroupCreated = true;
    if (scene.paused)
        ma_sound_group_stop(&scene.wetGroup);
    return &scene.wetGroup;
}

// One reverb serves all sending voices of the scene and is built when the first of them asks.
// Later calls return the same node.
ma_node* AudioEngine::Impl::EnsureSceneSendReverb(u64 id)
{
    SceneGroupData* const scene = FindScene(id);
    if (scene == nullptr)
        return nullptr;
    if (scene->sendReverb == nullptr)
    {
        scene->sendReverb = CreateReverbNode(allocator, engine, AudioReverbParams{0.6f, 0.4f, 1.0f, 0.0f});
        if (scene->sendReverb != nullptr)
            if (ma_node* const wet = SceneWetNode(*scene))
                ma_node_attach_output_bus(&scene->sendReverb->base, 0, wet, 0);
    }
    return scene->sendReverb != nullptr ? &scene->sendReverb->base : nullptr;
}

// Cuts the voices at once, without a fade, so that none is still attached when its group is
// uninitialised. Slots are cleared in place, so releasing inside the loop does not disturb it.
void AudioEngine::Impl::ReleaseVoicesWhere(bool (*matches)(VoiceSlot const&, u64), u64 id)
{
    for (VoiceSlot& slot : slots)
        if (slot.state != VoiceState::Free && matches(slot, id))
            ReleaseSlot(slot);
}

namespace
{

// The visitor is not called at all for a run that has no groups yet, so callers set their results
// beforehand.
template <typename Visit>
void ForEachRunGroup(AudioEngine::Impl& impl, u64 id, RunGroupData& run, Visit visit)
{
    for (usize bus = 0; bus < kFixedBusCount; ++bus)
        if (run.groupCreated[bus])
            visit(&run.groups[bus]);
    for (CustomBusData* bus : impl.customBuses)
        if (ma_sound_group* const* child = bus->runChildren.Find(id))
            visit(*child);
}

template <typename Visit>
void ForEachSceneGroup(AudioEngine::Impl& impl, u64 id, SceneGroupData& scene, Visit visit)
{
    for (usize bus = 0; bus < kFixedBusCount; ++bus)
        if (scene.groupCreated[bus])
            visit(&scene.groups[bus]);
    // The wet group is part of the scene, so reverb tails pause and halt together with the dry
    // sound.
    if (scene.wetGroupCreated)
        visit(&scene.wetGroup);
    for (CustomBusData* bus : impl.customBuses)
        if (ma_sound_group* const* child = bus->sceneChildren.Find(id))
            visit(*child);
}

} // namespace

// All groups of a run or scene fade over the same frames, so one end serves.
void AudioEngine::Impl::SetRunPaused(u64 id, RunGroupData& run, bool paused)
{
    // Repeating a pause would start the fade anew and move its end; repeating a resume would drop
    // the sound to 0 and fade it in again.
    if (run.paused == paused)
        return;
    run.paused = paused;
    // Covers a run without groups, where the visitor below assigns nothing.
    run.pauseFadeEnd = kNoFadeEnd;
    ForEachRunGroup(*this, id, run, [&](ma_sound_group* group) { run.pauseFadeEnd = SetGroupPaused(group, paused); });
}

void AudioEngine::Impl::SetScenePaused(u64 id, SceneGroupData& scene, bool paused)
{
    if (scene.paused == paused)
        return;
    scene.paused = paused;
    scene.pauseFadeEnd = kNoFadeEnd;
    ForEachSceneGroup(*this, id, scene,
                      [&](ma_sound_group* group) { scene.pauseFadeEnd = SetGroupPaused(group, paused); });
}

// Called by HaltFadedSounds once the pause fade is over. Stopping the groups earlier would cut the
// fade off with a click.
void AudioEngine::Impl::HaltRunGroups(u64 id, RunGroupData& run)
{
    ForEachRunGroup(*this, id, run, [](ma_sound_group* group) { ma_sound_group_stop(group); });
}

void AudioEngine::Impl::HaltSceneGroups(u64 id, SceneGroupData& scene)
{
    ForEachSceneGroup(*this, id, scene, [](ma_sound_group* group) { ma_sound_group_stop(group); });
}

// The order matters: voices feed the groups, the Effects group feeds the reverb, and both reverbs
// feed the wet group. Each node goes before the one it plays into.
void AudioEngine::Impl::DestroySceneGroupData(u64 id)
{
    SceneGroupData* const scene = FindScene(id);
    if (scene == nullptr)
        return;
    ReleaseVoicesWhere(&InScene, id);
    for (CustomBusData* bus : customBuses)
        FreeChildGroup(bus->sceneChildren, id);
    // The scene's Effects group feeds the reverb insert; it goes first.
    for (usize bus = 0; bus < kFixedBusCount; ++bus)
        if (scene->groupCreated[bus])
            ma_sound_group_uninit(&scene->groups[bus]);
    DestroyReverbNode(allocator, scene->reverb);
    DestroyReverbNode(allocator, scene->sendReverb);
    if (scene->wetGroupCreated)
        ma_sound_group_uninit(&scene->wetGroup);
    // The id leaves the map before the record is deleted, so no lookup can return the freed
    // record.
    sceneGroups.Remove(id);
    allocator.Delete(scene);
}

void AudioEngine::Impl::DestroyRunGroupData(u64 id)
{
    RunGroupData* const run = FindRun(id);
    if (run == nullptr)
        return;
    // Destroying a scene removes it from sceneGroups, so the ids are gathered first instead of
    // changing the map while walking it. Scenes go before the run because their groups are
    // attached to the run's groups.
    core::Array<u64> scenes;
    for (auto const& scene : sceneGroups)
        if (scene.value->runGroup == id)
            scenes.PushBack(scene.key);
    for (u64 scene : scenes)
        DestroySceneGroupData(scene);
    // Scene voices are gone by now; this takes the voices that played in the run without a scene.
    ReleaseVoicesWhere(&InRun, id);
    for (CustomBusData* bus : customBuses)
        FreeChildGroup(bus->runChildren, id);
    for (usize bus = 0; bus < kFixedBusCount; ++bus)
        if (run->groupCreated[bus])
            ma_sound_group_uninit(&run->groups[bus]);
    runGroups.Remove(id);
    allocator.Delete(run);
}

// Returns 0, the "no group" id, while the engine is not ready. The record starts without sound
// groups; those come with the first voice that needs them.
u64 AudioEngine::CreateRunGroup()
{
    Impl& impl = *m_impl;
    if (!impl.ready)
        return 0;
    auto* const run = impl.allocator.New<RunGroupData>();
    FOUNDATION_ASSERT(run != nullptr);
    u64 const id = impl.nextRunGroupId++;
    impl.runGroups.InsertOrAssign(id, run);
    return id;
}

void AudioEngine::DestroyRunGroup(u64 id)
{
    m_impl->DestroyRunGroupData(id);
}

void AudioEngine::StopRunGroup(u64 id, float fadeSeconds)
{
    Impl& impl = *m_impl;
    RunGroupData* const run = impl.FindRun(id);
    // This also turns away id 0, which would otherwise match every voice that belongs to no run.
    if (run == nullptr)
        return;
    u64 const fade = MillisecondsOf(fadeSeconds);
    for (VoiceSlot& slot : impl.slots)
        if (slot.state != VoiceState::Free && slot.runGroup == id)
            impl.StopVoice(slot, fade);
    run->music = VoiceHandle{};
    // The run is left unpaused, so voices played into it afterwards are heard.
    impl.SetRunPaused(id, *run, false);
}

void AudioEngine::SetRunGroupPaused(u64 id, bool paused)
{
    if (RunGroupData* const run = m_impl->FindRun(id))
        m_impl->SetRunPaused(id, *run, paused);
}

bool AudioEngine::IsRunGroupPaused(u64 id) const
{
    RunGroupData const* const run = m_impl->FindRun(id);
    return run != nullptr && run->paused;
}

// Stores only the flag. What is heard depends on muteGain, which RunVoiceGain multiplies in when
// the gains are next applied.
void AudioEngine::SetRunGroupMuted(u64 id, bool muted)
{
    if (RunGroupData* const run = m_impl->FindRun(id))
        run->muted = muted;
}

bool AudioEngine::IsRunGroupMuted(u64 id) const
{
    RunGroupData const* const run = m_impl->FindRun(id);
    return run != nullptr && run->muted;
}

void AudioEngine::SetRunGroupVolume(u64 id, float volume)
{
    RunGroupData* const run = m_impl->FindRun(id);
    if (run == nullptr || !std::isfinite(volume))
        return;
    run->volume = NonNegativeGain(volume);
    m_impl->ApplyRunGains(id, *run);
}

void AudioEngine::SetRunBusVolume(u64 id, AudioBus bus, float volume)
{
    RunGroupData* const run = m_impl->FindRun(id);
    auto const index = static_cast<usize>(bus);
    // An unknown bus is ignored here, while GroupFor sends such a bus to Effects.
    if (run == nullptr || index >= kFixedBusCount || !std::isfinite(volume))
        return;
    run->busVolume[index] = NonNegativeGain(volume);
    m_impl->ApplyRunGains(id, *run);
}

// Gives the stored volume even while the bus is muted, and 1 for an unknown run or bus.
float AudioEngine::RunBusVolume(u64 id, AudioBus bus) const
{
    RunGroupData const* const run = m_impl->FindRun(id);
    auto const index = static_cast<usize>(bus);
    return run != nullptr && index < kFixedBusCount ? run->busVolume[index] : 1.0f;
}

void AudioEngine::SetRunBusMuted(u64 id, AudioBus bus, bool muted)
{
    RunGroupData* const run = m_impl->FindRun(id);
    auto const index = static_cast<usize>(bus);
    if (run == nullptr || index >= kFixedBusCount)
        return;
    run->busMuted[index] = muted;
    m_impl->ApplyRunGains(id, *run);
}

bool AudioEngine::RunBusMuted(u64 id, AudioBus bus) const
{
    RunGroupData const* const run = m_impl->FindRun(id);
    auto const index = static_cast<usize>(bus);
    return run != nullptr && index < kFixedBusCount && run->busMuted[index];
}

// The name need not belong to an existing custom bus. The gain is kept in the run and found by
// name once a bus of that name gets a child group for it.
void AudioEngine::SetRunNamedBusVolume(u64 id, core::StringView name, float volume)
{
    RunGroupData* const run = m_impl->FindRun(id);
    if (run == nullptr || !std::isfinite(volume))
        return;
    run->EnsureNamed(name).gain = NonNegativeGain(volume);
    m_impl->ApplyRunGains(id, *run);
}

float AudioEngine::RunNamedBusVolume(u64 id, core::StringView name) const
{
    RunGroupData const* const run = m_impl->FindRun(id);
    RunGroupData::NamedGain const* const named = run != nullptr ? run->FindNamed(name) : nullptr;
    return named != nullptr ? named->gain : 1.0f;
}

void AudioEngine::SetRunNamedBusMuted(u64 id, core::StringView name, bool muted)
{
    RunGroupData* const run = m_impl->FindRun(id);
    if (run == nullptr)
        return;
    run->EnsureNamed(name).muted = muted;
    m_impl->ApplyRunGains(id, *run);
}

bool AudioEngine::RunNamedBusMuted(u64 id, core::StringView name) const
{
    RunGroupData const* const run = m_impl->FindRun(id);
    RunGroupData::NamedGain const* const named = run != nullptr ? run->FindNamed(name) : nullptr;
    return named != nullptr && named->muted;
}

// The run is looked up only here. An unknown one becomes 0, and the scene then hangs directly on
// the shared buses.
u64 AudioEngine::CreateSceneGroup(u64 runGroup)
{
    Impl& impl = *m_impl;
    if (!impl.ready)
        return 0;
    auto* const scene = impl.allocator.New<SceneGroupData>();
    FOUNDATION_ASSERT(scene != nullptr);
    scene->runGroup = impl.FindRun(runGroup) != nullptr ? runGroup : 0;
    u64 const id = impl.nextSceneGroupId++;
    impl.sceneGroups.InsertOrAssign(id, scene);
    return id;
}

void AudioEngine::DestroySceneGroup(u64 id)
{
    m_impl->DestroySceneGroupData(id);
}

// Uses the default fade and, unlike StopRunGroup, leaves the pause state as it is.
void AudioEngine::StopSceneGroup(u64 id)
{
    Impl& impl = *m_impl;
    if (impl.FindScene(id) == nullptr)
        return;
    for (VoiceSlot& slot : impl.slots)
        if (slot.state != VoiceState::Free && slot.sceneGroup == id)
            impl.StopVoice(slot, impl.FadeMilliseconds());
}

void AudioEngine::SetSceneGroupPaused(u64 id, bool paused)
{
    if (SceneGroupData* const scene = m_impl->FindScene(id))
        m_impl->SetScenePaused(id, *scene, paused);
}

bool AudioEngine::IsSceneGroupPaused(u64 id) const
{
    SceneGroupData const* const scene = m_impl->FindScene(id);
    return scene != nullptr && scene->paused;
}

// Puts a reverb between the scene's Effects group and its wet group on the first level above 0.
// Once built, it stays in the path, and later calls, also with level 0, only change its
// parameters.
void AudioEngine::SetSceneReverb(u64 id, AudioReverbParams const& requested)
{
    Impl& impl = *m_impl;
    SceneGroupData* const scene = impl.FindScene(id);
    if (scene == nullptr)
        return;
    AudioReverbParams params = requested;
    if (!std::isfinite(params.wetLevel))
        params.wetLevel = 0.0f;
    if (scene->reverb == nullptr)
    {
        if (params.wetLevel <= 0.0f)
        {
            scene->reverbWet = 0.0f;
            return;
        }
        ma_sound_group* const effects = impl.GroupFor(id, 0, AudioBus::Effects);
        // GroupFor falls back to the shared bus when it can build no closer group. Rerouting that
        // one would send other runs and scenes through this scene's reverb.
        if (effects == nullptr || effects == &impl.buses[1].group)
            return;
        ma_node* const wet = impl.SceneWetNode(*scene);
        if (wet == nullptr)
            return;
        scene->reverb = CreateReverbNode(impl.allocator, impl.engine, params);
        if (scene->reverb == nullptr)
            return;
        // The reverb's output is connected first, so the path is complete when the Effects group
        // switches over to it.
        ma_node_attach_output_bus(&scene->reverb->base, 0, wet, 0);
        ma_node_attach_output_bus(effects, 0, &scene->reverb->base, 0);
    }
    // Clamped after a possible creation; the SetParams call below brings a new node to the clamped
    // level too, so a request of 1.7 ends at 1.
    params.wetLevel = params.wetLevel < 0.0f ? 0.0f : (params.wetLevel > 1.0f ? 1.0f : params.wetLevel);
    scene->reverbWet = params.wetLevel;
    scene->reverb->state->SetParams(params);
    // The shared send reverb follows only room size and damping. Its last two values stay fixed
    // because each voice sets its own amount through its splitter.
    if (scene->sendReverb != nullptr)
        scene->sendReverb->state->SetParams(AudioReverbParams{params.roomSize, params.damping, 1.0f, 0.0f});
}

float AudioEngine::SceneReverbWet(u64 id) const
{
    SceneGroupData const* const scene = m_impl->FindScene(id);
    return scene != nullptr ? scene->reverbWet : 0.0f;
}

} // namespace foundation::audio
