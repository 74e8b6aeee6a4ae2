#pragma once
// The back end without a GPU, for headless runs: every creation succeeds,
// recording only keeps the device counters, buffers are host memory, fences
// complete at once and a swap chain hands out one placeholder image.
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Rhi/Device.h"

namespace foundation::rhi::null
{

// Always Ok. Every object it makes comes from `allocator`.
ErrorCode CreateNullBackend(Backend*& out, core::IAllocator& allocator);

} // namespace foundation::rhi::null
