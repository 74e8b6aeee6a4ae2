/*
 * Loads a named side stream of an asset into a byte array. The three public functions differ only
 * in the length rule and size they pass to ReadBytes, which settles the byte count before
 * allocating. A missing stream, a refused length and a short read all give an empty array.
 */
#include "Foundation/Image/Resource/StreamBytes.h"

#include "Foundation/Content/Instance.h"
#include "Foundation/Core/IO/Stream.h"

namespace foundation::image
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
// (Exact), or the first `size` bytes of a longer one (AtMost).
core::Array<core::u8> ReadBytes(content::Instance const& instance, core::StringView stream, Length rule, core::u64 size)
{
    core::Array<core::u8> bytes;
    core::UniquePtr<core::IStream> const opened = instance.ReadData(stream);
    if (!opened)
        return bytes;
    core::i64 const length = opened->Size();
    // Also keeps a negative size from becoming a huge count in the cast below.
    if (length <= 0)
        return bytes;
    core::u64 taken = core::u64(length);
    if (rule == Length::Exact && taken != size)
        return bytes;
    // With a limit of 64, a 100-byte stream gives 64 bytes and a 40-byte one gives 40.
    if (rule == Length::AtMost && taken > size)
        taken = size;
    if (taken == 0)
        return bytes;
    bytes.Resize(core::usize(taken));
    // The sizes differ when the array did not grow or the cast cut the count; Read is then not
    // called.
    if (bytes.Size() != taken || opened->Read(bytes.Data(), bytes.Size()) < bytes.Size())
        bytes.Clear();
    return bytes;
}

} // namespace

core::Array<core::u8> ReadStreamBytes(content::Instance const& instance, core::StringView stream)
{
    return ReadBytes(instance, stream, Length::Any, 0);
}

core::Array<core::u8> ReadStreamBytesOfSize(content::Instance const& instance, core::StringView stream, core::u64 size)
{
    return ReadBytes(instance, stream, Length::Exact, size);
}

core::Array<core::u8> ReadStreamBytesUpTo(content::Instance const& instance, core::StringView stream, core::u64 largest)
{
    return ReadBytes(instance, stream, Length::AtMost, largest);
}

} // namespace foundation::image
