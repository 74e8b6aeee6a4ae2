#pragma once
// How the layer knows objects: by address, in live lists scanned linearly.
// A wrapper is compared as the interface it was handed out as, so the
// address is the one the caller holds.
// An object a caller hands in that is in no list (destroyed already, or made
// by another device or layer) is reported and never reinterpreted.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Threading/Mutex.h"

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

// Holds the lock over the wrapper lists other wrappers consult.
class WrapperLock
{
public:
    explicit WrapperLock(core::Mutex& mutex) noexcept : m_mutex(mutex) { m_mutex.Lock(); }
    ~WrapperLock() { m_mutex.Unlock(); }
    WrapperLock(WrapperLock const&) = delete;
    WrapperLock& operator=(WrapperLock const&) = delete;

private:
    core::Mutex& m_mutex;
};

// "[Validation] <operation>: resource was not tracked (double-destroy or wrong device?)", a warning.
void ReportUntracked(char const* operation);
// "[Validation] <operation>: <what> is not a live object of this device (destroyed, or made elsewhere)", an error.
void ReportForeign(char const* operation, char const* what);

} // namespace foundation::rhi::validation
