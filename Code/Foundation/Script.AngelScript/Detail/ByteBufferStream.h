#pragma once
// The library's binary stream over a byte array, for saving and loading
// bytecode. Engine side: this header includes the library's.
#include "Foundation/Core/Containers/Array.h"

#include <angelscript.h>
#include <cstddef>

namespace foundation::script::angelscript
{

class ByteBufferStream final : public AngelScript::asIBinaryStream
{
public:
    // The array is borrowed and must outlive the stream.
    explicit ByteBufferStream(core::Array<std::byte>& bytes) noexcept : m_bytes(&bytes) {}

    // Appends at the end; 0.
    int Write(void const* data, AngelScript::asUINT size) override;
    // -1, copying nothing and staying where it was, when fewer bytes remain.
    int Read(void* data, AngelScript::asUINT size) override;

    core::u64 Position() const noexcept { return m_position; }

private:
    core::Array<std::byte>* m_bytes;
    core::u64 m_position = 0;
};

} // namespace foundation::script::angelscript
