/*
 * Each function here serves one kind of script operation on a reflected type and takes its type,
 * member and manager from the Binding attached to the call. Arguments pass through the manager's
 * TakeArg into Variants, a reflected callback does the work, and the result goes back through
 * SetGenericReturn or as a raw address. Plain value types live directly in script memory, while
 * other types are reached through a BoxedVariant that script handles share by reference count.
 * Where an operation fails after it should have produced a result, the result location is still
 * filled, because raising a script exception does not leave the native function.
 */
#include "Foundation/Core/Reflection/Invocation.h"
#include "Foundation/Core/Reflection/TypeData.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Script.AngelScript/AngelScriptDispatch.h"
#include "Foundation/Script.AngelScript/AngelScriptManager.h"

#include <angelscript.h>
#include <cstdint>
#include <cstring>
#include <new>

namespace foundation::script::angelscript
{

using namespace AngelScript;
using core::Instance;
using core::TypeInfo;
using core::Variant;

// A const array at namespace scope has internal linkage by default; the extern declaration in the
// header is what lets other sources link to this one.
char const kGoneMessage[] = "the object is gone (destroyed, or a component no longer on its entity)";

namespace
{

constexpr char kIndexOutOfRange[] = "index out of range";
constexpr char kConstructorFailed[] = "reflected constructor failed";

// The cast is unchecked: a function that uses this must be registered with a Binding as its
// auxiliary pointer, and that Binding must outlive the registration.
Binding const& BindingOf(asIScriptGeneric* generic)
{
    return *static_cast<Binding const*>(generic->GetAuxiliary());
}

// Answers null for a position past the reflected parameters, or for one without a type accessor.
// TakeArg then gets no expected type.
TypeInfo const* ParamType(core::ParamInfo const* params, u32 count, u32 index)
{
    if (index >= count || params[index].type == nullptr)
        return nullptr;
    return params[index].type();
}

// The engine object a Variant reaches; none for the empty one.
Instance Reach(Variant& value)
{
    return value.IsEmpty() ? Instance() : core::ToInstance(value);
}

bool Reaches(Variant& value)
{
    return Reach(value).Pointer() != nullptr;
}

// The converted arguments of one call, made in place: most calls carry few.
class ArgList
{
public:
    ArgList() = default;
    ~ArgList()
    {
        // Only the first m_count slots hold constructed Variants; the rest is raw storage and must
        // not be destroyed.
        for (u32 i = 0; i < m_count; ++i)
            Data()[i].~Variant();
    }
    ArgList(ArgList const&) = delete;
    ArgList& operator=(ArgList const&) = delete;

    // Made in place from what `make` answers, never moved.
    template <class Make>
    void Add(Make const& make)
    {
        ::new (Data() + m_count) Variant(make());
        // Raised only after construction, so the destructor counts finished Variants alone.
        ++m_count;
    }
    Variant* Data() noexcept { return reinterpret_cast<Variant*>(m_storage); }
    core::Span<Variant> View() noexcept { return {Data(), m_count}; }

private:
    // Raw bytes, so an unused slot costs no construction. There is room for kMaxArgs Variants and
    // Add does not check, so callers bound the count first.
    alignas(Variant) unsigned char m_storage[kMaxArgs * sizeof(Variant)];
    u32 m_count = 0;
};

// Every argument against the reflected parameter at its position, each
// dropping the reference the call handed over with it.
void ConvertArgs(asIScriptGeneric* generic, AngelScriptManager const& manager, core::ParamInfo const* params,
                 u32 paramCount, ArgList& args)
{
    int const count = generic->GetArgCount();
    // Stops at the capacity of ArgList. Callers that must not lose arguments compare the count
    // with kMaxArgs before they come here.
    for (int i = 0; i < count && i < static_cast<int>(kMaxArgs); ++i)
    {
        u32 const index = static_cast<u32>(i);
        args.Add([&] { return manager.TakeArg(generic, index, ParamType(params, paramCount, index)); });
    }
}

// A failed call still leaves its result location initialised: an empty
// string, zero bytes or a null handle.
void ClearResult(asIScriptGeneric* generic, AngelScriptManager const& manager)
{
    asDWORD flags = 0;
    generic->GetReturnTypeId(&flags);
    // A function that returns a reference hands out an address, so its cleared result is a null
    // address; a result by value goes through the manager, which knows how to write an empty one.
    if ((flags & asTM_INOUTREF) != 0)
        generic->SetReturnAddress(nullptr);
    else
        manager.SetGenericReturn(generic, Variant());
}

// The object of a method call as a Variant. A value type is reached in place
// in script memory, or through a copy written back at the end when the
// engine placed it below its alignment.
class SelfOf
{
public:
    SelfOf(asIScriptGeneric* generic, TypeInfo const* type)
    {
        void* object = generic->GetObject();
        // For every type that is not a plain value the script object is a box. Its Variant is used
        // directly, so a change made by the call is seen by each handle to that box. A null object
        // leaves m_value on the empty m_own, which Reach turns into an empty Instance.
        if (!IsPlainValueType(type))
        {
            auto* box = static_cast<BoxedVariant*>(object);
            m_value = box != nullptr ? &box->value : &m_own;
            return;
        }
        m_value = &m_own;
        if (object == nullptr)
            return;
        // With alignment 16 an object at 0x1008 leaves remainder 8 and is copied, while one at
        // 0x1010 is used in place. An alignment of 0 counts as 1, which accepts every address and
        // avoids a division by zero.
        if (reinterpret_cast<std::uintptr_t>(object) % (type->alignment != 0 ? type->alignment : 1) != 0)
        {
            m_own = Variant::CopyOf(*type, object);
            m_writeBack = object;
            m_writeBackType = type;
            return;
        }
        // The resolve context is the object's address itself, stored as pointer-sized bytes;
        // ResolveInPlace reads it back in the same form.
        m_own = Variant::Resolving(type, &ResolveInPlace, &object, sizeof(object));
    }
    ~SelfOf()
    {
        // Runs at the end of the scope, whether or not the call succeeded. Anything that needs the
        // updated script object has to wait until this SelfOf is destroyed.
        if (m_writeBack != nullptr && m_own.Data() != nullptr)
            std::memcpy(m_writeBack, m_own.Data(), m_writeBackType->size);
    }
    // A copy would write the bytes back a second time, and its m_value could still point into the
    // m_own of the first object.
    SelfOf(SelfOf const&) = delete;
    SelfOf& operator=(SelfOf const&) = delete;

    Variant& Value() noexcept { return *m_value; }

private:
    Variant m_own;
    Variant* m_value = nullptr;
    void* m_writeBack = nullptr;
    TypeInfo const* m_writeBackType = nullptr;
};

// Calls an instance method on the object of the call. The scope ends before
// the caller sets the result, so that a copied value type is written back
// first.
core::Result<Variant, core::ErrorCode> InvokeOnSelf(asIScriptGeneric* generic, Binding const& binding, ArgList& args,
                                                    bool& gone)
{
    SelfOf self(generic, binding.type);
    Instance const instance = Reach(self.Value());
    // Reported apart from the result, since a method may fail for its own reasons: the caller
    // raises the gone message for one and the method's failure for the other.
    gone = instance.Pointer() == nullptr;
    if (gone)
        return core::ErrorCode::NotFound;
    return binding.method->invoke(instance, args.View());
}

void AnswerElement(asIScriptGeneric* generic, AngelScriptManager const& manager, core::ContainerInfo const& info,
                   Instance const& container, u64 index, Variant const& owner)
{
    // Plain values are answered by reference, so that a script can write to the element in the
    // container. Other elements go out as Variants, and there an index past the end gives an empty
    // result without an exception, unlike the reference path, which raises one.
    if (IsPlainValueType(info.elementType))
    {
        ReturnElementReference(generic, info, container, index);
        return;
    }
    u64 const size = info.size != nullptr ? info.size(container) : 0;
    manager.SetGenericReturn(generic,
                             index < size ? ContainerElementVariant(info, container, index, owner) : Variant());
}

} // namespace

// ---- helpers ----

void RaiseScriptException(char const* text)
{
    // SetException only marks the context and then returns, so the native caller carries on and
    // must still leave its result location in a valid state.
    if (asIScriptContext* context = asGetActiveContext())
        context->SetException(text);
}

bool RefuseGone(Instance const& instance)
{
    if (instance.Pointer() != nullptr)
        return false;
    RaiseScriptException(kGoneMessage);
    return true;
}

void RaiseCallFailed(core::MethodInfo const& method)
{
    core::String const text =
        core::Format(u8"'{}' failed", core::StringView(reinterpret_cast<char8_t const*>(method.name)));
    RaiseScriptException(reinterpret_cast<char const*>(text.Data()));
}

void const* ResolveInPlace(Variant const& variant)
{
    void const* address = nullptr;
    // Copies out the bytes that SelfOf stored; the context is a byte block, not a typed pointer.
    std::memcpy(&address, variant.ResolveContext().Data(), sizeof(address));
    return address;
}

TypeInfo const* ResolveElementType(TypeInfo const& base, core::StringView name)
{
    core::Array<TypeInfo const*> derived;
    core::EnumerateDerived(base, derived);
    // Display names are searched over the whole list before any reflected name. If the first type
    // is named "Light" and a later one has the display name "Light", the later one is chosen.
    for (TypeInfo const* type : derived)
    {
        core::Attribute const* display = core::FindAttribute(type->attributes, type->attributeCount, "displayName");
        // The attribute's type is checked before the cast, as its value is a Variant that need not
        // hold a string.
        if (display != nullptr && display->value.Is<core::String>() &&
            static_cast<core::String const*>(display->value.Data())->View() == name)
            return type;
    }
    for (TypeInfo const* type : derived)
    {
        if (core::StringView(reinterpret_cast<char8_t const*>(type->name)) == name)
            return type;
    }
    return nullptr;
}

Variant ContainerElementVariant(core::ContainerInfo const& info, Instance const& container, u64 index,
                                Variant const& owner)
{
    // The getter comes first, and an empty answer from it falls through to the element's storage.
    // The index is passed on as it is; AnswerElement compares it with the size before calling.
    if (info.get != nullptr)
    {
        Variant value = info.get(container, index);
        if (!value.IsEmpty())
            return value;
    }
    if (info.elementAt == nullptr)
        return {};
    Instance const element = info.elementAt(container, index);
    // The owner goes along with the borrowed address, because the reference points into storage
    // that belongs to it.
    return Variant::Borrow(element.Pointer(), info.elementType, owner);
}

void ReturnElementReference(asIScriptGeneric* generic, core::ContainerInfo const& info, Instance const& container,
                            u64 index)
{
    // A container without a size callback counts as empty, so every index is refused. With size 3,
    // indices 0 to 2 reach elementAt and 3 raises the exception.
    u64 const size = info.size != nullptr ? info.size(container) : 0;
    void* address = nullptr;
    if (index < size && info.elementAt != nullptr)
        address = info.elementAt(container, index).Pointer();
    if (address == nullptr)
        RaiseScriptException(kIndexOutOfRange);
    // Set on failure too, as null, so that the return register never keeps a stale address.
    generic->SetReturnAddress(address);
}

// ---- construction and reference counting ----

void ValueConstructDispatch(asIScriptGeneric* generic)
{
    Binding const& binding = BindingOf(generic);
    void* object = generic->GetObject();
    TypeInfo const& type = *binding.type;
    if (binding.constructor == nullptr)
    {
        // The engine hands over raw memory. Without a reflected constructor, the default value is
        // all zero bytes.
        std::memset(object, 0, type.size);
        return;
    }
    ArgList args;
    ConvertArgs(generic, *binding.manager, binding.constructor->params, binding.constructor->paramCount, args);
    core::Result<Variant, core::ErrorCode> made = binding.constructor->invoke(args.View());
    if (!made.HasValue())
    {
        // The memory is given defined bytes before the exception is raised, since the constructor
        // produced nothing to put there.
        std::memset(object, 0, type.size);
        RaiseScriptException(kConstructorFailed);
        return;
    }
    WriteValueBytes(type, object, made.Value());
}

void FactoryDispatch(asIScriptGeneric* generic)
{
    Binding const& binding = BindingOf(generic);
    void* location = generic->GetAddressOfReturnLocation();
    BoxedVariant* box = nullptr;
    // Checked before any conversion, because ConvertArgs would cut the list short and the
    // constructor would run with arguments missing. The script receives a null handle.
    if (generic->GetArgCount() > static_cast<int>(kMaxArgs))
    {
        std::memcpy(location, &box, sizeof(box));
        RaiseScriptException("too many arguments for a native call");
        return;
    }
    ArgList args;
    ConvertArgs(generic, *binding.manager, binding.constructor->params, binding.constructor->paramCount, args);
    core::Result<Variant, core::ErrorCode> made = binding.constructor->invoke(args.View());
    // The box is made only for a constructed value; otherwise the pointer stays null and that null
    // is what gets written to the return location.
    if (made.HasValue())
        box = NewBox(binding.manager->MemoryAllocator(), static_cast<Variant&&>(made.Value()));
    // Written in place: the engine takes over the box's one reference.
    std::memcpy(location, &box, sizeof(box));
    if (!made.HasValue())
        RaiseScriptException(kConstructorFailed);
}

void AddRefDispatch(asIScriptGeneric* generic)
{
    // Each handle the engine copies adds one here, and ReleaseDispatch gives it back through
    // ReleaseBox. A null object is ignored.
    if (auto* box = static_cast<BoxedVariant*>(generic->GetObject()))
        ++box->refCount;
}

void ReleaseDispatch(asIScriptGeneric* generic)
{
    ReleaseBox(static_cast<BoxedVariant*>(generic->GetObject()));
}

void AssignDispatch(asIScriptGeneric* generic)
{
    auto* target = static_cast<BoxedVariant*>(generic->GetObject());
    auto* source = static_cast<BoxedVariant*>(generic->GetArgAddress(0));
    // Assigning a box to itself, or from or to null, changes nothing, yet the target is still
    // returned.
    if (target != nullptr && source != nullptr && target != source)
    {
        if (target->value.IsMember() || source->value.IsMember())
        {
            // Members stand for engine storage: the value is written there.
            Variant copy = source->value;
            if (!core::AssignValue(target->value, copy))
                RaiseScriptException(kGoneMessage);
        }
        else
        {
            // Neither side stands for engine storage, so the target box simply takes over the
            // source's Variant; the box itself and the handles to it stay the same.
            target->value = source->value;
        }
    }
    // Assignment yields a reference to its left side, which is what makes a = b = c work.
    generic->SetReturnAddress(target);
}

// ---- properties ----

void PropertyGetDispatch(asIScriptGeneric* generic)
{
    Binding const& binding = BindingOf(generic);
    SelfOf self(generic, binding.type);
    if (!Reaches(self.Value()))
    {
        RaiseScriptException(kGoneMessage);
        ClearResult(generic, *binding.manager);
        return;
    }
    // The property handle is built over self's Variant, so the result is set while self is still
    // in scope.
    binding.manager->SetGenericReturn(generic, core::PropertyHandle(*binding.property, self.Value()));
}

void PropertySetDispatch(asIScriptGeneric* generic)
{
    Binding const& binding = BindingOf(generic);
    core::PropertyInfo const& property = *binding.property;
    SelfOf self(generic, binding.type);
    // Taken before the object is checked: TakeArg also drops the reference that came with the
    // argument, and that must happen even when the object is gone.
    Variant const value = binding.manager->TakeArg(generic, 0, property.type);
    Instance const instance = Reach(self.Value());
    if (RefuseGone(instance))
        return;
    if (!core::HasFlag(property.flags, core::PropertyFlags::ReadOnly) && property.set != nullptr &&
        property.set(instance, value) == static_cast<core::Status>(core::ErrorCode::Ok))
        return;
    // A nested value refuses its setter; its bytes are written in place.
    if (IsPlainValueType(property.type) && property.address != nullptr)
    {
        if (void* address = property.address(instance))
            WriteValueBytes(*property.type, address, value);
    }
}

void NestedGetDispatch(asIScriptGeneric* generic)
{
    Binding const& binding = BindingOf(generic);
    core::PropertyInfo const& property = *binding.property;
    SelfOf self(generic, binding.type);
    Variant reference;
    // Unlike PropertyGetDispatch, a missing object or address raises nothing here; the reference
    // stays empty and the script gets an empty result.
    if (Reaches(self.Value()) && property.address != nullptr)
    {
        if (void* address = property.address(core::ToInstance(self.Value())))
            reference = Variant::Borrow(address, property.type, self.Value());
    }
    binding.manager->SetGenericReturn(generic, reference);
}

// ---- methods and operators ----

void MethodDispatch(asIScriptGeneric* generic)
{
    Binding const& binding = BindingOf(generic);
    core::MethodInfo const& method = *binding.method;
    AngelScriptManager const& manager = *binding.manager;
    // Refused outright, for ConvertArgs would otherwise drop the arguments beyond kMaxArgs and
    // call the method with the rest.
    if (generic->GetArgCount() > static_cast<int>(kMaxArgs))
    {
        RaiseCallFailed(method);
        ClearResult(generic, manager);
        return;
    }
    ArgList args;
    ConvertArgs(generic, manager, method.params, method.paramCount, args);
    bool gone = false;
    // A static method gets an empty Instance and leaves gone false, so the check below concerns
    // instance methods only.
    core::Result<Variant, core::ErrorCode> result =
        method.isStatic ? method.invoke(Instance(), args.View()) : InvokeOnSelf(generic, binding, args, gone);
    // Tested before the result, which also holds an error in this case and would be reported as a
    // failure of the method.
    if (gone)
    {
        RaiseScriptException(kGoneMessage);
        ClearResult(generic, manager);
        return;
    }
    if (!result.HasValue())
    {
        RaiseCallFailed(method);
        ClearResult(generic, manager);
        return;
    }
    manager.SetGenericReturn(generic, result.Value());
}

void OperatorDispatch(asIScriptGeneric* generic)
{
    Binding const& binding = BindingOf(generic);
    core::MethodInfo const& method = *binding.method;
    AngelScriptManager const& manager = *binding.manager;
    TypeInfo const& type = *binding.type;
    void* object = generic->GetObject();
    bool const isValue = IsPlainValueType(&type);
    auto* box = isValue ? nullptr : static_cast<BoxedVariant*>(object);
    ArgList args;
    // Operators are invoked without an instance, and the left operand travels as the first
    // argument. For a + b the list is a, b; for a unary operator it is a alone.
    args.Add([&] { return isValue ? Variant::CopyOf(type, object) : (box != nullptr ? box->value : Variant()); });
    if (generic->GetArgCount() >= 1)
    {
        // Script argument 0 is the right operand, which is parameter 1 of the reflected method,
        // since parameter 0 is the left one.
        args.Add([&] { return manager.TakeArg(generic, 0, ParamType(method.params, method.paramCount, 1)); });
    }
    core::Result<Variant, core::ErrorCode> result = method.invoke(Instance(), args.View());
    bool const compound = binding.kind == BindingKind::CompoundOperator;
    if (!result.HasValue())
    {
        RaiseCallFailed(method);
        // A compound operator returns its left operand by reference. After a failure that operand
        // still has its old value, because the result is only stored on success further down.
        if (compound)
            generic->SetReturnAddress(object);
        else
            ClearResult(generic, manager);
        return;
    }
    if (!compound)
    {
        manager.SetGenericReturn(generic, result.Value());
        return;
    }
    // The operator computed a new value from its operands; here it replaces the left one, in
    // script memory for a plain value or inside the box, so that other handles to the box see it
    // as well.
    if (isValue)
        WriteValueBytes(type, object, result.Value());
    else if (box != nullptr)
        box->value = static_cast<Variant&&>(result.Value());
    generic->SetReturnAddress(object);
}

void IsValidDispatch(asIScriptGeneric* generic)
{
    auto* box = static_cast<BoxedVariant*>(generic->GetObject());
    // A script uses this to test an object before touching it, so a null or unreachable one
    // answers 0 and raises nothing.
    generic->SetReturnByte(box != nullptr && Reaches(box->value) ? 1 : 0);
}

// ---- containers ----

void ContainerDispatch(asIScriptGeneric* generic)
{
    Binding const& binding = BindingOf(generic);
    AngelScriptManager const& manager = *binding.manager;
    core::PropertyInfo const& property = *binding.property;
    SelfOf self(generic, binding.type);
    void* address = nullptr;
    if (Reaches(self.Value()) && property.address != nullptr)
        address = property.address(core::ToInstance(self.Value()));
    if (address == nullptr)
    {
        RaiseScriptException(kGoneMessage);
        ClearResult(generic, manager);
        return;
    }
    core::ContainerInfo const& info = *property.type->container;
    Instance const container(address, property.type);
    // Read before any change, which makes it the index of an appended element: with 3 elements the
    // new one goes in at 3, and AnswerElement then reads the size again, finds 4 and accepts index
    // 3.
    u64 const size = info.size != nullptr ? info.size(container) : 0;
    // Bumped after every insert, remove or move callback, whatever the callback reports. A new
    // case that changes the container has to do the same.
    u64& generation = core::ReflectionMutationGenerationRef();
    switch (binding.kind)
    {
    case BindingKind::ContainerCount:
        generic->SetReturnDWord(static_cast<asDWORD>(size));
        break;
    case BindingKind::ContainerAt:
    {
        u64 const index = generic->GetArgDWord(0);
        if (IsPlainValueType(info.elementType))
            ReturnElementReference(generic, info, container, index);
        else
            AnswerElement(generic, manager, info, container, index, self.Value());
        break;
    }
    case BindingKind::ContainerAdd:
    {
        Instance made;
        if (info.polymorphic)
        {
            // For polymorphic containers the script names the element type with a string. An
            // unknown name inserts nothing and gives a cleared result, without an exception.
            Variant const name = manager.TakeArg(generic, 0, &core::TypeOf<core::String>());
            TypeInfo const* type = nullptr;
            if (name.Is<core::String>() && info.elementType != nullptr)
                type = ResolveElementType(*info.elementType, static_cast<core::String const*>(name.Data())->View());
            if (type != nullptr && info.insertOfType != nullptr)
            {
                made = info.insertOfType(container, size, *type);
                ++generation;
            }
            if (made.Pointer() != nullptr)
                AnswerElement(generic, manager, info, container, size, self.Value());
            else
                ClearResult(generic, manager);
            break;
        }
        if (info.insertDefault != nullptr)
        {
            made = info.insertDefault(container, size);
            ++generation;
        }
        // A plain value goes to AnswerElement even if nothing was inserted: index 3 of a container
        // still at size 3 is then refused with an exception, where ClearResult would hand the
        // script a null reference silently.
        if (made.Pointer() != nullptr || IsPlainValueType(info.elementType))
            AnswerElement(generic, manager, info, container, size, self.Value());
        else
            ClearResult(generic, manager);
        break;
    }
    case BindingKind::ContainerRemoveAt:
        if (info.removeAt != nullptr)
        {
            info.removeAt(container, generic->GetArgDWord(0));
            ++generation;
        }
        break;
    case BindingKind::ContainerMove:
        if (info.move != nullptr)
        {
            info.move(container, generic->GetArgDWord(0), generic->GetArgDWord(1));
            ++generation;
        }
        break;
    default:
        break;
    }
}

} // namespace foundation::script::angelscript
