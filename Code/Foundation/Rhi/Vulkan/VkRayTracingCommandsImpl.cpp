// The command encoder's ray-tracing operations: acceleration-structure
// builds and ray dispatches through device addresses.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Rhi/Vulkan/VkCommandEncoder.h"
#include "Foundation/Rhi/Vulkan/VkPipelines.h"
#include "Foundation/Rhi/Vulkan/VkResources.h"

namespace foundation::rhi::vk
{

namespace
{
// Any format other than Uint16 is treated as 32-bit.
VkIndexType ToVkIndexType(IndexFormat format) noexcept
{
    return format == IndexFormat::Uint16 ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32;
}

VkGeometryFlagsKHR GeometryFlags(u32 flags) noexcept
{
    // kGeometryOpaque and kGeometryNoDuplicateAnyHit are Vulkan's bits.
    return VkGeometryFlagsKHR(flags & 3u);
}
} // namespace

// Returns the GPU address at the start of a buffer and, on its first call, loads the three
// ray-tracing entry points for this encoder. The builds and TraceRays depend on that side effect:
// they test their function pointer only after asking for an address here, and testing it earlier
// on a fresh encoder would find nothing loaded. The buffer must have been created with shader
// device address usage.
u64 VkCommandEncoderImpl::deviceAddress(Buffer* buffer)
{
    if (!m_rayTracingEntryPointsFetched)
    {
        m_getBufferDeviceAddress =
            reinterpret_cast<PFN_vkGetBufferDeviceAddress>(vkGetDeviceProcAddr(m_device, "vkGetBufferDeviceAddress"));
        m_buildAccelerationStructures = reinterpret_cast<PFN_vkCmdBuildAccelerationStructuresKHR>(
            vkGetDeviceProcAddr(m_device, "vkCmdBuildAccelerationStructuresKHR"));
        m_traceRays = reinterpret_cast<PFN_vkCmdTraceRaysKHR>(vkGetDeviceProcAddr(m_device, "vkCmdTraceRaysKHR"));
        // Set even if a lookup returned null, so a device lacking these functions is asked once
        // per encoder and the commands that need them then do nothing.
        m_rayTracingEntryPointsFetched = true;
    }
    if (buffer == nullptr || m_getBufferDeviceAddress == nullptr)
        return 0;
    VkBufferDeviceAddressInfo info{VK_STRUCTURE_TYPE_BUFFER_DEVICE_ADDRESS_INFO};
    info.buffer = static_cast<VkBufferImpl*>(buffer)->handle();
    return m_getBufferDeviceAddress(m_device, &info);
}

void VkCommandEncoderImpl::BuildBottomLevelAccelStruct(AccelStruct* dst, Buffer* scratch, u64 scratchOffset,
                                                       Span<AccelStructGeometryTriangles const> triangles,
                                                       Span<AccelStructGeometryAABBs const> boxes)
{
    if (dst == nullptr || scratch == nullptr)
        return;
    // Taken before anything else so that the entry points are loaded by the time they are tested
    // below. The final address, offset included, must meet the device's scratch alignment.
    u64 const scratchAddress = deviceAddress(scratch) + scratchOffset;
    // The two arrays run in parallel: ranges[i] describes geometries[i]. Both loops skip an entry
    // before touching either array, which keeps them in step. Skipping also closes the gap in
    // numbering: if the second of three meshes has no vertex buffer, the third becomes geometry 1.
    core::Array<VkAccelerationStructureGeometryKHR> geometries(m_allocator);
    core::Array<VkAccelerationStructureBuildRangeInfoKHR> ranges(m_allocator);
    for (AccelStructGeometryTriangles const& mesh : triangles)
    {
        if (mesh.vertexBuffer == nullptr)
            continue;
        // This reference points into the array and may dangle after the next EmplaceBack, so the
        // geometry is filled completely within the iteration.
        VkAccelerationStructureGeometryKHR& geometry = geometries.EmplaceBack();
        geometry = VkAccelerationStructureGeometryKHR{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR};
        geometry.geometryType = VK_GEOMETRY_TYPE_TRIANGLES_KHR;
        geometry.flags = GeometryFlags(mesh.flags);
        VkAccelerationStructureGeometryTrianglesDataKHR& data = geometry.geometry.triangles;
        data = VkAccelerationStructureGeometryTrianglesDataKHR{
            VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_TRIANGLES_DATA_KHR};
        data.vertexFormat = toVkVertexFormat(mesh.vertexFormat);
        data.vertexData.deviceAddress = deviceAddress(mesh.vertexBuffer) + mesh.vertexOffset;
        data.vertexStride = mesh.vertexStride;
        // Vulkan wants the highest vertex index, not the count: 24 vertices give 23. The test for
        // zero keeps an empty mesh from wrapping round to 4294967295.
        data.maxVertex = mesh.vertexCount != 0 ? mesh.vertexCount - 1 : 0;
        // With no index buffer, the vertices are read in order, three to a triangle.
        data.indexType = mesh.indexBuffer != nullptr ? ToVkIndexType(mesh.indexFormat) : VK_INDEX_TYPE_NONE_KHR;
        if (mesh.indexBuffer != nullptr)
            data.indexData.deviceAddress = deviceAddress(mesh.indexBuffer) + mesh.indexOffset;
        // A transform address left at zero tells Vulkan that the mesh has no transform.
        if (mesh.transformBuffer != nullptr)
            data.transformData.deviceAddress = deviceAddress(mesh.transformBuffer) + mesh.transformOffset;
        // The range offsets stay zero because the byte offsets are already added to the addresses
        // above. Setting them here as well would apply them twice.
        ranges.PushBack(VkAccelerationStructureBuildRangeInfoKHR{mesh.TriangleCount(), 0, 0, 0});
    }
    // Vulkan requires the geometries of one bottom-level structure to share a type, so only one of
    // the two spans may contribute to a build.
    for (AccelStructGeometryAABBs const& box : boxes)
    {
        if (box.buffer == nullptr)
            continue;
        VkAccelerationStructureGeometryKHR& geometry = geometries.EmplaceBack();
        geometry = VkAccelerationStructureGeometryKHR{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR};
        geometry.geometryType = VK_GEOMETRY_TYPE_AABBS_KHR;
        geometry.flags = GeometryFlags(box.flags);
        VkAccelerationStructureGeometryAabbsDataKHR& data = geometry.geometry.aabbs;
        data = VkAccelerationStructureGeometryAabbsDataKHR{
            VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_AABBS_DATA_KHR};
        data.data.deviceAddress = deviceAddress(box.buffer) + box.offset;
        data.stride = box.stride;
        ranges.PushBack(VkAccelerationStructureBuildRangeInfoKHR{box.count, 0, 0, 0});
    }
    if (m_buildAccelerationStructures == nullptr)
        return;
    VkAccelerationStructureBuildGeometryInfoKHR build{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR};
    build.type = VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
    // Favours faster tracing at the price of a slower build.
    build.flags = VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR;
    build.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    build.dstAccelerationStructure = static_cast<VkAccelStructImpl*>(dst)->handle();
    build.geometryCount = u32(geometries.Size());
    build.pGeometries = geometries.Data();
    build.scratchData.deviceAddress = scratchAddress;
    // The command takes an array of pointers, one range list per build. There is a single build,
    // so the address of this one pointer serves as that array. Vulkan reads these host arrays
    // during the call, so the local arrays can be freed on return.
    VkAccelerationStructureBuildRangeInfoKHR const* rangeList = ranges.Data();
    m_buildAccelerationStructures(m_commands, 1, &build, &rangeList);
}

// Builds the structure over instances already written to a GPU buffer. No barrier is recorded
// here, so the caller must make the instance data and the bottom-level builds it refers to visible
// to this build first.
void VkCommandEncoderImpl::BuildTopLevelAccelStruct(AccelStruct* dst, Buffer* scratch, u64 scratchOffset,
                                                    Buffer* instances, u64 instancesOffset, u32 instanceCount)
{
    if (dst == nullptr || scratch == nullptr || instances == nullptr)
        return;
    VkAccelerationStructureGeometryKHR geometry{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR};
    geometry.geometryType = VK_GEOMETRY_TYPE_INSTANCES_KHR;
    geometry.geometry.instances = VkAccelerationStructureGeometryInstancesDataKHR{
        VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR};
    // The buffer holds the instance records themselves, tightly packed at 64 bytes each, not
    // pointers to them. Instance 2 therefore starts 128 bytes after instancesOffset.
    geometry.geometry.instances.arrayOfPointers = VK_FALSE;
    geometry.geometry.instances.data.deviceAddress = deviceAddress(instances) + instancesOffset;
    u64 const scratchAddress = deviceAddress(scratch) + scratchOffset;
    if (m_buildAccelerationStructures == nullptr)
        return;
    VkAccelerationStructureBuildGeometryInfoKHR build{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR};
    build.type = VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR;
    build.flags = VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR;
    build.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    build.dstAccelerationStructure = static_cast<VkAccelStructImpl*>(dst)->handle();
    build.geometryCount = 1;
    build.pGeometries = &geometry;
    build.scratchData.deviceAddress = scratchAddress;
    // All instances form one geometry, so the primitive count of its single range is the number of
    // instances.
    VkAccelerationStructureBuildRangeInfoKHR const range{instanceCount, 0, 0, 0};
    VkAccelerationStructureBuildRangeInfoKHR const* rangeList = &range;
    m_buildAccelerationStructures(m_commands, 1, &build, &rangeList);
}

void VkCommandEncoderImpl::SetRayTracingPipeline(RayTracingPipeline* pipeline)
{
    // Remembered because SetBindGroup and SetPushConstants take their layout from it. Passing null
    // binds nothing and makes those two return without effect until another pipeline is set.
    m_rayTracingPipeline = static_cast<VkRayTracingPipelineImpl*>(pipeline);
    if (m_rayTracingPipeline != nullptr)
        vkCmdBindPipeline(m_commands, VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR, m_rayTracingPipeline->handle());
    if (m_counters != nullptr)
        m_counters->PipelineBinds(1);
}

void VkCommandEncoderImpl::SetBindGroup(u32 index, BindGroup* group, Span<u32 const> dynamicOffsets)
{
    // Binding needs a pipeline layout, so SetRayTracingPipeline has to come first; otherwise the
    // group is dropped silently.
    if (m_rayTracingPipeline == nullptr || m_rayTracingPipeline->vkLayout() == nullptr || group == nullptr)
        return;
    VkDescriptorSet const set = static_cast<VkBindGroupImpl*>(group)->handle();
    // The offsets must match the set's dynamic descriptors in number and in binding order. An
    // empty span passes a count of zero.
    vkCmdBindDescriptorSets(m_commands, VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR,
                            m_rayTracingPipeline->vkLayout()->handle(), index, 1, &set, u32(dynamicOffsets.Size()),
                            dynamicOffsets.Data());
    if (m_counters != nullptr)
        m_counters->BindGroupBinds(1);
}

void VkCommandEncoderImpl::SetPushConstants(ShaderStage stages, u32 offset, u32 size, void const* data)
{
    if (m_rayTracingPipeline == nullptr || m_rayTracingPipeline->vkLayout() == nullptr)
        return;
    // Vulkan requires offset and size to be multiples of 4, and the stages must agree with the
    // push-constant ranges of the pipeline's layout.
    vkCmdPushConstants(m_commands, m_rayTracingPipeline->vkLayout()->handle(), toVkShaderStages(stages), offset, size,
                       data);
}

void VkCommandEncoderImpl::TraceRays(Buffer* raygenTable, u64 raygenOffset, u64 raygenStride, Buffer* missTable,
                                     u64 missOffset, u64 missStride, Buffer* hitTable, u64 hitOffset, u64 hitStride,
                                     u32 width, u32 height, u32 depth)
{
    if (raygenTable == nullptr)
        return;
    // Turns a shader table into an address region, with the stride also given as the size. Vulkan
    // demands that equality for the raygen region, which holds the one record a dispatch starts
    // from. A missing table becomes an all-zero region.
    auto region = [this](Buffer* table, u64 offset, u64 stride)
    {
        VkStridedDeviceAddressRegionKHR strided{};
        if (table != nullptr)
            strided = VkStridedDeviceAddressRegionKHR{deviceAddress(table) + offset, stride, stride};
        return strided;
    };
    VkStridedDeviceAddressRegionKHR const raygen = region(raygenTable, raygenOffset, raygenStride);
    VkStridedDeviceAddressRegionKHR const miss = region(missTable, missOffset, missStride);
    VkStridedDeviceAddressRegionKHR const hit = region(hitTable, hitOffset, hitStride);
    // The command requires a callable region, but this method takes no callable table, so an empty
    // one is passed.
    VkStridedDeviceAddressRegionKHR const callable{};
    // Tested after the regions are built, since raygenTable is not null and its address request
    // has loaded the entry point by now.
    if (m_traceRays == nullptr)
        return;
    m_traceRays(m_commands, &raygen, &miss, &hit, &callable, width, height, depth);
    if (m_counters != nullptr)
        m_counters->Dispatches(1);
}

} // namespace foundation::rhi::vk
