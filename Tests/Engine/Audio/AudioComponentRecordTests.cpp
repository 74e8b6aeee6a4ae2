// The stored records of the three audio components: ids, versions and keys
// in order, round trips in both forms with the runtime fields left alone,
// missing keys keeping their defaults, versions other than the current one
// refused, reference binding kept or dropped by GUID, and the releaser that
// stops a destroyed source's voice while its scene runs.
#include "Support/AudioScene.h"
#include "Support/EmptyResources.h"
#include "Support/RecordedKeys.h"

#include <deque>
#include <gtest/gtest.h>

namespace engine::audio::testing
{
namespace
{

using core::Guid;

// Copies a component's type description and changes just its version, leaving the registered type
// untouched. The copies sit in a static deque because emplace_back on a deque does not move
// existing elements, so references returned earlier stay valid until the program ends.
core::TypeInfo const& RecordTypeAtVersion(core::TypeInfo const& type, core::u32 version)
{
    static std::deque<core::TypeInfo> copies;
    core::TypeInfo& copy = copies.emplace_back(type);
    copy.dataVersion = version;
    return copy;
}

// The XML record without the line of one key.
std::string WithoutKey(std::string xml, std::string const& key)
{
    // The closing quote is part of the search, so looking for bus does not match busName. A key
    // that is not found returns the text unchanged, which callers can detect by comparing.
    std::size_t const at = xml.find("name=\"" + key + "\"");
    if (at == std::string::npos)
        return xml;
    // Erases from the newline before the key up to, but not including, the newline after it. One
    // line break therefore remains, and the neighbouring lines stay separate.
    std::size_t const start = xml.rfind('\n', at);
    std::size_t const end = xml.find('\n', at);
    return xml.erase(start, end - start);
}

// Pins the stored format: renaming, reordering or retyping a key, or raising a version, fails
// here. All three components sit on one entity, so the same handle serves each manager in the
// loop.
TEST(AudioComponentRecords, IdsVersionsAndKeysInStoredOrder)
{
    std::unique_ptr<Scene> scene = MakeAudioScene();
    EntityHandle const entity = scene->CreateEntity(u8"all");
    ManagerOf<AudioSourceComponentManager>(*scene).Add(entity);
    ManagerOf<AudioListenerComponentManager>(*scene).Add(entity);
    ManagerOf<AudioReverbZoneComponentManager>(*scene).Add(entity);
    struct Case
    {
        fscene::ComponentManagerBase* manager;
        char const* id;
        core::u32 version;
        // Expected entries as name:type, in the order they are written; the comparison is on the
        // whole vector, so an extra key fails as well as a missing one.
        std::vector<std::string> keys;
    } const cases[] = {
        {&ManagerOf<AudioSourceComponentManager>(*scene), "audio.Source", 4,
         {"clip:guid", "bus:u8", "volume:f32", "pitch:f32", "loop:bool", "spatial:bool", "autoPlay:bool",
          "distanceLowpassHz:f32", "cue:guid", "priority:u8", "minDistance:f32", "maxDistance:f32",
          "attenuationModel:u8", "rolloff:f32", "dopplerFactor:f32", "coneInnerAngleDegrees:f32",
          "coneOuterAngleDegrees:f32", "coneOuterGain:f32", "busName:text", "reverbSend:f32", "sourceType:u8"}},
        {&ManagerOf<AudioListenerComponentManager>(*scene), "audio.Listener", 1, {"isActive:bool"}},
        {&ManagerOf<AudioReverbZoneComponentManager>(*scene), "audio.ReverbZone", 1,
         {"radius:f32", "edgeFade:f32", "roomSize:f32", "damping:f32", "wetLevel:f32", "enabled:bool"}},
    };
    for (Case const& item : cases)
    {
        SCOPED_TRACE(item.id);
        EXPECT_EQ(foundation::testing::Text(item.manager->SerializationTypeId()), item.id);
        EXPECT_EQ(item.manager->ComponentType()->dataVersion, item.version);
        foundation::testing::KeyRecorder recorder;
        item.manager->WriteComponent(recorder, entity);
        ASSERT_FALSE(recorder.entries.empty());
        // The record opens with an array holding one version number, ahead of the fields.
        EXPECT_EQ(recorder.entries[0], "dataVersions[1");
        EXPECT_EQ(recorder.Fields(), item.keys);
        // An entity without the component must write nothing at all, not even the version header.
        EXPECT_TRUE(foundation::testing::RecordedKeys(*item.manager, scene->CreateEntity(u8"bare")).empty());
    }
}

// Carries the stored form as its parameter, so that the tests below run the same checks on XML and
// on binary records.
class AudioComponentForms : public ::testing::TestWithParam<Form>
{
};

// Writes one untouched and one fully edited source, reads both into another scene and compares
// field by field. The edited values differ from the defaults, so a field that was dropped on
// either side shows up as its default.
TEST_P(AudioComponentForms, FreshAndEditedRecordsRoundTripWithAnInvalidVoice)
{
    std::unique_ptr<Scene> scene = MakeAudioScene();
    EntityHandle const fresh = scene->CreateEntity(u8"fresh");
    EntityHandle const edited = scene->CreateEntity(u8"edited");
    auto& sources = ManagerOf<AudioSourceComponentManager>(*scene);
    sources.Add(fresh);
    AudioSourceComponent& source = sources.Add(edited);
    source.sourceType = AudioSourceType::Cue;
    source.clip.SetGuid(Guid(1, 2));
    source.cue.SetGuid(Guid(3, 4));
    source.bus = AudioBus::UI;
    source.busName = core::String(u8"Sfx");
    source.volume = 0.5f;
    source.pitch = 1.25f;
    source.loop = true;
    source.spatial = false;
    source.autoPlay = true;
    source.distanceLowpassHz = 2000.0f;
    source.reverbSend = 0.75f;
    source.priority = 7;
    source.minDistance = 2.0f;
    source.maxDistance = 50.0f;
    source.attenuationModel = AudioAttenuationModel::Exponential;
    source.rolloff = 3.0f;
    source.dopplerFactor = 0.5f;
    source.coneInnerAngleDegrees = 90.0f;
    source.coneOuterAngleDegrees = 180.0f;
    source.coneOuterGain = 0.25f;
    // Gives both runtime fields values a new component does not have. If either were written to
    // the record, the reading side would show it at the end of the test.
    source.voice = {3, 9};
    source.lastCueVariant = 2;
    ManagerOf<AudioListenerComponentManager>(*scene).Add(edited).isActive = false;
    AudioReverbZoneComponent& zone = ManagerOf<AudioReverbZoneComponentManager>(*scene).Add(edited);
    // Filled by position: radius, edgeFade, roomSize, damping, wetLevel, enabled. Reordering the
    // struct's members would shift these values, and the checks on `z` below would fail.
    zone = {3.0f, 0.5f, 0.9f, 0.1f, 0.8f, false};

    // A second scene receives the records, so the values checked below can have come only from the
    // bytes. Its entities start without components, and reading has to create them.
    std::unique_ptr<Scene> read = MakeAudioScene();
    EntityHandle const a = read->CreateEntity(u8"a");
    EntityHandle const b = read->CreateEntity(u8"b");
    auto& readSources = ManagerOf<AudioSourceComponentManager>(*read);
    ASSERT_EQ(ReadComponentBytes(GetParam(), WriteComponentBytes(GetParam(), sources, fresh), readSources, a),
              core::ErrorCode::Ok);
    ASSERT_EQ(ReadComponentBytes(GetParam(), WriteComponentBytes(GetParam(), sources, edited), readSources, b),
              core::ErrorCode::Ok);
    for (auto* manager : std::initializer_list<fscene::ComponentManagerBase*>{
             &ManagerOf<AudioListenerComponentManager>(*scene), &ManagerOf<AudioReverbZoneComponentManager>(*scene)})
    {
        // The listener and zone are handled through the base class, so the matching manager in the
        // other scene is found by component type rather than by a template argument.
        fscene::ComponentManagerBase* target =
            read->FindManagerByComponentType(*manager->ComponentType());
        ASSERT_NE(target, nullptr);
        ASSERT_EQ(ReadComponentBytes(GetParam(), WriteComponentBytes(GetParam(), *manager, edited), *target, b),
                  core::ErrorCode::Ok);
    }

    // Most defaults are compared with literals below instead of with this object, so changing a
    // default in the component makes the test fail rather than follow along.
    AudioSourceComponent const defaults;
    AudioSourceComponent const& x = *readSources.Get(a);
    EXPECT_EQ(x.sourceType, defaults.sourceType);
    EXPECT_TRUE(x.clip.GetGuid().IsNil());
    EXPECT_EQ(x.bus, AudioBus::Effects);
    EXPECT_TRUE(x.busName.IsEmpty());
    EXPECT_EQ(x.volume, 1.0f);
    EXPECT_TRUE(x.spatial);
    EXPECT_EQ(x.reverbSend, 0.125f);
    EXPECT_EQ(x.priority, 128);
    EXPECT_EQ(x.attenuationModel, AudioAttenuationModel::Inverse);
    EXPECT_EQ(x.coneOuterAngleDegrees, 360.0f);
    EXPECT_FALSE(x.voice.IsValid());

    AudioSourceComponent const& y = *readSources.Get(b);
    EXPECT_EQ(y.sourceType, AudioSourceType::Cue);
    EXPECT_EQ(y.clip.GetGuid(), Guid(1, 2));
    EXPECT_EQ(y.cue.GetGuid(), Guid(3, 4));
    EXPECT_EQ(y.bus, AudioBus::UI);
    EXPECT_EQ(foundation::testing::Text(y.busName.View()), "Sfx");
    EXPECT_EQ(y.volume, 0.5f);
    EXPECT_EQ(y.pitch, 1.25f);
    EXPECT_TRUE(y.loop);
    EXPECT_FALSE(y.spatial);
    EXPECT_TRUE(y.autoPlay);
    EXPECT_EQ(y.distanceLowpassHz, 2000.0f);
    EXPECT_EQ(y.reverbSend, 0.75f);
    EXPECT_EQ(y.priority, 7);
    EXPECT_EQ(y.minDistance, 2.0f);
    EXPECT_EQ(y.maxDistance, 50.0f);
    EXPECT_EQ(y.attenuationModel, AudioAttenuationModel::Exponential);
    EXPECT_EQ(y.rolloff, 3.0f);
    EXPECT_EQ(y.dopplerFactor, 0.5f);
    EXPECT_EQ(y.coneInnerAngleDegrees, 90.0f);
    EXPECT_EQ(y.coneOuterAngleDegrees, 180.0f);
    EXPECT_EQ(y.coneOuterGain, 0.25f);
    EXPECT_FALSE(y.voice.IsValid()) << "runtime fields are not stored";
    // The source was written with 2 here; -1 is what the newly created component starts with.
    EXPECT_EQ(y.lastCueVariant, -1);

    EXPECT_FALSE(ManagerOf<AudioListenerComponentManager>(*read).Get(b)->isActive);
    AudioReverbZoneComponent const& z = *ManagerOf<AudioReverbZoneComponentManager>(*read).Get(b);
    EXPECT_EQ(z.radius, 3.0f);
    EXPECT_EQ(z.edgeFade, 0.5f);
    EXPECT_EQ(z.roomSize, 0.9f);
    EXPECT_EQ(z.damping, 0.1f);
    EXPECT_EQ(z.wetLevel, 0.8f);
    EXPECT_FALSE(z.enabled);
}

// Tries five version numbers on three managers. Sources must accept 4 alone, listeners and zones 1
// alone; for instance version 1 reads for a listener but is NotSupported for a source, and so are
// both an older 3 and a newer 5.
TEST_P(AudioComponentForms, OnlyTheCurrentVersionReads)
{
    std::unique_ptr<Scene> scene = MakeAudioScene();
    EntityHandle const entity = scene->CreateEntity(u8"e");
    auto& sources = ManagerOf<AudioSourceComponentManager>(*scene);
    auto& listeners = ManagerOf<AudioListenerComponentManager>(*scene);
    auto& zones = ManagerOf<AudioReverbZoneComponentManager>(*scene);
    sources.Add(entity);
    listeners.Add(entity);
    zones.Add(entity);
    struct Case
    {
        fscene::ComponentManagerBase* manager;
        // Writes the component's fields without a version header, so that the loop can put a
        // header of its choosing in front of them.
        RecordBody fields;
        core::u32 accepted;
    } const cases[] = {
        {&sources, [&](core::ISerializer& s) { Serialize(s, *sources.Get(entity)); }, 4},
        {&listeners, [&](core::ISerializer& s) { Serialize(s, *listeners.Get(entity)); }, 1},
        {&zones, [&](core::ISerializer& s) { Serialize(s, *zones.Get(entity)); }, 1},
    };
    for (Case const& item : cases)
        for (core::u32 version : {0u, 1u, 3u, 4u, 5u})
        {
            core::TypeInfo const& stored = RecordTypeAtVersion(*item.manager->ComponentType(), version);
            std::string const bytes = foundation::testing::WriteRecordBytes(GetParam() == Form::Xml,
                                                                            [&](core::ISerializer& serializer)
                                                                            {
                                                                                // The body is the current one whatever the header
                                                                                // says, so the version number is the sole reason for
                                                                                // a refusal. The scope opened here has to be popped
                                                                                // after the fields.
                                                                                core::BeginVersionedPayload(serializer,
                                                                                                            stored);
                                                                                item.fields(serializer);
                                                                                serializer.PopVersionScope();
                                                                            });
            EXPECT_EQ(ReadComponentBytes(GetParam(), bytes, *item.manager, entity),
                      version == item.accepted ? core::ErrorCode::Ok : core::ErrorCode::NotSupported)
                << item.manager->ComponentType()->name << " version " << version;
        }
}

// Both sources share the cue GUID but have different clips. Reading the second one's record into
// the first therefore changes one reference and repeats the other within a single read.
TEST_P(AudioComponentForms, AnUnchangedClipGuidKeepsItsBindingAndAnotherUnbinds)
{
    foundation::testing::EmptyResources resources;
    std::unique_ptr<Scene> scene = MakeAudioScene();
    auto& sources = ManagerOf<AudioSourceComponentManager>(*scene);
    EntityHandle const held = scene->CreateEntity(u8"held");
    EntityHandle const other = scene->CreateEntity(u8"other");
    sources.Add(held).clip.SetGuid(Guid(6, 1));
    sources.Get(held)->cue.SetGuid(Guid(6, 2));
    sources.Add(other).clip.SetGuid(Guid(6, 3));
    sources.Get(other)->cue.SetGuid(Guid(6, 2));

    core::Array<Guid> unbound;
    sources.CollectUnboundReferences(unbound);
    // Four references give three GUIDs: the shared cue (6, 2) is listed once, at its first
    // appearance.
    EXPECT_EQ(std::vector<Guid>(unbound.begin(), unbound.end()), (std::vector<Guid>{Guid(6, 1), Guid(6, 2), Guid(6, 3)}));

    sources.ResolveResources(resources.Manager());
    // The later checks are about keeping or losing a binding, so the test stops here if there was
    // none to begin with.
    ASSERT_TRUE(sources.Get(held)->clip.IsBound());
    ASSERT_TRUE(sources.Get(held)->cue.IsBound());
    // Reads the component's own record back over itself. The GUID is the same, so the clip must
    // stay bound without resolving again.
    ASSERT_EQ(ReadComponentBytes(GetParam(), WriteComponentBytes(GetParam(), sources, held), sources, held),
              core::ErrorCode::Ok);
    EXPECT_TRUE(sources.Get(held)->clip.IsBound());
    // Nothing resolves resources after this read, so the new clip GUID is stored but stays
    // unbound, while the repeated cue GUID keeps the binding it had.
    ASSERT_EQ(ReadComponentBytes(GetParam(), WriteComponentBytes(GetParam(), sources, other), sources, held),
              core::ErrorCode::Ok);
    EXPECT_FALSE(sources.Get(held)->clip.IsBound()) << "another GUID";
    EXPECT_EQ(sources.Get(held)->clip.GetGuid(), Guid(6, 3));
    EXPECT_TRUE(sources.Get(held)->cue.IsBound()) << "the same cue GUID";
}

// Runs the three parameterised tests once per form, six runs in all, with the form's name as the
// suffix.
INSTANTIATE_TEST_SUITE_P(Forms, AudioComponentForms, ::testing::Values(Form::Xml, Form::Binary),
                         [](::testing::TestParamInfo<Form> const& info) { return FormName(info.param); });

// A read that lacks a key reports an error, yet leaves a usable component: the lacking field has
// its default and the others hold the stored values. Callers therefore cannot take a failed read
// to mean that nothing was changed.
TEST(AudioComponentRecords, AMissingXmlKeyKeepsItsDefaultAndFailsTheRead)
{
    std::unique_ptr<Scene> scene = MakeAudioScene();
    EntityHandle const written = scene->CreateEntity(u8"written");
    auto& sources = ManagerOf<AudioSourceComponentManager>(*scene);
    AudioSourceComponent& source = sources.Add(written);
    // All four values differ from their defaults. With spatial stored as false, for example,
    // finding true after the read proves that the default was kept.
    source.bus = AudioBus::Music;
    source.spatial = false;
    source.reverbSend = 0.5f;
    source.priority = 3;
    std::string const full = WriteComponentBytes(Form::Xml, sources, written);
    struct Case
    {
        char const* key;
        std::function<bool(AudioSourceComponent const&)> keptDefault;
    } const cases[] = {
        {"bus", [](AudioSourceComponent const& c) { return c.bus == AudioBus::Effects; }},
        {"spatial", [](AudioSourceComponent const& c) { return c.spatial; }},
        {"reverbSend", [](AudioSourceComponent const& c) { return c.reverbSend == 0.125f; }},
        {"priority", [](AudioSourceComponent const& c) { return c.priority == 128; }},
    };
    for (Case const& item : cases)
    {
        SCOPED_TRACE(item.key);
        std::string const lacking = WithoutKey(full, item.key);
        // Guards the helper: if the key's text were not found, the record would be complete and
        // the checks below would say nothing about a missing key.
        ASSERT_NE(lacking, full);
        // A new entity for each case, so no value read in an earlier case can pass for a default
        // or for a stored value.
        EntityHandle const target = scene->CreateEntity(u8"target");
        EXPECT_NE(ReadComponentBytes(Form::Xml, lacking, sources, target), core::ErrorCode::Ok);
        EXPECT_TRUE(item.keptDefault(*sources.Get(target)));
        // Priority serves as the witness that other fields were read, so it is skipped in the case
        // where it is itself removed and stays at 128.
        if (std::string(item.key) != "priority")
        {
            EXPECT_EQ(sources.Get(target)->priority, 3) << "the other keys read";
        }
    }

    auto& listeners = ManagerOf<AudioListenerComponentManager>(*scene);
    listeners.Add(written).isActive = false;
    EntityHandle const listener = scene->CreateEntity(u8"listener");
    // The listener's record has a single field, so removing it leaves the version header and no
    // values; isActive must come out as the default true, not the stored false.
    EXPECT_NE(ReadComponentBytes(Form::Xml, WithoutKey(WriteComponentBytes(Form::Xml, listeners, written), "isActive"),
                                 listeners, listener),
              core::ErrorCode::Ok);
    EXPECT_TRUE(listeners.Get(listener)->isActive);
}

// Keeps the slots of released voices in call order, so a test sees both how many were handed over
// and which ones.
class CountingAudioReleaser final : public IAudioReleaser
{
public:
    void ReleaseVoice(VoiceHandle voice) override { released.push_back(voice.slot); }
    std::vector<core::u32> released;
};

// Covers three removals: a source with a voice, one without, and one with a voice after the
// releaser is detached. Only the first may reach the releaser, so slot 5 is expected and slot 6 is
// not.
TEST(AudioComponentRecords, RemovedSourcesHandTheirLiveVoiceToTheReleaser)
{
    std::unique_ptr<Scene> scene = MakeAudioScene();
    auto& sources = ManagerOf<AudioSourceComponentManager>(*scene);
    CountingAudioReleaser releaser;
    EntityHandle const playing = scene->CreateEntity(u8"playing");
    EntityHandle const silent = scene->CreateEntity(u8"silent");
    EntityHandle const later = scene->CreateEntity(u8"later");
    sources.Add(playing).voice = {5, 1};
    sources.Add(silent);
    sources.Add(later).voice = {6, 1};
    sources.SetReleaser(&releaser);
    sources.RemoveComponent(playing);
    sources.RemoveComponent(silent);
    // Detaching also matters for lifetime: `releaser` is declared after `scene` and is destroyed
    // before it, so the manager must not still point to it when the scene goes away.
    sources.SetReleaser(nullptr);
    sources.RemoveComponent(later);
    EXPECT_EQ(releaser.released, (std::vector<core::u32>{5}));
}

} // namespace
} // namespace engine::audio::testing
