// The reflected types inside one Luau VM: a global class table per class type
// ("new" and the static methods), a global table of numbers per enum, and per
// class a metatable in the registry, keyed by the TypeInfo pointer, whose
// __index and __newindex reach the methods, properties and container
// operations. Every closure carries what it calls through as upvalues, so a
// call looks nothing up by name.
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Core/Reflection/Invocation.h"
#include "Foundation/Core/Reflection/TypeData.h"
#include "Foundation/Core/Reflection/TypedCall.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Foundation/Script.Luau/LuauScriptContext.h"
#include "Foundation/Script.Luau/LuauNumbers.h"
#include "Foundation/Script.Luau/LuauVm.h"
#include "Foundation/Script/RegisterTypes.h"
#include "Foundation/Script/ScriptCallScope.h"

#include <cmath>
#include <cstring>
#include <lua.hpp>
#include <new>
#include <type_traits>

namespace foundation::script
{

namespace
{

using core::ConstructorInfo;
using core::Instance;
using core::MethodInfo;
using core::PropertyInfo;
using core::TypeInfo;
using core::Variant;

// Container operation names keep at most this much of the property's name.
constexpr usize kContainerNameLimit = 150;

enum ContainerOperation : int
{
    kCount = 0,
    kAt = 1,
    kAdd = 2,
    kRemoveAt = 3,
    kMove = 4,
};

struct ContainerOpName
{
    char const* suffix;
    ContainerOperation operation;
};

constexpr ContainerOpName kOps[] = {
    {"_count", kCount}, {"_at", kAt}, {"_add", kAdd}, {"_removeAt", kRemoveAt}, {"_move", kMove},
};

struct OperatorName
{
    core::MethodOperator kind;
    char const* metamethod;
};

constexpr OperatorName kOperators[] = {
    {core::MethodOperator::Add, "__add"}, {core::MethodOperator::Sub, "__sub"}, {core::MethodOperator::Mul, "__mul"},
    {core::MethodOperator::Div, "__div"}, {core::MethodOperator::Neg, "__unm"}, {core::MethodOperator::Equals, "__eq"},
};

char const* const kGone = "the object is gone (destroyed, or a component no longer on its entity)";

// --- upvalues ---------------------------------------------------------------

template <class T>
T const* PointerAt(lua_State* state, int upvalue)
{
    return static_cast<T const*>(lua_touserdata(state, lua_upvalueindex(upvalue)));
}

LuauScriptContext& ContextAt(lua_State* state, int upvalue)
{
    return *static_cast<LuauScriptContext*>(lua_touserdata(state, lua_upvalueindex(upvalue)));
}

void PushPointer(lua_State* state, void const* pointer)
{
    lua_pushlightuserdata(state, const_cast<void*>(pointer));
}

// --- reflection walks -------------------------------------------------------

bool SameName(char const* name, char const* text, usize length)
{
    return name != nullptr && std::strlen(name) == length && std::memcmp(name, text, length) == 0;
}

PropertyInfo const* FindProperty(TypeInfo const& type, char const* key, usize length)
{
    for (TypeInfo const* each = &type; each != nullptr; each = each->base)
    {
        for (u32 i = 0; i < each->propertyCount; ++i)
        {
            if (SameName(each->properties[i].name, key, length))
                return &each->properties[i];
        }
    }
    return nullptr;
}

bool IsContainerProperty(PropertyInfo const& property)
{
    return core::HasFlag(property.flags, core::PropertyFlags::Nested) && property.type != nullptr &&
           property.type->container != nullptr;
}

// Values of these types reach scripts as copies; everything else as handles.
bool IsValueType(TypeInfo const* type)
{
    return type != nullptr && type->triviallyCopyable && !type->byReference && type->valueOps != nullptr &&
           type->container == nullptr && type->enumValueCount == 0;
}

TypeInfo const* ParamType(core::ParamInfo const* params, u32 count, u32 index)
{
    if (index >= count || params == nullptr || params[index].type == nullptr)
        return nullptr;
    return params[index].type();
}

bool SameType(TypeInfo const* a, TypeInfo const* b)
{
    return a != nullptr && b != nullptr && (a == b || a->id == b->id);
}

char const* AttributeText(core::Attribute const* attribute)
{
    if (attribute == nullptr)
        return nullptr;
    if (attribute->value.Is<char const*>())
        return *static_cast<char const* const*>(attribute->value.Data());
    if (attribute->value.Is<core::String>())
        return luauvm::AsChars(*static_cast<core::String const*>(attribute->value.Data()));
    return nullptr;
}

// A string key, or a number key read as its text (pushed as a copy, so the
// key slot itself stays a number). Null for any other key.
char const* KeyText(lua_State* state, int index, usize& length)
{
    int const type = lua_type(state, index);
    if (type == LUA_TSTRING)
        return lua_tolstring(state, index, &length);
    if (type != LUA_TNUMBER)
        return nullptr;
    lua_pushvalue(state, index);
    return lua_tolstring(state, -1, &length);
}

// VariantAt of a block other than the one that passed last, which it
// becomes when it passes.
[[gnu::noinline]] Variant* RememberPayload(lua_State* state, int index, LuauScriptContext::BindingLookups& lookups,
                                           void const* block)
{
    Variant* value = luauvm::VariantAt(state, index);
    if (value != nullptr)
    {
        lookups.payloadBlock = block;
        lookups.payload = value;
    }
    return value;
}

// VariantAt, answered by one comparison for the block that passed last.
[[gnu::always_inline]] inline Variant* PayloadAt(lua_State* state, int index, LuauScriptContext& context)
{
    LuauScriptContext::BindingLookups& lookups = context.Lookups();
    void const* block = lua_touserdata(state, index);
    if (block != nullptr && block == lookups.payloadBlock)
        return lookups.payload;
    return RememberPayload(state, index, lookups, block);
}

// The receiver at `index` when it is a reflected value of `bound` or of a
// type derived from it (compared by id).
[[gnu::always_inline]] inline Variant* Receiver(lua_State* state, int index, TypeInfo const* bound)
{
    Variant* value = luauvm::VariantAt(state, index);
    if (value == nullptr || bound == nullptr || !core::IsSameOrDerivedFrom(value->Type(), *bound))
        return nullptr;
    return value;
}

[[gnu::always_inline]] inline Variant* Receiver(lua_State* state, int index, TypeInfo const* bound,
                                                LuauScriptContext& context)
{
    Variant* value = PayloadAt(state, index, context);
    if (value == nullptr || bound == nullptr || !core::IsSameOrDerivedFrom(value->Type(), *bound))
        return nullptr;
    return value;
}

// ToInstance of a receiver; the object reference From and FromObject make
// is read in place.
[[gnu::always_inline]] inline Instance ReceiverInstance(Variant& value)
{
    if (value.IsObject() && value.HasOpsOf<core::RefPtr<core::Object>>())
        return Instance(value.InlineValue<core::RefPtr<core::Object>>().Get(), value.Type());
    return core::ToInstance(value);
}

[[noreturn]] void Raise(lua_State* state, char const* message)
{
    luaL_error(state, "%s", message);
    __builtin_unreachable();
}

[[noreturn]] void RaiseFailed(lua_State* state, char const* name)
{
    lua_pushfstring(state, "'%s' failed", name != nullptr ? name : "?");
    lua_error(state);
    __builtin_unreachable();
}

// A whole number within [0, count): indexes from scripts never reach an
// integer conversion otherwise (NaN, fractions, negatives, huge values).
bool WholeIndex(lua_State* state, int index, u64 count, u64& out)
{
    if (lua_isnumber(state, index) == 0)
        return false;
    f64 const number = lua_tonumber(state, index);
    if (!(number >= 0.0) || number != std::floor(number) || !(number < static_cast<f64>(count)))
        return false;
    out = static_cast<u64>(number);
    return out < count;
}

// --- method calls -----------------------------------------------------------

// The converted arguments of one call, in place: up to kInline on the stack,
// built straight from the conversion (no moves), destroyed when the call
// ends or an error unwinds through it. Only a longer call makes an array.
class ArgumentBuffer
{
public:
    static constexpr int kInline = 8;

    explicit ArgumentBuffer(int count)
    {
        if (count > kInline)
        {
            m_heap = ::new (static_cast<void*>(m_heapStorage)) core::Array<Variant>();
            m_heap->Reserve(static_cast<usize>(count));
        }
    }
    ~ArgumentBuffer()
    {
        if (m_heap != nullptr)
        {
            m_heap->~Array();
            return;
        }
        Variant* data = Inline();
        for (int i = m_count; i > 0; --i)
            data[i - 1].~Variant();
    }
    ArgumentBuffer(ArgumentBuffer const&) = delete;
    ArgumentBuffer& operator=(ArgumentBuffer const&) = delete;

    template <class Make>
    void Add(Make&& make)
    {
        if (m_heap != nullptr)
        {
            m_heap->PushBack(make());
            return;
        }
        ::new (static_cast<void*>(Inline() + m_count)) Variant(make());
        ++m_count;
    }
    core::Span<Variant> Span()
    {
        if (m_heap != nullptr)
            return core::Span<Variant>(m_heap->Data(), m_heap->Size());
        return core::Span<Variant>(Inline(), static_cast<usize>(m_count));
    }

private:
    Variant* Inline() noexcept { return std::launder(reinterpret_cast<Variant*>(m_inline)); }

    alignas(Variant) unsigned char m_inline[kInline * sizeof(Variant)];
    alignas(core::Array<Variant>) unsigned char m_heapStorage[sizeof(core::Array<Variant>)];
    core::Array<Variant>* m_heap = nullptr;
    int m_count = 0;
};

using Invoked = core::Result<Variant, core::ErrorCode>;
static_assert(std::is_trivially_destructible_v<core::ErrorCode>);

// The result of an invoker, destroyed only when it holds something to
// release: the number an engine call returns most owns nothing.
class InvokedResult
{
public:
    template <class Make>
    explicit InvokedResult(Make&& make)
    {
        ::new (static_cast<void*>(&m_slot.result)) Invoked(make());
    }
    ~InvokedResult()
    {
        if (!OwnsNothing())
            m_slot.result.~Invoked();
    }
    InvokedResult(InvokedResult const&) = delete;
    InvokedResult& operator=(InvokedResult const&) = delete;

    Invoked const& Get() const noexcept { return m_slot.result; }

private:
    // Values made with these operations are held inline.
    bool OwnsNothing() const noexcept
    {
        if (!m_slot.result.HasValue())
            return true;
        Variant const& value = m_slot.result.Value();
        return (value.HasOpsOf<core::f64>() || value.HasOpsOf<core::i32>() || value.HasOpsOf<float>()) &&
               value.ResolveAnchor() == nullptr;
    }

    union Slot
    {
        Slot() {}
        ~Slot() {}
        Invoked result;
    } m_slot;
};

// The result of an invoker: its value pushed, nothing for an empty one, a
// raised error for a failure.
[[gnu::always_inline]] inline int PushInvoked(lua_State* state, LuauScriptContext& context, MethodInfo const& method,
                                              core::Result<Variant, core::ErrorCode> const& result)
{
    if (!result.HasValue())
        RaiseFailed(state, method.name);
    if (result.Value().IsEmpty())
        return 0;
    if (!luauvm::PushMadeNumber(state, result.Value()))
        context.PushVariant(state, result.Value());
    return 1;
}

// `checked`: the receiver when the caller has checked it already.
int InvokeReflected(lua_State* state, LuauScriptContext& context, MethodInfo const& method, TypeInfo const* bound,
                    Variant* checked = nullptr)
{
    int first = 1;
    Variant* self = nullptr;
    Instance target;
    if (!method.isStatic)
    {
        self = checked != nullptr ? checked : Receiver(state, 1, bound, context);
        if (self == nullptr)
        {
            if (luauvm::VariantAt(state, 1) != nullptr)
                Raise(state, "method called on a value of another type");
            Raise(state, "method called without a bound self (use ':')");
        }
        target = ReceiverInstance(*self);
        if (target.Pointer() == nullptr)
            Raise(state, kGone);
        first = 2;
    }
    int const top = lua_gettop(state);
    ArgumentBuffer args(top >= first ? top - first + 1 : 0);
    for (int i = first; i <= top; ++i)
    {
        TypeInfo const* hint = ParamType(method.params, method.paramCount, static_cast<u32>(i - first));
        // A number for an int, the usual argument, without the general
        // conversion (which makes the same).
        if (hint == luauvm::IntType() && lua_type(state, i) == LUA_TNUMBER)
            args.Add([&] { return luauvm::IntArgument(lua_tonumber(state, i)); });
        else
            args.Add([&] { return context.ToVariantForParam(state, i, hint); });
    }
    // A failure raised here leaves the scope on the way out.
    ScriptCallScope scope(&context);
    // An object the receiver holds stays where it is; references resolve again.
    if (self != nullptr && !self->IsObject())
        target = core::ToInstance(*self);
    InvokedResult const result([&] { return method.invoke(target, args.Span()); });
    return PushInvoked(state, context, method, result.Get());
}

// The plain values a typed call or read gives, as they reach scripts.
enum class PlainResult : u8
{
    None,
    Int,
    Double,
    Float,
    Bool,
};

union PlainSlot
{
    i32 i;
    f64 d;
    float f;
    bool b;
};

// The kind of a value of `type` (null: no value); `plain` cleared for any other type.
PlainResult PlainResultOf(TypeInfo const* type, bool& plain)
{
    plain = true;
    if (type == nullptr)
        return PlainResult::None;
    if (type == luauvm::IntType())
        return PlainResult::Int;
    if (type == &core::TypeOf<f64>())
        return PlainResult::Double;
    if (type == &core::TypeOf<float>())
        return PlainResult::Float;
    if (type == &core::TypeOf<bool>())
        return PlainResult::Bool;
    plain = false;
    return PlainResult::None;
}

// Pushes what PushVariant pushes for the same value made by From.
[[gnu::always_inline]] inline int PushPlain(lua_State* state, PlainResult kind, PlainSlot const& value)
{
    switch (kind)
    {
    case PlainResult::None:
        return 0;
    case PlainResult::Int:
        lua_pushnumber(state, static_cast<f64>(value.i));
        return 1;
    case PlainResult::Double:
        lua_pushnumber(state, value.d);
        return 1;
    case PlainResult::Float:
        lua_pushnumber(state, static_cast<f64>(value.f));
        return 1;
    case PlainResult::Bool:
        lua_pushboolean(state, value.b ? 1 : 0);
        return 1;
    }
    return 0;
}

// The first upvalue of a type's "__index": a single read per look-up.
struct BoundType
{
    TypeInfo const* type;
    LuauScriptContext* context;
};

// The member table holds, beside the members, a userdata of one of these
// under the name of each property a read gives as a value (none hides a
// member), so that one look-up finds methods and properties alike.
struct BoundProperty
{
    PropertyInfo const* property;
    BoundType const* owner;
    // The getter's typed form, found for `readFor`: used only while the
    // property's getter is still that one.
    core::PropertyReadFunction read = nullptr;
    core::PropertyGetFunction readFor = nullptr;
    PlainResult value = PlainResult::None;
};

// Parameters of the instance methods whose calls take the short way.
enum class NumberParam : u8
{
    Int,
    Double,
    Float,
};
constexpr u32 kNumberParams = 4;

// The one upvalue of a method's closure: a single read per call.
struct BoundMethod
{
    MethodInfo const* method;
    LuauScriptContext* context;
    TypeInfo const* type;
    // Of a method taking numbers only.
    NumberParam params[kNumberParams] = {};
    // The method's typed form, found for `callFor`: used only while the
    // method's invoker is still that one.
    core::MethodCallFunction call = nullptr;
    core::MethodInvokeFunction callFor = nullptr;
    PlainResult result = PlainResult::None;
};

// The usual engine call, an instance method of an object taking `Count`
// numbers and given a number for each, reads them as InvokeReflected does
// without its general argument walk and hands them to `invoke` with the
// receiver. False, with nothing done, for any other call.
// `self` is the receiver once it passed its check.
template <u32 Count, class Invoke>
[[gnu::always_inline]] inline bool InvokeWithNumbers(lua_State* state, BoundMethod const& bound, Variant*& self,
                                                     Invoke&& invoke)
{
    if (lua_gettop(state) != static_cast<int>(Count) + 1)
        return false;
    self = Receiver(state, 1, bound.type, *bound.context);
    if (self == nullptr || !self->IsObject() || !self->HasOpsOf<core::RefPtr<core::Object>>())
        return false;
    core::Object* object = self->InlineValue<core::RefPtr<core::Object>>().Get();
    if (object == nullptr)
        return false;
    f64 numbers[Count > 0 ? Count : 1];
    for (u32 i = 0; i < Count; ++i)
    {
        if (lua_type(state, static_cast<int>(i) + 2) != LUA_TNUMBER)
            return false;
        numbers[i] = lua_tonumber(state, static_cast<int>(i) + 2);
    }
    invoke(Instance(object, self->Type()), numbers);
    return true;
}

int MethodThunk(lua_State* state)
{
    BoundMethod const& bound = *PointerAt<BoundMethod>(state, 1);
    return InvokeReflected(state, *bound.context, *bound.method, bound.type);
}

// The closure of a method taking `Count` numbers only.
template <u32 Count>
int NumberMethodThunk(lua_State* state)
{
    BoundMethod const& bound = *PointerAt<BoundMethod>(state, 1);
    Variant* self = nullptr;
    int pushed = 0;
    auto invoke = [&](Instance const& target, [[maybe_unused]] f64 const* numbers)
    {
        alignas(Variant) unsigned char storage[(Count > 0 ? Count : 1) * sizeof(Variant)];
        auto* args = std::launder(reinterpret_cast<Variant*>(storage));
        for (u32 i = 0; i < Count; ++i)
        {
            if (bound.params[i] == NumberParam::Int)
                ::new (static_cast<void*>(args + i)) Variant(luauvm::IntArgument(numbers[i]));
            else if (bound.params[i] == NumberParam::Double)
                ::new (static_cast<void*>(args + i)) Variant(Variant::From(numbers[i]));
            else
                ::new (static_cast<void*>(args + i)) Variant(ScriptNumbers::As(numbers[i], &core::TypeOf<float>()));
        }
        // Numbers hold nothing to release: the arguments need no destruction.
        ScriptCallScope scope(bound.context);
        InvokedResult const result([&] { return bound.method->invoke(target, core::Span<Variant>(args, Count)); });
        pushed = PushInvoked(state, *bound.context, *bound.method, result.Get());
    };
    if (InvokeWithNumbers<Count>(state, bound, self, invoke))
        return pushed;
    return InvokeReflected(state, *bound.context, *bound.method, bound.type, self);
}

// The closure of a method taking `Count` numbers only and giving a plain
// value or none, through its typed form: the numbers converted as
// NumberMethodThunk converts them, the result pushed as PushInvoked pushes
// it. A method whose invoker changed since it was bound goes that way.
template <u32 Count>
int TypedNumberMethodThunk(lua_State* state)
{
    BoundMethod const& bound = *PointerAt<BoundMethod>(state, 1);
    if (bound.method->invoke != bound.callFor) [[unlikely]]
        return NumberMethodThunk<Count>(state);
    Variant* self = nullptr;
    int pushed = 0;
    auto call = [&](Instance const& target, [[maybe_unused]] f64 const* numbers)
    {
        PlainSlot values[Count > 0 ? Count : 1];
        void* args[Count > 0 ? Count : 1];
        for (u32 i = 0; i < Count; ++i)
        {
            if (bound.params[i] == NumberParam::Int)
                values[i].i = luauvm::IntValue(numbers[i]);
            else if (bound.params[i] == NumberParam::Double)
                values[i].d = numbers[i];
            else
                values[i].f = static_cast<float>(numbers[i]);
            args[i] = &values[i];
        }
        PlainSlot result;
        ScriptCallScope scope(bound.context);
        if (!bound.call(target, args, &result))
            RaiseFailed(state, bound.method->name);
        pushed = PushPlain(state, bound.result, result);
    };
    if (InvokeWithNumbers<Count>(state, bound, self, call))
        return pushed;
    return InvokeReflected(state, *bound.context, *bound.method, bound.type, self);
}

constexpr lua_CFunction kNumberMethodThunks[kNumberParams + 1] = {
    &NumberMethodThunk<0>, &NumberMethodThunk<1>, &NumberMethodThunk<2>, &NumberMethodThunk<3>, &NumberMethodThunk<4>,
};
constexpr lua_CFunction kTypedNumberMethodThunks[kNumberParams + 1] = {
    &TypedNumberMethodThunk<0>, &TypedNumberMethodThunk<1>, &TypedNumberMethodThunk<2>,
    &TypedNumberMethodThunk<3>, &TypedNumberMethodThunk<4>,
};

// Upvalues: TypeInfo of the bound type, context, script name, static.
int ArityMethodThunk(lua_State* state)
{
    TypeInfo const* bound = PointerAt<TypeInfo>(state, 1);
    usize nameLength = 0;
    char const* name = lua_tolstring(state, lua_upvalueindex(3), &nameLength);
    bool const isStatic = lua_toboolean(state, lua_upvalueindex(4)) != 0;
    int const top = lua_gettop(state);
    int const count = isStatic ? top : (top > 0 ? top - 1 : 0);
    for (TypeInfo const* each = bound; each != nullptr; each = each->base)
    {
        for (u32 i = 0; i < each->methodCount; ++i)
        {
            MethodInfo const& method = each->methods[i];
            if (method.name != nullptr && method.isStatic == isStatic && method.paramCount == static_cast<u32>(count) &&
                SameName(ScriptMethodName(method), name, nameLength))
            {
                return InvokeReflected(state, ContextAt(state, 2), method, bound);
            }
        }
    }
    Raise(state, "no overload of this method takes that many arguments");
}

int IsValidThunk(lua_State* state)
{
    Variant* value = luauvm::VariantAt(state, 1);
    lua_pushboolean(state, value != nullptr && core::ToInstance(*value).Pointer() != nullptr ? 1 : 0);
    return 1;
}

// --- properties -------------------------------------------------------------

// Reads a property found for `self` and pushes its value.
[[gnu::noinline]] int ReadProperty(lua_State* state, BoundType const& boundType, PropertyInfo const& property,
                                   Variant& self)
{
    LuauScriptContext& context = *boundType.context;
    ScriptCallScope scope(&context);
    Instance const instance = ReceiverInstance(self);
    if (instance.Pointer() == nullptr)
        Raise(state, kGone);
    Variant handle = core::PropertyHandle(property, self, instance);
    // A getter's value is a copy already; only a member reference detaches.
    if (handle.IsMember() && IsValueType(property.type))
        handle = core::DetachedValue(handle);
    if (!luauvm::PushMadeNumber(state, handle))
        context.PushVariant(state, handle);
    return 1;
}

// ReadProperty of a property bound as a member-table entry: through the
// getter's typed form where PropertyHandle would ask the getter for a plain
// value, which is pushed as PushVariant pushes it.
[[gnu::noinline]] int ReadBoundProperty(lua_State* state, BoundProperty const& entry, Variant& self)
{
    PropertyInfo const& property = *entry.property;
    if (entry.read == nullptr || property.get != entry.readFor)
        return ReadProperty(state, *entry.owner, property, self);
    ScriptCallScope scope(entry.owner->context);
    Instance const instance = ReceiverInstance(self);
    if (instance.Pointer() == nullptr)
        Raise(state, kGone);
    PlainSlot value;
    if (instance.Type() == nullptr || !entry.read(instance, &value))
        return ReadProperty(state, *entry.owner, property, self);
    return PushPlain(state, entry.value, value);
}

// "__index" past what was found last: a raw look-up in the member table,
// then the property search for keys that are no member.
[[gnu::noinline]] int IndexBySearch(lua_State* state, LuauScriptContext& owner, void const* address)
{
    LuauScriptContext::BindingLookups& lookups = owner.Lookups();
    lua_pushvalue(state, 2);
    lua_rawget(state, lua_upvalueindex(2));
    int const found = lua_type(state, -1);
    if (found == LUA_TUSERDATA)
    {
        auto const& entry = *static_cast<BoundProperty const*>(lua_touserdata(state, -1));
        Variant* self = Receiver(state, 1, entry.owner->type, owner);
        if (self == nullptr)
            return 0;
        lookups.propertyKey = address;
        lookups.propertyEntry = &entry;
        return ReadBoundProperty(state, entry, *self);
    }
    auto const* boundType = static_cast<BoundType const*>(lua_touserdata(state, lua_upvalueindex(1)));
    if (found != LUA_TNIL)
    {
        // Member names are strings, and every other member a function.
        lua_pushvalue(state, -1);
        lua_replace(state, lua_upvalueindex(3));
        lookups.methodKey = address;
        lookups.methodType = boundType->type;
        return 1;
    }
    // Keys that are no property, numbers read as their text, and containers.
    lua_pop(state, 1);
    TypeInfo const* bound = boundType->type;
    usize length = 0;
    char const* key = KeyText(state, 2, length);
    Variant* self = Receiver(state, 1, bound);
    if (key == nullptr || self == nullptr)
        return 0;
    PropertyInfo const* property = FindProperty(*bound, key, length);
    if (property == nullptr || IsContainerProperty(*property))
        return 0;
    return ReadProperty(state, *boundType, *property, *self);
}

// Upvalues: the BoundType, the member table, the method found last.
int IndexThunk(lua_State* state)
{
    void* userData = nullptr;
    lua_getallocf(state, &userData);
    LuauScriptContext& owner = *static_cast<LuauScriptContext*>(userData);
    LuauScriptContext::BindingLookups& lookups = owner.Lookups();
    // The property read or the method found last, again: the key is the same
    // interned string (only strings have one's address; the light userdata
    // of this VM hold engine objects' addresses). A value reaches a type's
    // "__index" only through the metatable of its exact type, so what was
    // found for the same key and type is this member table's.
    void const* const address = lua_topointer(state, 2);
    if (address != nullptr && address == lookups.propertyKey)
    {
        auto const& entry = *static_cast<BoundProperty const*>(lookups.propertyEntry);
        Variant* value = PayloadAt(state, 1, owner);
        if (value != nullptr && value->Type() == entry.owner->type)
            return ReadBoundProperty(state, entry, *value);
    }
    else if (address != nullptr && address == lookups.methodKey)
    {
        Variant* value = PayloadAt(state, 1, owner);
        if (value != nullptr && value->Type() == lookups.methodType)
        {
            lua_pushvalue(state, lua_upvalueindex(3));
            return 1;
        }
    }
    return IndexBySearch(state, owner, address);
}

// What the refused value of an assignment is, for the message.
core::String GivenKind(lua_State* state, int index)
{
    if (Variant const* value = luauvm::VariantAt(state, index))
    {
        if (value->Type() != nullptr && value->Type()->name != nullptr)
            return core::String(luauvm::ViewOf(value->Type()->name));
    }
    return core::String(luauvm::ViewOf(luaL_typename(state, index)));
}

core::StringView ExpectedKind(TypeInfo const* type)
{
    char const* name = luauvm::DisplayTypeName(type);
    return name != nullptr ? luauvm::ViewOf(name) : core::StringView(u8"a value");
}

// Upvalues: TypeInfo of the bound type, context, member table.
int NewIndexThunk(lua_State* state)
{
    TypeInfo const* bound = PointerAt<TypeInfo>(state, 1);
    usize length = 0;
    char const* key = bound != nullptr ? KeyText(state, 2, length) : nullptr;
    PropertyInfo const* property = key != nullptr ? FindProperty(*bound, key, length) : nullptr;
    Variant* self = Receiver(state, 1, bound);
    if (property == nullptr || self == nullptr)
        Raise(state, "no such reflected property");

    LuauScriptContext& context = ContextAt(state, 2);
    char const* refusal = nullptr;
    core::String mismatch;
    {
        ScriptCallScope scope(&context);
        if (core::ToInstance(*self).Pointer() == nullptr)
        {
            refusal = kGone;
        }
        else
        {
            Variant converted = context.ToVariantForParam(state, 3, property->type);
            core::Status const status = core::HasFlag(property->flags, core::PropertyFlags::ReadOnly)
                                            ? static_cast<core::Status>(core::ErrorCode::NotSupported)
                                            : property->set(core::ToInstance(*self), converted);
            if (status == static_cast<core::Status>(core::ErrorCode::NotSupported))
            {
                refusal = "property is read-only";
            }
            else if (status != 0)
            {
                Variant handle = core::PropertyHandle(*property, *self);
                if (!handle.IsMember() || !core::AssignValue(handle, converted))
                {
                    core::StringView const typeName = ExpectedKind(property->type);
                    mismatch = core::Format(u8"property '{}' takes {}, not {}", luauvm::ViewOf(key, length), typeName,
                                            GivenKind(state, 3));
                    refusal = luauvm::AsChars(mismatch);
                }
            }
        }
    }
    if (refusal != nullptr)
        Raise(state, refusal);
    return 0;
}

// --- containers ---------------------------------------------------------------

Variant ContainerElementForScript(core::ContainerInfo const& container, Instance const& instance, u64 index,
                                  Variant const& owner)
{
    Variant element = container.get != nullptr ? container.get(instance, index) : Variant();
    if (!element.IsEmpty() || container.elementAt == nullptr)
        return element;
    Instance const address = container.elementAt(instance, index);
    if (address.Pointer() == nullptr)
        return {};
    TypeInfo const* type = address.Type() != nullptr ? address.Type() : container.elementType;
    return Variant::Borrow(address.Pointer(), type, owner);
}

// Among the registered types derived from `base`: the first whose
// "displayName" is `name`, else the first whose name is.
TypeInfo const* ResolveContainerElementType(TypeInfo const& base, char const* name, usize length)
{
    core::Array<TypeInfo const*> derived;
    core::EnumerateDerived(base, derived);
    for (TypeInfo const* type : derived)
    {
        char const* display = AttributeText(core::FindAttribute(type->attributes, type->attributeCount, "displayName"));
        if (SameName(display != nullptr ? display : "", name, length))
            return type;
    }
    for (TypeInfo const* type : derived)
    {
        if (SameName(type->name != nullptr ? type->name : "", name, length))
            return type;
    }
    return nullptr;
}

// Upvalues: PropertyInfo of the container, context, operation, TypeInfo of
// the bound type.
int ContainerOpThunk(lua_State* state)
{
    PropertyInfo const& property = *PointerAt<PropertyInfo>(state, 1);
    TypeInfo const* bound = PointerAt<TypeInfo>(state, 4);
    Variant* self = Receiver(state, 1, bound);
    if (self == nullptr)
        Raise(state, "container op called without a bound self (use ':')");
    Instance const owner = core::ToInstance(*self);
    if (owner.Pointer() == nullptr)
        Raise(state, kGone);

    LuauScriptContext& context = ContextAt(state, 2);
    auto const operation = static_cast<ContainerOperation>(lua_tointeger(state, lua_upvalueindex(3)));
    ScriptCallScope scope(&context);
    core::ContainerInfo const* container = property.type != nullptr ? property.type->container : nullptr;
    void* address = container != nullptr && property.address != nullptr ? property.address(owner) : nullptr;
    if (address == nullptr)
    {
        lua_pushnil(state);
        return 1;
    }
    Instance const instance(address, property.type);
    u64 const count = container->size != nullptr ? container->size(instance) : 0;
    switch (operation)
    {
    case kCount:
        lua_pushnumber(state, static_cast<lua_Number>(count));
        return 1;
    case kAt:
    {
        u64 index = 0;
        if (!WholeIndex(state, 2, count, index))
        {
            lua_pushnil(state);
            return 1;
        }
        context.PushVariant(state, ContainerElementForScript(*container, instance, index, *self));
        return 1;
    }
    case kAdd:
    {
        Instance added;
        bool ran = false;
        if (container->polymorphic)
        {
            usize length = 0;
            char const* name = lua_type(state, 2) == LUA_TSTRING ? lua_tolstring(state, 2, &length) : nullptr;
            TypeInfo const* type = name != nullptr && container->elementType != nullptr
                                       ? ResolveContainerElementType(*container->elementType, name, length)
                                       : nullptr;
            if (type == nullptr)
            {
                lua_pushnil(state);
                return 1;
            }
            if (container->insertOfType != nullptr)
            {
                added = container->insertOfType(instance, count, *type);
                ran = true;
            }
        }
        else if (container->insertDefault != nullptr)
        {
            added = container->insertDefault(instance, count);
            ran = true;
        }
        if (ran)
            ++core::ReflectionMutationGenerationRef();
        if (added.Pointer() == nullptr)
        {
            lua_pushnil(state);
            return 1;
        }
        context.PushVariant(state, ContainerElementForScript(*container, instance, count, *self));
        return 1;
    }
    case kRemoveAt:
    {
        u64 index = 0;
        if (container->removeAt != nullptr && WholeIndex(state, 2, count, index))
        {
            container->removeAt(instance, index);
            ++core::ReflectionMutationGenerationRef();
        }
        return 0;
    }
    case kMove:
    {
        u64 from = 0;
        u64 to = 0;
        if (container->move != nullptr && WholeIndex(state, 2, count, from) && WholeIndex(state, 3, count, to))
        {
            container->move(instance, from, to);
            ++core::ReflectionMutationGenerationRef();
        }
        return 0;
    }
    }
    return 0;
}

// --- operators and constructors ---------------------------------------------

bool AcceptsRightOperand(lua_State* state, TypeInfo const* parameter)
{
    if (parameter == nullptr)
        return false;
    if (Variant const* value = luauvm::VariantAt(state, 2))
        return SameType(value->Type(), parameter);
    bool const numeric = parameter == &core::TypeOf<float>() || parameter == &core::TypeOf<f64>();
    return numeric && lua_isnumber(state, 2) != 0;
}

// Upvalues: TypeInfo of the defining type, context, operator kind.
int OperatorThunk(lua_State* state)
{
    TypeInfo const* bound = PointerAt<TypeInfo>(state, 1);
    auto const kind = static_cast<core::MethodOperator>(lua_tointeger(state, lua_upvalueindex(3)));
    Variant const* left = luauvm::VariantAt(state, 1);
    if (left == nullptr || !SameType(left->Type(), bound))
        Raise(state, "the left operand of this operator is not the type that defines it");
    bool const unary = kind == core::MethodOperator::Neg;
    MethodInfo const* chosen = nullptr;
    for (u32 i = 0; i < bound->methodCount && chosen == nullptr; ++i)
    {
        MethodInfo const& method = bound->methods[i];
        if (method.operatorKind != kind || !method.isStatic || method.paramCount != (unary ? 1u : 2u) ||
            !SameType(ParamType(method.params, method.paramCount, 0), bound))
        {
            continue;
        }
        if (unary || AcceptsRightOperand(state, ParamType(method.params, method.paramCount, 1)))
            chosen = &method;
    }
    if (chosen == nullptr)
        Raise(state, "no operator of this type takes that right operand");

    LuauScriptContext& context = ContextAt(state, 2);
    Variant args[2] = {*left, Variant()};
    if (!unary)
        args[1] = context.ToVariantForParam(state, 2, ParamType(chosen->params, chosen->paramCount, 1));
    core::Result<Variant, core::ErrorCode> result = core::ErrorCode::Unknown;
    {
        ScriptCallScope scope(&context);
        result = chosen->invoke(Instance(), core::Span<Variant>(args, unary ? 1 : 2));
    }
    if (!result.HasValue())
        RaiseFailed(state, chosen->name);
    context.PushVariant(state, result.Value());
    return 1;
}

// Upvalues: TypeInfo of the type, context.
int ConstructorThunk(lua_State* state)
{
    TypeInfo const& type = *PointerAt<TypeInfo>(state, 1);
    LuauScriptContext& context = ContextAt(state, 2);
    int const count = lua_gettop(state);
    ConstructorInfo const* hints = nullptr;
    for (u32 i = 0; i < type.constructorCount && hints == nullptr; ++i)
    {
        if (type.constructors[i].paramCount == static_cast<u32>(count))
            hints = &type.constructors[i];
    }
    ArgumentBuffer args(count);
    for (int i = 1; i <= count; ++i)
    {
        TypeInfo const* hint =
            hints != nullptr ? ParamType(hints->params, hints->paramCount, static_cast<u32>(i - 1)) : nullptr;
        args.Add([&] { return context.ToVariantForParam(state, i, hint); });
    }
    Variant made;
    bool constructed = false;
    {
        ScriptCallScope scope(&context);
        for (u32 i = 0; i < type.constructorCount && !constructed; ++i)
        {
            ConstructorInfo const& constructor = type.constructors[i];
            if (constructor.paramCount != static_cast<u32>(count) || constructor.invoke == nullptr)
                continue;
            core::Result<Variant, core::ErrorCode> result = constructor.invoke(args.Span());
            if (result.HasValue())
            {
                made = std::move(result.Value());
                constructed = true;
            }
        }
    }
    if (!constructed)
        Raise(state, "no matching reflected constructor");
    context.PushVariant(state, made);
    return 1;
}

// --- emission helpers ---------------------------------------------------------

// How many methods of the chain share this script name and staticness.
u32 FamilySize(TypeInfo const& type, char const* name, bool isStatic)
{
    u32 count = 0;
    for (TypeInfo const* each = &type; each != nullptr; each = each->base)
    {
        for (u32 i = 0; i < each->methodCount; ++i)
        {
            MethodInfo const& method = each->methods[i];
            if (method.name != nullptr && method.isStatic == isStatic &&
                std::strcmp(ScriptMethodName(method), name) == 0)
                ++count;
        }
    }
    return count;
}

// Pushes the closure of a method: a family thunk when the chain has more
// than one method of its script name and staticness.
void PushMethod(lua_State* state, LuauScriptContext& context, TypeInfo const& type, MethodInfo const& method)
{
    char const* name = ScriptMethodName(method);
    if (FamilySize(type, name, method.isStatic) > 1)
    {
        PushPointer(state, &type);
        PushPointer(state, &context);
        lua_pushstring(state, name);
        lua_pushboolean(state, method.isStatic ? 1 : 0);
        lua_pushcclosure(state, &ArityMethodThunk, 4);
        return;
    }
    auto* bound = ::new (lua_newuserdata(state, sizeof(BoundMethod))) BoundMethod{&method, &context, &type};
    // Receivers of object types are the objects themselves.
    bool numbers = !method.isStatic && method.paramCount <= kNumberParams &&
                   core::IsSameOrDerivedFrom(&type, core::Object::StaticType());
    for (u32 i = 0; i < method.paramCount && numbers; ++i)
    {
        TypeInfo const* param = ParamType(method.params, method.paramCount, i);
        if (param == luauvm::IntType())
            bound->params[i] = NumberParam::Int;
        else if (param == &core::TypeOf<f64>())
            bound->params[i] = NumberParam::Double;
        else if (param == &core::TypeOf<float>())
            bound->params[i] = NumberParam::Float;
        else
            numbers = false;
    }
    if (numbers)
    {
        bool plain = false;
        bound->result = PlainResultOf(method.returnType != nullptr ? method.returnType() : nullptr, plain);
        bound->call = plain ? core::TypedCallOf(method) : nullptr;
        bound->callFor = method.invoke;
    }
    lua_CFunction const thunk = !numbers                 ? &MethodThunk
                                : bound->call != nullptr ? kTypedNumberMethodThunks[method.paramCount]
                                                         : kNumberMethodThunks[method.paramCount];
    lua_pushcclosure(state, thunk, 1);
}

bool RawHasField(lua_State* state, int table, char const* key)
{
    lua_pushstring(state, key);
    lua_rawget(state, table);
    bool const present = !lua_isnil(state, -1);
    lua_pop(state, 1);
    return present;
}

char const* MetamethodOf(core::MethodOperator kind)
{
    for (OperatorName const& entry : kOperators)
    {
        if (entry.kind == kind)
            return entry.metamethod;
    }
    return nullptr;
}

} // namespace

void LuauScriptContext::EmitRegisteredTypes()
{
    core::Span<TypeInfo const* const> const types = m_manager->RegisteredTypes();
    for (TypeInfo const* type : types)
    {
        if (type != nullptr && type->enumValueCount > 0)
            EmitEnum(*type);
    }
    core::Array<TypeInfo const*> emitted;
    CollectEmittableTypes(types, emitted);
    for (TypeInfo const* type : emitted)
        EmitType(*type);
}

void LuauScriptContext::EmitEnum(TypeInfo const& type)
{
    lua_State* state = m_state;
    char const* name = ScriptTypeName(type);
    if (name == nullptr)
        return;
    lua_createtable(state, 0, static_cast<int>(type.enumValueCount));
    for (u32 i = 0; i < type.enumValueCount; ++i)
    {
        if (type.enumValues[i].name == nullptr)
            continue;
        lua_pushstring(state, type.enumValues[i].name);
        lua_pushnumber(state, static_cast<lua_Number>(type.enumValues[i].value));
        lua_rawset(state, -3);
    }
    lua_setfield(state, LUA_GLOBALSINDEX, name);
}

void LuauScriptContext::EmitType(TypeInfo const& type)
{
    lua_State* state = m_state;
    char const* globalName = ScriptTypeName(type);
    if (globalName == nullptr)
        return;
    luaL_checkstack(state, 8, "no room to bind a type");
    lua_newtable(state);
    int const members = lua_gettop(state);

    // Methods, the most derived first: a name already bound stays.
    for (TypeInfo const* each = &type; each != nullptr; each = each->base)
    {
        for (u32 i = 0; i < each->methodCount; ++i)
        {
            MethodInfo const& method = each->methods[i];
            if (method.name == nullptr || RawHasField(state, members, ScriptMethodName(method)))
                continue;
            PushMethod(state, *this, type, method);
            lua_setfield(state, members, ScriptMethodName(method));
        }
    }
    if (!RawHasField(state, members, "isValid"))
    {
        lua_pushcfunction(state, &IsValidThunk);
        lua_setfield(state, members, "isValid");
    }

    for (TypeInfo const* each = &type; each != nullptr; each = each->base)
    {
        for (u32 i = 0; i < each->propertyCount; ++i)
        {
            PropertyInfo const& property = each->properties[i];
            if (property.name == nullptr || !IsContainerProperty(property))
                continue;
            usize const nameLength = std::strlen(property.name);
            for (ContainerOpName const& op : kOps)
            {
                core::String memberName(
                    luauvm::ViewOf(property.name, nameLength < kContainerNameLimit ? nameLength : kContainerNameLimit));
                memberName.Append(luauvm::ViewOf(op.suffix));
                if (RawHasField(state, members, luauvm::AsChars(memberName)))
                    continue;
                PushPointer(state, &property);
                PushPointer(state, this);
                lua_pushinteger(state, op.operation);
                PushPointer(state, &type);
                lua_pushcclosure(state, &ContainerOpThunk, 4);
                lua_setfield(state, members, luauvm::AsChars(memberName));
            }
        }
    }

    lua_newtable(state);
    int const metatable = lua_gettop(state);
    luauvm::InitPayloadMetatable(state, metatable);
    // A property a read finds by its name (the first of the chain of that
    // name) and gives as a value.
    auto readsAsValue = [&](PropertyInfo const& property)
    {
        return property.name != nullptr && !IsContainerProperty(property) &&
               FindProperty(type, property.name, std::strlen(property.name)) == &property;
    };
    auto* boundType = ::new (lua_newuserdata(state, sizeof(BoundType))) BoundType{&type, this};
    for (TypeInfo const* each = &type; each != nullptr; each = each->base)
    {
        for (u32 i = 0; i < each->propertyCount; ++i)
        {
            PropertyInfo const& property = each->properties[i];
            if (!readsAsValue(property) || RawHasField(state, members, property.name))
                continue;
            lua_pushstring(state, property.name);
            auto* entry = ::new (lua_newuserdata(state, sizeof(BoundProperty))) BoundProperty{&property, boundType};
            // PropertyHandle asks the getter for the value of a plain type
            // without members of its own unless it is nested.
            bool plain = false;
            entry->value = PlainResultOf(property.type, plain);
            if (plain && property.type != nullptr && property.type->propertyCount == 0 &&
                !core::HasFlag(property.flags, core::PropertyFlags::Nested))
            {
                entry->read = core::TypedReadOf(property);
                entry->readFor = property.get;
            }
            lua_rawset(state, members);
        }
    }
    lua_pushvalue(state, members);
    lua_pushnil(state);
    lua_pushcclosure(state, &IndexThunk, 3);
    lua_setfield(state, metatable, "__index");
    PushPointer(state, &type);
    PushPointer(state, this);
    lua_pushvalue(state, members);
    lua_pushcclosure(state, &NewIndexThunk, 3);
    lua_setfield(state, metatable, "__newindex");
    for (u32 i = 0; i < type.methodCount; ++i)
    {
        MethodInfo const& method = type.methods[i];
        char const* metamethod = MetamethodOf(method.operatorKind);
        u32 const arity = method.operatorKind == core::MethodOperator::Neg ? 1u : 2u;
        if (metamethod == nullptr || !method.isStatic || method.paramCount != arity ||
            !SameType(ParamType(method.params, method.paramCount, 0), &type) ||
            RawHasField(state, metatable, metamethod))
        {
            continue;
        }
        PushPointer(state, &type);
        PushPointer(state, this);
        lua_pushinteger(state, static_cast<lua_Integer>(method.operatorKind));
        lua_pushcclosure(state, &OperatorThunk, 3);
        lua_setfield(state, metatable, metamethod);
    }
    PushPointer(state, &type);
    lua_pushvalue(state, metatable);
    lua_rawset(state, LUA_REGISTRYINDEX);
    lua_pop(state, 1);

    lua_newtable(state);
    int const classTable = lua_gettop(state);
    PushPointer(state, &type);
    PushPointer(state, this);
    lua_pushcclosure(state, &ConstructorThunk, 2);
    lua_setfield(state, classTable, "new");
    for (TypeInfo const* each = &type; each != nullptr; each = each->base)
    {
        for (u32 i = 0; i < each->methodCount; ++i)
        {
            MethodInfo const& method = each->methods[i];
            if (method.name == nullptr || !method.isStatic || RawHasField(state, classTable, ScriptMethodName(method)))
                continue;
            PushMethod(state, *this, type, method);
            lua_setfield(state, classTable, ScriptMethodName(method));
        }
    }
    lua_setfield(state, LUA_GLOBALSINDEX, globalName);
    lua_pop(state, 1);
}

} // namespace foundation::script
