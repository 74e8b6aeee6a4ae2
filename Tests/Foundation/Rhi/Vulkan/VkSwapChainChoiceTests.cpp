// What a swap chain chooses from what a surface lists, without a surface.
#include "Foundation/Rhi/Vulkan/VkSwapChain.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::rhi::vk::testing
{
namespace
{

// In Vulkan these four have the values 0, 1, 2 and 3 in this order; they are the numbers after
// "vk" in the expected console lines.
constexpr VkPresentModeKHR kImmediate = VK_PRESENT_MODE_IMMEDIATE_KHR;
constexpr VkPresentModeKHR kMailbox = VK_PRESENT_MODE_MAILBOX_KHR;
constexpr VkPresentModeKHR kFifo = VK_PRESENT_MODE_FIFO_KHR;
constexpr VkPresentModeKHR kRelaxed = VK_PRESENT_MODE_FIFO_RELAXED_KHR;

// Calls choosePresentMode with hand-written lists. Immediate and Mailbox each try the other before
// FIFO, while FifoRelaxed goes straight to FIFO even when the other two are listed. A mode that is
// listed is taken silently; a replacement is reported on stdout.
TEST(VkSwapChainChoice, PresentModesFallBackTowardsFifoAndSaySoOnTheConsole)
{
    struct Case
    {
        PresentMode requested;
        std::vector<VkPresentModeKHR> listed;
        VkPresentModeKHR chosen;
        // The complete text expected on stdout, newline included; an empty string means that
        // nothing may be printed.
        char const* line;
    };
    // Example: Immediate asked with Mailbox and FIFO listed gives Mailbox and a line with "vk 0"
    // and "vk 1". In the last row FIFO is returned although the list lacks it, so the line names
    // vk 2 twice: FIFO is the final answer whatever the list holds.
    Case const cases[] = {
        {PresentMode::Fifo, {kFifo}, kFifo, ""},
        {PresentMode::Immediate, {kImmediate, kMailbox, kFifo, kRelaxed}, kImmediate, ""},
        {PresentMode::Mailbox, {kMailbox, kFifo}, kMailbox, ""},
        {PresentMode::FifoRelaxed, {kRelaxed, kFifo}, kRelaxed, ""},
        {PresentMode::FifoRelaxed,
         {kImmediate, kMailbox, kFifo},
         kFifo,
         "[swapchain] requested present mode (vk 3) unavailable; using vk 2\n"},
        {PresentMode::Immediate,
         {kMailbox, kFifo},
         kMailbox,
         "[swapchain] requested present mode (vk 0) unavailable; using vk 1\n"},
        {PresentMode::Mailbox,
         {kImmediate, kFifo},
         kImmediate,
         "[swapchain] requested present mode (vk 1) unavailable; using vk 0\n"},
        {PresentMode::Mailbox, {kFifo}, kFifo, "[swapchain] requested present mode (vk 1) unavailable; using vk 2\n"},
        // Values past the enumeration mean FIFO.
        {PresentMode(9), {kImmediate, kFifo}, kFifo, ""},
        {PresentMode(9), {kImmediate}, kFifo, "[swapchain] requested present mode (vk 2) unavailable; using vk 2\n"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "requested " << u32(c.requested) << ", " << c.listed.size() << " listed");
        ::testing::internal::CaptureStdout();
        VkPresentModeKHR const chosen =
            choosePresentMode(c.requested, Span<VkPresentModeKHR const>(c.listed.data(), c.listed.size()));
        // Reading the captured text also ends the capture. That has to happen before the checks,
        // because gtest writes its failure messages to stdout as well.
        std::string const printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_EQ(printed, c.line);
    }
}

// Fixes the order of preference in chooseSurfaceFormat: the requested format in whatever colour
// space it is listed, sRGB BGRA, sRGB RGBA, UNORM BGRA, UNORM RGBA, then the first entry. The sRGB
// steps count only with the sRGB colour space, the UNORM steps with another one too. An empty list
// still yields a usable pair, sRGB BGRA.
TEST(VkSwapChainChoice, SurfaceFormatsPreferTheRequestedOneThenSrgbThenUnorm)
{
    constexpr VkColorSpaceKHR kSrgb = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    // Stands for a colour space other than the usual one. It is only compared as a value, so no
    // instance extension has to be enabled for it.
    constexpr VkColorSpaceKHR kOther = VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT;
    struct Case
    {
        // Names the rule the row proves and labels its failures.
        char const* what;
        TextureFormat requested;
        std::vector<VkSurfaceFormatKHR> listed;
        VkSurfaceFormatKHR chosen;
    };
    // Several rows list the loser first, so taking the first acceptable entry would fail. In the
    // second row RGBA sRGB comes before BGRA sRGB, yet BGRA is chosen. In the third BGRA sRGB is
    // listed, but in the other colour space, so RGBA sRGB wins.
    Case const cases[] = {
        {"the requested one, in any colour space",
         TextureFormat::RGBA16Float,
         {{VK_FORMAT_B8G8R8A8_SRGB, kSrgb}, {VK_FORMAT_R16G16B16A16_SFLOAT, kOther}},
         {VK_FORMAT_R16G16B16A16_SFLOAT, kOther}},
        {"sRGB BGRA before sRGB RGBA",
         TextureFormat::RGBA8Unorm,
         {{VK_FORMAT_R8G8B8A8_SRGB, kSrgb}, {VK_FORMAT_B8G8R8A8_SRGB, kSrgb}},
         {VK_FORMAT_B8G8R8A8_SRGB, kSrgb}},
        {"sRGB only in the sRGB colour space",
         TextureFormat::RGBA16Float,
         {{VK_FORMAT_B8G8R8A8_SRGB, kOther}, {VK_FORMAT_R8G8B8A8_SRGB, kSrgb}},
         {VK_FORMAT_R8G8B8A8_SRGB, kSrgb}},
        {"UNORM BGRA with any colour space",
         TextureFormat::RGBA16Float,
         {{VK_FORMAT_R8G8B8A8_UNORM, kSrgb}, {VK_FORMAT_B8G8R8A8_UNORM, kOther}},
         {VK_FORMAT_B8G8R8A8_UNORM, kOther}},
        {"UNORM RGBA last",
         TextureFormat::BGRA8UnormSrgb,
         {{VK_FORMAT_A2B10G10R10_UNORM_PACK32, kSrgb}, {VK_FORMAT_R8G8B8A8_UNORM, kSrgb}},
         {VK_FORMAT_R8G8B8A8_UNORM, kSrgb}},
        {"else the first entry",
         TextureFormat::BGRA8UnormSrgb,
         {{VK_FORMAT_A2B10G10R10_UNORM_PACK32, kOther}, {VK_FORMAT_R16G16B16A16_SFLOAT, kSrgb}},
         {VK_FORMAT_A2B10G10R10_UNORM_PACK32, kOther}},
        {"nothing listed", TextureFormat::BGRA8UnormSrgb, {}, {VK_FORMAT_B8G8R8A8_SRGB, kSrgb}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        VkSurfaceFormatKHR const chosen =
            chooseSurfaceFormat(c.requested, Span<VkSurfaceFormatKHR const>(c.listed.data(), c.listed.size()));
        // VkSurfaceFormatKHR is a plain C struct without operator==, so its two fields are
        // compared one by one.
        EXPECT_EQ(chosen.format, c.chosen.format);
        EXPECT_EQ(chosen.colorSpace, c.chosen.colorSpace);
    }
}

// Checks two lookups on the same VkFormat: the interface format a swap chain reports and the name
// its log lines print. A format missing from the tables gives back the caller's format and the
// name "(other)".
TEST(VkSwapChainChoice, NegotiatedFormatsHaveNamesAndInterfaceFormats)
{
    struct Case
    {
        VkFormat format;
        TextureFormat expected;
        char const* name;
    };
    Case const cases[] = {
        {VK_FORMAT_R8G8B8A8_UNORM, TextureFormat::RGBA8Unorm, "R8G8B8A8_UNORM"},
        {VK_FORMAT_R8G8B8A8_SRGB, TextureFormat::RGBA8UnormSrgb, "R8G8B8A8_SRGB"},
        {VK_FORMAT_B8G8R8A8_UNORM, TextureFormat::BGRA8Unorm, "B8G8R8A8_UNORM"},
        {VK_FORMAT_B8G8R8A8_SRGB, TextureFormat::BGRA8UnormSrgb, "B8G8R8A8_SRGB"},
        {VK_FORMAT_A2B10G10R10_UNORM_PACK32, TextureFormat::RGB10A2Unorm, "A2B10G10R10_UNORM_PACK32"},
        {VK_FORMAT_R16G16B16A16_SFLOAT, TextureFormat::RGBA16Float, "R16G16B16A16_SFLOAT"},
        // Unknown ones keep the requested format.
        {VK_FORMAT_R5G6B5_UNORM_PACK16, TextureFormat::R32Float, "(other)"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // R32Float is the fallback and no known row expects it, so a known format that fell
        // through to the fallback would show up as a mismatch.
        EXPECT_EQ(swapChainTextureFormat(c.format, TextureFormat::R32Float), c.expected);
        EXPECT_STREQ(swapChainFormatName(c.format), c.name);
    }
}

// A twin is the same channel layout with the other encoding, such as BGRA8Unorm and
// BGRA8UnormSrgb. AlternateViewFor grants a view only if the asked format is the twin of the
// requested one, and then answers with the twin of the negotiated format, since the images really
// have that one.
TEST(VkSwapChainChoice, AlternateViewsAreTheNegotiatedFormatsTwin)
{
    struct Case
    {
        TextureFormat requested;
        // The alternate view format the caller wants; Undefined asks for none and gets none, even
        // where the negotiated format has a twin.
        TextureFormat asked;
        TextureFormat negotiated;
        TextureFormat granted;
    };
    Case const cases[] = {
        {TextureFormat::BGRA8UnormSrgb, TextureFormat::Undefined, TextureFormat::BGRA8UnormSrgb,
         TextureFormat::Undefined},
        {TextureFormat::BGRA8UnormSrgb, TextureFormat::BGRA8Unorm, TextureFormat::BGRA8UnormSrgb,
         TextureFormat::BGRA8Unorm},
        // RGBA8 asked for, sRGB BGRA negotiated: the asked twin becomes the negotiated format's twin.
        {TextureFormat::RGBA8Unorm, TextureFormat::RGBA8UnormSrgb, TextureFormat::BGRA8UnormSrgb,
         TextureFormat::BGRA8Unorm},
        {TextureFormat::RGBA8UnormSrgb, TextureFormat::RGBA8Unorm, TextureFormat::BGRA8Unorm,
         TextureFormat::BGRA8UnormSrgb},
        // A negotiated format without a twin grants none.
        {TextureFormat::BGRA8UnormSrgb, TextureFormat::BGRA8Unorm, TextureFormat::RGBA16Float,
         TextureFormat::Undefined},
        // Asking for a format that is nobody's twin grants nothing.
        {TextureFormat::BGRA8UnormSrgb, TextureFormat::RGBA16Float, TextureFormat::BGRA8UnormSrgb,
         TextureFormat::Undefined},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << u32(c.requested) << ", " << u32(c.asked) << ", " << u32(c.negotiated));
        EXPECT_EQ(AlternateViewFor(c.requested, c.asked, c.negotiated), c.granted);
    }
}

// Builds surface limits without a driver. The image counts (2 to 4) and extents (16 to 4096 a
// side) are fixed, and expected values in the tests below depend on them, so a change here means
// changing those rows.
VkSurfaceCapabilitiesKHR Capabilities(VkExtent2D current, VkSurfaceTransformFlagBitsKHR transform, u32 supported)
{
    // The braces zero the fields that are not set below.
    VkSurfaceCapabilitiesKHR surface{};
    surface.minImageCount = 2;
    surface.maxImageCount = 4;
    surface.currentExtent = current;
    surface.minImageExtent = {16, 16};
    surface.maxImageExtent = {4096, 4096};
    surface.currentTransform = transform;
    surface.supportedTransforms = supported;
    return surface;
}

// Runs shapeSwapChain over size and rotation together. The asked size is clamped to the surface's
// limits, and a zero size takes the surface's current one. With pre-rotation the chain adopts the
// surface's transform and reports the quarter turns to draw with; without it the identity
// transform is preferred.
TEST(VkSwapChainChoice, ExtentsFollowTheAskedSizeTheSurfaceAndItsRotation)
{
    constexpr u32 kAll = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR | VK_SURFACE_TRANSFORM_ROTATE_90_BIT_KHR |
                         VK_SURFACE_TRANSFORM_ROTATE_180_BIT_KHR | VK_SURFACE_TRANSFORM_ROTATE_270_BIT_KHR;
    // Vulkan's special current extent, with which a surface says that the swap chain decides the
    // size.
    constexpr VkExtent2D kUndefined{0xFFFFFFFFu, 0xFFFFFFFFu};
    struct Case
    {
        char const* what;
        VkSurfaceCapabilitiesKHR surface;
        // The size asked for, before any turn; 0 by 0 leaves it to the surface.
        u32 width, height;
        bool preRotate;
        VkExtent2D extent;
        VkSurfaceTransformFlagBitsKHR transform;
        // Quarter turns the renderer has to apply itself: 1 for 90 degrees, 2 for 180, 3 for 270,
        // and 0 whenever pre-rotation is off.
        u32 turns;
    };
    // Worked rows: 8 by 9000 becomes 16 by 4096, each side clamped on its own. 800 by 600 on a
    // surface turned by 90 or 270 degrees becomes 600 by 800, while 180 degrees keeps the sides.
    // In the last row identity is not supported, so the current transform is passed on, but
    // without pre-rotation neither the sides nor the turns change.
    Case const cases[] = {
        {"asked size",
         Capabilities({640, 480}, VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR, kAll),
         800,
         600,
         false,
         {800, 600},
         VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR,
         0},
        {"clamped to the surface",
         Capabilities({640, 480}, VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR, kAll),
         8,
         9000,
         false,
         {16, 4096},
         VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR,
         0},
        {"no size asked: the surface's",
         Capabilities({640, 480}, VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR, kAll),
         0,
         0,
         false,
         {640, 480},
         VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR,
         0},
        {"minimised: nothing",
         Capabilities({0, 0}, VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR, kAll),
         0,
         0,
         false,
         {0, 0},
         VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR,
         0},
        {"a surface that takes any size",
         Capabilities(kUndefined, VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR, kAll),
         300,
         200,
         false,
         {300, 200},
         VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR,
         0},
        {"rotated 90, pre-rotated: drawn turned, sizes swapped",
         Capabilities({480, 640}, VK_SURFACE_TRANSFORM_ROTATE_90_BIT_KHR, kAll),
         800,
         600,
         true,
         {600, 800},
         VK_SURFACE_TRANSFORM_ROTATE_90_BIT_KHR,
         1},
        {"rotated 180, pre-rotated",
         Capabilities({640, 480}, VK_SURFACE_TRANSFORM_ROTATE_180_BIT_KHR, kAll),
         800,
         600,
         true,
         {800, 600},
         VK_SURFACE_TRANSFORM_ROTATE_180_BIT_KHR,
         2},
        {"rotated 270, pre-rotated",
         Capabilities({480, 640}, VK_SURFACE_TRANSFORM_ROTATE_270_BIT_KHR, kAll),
         800,
         600,
         true,
         {600, 800},
         VK_SURFACE_TRANSFORM_ROTATE_270_BIT_KHR,
         3},
        {"rotated but not pre-rotated: the compositor turns it",
         Capabilities({480, 640}, VK_SURFACE_TRANSFORM_ROTATE_90_BIT_KHR, kAll),
         800,
         600,
         false,
         {800, 600},
         VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR,
         0},
        {"without identity the current transform",
         Capabilities({480, 640}, VK_SURFACE_TRANSFORM_ROTATE_90_BIT_KHR, VK_SURFACE_TRANSFORM_ROTATE_90_BIT_KHR),
         800,
         600,
         false,
         {800, 600},
         VK_SURFACE_TRANSFORM_ROTATE_90_BIT_KHR,
         0},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        VkSwapChainShape const shape = shapeSwapChain(c.surface, c.width, c.height, c.preRotate);
        EXPECT_EQ(shape.extent.width, c.extent.width);
        EXPECT_EQ(shape.extent.height, c.extent.height);
        // Only the minimised row has a zero width, so it alone must be reported as not usable.
        EXPECT_EQ(shape.usable(), c.extent.width != 0);
        EXPECT_EQ(shape.transform, c.transform);
        EXPECT_EQ(shape.quarterTurns, c.turns);
    }
}

// Checks swapChainImageCount against a surface that allows 2 to 4 images. Mailbox is raised to at
// least 3, other modes only to the surface's minimum, and the maximum caps them all.
TEST(VkSwapChainChoice, ImageCountsAreRaisedForMailboxAndKeptWithinTheSurface)
{
    VkSurfaceCapabilitiesKHR const surface = Capabilities({64, 64}, VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR, 1);
    struct Case
    {
        VkPresentModeKHR mode;
        u32 asked;
        u32 count;
    };
    // Each row is mode, asked, result. Mailbox asked for 2 gives 3, FIFO asked for 1 gives the
    // minimum 2, and 9 is cut to 4 in either mode. Immediate keeps its 2, so the raise belongs to
    // Mailbox and not to every mode without vertical sync.
    Case const cases[] = {{kMailbox, 2, 3}, {kMailbox, 0, 3}, {kMailbox, 3, 3},   {kMailbox, 4, 4}, {kFifo, 1, 2},
                          {kFifo, 3, 3},    {kFifo, 9, 4},    {kImmediate, 2, 2}, {kMailbox, 9, 4}};
    for (Case const& c : cases)
        EXPECT_EQ(swapChainImageCount(surface, c.mode, c.asked), c.count) << "mode " << c.mode << ", " << c.asked;
    VkSurfaceCapabilitiesKHR unlimited = surface;
    // In Vulkan a maximum of 0 means no upper limit. Taken as a real bound it would cut the count
    // to nothing, so the 9 asked for must come through unchanged.
    unlimited.maxImageCount = 0;
    EXPECT_EQ(swapChainImageCount(unlimited, kFifo, 9), 9u);
}

} // namespace
} // namespace foundation::rhi::vk::testing
