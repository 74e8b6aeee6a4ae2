#include "Foundation/Image/Resource/StreamBytes.h"

#include "Foundation/Content/Instance.h"
#include "Foundation/Core/IO/Stream.h"

#include <cstdint>

namespace foundation::image
{

namespace
{

// `wanted` < 0 takes a stream of any length.
core::Array<core::u8> ReadBytes(content::Instance const& instance, core::StringView stream, core::i64 wanted)
{
    core::Array<core::u8> bytes;
    core::UniquePtr<core::IStream> const opened = instance.ReadData(stream);
    if (!opened)
        return bytes;
    core::i64 const size = opened->Size();
    if (size <= 0 || (wanted >= 0 && size != wanted))
        return bytes;
    bytes.Resize(core::usize(size));
    if (bytes.Size() != core::usize(size) || opened->Read(bytes.Data(), bytes.Size()) < bytes.Size())
        bytes.Clear();
    return bytes;
}

} // namespace

core::Array<core::u8> ReadStreamBytes(content::Instance const& instance, core::StringView stream)
{
    return ReadBytes(instance, stream, -1);
}

core::Array<core::u8> ReadStreamBytesOfSize(content::Instance const& instance, core::StringView stream,
                                            core::u64 size)
{
    // No stream is longer than the largest i64; such a size matches none.
    if (size > core::u64(INT64_MAX))
        return core::Array<core::u8>();
    return ReadBytes(instance, stream, core::i64(size));
}

} // namespace foundation::image
