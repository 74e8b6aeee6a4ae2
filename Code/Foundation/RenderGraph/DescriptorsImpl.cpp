#include "Foundation/RenderGraph/Descriptors.h"

namespace foundation::rendergraph
{

namespace
{

constexpr u32 AtLeastOne(u32 value) noexcept
{
    return value == 0 ? 1 : value;
}

} // namespace

void RGTextureDesc::Resolve(u32 outputWidth, u32 outputHeight) noexcept
{
    switch (sizeMode)
    {
    case SizeMode::Full:
        width = AtLeastOne(outputWidth);
        height = AtLeastOne(outputHeight);
        break;
    case SizeMode::Half:
        width = AtLeastOne(outputWidth / 2);
        height = AtLeastOne(outputHeight / 2);
        break;
    case SizeMode::Quarter:
        width = AtLeastOne(outputWidth / 4);
        height = AtLeastOne(outputHeight / 4);
        break;
    case SizeMode::Absolute:
        width = AtLeastOne(width);
        height = AtLeastOne(height);
        break;
    }
}

} // namespace foundation::rendergraph
