/*
 * Moves a whole particle effect through a serializer in either direction, and copies effects by
 * writing one to memory and reading it back. SerializeEffect walks the systems, and
 * SerializeSystem handles settings, emitter, initializers, behaviors and sub-emitter links in a
 * fixed order. On a read the effect is cleared, each system is appended before its fields are
 * filled, modules are created from their stored type ids, and each finished system is held to its
 * reflected ranges. A failed payload ends the read early and leaves what was read so far in the
 * effect.
 */
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Reflection/TypeData.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Serialization/KeyedFields.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Particles/Resource/ParticleEffectResource.h"

namespace foundation::particles
{

namespace fields = core::fields;

namespace
{

bool Reading(ISerializer const& serializer)
{
    return serializer.Mode() == core::SerializeMode::Read;
}

void TextField(ISerializer& serializer, char const* key, String& text)
{
    serializer.Key(key);
    serializer.Text(text);
}

void SerializeEmitter(ISerializer& serializer, ParticleEmitter& emitter)
{
    fields::EnumField<u8>(serializer, "mode", emitter.mode);
    fields::ScalarField(serializer, "spawnRate", emitter.spawnRate);
    fields::ScalarField(serializer, "burstCount", emitter.burstCount);
    fields::ScalarField(serializer, "burstInterval", emitter.burstInterval);
    fields::ScalarField(serializer, "burstCycles", emitter.burstCycles);
    fields::ScalarField(serializer, "isEmitting", emitter.isEmitting);
    fields::ScalarField(serializer, "duration", emitter.duration);
    fields::ScalarField(serializer, "looping", emitter.looping);
}

void SerializeLink(ISerializer& serializer, SubEmitterLink& link)
{
    fields::EnumField<u8>(serializer, "trigger", link.trigger);
    fields::ScalarField(serializer, "child", link.childSystemIndex);
    fields::ScalarField(serializer, "spawnCount", link.spawnCount);
    fields::ScalarField(serializer, "probability", link.probability);
    fields::ScalarField(serializer, "inheritPosition", link.inheritPosition);
    fields::ScalarField(serializer, "inheritVelocity", link.inheritVelocity);
    fields::ScalarField(serializer, "velInheritFactor", link.velocityInheritFactor);
    fields::ScalarField(serializer, "inheritColor", link.inheritColor);
}

// Both module lists: written with each module's type id first, read by
// making each module from its stored id.
template <class Module, class Count, class GetAt, class Add>
void SerializeModules(ISerializer& serializer, char const* key, Count count, GetAt getAt, Add add)
{
    bool const reading = Reading(serializer);
    // Writing passes the real count to BeginArray; reading starts from 0 and takes the count that
    // BeginArray puts into n.
    u32 n = reading ? 0u : u32(count());
    serializer.Key(key);
    serializer.BeginArray(n);
    if (n == 0)
    {
        serializer.EndArray();
        return;
    }
    if (!reading)
    {
        for (u32 i = 0; i < n; ++i)
        {
            Module* const module = getAt(int(i));
            u64 id = module->GetType().id;
            serializer.BeginObject();
            // The id goes ahead of the module's own fields because a read must know the type
            // before it has an object to read them into.
            fields::ScalarField(serializer, "type", id);
            module->Serialize(serializer);
            serializer.EndObject();
        }
        serializer.EndArray();
        return;
    }
    for (u32 i = 0; i < n; ++i)
    {
        serializer.BeginObject();
        u64 id = 0;
        fields::ScalarField(serializer, "type", id);
        RefPtr<core::ISerializable> made = core::GlobalSerializableRegistry().Create(id);
        bool isModule = false;
        // Walks the base chain so that a class derived from Module at any depth passes. If Create
        // returned null, the loop does not run and isModule stays false. The static_cast below
        // depends on this test, since the registry can also make objects that are not modules of
        // this list.
        for (TypeInfo const* type = made ? &made->GetType() : nullptr; type != nullptr; type = type->base)
            isModule = isModule || type->id == Module::StaticType().id;
        if (!isModule)
        {
            // Returns with the object and the array still open, so a caller must check IsPayloadOk
            // before it uses the serializer again, as SerializeSystem does.
            serializer.FailPayload(core::ErrorCode::NotSupported);
            return;
        }
        RefPtr<Module> module(static_cast<Module*>(made.Get()));
        module->Serialize(serializer);
        serializer.EndObject();
        // Added after its fields are read, so the system receives a filled module.
        add(static_cast<RefPtr<Module>&&>(module));
    }
    serializer.EndArray();
}

// What reading found outside the reflected ranges, told once per effect.
struct RangeClamps
{
    // Counts each changed value, while the three fields below describe just the first one.
    u32 count = 0;
    // Points at the property's own name without copying it, so that text must live until the
    // warning is logged.
    char const* firstName = nullptr;
    double firstStored = 0.0;
    double firstKept = 0.0;
};

// Holds one value to [lowest, highest]; a NaN takes the lowest.
template <class V>
void ClampValue(V& value, core::Float4 const& range, char const* name, RangeClamps& clamps)
{
    // The bounds arrive as floats and are converted to the value's type, so for an int a bound of
    // 2.5 becomes 2. With a range of 2 to 256, a stored 5000 is kept as 256.
    V const lowest = V(range.x);
    V const highest = V(range.y);
    V kept = value;
    // Written as a negated >= because a NaN fails every comparison; a plain value < lowest would
    // let it through. A NaN also differs from kept below, so it is counted and replaced.
    if (!(value >= lowest))
        kept = lowest;
    else if (value > highest)
        kept = highest;
    if (kept == value)
        return;
    if (clamps.count++ == 0)
    {
        clamps.firstName = name;
        clamps.firstStored = double(value);
        clamps.firstKept = double(kept);
    }
    value = kept;
}

// Stored values are outside input: the editor keeps every ranged number in
// its reflected range, so a read does too (a trail of millions of points
// would ask for gigabytes). Walks the nested records, the module lists and
// the sub-emitter links through the same reflection the editor uses, so a
// range added to a property later is held as well.
void ClampToRanges(core::Instance self, u32 depth, RangeClamps& clamps)
{
    // The depth limit ends the recursion for records that lead back to themselves. Levels 0 to 8
    // are visited, and anything nested deeper keeps its stored value.
    if (self.IsEmpty() || self.Type() == nullptr || depth > 8)
        return;
    // Properties are listed on the type that declares them, so the bases are walked too for
    // inherited ones.
    for (TypeInfo const* type = self.Type(); type != nullptr; type = type->base)
    {
        for (u32 i = 0; i < type->propertyCount; ++i)
        {
            core::PropertyInfo const& property = type->properties[i];
            if (property.address == nullptr || property.type == nullptr)
                continue;
            void* const at = property.address(self);
            if (at == nullptr)
                continue;
            core::Instance const inner(at, property.type);
            // Containers are handled before the range lookup: their elements are visited, and a
            // range attribute on the list property itself has no effect.
            if (core::ContainerInfo const* container = property.type->container)
            {
                if (container->size == nullptr || container->elementAt == nullptr)
                    continue;
                u64 const n = container->size(inner);
                for (u64 k = 0; k < n; ++k)
                    ClampToRanges(container->elementAt(inner, k), depth + 1, clamps);
                continue;
            }
            if (core::HasFlag(property.flags, core::PropertyFlags::Nested))
            {
                ClampToRanges(inner, depth + 1, clamps);
                continue;
            }
            core::Attribute const* range = core::FindAttribute(property.attributes, property.attributeCount, "range");
            // The range has to be a Float4, with the lowest value in x and the highest in y. A
            // property with no such attribute keeps what was stored.
            if (range == nullptr || !range->value.Is<core::Float4>())
                continue;
            core::Float4 const bounds = *static_cast<core::Float4 const*>(range->value.Data());
            // Just int and float are held; a ranged property of another type passes unchanged. The
            // match is by the address of the type object.
            if (property.type == &core::TypeOf<int>())
                ClampValue(*static_cast<int*>(at), bounds, property.name, clamps);
            else if (property.type == &core::TypeOf<float>())
                ClampValue(*static_cast<float*>(at), bounds, property.name, clamps);
        }
    }
}

} // namespace

// Takes numbers exactly as stored. Range clamping is done later by SerializeEffect, so a caller
// that uses this function alone must expect values outside the ranges.
void Serialize(ISerializer& serializer, TrailSettings& trail)
{
    fields::ScalarField(serializer, "enabled", trail.enabled);
    fields::ScalarField(serializer, "maxPoints", trail.maxPoints);
    fields::ScalarField(serializer, "recordInterval", trail.recordInterval);
    fields::ScalarField(serializer, "lifetime", trail.lifetime);
    fields::ScalarField(serializer, "widthStart", trail.widthStart);
    fields::ScalarField(serializer, "widthEnd", trail.widthEnd);
    fields::ScalarField(serializer, "minVertexDistance", trail.minVertexDistance);
    fields::ScalarField(serializer, "useParticleColor", trail.useParticleColor);
    fields::ObjectField(serializer, "trailColor", trail.trailColor);
}

void Serialize(ISerializer& serializer, FlipbookSettings& flipbook)
{
    fields::ScalarField(serializer, "enabled", flipbook.enabled);
    fields::ScalarField(serializer, "columns", flipbook.columns);
    fields::ScalarField(serializer, "rows", flipbook.rows);
    fields::ScalarField(serializer, "fps", flipbook.fps);
    fields::ScalarField(serializer, "overLifetime", flipbook.overLifetime);
    fields::ScalarField(serializer, "startFrame", flipbook.startFrame);
}

// The lambdas adapt the system's initializer calls to the count, get and add steps that
// SerializeModules expects, which lets both module lists share one stored layout.
void SerializeInitializers(ISerializer& serializer, ParticleSystem& system)
{
    SerializeModules<ParticleInitializer>(
        serializer, "initializers", [&] { return system.InitializerCount(); },
        [&](int i) { return system.GetInitializer(i); },
        [&](RefPtr<ParticleInitializer>&& module) { system.AddInitializer(static_cast<RefPtr<ParticleInitializer>&&>(module)); });
}

void SerializeBehaviors(ISerializer& serializer, ParticleSystem& system)
{
    SerializeModules<ParticleBehavior>(
        serializer, "behaviors", [&] { return system.BehaviorCount(); }, [&](int i) { return system.GetBehavior(i); },
        [&](RefPtr<ParticleBehavior>&& module) { system.AddBehavior(static_cast<RefPtr<ParticleBehavior>&&>(module)); });
}

void SerializeSystem(ISerializer& serializer, ParticleEffect& effect, int index)
{
    bool const reading = Reading(serializer);
    ParticleSystem* system = reading ? nullptr : effect.GetSystem(index);
    int maxParticles = system != nullptr ? system->MaxParticles() : 0;
    u64 seed = system != nullptr ? system->Seed() : 0;
    // Capacity and seed come before everything else because a read needs both to create the system
    // that the remaining fields are read into.
    fields::ScalarField(serializer, "maxParticles", maxParticles);
    fields::ScalarField(serializer, "seed", seed);
    if (reading)
    {
        // A stored capacity is outside input: too large a one would ask for
        // gigabytes of streams before anything could refuse it.
        if (maxParticles > kMaxStoredParticles)
        {
            // Exactly kMaxStoredParticles is accepted and one more fails. This check cannot wait
            // for ClampToRanges, which runs after the system exists.
            serializer.FailPayload(core::ErrorCode::InvalidArgument);
            return;
        }
        system = effect.AddSystem(maxParticles < 1 ? 1 : maxParticles, seed);
    }
    if (system == nullptr)
        return;
    ParticleSystem& s = *system;
    TextField(serializer, "name", s.name);
    fields::EnumField<u8>(serializer, "desiredMode", s.desiredMode);
    fields::EnumField<u8>(serializer, "simSpace", s.simulationSpace);
    fields::EnumField<u8>(serializer, "blend", s.blendMode);
    fields::EnumField<u8>(serializer, "render", s.renderMode);
    serializer.Key("textureRef");
    serializer.GuidValue(s.textureRef);
    serializer.Key("meshRef");
    serializer.GuidValue(s.meshRef);
    fields::ScalarField(serializer, "meshScale", s.meshScale);
    serializer.Key("materialRefs");
    core::Serialize(serializer, s.materialRefs);
    fields::ScalarField(serializer, "sort", s.sortParticles);
    fields::ScalarField(serializer, "soft", s.softParticles);
    fields::ScalarField(serializer, "softDistance", s.softDistance);
    serializer.Key("trail");
    Serialize(serializer, s.trail);
    serializer.Key("flipbook");
    Serialize(serializer, s.flipbook);
    fields::ScalarField(serializer, "prewarm", s.prewarmTime);
    fields::ScalarField(serializer, "lodStart", s.lodStartDistance);
    fields::ScalarField(serializer, "lodCull", s.lodCullDistance);
    fields::ScalarField(serializer, "lodMinRate", s.lodMinRate);
    serializer.Key("emitter");
    serializer.BeginObject();
    SerializeEmitter(serializer, s.emitter);
    serializer.EndObject();
    SerializeInitializers(serializer, s);
    // A failed module list leaves its array open, so reading on would take the remaining bytes for
    // the wrong fields.
    if (!serializer.IsPayloadOk())
        return;
    SerializeBehaviors(serializer, s);
    if (!serializer.IsPayloadOk())
        return;

    u32 n = reading ? 0u : u32(s.subEmitters.Size());
    serializer.Key("subEmitters");
    serializer.BeginArray(n);
    // Drops any links the system already holds, so that the list ends up with just the stored
    // ones.
    if (reading)
        s.subEmitters.Clear();
    for (u32 i = 0; i < n; ++i)
    {
        // A stored count past the bytes that follow must not spin on a
        // failed stream.
        if (reading && !serializer.IsPayloadOk())
            return;
        // Works on a local link in both directions. A read starts it from Default() and appends it
        // once its fields are filled.
        SubEmitterLink link = reading ? SubEmitterLink::Default() : s.subEmitters[i];
        serializer.BeginObject();
        SerializeLink(serializer, link);
        serializer.EndObject();
        if (reading)
            s.subEmitters.PushBack(link);
    }
    serializer.EndArray();
}

void SerializeEffect(ISerializer& serializer, ParticleEffect& effect)
{
    bool const reading = Reading(serializer);
    if (reading)
    {
        // Clearing first also makes stored system i land at index i, which the GetSystem(i) call
        // in the loop below relies on.
        effect.Clear();
        // The ranges live in the reflection.
        RegisterParticleModuleReflection();
        RegisterParticleEffectReflection();
    }
    TextField(serializer, "name", effect.name);
    RangeClamps clamps;
    u32 n = reading ? 0u : u32(effect.SystemCount());
    serializer.Key("systems");
    serializer.BeginArray(n);
    for (u32 i = 0; i < n; ++i)
    {
        serializer.BeginObject();
        SerializeSystem(serializer, effect, int(i));
        // Leaves before the clamping step, because after a refused capacity there is no system at
        // this index.
        if (!serializer.IsPayloadOk())
            return;
        serializer.EndObject();
        // Runs once the system is complete, so its modules and sub-emitter links are already there
        // to be walked. Writing never clamps.
        if (reading)
            ClampToRanges(core::Instance::From(effect.GetSystem(int(i))), 0, clamps);
    }
    serializer.EndArray();
    // One warning covers the whole effect however many values changed, so a badly damaged asset
    // cannot flood the log. A read that failed earlier has returned before this point.
    if (clamps.count > 0)
        core::Logf(core::LogLevel::Warning, u8"Particles",
                   u8"particle effect '{}': {} stored values lay outside their ranges and were clamped (the first, "
                   u8"{}, from {} to {})",
                   effect.name, clamps.count, reinterpret_cast<char8_t const*>(clamps.firstName), clamps.firstStored,
                   clamps.firstKept);
}

// The copy takes the same path as a load, so the load rules apply: target loses its previous
// contents, and a source value outside its range arrives clamped, with the warning logged.
void CloneEffect(ParticleEffect const& source, ParticleEffect& target)
{
    core::MemoryStream stream(core::DefaultAllocator());
    {
        // The inner scope destroys the writer before the stream is rewound and read.
        core::BinarySerializer writer(stream, core::SerializeMode::Write);
        // Writing only reads the effect.
        SerializeEffect(writer, const_cast<ParticleEffect&>(source));
    }
    // Writing leaves the position at the end of the stream; without the rewind the reader would
    // find nothing.
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    core::BinarySerializer reader(stream, core::SerializeMode::Read);
    SerializeEffect(reader, target);
}

} // namespace foundation::particles
