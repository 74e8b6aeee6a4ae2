#pragma once
// Owns one loaded shared library. Symbols are resolved through
// sys::LibrarySymbol(NativeHandle(), name).
#include "Foundation/Core/Result.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::core
{

class DynamicLibrary
{
public:
    DynamicLibrary() noexcept = default;
    // Opens at once; a failure leaves the object unloaded (check IsLoaded).
    explicit DynamicLibrary(BasicStringView<char8_t> path);

    DynamicLibrary(DynamicLibrary&& other) noexcept : m_handle(other.m_handle) { other.m_handle = nullptr; }
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;

    DynamicLibrary(DynamicLibrary const&) = delete;
    DynamicLibrary& operator=(DynamicLibrary const&) = delete;

    ~DynamicLibrary() { Unload(); }

    // Closes what is held first; NotFound when the new file cannot be opened.
    ErrorCode Load(BasicStringView<char8_t> path);
    void Unload() noexcept;
    bool IsLoaded() const noexcept { return m_handle != nullptr; }
    // Forgets the handle without closing it: the library stays mapped for the
    // rest of the process.
    void Detach() noexcept { m_handle = nullptr; }
    void* NativeHandle() const noexcept { return m_handle; }

private:
    void* m_handle = nullptr;
};

} // namespace foundation::core
