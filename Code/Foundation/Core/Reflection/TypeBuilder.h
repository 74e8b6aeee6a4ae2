/*
 * Collects what a type exposes to reflection through chained calls and turns it into the records
 * that describe it. The calls turn template arguments such as member pointers into plain function
 * pointers and append records to the builder's TypeData. Build fills the TypeInfo, points it into
 * those lists and hands the TypeData over, so it comes last and its result has to outlive any use
 * of that TypeInfo. Typed entries go into a shared table during the calls themselves, not at
 * Build. Enumerations take another path: their interned record is filled in place and their values
 * live in static storage.
 */
#pragma once
// Registration code: a TypeBuilder per class or value structure, an
// EnumBuilder per enumeration, MakeTypeInfo for records without members.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/Reflection/Invocation.h"
#include "Foundation/Core/Reflection/PropertyAccess.h"
#include "Foundation/Core/Reflection/TypeData.h"
#include "Foundation/Core/Reflection/TypedCall.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Text/String.h"

#include <type_traits>
#include <utility>

namespace foundation::core
{

namespace detail
{

// One ParamInfo per argument type, unnamed; static, made once.
template <class... Args>
ParamInfo const* MakeParams()
{
    // An array of no elements is not valid C++, so an empty parameter list is a null pointer with
    // a count of zero.
    if constexpr (sizeof...(Args) == 0)
    {
        return nullptr;
    }
    else
    {
        // Records and the typed entry table keep this pointer without copying the list, so it has
        // to be static. Each element holds the getter of a type, not the type itself, so no
        // TypeInfo is looked up here.
        static ParamInfo const params[] = {ParamInfo{&ParamTypeOf<Args>, ""}...};
        return params;
    }
}

// Unpacks a TypeList into MakeParams. The primary template has no definition, so anything but a
// TypeList fails to compile.
template <class List>
struct ParamsOf;
template <class... Args>
struct ParamsOf<TypeList<Args...>>
{
    static ParamInfo const* Get() { return MakeParams<Args...>(); }
};

// Native Variant parameters declared, in order, as the script-facing types P.
template <class List, class... P>
struct ScriptParamsOf;
// Both packs can be told apart because Args is deduced from inside the TypeList and P takes what
// follows it.
template <class... Args, class... P>
struct ScriptParamsOf<TypeList<Args...>, P...>
{
    static ParamInfo const* Get()
    {
        if constexpr (sizeof...(Args) == 0)
        {
            return nullptr;
        }
        else
        {
            // The lambda runs once per combination of Args and P, so the patched list is finished
            // before a caller can see it.
            static ParamInfo const* const params = []
            {
                static ParamInfo storage[sizeof...(Args)] = {ParamInfo{&ParamTypeOf<Args>, ""}...};
                constexpr bool isVariant[] = {std::is_same_v<std::remove_cvref_t<Args>, Variant>...};
                // The trailing null keeps the array valid when P is empty; the test on `next`
                // below keeps it from being read.
                TypeInfoGetter const declared[] = {&ParamTypeOf<P>..., nullptr};
                usize next = 0;
                for (usize i = 0; i < sizeof...(Args); ++i)
                {
                    // Only Variant parameters use up a declared type. With Args (Variant const&,
                    // i32, Variant) and P (float, String), the list becomes float, i32, String.
                    // Variants left over once P runs out stay declared as Variant.
                    if (isVariant[i] && next < sizeof...(P))
                        storage[i].type = declared[next++];
                }
                return storage;
            }();
            return params;
        }
    }
};

// One static creator per T, so its address can be stored in a TypeInfo. The new object is handed
// on as a counted reference to Object, which T therefore has to convert to.
template <class T>
TypeCreator const& CreatorOf()
{
    static TypeCreator const kCreator = {[](IAllocator& allocator) -> RefPtr<Object>
                                         {
                                             RefPtr<T> object = MakeRef<T>(allocator);
                                             return RefPtr<Object>(std::move(object));
                                         }};
    return kCreator;
}

// One list per enumeration, outside the builder, because the interned record keeps pointing at the
// values after the EnumBuilder is gone.
template <class E>
Array<EnumValue>& EnumStorage()
{
    static Array<EnumValue> values;
    return values;
}

} // namespace detail

// A record without members: no creator, no value operations.
template <class T>
TypeInfo MakeTypeInfo(char const* name, char const* ns, TypeInfo const* base, u32 dataVersion)
{
    // Value initialization leaves the fields not set below at their defaults, among them the
    // creator, the value operations and the member lists. The id comes from namespace and name, so
    // renaming or moving a type changes it.
    TypeInfo info{};
    info.id = ComputeTypeId(ns, name);
    info.name = name;
    info.typeNamespace = ns;
    info.size = static_cast<u32>(sizeof(T));
    info.alignment = static_cast<u32>(alignof(T));
    info.base = base;
    info.dataVersion = dataVersion;
    return info;
}

// Calls that refine a member, such as PropAttribute or Operator, act on the one added last, so the
// order of the chain matters.
template <class T>
class TypeBuilder
{
public:
    // Registration code may change these fields until Build copies them into the record; later
    // changes have no effect on it.
    char const* name = nullptr;
    char const* typeNamespace = nullptr;
    TypeInfo const* base = nullptr;
    u32 dataVersion = 0;
    u32 minDataVersion = 0;
    bool readsOlderVersions = false;
    bool byReference = false;
    // Null unless the registration code sets it to Creator().
    TypeCreator const* creator = nullptr;

    TypeBuilder(char const* typeName, char const* ns, TypeInfo const* baseType = nullptr)
        : name(typeName), typeNamespace(ns), base(baseType)
    {
    }

    // Member is a template argument, so the accessors are ordinary functions that need no stored
    // offset or captured state. The typed read is filed under the same `get` pointer the record
    // carries, which is how TypedReadOf finds it again.
    template <auto Member>
    TypeBuilder& Property(char const* propertyName, PropertyFlags flags = PropertyFlags::None)
    {
        using M = typename detail::MemberPointerTraits<decltype(Member)>::Member;
        PropertyInfo property{};
        property.name = propertyName;
        property.type = &TypeOf<M>();
        property.flags = flags;
        property.get = &detail::PropertyGet<T, M, Member>;
        property.set = detail::MemberPropertySetter<T, M, Member>();
        property.address = &detail::PropertyAddress<T, M, Member>;
        RegisterTypedRead(property.get, &detail::PropertyRead<T, M, Member>, property.type);
        m_data.properties.PushBack(property);
        return *this;
    }

    // A getter answering a string view registers the owned string type, and
    // its values are owned copies.
    template <auto Getter, auto Setter>
    TypeBuilder& AccessorProperty(char const* propertyName)
    {
        using Read = std::remove_cvref_t<typename detail::FunctionTraits<decltype(Getter)>::Return>;
        using M = std::conditional_t<std::is_same_v<Read, StringView>, String, Read>;
        PropertyInfo property{};
        property.name = propertyName;
        property.type = &TypeOf<M>();
        property.get = &detail::GetterPropertyGet<T, M, Getter>;
        property.set = &detail::SetterPropertySet<T, M, Setter>;
        // Only the setter gets a typed form here. It takes M, so for a getter that answers a
        // StringView the typed write expects the address of a String.
        RegisterTypedWrite(property.set.function, &detail::SetterPropertyWrite<T, M, Setter>, property.type);
        m_data.properties.PushBack(property);
        return *this;
    }

    // A property with a getter and no stored member. Its type is the getter's return type without
    // reference and cv, and no typed read is registered for it.
    template <auto Getter>
    TypeBuilder& ComputedProperty(char const* propertyName)
    {
        using M = std::remove_cvref_t<typename detail::FunctionTraits<decltype(Getter)>::Return>;
        PropertyInfo property{};
        property.name = propertyName;
        property.type = &TypeOf<M>();
        property.flags = PropertyFlags::ReadOnly;
        property.get = &detail::GetterPropertyGet<T, M, Getter>;
        property.set = &detail::GetterPropertySet;
        m_data.properties.PushBack(property);
        return *this;
    }

    // A member reached in place. The get and set functions are the same for all nested properties
    // and know nothing of Member; only `address` is instantiated for it.
    template <auto Member>
    TypeBuilder& Nested(char const* propertyName)
    {
        using M = typename detail::MemberPointerTraits<decltype(Member)>::Member;
        PropertyInfo property{};
        property.name = propertyName;
        property.type = &TypeOf<M>();
        property.flags = PropertyFlags::Nested;
        property.get = &detail::NestedPropertyGet;
        property.set = &detail::NestedPropertySet;
        property.address = &detail::NestedPropertyAddress<T, M, Member>;
        m_data.properties.PushBack(property);
        return *this;
    }

    // Shows an item array and its count as one nested property. Items and Count reach the record
    // only through the type made for this pair, since the address function is shared by all
    // bounded arrays.
    template <auto Items, auto Count>
    TypeBuilder& BoundedArray(char const* propertyName)
    {
        PropertyInfo property{};
        property.name = propertyName;
        property.type = &detail::BoundedArrayType<T, Items, Count>();
        property.flags = PropertyFlags::Nested;
        property.get = &detail::NestedPropertyGet;
        property.set = &detail::NestedPropertySet;
        property.address = &detail::BoundedArrayAddress;
        m_data.properties.PushBack(property);
        return *this;
    }

    template <class V>
    TypeBuilder& Attribute(char const* attributeName, V value)
    {
        // The qualified name is needed because inside the class `Attribute` means this method and
        // hides the struct.
        core::Attribute& attribute = m_data.attributes.EmplaceBack();
        attribute.name = attributeName;
        attribute.value = Variant::From<V>(std::move(value));
        return *this;
    }

    // Ignored before the first property.
    template <class V>
    TypeBuilder& PropAttribute(char const* attributeName, V value)
    {
        if (m_data.properties.IsEmpty())
            return *this;
        // Lists are added only when an attribute needs one, so this catches up with the properties
        // first. If the third property is the first to get an attribute, the size goes from 0 to 3
        // and Back() is the list at index 2, that property's own.
        while (m_data.propertyAttributes.Size() < m_data.properties.Size())
            m_data.propertyAttributes.EmplaceBack();
        core::Attribute& attribute = m_data.propertyAttributes.Back().EmplaceBack();
        attribute.name = attributeName;
        attribute.value = Variant::From<V>(std::move(value));
        return *this;
    }

    // Give either no names or one for each parameter: paramCount stays the arity of F, while the
    // named list holds as many records as there are names.
    template <auto F, class... Names>
    requires(std::is_convertible_v<Names, char const*>&&...) TypeBuilder& Method(char const* methodName,
                                                                                 Names... parameterNames)
    {
        using Reflect = detail::MethodReflect<F, OwnerOf<F>>;
        MethodInfo method{};
        method.name = methodName;
        method.returnType = &Reflect::ReturnType;
        method.paramCount = detail::FunctionTraits<decltype(F)>::kArity;
        method.params = detail::ParamsOf<typename Reflect::Traits::template Apply<detail::TypeList>>::Get();
        if constexpr (sizeof...(Names) != 0)
        {
            char const* const names[] = {static_cast<char const*>(parameterNames)...};
            // Names belong to this registration, while the static list is shared by every function
            // with the same parameter types, so the names go into a copy owned by the TypeData.
            method.params = StoreNamedParams(Span<ParamInfo const>(method.params, method.paramCount), names);
        }
        method.isStatic = Reflect::kIsStatic;
        method.isConst = Reflect::kIsConst;
        method.invoke = &Reflect::Invoke;
        // The unnamed static list is passed again in place of method.params, because the table
        // keeps the pointer and the named copy lives only as long as the TypeData. Functions that
        // take or return a counted reference are left out, since its record would name just the
        // element type.
        if constexpr (detail::kNamesWhatTypedFormReads<F>)
            RegisterTypedCall(method.invoke, &detail::TypedCallerOf<F, OwnerOf<F>>::Call, method.returnType,
                              detail::ParamsOf<typename Reflect::Traits::template Apply<detail::TypeList>>::Get(),
                              method.paramCount);
        m_data.methods.PushBack(method);
        return *this;
    }

    // A function taking and returning Variant natively, under a script-facing
    // result R and parameter types P.
    template <auto F, class R, class... P>
    TypeBuilder& Method(char const* methodName)
    {
        using Reflect = detail::MethodReflect<F, OwnerOf<F>>;
        // R cannot be deduced, so Method<F>(name) picks the overload above and this one needs R
        // spelled out. No typed call is registered, so callers of these methods go through
        // Variants.
        MethodInfo method{};
        method.name = methodName;
        method.returnType = &detail::ReturnTypeInfo<R>;
        method.paramCount = detail::FunctionTraits<decltype(F)>::kArity;
        method.params = detail::ScriptParamsOf<typename Reflect::Traits::template Apply<detail::TypeList>, P...>::Get();
        method.isStatic = Reflect::kIsStatic;
        method.isConst = Reflect::kIsConst;
        method.invoke = &detail::InvokeReturningAs<F, R, OwnerOf<F>>;
        m_data.methods.PushBack(method);
        return *this;
    }

    // Sets the overloaded name of the method added last; its own name stays as it was.
    TypeBuilder& OverloadedName(char const* overloaded)
    {
        FOUNDATION_ASSERT_MSG(!m_data.methods.IsEmpty(), "OverloadedName() must follow a Method()");
        // Tested again so that Back() is not called on an empty list if execution continues past
        // the assertion.
        if (!m_data.methods.IsEmpty())
            m_data.methods.Back().overloadedName = overloaded;
        return *this;
    }

    // Marks the method added last as the implementation of an operator. It has to be static, with
    // the left operand as its first parameter.
    TypeBuilder& Operator(MethodOperator op)
    {
        FOUNDATION_ASSERT_MSG(!m_data.methods.IsEmpty(), "Operator() must follow a Method()");
        if (m_data.methods.IsEmpty())
            return *this;
        FOUNDATION_ASSERT_MSG(m_data.methods.Back().isStatic,
                              "an operator is a static whose first parameter is the left operand");
        m_data.methods.Back().operatorKind = op;
        return *this;
    }

    template <class V>
    TypeBuilder& Constant(char const* constantName, V value)
    {
        ConstantInfo& constant = m_data.constants.EmplaceBack();
        constant.name = constantName;
        // The type is taken from V as deduced from the argument, so the literal's type decides it:
        // 1 registers an int and 1.0f a float.
        constant.type = &TypeOf<V>();
        constant.value = Variant::From<V>(std::move(value));
        return *this;
    }

    // Explicit template arguments all go to Args while Names is deduced from the call, as in
    // Constructor<float, float>("x", "y"). As with methods, give no names or one per parameter.
    template <class... Args, class... Names>
    requires(std::is_convertible_v<Names, char const*>&&...) TypeBuilder& Constructor(Names... parameterNames)
    {
        ConstructorInfo constructor{};
        constructor.paramCount = static_cast<u32>(sizeof...(Args));
        constructor.params = detail::MakeParams<Args...>();
        if constexpr (sizeof...(Names) != 0)
        {
            char const* const names[] = {static_cast<char const*>(parameterNames)...};
            constructor.params =
                StoreNamedParams(Span<ParamInfo const>(constructor.params, constructor.paramCount), names);
        }
        constructor.invoke = &detail::ConstructorReflect<T, Args...>::Invoke;
        m_data.constructors.PushBack(constructor);
        return *this;
    }

    // A stored copy of the first N parameter records with the given names.
    template <usize N>
    ParamInfo const* StoreNamedParams(Span<ParamInfo const> params, char const* const (&names)[N])
    {
        // Each list is an array of its own, so adding further lists may move the outer array's
        // elements but leaves the parameter records, and the pointer returned here, in place.
        Array<ParamInfo>& stored = m_data.paramLists.EmplaceBack();
        stored.Reserve(N);
        for (usize i = 0; i < N; ++i)
            stored.PushBack(ParamInfo{params[i].type, names[i]});
        return stored.Data();
    }

    // A member of a template is instantiated only when used, so a T that cannot be created still
    // works with the builder as long as nobody asks for its creator.
    static TypeCreator const* Creator() { return &detail::CreatorOf<T>(); }

    // Moves the collected data out, so a builder is good for one Build.
    TypeData Build()
    {
        TypeInfo& info = m_data.info;
        info = MakeTypeInfo<T>(name, typeNamespace, base, dataVersion);
        info.minDataVersion = minDataVersion;
        info.readsOlderVersions = readsOlderVersions;
        info.byReference = byReference;
        info.creator = creator;
        // Only trivially copyable types get value operations here; for others the field keeps the
        // default from MakeTypeInfo.
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            info.triviallyCopyable = true;
            info.valueOps = &detail::kVariantVTable<T>;
        }
        // Properties after the last one with an attribute have no list yet. Empty ones are added
        // so that index i is valid for each property in the loop below.
        while (m_data.propertyAttributes.Size() < m_data.properties.Size())
            m_data.propertyAttributes.EmplaceBack();
        // Pointers are taken only now that the lists are complete, since an append could move a
        // list's storage and leave earlier pointers dangling.
        for (usize i = 0; i < m_data.properties.Size(); ++i)
        {
            m_data.properties[i].attributes = m_data.propertyAttributes[i].Data();
            m_data.properties[i].attributeCount = static_cast<u32>(m_data.propertyAttributes[i].Size());
        }
        info.properties = m_data.properties.Data();
        info.propertyCount = static_cast<u32>(m_data.properties.Size());
        info.methods = m_data.methods.Data();
        info.methodCount = static_cast<u32>(m_data.methods.Size());
        info.attributes = m_data.attributes.Data();
        info.attributeCount = static_cast<u32>(m_data.attributes.Size());
        info.constants = m_data.constants.Data();
        info.constantCount = static_cast<u32>(m_data.constants.Size());
        info.constructors = m_data.constructors.Data();
        info.constructorCount = static_cast<u32>(m_data.constructors.Size());
        // The arrays' storage moves with them, so the record's pointers stay valid.
        return std::move(m_data);
    }

private:
    // Members of a base class are called on the registered class's instances.
    template <auto F>
    using OwnerOf = std::conditional_t<detail::FunctionTraits<decltype(F)>::kIsMember, T, void>;

    // Grows with each registration call; StoreNamedParams and Build rely on its inner arrays
    // keeping their storage when moved.
    TypeData m_data;
};

// Collects name and value pairs, then writes them into the record that TypeOf<T>() already hands
// out, so Build returns nothing.
template <class T>
class EnumBuilder
{
public:
    char const* name = nullptr;
    char const* typeNamespace = nullptr;
    Array<EnumValue> values;

    EnumBuilder(char const* typeName, char const* ns) : name(typeName), typeNamespace(ns) {}

    EnumBuilder& Value(char const* valueName, i64 value)
    {
        values.PushBack(EnumValue{valueName, value});
        return *this;
    }

    // Fills T's interned record in place; everything else of it stays.
    void Build()
    {
        Array<EnumValue>& storage = detail::EnumStorage<T>();
        // The values move to static storage before their address is taken below. Building the same
        // enumeration again replaces the earlier list.
        storage = std::move(values);
        TypeInfo& info = detail::MutableRecord(TypeOf<T>());
        info.name = name;
        info.typeNamespace = typeNamespace;
        info.id = ComputeTypeId(typeNamespace, name);
        info.enumValues = storage.Data();
        info.enumValueCount = static_cast<u32>(storage.Size());
        // A value of the enumeration's width, so a Variant can hold a copy.
        info.size = static_cast<u32>(sizeof(T));
        info.alignment = static_cast<u32>(alignof(T));
        info.triviallyCopyable = true;
        info.valueOps = &detail::kVariantVTable<T>;
    }
};

// Copies a value structure's built record over its interned one, so every
// holder of TypeOf<T>() sees the filled record.
template <class T>
void FillInternedRecord(TypeInfo const& built)
{
    // Copies the pointers, not the lists behind them, so the TypeData that owns `built` has to
    // stay alive as long as the interned record is used.
    detail::MutableRecord(TypeOf<T>()) = built;
}

} // namespace foundation::core
