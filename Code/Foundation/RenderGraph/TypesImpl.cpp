/*
 * Maps each access kind to a string literal, so the returned view stays valid for the whole run.
 */
#include "Foundation/RenderGraph/Types.h"

namespace foundation::rendergraph
{

StringView AccessLabel(RGAccessKind kind) noexcept
{
    switch (kind)
    {
    // Texture and buffer reads share one word, so the label alone does not tell them apart.
    case RGAccessKind::ReadTexture:
    case RGAccessKind::ReadBuffer:
        return u8"read";
    case RGAccessKind::DepthRead:
        return u8"depth-read";
    case RGAccessKind::CopySrc:
        return u8"copy-src";
    case RGAccessKind::DepthSample:
        return u8"depth-sample";
    case RGAccessKind::ColorOut:
        return u8"color-out";
    case RGAccessKind::DepthOut:
        return u8"depth-out";
    case RGAccessKind::StorageWrite:
        return u8"storage-write";
    case RGAccessKind::CopyDst:
        return u8"copy-dst";
    case RGAccessKind::RwStorage:
        return u8"rw-storage";
    case RGAccessKind::DepthRw:
        return u8"depth-rw";
    case RGAccessKind::ColorRw:
        return u8"color-rw";
    }
    // Reached by a value that is no enumerator, such as a cast of 12.
    return u8"?";
}

} // namespace foundation::rendergraph
