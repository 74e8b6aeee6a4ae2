/*
 * Turns a bus layout into live audio graph routing: volumes, mutes and effect chains for the fixed
 * buses, then a reconciled list of named custom buses. A bus's group feeds its effect nodes in
 * order, and the last node feeds the parent bus. Custom buses refer to each other by list index,
 * so names, parents and cycles are settled before the graph is rewired. Nodes are bypassed or
 * detached before they are freed, because the graph may still be pulling audio through them. The
 * named-bus accessors look a bus up by name on each call.
 */
#include "Foundation/Audio/Detail/AudioEngineState.h"
#include "Foundation/Core/Logging/Logger.h"

#include <cmath>

namespace foundation::audio
{

namespace
{

// Only A to Z change, so 'M' becomes 'm' while digits, punctuation and non-ASCII bytes pass
// through as they are.
char8_t LowerAscii(char8_t c) noexcept
{
    return c >= u8'A' && c <= u8'Z' ? static_cast<char8_t>(c - u8'A' + u8'a') : c;
}

// Only the text is folded, so name has to be given in lower case already; an upper-case letter in
// it would never match.
bool EqualsIgnoringCase(core::StringView text, char const* name) noexcept
{
    usize length = 0;
    while (name[length] != 0)
        ++length;
    // Equal lengths are established first, which keeps text[i] in range below and stops a prefix
    // such as "mus" from matching "music".
    if (text.Size() != length)
        return false;
    for (usize i = 0; i < length; ++i)
        if (LowerAscii(text[i]) != static_cast<char8_t>(name[i]))
            return false;
    return true;
}

// The fixed bus a name denotes, ignoring ASCII case; -1 for none.
core::i32 FixedBusNamed(core::StringView name) noexcept
{
    // The position is the result and indexes the fixed bus array, so the order has to stay Master,
    // Effects, Music, UI. "MUSIC" gives 2, for example.
    char const* const names[kFixedBusCount] = {"master", "effects", "music", "ui"};
    for (u32 bus = 0; bus < kFixedBusCount; ++bus)
        if (EqualsIgnoringCase(name, names[bus]))
            return static_cast<core::i32>(bus);
    return -1;
}

float NonNegative(float value) noexcept
{
    // Negative input gives 0, and so does NaN, since a comparison with NaN is false.
    return value > 0.0f ? value : 0.0f;
}

// Effect numbers come from layout assets: NaN takes the lower bound and a
// cutoff stays below the rate's limit, where the filter would turn unstable.
float CutoffOf(float frequencyHz, float openCutoff) noexcept
{
    // The test is negated so that NaN, which fails the comparison, takes this branch too. Infinity
    // passes it and is capped at openCutoff below.
    if (!(frequencyHz > 10.0f))
        return 10.0f;
    return frequencyHz < openCutoff ? frequencyHz : openCutoff;
}

} // namespace

// Master, and any bus while Master has no group, feeds the engine's endpoint; the others feed
// Master's group.
ma_node* AudioEngine::Impl::BusParentNode(usize bus)
{
    if (bus == 0 || !buses[0].created)
        return ma_engine_get_endpoint(&engine);
    return &buses[0].group;
}

// Links source, the created effect nodes and destination in a line, and records each node in chain
// with its kind for later teardown. Anything already in chain is neither freed nor relinked here,
// so callers clear it first.
void AudioEngine::Impl::BuildEffectChain(ma_node* source, core::Array<BusEffectNode>& chain, ma_node* destination,
                                         core::Span<AudioBusEffectDesc const> effects)
{
    ma_node* previous = source;
    u32 const channels = Channels();
    u32 const rate = SampleRate();
    for (AudioBusEffectDesc const& desc : effects)
    {
        // Stays null for an unknown kind or a failed creation. Such an effect is skipped:
        // low-pass, failed delay, reverb ends up as low-pass straight into reverb.
        ma_node* made = nullptr;
        switch (static_cast<AudioBusEffectKind>(desc.kind))
        {
        case AudioBusEffectKind::LowPass:
        case AudioBusEffectKind::HighPass:
        {
            double const cutoff = CutoffOf(desc.frequencyHz, OpenCutoffHz());
            if (desc.kind == static_cast<u8>(AudioBusEffectKind::LowPass))
            {
                auto* const node = allocator.New<ma_lpf_node>();
                ma_lpf_node_config const config = ma_lpf_node_config_init(channels, rate, cutoff, 2);
                if (node != nullptr &&
                    ma_lpf_node_init(ma_engine_get_node_graph(&engine), &config, &allocationCallbacks, node) ==
                        MA_SUCCESS)
                    made = node;
                else
                    allocator.Delete(node);
            }
            else
            {
                auto* const node = allocator.New<ma_hpf_node>();
                ma_hpf_node_config const config = ma_hpf_node_config_init(channels, rate, cutoff, 2);
                if (node != nullptr &&
                    ma_hpf_node_init(ma_engine_get_node_graph(&engine), &config, &allocationCallbacks, node) ==
                        MA_SUCCESS)
                    made = node;
                else
                    allocator.Delete(node);
            }
            break;
        }
        case AudioBusEffectKind::Delay:
        {
            // The product in the stored value's own precision: the float
            // nearest 0.01 s times 48000 in double falls short of 480 and
            // would truncate to 479.
            float const seconds = desc.delaySeconds > 0.001f ? desc.delaySeconds : 0.001f;
            // A quarter second at 48000 Hz gives 12000 frames.
            double const frames = std::floor(static_cast<double>(seconds * static_cast<float>(rate)));
            // A length beyond 32 bits (or one the library refuses) is left
            // out like any node that fails.
            if (!(frames <= 4294967295.0))
                break;
            float decay = desc.delayDecay > 0.0f ? desc.delayDecay : 0.0f;
            decay = decay < 0.99f ? decay : 0.99f;
            auto* const node = allocator.New<ma_delay_node>();
            ma_delay_node_config const config =
                ma_delay_node_config_init(channels, rate, static_cast<ma_uint32>(frames), decay);
            if (node != nullptr &&
                ma_delay_node_init(ma_engine_get_node_graph(&engine), &config, &allocationCallbacks, node) == MA_SUCCESS)
                made = node;
            else
                allocator.Delete(node);
            break;
        }
        case AudioBusEffectKind::Reverb:
            made = CreateReverbNode(allocator, engine, AudioReverbParams{desc.roomSize, desc.damping, desc.wetLevel, -1.0f});
            break;
        default:
            break;
        }
        if (made == nullptr)
            continue;
        // Attaching moves previous's output here from wherever it went before, so the chain grows
        // by one link at a time.
        ma_node_attach_output_bus(previous, 0, made, 0);
        previous = made;
        chain.PushBack(BusEffectNode{desc.kind, made});
    }
    // With no effects, previous is still source, which then feeds destination directly.
    ma_node_attach_output_bus(previous, 0, destination, 0);
}

// The recorded kind picks the matching teardown, since the stored pointer doesn't tell its type.
// Each node is uninitialised, which takes it out of the graph, before its memory goes. Callers
// first reroute or detach the group that feeds the chain.
void AudioEngine::Impl::ClearEffectChain(core::Array<BusEffectNode>& chain)
{
    for (BusEffectNode const& effect : chain)
    {
        switch (static_cast<AudioBusEffectKind>(effect.kind))
        {
        case AudioBusEffectKind::LowPass:
            ma_lpf_node_uninit(static_cast<ma_lpf_node*>(effect.node), &allocationCallbacks);
            allocator.Free(effect.node);
            break;
        case AudioBusEffectKind::HighPass:
            ma_hpf_node_uninit(static_cast<ma_hpf_node*>(effect.node), &allocationCallbacks);
            allocator.Free(effect.node);
            break;
        case AudioBusEffectKind::Delay:
            ma_delay_node_uninit(static_cast<ma_delay_node*>(effect.node), &allocationCallbacks);
            allocator.Free(effect.node);
            break;
        case AudioBusEffectKind::Reverb:
            DestroyReverbNode(allocator, static_cast<ReverbNode*>(effect.node));
            break;
        default:
            break;
        }
    }
    chain.Clear();
}

// If the bus has no group there is nothing to reroute, and its chain is empty because
// BuildBusEffects fills it only for a created bus.
void AudioEngine::Impl::ClearBusEffects(usize bus)
{
    // The bus goes straight to its parent before the effect nodes go.
    if (buses[bus].created)
        ma_node_attach_output_bus(&buses[bus].group, 0, BusParentNode(bus), 0);
    ClearEffectChain(buses[bus].effects);
}

void AudioEngine::Impl::BuildBusEffects(usize bus, core::Span<AudioBusEffectDesc const> effects)
{
    // The chain is rebuilt whole even when the effects are unchanged, so a delay or reverb still
    // ringing out is cut off.
    ClearBusEffects(bus);
    if (buses[bus].created)
        BuildEffectChain(&buses[bus].group, buses[bus].effects, BusParentNode(bus), effects);
}

// The index holds only until the list changes, as removing a bus shifts the ones after it. An
// empty name is refused up front because it never denotes a custom bus. Unlike fixed bus names,
// the text is compared without folding case.
core::i32 AudioEngine::Impl::FindCustomBus(core::StringView name) const
{
    if (name.Size() == 0)
        return -1;
    for (usize index = 0; index < customBuses.Size(); ++index)
        if (customBuses[index]->name.View() == name)
            return static_cast<core::i32>(index);
    return -1;
}

// Tries the custom parent, then the fixed bus, then the endpoint. A custom parent whose group
// could not be created is passed over; parentBus is 0 in that case, so the bus lands under Master.
ma_node* AudioEngine::Impl::CustomBusParentNode(CustomBusData const& bus)
{
    if (bus.parentIndex >= 0 && static_cast<usize>(bus.parentIndex) < customBuses.Size() &&
        customBuses[static_cast<usize>(bus.parentIndex)]->groupCreated)
        return &customBuses[static_cast<usize>(bus.parentIndex)]->group;
    if (bus.parentBus < kFixedBusCount && buses[bus.parentBus].created)
        return &buses[bus.parentBus].group;
    return ma_engine_get_endpoint(&engine);
}

// Mute is applied as a gain of 0 and leaves the stored volume alone, so unmuting restores it.
void AudioEngine::Impl::ApplyCustomBusGain(CustomBusData& bus)
{
    if (bus.groupCreated)
        ma_sound_group_set_volume(&bus.group, bus.muted ? 0.0f : bus.volume);
}

// Runs while the bus's groups still exist, so that voices leave them before they are destroyed.
// Clearing the name makes a voice belong to its fixed bus from then on, even when GroupFor yields
// no group to attach to.
void AudioEngine::Impl::DetachVoicesFromCustomBus(CustomBusData& bus)
{
    for (VoiceSlot& slot : slots)
    {
        if (slot.state == VoiceState::Free || slot.busName.View() != bus.name.View())
            continue;
        if (ma_sound_group* const group =
                GroupFor(slot.sceneGroup, slot.runGroup, static_cast<AudioBus>(slot.bus)))
            ma_node_attach_output_bus(VoiceOutputNode(slot), 0, group, 0);
        slot.busName.Clear();
    }
}

void AudioEngine::Impl::DestroyCustomBus(CustomBusData* bus)
{
    DetachVoicesFromCustomBus(*bus);
    // Keys are copied out first so that the loop calling FreeChildGroup does not iterate over the
    // map it hands to that call.
    core::Array<u64> ids;
    for (auto const& child : bus->sceneChildren)
        ids.PushBack(child.key);
    for (u64 id : ids)
        FreeChildGroup(bus->sceneChildren, id);
    ids.Clear();
    for (auto const& child : bus->runChildren)
        ids.PushBack(child.key);
    for (u64 id : ids)
        FreeChildGroup(bus->runChildren, id);
    // Out of the graph before its effect nodes go.
    if (bus->groupCreated)
        ma_node_detach_output_bus(&bus->group, 0);
    ClearEffectChain(bus->effects);
    if (bus->groupCreated)
        ma_sound_group_uninit(&bus->group);
    allocator.Delete(bus);
}

// Buses that keep their name survive with their groups and voices; the rest are destroyed or
// created. The order of steps matters: all buses exist before parents are resolved, so an entry
// may name a parent listed after it, and cycles are broken before anything is attached, so the
// node graph never receives a loop.
void AudioEngine::Impl::RebuildCustomBuses(core::Span<AudioNamedBus const> entries)
{
    // 1. The entries that count, in layout order.
    core::Array<AudioNamedBus const*> valid;
    for (AudioNamedBus const& entry : entries)
    {
        core::StringView const name = entry.name.View();
        if (name.Size() == 0)
            continue;
        bool duplicate = false;
        // The first entry of a name wins; later ones are reported and dropped.
        for (AudioNamedBus const* kept : valid)
            duplicate = duplicate || kept->name.View() == name;
        if (duplicate)
        {
            core::Logf(core::LogLevel::Warning, kAudioLogCategory, u8"bus layout: duplicate custom bus '{}' ignored",
                       name);
            continue;
        }
        if (FixedBusNamed(name) >= 0)
        {
            core::Logf(core::LogLevel::Warning, kAudioLogCategory,
                       u8"bus layout: custom bus '{}' shadows a fixed bus - ignored", name);
            continue;
        }
        valid.PushBack(&entry);
    }

    // 2. Buses the layout no longer names go, their voices back to their
    // fixed buses.
    for (usize index = customBuses.Size(); index > 0; --index)
    {
        bool named = false;
        for (AudioNamedBus const* entry : valid)
            named = named || entry->name.View() == customBuses[index - 1]->name.View();
        if (named)
            continue;
        DestroyCustomBus(customBuses[index - 1]);
        customBuses.RemoveAt(index - 1);
    }

    // 3. New buses, under Master until their parents resolve.
    for (AudioNamedBus const* entry : valid)
    {
        if (FindCustomBus(entry->name.View()) >= 0)
            continue;
        auto* const bus = allocator.New<CustomBusData>();
        FOUNDATION_ASSERT(bus != nullptr);
        bus->name = entry->name;
        // A bus whose group fails stays in the list: its name, volume and mute still work as data,
        // but it takes no part in the graph.
        bus->groupCreated = ma_sound_group_init(&engine, MA_SOUND_FLAG_NO_PITCH, buses[0].created ? &buses[0].group : nullptr,
                                                &bus->group) == MA_SUCCESS;
        customBuses.PushBack(bus);
    }

    // 4. Parents.
    for (AudioNamedBus const* entry : valid)
    {
        // The lookup can't fail here, as steps 2 and 3 left one bus for each valid entry.
        CustomBusData& bus = *customBuses[static_cast<usize>(FindCustomBus(entry->name.View()))];
        // Reset first, because an index kept from the previous layout may now mean another bus
        // after removals.
        bus.parentBus = 0;
        bus.parentIndex = -1;
        core::StringView const parent = entry->parent.View();
        if (parent.Size() == 0)
            continue;
        core::i32 const fixed = FixedBusNamed(parent);
        if (fixed >= 0)
        {
            bus.parentBus = static_cast<u8>(fixed);
            continue;
        }
        core::i32 const custom = FindCustomBus(parent);
        // A bus that names itself as parent is treated like an unknown parent.
        if (custom >= 0 && customBuses[static_cast<usize>(custom)] != &bus)
        {
            bus.parentIndex = custom;
            continue;
        }
        core::Logf(core::LogLevel::Warning, kAudioLogCategory,
                   u8"bus layout: custom bus '{}' has unknown parent '{}' - parented to Master", bus.name.View(), parent);
    }

    // 5. Cycles: the first bus of each in list order goes to Master.
    for (CustomBusData* bus : customBuses)
    {
        if (bus->parentIndex < 0)
            continue;
        core::i32 at = bus->parentIndex;
        bool cycle = false;
        // The step limit ends a walk that runs into a cycle this bus is not part of. With A under
        // B and B under A, the walk from A goes to B and back to A, so A moves to Master; B's walk
        // then ends at A, and B stays under it.
        for (usize step = 0; step <= customBuses.Size() && at >= 0; ++step)
        {
            if (customBuses[static_cast<usize>(at)] == bus)
            {
                cycle = true;
                break;
            }
            at = customBuses[static_cast<usize>(at)]->parentIndex;
        }
        if (cycle)
        {
            core::Logf(core::LogLevel::Warning, kAudioLogCategory,
                       u8"bus layout: custom bus '{}' is part of a parent CYCLE - parented to Master", bus->name.View());
            bus->parentBus = 0;
            bus->parentIndex = -1;
        }
    }

    // 6. Settings and chains.
    for (AudioNamedBus const* entry : valid)
    {
        CustomBusData& bus = *customBuses[static_cast<usize>(FindCustomBus(entry->name.View()))];
        // A NaN or infinite volume leaves the bus at the volume it already had.
        if (std::isfinite(entry->settings.volume))
            bus.volume = NonNegative(entry->settings.volume);
        bus.muted = entry->settings.muted;
        if (!bus.groupCreated)
            continue;
        ApplyCustomBusGain(bus);
        ma_node* const parent = CustomBusParentNode(bus);
        // Attaching the group straight to its parent bypasses the old chain, so that chain can be
        // freed while the bus keeps playing.
        ma_node_attach_output_bus(&bus.group, 0, parent, 0);
        ClearEffectChain(bus.effects);
        BuildEffectChain(&bus.group, bus.effects, parent,
                         core::Span<AudioBusEffectDesc const>(entry->settings.effects.Data(),
                                                              entry->settings.effects.Size()));
    }

    // 7. Run children depend on the tree.
    for (auto const& run : runGroups)
        ApplyRunGains(run.key, *run.value);
}

// Does nothing until the engine is ready. Finite layout volumes and all mutes replace values set
// at runtime, and custom buses absent from the layout are destroyed.
void AudioEngine::ApplyBusLayout(AudioBusLayout const& layout)
{
    Impl& impl = *m_impl;
    if (!impl.ready)
        return;
    for (usize bus = 0; bus < kFixedBusCount; ++bus)
    {
        AudioBusSettings const& settings = layout.buses[bus];
        if (std::isfinite(settings.volume))
            impl.buses[bus].volume = NonNegative(settings.volume);
        impl.buses[bus].muted = settings.muted;
        impl.ApplyBusGain(bus);
        impl.BuildBusEffects(bus, core::Span<AudioBusEffectDesc const>(settings.effects.Data(), settings.effects.Size()));
    }
    impl.RebuildCustomBuses(core::Span<AudioNamedBus const>(layout.customBuses.Data(), layout.customBuses.Size()));
}

bool AudioEngine::HasNamedBus(core::StringView name) const
{
    return m_impl->FindCustomBus(name) >= 0;
}

// Includes buses whose group could not be created.
u32 AudioEngine::NamedBusCount() const
{
    return static_cast<u32>(m_impl->customBuses.Size());
}

// An unknown name or a non-finite volume changes nothing.
void AudioEngine::SetNamedBusVolume(core::StringView name, float volume)
{
    core::i32 const index = m_impl->FindCustomBus(name);
    if (index < 0 || !std::isfinite(volume))
        return;
    CustomBusData& bus = *m_impl->customBuses[static_cast<usize>(index)];
    bus.volume = NonNegative(volume);
    // While muted the volume is only stored: set 0.5 on a muted bus and the gain stays 0 until
    // SetNamedBusMuted applies 0.5.
    if (!bus.muted)
        m_impl->ApplyCustomBusGain(bus);
}

// An unknown name reads as 0, the same as a silent bus; HasNamedBus tells them apart.
float AudioEngine::NamedBusVolume(core::StringView name) const
{
    core::i32 const index = m_impl->FindCustomBus(name);
    return index < 0 ? 0.0f : m_impl->customBuses[static_cast<usize>(index)]->volume;
}

void AudioEngine::SetNamedBusMuted(core::StringView name, bool muted)
{
    core::i32 const index = m_impl->FindCustomBus(name);
    if (index < 0)
        return;
    CustomBusData& bus = *m_impl->customBuses[static_cast<usize>(index)];
    bus.muted = muted;
    m_impl->ApplyCustomBusGain(bus);
}

bool AudioEngine::NamedBusMuted(core::StringView name) const
{
    core::i32 const index = m_impl->FindCustomBus(name);
    return index >= 0 && m_impl->customBuses[static_cast<usize>(index)]->muted;
}

// Counts the nodes actually built, not the layout's entries: three effects of which one has kind 0
// give at most 2. An unknown bus gives 0.
u32 AudioEngine::NamedBusEffectCount(core::StringView name) const
{
    core::i32 const index = m_impl->FindCustomBus(name);
    return index < 0 ? 0 : static_cast<u32>(m_impl->customBuses[static_cast<usize>(index)]->effects.Size());
}

// Also counts built nodes; a value outside the fixed buses gives 0 instead of indexing past the
// array.
u32 AudioEngine::BusEffectCount(AudioBus bus) const
{
    auto const index = static_cast<usize>(bus);
    return index < kFixedBusCount ? static_cast<u32>(m_impl->buses[index].effects.Size()) : 0;
}

} // namespace foundation::audio
