/*
 * Fills the table of WebGPU entry points from a shared library and runs the bounded waits for
 * asynchronous requests. One macro list yields the table's members, the symbol names and the
 * lookups, so all three share one order.
 */
#include "Foundation/Core/System/System.h"
#include "Foundation/Rhi/WebGpu/WebGpuApi.h"

#include <string>

namespace foundation::rhi::webgpu
{
namespace
{

constexpr char const* kEntryPointNames[] = {
#define QUORAVEL_WGPU_NAME(name, result, params) #name,
    QUORAVEL_WGPU_ENTRY_POINTS(QUORAVEL_WGPU_NAME)
#undef QUORAVEL_WGPU_NAME
};
// Catches an entry added to or removed from the list without the count being updated.
static_assert(sizeof(kEntryPointNames) / sizeof(kEntryPointNames[0]) == kWebGpuEntryPointCount);

// Only the given path and the loader's own search: a fixed absolute path
// would load whatever library someone planted there.
constexpr char kDefaultLibrary[] = "libwgpu_native.so";

} // namespace

int LoadWebGpuApi(WebGpuApi& api, core::BasicStringView<char8_t> libraryPath)
{
    void* library = nullptr;
    // A path that fails to open is not an error yet: the default name is tried next. The
    // std::string supplies the terminating NUL that a view need not have.
    if (!libraryPath.IsEmpty())
    {
        std::string const path(reinterpret_cast<char const*>(libraryPath.Data()), libraryPath.Size());
        library = core::sys::LibraryOpen(path.c_str());
    }
    if (library == nullptr)
        library = core::sys::LibraryOpen(kDefaultLibrary);
    if (library == nullptr)
        return 5;

    bool complete = true;
    usize index = 0;
// The running index pairs each member with its name. A missing symbol clears the flag for good,
// but the remaining lookups still run.
#define QUORAVEL_WGPU_LOOKUP(name, result, params)                                                                     \
    api.name = reinterpret_cast<PFN_##name>(core::sys::LibrarySymbol(library, kEntryPointNames[index++]));             \
    complete = complete && api.name != nullptr;
    QUORAVEL_WGPU_ENTRY_POINTS(QUORAVEL_WGPU_LOOKUP)
#undef QUORAVEL_WGPU_LOOKUP
    api.library = library;
    // The library is already stored in the table, so unloading can close it.
    if (!complete)
    {
        UnloadWebGpuApi(api);
        return 6;
    }
    return 0;
}

void UnloadWebGpuApi(WebGpuApi& api)
{
    // Clearing the handle makes a second call do nothing.
    if (api.library != nullptr)
        core::sys::LibraryClose(api.library);
    api.library = nullptr;
}

// Returns nothing: the caller must check the flag to tell completion from running out of rounds.
void WebGpuApi::PumpUntil(WGPUInstance instance, bool const& flag) const
{
    for (u32 round = 0; round < kPumpRounds && !flag; ++round)
        wgpuInstanceProcessEvents(instance);
}

void WebGpuApi::PumpUntilWithDevice(WGPUInstance instance, WGPUDevice device, bool const& flag) const
{
    if (flag)
        return;
    for (u32 round = 0; round < kPumpRoundsWithDevice; ++round)
    {
        wgpuInstanceProcessEvents(instance);
        if (flag)
            return;
        if (device != nullptr)
        {
            // Zero asks for a poll that does not block. Callbacks may run here as well, hence the
            // second check.
            wgpuDevicePoll(device, 0, nullptr);
            if (flag)
                return;
        }
    }
}

WGPUStringView ToWgpuString(core::BasicStringView<char8_t> text)
{
    if (text.IsEmpty())
        return WGPUStringView{nullptr, 0};
    // Borrows the text, which must outlive the view.
    return WGPUStringView{reinterpret_cast<char const*>(text.Data()), text.Size()};
}

} // namespace foundation::rhi::webgpu
