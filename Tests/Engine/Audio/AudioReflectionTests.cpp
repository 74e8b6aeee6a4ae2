// The reflected audio types: the enums, the three component records with
// their texts and conditions, the voice handle, what property writes take
// and refuse, and the script access to an entity's audio source.
#include "Engine/Audio/AudioUserSettings.h"
#include "Foundation/Script.Facades/Entity.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Support/AudioScene.h"
#include "Support/ReflectionLines.h"

#include <cstring>
#include <gtest/gtest.h>

namespace engine::audio::testing
{
namespace
{

using core::ErrorCode;
using core::TypeInfo;
using core::Variant;
using foundation::testing::Describe;
using foundation::testing::Read;
using foundation::testing::Write;

// Converts a table row's ErrorCode to the Status that Write returns, so the expected and the
// actual result compare as one type.
core::Status AudioStatus(ErrorCode code)
{
    return core::detail::ToStatus(code);
}

// Searches the type's methods by name and calls the first match with an empty Instance, since a
// static has no object. The arguments are taken by value because the span needs writable storage
// that lives through the call. A missing name fails the test as well as returning NotFound, so a
// caller that expects an error cannot pass through a misspelt name.
core::Result<Variant, ErrorCode> CallAudioStatic(TypeInfo const& type, char const* name, std::vector<Variant> args)
{
    for (core::u32 i = 0; i < type.methodCount; ++i)
        if (std::strcmp(type.methods[i].name, name) == 0)
            return type.methods[i].invoke(core::Instance(), core::Span<Variant>(args.data(), args.size()));
    ADD_FAILURE() << "no method " << name;
    return ErrorCode::NotFound;
}

// Gives the address of the component a call returned, which can be compared with what the
// manager's Get returns. An error and an empty Variant both become null, so where the difference
// matters the tests look at the Result itself.
void const* HeldComponent(core::Result<Variant, ErrorCode> result)
{
    if (!result.HasValue() || result.Value().IsEmpty())
        return nullptr;
    return core::ToInstance(result.Value()).Pointer();
}

// True only for a held bool that is true; an error, another type or a held false all read as
// false. The type check must come before the cast, because Data() is untyped.
bool HeldBool(core::Result<Variant, ErrorCode> const& result)
{
    return result.HasValue() && result.Value().Is<bool>() && *static_cast<bool const*>(result.Value().Data());
}

class AudioReflection : public ::testing::Test
{
protected:
    // Runs once, before the suite's first test. The records are shared by the whole process, so
    // there is nothing to set up again for each test.
    static void SetUpTestSuite() { RegisterAudioComponentReflection(); }
};

TEST_F(AudioReflection, RecordsAndEnums)
{
    // The lines follow the order Describe is expected to give: the header, attributes, methods,
    // then the properties, with a property's condition on the line below it. The conditions name
    // the enum by number, so sourceType=0 is Clip and sourceType=1 is Cue.
    std::vector<std::string> source = {
        "AudioSourceComponent v4 min0 byref", "displayName=Audio Source", "category=Audio",
        "description=Plays a sound clip or cue from the entity, positioned in 3D or flat.",
        "static of(Entity) -> AudioSourceComponent", "static addTo(Entity) -> AudioSourceComponent",
        "static removeFrom(Entity) -> bool", ".sourceType", ".clip", "  visibleWhen=sourceType=0", ".cue",
        "  visibleWhen=sourceType=1", ".bus", ".busName", ".volume", ".pitch", ".loop", ".autoPlay", ".priority",
        ".reverbSend", ".spatial"};
    // These nine properties share one condition, so each adds its name and then the same
    // visibleWhen line. With the twelve listed above they make the 21 properties counted at the
    // end of the test.
    for (char const* name : {"distanceLowpassHz", "minDistance", "maxDistance", "attenuationModel", "rolloff",
                             "dopplerFactor", "coneInnerAngleDegrees", "coneOuterAngleDegrees", "coneOuterGain"})
    {
        source.push_back(std::string(".") + name);
        source.push_back("  visibleWhen=spatial");
    }
    struct Case
    {
        TypeInfo const& type;
        std::vector<std::string> expected;
    } const records[] = {
        {core::TypeOf<AudioSourceComponent>(), source},
        {core::TypeOf<AudioListenerComponent>(),
         {"AudioListenerComponent v1 min0 value", "displayName=Audio Listener", "category=Audio",
          "description=Hears the scene from the entity; the first active listener is the one used.", ".isActive"}},
        {core::TypeOf<AudioReverbZoneComponent>(),
         {"AudioReverbZoneComponent v1 min0 value", "displayName=Reverb Zone", "category=Audio",
          "description=Adds reverb to the scene's sound while the listener is inside its sphere.", ".radius",
          ".edgeFade", ".roomSize", ".damping", ".wetLevel", ".enabled"}},
        {AudioUserSettings::StaticType(), {"AudioUserSettings v0 min0"}},
    };
    for (Case const& item : records)
    {
        SCOPED_TRACE(item.type.name);
        EXPECT_STREQ(item.type.typeNamespace, kReflectionNamespace);
        EXPECT_EQ(Describe(item.type), item.expected);
    }
    // Types are compared by address, so the base must be the one ISerializable record and not an
    // equal copy.
    EXPECT_EQ(AudioUserSettings::StaticType().base, &core::ISerializable::StaticType());

    TypeInfo const& sourceType = core::TypeOf<AudioSourceComponent>();
    TypeInfo const* clipType = foundation::testing::PropertyOf(sourceType, "clip").type;
    TypeInfo const* cueType = foundation::testing::PropertyOf(sourceType, "cue").type;
    // Stops the test here if a property is no reference, because the lines below call through
    // these pointers.
    ASSERT_NE(clipType->reference, nullptr);
    ASSERT_NE(cueType->reference, nullptr);
    EXPECT_EQ(clipType->reference->targetType(), &faudio::AudioClip::StaticType());
    EXPECT_EQ(cueType->reference->targetType(), &faudio::SoundCue::StaticType());

    struct Enum
    {
        TypeInfo const& type;
        char const* name;
        std::vector<std::string> values;
    } const enums[] = {
        {core::TypeOf<AudioBus>(), "AudioBus", {"Master", "Effects", "Music", "UI"}},
        {core::TypeOf<AudioAttenuationModel>(), "AudioAttenuationModel", {"None", "Inverse", "Linear", "Exponential"}},
        {core::TypeOf<AudioSourceType>(), "AudioSourceType", {"Clip", "Cue"}},
    };
    for (Enum const& item : enums)
    {
        SCOPED_TRACE(item.name);
        EXPECT_STREQ(item.type.name, item.name);
        EXPECT_STREQ(item.type.typeNamespace, kReflectionNamespace);
        EXPECT_EQ(item.type.attributeCount, 0u);
        // Must be an ASSERT: the loop below runs to the record's own count and indexes the
        // expected values with it, so a longer record would read past their end.
        ASSERT_EQ(item.type.enumValueCount, item.values.size());
        for (core::u32 i = 0; i < item.type.enumValueCount; ++i)
        {
            EXPECT_STREQ(item.type.enumValues[i].name, item.values[i].c_str());
            // The values must count up from 0 in the listed order, which for AudioBus makes Master
            // 0 and UI 3. The number-based writes and conditions tested in this suite rely on
            // that.
            EXPECT_EQ(item.type.enumValues[i].value, static_cast<core::i64>(i));
        }
    }

    // Observable only while no test of this process has registered the
    // script facade, which names the record.
    bool facadeRegistered = false;
    for (core::StringView name : foundation::script::ExtraFacadeNames())
        facadeRegistered = facadeRegistered || name == core::StringView(u8"Audio");
    if (!facadeRegistered)
    {
        EXPECT_STRNE(core::TypeOf<VoiceHandle>().name, "VoiceHandle") << "left to the script facade";
    }
    TypeInfo const* before = &sourceType;
    // Registers again, once as a whole and once by single record, to show that repeated calls
    // change nothing. Appending would give 42 properties instead of 21, and a rebuilt record at a
    // new address would leave references such as sourceType pointing at the old one.
    RegisterAudioComponentReflection();
    RttiRegisterValue_AudioSourceComponent();
    RttiRegisterEnum_AudioBus();
    EXPECT_EQ(&core::TypeOf<AudioSourceComponent>(), before);
    EXPECT_EQ(sourceType.propertyCount, 21u);
    EXPECT_EQ(sourceType.methodCount, 3u);
    EXPECT_EQ(core::TypeOf<AudioBus>().enumValueCount, 4u);
}

TEST_F(AudioReflection, WritesTakeTheExactTypeAndEnumsTakeNumbers)
{
    // One source takes all the writes below. The first rows count on its defaults: volume 1,
    // priority 128 and no loop.
    AudioSourceComponent source;
    // The rows run in order and build on each other, so moving one can break another. A refused
    // write is checked against what came before it: the i32 write to bus must leave Master, which
    // the row above it stored.
    struct Case
    {
        char const* what;
        char const* property;
        Variant value;
        // Plain fields take their exact type, so a double is refused for the float volume. Enum
        // fields also take an i64 or a double, but not an i32. A double loses its fraction, so 3.7
        // becomes 3, UI, and 1.9 becomes 1, Cue. The i64 258 ends as 2, its low eight bits, which
        // is Linear.
        ErrorCode status;
        // Looks at the field after the write, so that a refused write that still changed something
        // fails too.
        std::function<bool(AudioSourceComponent const&)> holds;
    } const cases[] = {
        {"volume from a double", "volume", Variant::From(0.5), ErrorCode::InvalidArgument,
         [](AudioSourceComponent const& s) { return s.volume == 1.0f; }},
        {"volume from a float", "volume", Variant::From(0.5f), ErrorCode::Ok,
         [](AudioSourceComponent const& s) { return s.volume == 0.5f; }},
        {"bus from i64 2", "bus", Variant::From(core::i64{2}), ErrorCode::Ok,
         [](AudioSourceComponent const& s) { return s.bus == AudioBus::Music; }},
        {"bus from 3.7", "bus", Variant::From(3.7), ErrorCode::Ok,
         [](AudioSourceComponent const& s) { return s.bus == AudioBus::UI; }},
        {"bus from an AudioBus", "bus", Variant::From(AudioBus::Master), ErrorCode::Ok,
         [](AudioSourceComponent const& s) { return s.bus == AudioBus::Master; }},
        {"bus from i32", "bus", Variant::From(core::i32{2}), ErrorCode::InvalidArgument,
         [](AudioSourceComponent const& s) { return s.bus == AudioBus::Master; }},
        {"priority from i64", "priority", Variant::From(core::i64{5}), ErrorCode::InvalidArgument,
         [](AudioSourceComponent const& s) { return s.priority == 128; }},
        {"priority from u8", "priority", Variant::From(core::u8{5}), ErrorCode::Ok,
         [](AudioSourceComponent const& s) { return s.priority == 5; }},
        {"sourceType from 1.9", "sourceType", Variant::From(1.9), ErrorCode::Ok,
         [](AudioSourceComponent const& s) { return s.sourceType == AudioSourceType::Cue; }},
        {"attenuationModel from i64 258", "attenuationModel", Variant::From(core::i64{258}), ErrorCode::Ok,
         [](AudioSourceComponent const& s) { return s.attenuationModel == AudioAttenuationModel::Linear; }},
        {"busName from text", "busName", Variant::From(core::String(u8"Sfx")), ErrorCode::Ok,
         [](AudioSourceComponent const& s) { return s.busName.View() == core::BasicStringView<char8_t>(u8"Sfx"); }},
        {"loop from a float", "loop", Variant::From(1.0f), ErrorCode::InvalidArgument,
         [](AudioSourceComponent const& s) { return !s.loop; }},
    };
    for (Case const& item : cases)
    {
        EXPECT_EQ(Write(source, item.property, item.value), AudioStatus(item.status)) << item.what;
        EXPECT_TRUE(item.holds(source)) << item.what;
    }
    // The read must give back a float, the field's own type, and the 0.5 of the accepted write.
    // The type is asserted first because Data() is then cast without a check.
    Variant const volume = Read(source, "volume");
    ASSERT_TRUE(volume.Is<float>());
    EXPECT_EQ(*static_cast<float const*>(volume.Data()), 0.5f);
}

TEST_F(AudioReflection, TheVoiceHandleRecordItsConstructorAndIsValid)
{
    // Registers the record itself, so the test does not depend on the suite's setup or on the
    // script facade having done it.
    RttiRegisterValue_VoiceHandle();
    TypeInfo const& type = core::TypeOf<VoiceHandle>();
    EXPECT_EQ(Describe(type), (std::vector<std::string>{"VoiceHandle v0 min0 value", "const isValid() -> bool", ".slot",
                                                        ".generation"}));
    ASSERT_EQ(type.constructorCount, 1u);
    ASSERT_EQ(type.constructors[0].paramCount, 0u);
    core::Result<Variant, ErrorCode> made = type.constructors[0].invoke({});
    ASSERT_TRUE(made.HasValue());
    ASSERT_TRUE(made.Value().Is<VoiceHandle>());
    VoiceHandle const handle = *static_cast<VoiceHandle const*>(made.Value().Data());
    // A default handle has every slot bit set and generation 0, and must report itself as not
    // valid. Slot 0 could not serve as the empty value, as it is an ordinary index.
    EXPECT_EQ(handle.slot, 0xFFFFFFFFu);
    EXPECT_EQ(handle.generation, 0u);
    // The handle above is const, so a writable copy provides the address for the Instance.
    VoiceHandle copy = handle;
    core::Instance const self(&copy, &type);
    core::Result<Variant, ErrorCode> valid = type.methods[0].invoke(self, {});
    ASSERT_TRUE(valid.HasValue());
    EXPECT_FALSE(*static_cast<bool const*>(valid.Value().Data()));

    // One argument too many must be refused by both the constructor and the method, which take
    // none, and not be silently dropped.
    Variant argument = Variant::From(1.0f);
    core::Result<Variant, ErrorCode> const madeWith = type.constructors[0].invoke(core::Span<Variant>(&argument, 1));
    ASSERT_FALSE(madeWith.HasValue());
    EXPECT_EQ(madeWith.Error(), ErrorCode::InvalidArgument);
    core::Result<Variant, ErrorCode> const calledWith = type.methods[0].invoke(self, core::Span<Variant>(&argument, 1));
    ASSERT_FALSE(calledWith.HasValue());
    EXPECT_EQ(calledWith.Error(), ErrorCode::InvalidArgument);
}

// Runs a function in the first phase of every scene update.
class PhaseOneHook final : public fscene::SceneSystem
{
public:
    void OnUpdate(fscene::ScenePhase phase, float) override
    {
        // The test's work empties this function after its first run, so later updates find nothing
        // to call. Calling an empty std::function would throw.
        if (static_cast<core::u8>(phase) == 1 && work)
            work();
    }
    std::function<void()> work;
};

TEST_F(AudioReflection, ScriptsFindAddAndRemoveAnEntitysSource)
{
    TypeInfo const& type = core::TypeOf<AudioSourceComponent>();
    std::unique_ptr<Scene> scene = MakeAudioScene();
    auto& sources = ManagerOf<AudioSourceComponentManager>(*scene);
    EntityHandle const handle = scene->CreateEntity(u8"e");
    Variant const entity = Variant::From(foundation::script::Entity(scene.get(), handle));

    EXPECT_EQ(HeldComponent(CallAudioStatic(type, "of", {entity})), nullptr) << "none yet";
    EXPECT_FALSE(HeldBool(CallAudioStatic(type, "removeFrom", {entity})));
    // The call must hand out the component stored in the manager and not a copy, or a script's
    // changes would never reach the scene. Comparing addresses proves it.
    void const* added = HeldComponent(CallAudioStatic(type, "addTo", {entity}));
    ASSERT_EQ(added, sources.Get(handle));
    // Moves the volume off its default, so that a second addTo that made a fresh component would
    // show up as 1 instead of 0.25.
    sources.Get(handle)->volume = 0.25f;
    EXPECT_EQ(HeldComponent(CallAudioStatic(type, "addTo", {entity})), added);
    EXPECT_EQ(sources.Get(handle)->volume, 0.25f) << "an existing source keeps its fields";
    EXPECT_EQ(HeldComponent(CallAudioStatic(type, "of", {entity})), added);

    // A value that is no Entity is an error, unlike an entity without a source, which gives a
    // successful but empty answer. HeldComponent would turn both into null, so the Result is
    // checked directly.
    core::Result<Variant, ErrorCode> const wrong = CallAudioStatic(type, "of", {Variant::From(1.5f)});
    ASSERT_FALSE(wrong.HasValue());
    EXPECT_EQ(wrong.Error(), ErrorCode::InvalidArgument);
    EXPECT_FALSE(CallAudioStatic(type, "addTo", {}).HasValue()) << "no argument";

    // Removal during an update happens in two steps, so the call is made from inside a phase. The
    // component stops being found at once, but its storage stays until the update's deferred pass,
    // which keeps the manager's storage steady while systems run.
    PhaseOneHook* hook = scene->AddSystem<PhaseOneHook>();
    bool removed = false;
    hook->work = [&]
    {
        removed = HeldBool(CallAudioStatic(type, "removeFrom", {entity}));
        EXPECT_FALSE(sources.HasComponent(handle)) << "marked leaving";
        EXPECT_EQ(sources.ComponentCount(), 1u) << "still stored while updating";
        hook->work = {};
    };
    scene->Update(0.02f);
    EXPECT_TRUE(removed);
    EXPECT_EQ(sources.ComponentCount(), 0u) << "removed by the deferred pass";

    // A scene without a source manager has nowhere to put a component, so addTo answers with
    // nothing and does not create the manager.
    auto bare = std::make_unique<Scene>(core::DefaultAllocator(), u8"bare");
    Variant const stranger = Variant::From(foundation::script::Entity(bare.get(), bare->CreateEntity(u8"x")));
    EXPECT_EQ(HeldComponent(CallAudioStatic(type, "addTo", {stranger})), nullptr) << "no source manager";
    EXPECT_FALSE(HeldBool(CallAudioStatic(type, "removeFrom", {stranger})));
    // The Variant still holds an Entity of the destroyed scene. The call must notice that the
    // scene is gone and answer with nothing, without following the old pointer.
    bare.reset();
    EXPECT_EQ(HeldComponent(CallAudioStatic(type, "of", {stranger})), nullptr) << "the scene is gone";
}

} // namespace
} // namespace engine::audio::testing
