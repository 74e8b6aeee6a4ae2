/*
 * Moves bytecode between an engine module and a blob. Saving appends to the blob's own array
 * through a stream, and loading reads that array back in chunks from the stream's position. A
 * negative answer from the saver drops the half-written blob and gives the caller a null pointer.
 */
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Script.AngelScript/AngelScriptBlob.h"
#include "Foundation/Script.AngelScript/AngelScriptManager.h"
#include "Foundation/Script.AngelScript/Detail/ByteBufferStream.h"

#include <cstring>

namespace foundation::script::angelscript
{

void AngelScriptScriptBlob::Serialize(core::ISerializer& serializer)
{
    serializer.Key("bytecode");
    core::Serialize(serializer, m_bytes);
}

int ByteBufferStream::Write(void const* data, AngelScript::asUINT size)
{
    if (size == 0)
        return 0;
    usize const start = m_bytes->Size();
    m_bytes->Resize(start + size);
    std::memcpy(m_bytes->Data() + start, data, size);
    return 0;
}

int ByteBufferStream::Read(void* data, AngelScript::asUINT size)
{
    if (size == 0)
        return 0;
    // A read past the end fails as a whole and moves nothing: at position 6 of 8 bytes, a request
    // for 4 answers -1 and the position stays 6.
    if (m_position + size > m_bytes->Size())
        return -1;
    std::memcpy(data, m_bytes->Data() + m_position, size);
    m_position += size;
    return 0;
}

core::RefPtr<IScriptBlob> AngelScriptBlobFromModule(void* module, core::IAllocator& allocator)
{
    if (module == nullptr)
        return {};
    core::RefPtr<AngelScriptScriptBlob> blob = core::MakeRef<AngelScriptScriptBlob>(allocator, allocator);
    if (!blob)
        return {};
    ByteBufferStream stream(blob->Bytes());
    // Line numbers and section names stay, for reports and the debugger.
    if (static_cast<AngelScript::asIScriptModule*>(module)->SaveByteCode(&stream, false) < 0)
        return {};
    return blob;
}

} // namespace foundation::script::angelscript
