/*
 * Builds the reflection descriptions of the zone, agent and settings types and offers the agent to
 * scripts. Each description is built on the first call of its function and kept for the life of
 * the process, so the component managers and the combined registration can call these functions in
 * any order. The versions declared here go together with the version checks in the Serialize
 * functions and have to change with them.
 */
#include "Engine/Navigation/NavigationComponents.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Script.Facades/ComponentAccess.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"

namespace engine::navigation
{

namespace
{

char const* const kReflectionNamespace = "rtti::engine::navigation";

// Views the literal's bytes as char8_t, so the text passed in has to be valid UTF-8; plain ASCII
// is.
core::String Text(char const* text)
{
    return core::String(reinterpret_cast<char8_t const*>(text));
}

} // namespace

void RttiRegisterValue_NavMeshZoneComponent()
{
    // The initialiser of a function-local static runs once, even when several threads arrive
    // together, and later calls skip the lambda. The other registration functions use the same
    // pattern.
    static bool const once = []
    {
        using Self = NavMeshZoneComponent;
        core::RegisterCoreTypes();
        core::TypeBuilder<Self> builder("NavMeshZoneComponent", kReflectionNamespace);
        // Version 2 is the one that added maxAgents. Version 1 stays readable because Serialize
        // skips that field for it.
        builder.dataVersion = 2;
        builder.minDataVersion = 1;
        builder.readsOlderVersions = true;
        builder.Attribute("displayName", Text("Nav Mesh Zone"))
            .Attribute("category", Text("Navigation"))
            .Attribute("description", Text("Marks a box where a navigation mesh is baked, and loads that baked mesh "
                                           "for agents at run time."));
        // The run-time zoneIndex is left out on purpose, as it is not stored. The description at
        // the end of the chain belongs to maxAgents, the property named just before it, so a new
        // property must not be put between them.
        builder.Property<&Self::extents>("extents")
            .Property<&Self::cellSize>("cellSize")
            .Property<&Self::cellHeight>("cellHeight")
            .Property<&Self::agentRadius>("agentRadius")
            .Property<&Self::agentHeight>("agentHeight")
            .Property<&Self::agentMaxClimb>("agentMaxClimb")
            .Property<&Self::agentMaxSlopeDegrees>("agentMaxSlopeDegrees")
            .Property<&Self::zone>("zone")
            .Property<&Self::maxAgents>("maxAgents")
            .PropAttribute("description", Text("The most agents that move in this zone at once"));
        // Static, so that the info handed to the next call is still there after the lambda
        // returns.
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<Self>(data.info);
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_NavAgentComponent()
{
    static bool const once = []
    {
        using Self = NavAgentComponent;
        core::RegisterCoreTypes();
        core::TypeBuilder<Self> builder("NavAgentComponent", kReflectionNamespace);
        // Version 3 added avoidOthers; data of version 2 is still accepted and goes without it.
        builder.dataVersion = 3;
        builder.minDataVersion = 2;
        builder.readsOlderVersions = true;
        // Scripts hold the live component: their requests must reach it.
        builder.byReference = true;
        builder.Attribute("displayName", Text("Nav Agent"))
            .Attribute("category", Text("Navigation"))
            .Attribute("description", Text("Steers the entity to targets over the navigation mesh, avoiding other "
                                           "agents."));
        // Just the seven stored settings become properties. Indices, request flags and progress
        // are run-time state, which scripts reach through the methods below.
        builder.Property<&Self::radius>("radius")
            .Property<&Self::height>("height")
            .Property<&Self::maxSpeed>("maxSpeed")
            .Property<&Self::maxAcceleration>("maxAcceleration")
            .Property<&Self::stopDistance>("stopDistance")
            .Property<&Self::avoidOthers>("avoidOthers")
            .PropAttribute("displayName", Text("Avoid Others"))
            .PropAttribute("description", Text("Steer round other agents. Off, it goes straight where it is sent and "
                                               "shoulders past anyone in its way (a player's character)"))
            .Property<&Self::moveEntity>("moveEntity");
        foundation::script::AddComponentAccess(builder);
        // The strings after each name label the parameters and follow the order of the C++
        // signature. The method finishedNav appears to scripts as "finished", a name that the data
        // member already takes in C++.
        builder.Method<&Self::navigate>("navigate", "x", "y", "z")
            .Method<&Self::navigateAt>("navigateAt", "x", "y", "z", "speed", "stopDistance")
            .Method<&Self::setSpeed>("setSpeed", "speed")
            .Method<&Self::setStopDistance>("setStopDistance", "distance")
            .Method<&Self::speed>("speed")
            .Method<&Self::state>("state")
            .Method<&Self::targetState>("targetState")
            .Method<&Self::desiredSpeed>("desiredSpeed")
            .Method<&Self::corners>("corners")
            .Method<&Self::stop>("stop")
            .Method<&Self::warp>("warp", "x", "y", "z")
            .Method<&Self::move>("move", "vx", "vz")
            .Method<&Self::finishedNav>("finished")
            .Method<&Self::remaining>("remaining")
            .Method<&Self::velocityX>("velocityX")
            .Method<&Self::velocityY>("velocityY")
            .Method<&Self::velocityZ>("velocityZ");
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<Self>(data.info);
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_NavigationSceneSettings()
{
    static bool const once = []
    {
        using Self = NavigationSceneSettings;
        core::RegisterCoreTypes();
        core::TypeBuilder<Self> builder("NavigationSceneSettings", kReflectionNamespace);
        // Version 1 stored other fields: only 2 is read.
        builder.dataVersion = 2;
        // The minimum equals the current version, so unlike the two components, these settings
        // don't accept older data.
        builder.minDataVersion = 2;
        builder.Attribute("displayName", Text("Navigation"));
        builder.Property<&Self::debugDraw>("debugDraw")
            .Property<&Self::debugDrawPaths>("debugDrawPaths")
            .Property<&Self::debugDrawBakeStages>("debugDrawBakeStages");
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<Self>(data.info);
        return true;
    }();
    (void)once;
}

void RegisterNavigationComponentReflection()
{
    static bool const once = []
    {
        // A component manager may have built a description earlier; the call then does nothing,
        // since each function has its own guard.
        RttiRegisterValue_NavMeshZoneComponent();
        RttiRegisterValue_NavAgentComponent();
        RttiRegisterValue_NavigationSceneSettings();
        return true;
    }();
    (void)once;
}

void RegisterNavigationScriptFacade()
{
    // The descriptions are built first, so the agent's type record is filled in before the
    // registry and the script facade receive it.
    RegisterNavigationComponentReflection();
    core::GlobalTypeRegistry().Register(core::TypeOf<NavAgentComponent>(), core::kRuntimeTypeDomain);
    // Registers the type itself as a script root; the next call adds the name, which has to match
    // the one given to the agent's TypeBuilder.
    foundation::script::RegisterExtraScriptRootType(&core::TypeOf<NavAgentComponent>());
    foundation::script::RegisterExtraFacadeName(core::StringView(u8"NavAgentComponent"));
}

} // namespace engine::navigation
