#pragma once
// For the fuzz targets of cooked records: a record written as a binary
// versioned payload in memory and read back into a fresh record of its type,
// as the envelope reads it.
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"

namespace foundation::fuzzing
{

// False when the copy did not read whole.
template <typename T>
bool RoundTrip(T& record, T& copy)
{
    core::MemoryStream stream(core::DefaultAllocator());
    {
        core::BinarySerializer writer(stream, core::SerializeMode::Write);
        core::BeginVersionedPayload(writer, record.GetType());
        record.Serialize(writer);
        writer.PopVersionScope();
        if (!writer.IsOk())
            return false;
    }
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    core::BinarySerializer reader(stream, core::SerializeMode::Read);
    core::BeginVersionedPayload(reader, copy.GetType());
    copy.Serialize(reader);
    reader.PopVersionScope();
    return reader.IsOk();
}

} // namespace foundation::fuzzing
