#pragma once
// Objects no device made, handed to the layer as if one had: the layer must
// refuse them or pass them on without looking inside.
#include "Foundation/Rhi/Device.h"

namespace foundation::rhi::validation::testing
{

struct ForeignAccelStruct final : AccelStruct
{
    u32 Type() const override { return 0; }
    u64 DeviceAddress() const override { return 0; }
};

struct StandInRayTracingPipeline final : RayTracingPipeline
{
    StandInRayTracingPipeline() : RayTracingPipeline(nullptr) {}
};

struct StandInMeshPipeline final : MeshPipeline
{
    StandInMeshPipeline() : MeshPipeline(nullptr) {}
};

inline ForeignAccelStruct g_accelStruct;
inline StandInRayTracingPipeline g_rayTracingPipeline;
inline StandInMeshPipeline g_meshPipeline;

} // namespace foundation::rhi::validation::testing
