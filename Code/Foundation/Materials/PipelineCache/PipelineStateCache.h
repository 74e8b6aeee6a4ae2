#pragma once
// Render pipelines built once per configuration, pipeline layout and target
// format, and rebuilt when their shader's version changes. A replaced
// pipeline waits in a retirement list for the frames in flight, since
// command buffers of earlier frames may still use it. One thread at a time.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Materials/Pipeline.h"

namespace foundation::rhi
{
class Device;
class PipelineLayout;
class RenderPipeline;
} // namespace foundation::rhi

namespace foundation::shaders
{
class ShaderSystem;
}

namespace foundation::materials
{

using String = core::BasicString<char8_t>;

class PipelineStateCache
{
public:
    struct Entry
    {
        String shaderName;
        // Its shader view is empty: shaderName stands for it.
        PipelineConfig config;
        rhi::PipelineLayout* layout = nullptr;
        rhi::TextureFormat format = rhi::TextureFormat::Undefined;
        // Null when the build failed.
        rhi::RenderPipeline* pipeline = nullptr;
        // The shader's version when the pipeline was built.
        u64 version = 0;
        // The shader system's version serial when `version` was last found current.
        u64 serial = 0;

        bool Matches(PipelineConfig const& request, rhi::PipelineLayout const* requestLayout,
                     rhi::TextureFormat requestFormat) const noexcept;
    };

    struct Retired
    {
        rhi::RenderPipeline* pipeline = nullptr;
        u32 framesLeft = 0;
    };

    // A frame count of 0 is taken as 1.
    PipelineStateCache(shaders::ShaderSystem& shaders, rhi::Device& device, u32 framesInFlight,
                       core::IAllocator& allocator = core::DefaultAllocator());
    ~PipelineStateCache();

    PipelineStateCache(PipelineStateCache const&) = delete;
    PipelineStateCache& operator=(PipelineStateCache const&) = delete;

    // Null when it cannot be built; a failed build is not retried until the
    // shader's version changes. A `format` other than 0 overrides colour
    // target 0's.
    rhi::RenderPipeline* GetPipeline(PipelineConfig const& config, rhi::PipelineLayout* layout,
                                     rhi::TextureFormat format);
    // Once per frame: destroys the retired pipelines whose frames ran out.
    void TickRetired();
    void ReleaseRetired();
    // Destroys every cached pipeline and forgets every entry; the retired wait on.
    void Clear();

    u64 Size() const noexcept { return m_size; }
    u64 BuildAttempts() const noexcept { return m_buildAttempts; }
    u64 RetiredCount() const noexcept { return m_retired.Size(); }

    static u64 KeyOf(PipelineConfig const& config, rhi::PipelineLayout const* layout,
                     rhi::TextureFormat format) noexcept;
    static core::Optional<rhi::BlendState> BlendFor(BlendMode mode) noexcept { return BlendStateFor(mode); }
    static rhi::CullMode CullFor(CullModeConfig cull) noexcept;

private:
    // The buckets are found by the configuration's fields and a word-wise
    // hash of the name: FNV-1a's byte chain would be most of a look-up.
    static u64 NameHash(StringView name) noexcept;
    static u64 KeyOf(PipelineConfig const& config, u64 nameHash, rhi::PipelineLayout const* layout,
                     rhi::TextureFormat format) noexcept;
    rhi::RenderPipeline* Build(PipelineConfig const& config, rhi::PipelineLayout* layout, rhi::TextureFormat format);

    shaders::ShaderSystem& m_shaders;
    rhi::Device& m_device;
    u32 m_framesInFlight;
    core::HashMap<u64, core::Array<Entry>> m_entries;
    u64 m_size = 0;
    u64 m_buildAttempts = 0;
    core::Array<Retired> m_retired;
};

} // namespace foundation::materials
