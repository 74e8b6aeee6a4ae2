/*
 * Builds the reflection records for the binding test types and registers them together. The
 * classes derived from Object describe themselves on the first call to their StaticType, while
 * BindingTypes sets up the value types, the enum and the array types and then registers the whole
 * list once. SeenContext and SignalHandler are static slots shared across tests: native methods
 * called from a script store the current context in one and run the callback held in the other.
 */
#include "BindingWorld.h"

#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/PropertyAccess.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Reflection/TypeData.h"
#include "Foundation/Script.Facades/ComponentAccess.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Foundation/Script/ScriptCallScope.h"

#include <string>

namespace foundation::script::testing
{

namespace
{

constexpr char kBindingNs[] = "rtti::luaubind";

// Types are matched by record address, so only these exact three are created. Any other type gives
// a null pointer, not a plain Part.
core::RefPtr<Part> CreatePart(core::TypeInfo const& type)
{
    if (&type == &Wheel::StaticType())
        return core::RefPtr<Part>(core::MakeRef<Wheel>(core::DefaultAllocator()));
    if (&type == &Axle::StaticType())
        return core::RefPtr<Part>(core::MakeRef<Axle>(core::DefaultAllocator()));
    if (&type == &Part::StaticType())
        return core::MakeRef<Part>(core::DefaultAllocator());
    return {};
}

bool CanCreatePart(core::TypeInfo const& type)
{
    // This list must match the branches of CreatePart: a type accepted here but not handled there
    // would be promised and then come back null.
    return &type == &Wheel::StaticType() || &type == &Axle::StaticType() || &type == &Part::StaticType();
}

template <class T>
void FillValueType(core::TypeData& data)
{
    // Hands the built record over to the interned record for T. Each value type goes through this
    // after its Build and before its TypeOf record is put in the list.
    core::FillInternedRecord<T>(data.info);
}

} // namespace

char const* LongPropertyName()
{
    // The string is static, so the returned pointer stays valid after the call; Rig uses it as a
    // property name.
    static std::string const name(160, 'n');
    return name.c_str();
}

core::TypeInfo const& Part::StaticType()
{
    // The reference returned below points into this static, so it stays valid for later callers.
    static core::TypeData data = []
    {
        core::TypeBuilder<Part> builder("Part", kBindingNs, &core::Object::StaticType());
        builder.Attribute("displayName", core::String(u8"Plain part"));
        builder.Property<&Part::mass>("mass");
        builder.Method<&Part::describe>("describe").Method<&Part::weigh>("weigh", "gravity");
        builder.Constructor<>();
        return builder.Build();
    }();
    return data.info;
}

core::TypeInfo const& Wheel::StaticType()
{
    static core::TypeData data = []
    {
        // Asking for the base record here builds Part first if nothing has used it yet.
        core::TypeBuilder<Wheel> builder("Wheel", kBindingNs, &Part::StaticType());
        builder.Attribute("displayName", core::String(u8"Big wheel"));
        builder.Property<&Wheel::radius>("radius");
        // The method is published under the name Part already uses, so the script name differs
        // from the C++ name describeWheel.
        builder.Method<&Wheel::describeWheel>("describe");
        // OverloadedName applies to the method just added and joins it to the weigh family. With
        // the default mass of 2, weigh(10) gives 20 through Part and weigh(10, 1) gives 21 through
        // this one.
        builder.Method<&Wheel::weighWithLoad>("weighWithLoad", "gravity", "load").OverloadedName("weigh");
        builder.Constructor<>();
        return builder.Build();
    }();
    return data.info;
}

// Returns the slot by reference so callers can both read and reset it. It starts null, keeps its
// last value between tests, and does not own the context.
IScriptContext*& SeenContext()
{
    static IScriptContext* seen = nullptr;
    return seen;
}

std::function<void()>& SignalHandler()
{
    static std::function<void()> handler;
    return handler;
}

void Signal::fire()
{
    // Calling an empty std::function throws, so a signal fired with no handler set does nothing.
    if (SignalHandler())
        SignalHandler()();
}

void Rig::noteContext() const
{
    // Copies the current context at the moment of the call, so the result shows which context was
    // active while the script ran the method.
    SeenContext() = detail::CurrentScriptContextSlot();
}

core::TypeInfo const& Axle::StaticType()
{
    static core::TypeData data = []
    {
        core::TypeBuilder<Axle> builder("Axle", kBindingNs, &Part::StaticType());
        // This is also the reflected name of the Wheel class, whose own display name is "Big
        // wheel", so two types answer to "Wheel".
        builder.Attribute("displayName", core::String(u8"Wheel"));
        builder.Method<&Axle::describeAxle>("describe");
        // Under the name "mass" an Axle gives 5 where Part's own field holds 2. The second
        // property shares the name "describe" with the method on the line above.
        builder.Property<&Axle::axleMass>("mass").Property<&Axle::hidden>("describe");
        builder.Constructor<>();
        return builder.Build();
    }();
    return data.info;
}

core::TypeInfo const& Dial::StaticType()
{
    static core::TypeData data = []
    {
        core::TypeBuilder<Dial> builder("Dial", kBindingNs, &core::Object::StaticType());
        // turns, level, trim and armed cover int, double, float and bool. level and trim both
        // start at 0.1, but the float widens to about 0.1000000015, so a mix-up between the two
        // widths shows.
        builder.Property<&Dial::turns>("turns").Property<&Dial::level>("level");
        builder.Property<&Dial::trim>("trim").Property<&Dial::armed>("armed");
        builder.Method<&Dial::mix>("mix").Method<&Dial::above>("above").Method<&Dial::reset>("reset");
        builder.Constructor<>();
        return builder.Build();
    }();
    return data.info;
}

core::RefPtr<Rig> Rig::make()
{
    SeenContext() = detail::CurrentScriptContextSlot();
    // The speed of 7 differs from the default 1.5, so a Rig made here can be told from one built
    // by the empty constructor.
    return core::MakeRef<Rig>(core::DefaultAllocator(), 7.0f);
}

core::TypeInfo const& Rig::StaticType()
{
    static core::TypeData data = []
    {
        core::TypeBuilder<Rig> builder("Rig", kBindingNs, &core::Object::StaticType());
        builder.Property<&Rig::speed>("speed").Property<&Rig::tint>("tint").Property<&Rig::label>("label");
        // title has no field behind it; its value comes from calling the method.
        builder.ComputedProperty<&Rig::title>("title");
        builder.Nested<&Rig::labels>("labels").Nested<&Rig::parts>("parts");
        builder.Nested<&Rig::samples>(LongPropertyName());
        builder.Method<&Rig::scale>("scale", "by");
        // Both forms are called scale and differ in argument count: at the default speed of 1.5,
        // scale(2) gives 3 and scale(2, 3) gives 9.
        builder.Method<&Rig::scaleBoth>("scaleBoth").OverloadedName("scale");
        builder.Method<&Rig::make>("make").Method<&Rig::noteContext>("noteContext");
        builder.Method<&Rig::whole>("whole", "value");
        builder.Constructor<>().Constructor<float>("speed");
        return builder.Build();
    }();
    return data.info;
}

// The setup runs inside a static initialiser, so repeated calls only copy the finished list of
// pointers.
std::vector<core::TypeInfo const*> BindingTypes()
{
    static std::vector<core::TypeInfo const*> const types = []
    {
        // Core and facade reflection is set up first, because the builders below use core types
        // such as strings and floats and the list ends with the facade's Entity.
        core::RegisterCoreTypes();
        RegisterScriptFacadeReflection();
        core::TypeRegistry& registry = core::GlobalTypeRegistry();

        // The built data is static so that it outlives this initialiser, as the registered records
        // stay in use afterwards.
        static core::TypeData shade = core::TypeBuilder<Shade>("Shade", kBindingNs)
                                          .Property<&Shade::r>("r")
                                          .Property<&Shade::g>("g")
                                          .Property<&Shade::b>("b")
                                          .Build();
        FillValueType<Shade>(shade);
        static core::TypeData label =
            core::TypeBuilder<Label>("Label", kBindingNs).Property<&Label::text>("text").Build();
        FillValueType<Label>(label);
        // Each Operator call marks the method added just before it, so these pairs must stay
        // together when the chain is edited.
        static core::TypeData knot = core::TypeBuilder<Knot>("Knot", kBindingNs)
                                         .Property<&Knot::x>("x")
                                         .Property<&Knot::y>("y")
                                         .Method<&Knot::Add>("Add")
                                         .Operator(core::MethodOperator::Add)
                                         .Method<&Knot::Scale>("Scale")
                                         .Operator(core::MethodOperator::Mul)
                                         .Method<&Knot::Negate>("Negate")
                                         .Operator(core::MethodOperator::Neg)
                                         .Method<&Knot::Same>("Same")
                                         .Operator(core::MethodOperator::Equals)
                                         .Constructor<float, float>("x", "y")
                                         .Build();
        FillValueType<Knot>(knot);
        // Knot is the base here, so its record is filled in before this one is built.
        static core::TypeData twisted =
            core::TypeBuilder<TwistedKnot>("TwistedKnot", kBindingNs, &core::TypeOf<Knot>()).Constructor<>().Build();
        FillValueType<TwistedKnot>(twisted);
        static core::TypeData gear = []
        {
            // The builder needs a name because AddComponentAccess adds to it before the properties
            // and methods are chained on.
            core::TypeBuilder<Gear> builder("Gear", kBindingNs);
            AddComponentAccess(builder);
            return builder.Property<&Gear::teeth>("teeth").Method<&Gear::spin>("spin").Build();
        }();
        FillValueType<Gear>(gear);
        static core::TypeData signal =
            core::TypeBuilder<Signal>("Signal", kBindingNs).Method<&Signal::fire>("fire").Build();
        FillValueType<Signal>(signal);

        core::EnumBuilder<Tone>(kToneReflectedName, kBindingNs).Value("Low", 1).Value("High", 5).Build();
        // The enum record keeps a pointer to this array, so the array must be static. The count
        // set below has to match its length.
        static core::Attribute toneAttributes[1];
        toneAttributes[0].name = "scriptName";
        toneAttributes[0].value = core::Variant::From(core::String(u8"Tone"));
        core::detail::MutableRecord(core::TypeOf<Tone>()).attributes = toneAttributes;
        core::detail::MutableRecord(core::TypeOf<Tone>()).attributeCount = 1;

        core::RegisterArrayType<Label>();
        core::RegisterArrayType<float>();
        // Elements are held by base pointer and may be derived types, so the array type gets
        // callbacks that create the right class from a type record.
        core::RegisterPolymorphicArrayType<Part>(&CreatePart, &CanCreatePart);

        // Bases come before the types derived from them: Part before Wheel and Axle, Knot before
        // TwistedKnot. Callers receive the list in this same order.
        std::vector<core::TypeInfo const*> list = {
            &core::TypeOf<Tone>(), &Part::StaticType(),       &Wheel::StaticType(),
            &Axle::StaticType(), &Rig::StaticType(),    &core::TypeOf<Shade>(),    &core::TypeOf<Label>(),
            &core::TypeOf<Knot>(), &core::TypeOf<TwistedKnot>(), &core::TypeOf<Gear>(), &core::TypeOf<Signal>(),
            &Dial::StaticType(),   &core::TypeOf<Entity>(),
        };
        for (core::TypeInfo const* type : list)
            registry.Register(*type);
        return list;
    }();
    return types;
}

} // namespace foundation::script::testing
