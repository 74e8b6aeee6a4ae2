/*
 * Describes the particle effect types, their enums and their settings to the reflection system:
 * the names, order and editing hints under which tools and scripts see the fields. Two templates
 * do the shared work, one for records and one for enums, and keep their results in function-local
 * statics, so repeated calls are harmless. The registration functions pass them a name and a
 * description, and a final function runs them all and enters the emitter, system and effect in the
 * global type registry. The condition strings refer to enum values by number, so they must change
 * together with the enum tables.
 */
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/PropertyAccess.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Particles/ParticleEffect.h"

namespace foundation::particles
{
namespace
{

// Shared by the records and enums registered here, so a type's name needs to be unique only within
// it.
constexpr char const* kNamespace = "rtti::particles";

// The cast reads the bytes as UTF-8. The literals passed here are plain ASCII, which is the same
// in both; text in another encoding would come out wrong.
core::String Text(char const* text)
{
    return core::String(reinterpret_cast<char8_t const*>(text));
}

// The "range" attribute: lowest, highest, step, 0.
core::Float4 Range(float lowest, float highest, float step)
{
    return core::Float4(lowest, highest, step, 0.0f);
}

// Builds the description of T once and then fills T's interned record from it. Both steps are
// initializers of statics, so the first call does the work and later calls pass straight through.
template <class T, class Describe>
void RegisterRecord(char const* name, Describe describe)
{
    // Static because it holds the built description for the rest of the process. Each describing
    // lambda has its own type, so each call site gets its own instantiation and its own data.
    static core::TypeData data = [&]
    {
        // The core types go in before the builder describes properties made of them.
        core::RegisterCoreTypes();
        core::TypeBuilder<T> builder(name, kNamespace);
        describe(builder);
        return builder.Build();
    }();
    // Comes after the data it reads, as statics in a function are initialized in the order control
    // reaches them. The comma expression only gives the void-style call a value to store.
    static bool const once = (core::FillInternedRecord<T>(data.info), true);
    (void)once;
}

// E appears in no member; it ties a table to its enum, so that RegisterEnum can deduce the type
// from the table alone.
template <class E>
struct EnumValue
{
    char const* name;
    core::i64 value;
};

// The static belongs to one pair of E and N, so SimulationMode and EmissionMode, with three values
// each, are still registered separately.
template <class E, usize N>
void RegisterEnum(char const* name, EnumValue<E> const (&values)[N])
{
    static bool const once = [&]
    {
        core::EnumBuilder<E> builder(name, kNamespace);
        for (EnumValue<E> const& value : values)
            builder.Value(value.name, value.value);
        builder.Build();
        return true;
    }();
    (void)once;
}

} // namespace

void RttiRegisterEnum_SimulationMode()
{
    // The numbers are written by hand and nothing here checks them against the enum, so a
    // reordered or added enumerator has to be carried over to its table.
    static EnumValue<SimulationMode> const values[] = {{"CPU", 0}, {"GPU", 1}, {"Auto", 2}};
    RegisterEnum("SimulationMode", values);
}

void RttiRegisterEnum_ParticleSpace()
{
    static EnumValue<ParticleSpace> const values[] = {{"World", 0}, {"Local", 1}};
    RegisterEnum("ParticleSpace", values);
}

void RttiRegisterEnum_ParticleBlendMode()
{
    static EnumValue<ParticleBlendMode> const values[] = {
        {"Alpha", 0}, {"Additive", 1}, {"Premultiplied", 2}, {"Multiply", 3}};
    RegisterEnum("ParticleBlendMode", values);
}

void RttiRegisterEnum_ParticleRenderMode()
{
    // The system's conditions use these numbers: 0 to 3 are the billboards, 4 the mesh and 5 the
    // trail.
    static EnumValue<ParticleRenderMode> const values[] = {
        {"Billboard", 0},         {"StretchedBillboard", 1}, {"HorizontalBillboard", 2}, {"VerticalBillboard", 3},
        {"Mesh", 4},              {"Trail", 5},              {"Light", 6}};
    RegisterEnum("ParticleRenderMode", values);
}

void RttiRegisterEnum_ParticleEventType()
{
    static EnumValue<ParticleEventType> const values[] = {{"OnBirth", 0}, {"OnDeath", 1}};
    RegisterEnum("ParticleEventType", values);
}

void RttiRegisterEnum_EmissionMode()
{
    // The emitter's conditions count on this order: a rate applies to 0 and 2, bursts to 1 and 2.
    static EnumValue<EmissionMode> const values[] = {{"Continuous", 0}, {"Burst", 1}, {"ContinuousAndBurst", 2}};
    RegisterEnum("EmissionMode", values);
}

void RttiRegisterValue_SubEmitterLink()
{
    // The trigger property has this enum type, so the enum is registered first. It may already
    // have been, in which case the call does nothing.
    RttiRegisterEnum_ParticleEventType();
    using T = SubEmitterLink;
    RegisterRecord<T>(
        "SubEmitterLink",
        [](core::TypeBuilder<T>& b)
        {
            // Set before the first property, this describes the record itself. Each PropAttribute
            // below belongs to the property named just before it, so a property inserted between
            // the two would take over the attributes that follow.
            b.Attribute("displayName", Text("Sub-emitter"));
            // The conditions mirror the routing code, which looks at the inherited velocity and
            // colour only when the position is inherited, and at the velocity factor only when the
            // velocity is. The spawn count's range starts at 1, as a count of 0 would spawn
            // nothing.
            b.Property<&T::trigger>("trigger")
                .PropAttribute("description", Text("When this system's particles spawn it: as they are born, or as they die"))
                .Property<&T::childSystemIndex>("childSystemIndex")
                .PropAttribute("displayName", Text("Into"))
                .PropAttribute("description",
                               Text("The system it spawns into (with Emits off, that system shows only what is spawned)"))
                .Property<&T::spawnCount>("spawnCount")
                .PropAttribute("range", Range(1.0f, 1000.0f, 1.0f))
                .Property<&T::probability>("probability")
                .PropAttribute("description", Text("The chance it spawns at all, for each particle"))
                .PropAttribute("range", Range(0.0f, 1.0f, 0.01f))
                .Property<&T::inheritPosition>("inheritPosition")
                .PropAttribute("description", Text("Where the particle was; off, where the child system emits"))
                .Property<&T::inheritVelocity>("inheritVelocity")
                .PropAttribute("visibleWhen", Text("inheritPosition"))
                .Property<&T::velocityInheritFactor>("velocityInheritFactor")
                .PropAttribute("displayName", Text("Of Its Velocity"))
                .PropAttribute("range", Range(0.0f, 1.0f, 0.01f))
                .PropAttribute("visibleWhen", Text("inheritVelocity"))
                .Property<&T::inheritColor>("inheritColor")
                .PropAttribute("visibleWhen", Text("inheritPosition"));
        });
}

void RttiRegisterValue_ParticleEmitter()
{
    // Registered ahead of the record because its mode property is of this type.
    RttiRegisterEnum_EmissionMode();
    using T = ParticleEmitter;
    RegisterRecord<T>("ParticleEmitter",
                      [](core::TypeBuilder<T>& b)
                      {
                          // Only the settings are described. The emitter's clocks, burst counter
                          // and initial-burst flag are running state and stay out, so tools do not
                          // see them.
                          b.Property<&T::mode>("mode")
                              .Property<&T::spawnRate>("spawnRate")
                              .PropAttribute("visibleWhen", Text("mode=0,2"))
                              .PropAttribute("description", Text("Particles a second"))
                              .Property<&T::burstCount>("burstCount")
                              .PropAttribute("visibleWhen", Text("mode=1,2"))
                              .Property<&T::burstInterval>("burstInterval")
                              .PropAttribute("visibleWhen", Text("mode=1,2"))
                              .PropAttribute("description", Text("Seconds between bursts; 0 bursts once"))
                              .Property<&T::burstCycles>("burstCycles")
                              .PropAttribute("visibleWhen", Text("mode=1,2"))
                              .PropAttribute("description", Text("Bursts in all; 0 bursts on and on"))
                              .Property<&T::isEmitting>("isEmitting")
                              .PropAttribute("displayName", Text("Emits"))
                              .PropAttribute("description",
                                             Text("Off: it emits only when another system's sub-emitter link spawns it"))
                              .Property<&T::duration>("duration")
                              .PropAttribute("description", Text("Seconds it emits; 0 emits on and on"))
                              .Property<&T::looping>("looping")
                              .PropAttribute("description", Text("With a duration: emits for it again and again"));
                      });
}

void RttiRegisterValue_TrailSettings()
{
    using T = TrailSettings;
    RegisterRecord<T>("TrailSettings",
                      [](core::TypeBuilder<T>& b)
                      {
                          // The range for maxPoints starts at 2 because a system treats its trails
                          // as inactive below that. The trail's own colour matters only while the
                          // particle's colour is not used, hence the condition on 0.
                          b.Property<&T::enabled>("enabled")
                              .Property<&T::maxPoints>("maxPoints")
                              .PropAttribute("range", Range(2.0f, 256.0f, 1.0f))
                              .Property<&T::recordInterval>("recordInterval")
                              .PropAttribute("description", Text("Seconds at least between the points it records"))
                              .Property<&T::lifetime>("lifetime")
                              .PropAttribute("description", Text("Seconds a point takes to fade"))
                              .Property<&T::widthStart>("widthStart")
                              .Property<&T::widthEnd>("widthEnd")
                              .Property<&T::minVertexDistance>("minVertexDistance")
                              .PropAttribute("displayName", Text("Min Point Distance"))
                              .Property<&T::useParticleColor>("useParticleColor")
                              .Property<&T::trailColor>("trailColor")
                              .PropAttribute("color", true)
                              .PropAttribute("visibleWhen", Text("useParticleColor=0"));
                      });
}

void RttiRegisterValue_FlipbookSettings()
{
    using T = FlipbookSettings;
    RegisterRecord<T>("FlipbookSettings",
                      [](core::TypeBuilder<T>& b)
                      {
                          // Rows and columns start at 1, so a sheet has at least one frame, and at
                          // most 64 x 64 = 4096 within the ranges. The frame rate is shown only
                          // when the sheet is not spread over the particle's life.
                          b.Property<&T::enabled>("enabled")
                              .Property<&T::columns>("columns")
                              .PropAttribute("range", Range(1.0f, 64.0f, 1.0f))
                              .Property<&T::rows>("rows")
                              .PropAttribute("range", Range(1.0f, 64.0f, 1.0f))
                              .Property<&T::overLifetime>("overLifetime")
                              .PropAttribute("description",
                                             Text("The whole sheet once over a particle's life; off, at its frame rate"))
                              .Property<&T::fps>("fps")
                              .PropAttribute("displayName", Text("Frame Rate"))
                              .PropAttribute("visibleWhen", Text("overLifetime=0"))
                              .Property<&T::startFrame>("startFrame");
                      });
}

// A static member rather than a lambda at the registration, because it takes the addresses of the
// private module lists.
void ParticleSystem::BuildReflection(core::TypeBuilder<ParticleSystem>& b)
{
    using T = ParticleSystem;
    // The maximum goes through its getter and setter: the setter raises a low value to 1 and drops
    // the particles and trails when the capacity changes, which a plain write to the field would
    // not do. The texture's condition leaves out only 4 and 6, Mesh and Light. The strings are the
    // public names, so m_initializers appears as initializers, and a member can be renamed without
    // changing what tools see.
    b.Property<&T::name>("name")
        .Property<&T::desiredMode>("desiredMode")
        .PropAttribute("displayName", Text("Simulation"))
        .Property<&T::simulationSpace>("simulationSpace")
        .PropAttribute("displayName", Text("Space"))
        .Property<&T::blendMode>("blendMode")
        .Property<&T::renderMode>("renderMode")
        .AccessorProperty<&T::MaxParticles, &T::SetMaxParticles>("maxParticles")
        .PropAttribute("range", Range(1.0f, 1000000.0f, 1.0f))
        .PropAttribute("description", Text("The most alive at once"))
        .Property<&T::textureRef>("textureRef")
        .PropAttribute("displayName", Text("Texture"))
        .PropAttribute("referenceType", Text("Texture"))
        .PropAttribute("visibleWhen", Text("renderMode=0,1,2,3,5"))
        .Property<&T::meshRef>("meshRef")
        .PropAttribute("displayName", Text("Mesh"))
        .PropAttribute("referenceType", Text("StaticMesh"))
        .PropAttribute("visibleWhen", Text("renderMode=4"))
        .Property<&T::meshScale>("meshScale")
        .PropAttribute("visibleWhen", Text("renderMode=4"))
        .Nested<&T::materialRefs>("materialRefs")
        .PropAttribute("displayName", Text("Materials"))
        .PropAttribute("referenceType", Text("Material"))
        .PropAttribute("description", Text("By the mesh's material slots; the first the whole mesh's"))
        .PropAttribute("visibleWhen", Text("renderMode=4"))
        .Property<&T::sortParticles>("sortParticles")
        .Property<&T::softParticles>("softParticles")
        .Property<&T::softDistance>("softDistance")
        .PropAttribute("range", Range(0.0f, 10.0f, 0.01f))
        .PropAttribute("visibleWhen", Text("softParticles"))
        .Property<&T::prewarmTime>("prewarmTime")
        .PropAttribute("description", Text("Seconds run before it shows, so it starts full"))
        .Property<&T::lodStartDistance>("lodStartDistance")
        .PropAttribute("displayName", Text("Fewer From"))
        .PropAttribute("description", Text("Its rate falls from this distance; 0 never"))
        .Property<&T::lodCullDistance>("lodCullDistance")
        .PropAttribute("displayName", Text("Hidden From"))
        .PropAttribute("description", Text("Not drawn past this distance; 0 always drawn"))
        .Property<&T::lodMinRate>("lodMinRate")
        .PropAttribute("displayName", Text("Fewest"))
        .PropAttribute("description", Text("Its rate at its farthest, as a fraction"))
        .PropAttribute("range", Range(0.0f, 1.0f, 0.01f))
        .Nested<&T::flipbook>("flipbook")
        .PropAttribute("visibleWhen", Text("renderMode=0,1,2,3"))
        .Nested<&T::trail>("trail")
        .PropAttribute("visibleWhen", Text("renderMode=5"))
        .Nested<&T::emitter>("emitter")
        .Nested<&T::m_initializers>("initializers")
        .Nested<&T::m_behaviors>("behaviors")
        .Nested<&T::subEmitters>("subEmitters")
        .PropAttribute("displayName", Text("Sub-emitters"));
}

void ParticleEffect::BuildReflection(core::TypeBuilder<ParticleEffect>& b)
{
    // The list of systems is private and holds owning pointers, so this too has to be a member.
    b.Property<&ParticleEffect::name>("name").Nested<&ParticleEffect::m_systems>("systems");
}

void RttiRegisterValue_ParticleSystem()
{
    // The lambda only forwards to the member function that has access to the private fields;
    // RegisterRecord still runs it once.
    RegisterRecord<ParticleSystem>("ParticleSystem", [](core::TypeBuilder<ParticleSystem>& b)
                                   { ParticleSystem::BuildReflection(b); });
}

void RttiRegisterValue_ParticleEffect()
{
    RegisterRecord<ParticleEffect>("ParticleEffect", [](core::TypeBuilder<ParticleEffect>& b)
                                   { ParticleEffect::BuildReflection(b); });
}

void RegisterParticleEffectReflection()
{
    // Effects are read on loader threads too; the first of them registers.
    static bool const once = []
    {
        // Enums and small records go in before the system that has fields of those types. The
        // nested calls in the emitter and link functions repeat two of these enums at no cost.
        RttiRegisterEnum_SimulationMode();
        RttiRegisterEnum_ParticleSpace();
        RttiRegisterEnum_ParticleBlendMode();
        RttiRegisterEnum_ParticleRenderMode();
        RttiRegisterEnum_EmissionMode();
        RttiRegisterValue_ParticleEmitter();
        RttiRegisterValue_TrailSettings();
        RttiRegisterValue_FlipbookSettings();
        RttiRegisterEnum_ParticleEventType();
        RttiRegisterValue_SubEmitterLink();
        // The system nests lists of links and of material references, and these list types are
        // registered before it is described.
        core::RegisterArrayType<SubEmitterLink>();
        core::RegisterArrayType<core::Guid>();
        RttiRegisterValue_ParticleSystem();
        RttiRegisterValue_ParticleEffect();
        // The effect owns its systems through unique pointers, so its list needs this form rather
        // than the plain array one.
        core::RegisterUniquePtrArrayType<ParticleSystem>();
        // Runs last, once the records that TypeOf refers to have been filled. Only these three are
        // entered by this function; trail, flipbook and link settings are reached through the
        // properties of a system.
        core::GlobalTypeRegistry().Register(core::TypeOf<ParticleEmitter>(), core::kRuntimeTypeDomain);
        core::GlobalTypeRegistry().Register(core::TypeOf<ParticleSystem>(), core::kRuntimeTypeDomain);
        core::GlobalTypeRegistry().Register(core::TypeOf<ParticleEffect>(), core::kRuntimeTypeDomain);
        return true;
    }();
    (void)once;
}

} // namespace foundation::particles
