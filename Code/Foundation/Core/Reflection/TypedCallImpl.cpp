/*
 * Keeps a process-wide table that leads from the address of a Variant entry to its typed form.
 * Registration fills it, lookups return a typed form only if the record still names the types it
 * was registered with, and ForgetTypedEntries removes a type's entries. One mutex guards all three
 * maps, so the functions can be called from different threads.
 */
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Reflection/TypedCall.h"
#include "Foundation/Core/Threading/Mutex.h"

#include <new>

namespace foundation::core
{

namespace
{

struct TypedCallEntry
{
    MethodCallFunction call = nullptr;
    TypeInfoGetter returnType = nullptr;
    // Held by pointer, not copied, so the list has to outlive the entry.
    ParamInfo const* params = nullptr;
    u32 paramCount = 0;
};

struct TypedReadEntry
{
    PropertyReadFunction read = nullptr;
    TypeInfo const* type = nullptr;
};

struct TypedWriteEntry
{
    PropertyWriteFunction write = nullptr;
    TypeInfo const* type = nullptr;
};

// Keyed by the Variant entry's address. Written while types are built (on
// any thread), read when callers bind; never destroyed, so that a record
// built or bound during exit still finds it.
struct TypedEntries
{
    Mutex mutex;
    HashMap<usize, TypedCallEntry> calls;
    HashMap<usize, TypedReadEntry> reads;
    HashMap<usize, TypedWriteEntry> writes;
};

TypedEntries& Entries()
{
    // Raw bytes have no destructor to run at exit. The static pointer's initialization constructs
    // the object once, even when several threads make the first call.
    alignas(TypedEntries) static unsigned char storage[sizeof(TypedEntries)];
    static TypedEntries* const entries = ::new (static_cast<void*>(storage)) TypedEntries();
    return *entries;
}

template <class F>
usize KeyOf(F function) noexcept
{
    return reinterpret_cast<usize>(function);
}

TypeInfo const* TypeFrom(TypeInfoGetter getter)
{
    return getter != nullptr ? getter() : nullptr;
}

// The method names the types the typed form takes, in order.
bool SameSignature(MethodInfo const& method, TypedCallEntry const& entry)
{
    // Types are compared by the address of their TypeInfo.
    if (method.paramCount != entry.paramCount || TypeFrom(method.returnType) != TypeFrom(entry.returnType))
        return false;
    for (u32 i = 0; i < entry.paramCount; ++i)
    {
        // Reached only with at least one parameter, so a null list here is a mismatch; two methods
        // without parameters match with null lists.
        if (method.params == nullptr || entry.params == nullptr ||
            TypeFrom(method.params[i].type) != TypeFrom(entry.params[i].type))
            return false;
    }
    return true;
}

} // namespace

MethodCallFunction TypedCallOf(MethodInfo const& method) noexcept
{
    if (method.invoke == nullptr)
        return nullptr;
    TypedCallEntry entry;
    {
        TypedEntries& entries = Entries();
        MutexLock lock(entries.mutex);
        TypedCallEntry const* found = entries.calls.Find(KeyOf(method.invoke));
        if (found == nullptr)
            return nullptr;
        // Copied because the found pointer may not hold once the lock is released. SameSignature
        // runs type getters, and those are kept outside the mutex.
        entry = *found;
    }
    return SameSignature(method, entry) ? entry.call : nullptr;
}

PropertyReadFunction TypedReadOf(PropertyInfo const& property) noexcept
{
    if (property.get == nullptr)
        return nullptr;
    TypedEntries& entries = Entries();
    MutexLock lock(entries.mutex);
    TypedReadEntry const* found = entries.reads.Find(KeyOf(property.get));
    // Two stored pointers are compared and no getter is called, so this can stay under the lock.
    return found != nullptr && found->type == property.type ? found->read : nullptr;
}

PropertyWriteFunction TypedWriteOf(PropertyInfo const& property) noexcept
{
    if (property.set.function == nullptr)
        return nullptr;
    TypedEntries& entries = Entries();
    MutexLock lock(entries.mutex);
    TypedWriteEntry const* found = entries.writes.Find(KeyOf(property.set.function));
    return found != nullptr && found->type == property.type ? found->write : nullptr;
}

void RegisterTypedCall(MethodInvokeFunction invoke, MethodCallFunction call, TypeInfoGetter returnType,
                       ParamInfo const* params, u32 paramCount)
{
    TypedEntries& entries = Entries();
    MutexLock lock(entries.mutex);
    // Registering the same invoker again, as when a type is rebuilt, replaces its entry.
    entries.calls.InsertOrAssign(KeyOf(invoke), TypedCallEntry{call, returnType, params, paramCount});
}

void RegisterTypedRead(PropertyGetFunction get, PropertyReadFunction read, TypeInfo const* type)
{
    TypedEntries& entries = Entries();
    MutexLock lock(entries.mutex);
    entries.reads.InsertOrAssign(KeyOf(get), TypedReadEntry{read, type});
}

void RegisterTypedWrite(PropertySetFunction set, PropertyWriteFunction write, TypeInfo const* type)
{
    TypedEntries& entries = Entries();
    MutexLock lock(entries.mutex);
    entries.writes.InsertOrAssign(KeyOf(set), TypedWriteEntry{write, type});
}

// Reads the type's own lists, so call it while they are still there, before the library that holds
// them is closed. The entries serve only as keys and are not called.
void ForgetTypedEntries(TypeInfo const& type) noexcept
{
    TypedEntries& entries = Entries();
    MutexLock lock(entries.mutex);
    for (u32 i = 0; i < type.methodCount; ++i)
    {
        if (type.methods[i].invoke != nullptr)
            entries.calls.Remove(KeyOf(type.methods[i].invoke));
    }
    for (u32 i = 0; i < type.propertyCount; ++i)
    {
        if (type.properties[i].get != nullptr)
            entries.reads.Remove(KeyOf(type.properties[i].get));
        if (type.properties[i].set.function != nullptr)
            entries.writes.Remove(KeyOf(type.properties[i].set.function));
    }
}

} // namespace foundation::core
