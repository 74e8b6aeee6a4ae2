// The Audio script facade through its reflected methods, as the script back
// ends call it: the method table, failure values outside a script call, bus
// names, the clamps and the ignored NaN volume, run gains against engine
// buses, bus arguments given as numbers, music without a fade, plays by id
// and path, and paused voices.
#include "Engine/Audio/AudioFacade.h"
#include "Engine/Audio/AudioScriptFacade.h"
#include "Foundation/Audio/Detail/AudioEngineState.h"
#include "Foundation/Core/Reflection/Invocation.h"
#include "Foundation/Run/RunBase.h"
#include "Foundation/Script.Facades/ScriptRuntimeBinding.h"
#include "Foundation/Script/ScriptCallScope.h"
#include "Foundation/Script/ScriptServices.h"
#include "Support/AudioContent.h"
#include "Support/Script/FacadeCallDriver.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace engine::audio::testing
{
namespace
{

using core::Variant;
using foundation::testing::Form;

// Method i of the facade, called with `args` as a script would.
core::Result<Variant, core::ErrorCode> CallAudioAt(core::u32 index, std::vector<Variant> args)
{
    core::TypeInfo const& type = Audio::StaticType();
    // AudioMethodIndex returns methodCount for a method it can't find. This check turns that index
    // into InvalidArgument instead of a read past the end of the table.
    if (index >= type.methodCount)
        return core::ErrorCode::InvalidArgument;
    // The instance is empty because the facade's methods are static. The span points into args,
    // which is a by-value parameter and so lives until invoke returns.
    return type.methods[index].invoke(core::Instance(), core::Span<Variant>(args.data(), args.size()));
}

// Looks a method up by name and parameter count together, since overloads share a name:
// playOneShot alone stands in the table with one, two, three and four parameters.
core::u32 AudioMethodIndex(char const* name, core::u32 arity)
{
    core::TypeInfo const& type = Audio::StaticType();
    for (core::u32 i = 0; i < type.methodCount; ++i)
        if (std::string(type.methods[i].name) == name && type.methods[i].paramCount == arity)
            return i;
    // A non-fatal failure, because the fatal assertions of GoogleTest need a function that returns
    // void. The index returned next is out of range on purpose, and CallAudioAt refuses it.
    ADD_FAILURE() << "no " << name << "/" << arity;
    return type.methodCount;
}

// The number of arguments picks the overload, so an id and a bus call playOneShot with two
// parameters. A refused call is reported here and gives an empty Variant; a test that expects a
// refusal has to use CallAudioAt instead.
Variant CallAudio(char const* name, std::vector<Variant> args)
{
    core::Result<Variant, core::ErrorCode> result =
        CallAudioAt(AudioMethodIndex(name, static_cast<core::u32>(args.size())), args);
    EXPECT_TRUE(result.HasValue()) << name;
    return result.HasValue() ? result.Value() : Variant();
}

// Reads a result only when the Variant holds T. Otherwise it records a failure and returns a
// default T, so the calling test goes on with a harmless value instead of a bad pointer.
template <class T>
T ResultAs(Variant const& value)
{
    if (!value.Is<T>() || value.Data() == nullptr)
    {
        ADD_FAILURE() << "not the expected result type";
        return T{};
    }
    return *static_cast<T const*>(value.Data());
}

// Passes the bytes of the text on unchanged as UTF-8 characters. The length comes from strlen, so
// the text ends at its first null byte.
Variant AudioText(char const* text)
{
    return Variant::From(Audio::String(core::StringView(reinterpret_cast<char8_t const*>(text), std::strlen(text))));
}

// Keeps the enumeration type in the Variant. The volume test also passes buses as plain numbers,
// which take another way through the argument conversion.
Variant BusArg(AudioBus bus)
{
    return Variant::From(bus);
}

// Joins the content fixture to a script context whose services lead to the audio subsystem and the
// loader's resources. A test opens a ScriptCallScope on the context before it calls the facade,
// and changes runtime to alter what those calls see.
class AudioFacadeTest : public AudioContentTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, since the project, the loader and the audio subsystem used
        // below belong to it.
        AudioContentTest::SetUp();
        // The facade is registered before the script manager exists, and so before FinalizeTypes
        // closes the manager's set of types.
        RegisterAudioScriptFacade();
        AuthorProject();
        driver = foundation::script::testing::TestFacadeBackend().make();
        manager = driver->CreateManager(core::DefaultAllocator());
        manager->FinalizeTypes();
        context = manager->CreateContext();
        // A fatal failure here keeps GoogleTest from running the test body, though TearDown still
        // runs and copes with a null context.
        ASSERT_TRUE(context);
        binding.subsystem = &audio;
        // The manager is looked up through this on each call, not stored once. A test can also
        // empty the function to take the resources away.
        runtime.resources = [this]() -> foundation::resource::ResourceManager* { return &loader->manager; };
        services.Add(binding);
        // The tests set runtime.run and runtime.resources after this point and expect the next
        // call to notice, so the services have to see this member itself, not a copy of it.
        services.Add(runtime);
        context->SetServiceResolver(services.Resolver());
    }
    // Releases in the reverse order of creation: the context, the manager, then the driver that
    // made them. The base fixture, with the subsystem and loader they reach, goes last.
    void TearDown() override
    {
        context = nullptr;
        manager = nullptr;
        driver.reset();
        AudioContentTest::TearDown();
    }

    // Dereferences the pointer without a check, so it may be used only while the subsystem has an
    // engine.
    faudio::AudioEngine& Engine() { return *audio.Engine(); }

    std::unique_ptr<foundation::script::testing::IFacadeCallDriver> driver;
    core::RefPtr<foundation::script::IScriptManager> manager;
    core::RefPtr<foundation::script::IScriptContext> context;
    AudioScriptBinding binding;
    foundation::script::ScriptRuntimeBinding runtime;
    foundation::script::ScriptServices services;
    // SetUp does not put this run into runtime, so a test's calls count as outside a run until the
    // test sets runtime.run.
    foundation::run::RunBase run{core::DefaultAllocator(), u8"game"};
};

// Pins the reflected table entry by entry. Adding, removing or moving a method fails here until
// kMethods is changed to match.
TEST(AudioFacadeType, IsAStaticFacadeWithItsMethodsInTableOrder)
{
    RegisterAudioScriptFacade();
    core::TypeInfo const* type = core::GlobalTypeRegistry().FindByName("rtti::engine::audio", "Audio");
    // Compares addresses: the registry must hand out the same TypeInfo that StaticType returns,
    // not an equal one.
    ASSERT_EQ(type, &Audio::StaticType());
    EXPECT_EQ(type->base, &core::Object::StaticType());
    struct Expected
    {
        char const* name;
        core::u32 arity;
        // Whether the parameters carry names in the reflection data. It has no effect for
        // musicVoice, which has no parameters to look at.
        bool named;
    };
    // Entry i is compared with method i, so the order counts as well as the contents. Overloads
    // stand next to each other with rising parameter counts.
    static constexpr Expected kMethods[] = {
        {"playOneShot", 1, true},      {"playOneShot", 2, true},        {"playOneShot", 3, true},
        {"playOneShot", 4, true},      {"playOneShot3D", 2, true},      {"playCue", 1, true},
        {"playCue", 2, true},          {"playCue3D", 2, true},          {"playMusic", 1, true},
        {"playMusic", 2, true},        {"playMusic", 3, true},          {"setBusVolume", 2, true},
        {"busVolume", 1, true},        {"setNamedBusVolume", 2, true},  {"namedBusVolume", 1, true},
        {"setBusMuted", 2, false},     {"busMuted", 1, false},          {"stopMusic", 1, false},
        {"musicVoice", 0, true},       {"isVoicePlaying", 1, true},     {"stopVoice", 1, true},
        {"stopVoice", 2, true},        {"setVoicePaused", 2, true},     {"setVoiceVolume", 2, true},
        {"setVoiceVolume", 3, true},   {"setVoicePitch", 2, true},      {"setVoicePitch", 3, true},
        {"playOneShotPath", 1, false}, {"playOneShot3DPath", 4, false}, {"playCuePath", 1, false},
        {"playMusicPath", 2, false}};
    // Fatal, because the loop below uses the index of the type's table on kMethods and would run
    // past its end if the type had more methods.
    ASSERT_EQ(type->methodCount, std::size(kMethods));
    for (core::u32 i = 0; i < type->methodCount; ++i)
    {
        core::MethodInfo const& method = type->methods[i];
        SCOPED_TRACE(method.name);
        EXPECT_STREQ(method.name, kMethods[i].name);
        EXPECT_EQ(method.paramCount, kMethods[i].arity);
        EXPECT_TRUE(method.isStatic);
        // All parameters of a method must agree with its flag: both parameters of setBusMuted have
        // to be unnamed, and all four of the longest playOneShot named.
        for (core::u32 p = 0; p < method.paramCount; ++p)
            EXPECT_EQ(std::string(method.params[p].name).empty(), !kMethods[i].named) << "parameter " << p;
    }
    // Spot checks on the first two entries, both playOneShot: the first parameter is a Guid, the
    // second parameter of the longer form is the bus, and the result is a voice handle.
    EXPECT_EQ(type->methods[0].params[0].type(), &core::TypeOf<core::Guid>());
    EXPECT_EQ(type->methods[1].params[1].type(), &core::TypeOf<AudioBus>());
    EXPECT_EQ(type->methods[0].returnType(), &core::TypeOf<VoiceHandle>());
    ASSERT_EQ(type->constructorCount, 1u);
    // Although its methods are static, the type can still be constructed without arguments, and
    // the object made must report this very type.
    core::Result<Variant, core::ErrorCode> made = core::Construct(*type, {});
    ASSERT_TRUE(made.HasValue());
    ASSERT_NE(made.Value().AsObject(), nullptr);
    EXPECT_EQ(&made.Value().AsObject()->GetType(), type);
}

// No ScriptCallScope is opened here, so the methods find no services. The calls themselves must
// still succeed, as CallAudio checks, and only their results tell of the failure.
TEST(AudioFacadeType, OutsideAScriptCallEveryMethodGivesItsFailureValue)
{
    RegisterAudioScriptFacade();
    core::Guid const id(0xA0, 1);
    EXPECT_FALSE(ResultAs<VoiceHandle>(CallAudio("playOneShot", {Variant::From(id)})).IsValid());
    EXPECT_FALSE(ResultAs<VoiceHandle>(CallAudio("playMusic", {Variant::From(id)})).IsValid());
    EXPECT_FALSE(ResultAs<VoiceHandle>(CallAudio("musicVoice", {})).IsValid());
    EXPECT_FALSE(ResultAs<bool>(CallAudio("playOneShotPath", {AudioText("Audio/Click")})));
    EXPECT_FALSE(ResultAs<bool>(CallAudio("isVoicePlaying", {Variant::From(VoiceHandle{0, 1})})));
    EXPECT_FALSE(ResultAs<bool>(CallAudio("busMuted", {AudioText("music")})));
    // A volume falls back to 1, so a script that reads it without an engine sees an unchanged gain
    // and not silence.
    EXPECT_EQ(ResultAs<float>(CallAudio("busVolume", {BusArg(AudioBus::Music)})), 1.0f);
    EXPECT_EQ(ResultAs<float>(CallAudio("namedBusVolume", {AudioText("Crowd")})), 1.0f);
    // A method without a result gives an empty Variant, here also when the set had nothing to act
    // on.
    EXPECT_TRUE(CallAudio("setBusVolume", {BusArg(AudioBus::Music), Variant::From(0.5f)}).IsEmpty());
}

TEST(AudioFacadeType, BusNamesMatchTheFixedBusesInAnyCaseAndNothingElse)
{
    struct Case
    {
        char const* name;
        // Empty when the name must not match any bus.
        std::optional<AudioBus> bus;
    };
    // The whole name has to match, with only letter case ignored. A trailing space, an extra
    // letter, a lone first letter and the empty name are refused, as is a name that starts with
    // bytes outside ASCII.
    static Case const kCases[] = {{"music", AudioBus::Music},
                                  {"MuSiC", AudioBus::Music},
                                  {"MUSIC", AudioBus::Music},
                                  {"ui", AudioBus::UI},
                                  {"Ui", AudioBus::UI},
                                  {"Master", AudioBus::Master},
                                  {"EFFECTS", AudioBus::Effects},
                                  {"music ", std::nullopt},
                                  {"musics", std::nullopt},
                                  {"", std::nullopt},
                                  {"u", std::nullopt},
                                  {"\xc3\xbci", std::nullopt}};
    for (Case const& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // Starts as UI so that a failed match shows as an untouched value. For the names that do
        // match UI, the returned bool is what tells the two outcomes apart.
        AudioBus bus = AudioBus::UI;
        core::StringView const name(reinterpret_cast<char8_t const*>(c.name), std::strlen(c.name));
        EXPECT_EQ(Audio::BusFromName(name, bus), c.bus.has_value());
        EXPECT_EQ(bus, c.bus.value_or(AudioBus::UI)) << "no match leaves the bus alone";
    }
}

// The cases share one engine, and their order matters: 0.25 has to be stored before the two
// non-finite volumes, which must leave it in place.
TEST_P(AudioFacadeTest, FixedBusVolumesAreClampedAndANaNChangesNothing)
{
    foundation::script::ScriptCallScope scope(context.Get());
    struct Case
    {
        float volume;
        float stored;
    };
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const inf = std::numeric_limits<float>::infinity();
    // The range is 0 to 4, so 7 is stored as 4 and -1 as 0. Infinity is not clamped to 4 but
    // ignored like NaN, and both cases read back the 0.25 set before them.
    for (Case const c : {Case{7.0f, 4.0f}, Case{-1.0f, 0.0f}, Case{0.25f, 0.25f}, Case{nan, 0.25f}, Case{inf, 0.25f}})
    {
        SCOPED_TRACE(c.volume);
        CallAudio("setBusVolume", {BusArg(AudioBus::Music), Variant::From(c.volume)});
        EXPECT_EQ(Engine().BusVolume(AudioBus::Music), c.stored);
        EXPECT_EQ(ResultAs<float>(CallAudio("busVolume", {BusArg(AudioBus::Music)})), c.stored);
    }
    // The named route must ignore NaN too. Outside a run this name reaches the engine's own Music
    // bus, so that is where a change would show.
    CallAudio("setNamedBusVolume", {AudioText("music"), Variant::From(nan)});
    EXPECT_EQ(Engine().BusVolume(AudioBus::Music), 0.25f);

    // A bus given as a number, as scripts without enumerations pass it.
    CallAudio("setBusVolume", {Variant::From(2.7), Variant::From(0.5f)});
    // The fractional number 2.7 is accepted as a bus and lands on Music.
    EXPECT_EQ(Engine().BusVolume(AudioBus::Music), 0.5f);
    CallAudio("setBusVolume", {Variant::From(core::i64{257}), Variant::From(0.75f)});
    // An integer too large for a byte is not refused either: 257 lands on Effects, where 257 - 256
    // = 1 would.
    EXPECT_EQ(Engine().BusVolume(AudioBus::Effects), 0.75f);
    // Four refusals: a NaN as the bus, which the product with 1.0 makes a double; a float as the
    // bus, though a double is taken; a double as the volume, which has to be a float; and a
    // missing volume.
    std::vector<Variant> const refused[] = {{Variant::From(nan * 1.0), Variant::From(0.5f)},
                                            {Variant::From(0.5f), Variant::From(0.5f)},
                                            {BusArg(AudioBus::Music), Variant::From(0.5)},
                                            {BusArg(AudioBus::Music)}};
    for (std::vector<Variant> const& args : refused)
    {
        // Calls by index, because CallAudio would record the refusal as a failure and would look
        // for a one-parameter overload in the last case.
        core::Result<Variant, core::ErrorCode> const result = CallAudioAt(AudioMethodIndex("setBusVolume", 2), args);
        ASSERT_FALSE(result.HasValue());
        EXPECT_EQ(result.Error(), core::ErrorCode::InvalidArgument);
    }
    // Still the 0.5 that the call with 2.7 stored.
    EXPECT_EQ(Engine().BusVolume(AudioBus::Music), 0.5f);
}

// The same calls are made first without a run and then with one, so the only thing that differs is
// runtime.run.
TEST_P(AudioFacadeTest, ARunsCallsSetItsOwnGainsAndOutsideARunOnlyRealBuses)
{
    foundation::script::ScriptCallScope scope(context.Get());
    // Outside a run a name that is no fixed bus is dropped: the set does nothing and the read
    // gives the default of 1. Muting it is dropped in the same way.
    CallAudio("setNamedBusVolume", {AudioText("Crowd"), Variant::From(0.5f)});
    EXPECT_EQ(ResultAs<float>(CallAudio("namedBusVolume", {AudioText("Crowd")})), 1.0f) << "no such bus outside a run";
    CallAudio("setBusMuted", {AudioText("Crowd"), Variant::From(true)});
    EXPECT_FALSE(ResultAs<bool>(CallAudio("busMuted", {AudioText("Crowd")})));

    // From here on the calls belong to the run. The open scope needs no renewal, as the services
    // read this field when a call is made.
    runtime.run = &run;
    core::u64 const group = audio.RunGroupFor(&run);
    // Later plays in these tests pass 0 when no run is meant, so a run's own group has to be
    // something else.
    ASSERT_NE(group, 0u);
    // The limit of 4 holds for run gains as well: 9 is stored as 4 in the run's group, while the
    // engine's Effects bus stays at 1.
    CallAudio("setNamedBusVolume", {AudioText("Effects"), Variant::From(9.0f)});
    EXPECT_EQ(Engine().RunBusVolume(group, AudioBus::Effects), 4.0f);
    EXPECT_EQ(Engine().BusVolume(AudioBus::Effects), 1.0f) << "the engine-wide bus is the run's no business";
    // Within a run the same name is kept, though it is no fixed bus, and reads back as the 0.5
    // just set.
    CallAudio("setNamedBusVolume", {AudioText("Crowd"), Variant::From(0.5f)});
    EXPECT_EQ(ResultAs<float>(CallAudio("namedBusVolume", {AudioText("Crowd")})), 0.5f);
    CallAudio("setBusMuted", {AudioText("UI"), Variant::From(true)});
    EXPECT_TRUE(Engine().RunBusMuted(group, AudioBus::UI));
    EXPECT_FALSE(Engine().BusMuted(AudioBus::UI));
    // Muted as "UI" and read as "ui": letter case does not matter within a run either.
    EXPECT_TRUE(ResultAs<bool>(CallAudio("busMuted", {AudioText("ui")})));

    VoiceHandle const voice = ResultAs<VoiceHandle>(CallAudio("playOneShot", {Variant::From(kClipId)}));
    // Fatal, since the handle's slot is used as an index into the engine's slots on the next line.
    ASSERT_TRUE(voice.IsValid());
    EXPECT_EQ(Engine().Implementation()->slots[voice.slot].runGroup, group) << "a run's sounds go in its group";
}

// Three pieces of music follow each other, the second with a negative fade and the third with a
// real one, so the two ways of replacing music can be compared.
TEST_P(AudioFacadeTest, MusicWithANegativeFadeStartsAtOnce)
{
    foundation::script::ScriptCallScope scope(context.Get());
    VoiceHandle const first =
        ResultAs<VoiceHandle>(CallAudio("playMusic", {Variant::From(kClipId), Variant::From(-2.0f)}));
    ASSERT_TRUE(first.IsValid());
    EXPECT_EQ(ResultAs<VoiceHandle>(CallAudio("musicVoice", {})), first);
    // The path form returns only whether something started, so the new voice has to be fetched
    // through musicVoice.
    ASSERT_TRUE(ResultAs<bool>(CallAudio("playMusicPath", {AudioText("Assets/Click"), Variant::From(-1.0f)})));
    VoiceHandle const second = ResultAs<VoiceHandle>(CallAudio("musicVoice", {}));
    EXPECT_NE(second, first);
    // A short step of 0.1 seconds: a voice that was really fading would still be there after it,
    // as the next replacement shows.
    Engine().Update(0.1f);
    faudio::VoiceStatus status;
    EXPECT_FALSE(Engine().GetVoiceStatus(first, status)) << "no cross-fade: the old music is gone at once";
    VoiceHandle const third =
        ResultAs<VoiceHandle>(CallAudio("playMusic", {Variant::From(kClipId), Variant::From(1.0f)}));
    Engine().Update(0.1f);
    // Only 0.1 of the 1 second has passed, so the second voice still has a status, marked as
    // stopping, while musicVoice already names the third.
    ASSERT_TRUE(Engine().GetVoiceStatus(second, status)) << "a one-second cross-fade is still under way";
    EXPECT_TRUE(status.stopping);
    EXPECT_EQ(ResultAs<VoiceHandle>(CallAudio("musicVoice", {})), third);
    // A fade of 0 clears the music voice within the call, without an Update in between.
    CallAudio("stopMusic", {Variant::From(0.0f)});
    EXPECT_FALSE(ResultAs<VoiceHandle>(CallAudio("musicVoice", {})).IsValid());
}

// Plays that work are mixed with plays that fail, and the full list of warnings at the end shows
// that only the failures left one.
TEST_P(AudioFacadeTest, PlaysByIdAndPathReportWhatStarted)
{
    foundation::script::ScriptCallScope scope(context.Get());
    VoiceHandle const spatial = ResultAs<VoiceHandle>(
        CallAudio("playOneShot3D", {Variant::From(kClipId), Variant::From(core::Float3(4, 5, 6))}));
    faudio::VoiceStatus status;
    ASSERT_TRUE(Engine().GetVoiceStatus(spatial, status));
    EXPECT_TRUE(status.spatial);
    EXPECT_EQ(status.position.z, 6.0f);
    // The call names no bus, so this is the default of the 3D one-shot.
    EXPECT_EQ(status.bus, AudioBus::Effects);
    // The ids are swapped on purpose: a cue's id in the clip call and a clip's id in the cue call.
    // Both give an invalid handle and a warning about the type.
    EXPECT_FALSE(ResultAs<VoiceHandle>(CallAudio("playOneShot", {Variant::From(kCueId)})).IsValid());
    EXPECT_FALSE(ResultAs<VoiceHandle>(CallAudio("playCue", {Variant::From(kClipId)})).IsValid());
    EXPECT_TRUE(ResultAs<VoiceHandle>(CallAudio("playCue", {Variant::From(kCueId), BusArg(AudioBus::UI)})).IsValid());
    EXPECT_TRUE(
        ResultAs<VoiceHandle>(CallAudio("playCue3D", {Variant::From(kCueId), Variant::From(core::Float3(1, 2, 3))}))
            .IsValid());
    EXPECT_TRUE(ResultAs<bool>(CallAudio("playOneShotPath", {AudioText("Assets/Click")})));
    EXPECT_TRUE(ResultAs<bool>(CallAudio("playCuePath", {AudioText("Assets/Steps")})));
    EXPECT_FALSE(ResultAs<bool>(CallAudio("playOneShotPath", {AudioText("Audio/Missing")})));
    // This form takes the position as three separate floats and not as a Float3, hence its four
    // parameters.
    EXPECT_FALSE(ResultAs<bool>(CallAudio("playOneShot3DPath", {AudioText("Assets/Broken"), Variant::From(1.0f),
                                                                Variant::From(0.0f), Variant::From(0.0f)})));
    // The order is that of the failing calls. For plays by id, the text of the id stands where a
    // path would, so the cue's id comes before the clip's.
    EXPECT_EQ(AudioWarnings(),
              (std::vector<std::string>{"script audio play '00000000-0000-00a0-0000-000000000002': not of the type "
                                        "this call plays - call ignored (warned once per path)",
                                        "script audio play '00000000-0000-00a0-0000-000000000001': not of the type "
                                        "this call plays - call ignored (warned once per path)",
                                        "script audio play 'Audio/Missing': no content at this path - call ignored "
                                        "(warned once per path)",
                                        "script audio play 'Assets/Broken': audio clip failed to load (uncooked?) - "
                                        "call ignored (warned once per path)"}));

    // An empty function stands for a script without resources. The path is the one that played a
    // few lines above, so only the resources can be the reason for the failure.
    runtime.resources = {};
    EXPECT_FALSE(ResultAs<bool>(CallAudio("playOneShotPath", {AudioText("Assets/Click")})))
        << "no resources, nothing plays";
}

// Follows one voice through pause, resume, changes and stop. Calls with an invalid handle come in
// between, while the voice still plays, to show that they don't touch it.
TEST_P(AudioFacadeTest, APausedVoiceIsNotPlayingAndTheInvalidHandleIsIgnored)
{
    foundation::script::ScriptCallScope scope(context.Get());
    // The form with all four arguments: id, bus, volume and pitch. Volume and pitch differ from 1
    // and from each other, so a default or a swap would show.
    VoiceHandle const voice = ResultAs<VoiceHandle>(CallAudio(
        "playOneShot", {Variant::From(kClipId), BusArg(AudioBus::UI), Variant::From(0.5f), Variant::From(1.5f)}));
    ASSERT_TRUE(voice.IsValid());
    faudio::VoiceStatus status;
    ASSERT_TRUE(Engine().GetVoiceStatus(voice, status));
    EXPECT_EQ(status.bus, AudioBus::UI);
    EXPECT_EQ(status.volume, 0.5f);
    EXPECT_EQ(status.pitch, 1.5f);
    EXPECT_TRUE(ResultAs<bool>(CallAudio("isVoicePlaying", {Variant::From(voice)})));
    CallAudio("setVoicePaused", {Variant::From(voice), Variant::From(true)});
    // Paused counts as not playing, but the voice is not gone: it is resumed next and still has a
    // status.
    EXPECT_FALSE(ResultAs<bool>(CallAudio("isVoicePlaying", {Variant::From(voice)})));
    CallAudio("setVoicePaused", {Variant::From(voice), Variant::From(false)});
    CallAudio("setVoiceVolume", {Variant::From(voice), Variant::From(0.25f)});
    CallAudio("setVoicePitch", {Variant::From(voice), Variant::From(0.75f)});
    // The status is a snapshot, so it is fetched again to see the new volume and pitch.
    ASSERT_TRUE(Engine().GetVoiceStatus(voice, status));
    EXPECT_EQ(status.volume, 0.25f);
    EXPECT_EQ(status.pitch, 0.75f);

    // A default handle is invalid. None of the three calls below may fail or reach the voice that
    // is playing.
    VoiceHandle const invalid;
    CallAudio("setVoicePaused", {Variant::From(invalid), Variant::From(true)});
    // Three arguments, so this also runs the longer form of setVoiceVolume.
    CallAudio("setVoiceVolume", {Variant::From(invalid), Variant::From(0.0f), Variant::From(0.0f)});
    CallAudio("stopVoice", {Variant::From(invalid)});
    EXPECT_TRUE(ResultAs<bool>(CallAudio("isVoicePlaying", {Variant::From(voice)})));
    CallAudio("stopVoice", {Variant::From(voice)});
    // The stop shows at once, with no Update needed in between.
    EXPECT_FALSE(ResultAs<bool>(CallAudio("isVoicePlaying", {Variant::From(voice)})));
}

// Runs each AudioFacadeTest once with the XML form and once with the binary form. The
// AudioFacadeType tests use no content and run only once.
INSTANTIATE_TEST_SUITE_P(Forms, AudioFacadeTest, ::testing::Values(Form::Xml, Form::Binary),
                         foundation::testing::FormName);

} // namespace
} // namespace engine::audio::testing
