/*
 * Checks an image against what the stb writer accepts, then passes its pixels to the writer for
 * the chosen file format. Refused input, an unlisted format and a failed write all come back as
 * the same Unknown code. The macro below compiles the library's function bodies here, so no other
 * source file of the same program may define it.
 */
#include "Foundation/Image/ImageIO.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace foundation::image::io
{

core::ErrorCode SaveImage(Image const& image, core::BasicStringView<char8_t> path, ImageFileFormat format, int quality)
{
    // The writer takes one to four 8-bit channels in RGBA order only.
    PixelFormat const pixelFormat = image.Format();
    bool const rgbOrder = pixelFormat == PixelFormat::R8 || pixelFormat == PixelFormat::RG8 ||
                          pixelFormat == PixelFormat::RGB8 || pixelFormat == PixelFormat::RGBA8;
    u32 const channels = ChannelCount(pixelFormat);
    if (image.IsEmpty() || !rgbOrder || path.IsEmpty())
        return core::ErrorCode::Unknown;

    // The writer wants a NUL-terminated name.
    core::BasicString<char8_t> const name(path);
    // Points into `name`, which must outlive the write calls below.
    char const* const file = reinterpret_cast<char const*>(name.CStr());
    int const width = int(image.Width());
    int const height = int(image.Height());
    void const* const pixels = image.PixelData().Data();

    int written = 0;
    switch (format)
    {
    case ImageFileFormat::PNG:
        // Rows are passed as tightly packed: a 10-pixel RGB8 row has a stride of 30 bytes.
        written = stbi_write_png(file, width, height, int(channels), pixels, width * int(channels));
        break;
    case ImageFileFormat::JPEG:
        written = stbi_write_jpg(file, width, height, int(channels), pixels, quality);
        break;
    case ImageFileFormat::BMP:
        written = stbi_write_bmp(file, width, height, int(channels), pixels);
        break;
    default:
        return core::ErrorCode::Unknown;
    }
    return written != 0 ? core::ErrorCode::Ok : core::ErrorCode::Unknown;
}

} // namespace foundation::image::io
