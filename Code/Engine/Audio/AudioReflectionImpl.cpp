/*
 * Describes the audio enums, the voice handle and the three components to the reflection system,
 * so that scripts and tools can use them by name. Each function wraps its work in the initialiser
 * of a local static, which makes repeated calls harmless and lets any of them be called directly
 * or through RegisterAudioComponentReflection. The record functions follow one path: register the
 * core types, describe the type with a builder, keep the built data in a static and pass its info
 * to FillInternedRecord.
 */
#include "Engine/Audio/AudioReflection.h"

#include "Engine/Audio/AudioComponents.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Script.Facades/ComponentAccess.h"

namespace engine::audio
{

namespace
{

// Attribute values are UTF-8 strings while the literals here are plain char, hence the cast. Text
// passed in must end with a null and be valid UTF-8; the ASCII literals in use meet both.
core::String AudioAttributeText(char const* text)
{
    return core::String(reinterpret_cast<char8_t const*>(text));
}

} // namespace

void RegisterAudioComponentReflection()
{
    // This guard covers only the group. The functions inside have their own, so one that already
    // ran on its own is simply passed over.
    static bool const once = []
    {
        RttiRegisterEnum_AudioBus();
        RttiRegisterEnum_AudioAttenuationModel();
        RttiRegisterEnum_AudioSourceType();
        RttiRegisterValue_AudioSourceComponent();
        RttiRegisterValue_AudioListenerComponent();
        RttiRegisterValue_AudioReverbZoneComponent();
        return true;
    }();
    (void)once;
}

// The numbers are written by hand, not read from AudioBus. If the enum is reordered, they have to
// change with it, or a name such as "Music" would stand for another bus.
void RttiRegisterEnum_AudioBus()
{
    static bool const once = []
    {
        core::EnumBuilder<AudioBus>("AudioBus", kReflectionNamespace)
            .Value("Master", 0)
            .Value("Effects", 1)
            .Value("Music", 2)
            .Value("UI", 3)
            .Build();
        return true;
    }();
    (void)once;
}

// As with the bus enum, names and numbers are literals and have to be kept in step with
// AudioAttenuationModel by hand.
void RttiRegisterEnum_AudioAttenuationModel()
{
    static bool const once = []
    {
        core::EnumBuilder<AudioAttenuationModel>("AudioAttenuationModel", kReflectionNamespace)
            .Value("None", 0)
            .Value("Inverse", 1)
            .Value("Linear", 2)
            .Value("Exponential", 3)
            .Build();
        return true;
    }();
    (void)once;
}

// These two numbers are also used as text in the visibleWhen conditions of AudioSourceComponent:
// "sourceType=0" goes with the clip and "sourceType=1" with the cue. Renumbering here means
// editing those strings too.
void RttiRegisterEnum_AudioSourceType()
{
    static bool const once = []
    {
        core::EnumBuilder<AudioSourceType>("AudioSourceType", kReflectionNamespace)
            .Value("Clip", 0)
            .Value("Cue", 1)
            .Build();
        return true;
    }();
    (void)once;
}

// Lets scripts hold the result of a play call, test it with isValid and hand it back to the voice
// calls. Slot and generation are both exposed because together they make up the handle.
void RttiRegisterValue_VoiceHandle()
{
    static bool const once = []
    {
        using Self = VoiceHandle;
        core::RegisterCoreTypes();
        core::TypeBuilder<Self> builder("VoiceHandle", kReflectionNamespace);
        builder.Method<&Self::IsValid>("isValid");
        builder.Constructor<>();
        builder.Property<&Self::slot>("slot").Property<&Self::generation>("generation");
        // Static so that the built data keeps its address until the process ends, well after this
        // lambda has returned. It is not const, unlike the one in Audio::StaticType, as its info
        // is passed on to be filled.
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<Self>(data.info);
        return true;
    }();
    (void)once;
}

// The largest record here and the only one of the three components marked by reference and given
// component access. Its properties are added in two chains on the same builder, so they form one
// list.
void RttiRegisterValue_AudioSourceComponent()
{
    static bool const once = []
    {
        using Self = AudioSourceComponent;
        core::RegisterCoreTypes();
        core::TypeBuilder<Self> builder("AudioSourceComponent", kReflectionNamespace);
        builder.Attribute("displayName", AudioAttributeText("Audio Source"))
            .Attribute("category", AudioAttributeText("Audio"))
            .Attribute("description",
                       AudioAttributeText("Plays a sound clip or cue from the entity, positioned in 3D or flat."));
        builder.dataVersion = 4;
        // Scripts drive the live component the scene plays from.
        builder.byReference = true;
        foundation::script::AddComponentAccess(builder);
        // PropAttribute belongs to the property named just before it, so the pair has to move
        // together. With sourceType at 0 the condition on `clip` holds and the one on `cue` does
        // not.
        builder.Property<&Self::sourceType>("sourceType")
            .Property<&Self::clip>("clip")
            .PropAttribute("visibleWhen", AudioAttributeText("sourceType=0"))
            .Property<&Self::cue>("cue")
            .PropAttribute("visibleWhen", AudioAttributeText("sourceType=1"))
            .Property<&Self::bus>("bus")
            .Property<&Self::busName>("busName")
            .Property<&Self::volume>("volume")
            .Property<&Self::pitch>("pitch")
            .Property<&Self::loop>("loop")
            .Property<&Self::autoPlay>("autoPlay")
            .Property<&Self::priority>("priority")
            .Property<&Self::reverbSend>("reverbSend")
            .Property<&Self::spatial>("spatial");
        // From here to the end of the chain each property carries the condition "spatial", which
        // names the flag itself without a value. A new setting that matters only in 3D needs its
        // own PropAttribute line, as the condition is not inherited.
        builder.Property<&Self::distanceLowpassHz>("distanceLowpassHz")
            .PropAttribute("visibleWhen", AudioAttributeText("spatial"))
            .Property<&Self::minDistance>("minDistance")
            .PropAttribute("visibleWhen", AudioAttributeText("spatial"))
            .Property<&Self::maxDistance>("maxDistance")
            .PropAttribute("visibleWhen", AudioAttributeText("spatial"))
            .Property<&Self::attenuationModel>("attenuationModel")
            .PropAttribute("visibleWhen", AudioAttributeText("spatial"))
            .Property<&Self::rolloff>("rolloff")
            .PropAttribute("visibleWhen", AudioAttributeText("spatial"))
            .Property<&Self::dopplerFactor>("dopplerFactor")
            .PropAttribute("visibleWhen", AudioAttributeText("spatial"))
            .Property<&Self::coneInnerAngleDegrees>("coneInnerAngleDegrees")
            .PropAttribute("visibleWhen", AudioAttributeText("spatial"))
            .Property<&Self::coneOuterAngleDegrees>("coneOuterAngleDegrees")
            .PropAttribute("visibleWhen", AudioAttributeText("spatial"))
            .Property<&Self::coneOuterGain>("coneOuterGain")
            .PropAttribute("visibleWhen", AudioAttributeText("spatial"));
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<Self>(data.info);
        return true;
    }();
    (void)once;
}

// Leaves byReference at the builder's default and adds no component access, so scripts do not get
// the live component the way they do for the audio source.
void RttiRegisterValue_AudioListenerComponent()
{
    static bool const once = []
    {
        using Self = AudioListenerComponent;
        core::RegisterCoreTypes();
        core::TypeBuilder<Self> builder("AudioListenerComponent", kReflectionNamespace);
        builder.Attribute("displayName", AudioAttributeText("Audio Listener"))
            .Attribute("category", AudioAttributeText("Audio"))
            .Attribute("description",
                       AudioAttributeText("Hears the scene from the entity; the first active listener is the one used."));
        builder.dataVersion = 1;
        builder.Property<&Self::isActive>("isActive");
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<Self>(data.info);
        return true;
    }();
    (void)once;
}

// Built like the listener record. None of its properties has a visibleWhen condition, not even
// those that depend on `enabled`.
void RttiRegisterValue_AudioReverbZoneComponent()
{
    static bool const once = []
    {
        using Self = AudioReverbZoneComponent;
        core::RegisterCoreTypes();
        core::TypeBuilder<Self> builder("AudioReverbZoneComponent", kReflectionNamespace);
        builder.Attribute("displayName", AudioAttributeText("Reverb Zone"))
            .Attribute("category", AudioAttributeText("Audio"))
            .Attribute("description",
                       AudioAttributeText("Adds reverb to the scene's sound while the listener is inside its sphere."));
        builder.dataVersion = 1;
        builder.Property<&Self::radius>("radius")
            .Property<&Self::edgeFade>("edgeFade")
            .Property<&Self::roomSize>("roomSize")
            .Property<&Self::damping>("damping")
            .Property<&Self::wetLevel>("wetLevel")
            .Property<&Self::enabled>("enabled");
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<Self>(data.info);
        return true;
    }();
    (void)once;
}

} // namespace engine::audio
