/*
 * Stores the three audio components, binds and lists the resources of a source, and gives up a
 * source's voice when the source is destroyed. Each manager registers its component's reflection
 * as it is constructed, so adding a manager to a scene is enough to have the type described.
 */
#include "Engine/Audio/AudioComponents.h"

#include "Engine/Audio/AudioReflection.h"
#include "Foundation/Core/Serialization/KeyedFields.h"

namespace engine::audio
{

namespace fields = core::fields;

// The voice, the cue progress and the last position are not among the keys, so reading leaves them
// as they are. Key order differs from member order: the cue, for instance, comes after
// distanceLowpassHz.
void Serialize(core::ISerializer& serializer, AudioSourceComponent& component)
{
    fields::RefField(serializer, "clip", component.clip);
    fields::EnumField<core::u8>(serializer, "bus", component.bus);
    fields::ScalarField(serializer, "volume", component.volume);
    fields::ScalarField(serializer, "pitch", component.pitch);
    fields::ScalarField(serializer, "loop", component.loop);
    fields::ScalarField(serializer, "spatial", component.spatial);
    fields::ScalarField(serializer, "autoPlay", component.autoPlay);
    fields::ScalarField(serializer, "distanceLowpassHz", component.distanceLowpassHz);
    fields::RefField(serializer, "cue", component.cue);
    fields::ScalarField(serializer, "priority", component.priority);
    fields::ScalarField(serializer, "minDistance", component.minDistance);
    fields::ScalarField(serializer, "maxDistance", component.maxDistance);
    fields::EnumField<core::u8>(serializer, "attenuationModel", component.attenuationModel);
    fields::ScalarField(serializer, "rolloff", component.rolloff);
    fields::ScalarField(serializer, "dopplerFactor", component.dopplerFactor);
    fields::ScalarField(serializer, "coneInnerAngleDegrees", component.coneInnerAngleDegrees);
    fields::ScalarField(serializer, "coneOuterAngleDegrees", component.coneOuterAngleDegrees);
    fields::ScalarField(serializer, "coneOuterGain", component.coneOuterGain);
    serializer.Key("busName");
    serializer.Text(component.busName);
    fields::ScalarField(serializer, "reverbSend", component.reverbSend);
    fields::EnumField<core::u8>(serializer, "sourceType", component.sourceType);
}

void Serialize(core::ISerializer& serializer, AudioListenerComponent& component)
{
    fields::ScalarField(serializer, "isActive", component.isActive);
}

void Serialize(core::ISerializer& serializer, AudioReverbZoneComponent& component)
{
    fields::ScalarField(serializer, "radius", component.radius);
    fields::ScalarField(serializer, "edgeFade", component.edgeFade);
    fields::ScalarField(serializer, "roomSize", component.roomSize);
    fields::ScalarField(serializer, "damping", component.damping);
    fields::ScalarField(serializer, "wetLevel", component.wetLevel);
    fields::ScalarField(serializer, "enabled", component.enabled);
}

// Both are bound whatever sourceType says, so switching between clip and cue needs no second bind.
void BindComponentResources(AudioSourceComponent& component, foundation::resource::ResourceManager& manager)
{
    component.clip.Bind(manager);
    component.cue.Bind(manager);
}

void CollectUnboundComponentReferences(AudioSourceComponent& component, core::Array<core::Guid>& out)
{
    // `out` grows inside the loop, so the cue is also compared with a clip just added. A clip and
    // a cue with the same GUID give one entry, and a GUID already listed by another component
    // gives none.
    for (core::Guid const& id : {component.clip.GetGuid(), component.cue.GetGuid()})
    {
        if (id.IsNil())
            continue;
        bool known = false;
        for (core::Guid const& other : out)
            known = known || other == id;
        if (!known)
            out.PushBack(id);
    }
}

AudioSourceComponentManager::AudioSourceComponentManager() : SerializableComponentManager(u8"audio.Source")
{
    // Runs for every manager constructed, so registering has to tolerate repeated calls.
    RttiRegisterValue_AudioSourceComponent();
}

AudioSourceComponentManager::~AudioSourceComponentManager() = default;

void AudioSourceComponentManager::OnComponentDestroyed(AudioSourceComponent& component,
                                                       foundation::scene::EntityHandle)
{
    // Without a releaser nothing can be handed over, yet the handle is still cleared below, so the
    // component does not keep a voice it no longer owns.
    if (m_releaser != nullptr && component.voice.IsValid())
        m_releaser->ReleaseVoice(component.voice);
    component.voice = {};
}

// Listeners and reverb zones hold no voice, so their managers have no destroy hook.
AudioListenerComponentManager::AudioListenerComponentManager() : SerializableComponentManager(u8"audio.Listener")
{
    RttiRegisterValue_AudioListenerComponent();
}

AudioReverbZoneComponentManager::AudioReverbZoneComponentManager()
    : SerializableComponentManager(u8"audio.ReverbZone")
{
    RttiRegisterValue_AudioReverbZoneComponent();
}

} // namespace engine::audio
