#pragma once
// The table of WebGPU entry points the back end calls, loaded from the
// WebGPU implementation's shared library at run time, and the bounded pumps
// that complete asynchronous requests on the calling thread.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Rhi/WebGpu/Wgpu.h"

namespace foundation::rhi::webgpu
{

using core::i64;
using core::u32;
using core::u64;
using core::usize;

inline constexpr u32 kWebGpuEntryPointCount = 112;
// Rounds of the pumps before a request is given up.
inline constexpr u32 kPumpRounds = 100000;
inline constexpr u32 kPumpRoundsWithDevice = 1000000;

struct WebGpuApi
{
#define QUORAVEL_WGPU_MEMBER(name, result, params) PFN_##name name = nullptr;
    QUORAVEL_WGPU_ENTRY_POINTS(QUORAVEL_WGPU_MEMBER)
#undef QUORAVEL_WGPU_MEMBER

    void* library = nullptr;
    // The instance took the SPIR-V shader-source feature.
    bool spirvSourceAccepted = false;
    bool frameOpen = false;
    bool frameNoted = false;

    // wgpuInstanceProcessEvents until `flag`, at most kPumpRounds calls.
    void PumpUntil(WGPUInstance instance, bool const& flag) const;
    // Events, then (with a device) a non-blocking poll, per round, until
    // `flag`; at most kPumpRoundsWithDevice rounds.
    void PumpUntilWithDevice(WGPUInstance instance, WGPUDevice device, bool const& flag) const;
    // Called inside fence waits; nothing to hand back to on this platform.
    void YieldToEventLoop() const {}
    void NoteFrameOpen()
    {
        frameOpen = true;
        frameNoted = false;
    }
    void NoteFrameClosed()
    {
        frameOpen = false;
    }
};

// 0; 5 when no library opens; 6 when an entry point is missing (the library
// is closed again). An empty path searches for "libwgpu_native.so".
int LoadWebGpuApi(WebGpuApi& api, core::BasicStringView<char8_t> libraryPath);
void UnloadWebGpuApi(WebGpuApi& api);

// A view of a NUL-terminated or empty text.
WGPUStringView ToWgpuString(core::BasicStringView<char8_t> text);

} // namespace foundation::rhi::webgpu
