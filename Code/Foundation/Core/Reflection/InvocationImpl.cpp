/*
 * Builds values, lists derived types and copies values between variants, all driven by type
 * records at run time. Construction tries the record's constructors in turn, and assignment falls
 * back on it when neither variant owns its value. Listing walks the global registry and orders the
 * matches by category, then display name, both read from type attributes. The texts compared are
 * borrowed views, so sorting copies no strings.
 */
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/Invocation.h"
#include "Foundation/Core/Reflection/TypeData.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::core
{

Result<Variant, ErrorCode> Construct(TypeInfo const& type, Span<Variant> args)
{
    for (u32 i = 0; i < type.constructorCount; ++i)
    {
        ConstructorInfo const& constructor = type.constructors[i];
        // Only the argument count is checked here; whether the argument types fit is left to the
        // constructor, so a failed call moves on to the next candidate. The first success wins,
        // which makes table order matter, and the individual errors are dropped.
        if (constructor.paramCount != args.Size() || constructor.invoke == nullptr)
            continue;
        Result<Variant, ErrorCode> result = constructor.invoke(args);
        if (result.HasValue())
            return result;
    }
    return ErrorCode::InvalidArgument;
}

namespace
{

struct SortText
{
    char const* data;
    usize size;
};

usize TextLength(char const* text)
{
    usize length = 0;
    while (text[length] != '\0')
        ++length;
    return length;
}

// The text of a type-level attribute that holds a string (an engine string or
// a C text), or nothing.
bool AttributeText(TypeInfo const& type, char const* name, SortText& out)
{
    Attribute const* attribute = FindAttribute(type.attributes, type.attributeCount, name);
    if (attribute == nullptr)
        return false;
    Variant const& value = attribute->value;
    if (value.Is<String>())
    {
        String const& text = *static_cast<String const*>(value.Data());
        out = {reinterpret_cast<char const*>(text.Data()), text.Size()};
        return true;
    }
    if (value.Is<char const*>())
    {
        char const* text = *static_cast<char const* const*>(value.Data());
        if (text == nullptr)
            return false;
        out = {text, TextLength(text)};
        return true;
    }
    return false;
}

// Bytes as unsigned values; a prefix sorts first.
int CompareText(SortText a, SortText b)
{
    usize const common = a.size < b.size ? a.size : b.size;
    for (usize i = 0; i < common; ++i)
    {
        // With a signed char, byte 0xC3 would be -61 and sort before 'z' (122); as unsigned it is
        // 195 and sorts after.
        auto const x = static_cast<unsigned char>(a.data[i]);
        auto const y = static_cast<unsigned char>(b.data[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size == b.size)
        return 0;
    return a.size < b.size ? -1 : 1;
}

SortText CategoryOf(TypeInfo const& type)
{
    // A type without a category keeps the empty text and so sorts ahead of those with one.
    SortText text{"", 0};
    AttributeText(type, "category", text);
    return text;
}

SortText DisplayNameOf(TypeInfo const& type)
{
    SortText text{"", 0};
    if (!AttributeText(type, "displayName", text) && type.name != nullptr)
        text = {type.name, TextLength(type.name)};
    return text;
}

bool SortsBefore(TypeInfo const* a, TypeInfo const* b)
{
    int const byCategory = CompareText(CategoryOf(*a), CategoryOf(*b));
    if (byCategory != 0)
        return byCategory < 0;
    return CompareText(DisplayNameOf(*a), DisplayNameOf(*b)) < 0;
}

} // namespace

void EnumerateDerived(TypeInfo const& base, Array<TypeInfo const*>& out)
{
    for (TypeInfo const* type : GlobalTypeRegistry().All())
    {
        if (type == &base)
            continue;
        if (IsSameOrDerivedFrom(type->base, base))
            out.PushBack(type);
    }
    // Sorts the whole array, including entries the caller had already put in it.
    if (out.Size() >= 2)
        out.InsertionSort(0, out.Size(), &SortsBefore);
}

bool AssignValue(Variant& target, Variant& source)
{
    TypeInfo const* targetType = target.Type();
    TypeInfo const* sourceType = source.Type();
    // Types must match by id: nothing is converted, and a derived type is refused.
    if (targetType == nullptr || sourceType == nullptr || targetType->id != sourceType->id)
        return false;
    Instance const to = ToInstance(target);
    Instance const from = ToInstance(source);
    if (to.Pointer() == nullptr || from.Pointer() == nullptr)
        return false;
    if (target.IsOwnedValue())
        return target.CopyValueFrom(from.Pointer());
    if (source.IsOwnedValue())
        return source.CopyValueTo(to.Pointer());
    // Neither side owns its value, so the copy goes through an owned temporary. This needs a
    // constructor that takes no arguments; without one the assignment fails and the target stays
    // untouched.
    Result<Variant, ErrorCode> temporary = Construct(*targetType, Span<Variant>());
    if (!temporary.HasValue())
        return false;
    Variant& value = temporary.Value();
    return value.CopyValueFrom(from.Pointer()) && value.CopyValueTo(to.Pointer());
}

} // namespace foundation::core
