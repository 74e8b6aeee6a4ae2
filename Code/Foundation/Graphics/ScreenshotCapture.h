#pragma once
// Screenshots of the back buffer: what the command line asked for, and the
// capture that copies a frame's back buffer into a host-readable buffer
// (Record, inside the frame) and writes it upright as an RGBA PNG (Complete,
// once the frame's work has finished on the GPU).
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Math/ContentFit.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Rhi/Device.h"

namespace foundation::image
{
class Image;
}

namespace foundation::rhi::capture
{

struct ScreenshotOptions
{
    // "--screenshot"
    core::BasicString<char8_t> path;
    // "--screenshot-frame"
    u32 frame = 30;
    // "--screenshot-after"
    f32 afterSeconds = 0.0f;
    // "--screenshot-exit"
    bool exitAfter = false;
    // "--screenshot-count"
    u32 count = 1;

    bool Requested() const noexcept { return !path.IsEmpty(); }
    // By seconds when afterSeconds is above 0, else on the frame number.
    bool Due(u64 frameNumber, f32 seconds) const noexcept;
    // With several shots: stem, "-", index, then the extension.
    core::BasicString<char8_t> PathFor(u32 index) const;
};

// The last occurrence of each option wins; a value option without a value is ignored.
ScreenshotOptions ScreenshotOptionsFromArguments(int argc, char** argv);

class ScreenshotCapture
{
public:
    ScreenshotCapture() = default;
    ScreenshotCapture(ScreenshotCapture const&) = delete;
    ScreenshotCapture& operator=(ScreenshotCapture const&) = delete;
    // The readback buffer must have been released through its device.
    ~ScreenshotCapture() = default;

    // Arms the capture; the next Record takes the shot.
    void Request(StringView path);
    bool Armed() const noexcept { return m_armed; }
    bool Recorded() const noexcept { return m_recorded; }
    StringView Path() const noexcept { return m_path.View(); }

    // Records the copy of the (x, y, width, height) region of the back buffer;
    // the back buffer is left in `currentState`. Disarms; false when no copy
    // was recorded.
    bool Record(Device& device, CommandEncoder& encoder, Texture* backbuffer, TextureFormat format, u32 width,
                u32 height, ResourceState currentState, u32 x, u32 y, core::ContentRotation rotation);
    // After the recorded frame finished on the GPU: converts, turns upright,
    // fills `out` and writes the PNG. Internal when nothing was recorded.
    ErrorCode Complete(Device& device, core::IAllocator& allocator, image::Image& out);
    // Destroys the readback buffer.
    void Release(Device& device);
    // Only forgets a recorded copy.
    void Release() noexcept { m_recorded = false; }

    static bool CanCapture(TextureFormat format) noexcept;
    static bool IsBgra(TextureFormat format) noexcept;
    // 4, or 8 for RGBA16Float; 0 for formats that cannot be captured.
    static u32 BytesPerPixel(TextureFormat format) noexcept;
    // Width x bytes per pixel, rounded up to a multiple of 256.
    static u32 RowPitch(u32 width, TextureFormat format) noexcept;
    // Source rows of `rowPitch` bytes into packed RGBA8 rows; HDR is encoded as sRGB.
    static void UnpackRows(u8 const* source, u32 rowPitch, u32 width, u32 height, TextureFormat format, Span<u8> out);
    // The picture turned back by `rotation`; width and height swap for one or three quarter turns.
    static core::Array<u8> TurnBack(Span<u8 const> rgba, u32 width, u32 height, core::ContentRotation rotation,
                                    core::IAllocator& allocator);

private:
    core::BasicString<char8_t> m_path;
    bool m_armed = false;
    bool m_recorded = false;
    Buffer* m_readback = nullptr;
    u64 m_readbackSize = 0;
    u32 m_width = 0;
    u32 m_height = 0;
    u32 m_rowPitch = 0;
    TextureFormat m_format = TextureFormat::Undefined;
    core::ContentRotation m_rotation = core::ContentRotation::Rotate0;
};

} // namespace foundation::rhi::capture
