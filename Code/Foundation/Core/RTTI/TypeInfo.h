#pragma once
// Run-time description of a type: one TypeInfo record per reflected type, the
// two kinds of 64-bit identity and the interning of native types' records.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/RefCounted.h"

#include <concepts>
#include <type_traits>

namespace foundation::core
{

class Instance;
class Variant;
class IAllocator;
class Object;
struct Guid;
template <class T>
class Span;

struct TypeInfo;
struct ParamInfo;
namespace detail
{
struct VariantVTable;
} // namespace detail

// The 64-bit tag of the domain a registered type belongs to: the FNV-1a 64
// hash of the domain's name.
using TypeDomain = u64;

namespace detail
{

inline constexpr u64 kFnvOffsetBasis = 0xcbf29ce484222325ull;
inline constexpr u64 kFnvPrime = 0x100000001b3ull;

constexpr u64 Fnv1aAppend(u64 hash, char const* text) noexcept
{
    if (text != nullptr)
    {
        for (; *text != '\0'; ++text)
            hash = (hash ^ static_cast<u8>(*text)) * kFnvPrime;
    }
    return hash;
}

} // namespace detail

// FNV-1a 64 of the namespace, "::" and the name, without terminators. A null
// or empty namespace contributes nothing, so the hash starts from "::".
constexpr u64 ComputeTypeId(char const* ns, char const* name) noexcept
{
    return detail::Fnv1aAppend(detail::Fnv1aAppend(detail::Fnv1aAppend(detail::kFnvOffsetBasis, ns), "::"), name);
}

inline constexpr TypeDomain kRuntimeTypeDomain = detail::Fnv1aAppend(detail::kFnvOffsetBasis, "Runtime");
static_assert(kRuntimeTypeDomain == 0x9acdd54854c741cbull);

// bit 0: no usable setter; bit 1: reached only through `address`.
enum class PropertyFlags : u32
{
    None = 0,
    ReadOnly = 1u << 0,
    Nested = 1u << 1,
};
constexpr PropertyFlags operator|(PropertyFlags a, PropertyFlags b) noexcept
{
    return static_cast<PropertyFlags>(static_cast<u32>(a) | static_cast<u32>(b));
}
constexpr bool HasFlag(PropertyFlags flags, PropertyFlags flag) noexcept
{
    return (static_cast<u32>(flags) & static_cast<u32>(flag)) != 0;
}

enum class MethodOperator : u8
{
    None = 0,
    Add = 1,
    Sub = 2,
    Mul = 3,
    Div = 4,
    Neg = 5,
    Equals = 6,
};

// The generated functions are plain pointers: a reflected access is one
// indirect call with no lookup.
using TypeInfoGetter = TypeInfo const* (*)();
using PropertyGetFunction = Variant (*)(Instance const& self);
using PropertySetFunction = Status (*)(Instance const& self, Variant const& value);
using PropertyAddressFunction = void* (*)(Instance const& self);

struct Attribute;

// The setter of a property, called as a function. A member of a small
// trivially copyable type also records where it lives and the value
// operations its generated function tests for, so that a write of exactly
// that type (or of a double to an enumeration) is a test and a store at the
// call site instead of an indirect call into the library that registered it.
// Every other write goes to the generated function.
struct PropertySetter
{
    PropertySetFunction function = nullptr;
    // The member type's operations; null when no member is recorded.
    detail::VariantVTable const* memberOps = nullptr;
    // A double's for an enumeration member, else the same as `memberOps`.
    detail::VariantVTable const* numberOps = nullptr;
    u32 memberOffset = 0;
    u32 memberWidth = 0;

    // Any other function replaces the member's store as well.
    PropertySetter& operator=(PropertySetFunction generated) noexcept
    {
        *this = PropertySetter{};
        function = generated;
        return *this;
    }
    friend bool operator==(PropertySetter const& setter, decltype(nullptr)) noexcept
    {
        return setter.function == nullptr;
    }
    // Defined beside Variant, whose storage it reads.
    inline Status operator()(Instance const& self, Variant const& value) const;
};

struct PropertyInfo
{
    char const* name = nullptr;
    TypeInfo const* type = nullptr;
    PropertyFlags flags = PropertyFlags::None;
    PropertyGetFunction get = nullptr;
    PropertySetter set;
    PropertyAddressFunction address = nullptr;
    Attribute const* attributes = nullptr;
    u32 attributeCount = 0;
};

struct ParamInfo
{
    TypeInfoGetter type = nullptr;
    char const* name = "";
};

using MethodInvokeFunction = Result<Variant, ErrorCode> (*)(Instance const& self, Span<Variant> args);
using ConstructorInvokeFunction = Result<Variant, ErrorCode> (*)(Span<Variant> args);

struct MethodInfo
{
    char const* name = nullptr;
    // A function, so that a method may name a type registered later.
    TypeInfoGetter returnType = nullptr;
    ParamInfo const* params = nullptr;
    u32 paramCount = 0;
    bool isStatic = false;
    bool isConst = false;
    MethodInvokeFunction invoke = nullptr;
    char const* overloadedName = nullptr;
    MethodOperator operatorKind = MethodOperator::None;
};

struct ConstructorInfo
{
    ParamInfo const* params = nullptr;
    u32 paramCount = 0;
    ConstructorInvokeFunction invoke = nullptr;
};

struct EnumValue
{
    char const* name = nullptr;
    i64 value = 0;
};

// Element access of a sequence type. A null function is an operation the
// sequence does not offer.
struct ContainerInfo
{
    TypeInfo const* elementType = nullptr;
    u64 (*size)(Instance const& self) = nullptr;
    Variant (*get)(Instance const& self, u64 index) = nullptr;
    Status (*set)(Instance const& self, u64 index, Variant const& value) = nullptr;
    bool polymorphic = false;
    Instance (*insertOfType)(Instance const& self, u64 index, TypeInfo const& type) = nullptr;
    bool (*canCreate)(TypeInfo const& type) = nullptr;
    Instance (*insertDefault)(Instance const& self, u64 index) = nullptr;
    Status (*removeAt)(Instance const& self, u64 index) = nullptr;
    Status (*move)(Instance const& self, u64 from, u64 to) = nullptr;
    Instance (*elementAt)(Instance const& self, u64 index) = nullptr;
    // The fixed maximum of a bounded array, 0 when unbounded.
    u64 capacity = 0;
};

struct TypeCreator
{
    RefPtr<Object> (*create)(IAllocator& allocator) = nullptr;
};

// The table of a GUID resource reference.
struct ReferenceOps
{
    Guid const& (*guidOf)(void const* reference) = nullptr;
    void (*setGuid)(void* reference, Guid const& guid) = nullptr;
    // Releases what the reference resolved; the GUID stays.
    void (*unbind)(void* reference) = nullptr;
    TypeInfo const* (*targetType)() = nullptr;
};

struct ConstantInfo;

struct TypeInfo
{
    u64 id = 0;
    char const* name = nullptr;
    char const* typeNamespace = nullptr;
    u32 size = 0;
    u32 alignment = 0;
    TypeInfo const* base = nullptr;
    PropertyInfo const* properties = nullptr;
    u32 propertyCount = 0;
    MethodInfo const* methods = nullptr;
    u32 methodCount = 0;
    EnumValue const* enumValues = nullptr;
    u32 enumValueCount = 0;
    Attribute const* attributes = nullptr;
    u32 attributeCount = 0;
    ContainerInfo const* container = nullptr;
    ConstantInfo const* constants = nullptr;
    u32 constantCount = 0;
    ConstructorInfo const* constructors = nullptr;
    u32 constructorCount = 0;
    TypeCreator const* creator = nullptr;
    u32 dataVersion = 0;
    u32 minDataVersion = 0;
    bool readsOlderVersions = false;
    ReferenceOps const* reference = nullptr;
    bool triviallyCopyable = false;
    bool byReference = false;
    // Set exactly when `triviallyCopyable` is, never on a placeholder.
    detail::VariantVTable const* valueOps = nullptr;
};

// The reference table of a GUID resource reference type; specialised beside
// the reference type so that every unit naming the type sees it.
template <class T>
struct ReferenceTraits
{
};

// Counted by scripts after every structural change of a reflected container;
// borrowed variants are valid only while it is unchanged. Main thread only.
u64& ReflectionMutationGenerationRef() noexcept;

namespace detail
{
bool DerivesFrom(TypeInfo const* type, TypeInfo const& base) noexcept;
} // namespace detail

// True when `type` is `base` or has it in its base chain (by pointer or id).
// The exact record, what nearly every call asks about, is answered inline.
inline bool IsSameOrDerivedFrom(TypeInfo const* type, TypeInfo const& base) noexcept
{
    return type == &base || detail::DerivesFrom(type, base);
}

namespace detail
{

// Interned record of a native type, made as a copy of `prototype` on the first
// call for the signature id. Records never move and are never freed.
TypeInfo* TypeInfoSlot(u64 signatureId, TypeInfo const& prototype);

struct TypeInfoSlotStats
{
    u64 indexCapacity;
    u64 indexUsed;
    u64 chunkCount;
};
TypeInfoSlotStats GetTypeInfoSlotStats();

constexpr bool Contains(char const* text, char const* part) noexcept
{
    for (; *text != '\0'; ++text)
    {
        char const* a = text;
        char const* b = part;
        while (*b != '\0' && *a == *b)
        {
            ++a;
            ++b;
        }
        if (*b == '\0')
            return true;
    }
    return false;
}

// Whether a spelling names a type of an unnamed namespace (GCC and Clang
// spellings), which each unit has apart.
constexpr bool SpellsUnitLocalType(char const* spelling) noexcept
{
    return Contains(spelling, "{anonymous}") || Contains(spelling, "(anonymous namespace)");
}

// Fixed at build time from the compiler's spelling of the type, so every unit
// and every separately built module agrees on it. Types of unnamed namespaces
// are spelt alike in every unit that has one of the same name, so the unit's
// own file name joins their spelling: two such types never share a record.
template <class T>
constexpr u64 SignatureIdOf() noexcept
{
    u64 hash = Fnv1aAppend(kFnvOffsetBasis, __PRETTY_FUNCTION__);
    if (SpellsUnitLocalType(__PRETTY_FUNCTION__))
        hash = Fnv1aAppend(hash, __BASE_FILE__);
    return hash != 0 ? hash : 1;
}
template <class T>
inline constexpr u64 kSignatureId = SignatureIdOf<std::remove_cvref_t<T>>();

template <class T>
concept HasStaticType = requires
{
    {
        T::StaticType()
        } -> std::same_as<TypeInfo const&>;
};

template <class T>
concept HasReferenceTraits = requires
{
    {
        ReferenceTraits<T>::Ops()
        } -> std::same_as<ReferenceOps const&>;
};

template <class T>
struct RefPtrElement
{
    using Type = void;
};
template <class U>
struct RefPtrElement<RefPtr<U>>
{
    using Type = U;
};
template <class T>
concept IsRefPtr = !std::is_void_v<typename RefPtrElement<std::remove_cvref_t<T>>::Type>;

// The texts of every placeholder live in the core library, so that a record a
// plugin interned first still reads after the plugin is unloaded.
extern char const kPlaceholderName[];
extern char const kPlaceholderNamespace[];

template <class T>
TypeInfo PlaceholderOf() noexcept
{
    TypeInfo prototype{};
    prototype.id = kSignatureId<T>;
    prototype.name = kPlaceholderName;
    prototype.typeNamespace = kPlaceholderNamespace;
    prototype.size = static_cast<u32>(sizeof(T));
    prototype.alignment = static_cast<u32>(alignof(T));
    prototype.triviallyCopyable = std::is_trivially_copyable_v<T>;
    if constexpr (HasReferenceTraits<T>)
        prototype.reference = &ReferenceTraits<T>::Ops();
    return prototype;
}

template <class T>
TypeInfo& InternedTypeOf()
{
    static TypeInfo* const record = TypeInfoSlot(kSignatureId<T>, PlaceholderOf<T>());
    return *record;
}

} // namespace detail

// The record of any native type: a class's StaticType(), else the interned
// record (a placeholder until the type's registration fills it).
template <class T>
TypeInfo const& TypeOf()
{
    using U = std::remove_cvref_t<T>;
    if constexpr (detail::HasStaticType<U>)
        return U::StaticType();
    else
        return detail::InternedTypeOf<U>();
}

namespace detail
{

// Parameters and results of reflected functions: RefPtr<U> names U's record.
template <class T>
TypeInfo const* ParamTypeOf()
{
    using U = std::remove_cvref_t<T>;
    if constexpr (IsRefPtr<U>)
        return &TypeOf<typename RefPtrElement<U>::Type>();
    else
        return &TypeOf<U>();
}

template <class T>
TypeInfo const* ReturnTypeInfo()
{
    if constexpr (std::is_void_v<T>)
        return nullptr;
    else
        return ParamTypeOf<T>();
}

// The record a Variant holding a T reports.
template <class T>
TypeInfo const* VariantTypeInfo()
{
    return &TypeOf<T>();
}

constexpr Status ToStatus(ErrorCode code) noexcept
{
    return static_cast<Status>(code);
}

} // namespace detail

} // namespace foundation::core
