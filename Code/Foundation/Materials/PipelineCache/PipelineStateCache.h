#pragma once
// Render pipelines built once per configuration, pipeline layout and target
// format, and rebuilt when their shader's version changes. A replaced
// pipeline waits in a retirement list for the frames in flight, since
// command buffers of earlier frames may still use it. One thread at a time.
#include "Foundation/Core/Containers/Array.h"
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
        // The shader's version when the pipeline was built.
        u64 version = 0;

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

    u64 Size() const noexcept { return m_entries.Size(); }
    u64 BuildAttempts() const noexcept { return m_buildAttempts; }
    u64 RetiredCount() const noexcept { return m_retired.Size(); }

    static u64 KeyOf(PipelineConfig const& config, rhi::PipelineLayout const* layout,
                     rhi::TextureFormat format) noexcept;
    static core::Optional<rhi::BlendState> BlendFor(BlendMode mode) noexcept { return BlendStateFor(mode); }
    static rhi::CullMode CullFor(CullModeConfig cull) noexcept;

private:
    // What a hit reads, in one pair of cache lines: the key (the
    // configuration's bytes after its name with padding and colour formats
    // beyond the count zeroed, the name's length, the format and the layout
    // in bytes no field uses, then the name's words), the pipeline, and the
    // shader system's version serial when the entry's version was last found
    // current. Equal keys are equal requests under Entry::Matches, except
    // that a name over 16 bytes or a format over 16 bits is confirmed against
    // the entry and a slope scale that is NaN matches nothing, so such a
    // request is never looked up.
    struct alignas(64) Record
    {
        u64 key[14];
        // Null when the build failed.
        rhi::RenderPipeline* pipeline = nullptr;
        u64 serial = 0;
    };
    // Open addressing by the key's hash, homed by its top bits and told
    // apart by its low half; 0 in `record` marks an empty slot.
    struct Slot
    {
        u32 tag = 0;
        u32 record = 0;
    };
    // A configuration object's address and the record it matched last: a
    // hit compares that record's key without hashing or probing. Homed like
    // the slots, by a hash of the address.
    struct Memo
    {
        PipelineConfig const* config = nullptr;
        usize record = 0;
    };

    // The paths besides a hit on a current entry by a name of at most 16 bytes
    // and a format of at most 16 bits.
    // A request whose memo did not answer, by its key's hash.
    rhi::RenderPipeline* Probe(PipelineConfig const& config, rhi::PipelineLayout* layout, rhi::TextureFormat format);
    usize MemoOf(PipelineConfig const* config) const noexcept;
    rhi::RenderPipeline* Lookup(PipelineConfig const& config, rhi::PipelineLayout* layout, rhi::TextureFormat format);
    rhi::RenderPipeline* Refresh(usize index, PipelineConfig const& config, rhi::PipelineLayout* layout,
                                 rhi::TextureFormat format);
    rhi::RenderPipeline* Add(PipelineConfig const& config, rhi::PipelineLayout* layout, rhi::TextureFormat format);
    void Insert(u64 hash, u32 record);
    rhi::RenderPipeline* Build(PipelineConfig const& config, rhi::PipelineLayout* layout, rhi::TextureFormat format);

    shaders::ShaderSystem& m_shaders;
    rhi::Device& m_device;
    u32 m_framesInFlight;
    // Two arrays by record index.
    core::Array<Record> m_records;
    core::Array<Entry> m_entries;
    core::Array<Slot> m_slots;
    core::Array<Memo> m_memo;
    // The log of the memo's size.
    u32 m_memoBits = 0;
    // 64 less the log of the slot count (and the memo's).
    u32 m_slotShift = 64;
    u64 m_buildAttempts = 0;
    core::Array<Retired> m_retired;
};

} // namespace foundation::materials
