// libFuzzer target of the cooked shader pack reader: the input is a pack
// file's bytes. Beyond "no crash, no sanitizer report", an accepted pack
// keeps what materials rely on (effect blocks they can allocate, uniforms
// inside them), every entry is found under its own key, and what it writes
// reads back to the same pack.
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Shaders/Pack.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{

using namespace foundation;
using shaders::CookedShaderPack;

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

core::ErrorCode ReadPack(CookedShaderPack& pack, void const* data, std::size_t size)
{
    core::MemoryStream stream(core::DefaultAllocator());
    Require(stream.Write(data, size) == size);
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    return pack.Read(stream);
}

void CheckEffects(CookedShaderPack const& pack)
{
    for (shaders::ShaderEffect const& effect : pack.Effects().All())
    {
        Require(effect.dataSize <= CookedShaderPack::kMaxEffectDataSize && effect.dataSize % 16 == 0);
        for (shaders::ShaderProperty const& property : effect.properties)
        {
            Require(property.type < shaders::kPropertyTypeCount);
            if (shaders::detail::IsUniformType(property.type))
                Require(std::uint64_t(property.offset) + property.size <= effect.dataSize);
        }
        Require(pack.Effects().Find(effect.name) == &effect);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    CookedShaderPack pack;
    core::ErrorCode const status = ReadPack(pack, data, size);
    Require(status == core::ErrorCode::Ok || status == core::ErrorCode::InvalidArgument ||
            status == core::ErrorCode::Internal);
    CheckEffects(pack);
    if (status != core::ErrorCode::Ok)
        return 0;

    for (CookedShaderPack::Entry const& entry : pack.Entries())
    {
        core::Array<std::uint8_t> const* code = pack.Find(entry.nameHash, entry.stage, entry.flags, entry.format);
        Require(code != nullptr);
    }

    core::MemoryStream written(core::DefaultAllocator());
    Require(pack.Write(written) == core::ErrorCode::Ok);
    CookedShaderPack again;
    core::Span<std::byte const> const bytes = written.Bytes();
    Require(ReadPack(again, bytes.Data(), bytes.Size()) == core::ErrorCode::Ok);
    Require(again.Count() == pack.Count());
    Require(again.Effects().Size() == pack.Effects().Size());
    for (std::size_t i = 0; i < pack.Count(); ++i)
    {
        CookedShaderPack::Entry const& first = pack.Entries()[i];
        CookedShaderPack::Entry const& second = again.Entries()[i];
        Require(first.nameHash == second.nameHash && first.stage == second.stage && first.flags == second.flags &&
                first.format == second.format && first.code.Size() == second.code.Size());
        Require(first.code.Size() == 0 || std::memcmp(first.code.Data(), second.code.Data(), first.code.Size()) == 0);
    }
    return 0;
}
