#pragma once
// Precompiled Luau: the bytes the compiler produced, stored under the single
// key "bytecode". The bytes are LuaJIT bytecode of this engine's compiler,
// which LuaJIT does not verify, so they come only from this record and from
// cooked classes, never from scripts.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Script/ScriptContext.h"

#include <cstddef>

namespace foundation::script
{

class LuauScriptBlob final : public IScriptBlob
{
public:
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    core::Span<std::byte const> Bytecode() const { return {m_bytecode.Data(), m_bytecode.Size()}; }
    void SetBytecode(void const* bytes, usize size);

    void Serialize(core::ISerializer& serializer) override;

private:
    core::Array<std::byte> m_bytecode;
};

} // namespace foundation::script
