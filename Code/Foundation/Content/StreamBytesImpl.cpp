#include "Foundation/Content/Instance.h"
#include "Foundation/Content/StreamBytes.h"
#include "Foundation/Core/IO/Stream.h"

namespace foundation::content
{

namespace
{

enum class Length
{
    Any,
    Exact,
    AtMost,
};

// Reads the whole stream (Any), only a stream of exactly `size` bytes
// (Exact), or the first `size` bytes of a longer one (AtMost). `found` is
// the stream's length when it is refused, else the bytes read.
core::Array<core::u8> ReadBytes(Instance const& instance, core::StringView stream, Length rule, core::u64 size,
                                core::u64& found)
{
    found = 0;
    core::Array<core::u8> bytes;
    core::UniquePtr<core::IStream> const opened = instance.ReadData(stream);
    if (!opened)
        return bytes;
    core::i64 const length = opened->Size();
    if (length <= 0)
        return bytes;
    core::u64 taken = core::u64(length);
    if (rule == Length::Exact && taken != size)
    {
        found = taken;
        return bytes;
    }
    if (rule == Length::AtMost && taken > size)
        taken = size;
    if (taken == 0)
        return bytes;
    bytes.Resize(core::usize(taken));
    if (bytes.Size() != taken || opened->Read(bytes.Data(), bytes.Size()) < bytes.Size())
        bytes.Clear();
    found = bytes.Size();
    return bytes;
}

} // namespace

core::Array<core::u8> ReadStreamBytes(Instance const& instance, core::StringView stream)
{
    core::u64 found = 0;
    return ReadBytes(instance, stream, Length::Any, 0, found);
}

core::Array<core::u8> ReadStreamBytesOfSize(Instance const& instance, core::StringView stream, core::u64 size,
                                            core::u64* length)
{
    core::u64 found = 0;
    core::Array<core::u8> bytes = ReadBytes(instance, stream, Length::Exact, size, found);
    if (length != nullptr)
        *length = found;
    return bytes;
}

core::Array<core::u8> ReadStreamBytesUpTo(Instance const& instance, core::StringView stream, core::u64 largest)
{
    core::u64 found = 0;
    return ReadBytes(instance, stream, Length::AtMost, largest, found);
}

} // namespace foundation::content
