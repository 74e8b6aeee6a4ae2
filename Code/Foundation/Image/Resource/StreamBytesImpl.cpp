#include "Foundation/Image/Resource/StreamBytes.h"

#include "Foundation/Content/Instance.h"
#include "Foundation/Core/IO/Stream.h"

namespace foundation::image
{

core::Array<core::u8> ReadStreamBytes(content::Instance const& instance, core::StringView stream)
{
    core::Array<core::u8> bytes;
    core::UniquePtr<core::IStream> const opened = instance.ReadData(stream);
    if (!opened)
        return bytes;
    core::i64 const size = opened->Size();
    if (size <= 0)
        return bytes;
    bytes.Resize(core::usize(size));
    if (bytes.Size() != core::usize(size) || opened->Read(bytes.Data(), bytes.Size()) < bytes.Size())
        bytes.Clear();
    return bytes;
}

} // namespace foundation::image
