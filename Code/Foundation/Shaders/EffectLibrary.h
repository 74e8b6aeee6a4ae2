#pragma once
// The effects that shader sources declare, gathered by name and flag, and the
// rewriting of effect blocks into compilable HLSL: a structure and a constant
// buffer per effect, or `#error` lines at the block's own lines, with `#line`
// directives that keep the compiler's line numbers equal to the file's.
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Shaders/Properties.h"

namespace foundation::shaders
{

// Effect names and flags are each unique in a library.
class ShaderEffectLibrary
{
public:
    // Refuses, with `error` overwritten, an effect whose name or flag an
    // earlier one has; the first conflict in library order decides.
    bool Add(ShaderEffect effect, String& error);

    ShaderEffect const* Find(StringView name) const noexcept;
    // Compares the whole value, not bits.
    ShaderEffect const* ForFlag(ShaderFlags flag) const noexcept;
    core::Span<ShaderEffect const> All() const noexcept { return core::Span<ShaderEffect const>(m_effects); }
    u64 Size() const noexcept { return m_effects.Size(); }
    bool IsEmpty() const noexcept { return m_effects.IsEmpty(); }
    // Keeps the storage for reuse.
    void Clear();

private:
    core::Array<ShaderEffect> m_effects;
};

// The constant-buffer register (b<index>, space2) of one effect.
struct ShaderEffectRegister
{
    StringView name;
    u32 index = 1;
};

inline constexpr u32 kDefaultEffectRegister = 1;

// The registers that the material layout gives a shader's effects: bindings
// 1, 2, 3 ... for the effects with uniforms whose flag `declared` shares, in
// library order. Appended to `out`; the names view the effects.
void AssignEffectRegisters(core::Span<ShaderEffect const> effects, ShaderFlags declared,
                           core::Array<ShaderEffectRegister>& out);

// Writes the compilable text into `out` and returns the parsed blocks. An
// effect not named in `registers` gets register b1.
core::Array<ShaderEffectBlock> ExpandShaderEffects(StringView source, StringView fileName, String& out,
                                                   core::Span<ShaderEffectRegister const> registers = {});

// Empty for an effect without uniforms.
String GenerateEffectDeclaration(ShaderEffect const& effect, u32 registerIndex = kDefaultEffectRegister);

namespace detail
{

// GenerateEffectDeclaration's text appended to `out`.
void AppendEffectDeclaration(String& out, ShaderEffect const& effect, u32 registerIndex);
void AppendLineDirective(String& out, u32 line, StringView fileName);
void AppendUniformMembers(String& out, core::Array<ShaderProperty> const& properties);

} // namespace detail

} // namespace foundation::shaders
