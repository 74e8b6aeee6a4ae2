#pragma once
// Precompiled shader variants by shader name, stage, flag set and code
// format, with each stage's declared variant mask and entry point and the
// effects the sources declared: the file "Engine/Shaders/shaders.dpak".
// Lookups go by the 64-bit name hash alone; names are kept only for listing.
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Shaders/EffectLibrary.h"

namespace foundation::core
{
class IStream;
}

namespace foundation::shaders
{

// Numbered as the device's preferred shader format.
enum class CookedShaderFormat : u32
{
    SpirV = 0,
    Dxil = 1,
    Wgsl = 2,
};

class CookedShaderPack
{
public:
    struct Entry
    {
        u64 nameHash = 0;
        ShaderStage stage = ShaderStage::Vertex;
        // Already reduced to the stage's declared mask.
        ShaderFlags flags = 0;
        CookedShaderFormat format = CookedShaderFormat::SpirV;
        core::Array<u8> code;
    };

    static constexpr u8 kMagic[4] = {0x44, 0x53, 0x50, 0x4B};
    static constexpr u32 kVersion = 4;
    // Beyond this an effect's data block is refused: materials allocate it.
    static constexpr u32 kMaxEffectDataSize = 65536;

    explicit CookedShaderPack(core::IAllocator& allocator = core::DefaultAllocator());
    CookedShaderPack(CookedShaderPack const&) = delete;
    CookedShaderPack& operator=(CookedShaderPack const&) = delete;

    static constexpr u64 CombineKey(u64 nameHash, ShaderStage stage, ShaderFlags flags,
                                    CookedShaderFormat format) noexcept
    {
        return (nameHash * core::kFnv1a64Prime) ^
               ((u64(stage) << 16) | (u64(flags) << 3) | u64(format));
    }
    static constexpr u64 MaskKey(u64 nameHash, ShaderStage stage) noexcept
    {
        return (nameHash << 4) ^ u64(stage);
    }

    // A variant already under the same key is replaced in place.
    void Add(StringView name, ShaderStage stage, ShaderFlags flags, CookedShaderFormat format,
             core::Span<u8 const> code);
    void AddDeclaredMask(StringView name, ShaderStage stage, ShaderFlags flags);
    void AddEntryPoint(StringView name, ShaderStage stage, StringView entryPoint);
    bool AddEffect(ShaderEffect effect, String& error);

    // Internal when a write fell short; InvalidArgument, with nothing
    // written, for a code of 4 GiB or more, which the format cannot hold.
    core::ErrorCode Write(core::IStream& stream) const;
    // Replaces the whole content. InvalidArgument for a wrong magic or
    // version, counts or sizes that cannot fit in the rest of the stream, a
    // truncated variant header or effect, or an effect whose data block
    // materials could not use; Internal when the stream ends inside the
    // names, masks, entry points or a code. What was read stays.
    core::ErrorCode Read(core::IStream& stream);

    core::Array<u8> const* Find(u64 nameHash, ShaderStage stage, ShaderFlags flags,
                                CookedShaderFormat format) const noexcept;
    core::Array<u8> const* Find(StringView name, ShaderStage stage, ShaderFlags flags,
                                CookedShaderFormat format) const noexcept;
    // 0 when the stage is unknown.
    ShaderFlags DeclaredMask(u64 nameHash, ShaderStage stage) const noexcept;
    // Empty when the stage is unknown.
    StringView EntryPoint(u64 nameHash, ShaderStage stage) const noexcept;
    void CollectNames(core::Array<String>& names) const;
    ShaderEffectLibrary const& Effects() const noexcept { return m_effects; }
    // Every entry in the order added or read, duplicates included.
    core::Span<Entry const> Entries() const noexcept { return core::Span<Entry const>(m_entries); }
    usize Count() const noexcept { return m_entries.Size(); }
    bool IsEmpty() const noexcept { return m_entries.IsEmpty(); }

private:
    void Empty();

    core::IAllocator* m_allocator;
    core::Array<Entry> m_entries;
    core::HashMap<u64, u64> m_index;
    core::HashMap<u64, String> m_names;
    core::HashMap<u64, ShaderFlags> m_declaredMasks;
    core::HashMap<u64, String> m_entryPoints;
    ShaderEffectLibrary m_effects;
};

} // namespace foundation::shaders
