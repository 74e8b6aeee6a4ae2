#pragma once
// How the layer knows objects: by address, in live lists scanned linearly.
// A wrapper is compared as the interface it was handed out as, so the
// address is the one the caller holds.
// An object a caller hands in that is in no list (destroyed already, or made
// by another device or layer) is reported and never reinterpreted.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Memory/Allocator.h"

namespace foundation::rhi::validation
{

inline constexpr core::usize kNotTracked = ~core::usize(0);

template <class T, class U>
core::usize IndexIn(core::Array<T*> const& list, U const* object) noexcept
{
    for (core::usize index = 0; index < list.Size(); ++index)
        if (static_cast<U const*>(list[index]) == object)
            return index;
    return kNotTracked;
}

template <class T, class U>
bool Contains(core::Array<T*> const& list, U const* object) noexcept
{
    return IndexIn(list, object) != kNotTracked;
}

// Keeps the order of the others.
template <class T, class U>
bool RemoveFrom(core::Array<T*>& list, U const* object) noexcept
{
    core::usize const index = IndexIn(list, object);
    if (index == kNotTracked)
        return false;
    list.RemoveAt(index);
    return true;
}

// The wrapper handed out as `object`, taken out of `list`; null when it is not there.
template <class Wrapper, class Interface>
Wrapper* Take(core::Array<Wrapper*>& list, Interface const* object) noexcept
{
    core::usize const index = IndexIn(list, object);
    if (index == kNotTracked)
        return nullptr;
    Wrapper* wrapper = list[index];
    list.RemoveAt(index);
    return wrapper;
}

// "[Validation] <operation>: resource was not tracked (double-destroy or wrong device?)", a warning.
void ReportUntracked(char const* operation);
// "[Validation] <operation>: <what> is not a live object of this device (destroyed, or made elsewhere)", an error.
void ReportForeign(char const* operation, char const* what);

// The end of destroying a wrapped object: one that was not taken from a live
// list is reported and not handed on; otherwise `destroyInner` destroys the
// inner object, then the wrapper goes back to `allocator`. The caller's
// pointer is null afterwards either way.
template <class Interface, class Wrapper, class DestroyInner>
void DestroyWrapped(char const* operation, Interface*& object, Wrapper* wrapper, core::IAllocator& allocator,
                    DestroyInner destroyInner)
{
    object = nullptr;
    if (wrapper == nullptr)
        return ReportUntracked(operation);
    Interface* inner = wrapper->inner();
    destroyInner(inner);
    allocator.Delete(wrapper);
}

} // namespace foundation::rhi::validation
