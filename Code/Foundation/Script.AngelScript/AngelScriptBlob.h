#pragma once
// Precompiled AngelScript bytecode: the bytes the engine's saver wrote, stored
// under the key "bytecode". A cooked behaviour class carries the same record.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Script/ScriptContext.h"

#include <cstddef>

namespace foundation::script::angelscript
{

class AngelScriptScriptBlob final : public IScriptBlob
{
public:
    AngelScriptScriptBlob() = default;
    explicit AngelScriptScriptBlob(core::IAllocator& allocator) : m_bytes(allocator) {}

    core::Array<std::byte>& Bytes() noexcept { return m_bytes; }
    core::Array<std::byte> const& Bytes() const noexcept { return m_bytes; }

    void Serialize(core::ISerializer& serializer) override;

private:
    core::Array<std::byte> m_bytes;
};

} // namespace foundation::script::angelscript
