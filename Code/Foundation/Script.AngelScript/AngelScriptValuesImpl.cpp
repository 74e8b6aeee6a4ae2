/*
 * Carries values between script memory and the engine's Variant: arguments of generic calls come
 * in, results go out, and script variables are read and written by address. Nearly every path
 * sorts by type id, with primitives and strings handled apart from declared types, which are plain
 * values copied by bytes, enums, or objects held in reference-counted boxes. Ownership follows the
 * boxes: a handle passed by value is released after its conversion, and a returned handle takes
 * its one reference along. 64-bit integers keep their exact bits on the argument and result paths,
 * while the typed-address pair goes through doubles.
 */
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Script.AngelScript/AngelScriptDelegate.h"
#include "Foundation/Script.AngelScript/AngelScriptManager.h"
#include "Foundation/Script.AngelScript/AngelScriptString.h"
#include "Foundation/Script/ScriptNumbers.h"

#include <angelscript.h>
#include <angelscript/scriptarray.h>
#include <cmath>
#include <cstring>
#include <new>

namespace foundation::script::angelscript
{

using namespace AngelScript;
using core::i64;
using core::TypeInfo;
using core::Variant;

namespace
{

// The engine's fixed ids of its built-in types.
enum PrimitiveId : int
{
    kBoolId = asTYPEID_BOOL,
    kInt8Id = asTYPEID_INT8,
    kInt16Id = asTYPEID_INT16,
    kIntId = asTYPEID_INT32,
    kInt64Id = asTYPEID_INT64,
    kUint8Id = asTYPEID_UINT8,
    kUint16Id = asTYPEID_UINT16,
    kUintId = asTYPEID_UINT32,
    kUint64Id = asTYPEID_UINT64,
    kFloatId = asTYPEID_FLOAT,
    kDoubleId = asTYPEID_DOUBLE,
};

constexpr int kHandleBits = asTYPEID_OBJHANDLE | asTYPEID_HANDLETOCONST;

bool IsPrimitiveValueId(int typeId)
{
    // Works because the library numbers its primitives in one run from bool to double. Void lies
    // below the run, and so do the negative codes that failed queries return.
    return typeId >= kBoolId && typeId <= kDoubleId;
}

bool IsHandleId(int typeId)
{
    return (typeId & asTYPEID_OBJHANDLE) != 0;
}

template <class T>
T Read(void const* address)
{
    // Copied by bytes because script memory need not be aligned for T: the script stack is made of
    // 4-byte slots, so an 8-byte number can start halfway. T has to be trivially copyable, here
    // and in Write.
    T value;
    std::memcpy(&value, address, sizeof(T));
    return value;
}

template <class T>
void Write(void* address, T value)
{
    std::memcpy(address, &value, sizeof(T));
}

// A script number at an address as the Variant engine code expects.
Variant NumberFromAddress(int typeId, void const* address, TypeInfo const* expected)
{
    switch (typeId)
    {
    case kBoolId:
    {
        // Read as a byte, since a C++ bool holding anything but 0 or 1 is undefined. When a type
        // other than bool is expected, true becomes the number 1.
        bool const value = Read<u8>(address) != 0;
        if (expected == nullptr || expected == &core::TypeOf<bool>())
            return Variant::From<bool>(value);
        return ScriptNumbers::As(value ? 1.0 : 0.0, expected);
    }
    case kInt8Id:
        return ScriptNumbers::As(Read<core::i8>(address), expected);
    case kInt16Id:
        return ScriptNumbers::As(Read<core::i16>(address), expected);
    case kIntId:
        return ScriptNumbers::As(Read<core::i32>(address), expected);
    case kUint8Id:
        return ScriptNumbers::As(Read<u8>(address), expected);
    case kUint16Id:
        return ScriptNumbers::As(Read<core::u16>(address), expected);
    case kUintId:
        return ScriptNumbers::As(Read<u32>(address), expected);
    case kFloatId:
        return ScriptNumbers::As(Read<float>(address), expected);
    case kDoubleId:
        return ScriptNumbers::As(Read<f64>(address), expected);
    case kInt64Id:
        // The 64-bit types skip the conversion the smaller ones use and are coerced as integers:
        // 9007199254740993 has no exact double and would come out one lower. With no expected type
        // they stay 64-bit integers.
        return CoerceInteger(Variant::From<i64>(Read<i64>(address)), expected);
    case kUint64Id:
        return CoerceInteger(Variant::From<u64>(Read<u64>(address)), expected);
    default:
        return {};
    }
}

Variant EnumFromAddress(void const* address)
{
    // Declared as 32-bit signed: negative values stay negative.
    return Variant::From<i64>(Read<core::i32>(address));
}

BoxedVariant* BoxAt(void const* handleAddress)
{
    // The address is that of a variable holding a handle, so one load leads to the box. A null
    // address and a null handle both give null.
    return handleAddress != nullptr ? Read<BoxedVariant*>(handleAddress) : nullptr;
}

// A number held exactly as a 64-bit integer, for results that must not pass
// through a double.
bool ExactInteger(Variant const& value, u64& bits)
{
    if (value.Is<i64>() && value.Data() != nullptr)
    {
        // The bits are kept as they are: -5 becomes 0xFFFFFFFFFFFFFFFB, and a cast back to i64
        // restores it. The sign is not reported, so a caller that needs it must look at the
        // variant's type.
        bits = static_cast<u64>(*static_cast<i64 const*>(value.Data()));
        return true;
    }
    if (value.Is<u64>() && value.Data() != nullptr)
    {
        bits = *static_cast<u64 const*>(value.Data());
        return true;
    }
    return false;
}

bool IsTrue(f64 number)
{
    // NaN counts as true, and both zeros count as false.
    return number != 0.0 || std::isnan(number);
}

} // namespace

void StoreNumber(void* slot, int typeId, f64 number, Variant const* exactFrom)
{
    // Exact bits are used only when the slot is a 64-bit integer and the source variant holds one
    // too. Thus 9007199254740993 reaches an int64 slot whole although `number` has already rounded
    // it. A null `exactFrom` means the double decides.
    u64 exact = 0;
    bool const hasExact =
        exactFrom != nullptr && (typeId == kInt64Id || typeId == kUint64Id) && ExactInteger(*exactFrom, exact);
    // The narrower integers below take the low bits of this one truncated value: 300 stored in an
    // 8-bit slot leaves 44, and -1 in an unsigned 16-bit slot leaves 65535.
    u64 const bits = static_cast<u64>(ScriptNumbers::TruncateToInt64(number));
    switch (typeId)
    {
    case kBoolId:
        // The truth of the number: a byte cut from it would make 256 false.
        Write<u8>(slot, IsTrue(number) ? 1 : 0);
        break;
    case kInt8Id:
    case kUint8Id:
        Write<u8>(slot, static_cast<u8>(bits));
        break;
    case kInt16Id:
    case kUint16Id:
        Write<core::u16>(slot, static_cast<core::u16>(bits));
        break;
    case kInt64Id:
        Write<u64>(slot, hasExact ? exact : bits);
        break;
    case kUint64Id:
        // Unsigned 64-bit has a truncation of its own because its upper half, from
        // 9223372036854775808 on, doesn't fit the signed one.
        Write<u64>(slot, hasExact ? exact : ScriptNumbers::TruncateToUint64(number));
        break;
    case kFloatId:
        Write<float>(slot, static_cast<float>(number));
        break;
    case kDoubleId:
        Write<f64>(slot, number);
        break;
    default:
        // Takes both 32-bit integers and also enum elements of arrays, whose type ids lie outside
        // the primitive run.
        Write<u32>(slot, static_cast<u32>(bits));
        break;
    }
}

// ---- boxes ----

BoxedVariant* NewBox(core::IAllocator& allocator, Variant value)
{
    // The new box carries one reference, which belongs to the caller, and remembers its allocator
    // so that ReleaseBox can return it there. Null means the allocation failed.
    BoxedVariant* box = allocator.New<BoxedVariant>();
    if (box == nullptr)
        return nullptr;
    box->value = static_cast<Variant&&>(value);
    box->refCount = 1;
    box->allocator = &allocator;
    return box;
}

void ReleaseBox(BoxedVariant* box)
{
    // Null is accepted, so callers pass on whatever handle they found without a test.
    if (box == nullptr || --box->refCount != 0)
        return;
    box->allocator->Delete(box);
}

// ---- free conversions ----

Variant CoerceInteger(Variant const& integer, TypeInfo const* expected)
{
    // Nothing to convert when no type is asked for or the value already has it. A value that is
    // not a 64-bit integer also comes back unchanged, just below.
    if (expected == nullptr || expected == integer.Type())
        return integer;
    bool const isSigned = integer.Is<i64>();
    u64 bits = 0;
    if (!ExactInteger(integer, bits))
        return integer;
    // Narrowing keeps the low bits and does not clamp: 300 expected as u8 becomes 44.
    if (expected == &core::TypeOf<core::i8>())
        return Variant::From<core::i8>(static_cast<core::i8>(bits));
    if (expected == &core::TypeOf<u8>())
        return Variant::From<u8>(static_cast<u8>(bits));
    if (expected == &core::TypeOf<core::i16>())
        return Variant::From<core::i16>(static_cast<core::i16>(bits));
    if (expected == &core::TypeOf<core::u16>())
        return Variant::From<core::u16>(static_cast<core::u16>(bits));
    if (expected == &core::TypeOf<core::i32>())
        return Variant::From<core::i32>(static_cast<core::i32>(bits));
    if (expected == &core::TypeOf<u32>())
        return Variant::From<u32>(static_cast<u32>(bits));
    if (expected == &core::TypeOf<i64>())
        return Variant::From<i64>(static_cast<i64>(bits));
    if (expected == &core::TypeOf<u64>())
        return Variant::From<u64>(bits);
    if (expected == &core::TypeOf<bool>())
        return Variant::From<bool>(bits != 0);
    // The sign matters only on the way to floating point. The bits of -1 read as unsigned would
    // give about 1.8e19 instead of -1.
    if (expected == &core::TypeOf<float>())
        return Variant::From<float>(isSigned ? static_cast<float>(static_cast<i64>(bits)) : static_cast<float>(bits));
    if (expected == &core::TypeOf<f64>())
        return Variant::From<f64>(isSigned ? static_cast<f64>(static_cast<i64>(bits)) : static_cast<f64>(bits));
    // An expected type outside this list leaves the integer as it was, so the result's type can
    // differ from the one asked for.
    return integer;
}

bool AssignVariantText(ScriptString& target, Variant const& value)
{
    if (value.Is<core::String>() && value.Data() != nullptr)
    {
        core::String const& text = *static_cast<core::String const*>(value.Data());
        return target.Assign(reinterpret_cast<char const*>(text.Data()), text.Size());
    }
    // A value that is not a string empties the target and still counts as success. False comes
    // only from a failed Assign.
    target.Clear();
    return true;
}

void WriteValueBytes(TypeInfo const& type, void* destination, Variant const& value)
{
    // The cast serves only to obtain the instance; the value is read and not changed. Callers have
    // checked that the type is a plain value type, which is what makes copying its bytes valid,
    // and the destination must have room for type.size bytes.
    core::Instance const instance = core::ToInstance(const_cast<Variant&>(value));
    // Types are compared by id. A missing value or one of another type fills the destination with
    // zeros, so it is never left uninitialised.
    if (instance.Pointer() != nullptr && instance.Type() != nullptr && instance.Type()->id == type.id)
        std::memmove(destination, instance.Pointer(), type.size);
    else
        std::memset(destination, 0, type.size);
}

// ---- arguments of generic calls ----

bool AngelScriptManager::ArgIsInReference(asIScriptGeneric* generic, u32 index)
{
    if (generic == nullptr)
        return false;
    // The argument's modifiers are the parameter's; one query gives both.
    asDWORD flags = 0;
    // A negative id means the index names no argument. The tested bit is also part of the in-out
    // modifier, so both `&in` and `&inout` count, while `&out` does not.
    if (generic->GetArgTypeId(index, &flags) < 0)
        return false;
    return (flags & asTM_INREF) != 0;
}

Variant AngelScriptManager::ValueFromArg(asIScriptGeneric* generic, u32 index, TypeInfo const* expected) const
{
    // Leaves a handle argument's reference alone: whoever calls this still has to release it, with
    // ReleaseHandleArgs for example. TakeArg is the variant that does so itself.
    asDWORD flags = 0;
    int const typeId = generic->GetArgTypeId(index, &flags);
    return ConvertArg(generic, index, typeId, typeId >= 0 && (flags & asTM_INREF) != 0, expected);
}

Variant AngelScriptManager::TakeArg(asIScriptGeneric* generic, u32 index, TypeInfo const* expected) const
{
    asDWORD flags = 0;
    int const typeId = generic->GetArgTypeId(index, &flags);
    bool const inReference = typeId >= 0 && (flags & asTM_INREF) != 0;
    Variant value = ConvertArg(generic, index, typeId, inReference, expected);
    // The release comes after the conversion because the conversion still reads from the box or
    // function. Calling ReleaseHandleArgs on the same call as well would drop the reference twice.
    if (!inReference)
        ReleaseHandleArg(generic, index, typeId);
    return value;
}

Variant AngelScriptManager::ConvertArg(asIScriptGeneric* generic, u32 index, int typeId, bool inReference,
                                       TypeInfo const* expected) const
{
    // An expected container decides before the type id is looked at, so the argument is then read
    // as a script array.
    if (expected != nullptr && expected->container != nullptr && expected->container->elementType != nullptr)
        return ListFromArg(generic, index, *expected);
    if (IsPrimitiveValueId(typeId))
    {
        // Behind a reference the argument holds the address of the number. By value the number
        // lies in the argument slot itself, so the slot's own address is needed.
        void const* address = inReference ? generic->GetArgAddress(index) : generic->GetAddressOfArg(index);
        return address != nullptr ? NumberFromAddress(typeId, address, expected) : Variant();
    }
    if (typeId == m_stringTypeId)
    {
        auto const* text = static_cast<ScriptString const*>(inReference ? generic->GetArgAddress(index)
                                                                        : generic->GetArgObject(index));
        if (text == nullptr)
            return {};
        return Variant::From<core::String>(core::String(text->View()));
    }
    if (RegisteredType const* declared = FindDeclared(typeId))
    {
        TypeInfo const& type = *declared->type;
        if (IsPlainValueType(&type))
        {
            void const* address = inReference ? generic->GetArgAddress(index) : generic->GetArgObject(index);
            return address != nullptr ? Variant::CopyOf(type, address) : Variant();
        }
        if (type.enumValueCount != 0)
        {
            void const* address = inReference ? generic->GetArgAddress(index) : generic->GetAddressOfArg(index);
            return address != nullptr ? EnumFromAddress(address) : Variant();
        }
        BoxedVariant* box = nullptr;
        if (inReference)
        {
            void* address = generic->GetArgAddress(index);
            // A reference to a handle leads to the variable that holds the box pointer and needs
            // one more load. A reference to an object is already the address of the box.
            box = IsHandleId(typeId) ? BoxAt(address) : static_cast<BoxedVariant*>(address);
        }
        else
        {
            box = static_cast<BoxedVariant*>(generic->GetArgObject(index));
        }
        return box != nullptr ? core::DetachedValue(box->value) : Variant();
    }
    // A function handle, or a function value such as a made delegate,
    // becomes a delegate of the current script context; anything else has
    // no engine value.
    if (IsFuncdefTypeId(typeId))
    {
        auto* function = static_cast<asIScriptFunction*>(inReference ? generic->GetArgAddress(index)
                                                                        : generic->GetArgObject(index));
        return MakeAngelScriptDelegateVariant(ResolveDelegateArgFunction(generic, function));
    }
    return {};
}

Variant AngelScriptManager::ListFromArg(asIScriptGeneric* generic, u32 index, TypeInfo const& containerType) const
{
    auto const* array = static_cast<CScriptArray const*>(generic->GetArgAddress(index));
    core::Array<Variant> elements;
    // A null array gives an empty list, not an empty variant.
    if (array != nullptr)
    {
        asUINT const size = array->GetSize();
        int const elementTypeId = array->GetElementTypeId();
        elements.Reserve(size);
        // An element that can't be converted is still added, as an empty variant, so positions in
        // the list match those in the script array.
        for (asUINT i = 0; i < size; ++i)
            elements.PushBack(ValueFromAddress(elementTypeId, array->At(i), containerType.container->elementType));
    }
    return Variant::From<core::Array<Variant>>(static_cast<core::Array<Variant>&&>(elements));
}

Variant AngelScriptManager::ValueFromAddress(int typeId, void const* address, TypeInfo const* expected) const
{
    // The expected type steers only primitives. Other values take the form their own type
    // dictates.
    if (address == nullptr)
        return {};
    if (IsPrimitiveValueId(typeId))
        return NumberFromAddress(typeId, address, expected);
    // Elements of an enum read as enum arguments do.
    return StoredValue(typeId, address, false);
}

Variant AngelScriptManager::StoredValue(int typeId, void const* address, bool boxItself) const
{
    // The address must not be null; both callers test it first. `boxItself` tells what a declared
    // type that is neither plain, enum nor handle looks like in memory: true reads the address as
    // the box, false gives an empty variant.
    if (typeId == m_stringTypeId)
        return Variant::From<core::String>(core::String(static_cast<ScriptString const*>(address)->View()));
    RegisteredType const* declared = FindDeclared(typeId);
    if (declared == nullptr)
        return {};
    // The handle test matters here: a handle to a plain type stores a pointer, and copying from
    // its address would take pointer bytes for the value.
    if (IsPlainValueType(declared->type) && !IsHandleId(typeId))
        return Variant::CopyOf(*declared->type, address);
    if (declared->type->enumValueCount != 0)
        return EnumFromAddress(address);
    if (IsHandleId(typeId))
    {
        BoxedVariant const* box = BoxAt(address);
        return box != nullptr ? box->value : Variant();
    }
    return boxItself ? static_cast<BoxedVariant const*>(address)->value : Variant();
}

void AngelScriptManager::ReleaseHandleArg(asIScriptGeneric* generic, u32 index, int typeId) const
{
    // The negative test must come first, since error codes are negative and have the handle bit
    // set: -5 is 0xFFFFFFFB.
    if (typeId < 0 || !IsHandleId(typeId))
        return;
    // Handles to declared types are boxes and count their own references, while function handles
    // are counted by the library. A handle of any other type is left as it is.
    if (FindDeclared(typeId) != nullptr)
    {
        ReleaseBox(static_cast<BoxedVariant*>(generic->GetArgObject(index)));
    }
    else if (IsFuncdefTypeId(typeId))
    {
        if (auto* function = static_cast<asIScriptFunction*>(generic->GetArgObject(index)))
            function->Release();
    }
}

void ReleaseHandleArgs(asIScriptGeneric* generic, AngelScriptManager const* manager)
{
    if (generic == nullptr || manager == nullptr)
        return;
    // Gives up all by-value handles in one pass, for a call whose arguments were read without
    // TakeArg.
    int const count = generic->GetArgCount();
    for (int i = 0; i < count; ++i)
    {
        asDWORD flags = 0;
        int const typeId = generic->GetArgTypeId(static_cast<u32>(i), &flags);
        // A handle behind a reference ("?&in") is the caller's variable, whose
        // reference the caller keeps; only handles passed by value are ours.
        if ((flags & asTM_INREF) == 0)
            manager->ReleaseHandleArg(generic, static_cast<u32>(i), typeId);
    }
}

// ---- results of generic calls ----

void AngelScriptManager::SetGenericReturn(asIScriptGeneric* generic, Variant const& value) const
{
    asDWORD flags = 0;
    int const typeId = generic->GetReturnTypeId(&flags);
    // References are answered by address, never through here.
    if (typeId == asTYPEID_VOID || (flags & asTM_INOUTREF) != 0)
        return;
    if (IsPrimitiveValueId(typeId))
    {
        // Primitive results live in the call's return value.
        bool isNumber = false;
        // The value is passed along beside its double so that a 64-bit result keeps every bit.
        // Whether it was a number at all is not checked here.
        StoreNumber(generic->GetAddressOfReturnLocation(), typeId, ScriptNumbers::Of(value, isNumber), &value);
        return;
    }
    RegisteredType const* declared = FindDeclared(typeId);
    if (declared != nullptr && declared->type->enumValueCount != 0)
    {
        // Enums are answered as 32-bit values before the object paths below, which write through
        // the return location.
        generic->SetReturnDWord(static_cast<asDWORD>(value.AsEnumInt()));
        return;
    }
    void* location = generic->GetAddressOfReturnLocation();
    if (typeId == m_stringTypeId)
    {
        // The return location is raw memory, so the string must be constructed before it is
        // assigned. It stays a constructed string even when the assignment fails and the exception
        // is raised.
        auto* text = ::new (location) ScriptString();
        if (!AssignVariantText(*text, value))
            RaiseOutOfMemory();
        return;
    }
    if (declared != nullptr && IsPlainValueType(declared->type) && !IsHandleId(typeId))
    {
        WriteValueBytes(*declared->type, location, value);
        return;
    }
    if (!IsHandleId(typeId))
        return;
    // The value's own type, not the declared return type, decides whether an array is built.
    TypeInfo const* held = value.Type();
    if (held != nullptr && held->container != nullptr)
    {
        // The engine takes over the array's one reference.
        Write<CScriptArray*>(location, BuildScriptArray(m_engine->GetTypeInfoById(typeId), *held, value));
        return;
    }
    // The script receives a null handle when the value is empty, the return type is not declared,
    // or no box could be allocated.
    BoxedVariant* box = nullptr;
    if (!value.IsEmpty() && held != nullptr && declared != nullptr)
        box = NewBox(MemoryAllocator(), value);
    // Written in place, so that the engine takes over the box's reference.
    Write<BoxedVariant*>(location, box);
}

CScriptArray* AngelScriptManager::BuildScriptArray(asITypeInfo* arrayType, TypeInfo const& containerType,
                                                   Variant const& container) const
{
    core::ContainerInfo const* info = containerType.container;
    // Null tells the caller no array was built, and SetGenericReturn passes that on as a null
    // handle. Otherwise the array returned carries one reference for the caller.
    if (arrayType == nullptr || info == nullptr)
        return nullptr;
    if (info->elementType != nullptr && info->elementType->container != nullptr)
    {
        core::Logf(core::LogLevel::Warning, u8"Script", u8"nested container return (array of arrays) is not marshaled");
        return nullptr;
    }
    core::Instance const instance = core::ToInstance(const_cast<Variant&>(container));
    // A container type without an instance still gives a real array with no elements, so the
    // script doesn't get a null handle.
    if (instance.Pointer() == nullptr)
        return CScriptArray::Create(arrayType);
    u64 const size = info->size != nullptr ? info->size(instance) : 0;
    // Script arrays count in 32 bits. Without this test a size of 4294967296 would be cut to 0 by
    // the cast below.
    if (size > 0xFFFFFFFFu)
        return nullptr;
    CScriptArray* array = CScriptArray::Create(arrayType, static_cast<asUINT>(size));
    if (array == nullptr)
        return nullptr;
    if (array->GetSize() != size)
    {
        // The cap refused the elements' storage.
        array->Release();
        return nullptr;
    }
    int const elementTypeId = array->GetElementTypeId();
    RegisteredType const* declared = FindDeclared(elementTypeId);
    for (u64 i = 0; i < size; ++i)
    {
        // With no getter each element is an empty variant, and the slots are then filled by the
        // rules for empty values.
        Variant const element = info->get != nullptr ? info->get(instance, i) : Variant();
        void* slot = array->At(static_cast<asUINT>(i));
        if (IsHandleId(elementTypeId))
        {
            // Only boxes of declared types belong in handle slots; other
            // handles (function handles) stay null.
            if (element.IsEmpty() || declared == nullptr)
                continue;
            BoxedVariant* box = NewBox(MemoryAllocator(), element);
            if (box == nullptr)
                continue;
            // The array takes the address of the handle and adds a reference of its own, bringing
            // the count from 1 to 2. Releasing ours leaves the array as the sole owner.
            array->SetValue(static_cast<asUINT>(i), &box);
            ReleaseBox(box);
        }
        else if (elementTypeId == m_stringTypeId)
        {
            // Unlike a returned string, the array's elements are already constructed, so they are
            // only assigned to.
            if (!AssignVariantText(*static_cast<ScriptString*>(slot), element))
                RaiseOutOfMemory();
        }
        else if (declared != nullptr && IsPlainValueType(declared->type))
        {
            WriteValueBytes(*declared->type, slot, element);
        }
        else
        {
            // Numbers and enums end up here, as do ids no branch above claimed.
            WriteScalarElement(*array, static_cast<u32>(i), elementTypeId, element);
        }
    }
    return array;
}

void AngelScriptManager::WriteScalarElement(CScriptArray& array, u32 index, int elementTypeId,
                                            Variant const& value) const
{
    bool isNumber = false;
    f64 const number = ScriptNumbers::Of(value, isNumber);
    // The warning doesn't stop the write, so the slot gets a definite value and the elements after
    // it keep their places.
    if (!isNumber)
        core::Logf(core::LogLevel::Warning, u8"Script",
                   u8"non-numeric element written as 0 into a numeric script array");
    if (void* slot = array.At(index))
        StoreNumber(slot, elementTypeId, number, &value);
}

// ---- script memory ----

Variant AngelScriptManager::VariantFromTypedAddress(int typeId, void* address) const
{
    if (address == nullptr)
        return {};
    // Unlike arguments, all numbers come back as doubles whatever their width. A 64-bit integer
    // beyond 2^53 is rounded: 9007199254740993 reads as 9007199254740992.
    switch (typeId)
    {
    case kBoolId:
        return Variant::From<bool>(Read<u8>(address) != 0);
    case kInt8Id:
        return Variant::From<f64>(Read<core::i8>(address));
    case kInt16Id:
        return Variant::From<f64>(Read<core::i16>(address));
    case kIntId:
        return Variant::From<f64>(Read<core::i32>(address));
    case kInt64Id:
        return Variant::From<f64>(static_cast<f64>(Read<i64>(address)));
    case kUint8Id:
        return Variant::From<f64>(Read<u8>(address));
    case kUint16Id:
        return Variant::From<f64>(Read<core::u16>(address));
    case kUintId:
        return Variant::From<f64>(Read<u32>(address));
    case kUint64Id:
        return Variant::From<f64>(static_cast<f64>(Read<u64>(address)));
    case kFloatId:
        return Variant::From<f64>(Read<float>(address));
    case kDoubleId:
        return Variant::From<f64>(Read<f64>(address));
    default:
        break;
    }
    // Here the address of an object variable is taken as the box itself, hence true.
    return StoredValue(typeId, address, true);
}

bool AngelScriptManager::WriteTypedAddress(int typeId, void* address, Variant const& value) const
{
    if (address == nullptr)
        return false;
    // A value that doesn't fit the variable's type gives false and leaves the memory as it was.
    if (IsPrimitiveValueId(typeId))
    {
        bool isNumber = false;
        f64 const number = ScriptNumbers::Of(value, isNumber);
        if (!isNumber)
            return false;
        // Through the double: a 64-bit integer is rounded here.
        StoreNumber(address, typeId, number, nullptr);
        return true;
    }
    if (typeId == m_stringTypeId)
    {
        if (!value.Is<core::String>())
            return false;
        return AssignVariantText(*static_cast<ScriptString*>(address), value);
    }
    RegisteredType const* declared = FindDeclared(typeId);
    if (declared == nullptr)
        return false;
    if (IsHandleId(typeId))
    {
        // The slot's old reference is given up because the pointer is about to be overwritten. The
        // slot then owns the new box's single reference, or holds null when the value is empty or
        // no box could be made.
        ReleaseBox(BoxAt(address));
        BoxedVariant* box = value.IsEmpty() ? nullptr : NewBox(MemoryAllocator(), value);
        Write<BoxedVariant*>(address, box);
        return true;
    }
    if (IsPlainValueType(declared->type))
    {
        TypeInfo const* held = value.Type();
        // A value of another type is refused here, whereas WriteValueBytes alone would overwrite
        // the variable with zeros.
        if (held == nullptr || held->id != declared->type->id)
            return false;
        WriteValueBytes(*declared->type, address, value);
        return true;
    }
    return false;
}

} // namespace foundation::script::angelscript
