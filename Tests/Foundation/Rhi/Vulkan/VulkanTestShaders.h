#pragma once
// The SPIR-V of the drawing and compute fixtures (Fixtures/), compiled by
// glslc at build time.
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Rhi/Descriptors.h"

namespace foundation::rhi::vk::testing
{

inline constexpr u32 kTriangleVert[] = {
#include "Triangle.spv.inc"
};
inline constexpr u32 kSolidColorFrag[] = {
#include "SolidColor.spv.inc"
};
inline constexpr u32 kFillBufferComp[] = {
#include "FillBuffer.spv.inc"
};

template <usize N>
Span<u8 const> SpirV(u32 const (&words)[N])
{
    return Span<u8 const>(reinterpret_cast<u8 const*>(words), N * sizeof(u32));
}

} // namespace foundation::rhi::vk::testing
