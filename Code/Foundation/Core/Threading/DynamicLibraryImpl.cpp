/*
 * Keeps at most one open handle per object, null meaning unloaded; Load and move assignment both
 * go through Unload before they replace it.
 */
#include "Foundation/Core/System/System.h"
#include "Foundation/Core/Threading/DynamicLibrary.h"

namespace foundation::core
{

DynamicLibrary::DynamicLibrary(BasicStringView<char8_t> path)
{
    detail::NullTerminated const text(path);
    m_handle = sys::LibraryOpen(text.CStr());
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept
{
    if (this != &other)
    {
        Unload();
        m_handle = other.m_handle;
        // Otherwise both destructors would close the same handle.
        other.m_handle = nullptr;
    }
    return *this;
}

ErrorCode DynamicLibrary::Load(BasicStringView<char8_t> path)
{
    // Done before the open, so a failed load leaves the object unloaded, not on the old library.
    Unload();
    detail::NullTerminated const text(path);
    m_handle = sys::LibraryOpen(text.CStr());
    return m_handle != nullptr ? ErrorCode::Ok : ErrorCode::NotFound;
}

void DynamicLibrary::Unload() noexcept
{
    if (m_handle == nullptr)
        return;
    sys::LibraryClose(m_handle);
    m_handle = nullptr;
}

} // namespace foundation::core
