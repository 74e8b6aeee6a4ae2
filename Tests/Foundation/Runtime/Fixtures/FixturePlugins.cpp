// Plugins built apart from the tests, as plugins are: they share the core and
// runtime libraries with the process, so what they register lands in the
// process's registries. One library exports the parts of several plugins.
#include "Foundation/Runtime/Fixtures/FixturePlugins.h"

#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Runtime/Plugins/PluginPart.h"

// C linkage keeps the names below unmangled, so they can be looked up by their plain text. The
// visibility attribute exports them even when the library is built with hidden symbols.
#define FIXTURE_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{

using namespace foundation;
using runtime::PluginContext;
using runtime::PluginPart;
using runtime::PluginPartKind;
using runtime::fixtures::IFixtureBoard;
using runtime::fixtures::kFixtureNamespace;

// Stands in as the C++ type behind the records made here; they differ by name and namespace only.
struct Marker
{
};

// Each call makes a record of its own, even for a name used before. The clash parts depend on
// that: two records of one name collide, one record registered twice does not.
core::TypeInfo MakeType(char const* name)
{
    return core::MakeTypeInfo<Marker>(name, kFixtureNamespace, nullptr, 0);
}

// Without a board the event is dropped silently, so the parts also load in a context that offers
// no such service.
void Note(PluginContext& context, char const* event)
{
    if (IFixtureBoard* board = context.Service<IFixtureBoard>())
        board->Note(event);
}

// The records passed here have static storage, so their addresses hold as long as the library
// stays loaded.
void Register(core::TypeInfo const& type)
{
    core::GlobalTypeRegistry().Register(type);
}

// A settings object whose code lives in this library: destroying it after the
// library closed would run unmapped code.
class FixtureSettings final : public core::ISerializable
{
public:
    explicit FixtureSettings(IFixtureBoard* board) : m_board(board) {}
    // Writes to the board, so the board must still exist when the settings object is destroyed.
    // The note lets a test place the destruction relative to "unload".
    ~FixtureSettings() override
    {
        if (m_board != nullptr)
            m_board->Note("settings destroyed");
    }

    static core::TypeInfo const& StaticType()
    {
        // Built on first use and then shared by the calls that follow, so GetType returns the same
        // address for each object of this type.
        static core::TypeInfo const info = core::MakeTypeInfo<FixtureSettings>("FixtureSettings", kFixtureNamespace,
                                                                               &core::ISerializable::StaticType(), 1);
        return info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(core::ISerializer&) override {}

private:
    // Not owned, and null when the context had no board.
    IFixtureBoard* m_board;
};

// Passes ownership of the object to the context, allocated with the context's own allocator. It
// has the signature of a load hook, so kSettingsPart uses it directly while the tools part calls
// it from its own hook.
void KeepSettings(PluginContext& context)
{
    core::IAllocator& allocator = context.Allocator();
    context.SetSettingsObject(core::MakeUnique<FixtureSettings>(allocator, context.Service<IFixtureBoard>()));
    context.SetSettingsRead(false);
}

// Shared by several parts, so the entry reads "unload" without naming the plugin.
void NoteUnload(PluginContext& context)
{
    Note(context, "unload");
}

// "the engine's": a record of its own under the id of the engine's manifest type,
// between two types that are the plugin's alone.
core::TypeInfo const kBeforeEngineClash = MakeType("BeforeEngineClash");
core::TypeInfo const kEngineClash =
    core::MakeTypeInfo<Marker>("PluginManifest", "rtti::foundation::runtime", nullptr, 1);
core::TypeInfo const kAfterEngineClash = MakeType("AfterEngineClash");

// The colliding record is registered second, so there is one registration before the clash and one
// after it to look at. The note comes last and appears only once the three Register calls have
// returned.
PluginPart const kEngineClashPart = {"engine_clash", PluginPartKind::Engine,
                                     [](PluginContext& context)
                                     {
                                         Register(kBeforeEngineClash);
                                         Register(kEngineClash);
                                         Register(kAfterEngineClash);
                                         Note(context, "engine clash load");
                                     },
                                     &NoteUnload};

// "its own": two records of one name.
core::TypeInfo const kTwiceFirst = MakeType("Twice");
core::TypeInfo const kTwiceSecond = MakeType("Twice");

// The clash needs no other plugin: the second record meets the first within one load.
PluginPart const kSelfClashPart = {"self_clash", PluginPartKind::Engine,
                                   [](PluginContext&)
                                   {
                                       Register(kTwiceFirst);
                                       Register(kTwiceSecond);
                                   },
                                   &NoteUnload};

// "plugin 'claimer''s": the claimer registers the type, the latecomer a record
// of its own under the same id.
core::TypeInfo const kClaimed = MakeType("Claimed");
core::TypeInfo const kClaimedAgain = MakeType("Claimed");

// Which of the two plugins collides depends on the order of loading: the first to register holds
// the name, the second meets it.
PluginPart const kClaimerPart = {"claimer", PluginPartKind::Engine, [](PluginContext&) { Register(kClaimed); },
                                 &NoteUnload};
PluginPart const kLatecomerPart = {"latecomer", PluginPartKind::Engine, [](PluginContext&) { Register(kClaimedAgain); },
                                   &NoteUnload};

// The same record twice is no collision.
core::TypeInfo const kRepeated = MakeType("Repeated");

// Has no unload hook, so unloading leaves no note on the board.
PluginPart const kRepeatPart = {"repeat", PluginPartKind::Engine,
                                [](PluginContext&)
                                {
                                    Register(kRepeated);
                                    Register(kRepeated);
                                },
                                nullptr};

// A reflected type whose typed entry points live in this library. Built anew
// at each load: the library may stay mapped between loads.
struct Gauge
{
    float level = 0.5f;
    static float Twice(float value) { return value * 2.0f; }
    // Reads and writes the same field that is also reflected directly: setting "reading" to 2
    // makes "level" 2.
    float Reading() const { return level; }
    void SetReading(float value) { level = value; }
};

// Holds the data in one static object, so its address stays the same while each load replaces the
// contents.
core::TypeData& GaugeData()
{
    static core::TypeData data;
    return data;
}

PluginPart const kTypedPart = {"typed", PluginPartKind::Engine,
                               [](PluginContext&)
                               {
                                   // Assigned before the registration below, which takes the
                                   // record inside this object by reference.
                                   GaugeData() = core::TypeBuilder<Gauge>("Gauge", kFixtureNamespace)
                                                     .Property<&Gauge::level>("level")
                                                     .AccessorProperty<&Gauge::Reading, &Gauge::SetReading>(
                                                         "reading")
                                                     .Method<&Gauge::Twice>("Twice")
                                                     .Build();
                                   Register(GaugeData().info);
                               },
                               nullptr};

// Contributions through the recorders, newest last, and registrations in both
// registries.
core::TypeInfo const kRecorded = MakeType("Recorded");
core::TypeInfo const kRecordedSerializable = MakeType("RecordedSerializable");

PluginPart const kRecordingPart = {"recording", PluginPartKind::Engine,
                                   [](PluginContext& context)
                                   {
                                       IFixtureBoard* board = context.Service<IFixtureBoard>();
                                       Register(kRecorded);
                                       // A second registry beside the type registry, so unloading
                                       // has entries in both to account for.
                                       core::GlobalSerializableRegistry().Register(kRecordedSerializable, nullptr);
                                       // Only the contributions need the board; the two
                                       // registrations above are made without it as well.
                                       if (board == nullptr)
                                           return;
                                       // The first argument alternates between 0 and 1 while the
                                       // second counts from 1 to 4, so the two groups are
                                       // interleaved: 1 and 3 under 0, 2 and 4 under 1.
                                       board->Contribute(0, 1);
                                       board->Contribute(1, 2);
                                       board->Contribute(0, 3);
                                       board->Contribute(1, 4);
                                   },
                                   &NoteUnload};

// A plugin with an Engine and a Pipeline part; its Pipeline part collides.
PluginPart const kToolsEnginePart = {"tools", PluginPartKind::Engine,
                                     [](PluginContext& context)
                                     {
                                         Note(context, "tools engine load");
                                         KeepSettings(context);
                                     },
                                     [](PluginContext& context) { Note(context, "tools engine unload"); }};
// Carries the same name and namespace as kEngineClash but is a separate record.
core::TypeInfo const kToolsClash =
    core::MakeTypeInfo<Marker>("PluginManifest", "rtti::foundation::runtime", nullptr, 1);
PluginPart const kToolsPipelinePart = {"tools", PluginPartKind::Pipeline,
                                       [](PluginContext& context)
                                       {
                                           // Noted before the colliding registration, so the entry
                                           // shows that the hook was entered whatever becomes of
                                           // the clash.
                                           Note(context, "tools pipeline load");
                                           Register(kToolsClash);
                                       },
                                       [](PluginContext& context) { Note(context, "tools pipeline unload"); }};

// A plugin that keeps a settings object of this library's type.
PluginPart const kSettingsPart = {"settings", PluginPartKind::Engine, &KeepSettings, &NoteUnload};

// A valid part with neither hook, unlike the "empty" plugin, whose entry point returns no part.
PluginPart const kNoLoadPart = {"noload", PluginPartKind::Engine, nullptr, nullptr};

} // namespace

// The entry points follow one pattern, PluginPart_<plugin>_<kind>, matching the name and kind in
// the part they return. The pointer refers to an object in this library and is valid only while
// the library is mapped.
FIXTURE_EXPORT PluginPart const* PluginPart_engine_clash_Engine()
{
    return &kEngineClashPart;
}
FIXTURE_EXPORT PluginPart const* PluginPart_self_clash_Engine()
{
    return &kSelfClashPart;
}
FIXTURE_EXPORT PluginPart const* PluginPart_claimer_Engine()
{
    return &kClaimerPart;
}
FIXTURE_EXPORT PluginPart const* PluginPart_latecomer_Engine()
{
    return &kLatecomerPart;
}
FIXTURE_EXPORT PluginPart const* PluginPart_repeat_Engine()
{
    return &kRepeatPart;
}
FIXTURE_EXPORT PluginPart const* PluginPart_typed_Engine()
{
    return &kTypedPart;
}
FIXTURE_EXPORT PluginPart const* PluginPart_recording_Engine()
{
    return &kRecordingPart;
}
FIXTURE_EXPORT PluginPart const* PluginPart_tools_Engine()
{
    return &kToolsEnginePart;
}
// The second entry point of "tools": a plugin has one for each kind of part it brings.
FIXTURE_EXPORT PluginPart const* PluginPart_tools_Pipeline()
{
    return &kToolsPipelinePart;
}
FIXTURE_EXPORT PluginPart const* PluginPart_settings_Engine()
{
    return &kSettingsPart;
}
// The symbol exists but gives no part, which a loader has to tell apart from a symbol that is not
// found.
FIXTURE_EXPORT PluginPart const* PluginPart_empty_Engine()
{
    return nullptr;
}
FIXTURE_EXPORT PluginPart const* PluginPart_noload_Engine()
{
    return &kNoLoadPart;
}
