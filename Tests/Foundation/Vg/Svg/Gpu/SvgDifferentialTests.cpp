// SVG documents drawn through the vector renderer (4-sample stencil-and-cover
// fills) against librsvg and cairo on the same text: the scalable icons of the
// installed icon theme that stay inside the reader's subset, and fixtures of
// our own for the rest of it.
#include "../../Renderer/VgGpuFixture.h"
#include "../SvgIconCorpus.h"
#include "Foundation/Vg/Svg/Loader.h"
#include "Foundation/Vg/Svg/Renderer.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <sstream>

namespace foundation::vg::renderer::testing
{
namespace
{

// Side in pixels of the square both renderers draw into. The cairo surface, the librsvg viewport
// and the rectangle handed to SVGRenderer take it from here, so a pixel (x, y) means the same
// place on either side.
constexpr u32 kPicture = 128;

// The defaults describe a perfect match except for loaded, so a document that was never drawn
// can't be told from a good one by its differences. Passes therefore tests loaded first.
struct Comparison
{
    double meanAlpha = 0.0;    // fraction of full scale
    double farAlpha = 0.0;     // fraction of pixels more than 25 % apart
    int colour = 0;            // largest channel difference where both alphas exceed one half
    bool loaded = false;
};

// librsvg's picture as straight RGBA; empty when it rejects the text.
std::vector<u8> Reference(std::string text)
{
    // The reader fills even-odd; so must the reference.
    std::string::size_type const root = text.find("<svg ");
    // The 5 is the length of "<svg ", so the attribute lands directly behind the space and brings
    // its own space for the next one: "<svg width=" becomes "<svg fill-rule="evenodd" width=". The
    // property is inherited, so it reaches shapes that set no rule themselves. The text came by
    // value, so the caller's copy, which our loader reads, stays as it was.
    if (root != std::string::npos)
        text.insert(root + 5, "fill-rule=\"evenodd\" ");
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<guint8 const*>(text.data()), text.size(), &error);
    if (handle == nullptr)
    {
        // The error object belongs to the caller once GLib has set it. The empty vector returned
        // below is what Compare takes as a rejection.
        if (error != nullptr)
            g_error_free(error);
        return {};
    }
    // A new image surface is fully transparent, which matches the clear colour our frame starts
    // from.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPicture, kPicture);
    cairo_t* cr = cairo_create(surface);
    RsvgRectangle const viewport{0, 0, double(kPicture), double(kPicture)};
    rsvg_handle_render_document(handle, cr, &viewport, nullptr);
    // cairo may hold back drawing; the flush must come before the pixel memory is read directly.
    cairo_surface_flush(surface);
    std::vector<u8> out(kPicture * kPicture * 4);
    u8 const* data = cairo_image_surface_get_data(surface);
    // Rows of the surface may be padded, so they are stepped by the stride, while the output is
    // packed at four bytes a pixel.
    int const stride = cairo_image_surface_get_stride(surface);
    for (u32 y = 0; y < kPicture; ++y)
        for (u32 x = 0; x < kPicture; ++x)
        {
            u32 pixel;
            // ARGB32 is a 32-bit word in native byte order with alpha on top. Reading it as a word
            // keeps the shifts below right on either endianness, and memcpy avoids an aliased
            // access.
            std::memcpy(&pixel, data + y * stride + x * 4, 4);
            u32 const a = pixel >> 24;
            u8* o = out.data() + (y * kPicture + x) * 4;
            // Premultiplied ARGB to straight RGBA.
            auto straight = [a](u32 c) { return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a); };
            // Adding a / 2 rounds to nearest: with a = 128, a stored 64 gives (64 * 255 + 64) /
            // 128 = 128. A transparent pixel yields 0 instead of a division by zero.
            o[0] = u8(straight((pixel >> 16) & 0xFF));
            o[1] = u8(straight((pixel >> 8) & 0xFF));
            o[2] = u8(straight(pixel & 0xFF));
            o[3] = u8(a);
        }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    g_object_unref(handle);
    return out;
}

class SvgDifferential : public VgGpuTest
{
protected:
    Comparison Compare(std::string const& text, char const* name)
    {
        Comparison result;
        core::Result<svg::SVGDocument, core::ErrorCode> const document =
            svg::SVGLoader::Load(core::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size()));
        std::vector<u8> const reference = Reference(text);
        // A rejection by either side ends here with loaded still false, before any frame is drawn.
        // A document that both sides reject fails as well.
        if (!document.HasValue() || reference.empty())
            return result;
        result.loaded = true;
        // A context per document keeps transforms and other state of one picture out of the next;
        // the renderer made by the test is shared.
        VGContext context;
        Configure(context);
        Frame(
            context,
            [&document](VGContext& vg) {
                svg::SVGRenderer::Render(vg, document.Value(), Rectangle(0, 0, float(kPicture), float(kPicture)), {});
            },
            name, rhi::ClearColor{0, 0, 0, 0});
        double alphaSum = 0.0;
        u32 far = 0;
        for (u32 y = 0; y < kPicture; ++y)
            for (u32 x = 0; x < kPicture; ++x)
            {
                Rgba const ours = At(x, y);
                u8 const* theirs = reference.data() + (y * kPicture + x) * 4;
                int const da = std::abs(ours.a - int(theirs[3]));
                alphaSum += da;
                // The integer division gives 63, so a difference of 64 levels counts as far and 63
                // does not.
                if (da > 255 / 4)
                    ++far;
                // Undoing the premultiplication magnifies rounding as alpha falls: one level at
                // alpha 10 becomes about 25, at alpha 129 about 2. Fainter pixels are judged by
                // alpha alone, and the divisor below can't be 0.
                if (ours.a > 128 && theirs[3] > 128)
                {
                    // Ours is premultiplied.
                    int const channels[3] = {ours.r, ours.g, ours.b};
                    for (int c = 0; c < 3; ++c)
                    {
                        // The same rounding as in Reference, so equal premultiplied bytes with
                        // equal alpha give equal straight values.
                        int const straight = std::min(255, (channels[c] * 255 + ours.a / 2) / ours.a);
                        result.colour = std::max(result.colour, std::abs(straight - int(theirs[c])));
                    }
                }
            }
        // Both figures are taken over the whole picture, empty pixels included. A difference of 51
        // levels on a tenth of the pixels gives 0.2 * 0.1 = 0.02, just at the limit in Passes.
        result.meanAlpha = alphaSum / (255.0 * kPicture * kPicture);
        result.farAlpha = double(far) / (kPicture * kPicture);
        return result;
    }

    static bool Passes(Comparison const& c)
    {
        // On 128 x 128 pixels the far limit admits 163 pixels. The colour limit is a maximum, so a
        // single channel 4 levels off in one solid pixel fails the document.
        return c.loaded && c.meanAlpha <= 0.02 && c.farAlpha <= 0.01 && c.colour <= 3;
    }
};

TEST_F(SvgDifferential, InstalledIconsMatchTheReference)
{
    std::vector<svg::testing::IconFile> const icons = svg::testing::IconCorpus();
    // A machine without the theme skips; a theme that yields too few icons fails further down
    // instead.
    if (icons.empty())
        GTEST_SKIP() << "the icon theme is not installed (" << svg::testing::kIconThemePath << ")";
    // Encoded blending mixes the stored values directly, as cairo does, so translucent shapes and
    // edges can be compared at all.
    MakeRenderer(true, VGBlendSpace::Encoded);
    struct Failure
    {
        double score;
        std::string line;
    };
    std::vector<Failure> failures;
    usize selected = 0;
    usize bytes = 0;
    for (svg::testing::IconFile const& icon : icons)
    {
        ++selected;
        bytes += icon.text.size();
        Comparison const c = Compare(icon.text, "svg-icon");
        if (!Passes(c))
        {
            std::ostringstream line;
            line << icon.name << ": mean alpha " << c.meanAlpha * 100 << " %, far " << c.farAlpha * 100
                 << " %, colour " << c.colour << (c.loaded ? "" : " (did not load)");
            // The three differences are each fractions of at most 1, so the 10 added for a
            // document that did not load puts it ahead of any that did.
            failures.push_back({c.meanAlpha + c.farAlpha + c.colour / 255.0 + (c.loaded ? 0 : 10), line.str()});
        }
    }
    std::printf("icons: %zu selected, %zu bytes, %zu differ\n", selected, bytes, failures.size());
    // Without a lower bound, a selection that shrank to a handful of icons would still pass.
    ASSERT_GE(selected, 400u) << "the subset of the installed theme is too small to compare";
    std::sort(failures.begin(), failures.end(), [](Failure const& a, Failure const& b) { return a.score > b.score; });
    std::string worst;
    // The message names at most five icons, worst first, though the count in it covers the whole
    // list.
    for (usize i = 0; i < failures.size() && i < 5; ++i)
        worst += "\n  " + failures[i].line;
    EXPECT_TRUE(failures.empty()) << failures.size() << " icons differ; the worst:" << worst;
}

TEST_F(SvgDifferential, OwnFixturesMatchTheReference)
{
    MakeRenderer(true, VGBlendSpace::Encoded);
    std::vector<std::string> fixtures = {
        // Basic shapes.
        "<svg width=\"64\" height=\"64\" viewBox=\"0 0 64 64\"><rect x=\"4\" y=\"4\" width=\"20\" height=\"12\" fill=\"#c00\"/>"
        "<circle cx=\"44\" cy=\"14\" r=\"10\" fill=\"rgb(0, 128, 255)\"/><ellipse cx=\"16\" cy=\"40\" rx=\"12\" ry=\"6\" fill=\"green\"/>"
        "<polygon points=\"36,30 60,30 48,56\" fill=\"#808\"/><rect x=\"4\" y=\"50\" width=\"24\" height=\"10\" rx=\"3\" fill=\"navy\"/>"
        "<path d=\"M36 60 q6 -8 12 0 t12 0 z\" fill=\"orange\"/></svg>",
        // Nested groups with transforms and opacity, shapes apart.
        "<svg width=\"64\" height=\"64\"><g transform=\"translate(32 32) rotate(30)\" fill=\"#246\">"
        "<g opacity=\"0.5\"><rect x=\"-24\" y=\"-24\" width=\"16\" height=\"16\"/></g>"
        "<g transform=\"scale(1.5)\" fill=\"#a42\"><circle cx=\"8\" cy=\"8\" r=\"6\" opacity=\"0.75\"/></g>"
        "<g transform=\"matrix(1 0 0.5 1 0 0)\"><rect x=\"-20\" y=\"6\" width=\"12\" height=\"12\" fill=\"teal\"/></g></g></svg>",
        // Strokes with caps and joins.
        "<svg width=\"64\" height=\"64\"><g fill=\"none\" stroke=\"#333\" stroke-width=\"4\">"
        "<line x1=\"8\" y1=\"8\" x2=\"56\" y2=\"8\" stroke-linecap=\"butt\"/>"
        "<line x1=\"8\" y1=\"18\" x2=\"56\" y2=\"18\" stroke-linecap=\"round\"/>"
        "<line x1=\"8\" y1=\"28\" x2=\"56\" y2=\"28\" stroke-linecap=\"square\"/>"
        "<polyline points=\"8,56 20,38 32,56\" stroke-linejoin=\"miter\"/>"
        "<polyline points=\"40,56 48,38 58,56\" stroke-linejoin=\"round\" stroke=\"#c00\"/>"
        "<rect x=\"4\" y=\"60\" width=\"56\" height=\"1\" stroke-linejoin=\"bevel\" stroke-width=\"1\"/></g></svg>",
    };
    // Both gradient kinds, both unit systems, every spread, one rectangle
    // each. The ramps are gentle and the repeated ones continuous, so that a
    // pixel's colour does not hang on where exactly its centre falls.
    std::string const defs =
        "<defs><linearGradient id=\"a\"><stop offset=\"0\" stop-color=\"#f00\"/><stop offset=\"1\" stop-color=\"#00f\"/>"
        "</linearGradient><linearGradient id=\"b\" x1=\"8\" y1=\"0\" x2=\"40\" y2=\"0\" gradientUnits=\"userSpaceOnUse\" "
        "spreadMethod=\"repeat\"><stop offset=\"0\" stop-color=\"#880\"/><stop offset=\"0.5\" stop-color=\"#484\"/>"
        "<stop offset=\"1\" stop-color=\"#880\"/></linearGradient><linearGradient id=\"c\" x1=\"0\" y1=\"0\" x2=\"0\" "
        "y2=\"0.5\" spreadMethod=\"reflect\"><stop offset=\"0\" stop-color=\"#aaa\"/><stop offset=\"1\" "
        "stop-color=\"#666\"/></linearGradient><radialGradient id=\"d\"><stop offset=\"0\" stop-color=\"#dca\"/>"
        "<stop offset=\"1\" stop-color=\"#c86\"/></radialGradient><radialGradient id=\"e\" cx=\"32\" cy=\"32\" r=\"16\" "
        "gradientUnits=\"userSpaceOnUse\" spreadMethod=\"reflect\"><stop offset=\"0\" stop-color=\"#2aa\"/>"
        "<stop offset=\"1\" stop-color=\"#466\"/></radialGradient><radialGradient id=\"f\" spreadMethod=\"repeat\">"
        "<stop offset=\"0\" stop-color=\"#484\"/><stop offset=\"0.5\" stop-color=\"#6a6\"/><stop offset=\"1\" "
        "stop-color=\"#484\"/></radialGradient></defs>";
    // Each rectangle is sized to bring out its spread. Gradient b runs from x = 8 to 40 and its
    // rectangle from 2 to 62, so it repeats on both sides; c spans half the height of its box and
    // reflects at y = 32; e has radius 16 while the corners lie about 45 from its centre.
    char const* const rects[] = {
        "<rect x=\"2\" y=\"2\" width=\"28\" height=\"12\" fill=\"url(#a)\"/>",
        "<rect x=\"2\" y=\"2\" width=\"60\" height=\"20\" fill=\"url(#b)\"/>",
        "<rect x=\"2\" y=\"2\" width=\"28\" height=\"60\" fill=\"url(#c)\"/>",
        "<rect x=\"4\" y=\"4\" width=\"56\" height=\"56\" fill=\"url(#d)\"/>",
        "<rect x=\"0\" y=\"0\" width=\"64\" height=\"64\" fill=\"url(#e)\"/>",
        "<rect x=\"4\" y=\"4\" width=\"28\" height=\"28\" fill=\"url(#f)\"/>",
    };
    for (char const* rect : rects)
        fixtures.push_back("<svg width=\"64\" height=\"64\">" + defs + rect + "</svg>");
    // The number names the document in a failure: 0 to 2 are the ones written out above, 3 to 8
    // the gradients a to f in the order of the rectangles.
    int index = 0;
    for (std::string const& fixture : fixtures)
    {
        Comparison const c = Compare(fixture, "svg-fixture");
        EXPECT_TRUE(Passes(c)) << "fixture " << index << ": mean alpha " << c.meanAlpha * 100 << " %, far "
                               << c.farAlpha * 100 << " %, colour " << c.colour;
        ++index;
    }
}

} // namespace
} // namespace foundation::vg::renderer::testing
