/*
 * Describes the two spline components, the query result and the scene's query object to
 * reflection, and publishes three of these types to scripts. Each type has its own function whose
 * body runs once per process, so the functions may be called repeatedly and from several entry
 * points. RegisterSplineScriptFacade reaches the furthest: it runs the component registration,
 * then describes and publishes the script types, and last adds the scene property.
 */
#include "Engine/Spline/SplineComponents.h"
#include "Engine/Spline/SplineScriptFacade.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Script.Facades/ComponentAccess.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"

namespace engine::spline
{

namespace fscript = foundation::script;

namespace
{

char const* const kReflectionNamespace = "rtti::engine::spline";

// The cast only relabels the bytes for String, which takes char8_t, so `text` has to be
// null-terminated UTF-8; the plain ASCII literals used here qualify.
core::String Text(char const* text)
{
    return core::String(reinterpret_cast<char8_t const*>(text));
}

// Expects a type whose record has already been filled by its RttiRegisterValue function. The
// address of `type` is handed on to the script root types, so callers pass the record from TypeOf
// and no local copy.
void RegisterScriptType(core::TypeInfo const& type, char8_t const* name)
{
    core::GlobalTypeRegistry().Register(type, core::kRuntimeTypeDomain);
    fscript::RegisterExtraScriptRootType(&type);
    fscript::RegisterExtraFacadeName(core::StringView(name));
}

} // namespace

void RttiRegisterValue_SplineComponent()
{
    // The initialiser of a local static runs once, even if threads arrive together; the bool
    // exists only to give it a value.
    static bool const once = []
    {
        using Self = SplineComponent;
        core::RegisterCoreTypes();
        core::TypeBuilder<Self> builder("SplineComponent", kReflectionNamespace);
        builder.dataVersion = 1;
        builder.minDataVersion = 1;
        builder.Attribute("displayName", Text("Spline"))
            .Attribute("category", Text("Utility"))
            .Attribute("description", Text("Holds a curve of points, open or closed, for paths and followers; shape "
                                           "it with the spline tool."));
        // A write to "closed" runs SetClosed instead of storing into a field, while "pointCount"
        // is given a getter alone.
        builder.AccessorProperty<&Self::IsClosed, &Self::SetClosed>("closed")
            .ComputedProperty<&Self::PointCount>("pointCount");
        // Static, so that anything the interned record keeps pointing at outlives the lambda.
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<Self>(data.info);
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_PathFollowComponent()
{
    static bool const once = []
    {
        using Self = PathFollowComponent;
        core::RegisterCoreTypes();
        // Runs before the properties are added, so that an EntityRef field finds its type
        // described.
        foundation::scene::RttiRegisterValue_EntityRef();
        core::TypeBuilder<Self> builder("PathFollowComponent", kReflectionNamespace);
        builder.dataVersion = 1;
        builder.minDataVersion = 1;
        // Scripts hold the live component, never a copy.
        builder.byReference = true;
        builder.Attribute("displayName", Text("Path Follow"))
            .Attribute("category", Text("Utility"))
            .Attribute("description", Text("Moves the entity along another entity's spline at a set speed, "
                                           "optionally facing its direction."));
        builder.Property<&Self::spline>("spline")
            .Property<&Self::speed>("speed")
            .Property<&Self::distance>("distance")
            .Property<&Self::playing>("playing")
            .Property<&Self::loop>("loop")
            .Property<&Self::alignToTangent>("alignToTangent");
        // Has to come before Build, which turns the builder into the final data; an addition after
        // it would not be part of the record.
        fscript::AddComponentAccess(builder);
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<Self>(data.info);
        return true;
    }();
    (void)once;
}

// Exposes `valid` with the other fields because a script needs it to tell a miss from a hit at the
// start of a curve: both can report t 0 and distance 0.
void RttiRegisterValue_SplineHit()
{
    static bool const once = []
    {
        using Self = SplineHit;
        core::RegisterCoreTypes();
        static core::TypeData data = core::TypeBuilder<Self>("SplineHit", kReflectionNamespace)
                                         .Property<&Self::valid>("valid")
                                         .Property<&Self::t>("t")
                                         .Property<&Self::distance>("distance")
                                         .Property<&Self::position>("position")
                                         .Property<&Self::tangent>("tangent")
                                         .Constructor<>()
                                         .Build();
        core::FillInternedRecord<Self>(data.info);
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_SceneSplines()
{
    static bool const once = []
    {
        using Self = SceneSplines;
        using Entity = fscript::Entity;
        // The strings after a method's own name are its parameters in order, one for each
        // argument. The address of closestPoint is ambiguous until a cast picks an overload; both
        // are reflected under one name and differ by their arguments, four for x, y, z and two for
        // a Float3.
        static core::TypeData data =
            core::TypeBuilder<Self>("SceneSplines", kReflectionNamespace)
                .Method<&Self::length>("length", "entity")
                .Method<&Self::pointCount>("pointCount", "entity")
                .Method<&Self::isClosed>("isClosed", "entity")
                .Method<&Self::sampleAt>("sampleAt", "entity", "t")
                .Method<&Self::sampleAtDistance>("sampleAtDistance", "entity", "distance")
                .Method<static_cast<SplineHit (Self::*)(Entity, float, float, float) const>(&Self::closestPoint)>(
                    "closestPoint", "entity", "x", "y", "z")
                .Method<static_cast<SplineHit (Self::*)(Entity, core::Float3) const>(&Self::closestPoint)>(
                    "closestPoint", "entity", "world")
                .Constructor<>()
                .Build();
        core::FillInternedRecord<Self>(data.info);
        return true;
    }();
    (void)once;
}

// Called from the domain record and from RegisterSplineScriptFacade; whichever comes first does
// the work and the other finds it done.
void RegisterSplineComponentReflection()
{
    static bool const once = []
    {
        RttiRegisterValue_SplineComponent();
        RttiRegisterValue_PathFollowComponent();
        return true;
    }();
    (void)once;
}

void RegisterSplineScriptFacade()
{
    static bool const once = []
    {
        // Comes first because PathFollowComponent is published below and its record must be filled
        // by then. SplineComponent is described but not published as a script type; scripts query
        // it through SceneSplines.
        RegisterSplineComponentReflection();
        RttiRegisterValue_SplineHit();
        RegisterScriptType(core::TypeOf<SplineHit>(), u8"SplineHit");
        RegisterScriptType(core::TypeOf<PathFollowComponent>(), u8"PathFollowComponent");
        // SplineHit, which the sampling methods return, is described by this point.
        RttiRegisterValue_SceneSplines();
        RegisterScriptType(core::TypeOf<SceneSplines>(), u8"SceneSplines");
        fscript::RegisterScriptFacadeReflection();
        // By now the type that ForScene returns is both described and registered.
        fscript::ExtendScene<&SceneSplines::ForScene>("splines");
        return true;
    }();
    (void)once;
}

} // namespace engine::spline
