// SVG files drawn through the reader, the SVG renderer and the vector
// renderer (4-sample stencil pass, as the GUI host sets one up) beside
// rsvg-convert's PNG of the same file. The pictures are compared by a metric
// that forgives what two good rasterisers differ in (anti-aliased edges, a
// sub-pixel shift) and nothing larger; the metric itself is checked on pairs
// of rsvg-convert pictures known to be equal and known to differ.
#include "../../Renderer/VgGpuFixture.h"
#include "Foundation/Image/DecodedPng.h"
#include "Foundation/Vg/Svg/Loader.h"
#include "Foundation/Vg/Svg/Renderer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

// Has to be declared at global scope: inside the namespace it would name a different variable,
// which the C library doesn't define.
extern char** environ;

namespace foundation::vg::svg::testing
{
namespace
{

using renderer::testing::VgGpuTest;

// Both renderings have this width and height, and the metric's loops index by it, so a Picture
// holds either 128 * 128 * 4 values or none. The 64 unit pictures from Svg() come out at 2 pixels
// per unit.
constexpr u32 kComparedSize = 128;
// A full path, because posix_spawn() does not search PATH.
char const* const kRsvgConvert = "/usr/bin/rsvg-convert";

// Premultiplied RGBA, rows top to bottom.
struct Picture
{
    // Values are 0 to 255 but stored as int, so the sums and differences in the metric can't wrap
    // around. An empty vector means that there is no picture.
    std::vector<int> rgba;
};

bool HaveRsvgConvert()
{
    return access(kRsvgConvert, X_OK) == 0;
}

std::string ReadFile(std::filesystem::path const& path)
{
    // Bytes are taken unchanged, which the check for CRLF line ends further down depends on. A
    // file that can't be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// rsvg-convert's rendering of `svg` at the compared size; empty when it fails.
Picture RsvgPicture(std::string const& svg, std::string const& name)
{
    // The process id keeps test runs going on at the same time from overwriting each other's
    // input. The PNG goes to the working directory and is left there, while the input is removed.
    std::filesystem::path const input = std::filesystem::temp_directory_path() /
                                        ("quoravel-rsvg-" + std::to_string(getpid()) + "-" + name + ".svg");
    std::string const output = "rsvg-" + name + ".png";
    {
        // The enclosing block closes the stream, so the whole text is on disk before the child
        // opens it.
        std::ofstream file(input, std::ios::binary);
        file << svg;
    }
    std::string const size = std::to_string(kComparedSize);
    std::string const inputText = input.string();
    char const* argv[] = {kRsvgConvert,   "-w", size.c_str(), "-h", size.c_str(), "-o", output.c_str(),
                          inputText.c_str(), nullptr};
    pid_t child = 0;
    // Stays -1 when the child can't be started, so the one test for a nonzero status covers a
    // failed start, an error exit and a death by signal.
    int status = -1;
    if (posix_spawn(&child, kRsvgConvert, nullptr, nullptr, const_cast<char* const*>(argv), environ) == 0)
        waitpid(child, &status, 0);
    std::filesystem::remove(input);
    Picture picture;
    if (status != 0)
        return picture;
    foundation::testing::DecodedPng const png = foundation::testing::DecodePng(output);
    if (!png.loaded || png.width != int(kComparedSize) || png.height != int(kComparedSize) || png.channels != 4 ||
        png.sixteenBit)
        return picture;
    picture.rgba.resize(png.pixels.size());
    for (usize i = 0; i < png.pixels.size(); i += 4)
    {
        // PNG stores colour that is not multiplied by alpha. Multiplying here makes the colour of
        // fully transparent pixels 0, so that invisible differences don't count. Adding 127 rounds
        // to nearest: 201 at alpha 128 is 100.9 and becomes 101.
        int const a = png.pixels[i + 3];
        for (int c = 0; c < 3; ++c)
            picture.rgba[i + c] = (png.pixels[i + c] * a + 127) / 255;
        picture.rgba[i + 3] = a;
    }
    return picture;
}

// Each channel averaged over the 3 x 3 pixels around (edges clamped), so
// that two anti-aliasing ramps of one edge read alike.
Picture Blurred(Picture const& in)
{
    int const n = int(kComparedSize);
    Picture out;
    out.rgba.resize(in.rgba.size());
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            for (int c = 0; c < 4; ++c)
            {
                int sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                    {
                        // Clamping repeats the border pixels, so nine samples are always summed
                        // and the divisor below holds at the edges too.
                        int const sx = std::clamp(x + dx, 0, n - 1);
                        int const sy = std::clamp(y + dy, 0, n - 1);
                        sum += in.rgba[(usize(sy) * n + sx) * 4 + c];
                    }
                // Adding 4 rounds to the nearest value: a sum of 14 gives 2, where plain division
                // would give 1.
                out.rgba[(usize(y) * n + x) * 4 + c] = (sum + 4) / 9;
            }
    return out;
}

// How far a pixel of `a` lies outside the range that each channel takes
// among the 3 x 3 pixels around it in `b` (the largest channel's distance):
// an edge shifted by up to a pixel stays inside that range.
int OutsideNeighbours(Picture const& a, Picture const& b, int x, int y)
{
    int const n = int(kComparedSize);
    int worst = 0;
    for (int c = 0; c < 4; ++c)
    {
        // Starts as an inverted range, so the first neighbour sets both ends.
        int low = 255;
        int high = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
            {
                int const sx = std::clamp(x + dx, 0, n - 1);
                int const sy = std::clamp(y + dy, 0, n - 1);
                int const value = b.rgba[(usize(sy) * n + sx) * 4 + c];
                low = std::min(low, value);
                high = std::max(high, value);
            }
        int const value = a.rgba[(usize(y) * n + x) * 4 + c];
        // Inside the range both differences are zero or negative and worst keeps its value. For a
        // range of 40 to 90, a value of 60 adds nothing and one of 120 counts as 30.
        worst = std::max({worst, low - value, value - high});
    }
    return worst;
}

constexpr int kMissThreshold = 24; // about 10 % of full scale
// Out of 16384 pixels. The hole in the "notch" pair below is 3 units wide, so it covers 6 x 6 = 36
// pixels, and a missing detail of that size is still noticed.
constexpr int kMissesAllowed = 8;

// The pixels that differ past the threshold, after the blur and with a
// pixel's worth of slack in either direction.
int Misses(Picture const& first, Picture const& second)
{
    Picture const a = Blurred(first);
    Picture const b = Blurred(second);
    int misses = 0;
    // Both directions are needed. A small detail found only in b widens b's range, so a's plain
    // pixels still fall within it; only the reverse look, from b's detail into a's flat
    // surroundings, shows the difference.
    for (int y = 0; y < int(kComparedSize); ++y)
        for (int x = 0; x < int(kComparedSize); ++x)
            if (std::max(OutsideNeighbours(a, b, x, y), OutsideNeighbours(b, a, x, y)) > kMissThreshold)
                ++misses;
    return misses;
}

bool Alike(int misses)
{
    return misses <= kMissesAllowed;
}

std::string Svg(std::string const& body)
{
    // The even-odd rule matters to the "notch" pair: its inner square runs the same way round as
    // the outer one and would be filled under the nonzero rule.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" fill-rule=\"evenodd\">" + body +
           "</svg>";
}

TEST(SvgPictureMetric, TellsPairsKnownEqualFromPairsKnownToDiffer)
{
    if (!HaveRsvgConvert())
        GTEST_SKIP() << kRsvgConvert << " is not installed (Debian's librsvg2-bin)";
    struct Pair
    {
        char const* name;
        std::string first;
        std::string second;
        bool alike;
    };
    // Left open inside the linejoin attribute; each use appends the join's name and closes the
    // element.
    std::string const polyline = "<polyline points=\"8,52 32,12 56,52\" fill=\"none\" stroke=\"#222\" "
                                 "stroke-width=\"10\" stroke-linejoin=\"";
    // 96 corners: within 0.013 units of the circle.
    std::string polygon;
    for (int i = 0; i < 96; ++i)
    {
        double const angle = 2.0 * 3.14159265358979 * i / 96;
        polygon += std::to_string(32 + 24 * std::cos(angle)) + "," + std::to_string(32 + 24 * std::sin(angle)) + " ";
    }
    // At 2 pixels per unit the shift of 0.25 units is half a pixel, within the metric's slack. The
    // two greys are 128 and 160, and 32 apart is past the threshold of 24.
    Pair const pairs[] = {
        {"circle-as-polygon", Svg("<circle cx=\"32\" cy=\"32\" r=\"24\" fill=\"#37a\"/>"),
         Svg("<polygon points=\"" + polygon + "\" fill=\"#37a\"/>"), true},
        {"half-pixel-shift", Svg("<circle cx=\"32\" cy=\"32\" r=\"20\" fill=\"#a52\"/><path d=\"M4 4 L30 10 L8 24 Z\"/>"),
         Svg("<g transform=\"translate(0.25 0.25)\"><circle cx=\"32\" cy=\"32\" r=\"20\" fill=\"#a52\"/>"
             "<path d=\"M4 4 L30 10 L8 24 Z\"/></g>"),
         true},
        {"smooth-and-crisp-edges",
         Svg("<g transform=\"rotate(20 32 32)\"><rect x=\"14\" y=\"14\" width=\"36\" height=\"36\" fill=\"#285\"/></g>"),
         Svg("<g transform=\"rotate(20 32 32)\" shape-rendering=\"crispEdges\"><rect x=\"14\" y=\"14\" width=\"36\" "
             "height=\"36\" fill=\"#285\"/></g>"),
         true},
        {"notch", Svg("<rect x=\"10\" y=\"10\" width=\"44\" height=\"44\" fill=\"#135\"/>"),
         Svg("<path d=\"M10 10 H54 V54 H10 Z M30 30 h3 v3 h-3 z\" fill=\"#135\"/>"), false},
        {"miter-or-bevel", Svg(polyline + "miter\"/>"), Svg(polyline + "bevel\"/>"), false},
        {"colour", Svg("<rect x=\"10\" y=\"10\" width=\"44\" height=\"44\" fill=\"#808080\"/>"),
         Svg("<rect x=\"10\" y=\"10\" width=\"44\" height=\"44\" fill=\"#a0a0a0\"/>"), false},
    };
    for (Pair const& pair : pairs)
    {
        Picture const first = RsvgPicture(pair.first, std::string(pair.name) + "-a");
        Picture const second = RsvgPicture(pair.second, std::string(pair.name) + "-b");
        // Misses() indexes without checking sizes, so empty pictures have to stop the test here.
        ASSERT_FALSE(first.rgba.empty() || second.rgba.empty()) << pair.name << ": rsvg-convert failed";
        // Identical pictures would have no misses under any metric, and the rows expected to be
        // alike would then prove nothing.
        ASSERT_NE(first.rgba, second.rgba) << pair.name << ": the pair must not be the same bytes";
        int const misses = Misses(first, second);
        std::printf("%s: %d pixels apart\n", pair.name, misses);
        EXPECT_EQ(Alike(misses), pair.alike) << pair.name << ": " << misses << " pixels apart";
    }
}

class SvgAgainstRsvgConvert : public VgGpuTest
{
public:
    SvgAgainstRsvgConvert() : VgGpuTest(kComparedSize) {}

protected:
    // Ours through the reader and the renderer; empty when the reader
    // rejects the text.
    Picture Draw(std::string const& text, char const* name)
    {
        Picture picture;
        core::Result<SVGDocument, core::ErrorCode> const document =
            SVGLoader::Load(core::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size()));
        if (!document.HasValue())
            return picture;
        VGContext context;
        Configure(context);
        // The target is cleared to transparent black, matching the background that rsvg-convert
        // leaves, so alpha can be compared along with colour. The lambda holds the document by
        // reference, which is fine as long as it is called before Draw() returns.
        Frame(
            context,
            [&document](VGContext& vg) {
                SVGRenderer::Render(vg, document.Value(),
                                    Rectangle(0, 0, float(kComparedSize), float(kComparedSize)), {});
            },
            name, rhi::ClearColor{0, 0, 0, 0});
        picture.rgba.assign(pixels.begin(), pixels.end());
        return picture;
    }
};

std::string SourcePath(char const* relative)
{
    // Without the variable, paths are taken relative to the working directory.
    char const* root = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
    return std::string(root != nullptr ? root : ".") + "/" + relative;
}

// The picture of a vector image asset: its "svg" string, XML-escaped.
std::string AssetSvg(std::string const& asset)
{
    std::string const open = "<string name=\"svg\">";
    std::string::size_type const begin = asset.find(open);
    // An asset without such a string gives an empty text, which the caller takes as a sign to
    // leave it out.
    if (begin == std::string::npos)
        return {};
    // A "<" within the text is stored escaped, so the first closing tag found is the end of this
    // string.
    std::string::size_type const end = asset.find("</string>", begin);
    std::string const escaped = asset.substr(begin + open.size(), end - begin - open.size());
    std::string text;
    for (usize i = 0; i < escaped.size(); ++i)
    {
        // The text is decoded in one pass and output is never looked at again, so "&amp;lt;"
        // correctly becomes "&lt;" and not "<".
        static char const* const kEntities[][2] = {
            {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
        bool replaced = false;
        for (auto const& entity : kEntities)
            if (escaped.compare(i, std::strlen(entity[0]), entity[0]) == 0)
            {
                text += entity[1];
                // The loop adds the last step itself: for the four characters of "&lt;" this moves
                // on by 3.
                i += std::strlen(entity[0]) - 1;
                replaced = true;
                break;
            }
        if (!replaced)
            text += escaped[i];
    }
    return text;
}

TEST_F(SvgAgainstRsvgConvert, CorpusAndStarterPicturesMatch)
{
    if (!HaveRsvgConvert())
        GTEST_SKIP() << kRsvgConvert << " is not installed (Debian's librsvg2-bin)";
    // Done once, before the loop, because Draw() doesn't make a renderer of its own.
    MakeRenderer(true, renderer::VGBlendSpace::Encoded);
    struct Entry
    {
        std::string name;
        std::string text;
    };
    std::vector<Entry> entries;
    std::filesystem::path const corpus = SourcePath("Tests/Foundation/Vg/Svg/Gpu/Fixtures");
    // With an error code the iterator doesn't throw for a missing directory but yields nothing.
    // One of the two folders may thus be absent; only when neither has a picture does the check
    // below fail.
    std::error_code error;
    for (std::filesystem::directory_entry const& file : std::filesystem::directory_iterator(corpus, error))
        if (file.path().extension() == ".svg")
            entries.push_back({file.path().stem().string(), ReadFile(file.path())});
    std::filesystem::path const starter = SourcePath("Samples/Starter/Content/UI");
    for (std::filesystem::directory_entry const& file : std::filesystem::directory_iterator(starter, error))
        if (file.path().extension() == ".xasset")
            if (std::string const svg = AssetSvg(ReadFile(file.path())); !svg.empty())
                entries.push_back({"starter-" + file.path().stem().string(), svg});
    // Directory order is unspecified; sorting makes the order of the output repeatable.
    std::sort(entries.begin(), entries.end(), [](Entry const& a, Entry const& b) { return a.name < b.name; });
    ASSERT_FALSE(entries.empty()) << "no pictures in " << corpus << " and " << starter;
    for (Entry const& entry : entries)
    {
        // True for names that begin with the prefix. If the line ends of such a file were
        // converted on the way here, it would still draw well but no longer exercise CRLF input,
        // so that is made an error.
        if (entry.name.rfind("crlf-", 0) == 0)
        {
            ASSERT_NE(entry.text.find("\r\n"), std::string::npos) << entry.name << " lost its CRLF line ends";
        }
        Picture const theirs = RsvgPicture(entry.text, entry.name);
        ASSERT_FALSE(theirs.rgba.empty()) << entry.name << ": rsvg-convert failed";
        Picture const ours = Draw(entry.text, entry.name.c_str());
        if (ours.rgba.empty())
        {
            // A picture that the reader rejects is recorded and the rest are still compared,
            // whereas a failure of rsvg-convert above ends the test.
            ADD_FAILURE() << entry.name << ": the reader rejects it";
            continue;
        }
        int const misses = Misses(ours, theirs);
        std::printf("%s: %d pixels apart\n", entry.name.c_str(), misses);
        EXPECT_TRUE(Alike(misses)) << entry.name << ": " << misses << " pixels apart from rsvg-convert's";
    }
}

} // namespace
} // namespace foundation::vg::svg::testing
