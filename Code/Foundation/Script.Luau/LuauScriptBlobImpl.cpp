#include "Foundation/Script.Luau/LuauScriptBlob.h"

#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/Serializer.h"

#include <cstring>

namespace foundation::script
{

core::TypeInfo const& LuauScriptBlob::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<LuauScriptBlob>("LuauScriptBlob", "rtti::script", &core::Object::StaticType(), 0);
    return info;
}

void LuauScriptBlob::SetBytecode(void const* bytes, usize size)
{
    m_bytecode.Resize(size);
    if (size != 0)
        std::memcpy(m_bytecode.Data(), bytes, size);
}

void LuauScriptBlob::Serialize(core::ISerializer& serializer)
{
    serializer.Key("bytecode");
    core::Serialize(serializer, m_bytecode);
}

} // namespace foundation::script
