/*
 * Builds the sample types' reflection records in two styles. Vec2, Label and Mode are described
 * from outside by Register functions that fill the record TypeOf hands out, while the object
 * classes build theirs inside StaticType() on first call. The records and their lists sit in
 * function-local statics or in the interned records, so their addresses stay the same however
 * often the functions run. RegisterFixtureTypes() ties the two together: it fills the value and
 * container records first, then hands the finished ones to the global registry.
 */
#include "Foundation/Core/Reflection/ReflectedTypes.h"

namespace foundation::core::reflection_fixtures
{

namespace
{
constexpr char const* kNs = "rtti::tests";
}

Vec2 AddVec2(Vec2 const& a, Vec2 const& b)
{
    return {a.x + b.x, a.y + b.y};
}
Vec2 ScaleVec2(Vec2 const& v, float s)
{
    return {v.x * s, v.y * s};
}
Vec2 NegVec2(Vec2 const& v)
{
    return {-v.x, -v.y};
}
bool EqualsVec2(Vec2 const& a, Vec2 const& b)
{
    // Exact comparison without a tolerance: a NaN component makes the result false even when a
    // vector is compared with itself.
    return a.x == b.x && a.y == b.y;
}
float SumOf(Array<float> const& values)
{
    float sum = 0.0f;
    for (float value : values)
        sum += value;
    return sum;
}
void Nothing() {}

void RegisterVec2()
{
    // The outer static runs the lambda once, under the language's guarantee for local statics. The
    // inner static keeps the TypeData, and with it the lists its info points at, alive after the
    // call.
    static bool const rttiOnce = []
    {
        static TypeData rttiTypeData = []
        {
            TypeBuilder<Vec2> builder("Vec2", kNs);
            builder.Property<&Vec2::x>("x").Property<&Vec2::y>("y");
            // Both constants name Vec2's own record, which is not filled yet at this point. That
            // works because TypeOf<Vec2>() keeps its address when the record is filled below.
            builder.Constant("Zero", Vec2{}).Constant("One", Vec2{1.0f, 1.0f});
            // Operator() tags the method added just before it, so it must stay in the same chain.
            // The operators are free functions because it asserts on a member, which has no
            // explicit left operand.
            builder.Method<&AddVec2>("Add", "a", "b").Operator(MethodOperator::Add);
            builder.Method<&ScaleVec2>("Mul").OverloadedName("MulScalar").Operator(MethodOperator::Mul);
            builder.Method<&NegVec2>("Neg", "v").Operator(MethodOperator::Neg);
            builder.Method<&EqualsVec2>("Equals").Operator(MethodOperator::Equals);
            builder.Method<&Vec2::Sum>("Sum").Method<&Vec2::Scale>("Scale", "factor");
            builder.Method<&SumOf>("SumOf").Method<&Nothing>("Nothing");
            builder.Constructor<>().Constructor<float, float>("x", "y");
            return builder.Build();
        }();
        FillInternedRecord<Vec2>(rttiTypeData.info);
        return true;
    }();
    (void)rttiOnce;
}

void RegisterLabel()
{
    static bool const rttiOnce = []
    {
        static TypeData rttiTypeData = []
        {
            TypeBuilder<Label> builder("Label", kNs);
            builder.Property<&Label::text>("text").Property<&Label::size>("size");
            // DetachedValue() copies a Label through this constructor, since the String member
            // rules out a plain byte copy.
            builder.Constructor<>();
            return builder.Build();
        }();
        FillInternedRecord<Label>(rttiTypeData.info);
        return true;
    }();
    (void)rttiOnce;
}

void RegisterMode()
{
    static bool const rttiOnce = []
    {
        EnumBuilder<Mode> builder("Mode", kNs);
        builder.Value("Off", 0).Value("On", 1).Value("Blink", -1);
        // Build() fills TypeOf<Mode>() itself, so no static TypeData is kept here.
        builder.Build();
        return true;
    }();
    (void)rttiOnce;
}

TypeInfo const& Component::StaticType()
{
    static TypeData rttiTypeData = []
    {
        // Asking for the base's StaticType() here completes the base record before this one.
        TypeBuilder<Component> builder("Component", kNs, &Object::StaticType());
        // Creation is opt-in: Build() leaves the creator null unless it is set on the builder.
        builder.creator = TypeBuilder<Component>::Creator();
        builder.Property<&Component::enabled>("enabled").Property<&Component::hits>("hits", PropertyFlags::ReadOnly);
        builder.Method<&Component::Hit>("Hit").Method<&Component::AddHits>("AddHits", "count");
        builder.Method<&Component::Twice>("Twice");
        builder.Constructor<>();
        return builder.Build();
    }();
    return rttiTypeData.info;
}

TypeInfo const& AudioComponent::StaticType()
{
    static TypeData rttiTypeData = []
    {
        TypeBuilder<AudioComponent> builder("AudioComponent", kNs, &Component::StaticType());
        builder.Attribute("category", String(u8"Audio")).Attribute("displayName", String(u8"Audio Source"));
        builder.Property<&AudioComponent::volume>("volume");
        // Hit is inherited, yet listed again here, so the same method name appears on both this
        // type and its base.
        builder.Method<&Component::Hit>("Hit");
        builder.Constructor<>();
        return builder.Build();
    }();
    return rttiTypeData.info;
}

TypeInfo const& ReverbComponent::StaticType()
{
    static TypeData rttiTypeData = []
    {
        TypeBuilder<ReverbComponent> builder("ReverbComponent", kNs, &Component::StaticType());
        // The category is a plain literal here but a String in AudioComponent, so code that reads
        // the attribute meets both argument forms.
        builder.Attribute("category", "Audio").Attribute("displayName", String(u8"Reverb Zone"));
        return builder.Build();
    }();
    return rttiTypeData.info;
}

TypeInfo const& LightComponent::StaticType()
{
    static TypeData rttiTypeData = []
    {
        TypeBuilder<LightComponent> builder("LightComponent", kNs, &Component::StaticType());
        builder.Attribute("displayName", String(u8"Light"));
        return builder.Build();
    }();
    return rttiTypeData.info;
}

TypeInfo const& MarkerComponent::StaticType()
{
    static TypeData rttiTypeData = []
    {
        TypeBuilder<MarkerComponent> builder("MarkerComponent", kNs, &Component::StaticType());
        // Not a string: sorts as if it had no display name.
        builder.Attribute("displayName", 5);
        return builder.Build();
    }();
    return rttiTypeData.info;
}

TypeInfo const& Unrelated::StaticType()
{
    // MakeTypeInfo fills no member lists, so there is no TypeData to keep.
    static TypeInfo const info = MakeTypeInfo<Unrelated>("Unrelated", kNs, &Object::StaticType(), 0);
    return info;
}

TypeInfo const& Texture::StaticType()
{
    static TypeInfo const info = MakeTypeInfo<Texture>("Texture", kNs, &Object::StaticType(), 0);
    return info;
}

TypeInfo const& Holder::StaticType()
{
    static TypeData rttiTypeData = []
    {
        TypeBuilder<Holder> builder("Holder", kNs, &Object::StaticType());
        // PropAttribute() attaches to the latest property, so "range" belongs to speed and must
        // follow it directly.
        builder.Property<&Holder::speed>("speed").PropAttribute("range", 0.5f);
        builder.Property<&Holder::position>("position");
        // The same field is exposed a second time under another name, once as a plain property and
        // once as a nested one.
        builder.Nested<&Holder::position>("nestedPosition");
        builder.Property<&Holder::mode>("mode");
        builder.Property<&Holder::weights>("weights");
        // Pairs the fixed four-element array with the field holding its count, which starts at 0.
        builder.BoundedArray<&Holder::slots, &Holder::slotCount>("slots");
        builder.Property<&Holder::texture>("texture");
        builder.Nested<&Holder::matrix>("matrix");
        builder.AccessorProperty<&Holder::Secret, &Holder::SetSecret>("secret");
        // There is a getter and no setter: with the default speed of 1.5 it reads 3.0.
        builder.ComputedProperty<&Holder::DoubleSpeed>("doubleSpeed");
        return builder.Build();
    }();
    return rttiTypeData.info;
}

void RegisterFixtureTypes()
{
    // The value records must be filled before TypeOf<Vec2>() is registered below.
    RegisterVec2();
    RegisterLabel();
    RegisterMode();
    RegisterArrayType<float>();
    RegisterArrayType<Vec2>();
    RegisterUniquePtrArrayType<Component>();
    RegisterMatrixElements<Mat3, 3>();
    TypeRegistry& registry = GlobalTypeRegistry();
    registry.Register(TypeOf<Vec2>());
    registry.Register(Component::StaticType());
    registry.Register(AudioComponent::StaticType());
    registry.Register(ReverbComponent::StaticType());
    registry.Register(LightComponent::StaticType());
    registry.Register(MarkerComponent::StaticType());
    registry.Register(Unrelated::StaticType());
    registry.Register(Holder::StaticType());
}

} // namespace foundation::core::reflection_fixtures
