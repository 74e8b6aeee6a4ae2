// The navigation components: their stored records and the versions read,
// the request methods, released slots, the reflected descriptions and the
// agent's script surface through AngelScript and Luau.
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Serialization/KeyedFields.h"
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Script.AngelScript/AngelScriptManager.h"
#include "Foundation/Script.Facades/Entity.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Foundation/Script.Luau/LuauScript.h"
#include "Support/NavigationScene.h"
#include "Support/RecordBytes.h"
#include "Support/RecordedKeys.h"
#include "Support/ReflectionLines.h"
#include "Support/Script/TestScriptBackend.h"
#include "Support/StdText.h"

#include <cstring>
#include <deque>
#include <functional>

namespace engine::navigation::testing
{
namespace
{

using core::ErrorCode;
using core::Variant;

// A copy of `type` that claims another data version.
core::TypeInfo const& TypeAtVersion(core::TypeInfo const& type, core::u32 version)
{
    // A deque never moves its elements when it grows at the back, so references handed out earlier
    // stay valid. Being static, the copies also outlive the lambdas and serializers that use them.
    // Each call adds one more copy, even for a version already asked for.
    static std::deque<core::TypeInfo> copies;
    core::TypeInfo& copy = copies.emplace_back(type);
    copy.dataVersion = version;
    return copy;
}

// The bool parameter picks the stored form: true for XML, false for binary. Each test in the suite
// runs once per form.
class NavigationRecords : public ::testing::TestWithParam<bool>
{
protected:
    bool Xml() const { return GetParam(); }
    std::string Write(std::function<void(core::ISerializer&)> const& body)
    {
        return foundation::testing::WriteRecordBytes(Xml(), body);
    }
    // Takes bytes made by Write in the same test instance, since both follow the one parameter.
    // The result is the error code of the whole read, so a refusal inside the body shows up here.
    ErrorCode Read(std::string const& bytes, std::function<void(core::ISerializer&)> const& body)
    {
        return foundation::testing::ReadRecordBytes(Xml(), bytes, body);
    }
};

TEST_P(NavigationRecords, KeysInTheirStoredOrder)
{
    std::unique_ptr<Scene> scene = MakeNavigationScene();
    EntityHandle const entity = scene->CreateEntity(u8"both");
    // Both components sit on one entity, which shows that each manager records only its own keys
    // for it.
    ManagerOf<NavMeshZoneComponentManager>(*scene).Add(entity);
    ManagerOf<NavAgentComponentManager>(*scene).Add(entity);
    auto& zones = ManagerOf<NavMeshZoneComponentManager>(*scene);
    auto& agents = ManagerOf<NavAgentComponentManager>(*scene);
    EXPECT_EQ(foundation::testing::Text(zones.SerializationTypeId()), "navigation.Zone");
    EXPECT_EQ(foundation::testing::Text(agents.SerializationTypeId()), "navigation.Agent");
    // The comparison is exact, so a key that is added, renamed, retyped or moved fails here. The
    // extents are a nested record, shown by the braces around x, y and z.
    EXPECT_EQ(foundation::testing::RecordedKeys(zones, entity),
              (std::vector<std::string>{"extents{", "x:f32", "y:f32", "z:f32", "}", "cellSize:f32", "cellHeight:f32",
                                        "agentRadius:f32", "agentHeight:f32", "agentMaxClimb:f32",
                                        "agentMaxSlopeDegrees:f32", "zone:guid", "maxAgents:i32"}));
    // Only tuning values are listed. Request state such as the target has no key.
    EXPECT_EQ(foundation::testing::RecordedKeys(agents, entity),
              (std::vector<std::string>{"radius:f32", "height:f32", "maxSpeed:f32", "maxAcceleration:f32",
                                        "moveEntity:bool", "stopDistance:f32", "avoidOthers:bool"}));
    // An entity without the component yields no keys at all, not a record of defaults.
    EXPECT_TRUE(foundation::testing::RecordedKeys(agents, scene->CreateEntity(u8"bare")).empty());
}

// Runs in three stages that build on each other: a plain round trip into a new entity, payloads of
// older versions into another, and finally repeated reads over the component that the first stage
// filled.
TEST_P(NavigationRecords, StoredFieldsRoundTripAndOlderVersionsKeepTheirDefaults)
{
    std::unique_ptr<Scene> scene = MakeNavigationScene();
    auto& zones = ManagerOf<NavMeshZoneComponentManager>(*scene);
    auto& agents = ManagerOf<NavAgentComponentManager>(*scene);
    EntityHandle const source = scene->CreateEntity(u8"source");
    NavMeshZoneComponent& zone = zones.Add(source);
    zone.extents = {1, 2, 3};
    zone.cellSize = 0.25f;
    zone.agentMaxSlopeDegrees = 30;
    zone.zone.SetGuid(core::Guid(7, 9));
    // Zero must come back as zero. The default is 128, so a reader that skipped the key would be
    // caught.
    zone.maxAgents = 0;
    NavAgentComponent& agent = agents.Add(source);
    agent.radius = 0.4f;
    agent.stopDistance = 1.5f;
    agent.moveEntity = false;
    agent.avoidOthers = false;
    // Sets hasTarget on the source, so that the check on the copy proves the flag was left out of
    // the record and was not merely false from the start.
    agent.navigate(1, 2, 3);

    std::string const zoneBytes = Write([&](core::ISerializer& s) { zones.WriteComponent(s, source); });
    std::string const agentBytes = Write([&](core::ISerializer& s) { agents.WriteComponent(s, source); });
    EntityHandle const copy = scene->CreateEntity(u8"copy");
    // The copy has no zone component yet, so the read has to add one before filling it. Get is
    // dereferenced below on the strength of that.
    ASSERT_EQ(Read(zoneBytes, [&](core::ISerializer& s) { zones.ReadComponent(s, copy); }), ErrorCode::Ok);
    ASSERT_EQ(Read(agentBytes, [&](core::ISerializer& s) { agents.ReadComponent(s, copy); }), ErrorCode::Ok);
    NavMeshZoneComponent const& zoneRead = *zones.Get(copy);
    EXPECT_EQ(zoneRead.extents, (core::Float3{1, 2, 3}));
    EXPECT_EQ(zoneRead.cellSize, 0.25f);
    EXPECT_EQ(zoneRead.agentMaxSlopeDegrees, 30.0f);
    EXPECT_EQ(zoneRead.zone.GetGuid(), core::Guid(7, 9));
    EXPECT_EQ(zoneRead.maxAgents, 0) << "a crowd of 128 at run time";
    NavAgentComponent const& agentRead = *agents.Get(copy);
    EXPECT_EQ(agentRead.radius, 0.4f);
    EXPECT_EQ(agentRead.stopDistance, 1.5f);
    EXPECT_FALSE(agentRead.moveEntity);
    EXPECT_FALSE(agentRead.avoidOthers);
    EXPECT_FALSE(agentRead.hasTarget) << "requests are never stored";

    // Version 1 zones and version 2 agents lack the last key.
    struct Case
    {
        // Printed when a check fails, to tell which of the two cases it was.
        char const* what;
        fscene::ComponentManagerBase* manager;
        // The version claimed by the payload, one below the current one for each type: 1 for zones
        // at 2, and 2 for agents at 3.
        core::u32 version;
        std::function<void(core::ISerializer&)> fields;
        // Runs after the read and looks the component up again, because it does not exist when the
        // table is built.
        std::function<bool()> check;
    };
    // Both cases read into this entity without clashing, as each goes through a different manager.
    EntityHandle const old = scene->CreateEntity(u8"old");
    Case const cases[] = {
        {"zone v1", &zones, 1,
         [&](core::ISerializer& s)
         {
             // The 7 is a decoy. Under version 1 the reader must leave maxAgents at its default,
             // so the check expects 128, while cellSize must still arrive as 0.5.
             NavMeshZoneComponent written;
             written.cellSize = 0.5f;
             written.maxAgents = 7;
             Serialize(s, written);
         },
         [&] { return zones.Get(old)->cellSize == 0.5f && zones.Get(old)->maxAgents == 128; }},
        {"agent v2", &agents, 2,
         [&](core::ISerializer& s)
         {
             // Same idea for agents: avoidOthers is set to false here, yet it must read back as
             // true, its default, because version 2 does not carry it. The 9.0 of maxSpeed does
             // come through.
             NavAgentComponent written;
             written.maxSpeed = 9.0f;
             written.avoidOthers = false;
             Serialize(s, written);
         },
         [&] { return agents.Get(old)->maxSpeed == 9.0f && agents.Get(old)->avoidOthers; }},
    };
    for (Case const& c : cases)
    {
        std::string const bytes = Write(
            [&](core::ISerializer& s)
            {
                // Opens the version scope that PopVersionScope closes, so the fields between them
                // are written under the older version. ReadComponent opens its own scope, which is
                // why the reading side below has no such call.
                core::BeginVersionedPayload(s, TypeAtVersion(*c.manager->ComponentType(), c.version));
                c.fields(s);
                s.PopVersionScope();
            });
        EXPECT_EQ(Read(bytes, [&](core::ISerializer& s) { c.manager->ReadComponent(s, old); }), ErrorCode::Ok)
            << c.what;
        EXPECT_TRUE(c.check()) << c.what;
    }

    // Another GUID drops the bound resource; the same keeps it.
    NavMeshZoneComponent& held = *zones.Get(copy);
    // The component still holds the GUID (7, 9) from the first read, the same one that is in
    // zoneBytes. Reading those bytes again therefore changes nothing about the reference, and the
    // bound resource has to survive.
    held.zone.SetDirect(FloorResource());
    ASSERT_EQ(Read(zoneBytes, [&](core::ISerializer& s) { zones.ReadComponent(s, copy); }), ErrorCode::Ok);
    EXPECT_NE(held.zone.Get(), nullptr);
    // Now the component says (1, 1) while the bytes say (7, 9). The read changes the GUID, so a
    // resource bound under the old one must not stay reachable.
    held.zone.SetGuid(core::Guid(1, 1));
    ASSERT_EQ(Read(zoneBytes, [&](core::ISerializer& s) { zones.ReadComponent(s, copy); }), ErrorCode::Ok);
    EXPECT_EQ(held.zone.Get(), nullptr);
}

// Settings have no upgrade path from version 1: their type accepts 2 as the oldest version, so an
// older payload is refused as a whole and the defaults remain.
TEST_P(NavigationRecords, SettingsReadOnlyVersionTwo)
{
    std::unique_ptr<Scene> scene = MakeNavigationScene();
    NavigationSceneSystem& system = ManagerOf<NavigationSceneSystem>(*scene);
    EXPECT_EQ(foundation::testing::Text(system.SettingsId()), "navigation");
    for (core::u32 version : {1u, 2u})
    {
        // Each pass starts from defaults, so values from one version cannot satisfy the checks of
        // the next.
        system.Settings() = NavigationSceneSettings{};
        std::string const bytes = Write(
            [&](core::ISerializer& s)
            {
                core::BeginVersionedPayload(s, TypeAtVersion(core::TypeOf<NavigationSceneSettings>(), version));
                NavigationSceneSettings written{true, false, true};
                // The three keys are written by hand and are the same in both passes. Only the
                // claimed version differs, so it alone decides the outcome.
                core::fields::ScalarField(s, "debugDraw", written.debugDraw);
                core::fields::ScalarField(s, "debugDrawPaths", written.debugDrawPaths);
                core::fields::ScalarField(s, "debugDrawBakeStages", written.debugDrawBakeStages);
                s.PopVersionScope();
            });
        ErrorCode const read = Read(bytes,
                                    [&](core::ISerializer& s)
                                    {
                                        // Unlike components, the settings need the caller to open
                                        // the scope. A refused version marks the payload as
                                        // failed, and the check below then keeps SerializeSettings
                                        // from touching the settings. The scope is popped either
                                        // way.
                                        core::BeginVersionedPayload(s, *system.SettingsType());
                                        if (s.IsPayloadOk())
                                            system.SerializeSettings(s);
                                        s.PopVersionScope();
                                    });
        // For version 1 both sides are false, as the read fails. For version 2 both are true.
        EXPECT_EQ(read == ErrorCode::Ok, version == 2) << "version " << version;
        EXPECT_EQ(system.Settings().debugDraw, version == 2);
        EXPECT_EQ(system.Settings().debugDrawBakeStages, version == 2);
    }
}

INSTANTIATE_TEST_SUITE_P(BothForms, NavigationRecords, ::testing::Values(true, false),
                         [](auto const& info) { return info.param ? "Xml" : "Binary"; });

TEST(NavigationComponents, RequestsAndReleasedSlots)
{
    NavAgentComponent agent;
    // The warp comes first, so that each later request can be checked for leaving it pending.
    agent.warp(1, 2, 3);
    agent.navigate(4, 5, 6);
    EXPECT_TRUE(agent.warpRequested) << "navigate keeps a pending warp";
    EXPECT_TRUE(agent.hasTarget && agent.targetRequested && !agent.finished);
    // Ends the navigation by clearing hasTarget and setting finished, but withdraws nothing
    // already asked for. Afterwards targetRequested and stopRequested are both set, so code that
    // consumes the requests must cope with the pair.
    agent.stop();
    EXPECT_TRUE(agent.targetRequested) << "stop keeps a pending target request";
    EXPECT_TRUE(agent.stopRequested && agent.finished && !agent.hasTarget);
    // A zero velocity counts as having arrived, while any motion, as in the next call, does not.
    agent.move(0, 0);
    EXPECT_TRUE(agent.finishedNav());
    agent.move(1, 0);
    EXPECT_FALSE(agent.finishedNav());
    // The two arguments of move are ground velocities named vx and vz, and the height component
    // stays 0. So move(1, 0) gives (1, 0, 0).
    EXPECT_EQ(agent.requestedVelocity, (core::Float3{1, 0, 0}));
    EXPECT_TRUE(agent.warpRequested) << "move keeps a pending warp";
    // Sets target, speed and stopping distance in one call, and also takes the agent out of the
    // velocity mode that move put it in.
    agent.navigateAt(1, 0, 2, 4.5f, 0.25f);
    EXPECT_EQ(agent.speed(), 4.5f);
    EXPECT_EQ(agent.stopDistance, 0.25f);
    EXPECT_FALSE(agent.velocityMode);

    std::unique_ptr<Scene> scene = MakeNavigationScene();
    auto& agents = ManagerOf<NavAgentComponentManager>(*scene);
    EntityHandle const never = AddAgent(*scene, u8"never", {});
    EntityHandle const joined = AddAgent(*scene, u8"joined", {});
    // Written by hand to stand for an agent that has taken a slot in a zone's crowd. The other
    // agent keeps its initial indices.
    agents.Get(joined)->agentIndex = 3;
    agents.Get(joined)->zoneIndex = 1;
    agents.Get(joined)->radius = 0.9f;
    // Adding to an entity that already has the component answers false and must not reset it,
    // hence the radius check.
    EXPECT_FALSE(agents.AddDefaultComponent(joined));
    EXPECT_EQ(agents.Get(joined)->radius, 0.9f);
    // Both entities go, but only the one holding a slot may be reported as released, since the
    // other has nothing to give back.
    scene->DestroyEntityImmediate(never);
    scene->DestroyEntityImmediate(joined);
    core::Array<NavAgentComponentManager::ReleasedAgent> const released = agents.TakeReleased();
    ASSERT_EQ(released.Size(), 1u);
    EXPECT_EQ(released[0].zoneIndex, 1);
    EXPECT_EQ(released[0].agentIndex, 3);
    // Taking the list also empties it, so no slot is handed back twice.
    EXPECT_TRUE(agents.TakeReleased().IsEmpty());
}

TEST(NavigationReflection, TheThreeRecords)
{
    // Registering twice must be harmless. The full member lists compared below would show any
    // entry added a second time.
    RegisterNavigationComponentReflection();
    RegisterNavigationComponentReflection();
    // The int record is named once the script facades register it.
    std::string const integer = core::TypeOf<int>().name;
    // Index 8 counts from the three static methods: of, addTo, removeFrom, navigate, navigateAt,
    // setSpeed, setStopDistance, speed, state. A method put in before state shifts it.
    EXPECT_EQ(&core::TypeOf<int>(),
              core::TypeOf<NavAgentComponent>().methods[8].returnType()) << "state() answers an int";
    struct Case
    {
        core::TypeInfo const& type;
        std::vector<std::string> expected;
    };
    // Each list is the whole description in order: version line, attributes, methods, then fields.
    // "v3 min2" means that version 3 is written and 2 is the oldest one read. Field order here
    // need not match the stored order: moveEntity comes last, though its key is stored before
    // stopDistance.
    Case const cases[] = {
        {core::TypeOf<NavMeshZoneComponent>(),
         {"NavMeshZoneComponent v2 min1 older", "displayName=Nav Mesh Zone", "category=Navigation",
          "description=Marks a box where a navigation mesh is baked, and loads that baked mesh for agents at run time.",
          ".extents", ".cellSize", ".cellHeight", ".agentRadius", ".agentHeight", ".agentMaxClimb",
          ".agentMaxSlopeDegrees", ".zone", ".maxAgents", "  description=The most agents that move in this zone at once"}},
        {core::TypeOf<NavAgentComponent>(),
         {"NavAgentComponent v3 min2 older byref value", "displayName=Nav Agent", "category=Navigation",
          "description=Steers the entity to targets over the navigation mesh, avoiding other agents.",
          "static of(Entity) -> NavAgentComponent", "static addTo(Entity) -> NavAgentComponent",
          "static removeFrom(Entity) -> bool", "navigate(float, float, float) -> none",
          "navigateAt(float, float, float, float, float) -> none", "setSpeed(float) -> none",
          "setStopDistance(float) -> none", "const speed() -> float", "const state() -> " + integer,
          "const targetState() -> " + integer, "const desiredSpeed() -> float", "const corners() -> " + integer, "stop() -> none",
          "warp(float, float, float) -> none", "move(float, float) -> none", "const finished() -> bool",
          "const remaining() -> float", "const velocityX() -> float", "const velocityY() -> float",
          "const velocityZ() -> float", ".radius", ".height", ".maxSpeed", ".maxAcceleration", ".stopDistance",
          ".avoidOthers", "  displayName=Avoid Others",
          "  description=Steer round other agents. Off, it goes straight where it is sent and shoulders past anyone "
          "in its way (a player's character)",
          ".moveEntity"}},
        {core::TypeOf<NavigationSceneSettings>(),
         {"NavigationSceneSettings v2 min2 value", "displayName=Navigation", ".debugDraw", ".debugDrawPaths",
          ".debugDrawBakeStages"}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.type.name);
        EXPECT_STREQ(c.type.typeNamespace, "rtti::engine::navigation");
        EXPECT_EQ(foundation::testing::Describe(c.type), c.expected);
    }
    std::vector<std::string> parameters;
    core::TypeInfo const& agent = core::TypeOf<NavAgentComponent>();
    // Starts at 3 to pass over the static methods, whose parameter names are not compared. The
    // rest add up to 15 names: 3 for navigate, 5 for navigateAt, 1 each for setSpeed and
    // setStopDistance, 3 for warp and 2 for move.
    for (core::u32 i = 3; i < agent.methodCount; ++i)
        for (core::u32 p = 0; p < agent.methods[i].paramCount; ++p)
            parameters.push_back(agent.methods[i].params[p].name);
    EXPECT_EQ(parameters, (std::vector<std::string>{"x", "y", "z", "x", "y", "z", "speed", "stopDistance", "speed",
                                                    "distance", "x", "y", "z", "vx", "vz"}));

    // The invokers refuse a wrong argument count and leave the agent as it was.
    NavAgentComponent component;
    for (core::u32 i = 0; i < agent.methodCount; ++i)
        if (std::strcmp(agent.methods[i].name, "navigate") == 0)
        {
            // Two values where navigate takes three. The call must fail before anything is written
            // to the component, so hasTarget stays false.
            Variant args[] = {Variant::From(1.0f), Variant::From(2.0f)};
            auto const result = agent.methods[i].invoke(core::Instance::From(&component), core::Span<Variant>(args, 2));
            ASSERT_FALSE(result.HasValue());
            EXPECT_EQ(result.Error(), ErrorCode::InvalidArgument);
            EXPECT_FALSE(component.hasTarget);
        }
}

struct ScriptCase
{
    char const* language;
    // Called inside the test, so each language gets a new manager and none is created while the
    // table is being set up.
    std::function<core::RefPtr<foundation::script::IScriptManager>()> make;
    // Must define add, idle and remove, each taking one entity, because the test calls them by
    // these names.
    char8_t const* source;
};

class NavigationScripts : public ::testing::TestWithParam<ScriptCase>
{
};

TEST_P(NavigationScripts, TheAgentSurfaceFromScripts)
{
    // The facades and the agent's own surface go into the global registry first, since the loop
    // below passes on only what is registered by then. Types must be finalized before a context is
    // created from the manager.
    foundation::script::RegisterScriptFacadeReflection();
    RegisterNavigationScriptFacade();
    core::RefPtr<foundation::script::IScriptManager> manager = GetParam().make();
    for (core::TypeInfo const* type : core::GlobalTypeRegistry().All())
        manager->RegisterType(*type);
    manager->FinalizeTypes();
    core::RefPtr<foundation::script::IScriptContext> context = manager->CreateContext();
    foundation::script::testing::RecordingErrorHandler errors;
    // Set before loading, so that a script that fails to compile leaves its message for the
    // assertion to print.
    context->SetErrorHandler(&errors);
    ASSERT_EQ(context->Load(core::StringView(GetParam().source), u8"agent", {}), ErrorCode::Ok)
        << (errors.errors.empty() ? "" : errors.errors.back().text);

    std::unique_ptr<Scene> scene = MakeNavigationScene();
    EntityHandle const walker = scene->CreateEntity(u8"Walker");
    Variant entity = Variant::From(foundation::script::Entity(scene.get(), walker));
    // Passes the same entity to every script function. A failed call is reported with the last
    // script error and gives an empty Variant, which the type checks further down then reject.
    auto const call = [&](char8_t const* name)
    {
        core::Result<Variant, ErrorCode> result = context->Call(name, core::Span<Variant>(&entity, 1));
        EXPECT_TRUE(result.HasValue()) << (errors.errors.empty() ? "" : errors.errors.back().text);
        return result.HasValue() ? result.Value() : Variant();
    };
    Variant const speed = call(u8"add");
    ASSERT_NE(ManagerOf<NavAgentComponentManager>(*scene).Get(walker), nullptr);
    // Used only until the remove call, which takes the component away.
    NavAgentComponent const& agent = *ManagerOf<NavAgentComponentManager>(*scene).Get(walker);
    EXPECT_EQ(agent.maxSpeed, 4.5f);
    EXPECT_EQ(agent.stopDistance, 0.25f);
    EXPECT_EQ(agent.target, (core::Float3{1, 0, 2}));
    // Only the presence of a result is checked, as the speed itself was already compared through
    // maxSpeed.
    EXPECT_FALSE(speed.IsEmpty());
    // The script calls move(0, 0), so the agent reports finished and is left in velocity mode.
    Variant const finished = call(u8"idle");
    // Has to stop the test on a mismatch, since the next line reads the raw data as a bool.
    ASSERT_TRUE(finished.Is<bool>());
    EXPECT_TRUE(*static_cast<bool const*>(finished.Data()));
    EXPECT_TRUE(agent.velocityMode);
    Variant const removed = call(u8"remove");
    ASSERT_TRUE(removed.Is<bool>());
    EXPECT_TRUE(*static_cast<bool const*>(removed.Data()));
}

// Both sources make the same calls with the same numbers, so one set of expectations covers the
// two languages. Keep them in step when changing either.
ScriptCase const kScriptCases[] = {
    {"AngelScript", [] { return foundation::script::angelscript::CreateScriptManager(core::DefaultAllocator()); },
     u8R"(
float add(Entity e) { NavAgentComponent@ a = NavAgentComponent::addTo(e); a.navigateAt(1, 0, 2, 4.5f, 0.25f); return a.speed(); }
bool idle(Entity e) { NavAgentComponent@ a = NavAgentComponent::of(e); a.move(0, 0); return a.finished(); }
bool remove(Entity e) { return NavAgentComponent::removeFrom(e); }
)"},
    {"Luau", [] { return foundation::script::CreateLuauScriptManager(core::DefaultAllocator()); },
     u8R"(
function add(e) local a = NavAgentComponent.addTo(e); a:navigateAt(1, 0, 2, 4.5, 0.25); return a:speed() end
function idle(e) local a = NavAgentComponent.of(e); a:move(0, 0); return a:finished() end
function remove(e) return NavAgentComponent.removeFrom(e) end
)"},
};

INSTANTIATE_TEST_SUITE_P(BothLanguages, NavigationScripts, ::testing::ValuesIn(kScriptCases),
                         [](auto const& info) { return std::string(info.param.language); });

} // namespace
} // namespace engine::navigation::testing
