// libFuzzer target of the effect-block parser and its expansion: the input
// is shader source text. Beyond "no crash, no sanitizer report", blocks come
// in order inside the text, diagnostics name real lines, a closed block's
// uniforms fit its data, and expansion keeps the text outside the blocks.
#include "Foundation/Shaders/EffectLibrary.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{

using namespace foundation;

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    shaders::StringView const source(reinterpret_cast<char8_t const*>(data), size);
    std::uint32_t lines = 1;
    for (std::size_t i = 0; i < size; ++i)
        lines += data[i] == '\n' ? 1 : 0;

    shaders::String expanded;
    core::Array<shaders::ShaderEffectBlock> const blocks = shaders::ExpandShaderEffects(source, u8"fuzz.hlsl", expanded);
    Require(shaders::HasShaderEffect(source) == !blocks.IsEmpty());
    std::uint64_t previousEnd = 0;
    for (shaders::ShaderEffectBlock const& block : blocks)
    {
        Require(block.found);
        Require(block.begin >= previousEnd && block.begin < block.end && block.end <= size);
        Require(block.line >= 1 && block.line <= block.endLine && block.endLine <= lines);
        for (shaders::ShaderPropertyError const& error : block.errors)
            Require(error.line >= 1 && error.line <= lines && !error.message.IsEmpty());
        shaders::ShaderEffect const& effect = block.effect;
        Require(effect.dataSize % 16 == 0);
        for (shaders::ShaderProperty const& property : effect.properties)
            Require(std::uint64_t(property.offset) + property.size <= effect.dataSize);
        Require(effect.gate == shaders::kNoGate || effect.Gate() != nullptr);
        previousEnd = block.end;
    }
    if (blocks.IsEmpty())
    {
        Require(expanded.View() == source);
    }
    else
    {
        // The text before the first block and after the last is copied as it stands.
        std::size_t const head = static_cast<std::size_t>(blocks[0].begin);
        std::size_t const tail = size - static_cast<std::size_t>(blocks.Back().end);
        Require(expanded.Size() >= head + tail);
        Require(std::memcmp(expanded.Data(), data, head) == 0);
        Require(tail == 0 || std::memcmp(expanded.Data() + expanded.Size() - tail, data + size - tail, tail) == 0);
    }

    shaders::ShaderEffectLibrary library;
    shaders::String error;
    for (shaders::ShaderEffectBlock const& block : blocks)
        if (block.IsOk())
            library.Add(block.effect, error);
    core::Array<shaders::ShaderEffectRegister> registers;
    shaders::AssignEffectRegisters(library.All(), ~0u, registers);
    shaders::ExpandShaderEffects(source, u8"", expanded, registers);
    (void)shaders::ParseVariantDirective(source, u8"variants:");
    return 0;
}
